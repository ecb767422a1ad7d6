// kordo_odds: the exact chance, expected result and length of a simulated Kordo session, for
// players and host developers. Written on the public C API; the solve runs without the
// interpreter's lock and looks at pending signals every millisecond or so.
#include <climits>
#include <cmath>
#include <cstdio>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>

#include "core/cents.hpp"
#include "core/rules.hpp"
#include "frame/module_definition.hpp"
#include "odds/solve.hpp"

namespace kordo::odds {
namespace {

// Chains beyond these are refused rather than solved: some five seconds of solving.
constexpr Budget budget{1e9, 6e7};

// The result types, made at import.
struct OddsState {
    PyObject* odds_type;
    PyObject* choice_type;

    template <class F>
    void each(F&& f) {
        f(odds_type);
        f(choice_type);
    }
};

PyTypeObject* odds_type(PyObject* module) {
    return reinterpret_cast<PyTypeObject*>(state_of<OddsState>(module).odds_type);
}

PyTypeObject* choice_type(PyObject* module) {
    return reinterpret_cast<PyTypeObject*>(state_of<OddsState>(module).choice_type);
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

// Drops the interpreter's lock for the solve; takes it back for a moment to run pending
// signal handlers (Ctrl+C), which end the solve with their exception.
class Unlocked {
public:
    Unlocked() : thread_(PyEval_SaveThread()) {}
    ~Unlocked() { PyEval_RestoreThread(thread_); }
    Unlocked(const Unlocked&) = delete;
    Unlocked& operator=(const Unlocked&) = delete;

    bool interrupted() {
        PyEval_RestoreThread(thread_);
        bool stop = PyErr_CheckSignals() < 0;
        thread_ = PyEval_SaveThread();
        return stop;
    }

private:
    PyThreadState* thread_;
};

// The settings' odds, or why the solve refuses them.
std::variant<Odds, std::string> attempt(const Call& call, const Settings& settings) {
    char why[200];
    try {
        Unlocked unlocked;
        return solve(settings, budget, [&] { return unlocked.interrupted(); });
    } catch (const TooLarge& large) {
        std::snprintf(why, sizeof why, "these settings make %s %.3g states; the exact solve takes at most %.3g",
                      large.how, large.states, large.budget);
    } catch (const TooWide& wide) {
        std::snprintf(why, sizeof why,
                      "the balances below one high-water mark span %lld steps of %lld cent(s); the exact solve holds at "
                      "most %lld",
                      static_cast<long long>(wide.span), static_cast<long long>(wide.unit),
                      static_cast<long long>(wide.widest));
    } catch (const InvalidStart& invalid) {
        refuse(PyExc_ValueError, "%s() argument 'start': %s", call.function, invalid.why.c_str());
    } catch (const Interrupted&) {
        fail();
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
        fail();
    } catch (const std::exception& error) {
        refuse(PyExc_RuntimeError, "%s(): %s", call.function, error.what());
    }
    return why;
}

Odds solved(const Call& call, const Settings& settings) {
    std::variant<Odds, std::string> odds = attempt(call, settings);
    if (const std::string* why = std::get_if<std::string>(&odds)) {
        refuse(PyExc_ValueError, "%s(): %s", call.function, why->c_str());
    }
    return std::get<Odds>(std::move(odds));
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

// What every function here is handed: four arguments by position or keyword, the first of them
// `first` (base_unit, or best_base_unit's candidates), and rules, table_limit and solver by keyword
// only, and `start` for the functions of one session; each nullptr where it is left out.
struct Arguments {
    PyObject* first;
    PyObject* initial_balance;
    PyObject* goal;
    PyObject* max_loss;
    PyObject* rules = nullptr;
    PyObject* table_limit = nullptr;
    PyObject* solver = nullptr;
    PyObject* start = nullptr;
};

Arguments parse(const Call& call, const char* first, PyObject* args, PyObject* kwargs, bool with_start = false) {
    const char* keywords[] = {first,    "initial_balance", "goal", "max_loss", "rules", "table_limit",
                              "solver", with_start ? "start" : nullptr, nullptr};
    char format[64];
    std::snprintf(format, sizeof format, "OOOO|$OOO%s:%s", with_start ? "O" : "", call.function);
    Arguments given;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, format, const_cast<char**>(keywords), &given.first,
                                     &given.initial_balance, &given.goal, &given.max_loss, &given.rules,
                                     &given.table_limit, &given.solver, &given.start)) {
        fail();
    }
    return given;
}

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
Settings session_settings(const Call& call, PyObject* args, PyObject* kwargs) {
    const Arguments given = parse(call, "base_unit", args, kwargs, true);
    const double base_unit = call.base_unit(given.first);
    Settings settings = limits_and_options(call, given);
    settings.base_unit = base_unit;
    settings.start = start_of(call, given.start);
    return settings;
}

Ref exact(PyObject* module, PyObject* args, PyObject* kwargs) {
    const Call call{"exact"};
    return odds_object(module, solved(call, session_settings(call, args, kwargs)));
}

Ref final_balances(PyObject*, PyObject* args, PyObject* kwargs) {
    const Call call{"final_balances"};
    const Odds odds = solved(call, session_settings(call, args, kwargs));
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

// One candidate's part of the Choice: its chance, its Odds, why it is not solved.
struct Scored {
    Ref p_goal, odds, unsolved;
};

Scored scored(PyObject* module, const Call& call, Settings settings, PyObject* candidate, Py_ssize_t i) {
    char name[48];
    std::snprintf(name, sizeof name, "candidates[%zd]", i);
    const Amount unit = candidate_unit(candidate);
    if (unit.error) {
        return {Ref::borrow(Py_None), Ref::borrow(Py_None),
                check(PyUnicode_FromFormat("%s %s%.200s", name, unit.why, unit.type))};
    }
    settings.base_unit = unit.value;
    std::variant<Odds, std::string> odds = attempt(call, settings);
    if (const std::string* why = std::get_if<std::string>(&odds)) {
        return {Ref::borrow(Py_None), Ref::borrow(Py_None), check(PyUnicode_FromFormat("%s: %s", name, why->c_str()))};
    }
    const Odds& solved_odds = std::get<Odds>(odds);
    return {floating(solved_odds.p_goal), odds_object(module, solved_odds), Ref::borrow(Py_None)};
}

Ref best_base_unit(PyObject* module, PyObject* args, PyObject* kwargs) {
    const Call call{"best_base_unit"};
    const Arguments given = parse(call, "candidates", args, kwargs);
    const Settings settings = limits_and_options(call, given);
    // The candidates' comparisons run Python code, which may change what the caller handed over
    // (the list, a dict of keywords): the call holds its own references, and the candidates as
    // they were.
    const Ref limits[] = {Ref::borrow(given.initial_balance), Ref::borrow(given.goal), Ref::borrow(given.max_loss)};
    Ref listed = check(PySequence_Fast(given.first, "best_base_unit() argument 'candidates' must be iterable"));
    const Ref snapshot = check(PySequence_Tuple(listed.get()));
    const Py_ssize_t n = PyTuple_GET_SIZE(snapshot.get());
    if (n == 0) refuse(PyExc_ValueError, "best_base_unit() argument 'candidates' is empty");

    Ref p_goals = check(PyList_New(n)), odds = check(PyList_New(n)), unsolved = check(PyList_New(n));
    Py_ssize_t best = 0;
    double best_p = -1;
    for (Py_ssize_t i = 0; i < n; ++i) {
        PyObject* candidate = PyTuple_GET_ITEM(snapshot.get(), i);
        Scored score = played(candidate, limits[0], limits[1], limits[2])
                           ? scored(module, call, settings, candidate, i)
                           : Scored{floating(0.0), Ref::borrow(Py_None), Ref::borrow(Py_None)};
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

// The text signature of every function here, whose first parameter is `First` and whose last
// keywords, after those that all take, are `More`.
template <Lit Function, Lit First, Lit More = Lit("")>
constexpr auto signature = Function + Lit("($module, /, ") + First +
                           Lit(", initial_balance, goal, max_loss, *, rules='simulator', table_limit=None, "
                               "solver='auto'") +
                           More + Lit(")\n--\n\n");

constexpr auto exact_doc =
    signature<"exact", "base_unit", ", start=None"> +
    Lit("The exact odds of one session: rules='simulator' is the session Kordo_Simulator plays (the\n"
        "first layout, no table limit); rules='live' is live play's money (the layouts alternate,\n"
        "which changes no chance), where table_limit also stops the session once a tenth of the\n"
        "next stake, rounded to the cent, exceeds it. solver='general' steps every state's balance\n"
        "on doubles instead of the per-level plan in cents. start=(balance, high_water_mark, level)\n"
        "gives the odds of the rest of a session from that state between two spins.");

constexpr auto final_balances_doc =
    signature<"final_balances", "base_unit", ", start=None"> +
    Lit("Every final balance with a positive chance and that chance, as (balance, chance) pairs in\n"
        "ascending order of balance.");

constexpr auto best_base_unit_doc =
    signature<"best_base_unit", "candidates"> +
    Lit("Each candidate's exact chance of the goal, as the base-unit search scores it (0.0 for one\n"
        "it does not play: above the goal, the balance or the loss limit, not above 0 or below 1/2400),\n"
        "and the best: the first of the highest. A candidate the solve refuses (beyond its budget, not\n"
        "an int or a float) is left out with its reason in `unsolved`; where every one is, the first\n"
        "is the best, with 0.0.");

Ref struct_sequence_type(PyStructSequence_Desc& desc) {
    return check(reinterpret_cast<PyObject*>(PyStructSequence_NewType(&desc)));
}

struct OddsModule : LibraryModule {
    using State = OddsState;
    static constexpr const char* name = "kordo_odds";
    static constexpr const char* doc =
        "The exact odds of a simulated Kordo session: the chance of the goal, the expected final\n"
        "balance and number of spins, the distribution of the final balance, and the best base unit,\n"
        "solved on the session's Markov chain instead of counted over random sessions.";

    static inline PyMethodDef methods[] = {
        method_parsing<"kordo_odds.exact", exact, Traceback::none>(exact_doc.s),
        method_parsing<"kordo_odds.final_balances", final_balances, Traceback::none>(final_balances_doc.s),
        method_parsing<"kordo_odds.best_base_unit", best_base_unit, Traceback::none>(best_base_unit_doc.s),
        {nullptr, nullptr, 0, nullptr},
    };

    static void statements(PyObject* module) {
        OddsState& state = state_of<OddsState>(module);
        state.odds_type = struct_sequence_type(odds_desc).release();
        add_to_module(module, "Odds", state.odds_type);
        state.choice_type = struct_sequence_type(choice_desc).release();
        add_to_module(module, "Choice", state.choice_type);
    }
};

}  // namespace
}  // namespace kordo::odds

PyMODINIT_FUNC PyInit_kordo_odds() { return kordo::ModuleDefinition<kordo::odds::OddsModule>::init(); }
