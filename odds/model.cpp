#include "odds/model.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numeric>

#include "core/cents.hpp"
#include "core/contract.hpp"
#include "core/rounding.hpp"
#include "core/rules.hpp"

namespace kordo::odds {
namespace {

struct Counts {
    int corner, street, both, lose;
    constexpr bool operator==(const Counts&) const = default;
};

template <std::size_t W>
constexpr bool covers(const int (&rows)[5][W], int k, int number) {
    for (int position = 0; position < k; ++position) {
        for (int n : rows[position]) {
            if (n == number) return true;
        }
    }
    return false;
}

// How many of the numbers 0 to 36 win a corner only, a street only, both or neither with the
// first k positions of a layout in play.
constexpr Counts counts(const Layout& layout, int k) {
    Counts c{};
    for (int number = 0; number <= 36; ++number) {
        bool corner = covers(layout.winning_corners, k, number);
        bool street = covers(layout.winning_streets, k, number);
        (corner && street ? c.both : corner ? c.corner : street ? c.street : c.lose) += 1;
    }
    return c;
}

constexpr bool layouts_alike() {
    for (int k = 1; k <= 5; ++k) {
        if (counts(layout_1, k) != counts(layout_2, k)) return false;
    }
    return true;
}
// So the live session's change of layout at every reset leaves every chance as it is.
static_assert(layouts_alike());

Chances chances(int level) {
    Counts c = counts(layout_1, std::min(level, 5));
    return {c.corner / 37.0, c.street / 37.0, c.both / 37.0, c.lose / 37.0};
}

// The first level whose tenth of the stake, rounded, exceeds the table limit, or none.
int stopped_level(const CentsPlan& plan, double table_limit) {
    for (int level = 1; level <= plan.levels; ++level) {
        double tenth = round2(money(plan.level[static_cast<std::size_t>(level - 1)].stake) / 10.0);
        if (!(tenth <= table_limit)) return level;
    }
    return 0;
}

}  // namespace

Model model_of(const Settings& settings, bool in_cents) {
    KORDO_EXPECTS(!below_smallest_base_unit(settings.base_unit) && settings.base_unit <= largest_setting);
    KORDO_EXPECTS(std::fabs(settings.initial_balance) <= largest_setting);
    KORDO_EXPECTS(std::fabs(settings.goal) <= largest_setting && std::fabs(settings.max_loss) <= largest_setting);
    const CentsPlan plan = plan_cents(settings.base_unit, settings.initial_balance, settings.goal, settings.max_loss);
    int played = plan.levels;
    Model model{};
    if (settings.rules == Rules::live && settings.table_limit) {
        if (int stopped = stopped_level(plan, *settings.table_limit)) {
            played = stopped - 1;
            model.table_stop = plan.level[static_cast<std::size_t>(stopped - 1)].threshold;
        }
    }
    model.start = plan.start;
    model.goal_line = plan.goal_line;

    bool inexact = false;
    std::int64_t unit = 0;
    for (int level = 1; level <= played; ++level) {
        const CentsLevel& planned = plan.level[static_cast<std::size_t>(level - 1)];
        inexact |= !planned.exact;
        unit = std::gcd(unit, std::gcd(planned.stake, std::gcd(planned.corner, planned.street)));
    }
    // A payout near a half cent rounds either way, by the balance: any cent can be reached.
    // Beyond the proven range nothing is known, but the nearest cents of the amounts make a
    // unit worth trying.
    model.unit = in_cents || (inexact && plan.proven) || unit == 0 ? 1 : unit;
    model.tentative_unit = !plan.proven && model.unit > 1;
    model.rounds_by_balance = inexact;
    model.proven = plan.proven;

    std::int64_t lowest = plan.start, highest = plan.start;
    for (int level = 1; level <= played; ++level) {
        const CentsLevel& planned = plan.level[static_cast<std::size_t>(level - 1)];
        Level& modelled = model.levels.emplace_back();
        modelled.threshold = planned.threshold;
        modelled.stake = planned.stake / model.unit;
        modelled.corner = (planned.corner - planned.stake) / model.unit;
        modelled.street = (planned.street - planned.stake) / model.unit;
        modelled.both = (planned.corner + planned.street - planned.stake) / model.unit;
        modelled.stake_money = money(planned.stake);
        modelled.corner_money = (static_cast<double>(corner_return) * settings.base_unit) * units_at(level_amounts, level);
        modelled.street_money = (static_cast<double>(street_return) * settings.base_unit) * units_at(level_amounts, level);
        modelled.chances = chances(level);
        modelled.general = settings.general || !planned.exact;
        lowest = std::min(lowest, planned.threshold - planned.stake);
        highest = std::max(highest, plan.goal_line - 1 - planned.stake + planned.corner + planned.street);
    }
    // a step rounded by the balance, or outside the proven range, may land a cent or two beside
    // the nearest cent of each amount
    const std::int64_t slack = inexact ? 8 : 0;
    model.lowest = plan.start - (floor_div(plan.start - lowest + slack - 1, model.unit) + 1) * model.unit;
    model.highest = plan.start + (floor_div(highest + slack - plan.start, model.unit) + 1) * model.unit;
    return model;
}

}  // namespace kordo::odds
