#include "odds/solve.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numeric>
#include <stdexcept>

#include "core/cents.hpp"
#include "core/rounding.hpp"
#include "odds/chain.hpp"

// The chain's states are (balance, high-water mark, level). The mark never falls, so the
// marks are solved from the lowest up, each fed by the lower ones: one excursion from a mark's
// reset (balance at the mark, level 1) ends in a reset at a higher mark, back at the same
// one, or the end of the session. Below a mark the level only rises, on a loss, so the levels
// are solved in turn; within a level the moves of the wins form chains (odds/chain.hpp). Balances
// are held as depths below the mark in units of the model. What is solved is the expected
// number of visits of each state, the source being one visit of the reset; so one solve gives
// every ending's chance, the final balance's distribution and the expected number of spins.
//
// The error bound: with V the true visits and v those computed, the residual r = source +
// P^T v - v gives V - v = (I - P^T)^{-1} r, so the chance of the goal is off by the sum over
// states of r times that state's own chance of the goal, at most the sum of |r|. The residual
// is evaluated in doubles, so the rounding of that evaluation (a few ulps of each state's
// visits) is added: 32 u times the expected number of spins.

namespace kordo::odds {
namespace {

std::size_t at(std::int64_t i) { return static_cast<std::size_t>(i); }

// A balance off a unit the plan could not prove.
struct BetweenUnits {};

constexpr double unit_roundoff = 0x1p-53;
// Masses below this, for an excursion fed one visit, are not carried on: what they would
// have moved stays in the residual.
constexpr double negligible = 0x1p-110;
// A stepped level's sweeps stop once no row has more unvisited mass than this.
constexpr double unswept = 0x1p-70;
constexpr int most_sweeps = 4000;
// The most balances, in units, that one excursion's arrays cover: some 40 bytes each.
constexpr std::int64_t widest_span = std::int64_t{1} << 24;
// The most states of a probe run without a bound first: some milliseconds, some megabytes.
constexpr double small_probe = 0x1p20;

// A sum that keeps its own rounding error (Neumaier), so that the long sums of masses cost
// the bound nothing.
class Sum {
public:
    void add(double x) {
        double s = hi_ + x;
        lo_ += std::fabs(hi_) >= std::fabs(x) ? (hi_ - s) + x : (x - s) + hi_;
        hi_ = s;
    }
    double value() const { return hi_ + lo_; }

private:
    double hi_ = 0, lo_ = 0;
};

// Masses by depth below a mark (or by height above it), with the states reached even where
// their mass is too small for a double; clearing costs what was used.
class Depths {
public:
    explicit Depths(std::int64_t size) : mass_(at(size)), seen_(at(size)) {}

    void add(std::int64_t u, double mass) {
        mass_[at(u)] += mass;
        if (!seen_[at(u)]) {
            seen_[at(u)] = 1;
            lo_ = std::min(lo_, u);
            hi_ = std::max(hi_, u);
        }
    }
    bool seen(std::int64_t u) const { return seen_[at(u)]; }
    double mass(std::int64_t u) const { return mass_[at(u)]; }
    // For adding along a chain without the checks: the range is widened to [lo, hi] first,
    // then each entry's mass and flag are set where it is.
    void touch(std::int64_t lo, std::int64_t hi) {
        lo_ = std::min(lo_, lo);
        hi_ = std::max(hi_, hi);
    }
    double* masses() { return mass_.data(); }
    unsigned char* seen_flags() { return seen_.data(); }
    std::int64_t lo() const { return lo_; }
    std::int64_t hi() const { return hi_; }
    bool empty() const { return hi_ < lo_; }

    // f(u, mass) for every state reached from depth `from` on
    template <class F>
    void each(F f, std::int64_t from = 0) const {
        for (std::int64_t u = std::max(from, lo_); u <= hi_; ++u) {
            if (seen_[at(u)]) f(u, mass_[at(u)]);
        }
    }

