// A module of ours, defined once: its state, its statements run at import and the slots that every
// one of them has.
#pragma once

#include <cstddef>

#include "frame/boundary.hpp"
#include "frame/module_state.hpp"

namespace kordo {

// The module `Name` with the state `State`, whose `Statements(module)` run at import; a failure
// there fails the import with the traceback entry `EntryName`.
template <ModuleState State, Lit Name, Lit EntryName, auto Statements>
class ModuleDefinition {
public:
    static PyObject* init() { return PyModuleDef_Init(&definition_); }

private:
    // The frame reads its part through a pointer to the whole state.
    static_assert(offsetof(State, frame) == 0);

    static int exec(PyObject* module) noexcept { return execute(EntryName.s, module, Statements); }

    static inline PyModuleDef_Slot slots_[] = {
        {Py_mod_exec, reinterpret_cast<void*>(exec)},
        // The module keeps objects of the interpreter that imported it, process-wide.
        {Py_mod_multiple_interpreters, Py_MOD_MULTIPLE_INTERPRETERS_NOT_SUPPORTED},
        {0, nullptr},
    };

    static inline PyModuleDef definition_ = {
        PyModuleDef_HEAD_INIT, Name.s, nullptr, static_cast<Py_ssize_t>(sizeof(State)), nullptr, slots_,
        traverse_state<State>, clear_state<State>, free_state<State>,
    };
};

}  // namespace kordo
