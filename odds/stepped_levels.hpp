// The levels stepped row by row: where a level's payouts round by the balance (or its chains are
// too wide to factor), every state's moves are taken as the simulator steps them, and the visits
// found by sweeping the rows.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <vector>

#include "odds/masses.hpp"
#include "odds/model.hpp"

namespace kordo::odds {

// A state of a stepped level: its depth, its moves' depths, and the rows they land on.
struct Row {
    static constexpr std::int32_t leaves = -1, ends = -2;  // above the mark; below the floor's reach

    std::int64_t depth;
    std::int64_t loss;                   // depth at the next level
    std::array<std::int64_t, 3> to;      // depths after a corner, a street, both
    std::array<std::int32_t, 3> target;  // the rows there, or leaves or ends
    double source, visits, left, stay;
};

class SteppedLevels {
public:
    explicit SteppedLevels(const Model& model) : model_(model) {}

    // The excursion's masses entering `level` below `mark`, at depths down to `deepest`, solved:
    // what the level's losses pass on to the next, its wins that leave the mark, and its ends.
    Landing solve(const Level& level, std::int64_t mark, std::int64_t deepest, Excursion& excursion, Tally& tally);

private:
    Landing gather_rows(const Level& level, std::int64_t mark, std::int64_t deepest, Depths& entering);
    void visit_rows(const Level& level);
    // What depth_of gives for a balance between two units of a unit only being tried.
    static constexpr std::int64_t between_units = std::numeric_limits<std::int64_t>::min();

    // A balance's depth below the mark. The unit is a cent wherever a payout rounds by the
    // balance, else the plan has proven every step to move by whole units, or the unit is only
    // being tried. Inline and without an optional, for it is asked four times a row.
    std::int64_t depth_of(std::int64_t mark, std::int64_t balance) const {
        if (balance >= model_.lowest && balance <= model_.highest && (mark - balance) % model_.unit == 0) {
            return (mark - balance) / model_.unit;
        }
        return off_the_units(balance);
    }
    std::int64_t off_the_units(std::int64_t balance) const;

    const Model& model_;
    std::vector<Row> rows_;
    std::vector<std::int32_t> index_;  // the row at each depth, or -1
};

}  // namespace kordo::odds
