#include "betting/native.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "betting/kernel.hpp"
#include "betting/session.hpp"
#include "betting/simulator.hpp"
#include "frame/boundary.hpp"

namespace kordo {
namespace {

// The tuple that capture_originals builds, item by item.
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

PyObject* lookup(PyObject* dict, Obj name) {
    PyObject* value = PyDict_GetItemWithError(dict, name.get());
    if (!value && PyErr_Occurred()) fail();
    return value;
}

bool holds(PyObject* dict, Obj name, PyObject* expected) { return lookup(dict, name) == expected; }

PyObject* method_of(PyTypeObject* type, Obj name) {
    PyObject* method = _PyType_Lookup(type, name.get());
    return method && Py_IS_TYPE(method, &PyMethodDescr_Type) ? method : nullptr;
}

// A function of random.py itself, not one put in its place before the import.
PyObject* function_of(PyTypeObject* type, Obj name, PyObject* random_globals) {
    PyObject* function = _PyType_Lookup(type, name.get());
    return function && PyFunction_Check(function) && PyFunction_GET_GLOBALS(function) == random_globals ? function
                                                                                                      : nullptr;
}

enum class Runs { one_session, estimate };

// The generator behind `random.randint` when the native path may stand in for the object
// path: `pick`, `level_amount`, `level_bet_amount`, `chain` and, for the estimate,
// `Kordo_Simulator` are the module's own; `random` is the random module and
// `random.randint(0, 36)` would run its own chain, randint -> randrange -> _index and
// _randbelow -> getrandbits, on an instance of exactly random.Random, nothing of the
// chain replaced on the class or set on the instance. Otherwise nullptr.
PyObject* pristine_generator(const Namespace& ns, Runs runs) {
    PyObject* originals = ns.held().originals;
    if (!originals || !PyTuple_Check(originals)) return nullptr;
    auto original = [originals](Original which) { return PyTuple_GET_ITEM(originals, which); };

    PyObject* globals = ns.dict();
    if (!holds(globals, id<"pick">(), original(own_pick)) ||
        !holds(globals, id<"level_amount">(), original(own_level_amount)) ||
        !holds(globals, id<"level_bet_amount">(), original(own_level_bet_amount)) ||
        !holds(globals, id<"chain">(), original(own_chain)) ||
        !holds(globals, id<"random">(), original(random_module))) {
        return nullptr;
    }
    if (runs == Runs::estimate && !holds(globals, id<"Kordo_Simulator">(), original(own_simulator))) return nullptr;

    PyObject* random = original(random_module);
    if (!PyModule_CheckExact(random)) return nullptr;
    PyObject* random_globals = PyModule_GetDict(random);
    if (!holds(random_globals, id<"_index">(), original(index_function))) return nullptr;
    PyObject* randint = lookup(random_globals, id<"randint">());
    if (!randint || !PyMethod_Check(randint) || PyMethod_GET_FUNCTION(randint) != original(randint_function)) {
        return nullptr;
    }

    PyObject* generator = PyMethod_GET_SELF(randint);
    PyTypeObject* type = Py_TYPE(generator);
    if (type != reinterpret_cast<PyTypeObject*>(original(random_class)) ||
        type->tp_getattro != PyObject_GenericGetAttr ||
        _PyType_Lookup(type, id<"randrange">().get()) != original(randrange_function) ||
        _PyType_Lookup(type, id<"_randbelow">().get()) != original(randbelow_function) ||
        _PyType_Lookup(type, id<"getrandbits">().get()) != original(getrandbits_method)) {
        return nullptr;
    }
    Ref own = check(PyObject_GenericGetDict(generator, nullptr));
    for (Obj name : {id<"randrange">(), id<"_randbelow">(), id<"getrandbits">()}) {
        if (lookup(own.get(), name)) return nullptr;
    }
    return generator;
}

// The native range, and why each value in it is exactly what the object path holds.
//
// Every setting is an exact int or float (no bool, no subclass) with |v| <= 2**40, and
// base_unit >= 2**-20. Then:
// - Rounded, initial_balance, goal and max_loss stay within 2**40 (round is monotonic and
//   2**40 is a multiple of 0.01): the goal line and the loss floor lie within 2**41.
// - A pass is played only while floor + stake <= balance < goal line, so its stake is
//   below 2**41 + 1, and base_unit * level_bet_amount(level) below 2**41 + 1 too. With
//   base_unit >= 2**-20 that is 40 * 2**(level - 5) < 2**62: level <= 60 when played,
//   61 after one more loss. So level_amount and level_bet_amount are at most 40 * 2**56:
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
constexpr double largest_setting = 0x1p40;
constexpr double smallest_base_unit = 0x1p-20;

std::optional<double> native_number(Obj setting) {
    PyObject* value = setting.get();
    if (PyFloat_CheckExact(value)) {
        double x = PyFloat_AS_DOUBLE(value);
        if (std::fabs(x) <= largest_setting) return x;  // NaN and the infinities fail this
    } else if (PyLong_CheckExact(value)) {
        int overflow;
        long long n = PyLong_AsLongLongAndOverflow(value, &overflow);
        if (!overflow && n >= -(1LL << 40) && n <= (1LL << 40)) return static_cast<double>(n);
    }
    return std::nullopt;
}

struct Values {
    double base_unit, initial_balance, goal, max_loss;
};

std::optional<Values> native_values(const Settings& settings) {
    auto base_unit = native_number(settings.base_unit);
    auto initial_balance = native_number(settings.initial_balance);
    auto goal = native_number(settings.goal);
    auto max_loss = native_number(settings.max_loss);
    if (!base_unit || !initial_balance || !goal || !max_loss || *base_unit < smallest_base_unit) return std::nullopt;
    return Values{*base_unit, *initial_balance, *goal, *max_loss};
}

// About 2 ms of spins: often enough for Ctrl+C, rarely enough that the generator's
// state, written back and read again around each check, costs next to nothing.
constexpr unsigned long spins_between_checks = 1UL << 16;

Shared number(double value, bool whole, Where where = Where::current()) {
    return whole ? check(PyLong_FromDouble(value), where) : floating(value, where);
}

// _random.Random's object in CPython 3.12, which random.Random's instances begin with; relied
// on only where the import proved it (proven_layout).
struct RandomObject {
    PyObject_HEAD
    int index;
    std::uint32_t state[MersenneTwister::N];
};
static_assert(sizeof(RandomObject::index) == sizeof(MersenneTwister::index));
static_assert(sizeof(RandomObject::state) == sizeof(MersenneTwister::state));

// How far from the object's start the index and the words lie, measured on the mirror.
struct Places {
    std::ptrdiff_t index, state;
};
Places places() {
    RandomObject mirror;  // only where its fields lie is used
    auto start = reinterpret_cast<const unsigned char*>(&mirror);
    return {reinterpret_cast<const unsigned char*>(&mirror.index) - start,
            reinterpret_cast<const unsigned char*>(&mirror.state) - start};
}

// The generator's state carried to and from the kernel's copy: straight through its memory
// where the import proved the layout, else as the 625 ints of its own getstate and setstate,
// which take some 40 µs to make and free there and back.
struct StateTransfer {
    PyObject* getstate;
    PyObject* setstate;
    bool in_memory;

