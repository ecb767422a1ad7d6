// The exact odds by a direct elimination, as the yardstick of kordo_odds' solve: the same model
// and the same states, level by level, sixteen marks' excursions at once. Each shape of a level's
// chains is factored once per run (banded LU, rows in depth order, so the fill stays in the band)
// and its factors serve every chain of every mark; the chains fed at a level are gathered into rows
// side by side, every mark of the batch at each depth, and solved together, each to its last row,
// with no row left out.
//
//   odds_elimination BASE_UNIT INITIAL_BALANCE GOAL MAX_LOSS ROUNDS
//     Solves the settings (the simulator's rules) ROUNDS times each way, the library's solve and
//     the elimination in turns; prints one line for each way: its name, the states, p_goal,
//     p_loss_floor, expected_spins, and the best round's seconds.
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <numeric>
#include <utility>
#include <vector>
#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

#include "core/cents.hpp"
#include "odds/model.hpp"
#include "odds/solve.hpp"

namespace {

using kordo::odds::floor_div;
using kordo::odds::Level;
using kordo::odds::Model;

std::size_t at(std::int64_t i) { return static_cast<std::size_t>(i); }

// Marks solved side by side: an excursion is fed one visit at its mark whatever its inflow, so the
// excursions of neighbouring marks are independent and differ only in how deep each level goes.
constexpr std::int64_t batch = 16;
using Marks = std::uint16_t;  // one bit per mark of a batch
constexpr Marks every = 0xffff;
static_assert(batch <= 8 * sizeof(Marks));

struct Figures {
    std::int64_t states = 0;
    double p_goal = 0, p_loss = 0, spins = 0;
};

// A move of a chain's rows: positive is deeper below the mark.
struct Move {
    std::int64_t offset;
    double chance;
};

// Per mark of a batch: the deepest depth a level is played at (-1: not at all).
struct Deepest {
    std::array<std::int64_t, batch> depth{};
    std::int64_t least = 0, most = 0;

    // the marks whose level reaches depth d
    Marks within(std::int64_t d) const {
        if (d <= least) return every;
        if (d > most) return 0;
        Marks in = 0;
        for (std::int64_t b = 0; b < batch; ++b) in |= static_cast<Marks>((d <= depth[at(b)]) << b);
        return in;
    }
};

class Elimination {
public:
    explicit Elimination(const Model& model) : m_(model) {
        marks_ = std::max<std::int64_t>(0, floor_div(m_.goal_line - m_.start + m_.unit - 1, m_.unit));
        const std::int64_t top = m_.start + (marks_ - 1) * m_.unit;
        depths_ = floor_div(top - m_.lowest, m_.unit) + 1;
        heights_ = floor_div(m_.highest - m_.start, m_.unit) + 1;
    }

