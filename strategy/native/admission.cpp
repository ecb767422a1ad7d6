#include "strategy/native/admission.hpp"

#include <cmath>
#include <cstdlib>
#include <string>

#include "core/kernel.hpp"
#include "core/rules.hpp"
#include "strategy/kordo_state.hpp"

namespace kordo {
namespace {

PyObject* lookup(PyObject* dict, Obj name) {
    PyObject* value = PyDict_GetItemWithError(dict, name.get());
    if (!value && PyErr_Occurred()) fail();
    return value;
}

bool holds(PyObject* dict, Obj name, PyObject* expected) { return lookup(dict, name) == expected; }

// What `name` is on the class `type`, looked up along its method resolution order as the
// interpreter's attribute look-up does, or nullptr. Borrowed from a dict of a class on the
// order, which the class keeps.
PyObject* type_lookup(PyTypeObject* type, Obj name) {
    PyObject* mro = type->tp_mro;
    if (!mro || !PyTuple_Check(mro)) return nullptr;
    for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(mro); ++i) {
        Ref dict = check(PyType_GetDict(reinterpret_cast<PyTypeObject*>(PyTuple_GET_ITEM(mro, i))));
        PyObject* found = lookup(dict.get(), name);
        if (found) return found;
    }
    return nullptr;
}

PyObject* method_of(PyTypeObject* type, Obj name) {
    PyObject* method = type_lookup(type, name);
    return method && Py_IS_TYPE(method, &PyMethodDescr_Type) ? method : nullptr;
}

// A function of random.py itself, not one put in its place before the import.
PyObject* function_of(PyTypeObject* type, Obj name, PyObject* random_globals) {
    PyObject* function = type_lookup(type, name);
    return function && PyFunction_Check(function) && PyFunction_GET_GLOBALS(function) == random_globals ? function
                                                                                                        : nullptr;
}

}  // namespace

// The generator behind `random.randint` when the native path may stand in for the object
// path: `pick`, `level_amount`, `level_bet_amount`, `chain` and, for the estimate,
// `Kordo_Simulator` are the module's own; `random` is the random module and
// `random.randint(0, 36)` would run its own chain, randint -> randrange -> _index and
// _randbelow -> getrandbits, on an instance of exactly random.Random, nothing of the
// chain replaced on the class or set on the instance. Otherwise nullptr.
PyObject* pristine_generator(const Namespace& ns, Runs runs) {
    const Originals& originals = kordo_state(ns).originals;
    if (!originals.captured()) return nullptr;

    PyObject* globals = ns.dict();
    if (!holds(globals, id<"pick">(), originals.pick) ||
        !holds(globals, id<"level_amount">(), originals.level_amount) ||
        !holds(globals, id<"level_bet_amount">(), originals.level_bet_amount) ||
        !holds(globals, id<"chain">(), originals.chain) || !holds(globals, id<"random">(), originals.random_module)) {
        return nullptr;
    }
    if (runs == Runs::estimate && !holds(globals, id<"Kordo_Simulator">(), originals.simulator)) return nullptr;

    PyObject* random = originals.random_module;
    if (!PyModule_CheckExact(random)) return nullptr;
    PyObject* random_globals = PyModule_GetDict(random);
    if (!holds(random_globals, id<"_index">(), originals.index)) return nullptr;
    PyObject* randint = lookup(random_globals, id<"randint">());
    if (!randint || !PyMethod_Check(randint) || PyMethod_GET_FUNCTION(randint) != originals.randint) return nullptr;

    PyObject* generator = PyMethod_GET_SELF(randint);
    PyTypeObject* type = Py_TYPE(generator);
    if (type != reinterpret_cast<PyTypeObject*>(originals.random_class) ||
        type->tp_getattro != PyObject_GenericGetAttr || type_lookup(type, id<"randrange">()) != originals.randrange ||
        type_lookup(type, id<"_randbelow">()) != originals.randbelow ||
        type_lookup(type, id<"getrandbits">()) != originals.getrandbits) {
        return nullptr;
    }
    Ref own = check(PyObject_GenericGetDict(generator, nullptr));
    for (Obj name : {id<"randrange">(), id<"_randbelow">(), id<"getrandbits">()}) {
        if (lookup(own.get(), name)) return nullptr;
    }
    return generator;
}

