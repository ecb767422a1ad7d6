/*
 * Plays sessions on plain numbers when the settings convert and a generator can be had, and
 * otherwise returns an empty result without playing. A Watch built on the namespace, settings and
 * generator feeds the wheel that the session rules draw from.
 */
#include "betting/native.hpp"

#include "betting/wheels.hpp"
#include "frame/boundary.hpp"

namespace kordo {

std::optional<bool> simulate_natively(const Namespace& ns, const Settings& settings) {
    std::optional<Values> values = native_values(settings);
    // The generator is asked for only once the values exist, so the null test below covers both
    // refusals.
    PyObject* generator = values ? pristine_generator(ns, Runs::one_session) : nullptr;
    if (!generator) return std::nullopt;
    Watch watch(ns, settings, Runs::one_session, generator);
    LiveWheel wheel(watch);
    NativeRules<LiveWheel> rules(wheel);
    return reaches_goal(rules, values->base_unit, values->initial_balance, values->goal, values->max_loss);
}

Played estimate_natively(const Namespace& ns, const Settings& settings, long repetitions, Where where) {
    std::optional<Values> values = native_values(settings);
    PyObject* generator = values ? pristine_generator(ns, Runs::estimate) : nullptr;
    if (!generator) return {};
    Watch watch(ns, settings, Runs::estimate, generator);
    SyncedWheel wheel(watch, where);
    Played played;
    try {
        played = play_sessions(wheel, values->base_unit, values->initial_balance, values->goal, values->max_loss,
                               repetitions);
    } catch (const PyError& error) {
        // Adds the simulator's own traceback entry at the failing line, before failing at the
        // caller's line.
        add_traceback("Kordo.Kordo_Simulator", error.where);
        fail(where);
    }
    if (!watch.handed_over()) wheel.store(where);
    return played;
}

}  // namespace kordo
