// The rules of the Kordo system as plain numbers, free of the interpreter: the two bet layouts, the
// level tables and what a winning position returns. The object path, the native kernel and live
// play all read them here.
#pragma once

#include "core/contract.hpp"

namespace kordo {

struct Layout {
    int corners[5];             // corner identifiers: the lowest of its numbers
    int winning_corners[5][4];  // n, n + 1, n + 3, n + 4
    int streets[5];             // street ordinals 1 to 12
    int winning_streets[5][3];  // 3s - 2, 3s - 1, 3s
};

// Layout 1 runs up the table from the low numbers, layout 2 down from the high ones.
inline constexpr Layout layout_1{
    {1, 8, 13, 20, 25},
    {{1, 2, 4, 5}, {8, 9, 11, 12}, {13, 14, 16, 17}, {20, 21, 23, 24}, {25, 26, 28, 29}},
    {2, 4, 6, 8, 10},
    {{4, 5, 6}, {10, 11, 12}, {16, 17, 18}, {22, 23, 24}, {28, 29, 30}},
};

inline constexpr Layout layout_2{
    {31, 26, 19, 14, 7},
    {{31, 32, 34, 35}, {26, 27, 29, 30}, {19, 20, 22, 23}, {14, 15, 17, 18}, {7, 8, 10, 11}},
    {12, 10, 8, 6, 4},
    {{34, 35, 36}, {28, 29, 30}, {22, 23, 24}, {16, 17, 18}, {10, 11, 12}},
};

// A level table, in base units: its values for levels 1 to 5, and from level 6 on
// `factor * 2 ** (level - offset)`, written `2 ** (level - offset)` where the factor is 1.
struct LevelTable {
    long first[5];
    long factor;
    long offset;
};

// The stake of each corner and street in play, and the spin's total: from level 6 on the
// position stake doubles at every level.
inline constexpr LevelTable level_amounts{{1, 1, 2, 4, 4}, 1, 3};
inline constexpr LevelTable level_bet_amounts{{2, 4, 12, 32, 40}, 40, 5};
inline constexpr long first_doubling_level = 6;

// A table's value at an int level from 1 on, as a double: exact, a small int times a power of two;
// for a level whose power of two is a long long (up to 65 for level_amounts, 67 for
// level_bet_amounts). units_at(level_bet_amounts, 7) == 160, 40 * 2 ** (7 - 5).
constexpr double units_at(const LevelTable& table, long level) {
    KORDO_EXPECTS(level >= 1 && level - table.offset < 63);
    if (level < first_doubling_level) return static_cast<double>(table.first[level - 1]);
    return static_cast<double>(table.factor) * static_cast<double>(1LL << (level - table.offset));
}

// The first stake of a session, in base units: level 1's total.
inline constexpr long first_stake = 2;

// What a winning position returns, its stake included: 8 to 1 on a corner, 11 to 1 on a street.
inline constexpr long corner_return = 9;
inline constexpr long street_return = 12;

// Below 1/4096000 a session never ends in practice. While stakes round to 0.00 a win resets to
// level 1, so the session moves only after losses in a row up to a level that stakes a cent. With a
// loss at level l a chance of q(l) = (37 - 5 min(l, 5)) / 37, the spins to first reach level L are
// E(1) = 0, E(l + 1) = (E(l) + 1) / q(l): E(9) = 1.64e3, E(14) = 4.6e5, E(15) = 1.41e6. An estimate's
// 1000 sessions must each get there, so past E(L) = 10**6 (some 10**9 spins) is refused: where level
// 14's stake, 20480 units, is under half a cent, `4096000 * b < 1` as the interpreter multiplies.
inline constexpr long smallest_base_unit_divisor = 4096000;

// Why, in a player's words, after the name of the base unit.
inline constexpr const char* smallest_base_unit_reason =
    "must be at least 1/4096000: below that, every stake rounds to 0.00 until 14 losses in a row, over a million "
    "spins on average, so a session would not end";

constexpr bool below_smallest_base_unit(double base_unit) {
    return static_cast<double>(smallest_base_unit_divisor) * base_unit < 1.0;
}

}  // namespace kordo
