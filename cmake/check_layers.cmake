# Fails when an include of src/ points up the layer order or from logic into window code, and
# lists every such line. Run as a build step (see the top CMakeLists.txt), or by hand:
#   cmake -DSOURCE_DIR=src -P cmake/check_layers.cmake
#
# The order (layers.cmake), lowest first: engine, platform, results, app, tools, then the two
# front ends, cli and the desktop program's main (src/main.cpp). A file may include files of its
# own layer and of the layers below. Logic (plain C++, no Qt) never includes window code: platform
# files, main, and the files named as windows. A STAMP file, when given, is written after a clean
# check.
#
# Every layer compiles with src/ as its include root, so what keeps a layer from reaching up is
# this check alone: it follows each include to the file the compiler would open, whatever the
# spelling ("app/x.h", <app/x.h>, "../app/x.h", or "x.h" beside the including file).

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "check_layers: SOURCE_DIR is not set")
endif()
get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)

include(${CMAKE_CURRENT_LIST_DIR}/layers.cmake)
set(layer_order ${DOPPLIX_LAYER_ORDER})
set(window_name_pattern "${DOPPLIX_WINDOW_NAME}\\.(cpp|h)$")

# Layer and kind of a path below SOURCE_DIR ("app/main_window.h"); layer empty when outside them.
function(classify path out_layer out_kind)
  set(layer "")
  set(kind logic)
  if(path STREQUAL "main.cpp")
    set(layer main)
  elseif(path MATCHES "^([a-z_]+)/")
    list(FIND layer_order "${CMAKE_MATCH_1}" found)
    if(found GREATER -1)
      set(layer "${CMAKE_MATCH_1}")
    endif()
  endif()
  if(layer STREQUAL "platform" OR layer STREQUAL "main" OR path MATCHES "${window_name_pattern}")
    set(kind window)
  endif()
  set(${out_layer} "${layer}" PARENT_SCOPE)
  set(${out_kind} "${kind}" PARENT_SCOPE)
endfunction()

# The path below SOURCE_DIR of the file that `#include <name>` or `#include "name"` (opening
# `quote`) in `from` opens, as the compiler looks for it: a quoted name first beside the including
# file, then, like every name in angle brackets, below the include root. "." and ".." are
# resolved; empty for a file outside SOURCE_DIR.
function(resolve_include from quote name out)
  get_filename_component(from_dir "${SOURCE_DIR}/${from}" DIRECTORY)
  if(IS_ABSOLUTE "${name}")
    set(found "${name}")
  elseif(quote STREQUAL "\"" AND EXISTS "${from_dir}/${name}")
    set(found "${from_dir}/${name}")
  else()
    set(found "${SOURCE_DIR}/${name}")
  endif()
  cmake_path(SET found NORMALIZE "${found}")
  cmake_path(IS_PREFIX SOURCE_DIR "${found}" NORMALIZE inside)
  if(inside)
    cmake_path(RELATIVE_PATH found BASE_DIRECTORY "${SOURCE_DIR}")
  else()
    set(found "")
  endif()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE files RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.cpp" "${SOURCE_DIR}/*.h.in")
list(SORT files)
set(offences "")
foreach(file IN LISTS files)
  classify("${file}" from_layer from_kind)
  if(from_layer STREQUAL "")
    continue()
  endif()
  list(FIND layer_order "${from_layer}" from_rank)
  # One list entry per line: the characters that CMake lists treat specially are blanked first.
  file(READ "${SOURCE_DIR}/${file}" text)
  string(REGEX REPLACE "[][;\\]" "_" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*([\"<])([^\">]+)[\">]")
      continue()
    endif()
    resolve_include("${file}" "${CMAKE_MATCH_1}" "${CMAKE_MATCH_2}" target)
    classify("${target}" to_layer to_kind)
    if(to_layer STREQUAL "")
      continue()
    endif()
    list(FIND layer_order "${to_layer}" to_rank)
    if(to_rank GREATER from_rank)
      string(APPEND offences "  src/${file}:${number}: ${line}   (${from_layer} is below ${to_layer})\n")
    elseif(from_kind STREQUAL "logic" AND to_kind STREQUAL "window")
      string(APPEND offences "  src/${file}:${number}: ${line}   (logic includes window code)\n")
    endif()
  endforeach()
endforeach()

if(offences)
  string(REPLACE ";" ", " order "${layer_order}")
  message("Includes against the layer order (${order}; windows use logic, never the other way):\n${offences}")
  message(FATAL_ERROR "check_layers: an include points the wrong way")
endif()
if(STAMP)
  file(TOUCH "${STAMP}")
endif()
