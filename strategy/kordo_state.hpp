// Kordo's module state: what the module takes once at import and its functions read.
#pragma once

#include "frame/namespace.hpp"
#include "frame/module_state.hpp"

namespace kordo {

struct KordoState {
    FrameState frame;
    // The built-ins the module calls through the references taken at import, never by name.
    PyObject* round;
    PyObject* range;
    PyObject* max;
    // What the native path compares the namespace with (strategy/native/admission.hpp).
    PyObject* originals;

    template <class F>
    void each(F&& f) {
        f(frame.builtins);
        f(round);
        f(range);
        f(max);
        f(originals);
    }
};

const KordoState& held(const Namespace& ns);

// round(x, 2) with the built-in taken at import.
Ref round2(const Namespace& ns, Obj x, Where where = Where::current());

}  // namespace kordo
