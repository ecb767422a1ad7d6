#include "betting/simulator.hpp"

#include "betting/native.hpp"
#include "betting/session.hpp"

namespace kordo {

void ObjectRules::build_layout_1(Where where) { layout_1_ = layout_lists(layout_1, where); }

void ObjectRules::bind_working_layout() {
    winning_corners_ = layout_1_.winning_corners.get();
    winning_streets_ = layout_1_.winning_streets.get();
}

Shared ObjectRules::draw(Where where) const {
    Ref randint = attr(ns_.global<"random">(where), id<"randint">(where), where);
    return call_with(where, randint, integer(0, where), integer(36, where));
}

Ref ObjectRules::pick(Obj numbers, Obj index, Where where) const {
    return call_with(where, ns_.global<"pick">(where), numbers, index);
}

// result in pick(winning_corners, index) + pick(winning_streets, index)
bool ObjectRules::in_play(Obj result, Obj index, Where where) const {
    Ref corners = pick(winning_corners_, index, where);
    Ref numbers = kordo::add(corners, pick(winning_streets_, index, where), where);
    return contains(numbers, result, where);
}

bool ObjectRules::in_corners(Obj result, Obj index, Where where) const {
    return contains(pick(winning_corners_, index, where), result, where);
}

bool ObjectRules::in_streets(Obj result, Obj index, Where where) const {
    return contains(pick(winning_streets_, index, where), result, where);
}

ObjectRules::Money ObjectRules::level_amount(Obj level, Where where) const {
    return call_with(where, ns_.global<"level_amount">(where), level);
}

ObjectRules::Money ObjectRules::level_bet_amount(Obj level, Where where) const {
    return call_with(where, ns_.global<"level_bet_amount">(where), level);
}

void require_positive_base_unit(Obj base_unit, Where where) {
    if (gt(base_unit, integer(0, where), where)) return;
    PyErr_SetString(PyExc_ValueError, "base_unit must be greater than 0");
    fail(where);
}

Ref Kordo_Simulator(Namespace& ns, Obj base_unit, Obj initial_balance, Obj goal, Obj max_loss) {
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
