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
    bool each_key(F&& f) const {
        for (Py_ssize_t i = 0; i < size(); ++i) {
            if (!f(PyTuple_GET_ITEM(kwnames, i))) return false;
        }
        return true;
    }
};

// The keywords as a dict.
struct Dict {
    PyObject* kwargs;

    Py_ssize_t size() const { return kwargs ? PyDict_GET_SIZE(kwargs) : 0; }

    // nullptr with an exception set where the look-up fails
    PyObject* find(const char* name) const {
        Ref key = Ref::steal(PyUnicode_InternFromString(name));
        return key ? PyDict_GetItemWithError(kwargs, key.get()) : nullptr;
    }

    template <class F>
    bool each_key(F&& f) const {
        Py_ssize_t pos = 0;
        PyObject* key;
        PyObject* value;
        while (PyDict_Next(kwargs, &pos, &key, &value)) {
            if (!f(key)) return false;
        }
        return true;
    }
};

Py_ssize_t find(PyObject* key, const ParameterList& p, Py_ssize_t from, Py_ssize_t to) {
    for (Py_ssize_t i = from; i < to; ++i) {
        if (PyUnicode_CompareWithASCIIString(key, p.names[i]) == 0) return i;
    }
    return -1;
}

// The module's own words, for required parameters only.
bool wrong_count(const ParameterList& p, Py_ssize_t given) {
    PyErr_Format(PyExc_TypeError, "%.200s() takes %.8s %zd positional argument%.1s (%zd given)", p.function,
                 "exactly", p.required, p.required == 1 ? "" : "s", given);
    return false;
}

bool refused(PyObject* type, const char* message) {
    PyErr_SetString(type, message);
    return false;
}

template <class Keywords>
bool parse_own(const ParameterList& p, PyObject* const* args, Py_ssize_t nargs, const Keywords& keywords,
               PyObject** values) {
    const Py_ssize_t n = p.required;
    if (nargs > n || (keywords.size() == 0 && nargs != n)) return wrong_count(p, nargs);
    for (Py_ssize_t i = 0; i < nargs; ++i) values[i] = args[i];
    if (keywords.size() == 0) return true;

    // Parameters left open by the positions are taken by name, in parameter order.
    Py_ssize_t unmatched = keywords.size();
    for (Py_ssize_t i = nargs; i < n; ++i) {
        PyObject* value = keywords.find(p.names[i]);
        if (!value) return PyErr_Occurred() ? false : wrong_count(p, i);
        values[i] = value;
        --unmatched;
    }
    if (unmatched == 0) return true;
    return keywords.each_key([&](PyObject* key) {
        if (!PyUnicode_Check(key)) {
            PyErr_Format(PyExc_TypeError, "%.200s() keywords must be strings", p.function);
            return false;
        }
        if (find(key, p, nargs, n) >= 0) return true;
        if (find(key, p, 0, nargs) >= 0) {
            PyErr_Format(PyExc_TypeError, "%s() got multiple values for keyword argument '%U'", p.function, key);
        } else {
            PyErr_Format(PyExc_TypeError, "%s() got an unexpected keyword argument '%U'", p.function, key);
        }
        return false;
    });
}

// PyArg_ParseTupleAndKeywords' words and order, for a format of required objects, then "|$" and
// optional ones.
template <class Keywords>
bool parse_c_api(const ParameterList& p, PyObject* const* args, Py_ssize_t nargs, const Keywords& keywords,
                 PyObject** values) {
    const Py_ssize_t len = p.count;
    const Py_ssize_t required = p.required;
    Py_ssize_t left = keywords.size();
    if (nargs + left > len - p.uncounted) {
        Py_ssize_t given = nargs + left;
        for (Py_ssize_t i = len - p.uncounted; i < len; ++i) {
            if (keywords.find(p.names[i])) {
                --given;
            } else if (PyErr_Occurred()) {
                return false;
            }
        }
        const Py_ssize_t counted = len - p.uncounted;
        if (given > counted) {
            PyErr_Format(PyExc_TypeError, "%.200s() takes at most %d %sargument%s (%zd given)", p.function,
                         static_cast<int>(counted), nargs == 0 ? "keyword " : "", counted == 1 ? "" : "s", given);
            return false;
        }
    }
    if (len > required && nargs > required) {
        if (required == 0) {
            PyErr_Format(PyExc_TypeError, "%.200s() takes no positional arguments", p.function);
        } else {
            PyErr_Format(PyExc_TypeError, "%.200s() takes at most %d positional argument%s (%zd given)", p.function,
                         static_cast<int>(required), required == 1 ? "" : "s", nargs);
        }
        return false;
    }
    for (Py_ssize_t i = 0; i < nargs; ++i) values[i] = args[i];
    for (Py_ssize_t i = nargs; i < len; ++i) {
        PyObject* value = left > 0 ? keywords.find(p.names[i]) : nullptr;
        if (value) {
            --left;
        } else if (PyErr_Occurred()) {
            return false;
        } else if (i < required) {
            PyErr_Format(PyExc_TypeError, "%.200s() missing required argument '%s' (pos %d)", p.function, p.names[i],
                         static_cast<int>(i + 1));
            return false;
        }
        values[i] = value;
    }
    if (left == 0) return true;
    for (Py_ssize_t i = 0; i < nargs; ++i) {
        if (keywords.find(p.names[i])) {
            PyErr_Format(PyExc_TypeError, "argument for %.200s() given by name ('%s') and position (%d)", p.function,
                         p.names[i], static_cast<int>(i + 1));
            return false;
        }
        if (PyErr_Occurred()) return false;
    }
    return keywords.each_key([&](PyObject* key) {
        if (!PyUnicode_Check(key)) return refused(PyExc_TypeError, "keywords must be strings");
        if (find(key, p, 0, len) >= 0) return true;
#if PY_VERSION_HEX >= 0x030D0000
        PyErr_Format(PyExc_TypeError, "%.200s() got an unexpected keyword argument '%S'", p.function, key);
#else
        PyErr_Format(PyExc_TypeError, "'%U' is an invalid keyword argument for %.200s()", key, p.function);
#endif
        return false;
    });
}

template <class Keywords>
bool parse(const ParameterList& p, Refusals refusals, PyObject* const* args, Py_ssize_t nargs,
           const Keywords& keywords, PyObject** values) {
    if (refusals == Refusals::own) return parse_own(p, args, nargs, keywords, values);
    return parse_c_api(p, args, nargs, keywords, values);
}

}  // namespace

bool parse_arguments(const ParameterList& parameters, Refusals refusals, PyObject* const* args, Py_ssize_t nargs,
                     PyObject* kwnames, PyObject** values) {
    return parse(parameters, refusals, args, nargs, NamesAndValues{kwnames, args + nargs}, values);
}

bool parse_arguments(const ParameterList& parameters, Refusals refusals, PyObject* args, PyObject* kwargs,
                     PyObject** values) {
    return parse(parameters, refusals, PySequence_Fast_ITEMS(args), PyTuple_GET_SIZE(args), Dict{kwargs}, values);
}

}  // namespace kordo
