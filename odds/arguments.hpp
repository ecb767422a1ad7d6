// The arguments that kordo_odds' functions share, taken as the native simulator takes its
// settings, and refused in the words of the call they were given to.
#pragma once

#include <Python.h>

#include <cstddef>
#include <initializer_list>
#include <optional>

#include "frame/object.hpp"
#include "odds/model.hpp"

namespace kordo::odds {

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
Amount amount_of(PyObject* value);

// An amount from 1/4096000 on, the smallest base unit that Kordo plays; the reason holds for one above 0.
Amount base_unit_of(Amount amount);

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
    int choice(PyObject* value, const char* name, std::initializer_list<const char*> choices) const;

    // rules, table_limit and solver, as the keywords give them
    void options(Settings& settings, PyObject* rules, PyObject* table_limit, PyObject* solver) const;
};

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
std::optional<State> start_of(const Call& call, PyObject* start);

// The settings but the base unit: the three limits, then the keywords.
Settings limits_and_options(const Call& call, const Arguments& given);

// The settings of exact() and final_balances(), which take the same arguments.
Settings session_settings(const Call& call, const Arguments& given);

// How many solves run at once: `threads` as given, else as many as the CPUs this process may run on.
std::size_t thread_count(const Call& call, PyObject* threads);

// The most goals, loss limits and pairs of them that grid() takes, and the most candidates that
// best_base_unit() takes, so that an endless iterable is refused and not listed until memory runs
// out: a thousand points make a fine curve (and more base units than any table has), and ten
// thousand pairs of base unit 0.1 on 100 take some 3 s on 15 CPUs (20 s on one) and 200 MB.
inline constexpr Py_ssize_t max_axis = 1000;
inline constexpr Py_ssize_t max_cells = 10000;

// What `values` holds, as a tuple of at least one item: an iterable of more than max_axis is refused
// without taking more than one beyond.
Ref listed_at_most_max_axis(const Call& call, PyObject* values, const char* name);

}  // namespace kordo::odds
