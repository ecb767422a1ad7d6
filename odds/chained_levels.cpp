#include "odds/chained_levels.hpp"

#include <algorithm>
#include <array>
#include <numeric>
#include <utility>

namespace kordo::odds {
namespace {

// Masses below this, for an excursion fed one visit, are not carried on: what they would
// have moved stays in the residual.
constexpr double negligible = 0x1p-110;

// Above this product of its bands, a chain's factors cost more than sweeping its rows.
constexpr std::int64_t widest_factored = 64;

// The product taken without overflowing: the moves of a wide span can be billions of rows.
bool factored(const Shape& shape) {
    return shape.deeper() == 0 || shape.shallower() <= widest_factored / shape.deeper();
}

}  // namespace

ChainedLevels::ChainedLevels(const Model& model) : model_(model) {
    for (const Level& level : model.levels) {
        const std::int64_t spacing = std::gcd(level.corner, std::gcd(level.street, level.both));
        spacing_.push_back(spacing);
        fed_residues_.emplace_back();
        std::array<Move, 3> wins{};
        if (spacing > 0 && !level.general) {
            wins = {{{-level.corner / spacing, level.chances.corner},
                     {-level.street / spacing, level.chances.street},
                     {-level.both / spacing, level.chances.both}}};
        }
        auto known = std::find(shapes_.begin(), shapes_.end(), wins);
        shape_of_.push_back(static_cast<std::size_t>(known - shapes_.begin()));
        if (known == shapes_.end()) shapes_.emplace_back(wins);
        // rounding can make the moves' divisor small beside the moves: a wide band
        const Shape& shape = shapes_[shape_of_.back()];
        chained_.push_back(!level.general && (spacing == 0 || factored(shape)));
        any_stepped_ |= !chained_.back();
    }
}

void ChainedLevels::solve(std::size_t level, std::int64_t deepest, Excursion& excursion, Tally& tally) {
    if (deepest < 0) return;
    const Level& played = model_.levels[level];
    const Chances& chances = played.chances;
    const std::array<std::pair<std::int64_t, double>, 3> wins{
        {{played.corner, chances.corner}, {played.street, chances.street}, {played.both, chances.both}}};
    Depths& entering = excursion.level;
    if (entering.seen(0)) {
        // at the mark itself, reached only over stakes of nothing: a win that loses nothing resets
        const double visits = entering.mass(0);
        ++tally.rows;
        tally.visits += visits;
        excursion.next.add(played.stake, chances.lose * visits);
        for (auto [move, chance] : wins) {
            if (move >= 0) {
                excursion.exits.add(move, chance * visits);
            } else {
                entering.add(-move, chance * visits);
            }
        }
    }
    const std::int64_t spacing = spacing_[level];
    if (spacing > 0) {
        // the deepest mark's excursion, solved first, feeds every chain that any mark feeds, where
        // below the mark the moves do not depend on the balance itself
        std::vector<std::int64_t>& fed = fed_residues_[level];
        if (probed_ && !model_.rounds_by_balance) {
            for (std::int64_t residue : fed) solve_chain(level, residue, deepest, excursion, tally);
            return;
        }
        for (std::int64_t residue = 1; residue <= spacing; ++residue) {
            if (solve_chain(level, residue, deepest, excursion, tally) && !probed_) fed.push_back(residue);
        }
        return;
    }
    // no win moves the balance: each state only waits for a loss
    const double stay = chances.corner + chances.street + chances.both;
    entering.each(
        [&](std::int64_t depth, double source) {
            if (depth > deepest) return;
            const double visits = source / (1.0 - stay);
            ++tally.rows;
            tally.visits += visits;
            tally.residual += std::fabs(source + stay * visits - visits);
            excursion.next.add(depth + played.stake, chances.lose * visits);
        },
        1);
}

// The chain of the depths residue, residue + spacing, ... down to `deepest`; false where none of
// them is fed.
bool ChainedLevels::solve_chain(std::size_t level, std::int64_t residue, std::int64_t deepest, Excursion& excursion,
                                Tally& tally) {
    const std::int64_t spacing = spacing_[level];
    const Depths& entering = excursion.level;
    const std::int64_t shallowest = std::max(entering.first(), residue),
                       deepest_fed = std::min(entering.last(), deepest);
    if (deepest_fed < shallowest) return false;
    Shape& shape = shapes_[shape_of_[level]];
    // rows deeper than the deepest fed one are reached only where wins move deeper
    const std::int64_t from = (shallowest - residue + spacing - 1) / spacing,
                       to = (deepest_fed - residue) / spacing + 1;
    const std::int64_t most = shape.cyclic() ? (deepest - residue) / spacing + 1 : to;
    if (source_.size() < at(most + shape.shallower())) {
        source_.resize(at(2 * most + shape.shallower()));
        visits_.resize(source_.size());
        fed_.resize(source_.size());
    }
    // the chain's rows copied in one pass, with those fed: the first, the last, the last whose
    // mass is not negligible
    double* source = source_.data();
    unsigned char* fed = fed_.data();
    std::fill(source, source + from, 0.0);
    std::fill(fed, fed + from, 0);
    const double* mass = entering.masses() + residue;
    const unsigned char* seen = entering.seen_flags() + residue;
    std::int64_t first = -1, last = -1, carried = -1;
    for (std::int64_t row = from; row < to; ++row) {
        source[row] = mass[row * spacing];
        fed[row] = seen[row * spacing];
        if (fed[row]) {
            if (first < 0) first = row;
            last = row;
        }
        if (source[row] > negligible) carried = row;
    }
    if (first < 0) return false;
    const std::int64_t rows = shape.cyclic() ? most : last + 1, last_carried = std::max(first, carried);
    if (rows > to) {
        std::fill(source + to, source + rows, 0.0);
        std::fill(fed + to, fed + rows, 0);
    }
    const std::int64_t solved = shape.visits(source_.data(), visits_.data(), rows, first, last_carried, negligible);
    shape.reach(fed_.data(), rows);
    pass_on(level, residue, rows, solved, excursion, tally);
    return true;
}

// What the reached rows of a solved chain pass on: losses to the next level, wins that leave
// the mark or end the session; and their residual.
void ChainedLevels::pass_on(std::size_t level, std::int64_t residue, std::int64_t rows, std::int64_t solved,
                            Excursion& excursion, Tally& tally) {
    const Shape& shape = shapes_[shape_of_[level]];
    const std::int64_t spacing = spacing_[level];
    const Level& played = model_.levels[level];
    const double lose = played.chances.lose, stay = shape.stay();
    const double* source = source_.data();
    const unsigned char* fed = fed_.data();
    // rows from `solved` on have no visits, and only those the middle rows read are written so
    double* visits = visits_.data();
    auto visited = [&](std::int64_t row) { return row < solved ? visits[row] : 0.0; };
    // each row's loss lands on a depth of the next level of its own: the range is widened once
    const std::int64_t lands = residue + played.stake;  // the depth row 0's loss lands on
    excursion.next.touch(lands, lands + (rows - 1) * spacing);
    double* next = excursion.next.masses();
    unsigned char* next_seen = excursion.next.seen_flags();
    // the tally's sums taken here, in the order the rows come
    std::int64_t counted = tally.rows;
    double total_visits = tally.visits, total_residual = tally.residual;
    auto edge = [&](std::int64_t row) {
        if (!fed[row]) return;
        const double v = visited(row);
        ++counted;
        total_visits += v;
        next[lands + row * spacing] += lose * v;
        next_seen[lands + row * spacing] = 1;
        double residual = source[row] + stay * v - v;
        for (const Move& move : shape.moves()) {
            const std::int64_t to = row + move.offset, from = row - move.offset;
            if (to < 0) {
                excursion.exits.add(-(residue + to * spacing), move.chance * v);
            } else if (to >= rows) {
                excursion.level.add(residue + to * spacing,
                                    move.chance * v);  // too deep to play on: an end of this level
            }
            if (from >= 0 && from < rows) residual += move.chance * visited(from);
        }
        total_residual += std::fabs(residual);
    };
    // rows whose moves all stay in the chain, the most of it, without the checks
    const std::int64_t inner = std::max(shape.shallower(), shape.deeper()), outer = std::max(inner, rows - inner);
    for (std::int64_t row = 0; row < std::min(inner, rows); ++row) edge(row);
    const std::array<Move, 3> moves = shape.padded_moves();
    double sum_visits = 0, sum_residual = 0;
    const std::int64_t busy = std::clamp(solved + inner, inner, outer);  // beyond, no row visited or visiting
    if (busy > std::max(solved, inner))
        std::fill(visits + solved + shape.shallower(), visits + busy + shape.shallower(), 0.0);
    for (std::int64_t row = inner; row < busy; ++row) {
        if (!fed[row]) continue;
        const double v = visits[row];
        next[lands + row * spacing] += lose * v;
        next_seen[lands + row * spacing] = 1;
        const double in = moves[0].chance * visits[row - moves[0].offset] +
                          moves[1].chance * visits[row - moves[1].offset] +
                          moves[2].chance * visits[row - moves[2].offset];
        sum_residual += std::fabs((source[row] + stay * v - v) + in);
        sum_visits += v;
        ++counted;
    }
    for (std::int64_t row = busy; row < outer; ++row) {
        if (!fed[row]) continue;
        next_seen[lands + row * spacing] = 1;
        sum_residual += std::fabs(source[row]);
        ++counted;
    }
    total_visits += sum_visits;
    total_residual += sum_residual;
    for (std::int64_t row = outer; row < rows; ++row) edge(row);
    tally.rows = counted;
    tally.visits = total_visits;
    tally.residual = total_residual;
}

}  // namespace kordo::odds