    Figures run() {
        Figures f;
        const std::int64_t buckets = (m_.highest - m_.lowest) / m_.unit + 1;
        std::vector<double> inflow(at(marks_)), won(at(buckets)), lost_at(at(buckets));
        std::vector<unsigned char> reached(at(marks_)), won_seen(at(buckets));
        inflow[0] = 1;
        reached[0] = 1;
        cur_.assign(at(depths_ * batch), 0);
        next_.assign(at(depths_ * batch), 0);
        cur_seen_.assign(at(depths_), 0);
        next_seen_.assign(at(depths_), 0);
        lost_.assign(at(depths_ * batch), 0);
        exits_.assign(at(heights_ * batch), 0);
        for (std::int64_t first = 0; first < marks_; first += batch) {
            std::fill(lost_.begin(), lost_.begin() + (lost_last_ + 1) * batch, 0.0);
            std::fill(exits_.begin(), exits_.begin() + (exits_last_ + 1) * batch, 0.0);
            lost_last_ = -1;
            exits_last_ = 0;
            rows_.fill(0);
            ends_.fill(0);
            visits_.fill(0);
            const std::int64_t n = std::min(batch, marks_ - first);
            excursions(first, n);
            // what leaves each excursion, across the marks at once
            double leaving[batch] = {}, scale[batch] = {};
            for (std::int64_t h = 1; h <= exits_last_; ++h) {
                for (std::int64_t b = 0; b < batch; ++b) leaving[b] += exits_[at(h * batch + b)];
            }
            for (std::int64_t d = 0; d <= lost_last_; ++d) {
                for (std::int64_t b = 0; b < batch; ++b) leaving[b] += lost_[at(d * batch + b)];
            }
            // a mark's inflow waits on the marks below it in the batch: the exits to those first
            const std::int64_t near = std::min(exits_last_, batch - 1);
            auto exit_to = [&](std::int64_t b, std::int64_t h) {
                const double exit = exits_[at(h * batch + b)];
                if (exit == 0) return;
                const std::int64_t i = first + b, mark = m_.start + i * m_.unit;
                if (mark + h * m_.unit < m_.goal_line) {
                    inflow[at(i + h)] += scale[b] * exit;
                    reached[at(i + h)] = 1;
                } else {
                    const std::int64_t bucket = (mark - m_.lowest) / m_.unit + h;
                    won[at(bucket)] += scale[b] * exit;
                    if (!won_seen[at(bucket)]) ++f.states, won_seen[at(bucket)] = 1;
                }
            };
            Marks solved = 0;
            for (std::int64_t b = 0; b < n; ++b) {
                const std::int64_t i = first + b;
                if (!reached[at(i)]) continue;
                solved |= static_cast<Marks>(1u << b);
                scale[b] = leaving[b] > 0 ? inflow[at(i)] / leaving[b] : 0.0;
                f.spins += scale[b] * visits_[at(b)];
                f.states += rows_[at(b)] + ends_[at(b)];
                for (std::int64_t h = 1; h <= near; ++h) exit_to(b, h);
            }
            // below the goal line for every mark of the batch, the exits of a height are side by side
            const std::int64_t below = (m_.goal_line - (m_.start + (first + n - 1) * m_.unit) - 1) / m_.unit;
            for (std::int64_t h = near + 1; h <= std::min(below, exits_last_); ++h) {
                const double* exit = &exits_[at(h * batch)];
                double* in = &inflow[at(first + h)];
                unsigned char* to = &reached[at(first + h)];
                for (std::int64_t b = 0; b < n; ++b) {
                    in[b] += scale[b] * exit[b];  // nothing from a mark not reached
                    to[b] |= static_cast<unsigned char>((solved >> b & 1) & (exit[b] != 0));
                }
            }
            for (std::int64_t h = std::max(near, below) + 1; h <= exits_last_; ++h) {
                for (std::int64_t b = 0; b < n; ++b) {
                    if (solved >> b & 1) exit_to(b, h);
                }
            }
            // scale is 0 for a mark not reached
            const std::int64_t mark_at = (m_.start + first * m_.unit - m_.lowest) / m_.unit;
            // each balance's ends, the marks in order: mark b's at depth mark_at + b - that balance; where
            // every mark has the balance, four balances at once, so that their sums do not wait on each other
            auto balance = [&](std::int64_t t) {
                double sum = lost_at[at(t)];
                const std::int64_t from = std::max<std::int64_t>(0, t - mark_at),
                                   to = std::min(n - 1, t - mark_at + lost_last_);
                for (std::int64_t b = from; b <= to; ++b) sum += scale[b] * lost_[at((mark_at + b - t) * batch + b)];
                lost_at[at(t)] = sum;
            };
            std::int64_t t = std::max<std::int64_t>(0, mark_at - lost_last_);
            for (; t < mark_at + n - 1 - lost_last_; ++t) balance(t);
            for (; t + 3 <= mark_at; t += 4) {
                double sum[4];
                for (std::int64_t q = 0; q < 4; ++q) sum[q] = lost_at[at(t + q)];
                for (std::int64_t b = 0; b < n; ++b) {
                    const double* lost = &lost_[at((mark_at + b - t) * batch + b)];
                    for (std::int64_t q = 0; q < 4; ++q) sum[q] += scale[b] * lost[-q * batch];
                }
                for (std::int64_t q = 0; q < 4; ++q) lost_at[at(t + q)] = sum[q];
            }
            for (; t < mark_at + n; ++t) balance(t);
        }
        for (double p : won) f.p_goal += p;
        for (double p : lost_at) f.p_loss += p;
        return f;
    }

private:
    // The excursions of marks `first` to `first + n - 1`, each from one visit at its mark. A mark's
    // masses at depth d are at d * batch + its place in the batch.
    void excursions(std::int64_t first, std::int64_t n) {
        for (std::int64_t b = 0; b < n; ++b) cur_[at(b)] = 1;
        cur_seen_[0] = static_cast<Marks>((1u << n) - 1);
        std::int64_t last = 0;  // the deepest depth entered at this level, by any mark
        for (std::size_t level = 0; last >= 0; ++level) {
            Deepest deepest;
            deepest.depth.fill(-1);
            if (level < m_.levels.size()) {
                const Level& played = m_.levels[level];
                for (std::int64_t b = 0; b < n; ++b) {
                    const std::int64_t mark = m_.start + (first + b) * m_.unit;
                    deepest.depth[at(b)] = mark < played.threshold ? -1 : (mark - played.threshold) / m_.unit;
                }
                deepest.least = *std::min_element(deepest.depth.begin(), deepest.depth.end());
                deepest.most = *std::max_element(deepest.depth.begin(), deepest.depth.end());
                if (deepest.most >= 0) solve_level(played, deepest, last);
            } else {
                deepest.least = deepest.most = -1;
            }
            for (std::int64_t d = std::max<std::int64_t>(0, deepest.least + 1); d <= last; ++d) {
                const Marks ended = static_cast<Marks>(cur_seen_[at(d)] & ~deepest.within(d));
                if (!ended) continue;
                for (std::int64_t b = 0; b < batch; ++b) {
                    if (!(ended >> b & 1)) continue;
                    lost_[at(d * batch + b)] += cur_[at(d * batch + b)];
                    cur_[at(d * batch + b)] = 0;
                    ++ends_[at(b)];
                }
            }
            // every mass read was cleared where it was read: only the flags are left
            lost_last_ = std::max(lost_last_, last);
            std::fill(cur_seen_.begin(), cur_seen_.begin() + last + 1, 0);
            std::swap(cur_, next_);
            std::swap(cur_seen_, next_seen_);
            last = next_last_;
            next_last_ = -1;
        }
    }

