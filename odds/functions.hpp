// kordo_odds' published functions, each defined in its own file.
#pragma once

#include <Python.h>

namespace kordo::odds {

PyMethodDef exact_method();
PyMethodDef final_balances_method();
PyMethodDef best_base_unit_method();
PyMethodDef grid_method();
PyMethodDef systems_method();

// Systems and SystemOdds, made at import and bound in the module.
void add_systems_types(PyObject* module);

}  // namespace kordo::odds
