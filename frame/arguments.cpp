#include "frame/arguments.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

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
    PyErr_Format(PyExc_TypeError, "%.200s() takes %.8s %zd positional argument%.1s (%zd given)", p.function, "exactly",
                 p.required, p.required == 1 ? "" : "s", given);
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

#if PY_VERSION_HEX >= 0x030D0000
// The interpreter's suggestion for a misspelt name: the nearest of `names` by its edit distance
// (a move 2, a change of case 1), where at most a third of the characters involved change.
constexpr std::size_t most_compared = 40;

std::size_t substitution_cost(char a, char b) {
    if ((a & 31) != (b & 31)) return 2;
    if (a == b) return 0;
    if ('A' <= a && a <= 'Z') a = static_cast<char>(a + ('a' - 'A'));
    if ('A' <= b && b <= 'Z') b = static_cast<char>(b + ('a' - 'A'));
    return a == b ? 1 : 2;
}

std::size_t distance(const char* a, std::size_t a_size, const char* b, std::size_t b_size, std::size_t max_cost) {
    while (a_size && b_size && a[0] == b[0]) ++a, ++b, --a_size, --b_size;
    while (a_size && b_size && a[a_size - 1] == b[b_size - 1]) --a_size, --b_size;
    if (a_size == 0 || b_size == 0) return (a_size + b_size) * 2;
    if (a_size > most_compared || b_size > most_compared) return max_cost + 1;
    if (b_size < a_size) std::swap(a, b), std::swap(a_size, b_size);
    if ((b_size - a_size) * 2 > max_cost) return max_cost + 1;
    std::size_t row[most_compared];
    for (std::size_t i = 0; i < a_size; ++i) row[i] = (i + 1) * 2;
    std::size_t result = 0;
    for (std::size_t j = 0; j < b_size; ++j) {
        std::size_t diagonal = result = j * 2;
        std::size_t least = SIZE_MAX;
        for (std::size_t i = 0; i < a_size; ++i) {
            const std::size_t substitute = diagonal + substitution_cost(b[j], a[i]);
            diagonal = row[i];
            result = std::min(std::min(result, diagonal) + 2, substitute);
            row[i] = result;
            least = std::min(least, result);
        }
        if (least > max_cost) return max_cost + 1;
    }
    return result;
}

// nullptr where none is near enough, or with an exception set
const char* suggested(PyObject* key, const char* const* names, Py_ssize_t n) {
    Py_ssize_t key_size;
    const char* key_text = PyUnicode_AsUTF8AndSize(key, &key_size);
    if (!key_text) return nullptr;
    const char* best = nullptr;
    std::size_t best_distance = SIZE_MAX;
    for (Py_ssize_t i = 0; i < n; ++i) {
        const std::size_t size = std::strlen(names[i]);
        if (size == static_cast<std::size_t>(key_size) && std::memcmp(names[i], key_text, size) == 0) continue;
        std::size_t max_cost = (static_cast<std::size_t>(key_size) + size + 3) * 2 / 6;
        if (best_distance != SIZE_MAX) max_cost = std::min(max_cost, best_distance - 1);
        const std::size_t d = distance(key_text, static_cast<std::size_t>(key_size), names[i], size, max_cost);
        if (d > max_cost) continue;
        if (!best || d < best_distance) best = names[i], best_distance = d;
    }
    return best;
}
#endif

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
        const char* suggestion = suggested(key, p.names, len - p.uncounted);
        if (PyErr_Occurred()) return false;
        if (suggestion) {
            PyErr_Format(PyExc_TypeError, "%.200s() got an unexpected keyword argument '%S'. Did you mean '%s'?",
                         p.function, key, suggestion);
        } else {
            PyErr_Format(PyExc_TypeError, "%.200s() got an unexpected keyword argument '%S'", p.function, key);
        }
#else
        PyErr_Format(PyExc_TypeError, "'%U' is an invalid keyword argument for %.200s()", key, p.function);
#endif
        return false;
    });
}

template <class Keywords>
bool parse(const ParameterList& p, Refusals refusals, PyObject* const* args, Py_ssize_t nargs, const Keywords& keywords,
           PyObject** values) {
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
