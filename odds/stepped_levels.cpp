#include "odds/stepped_levels.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "core/cents.hpp"
#include "core/rounding.hpp"

namespace kordo::odds {
namespace {

// A stepped level's sweeps stop once no row has more unvisited mass than this.
constexpr double unswept = 0x1p-70;
constexpr int most_sweeps = 4000;

// A spin's balances from one balance: for a general level on doubles, as the simulator steps
// them; else by the plan's whole cents.
struct Step {
    std::int64_t after, corner, street, both;  // cents: after the stake; then after each kind of win
};

Step step(const Level& level, std::int64_t balance, std::int64_t unit) {
    if (!level.general) {
        const std::int64_t after = balance - level.stake * unit;
        return {after, balance + level.corner * unit, balance + level.street * unit, balance + level.both * unit};
    }
    double after = round2(money(balance) - level.stake_money);
    double corner = round2(after + level.corner_money);
    double street = round2(after + level.street_money);
    double both = round2(corner + level.street_money);
    return {cents(after), cents(corner), cents(street), cents(both)};
}

// The chances of a corner only, a street only and both, in the order of Row::to.
std::array<double, 3> win_chances(const Level& level) {
    return {level.chances.corner, level.chances.street, level.chances.both};
}

}  // namespace

Landing SteppedLevels::solve(const Level& level, std::int64_t mark, std::int64_t deepest, Excursion& excursion,
                             Tally& tally) {
    if (deepest < 0) return Landing::on_units;
    if (gather_rows(level, mark, deepest, excursion.level) == Landing::between_units) return Landing::between_units;
    visit_rows(level);
    // the residual, recomputed from the visits: source + inflow - outflow of each row
    for (Row& row : rows_) row.left = row.source - (1.0 - row.stay) * row.visits;
    const std::array<double, 3> chance = win_chances(level);
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const Row& row = rows_[i];
        for (std::size_t win = 0; win < 3; ++win) {
            if (row.target[win] >= 0 && at(row.target[win]) != i)
                rows_[at(row.target[win])].left += chance[win] * row.visits;
        }
    }
    for (const Row& row : rows_) {
        ++tally.rows;
        tally.visits += row.visits;
        tally.residual += std::fabs(row.left);
        excursion.next.add(row.loss, level.chances.lose * row.visits);
        for (std::size_t win = 0; win < 3; ++win) {
            if (row.target[win] == Row::leaves) excursion.exits.add(-row.to[win], chance[win] * row.visits);
            if (row.target[win] == Row::ends) excursion.level.add(row.to[win], chance[win] * row.visits);
        }
        index_[at(row.depth)] = -1;
    }
    return Landing::on_units;
}

// A balance beyond the session's, or between two of the model's units.
std::int64_t SteppedLevels::off_the_units(std::int64_t balance) const {
    if (balance < model_.lowest || balance > model_.highest) throw std::logic_error("a balance beyond the session's");
    if (model_.tentative_unit) return between_units;
    throw std::logic_error("a balance between the model's units");
}

// The rows reached from those fed, each with its moves (on the simulator's own rounding where
// the level is general), in order of depth, deepest first.
Landing SteppedLevels::gather_rows(const Level& level, std::int64_t mark, std::int64_t deepest, Depths& entering) {
    if (index_.size() < at(deepest + 1)) index_.resize(at(deepest + 1), -1);
    rows_.clear();
    auto add = [&](std::int64_t depth, double source) {
        index_[at(depth)] = static_cast<std::int32_t>(rows_.size());
        rows_.push_back({depth, 0, {}, {}, source, 0, 0, 0});
    };
    entering.each(
        [&](std::int64_t depth, double source) {
            if (depth <= deepest) add(depth, source);
        },
        0);
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const Step spin = step(level, mark - rows_[i].depth * model_.unit, model_.unit);
        std::array<std::int64_t, 4> depths{};  // after a corner, a street, both, and the stake alone
        const std::array<std::int64_t, 4> balances{spin.corner, spin.street, spin.both, spin.after};
        for (std::size_t k = 0; k < balances.size(); ++k) {
            depths[k] = depth_of(mark, balances[k]);
            if (depths[k] == between_units) return Landing::between_units;
        }
        rows_[i].loss = depths[3];
        rows_[i].to = {depths[0], depths[1], depths[2]};
        for (std::size_t k = 0; k < 3; ++k) {
            const std::int64_t to = depths[k];
            if (to > 0 && to <= deepest && index_[at(to)] < 0) add(to, 0.0);  // may move rows_
        }
    }
    std::sort(rows_.begin(), rows_.end(), [](const Row& a, const Row& b) { return a.depth > b.depth; });
    for (std::size_t i = 0; i < rows_.size(); ++i) index_[at(rows_[i].depth)] = static_cast<std::int32_t>(i);
    const std::array<double, 3> chance = win_chances(level);
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        Row& row = rows_[i];
        for (std::size_t win = 0; win < 3; ++win) {
            row.target[win] = row.to[win] <= 0        ? Row::leaves
                              : row.to[win] > deepest ? Row::ends
                                                      : index_[at(row.to[win])];
            if (row.target[win] >= 0 && at(row.target[win]) == i) row.stay += chance[win];
        }
    }
    return Landing::on_units;
}

// The rows' visits: in one pass where every move is shallower; else by sweeps that push each
// row's unvisited mass on, deepest first, until what is left is negligible.
void SteppedLevels::visit_rows(const Level& level) {
    const std::array<double, 3> chance = win_chances(level);
    bool deeper = false;
    for (Row& row : rows_) {
        row.left = row.source;
        for (std::int32_t to : row.target) deeper |= to >= 0 && rows_[at(to)].depth > row.depth;
    }
    auto push = [&](std::size_t i, double visits) {
        for (std::size_t win = 0; win < 3; ++win) {
            const std::int32_t to = rows_[i].target[win];
            if (to >= 0 && at(to) != i) rows_[at(to)].left += chance[win] * visits;
        }
    };
    for (int sweep = 0; sweep < most_sweeps; ++sweep) {
        bool moved = false;
        for (std::size_t i = 0; i < rows_.size(); ++i) {
            Row& row = rows_[i];
            if (!(row.left > (deeper ? unswept : 0.0))) continue;
            const double visits = row.left / (1.0 - row.stay);
            row.visits += visits;
            row.left = 0;
            push(i, visits);
            moved = true;
        }
        if (!moved || !deeper) break;
    }
}

}  // namespace kordo::odds
