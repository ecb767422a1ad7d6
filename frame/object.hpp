// The Python-object layer: every operation the strategy performs on caller-supplied
// values is the interpreter's own, and every failure is one C++ exception that
// remembers the statement it came from.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <source_location>
#include <utility>

#include "core/contract.hpp"

namespace kordo {

using Where = std::source_location;

// The interpreter has an exception set; `where` is the failing statement.
struct PyError {
    Where where;
};

[[noreturn]] inline void fail(Where where = Where::current()) { throw PyError{where}; }

class Obj;

// An owned reference: move-only, released in its destructor.
class Ref {
public:
    Ref() = default;
    static Ref steal(PyObject* p) { return Ref(p); }
    static Ref borrow(PyObject* p) {
        Py_XINCREF(p);
        return Ref(p);
    }
    Ref(Ref&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    Ref& operator=(Ref&& other) noexcept {
        Ref old(std::move(*this));
        p_ = std::exchange(other.p_, nullptr);
        return *this;
    }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    ~Ref() { Py_XDECREF(p_); }

    PyObject* get() const { return p_; }
    PyObject* release() { return std::exchange(p_, nullptr); }
    explicit operator bool() const { return p_ != nullptr; }

private:
    explicit Ref(PyObject* p) : p_(p) {}
    PyObject* p_ = nullptr;
};

// An owned reference that copies by taking another reference, for a value that
// several names hold at once (`last_balance = balance`).
class Shared {
public:
    // Empty until assigned, for a state whose values are set up after it is made.
    Shared() = default;
    Shared(Ref ref) : ref_(std::move(ref)) {}
    Shared(const Shared& other) : ref_(Ref::borrow(other.ref_.get())) {}
    Shared(Shared&&) noexcept = default;
    Shared& operator=(const Shared& other) {
        ref_ = Ref::borrow(other.ref_.get());
        return *this;
    }
    Shared& operator=(Shared&&) noexcept = default;
    PyObject* get() const { return ref_.get(); }
    Ref take() && { return std::move(ref_); }

private:
    Ref ref_;
};

// A borrowed reference, valid while its owner is; never null.
class Obj {
public:
    Obj(PyObject* p) : p_(p) { KORDO_EXPECTS(p != nullptr); }
    Obj(const Ref& r) : p_(r.get()) { KORDO_EXPECTS(p_ != nullptr); }
    Obj(const Shared& s) : p_(s.get()) { KORDO_EXPECTS(p_ != nullptr); }
    PyObject* get() const { return p_; }

private:
    PyObject* p_;
};

// A new reference from the C API, or the error it reported.
inline Ref check(PyObject* p, Where where = Where::current()) {
    if (!p) fail(where);
    return Ref::steal(p);
}

// A string literal usable as a template argument, for interned names and texts made at compile time.
template <std::size_t N>
struct Lit {
    constexpr Lit() : s{} {}
    constexpr Lit(const char (&text)[N]) { std::copy_n(text, N, s); }
    char s[N];
};

// The interned string `L`; interned strings are immortal, so it is made once.
template <Lit L>
Obj id(Where where = Where::current()) {
    static PyObject* name = nullptr;
    if (!name) name = PyUnicode_InternFromString(L.s);
    if (!name) fail(where);
    return name;
}

// Values
Ref integer(long value, Where where = Where::current());
Ref floating(double value, Where where = Where::current());
Ref text(const char* value, Where where = Where::current());
Ref new_list(Where where = Where::current());
void append(Obj list, Obj item, Where where = Where::current());
Ref tuple_of(std::initializer_list<Obj> items, Where where = Where::current());
Ref list_of(std::initializer_list<Obj> items, Where where = Where::current());

// A struct sequence of `type` holding `items`, in their order.
template <class... Items>
Ref struct_of(PyTypeObject* type, Items... items) {
    Ref result = check(PyStructSequence_New(type));
    Py_ssize_t i = 0;
    (PyStructSequence_SetItem(result.get(), i++, items.release()), ...);
    return result;
}

// Arithmetic, as the operators of the language
Ref add(Obj a, Obj b, Where where = Where::current());
Ref sub(Obj a, Obj b, Where where = Where::current());
Ref mul(Obj a, Obj b, Where where = Where::current());
Ref truediv(Obj a, Obj b, Where where = Where::current());
Ref power(Obj a, Obj b, Where where = Where::current());
Ref bit_xor(Obj a, Obj b, Where where = Where::current());
Ref inplace_add(Obj a, Obj b, Where where = Where::current());
Ref inplace_sub(Obj a, Obj b, Where where = Where::current());

// Comparisons taken by their truth value, as `if a < b:` does
bool lt(Obj a, Obj b, Where where = Where::current());
bool le(Obj a, Obj b, Where where = Where::current());
bool gt(Obj a, Obj b, Where where = Where::current());
bool ge(Obj a, Obj b, Where where = Where::current());
bool eq(Obj a, Obj b, Where where = Where::current());
bool ne(Obj a, Obj b, Where where = Where::current());
bool truth(Obj a, Where where = Where::current());
bool contains(Obj container, Obj item, Where where = Where::current());

// Access
Ref attr(Obj o, Obj name, Where where = Where::current());
// getattr(o, name, None), as an empty Ref
Ref optional_attr(Obj o, Obj name, Where where = Where::current());
Ref item(Obj o, Obj key, Where where = Where::current());
Ref item(Obj o, Py_ssize_t index, Where where = Where::current());
Ref slice_to(Obj o, Obj stop, Where where = Where::current());
Py_ssize_t length(Obj o, Where where = Where::current());
Ref iterate(Obj o, Where where = Where::current());
// The next item of an iterator, or an empty Ref when it is exhausted.
Ref next(Obj iterator, Where where = Where::current());

// `a, b = o`: exactly `n` values of an iterable into `values`, or ValueError.
void unpack(Obj o, Ref* values, Py_ssize_t n, Where where = Where::current());
template <std::size_t N>
std::array<Ref, N> unpack(Obj o, Where where = Where::current()) {
    std::array<Ref, N> values;
    unpack(o, values.data(), N, where);
    return values;
}

// Calls with positional arguments. The callee converts implicitly, which captures
// the caller's statement, so `call(f, a, b)` reports the line it stands on.
struct Callee {
    Callee(Obj f, Where w = Where::current()) : object(f.get()), where(w) {}
    Callee(const Ref& f, Where w = Where::current()) : object(f.get()), where(w) {}
    Callee(PyObject* f, Where w = Where::current()) : object(f), where(w) {}
    PyObject* object;
    Where where;
};

Ref call_array(Obj f, PyObject* const* args, std::size_t n, PyObject* kwnames, Where where);

template <class... Args>
Ref call_with(Where where, Obj f, const Args&... args) {
    PyObject* array[] = {nullptr, Obj(args).get()...};
    return call_array(f, array + 1, sizeof...(Args), nullptr, where);
}

// `call` evaluates the callee and the arguments in an order the compiler chooses: give it values.
template <class... Args>
Ref call(Callee f, const Args&... args) {
    return call_with(f.where, f.object, args...);
}

// A callable taken now and called later. In `Function(f)(args...)` C++ evaluates the callable before
// its arguments, as Python evaluates `f(args)`, so a look-up comes before the arguments it is called
// with; the call reports the statement that took the callable.
class Function {
public:
    explicit Function(Ref f, Where where = Where::current()) : f_(std::move(f)), where_(where) {}
    template <class... Args>
    Ref operator()(const Args&... args) const {
        return call_with(where_, f_, args...);
    }

private:
    Ref f_;
    Where where_;
};

}  // namespace kordo
