#include "odds/outcomes.hpp"

#include <utility>
#include <variant>

namespace kordo::odds {
namespace {

// Chains beyond these are refused rather than solved: some five seconds of solving.
constexpr Budget budget{1e9, 6e7};

// A solve's failure but a stop, as the call's exception.
[[noreturn]] void raise_failure(const Call& call, const Failed& failed) {
    if (failed.kind == Failed::no_memory) {
        PyErr_NoMemory();
        fail();
    }
    refuse(PyExc_RuntimeError, "%s(): %s", call.function, failed.what);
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

}  // namespace

std::vector<Outcome> solved_all(const Call& call, const std::vector<Settings>& settings, std::size_t threads) {
    std::vector<Outcome> outcomes = solve_all(settings, budget, threads);
    if (PyErr_Occurred()) fail();
    for (const Outcome& outcome : outcomes) {
        const Failed* failed = std::get_if<Failed>(&outcome);
        if (failed && failed->kind != Failed::stopped) raise_failure(call, *failed);
    }
    return outcomes;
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

}  // namespace kordo::odds