    void solve_level(const Level& played, const Deepest& deepest, std::int64_t& last) {
        const auto& c = played.chances;
        const std::int64_t wins[3] = {played.corner, played.street, played.both};
        const double chance[3] = {c.corner, c.street, c.both};
        const Marks at_mark = static_cast<Marks>(cur_seen_[0] & deepest.within(0));
        for (std::int64_t b = 0; b < batch; ++b) {
            if (!(at_mark >> b & 1)) continue;
            const double v = std::exchange(cur_[at(b)], 0.0);
            ++rows_[at(b)];
            visits_[at(b)] += v;
            add_next(played.stake, b, c.lose * v);
            for (int k = 0; k < 3; ++k) {
                if (wins[k] >= 0) {
                    exits_[at(wins[k] * batch + b)] += chance[k] * v;
                    exits_last_ = std::max(exits_last_, wins[k]);
                } else {
                    cur_[at(-wins[k] * batch + b)] += chance[k] * v;
                    cur_seen_[at(-wins[k])] |= static_cast<Marks>(1u << b);
                    last = std::max(last, -wins[k]);
                }
            }
        }
        const std::int64_t spacing = std::gcd(wins[0], std::gcd(wins[1], wins[2]));
        if (spacing == 0) {
            const double stay = chance[0] + chance[1] + chance[2];
            for (std::int64_t d = 1; d <= std::min(deepest.most, last); ++d) {
                const Marks in = static_cast<Marks>(cur_seen_[at(d)] & deepest.within(d));
                for (std::int64_t b = 0; b < batch; ++b) {
                    if (!(in >> b & 1)) continue;
                    const double v = std::exchange(cur_[at(d * batch + b)], 0.0) / (1.0 - stay);
                    ++rows_[at(b)];
                    visits_[at(b)] += v;
                    add_next(d + played.stake, b, c.lose * v);
                }
            }
            return;
        }
        std::vector<Move> moves;  // in rows of the level's chains
        double stay = 0;
        for (int k = 0; k < 3; ++k) {
            const std::int64_t offset = -wins[k] / spacing;
            if (offset == 0) {
                stay += chance[k];
                continue;
            }
            auto same = std::find_if(moves.begin(), moves.end(), [&](const Move& mv) { return mv.offset == offset; });
            if (same != moves.end()) {
                same->chance += chance[k];
            } else {
                moves.push_back({offset, chance[k]});
            }
        }
        if (std::min(deepest.most, last) < 1) return;
        Band& band = band_of(moves, stay);
        if (band.lower == 0) {
            acyclic(played, band, spacing, deepest, std::min(deepest.most, last));
        } else {
            cyclic(played, band, spacing, deepest, last);
        }
    }

