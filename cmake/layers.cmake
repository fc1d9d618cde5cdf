# The layer order of src/, lowest first, and what makes a file window code: shared by the build
# (CMakeLists.txt) and by the include check (check_layers.cmake).
set(DOPPLIX_LAYER_ORDER engine platform results app tools cli main)
# Window files are named for what they are (a window's code may be split into main_window_marks.cpp
# and the like); every other file of a layer is plain logic. Platform files and main are window
# code whatever their names.
set(DOPPLIX_WINDOW_NAME "_(windows?|dialog|model|view|widget|delegate)(_[a-z_]+)?")
