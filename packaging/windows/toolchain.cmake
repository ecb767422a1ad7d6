# Cross build for 64-bit Windows with zig's clang (packaging/zig-c++ with ZIG_TARGET set), against a
# copy of CPython's headers with packaging/windows/pyconfig.h and an import library made from the
# interpreter's DLL; packaging/windows/build-wheel gives both to FindPython.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(CMAKE_CXX_COMPILER "${CMAKE_CURRENT_LIST_DIR}/../zig-c++")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
