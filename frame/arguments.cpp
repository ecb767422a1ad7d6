/*
 * Positional arguments fill the first slots, then each slot still open is looked up by name in the
 * keyword dict. Matched keywords are only counted on the way; the slower walk that finds an
 * offending one runs when the count shows a leftover. Every refusal sets a Python exception before
 * calling fail().
 */
#include "frame/arguments.hpp"

namespace kordo {

[[noreturn]] static void wrong_count(const char* function, Py_ssize_t n, Py_ssize_t given) {
    PyErr_Format(PyExc_TypeError, "%.200s() takes %.8s %zd positional argument%.1s (%zd given)",
                 function, "exactly", n, n == 1 ? "" : "s", given);
    fail();
}

static Py_ssize_t find(PyObject* key, const char* const* names, Py_ssize_t from, Py_ssize_t to) {
    for (Py_ssize_t i = from; i < to; ++i) {
        if (PyUnicode_CompareWithASCIIString(key, names[i]) == 0) return i;
    }
    return -1;
}

// Called only when some keyword matched none of the parameters that positions left open.
static void refuse_keywords(const char* function, const char* const* names,
                                         Py_ssize_t n, Py_ssize_t nargs, PyObject* kwargs) {
    Py_ssize_t pos = 0;
    PyObject* key;
    PyObject* value;
    while (PyDict_Next(kwargs, &pos, &key, &value)) {
        if (!PyUnicode_Check(key)) {
            PyErr_Format(PyExc_TypeError, "%.200s() keywords must be strings", function);
            fail();
        }
        // This name belongs to a parameter that was already bound by keyword, so it is not the
        // offender.
        if (find(key, names, nargs, n) >= 0) continue;
        if (find(key, names, 0, nargs) >= 0) {
            PyErr_Format(PyExc_TypeError, "%s() got multiple values for keyword argument '%U'", function, key);
        } else {
            PyErr_Format(PyExc_TypeError, "%s() got an unexpected keyword argument '%U'", function, key);
        }
        fail();
    }
}

void parse_arguments(const char* function, const char* const* names, Py_ssize_t n,
                     PyObject* args, PyObject* kwargs, PyObject** values) {
    Py_ssize_t nargs = PyTuple_GET_SIZE(args);
    // Too many positions are refused before the copy, which keeps it within the n slots; too few
    // pass only if keywords may supply the rest.
    if (nargs > n || (!kwargs && nargs != n)) wrong_count(function, n, nargs);
    for (Py_ssize_t i = 0; i < nargs; ++i) values[i] = PyTuple_GET_ITEM(args, i);
    if (!kwargs) return;

    // Parameters left open by the positions are taken by name, in parameter order.
    Py_ssize_t unmatched = PyDict_GET_SIZE(kwargs);
    for (Py_ssize_t i = nargs; i < n; ++i) {
        Ref name = check(PyUnicode_InternFromString(names[i]));
        PyObject* value = PyDict_GetItemWithError(kwargs, name.get());
        if (!value && PyErr_Occurred()) fail();
        // Slots before i are filled, so i is the count reported: with parameters a, b, c, the call
        // f(1, c=3) stops at b with 1 given.
        if (!value) wrong_count(function, n, i);
        values[i] = value;
        --unmatched;
    }
    if (unmatched > 0) refuse_keywords(function, names, n, nargs, kwargs);
}

}  // namespace kordo
