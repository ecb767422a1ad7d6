// grid(): the odds of every goal with every loss limit.
#include "odds/functions.hpp"

#include <cstdio>
#include <utility>
#include <variant>
#include <vector>

#include "frame/boundary.hpp"
#include "odds/arguments.hpp"
#include "odds/outcomes.hpp"

namespace kordo::odds {
namespace {

// Every amount that `values` holds, in order, each taken as one amount is (refused as `name[i]`).
std::vector<double> amounts(const Call& call, PyObject* values, const char* name) {
    // The unchecked PyTuple macros below rely on this being a tuple. Holding it in `listed` also
    // keeps its items alive while each is converted.
    const Ref listed = listed_at_most_max_axis(call, values, name);
    const Py_ssize_t n = PyTuple_GET_SIZE(listed.get());
    std::vector<double> taken;
    for (Py_ssize_t i = 0; i < n; ++i) {
        // Ample for the names passed here: with at most 1000 items the longest is
        // "max_losses[999]", 15 characters and the terminator.
        char item[64];
        std::snprintf(item, sizeof item, "%s[%zd]", name, i);
        taken.push_back(call.amount(PyTuple_GET_ITEM(listed.get(), i), item));
    }
    return taken;
}

Ref floats(const std::vector<double>& values) {
    Ref list = check(PyList_New(static_cast<Py_ssize_t>(values.size())));
    Py_ssize_t i = 0;
    for (double value : values) PyList_SET_ITEM(list.get(), i++, floating(value).release());
    return list;
}

// A list per row of a list per column of what `cell` makes of each outcome, the outcomes row by row.
template <class Cell>
Ref table_of(const std::vector<Outcome>& outcomes, std::size_t columns, Cell&& cell) {
    // `columns` must not be 0, and the outcomes must fill whole rows. Six outcomes in 3 columns
    // make 2 rows, and row 1, column 2 is outcome 1 * 3 + 2 = 5.
    const std::size_t rows = outcomes.size() / columns;
    Ref table = check(PyList_New(static_cast<Py_ssize_t>(rows)));
    for (std::size_t r = 0; r < rows; ++r) {
        Ref row = check(PyList_New(static_cast<Py_ssize_t>(columns)));
        for (std::size_t c = 0; c < columns; ++c) {
            // `cell` must return a reference of its own, None included, since the row takes it
            // over.
            PyList_SET_ITEM(row.get(), static_cast<Py_ssize_t>(c), cell(outcomes[r * columns + c]).release());
        }
        PyList_SET_ITEM(table.get(), static_cast<Py_ssize_t>(r), row.release());
    }
    return table;
}

// Reads and checks the arguments first, then solves all pairs in one call and lays the outcomes
// out twice, as `odds` and as `unsolved`. One pair's refusal thus leaves the other pairs' odds in
// place.
Ref grid(PyObject* module, PyObject* base_unit, PyObject* initial_balance, PyObject* goals_given,
         PyObject* max_losses_given, PyObject* rules, PyObject* table_limit, PyObject* solver, PyObject* threads) {
    const Call call{"grid"};
    // The two lists travel in the places of the single goal and loss limit, and are read by
    // amounts() below. No start is given: grid() takes none.
    const Arguments given{base_unit, initial_balance, goals_given, max_losses_given, rules, table_limit, solver};
    Settings settings;
    settings.base_unit = call.base_unit(given.first);
    settings.initial_balance = call.amount(given.initial_balance, "initial_balance");
    const std::vector<double> goals = amounts(call, given.goal, "goals");
    const std::vector<double> max_losses = amounts(call, given.max_loss, "max_losses");
    // The axes are capped before they are multiplied, so the product cannot overflow. Two lists
    // within their own limit can still be refused here: 150 goals with 100 loss limits make 15000
    // pairs, over the 10000 allowed.
    if (goals.size() * max_losses.size() > static_cast<std::size_t>(max_cells)) {
        refuse(
            PyExc_ValueError,
            "%s() arguments 'goals' and 'max_losses' must make at most %zd pairs (kordo_odds.MAX_CELLS), not %zu * %zu",
            call.function, max_cells, goals.size(), max_losses.size());
    }
    // Has to come before the pairs are made, since each of them copies `settings` with the rules,
    // table limit and solver set here.
    call.options(settings, given.rules, given.table_limit, given.solver);
    const std::size_t solving = thread_count(call, threads);

    std::vector<Settings> pairs;
    // Goals outside and loss limits inside give the row-by-row order that table_of reads with
    // max_losses.size() columns; swapping the loops would put odds under the wrong pair.
    for (double goal : goals) {
        for (double max_loss : max_losses) {
            settings.goal = goal;
            settings.max_loss = max_loss;
            pairs.push_back(settings);
        }
    }
    const std::vector<Outcome> outcomes = solved_all(call, pairs, solving);
    // get_if gives null where the outcome holds the other type, so a solved pair has its odds here
    // and None in `unsolved`, and a refused pair the reverse.
    Ref odds = table_of(outcomes, max_losses.size(), [&](const Outcome& outcome) {
        const Odds* solved_odds = std::get_if<Odds>(&outcome);
        return solved_odds ? odds_object(module, *solved_odds) : Ref::borrow(Py_None);
    });
    Ref unsolved = table_of(outcomes, max_losses.size(), [&](const Outcome& outcome) {
        const Refused* refused = std::get_if<Refused>(&outcome);
        // Puts the function's name before the reason, as in "grid(): ...", so the text reads like
        // a raised refusal though nothing is raised for this pair.
        return refused ? check(PyUnicode_FromFormat("%s(): %s", call.function, refused->why)) : Ref::borrow(Py_None);
    });
    return struct_of(grid_type(module), floats(goals), floats(max_losses), std::move(odds), std::move(unsolved));
}

constexpr Lit grid_doc =
    "The exact odds of every goal in `goals` with every loss limit in `max_losses`, each pair\n"
    "as exact() has it, solved on `threads` threads at once (None: one for each CPU this process\n"
    "may run on). A pair the solve refuses (beyond its budget) is None in `odds`, with its reason\n"
    "in `unsolved`. Each of `goals` and `max_losses` holds at most MAX_AXIS (1000) items, taken no\n"
    "further than one beyond, and the two make at most MAX_CELLS (10000) pairs.";

}  // namespace

// `threads` is left out of the count of arguments that one refusal gives, as it always was.
PyMethodDef grid_method() {
    // `threads` has to stay last, both here and in grid's parameters, because this variant sets
    // the last argument apart.
    return library_method_last_apart<"kordo_odds.grid", grid, grid_doc, "base_unit", "initial_balance", "goals",
                                     "max_losses", "*", "rules='simulator'", "table_limit=None", "solver='auto'",
                                     "threads=None">();
}

}  // namespace kordo::odds
