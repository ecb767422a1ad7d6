// The random generator's state carried to and from the kernel's twister: straight
// through the generator's memory where the import proved its layout, else through its own
// getstate and setstate.
//
// The modules use the interpreter's public C API only, but for this: the memory of a
// `_random.Random` object is CPython 3.12's own, relied on only once the import has proven it
// (proven_layout) and with the public methods as the fallback. It exists for 3.12 only; for a
// later interpreter, prove its layout anew or keep the fallback.
#pragma once

#include "core/twister.hpp"
#include "frame/object.hpp"

namespace kordo {

struct StateTransfer {
    PyObject* getstate;
    PyObject* setstate;
    bool in_memory;

    void read(PyObject* generator, TwisterState& twister, Where where = Where::current()) const;
    void write(const TwisterState& twister, PyObject* generator, Where where = Where::current()) const;
};

// Whether the memory of `cls`'s instances, whose C type is `generator`, is proven to be laid out
// as the kernel reads it: the C type has the size of that layout, and on a fresh instance what
// `setstate` sets is where the layout says, and what is written there is what `getstate` gives.
bool proven_layout(PyTypeObject* generator, PyTypeObject* cls, PyObject* getstate, PyObject* setstate);

}  // namespace kordo
