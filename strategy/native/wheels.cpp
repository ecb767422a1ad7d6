/*
 * Draws spins either through getrandbits call by call or from a copied generator state that is
 * written back around checkpoints. From a checkpoint, an empty answer means play on; a value is
 * the session's result, finished on the objects.
 */
#include "strategy/native/wheels.hpp"

#include "strategy/kordo_state.hpp"

namespace kordo {

GetrandbitsWheel::GetrandbitsWheel(NativeRun& run)
    : run_(run), getrandbits_(kordo_state(run.ns()).originals.getrandbits), six_(integer(6)) {}

// randint(0, 36) -> _randbelow(37): getrandbits(6) until it is below 37
int GetrandbitsWheel::spin(Where where) {
    for (;;) {
        Ref bits = call_with(where, getrandbits_, run_.generator(), six_);
        long r = PyLong_AsLong(bits.get());
        // Six bits give 0 to 63: 36 is returned, 37 is drawn again.
        if (r < 37) return static_cast<int>(r);
    }
}

std::optional<bool> GetrandbitsWheel::checkpoint(const NativeSession& session, Where where) {
    if (run_.checkpoint(where)) return std::nullopt;
    return run_.hand_over(session);
}

namespace {

TwisterState read_state(const StateTransfer& transfer, PyObject* generator, Where where) {
    TwisterState state;
    transfer.read(generator, state, where);
    return state;
}

}  // namespace

// transfer_ is declared before state_, so it is ready when read_state uses it.
StateCopyWheel::StateCopyWheel(NativeRun& run, const StateTransfer& transfer, Where where)
    : run_(run), transfer_(transfer), state_(read_state(transfer_, run.generator(), where)) {
    twister_.emplace(state_, buffer_);
}

std::optional<bool> StateCopyWheel::pass_checkpoint(const NativeSession& session, Where where) {
    transfer_.write(state_, run_.generator(), where);
    // After a hand-over the copy stays stale; storing it would rewind the generator past the
    // object path's draws.
    if (!run_.checkpoint(where)) return run_.hand_over(session);
    // Signal handlers or other threads may have drawn meanwhile.
    transfer_.read(run_.generator(), state_, where);
    return std::nullopt;
}

void StateCopyWheel::store(Where where) { transfer_.write(twister_->sync(), run_.generator(), where); }

static_assert(Wheel<GetrandbitsWheel> && EstimateWheel<StateCopyWheel> && AheadWheel<HeldWheel>);

}  // namespace kordo