    // A level's chains all have the same equations, truncated where the chain ends:
    //   (1 - stay) v(x) - sum of chance v(x - offset) = source(x),
    // so the LU factors of the longest one (no pivoting: the rows are diagonally dominant) serve
    // every chain of every mark, and of every level of the same moves.
    struct Band {
        std::vector<Move> moves;
        double stay;
        std::int64_t lower = 0, upper = 0;  // the widest move deeper, and shallower
        std::int64_t rows = 0;              // rows factored
        std::vector<double> l, u, pivot;    // L(x, x - i) at x * lower + i - 1; U(x, x + k) at x * upper + k - 1;
                                            // 1 / U(x, x)
    };

    Band& band_of(const std::vector<Move>& moves, double stay) {
        for (Band& band : bands_) {
            if (band.stay == stay && band.moves.size() == moves.size() &&
                std::equal(moves.begin(), moves.end(), band.moves.begin(),
                           [](const Move& a, const Move& b) { return a.offset == b.offset && a.chance == b.chance; })) {
                return band;
            }
        }
        Band& band = bands_.emplace_back();
        band.moves = moves;
        band.stay = stay;
        for (const Move& mv : moves)
            band.lower = std::max(band.lower, mv.offset), band.upper = std::max(band.upper, -mv.offset);
        return band;
    }

    // Rows up to `rows` of the factors, by Gaussian elimination of each row's lower band against
    // the rows above it; a prefix of the factors is the factors of a shorter chain.
    void factor(Band& band, std::int64_t rows) {
        if (rows <= band.rows) return;
        rows = std::max(rows, 2 * band.rows);
        const std::int64_t lb = band.lower, ub = band.upper, width = lb + ub + 1;
        band.l.resize(at(rows * lb));
        band.u.resize(at(rows * ub));
        band.pivot.resize(at(rows));
        std::vector<double> a(at(width));  // row x, column x + j - lb at j
        for (std::int64_t x = band.rows; x < rows; ++x) {
            std::fill(a.begin(), a.end(), 0.0);
            a[at(lb)] = 1.0 - band.stay;
            for (const Move& mv : band.moves) {
                if (x - mv.offset >= 0) a[at(lb - mv.offset)] = -mv.chance;
            }
            for (std::int64_t i = std::min(lb, x); i >= 1; --i) {  // row x - i, leftmost first
                const double factor = a[at(lb - i)] * band.pivot[at(x - i)];
                const double* above = &band.u[at((x - i) * ub)];  // U(x - i, x - i + k) at k - 1
                for (std::int64_t k = 1; k <= ub && k - i <= ub; ++k) a[at(lb - i + k)] -= factor * above[k - 1];
                band.l[at(x * lb + i - 1)] = factor;
            }
            band.pivot[at(x)] = 1.0 / a[at(lb)];
            for (std::int64_t k = 1; k <= ub; ++k) band.u[at(x * ub + k - 1)] = a[at(lb + k)];
        }
        band.rows = rows;
    }

