// One session's money in whole cents, free of the interpreter: for each level that can be
// played, the stake, the corner and street payouts and the least balance at which the level
// is played; and the least balance that has reached the goal. Each value is checked, when
// the plan is made, to give exactly what the session's steps on doubles give.
//
// Why the integer steps are the double steps (u = 2**-53 bounds the relative error of one
// double operation; `round2` is the exact round(x, 2) of core/rounding.hpp):
// - Every balance is round2(x), which returns n / 100.0: the double nearest to c / 100 for an
//   integer c. So the plan holds c.
// - For |c| <= 2**50, c / 100 < 2**44 where doubles lie at most 2**-8 apart, so c -> fl(c/100)
//   is strictly increasing: `balance >= round(last_balance, 2)` is c >= m, and a comparison
//   with a fixed double x is c >= least_cents(x).
// - The stake st = fl(s / 100): fl(fl(c / 100) - st) lies within (2 + u) u (|c| + s) / 100
//   of (c - s) / 100, under a quarter cent for |c| + s <= 2**50, so round2 gives c - s.
// - A payout p (a double): fl(fl(c / 100) + p) lies within (u (2 |c| + 100 p) + u^2 |c|) / 100
//   of c / 100 + p. Where that is less than the distance from 100 p to the nearest half, round2
//   gives c + P for P the integer nearest to 100 p. A level is exact when that holds for every
//   balance the level pays on; payouts near a half cent make the rounding depend on c.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>

#include "core/contract.hpp"

namespace kordo {

// The balance of c cents as the session holds it, fl(c / 100), and back, for |c| < 2**51:
// money(29) == 0.29 (0.28999999999999998), and cents(0.29) == 29, though 0.29 * 100 is
// 28.999999999999996.
inline double money(std::int64_t cents) {
    KORDO_EXPECTS(cents > -(std::int64_t{1} << 51) && cents < (std::int64_t{1} << 51));
    return static_cast<double>(cents) / 100.0;
}
std::int64_t cents(double money);

// The least c whose balance reaches x: `balance >= x` is `c >= least_cents(x)`. For |x| < 2**45.
//
//   least_cents(0.1) == 10        the balance of 10 cents is the double 0.1 itself
//   least_cents(0.1 + 0.2) == 31  the sum is 0.30000000000000004, above the balance of 30 cents
//   least_cents(-0.005) == 0      -0.01 is below it, 0.0 is not
std::int64_t least_cents(double x);

struct CentsLevel {
    std::int64_t stake;      // taken off the balance before the draw
    std::int64_t corner;     // a corner in play adds this (the nearest cent where not exact)
    std::int64_t street;     // a street in play adds this (the nearest cent where not exact)
    std::int64_t threshold;  // the least balance at which the level is played
    bool exact;              // every balance the level pays on moves by exactly these cents
};

struct CentsPlan {
    static constexpr int max_levels = 63;

    double initial_balance, goal, max_loss;    // rounded as the session rounds them
    std::int64_t start;                        // the rounded initial balance
    std::int64_t goal_line;                    // the least balance that has reached the goal
    bool proven;                               // every balance of the session lies within 2**50 cents
    int levels;                                // levels 1 to `levels` are played below the goal line
    std::array<CentsLevel, max_levels> level;  // level[L - 1]
};

// The largest magnitude of a setting that the plan takes, as the native path and kordo_odds admit
// them.
inline constexpr double largest_setting = 0x1p40;

// For finite settings with base_unit > 0 and every magnitude at most largest_setting, as the native
// path admits them. Outside the proven range no level is exact; the stakes and thresholds
// still describe the session.
//
//   plan_cents(1, 100, 10, 50): start 10000, goal_line 11000, five levels played (level 6's
//   threshold would lie above the goal line); level 1 stakes 200, pays 900 on a corner and
//   1200 on a street, and is played from 5200 (the loss floor 50 plus its stake); every level
//   exact. plan_cents(0.125, 500, 100, 250): level 1's corner pays 112.5 cents, which the
//   balance rounds either way: not exact.
CentsPlan plan_cents(double base_unit, double initial_balance, double goal, double max_loss);

}  // namespace kordo
