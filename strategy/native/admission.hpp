// Whether the native path may stand in for the object path: the namespace as the import left it,
// the random module's own generator, and settings in the range where the kernel's doubles are
// exactly the interpreter's numbers.
#pragma once

#include <optional>

#include "strategy/native/generator_memory.hpp"
#include "frame/namespace.hpp"

namespace kordo {

// The four settings of a session, as the caller passed them.
struct Settings {
    Obj base_unit, initial_balance, goal, max_loss;
};

// The settings as the kernel holds them.
struct Values {
    double base_unit, initial_balance, goal, max_loss;
};

// What the native path compares the namespace with, taken at import once the functions are
// bound (capture_originals): a tuple, item by item.
enum Original : Py_ssize_t {
    own_pick,
    own_level_amount,
    own_level_bet_amount,
    own_simulator,
    own_chain,
    random_module,
    random_class,
    randint_function,
    randrange_function,
    randbelow_function,
    index_function,     // random's global `_index`, which randrange calls
    getrandbits_method,  // the C generator's own methods
    getstate_method,
    setstate_method,
    state_in_memory,  // True where the import proved the generator laid out as RandomObject
    originals_count,
};


// The originals, or None when the random module is not the one the kernel models.
Ref capture_originals(PyObject* module);
PyObject* original(const Namespace& ns, Original which);
// How the generator's state moves to and from the kernel, as the import proved it may.
StateTransfer state_transfer(const Namespace& ns);

enum class Runs { one_session, estimate };

// KORDO_NATIVE in the environment, read once, for a host that suspects the native path: "objects"
// plays every session on the interpreter's objects, "doubles" keeps the native path off whole
// cents, "public" off the generator's memory (its state goes through its methods). Every choice
// gives the same answers and leaves the generator in the same state.
enum class NativePolicy { automatic, doubles, objects, public_api };
NativePolicy native_policy();

// The generator behind `random.randint` when the namespace lets the native path run, else nullptr.
PyObject* pristine_generator(const Namespace& ns, Runs runs);

// The settings in the native range, else nothing.
std::optional<Values> native_values(const Settings& settings);

}  // namespace kordo