    void read(PyObject* generator, MersenneTwister& twister, Where where = Where::current()) const {
        if (in_memory) {
            auto bytes = reinterpret_cast<const unsigned char*>(generator);
            const Places at = places();
            std::memcpy(&twister.index, bytes + at.index, sizeof twister.index);
            std::memcpy(twister.state.data(), bytes + at.state, sizeof twister.state);
            return;
        }
        constexpr int n = MersenneTwister::N;
        Ref state = call_with(where, getstate, generator);
        for (int i = 0; i < n; ++i) {
            twister.state[i] = static_cast<std::uint32_t>(PyLong_AsUnsignedLong(PyTuple_GET_ITEM(state.get(), i)));
        }
        twister.index = static_cast<int>(PyLong_AsLong(PyTuple_GET_ITEM(state.get(), n)));
    }

    void write(const MersenneTwister& twister, PyObject* generator, Where where = Where::current()) const {
        if (in_memory) {
            auto bytes = reinterpret_cast<unsigned char*>(generator);
            const Places at = places();
            std::memcpy(bytes + at.index, &twister.index, sizeof twister.index);
            std::memcpy(bytes + at.state, twister.state.data(), sizeof twister.state);
            return;
        }
        constexpr int n = MersenneTwister::N;
        Ref state = check(PyTuple_New(n + 1), where);
        for (int i = 0; i < n; ++i) {
            PyTuple_SET_ITEM(state.get(), i, check(PyLong_FromUnsignedLong(twister.state[i]), where).release());
        }
        PyTuple_SET_ITEM(state.get(), n, integer(twister.index, where).release());
        call_with(where, setstate, generator, state);
    }
};

// What a native run watches: the namespace it was let in for, the generator it draws
// from, and the session's settings, for a session that has to go on on the objects.
class Watch {
public:
    Watch(const Namespace& ns, const Settings& settings, Runs runs, PyObject* generator)
        : ns_(ns), settings_(settings), runs_(runs), generator_(Ref::borrow(generator)) {}

