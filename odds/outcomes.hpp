// What kordo_odds' functions share beyond their arguments: the result types, and a call's solves,
// their failures raised as its exceptions.
#pragma once

#include <Python.h>

#include <cstddef>
#include <vector>

#include "frame/module_state.hpp"
#include "odds/arguments.hpp"
#include "odds/solve_pool.hpp"

namespace kordo::odds {

// The result types, made at import.
struct OddsState {
    PyObject* odds_type;
    PyObject* choice_type;
    PyObject* grid_type;
    PyObject* systems_type;
    PyObject* system_odds_type;

    template <class F>
    void each(F&& f) {
        f(odds_type);
        f(choice_type);
        f(grid_type);
        f(systems_type);
        f(system_odds_type);
    }
};

inline PyTypeObject* odds_type(PyObject* module) {
    return reinterpret_cast<PyTypeObject*>(state_of<OddsState>(module).odds_type);
}

inline PyTypeObject* choice_type(PyObject* module) {
    return reinterpret_cast<PyTypeObject*>(state_of<OddsState>(module).choice_type);
}

inline PyTypeObject* grid_type(PyObject* module) {
    return reinterpret_cast<PyTypeObject*>(state_of<OddsState>(module).grid_type);
}

// The settings' outcomes, in order, or the solves' first failure raised: a signal handler's
// exception, else the first other failure in order, as one solve after another meets it.
std::vector<Outcome> solved_all(const Call& call, const std::vector<Settings>& settings, std::size_t threads);

// The one solve of a session's settings, or why not raised.
Odds solved(const Call& call, const Settings& settings);

// A solve's Odds as an Odds object.
Ref odds_object(PyObject* module, const Odds& odds);

}  // namespace kordo::odds
