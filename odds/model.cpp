#include "odds/model.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <numeric>
#include <string>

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

// A step rounded by the balance, or outside the proven range, may land a cent or two beside the
// nearest cent of each amount: cents that the bounds of the balances leave room for.
constexpr std::int64_t rounding_slack = 8;

// The least and the most balance that a spin leaves, in cents: a stake paid at its level's
// threshold, and both payouts of a stake paid just below the goal line.
struct Span {
    std::int64_t lowest = std::numeric_limits<std::int64_t>::max(), highest = std::numeric_limits<std::int64_t>::min();
};

Span span_of(const CentsPlan& plan, int played) {
    Span span;
    for (int level = 1; level <= played; ++level) {
        const CentsLevel& planned = plan.level[static_cast<std::size_t>(level - 1)];
        span.lowest = std::min(span.lowest, planned.threshold - planned.stake);
        span.highest = std::max(span.highest, plan.goal_line - 1 - planned.stake + planned.corner + planned.street);
    }
    return span;
}

// An amount of cents as the session shows it: "-97.30".
std::string in_money(std::int64_t cents_at) {
    char text[32];
    const std::int64_t whole = cents_at / 100, part = cents_at % 100;
    std::snprintf(text, sizeof text, "%s%lld.%02lld", cents_at < 0 ? "-" : "",
                  static_cast<long long>(std::llabs(whole)), static_cast<long long>(std::llabs(part)));
    return text;
}

// A double as the interpreter's repr() writes it: the shortest text that reads back as it.
std::string shortest(double x) {
    char text[32];
    const std::to_chars_result written = std::to_chars(text, text + sizeof text, x);
    return {text, written.ptr};
}

// An amount of a start in cents, which every balance and mark of a session is: round(x, 2).
std::int64_t on_cents(double amount, const char* name) {
    const std::int64_t cents_at = cents(amount);
    if (money(cents_at) != amount) {
        throw InvalidStart{std::string("the ") + name + " " + shortest(amount) +
                           " is not a whole number of cents, as every balance of a session is"};
    }
    return cents_at;
}

// A state of the session in cents.
struct StartInCents {
    std::int64_t balance, mark, level;
};

// The start given, in cents, where it keeps what every state between two spins keeps; else
// InvalidStart. The mark begins at the initial balance and only rises, to the balance of a won
// spin at or above it, which resets the level to 1; so the balance never lies above the mark, at
// level 1 it is the mark, and above level 1 a lost stake took it below. A stake is paid only from
// the loss floor up, and a spin pays at most its level's two payouts, so the balances lie between
// the floor and the most one spin below the goal leaves. The goal, once reached, and a level
// that no balance below the goal plays (or that the table limit stops) end the session.
StartInCents start_in_cents(const CentsPlan& plan, int played, std::int64_t slack, const State& start) {
    const StartInCents at{on_cents(start.balance, "balance"), on_cents(start.high_water_mark, "high_water_mark"),
                          start.level};
    if (at.level < 1) throw InvalidStart{"the level must be at least 1"};
    if (at.mark < plan.start) {
        throw InvalidStart{"the high_water_mark " + in_money(at.mark) + " lies below the initial balance " +
                           in_money(plan.start) + ", and a session's never falls"};
    }
    if (at.balance > at.mark) {
        throw InvalidStart{"the balance " + in_money(at.balance) + " lies above the high_water_mark " +
                           in_money(at.mark) + ": a win that takes the balance there raises the mark to it"};
    }
    const Span span = span_of(plan, played);
    const std::int64_t floor = std::min(least_cents(plan.initial_balance - plan.max_loss), span.lowest);
    const std::int64_t ceiling = std::max(plan.start, span.highest) + slack;
    const bool own_start = at.balance == plan.start && at.mark == plan.start && at.level == 1;
    if (at.balance < floor && !own_start) {
        throw InvalidStart{"the balance " + in_money(at.balance) + " lies below the loss floor " + in_money(floor) +
                           ", which no stake takes a session's under"};
    }
    if (at.mark > ceiling) {
        throw InvalidStart{"the high_water_mark " + in_money(at.mark) + " lies above " + in_money(ceiling) +
                           ", the most that a spin below the goal leaves"};
    }
    if (at.level > played + 1) {
        throw InvalidStart{"the level lies beyond " + std::to_string(played + 1) +
                           ", where a session with these settings ends"};
    }
    if (at.level == 1 && at.balance != at.mark) {
        throw InvalidStart{"at level 1 the balance is the high_water_mark, as at the start and after every reset"};
    }
    if (at.level > 1 && at.mark >= plan.goal_line) {
        throw InvalidStart{
            "a high_water_mark at the goal ends the session at level 1, on the spin that raises it there"};
    }
    const std::int64_t lost = at.level > 1 ? plan.level[static_cast<std::size_t>(at.level - 2)].stake : 0;
    if (lost > 0 && at.balance == at.mark) {
        throw InvalidStart{"at level " + std::to_string(at.level) + " the balance lies below the high_water_mark, " +
                           "which the lost stake of level " + std::to_string(at.level - 1) + " took it under"};
    }
    return at;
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
    const std::int64_t slack = inexact ? rounding_slack : 0;
    const StartInCents from =
        settings.start ? start_in_cents(plan, played, slack, *settings.start) : StartInCents{plan.start, plan.start, 1};
    // the balances from a start off the plan's units lie on a finer grid through both its amounts
    model.start = from.mark;
    model.unit = std::gcd(model.unit, from.mark - from.balance);
    if (from.level > 1) model.resumed = Resumed{from.balance, static_cast<std::size_t>(from.level)};
    model.tentative_unit = !plan.proven && model.unit > 1;
    model.rounds_by_balance = inexact;
    model.proven = plan.proven;

    for (int level = 1; level <= played; ++level) {
        const CentsLevel& planned = plan.level[static_cast<std::size_t>(level - 1)];
        Level& modelled = model.levels.emplace_back();
        modelled.threshold = planned.threshold;
        modelled.stake = planned.stake / model.unit;
        modelled.corner = (planned.corner - planned.stake) / model.unit;
        modelled.street = (planned.street - planned.stake) / model.unit;
        modelled.both = (planned.corner + planned.street - planned.stake) / model.unit;
        modelled.stake_money = money(planned.stake);
        modelled.corner_money =
            (static_cast<double>(corner_return) * settings.base_unit) * units_at(level_amounts, level);
        modelled.street_money =
            (static_cast<double>(street_return) * settings.base_unit) * units_at(level_amounts, level);
        modelled.chances = chances(level);
        modelled.general = settings.general || !planned.exact;
    }
    const Span span = span_of(plan, played);
    const std::int64_t lowest = std::min(from.balance, span.lowest), highest = std::max(from.mark, span.highest);
    model.lowest = model.start - (floor_div(model.start - lowest + slack - 1, model.unit) + 1) * model.unit;
    model.highest = model.start + (floor_div(highest + slack - model.start, model.unit) + 1) * model.unit;
    return model;
}

}  // namespace kordo::odds