    PyObject* generator() const { return generator_.get(); }
    PyObject* original(Original which) const { return PyTuple_GET_ITEM(ns_.held().originals, which); }
    bool handed_over() const { return handed_over_; }
    StateTransfer transfer() const {
        return {original(getstate_method), original(setstate_method), original(state_in_memory) == Py_True};
    }

    bool check_due() { return ++spins_ % spins_between_checks == 0; }

    // Runs the handlers of pending signals, as the interpreter's own loop would between
    // two bytecodes; a handler's exception (Ctrl+C's KeyboardInterrupt) ends the run.
    // False when a handler changed the namespace: the run may not go on natively.
    bool handle_signals(Where where) {
        if (PyErr_CheckSignals() < 0) fail(where);
        handed_over_ = pristine_generator(ns_, runs_) != generator();
        return !handed_over_;
    }

    // The rest of a session played natively to the end of a pass, on the objects: the
    // same numbers, of the types the interpreter's arithmetic gives them by then.
    template <class Native>
    bool play_on_objects(const Session<Native>& s) const {
        bool whole_unit = PyLong_CheckExact(settings_.base_unit.get());
        bool whole_start = PyLong_CheckExact(settings_.initial_balance.get());
        // last_balance is initial_balance until the first reset and a balance after it; a
        // reset to exactly initial_balance cannot be told from none, but the value is the
        // same, and a comparison with a number sees only the value
        bool whole_mark = whole_start && (whole_unit || s.last_balance == s.initial_balance);
        ObjectRules objects(ns_);
        objects.build_layout_1();
        Session<ObjectRules> rest{Ref::borrow(settings_.base_unit.get()),
                                  number(s.initial_balance, whole_start),
                                  number(s.goal, PyLong_CheckExact(settings_.goal.get())),
                                  number(s.max_loss, PyLong_CheckExact(settings_.max_loss.get())),
                                  number(s.last_balance, whole_mark),
                                  number(s.balance, whole_unit && whole_start),  // a stake has been taken
                                  number(s.bet_amount, whole_unit),
                                  integer(s.level),
                                  integer(s.index)};
        return rest.play(objects);
    }

private:
    const Namespace& ns_;
    const Settings& settings_;
    Runs runs_;
    Ref generator_;
    unsigned long spins_ = 0;
    bool handed_over_ = false;
};

// Draws through the generator's own getrandbits, one C call a draw, so that the state
// stays the generator's own: for a single session, cheaper than reading that state.
class LiveWheel {
public:
    explicit LiveWheel(Watch& watch) : watch_(watch), six_(integer(6)) {}

    // randint(0, 36) -> _randbelow(37): getrandbits(6) until it is below 37
    int spin(Where where) {
        for (;;) {
            Ref bits = call_with(where, watch_.original(getrandbits_method), watch_.generator(), six_);
            long r = PyLong_AsLong(bits.get());
            if (r < 37) return static_cast<int>(r);
        }
    }

    bool check_due() { return watch_.check_due(); }
    template <class Session>
    std::optional<bool> checkpoint(const Session& session, Where where) {
        if (watch_.handle_signals(where)) return std::nullopt;
        return watch_.play_on_objects(session);
    }

private:
    Watch& watch_;
    Ref six_;
};

// Draws from a copy of the generator's state, read once and written back whenever Python
// code may look: before signal handlers run between spins, and at the end.
class SyncedWheel {
public:
    SyncedWheel(Watch& watch, Where where) : watch_(watch), transfer_(watch.transfer()) { load(where); }

    int spin(Where) { return twister_.randint_0_36(); }

    bool check_due() { return watch_.check_due(); }
    template <class Session>
    std::optional<bool> checkpoint(const Session& session, Where where) {
        store(where);
        if (!watch_.handle_signals(where)) return watch_.play_on_objects(session);
        load(where);
        return std::nullopt;
    }
    bool handed_over() const { return watch_.handed_over(); }

    void store(Where where) { transfer_.write(twister_, watch_.generator(), where); }

private:
    void load(Where where) { transfer_.read(watch_.generator(), twister_, where); }

