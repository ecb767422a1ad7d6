// The boundary of every published function: arguments in, the body run, and on
// failure one traceback entry "<module>.<function>" at the failing statement.
#pragma once

#include <array>
#include <new>
#include <utility>

#include "frame/arguments.hpp"
#include "frame/namespace.hpp"

namespace kordo {

void add_traceback(const char* qualname, Where where);

// "pick" of "Kordo.pick": the name the function is published and refused under.
constexpr const char* function_name(const char* qualname) {
    while (*qualname != '.') ++qualname;
    return qualname + 1;
}

// Runs `body`, turning its failure into a NULL return with the traceback entry.
template <class Body>
PyObject* guarded(const char* qualname, Body&& body) noexcept {
    try {
        return body().release();
    } catch (const PyError& error) {
        add_traceback(qualname, error.where);
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
        add_traceback(qualname, Where::current());
    }
    return nullptr;
}

// A function of required parameters `Params`, each by position or keyword.
template <Lit Qualname, auto Body, Lit... Params>
PyObject* entry(PyObject* module, PyObject* args, PyObject* kwargs) noexcept {
    return guarded(Qualname.s, [&] {
        static constexpr const char* names[] = {Params.s...};
        std::array<PyObject*, sizeof...(Params)> values;
        parse_arguments(function_name(Qualname.s), names, sizeof...(Params), args, kwargs, values.data());
        Namespace ns(module);
        return [&]<std::size_t... I>(std::index_sequence<I...>) {
            return Body(ns, Obj(values[I])...);
        }(std::make_index_sequence<sizeof...(Params)>());
    });
}

// A function of exactly one positional argument: the interpreter refuses the rest.
template <Lit Qualname, auto Body>
PyObject* entry_one(PyObject* module, PyObject* arg) noexcept {
    return guarded(Qualname.s, [&] {
        Namespace ns(module);
        return Body(ns, Obj(arg));
    });
}

template <Lit Qualname, auto Body, Lit... Params>
constexpr PyMethodDef method() {
    return {function_name(Qualname.s), reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(entry<Qualname, Body, Params...>)),
            METH_VARARGS | METH_KEYWORDS, nullptr};
}

template <Lit Qualname, auto Body>
constexpr PyMethodDef method_one() {
    return {function_name(Qualname.s), entry_one<Qualname, Body>, METH_O, nullptr};
}

// Executes a module's statements at import (its Py_mod_exec slot); a failure becomes
// the traceback entry `entry_name` ("init <module>") and fails the import.
void failed_import(const char* entry_name, Where where);

// ImportError in any interpreter but the main one: the modules keep objects in process-wide caches.
// Declaring them not supported refuses only the isolated subinterpreters; the legacy kind that
// embedding hosts make would import them anyway.
void require_main_interpreter(PyObject* module, Where where = Where::current());

template <class Statements>
int execute(const char* entry_name, PyObject* module, Statements&& statements) noexcept {
    try {
        require_main_interpreter(module);
        statements(module);
        return 0;
    } catch (const PyError& error) {
        failed_import(entry_name, error.where);
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
        failed_import(entry_name, Where::current());
    }
    return -1;
}

}  // namespace kordo
