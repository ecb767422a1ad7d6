// The Kordo module: its import statements and the published functions, bound in order.
#include "frame/boundary.hpp"
#include "frame/module_definition.hpp"
#include "strategy/betting/estimate.hpp"
#include "strategy/betting/simulator.hpp"
#include "strategy/betting/tables.hpp"
#include "strategy/kordo_state.hpp"
#include "strategy/live/live_session.hpp"
#include "strategy/native/admission.hpp"

namespace kordo {
namespace {

// Builds the Python module: the table pairs each published function with its Python name and
// keyword names, and statements fills the module's namespace and state at import. Builtins come
// first, then the imports, the test flag and the functions, and last the snapshot that the native
// path is checked against. Live sessions later find time, tk and simpledialog under the names
// bound here. The table needs static storage, because the function objects keep pointers into it.
PyMethodDef published[] = {
    method<"Kordo.pick", pick, "corners", "k">(),
    method_one<"Kordo.level_amount", level_amount, "level">(),
    method_one<"Kordo.level_bet_amount", level_bet_amount, "level">(),
    method<"Kordo.Kordo_Strategy", Kordo_Strategy, "casino", "table", "currency", "base_unit", "initial_balance",
           "goal", "max_loss", "number", "to_addr", "version", "liveStats">(),
    method<"Kordo.Kordo_Simulator", Kordo_Simulator, "base_unit", "initial_balance", "goal", "max_loss">(),
    method<"Kordo.Kordo_Percentage", Kordo_Percentage, "base_unit", "initial_balance", "goal", "max_loss">(),
    method<"Kordo.Kordo_Optimal_Base_Unit", Kordo_Optimal_Base_Unit, "casino", "table", "currency", "initial_balance",
           "goal", "max_loss">(),
};

struct KordoModule : ScriptModule {
    using State = KordoState;
    static constexpr const char* name = "Kordo";
    static constexpr const char* import_entry = "init Kordo";
    static void statements(PyObject* module);
};

void KordoModule::statements(PyObject* module) {
    PyObject* globals = PyModule_GetDict(module);
    KordoState& state = state_of<KordoState>(module);
    Ref module_name = text(name);

    // The three lookups below read this dict, so it is stored first. place_chips takes its range
    // from this state, not from the module's globals.
    state.frame.builtins = builtins_dict(globals).release();
    state.round = builtin(state.frame.builtins, id<"round">()).release();
    state.range = builtin(state.frame.builtins, id<"range">()).release();
    state.max = builtin(state.frame.builtins, id<"max">()).release();

    bind(globals, id<"Gyrodesk">(), import_module(globals, id<"Gyrodesk">()));
    bind(globals, id<"time">(), import_module(globals, id<"time">()));
    bind(globals, id<"random">(), import_module(globals, id<"random">()));
    bind(globals, id<"Live_Graph">(), import_module(globals, id<"Live_Graph">()));
    bind(globals, id<"tk">(), import_module(globals, id<"tkinter">()));
    bind(globals, id<"datetime">(), import_from(globals, id<"datetime">(), id<"datetime">()));
    bind(globals, id<"simpledialog">(), import_from(globals, id<"tkinter">(), id<"simpledialog">()));
    bind(globals, id<"chain">(), import_from(globals, id<"itertools">(), id<"chain">()));
    // While this is false, read_result asks the host for the number; a true value bound to the
    // name in its place makes it ask in a dialog.
    bind(globals, id<"test">(), integer(0));
    for (PyMethodDef& def : published) {
        add_to_module(module, def.ml_name, check(PyCFunction_NewEx(&def, module, module_name.get())));
    }
    // Must follow the bindings above: it looks up the functions, chain and random in these
    // globals, and if one is absent it records nothing, which leaves every call on the object
    // path.
    capture_originals(module);
    warn_of_an_unknown_native_policy();
}

using Definition = ModuleDefinition<KordoModule>;

}  // namespace
}  // namespace kordo

// The interpreter finds this function by name, so the part after PyInit_ has to match the module's
// import name.
PyMODINIT_FUNC PyInit_Kordo() { return kordo::Definition::init(); }
