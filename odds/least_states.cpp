#include "odds/least_states.hpp"

#include <algorithm>
#include <numeric>
#include <utility>
#include <vector>

namespace kordo::odds {
namespace {

// Marks from `lowest` (cents), `rise` apart, `count` of them.
struct Marks {
    std::int64_t lowest, rise, count;
};

// Of the marks above `base`: how many, and how far above it they lie in all.
std::pair<double, double> above(const Marks& marks, std::int64_t base) {
    std::int64_t first = 0;
    if (marks.lowest <= base) {
        if (marks.rise == 0) return {0, 0};
        first = (base - marks.lowest) / marks.rise + 1;
    }
    if (first >= marks.count) return {0, 0};
    const double n = static_cast<double>(marks.count - first);
    const double low = static_cast<double>(marks.lowest + first * marks.rise - base);
    const double high = static_cast<double>(marks.lowest + (marks.count - 1) * marks.rise - base);
    return {n, n * (low + high) / 2};
}

// Below a mark M, a level is played down to depth M - threshold; it is reached at depth `first`
// and, where `step` is not 0, within every `step` depths from there down to M - `reach`.
struct LevelDepths {
    std::int64_t threshold, first, step, reach;
};

std::vector<LevelDepths> depths_below_marks(const Model& model) {
    std::vector<LevelDepths> levels;
    std::int64_t depth = 0, stake_before = 0;
    for (const Level& level : model.levels) {
        LevelDepths played{level.threshold, depth, 0, level.threshold};
        if (!levels.empty() && levels.back().step > 0) {
            played.step = levels.back().step;
            played.reach = std::max(levels.back().reach - stake_before, level.threshold);
        }
        const std::int64_t slack = level.general ? 1 : 0;
        const std::int64_t deeper = -level.corner * model.unit;  // a corner win's move
        if (deeper - slack >= 1) {
            // where what the level before passes on reaches as deep as this level plays, the
            // denser of the two steps holds
            const std::int64_t own = deeper + slack;
            played.step = played.step > 0 && played.reach == level.threshold ? std::min(played.step, own) : own;
            played.reach = level.threshold;
        }
        levels.push_back(played);
        stake_before = level.stake * model.unit;
        depth += stake_before;
    }
    return levels;
}

// Marks that level 1's wins at each reset reach: by the smallest win alone, and by the two
// smallest together.
std::vector<Marks> reached_marks(const Model& model) {
    const Level& first = model.levels.front();
    const std::int64_t room = model.goal_line - 1 - model.start;  // the highest mark, above the start
    const std::int64_t slack = first.general ? 1 : 0;
    std::vector<std::int64_t> wins;
    // both kinds together round twice
    for (std::int64_t units : slack ? std::vector<std::int64_t>{first.corner, first.street}
                                    : std::vector<std::int64_t>{first.corner, first.street, first.both}) {
        if (units * model.unit - slack >= 1) wins.push_back(units * model.unit);
    }
    std::sort(wins.begin(), wins.end());
    if (wins.empty()) return {{model.start, 0, 1}};
    std::vector<Marks> marks{{model.start, wins[0] - slack, room / (wins[0] + slack) + 1}};
    if (slack == 0 && wins.size() > 1) {
        const std::int64_t g = std::gcd(wins[0], wins[1]), a = wins[0] / g - 1, b = wins[1] / g - 1;
        if (a == 0 || b <= room / g / a) {
            const std::int64_t from = a * b * g;
            marks.push_back({model.start + from, g, (room - from) / g + 1});
        }
    }
    return marks;
}

}  // namespace

double least_states(const Model& model) {
    if (!model.proven || model.goal_line <= model.start || model.levels.empty() ||
        model.start < model.levels.front().threshold) {
        return 0;
    }
    const std::vector<LevelDepths> levels = depths_below_marks(model);
    double least = 0;
    for (const Marks& marks : reached_marks(model)) {
        // a level's first depth at every mark that plays it, and one more per step beyond the first
        double states = 0;
        for (const LevelDepths& played : levels) {
            states += above(marks, played.threshold + played.first - 1).first;
            if (played.step > 0) {
                states += above(marks, played.reach + played.first + played.step - 1).second /
                          static_cast<double>(played.step);
            }
        }
        least = std::max(least, states);
    }
    return least * (1 - 0x1p-40);  // below what the sums' rounding may have added
}

}  // namespace kordo::odds
