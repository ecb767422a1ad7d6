#include "odds/solve.hpp"

#include <algorithm>
#include <initializer_list>
#include <limits>
#include <optional>

#include "core/cents.hpp"
#include "core/contract.hpp"
#include "odds/chained_levels.hpp"
#include "odds/least_states.hpp"
#include "odds/masses.hpp"
#include "odds/stepped_levels.hpp"

// The chain's states are (balance, high-water mark, level). The mark never falls, so the
// marks are solved from the lowest up, each fed by the lower ones: one excursion from a mark's
// reset (balance at the mark, level 1) ends in a reset at a higher mark, back at the same
// one, or the end of the session. Below a mark the level only rises, on a loss, so the levels
// are solved in turn, by chains (odds/chained_levels.hpp) or row by row
// (odds/stepped_levels.hpp). Balances are held as depths below the mark in units of the model.
// What is solved is the expected number of visits of each state, the source being one visit of
// the reset; so one solve gives every ending's chance, the final balance's distribution and the
// expected number of spins.
//
// The error bound: with V the true visits and v those computed, the residual r = source +
// P^T v - v gives V - v = (I - P^T)^{-1} r, so the chance of the goal is off by the sum over
// states of r times that state's own chance of the goal, at most the sum of |r|. The residual
// is evaluated in doubles, so the rounding of that evaluation (a few ulps of each state's
// visits) is added: 32 u times the expected number of spins.

namespace kordo::odds {
namespace {

constexpr double unit_roundoff = 0x1p-53;
// The most balances, in units, that one excursion's arrays cover: some 40 bytes each.
constexpr std::int64_t widest_span = std::int64_t{1} << 24;
// The most states of a probe run without a bound first: some milliseconds, some megabytes.
constexpr double small_probe = 0x1p20;

// Where one visit enters an excursion: a level and a depth below the mark.
struct Source {
    std::size_t level;
    std::int64_t depth;
};

// The mark's reset: balance at the mark, level 1.
constexpr Source reset{0, 0};

class Solver {
public:
    Solver(const Model& model, const std::function<bool()>& interrupted);
    bool stepped() const { return chained_.any_stepped(); }

    // The states of the deepest mark's excursion (at most `limit`, else TooLarge), and what
    // that gives for the whole chain; nothing where a balance fell between the model's units.
    std::optional<double> estimate(double limit);
    std::optional<Odds> run(double limit);

private:
    std::int64_t depth_limit(std::int64_t threshold, std::int64_t mark) const {
        return mark < threshold ? -1 : (mark - threshold) / model_.unit;
    }
    std::size_t bucket(std::int64_t balance) const { return at((balance - model_.lowest) / model_.unit); }

    Landing excursion(std::int64_t mark, std::initializer_list<Source> sources, ChainedLevels& chained, Tally& tally,
                      double limit = std::numeric_limits<double>::infinity());
    void commit(std::int64_t mark, double weight, const Tally& tally, bool from_reset = true);
    Landing resume(double limit);
    void count(const Tally& tally, double limit);
    Odds result() const;

    const Model& model_;
    const std::function<bool()>& interrupted_;
    std::int64_t work_ = 0;  // states since signals were last looked at
    std::int64_t mark_count_;
    ChainedLevels chained_;
    SteppedLevels stepped_;
    Excursion excursion_;

