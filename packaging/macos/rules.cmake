# zig's linker has no -bundle: the modules link as dynamic libraries, which the interpreter loads alike.
set(CMAKE_SHARED_MODULE_CREATE_CXX_FLAGS "-shared -Wl,-headerpad_max_install_names")
