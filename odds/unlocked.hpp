// The interpreter's lock released while a solve works, with pending signals' handlers run now and
// then where this thread may run them.
#pragma once

#include <Python.h>

#include <chrono>

#if PY_VERSION_HEX >= 0x030D0000
// Still exported, though declared among the interpreter's internals since 3.13.
extern "C" PyAPI_FUNC(int) _PyOS_IsMainThread(void);
#endif

namespace kordo::odds {

// Often enough for a prompt Ctrl+C; rarely enough that a thread running Python code meanwhile,
// whose switch interval each look waits out, costs a solve nothing to speak of.
constexpr auto signal_interval = std::chrono::milliseconds(100);

// The interpreter's lock, released for as long as this lives. Only the main thread of the main
// interpreter runs signal handlers, so only there is the lock taken back, for a moment, to run
// pending ones, and no more often than every signal_interval.
class Unlocked {
public:
    using Clock = std::chrono::steady_clock;

    Unlocked() : handles_signals_(_PyOS_IsMainThread()), thread_(PyEval_SaveThread()), looked_(Clock::now()) {}
    ~Unlocked() { PyEval_RestoreThread(thread_); }
    Unlocked(const Unlocked&) = delete;
    Unlocked& operator=(const Unlocked&) = delete;

    bool handles_signals() const { return handles_signals_; }
    Clock::time_point next_look() const { return looked_ + signal_interval; }

    // Whether a pending signal's handler raised, its exception then set.
    bool signal_raised() {
        if (!handles_signals_ || Clock::now() < next_look()) return false;
        PyEval_RestoreThread(thread_);
        const bool raised = PyErr_CheckSignals() < 0;
        thread_ = PyEval_SaveThread();
        looked_ = Clock::now();
        return raised;
    }

private:
    bool handles_signals_;
    PyThreadState* thread_;
    Clock::time_point looked_;
};

}  // namespace kordo::odds