    // the whole chain: what reaches each mark, and how the session ends, by final balance
    std::vector<Sum> inflow_;
    std::vector<unsigned char> reached_;
    std::vector<Sum> lost_, stopped_, won_;
    std::vector<unsigned char> won_seen_;
    Sum spins_, bound_;
    std::int64_t states_ = 0;
};

Solver::Solver(const Model& model, const std::function<bool()>& interrupted)
    : model_(model),
      interrupted_(interrupted),
      mark_count_(std::max<std::int64_t>(0, floor_div(model.goal_line - model.start + model.unit - 1, model.unit))),
      chained_(model),
      stepped_(model),
      excursion_(0, 0) {}

std::optional<double> Solver::estimate(double limit) {
    if (mark_count_ == 0) return 1;
    // every depth of every played level, for a mark i units above the start: the sum over marks
    // of a piecewise linear count, and the deepest mark's count
    const double marks = static_cast<double>(mark_count_);
    double all = 0, deepest = 0;
    for (const Level& level : model_.levels) {
        const std::int64_t at_start = floor_div(model_.start - level.threshold, model_.unit) + 1;  // depths at mark 0
        const double first = static_cast<double>(std::max<std::int64_t>(0, 1 - at_start));
        if (first < marks) all += (marks - first) * (static_cast<double>(at_start) + (first + marks - 1) / 2);
        deepest += std::max(0.0, marks - 1 + static_cast<double>(at_start));
    }
    const std::int64_t top = model_.start + (mark_count_ - 1) * model_.unit;
    const std::int64_t depths = floor_div(top - model_.lowest, model_.unit) + 1;
    const std::int64_t heights = floor_div(model_.highest - model_.start, model_.unit) + 1;
    if (std::max(depths, heights) > widest_span) throw TooWide{std::max(depths, heights), model_.unit, widest_span};
    // A small probe runs, for its count is the closer; before a large one, a setting far beyond the
    // budget is refused, before the excursion's arrays are made.
    if (deepest > small_probe) {
        if (const double least = least_states(model_); least > limit) throw TooLarge{least, limit, "at least"};
    }
    Tally tally;
    excursion_ = Excursion(depths, heights);
    if (excursion(top, {reset}, chained_, tally, limit) == Landing::between_units) return std::nullopt;
    excursion_.clear();
    chained_.probed();
    const double probed = static_cast<double>(tally.rows + tally.ends);
    return std::max(marks, deepest > 0 ? probed * all / deepest : probed);
}

// One excursion below `mark`, fed one visit at each source, level by level, into excursion_.
Landing Solver::excursion(std::int64_t mark, std::initializer_list<Source> sources, ChainedLevels& chained,
                          Tally& tally, double limit) {
    Excursion& masses = excursion_;
    const auto [first, last] = std::minmax(sources, [](const Source& a, const Source& b) { return a.level < b.level; });
    for (std::size_t level = first.level; level <= last.level || !masses.level.empty(); ++level) {
        for (const Source& source : sources) {
            if (source.level == level) masses.level.add(source.depth, 1.0);
        }
        const std::int64_t before = tally.rows + tally.ends;
        if (level < model_.levels.size()) {
            const Level& played = model_.levels[level];
            const std::int64_t deepest = depth_limit(played.threshold, mark);
            if (!chained.chained(level)) {
                if (stepped_.solve(played, mark, deepest, masses, tally) == Landing::between_units) {
                    return Landing::between_units;
                }
            } else {
                chained.solve(level, deepest, masses, tally);
            }
            // too deep to pay this level's stake: the session ends on the loss floor's side
            masses.level.each([&](std::int64_t depth, double mass) { masses.lost.add(depth, mass), ++tally.ends; },
                              deepest + 1);
        } else {
            // no balance below the goal line pays this stake, or the table limit forbids it
            const std::int64_t deepest = model_.table_stop ? depth_limit(*model_.table_stop, mark) : -1;
            masses.level.each([&](std::int64_t depth, double mass) {
                (depth <= deepest ? masses.stopped : masses.lost).add(depth, mass), ++tally.ends;
            });
        }
        masses.level.clear();
        std::swap(masses.level, masses.next);
        if (static_cast<double>(tally.rows + tally.ends) > limit) {
            masses.level.clear();
            throw TooLarge{static_cast<double>(tally.rows + tally.ends), limit, "more than"};
        }
        // some millisecond of solving
        if ((work_ += tally.rows + tally.ends - before) > (1 << 18)) {
            work_ = 0;
            if (interrupted_()) throw Interrupted{};
        }
    }
    return Landing::on_units;
}

// The excursion from `mark`'s reset, which the lower marks feed `weight` visits, into the whole
// chain; or, not `from_reset`, the excursion from a state below the mark, run `weight` times, whose
// returns to the mark's reset feed that reset. Its states are the caller's to count.
void Solver::commit(std::int64_t mark, double weight, const Tally& tally, bool from_reset) {
    const Excursion& masses = excursion_;
    const double back = masses.exits.seen(0) ? masses.exits.mass(0) : 0.0;
    Sum leaving;
    masses.exits.each([&](std::int64_t, double mass) { leaving.add(mass); }, 1);
    masses.lost.each([&](std::int64_t, double mass) { leaving.add(mass); });
    masses.stopped.each([&](std::int64_t, double mass) { leaving.add(mass); });
    // from the reset the excursion is repeated until it leaves: the reset is visited weight / leaving times
    const double scale = !from_reset ? weight : leaving.value() > 0 ? weight / leaving.value() : 0.0;
    bound_.add(scale * (tally.residual + std::fabs(1.0 - back - leaving.value())));
    spins_.add(scale * tally.visits);
    // the mark's own bucket and reset, for balances a whole number of units away
    const std::size_t mark_at = bucket(mark), reset_at = at((mark - model_.start) / model_.unit);
    masses.exits.each(
        [&](std::int64_t height, double mass) {
            if (mark + height * model_.unit < model_.goal_line) {
                inflow_[reset_at + at(height)].add(scale * mass);
                reached_[reset_at + at(height)] = 1;
                return;
            }
            const std::size_t won_at = mark_at + at(height);
            won_[won_at].add(scale * mass);
            if (!won_seen_[won_at]) ++states_, won_seen_[won_at] = 1;
        },
        from_reset ? 1 : 0);
    masses.lost.each([&](std::int64_t depth, double mass) { lost_[mark_at - at(depth)].add(scale * mass); });
    masses.stopped.each([&](std::int64_t depth, double mass) { stopped_[mark_at - at(depth)].add(scale * mass); });
    excursion_.clear();
}

std::optional<Odds> Solver::run(double limit) {
    const std::size_t buckets = bucket(model_.highest) + 1;
    lost_.resize(buckets);
    stopped_.resize(buckets);
    won_.resize(buckets);
    won_seen_.resize(buckets);
    if (mark_count_ == 0) {
        won_[bucket(model_.start)].add(1.0);
        states_ = 1;
        return result();
    }
    inflow_.resize(at(mark_count_));
    reached_.resize(at(mark_count_));
    std::int64_t first = 0;
    if (model_.resumed) {
        if (resume(limit) == Landing::between_units) return std::nullopt;
        first = 1;
    } else {
        inflow_[0].add(1.0);
        reached_[0] = 1;
    }
    for (std::int64_t i = first; i < mark_count_; ++i) {
        if (!reached_[at(i)]) continue;
        const std::int64_t mark = model_.start + i * model_.unit;
        Tally tally;
        if (excursion(mark, {reset}, chained_, tally) == Landing::between_units) return std::nullopt;
        commit(mark, inflow_[at(i)].value(), tally);
        count(tally, limit);
    }
    return result();
}

// An excursion's states into the count, which the budget bounds.
void Solver::count(const Tally& tally, double limit) {
    states_ += tally.rows + tally.ends;
    if (static_cast<double>(states_) > limit) throw TooLarge{static_cast<double>(states_), limit, "more than"};
}

// The lowest mark of a session resumed below it: the excursion from the resumed state, then, where
// that returns to the mark's reset, the reset's. A state that both reach is one state: they are
// counted on one excursion fed from both. The resumed state's chains may be ones that no reset
// feeds, which the probed levels leave out: they are solved on levels of their own.
Landing Solver::resume(double limit) {
    const std::int64_t mark = model_.start;
    const Source resumed{model_.resumed->level - 1, (mark - model_.resumed->balance) / model_.unit};
    ChainedLevels unprobed(model_);
    Tally from_state;
    if (excursion(mark, {resumed}, unprobed, from_state) == Landing::between_units) return Landing::between_units;
    commit(mark, 1.0, from_state, false);
    if (!reached_[0]) {
        count(from_state, limit);
        return Landing::on_units;
    }
    Tally from_reset;
    if (excursion(mark, {reset}, chained_, from_reset) == Landing::between_units) return Landing::between_units;
    commit(mark, inflow_[0].value(), from_reset);
    Tally both;
    if (excursion(mark, {reset, resumed}, unprobed, both) == Landing::between_units) return Landing::between_units;
    excursion_.clear();
    count(both, limit);
    return Landing::on_units;
}

Odds Solver::result() const {
    Odds odds{};
    Sum goal, loss, table, balance;
    for (std::size_t final_at = 0; final_at < won_.size(); ++final_at) {
        const double won = won_[final_at].value(), lost = lost_[final_at].value(), stopped = stopped_[final_at].value();
        goal.add(won);
        loss.add(lost);
        table.add(stopped);
        const double chance = won + lost + stopped;
        if (chance <= 0) continue;
        const std::int64_t cents_at = model_.lowest + static_cast<std::int64_t>(final_at) * model_.unit;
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

// The model's odds; nothing where a balance fell between the units the plan could not prove.
std::optional<Odds> solve(const Model& model, const Budget& budgets, const std::function<bool()>& interrupted) {
    Solver solver(model, interrupted);
    const double budget = solver.stepped() ? budgets.stepped : budgets.chained;
    // Where payouts round by the balance, not every mark on the unit is reached: the estimate
    // runs high there, and the count on the way settles it.
    const std::optional<double> states = solver.estimate(budget);
    if (!states) return std::nullopt;
    if (*states > budget * (model.rounds_by_balance ? 8 : 1)) throw TooLarge{*states, budget, "about"};
    return solver.run(budget);
}

}  // namespace

Odds solve(const Settings& settings, const Budget& budget, const std::function<bool()>& interrupted) {
    if (std::optional<Odds> odds = solve(model_of(settings), budget, interrupted)) return *std::move(odds);
    std::optional<Odds> on_cents = solve(model_of(settings, true), budget, interrupted);
    KORDO_EXPECTS(on_cents);  // on cents every balance is on the unit
    return *std::move(on_cents);
}

}  // namespace kordo::odds
