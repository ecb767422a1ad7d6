// The boundary of every published function: arguments in, the body run, and on failure, where the
// module's policy says so, one traceback entry "<module>.<function>" at the failing statement.
#pragma once

#include <array>
#include <new>
#include <utility>

#include "frame/arguments.hpp"
#include "frame/namespace.hpp"
#include "frame/parameters.hpp"

namespace kordo {

// Whether a failure leaving a function (or a module's import) adds a traceback entry that names it:
// a module that stands in for Python code does, as the Python function would; a library's errors
// carry none, as those of a library written in C do.
enum class Traceback { entry, none };

void add_traceback(const char* qualname, Where where);

// Runs `body`, turning its failure into a NULL return, with the traceback entry where `Policy` adds one.
template <Traceback Policy, class Body>
PyObject* guarded(const char* qualname, Body&& body) noexcept {
    Where where;
    try {
        return body().release();
    } catch (const PyError& error) {
        where = error.where;
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
        where = Where::current();
    }
    if constexpr (Policy == Traceback::entry) add_traceback(qualname, where);
    return nullptr;
}

// How a module's published functions are called. One that stands in for Python code refuses
// arguments in its own words and adds its traceback entry; it takes them as a tuple and a dict, as
// under the fast convention the interpreter itself would refuse a keyword that is not a string, in
// words that name no function. Its bodies take the module's namespace and the arguments.
struct ScriptCalls {
    static constexpr Traceback traceback = Traceback::entry;
    static constexpr Refusals refusals = Refusals::own;
    static constexpr bool fast = false;
    static constexpr std::size_t uncounted = 0;

    template <auto Body, std::size_t N, std::size_t... I>
    static Ref run(PyObject* module, const std::array<PyObject*, N>& values, std::index_sequence<I...>) {
        Namespace ns(module);
        return Body(ns, Obj(values[I])...);
    }
};

// A library's: the C API parser's words, no traceback entry, the fast convention. Its bodies take
// the module and the arguments, nullptr for a keyword-only one left out.
struct LibraryCalls {
    static constexpr Traceback traceback = Traceback::none;
    static constexpr Refusals refusals = Refusals::c_api;
    static constexpr bool fast = true;
    static constexpr std::size_t uncounted = 0;

    template <auto Body, std::size_t N, std::size_t... I>
    static Ref run(PyObject* module, const std::array<PyObject*, N>& values, std::index_sequence<I...>) {
        return Body(module, values[I]...);
    }
};

template <class Calls, Lit Qualname, Lit... Params>
inline constexpr ParameterList parameter_list{function_name<Qualname>.s, Parameters<Params...>::names.data(),
                                              static_cast<Py_ssize_t>(Parameters<Params...>::required),
                                              static_cast<Py_ssize_t>(Parameters<Params...>::count),
                                              static_cast<Py_ssize_t>(Calls::uncounted)};

template <class Calls, Lit Qualname, auto Body, Lit... Params, class... Given>
PyObject* call_with(PyObject* module, Given... given) noexcept {
    return guarded<Calls::traceback>(Qualname.s, [&] {
        constexpr std::size_t n = Parameters<Params...>::count;
        std::array<PyObject*, n> values;
        constexpr const ParameterList& parameters = parameter_list<Calls, Qualname, Params...>;
        if (!parse_arguments(parameters, Calls::refusals, given..., values.data())) fail();
        return Calls::template run<Body>(module, values, std::make_index_sequence<n>());
    });
}

template <class Calls, Lit Qualname, auto Body, Lit... Params>
PyObject* entry_fast(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept {
    return call_with<Calls, Qualname, Body, Params...>(module, args, nargs, kwnames);
}

template <class Calls, Lit Qualname, auto Body, Lit... Params>
PyObject* entry_tuple(PyObject* module, PyObject* args, PyObject* kwargs) noexcept {
    return call_with<Calls, Qualname, Body, Params...>(module, args, kwargs);
}

// A function of exactly one positional argument: the interpreter refuses the rest.
template <Lit Qualname, auto Body>
PyObject* entry_one(PyObject* module, PyObject* arg) noexcept {
    return guarded<Traceback::entry>(Qualname.s, [&] {
        Namespace ns(module);
        return Body(ns, Obj(arg));
    });
}

template <class Entry>
PyCFunction as_function(Entry* entry) {
    return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(entry));
}

// A published function's method definition, its parameters as frame/parameters.hpp declares them.
// The docstring is the text signature and then `Doc`: a function of a module that stands in for
// Python code has the signature alone, so that its __doc__ is None and inspect reads its parameters.
template <class Calls, Lit Qualname, auto Body, Lit Doc, Lit... Params>
PyMethodDef definition() {
    static_assert(Calls::refusals == Refusals::c_api || Parameters<Params...>::count == Parameters<Params...>::required,
                  "a module's own words refuse required parameters only");
    static constexpr auto doc = keywords_signature<Qualname, Params...> + Doc;
    if constexpr (Calls::fast) {
        return {function_name<Qualname>.s, as_function(entry_fast<Calls, Qualname, Body, Params...>),
                METH_FASTCALL | METH_KEYWORDS, doc.s};
    } else {
        return {function_name<Qualname>.s, as_function(entry_tuple<Calls, Qualname, Body, Params...>),
                METH_VARARGS | METH_KEYWORDS, doc.s};
    }
}

template <Lit Qualname, auto Body, Lit... Params>
PyMethodDef method() {
    return definition<ScriptCalls, Qualname, Body, "", Params...>();
}

template <Lit Qualname, auto Body, Lit Param>
PyMethodDef method_one() {
    return {function_name<Qualname>.s, entry_one<Qualname, Body>, METH_O, positional_signature<Qualname, Param>.s};
}

template <Lit Qualname, auto Body, Lit Doc, Lit... Params>
PyMethodDef library_method() {
    return definition<LibraryCalls, Qualname, Body, Doc, Params...>();
}

// A library function whose last keyword-only parameter its count of arguments leaves out, as the C
// API's parser counts where that keyword is taken out before it parses.
struct LibraryCallsLastApart : LibraryCalls {
    static constexpr std::size_t uncounted = 1;
};

template <Lit Qualname, auto Body, Lit Doc, Lit... Params>
PyMethodDef library_method_last_apart() {
    return definition<LibraryCallsLastApart, Qualname, Body, Doc, Params...>();
}

// ImportError in any interpreter but the main one: the modules keep objects in process-wide caches.
// Declaring them not supported refuses only the isolated subinterpreters; the legacy kind that
// embedding hosts make would import them anyway.
void require_main_interpreter(PyObject* module, Where where = Where::current());

// A failed import's exception, ImportError `entry_name` where the statements set none, with the
// traceback entry `entry_name` ("init <module>") where `policy` adds one.
void failed_import(const char* entry_name, Traceback policy, Where where);

// Executes a module's statements at import (its Py_mod_exec slot): 0, or -1 with the import failed.
template <Traceback Policy, class Statements>
int execute(const char* entry_name, Statements&& statements) noexcept {
    try {
        statements();
        return 0;
    } catch (const PyError& error) {
        failed_import(entry_name, Policy, error.where);
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
        failed_import(entry_name, Policy, Where::current());
    }
    return -1;
}

}  // namespace kordo
