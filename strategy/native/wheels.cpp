#include "strategy/native/wheels.hpp"

namespace kordo {

LiveWheel::LiveWheel(Watch& watch) : watch_(watch), six_(integer(6)) {}

// randint(0, 36) -> _randbelow(37): getrandbits(6) until it is below 37
int LiveWheel::spin(Where where) {
    for (;;) {
        Ref bits = call_with(where, original(watch_.ns(), getrandbits_method), watch_.generator(), six_);
        long r = PyLong_AsLong(bits.get());
        if (r < 37) return static_cast<int>(r);
    }
}

std::optional<bool> LiveWheel::checkpoint(const NativeSession& session, Where where) {
    if (watch_.checkpoint(where)) return std::nullopt;
    return watch_.play_on_objects(session);
}

namespace {

TwisterState read_state(const StateTransfer& transfer, PyObject* generator, Where where) {
    TwisterState state;
    transfer.read(generator, state, where);
    return state;
}

}  // namespace

SyncedWheel::SyncedWheel(Watch& watch, Where where)
    : watch_(watch),
      transfer_(state_transfer(watch.ns())),
      state_(read_state(transfer_, watch.generator(), where)),
      twister_(state_) {}

std::optional<bool> SyncedWheel::checkpoint(const NativeSession& session, Where where) {
    store(where);
    if (!watch_.checkpoint(where)) return watch_.play_on_objects(session);
    load(where);
    return std::nullopt;
}

void SyncedWheel::store(Where where) { transfer_.write(twister_.sync(), watch_.generator(), where); }

void SyncedWheel::load(Where where) {
    transfer_.read(watch_.generator(), state_, where);
    twister_.restart();
}

static_assert(Wheel<LiveWheel> && EstimateWheel<SyncedWheel>);

}  // namespace kordo