    // Every move shallower: a row's visits come from deeper rows only, so the depths are taken
    // from the deepest fed up, every chain of the level at once. A mark's rows below its own
    // deepest have no visits and are not reached.
    void acyclic(const Level& played, const Band& band, std::int64_t spacing, const Deepest& deepest,
                 std::int64_t bottom) {
        const std::int64_t reach = band.upper * spacing;
        v_.assign(at((bottom + reach + 1) * batch), 0.0);
        reach_.assign(at(bottom + reach + 1), 0);
        const double keep = 1.0 / (1.0 - band.stay);
        for (std::int64_t d = bottom; d >= 1; --d) {
            const Marks in = deepest.within(d);
            double* source = &cur_[at(d * batch)];
            double sum[batch];
            for (std::int64_t b = 0; b < batch; ++b) {
                sum[b] = in >> b & 1 ? source[b] : 0.0;
                source[b] = in >> b & 1 ? 0.0 : source[b];
            }
            Marks r = cur_seen_[at(d)];
            for (const Move& mv : band.moves) {
                const std::int64_t from = d - mv.offset * spacing;
                const double* above = &v_[at(from * batch)];
                for (std::int64_t b = 0; b < batch; ++b) sum[b] += mv.chance * above[b];
                r |= reach_[at(from)];
            }
            double* v = &v_[at(d * batch)];
            for (std::int64_t b = 0; b < batch; ++b) v[b] = sum[b] * keep;
            reach_[at(d)] = static_cast<Marks>(r & in);
        }
        // rows not reached have no visits: only their count and flags wait on the test
        const double lose = played.chances.lose;
        for (std::int64_t d = 1; d <= bottom; ++d) {
            const Marks r = reach_[at(d)];
            if (!r) continue;
            const double* v = &v_[at(d * batch)];
            double* next = &next_[at((d + played.stake) * batch)];
            for (std::int64_t b = 0; b < batch; ++b) {
                next[b] += lose * v[b];
                visits_[at(b)] += v[b];
                rows_[at(b)] += r >> b & 1;
            }
            next_seen_[at(d + played.stake)] |= r;
            for (const Move& mv : band.moves) {
                const std::int64_t to = d + mv.offset * spacing;
                if (to > 0) continue;
                for (std::int64_t b = 0; b < batch; ++b) exits_[at(-to * batch + b)] += mv.chance * v[b];
                exits_last_ = std::max(exits_last_, -to);
            }
        }
        next_last_ = std::max(next_last_, bottom + played.stake);
    }

