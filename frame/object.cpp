/*
 * Wraps C API calls so that a null or negative result becomes a thrown PyError while the Python
 * exception stays set for whoever catches it. New references go straight into a Ref, which
 * releases them even when a later step throws. The comparisons build on `truth`, and `unpack` on
 * `next`.
 */
#include "frame/object.hpp"

namespace kordo {

Ref integer(long value, Where where) { return check(PyLong_FromLong(value), where); }
Ref floating(double value, Where where) { return check(PyFloat_FromDouble(value), where); }
Ref text(const char* value, Where where) { return check(PyUnicode_FromString(value), where); }
Ref new_list(Where where) { return check(PyList_New(0), where); }

void append(Obj list, Obj item, Where where) {
    if (PyList_Append(list.get(), item.get()) < 0) fail(where);
}

Ref tuple_of(std::initializer_list<Obj> items, Where where) {
    Ref tuple = check(PyTuple_New(static_cast<Py_ssize_t>(items.size())), where);
    Py_ssize_t i = 0;
    // The macro steals a reference and `items` only lends its objects, hence the new one. It also
    // skips releasing the old slot, which is right only because the tuple is fresh and its slots
    // are null.
    for (Obj o : items) PyTuple_SET_ITEM(tuple.get(), i++, Py_NewRef(o.get()));
    return tuple;
}

Ref list_of(std::initializer_list<Obj> items, Where where) {
    Ref list = check(PyList_New(static_cast<Py_ssize_t>(items.size())), where);
    Py_ssize_t i = 0;
    for (Obj o : items) PyList_SET_ITEM(list.get(), i++, Py_NewRef(o.get()));
    return list;
}

Ref add(Obj a, Obj b, Where where) { return check(PyNumber_Add(a.get(), b.get()), where); }
Ref sub(Obj a, Obj b, Where where) { return check(PyNumber_Subtract(a.get(), b.get()), where); }
Ref mul(Obj a, Obj b, Where where) { return check(PyNumber_Multiply(a.get(), b.get()), where); }
Ref truediv(Obj a, Obj b, Where where) { return check(PyNumber_TrueDivide(a.get(), b.get()), where); }
// None as the third operand means no modulus, which makes this `a ** b`.
Ref power(Obj a, Obj b, Where where) { return check(PyNumber_Power(a.get(), b.get(), Py_None), where); }
Ref bit_xor(Obj a, Obj b, Where where) { return check(PyNumber_Xor(a.get(), b.get()), where); }
// A mutable left operand may be changed and returned itself, as a list is by `+=`, so the caller
// has to go on with the result, not with `a`.
Ref inplace_add(Obj a, Obj b, Where where) { return check(PyNumber_InPlaceAdd(a.get(), b.get()), where); }
Ref inplace_sub(Obj a, Obj b, Where where) { return check(PyNumber_InPlaceSubtract(a.get(), b.get()), where); }

bool truth(Obj a, Where where) {
    int t = PyObject_IsTrue(a.get());
    if (t < 0) fail(where);
    return t != 0;
}

// Not PyObject_RichCompareBool: its identity shortcut differs from `==` for NaN.
static bool compare(Obj a, Obj b, int op, Where where) {
    // A rich comparison may return an object that is not a bool, whose truth test can raise in its
    // turn; both failures report the same statement.
    Ref r = check(PyObject_RichCompare(a.get(), b.get(), op), where);
    return truth(r, where);
}

bool lt(Obj a, Obj b, Where where) { return compare(a, b, Py_LT, where); }
bool le(Obj a, Obj b, Where where) { return compare(a, b, Py_LE, where); }
bool gt(Obj a, Obj b, Where where) { return compare(a, b, Py_GT, where); }
bool ge(Obj a, Obj b, Where where) { return compare(a, b, Py_GE, where); }
bool eq(Obj a, Obj b, Where where) { return compare(a, b, Py_EQ, where); }
bool ne(Obj a, Obj b, Where where) { return compare(a, b, Py_NE, where); }

bool contains(Obj container, Obj item, Where where) {
    int found = PySequence_Contains(container.get(), item.get());
    if (found < 0) fail(where);
    return found != 0;
}

Ref attr(Obj o, Obj name, Where where) { return check(PyObject_GetAttr(o.get(), name.get()), where); }
Ref optional_attr(Obj o, Obj name, Where where) {
    PyObject* value = PyObject_GetAttr(o.get(), name.get());
    if (value) return Ref::steal(value);
    // Only AttributeError counts as absence; an error of another kind raised by a property still
    // propagates.
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) fail(where);
    PyErr_Clear();
    return Ref();
}

