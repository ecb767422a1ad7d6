#include "strategy/native/sessions.hpp"

#include "frame/boundary.hpp"
#include "strategy/native/wheels.hpp"

namespace kordo {
namespace {

// A single session on doubles: it plays a few spins, fewer than would pay for making the plan.
template <Wheel W>
bool play_one(W& wheel, const Values& values) {
    NativeRules<W> rules(wheel);
    return reaches_goal(rules, values.base_unit, values.initial_balance, values.goal, values.max_loss);
}

// Everything inlined here but the spin loops in cents (core/kernel.hpp), which alone see the held
// wheel's address.
[[gnu::flatten]] Played play_many(StateCopyWheel& wheel, const Admission& admitted, long repetitions) {
    const Values& values = admitted.values;
    if (admitted.plan) {
        HeldWheel held(wheel);
        const Played played = play_sessions_in_cents(held, *admitted.plan, values.base_unit, repetitions);
        held.give_back();
        return played;
    }
    return play_sessions(wheel, values.base_unit, values.initial_balance, values.goal, values.max_loss, repetitions);
}

}  // namespace

std::optional<bool> simulate_natively(const Namespace& ns, const Settings& settings, HandOver hand_over, Where where) {
    const std::optional<Admission> admitted = admit(ns, settings, Runs::one_session);
    if (!admitted) return std::nullopt;
    NativeRun run(ns, settings, Runs::one_session, admitted->generator, hand_over);
    // A session draws a few numbers: through the generator's memory where the import proved it,
    // else through the generator's own getrandbits, cheaper than getstate and setstate's 625 ints.
    if (!admitted->transfer.in_memory) {
        GetrandbitsWheel wheel(run);
        return play_one(wheel, admitted->values);
    }
    StateCopyWheel wheel(run, admitted->transfer, where);
    bool reached = play_one(wheel, admitted->values);
    if (!run.handed_over()) wheel.store(where);
    return reached;
}

Played estimate_natively(const Namespace& ns, const Settings& settings, long repetitions, HandOver hand_over,
                         Where where) {
    const std::optional<Admission> admitted = admit(ns, settings, Runs::estimate);
    if (!admitted) return {};
    NativeRun run(ns, settings, Runs::estimate, admitted->generator, hand_over);
    run.space_checkpoints_from_now(where);
    StateCopyWheel wheel(run, admitted->transfer, where);
    Played played;
    try {
        played = play_many(wheel, *admitted, repetitions);
    } catch (const PyError& error) {
        add_traceback("Kordo.Kordo_Simulator", error.where);
        fail(where);
    }
    if (!run.handed_over()) wheel.store(where);
    return played;
}

}  // namespace kordo
