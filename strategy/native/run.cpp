#include "strategy/native/run.hpp"

namespace kordo {
namespace {

// A thread waiting for the interpreter's lock asks for it only once a whole switch interval has
// passed in which no thread took it, and a release does not hand it over before it asks: released
// and taken back more often than that, the lock would never reach it. Checkpoints come every two
// intervals, since the waiter's own timer runs late by the system's timer slack; that also bounds
// how late Ctrl+C is seen.
std::chrono::steady_clock::duration checkpoint_spacing(Where where) {
    double seconds = 0.005;  // the interpreter's own default, should sys have lost the function
    if (PyObject* getswitchinterval = PySys_GetObject("getswitchinterval")) {
        Ref interval = call_with(where, getswitchinterval);
        seconds = PyFloat_AsDouble(interval.get());
        if (seconds == -1.0 && PyErr_Occurred()) fail(where);
    }
    auto spacing = std::chrono::duration<double>(2 * seconds);
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(spacing);
}

}  // namespace

NativeRun::NativeRun(const Namespace& ns, const Settings& settings, Runs runs, PyObject* generator, HandOver finish)
    : ns_(ns), settings_(settings), runs_(runs), generator_(Ref::borrow(generator)), finish_(finish) {}

void NativeRun::space_checkpoints_from_now(Where where) {
    next_checkpoint_ = std::chrono::steady_clock::now() + checkpoint_spacing(where);
}

bool NativeRun::checkpoint(Where where) {
    Py_BEGIN_ALLOW_THREADS Py_END_ALLOW_THREADS if (PyErr_CheckSignals() < 0) fail(where);
    // asked anew every time, so that a host that changes the interval is followed
    next_checkpoint_ = std::chrono::steady_clock::now() + checkpoint_spacing(where);
    handed_over_ = pristine_generator(ns_, runs_) != generator();
    return !handed_over_;
}

}  // namespace kordo