namespace {

// The native range, and why each value in it is exactly what the object path holds.
//
// Every setting is an exact int or float (no bool, no subclass) with |v| <= 2**40, and
// base_unit not below 1/4096000 (core/rules.hpp), so above 2**-22. Then:
// - Rounded, initial_balance, goal and max_loss stay within 2**40 (round is monotonic and
//   2**40 is a multiple of 0.01): the goal line and the loss floor lie within 2**41.
// - A pass is played only while floor + stake <= balance < goal line, so its stake is
//   below 2**41 + 1, and base_unit * level_bet_amount(level) below 2**41 + 1 too. With
//   base_unit > 2**-22 that is 40 * 2**(level - 5) < 2**63 + 2**23: level <= 62 when played,
//   63 after one more loss. So level_amount and level_bet_amount are at most 40 * 2**58:
//   ints whose conversion to a double is exact and cannot raise OverflowError.
// - level_amount(level) <= level_bet_amount(level) / 2, so one pass pays at most
//   21 / 2 * (2**41 + 1) and every balance stays below 2**45, the domain of round2; the
//   next stake, at most 3 times this one's, stays below 2**43.
// - So every int the object path makes (9 * base_unit, the payouts, stakes and balances
//   of an all-int session) is below 2**53 and exact in a double; an int meeting a float
//   is converted exactly, as the native path holds it; float operations are the same
//   IEEE operations (the kernel is built without contraction into fused operations); a
//   comparison of an int with a float is exact on both paths; and round(x, 2) leaves an
//   int unchanged as round2 leaves an integral double.

std::optional<double> native_number(Obj setting) {
    PyObject* value = setting.get();
    if (PyFloat_CheckExact(value)) {
        double x = PyFloat_AS_DOUBLE(value);
        if (std::fabs(x) <= largest_setting) return x;  // NaN and the infinities fail this
    } else if (PyLong_CheckExact(value)) {
        int overflow;
        long long n = PyLong_AsLongLongAndOverflow(value, &overflow);
        if (!overflow && std::fabs(static_cast<double>(n)) <= largest_setting) return static_cast<double>(n);
    }
    return std::nullopt;
}

std::optional<Values> native_values(const Settings& settings) {
    auto base_unit = native_number(settings.base_unit);
    auto initial_balance = native_number(settings.initial_balance);
    auto goal = native_number(settings.goal);
    auto max_loss = native_number(settings.max_loss);
    if (!base_unit || !initial_balance || !goal || !max_loss || below_smallest_base_unit(*base_unit))
        return std::nullopt;
    return Values{*base_unit, *initial_balance, *goal, *max_loss};
}

// The plan in cents, where it gives exactly the session on doubles and the policy allows it.
std::optional<CentsPlan> exact_plan(const Values& values) {
    if (native_policy() == NativePolicy::doubles) return std::nullopt;
    CentsPlan plan = plan_cents(values.base_unit, values.initial_balance, values.goal, values.max_loss);
    if (!in_cents(plan)) return std::nullopt;
    return plan;
}

StateTransfer state_transfer(const Originals& originals) {
    bool in_memory = originals.state_in_memory && native_policy() != NativePolicy::public_api;
    return {originals.getstate, originals.setstate, in_memory};
}

struct NamedPolicy {
    const char* name;
    NativePolicy policy;
};
constexpr NamedPolicy named_policies[] = {
    {"objects", NativePolicy::objects}, {"doubles", NativePolicy::doubles}, {"public", NativePolicy::public_api}};

// Unset and empty are the automatic choice; a value none of the names is nothing.
std::optional<NativePolicy> chosen_policy(const std::string& chosen) {
    if (chosen.empty()) return NativePolicy::automatic;
    for (const NamedPolicy& named : named_policies) {
        if (chosen == named.name) return named.policy;
    }
    return std::nullopt;
}

// Read once, as the module is loaded: the environment's own text may change after.
const std::string native_choice = [] {
    const char* chosen = std::getenv("KORDO_NATIVE");
    return std::string(chosen ? chosen : "");
}();
const std::optional<NativePolicy> chosen_native_policy = chosen_policy(native_choice);

}  // namespace

