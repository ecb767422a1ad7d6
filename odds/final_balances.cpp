// final_balances(): the distribution of a session's final balance.
#include "odds/functions.hpp"

#include "core/cents.hpp"
#include "frame/boundary.hpp"
#include "odds/arguments.hpp"
#include "odds/outcomes.hpp"

namespace kordo::odds {
namespace {

// Takes the same arguments as exact() and solves the same way, but returns `finals` instead of the
// summary. The module goes unnamed because the result is a plain list of tuples.
Ref final_balances(PyObject*, PyObject* base_unit, PyObject* initial_balance, PyObject* goal, PyObject* max_loss,
                   PyObject* rules, PyObject* table_limit, PyObject* solver, PyObject* start) {
    const Call call{"final_balances"};
    const Arguments given{base_unit, initial_balance, goal, max_loss, rules, table_limit, solver, start};
    const Odds odds = solved(call, session_settings(call, given));
    // Made at its full length with empty slots, so the loop below must fill one slot for each
    // entry of `finals` before the list is handed out.
    Ref list = check(PyList_New(static_cast<Py_ssize_t>(odds.finals.size())));
    Py_ssize_t i = 0;
    // Nothing is sorted here: the ascending order that the doc text promises is the order in which
    // `finals` is walked.
    for (auto [cents_at, chance] : odds.finals) {
        // "dd" reads two C doubles and converts nothing, so the cents go through money() first:
        // 9730 becomes 97.3.
        Ref pair = check(Py_BuildValue("(dd)", money(cents_at), chance));
        // PyList_SET_ITEM takes over the reference, hence release(): a pair still owned here would
        // be released twice.
        PyList_SET_ITEM(list.get(), i++, pair.release());
    }
    return list;
}

constexpr Lit final_balances_doc =
    "Every final balance that the solve reaches, and its chance, as (balance, chance) pairs in\n"
    "ascending order of balance. Below each high-water mark the solve leaves out, for one visit of\n"
    "the mark, a level's balances past the deepest fed more than 2**-110 from the first whose value\n"
    "in the elimination is 2**-110 or less, or, where the level is stepped balance by balance (and\n"
    "with solver='general'), the mass of 2**-70 or less that a balance has left to sweep on: a final\n"
    "balance that only those lead to is missing, whatever its chance. What is missing and the errors\n"
    "of the chances given come to at most exact()'s error_bound together: every final balance whose\n"
    "chance is above it is here.";

}  // namespace

PyMethodDef final_balances_method() {
    return library_method<"kordo_odds.final_balances", final_balances, final_balances_doc, "base_unit",
                          "initial_balance", "goal", "max_loss", "*", "rules='simulator'", "table_limit=None",
                          "solver='auto'", "start=None">();
}

}  // namespace kordo::odds
