// kordo_odds.systems: the exact odds of the common even-money systems beside Kordo's.
#pragma once

#include <Python.h>

#include "frame/object.hpp"

namespace kordo::odds {

// The result types, made at import and held by the module.
struct SystemsTypes {
    PyObject* systems_type;
    PyObject* system_odds_type;
};

Ref systems(const SystemsTypes& types, PyObject* args, PyObject* kwargs);

// Makes the two types into `types` and binds them in the module as Systems and SystemOdds.
void add_systems_types(PyObject* module, SystemsTypes& types);

extern const char systems_doc[];

}  // namespace kordo::odds
