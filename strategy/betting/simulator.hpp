// The published session simulator.
#pragma once

#include "frame/namespace.hpp"

namespace kordo {

// ValueError "base_unit must be greater than 0" unless `base_unit > 0` holds: a stake of nothing
// never reaches either limit, so the session would never end.
void require_positive_base_unit(Obj base_unit, Where where = Where::current());

Ref Kordo_Simulator(const Namespace& ns, Obj base_unit, Obj initial_balance, Obj goal, Obj max_loss);

}  // namespace kordo
