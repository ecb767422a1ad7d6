// The published session simulator.
#pragma once

#include "frame/namespace.hpp"

namespace kordo {

// Why a session on `base_unit` would never end, or nullptr: a base unit not above 0 stakes nothing or
// wins by losing, and below 1/4096000 (core/rules.hpp) every stake rounds to 0.00 for too long.
const char* unplayable(Obj base_unit, Where where = Where::current());

// ValueError with that reason, where there is one.
void require_playable_base_unit(Obj base_unit, Where where = Where::current());

Ref Kordo_Simulator(const Namespace& ns, Obj base_unit, Obj initial_balance, Obj goal, Obj max_loss);

}  // namespace kordo
