/*
 * Answers a Python call for the odds of four even-money systems: it turns the arguments into whole
 * cents, solves with the interpreter's lock released, and packs the numbers into nested struct
 * sequences. Arguments are parsed and refused by purse_of, through amount, while the lock is still
 * held. An Unlocked then spans the solve, which gets its signal_raised as a callback; leaving that
 * scope takes the lock back before an error is set or a result built. Failures leave through
 * fail() with a Python exception already set. add_systems_types must have filled the SystemsTypes
 * before systems() is called with it.
 */
#include "odds/systems_module.hpp"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <new>

#include "core/cents.hpp"
#include "core/rounding.hpp"
#include "frame/namespace.hpp"
#include "odds/solve.hpp"
#include "odds/systems.hpp"

#if PY_VERSION_HEX >= 0x030D0000
// Still exported, though declared among the interpreter's internals since 3.13.
extern "C" PyAPI_FUNC(int) _PyOS_IsMainThread(void);
#endif

namespace kordo::odds {

// The first line, up to the two dashes, is the form from which CPython makes __text_signature__;
// it is cut from __doc__, and inspect.signature reads it. It has to agree with the keywords in
// purse_of. The extern gives the constant external linkage, which a const at namespace scope lacks
// by default.
extern const char systems_doc[] =
    "systems($module, /, base_unit, initial_balance, goal, max_loss)\n--\n\n"
    "The exact odds of four even-money systems on red (18/37, paid even money), each stopped as\n"
    "Kordo_Simulator stops a session: it plays while the balance is at least the loss floor\n"
    "(initial_balance - max_loss) plus the next stake and below the goal line (initial_balance +\n"
    "goal), so p_goal + p_loss == 1. flat stakes base_unit every spin; martingale doubles it after\n"
    "each loss and goes back to it after a win; dalembert stakes base_unit * m, m one more after a\n"
    "loss, one less after a win, never below 1; bold stakes the distance to the goal line or all\n"
    "above the floor, whichever is less (at the floor, nothing: the session is lost), which is the\n"
    "best any player can do at an even-money bet in a subfair game (Dubins and Savage).\n"
    "The amounts are rounded to the cent as Kordo rounds them; base_unit must be a whole number\n"
    "of cents above 0 and below initial_balance. Returns a Systems (flat, martingale, dalembert,\n"
    "bold), each a SystemOdds (p_goal, p_loss, expected_balance, expected_spins, states).\n"
    "Settings whose d'Alembert chain is beyond 5e8 states are refused with a ValueError.";

namespace {

using Clock = std::chrono::steady_clock;

// The interpreter's lock, released for as long as this lives; in the main thread, taken back for
// a moment every 0.1 s to run pending signals' handlers.
class Unlocked {
public:
    // The thread is asked about first, since that needs the lock that PyEval_SaveThread gives up.
    // The clock starts here, so a solve shorter than 0.1 s never takes the lock back.
    Unlocked() : handles_signals_(_PyOS_IsMainThread()), thread_(PyEval_SaveThread()), looked_(Clock::now()) {}
    ~Unlocked() { PyEval_RestoreThread(thread_); }
    Unlocked(const Unlocked&) = delete;
    Unlocked& operator=(const Unlocked&) = delete;

    // True means that a handler raised, and its exception stays set in this thread's state after
    // the lock is released again. In other threads it is false at once, without reading the clock.
    bool signal_raised() {
        if (!handles_signals_ || Clock::now() < looked_ + std::chrono::milliseconds(100)) return false;
        PyEval_RestoreThread(thread_);
        const bool raised = PyErr_CheckSignals() < 0;
        thread_ = PyEval_SaveThread();
        // Read after the handlers have run, so a slow handler or a long wait for the lock does not
        // shorten the next interval.
        looked_ = Clock::now();
        return raised;
    }

private:
    // Members are initialized in the order declared here, which the constructor relies on: this
    // one must stay above thread_.
    bool handles_signals_;
    // The state to restore, saved anew at each look; the destructor uses the latest.
    PyThreadState* thread_;
    Clock::time_point looked_;
};

// The arguments go on through C varargs, so each must fit its conversion: a PyObject* for %R, a C
// string for %s.
template <class... Args>
[[noreturn]] void refuse(PyObject* type, const char* format, Args... args) {
    PyErr_Format(type, format, args...);
    fail();
}

// An amount as exact() takes one: an int or a float (not a bool), finite, at most 2**40 in magnitude.
double amount(PyObject* value, const char* name) {
    // bool is a subclass of int and would pass PyLong_Check, so it is ruled out first.
    if (PyBool_Check(value) || !(PyLong_Check(value) || PyFloat_Check(value))) {
        refuse(PyExc_TypeError, "systems() argument '%s' must be int or float, not %.200s", name,
               Py_TYPE(value)->tp_name);
    }
    double x = 0;
    if (PyFloat_Check(value)) {
        x = PyFloat_AS_DOUBLE(value);
    } else {
        int overflow = 0;
        const long long n = PyLong_AsLongLongAndOverflow(value, &overflow);
        // -1 is also a valid value, so only a set exception tells a failure.
        if (n == -1 && PyErr_Occurred()) fail();
        // An int too wide for long long becomes infinity, whatever its sign, so that the range
        // check below refuses it like an infinite float.
        x = overflow ? HUGE_VAL : static_cast<double>(n);
    }
    // Negated so that a NaN, which compares false with everything, is refused too.
    if (!(std::fabs(x) <= largest_setting)) {
        refuse(PyExc_ValueError, "systems() argument '%s' must be finite and at most 2**40 in magnitude", name);
    }
    return x;
}

// The settings in whole cents, rounded as the session rounds them.
Purse purse_of(PyObject* args, PyObject* kwargs) {
    const char* keywords[] = {"base_unit", "initial_balance", "goal", "max_loss", nullptr};
    PyObject *unit = nullptr, *initial_balance = nullptr, *goal = nullptr, *max_loss = nullptr;
    // All four are required, by position or by keyword. The pointers are borrowed from the call's
    // arguments, so nothing is released here; the name after the colon appears in the parser's
    // error messages.
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "OOOO:systems", const_cast<char**>(keywords), &unit,
                                     &initial_balance, &goal, &max_loss)) {
        fail();
    }
    const double base_unit = amount(unit, "base_unit");
    // every stake is then a whole number of cents, and every balance too
    if (!(base_unit > 0) || round2(base_unit) != base_unit) {
        refuse(PyExc_ValueError, "systems() argument 'base_unit' must be a whole number of cents above 0, not %R", unit);
    }
    const std::int64_t start = cents(round2(amount(initial_balance, "initial_balance")));
    const std::int64_t to_goal = cents(round2(amount(goal, "goal")));
    const std::int64_t below = cents(round2(amount(max_loss, "max_loss")));
    const std::int64_t unit_cents = cents(base_unit);
    if (unit_cents >= start) {
        refuse(PyExc_ValueError, "systems() argument 'base_unit' must be below initial_balance, not %R", unit);
    }
    // Each amount is at most 2**40, about 1.1e14 cents, so neither the sum nor the difference
    // comes near the limit of 64 bits.
    return {unit_cents, start, start + to_goal, start - below};
}

