#pragma once

#include "frame/object.hpp"

namespace kordo {

// Whose words refuse a call's arguments: a module that stands in for Python code has its own; a
// library has those of PyArg_ParseTupleAndKeywords on the interpreter that runs it.
enum class Refusals { own, c_api };

// A function's parameters: `required` by position or keyword, then keyword-only ones up to `count`,
// of which the C API's count of arguments leaves out the last `uncounted`, as it does a keyword
// taken out before it parses.
struct ParameterList {
    const char* function;
    const char* const* names;
    Py_ssize_t required;
    Py_ssize_t count;
    Py_ssize_t uncounted = 0;
};

// Binds a call's arguments to the parameters, or refuses them: false, with the exception set for
// the caller to raise (thrown from fewer frames, it costs less). `values` receives borrowed
// references, nullptr for a keyword-only parameter left out. The arguments come as the fast calling
// convention hands them over (the keywords' values after the positions, named by `kwnames`) or as
// a tuple and a dict.
bool parse_arguments(const ParameterList& parameters, Refusals refusals, PyObject* const* args, Py_ssize_t nargs,
                     PyObject* kwnames, PyObject** values);
bool parse_arguments(const ParameterList& parameters, Refusals refusals, PyObject* args, PyObject* kwargs,
                     PyObject** values);

}  // namespace kordo
