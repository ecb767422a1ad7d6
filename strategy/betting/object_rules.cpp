/*
 * Plays simulated sessions with the interpreter's own arithmetic and calls, and resumes on objects
 * a session begun on native doubles. The layout lists are built once and then bound as borrowed
 * pointers, which the membership tests pass to `pick` along with the current index.
 */
#include "strategy/betting/object_rules.hpp"

namespace kordo {
namespace {

Shared number(double value, bool whole, Where where = Where::current()) {
    return whole ? check(PyLong_FromDouble(value), where) : floating(value, where);
}

}  // namespace

void ObjectRules::build_layout_1(Where where) { layout_1_ = layout_lists(layout_1, where); }

// Only borrowed pointers are kept, so `layout` must outlive every membership test that follows.
void ObjectRules::bind_working_layout(const LayoutLists& layout) {
    winning_corners_ = layout.winning_corners.get();
    winning_streets_ = layout.winning_streets.get();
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
    // Joins two lists: for layout 1 at index 2, eight corner numbers and then 4, 5, 6, 10, 11, 12.
    // A number in both, such as 5, is credited as corner and as street.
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

bool finish_on_objects(const Namespace& ns, const Settings& settings, const NativeSession& rest) {
    // The exact check excludes bool and other int subclasses.
    bool whole_unit = PyLong_CheckExact(settings.base_unit.get());
    bool whole_start = PyLong_CheckExact(settings.initial_balance.get());
    // last_balance is initial_balance until the first reset and a balance after it; a reset to
    // exactly initial_balance cannot be told from none, but the value is the same, and a
    // comparison with a number sees only the value
    bool whole_mark = whole_start && (whole_unit || rest.last_balance == rest.initial_balance);
    ObjectRules objects(ns);
    // The hand-over bypasses begin_session, which otherwise builds this layout, and binding needs
    // it built.
    objects.build_layout_1();
    // The values go in by position and many share a type, so a swapped pair would still compile.
    // With start 100 and unit 0.5, the balance after one stake is the float 99.0, while the start
    // stays the int 100.
    SessionOf<ObjectRules> session{Ref::borrow(settings.base_unit.get()),
                                   number(rest.initial_balance, whole_start),
                                   number(rest.goal, PyLong_CheckExact(settings.goal.get())),
                                   number(rest.max_loss, PyLong_CheckExact(settings.max_loss.get())),
                                   number(rest.last_balance, whole_mark),
                                   number(rest.balance, whole_unit && whole_start),  // a stake has been taken
                                   number(rest.bet_amount, whole_unit),
                                   integer(rest.level),
                                   integer(rest.index)};
    return session.play(objects);
}

}  // namespace kordo