    void clear() {
        if (empty()) return;
        std::fill(mass_.begin() + lo_, mass_.begin() + hi_ + 1, 0.0);
        std::fill(seen_.begin() + lo_, seen_.begin() + hi_ + 1, 0);
        lo_ = std::numeric_limits<std::int64_t>::max();
        hi_ = -1;
    }

private:
    std::vector<double> mass_;
    std::vector<unsigned char> seen_;
    std::int64_t lo_ = std::numeric_limits<std::int64_t>::max(), hi_ = -1;
};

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

// Above this product of its bands, a chain's factors cost more than sweeping its rows.
constexpr std::int64_t widest_factored = 64;

// The product taken without overflowing: the moves of a wide span can be billions of rows.
bool factored(const Shape& shape) {
    return shape.deeper() == 0 || shape.shallower() <= widest_factored / shape.deeper();
}

// A state of a stepped level: its depth, its moves' depths, and the rows they land on.
struct Row {
    static constexpr std::int32_t leaves = -1, ends = -2;  // above the mark; below the floor's reach

    std::int64_t depth;
    std::int64_t loss;                // depth at the next level
    std::array<std::int64_t, 3> to;   // depths after a corner, a street, both
    std::array<std::int32_t, 3> row;  // the rows there, or leaves or ends
    double source, visits, left, stay;
};

// A count that the chain's states cannot fall below, from the model alone, so that a chain far
// beyond the budget is refused before one excursion's arrays are made. It counts only states
// that paths of one kind of win reach, within the proven range; a payout rounded by the
// balance lands within a cent of the plan's (odds/model.hpp), which only widens their steps.
// - From a mark's reset, a win of level 1 raises the mark by a fixed amount. Two amounts a and
//   b of divisor g reach every mark g n above from n = (a/g - 1)(b/g - 1) on; one, its multiples.
// - Below a mark, losses alone reach level L at the depth of the stakes before it. A corner win
//   that pays less than the stake (from level 5 on) keeps the level and goes deeper by a fixed
//   step; and a level's losses pass every depth it plays on to the next level, a stake deeper.
//   So each level holds a depth within every such step from its first down to as deep as it
//   plays, or as the level before passes on.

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
struct Rows {
    std::int64_t threshold, first, step, reach;
};

std::vector<Rows> rows_below_marks(const Model& model) {
    std::vector<Rows> rows;
    std::int64_t depth = 0, stake_before = 0;
    for (const Level& level : model.levels) {
        Rows r{level.threshold, depth, 0, level.threshold};
        if (!rows.empty() && rows.back().step > 0) {
            r.step = rows.back().step;
            r.reach = std::max(rows.back().reach - stake_before, level.threshold);
        }
        const std::int64_t slack = level.general ? 1 : 0;
        const std::int64_t deeper = -level.corner * model.unit;  // a corner win's move
        if (deeper - slack >= 1) {
            // where what the level before passes on reaches as deep as this level plays, the
            // denser of the two steps holds
            const std::int64_t own = deeper + slack;
            r.step = r.step > 0 && r.reach == level.threshold ? std::min(r.step, own) : own;
            r.reach = level.threshold;
        }
        rows.push_back(r);
        stake_before = level.stake * model.unit;
        depth += stake_before;
    }
    return rows;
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

double least_states(const Model& model) {
    if (!model.proven || model.goal_line <= model.start || model.levels.empty() ||
        model.start < model.levels.front().threshold) {
        return 0;
    }
    const std::vector<Rows> rows = rows_below_marks(model);
    double least = 0;
    for (const Marks& marks : reached_marks(model)) {
        // a level's first depth at every mark that plays it, and one more per step beyond the first
        double states = 0;
        for (const Rows& r : rows) {
            states += above(marks, r.threshold + r.first - 1).first;
            if (r.step > 0) states += above(marks, r.reach + r.first + r.step - 1).second / static_cast<double>(r.step);
        }
        least = std::max(least, states);
    }
    return least * (1 - 0x1p-40);  // below what the sums' rounding may have added
}

class Solver {
public:
    Solver(const Model& model, const std::function<bool()>& interrupted);
    bool stepped() const { return stepped_; }

    // The states of the deepest mark's excursion (at most `limit`, else TooLarge), and what
    // that gives for the whole chain.
    double estimate(double limit);
    Odds run(double limit);

private:
    struct Tally {
        std::int64_t rows = 0, ends = 0;  // states that play a spin, and final states
        double visits = 0, residual = 0;
    };

    std::int64_t depth_limit(std::int64_t threshold, std::int64_t mark) const {
        return mark < threshold ? -1 : (mark - threshold) / model_.unit;
    }
    std::size_t bucket(std::int64_t balance) const { return at((balance - model_.lowest) / model_.unit); }
    // A balance's depth below the mark. The unit is a cent wherever a payout rounds by the
    // balance, else the plan has proven every step to move by whole units, or the unit is
    // only being tried.
    std::int64_t depth_of(std::int64_t mark, std::int64_t balance) const {
        if (balance < model_.lowest || balance > model_.highest) throw std::logic_error("a balance beyond the session's");
        if ((mark - balance) % model_.unit == 0) return (mark - balance) / model_.unit;
        if (model_.tentative_unit) throw BetweenUnits{};
        throw std::logic_error("a balance between the model's units");
    }

    void excursion(std::int64_t mark, Tally& t, double limit);
    void chained_level(std::size_t level, std::int64_t deepest, Tally& t);
    bool chain(std::size_t level, std::int64_t residue, std::int64_t deepest, Tally& t);
    void pass_on(std::size_t level, std::int64_t residue, std::int64_t n, std::int64_t solved, Tally& t);
    void stepped_level(const Level& level, std::int64_t mark, std::int64_t deepest, Tally& t);
    void gather_rows(const Level& level, std::int64_t mark, std::int64_t deepest);
    void visit_rows(const Level& level);
    void commit(std::int64_t mark, double weight, const Tally& t);
    void clear_mark();
    Odds result() const;

    const Model& model_;
    const std::function<bool()>& interrupted_;
    std::int64_t work_ = 0;  // states since signals were last looked at
    std::int64_t marks_;
    std::vector<std::int64_t> residues_;  // per exact level: the moves' common divisor
    std::vector<std::size_t> shape_of_;   // per exact level: its chains' shape
    std::vector<bool> chained_;           // per level: solved by chains, else stepped row by row
    bool stepped_ = false;                // some level is
    std::vector<Shape> shapes_;

    // the whole chain
    std::vector<Sum> inflow_;  // by mark
    std::vector<unsigned char> reached_;
    std::vector<Sum> lost_, stopped_, won_;  // by final balance
    std::vector<unsigned char> won_seen_;
    Sum spins_, bound_;
    std::int64_t states_ = 0;

    // one excursion: the level being solved, the next, its ends and where it leaves
    Depths in_, out_, lost_here_, stopped_here_, exits_;
    std::vector<std::vector<std::int64_t>> fed_residues_;  // per exact level: the chains ever fed
    bool probed_ = false;
    std::vector<double> source_, visits_;
    std::vector<unsigned char> fed_;
    std::vector<Row> rows_;
    std::vector<std::int32_t> index_;  // a stepped level's row at each depth, or -1
};

Solver::Solver(const Model& model, const std::function<bool()>& interrupted)
    : model_(model),
      interrupted_(interrupted),
      marks_(std::max<std::int64_t>(0, floor_div(model.goal_line - model.start + model.unit - 1, model.unit))),
      in_(0), out_(0), lost_here_(0), stopped_here_(0), exits_(0) {
    for (const Level& level : model.levels) {
        std::int64_t g = std::gcd(level.corner, std::gcd(level.street, level.both));
        residues_.push_back(g);
        fed_residues_.emplace_back();
        std::array<Move, 3> wins{};
        if (g > 0 && !level.general) {
            wins = {{{-level.corner / g, level.chances.corner},
                     {-level.street / g, level.chances.street},
                     {-level.both / g, level.chances.both}}};
        }
        auto known = std::find(shapes_.begin(), shapes_.end(), wins);
        shape_of_.push_back(static_cast<std::size_t>(known - shapes_.begin()));
        if (known == shapes_.end()) shapes_.emplace_back(wins);
        // rounding can make the moves' divisor small beside the moves: a wide band
        const Shape& shape = shapes_[shape_of_.back()];
        chained_.push_back(!level.general && (g == 0 || factored(shape)));
        stepped_ |= !chained_.back();
    }
}

double Solver::estimate(double limit) {
    if (marks_ == 0) return 1;
    // every depth of every played level, for a mark i units above the start: the sum over marks
    // of a piecewise linear count, and the deepest mark's count
    const double m = static_cast<double>(marks_);
    double all = 0, deepest = 0;
    for (const Level& level : model_.levels) {
        const std::int64_t b = floor_div(model_.start - level.threshold, model_.unit) + 1;  // depths at mark 0
        const double first = static_cast<double>(std::max<std::int64_t>(0, 1 - b));
        if (first < m) all += (m - first) * (static_cast<double>(b) + (first + m - 1) / 2);
        deepest += std::max(0.0, m - 1 + static_cast<double>(b));
    }
    const std::int64_t top = model_.start + (marks_ - 1) * model_.unit;
    const std::int64_t depths = floor_div(top - model_.lowest, model_.unit) + 1;
    const std::int64_t heights = floor_div(model_.highest - model_.start, model_.unit) + 1;
    if (std::max(depths, heights) > widest_span) throw TooWide{std::max(depths, heights), model_.unit, widest_span};
    // A small probe runs, for its count is the closer; before a large one, a setting far beyond the
    // budget is refused, before the excursion's arrays are made.
    if (deepest > small_probe) {
        if (const double least = least_states(model_); least > limit) throw TooLarge{least, limit, "at least"};
    }
    Tally t;
    in_ = out_ = lost_here_ = stopped_here_ = Depths(depths);
    exits_ = Depths(heights);
    excursion(top, t, limit);
    clear_mark();
    probed_ = true;
    const double probed = static_cast<double>(t.rows + t.ends);
    return std::max(m, deepest > 0 ? probed * all / deepest : probed);
}

void Solver::excursion(std::int64_t mark, Tally& t, double limit) {
    in_.add(0, 1.0);
    for (std::size_t level = 0; !in_.empty(); ++level) {
        const std::int64_t before = t.rows + t.ends;
        if (level < model_.levels.size()) {
            const Level& played = model_.levels[level];
            const std::int64_t deepest = depth_limit(played.threshold, mark);
            if (!chained_[level]) {
                stepped_level(played, mark, deepest, t);
            } else {
                chained_level(level, deepest, t);
            }
            // too deep to pay this level's stake: the session ends on the loss floor's side
            in_.each([&](std::int64_t u, double mass) { lost_here_.add(u, mass), ++t.ends; }, deepest + 1);
        } else {
            // no balance below the goal line pays this stake, or the table limit forbids it
            const std::int64_t deepest = model_.table_stop ? depth_limit(*model_.table_stop, mark) : -1;
            in_.each([&](std::int64_t u, double mass) { (u <= deepest ? stopped_here_ : lost_here_).add(u, mass), ++t.ends; });
        }
        in_.clear();
        std::swap(in_, out_);
        if (static_cast<double>(t.rows + t.ends) > limit) {
            in_.clear();
            throw TooLarge{static_cast<double>(t.rows + t.ends), limit, "more than"};
        }
        // some millisecond of solving
        if ((work_ += t.rows + t.ends - before) > (1 << 18)) {
            work_ = 0;
            if (interrupted_()) throw Interrupted{};
        }
    }
}

void Solver::chained_level(std::size_t level, std::int64_t deepest, Tally& t) {
    if (deepest < 0) return;
    const Level& l = model_.levels[level];
    const Chances& p = l.chances;
    const std::array<std::pair<std::int64_t, double>, 3> wins{{{l.corner, p.corner}, {l.street, p.street}, {l.both, p.both}}};
    if (in_.seen(0)) {
        // at the mark itself, reached only over stakes of nothing: a win that loses nothing resets
        const double v = in_.mass(0);
        ++t.rows;
        t.visits += v;
        out_.add(l.stake, p.lose * v);
        for (auto [move, chance] : wins) {
            if (move >= 0) {
                exits_.add(move, chance * v);
            } else {
                in_.add(-move, chance * v);
            }
        }
    }
    const std::int64_t g = residues_[level];
    if (g > 0) {
        // the deepest mark's excursion, solved first, feeds every chain that any mark feeds, where
        // below the mark the moves do not depend on the balance itself
        std::vector<std::int64_t>& fed = fed_residues_[level];
        if (probed_ && !model_.rounds_by_balance) {
            for (std::int64_t residue : fed) chain(level, residue, deepest, t);
            return;
        }
        for (std::int64_t residue = 1; residue <= g; ++residue) {
            if (chain(level, residue, deepest, t) && !probed_) fed.push_back(residue);
        }
        return;
    }
    // no win moves the balance: each state only waits for a loss
    const double stay = p.corner + p.street + p.both;
    in_.each(
        [&](std::int64_t u, double source) {
            if (u > deepest) return;
            const double v = source / (1.0 - stay);
            ++t.rows;
            t.visits += v;
            t.residual += std::fabs(source + stay * v - v);
            out_.add(u + l.stake, p.lose * v);
        },
        1);
}

bool Solver::chain(std::size_t level, std::int64_t residue, std::int64_t deepest, Tally& t) {
    const std::int64_t g = residues_[level];
    const std::int64_t lo = std::max(in_.lo(), residue), hi = std::min(in_.hi(), deepest);
    if (hi < lo) return false;
    std::int64_t first = -1, last = -1, deep = -1;  // rows fed: the first, the last, the last not negligible
    for (std::int64_t x = (lo - residue + g - 1) / g, u = residue + x * g; u <= hi; ++x, u += g) {
        if (!in_.seen(u)) continue;
        if (first < 0) first = deep = x;
        last = x;
        if (in_.mass(u) > negligible) deep = x;
    }
    if (first < 0) return false;

    Shape& shape = shapes_[shape_of_[level]];
    // rows deeper than the deepest fed one are reached only where wins move deeper
    const std::int64_t n = shape.cyclic() ? (deepest - residue) / g + 1 : last + 1;
    if (source_.size() < at(n + shape.shallower())) {
        source_.resize(at(2 * n + shape.shallower()));
        visits_.resize(source_.size());
        fed_.resize(source_.size());
    }
    std::fill(source_.begin(), source_.begin() + n, 0.0);
    std::fill(fed_.begin(), fed_.begin() + n, 0);
    for (std::int64_t x = first; x <= last; ++x) {
        const std::int64_t u = residue + x * g;
        if (!in_.seen(u)) continue;
        source_[at(x)] = in_.mass(u);
        fed_[at(x)] = 1;
    }
    const std::int64_t solved = shape.visits(source_.data(), visits_.data(), n, first, deep, negligible);
    shape.reach(fed_.data(), n);
    pass_on(level, residue, n, solved, t);
    return true;
}

// What the reached rows of a solved chain pass on: losses to the next level, wins that leave
// the mark or end the session; and their residual.
void Solver::pass_on(std::size_t level, std::int64_t residue, std::int64_t n, std::int64_t solved, Tally& t) {
    const Shape& shape = shapes_[shape_of_[level]];
    const std::int64_t g = residues_[level];
    const Level& l = model_.levels[level];
    const double lose = l.chances.lose, stay = shape.stay();
    const double* visits = visits_.data();
    auto edge = [&](std::int64_t x) {
        if (!fed_[at(x)]) return;
        const double v = visits[x];
        const std::int64_t u = residue + x * g;
        ++t.rows;
        t.visits += v;
        out_.add(u + l.stake, lose * v);
        double residual = source_[at(x)] + stay * v - v;
        for (const Move& m : shape.moves()) {
            const std::int64_t to = x + m.offset, from = x - m.offset;
            if (to < 0) {
                exits_.add(-(residue + to * g), m.chance * v);
            } else if (to >= n) {
                in_.add(residue + to * g, m.chance * v);  // too deep to play on: an end of this level
            }
            if (from >= 0 && from < n) residual += m.chance * visits[from];
        }
        t.residual += std::fabs(residual);
    };
    // rows whose moves all stay in the chain, the most of it, without the checks
    const std::int64_t inner = std::max(shape.shallower(), shape.deeper()), outer = std::max(inner, n - inner);
    for (std::int64_t x = 0; x < std::min(inner, n); ++x) edge(x);
    const std::array<Move, 3> moves = shape.padded_moves();
    if (inner < outer) out_.touch(residue + inner * g + l.stake, residue + (outer - 1) * g + l.stake);
    double* next = out_.masses();
    unsigned char* next_seen = out_.seen_flags();
    double sum_visits = 0, sum_residual = 0;
    std::int64_t rows = 0;
    const std::int64_t busy = std::clamp(solved + inner, inner, outer);  // beyond, no row visited or visiting
    for (std::int64_t x = inner; x < busy; ++x) {
        if (!fed_[at(x)]) continue;
        const double v = visits[x];
        const std::size_t to = at(residue + x * g + l.stake);
        next[to] += lose * v;
        next_seen[to] = 1;
        const double in = moves[0].chance * visits[x - moves[0].offset] + moves[1].chance * visits[x - moves[1].offset] +
                          moves[2].chance * visits[x - moves[2].offset];
        sum_residual += std::fabs((source_[at(x)] + stay * v - v) + in);
        sum_visits += v;
        ++rows;
    }
    for (std::int64_t x = busy; x < outer; ++x) {
        if (!fed_[at(x)]) continue;
        next_seen[at(residue + x * g + l.stake)] = 1;
        sum_residual += std::fabs(source_[at(x)]);
        ++rows;
    }
    t.rows += rows;
    t.visits += sum_visits;
    t.residual += sum_residual;
    for (std::int64_t x = outer; x < n; ++x) edge(x);
}

void Solver::stepped_level(const Level& level, std::int64_t mark, std::int64_t deepest, Tally& t) {
    if (deepest < 0) return;
    gather_rows(level, mark, deepest);
    visit_rows(level);
    // the residual, recomputed from the visits: source + inflow - outflow of each row
    for (Row& r : rows_) r.left = r.source - (1.0 - r.stay) * r.visits;
    const std::array<double, 3> chance = win_chances(level);
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const Row& r = rows_[i];
        for (std::size_t w = 0; w < 3; ++w) {
            if (r.row[w] >= 0 && at(r.row[w]) != i) rows_[at(r.row[w])].left += chance[w] * r.visits;
        }
    }
    for (const Row& r : rows_) {
        ++t.rows;
        t.visits += r.visits;
        t.residual += std::fabs(r.left);
        out_.add(r.loss, level.chances.lose * r.visits);
        for (std::size_t w = 0; w < 3; ++w) {
            if (r.row[w] == Row::leaves) exits_.add(-r.to[w], chance[w] * r.visits);
            if (r.row[w] == Row::ends) in_.add(r.to[w], chance[w] * r.visits);
        }
        index_[at(r.depth)] = -1;
    }
}

// The rows reached from those fed, each with its moves (on the simulator's own rounding where
// the level is general), in order of depth, deepest first.
void Solver::gather_rows(const Level& level, std::int64_t mark, std::int64_t deepest) {
    if (index_.size() < at(deepest + 1)) index_.resize(at(deepest + 1), -1);
    rows_.clear();
    auto add = [&](std::int64_t u, double source) {
        index_[at(u)] = static_cast<std::int32_t>(rows_.size());
        rows_.push_back({u, 0, {}, {}, source, 0, 0, 0});
    };
    in_.each(
        [&](std::int64_t u, double source) {
            if (u <= deepest) add(u, source);
        },
        0);
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const Step s = step(level, mark - rows_[i].depth * model_.unit, model_.unit);
        const std::array<std::int64_t, 3> to{depth_of(mark, s.corner), depth_of(mark, s.street), depth_of(mark, s.both)};
        rows_[i].loss = depth_of(mark, s.after);
        rows_[i].to = to;
        for (std::int64_t d : to) {
            if (d > 0 && d <= deepest && index_[at(d)] < 0) add(d, 0.0);  // may move rows_
        }
    }
    std::sort(rows_.begin(), rows_.end(), [](const Row& a, const Row& b) { return a.depth > b.depth; });
    for (std::size_t i = 0; i < rows_.size(); ++i) index_[at(rows_[i].depth)] = static_cast<std::int32_t>(i);
    const std::array<double, 3> chance = win_chances(level);
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        Row& r = rows_[i];
        for (std::size_t w = 0; w < 3; ++w) {
            r.row[w] = r.to[w] <= 0 ? Row::leaves : r.to[w] > deepest ? Row::ends : index_[at(r.to[w])];
            if (r.row[w] >= 0 && at(r.row[w]) == i) r.stay += chance[w];
        }
    }
}

