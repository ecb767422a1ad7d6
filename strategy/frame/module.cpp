// The Kordo module: its import statements and the published functions, bound in order.
#include "betting/native.hpp"
#include "betting/simulator.hpp"
#include "betting/tables.hpp"
#include "frame/boundary.hpp"
#include "live/session.hpp"

namespace kordo {
namespace {

// Function objects keep a pointer to their PyMethodDef, so this table needs static storage. It has
// no null entry at the end because the loop in statements walks the array itself.
PyMethodDef published[] = {
    method<"Kordo.pick", pick, "corners", "k">(),
    method_one<"Kordo.level_amount", level_amount>(),
    method_one<"Kordo.level_bet_amount", level_bet_amount>(),
    method<"Kordo.Kordo_Strategy", Kordo_Strategy, "casino", "table", "currency", "base_unit", "initial_balance", "goal",
           "max_loss", "number", "to_addr", "version", "liveStats">(),
    method<"Kordo.Kordo_Simulator", Kordo_Simulator, "base_unit", "initial_balance", "goal", "max_loss">(),
    method<"Kordo.Kordo_Percentage", Kordo_Percentage, "base_unit", "initial_balance", "goal", "max_loss">(),
    method<"Kordo.Kordo_Optimal_Base_Unit", Kordo_Optimal_Base_Unit, "casino", "table", "currency",
           "initial_balance", "goal", "max_loss">(),
};

// Runs as the module's body. The order matters: builtins are captured first, then imports are
// bound, then functions, and a step that fails keeps the later ones from running.
void statements(PyObject* module) {
    PyObject* globals = PyModule_GetDict(module);
    Captured& held = captured(module);
    Ref name = text("Kordo");

    // The three lookups below read this dictionary, so it has to be set first. Each release()
    // hands the reference to the module state, where clear_captured drops it.
    held.builtins = builtins_dict(globals).release();
    held.round = builtin(held.builtins, id<"round">()).release();
    held.range = builtin(held.builtins, id<"range">()).release();
    held.max = builtin(held.builtins, id<"max">()).release();

    bind(globals, id<"Gyrodesk">(), import_module(globals, id<"Gyrodesk">()));
    bind(globals, id<"time">(), import_module(globals, id<"time">()));
    bind(globals, id<"random">(), import_module(globals, id<"random">()));
    bind(globals, id<"Live_Graph">(), import_module(globals, id<"Live_Graph">()));
    // The module tkinter is bound under the shorter name tk, as an import with "as" would do.
    bind(globals, id<"tk">(), import_module(globals, id<"tkinter">()));
    bind(globals, id<"datetime">(), import_from(globals, id<"datetime">(), id<"datetime">()));
    bind(globals, id<"simpledialog">(), import_from(globals, id<"tkinter">(), id<"simpledialog">()));
    bind(globals, id<"chain">(), import_from(globals, id<"itertools">(), id<"chain">()));
    bind(globals, id<"test">(), integer(0));
    for (PyMethodDef& def : published) {
        // The module becomes the function's self and "Kordo" its __module__. PyModule_AddObjectRef
        // takes its own reference, so function can drop its one at the end of each turn.
        Ref function = check(PyCFunction_NewEx(&def, module, name.get()));
        if (PyModule_AddObjectRef(module, def.ml_name, function.get()) < 0) fail();
    }
    // Comes last, so that it runs on a module whose imports and functions are all bound.
    held.originals = capture_originals(module).release();
}

// The interpreter calls this through the exec slot, after it has created the module and its state.
int exec_module(PyObject* module) { return execute("init Kordo", module, statements); }

PyModuleDef_Slot slots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(exec_module)},
    // The module keeps objects of the interpreter that imported it, process-wide.
    {Py_mod_multiple_interpreters, Py_MOD_MULTIPLE_INTERPRETERS_NOT_SUPPORTED},
    {0, nullptr},
};

// The state holds Python references, so the collector needs the traverse, clear and free hooks.
// The method table is left null because statements adds the functions.
PyModuleDef definition = {
    PyModuleDef_HEAD_INIT, "Kordo", nullptr, captured_size, nullptr, slots,
    traverse_captured,     clear_captured, free_captured,
};

}  // namespace
}  // namespace kordo

// Returns the definition, not a module: under multi-phase initialization the interpreter creates
// the module from it and then runs the exec slot.
PyMODINIT_FUNC PyInit_Kordo() { return PyModuleDef_Init(&kordo::definition); }
