// kordo_odds: the exact chance, expected result and length of a simulated Kordo session, for
// players and host developers. Written on the public C API; the solves run without the
// interpreter's lock (odds/solves.hpp).
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <variant>
#include <vector>

#include "core/cents.hpp"
#include "core/rules.hpp"
#include "frame/module_definition.hpp"
#include "odds/solves.hpp"

namespace kordo::odds {
namespace {

// Chains beyond these are refused rather than solved: some five seconds of solving.
constexpr Budget budget{1e9, 6e7};

// The result types, made at import.
struct OddsState {
    PyObject* odds_type;
    PyObject* choice_type;
    PyObject* grid_type;

    template <class F>
    void each(F&& f) {
        f(odds_type);
        f(choice_type);
        f(grid_type);
    }
};

PyTypeObject* odds_type(PyObject* module) {
    return reinterpret_cast<PyTypeObject*>(state_of<OddsState>(module).odds_type);
}

PyTypeObject* choice_type(PyObject* module) {
    return reinterpret_cast<PyTypeObject*>(state_of<OddsState>(module).choice_type);
}

PyTypeObject* grid_type(PyObject* module) {
    return reinterpret_cast<PyTypeObject*>(state_of<OddsState>(module).grid_type);
}

template <class... Args>
[[noreturn]] void refuse(PyObject* type, const char* format, Args... args) {
    PyErr_Format(type, format, args...);
    fail();
}

// A value as the native simulator takes an amount, or why not and the error that makes.
struct Amount {
    double value;
    PyObject* error = nullptr;  // where refused: why, and the value's type where that is why
    const char* why = "";
    const char* type = "";
};

// An int or a float (a bool is refused as a mistake), finite and of magnitude at most 2**40.
Amount amount_of(PyObject* value) {
    if (PyBool_Check(value) || !(PyLong_Check(value) || PyFloat_Check(value))) {
        return {0, PyExc_TypeError, "must be int or float, not ", Py_TYPE(value)->tp_name};
    }
    double x = 0;
    if (PyFloat_Check(value)) {
        x = PyFloat_AS_DOUBLE(value);
    } else {
        int overflow = 0;
        long long n = PyLong_AsLongLongAndOverflow(value, &overflow);
        if (n == -1 && PyErr_Occurred()) fail();
        x = overflow ? HUGE_VAL : static_cast<double>(n);
    }
    if (!(std::fabs(x) <= largest_setting)) return {0, PyExc_ValueError, "must be finite and at most 2**40 in magnitude"};
    return {x};
}

// An amount from 1/2400 on, the smallest base unit that Kordo plays.
Amount base_unit_of(Amount amount) {
    if (amount.error || !below_smallest_base_unit(amount.value)) return amount;
    return {0, PyExc_ValueError, "must be at least 1/2400"};
}

// The arguments of one call, and the name it reports them under.
struct Call {
    const char* function;

    double amount(PyObject* value, const char* name) const { return taken(amount_of(value), name); }
    double base_unit(PyObject* value) const { return taken(base_unit_of(amount_of(value)), "base_unit"); }

    double taken(const Amount& amount, const char* name) const {
        if (amount.error) refuse(amount.error, "%s() argument '%s' %s%.200s", function, name, amount.why, amount.type);
        return amount.value;
    }

    // Which of `choices` `value` names; the first where the keyword is left out (nullptr).
    int choice(PyObject* value, const char* name, std::initializer_list<const char*> choices) const {
        if (!value) return 0;
        if (!PyUnicode_Check(value)) {
            refuse(PyExc_TypeError, "%s() argument '%s' must be str, not %.200s", function, name, Py_TYPE(value)->tp_name);
        }
        int i = 0;
        for (const char* c : choices) {
            if (PyUnicode_CompareWithASCIIString(value, c) == 0) return i;
            ++i;
        }
        refuse(PyExc_ValueError, "%s() argument '%s' must be '%s' or '%s', not %R", function, name, *choices.begin(),
               *(choices.begin() + 1), value);
    }

