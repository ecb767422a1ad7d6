#include "frame/arguments.hpp"

namespace kordo {
namespace {

bool names(PyObject* key, const char* name) {
    return PyUnicode_Check(key) && PyUnicode_CompareWithASCIIString(key, name) == 0;
}

// The keywords as the fast calling convention hands them over.
struct NamesAndValues {
    PyObject* kwnames;
    PyObject* const* values;

    Py_ssize_t size() const { return kwnames ? PyTuple_GET_SIZE(kwnames) : 0; }

    PyObject* find(const char* name) const {
        for (Py_ssize_t i = 0; i < size(); ++i) {
            if (names(PyTuple_GET_ITEM(kwnames, i), name)) return values[i];
        }
        return nullptr;
    }

    template <class F>
    void each_key(F&& f) const {
        for (Py_ssize_t i = 0; i < size(); ++i) f(PyTuple_GET_ITEM(kwnames, i));
    }
};

// The keywords as a dict.
struct Dict {
    PyObject* kwargs;

    Py_ssize_t size() const { return kwargs ? PyDict_GET_SIZE(kwargs) : 0; }

    PyObject* find(const char* name) const {
        Ref key = check(PyUnicode_InternFromString(name));
        PyObject* value = PyDict_GetItemWithError(kwargs, key.get());
        if (!value && PyErr_Occurred()) fail();
        return value;
    }

    template <class F>
    void each_key(F&& f) const {
        Py_ssize_t pos = 0;
        PyObject* key;
        PyObject* value;
        while (PyDict_Next(kwargs, &pos, &key, &value)) f(key);
    }
};

Py_ssize_t find(PyObject* key, const ParameterList& p, Py_ssize_t from, Py_ssize_t to) {
    for (Py_ssize_t i = from; i < to; ++i) {
        if (PyUnicode_CompareWithASCIIString(key, p.names[i]) == 0) return i;
    }
    return -1;
}

// The module's own words, for required parameters only.
[[noreturn]] void wrong_count(const ParameterList& p, Py_ssize_t given) {
    PyErr_Format(PyExc_TypeError, "%.200s() takes %.8s %zd positional argument%.1s (%zd given)", p.function,
                 "exactly", p.required, p.required == 1 ? "" : "s", given);
    fail();
}

template <class Keywords>
void parse_own(const ParameterList& p, PyObject* const* args, Py_ssize_t nargs, const Keywords& keywords,
               PyObject** values) {
    const Py_ssize_t n = p.required;
    if (nargs > n || (keywords.size() == 0 && nargs != n)) wrong_count(p, nargs);
    for (Py_ssize_t i = 0; i < nargs; ++i) values[i] = args[i];
    if (keywords.size() == 0) return;

    // Parameters left open by the positions are taken by name, in parameter order.
    Py_ssize_t unmatched = keywords.size();
    for (Py_ssize_t i = nargs; i < n; ++i) {
        PyObject* value = keywords.find(p.names[i]);
        if (!value) wrong_count(p, i);
        values[i] = value;
        --unmatched;
    }
    if (unmatched == 0) return;
    keywords.each_key([&](PyObject* key) {
        if (!PyUnicode_Check(key)) {
            PyErr_Format(PyExc_TypeError, "%.200s() keywords must be strings", p.function);
            fail();
        }
        if (find(key, p, nargs, n) >= 0) return;
        if (find(key, p, 0, nargs) >= 0) {
            PyErr_Format(PyExc_TypeError, "%s() got multiple values for keyword argument '%U'", p.function, key);
        } else {
            PyErr_Format(PyExc_TypeError, "%s() got an unexpected keyword argument '%U'", p.function, key);
        }
        fail();
    });
}

// PyArg_ParseTupleAndKeywords' words and order, for a format of required objects, then "|$" and
// optional ones.
template <class Keywords>
void parse_c_api(const ParameterList& p, PyObject* const* args, Py_ssize_t nargs, const Keywords& keywords,
                 PyObject** values) {
    const Py_ssize_t len = p.count;
    const Py_ssize_t required = p.required;
    Py_ssize_t left = keywords.size();
    if (nargs + left > len - p.uncounted) {
        Py_ssize_t given = nargs + left;
        for (Py_ssize_t i = len - p.uncounted; i < len; ++i) given -= keywords.find(p.names[i]) ? 1 : 0;
        const Py_ssize_t counted = len - p.uncounted;
        if (given > counted) {
            PyErr_Format(PyExc_TypeError, "%.200s() takes at most %d %sargument%s (%zd given)", p.function,
                         static_cast<int>(counted), nargs == 0 ? "keyword " : "", counted == 1 ? "" : "s", given);
            fail();
        }
    }
    if (len > required && nargs > required) {
        if (required == 0) {
            PyErr_Format(PyExc_TypeError, "%.200s() takes no positional arguments", p.function);
        } else {
            PyErr_Format(PyExc_TypeError, "%.200s() takes at most %d positional argument%s (%zd given)", p.function,
                         static_cast<int>(required), required == 1 ? "" : "s", nargs);
        }
        fail();
    }
    for (Py_ssize_t i = 0; i < nargs; ++i) values[i] = args[i];
    for (Py_ssize_t i = nargs; i < len; ++i) {
        PyObject* value = left > 0 ? keywords.find(p.names[i]) : nullptr;
        if (value) {
            --left;
        } else if (i < required) {
            PyErr_Format(PyExc_TypeError, "%.200s() missing required argument '%s' (pos %d)", p.function, p.names[i],
                         static_cast<int>(i + 1));
            fail();
        }
        values[i] = value;
    }
    if (left == 0) return;
    for (Py_ssize_t i = 0; i < nargs; ++i) {
        if (keywords.find(p.names[i])) {
            PyErr_Format(PyExc_TypeError, "argument for %.200s() given by name ('%s') and position (%d)", p.function,
                         p.names[i], static_cast<int>(i + 1));
            fail();
        }
    }
    keywords.each_key([&](PyObject* key) {
        if (!PyUnicode_Check(key)) {
            PyErr_SetString(PyExc_TypeError, "keywords must be strings");
            fail();
        }
        if (find(key, p, 0, len) >= 0) return;
#if PY_VERSION_HEX >= 0x030D0000
        PyErr_Format(PyExc_TypeError, "%.200s() got an unexpected keyword argument '%S'", p.function, key);
#else
        PyErr_Format(PyExc_TypeError, "'%U' is an invalid keyword argument for %.200s()", key, p.function);
#endif
        fail();
    });
}

template <class Keywords>
void parse(const ParameterList& p, Refusals refusals, PyObject* const* args, Py_ssize_t nargs,
           const Keywords& keywords, PyObject** values) {
    if (refusals == Refusals::own) {
        parse_own(p, args, nargs, keywords, values);
    } else {
        parse_c_api(p, args, nargs, keywords, values);
    }
}

}  // namespace

void parse_arguments(const ParameterList& parameters, Refusals refusals, PyObject* const* args, Py_ssize_t nargs,
                     PyObject* kwnames, PyObject** values) {
    parse(parameters, refusals, args, nargs, NamesAndValues{kwnames, args + nargs}, values);
}

void parse_arguments(const ParameterList& parameters, Refusals refusals, PyObject* args, PyObject* kwargs,
                     PyObject** values) {
    parse(parameters, refusals, PySequence_Fast_ITEMS(args), PyTuple_GET_SIZE(args), Dict{kwargs}, values);
}

}  // namespace kordo
