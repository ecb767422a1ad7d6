#include "strategy/betting/object_rules.hpp"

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

static_assert(SessionRules<ObjectRules>);

}  // namespace kordo
