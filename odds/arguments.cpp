/*
 * Turns the Python objects given to a call into the C++ values that a solve is set up from, or
 * raises a Python exception in the words of that call. A number goes through `amount_of`, which
 * hands a refusal back inside the Amount instead of raising it, so that a plain argument, an item
 * of `start` and a candidate in a list can each word it their own way. The other checks end in
 * `refuse`, which sets the exception and throws PyError, so the code after it can rely on what was
 * checked. The Python C API is called throughout, so the caller must hold the GIL.
 */
#include "odds/arguments.hpp"

#include <climits>
#include <cmath>
#include <cstdint>

#include "core/cents.hpp"
#include "core/rules.hpp"
#include "odds/solve_pool.hpp"

namespace kordo::odds {

Amount amount_of(PyObject* value) {
    // bool is a subclass of int, so PyLong_Check alone would let True through as 1.
    if (PyBool_Check(value) || !(PyLong_Check(value) || PyFloat_Check(value))) {
        return {0, PyExc_TypeError, "must be int or float, not ", Py_TYPE(value)->tp_name};
    }
    double x = 0;
    if (PyFloat_Check(value)) {
        x = PyFloat_AS_DOUBLE(value);
    } else {
        int overflow = 0;
        long long n = PyLong_AsLongLongAndOverflow(value, &overflow);
        // -1 is also a valid value, and an overflow returns it with no exception set; only a
        // pending exception means failure.
        if (n == -1 && PyErr_Occurred()) fail();
        // An int beyond a long long, such as 2**70 or -2**70, becomes infinity, which the range
        // check below refuses.
        x = overflow ? HUGE_VAL : static_cast<double>(n);
    }
    // Written as a negated `<=` because every comparison with NaN is false: `fabs(x) >
    // largest_setting` would let NaN pass.
    if (!(std::fabs(x) <= largest_setting))
        return {0, PyExc_ValueError, "must be finite and at most 2**40 in magnitude"};
    return {x};
}

Amount base_unit_of(Amount amount) {
    // An Amount already refused keeps its first error; its value is only a filler 0 and must not
    // be judged.
    if (amount.error || !below_smallest_base_unit(amount.value)) return amount;
    return {0, PyExc_ValueError, amount.value > 0 ? smallest_base_unit_reason : "must be at least 1/4096000"};
}

// Which of `choices` `value` names; the first where the keyword is left out (nullptr).
int Call::choice(PyObject* value, const char* name, std::initializer_list<const char*> choices) const {
    if (!value) return 0;
    if (!PyUnicode_Check(value)) {
        refuse(PyExc_TypeError, "%s() argument '%s' must be str, not %.200s", function, name, Py_TYPE(value)->tp_name);
    }
    int i = 0;
    for (const char* c : choices) {
        if (PyUnicode_CompareWithASCIIString(value, c) == 0) return i;
        ++i;
    }
    // The message reads the first two choices, so `choices` must hold at least two.
    refuse(PyExc_ValueError, "%s() argument '%s' must be '%s' or '%s', not %R", function, name, *choices.begin(),
           *(choices.begin() + 1), value);
}

// rules, table_limit and solver, as the keywords give them
void Call::options(Settings& settings, PyObject* rules, PyObject* table_limit, PyObject* solver) const {
    settings.rules = choice(rules, "rules", {"simulator", "live"}) == 0 ? Rules::simulator : Rules::live;
    // `rules` is settled first, since whether a table limit is allowed depends on it; None counts
    // as left out under either rules.
    if (table_limit && table_limit != Py_None) {
        if (settings.rules != Rules::live) {
            refuse(PyExc_ValueError, "%s() argument 'table_limit' needs rules='live': the simulator has no table limit",
                   function);
        }
        settings.table_limit = amount(table_limit, "table_limit");
    }
    settings.general = choice(solver, "solver", {"auto", "general"}) == 1;
}

std::optional<State> start_of(const Call& call, PyObject* start) {
    if (!start || start == Py_None) return std::nullopt;
    if (!PyTuple_Check(start)) {
        refuse(PyExc_TypeError,
               "%s() argument 'start' must be a tuple (balance, high_water_mark, level) or None, not %.200s",
               call.function, Py_TYPE(start)->tp_name);
    }
    if (PyTuple_GET_SIZE(start) != 3) {
        refuse(PyExc_ValueError, "%s() argument 'start' must hold 3 items (balance, high_water_mark, level), not %zd",
               call.function, PyTuple_GET_SIZE(start));
    }
    auto amount = [&](Py_ssize_t i, const char* name) {
        const Amount taken = amount_of(PyTuple_GET_ITEM(start, i));
        if (taken.error) {
            refuse(taken.error, "%s() argument 'start': the %s %s%.200s", call.function, name, taken.why, taken.type);
        }
        return taken.value;
    };
    const double balance = amount(0, "balance");
    const double high_water_mark = amount(1, "high_water_mark");
    PyObject* level = PyTuple_GET_ITEM(start, 2);
    if (PyBool_Check(level) || !PyLong_Check(level)) {
        refuse(PyExc_TypeError, "%s() argument 'start': the level must be int, not %.200s", call.function,
               Py_TYPE(level)->tp_name);
    }
    // a level beyond a long long is beyond every session's reach, as the largest is
    int overflow = 0;
    long long counted = PyLong_AsLongLongAndOverflow(level, &overflow);
    if (counted == -1 && PyErr_Occurred()) fail();
    // On overflow `counted` is -1, which would pass for a real level, so the sign of `overflow`
    // picks the end of the range: 2**70 becomes LLONG_MAX.
    if (overflow) counted = overflow > 0 ? LLONG_MAX : LLONG_MIN;
    return State{balance, high_water_mark, counted};
}

// Arguments are taken in order, so the first bad one is reported. `given.first` is not read: the
// caller must set `base_unit` itself.
Settings limits_and_options(const Call& call, const Arguments& given) {
    Settings settings;
    settings.initial_balance = call.amount(given.initial_balance, "initial_balance");
    settings.goal = call.amount(given.goal, "goal");
    settings.max_loss = call.amount(given.max_loss, "max_loss");
    call.options(settings, given.rules, given.table_limit, given.solver);
    return settings;
}

Settings session_settings(const Call& call, const Arguments& given) {
    // Taken before the limits, so that a bad base unit is the one reported when several arguments
    // are wrong.
    const double base_unit = call.base_unit(given.first);
    Settings settings = limits_and_options(call, given);
    settings.base_unit = base_unit;
    settings.start = start_of(call, given.start);
    return settings;
}

std::size_t thread_count(const Call& call, PyObject* threads) {
    if (!threads || threads == Py_None) return available_cpus();
    if (PyBool_Check(threads) || !PyLong_Check(threads)) {
        refuse(PyExc_TypeError, "%s() argument 'threads' must be int or None, not %.200s", call.function,
               Py_TYPE(threads)->tp_name);
    }
    int overflow = 0;
    const long long count = PyLong_AsLongLongAndOverflow(threads, &overflow);
    if (count == -1 && PyErr_Occurred()) fail();
    // `count` is -1 after an overflow either way, so it is compared only when `overflow` is 0: 0
    // and -2**70 are refused, while 2**70 gives SIZE_MAX.
    if (overflow < 0 || (overflow == 0 && count < 1)) {
        refuse(PyExc_ValueError, "%s() argument 'threads' must be at least 1, not %R", call.function, threads);
    }
    return overflow > 0 ? SIZE_MAX : static_cast<std::size_t>(count);
}

Ref listed_at_most_max_axis(const Call& call, PyObject* values, const char* name) {
    const Ref iterator = Ref::steal(PyObject_GetIter(values));
    if (!iterator) {
        // Only a TypeError is reworded; another exception raised by the object's `__iter__`
        // reaches the caller unchanged.
        if (!PyErr_ExceptionMatches(PyExc_TypeError)) fail();
        PyErr_Clear();
        refuse(PyExc_TypeError, "%s() argument '%s' must be iterable", call.function, name);
    }
    const Ref listed = check(PyList_New(0));
    while (const Ref item = Ref::steal(PyIter_Next(iterator.get()))) {
        // Tested before appending: with 1000 items listed, the 1001st is fetched and refused,
        // while an iterable of exactly 1000 ends the loop normally.
        if (PyList_GET_SIZE(listed.get()) == max_axis) {
            refuse(PyExc_ValueError, "%s() argument '%s' must hold at most %zd items (kordo_odds.MAX_AXIS)",
                   call.function, name, max_axis);
        }
        if (PyList_Append(listed.get(), item.get()) < 0) fail();
    }
    // PyIter_Next returns null both at the end and on an error, so without this check a failing
    // iterator would pass for a shorter one.
    if (PyErr_Occurred()) fail();
    if (PyList_GET_SIZE(listed.get()) == 0)
        refuse(PyExc_ValueError, "%s() argument '%s' is empty", call.function, name);
    return check(PyList_AsTuple(listed.get()));
}

}  // namespace kordo::odds
