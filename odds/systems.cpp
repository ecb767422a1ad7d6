// systems(): the exact odds of the common even-money systems beside Kordo's.
#include "odds/functions.hpp"

#include <cstdint>
#include <cstdio>
#include <new>

#include "core/cents.hpp"
#include "core/rounding.hpp"
#include "frame/boundary.hpp"
#include "odds/arguments.hpp"
#include "odds/even_money.hpp"
#include "odds/outcomes.hpp"
#include "odds/unlocked.hpp"

namespace kordo::odds {
namespace {

// The settings in whole cents, rounded as the session rounds them.
Purse purse_of(PyObject* unit, PyObject* initial_balance, PyObject* goal, PyObject* max_loss) {
    const Call call{"systems"};
    // base_unit is read and checked in full before the other amounts are looked at, so when
    // several arguments are bad, this one is reported.
    const double base_unit = call.amount(unit, "base_unit");
    // every stake is then a whole number of cents, and every balance too
    if (!(base_unit > 0) || round2(base_unit) != base_unit) {
        // A fraction of a cent is refused, not rounded away: 0.125 differs from its own rounding
        // to cents, while 0.25 equals it and passes.
        refuse(PyExc_ValueError, "systems() argument 'base_unit' must be a whole number of cents above 0, not %R",
               unit);
    }
    // The other three amounts may have fractions of a cent, which round2 settles before the
    // conversion: an initial_balance of 99.996 counts as 100.00, so 10000 cents.
    const std::int64_t start = cents(round2(call.amount(initial_balance, "initial_balance")));
    const std::int64_t to_goal = cents(round2(call.amount(goal, "goal")));
    const std::int64_t below = cents(round2(call.amount(max_loss, "max_loss")));
    const std::int64_t unit_cents = cents(base_unit);
    // The unit is at least one cent by now, so this also refuses an initial_balance that rounds to
    // zero or is negative.
    if (unit_cents >= start) {
        refuse(PyExc_ValueError, "systems() argument 'base_unit' must be below initial_balance, not %R", unit);
    }
    // The goal and the loss become absolute balances: 1, 100, 50 and 40 give a unit of 100, a
    // start of 10000, a goal line of 15000 and a floor of 6000.
    return {unit_cents, start, start + to_goal, start - below};
}

Ref system_odds_object(PyObject* type, const SystemOdds& odds) {
    return struct_of(reinterpret_cast<PyTypeObject*>(type), floating(odds.p_goal), floating(odds.p_loss),
                     floating(odds.expected_balance), floating(odds.expected_spins),
                     check(PyLong_FromLongLong(odds.states)));
}

// The order must stay that of the values in system_odds_object, which are placed by position: an
// entry moved only here would put a name on another's number. The null entry ends the list.
PyStructSequence_Field system_odds_fields[] = {
    {"p_goal", "the chance that the session reaches the goal line"},
    {"p_loss", "the chance that it stops because the next stake would go below the loss floor"},
    {"expected_balance", "the expected final balance"},
    {"expected_spins", "the expected number of spins"},
    {"states", "how many states that play a spin the solve went through"},
    {nullptr, nullptr},
};

// The 5 is how many fields show when the result is used as a tuple; the null entry is not counted.
PyStructSequence_Desc system_odds_desc = {"kordo_odds.SystemOdds", "The exact odds of one even-money system.",
                                          system_odds_fields, 5};

// Matched by position with the four results that systems() passes to struct_of.
PyStructSequence_Field systems_fields[] = {
    {"flat", "the base unit on red at every spin"},
    {"martingale", "the base unit doubled after each loss, back to it after a win"},
    {"dalembert", "the base unit times m: one more after a loss, one less after a win, at least 1"},
    {"bold", "the distance to the goal line or all above the floor, whichever is less: the best any player can do"},
    {nullptr, nullptr},
};

PyStructSequence_Desc systems_desc = {"kordo_odds.Systems", "The exact odds of four even-money systems.",
                                      systems_fields, 4};

// The arguments become plain cents and the types are looked up while the lock is held, so the
// solve itself needs no Python object.
Ref systems(PyObject* module, PyObject* base_unit, PyObject* initial_balance, PyObject* goal, PyObject* max_loss) {
    const Purse purse = purse_of(base_unit, initial_balance, goal, max_loss);
    const OddsState& types = state_of<OddsState>(module);
    // Declared outside the try so that the numbers outlive Unlocked: the result objects may be
    // built only once the lock is back.
    SystemsOdds odds{};
    try {
        // Its destructor runs as an exception leaves the try block, before a handler's body
        // starts, so the handlers below hold the lock when they set Python errors.
        Unlocked unlocked;
        odds = solve_systems(purse, [&] { return unlocked.signal_raised(); });
    } catch (const TooLarge& large) {
        // Formatted here because PyErr_Format has no floating-point conversions; %.3g writes a
        // budget of 500000000 as 5e+08.
        char why[200];
        std::snprintf(why, sizeof why,
                      "systems(): these settings make %s %.3g states; the exact solve takes at most %.3g", large.how,
                      large.states, large.budget);
        PyErr_SetString(PyExc_ValueError, why);
        fail();
    } catch (const Interrupted&) {
        // Nothing is set here: the exception is the one the signal's handler raised while
        // signal_raised() ran it.
        fail();
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
        fail();
    }
    PyObject* type = types.system_odds_type;
    return struct_of(reinterpret_cast<PyTypeObject*>(types.systems_type), system_odds_object(type, odds.flat),
                     system_odds_object(type, odds.martingale), system_odds_object(type, odds.dalembert),
                     system_odds_object(type, odds.bold));
}

// A constant expression, as library_method takes it as a template argument.
constexpr Lit systems_doc =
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

}  // namespace

PyMethodDef systems_method() {
    // The names stand in the order of the parameters of systems() after the module.
    return library_method<"kordo_odds.systems", systems, systems_doc, "base_unit", "initial_balance", "goal",
                          "max_loss">();
}

void add_systems_types(PyObject* module) {
    OddsState& state = state_of<OddsState>(module);
    // release() leaves the new reference in the module's state, where systems() later finds the
    // type; without it the temporary would drop the reference at the end of the statement.
    state.system_odds_type = check(reinterpret_cast<PyObject*>(PyStructSequence_NewType(&system_odds_desc))).release();
    add_to_module(module, "SystemOdds", state.system_odds_type);
    state.systems_type = check(reinterpret_cast<PyObject*>(PyStructSequence_NewType(&systems_desc))).release();
    add_to_module(module, "Systems", state.systems_type);
}

}  // namespace kordo::odds
