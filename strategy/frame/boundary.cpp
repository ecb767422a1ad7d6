#include "frame/boundary.hpp"

namespace kordo {

void add_traceback(const char* qualname, Where where) {
    _PyTraceback_Add(qualname, where.file_name(), static_cast<int>(where.line()));
}

void failed_import(const char* entry_name, Where where) {
    if (!PyErr_Occurred()) PyErr_SetString(PyExc_ImportError, entry_name);
    add_traceback(entry_name, where);
}

}  // namespace kordo
