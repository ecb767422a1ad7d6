// Kordo's module state: what the module takes once at import and its functions read.
#pragma once

#include "frame/module_state.hpp"
#include "frame/namespace.hpp"

namespace kordo {

// What the native path compares the namespace with, taken at import once the functions are bound
// (strategy/native/admission.hpp). All of them, or none where the random module is not the one the
// kernel models.
struct Originals {
    // the module's own
    PyObject* pick;
    PyObject* level_amount;
    PyObject* level_bet_amount;
    PyObject* simulator;
    PyObject* chain;
    // the random module, its class, and the functions of random.py that randint(0, 36) runs
    PyObject* random_module;
    PyObject* random_class;
    PyObject* randint;
    PyObject* randrange;
    PyObject* randbelow;
    PyObject* index;  // random's global `_index`, which randrange calls
    // the C generator's own methods
    PyObject* getrandbits;
    PyObject* getstate;
    PyObject* setstate;
    // the import proved the generator laid out as the kernel reads its memory
    bool state_in_memory;

    bool captured() const { return random_module != nullptr; }

    template <class F>
    void each(F&& f) {
        f(pick);
        f(level_amount);
        f(level_bet_amount);
        f(simulator);
        f(chain);
        f(random_module);
        f(random_class);
        f(randint);
        f(randrange);
        f(randbelow);
        f(index);
        f(getrandbits);
        f(getstate);
        f(setstate);
    }
};

struct KordoState {
    FrameState frame;
    // The built-ins the module calls through the references taken at import, never by name.
    PyObject* round;
    PyObject* range;
    PyObject* max;
    Originals originals;

    template <class F>
    void each(F&& f) {
        f(frame.builtins);
        f(round);
        f(range);
        f(max);
        originals.each(f);
    }
};

const KordoState& kordo_state(const Namespace& ns);

// round(x, 2) with the built-in taken at import.
Ref round2(const Namespace& ns, Obj x, Where where = Where::current());

}  // namespace kordo