// The rows' visits: in one pass where every move is shallower; else by sweeps that push each
// row's unvisited mass on, deepest first, until what is left is negligible.
void Solver::visit_rows(const Level& level) {
    const std::array<double, 3> chance = win_chances(level);
    bool deeper = false;
    for (Row& r : rows_) {
        r.left = r.source;
        for (std::int32_t to : r.row) deeper |= to >= 0 && rows_[at(to)].depth > r.depth;
    }
    auto push = [&](std::size_t i, double visits) {
        for (std::size_t w = 0; w < 3; ++w) {
            const std::int32_t to = rows_[i].row[w];
            if (to >= 0 && at(to) != i) rows_[at(to)].left += chance[w] * visits;
        }
    };
    for (int sweep = 0; sweep < most_sweeps; ++sweep) {
        bool moved = false;
        for (std::size_t i = 0; i < rows_.size(); ++i) {
            Row& r = rows_[i];
            if (!(r.left > (deeper ? unswept : 0.0))) continue;
            const double visits = r.left / (1.0 - r.stay);
            r.visits += visits;
            r.left = 0;
            push(i, visits);
            moved = true;
        }
        if (!moved || !deeper) break;
    }
}

void Solver::commit(std::int64_t mark, double weight, const Tally& t) {
    const double back = exits_.seen(0) ? exits_.mass(0) : 0.0;
    Sum leaving;
    exits_.each([&](std::int64_t, double mass) { leaving.add(mass); }, 1);
    lost_here_.each([&](std::int64_t, double mass) { leaving.add(mass); });
    stopped_here_.each([&](std::int64_t, double mass) { leaving.add(mass); });
    // the excursion is repeated until it leaves: the mark's reset is visited weight / leaving times
    const double scale = leaving.value() > 0 ? weight / leaving.value() : 0.0;
    bound_.add(scale * (t.residual + std::fabs(1.0 - back - leaving.value())));
    spins_.add(scale * t.visits);
    states_ += t.rows + t.ends;
    exits_.each(
        [&](std::int64_t e, double mass) {
            const std::int64_t balance = mark + e * model_.unit;
            if (balance < model_.goal_line) {
                const std::size_t i = at((balance - model_.start) / model_.unit);
                inflow_[i].add(scale * mass);
                reached_[i] = 1;
                return;
            }
            const std::size_t b = bucket(balance);
            won_[b].add(scale * mass);
            if (!won_seen_[b]) ++states_, won_seen_[b] = 1;
        },
        1);
    lost_here_.each([&](std::int64_t u, double mass) { lost_[bucket(mark - u * model_.unit)].add(scale * mass); });
    stopped_here_.each([&](std::int64_t u, double mass) { stopped_[bucket(mark - u * model_.unit)].add(scale * mass); });
    clear_mark();
}

