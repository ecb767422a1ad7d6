// A module of ours, defined once: its state, its statements run at import and the slots that every
// one of them has.
#pragma once

#include <cstddef>

#include "frame/boundary.hpp"
#include "frame/module_state.hpp"

namespace kordo {

// What a module that stands in for Python code is beside its name, state and statements: its
// statements bind its functions, it has no docstring, a failure of its import adds the traceback
// entry `import_entry` ("init <module>"), and it keeps objects of the interpreter that imported it
// process-wide, so that only the main interpreter may import it.
struct ScriptModule {
    static constexpr const char* doc = nullptr;
    static constexpr PyMethodDef* methods = nullptr;
    static constexpr Traceback failures = Traceback::entry;
    static constexpr bool main_interpreter_only = true;
};

// A library, beside its name, state, statements, docstring and method table: its errors carry no
// traceback entry, and it keeps nothing process-wide, so that any interpreter sharing the main
// one's lock may import it.
struct LibraryModule {
    static constexpr const char* import_entry = nullptr;
    static constexpr Traceback failures = Traceback::none;
    static constexpr bool main_interpreter_only = false;
};

// The module that `M` describes: `M::name`, the state `M::State`, whose `M::statements(module)` run
// at import, and what ScriptModule or LibraryModule say or `M` says instead.
template <class M>
class ModuleDefinition {
public:
    static PyObject* init() { return PyModuleDef_Init(&definition_); }

private:
    using State = typename M::State;
    static_assert(HeldReferences<State>);

    // The frame reads its part of a state that has one through a pointer to the whole state.
    static constexpr bool frame_part_first() {
        if constexpr (ModuleState<State>) return offsetof(State, frame) == 0;
        return true;
    }
    static_assert(frame_part_first());

    static int exec(PyObject* module) noexcept {
        return execute<M::failures>(M::import_entry ? M::import_entry : M::name, [&] {
            if constexpr (M::main_interpreter_only) require_main_interpreter(module);
            M::statements(module);
        });
    }

    static inline PyModuleDef_Slot slots_[] = {
        {Py_mod_exec, reinterpret_cast<void*>(exec)},
        {Py_mod_multiple_interpreters, M::main_interpreter_only ? Py_MOD_MULTIPLE_INTERPRETERS_NOT_SUPPORTED
                                                                : Py_MOD_MULTIPLE_INTERPRETERS_SUPPORTED},
#ifdef Py_mod_gil
        // Process-wide caches and the native run's hand-over rely on the interpreter's lock, so a
        // free-threaded interpreter is to turn it on when it imports a module of ours.
        {Py_mod_gil, Py_MOD_GIL_USED},
#endif
        {0, nullptr},
    };

    static inline PyModuleDef definition_ = {
        PyModuleDef_HEAD_INIT,
        M::name,
        M::doc,
        static_cast<Py_ssize_t>(sizeof(State)),
        M::methods,
        slots_,
        traverse_state<State>,
        clear_state<State>,
        free_state<State>,
    };
};

}  // namespace kordo
