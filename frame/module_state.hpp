// A module's state: the owned references it takes once at import. Each module has a state type of
// its own, which names its references in `each`; a module whose functions look names up through
// the frame begins it with the frame's part.
#pragma once

#include <concepts>
#include <type_traits>

#include "core/contract.hpp"
#include "frame/object.hpp"

namespace kordo {

// What the frame reads in every module's state: the builtins dict that its names fall back to.
struct FrameState {
    PyObject* builtins;
};

// Plain pointers, so that the zeroed state of a module never executed is valid too; `each(f)` calls
// f on every one of them.
template <class State>
concept HeldReferences = std::is_standard_layout_v<State> && requires(State& state) { state.each([](PyObject*&) {}); };

template <class State>
concept ModuleState = HeldReferences<State> && requires(State& state) {
    { state.frame } -> std::same_as<FrameState&>;
};

// The state of a module of ours, one whose definition gave it that state.
template <class State>
State& state_of(PyObject* module) {
    KORDO_EXPECTS(module != nullptr);
    void* state = PyModule_GetState(module);
    KORDO_EXPECTS(state != nullptr);
    return *static_cast<State*>(state);
}

template <HeldReferences State>
int traverse_state(PyObject* module, visitproc visit, void* arg) {
    int result = 0;
    state_of<State>(module).each([&](PyObject*& reference) {
        if (result == 0 && reference) result = visit(reference, arg);
    });
    return result;
}

template <HeldReferences State>
int clear_state(PyObject* module) {
    state_of<State>(module).each([](PyObject*& reference) { Py_CLEAR(reference); });
    return 0;
}

template <HeldReferences State>
void free_state(void* module) {
    clear_state<State>(static_cast<PyObject*>(module));
}

}  // namespace kordo
