/*
 * Runs one simulated session and answers with a yes or no string. The base unit is checked first,
 * then the native path is tried, and the object rules play the whole session only if that path
 * gives no answer.
 */
#include "strategy/betting/simulator.hpp"

#include <string>

#include "core/rules.hpp"
#include "strategy/betting/object_rules.hpp"
#include "strategy/native/sessions.hpp"

namespace kordo {

const char* unplayable(Obj base_unit, Where where) {
    if (!gt(base_unit, integer(0, where), where)) return "base_unit must be greater than 0";
    // Scaling up avoids a division; with the divisor 4096000, a unit of 0.0000002 gives 0.8192 and
    // is refused.
    Ref scaled = mul(integer(smallest_base_unit_divisor, where), base_unit, where);
    if (lt(scaled, integer(1, where), where)) {
        // Static, so the returned pointer stays valid after the call.
        static const std::string too_small = std::string("base_unit ") + smallest_base_unit_reason;
        return too_small.c_str();
    }
    return nullptr;
}

void require_playable_base_unit(Obj base_unit, Where where) {
    const char* why = unplayable(base_unit, where);
    if (!why) return;
    PyErr_SetString(PyExc_ValueError, why);
    fail(where);
}

Ref Kordo_Simulator(const Namespace& ns, Obj base_unit, Obj initial_balance, Obj goal, Obj max_loss) {
    require_playable_base_unit(base_unit);
    std::optional<bool> yes = simulate_natively(ns, {base_unit, initial_balance, goal, max_loss}, finish_on_objects);
    // Tests for a missing answer, not for a lost session, which holds false.
    if (!yes) {
        ObjectRules rules(ns);
        yes = reaches_goal(rules, Ref::borrow(base_unit.get()), Ref::borrow(initial_balance.get()),
                           Ref::borrow(goal.get()), Ref::borrow(max_loss.get()));
    }
    return Ref::borrow((*yes ? id<"yes">() : id<"no">()).get());
}

}  // namespace kordo
