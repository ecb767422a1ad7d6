#include "strategy/native/native_run.hpp"

#include "strategy/betting/object_rules.hpp"

namespace kordo {
namespace {

Shared number(double value, bool whole, Where where = Where::current()) {
    return whole ? check(PyLong_FromDouble(value), where) : floating(value, where);
}

// A thread waiting for the interpreter's lock asks for it only once a whole switch interval has
// passed in which no thread took it, and a release does not hand it over before it asks: released
// and taken back more often than that, the lock would never reach it. Checkpoints come every two
// intervals, since the waiter's own timer runs late by the system's timer slack; that also bounds
// how late Ctrl+C is seen.
std::chrono::steady_clock::duration checkpoint_spacing(Where where) {
    double seconds = 0.005;  // the interpreter's own default, should sys have lost the function
    if (PyObject* getswitchinterval = PySys_GetObject("getswitchinterval")) {
        Ref interval = call_with(where, getswitchinterval);
        seconds = PyFloat_AsDouble(interval.get());
        if (seconds == -1.0 && PyErr_Occurred()) fail(where);
    }
    auto spacing = std::chrono::duration<double>(2 * seconds);
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(spacing);
}

}  // namespace

Watch::Watch(const Namespace& ns, const Settings& settings, Runs runs, PyObject* generator)
    : ns_(ns), settings_(settings), runs_(runs), generator_(Ref::borrow(generator)) {}

void Watch::space_checkpoints_from_now(Where where) {
    next_checkpoint_ = std::chrono::steady_clock::now() + checkpoint_spacing(where);
}

bool Watch::checkpoint(Where where) {
    Py_BEGIN_ALLOW_THREADS
    Py_END_ALLOW_THREADS
    if (PyErr_CheckSignals() < 0) fail(where);
    // asked anew every time, so that a host that changes the interval is followed
    next_checkpoint_ = std::chrono::steady_clock::now() + checkpoint_spacing(where);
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