    // rules, table_limit and solver, as the keywords give them
    void options(Settings& settings, PyObject* rules, PyObject* table_limit, PyObject* solver) const {
        settings.rules = choice(rules, "rules", {"simulator", "live"}) == 0 ? Rules::simulator : Rules::live;
        if (table_limit && table_limit != Py_None) {
            if (settings.rules != Rules::live) {
                refuse(PyExc_ValueError, "%s() argument 'table_limit' needs rules='live': the simulator has no table limit",
                       function);
            }
            settings.table_limit = amount(table_limit, "table_limit");
        }
        settings.general = choice(solver, "solver", {"auto", "general"}) == 1;
    }
};

// A solve's failure but a stop, as the call's exception.
[[noreturn]] void raise_failure(const Call& call, const Failed& failed) {
    if (failed.kind == Failed::no_memory) {
        PyErr_NoMemory();
        fail();
    }
    refuse(PyExc_RuntimeError, "%s(): %s", call.function, failed.what);
}

// The settings' outcomes, in order, or the solves' first failure raised: a signal handler's
// exception, else the first other failure in order, as one solve after another meets it.
std::vector<Outcome> solved_all(const Call& call, const std::vector<Settings>& settings, std::size_t threads) {
    std::vector<Outcome> outcomes = solve_all(settings, budget, threads);
    if (PyErr_Occurred()) fail();
    for (const Outcome& outcome : outcomes) {
        const Failed* failed = std::get_if<Failed>(&outcome);
        if (failed && failed->kind != Failed::stopped) raise_failure(call, *failed);
    }
    return outcomes;
}

// A start no session holds is refused before anything is solved.
void check_start(const Call& call, const Settings& settings) {
    if (!settings.start) return;
    try {
        model_of(settings);
    } catch (const InvalidStart& invalid) {
        refuse(PyExc_ValueError, "%s() argument 'start': %s", call.function, invalid.why.c_str());
    }
}

Odds solved(const Call& call, const Settings& settings) {
    check_start(call, settings);
    Outcome outcome = std::move(solved_all(call, {settings}, 1).front());
    if (const Refused* refused = std::get_if<Refused>(&outcome)) {
        refuse(PyExc_ValueError, "%s(): %s", call.function, refused->why);
    }
    return std::get<Odds>(std::move(outcome));
}

Ref odds_object(PyObject* module, const Odds& odds) {
    Ref result = check(PyStructSequence_New(odds_type(module)));
    const double fields[] = {odds.p_goal, odds.p_loss_floor, odds.p_table_limit, odds.expected_balance,
                             odds.expected_spins};
    Py_ssize_t i = 0;
    for (double field : fields) PyStructSequence_SetItem(result.get(), i++, floating(field).release());
    PyStructSequence_SetItem(result.get(), i++, check(PyLong_FromLongLong(odds.states)).release());
    PyStructSequence_SetItem(result.get(), i, floating(odds.error_bound).release());
    return result;
}

// What the functions here share: four arguments by position or keyword (base_unit or
// best_base_unit's candidates; initial_balance; the goal and the loss limit, or grid's lists of
// them), and rules, table_limit and solver by keyword only, and `start` for the functions of one
// session; each nullptr where it is left out.
struct Arguments {
    PyObject* first;
    PyObject* initial_balance;
    PyObject* goal;
    PyObject* max_loss;
    PyObject* rules;
    PyObject* table_limit;
    PyObject* solver;
    PyObject* start = nullptr;
};

// `start` as the functions of one session take it: None, or a state between two spins as a tuple
// (balance, high_water_mark, level), its amounts taken as the settings are and its level an int.
// Whether a session holds that state is the model's to say.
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
    if (overflow) counted = overflow > 0 ? LLONG_MAX : LLONG_MIN;
    return State{balance, high_water_mark, counted};
}

// The settings but the base unit: the three limits, then the keywords.
Settings limits_and_options(const Call& call, const Arguments& given) {
    Settings settings;
    settings.initial_balance = call.amount(given.initial_balance, "initial_balance");
    settings.goal = call.amount(given.goal, "goal");
    settings.max_loss = call.amount(given.max_loss, "max_loss");
    call.options(settings, given.rules, given.table_limit, given.solver);
    return settings;
}

// The settings of exact() and final_balances(), which take the same arguments.
Settings session_settings(const Call& call, const Arguments& given) {
    const double base_unit = call.base_unit(given.first);
    Settings settings = limits_and_options(call, given);
    settings.base_unit = base_unit;
    settings.start = start_of(call, given.start);
    return settings;
}

Ref exact(PyObject* module, PyObject* base_unit, PyObject* initial_balance, PyObject* goal, PyObject* max_loss,
          PyObject* rules, PyObject* table_limit, PyObject* solver, PyObject* start) {
    const Call call{"exact"};
    const Arguments given{base_unit, initial_balance, goal, max_loss, rules, table_limit, solver, start};
    return odds_object(module, solved(call, session_settings(call, given)));
}

Ref final_balances(PyObject*, PyObject* base_unit, PyObject* initial_balance, PyObject* goal, PyObject* max_loss,
                   PyObject* rules, PyObject* table_limit, PyObject* solver, PyObject* start) {
    const Call call{"final_balances"};
    const Arguments given{base_unit, initial_balance, goal, max_loss, rules, table_limit, solver, start};
    const Odds odds = solved(call, session_settings(call, given));
    Ref list = check(PyList_New(static_cast<Py_ssize_t>(odds.finals.size())));
    Py_ssize_t i = 0;
    for (auto [cents_at, chance] : odds.finals) {
        Ref pair = check(Py_BuildValue("(dd)", money(cents_at), chance));
        PyList_SET_ITEM(list.get(), i++, pair.release());
    }
    return list;
}

// Whether the base-unit search plays `candidate`: not above a limit, then above 0 and not below
// 1/2400, in this order and by the interpreter's comparisons, as Kordo's search compares.
bool played(Obj candidate, Obj initial_balance, Obj goal, Obj max_loss) {
    if (!le(candidate, goal) || !le(candidate, initial_balance) || !le(candidate, max_loss)) return false;
    if (!gt(candidate, integer(0))) return false;
    Ref scaled = mul(integer(smallest_base_unit_divisor), candidate);
    return !lt(scaled, integer(1));
}

// A candidate as the search plays it: True as 1, an int or a float by its value.
Amount candidate_unit(PyObject* candidate) {
    return base_unit_of(PyBool_Check(candidate) ? Amount{candidate == Py_True ? 1.0 : 0.0}
                                                : amount_of(candidate));
}

// How many solves run at once: `threads` as given, else as many as the CPUs this process may run on.
std::size_t thread_count(const Call& call, PyObject* threads) {
    if (!threads || threads == Py_None) return available_cpus();
    if (PyBool_Check(threads) || !PyLong_Check(threads)) {
        refuse(PyExc_TypeError, "%s() argument 'threads' must be int or None, not %.200s", call.function,
               Py_TYPE(threads)->tp_name);
    }
    int overflow = 0;
    const long long count = PyLong_AsLongLongAndOverflow(threads, &overflow);
    if (count == -1 && PyErr_Occurred()) fail();
    if (overflow < 0 || (overflow == 0 && count < 1)) {
        refuse(PyExc_ValueError, "%s() argument 'threads' must be at least 1, not %R", call.function, threads);
    }
    return overflow > 0 ? SIZE_MAX : static_cast<std::size_t>(count);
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

// The most goals, loss limits and pairs of them that grid() takes, and the most candidates that
// best_base_unit() takes, so that an endless iterable is refused and not listed until memory runs
// out: a thousand points make a fine curve (and more base units than any table has), and ten
// thousand pairs of base unit 0.1 on 100 take some 3 s on 15 CPUs (20 s on one) and 200 MB.
constexpr Py_ssize_t max_axis = 1000;
constexpr Py_ssize_t max_cells = 10000;

// What `values` holds, as a tuple of at least one item: an iterable of more than max_axis is refused
// without taking more than one beyond.
Ref listed_at_most_max_axis(const Call& call, PyObject* values, const char* name) {
    const Ref iterator = Ref::steal(PyObject_GetIter(values));
    if (!iterator) {
        if (!PyErr_ExceptionMatches(PyExc_TypeError)) fail();
        PyErr_Clear();
        refuse(PyExc_TypeError, "%s() argument '%s' must be iterable", call.function, name);
    }
    const Ref listed = check(PyList_New(0));
    while (const Ref item = Ref::steal(PyIter_Next(iterator.get()))) {
        if (PyList_GET_SIZE(listed.get()) == max_axis) {
            refuse(PyExc_ValueError, "%s() argument '%s' must hold at most %zd items (kordo_odds.MAX_AXIS)",
                   call.function, name, max_axis);
        }
        if (PyList_Append(listed.get(), item.get()) < 0) fail();
    }
    if (PyErr_Occurred()) fail();
    if (PyList_GET_SIZE(listed.get()) == 0) refuse(PyExc_ValueError, "%s() argument '%s' is empty", call.function, name);
    return check(PyList_AsTuple(listed.get()));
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
    Ref choice = check(PyStructSequence_New(choice_type(module)));
    PyStructSequence_SetItem(choice.get(), 0, Py_NewRef(PyTuple_GET_ITEM(snapshot.get(), best)));
    PyStructSequence_SetItem(choice.get(), 1, floating(best_p).release());
    PyStructSequence_SetItem(choice.get(), 2, p_goals.release());
    PyStructSequence_SetItem(choice.get(), 3, odds.release());
    PyStructSequence_SetItem(choice.get(), 4, unsolved.release());
    return choice;
}

// Every amount that `values` holds, in order, each taken as one amount is (refused as `name[i]`).
std::vector<double> amounts(const Call& call, PyObject* values, const char* name) {
    const Ref listed = listed_at_most_max_axis(call, values, name);
    const Py_ssize_t n = PyTuple_GET_SIZE(listed.get());
    std::vector<double> taken;
    for (Py_ssize_t i = 0; i < n; ++i) {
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
    const std::size_t rows = outcomes.size() / columns;
    Ref table = check(PyList_New(static_cast<Py_ssize_t>(rows)));
    for (std::size_t r = 0; r < rows; ++r) {
        Ref row = check(PyList_New(static_cast<Py_ssize_t>(columns)));
        for (std::size_t c = 0; c < columns; ++c) {
            PyList_SET_ITEM(row.get(), static_cast<Py_ssize_t>(c), cell(outcomes[r * columns + c]).release());
        }
        PyList_SET_ITEM(table.get(), static_cast<Py_ssize_t>(r), row.release());
    }
    return table;
}

Ref grid(PyObject* module, PyObject* base_unit, PyObject* initial_balance, PyObject* goals_given,
         PyObject* max_losses_given, PyObject* rules, PyObject* table_limit, PyObject* solver, PyObject* threads) {
    const Call call{"grid"};
    const Arguments given{base_unit, initial_balance, goals_given, max_losses_given, rules, table_limit, solver};
    Settings settings;
    settings.base_unit = call.base_unit(given.first);
    settings.initial_balance = call.amount(given.initial_balance, "initial_balance");
    const std::vector<double> goals = amounts(call, given.goal, "goals");
    const std::vector<double> max_losses = amounts(call, given.max_loss, "max_losses");
    if (goals.size() * max_losses.size() > static_cast<std::size_t>(max_cells)) {
        refuse(PyExc_ValueError,
               "%s() arguments 'goals' and 'max_losses' must make at most %zd pairs (kordo_odds.MAX_CELLS), not %zu * %zu",
               call.function, max_cells, goals.size(), max_losses.size());
    }
    call.options(settings, given.rules, given.table_limit, given.solver);
    const std::size_t solving = thread_count(call, threads);

    std::vector<Settings> pairs;
    for (double goal : goals) {
        for (double max_loss : max_losses) {
            settings.goal = goal;
            settings.max_loss = max_loss;
            pairs.push_back(settings);
        }
    }
    const std::vector<Outcome> outcomes = solved_all(call, pairs, solving);
    Ref odds = table_of(outcomes, max_losses.size(), [&](const Outcome& outcome) {
        const Odds* solved_odds = std::get_if<Odds>(&outcome);
        return solved_odds ? odds_object(module, *solved_odds) : Ref::borrow(Py_None);
    });
    Ref unsolved = table_of(outcomes, max_losses.size(), [&](const Outcome& outcome) {
        const Refused* refused = std::get_if<Refused>(&outcome);
        return refused ? check(PyUnicode_FromFormat("%s(): %s", call.function, refused->why)) : Ref::borrow(Py_None);
    });
    Ref result = check(PyStructSequence_New(grid_type(module)));
    PyStructSequence_SetItem(result.get(), 0, floats(goals).release());
    PyStructSequence_SetItem(result.get(), 1, floats(max_losses).release());
    PyStructSequence_SetItem(result.get(), 2, odds.release());
    PyStructSequence_SetItem(result.get(), 3, unsolved.release());
    return result;
}

PyStructSequence_Field odds_fields[] = {
    {"p_goal", "the chance that the session reaches the goal"},
    {"p_loss_floor", "the chance that it stops because the next stake would go below the loss floor"},
    {"p_table_limit", "the chance that it stops because a tenth of the next stake exceeds the table limit"},
    {"expected_balance", "the expected final balance"},
    {"expected_spins", "the expected number of spins"},
    {"states", "how many states (balance, high-water mark, level) the session can reach, final ones included"},
    {"error_bound", "a bound on the error of p_goal, from the residual of the solve"},
    {nullptr, nullptr},
};

PyStructSequence_Desc odds_desc = {"kordo_odds.Odds", "The exact odds of a simulated session.", odds_fields, 7};

PyStructSequence_Field choice_fields[] = {
    {"base_unit", "the candidate with the best chance, the first of equal ones"},
    {"p_goal", "its chance of reaching the goal"},
    {"p_goals", "every candidate's chance: 0.0 for one the search scores 0.0 without playing it (above the goal, "
                "the balance or the loss limit, not above 0 or below 1/2400), None for one not solved"},
    {"odds", "every candidate's Odds, None for one scored 0.0 or not solved"},
    {"unsolved", "why each candidate that the search plays is not solved, None for the others"},
    {nullptr, nullptr},
};

// `unsolved` is an attribute only: a Choice is still the 4-tuple it was.
PyStructSequence_Desc choice_desc = {"kordo_odds.Choice", "The exact choice of a base unit.", choice_fields, 4};

PyStructSequence_Field grid_fields[] = {
    {"goals", "the goals, as given"},
    {"max_losses", "the loss limits, as given"},
    {"odds", "a list per goal of a list per loss limit of that pair's Odds, None for one not solved"},
    {"unsolved", "likewise, why each pair not solved is not, None for the others"},
    {nullptr, nullptr},
};

PyStructSequence_Desc grid_desc = {"kordo_odds.Grid", "The exact odds of every goal with every loss limit.",
                                   grid_fields, 4};

constexpr Lit exact_doc =
    ("The exact odds of one session: rules='simulator' is the session Kordo_Simulator plays (the\n"
        "first layout, no table limit); rules='live' is live play's money (the layouts alternate,\n"
        "which changes no chance), where table_limit also stops the session once a tenth of the\n"
        "next stake, rounded to the cent, exceeds it. solver='general' steps every state's balance\n"
        "on doubles instead of the per-level plan in cents. start=(balance, high_water_mark, level)\n"
        "gives the odds of the rest of a session from that state between two spins.");

constexpr Lit final_balances_doc =
    ("Every final balance that the solve reaches, and its chance, as (balance, chance) pairs in\n"
        "ascending order of balance. Below each high-water mark the solve leaves out, for one visit of\n"
        "the mark, a level's balances past the deepest fed more than 2**-110 from the first whose value\n"
        "in the elimination is 2**-110 or less, or, where the level is stepped balance by balance (and\n"
        "with solver='general'), the mass of 2**-70 or less that a balance has left to sweep on: a final\n"
        "balance that only those lead to is missing, whatever its chance. What is missing and the errors\n"
        "of the chances given come to at most exact()'s error_bound together: every final balance whose\n"
        "chance is above it is here.");

constexpr Lit best_base_unit_doc =
    ("Each candidate's exact chance of the goal, as the base-unit search scores it (0.0 for one\n"
        "it does not play: above the goal, the balance or the loss limit, not above 0 or below 1/2400),\n"
        "and the best: the first of the highest. A candidate the solve refuses (beyond its budget, not\n"
        "an int or a float) is left out with its reason in `unsolved`; where every one is, the first\n"
        "is the best, with 0.0. The candidates are compared one after another, then those played are\n"
        "solved on `threads` threads at once (None: one for each CPU this process may run on).\n"
        "`candidates` holds at most MAX_AXIS (1000) items, taken no further than one beyond.");

constexpr Lit grid_doc =
    ("The exact odds of every goal in `goals` with every loss limit in `max_losses`, each pair\n"
        "as exact() has it, solved on `threads` threads at once (None: one for each CPU this process\n"
        "may run on). A pair the solve refuses (beyond its budget) is None in `odds`, with its reason\n"
        "in `unsolved`. Each of `goals` and `max_losses` holds at most MAX_AXIS (1000) items, taken no\n"
        "further than one beyond, and the two make at most MAX_CELLS (10000) pairs.");

Ref struct_sequence_type(PyStructSequence_Desc& desc) {
    return check(reinterpret_cast<PyObject*>(PyStructSequence_NewType(&desc)));
}

struct OddsModule : LibraryModule {
    using State = OddsState;
    static constexpr const char* name = "kordo_odds";
    static constexpr const char* doc =
        "The exact odds of a simulated Kordo session: the chance of the goal, the expected final\n"
        "balance and number of spins, the distribution of the final balance, the best base unit, and\n"
        "the odds of every goal with every loss limit, solved on the session's Markov chain instead of\n"
        "counted over random sessions.";

    static inline PyMethodDef methods[] = {
        library_method<"kordo_odds.exact", exact, exact_doc, "base_unit", "initial_balance", "goal", "max_loss", "*",
                       "rules='simulator'", "table_limit=None", "solver='auto'", "start=None">(),
        library_method<"kordo_odds.final_balances", final_balances, final_balances_doc, "base_unit", "initial_balance",
                       "goal", "max_loss", "*", "rules='simulator'", "table_limit=None", "solver='auto'",
                       "start=None">(),
        // `threads` is left out of the count of arguments that one refusal gives, as it always was.
        library_method_last_apart<"kordo_odds.best_base_unit", best_base_unit, best_base_unit_doc, "candidates",
                                  "initial_balance", "goal", "max_loss", "*", "rules='simulator'", "table_limit=None",
                                  "solver='auto'", "threads=None">(),
        library_method_last_apart<"kordo_odds.grid", grid, grid_doc, "base_unit", "initial_balance", "goals",
                                  "max_losses", "*", "rules='simulator'", "table_limit=None", "solver='auto'",
                                  "threads=None">(),
        {nullptr, nullptr, 0, nullptr},
    };

    static void statements(PyObject* module) {
        OddsState& state = state_of<OddsState>(module);
        state.odds_type = struct_sequence_type(odds_desc).release();
        add_to_module(module, "Odds", state.odds_type);
        state.choice_type = struct_sequence_type(choice_desc).release();
        add_to_module(module, "Choice", state.choice_type);
        state.grid_type = struct_sequence_type(grid_desc).release();
        add_to_module(module, "Grid", state.grid_type);
        add_to_module(module, "MAX_AXIS", check(PyLong_FromSsize_t(max_axis)));
        add_to_module(module, "MAX_CELLS", check(PyLong_FromSsize_t(max_cells)));
    }
};

}  // namespace
}  // namespace kordo::odds

PyMODINIT_FUNC PyInit_kordo_odds() { return kordo::ModuleDefinition<kordo::odds::OddsModule>::init(); }
