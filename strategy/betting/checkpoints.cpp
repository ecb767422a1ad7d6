#include "betting/checkpoints.hpp"

#include "betting/object_rules.hpp"

namespace kordo {
namespace {

Shared number(double value, bool whole, Where where = Where::current()) {
    return whole ? check(PyLong_FromDouble(value), where) : floating(value, where);
}

}  // namespace

Watch::Watch(const Namespace& ns, const Settings& settings, Runs runs, PyObject* generator)
    : ns_(ns), settings_(settings), runs_(runs), generator_(Ref::borrow(generator)) {}

bool Watch::handle_signals(Where where) {
    if (PyErr_CheckSignals() < 0) fail(where);
    handed_over_ = pristine_generator(ns_, runs_) != generator();
    return !handed_over_;
}

bool Watch::play_on_objects(const NativeSession& s) const {
    bool whole_unit = PyLong_CheckExact(settings_.base_unit.get());
    bool whole_start = PyLong_CheckExact(settings_.initial_balance.get());
    // last_balance is initial_balance until the first reset and a balance after it; a reset to
    // exactly initial_balance cannot be told from none, but the value is the same, and a
    // comparison with a number sees only the value
    bool whole_mark = whole_start && (whole_unit || s.last_balance == s.initial_balance);
    ObjectRules objects(ns_);
    objects.build_layout_1();
    SessionOf<ObjectRules> rest{Ref::borrow(settings_.base_unit.get()),
                                number(s.initial_balance, whole_start),
                                number(s.goal, PyLong_CheckExact(settings_.goal.get())),
                                number(s.max_loss, PyLong_CheckExact(settings_.max_loss.get())),
                                number(s.last_balance, whole_mark),
                                number(s.balance, whole_unit && whole_start),  // a stake has been taken
                                number(s.bet_amount, whole_unit),
                                integer(s.level),
                                integer(s.index)};
    return rest.play(objects);
}

}  // namespace kordo