Ref item(Obj o, Obj key, Where where) { return check(PyObject_GetItem(o.get(), key.get()), where); }

Ref item(Obj o, Py_ssize_t index, Where where) {
    // The index goes through the general subscript as a Python int, so -1 is the last item of a
    // list but an ordinary key of a dict.
    Ref key = check(PyLong_FromSsize_t(index), where);
    return item(o, key, where);
}

Ref slice_to(Obj o, Obj stop, Where where) {
    PyMappingMethods* mapping = Py_TYPE(o.get())->tp_as_mapping;
    if (!mapping || !mapping->mp_subscript) {
        PyErr_Format(PyExc_TypeError, "'%.200s' object is unsliceable", Py_TYPE(o.get())->tp_name);
        fail(where);
    }
    // The null start and step become None, giving `o[:stop]`. The type's own subscript slot takes
    // the slice, so a type without that slot was refused above.
    Ref slice = check(PySlice_New(nullptr, stop.get(), nullptr), where);
    return check(mapping->mp_subscript(o.get(), slice.get()), where);
}

Py_ssize_t length(Obj o, Where where) {
    Py_ssize_t n = PyObject_Length(o.get());
    if (n < 0) fail(where);
    return n;
}

Ref iterate(Obj o, Where where) { return check(PyObject_GetIter(o.get()), where); }

Ref next(Obj iterator, Where where) {
    PyObject* value = PyIter_Next(iterator.get());
    // Null stands for both exhaustion and failure; without an error set it becomes the empty Ref
    // that ends a loop.
    if (!value && PyErr_Occurred()) fail(where);
    return Ref::steal(value);
}

// With n = 2, a one-item iterable fills `values[0]` and fails at i = 1 with "need more than 1
// value to unpack"; a three-item one fills both and fails on the extra item. Values stored before
// a failure stay in the caller's array.
void unpack(Obj o, Ref* values, Py_ssize_t n, Where where) {
    PyObject* iterator_or_null = PyObject_GetIter(o.get());
    if (!iterator_or_null) {
        // as the interpreter's own unpacking says it; an iterable whose iteration fails keeps its error
        PyTypeObject* type = Py_TYPE(o.get());
        // Reworded only when the type offers no way to iterate, as with an int; a TypeError raised
        // inside an existing `__iter__` is left as it was.
        if (PyErr_ExceptionMatches(PyExc_TypeError) && !type->tp_iter && !PySequence_Check(o.get())) {
            PyErr_Format(PyExc_TypeError, "cannot unpack non-iterable %.200s object", type->tp_name);
        }
        fail(where);
    }
    Ref iterator = Ref::steal(iterator_or_null);
    for (Py_ssize_t i = 0; i < n; ++i) {
        values[i] = next(iterator, where);
        if (!values[i]) {
            PyErr_Format(PyExc_ValueError, "need more than %zd value%.1s to unpack", i, i == 1 ? "" : "s");
            fail(where);
        }
    }
    // Asks for one item beyond n and no more, so even an endless iterator is refused promptly. An
    // error raised while fetching it propagates instead of the ValueError.
    if (next(iterator, where)) {
        PyErr_Format(PyExc_ValueError, "too many values to unpack (expected %zd)", n);
        fail(where);
    }
}

// `n` counts positional arguments only; when `kwnames` is not null, the keyword values follow them
// in `args`, in the order of the names.
Ref call_array(Obj f, PyObject* const* args, std::size_t n, PyObject* kwnames, Where where) {
    // The slot before args[0] is ours, so the callee may use it for a bound self.
    return check(PyObject_Vectorcall(f.get(), args, n | PY_VECTORCALL_ARGUMENTS_OFFSET, kwnames), where);
}

}  // namespace kordo
