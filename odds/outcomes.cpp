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
    return struct_of(odds_type(module), floating(odds.p_goal), floating(odds.p_loss_floor),
                     floating(odds.p_table_limit), floating(odds.expected_balance), floating(odds.expected_spins),
                     check(PyLong_FromLongLong(odds.states)), floating(odds.error_bound));
}

}  // namespace kordo::odds
