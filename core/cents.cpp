#include "core/cents.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/rounding.hpp"
#include "core/rules.hpp"

namespace kordo {
namespace {

constexpr std::int64_t proven_cents = std::int64_t{1} << 50;

struct Payout {
    std::int64_t cents;  // the integer nearest to 100 * p
    bool exact;          // every balance within `reach` cents of zero moves by exactly that
};

// See the header: exact when u (2 reach + 100 p) + u^2 reach stays below the distance from 100 p
// to the nearest half. The bound taken is twice that, plus 2u, which also covers its own rounding.
Payout payout(double p, std::int64_t reach) {
    double hundred_p = 100.0 * p;
    double error = std::fma(100.0, p, -hundred_p);  // 100 p is exactly hundred_p + error
    double nearest = std::nearbyint(hundred_p);
    double off = (hundred_p - nearest) + error;  // the first difference is exact (Sterbenz)
    double margin = 0.5 - std::fabs(off) * (1 + 0x1p-52);
    double slip = 0x1p-52 * (2.0 * static_cast<double>(reach) + hundred_p + 1.0);
    return {static_cast<std::int64_t>(nearest), slip < margin};
}

}  // namespace

std::int64_t cents(double money) {
    KORDO_EXPECTS(std::fabs(money) * 100.0 < 0x1p51);
    return std::llround(money * 100.0);
}

std::int64_t least_cents(double x) {
    KORDO_EXPECTS(std::fabs(x) < 0x1p45);
    // within a cent or two of the answer; the comparisons on doubles settle it
    auto c = static_cast<std::int64_t>(std::ceil(x * 100.0));
    while (money(c - 1) >= x) --c;
    while (money(c) < x) ++c;
    return c;
}

CentsPlan plan_cents(double base_unit, double initial_balance, double goal, double max_loss) {
    KORDO_EXPECTS(base_unit > 0 && base_unit <= largest_setting);
    KORDO_EXPECTS(std::fabs(initial_balance) <= largest_setting);
    KORDO_EXPECTS(std::fabs(goal) <= largest_setting);
    KORDO_EXPECTS(std::fabs(max_loss) <= largest_setting);
    CentsPlan plan{};
    // initial_balance, then max_loss, then goal, as the session rounds them
    plan.initial_balance = round2(initial_balance);
    plan.max_loss = round2(max_loss);
    plan.goal = round2(goal);
    plan.start = cents(plan.initial_balance);
    plan.goal_line = least_cents(plan.initial_balance + plan.goal);
    const double loss_floor = plan.initial_balance - plan.max_loss;

    std::int64_t widest = std::abs(plan.start);  // the largest balance, in magnitude
    bool stakes_exact = true;
    int level = 1;
    for (; level <= CentsPlan::max_levels; ++level) {
        double stake = round2(round2(base_unit * units_at(level_bet_amounts, level)));
        // goal line and loss floor lie within 2**41 of each other: no balance pays such a stake
        if (!(stake <= 0x1p42)) break;
        CentsLevel& planned = plan.level[static_cast<std::size_t>(level - 1)];
        planned.stake = cents(stake);
        planned.threshold = least_cents(loss_floor + stake);
        if (planned.threshold >= plan.goal_line) break;
        if (money(planned.stake) != stake) stakes_exact = false;  // cannot happen below 2**45

        const std::int64_t before = std::max(std::abs(planned.threshold), std::abs(plan.goal_line - 1));
        if (before + planned.stake > proven_cents) stakes_exact = false;
        const std::int64_t low = planned.threshold - planned.stake;  // after the stake
        const std::int64_t high = plan.goal_line - 1 - planned.stake;
        const double position = units_at(level_amounts, level);
        Payout corner = payout((static_cast<double>(corner_return) * base_unit) * position,
                               std::max(std::abs(low), std::abs(high)));
        // the street is paid on the balance after the stake, or after the stake and the corner
        Payout street = payout((static_cast<double>(street_return) * base_unit) * position,
                               std::max(std::abs(low), std::abs(high + corner.cents)));
        planned.corner = corner.cents;
        planned.street = street.cents;
        planned.exact = corner.exact && street.exact;
        widest = std::max({widest, before, std::abs(low), std::abs(high + corner.cents + street.cents + 1)});
    }
    plan.levels = level - 1;
    plan.proven = stakes_exact && widest <= proven_cents && level <= CentsPlan::max_levels;
    for (int played = 0; played < plan.levels; ++played) {
        plan.level[static_cast<std::size_t>(played)].exact &= plan.proven;
    }
    return plan;
}

}  // namespace kordo