void Solver::clear_mark() {
    for (Depths* d : {&in_, &out_, &lost_here_, &stopped_here_, &exits_}) d->clear();
}

Odds Solver::run(double limit) {
    const std::size_t buckets = bucket(model_.highest) + 1;
    lost_.resize(buckets);
    stopped_.resize(buckets);
    won_.resize(buckets);
    won_seen_.resize(buckets);
    if (marks_ == 0) {
        won_[bucket(model_.start)].add(1.0);
        states_ = 1;
        return result();
    }
    inflow_.resize(at(marks_));
    reached_.resize(at(marks_));
    inflow_[0].add(1.0);
    reached_[0] = 1;
    for (std::int64_t i = 0; i < marks_; ++i) {
        if (!reached_[at(i)]) continue;
        const std::int64_t mark = model_.start + i * model_.unit;
        Tally t;
        excursion(mark, t, std::numeric_limits<double>::infinity());
        commit(mark, inflow_[at(i)].value(), t);
        if (static_cast<double>(states_) > limit) throw TooLarge{static_cast<double>(states_), limit, "more than"};
    }
    return result();
}

Odds Solver::result() const {
    Odds odds{};
    Sum goal, loss, table, balance;
    for (std::size_t b = 0; b < won_.size(); ++b) {
        const double won = won_[b].value(), lost = lost_[b].value(), stopped = stopped_[b].value();
        goal.add(won);
        loss.add(lost);
        table.add(stopped);
        const double chance = won + lost + stopped;
        if (chance <= 0) continue;
        const std::int64_t cents_at = model_.lowest + static_cast<std::int64_t>(b) * model_.unit;
        odds.finals.emplace_back(cents_at, chance);
        balance.add(money(cents_at) * chance);
    }
    odds.p_goal = goal.value();
    odds.p_loss_floor = loss.value();
    odds.p_table_limit = table.value();
    odds.expected_balance = balance.value();
    odds.expected_spins = spins_.value();
    odds.error_bound = bound_.value() + 32 * unit_roundoff * (odds.expected_spins + 1);
    odds.states = states_;
    return odds;
}

}  // namespace

Odds solve(const Model& model, const Budget& budgets, const std::function<bool()>& interrupted) {
    Solver solver(model, interrupted);
    const double budget = solver.stepped() ? budgets.stepped : budgets.chained;
    // Where payouts round by the balance, not every mark on the unit is reached: the estimate
    // runs high there, and the count on the way settles it.
    const double states = solver.estimate(budget);
    if (states > budget * (model.rounds_by_balance ? 8 : 1)) throw TooLarge{states, budget, "about"};
    return solver.run(budget);
}

Odds solve(const Settings& settings, const Budget& budget, const std::function<bool()>& interrupted) {
    try {
        return solve(model_of(settings), budget, interrupted);
    } catch (const BetweenUnits&) {
        return solve(model_of(settings, true), budget, interrupted);
    }
}

}  // namespace kordo::odds
