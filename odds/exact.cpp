// exact(): the odds of one session.
#include "odds/functions.hpp"

#include "frame/boundary.hpp"
#include "odds/arguments.hpp"
#include "odds/outcomes.hpp"

namespace kordo::odds {
namespace {

// session_settings turns the eight objects into settings before solved() starts, so an argument
// refused there costs no solve; `module` serves only to build the result object.
Ref exact(PyObject* module, PyObject* base_unit, PyObject* initial_balance, PyObject* goal, PyObject* max_loss,
          PyObject* rules, PyObject* table_limit, PyObject* solver, PyObject* start) {
    const Call call{"exact"};
    // Filled by position from values that are all PyObject*, so two names swapped here would still
    // compile and exchange two settings.
    const Arguments given{base_unit, initial_balance, goal, max_loss, rules, table_limit, solver, start};
    return odds_object(module, solved(call, session_settings(call, given)));
}

constexpr Lit exact_doc =
    "The exact odds of one session: rules='simulator' is the session Kordo_Simulator plays (the\n"
    "first layout, no table limit); rules='live' is live play's money (the layouts alternate,\n"
    "which changes no chance), where table_limit also stops the session once a tenth of the\n"
    "next stake, rounded to the cent, exceeds it. solver='general' steps every state's balance\n"
    "on doubles instead of the per-level plan in cents. start=(balance, high_water_mark, level)\n"
    "gives the odds of the rest of a session from that state between two spins.";

}  // namespace

PyMethodDef exact_method() {
    // The names follow exact's parameters after `module`, in order; "*" matches no parameter and
    // makes those after it keyword-only, as in a Python signature.
    return library_method<"kordo_odds.exact", exact, exact_doc, "base_unit", "initial_balance", "goal", "max_loss", "*",
                          "rules='simulator'", "table_limit=None", "solver='auto'", "start=None">();
}

}  // namespace kordo::odds