    // A win moves deeper too: every chain fed is solved to its last row, the level's deepest
    // depth, by forward elimination of the lower band and back substitution. The chains fed lie
    // on fewer residues than the spacing (the lower levels' moves and stakes share a divisor), so
    // the depths of those residues are gathered once, every `step` units from the first fed, into
    // rows of `lanes` (row x's depths, one per chain), each depth holding every mark of the batch,
    // and all are solved at once, row x's factors being every chain's. A mark's entries past its
    // own deepest are held at no visits.
    void cyclic(const Level& played, Band& band, std::int64_t spacing, const Deepest& deepest, std::int64_t& last) {
        const std::int64_t rows = (deepest.most - 1) / spacing + 1, lb = band.lower, ub = band.upper;
        // which chains are fed, for which marks, and from which row each is reached: every row below
        // a reached one where a win moves one row deeper; from row 0 where a win leaves the chain
        // from within it
        constexpr std::int64_t never = std::numeric_limits<std::int64_t>::max();
        first_.assign(at(spacing * batch), never);
        fed_.assign(at(spacing), 0);
        const std::int64_t fed_to = std::min(deepest.most, last);
        Marks* fed = fed_.data();
        const Marks* seen = &cur_seen_[1];  // depth 1 + x spacing + lane at x spacing + lane
        // the depths within every mark's level, in whole rows, then the rest one by one
        const std::int64_t whole = std::max<std::int64_t>(0, std::min(deepest.least, fed_to)) / spacing;
        for (std::int64_t x = 0; x < whole; ++x) {
            for (std::int64_t lane = 0; lane < spacing; ++lane) fed[lane] |= seen[x * spacing + lane];
        }
        for (std::int64_t d = 1 + whole * spacing; d <= fed_to; ++d) {
            fed[(d - 1) % spacing] |= static_cast<Marks>(cur_seen_[at(d)] & deepest.within(d));
        }
        std::int64_t shift = -1, step = spacing;  // the first chain fed, and the divisor of the others' distance
        for (std::int64_t lane = 0; lane < spacing; ++lane) {
            if (!fed[lane]) continue;
            if (shift < 0) shift = lane;
            step = std::gcd(step, lane - shift);
            for (std::int64_t b = 0; b < batch; ++b) {
                if (!(fed[lane] >> b & 1)) continue;
                const std::int64_t n = (deepest.depth[at(b)] - 1 - lane) / spacing + 1;
                bool from_top = false;
                for (const Move& mv : band.moves) from_top |= mv.offset < 0 && -mv.offset < n;
                std::int64_t x = 0;
                while (!from_top && !(seen[x * spacing + lane] >> b & 1)) ++x;  // the mark's first row fed
                first_[at(lane * batch + b)] = x;
            }
        }
        if (shift < 0) return;
        factor(band, rows);
        const std::int64_t lanes = spacing / step, base = 1 + shift;  // depth base + i step at i
        const std::int64_t count = (deepest.most - base) / step + 1;  // those within the level, for the deepest mark
        std::array<std::int64_t, batch> counts;                       // each mark's
        for (std::int64_t b = 0; b < batch; ++b) {
            const std::int64_t d = deepest.depth[at(b)];
            counts[at(b)] = d >= base ? (d - base) / step + 1 : 0;
        }
        const std::int64_t row_size = lanes * batch;
        w_.resize(std::max(w_.size(), at((rows + ub) * row_size)));
        double* w = w_.data();
        // the entries within every mark's level
        const std::int64_t all_in = *std::min_element(counts.begin(), counts.end());
        // each row taken out of the masses (those within the mark's level; the rest are its ends)
        // and eliminated at once
        for (std::int64_t x = 0; x * lanes < count; ++x) {
            double* row = w + x * row_size;
            const std::int64_t width = std::min(lanes, count - x * lanes);
            for (std::int64_t j = 0; j < width; ++j) {
                const std::int64_t i = x * lanes + j;
                double* source = &cur_[at((base + i * step) * batch)];
                double* e = row + j * batch;
                if (i < all_in) {
                    for (std::int64_t b = 0; b < batch; ++b) e[b] = source[b], source[b] = 0;
                } else {
                    for (std::int64_t b = 0; b < batch; ++b) {
                        const bool in = i < counts[at(b)];
                        e[b] = in ? source[b] : 0.0;
                        source[b] = in ? 0.0 : source[b];
                    }
                }
            }
            const double* l = &band.l[at(x * lb)];
            for (std::int64_t i = 1; i <= std::min(lb, x); ++i) {
                const double f = l[i - 1];
                const double* above = row - i * row_size;
                for (std::int64_t k = 0; k < width * batch; ++k) row[k] -= f * above[k];
            }
            if ((x + 1) * lanes > all_in) {  // past a mark's end, no visits
                for (std::int64_t j = 0; j < width; ++j) {
                    for (std::int64_t b = 0; b < batch; ++b) {
                        if (x * lanes + j >= counts[at(b)]) row[j * batch + b] = 0;
                    }
                }
            }
        }
        std::fill(w + count * batch, w + (rows + ub) * row_size, 0.0);
        if (ub == 11) {
            substitute<11>(band, w, rows, lanes, count);
        } else {
            substitute<0>(band, w, rows, lanes, count);
        }
        // the losses, unconditionally: rows not reached have no visits, so only their count and
        // flags wait on the test
        const double lose = played.chances.lose;
        std::vector<Marks>& lane_fed = lane_fed_;
        lane_fed.assign(at(lanes), 0);
        from_.assign(at(lanes), 0);
        for (std::int64_t j = 0; j < lanes; ++j) {
            const std::int64_t lane = shift + j * step;
            lane_fed[at(j)] = fed_[at(lane)];
            std::int64_t most = 0;
            for (std::int64_t b = 0; b < batch; ++b) {
                if (fed_[at(lane)] >> b & 1) most = std::max(most, first_[at(lane * batch + b)]);
            }
            from_[at(j)] = most;
        }
        auto reached = [&](std::int64_t x, std::int64_t j) {  // the marks that reach entry x lanes + j
            const std::int64_t i = x * lanes + j, lane = shift + j * step;
            Marks in = x >= from_[at(j)] ? lane_fed[at(j)] : Marks{0};
            if (x < from_[at(j)]) {
                for (std::int64_t b = 0; b < batch; ++b) {
                    in |= static_cast<Marks>((x >= first_[at(lane * batch + b)]) << b);
                }
            }
            if (i >= all_in) {
                for (std::int64_t b = 0; b < batch; ++b) {
                    if (i >= counts[at(b)]) in &= static_cast<Marks>(~(1u << b));
                }
            }
            return in;
        };
        double visits[batch] = {};
        for (std::int64_t x = 0; x * lanes < count; ++x) {
            for (std::int64_t j = 0; j < std::min(lanes, count - x * lanes); ++j) {
                const std::int64_t i = x * lanes + j, to = base + i * step + played.stake;
                double* next = &next_[at(to * batch)];
                const double* v = w + i * batch;
                for (std::int64_t b = 0; b < batch; ++b) {
                    next[b] += lose * v[b];
                    visits[b] += v[b];
                }
                next_seen_[at(to)] |= reached(x, j);
            }
        }
        for (std::int64_t b = 0; b < batch; ++b) {
            visits_[at(b)] += visits[b];
            // the rows reached: in each lane, from its first reached row to the mark's last entry
            for (std::int64_t j = 0; j < lanes; ++j) {
                const std::int64_t lane = shift + j * step, from = first_[at(lane * batch + b)];
                if (from == never || counts[at(b)] <= j) continue;
                const std::int64_t n = (counts[at(b)] - 1 - j) / lanes + 1;  // the lane's entries within the level
                rows_[at(b)] += std::max<std::int64_t>(0, n - from);
            }
        }
        next_last_ = std::max(next_last_, base + (count - 1) * step + played.stake);
        // the wins that leave a chain: above the mark from its first rows, too deep to play on
        // from its last
        for (std::int64_t i = 0; i < std::min(count, ub * lanes); ++i) {
            for (const Move& mv : band.moves) {
                const std::int64_t to = base + i * step + mv.offset * spacing;
                if (to > 0) continue;
                for (std::int64_t b = 0; b < batch; ++b) exits_[at(-to * batch + b)] += mv.chance * w[i * batch + b];
                exits_last_ = std::max(exits_last_, -to);
            }
        }
        for (std::int64_t b = 0; b < batch; ++b) {
            const std::int64_t deepest_b = deepest.depth[at(b)];
            for (std::int64_t i = std::max<std::int64_t>(0, counts[at(b)] - lb * lanes); i < counts[at(b)]; ++i) {
                if (!(reached(i / lanes, i % lanes) >> b & 1)) continue;
                for (const Move& mv : band.moves) {
                    const std::int64_t to = base + i * step + mv.offset * spacing;
                    if (to <= deepest_b) continue;
                    cur_[at(to * batch + b)] += mv.chance * w[i * batch + b];
                    cur_seen_[at(to)] |= static_cast<Marks>(1u << b);
                    last = std::max(last, to);
                }
            }
        }
    }

