#include "strategy/native/generator_memory.hpp"

#include <cstring>

namespace kordo {
namespace {

// _random.Random's object in CPython 3.12, which random.Random's instances begin with; relied
// on only where the import proved it (proven_layout).
struct RandomObject {
    PyObject_HEAD int index;
    std::uint32_t state[TwisterState::N];
};
static_assert(sizeof(RandomObject::index) == sizeof(TwisterState::index));
static_assert(sizeof(RandomObject::state) == sizeof(TwisterState::words));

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

// States that no generator holds by chance: every word different, and unlike the other's.
TwisterState distinctive(std::uint32_t mask, int index) {
    TwisterState twister;
    for (std::uint32_t i = 0; i < TwisterState::N; ++i) twister.words[i] = (i + 1) * 0x9e3779b9u ^ mask;
    twister.index = index;
    return twister;
}

}  // namespace

// The 625 ints of getstate and setstate take some 40 µs to make and free there and back.
void StateTransfer::read(PyObject* generator, TwisterState& twister, Where where) const {
    if (in_memory) {
        auto bytes = reinterpret_cast<const unsigned char*>(generator);
        const Places at = places();
        std::memcpy(&twister.index, bytes + at.index, sizeof twister.index);
        std::memcpy(twister.words.data(), bytes + at.state, sizeof twister.words);
        return;
    }
    constexpr Py_ssize_t n = TwisterState::N;
    Ref state = call_with(where, getstate, generator);
    for (Py_ssize_t i = 0; i < n; ++i) {
        PyObject* word = PyTuple_GET_ITEM(state.get(), i);
        twister.words[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(PyLong_AsUnsignedLong(word));
    }
    twister.index = static_cast<int>(PyLong_AsLong(PyTuple_GET_ITEM(state.get(), n)));
}

void StateTransfer::write(const TwisterState& twister, PyObject* generator, Where where) const {
    if (in_memory) {
        auto bytes = reinterpret_cast<unsigned char*>(generator);
        const Places at = places();
        std::memcpy(bytes + at.index, &twister.index, sizeof twister.index);
        std::memcpy(bytes + at.state, twister.words.data(), sizeof twister.words);
        return;
    }
    constexpr Py_ssize_t n = TwisterState::N;
    Ref state = check(PyTuple_New(n + 1), where);
    for (Py_ssize_t i = 0; i < n; ++i) {
        Ref word = check(PyLong_FromUnsignedLong(twister.words[static_cast<std::size_t>(i)]), where);
        PyTuple_SET_ITEM(state.get(), i, word.release());
    }
    PyTuple_SET_ITEM(state.get(), n, integer(twister.index, where).release());
    call_with(where, setstate, generator, state);
}

bool proven_layout(PyTypeObject* generator, PyTypeObject* cls, PyObject* getstate, PyObject* setstate) {
    if (generator->tp_basicsize != sizeof(RandomObject) || generator->tp_itemsize != 0 || !generator->tp_new) {
        return false;
    }
    // the C type's own constructor, so that no Python code runs for it
    Ref no_arguments = check(PyTuple_New(0));
    Ref fresh = check(generator->tp_new(cls, no_arguments.get(), nullptr));
    StateTransfer methods{getstate, setstate, false};
    StateTransfer memory{getstate, setstate, true};
    TwisterState set = distinctive(0, 227), seen;
    methods.write(set, fresh.get());
    memory.read(fresh.get(), seen);
    if (seen != set) return false;
    TwisterState written = distinctive(~0u, 398);
    memory.write(written, fresh.get());
    methods.read(fresh.get(), seen);
    return seen == written;
}

}  // namespace kordo
