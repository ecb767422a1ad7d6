// Python's exception handling where C++ code stands in for it: the exception being handled, as
// inside an `except` block; a clean-up on failure, as `except: ...; raise`; and a failure of one
// kind taken as an answer, as `try: ...; except kind: ...`.
#pragma once

#include "frame/object.hpp"

namespace kordo {

// The exception being handled for the life of this object, as inside an `except` block:
// an error raised meanwhile gets it as its context.
class Handling {
public:
    explicit Handling(Obj exception);
    ~Handling();
    Handling(const Handling&) = delete;
    Handling& operator=(const Handling&) = delete;

private:
    Ref outer_;
};

// Runs `cleanup` when `body` fails and raises the failure again, as `except: ...; raise`
// does; an error of `cleanup` replaces the failure, chained to it.
template <class Body, class Cleanup>
void on_failure(Body&& body, Cleanup&& cleanup) {
    try {
        body();
    } catch (const PyError&) {
        Ref failure = Ref::steal(PyErr_GetRaisedException());
        {
            Handling handling(failure);
            cleanup();
        }
        PyErr_SetRaisedException(failure.release());
        throw;
    }
}

// try: body(); return True
// except kind: return False
template <class Body>
bool unless_raises(PyObject* kind, Body&& body) {
    try {
        body();
        return true;
    } catch (const PyError&) {
        if (!PyErr_ExceptionMatches(kind)) throw;
        PyErr_Clear();
        return false;
    }
}

}  // namespace kordo
