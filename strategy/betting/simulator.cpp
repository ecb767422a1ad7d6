#include "betting/simulator.hpp"

#include "betting/native.hpp"
#include "betting/object_rules.hpp"

namespace kordo {

void require_positive_base_unit(Obj base_unit, Where where) {
    if (gt(base_unit, integer(0, where), where)) return;
    PyErr_SetString(PyExc_ValueError, "base_unit must be greater than 0");
    fail(where);
}

Ref Kordo_Simulator(const Namespace& ns, Obj base_unit, Obj initial_balance, Obj goal, Obj max_loss) {
    require_positive_base_unit(base_unit);
    std::optional<bool> yes = simulate_natively(ns, {base_unit, initial_balance, goal, max_loss});
    if (!yes) {
        ObjectRules rules(ns);
        yes = reaches_goal(rules, Ref::borrow(base_unit.get()), Ref::borrow(initial_balance.get()),
                           Ref::borrow(goal.get()), Ref::borrow(max_loss.get()));
    }
    return Ref::borrow((*yes ? id<"yes">() : id<"no">()).get());
}

}  // namespace kordo
