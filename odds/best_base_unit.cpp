// best_base_unit(): the base unit of the best chance among candidates.
#include "odds/functions.hpp"

#include <utility>
#include <variant>
#include <vector>

#include "core/rules.hpp"
#include "frame/boundary.hpp"
#include "odds/arguments.hpp"
#include "odds/outcomes.hpp"

namespace kordo::odds {
namespace {

// Whether the base-unit search plays `candidate`: not above a limit, then above 0 and not below
// 1/4096000, in this order and by the interpreter's comparisons, as Kordo's search compares.
bool played(Obj candidate, Obj initial_balance, Obj goal, Obj max_loss) {
    if (!le(candidate, goal) || !le(candidate, initial_balance) || !le(candidate, max_loss)) return false;
    if (!gt(candidate, integer(0))) return false;
    Ref scaled = mul(integer(smallest_base_unit_divisor), candidate);
    return !lt(scaled, integer(1));
}

// A candidate as the search plays it: True as 1, an int or a float by its value.
Amount candidate_unit(PyObject* candidate) {
    return base_unit_of(PyBool_Check(candidate) ? Amount{candidate == Py_True ? 1.0 : 0.0} : amount_of(candidate));
}

// One candidate's part of the Choice: its chance, its Odds, why it is not solved.
struct Scored {
    Ref p_goal, odds, unsolved;
};

Scored scored(PyObject* module, const Outcome& outcome, Py_ssize_t i) {
    if (const Refused* refused = std::get_if<Refused>(&outcome)) {
        return {Ref::borrow(Py_None), Ref::borrow(Py_None),
                check(PyUnicode_FromFormat("candidates[%zd]: %s", i, refused->why))};
    }
    const Odds& odds = std::get<Odds>(outcome);
    return {floating(odds.p_goal), odds_object(module, odds), Ref::borrow(Py_None)};
}

// Every candidate's part, in order: the comparisons first, one after another, then the solves of
// those played, all at once.
std::vector<Scored> scored_candidates(PyObject* module, const Call& call, Settings settings, PyObject* candidates,
                                      const Ref (&limits)[3], std::size_t threads) {
    const Py_ssize_t n = PyTuple_GET_SIZE(candidates);
    std::vector<Scored> scores(static_cast<std::size_t>(n));
    std::vector<Settings> solves;
    std::vector<Py_ssize_t> solved;  // the candidate of each solve
    for (Py_ssize_t i = 0; i < n; ++i) {
        PyObject* candidate = PyTuple_GET_ITEM(candidates, i);
        Scored& score = scores[static_cast<std::size_t>(i)];
        if (!played(candidate, limits[0], limits[1], limits[2])) {
            score = {floating(0.0), Ref::borrow(Py_None), Ref::borrow(Py_None)};
            continue;
        }
        const Amount unit = candidate_unit(candidate);
        if (unit.error) {
            score = {Ref::borrow(Py_None), Ref::borrow(Py_None),
                     check(PyUnicode_FromFormat("candidates[%zd]: %s%.200s", i, unit.why, unit.type))};
            continue;
        }
        settings.base_unit = unit.value;
        solves.push_back(settings);
        solved.push_back(i);
    }
    const std::vector<Outcome> outcomes = solved_all(call, solves, threads);
    for (std::size_t k = 0; k < outcomes.size(); ++k) {
        scores[static_cast<std::size_t>(solved[k])] = scored(module, outcomes[k], solved[k]);
    }
    return scores;
}

Ref best_base_unit(PyObject* module, PyObject* candidates, PyObject* initial_balance, PyObject* goal,
                   PyObject* max_loss, PyObject* rules, PyObject* table_limit, PyObject* solver, PyObject* threads) {
    const Call call{"best_base_unit"};
    const Arguments given{candidates, initial_balance, goal, max_loss, rules, table_limit, solver};
    // The candidates' comparisons run Python code, which may change the list the caller handed
    // over: the call holds the candidates as they were.
    const Ref snapshot = listed_at_most_max_axis(call, given.first, "candidates");
    const Py_ssize_t n = PyTuple_GET_SIZE(snapshot.get());
    const Settings settings = limits_and_options(call, given);
    const std::size_t solving = thread_count(call, threads);
    const Ref limits[] = {Ref::borrow(given.initial_balance), Ref::borrow(given.goal), Ref::borrow(given.max_loss)};

    std::vector<Scored> scores = scored_candidates(module, call, settings, snapshot.get(), limits, solving);
    Ref p_goals = check(PyList_New(n)), odds = check(PyList_New(n)), unsolved = check(PyList_New(n));
    Py_ssize_t best = 0;
    double best_p = -1;
    for (Py_ssize_t i = 0; i < n; ++i) {
        Scored& score = scores[static_cast<std::size_t>(i)];
        if (score.p_goal.get() != Py_None) {
            const double p = PyFloat_AS_DOUBLE(score.p_goal.get());
            if (p > best_p) best = i, best_p = p;  // the first of equal chances
        }
        PyList_SET_ITEM(p_goals.get(), i, score.p_goal.release());
        PyList_SET_ITEM(odds.get(), i, score.odds.release());
        PyList_SET_ITEM(unsolved.get(), i, score.unsolved.release());
    }
    // none solved nor scored: the first, with 0.0, as the search answers where none scores above 0.0
    if (best_p < 0) best_p = 0;
    return struct_of(choice_type(module), Ref::borrow(PyTuple_GET_ITEM(snapshot.get(), best)), floating(best_p),
                     std::move(p_goals), std::move(odds), std::move(unsolved));
}

constexpr Lit best_base_unit_doc =
    "Each candidate's exact chance of the goal, as the base-unit search scores it (0.0 for one\n"
    "it does not play: above the goal, the balance or the loss limit, not above 0 or below 1/4096000),\n"
    "and the best: the first of the highest. A candidate the solve refuses (beyond its budget, not\n"
    "an int or a float) is left out with its reason in `unsolved`; where every one is, the first\n"
    "is the best, with 0.0. The candidates are compared one after another, then those played are\n"
    "solved on `threads` threads at once (None: one for each CPU this process may run on).\n"
    "`candidates` holds at most MAX_AXIS (1000) items, taken no further than one beyond.";

}  // namespace

// `threads` is left out of the count of arguments that one refusal gives, as it always was.
PyMethodDef best_base_unit_method() {
    return library_method_last_apart<"kordo_odds.best_base_unit", best_base_unit, best_base_unit_doc, "candidates",
                                     "initial_balance", "goal", "max_loss", "*", "rules='simulator'",
                                     "table_limit=None", "solver='auto'", "threads=None">();
}

}  // namespace kordo::odds
