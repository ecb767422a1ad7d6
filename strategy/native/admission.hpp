// Whether the native path may stand in for the object path, decided once per call: the namespace as
// the import left it, the random module's own generator, and settings in the range where the kernel's
// doubles are exactly the interpreter's numbers; and, for a call let in, what it runs with.
#pragma once

#include <optional>

#include "core/cents.hpp"
#include "frame/namespace.hpp"
#include "strategy/native/generator_memory.hpp"

namespace kordo {

// The four settings of a session, as the caller passed them.
struct Settings {
    Obj base_unit, initial_balance, goal, max_loss;
};

// The settings as the kernel holds them.
struct Values {
    double base_unit, initial_balance, goal, max_loss;
};

enum class Runs { one_session, estimate };

// What a call let in runs with.
struct Admission {
    Values values;
    // The generator behind `random.randint`, borrowed from the namespace for the call.
    PyObject* generator;
    // How the generator's state moves to the kernel and back, as the import proved it may.
    StateTransfer transfer;
    // For an estimate, the plan in whole cents where it gives exactly the session on doubles and the
    // policy allows it; else the doubles run (a single session always plays on doubles: its few spins
    // would not pay for the plan).
    std::optional<CentsPlan> plan;
};

// The call's admission, or nothing where the settings, the namespace or the policy leave it to the
// object path.
std::optional<Admission> admit(const Namespace& ns, const Settings& settings, Runs runs);

// The generator behind `random.randint` while the namespace lets the native path run, else nullptr:
// what a checkpoint asks again once Python code may have changed the namespace.
PyObject* pristine_generator(const Namespace& ns, Runs runs);

// At import, once the functions are bound: the originals into Kordo's state, where the random module
// is the one the kernel models.
void capture_originals(PyObject* module);

// KORDO_NATIVE in the environment, read once, for a host that suspects the native path: "objects"
// plays every session on the interpreter's objects, "doubles" keeps the native path off whole
// cents, "public" off the generator's memory (its state goes through its methods). Every choice
// gives the same answers and leaves the generator in the same state.
enum class NativePolicy { automatic, doubles, objects, public_api };
NativePolicy native_policy();

// At import: a RuntimeWarning, once a process, where KORDO_NATIVE names none of the choices.
void warn_of_an_unknown_native_policy();

}  // namespace kordo
