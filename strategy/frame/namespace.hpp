// A module's namespace as its functions see it: names looked up at every use,
// module globals first, then the built-ins.
#pragma once

#include "frame/object.hpp"

namespace kordo {

// What a module takes once at import and keeps in its module state (owned references;
// plain pointers, so that the zeroed state of a module never executed is valid too).
struct Captured {
    PyObject* builtins;  // the builtins module's dict
    PyObject* round;
    PyObject* range;
    PyObject* max;
    PyObject* open;
    PyObject* originals;  // what the native simulator compares the namespace with (betting/native.hpp)
};

// The module state of a module defined with `captured_size`, `traverse_captured`,
// `clear_captured` and `free_captured`.
Captured& captured(PyObject* module);
constexpr Py_ssize_t captured_size = sizeof(Captured);
int traverse_captured(PyObject* module, visitproc visit, void* arg);
int clear_captured(PyObject* module);
void free_captured(void* module);

// The builtins module's dict, as imported by `globals`.
Ref builtins_dict(PyObject* globals, Where where = Where::current());

class Namespace {
public:
    explicit Namespace(PyObject* module);

    // NameError "name '...' is not defined" when neither the module nor the built-ins have it.
    Ref global(Obj name, Where where = Where::current()) const;
    template <Lit L>
    Ref global(Where where = Where::current()) const {
        return global(id<L>(where), where);
    }

    // The global `L`, to be called: `ns.function<"int">()(sub(end, start))` looks `int` up first.
    template <Lit L>
    Function function(Where where = Where::current()) const {
        return Function(global<L>(where), where);
    }

    // round(x, 2) with the built-in taken at import.
    Ref round2(Obj x, Where where = Where::current()) const;

    PyObject* module() const { return module_; }
    PyObject* dict() const { return dict_; }
    const Captured& held() const { return captured_; }

private:
    PyObject* module_;
    PyObject* dict_;
    Captured& captured_;
};

// The built-in `name` from a builtins dict, or NameError.
Ref builtin(Obj builtins, Obj name, Where where = Where::current());

}  // namespace kordo

namespace kordo {

// Module statements: `import name`, `from module import name`, and binding a global.
Ref import_module(PyObject* globals, Obj name, Where where = Where::current());
Ref import_from(PyObject* globals, Obj module, Obj name, Where where = Where::current());
void bind(PyObject* globals, Obj name, Obj value, Where where = Where::current());

}  // namespace kordo
