#include "frame/boundary.hpp"

#include <algorithm>
#include <cctype>
#include <string>

#include <frameobject.h>

// The folder the compiler was given the sources from, with a closing slash (CMakeLists.txt).
#ifndef KORDO_SOURCE_ROOT
#define KORDO_SOURCE_ROOT ""
#endif

namespace kordo {
namespace {

std::string with_slashes(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

bool same_path(const std::string& a, const std::string& b) {
#ifdef _WIN32
    // Windows compares paths without regard to case.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
#else
    return a == b;
#endif
}

// A source file as the traceback names it: relative to the project, with forward slashes, so that
// the entry is the same whoever built the module and wherever.
std::string project_file(const char* compiled) {
    const std::string file = with_slashes(compiled);
    const std::string root = with_slashes(KORDO_SOURCE_ROOT);
    if (file.size() > root.size() && same_path(file.substr(0, root.size()), root)) return file.substr(root.size());
    return file;
}

}  // namespace

// The entry is a frame of an empty code object named `qualname` at the file and line of `where`,
// made as the interpreter makes its own for C code, with the raised exception put aside meanwhile
// (making them may run Python code: the filesystem encoding's codec). Should making them fail, the
// exception goes on without the entry.
void add_traceback(const char* qualname, Where where) {
    PyObject* raised = PyErr_GetRaisedException();
    const std::string file = project_file(where.file_name());
    PyObject* globals = PyDict_New();
    PyCodeObject* code = globals ? PyCode_NewEmpty(file.c_str(), qualname, static_cast<int>(where.line())) : nullptr;
    PyFrameObject* frame = code ? PyFrame_New(PyThreadState_Get(), code, globals, nullptr) : nullptr;
    Py_XDECREF(code);
    Py_XDECREF(globals);
    if (!frame) PyErr_Clear();
    PyErr_SetRaisedException(raised);
    if (frame) {
        // A new frame stands before its first instruction, at its code's first line.
        PyTraceBack_Here(frame);
        Py_DECREF(frame);
    }
}

void require_main_interpreter(PyObject* module, Where where) {
    if (PyInterpreterState_Get() == PyInterpreterState_Main()) return;
    Ref name = check(PyModule_GetNameObject(module), where);
    PyErr_Format(PyExc_ImportError, "module %U does not support loading in subinterpreters", name.get());
    fail(where);
}

void failed_import(const char* entry_name, Traceback policy, Where where) {
    if (!PyErr_Occurred()) PyErr_SetString(PyExc_ImportError, entry_name);
    if (policy == Traceback::entry) add_traceback(entry_name, where);
}

}  // namespace kordo
