/*
 * Resolves names as module code does: the module's dict first, then the built-ins dict, then
 * NameError. Dict look-ups lend references, which are turned into owned ones before they are
 * returned, and any failure leaves through `fail` with the Python error set.
 */
#include "frame/namespace.hpp"

#include "frame/module_state.hpp"

namespace kordo {

Ref builtins_dict(PyObject* globals, Where where) {
    Ref builtins = import_module(globals, id<"builtins">(where), where);
    return Ref::borrow(PyModule_GetDict(builtins.get()));
}

// None of the three pointers is owned, so the module and its state must outlive this object.
Namespace::Namespace(PyObject* module)
    : module_(module), dict_(PyModule_GetDict(module)), builtins_(state_of<FrameState>(module).builtins) {}

static Ref not_defined(Obj name, Where where) {
    PyErr_Format(PyExc_NameError, "name '%U' is not defined", name.get());
    fail(where);
}

Ref builtin(Obj builtins, Obj name, Where where) {
    PyObject* value = PyDict_GetItemWithError(builtins.get(), name.get());
    if (value) return Ref::borrow(value);
    // A null result means either a missing key or a failed look-up, such as a `__hash__` that
    // raised; only the error indicator tells them apart.
    if (PyErr_Occurred()) fail(where);
    return not_defined(name, where);
}

Ref Namespace::global(Obj name, Where where) const {
    PyObject* value = PyDict_GetItemWithError(dict_, name.get());
    if (value) return Ref::borrow(value);
    if (PyErr_Occurred()) fail(where);
    return builtin(builtins_, name, where);
}

Ref import_module(PyObject* globals, Obj name, Where where) {
    return check(PyImport_ImportModuleLevelObject(name.get(), globals, nullptr, nullptr, 0), where);
}

Ref import_from(PyObject* globals, Obj module, Obj name, Where where) {
    // A non-empty fromlist makes the import return the module named: for "a.b" that is `a.b`,
    // where `import_module` gets `a`.
    Ref fromlist = tuple_of({name}, where);
    Ref imported = check(PyImport_ImportModuleLevelObject(module.get(), globals, nullptr, fromlist.get(), 0), where);
    PyObject* value = PyObject_GetAttr(imported.get(), name.get());
    if (!value && PyErr_ExceptionMatches(PyExc_AttributeError)) {
        PyErr_Clear();
        PyErr_Format(PyExc_ImportError, "cannot import name %S", name.get());
    }
    // Still null after either error, so this throws; errors other than AttributeError pass
    // unchanged.
    return check(value, where);
}

void bind(PyObject* globals, Obj name, Obj value, Where where) {
    if (PyDict_SetItem(globals, name.get(), value.get()) < 0) fail(where);
}

void add_to_module(PyObject* module, const char* name, Obj value, Where where) {
    if (PyModule_AddObjectRef(module, name, value.get()) < 0) fail(where);
}

}  // namespace kordo