    // U v = z, rows from the last up, `lanes` chains side by side of a batch of marks each (the
    // first `count` chains' entries), the band `Upper` where that is known when compiling.
    template <std::int64_t Upper>
    static void substitute(const Band& band, double* w, std::int64_t rows, std::int64_t lanes, std::int64_t count) {
        const std::int64_t ub = Upper > 0 ? Upper : band.upper, row_size = lanes * batch;
        for (std::int64_t x = rows - 1; x >= 0; --x) {
            const double* u = &band.u[at(x * ub)];
            const double p = band.pivot[at(x)];
            double* row = w + x * row_size;
            for (std::int64_t j = 0; j < std::min(lanes, count - x * lanes); ++j) {
                substitute_marks(u, ub, p, row + j * batch, row_size);
            }
        }
    }

    // One chain's entry of every mark: e = ((e - the sum of U's older terms) - U(x, x + 1) e(x + 1)) / U(x, x), the
    // older terms from the farthest. Compilers sum these across the rows rather than the marks, so the marks' pairs are
    // spelled out where the processor has them.
    static void substitute_marks(const double* u, std::int64_t ub, double p, double* e, std::int64_t row_size) {
#if defined(__SSE2__) || defined(_M_X64)
        static_assert(batch % 2 == 0);
        __m128d older[batch / 2];
        for (__m128d& o : older) o = _mm_setzero_pd();
        for (std::int64_t k = ub; k >= 2; --k) {
            const __m128d f = _mm_set1_pd(u[k - 1]);
            const double* below = e + k * row_size;
            for (std::int64_t i = 0; i < batch / 2; ++i)
                older[i] = _mm_add_pd(older[i], _mm_mul_pd(f, _mm_loadu_pd(below + 2 * i)));
        }
        const __m128d next = _mm_set1_pd(u[0]), pivot = _mm_set1_pd(p);
        for (std::int64_t i = 0; i < batch / 2; ++i) {
            const __m128d own = _mm_loadu_pd(e + 2 * i), after = _mm_loadu_pd(e + row_size + 2 * i);
            _mm_storeu_pd(e + 2 * i, _mm_mul_pd(_mm_sub_pd(_mm_sub_pd(own, older[i]), _mm_mul_pd(next, after)), pivot));
        }
#else
        double older[batch] = {};
        for (std::int64_t k = ub; k >= 2; --k) {
            const double* below = e + k * row_size;
            for (std::int64_t b = 0; b < batch; ++b) older[b] += u[k - 1] * below[b];
        }
        for (std::int64_t b = 0; b < batch; ++b) e[b] = ((e[b] - older[b]) - u[0] * e[row_size + b]) * p;
#endif
    }

