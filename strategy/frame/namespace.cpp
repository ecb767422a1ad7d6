/*
 * Resolves names the way module code does, in the module's dictionary and then in the captured
 * builtins, and manages the references kept in the module state. The import and bind helpers fill
 * that dictionary while the module is being set up. Failures leave through fail or check with the
 * caller's position.
 */
#include "frame/namespace.hpp"

namespace kordo {

Captured& captured(PyObject* module) { return *static_cast<Captured*>(PyModule_GetState(module)); }

// Has to visit the same fields that clear_captured drops; an owned reference added to Captured
// belongs in both.
int traverse_captured(PyObject* module, visitproc visit, void* arg) {
    Captured& held = captured(module);
    Py_VISIT(held.builtins);
    Py_VISIT(held.round);
    Py_VISIT(held.range);
    Py_VISIT(held.max);
    Py_VISIT(held.open);
    Py_VISIT(held.originals);
    return 0;
}

int clear_captured(PyObject* module) {
    Captured& held = captured(module);
    Py_CLEAR(held.builtins);
    Py_CLEAR(held.round);
    Py_CLEAR(held.range);
    Py_CLEAR(held.max);
    Py_CLEAR(held.open);
    Py_CLEAR(held.originals);
    return 0;
}

// Clearing may already have happened. Py_CLEAR leaves each field null, so a second pass does
// nothing.
void free_captured(void* module) { clear_captured(static_cast<PyObject*>(module)); }

Ref builtins_dict(PyObject* globals, Where where) {
    Ref builtins = import_module(globals, id<"builtins">(where), where);
    // PyModule_GetDict returns a borrowed reference, so the dictionary gets its own before the
    // module's is dropped.
    return Ref::borrow(PyModule_GetDict(builtins.get()));
}

// The dictionary is borrowed from the module, so a Namespace must not outlive it.
Namespace::Namespace(PyObject* module)
    : module_(module), dict_(PyModule_GetDict(module)), captured_(captured(module)) {}

static Ref not_defined(Obj name, Where where) {
    PyErr_Format(PyExc_NameError, "name '%U' is not defined", name.get());
    fail(where);
}

Ref builtin(Obj builtins, Obj name, Where where) {
    PyObject* value = PyDict_GetItemWithError(builtins.get(), name.get());
    if (value) return Ref::borrow(value);
    // A null result means either a missing key or a failed lookup, and only the error indicator
    // tells them apart.
    if (PyErr_Occurred()) fail(where);
    return not_defined(name, where);
}

Ref Namespace::global(Obj name, Where where) const {
    PyObject* value = PyDict_GetItemWithError(dict_, name.get());
    if (value) return Ref::borrow(value);
    if (PyErr_Occurred()) fail(where);
    // Only a name missing from the module falls through to builtins; one missing there too raises
    // NameError.
    return builtin(captured_.builtins, name, where);
}

Ref Namespace::round2(Obj x, Where where) const {
    Ref two = integer(2, where);
    // Uses the round captured at import, so rebinding that name in the module later does not
    // change the rounding.
    return call_with(where, captured_.round, x, two);
}

}  // namespace kordo

namespace kordo {

Ref import_module(PyObject* globals, Obj name, Where where) {
    return check(PyImport_ImportModuleLevelObject(name.get(), globals, nullptr, nullptr, 0), where);
}

Ref import_from(PyObject* globals, Obj module, Obj name, Where where) {
    // With a non-empty fromlist the import returns the named module itself, even for a dotted
    // name, not its top-level package.
    Ref fromlist = tuple_of({name}, where);
    Ref imported = check(PyImport_ImportModuleLevelObject(module.get(), globals, nullptr, fromlist.get(), 0), where);
    PyObject* value = PyObject_GetAttr(imported.get(), name.get());
    // Only AttributeError becomes ImportError, as in a from-import; another error reaches check
    // unchanged.
    if (!value && PyErr_ExceptionMatches(PyExc_AttributeError)) {
        PyErr_Clear();
        PyErr_Format(PyExc_ImportError, "cannot import name %S", name.get());
    }
    return check(value, where);
}

void bind(PyObject* globals, Obj name, Obj value, Where where) {
    if (PyDict_SetItem(globals, name.get(), value.get()) < 0) fail(where);
}

}  // namespace kordo
