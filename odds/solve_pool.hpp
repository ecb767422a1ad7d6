// Solves run without the interpreter's lock: one in the calling thread, or many on threads at once.
#pragma once

#include <Python.h>

#include <cstddef>
#include <variant>
#include <vector>

#include "odds/solve.hpp"

namespace kordo::odds {

// Settings the solve refuses: beyond its budget, or wider than it holds.
struct Refused {
    char why[200];
};

// A solve that ended without an answer: stopped (by a signal handler's exception, which is then
// set, or by another solve's failure), out of memory, or failed with `what`.
struct Failed {
    enum Kind { stopped, no_memory, error } kind = stopped;
    char what[200] = "";
};

// What a solve gave; one never run holds Failed{stopped}.
using Outcome = std::variant<Failed, Odds, Refused>;

// Every settings' outcome, in their order, solved on at most `threads` threads at once, the calling
// one among them, none holding the lock. Called with the lock held. The first failure stops the
// rest: then one outcome at least is a failure other than stopped, or a signal handler's exception
// is set.
std::vector<Outcome> solve_all(const std::vector<Settings>& settings, const Budget& budget, std::size_t threads);

// The CPUs this process may run on, at least one.
std::size_t available_cpus();

}  // namespace kordo::odds
