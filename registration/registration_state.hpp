// The registration module's state: what it takes once at import.
#pragma once

#include "frame/module_state.hpp"
#include "frame/namespace.hpp"

namespace kordo {

struct RegistrationState {
    FrameState frame;
    PyObject* open;  // the built-in, taken at import

    template <class F>
    void each(F&& f) {
        f(frame.builtins);
        f(open);
    }
};

inline PyObject* builtin_open(const Namespace& ns) { return state_of<RegistrationState>(ns.module()).open; }

}  // namespace kordo
