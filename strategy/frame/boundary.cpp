/*
 * Error helpers for the border with the interpreter: they add traceback entries and turn import
 * failures into Python exceptions.
 */
#include "frame/boundary.hpp"

namespace kordo {

void add_traceback(const char* qualname, Where where) {
    _PyTraceback_Add(qualname, where.file_name(), static_cast<int>(where.line()));
}

void require_main_interpreter(PyObject* module, Where where) {
    if (PyInterpreterState_Get() == PyInterpreterState_Main()) return;
    Ref name = check(PyModule_GetNameObject(module), where);
    PyErr_Format(PyExc_ImportError, "module %U does not support loading in subinterpreters", name.get());
    fail(where);
}

void failed_import(const char* entry_name, Where where) {
    // An exception already set is kept; the ImportError only fills in when there is none, so a
    // failed import does not end without one.
    if (!PyErr_Occurred()) PyErr_SetString(PyExc_ImportError, entry_name);
    add_traceback(entry_name, where);
}

}  // namespace kordo
