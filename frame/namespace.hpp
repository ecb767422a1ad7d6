// A module's namespace as its functions see it: names looked up at every use,
// module globals first, then the built-ins.
#pragma once

#include "frame/object.hpp"

namespace kordo {

class Namespace {
public:
    // A module whose state begins with the frame's part (frame/module_state.hpp).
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

    PyObject* module() const { return module_; }
    PyObject* dict() const { return dict_; }

private:
    PyObject* module_;
    PyObject* dict_;
    PyObject* builtins_;
};

// The builtins module's dict, as imported by `globals`, and the built-in `name` from it, or NameError.
Ref builtins_dict(PyObject* globals, Where where = Where::current());
Ref builtin(Obj builtins, Obj name, Where where = Where::current());

// Module statements: `import name`, `from module import name`, and binding a global.
Ref import_module(PyObject* globals, Obj name, Where where = Where::current());
Ref import_from(PyObject* globals, Obj module, Obj name, Where where = Where::current());
void bind(PyObject* globals, Obj name, Obj value, Where where = Where::current());
// An attribute that the module's definition, not its text, puts there: a published function, a type.
void add_to_module(PyObject* module, const char* name, Obj value, Where where = Where::current());

}  // namespace kordo
