// The levels solved by chains: below a mark, the wins of an exact level move the balance by
// multiples of one spacing, so the depths of each residue form a chain (odds/chain.hpp) whose
// factors serve every mark and residue alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "odds/chain.hpp"
#include "odds/masses.hpp"
#include "odds/model.hpp"

namespace kordo::odds {

class ChainedLevels {
public:
    explicit ChainedLevels(const Model& model);

    // Whether `level` goes by chains; else it is stepped row by row (its payouts round by the
    // balance, or its chains are too wide to factor).
    bool chained(std::size_t level) const { return chained_[level]; }
    bool any_stepped() const { return any_stepped_; }

    // The excursion's masses entering `level`, at depths down to `deepest`, solved: what the
    // level's losses pass on to the next, its wins that leave the mark, and its ends.
    void solve(std::size_t level, std::int64_t deepest, Excursion& excursion, Tally& tally);

    // The deepest mark's excursion, solved first, has fed every chain that any mark feeds.
    void probed() { probed_ = true; }

private:
    bool solve_chain(std::size_t level, std::int64_t residue, std::int64_t deepest, Excursion& excursion, Tally& tally);
    void pass_on(std::size_t level, std::int64_t residue, std::int64_t rows, std::int64_t solved, Excursion& excursion,
                 Tally& tally);

    const Model& model_;
    std::vector<std::int64_t> spacing_;  // per level: the moves' common divisor, 0 where no win moves
    std::vector<std::size_t> shape_of_;  // per level: its chains' shape
    std::vector<bool> chained_;          // per level
    bool any_stepped_ = false;
    std::vector<Shape> shapes_;
    std::vector<std::vector<std::int64_t>> fed_residues_;  // per level: the chains the probe fed
    bool probed_ = false;
    // one chain's source, visits and rows reached, by row
    std::vector<double> source_, visits_;
    std::vector<unsigned char> fed_;
};

}  // namespace kordo::odds
