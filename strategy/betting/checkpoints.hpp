// What a native run does between spins: it handles pending signals as the interpreter's own loop
// would, and where a handler changed the namespace, finishes the session on the objects.
#pragma once

#include "betting/gate.hpp"
#include "betting/kernel.hpp"

namespace kordo {

// What a native run watches: the namespace it was let in for, the generator it draws from, and the
// session's settings, for a session that has to go on on the objects.
class Watch {
public:
    Watch(const Namespace& ns, const Settings& settings, Runs runs, PyObject* generator);

    const Namespace& ns() const { return ns_; }
    PyObject* generator() const { return generator_.get(); }
    bool handed_over() const { return handed_over_; }

    bool check_due() { return ++spins_ % spins_between_checks == 0; }

    // Runs the handlers of pending signals; a handler's exception (Ctrl+C's KeyboardInterrupt) ends
    // the run. False when a handler changed the namespace: the run may not go on natively.
    bool handle_signals(Where where);

    // The rest of a session played natively to the end of a pass, on the objects: the same numbers,
    // of the types the interpreter's arithmetic gives them by then.
    bool play_on_objects(const NativeSession& s) const;

private:
    // About 2 ms of spins: often enough for Ctrl+C, rarely enough that the generator's state,
    // written back and read again around each check, costs next to nothing.
    static constexpr unsigned long spins_between_checks = 1UL << 16;

    const Namespace& ns_;
    const Settings& settings_;
    Runs runs_;
    Ref generator_;
    unsigned long spins_ = 0;
    bool handed_over_ = false;
};

}  // namespace kordo