// Filled by position in the order of system_odds_fields. If making a value fails midway, the
// half-filled sequence is dropped, its unset slots being null.
Ref odds_object(PyObject* type, const SystemOdds& odds) {
    Ref result = check(PyStructSequence_New(reinterpret_cast<PyTypeObject*>(type)));
    const double fields[] = {odds.p_goal, odds.p_loss, odds.expected_balance, odds.expected_spins};
    Py_ssize_t i = 0;
    // PyStructSequence_SetItem takes over the reference, hence release(). The loop leaves i at 4,
    // the slot of states, which is an int and so set apart.
    for (double field : fields) PyStructSequence_SetItem(result.get(), i++, floating(field).release());
    PyStructSequence_SetItem(result.get(), i, check(PyLong_FromLongLong(odds.states)).release());
    return result;
}

PyStructSequence_Field system_odds_fields[] = {
    {"p_goal", "the chance that the session reaches the goal line"},
    {"p_loss", "the chance that it stops because the next stake would go below the loss floor"},
    {"expected_balance", "the expected final balance"},
    {"expected_spins", "the expected number of spins"},
    {"states", "how many states that play a spin the solve went through"},
    {nullptr, nullptr},
};

PyStructSequence_Desc system_odds_desc = {"kordo_odds.SystemOdds", "The exact odds of one even-money system.",
                                          system_odds_fields, 5};

PyStructSequence_Field systems_fields[] = {
    {"flat", "the base unit on red at every spin"},
    {"martingale", "the base unit doubled after each loss, back to it after a win"},
    {"dalembert", "the base unit times m: one more after a loss, one less after a win, at least 1"},
    {"bold", "the distance to the goal line or all above the floor, whichever is less: the best any player can do"},
    {nullptr, nullptr},
};

PyStructSequence_Desc systems_desc = {"kordo_odds.Systems", "The exact odds of four even-money systems.",
                                      systems_fields, 4};

}  // namespace

Ref systems(const SystemsTypes& types, PyObject* args, PyObject* kwargs) {
    const Purse purse = purse_of(args, kwargs);
    SystemsOdds odds{};
    try {
        // Lives only inside the try block, so the lock is held again in the handlers and from
        // there on.
        Unlocked unlocked;
        odds = solve_systems(purse, [&] { return unlocked.signal_raised(); });
    } catch (const TooLarge& large) {
        char why[200];
        std::snprintf(why, sizeof why, "systems(): these settings make %s %.3g states; the exact solve takes at most %.3g",
                      large.how, large.states, large.budget);
        PyErr_SetString(PyExc_ValueError, why);
        fail();
    } catch (const Interrupted&) {
        fail();
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
        fail();
    }
    Ref result = check(PyStructSequence_New(reinterpret_cast<PyTypeObject*>(types.systems_type)));
    Py_ssize_t i = 0;
    // The order is that of systems_fields; the list holds copies, which last until the loop ends.
    for (const SystemOdds& one : {odds.flat, odds.martingale, odds.dalembert, odds.bold}) {
        PyStructSequence_SetItem(result.get(), i++, odds_object(types.system_odds_type, one).release());
    }
    return result;
}

void add_systems_types(PyObject* module, SystemsTypes& types) {
    // The reference passes to the caller's SystemsTypes, from which systems() borrows it at each
    // call.
    types.system_odds_type = check(reinterpret_cast<PyObject*>(PyStructSequence_NewType(&system_odds_desc))).release();
    add_to_module(module, "SystemOdds", types.system_odds_type);
    types.systems_type = check(reinterpret_cast<PyObject*>(PyStructSequence_NewType(&systems_desc))).release();
    add_to_module(module, "Systems", types.systems_type);
}

}  // namespace kordo::odds
