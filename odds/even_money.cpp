#include "odds/even_money.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <vector>

#include "odds/solve.hpp"

namespace kordo::odds {
namespace {

// Red on a single-zero wheel, paid even money.
constexpr double p = 18.0 / 37.0;
constexpr double q = 19.0 / 37.0;

// How often, in steps of a loop, a solve asks whether to stop.
constexpr std::int64_t look_every = std::int64_t{1} << 20;

// A session that plays no spin ends where it starts.
SystemOdds unplayed(const Purse& purse) {
    const bool goal = purse.start >= purse.goal_line;
    return {goal ? 1.0 : 0.0, goal ? 0.0 : 1.0, static_cast<double>(purse.start) / 100.0, 0.0, 0};
}

// Where every stake is a whole number of units, a balance is the floor plus a rest below one unit
// plus j units: j from 0, a stake of s units is paid from j >= s, and the goal line is j = top.
struct Lattice {
    double rest;  // cents of the balance at j = 0: the floor plus the rest
    double unit;  // cents
    std::int64_t start, top;

    double cents_at(double j) const { return rest + j * unit; }
};

// For a session whose first stake, one unit, is paid below the goal line.
Lattice lattice_of(const Purse& purse) {
    const std::int64_t above = purse.start - purse.loss_floor;
    const std::int64_t to_goal = purse.goal_line - purse.start;
    const std::int64_t start = above / purse.unit;
    return {static_cast<double>(purse.loss_floor + above % purse.unit), static_cast<double>(purse.unit), start,
            start + (to_goal + purse.unit - 1) / purse.unit};
}

SystemOdds odds_of(const Lattice& lattice, double p_goal, double final_units, double spins, std::int64_t states) {
    return {p_goal, 1.0 - p_goal, lattice.cents_at(final_units) / 100.0, spins, states};
}

// One unit a spin: a walk of +-1 between 0 and top, solved as its tridiagonal system
// x[j] = p x[j+1] + q x[j-1] + k, eliminated upward (x[j] = a[j] x[j+1] + c[j]) and put back from
// the top. The pivots stay at least q, so nothing grows.
SystemOdds flat(const Lattice& lattice) {
    const std::int64_t top = lattice.top;
    std::vector<double> a(static_cast<std::size_t>(top)), goal(a.size()), spins(a.size());
    double a_below = 0, goal_below = 0, spins_below = 0;  // at j = 0: the session is lost there
    for (std::int64_t j = 1; j < top; ++j) {
        const double pivot = 1.0 - q * a_below;
        const auto i = static_cast<std::size_t>(j);
        a[i] = a_below = p / pivot;
        goal[i] = goal_below = q * goal_below / pivot;
        spins[i] = spins_below = (q * spins_below + 1.0) / pivot;
    }
    double goal_at = 1.0, spins_at = 0.0;  // at the top
    for (std::int64_t j = top - 1; j >= lattice.start; --j) {
        const auto i = static_cast<std::size_t>(j);
        goal_at = a[i] * goal_at + goal[i];
        spins_at = a[i] * spins_at + spins[i];
    }
    // it ends at 0 or at the top
    return odds_of(lattice, goal_at, goal_at * static_cast<double>(top), spins_at, top - 1);
}

// From j units at the start of a run, the stakes 1, 2, 4, ... units are paid while j covers their
// sum: k = bit_width(j + 1) - 1 of them. The run is won with 1 - q**k, one unit up; else it ends
// 2**k - 1 units down, the next stake unpaid.
SystemOdds martingale(const Lattice& lattice) {
    std::array<double, 65> q_to{1.0};
    for (std::size_t k = 1; k < q_to.size(); ++k) q_to[k] = q_to[k - 1] * q;
    double reach = 1.0, spins = 0.0, lost_units = 0.0;
    std::int64_t states = 0;
    for (std::int64_t j = lattice.start; j < lattice.top; ++j) {
        const int k = static_cast<int>(std::bit_width(static_cast<std::uint64_t>(j) + 1)) - 1;
        const double lost = q_to[static_cast<std::size_t>(k)];
        spins += reach * (1.0 - lost) / p;
        lost_units += reach * lost * static_cast<double>(j - ((std::int64_t{1} << k) - 1));
        reach *= 1.0 - lost;
        states += k;
    }
    return odds_of(lattice, reach, lost_units + reach * static_cast<double>(lattice.top), spins, states);
}

// The states (j, m) of a stake of m units, m <= j < top. A spin raises 2j + m*m by 1, or by 2 (a
// win at m = 1): the chain has no cycle, and each layer of equal 2j + m*m is solved from the two
// above it, from the highest layer down. A layer holds the m of its parity.
struct Value {
    double goal, spins, units;  // the chance of the goal, the spins to the end, the final j
};

SystemOdds dalembert(const Lattice& lattice, const std::function<bool()>& interrupted) {
    const std::int64_t top = lattice.top, last = top - 1;
    std::array<std::vector<Value>, 3> layers;
    for (auto& layer : layers) layer.assign(static_cast<std::size_t>(top) + 2, Value{});
    const std::int64_t highest = 2 * last + last * last, lowest = 2 * lattice.start + 1;
    // the m of layer h lie from the least with m*m >= h - 2 last to the most with (m+1)**2 <= h + 1
    std::int64_t least = last, most = last;
    std::int64_t states = 0;
    // layers[here] is layer h, and the two after it in turn h + 1 and h + 2
    std::size_t here_at = 0, one_at = 1, two_at = 2;
    for (std::int64_t h = highest; h >= lowest; --h, two_at = one_at, one_at = here_at, here_at = 3 - one_at - two_at) {
        if ((h & (look_every - 1)) == 0 && interrupted()) throw Interrupted{};
        while (most >= 1 && (most + 1) * (most + 1) > h + 1) --most;
        while (least > 1 && (least - 1) * (least - 1) >= h - 2 * last) --least;
        Value* here = layers[here_at].data();
        const Value* one_up = layers[one_at].data();
        const Value* two_up = layers[two_at].data();
        const std::int64_t first = least + ((least ^ h) & 1);
        for (std::int64_t m = first; m <= most; m += 2) {
            const std::int64_t j = (h - m * m) / 2;
            const std::int64_t won = j + m, lost = j - m;
            const Value win = won >= top ? Value{1.0, 0.0, static_cast<double>(won)}
                              : m == 1   ? two_up[1]
                                         : one_up[static_cast<std::size_t>(m - 1)];
            const Value loss =
                lost < m + 1 ? Value{0.0, 0.0, static_cast<double>(lost)} : one_up[static_cast<std::size_t>(m + 1)];
            here[static_cast<std::size_t>(m)] = {p * win.goal + q * loss.goal, 1.0 + p * win.spins + q * loss.spins,
                                                 p * win.units + q * loss.units};
        }
        if (first <= most) states += (most - first) / 2 + 1;
    }
    const Value& start = layers[one_at][1];  // layer `lowest`, the last solved
    return odds_of(lattice, start.goal, start.units, start.spins, states);
}

// The least of the distances to the goal line and to the floor: with y cents above the floor of
// n = goal line - floor, below n/2 a loss ends at the floor and a win gives 2y; above it a win ends
// at the goal line and a loss gives 2y - n; at n/2 either ends. One successor each: the orbit of
// the start is followed until it comes round (its cycle then solved in closed form) or its chance
// of going on falls below 2**-110, which leaves out less than the doubles hold.
SystemOdds bold(const Purse& purse) {
    const std::int64_t n = purse.goal_line - purse.loss_floor;
    struct Step {
        std::int64_t y;
        double goal, on;  // the chance of the goal at this spin, and of going on
    };
    std::vector<Step> orbit;
    std::size_t cycle = SIZE_MAX;  // where the orbit comes round, if it does
    double going_on = 1.0;
    for (std::int64_t y = purse.start - purse.loss_floor;;) {
        const Step step = 2 * y == n ? Step{y, p, 0.0} : 2 * y < n ? Step{y, 0.0, p} : Step{y, p, q};
        orbit.push_back(step);
        going_on *= step.on;
        if (step.on == 0.0 || going_on < 0x1p-110) break;
        y = 2 * y < n ? 2 * y : 2 * y - n;
        const auto again = std::find_if(orbit.begin(), orbit.end(), [&](const Step& s) { return s.y == y; });
        if (again != orbit.end()) {
            cycle = static_cast<std::size_t>(again - orbit.begin());
            break;
        }
    }
    // x = a + on * x(next), from the end back
    double goal = 0.0, spins = 0.0;
    if (cycle != SIZE_MAX) {
        double goal_sum = 0.0, spins_sum = 0.0, round = 1.0;
        for (std::size_t i = orbit.size(); i-- > cycle;) {
            goal_sum = orbit[i].goal + orbit[i].on * goal_sum;
            spins_sum = 1.0 + orbit[i].on * spins_sum;
            round *= orbit[i].on;
        }
        goal = goal_sum / (1.0 - round);
        spins = spins_sum / (1.0 - round);
    }
    for (std::size_t i = std::min(cycle, orbit.size()); i-- > 0;) {
        goal = orbit[i].goal + orbit[i].on * goal;
        spins = 1.0 + orbit[i].on * spins;
    }
    const double final_cents = static_cast<double>(purse.loss_floor) + static_cast<double>(n) * goal;
    return {goal, 1.0 - goal, final_cents / 100.0, spins, static_cast<std::int64_t>(orbit.size())};
}

}  // namespace

SystemsOdds solve_systems(const Purse& purse, const std::function<bool()>& interrupted) {
    const bool bold_plays = purse.start > purse.loss_floor && purse.start < purse.goal_line;
    if (purse.start - purse.loss_floor < purse.unit || purse.start >= purse.goal_line) {
        const SystemOdds none = unplayed(purse);
        return {none, none, none, bold_plays ? bold(purse) : none};
    }
    const Lattice lattice = lattice_of(purse);
    const double span = static_cast<double>(lattice.top);
    if (const double states = span * (span - 1) / 2; states > systems_budget) {
        throw TooLarge{states, systems_budget, "about"};
    }
    return {flat(lattice), martingale(lattice), dalembert(lattice, interrupted), bold(purse)};
}

}  // namespace kordo::odds
