// The boundary of every published function: arguments in, the body run, and on failure, where the
// module's policy says so, one traceback entry "<module>.<function>" at the failing statement.
#pragma once

#include <array>
#include <new>
#include <utility>

#include "frame/arguments.hpp"
#include "frame/namespace.hpp"
#include "frame/text_signature.hpp"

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

// A function of required parameters `Params`, each by position or keyword.
template <Lit Qualname, auto Body, Lit... Params>
PyObject* entry(PyObject* module, PyObject* args, PyObject* kwargs) noexcept {
    return guarded<Traceback::entry>(Qualname.s, [&] {
        static constexpr const char* names[] = {Params.s...};
        std::array<PyObject*, sizeof...(Params)> values;
        parse_arguments(function_name<Qualname>.s, names, sizeof...(Params), args, kwargs, values.data());
        Namespace ns(module);
        return [&]<std::size_t... I>(std::index_sequence<I...>) {
            return Body(ns, Obj(values[I])...);
        }(std::make_index_sequence<sizeof...(Params)>());
    });
}

// A function of exactly one positional argument: the interpreter refuses the rest.
template <Lit Qualname, auto Body>
PyObject* entry_one(PyObject* module, PyObject* arg) noexcept {
    return guarded<Traceback::entry>(Qualname.s, [&] {
        Namespace ns(module);
        return Body(ns, Obj(arg));
    });
}

// A function that takes its arguments as the interpreter hands them over and parses them itself.
template <Lit Qualname, auto Body, Traceback Policy>
PyObject* entry_parsing(PyObject* module, PyObject* args, PyObject* kwargs) noexcept {
    return guarded<Policy>(Qualname.s, [&] { return Body(module, args, kwargs); });
}

template <class Entry>
PyCFunction as_function(Entry* entry) {
    return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(entry));
}

// The method definitions of those three kinds. A published function of a module that stands in for
// Python code has its text signature for a docstring and nothing else: __doc__ None, and inspect
// reads its parameters.
template <Lit Qualname, auto Body, Lit... Params>
PyMethodDef method() {
    return {function_name<Qualname>.s, as_function(entry<Qualname, Body, Params...>), METH_VARARGS | METH_KEYWORDS,
            keywords_signature<Qualname, Params...>.s};
}

template <Lit Qualname, auto Body, Lit Param>
PyMethodDef method_one() {
    return {function_name<Qualname>.s, entry_one<Qualname, Body>, METH_O, positional_signature<Qualname, Param>.s};
}

// `doc` begins with the function's text signature.
template <Lit Qualname, auto Body, Traceback Policy>
PyMethodDef method_parsing(const char* doc) {
    return {function_name<Qualname>.s, as_function(entry_parsing<Qualname, Body, Policy>), METH_VARARGS | METH_KEYWORDS,
            doc};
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
