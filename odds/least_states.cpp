#include "odds/least_states.hpp"

#include <algorithm>
#include <numeric>
#include <optional>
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

// A reset that the session reaches, whose mark the count begins at: the lowest mark's, or for a
// session resumed below it, the one that wins of both kinds alone reach at its level; none where
// no reset is known to be reached (the level rounds by the balance, or ends the session).
std::optional<std::int64_t> reached_reset(const Model& model) {
    if (!model.resumed) return model.start;
    const Resumed& resumed = *model.resumed;
    if (resumed.level > model.levels.size()) return std::nullopt;
    const Level& level = model.levels[resumed.level - 1];
    if (level.general || level.both <= 0 || resumed.balance < level.threshold) return std::nullopt;
    // each such win keeps the level, and the balance playing it, until the balance reaches the mark
    const std::int64_t rise = level.both * model.unit;
    const std::int64_t wins = std::max<std::int64_t>(1, (model.start - resumed.balance + rise - 1) / rise);
    return resumed.balance + wins * rise;
}

// Marks that level 1's wins at each reset reach from the one at `origin`: by the smallest win
// alone, and by the two smallest together.
std::vector<Marks> reached_marks(const Model& model, std::int64_t origin) {
    const Level& first = model.levels.front();
    const std::int64_t room = model.goal_line - 1 - origin;  // the highest mark, above the origin
    const std::int64_t slack = first.general ? 1 : 0;
    std::vector<std::int64_t> wins;
    // both kinds together round twice
    for (std::int64_t units : slack ? std::vector<std::int64_t>{first.corner, first.street}
                                    : std::vector<std::int64_t>{first.corner, first.street, first.both}) {
        if (units * model.unit - slack >= 1) wins.push_back(units * model.unit);
    }
    std::sort(wins.begin(), wins.end());
    if (wins.empty()) return {{origin, 0, 1}};
    std::vector<Marks> marks{{origin, wins[0] - slack, room / (wins[0] + slack) + 1}};
    if (slack == 0 && wins.size() > 1) {
        const std::int64_t g = std::gcd(wins[0], wins[1]), a = wins[0] / g - 1, b = wins[1] / g - 1;
        if (a == 0 || b <= room / g / a) {
            const std::int64_t from = a * b * g;
            marks.push_back({origin + from, g, (room - from) / g + 1});
        }
    }
    return marks;
}

}  // namespace

double least_states(const Model& model) {
    const std::optional<std::int64_t> origin = reached_reset(model);
    if (!origin || !model.proven || model.goal_line <= *origin || model.levels.empty() ||
        *origin < model.levels.front().threshold) {
        return 0;
    }
    const std::vector<LevelDepths> levels = depths_below_marks(model);
    double least = 0;
    for (const Marks& marks : reached_marks(model, *origin)) {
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
