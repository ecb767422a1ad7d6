/*
 * Turns a session held in whole cents back into the session on doubles that a wheel's checkpoint
 * takes.
 */
#include "core/kernel.hpp"

#include "core/contract.hpp"

namespace kordo {

NativeSession in_doubles(const CentsPlan& plan, double base_unit, std::int64_t balance, std::int64_t mark, long level) {
    KORDO_EXPECTS(level >= 1 && level <= plan.levels + 1);
    // The level may be one past those played, so its stake is computed anew; the last value stops
    // at 5, as for level 7.
    return {base_unit,
            plan.initial_balance,
            plan.goal,
            plan.max_loss,
            money(mark),
            money(balance),
            round2(base_unit * units_at(level_bet_amounts, level)),
            level,
            std::min(level, 5L)};
}

}  // namespace kordo