    Watch& watch_;
    StateTransfer transfer_;
    MersenneTwister twister_;
};

// States that no generator holds by chance: every word different, and unlike the other's.
MersenneTwister distinctive(std::uint32_t mask, int index) {
    MersenneTwister twister;
    for (std::uint32_t i = 0; i < MersenneTwister::N; ++i) twister.state[i] = (i + 1) * 0x9e3779b9u ^ mask;
    twister.index = index;
    return twister;
}

bool same(const MersenneTwister& a, const MersenneTwister& b) { return a.state == b.state && a.index == b.index; }

// Whether the memory of random.Random's instances is proven to be RandomObject: the C type
// has its size, and on a fresh instance what setstate sets is where the mirror says, and
// what is written there is what getstate gives.
bool proven_layout(PyTypeObject* generator, PyTypeObject* cls, PyObject* getstate, PyObject* setstate) {
    if (generator->tp_basicsize != sizeof(RandomObject) || generator->tp_itemsize != 0 || !generator->tp_new) {
        return false;
    }
    // the C type's own constructor, so that no Python code runs for it
    Ref no_arguments = check(PyTuple_New(0));
    Ref fresh = check(generator->tp_new(cls, no_arguments.get(), nullptr));
    StateTransfer methods{getstate, setstate, false};
    StateTransfer memory{getstate, setstate, true};
    MersenneTwister set = distinctive(0, 227), seen;
    methods.write(set, fresh.get());
    memory.read(fresh.get(), seen);
    if (!same(seen, set)) return false;
    MersenneTwister written = distinctive(~0u, 398);
    memory.write(written, fresh.get());
    methods.read(fresh.get(), seen);
    return same(seen, written);
}

}  // namespace

Ref capture_originals(PyObject* module) {
    PyObject* globals = PyModule_GetDict(module);
    PyObject* random = lookup(globals, id<"random">());
    if (!random || !PyModule_CheckExact(random)) return Ref::borrow(Py_None);
    PyObject* random_globals = PyModule_GetDict(random);
    PyObject* cls = lookup(random_globals, id<"Random">());
    if (!cls || !PyType_Check(cls) || !reinterpret_cast<PyTypeObject*>(cls)->tp_base) return Ref::borrow(Py_None);
    PyTypeObject* type = reinterpret_cast<PyTypeObject*>(cls);
    PyTypeObject* generator = type->tp_base;
    // the kernel draws as _randbelow_with_getrandbits does
    PyObject* randbelow = function_of(type, id<"_randbelow">(), random_globals);
    if (randbelow != _PyType_Lookup(type, id<"_randbelow_with_getrandbits">().get())) return Ref::borrow(Py_None);

    PyObject* items[originals_count] = {
        lookup(globals, id<"pick">()),
        lookup(globals, id<"level_amount">()),
        lookup(globals, id<"level_bet_amount">()),
        lookup(globals, id<"Kordo_Simulator">()),
        lookup(globals, id<"chain">()),
        random,
        cls,
        function_of(type, id<"randint">(), random_globals),
        function_of(type, id<"randrange">(), random_globals),
        randbelow,
        lookup(random_globals, id<"_index">()),
        method_of(generator, id<"getrandbits">()),
        method_of(generator, id<"getstate">()),
        method_of(generator, id<"setstate">()),
        Py_False,
    };
    if (std::find(std::begin(items), std::end(items), nullptr) != std::end(items)) return Ref::borrow(Py_None);
    if (proven_layout(generator, type, items[getstate_method], items[setstate_method])) items[state_in_memory] = Py_True;
    Ref originals = check(PyTuple_New(originals_count));
    for (Py_ssize_t i = 0; i < originals_count; ++i) PyTuple_SET_ITEM(originals.get(), i, Py_NewRef(items[i]));
    return originals;
}

std::optional<bool> simulate_natively(const Namespace& ns, const Settings& settings) {
    std::optional<Values> values = native_values(settings);
    PyObject* generator = values ? pristine_generator(ns, Runs::one_session) : nullptr;
    if (!generator) return std::nullopt;
    Watch watch(ns, settings, Runs::one_session, generator);
    LiveWheel wheel(watch);
    NativeRules<LiveWheel> rules(wheel);
    return reaches_goal(rules, values->base_unit, values->initial_balance, values->goal, values->max_loss);
}

Played estimate_natively(const Namespace& ns, const Settings& settings, long repetitions, Where where) {
    std::optional<Values> values = native_values(settings);
    PyObject* generator = values ? pristine_generator(ns, Runs::estimate) : nullptr;
    if (!generator) return {};
    Watch watch(ns, settings, Runs::estimate, generator);
    SyncedWheel wheel(watch, where);
    Played played;
    try {
        played = play_sessions(wheel, values->base_unit, values->initial_balance, values->goal, values->max_loss,
                               repetitions);
    } catch (const PyError& error) {
        add_traceback("Kordo.Kordo_Simulator", error.where);
        fail(where);
    }
    if (!watch.handed_over()) wheel.store(where);
    return played;
}

}  // namespace kordo
