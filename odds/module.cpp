// kordo_odds: the exact chance, expected result and length of a simulated Kordo session, for
// players and host developers. Written on the public C API; the solves run without the
// interpreter's lock (odds/solve_pool.hpp).
#include "frame/module_definition.hpp"
#include "odds/arguments.hpp"
#include "odds/functions.hpp"
#include "odds/outcomes.hpp"

namespace kordo::odds {
namespace {

// The order is that of the values odds_object passes to struct_of, so a field moved here must move
// there too. The entry with a null name ends the table.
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

// The 7 is how many leading fields belong to the tuple: here all of them, so an Odds unpacks into
// seven values. A field added to the table without raising it could be read by name only.
PyStructSequence_Desc odds_desc = {"kordo_odds.Odds", "The exact odds of a simulated session.", odds_fields, 7};

PyStructSequence_Field choice_fields[] = {
    {"base_unit", "the candidate with the best chance, the first of equal ones"},
    {"p_goal", "its chance of reaching the goal"},
    {"p_goals",
     "every candidate's chance: 0.0 for one the search scores 0.0 without playing it (above the goal, "
     "the balance or the loss limit, not above 0 or below 1/4096000), None for one not solved"},
    {"odds", "every candidate's Odds, None for one scored 0.0 or not solved"},
    {"unsolved", "why each candidate that the search plays is not solved, None for the others"},
    {nullptr, nullptr},
};

// `unsolved` is an attribute only: a Choice is still the 4-tuple it was.
PyStructSequence_Desc choice_desc = {"kordo_odds.Choice", "The exact choice of a base unit.", choice_fields, 4};

// odds[i][j] belongs to goals[i] with max_losses[j], and unsolved has the same shape.
PyStructSequence_Field grid_fields[] = {
    {"goals", "the goals, as given"},
    {"max_losses", "the loss limits, as given"},
    {"odds", "a list per goal of a list per loss limit of that pair's Odds, None for one not solved"},
    {"unsolved", "likewise, why each pair not solved is not, None for the others"},
    {nullptr, nullptr},
};

PyStructSequence_Desc grid_desc = {"kordo_odds.Grid", "The exact odds of every goal with every loss limit.",
                                   grid_fields, 4};

// PyStructSequence_NewType gives a new reference, or null with an exception set, so its result
// goes through check before a Ref holds it.
Ref struct_sequence_type(PyStructSequence_Desc& desc) {
    return check(reinterpret_cast<PyObject*>(PyStructSequence_NewType(&desc)));
}

struct OddsModule : LibraryModule {
    using State = OddsState;
    // The import system looks for PyInit_ followed by this name, and the type names above carry it
    // as their prefix, from which Python takes __module__: all of them change together.
    static constexpr const char* name = "kordo_odds";
    static constexpr const char* doc =
        "The exact odds of a simulated Kordo session: the chance of the goal, the expected final\n"
        "balance and number of spins, the distribution of the final balance, the best base unit, and\n"
        "the odds of every goal with every loss limit, solved on the session's Markov chain instead of\n"
        "counted over random sessions.";

    // Static, since CPython keeps pointers into this table for as long as the functions live.
    static inline PyMethodDef methods[] = {
        exact_method(), final_balances_method(), best_base_unit_method(),
        grid_method(),  systems_method(),        {nullptr, nullptr, 0, nullptr},
    };

    // Each type made here goes into the module's state before it gets its public name. odds_object
    // takes its type from the state, so a script that rebinds kordo_odds.Odds does not change what
    // it builds.
    static void statements(PyObject* module) {
        OddsState& state = state_of<OddsState>(module);
        state.odds_type = struct_sequence_type(odds_desc).release();
        add_to_module(module, "Odds", state.odds_type);
        state.choice_type = struct_sequence_type(choice_desc).release();
        add_to_module(module, "Choice", state.choice_type);
        state.grid_type = struct_sequence_type(grid_desc).release();
        add_to_module(module, "Grid", state.grid_type);
        add_systems_types(module);
        // Both limits are read from the C++ constants, so the Python values cannot drift from
        // them.
        add_to_module(module, "MAX_AXIS", check(PyLong_FromSsize_t(max_axis)));
        add_to_module(module, "MAX_CELLS", check(PyLong_FromSsize_t(max_cells)));
    }
};

}  // namespace
}  // namespace kordo::odds

PyMODINIT_FUNC PyInit_kordo_odds() { return kordo::ModuleDefinition<kordo::odds::OddsModule>::init(); }
