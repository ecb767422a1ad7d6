#pragma once

#include "frame/object.hpp"

namespace kordo {

// Binds a call's arguments to `n` required parameters that may be given by position or
// keyword, refusing them with the module's TypeError messages. `values` receives
// borrowed references.
void parse_arguments(const char* function, const char* const* names, Py_ssize_t n,
                     PyObject* args, PyObject* kwargs, PyObject** values);

}  // namespace kordo