    void add_next(std::int64_t depth, std::int64_t b, double mass) {
        next_[at(depth * batch + b)] += mass;
        next_seen_[at(depth)] |= static_cast<Marks>(1u << b);
        next_last_ = std::max(next_last_, depth);
    }

    const Model& m_;
    std::int64_t marks_, depths_, heights_;
    std::vector<double> cur_, next_, lost_, exits_, v_, w_;
    std::vector<Band> bands_;
    std::vector<std::int64_t> first_;  // per chain of a level and mark: the first row reached
    std::vector<std::int64_t> from_;   // per lane of a level: the row from which every mark fed is reached
    std::vector<Marks> cur_seen_, next_seen_, reach_, fed_, lane_fed_;
    std::array<std::int64_t, batch> rows_{}, ends_{};
    std::array<double, batch> visits_{};
    std::int64_t next_last_ = -1, lost_last_ = -1, exits_last_ = 0;
};

template <class Run>
double seconds(Run&& run) {
    const auto begin = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: odds_elimination BASE_UNIT INITIAL_BALANCE GOAL MAX_LOSS ROUNDS\n");
        return 2;
    }
    kordo::odds::Settings settings;
    settings.base_unit = std::strtod(argv[1], nullptr);
    settings.initial_balance = std::strtod(argv[2], nullptr);
    settings.goal = std::strtod(argv[3], nullptr);
    settings.max_loss = std::strtod(argv[4], nullptr);
    const int rounds = std::atoi(argv[5]);
    const Model model = kordo::odds::model_of(settings);
    for (const Level& level : model.levels) {
        if (level.general || model.tentative_unit || model.rounds_by_balance) {
            std::fprintf(stderr, "these settings have a level stepped on doubles: no plain elimination here\n");
            return 2;
        }
    }
    const std::function<bool()> never = [] { return false; };
    double best_solve = 1e300, best_elimination = 1e300;
    kordo::odds::Odds odds{};
    Figures figures;
    for (int round = 0; round < rounds; ++round) {
        best_solve = std::min(best_solve, seconds([&] { odds = kordo::odds::solve(settings, {1e10, 6e7}, never); }));
        best_elimination = std::min(best_elimination, seconds([&] { figures = Elimination(model).run(); }));
    }
    std::printf("solve %lld %.17g %.17g %.17g %.6f\n", static_cast<long long>(odds.states), odds.p_goal,
                odds.p_loss_floor, odds.expected_spins, best_solve);
    std::printf("elimination %lld %.17g %.17g %.17g %.6f\n", static_cast<long long>(figures.states), figures.p_goal,
                figures.p_loss, figures.spins, best_elimination);
    return 0;
}
