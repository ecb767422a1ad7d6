// The native path: the simulator's sessions on the kernel (core/kernel.hpp), in whole cents or on
// doubles, run where the admission (admission.hpp) says they give exactly what the object path
// gives, with the interpreter's generator carried over and back.
#pragma once

#include <optional>

#include "strategy/native/run.hpp"

namespace kordo {

// One session natively: the answer, or nothing when the namespace or the settings leave the
// session to the object path. A session whose namespace changes at a checkpoint goes on by
// `hand_over`.
std::optional<bool> simulate_natively(const Namespace& ns, const Settings& settings, HandOver hand_over,
                                      Where where = Where::current());

// Runs natively, with the generator's state read once and written back once, up to
// `repetitions` sessions of the estimate: all of them, none when the namespace or the
// settings do not allow it, or fewer when a signal handler run between two spins changed
// the namespace (that session is finished by `hand_over` and counted). A failure inside
// a session is reported as the failure of `Kordo_Simulator` called at `where`.
Played estimate_natively(const Namespace& ns, const Settings& settings, long repetitions, HandOver hand_over,
                         Where where);

}  // namespace kordo
