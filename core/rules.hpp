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

// Base units below 1/2400 make sessions that never end in practice: level 1's stake (2 units) and
// both its payouts (9 and 12 units) are then under half a cent, which round(x, 2) drops, so level 1
// moves no balance and every win there resets; the session moves only after losses enough in a row
// to reach a level whose amounts reach a cent (with 1e-9, some 20). 12 / 2400 is half a cent. A base
// unit b is below where `2400 * b < 1`, multiplied as the interpreter multiplies it.
inline constexpr long smallest_base_unit_divisor = 2400;

constexpr bool below_smallest_base_unit(double base_unit) {
    return static_cast<double>(smallest_base_unit_divisor) * base_unit < 1.0;
}

}  // namespace kordo
