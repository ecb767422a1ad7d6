// The exact odds by a direct elimination, as the yardstick of kordo_odds' solve: the same model
// and the same states, mark by mark and level by level. Each shape of a level's chains is factored
// once per run (banded LU, rows in depth order, so the fill stays in the band) and its factors
// serve every chain of every mark; the chains fed at a level are gathered once into rows side by
// side and solved together, each to its last row, with no row left out.
//
//   odds_elimination BASE_UNIT INITIAL_BALANCE GOAL MAX_LOSS ROUNDS
//     Solves the settings (the simulator's rules) ROUNDS times each way, the library's solve and
//     the elimination in turns; prints one line for each way: its name, the states, p_goal,
//     p_loss_floor, expected_spins, and the best round's seconds.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <numeric>
#include <vector>

#include "core/cents.hpp"
#include "odds/model.hpp"
#include "odds/solve.hpp"

namespace {

using kordo::odds::floor_div;
using kordo::odds::Level;
using kordo::odds::Model;

std::size_t at(std::int64_t i) { return static_cast<std::size_t>(i); }

struct Figures {
    std::int64_t states = 0;
    double p_goal = 0, p_loss = 0, spins = 0;
};

// A move of a chain's rows: positive is deeper below the mark.
struct Move {
    std::int64_t offset;
    double chance;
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
        cur_.assign(at(depths_), 0);
        next_.assign(at(depths_), 0);
        cur_seen_.assign(at(depths_), 0);
        next_seen_.assign(at(depths_), 0);
        lost_.assign(at(depths_), 0);
        exits_.assign(at(heights_), 0);
        for (std::int64_t i = 0; i < marks_; ++i) {
            if (!reached[at(i)]) continue;
            const std::int64_t mark = m_.start + i * m_.unit;
            std::fill(lost_.begin(), lost_.begin() + lost_last_ + 1, 0.0);
            std::fill(exits_.begin(), exits_.end(), 0.0);
            lost_last_ = -1;
            rows_ = ends_ = 0;
            visits_ = 0;
            excursion(mark);
            double leaving = 0;
            for (std::int64_t h = 1; h < heights_; ++h) leaving += exits_[at(h)];
            for (double mass : lost_) leaving += mass;
            const double scale = leaving > 0 ? inflow[at(i)] / leaving : 0.0;
            f.spins += scale * visits_;
            f.states += rows_ + ends_;
            const std::int64_t mark_at = (mark - m_.lowest) / m_.unit;
            for (std::int64_t h = 1; h < heights_; ++h) {
                if (exits_[at(h)] == 0) continue;
                if (mark + h * m_.unit < m_.goal_line) {
                    inflow[at(i + h)] += scale * exits_[at(h)];
                    reached[at(i + h)] = 1;
                } else {
                    won[at(mark_at + h)] += scale * exits_[at(h)];
                    if (!won_seen[at(mark_at + h)]) ++f.states, won_seen[at(mark_at + h)] = 1;
                }
            }
            for (std::int64_t d = 0; d <= lost_last_; ++d) lost_at[at(mark_at - d)] += scale * lost_[at(d)];
        }
        for (double p : won) f.p_goal += p;
        for (double p : lost_at) f.p_loss += p;
        return f;
    }

private:
    void excursion(std::int64_t mark) {
        cur_[0] = 1;
        cur_seen_[0] = 1;
        std::int64_t last = 0;  // the deepest depth entered at this level
        for (std::size_t level = 0; last >= 0; ++level) {
            std::int64_t deepest = -1;
            if (level < m_.levels.size()) {
                const Level& played = m_.levels[level];
                deepest = mark < played.threshold ? -1 : (mark - played.threshold) / m_.unit;
                if (deepest >= 0) solve_level(played, deepest, last);
            }
            for (std::int64_t d = std::max<std::int64_t>(0, deepest + 1); d <= last; ++d) {
                if (cur_seen_[at(d)]) lost_[at(d)] += cur_[at(d)], ++ends_;
            }
            lost_last_ = std::max(lost_last_, last);
            std::fill(cur_.begin(), cur_.begin() + last + 1, 0.0);
            std::fill(cur_seen_.begin(), cur_seen_.begin() + last + 1, 0);
            std::swap(cur_, next_);
            std::swap(cur_seen_, next_seen_);
            last = next_last_;
            next_last_ = -1;
        }
    }

