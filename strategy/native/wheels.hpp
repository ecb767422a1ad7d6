// The wheels of the native path: each draws what `random.randint(0, 36)` would draw from the
// interpreter's generator, and leaves the generator where the object path would.
#pragma once

#include "core/twister.hpp"
#include "strategy/native/native_run.hpp"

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

    int spin(Where) { return twister_.randint_0_36(); }
    bool check_due() { return run_.check_due(); }
    std::optional<bool> checkpoint(const NativeSession& session, Where where);
    bool handed_over() const { return run_.handed_over(); }

    void store(Where where);

private:
    void load(Where where);

    NativeRun& run_;
    StateTransfer transfer_;
    TwisterState state_;
    Twister twister_;
};

}  // namespace kordo
