#include "strategy/native/native_path.hpp"

#include "strategy/native/wheels.hpp"
#include "frame/boundary.hpp"

namespace kordo {
namespace {

// The plan in cents, where it gives exactly the session on doubles and the policy allows it.
std::optional<CentsPlan> cents_plan(const Values& values) {
    if (native_policy() == NativePolicy::doubles) return std::nullopt;
    CentsPlan plan = plan_cents(values.base_unit, values.initial_balance, values.goal, values.max_loss);
    if (!in_cents(plan)) return std::nullopt;
    return plan;
}

// A single session on doubles: it plays a few spins, fewer than would pay for making the plan.
template <Wheel W>
bool play_one(W& wheel, const Values& values) {
    NativeRules<W> rules(wheel);
    return reaches_goal(rules, values.base_unit, values.initial_balance, values.goal, values.max_loss);
}

Played play_many(SyncedWheel& wheel, const Values& values, long repetitions) {
    if (std::optional<CentsPlan> plan = cents_plan(values)) {
        return play_sessions_in_cents(wheel, *plan, values.base_unit, repetitions);
    }
    return play_sessions(wheel, values.base_unit, values.initial_balance, values.goal, values.max_loss, repetitions);
}

// The generator behind the namespace's random, where the settings and the namespace let the native
// path run.
PyObject* native_generator(const Namespace& ns, const std::optional<Values>& values, Runs runs) {
    if (!values || native_policy() == NativePolicy::objects) return nullptr;
    return pristine_generator(ns, runs);
}

}  // namespace

std::optional<bool> simulate_natively(const Namespace& ns, const Settings& settings, Where where) {
    std::optional<Values> values = native_values(settings);
    PyObject* generator = native_generator(ns, values, Runs::one_session);
    if (!generator) return std::nullopt;
    Watch watch(ns, settings, Runs::one_session, generator);
    // A session draws a few numbers: through the generator's memory where the import proved it,
    // else through the generator's own getrandbits, cheaper than getstate and setstate's 625 ints.
    if (!state_transfer(ns).in_memory) {
        LiveWheel wheel(watch);
        return play_one(wheel, *values);
    }
    SyncedWheel wheel(watch, where);
    bool reached = play_one(wheel, *values);
    if (!watch.handed_over()) wheel.store(where);
    return reached;
}

Played estimate_natively(const Namespace& ns, const Settings& settings, long repetitions, Where where) {
    std::optional<Values> values = native_values(settings);
    PyObject* generator = native_generator(ns, values, Runs::estimate);
    if (!generator) return {};
    Watch watch(ns, settings, Runs::estimate, generator);
    watch.space_checkpoints_from_now(where);
    SyncedWheel wheel(watch, where);
    Played played;
    try {
        played = play_many(wheel, *values, repetitions);
    } catch (const PyError& error) {
        add_traceback("Kordo.Kordo_Simulator", error.where);
        fail(where);
    }
    if (!watch.handed_over()) wheel.store(where);
    return played;
}

}  // namespace kordo
