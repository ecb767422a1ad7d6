// The probability estimate over 1000 simulated sessions, and the base-unit search.
#pragma once

#include "frame/namespace.hpp"

namespace kordo {

Ref Kordo_Percentage(const Namespace& ns, Obj base_unit, Obj initial_balance, Obj goal, Obj max_loss);
Ref Kordo_Optimal_Base_Unit(const Namespace& ns, Obj casino, Obj table, Obj currency, Obj initial_balance, Obj goal,
                            Obj max_loss);

}  // namespace kordo
