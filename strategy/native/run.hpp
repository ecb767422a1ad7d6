// A native run and what it does between spins, now and then: it lets the interpreter's other
// threads run, handles pending signals as the interpreter's own loop would, and where the
// namespace changed meanwhile, hands the session over to the object path.
#pragma once

#include <chrono>

#include "core/kernel.hpp"
#include "strategy/native/admission.hpp"

namespace kordo {

// The spins left before the clock is read again: a few tens of microseconds of them.
class SpinCountdown {
public:
    // true once every so many spins
    bool tick() {
        if (--left_ != 0) [[likely]]
            return false;
        left_ = spins_between_clock_reads;
        return true;
    }
    // The spins from now on whose tick reads no clock, and their ticks at once.
    unsigned quiet() const { return left_ - 1; }
    void pass(unsigned spins) { left_ -= spins; }

private:
    static constexpr unsigned spins_between_clock_reads = 1U << 11;

    unsigned left_ = spins_between_clock_reads;
};

// Finishes on the objects a session that the native path played up to `rest`, and gives its answer:
// the object path's own, handed in by the published functions above.
using HandOver = bool (*)(const Namespace& ns, const Settings& settings, const NativeSession& rest);

// A run of the native path: the namespace it was let in for, the generator it draws from, and the
// session's settings, for a session that has to go on on the objects.
class NativeRun {
public:
    NativeRun(const Namespace& ns, const Settings& settings, Runs runs, PyObject* generator, HandOver finish);

    const Namespace& ns() const { return ns_; }
    PyObject* generator() const { return generator_.get(); }
    bool handed_over() const { return handed_over_; }

    // For a run long enough to pay for asking sys now, before its first draw: the first checkpoint
    // then comes a spacing from now.
    void space_checkpoints_from_now(Where where = Where::current());

    // Asked after every spin; the clock is read only every few thousand spins. A loop may count
    // down on a copy of its own, which stays in a register, and hand it back afterwards.
    bool check_due() { return check_due(countdown_); }
    bool check_due(SpinCountdown& countdown) { return countdown.tick() && clock_says_due(); }
    SpinCountdown& countdown() { return countdown_; }

    // Lets a waiting thread take the interpreter's lock, then runs the handlers of pending signals;
    // a handler's exception (Ctrl+C's KeyboardInterrupt) ends the run. False when the namespace
    // changed meanwhile: the run may not go on natively. Nothing of the interpreter's may be
    // touched across it but through the namespace and the generator as they are afterwards.
    bool checkpoint(Where where);

    // The rest of a session played natively to the end of a pass, on the objects.
    bool hand_over(const NativeSession& rest) const { return finish_(ns_, settings_, rest); }

private:
    bool clock_says_due() { return std::chrono::steady_clock::now() >= next_checkpoint_; }

    const Namespace& ns_;
    const Settings& settings_;
    Runs runs_;
    Ref generator_;
    HandOver finish_;
    // Unless spaced from the start, the first reading of the clock makes a checkpoint, which times
    // the next: a run too short for a reading asks nothing of the interpreter.
    std::chrono::steady_clock::time_point next_checkpoint_ = std::chrono::steady_clock::time_point::min();
    SpinCountdown countdown_;
    bool handed_over_ = false;
};

}  // namespace kordo