    void solve_level(const Level& played, std::int64_t deepest, std::int64_t& last) {
        const auto& c = played.chances;
        const std::int64_t wins[3] = {played.corner, played.street, played.both};
        const double chance[3] = {c.corner, c.street, c.both};
        if (cur_seen_[0]) {
            const double v = cur_[0];
            ++rows_;
            visits_ += v;
            add_next(played.stake, c.lose * v);
            for (int k = 0; k < 3; ++k) {
                if (wins[k] >= 0) {
                    exits_[at(wins[k])] += chance[k] * v;
                } else {
                    cur_[at(-wins[k])] += chance[k] * v, cur_seen_[at(-wins[k])] = 1;
                    last = std::max(last, -wins[k]);
                }
            }
        }
        const std::int64_t spacing = std::gcd(wins[0], std::gcd(wins[1], wins[2]));
        if (spacing == 0) {
            const double stay = chance[0] + chance[1] + chance[2];
            for (std::int64_t d = 1; d <= std::min(deepest, last); ++d) {
                if (!cur_seen_[at(d)]) continue;
                const double v = cur_[at(d)] / (1.0 - stay);
                ++rows_;
                visits_ += v;
                add_next(d + played.stake, c.lose * v);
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
        if (std::min(deepest, last) < 1) return;
        Band& band = band_of(moves, stay);
        if (band.lower == 0) {
            acyclic(played, band, spacing, std::min(deepest, last));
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

    // Every move shallower: a row's visits come from deeper rows only. All the level's chains at
    // once, in depth order from the deepest fed: the depths of row x are the `spacing` in a row
    // from 1 + x spacing, one per chain, so each row's sums run across the chains.
    void acyclic(const Level& played, const Band& band, std::int64_t spacing, std::int64_t bottom) {
        const std::int64_t reach = band.upper * spacing;
        v_.assign(at(bottom + reach + 1), 0.0);
        reach_.assign(at(bottom + reach + 1), 0);
        const double keep = 1.0 / (1.0 - band.stay);
        for (std::int64_t d = bottom; d >= 1; --d) {
            double in = cur_[at(d)];
            unsigned char r = cur_seen_[at(d)];
            for (const Move& mv : band.moves) {
                const std::int64_t from = d - mv.offset * spacing;
                in += mv.chance * v_[at(from)];
                r |= reach_[at(from)];
            }
            v_[at(d)] = in * keep;
            reach_[at(d)] = r;
        }
        const double lose = played.chances.lose;
        for (std::int64_t d = 1; d <= bottom; ++d) {
            if (!reach_[at(d)]) continue;
            const double v = v_[at(d)];
            ++rows_;
            visits_ += v;
            add_next(d + played.stake, lose * v);
            for (const Move& mv : band.moves) {
                const std::int64_t to = d + mv.offset * spacing;
                if (to <= 0) exits_[at(-to)] += mv.chance * v;
            }
        }
    }

    // A win moves deeper too: every chain fed is solved to its last row, the level's deepest
    // depth, by forward elimination of the lower band and back substitution. The chains fed lie
    // on fewer residues than the spacing (the lower levels' moves and stakes share a divisor), so
    // the depths of those residues are gathered once, every `step` units from the first fed, into
    // rows of `lanes` (row x's depths, one per chain), and every chain is solved at once, row x's
    // factors being every chain's.
    void cyclic(const Level& played, Band& band, std::int64_t spacing, std::int64_t deepest, std::int64_t& last) {
        const std::int64_t rows = (deepest - 1) / spacing + 1, lb = band.lower, ub = band.upper;
        // which chains are fed, and from which row each is reached: every row below a reached one
        // where a win moves one row deeper; from row 0 where a win leaves the chain from within it
        first_.assign(at(spacing), rows);
        const std::int64_t fed_to = std::min(deepest, last);
        std::int64_t* first = first_.data();
        for (std::int64_t x = (fed_to - 1) / spacing; x >= 0; --x) {  // from the deepest, without a branch
            const unsigned char* seen = &cur_seen_[at(1 + x * spacing)];
            for (std::int64_t lane = 0; lane < std::min(spacing, fed_to - x * spacing); ++lane) {
                first[lane] = seen[lane] ? x : first[lane];
            }
        }
        std::int64_t shift = -1, step = spacing;  // the first chain fed, and the divisor of the others' distance
        for (std::int64_t lane = 0; lane < spacing; ++lane) {
            if (first_[at(lane)] == rows) continue;
            if (shift < 0) shift = lane;
            step = std::gcd(step, lane - shift);
            const std::int64_t n = (deepest - 1 - lane) / spacing + 1;
            std::int64_t from = first_[at(lane)];
            for (const Move& mv : band.moves) {
                if (mv.offset < 0 && -mv.offset < n) from = 0;
            }
            first_[at(lane)] = from;
        }
        if (shift < 0) return;
        factor(band, rows);
        const std::int64_t lanes = spacing / step, base = 1 + shift;  // depth base + i step at i
        const std::int64_t count = (deepest - base) / step + 1;       // those within the level
        w_.resize(std::max(w_.size(), at((rows + ub) * lanes)));
        double* w = w_.data();
        for (std::int64_t i = 0; i < count; ++i) w[i] = cur_[at(base + i * step)];
        std::fill(w + count, w + (rows + ub) * lanes, 0.0);
        for (std::int64_t x = 1; x < rows; ++x) {
            const double* l = &band.l[at(x * lb)];
            double* row = w + x * lanes;
            const std::int64_t width = std::min(lanes, count - x * lanes);  // past a chain's end, no visits
            for (std::int64_t i = 1; i <= std::min(lb, x); ++i) {
                const double f = l[i - 1];
                const double* above = row - i * lanes;
                for (std::int64_t j = 0; j < width; ++j) row[j] -= f * above[j];
            }
        }
        if (ub == 11) {
            substitute<11>(band, w, rows, lanes, count);
        } else {
            substitute<0>(band, w, rows, lanes, count);
        }
        // the losses; rows not reached have no visits, so only their count and flags wait on the test
        const double lose = played.chances.lose;
        double visits = 0;
        std::int64_t counted = 0;
        auto reached = [&](std::int64_t i) { return i / lanes >= first_[at(shift + (i % lanes) * step)]; };
        for (std::int64_t x = 0; x < rows; ++x) {
            for (std::int64_t j = 0; j < lanes; ++j) {
                const std::int64_t i = x * lanes + j;
                if (i >= count) break;
                const bool in = x >= first_[at(shift + j * step)];
                const std::int64_t to = base + i * step + played.stake;
                next_[at(to)] += lose * w[i];
                next_seen_[at(to)] |= static_cast<unsigned char>(in);
                visits += w[i];
                counted += in;
            }
        }
        visits_ += visits;
        rows_ += counted;
        next_last_ = std::max(next_last_, base + (count - 1) * step + played.stake);
        // the wins that leave a chain: above the mark from its first rows, too deep to play on
        // from its last
        for (std::int64_t i = 0; i < std::min(count, ub * lanes); ++i) {
            if (!reached(i)) continue;
            for (const Move& mv : band.moves) {
                const std::int64_t to = base + i * step + mv.offset * spacing;
                if (to <= 0) exits_[at(-to)] += mv.chance * w[i];
            }
        }
        for (std::int64_t i = std::max<std::int64_t>(0, count - lb * lanes); i < count; ++i) {
            if (!reached(i)) continue;
            for (const Move& mv : band.moves) {
                const std::int64_t to = base + i * step + mv.offset * spacing;
                if (to > deepest) cur_[at(to)] += mv.chance * w[i], cur_seen_[at(to)] = 1, last = std::max(last, to);
            }
        }
    }

    // U v = z, rows from the last up, `lanes` chains side by side (the first `count` entries), the band `Upper` where
    // that is known when compiling (so that each lane's sum stays in a register).
    template <std::int64_t Upper>
    static void substitute(const Band& band, double* w, std::int64_t rows, std::int64_t lanes, std::int64_t count) {
        const std::int64_t ub = Upper > 0 ? Upper : band.upper;
        for (std::int64_t x = rows - 1; x >= 0; --x) {
            const double* u = &band.u[at(x * ub)];
            const double p = band.pivot[at(x)];
            double* row = w + x * lanes;
            for (std::int64_t j = 0; j < std::min(lanes, count - x * lanes); ++j) {
                double older = 0;
                for (std::int64_t k = ub; k >= 2; --k) older += u[k - 1] * row[j + k * lanes];
                row[j] = ((row[j] - older) - u[0] * row[j + lanes]) * p;
            }
        }
    }

    void add_next(std::int64_t depth, double mass) {
        next_[at(depth)] += mass;
        next_seen_[at(depth)] = 1;
        next_last_ = std::max(next_last_, depth);
    }

    const Model& m_;
    std::int64_t marks_, depths_, heights_;
    std::vector<double> cur_, next_, lost_, exits_, v_, w_;
    std::vector<Band> bands_;
    std::vector<std::int64_t> first_;  // per chain of a level: the first row reached
    std::vector<unsigned char> cur_seen_, next_seen_, reach_;
    std::int64_t rows_ = 0, ends_ = 0, next_last_ = -1, lost_last_ = -1;
    double visits_ = 0;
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
