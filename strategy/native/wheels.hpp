// The wheels of the native path: each draws what `random.randint(0, 36)` would draw from the
// interpreter's generator, and leaves the generator where the object path would.
#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>

#include "core/twister.hpp"
#include "strategy/native/run.hpp"

namespace kordo {

// Draws through the generator's own getrandbits, one C call a draw, so that the state stays the
// generator's own: for a single session, cheaper than reading that state through its methods.
class GetrandbitsWheel {
public:
    explicit GetrandbitsWheel(NativeRun& run);

    int spin(Where where);
    bool check_due() { return run_.check_due(); }
    std::optional<bool> checkpoint(const NativeSession& session, Where where);

private:
    NativeRun& run_;
    PyObject* getrandbits_;
    Ref six_;
};

// Draws from a copy of the generator's state, read once and written back whenever Python code may
// look: before signal handlers run between spins, and at the end.
class StateCopyWheel {
public:
    StateCopyWheel(NativeRun& run, const StateTransfer& transfer, Where where);

    int spin(Where) { return twister_->randint_0_36(); }
    bool check_due() { return run_.check_due(); }
    std::optional<bool> checkpoint(const NativeSession& session, Where where) {
        return checkpoint(*twister_, session, where);
    }
    bool handed_over() const { return run_.handed_over(); }

    void store(Where where);

private:
    friend class HeldWheel;

    // Inline, so that the address of a twister held in a loop's local reaches no call.
    std::optional<bool> checkpoint(Twister& twister, const NativeSession& session, Where where) {
        twister.sync();
        std::optional<bool> answer = pass_checkpoint(session, where);
        if (!answer) twister.restart();
        return answer;
    }
    // With the state up to date: written back, the run's checkpoint, and read again.
    std::optional<bool> pass_checkpoint(const NativeSession& session, Where where);

    NativeRun& run_;
    StateTransfer transfer_;
    TwisterState state_;
    DrawBuffer buffer_;
    // a twister cannot be assigned: a held one comes back in place
    std::optional<Twister> twister_;
};

// A StateCopyWheel's draws and its run's countdown as a value, for the estimate to keep in a local
// that only its spin loops see, given back to the wheel when they are done. The numbers drawn ahead
// before the next refill or reading of the clock are a loop's to read with no call, the countdown
// passed by as many.
class HeldWheel {
public:
    explicit HeldWheel(StateCopyWheel& wheel)
        : wheel_(wheel), twister_(*wheel.twister_), countdown_(wheel.run_.countdown()) {}

    int spin(Where) { return twister_.randint_0_36(); }
    bool check_due() { return wheel_.run_.check_due(countdown_); }
    DrawnAhead drawn_ahead() const {
        return {twister_.ahead(), std::min<std::size_t>(twister_.left_ahead(), countdown_.quiet())};
    }
    void pass(std::size_t spins) {
        twister_.pass(spins);
        countdown_.pass(static_cast<unsigned>(spins));
    }
    std::optional<bool> checkpoint(const NativeSession& session, Where where) {
        return wheel_.checkpoint(twister_, session, where);
    }
    bool handed_over() const { return wheel_.handed_over(); }

    void give_back() {
        wheel_.twister_.emplace(twister_);
        wheel_.run_.countdown() = countdown_;
    }

private:
    StateCopyWheel& wheel_;
    Twister twister_;
    SpinCountdown countdown_;
};

}  // namespace kordo