NativePolicy native_policy() { return chosen_native_policy.value_or(NativePolicy::automatic); }

void warn_of_an_unknown_native_policy() {
    // given once a process: a warning that a filter turns into an error fails this import, and
    // is given again at the next
    static bool warned = false;
    if (warned || chosen_native_policy) return;
    Ref chosen = check(PyUnicode_DecodeFSDefault(native_choice.c_str()));
    if (PyErr_WarnFormat(PyExc_RuntimeWarning, 1,
                         "KORDO_NATIVE=%R is none of 'objects', 'doubles', 'public': the native path chooses itself",
                         chosen.get()) < 0) {
        fail();
    }
    warned = true;
}

std::optional<Admission> admit(const Namespace& ns, const Settings& settings, Runs runs) {
    std::optional<Values> values = native_values(settings);
    if (!values || native_policy() == NativePolicy::objects) return std::nullopt;
    PyObject* generator = pristine_generator(ns, runs);
    if (!generator) return std::nullopt;
    Admission admission{*values, generator, state_transfer(kordo_state(ns).originals), std::nullopt};
    if (runs == Runs::estimate) admission.plan = exact_plan(*values);
    return admission;
}

void capture_originals(PyObject* module) {
    PyObject* globals = PyModule_GetDict(module);
    PyObject* random = lookup(globals, id<"random">());
    if (!random || !PyModule_CheckExact(random)) return;
    PyObject* random_globals = PyModule_GetDict(random);
    PyObject* cls = lookup(random_globals, id<"Random">());
    if (!cls || !PyType_Check(cls) || !reinterpret_cast<PyTypeObject*>(cls)->tp_base) return;
    PyTypeObject* type = reinterpret_cast<PyTypeObject*>(cls);
    PyTypeObject* generator = type->tp_base;
    // the kernel draws as _randbelow_with_getrandbits does
    PyObject* randbelow = function_of(type, id<"_randbelow">(), random_globals);
    if (randbelow != type_lookup(type, id<"_randbelow_with_getrandbits">())) return;

    Originals found{
        .pick = lookup(globals, id<"pick">()),
        .level_amount = lookup(globals, id<"level_amount">()),
        .level_bet_amount = lookup(globals, id<"level_bet_amount">()),
        .simulator = lookup(globals, id<"Kordo_Simulator">()),
        .chain = lookup(globals, id<"chain">()),
        .random_module = random,
        .random_class = cls,
        .randint = function_of(type, id<"randint">(), random_globals),
        .randrange = function_of(type, id<"randrange">(), random_globals),
        .randbelow = randbelow,
        .index = lookup(random_globals, id<"_index">()),
        .getrandbits = method_of(generator, id<"getrandbits">()),
        .getstate = method_of(generator, id<"getstate">()),
        .setstate = method_of(generator, id<"setstate">()),
        .state_in_memory = false,
    };
    bool complete = true;
    found.each([&](PyObject*& original) { complete &= original != nullptr; });
    if (!complete) return;
    found.state_in_memory = proven_layout(generator, type, found.getstate, found.setstate);
    found.each([](PyObject*& original) { Py_INCREF(original); });
    state_of<KordoState>(module).originals = found;
}

}  // namespace kordo
