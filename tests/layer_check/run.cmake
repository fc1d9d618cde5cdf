# The layer check over the fixture tree beside this file: it must fail and list exactly the
# includes that point the wrong way, however they are spelled, and none of the allowed ones.
#   cmake -DCHECK=cmake/check_layers.cmake -P tests/layer_check/run.cmake
execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_CURRENT_LIST_DIR}/src -P ${CHECK}
                RESULT_VARIABLE failed ERROR_VARIABLE listed OUTPUT_VARIABLE listed)
if(NOT failed)
  message(FATAL_ERROR "the check passed a tree with includes against the layer order")
endif()
set(expected [[
  src/app/high.h:6: #include "app/some_window.h"   (logic includes window code)
  src/app/high.h:7: #include "some_window.h"   (logic includes window code)
  src/app/some_window.h:5: #include "tools/tool_window.h"   (app is below tools)
  src/cli/main.cpp:5: #include "app/some_window.h"   (logic includes window code)
  src/engine/low.h:4: #include "app/high.h"   (engine is below app)
  src/engine/low.h:5: #include <app/high.h>   (engine is below app)
  src/engine/low.h:6: #include "../app/high.h"   (engine is below app)
  src/engine/low.h:7: #include "engine/../app/high.h"   (engine is below app)

]])
string(FIND "${listed}" "${expected}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "the check listed other includes than expected:\n${listed}")
endif()
