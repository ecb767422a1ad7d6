// The exact odds by a plain elimination, as the baseline of kordo_odds' solve: the same model and
// the same states, mark by mark and level by level, each chain of a level's depths solved by
// banded Gaussian elimination on its own, factored afresh for every chain of every mark, to the
// last row, with no factors shared and no row left out.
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
        std::vector<Move> moves;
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
        std::int64_t lower = 0, upper = 0;  // the bands: the widest move deeper and shallower
        for (const Move& mv : moves) lower = std::max(lower, mv.offset), upper = std::max(upper, -mv.offset);
        factored_ = 0;
        for (std::int64_t residue = 1; residue <= std::min(spacing, deepest); ++residue) {
            solve_chain(played, residue, spacing, deepest, moves, stay, lower, upper, last);
        }
    }

    // The chain of depths residue + x spacing: (1 - stay) v(x) - sum of chance v(x - offset) = source(x).
    void solve_chain(const Level& played, std::int64_t residue, std::int64_t spacing, std::int64_t deepest,
                     const std::vector<Move>& moves, double stay, std::int64_t lower, std::int64_t upper,
                     std::int64_t& last) {
        const std::int64_t n = (deepest - residue) / spacing + 1;
        std::int64_t first_fed = -1, last_fed = -1;
        for (std::int64_t x = 0; x < n && residue + x * spacing <= last; ++x) {
            if (cur_seen_[at(residue + x * spacing)]) {
                if (first_fed < 0) first_fed = x;
                last_fed = x;
            }
        }
        if (first_fed < 0) return;
        const std::int64_t rows = lower > 0 ? n : last_fed + 1;
        v_.resize(std::max(v_.size(), at(rows + upper)));
        std::fill(v_.begin() + rows, v_.begin() + rows + upper, 0.0);
        auto source = [&](std::int64_t x) { return cur_[at(residue + x * spacing)]; };
        if (lower == 0) {
            for (std::int64_t x = rows - 1; x >= 0; --x) {
                double in = source(x);
                for (const Move& mv : moves) {
                    if (x - mv.offset < rows) in += mv.chance * v_[at(x - mv.offset)];
                }
                v_[at(x)] = in / (1.0 - stay);
            }
        } else if (lower == 1) {
            // one band below the diagonal, factored once for the level at this mark: row x less
            // factor(x) times row x - 1; then back substitution, rows past the chain's end reading zeros
            if (factored_ < rows) factor_level(moves, stay, upper, rows);
            const std::int64_t width = upper + 1;
            b_.resize(at(rows));
            b_[0] = source(0);
            for (std::int64_t x = 1; x < rows; ++x) b_[at(x)] = source(x) - f_[at(x)] * b_[at(x - 1)];
            // the older rows in two sums and the newest last, so that little waits on the row before
            for (std::int64_t x = rows - 1; x >= 0; --x) {
                const double* row = &u_[at(x * width)];
                const double* v = &v_[at(x)];
                double a0 = 0, a1 = 0;
                std::int64_t k = upper;
                for (; k >= 3; k -= 2) a0 += row[at(k)] * v[k], a1 += row[at(k - 1)] * v[k - 1];
                if (k == 2) a0 += row[2] * v[2];
                v_[at(x)] = ((b_[at(x)] - (a0 + a1)) - row[1] * v[1]) * row[0];
            }
        } else {
            // forward elimination of the lower band, row by row, then back substitution
            const std::int64_t width = lower + upper + 1;
            u_.assign(at(rows * width), 0.0);
            b_.resize(at(rows));
            for (std::int64_t x = 0; x < rows; ++x) {
                double* row = &u_[at(x * width)];  // column x + j - lower at j
                row[lower] = 1.0 - stay;
                for (const Move& mv : moves) {
                    const std::int64_t column = x - mv.offset;
                    if (column >= 0 && column < rows) row[at(column - x + lower)] = -mv.chance;
                }
                b_[at(x)] = source(x);
                for (std::int64_t j = std::max<std::int64_t>(0, x - lower); j < x; ++j) {
                    const double* pivot_row = &u_[at(j * width)];
                    const double factor = row[at(j - x + lower)] / pivot_row[lower];
                    for (std::int64_t k = j + 1; k <= std::min(j + upper, rows - 1); ++k) {
                        row[at(k - x + lower)] -= factor * pivot_row[at(k - j + lower)];
                    }
                    b_[at(x)] -= factor * b_[at(j)];
                }
            }
            for (std::int64_t x = rows - 1; x >= 0; --x) {
                const double* row = &u_[at(x * width)];
                double sum = b_[at(x)];
                for (std::int64_t k = x + 1; k <= std::min(x + upper, rows - 1); ++k) sum -= row[at(k - x + lower)] * v_[at(k)];
                v_[at(x)] = sum / row[lower];
            }
        }
        // the rows reached from those fed: every row deeper than a reached one where a win moves
        // one row deeper, and from row 0 where a win from within the chain leaves it
        std::int64_t from = first_fed;
        if (lower > 0) {
            for (const Move& mv : moves) {
                if (mv.offset < 0 && -mv.offset < rows) from = 0;
            }
        }
        for (std::int64_t x = 0; x < rows; ++x) {
            const bool reached = lower > 0 ? x >= from : reached_acyclic(x, rows, moves, residue, spacing);
            if (!reached) continue;
            const double v = v_[at(x)];
            ++rows_;
            visits_ += v;
            add_next(residue + x * spacing + played.stake, played.chances.lose * v);
            for (const Move& mv : moves) {
                const std::int64_t to = x + mv.offset;
                if (to < 0) {
                    exits_[at(-(residue + to * spacing))] += mv.chance * v;
                } else if (to >= rows) {
                    const std::int64_t depth = residue + to * spacing;
                    cur_[at(depth)] += mv.chance * v, cur_seen_[at(depth)] = 1;
                    last = std::max(last, depth);
                }
            }
        }
    }

    // The level's factors for its longest chain at this mark, which are those of every shorter
    // one: a row's factor depends only on the rows above it. The diagonal is kept inverted.
    void factor_level(const std::vector<Move>& moves, double stay, std::int64_t upper, std::int64_t rows) {
        const std::int64_t width = upper + 1;
        u_.resize(at(rows * width));
        f_.resize(at(rows));
        double coming = 0;  // the chance of the move one row deeper
        for (const Move& mv : moves) {
            if (mv.offset == 1) coming = mv.chance;
        }
        for (std::int64_t x = 0; x < rows; ++x) {
            double* row = &u_[at(x * width)];
            std::fill(row, row + width, 0.0);
            row[0] = 1.0 - stay;
            for (const Move& mv : moves) {
                if (mv.offset < 0) row[at(-mv.offset)] = -mv.chance;
            }
            if (x > 0) {
                const double* above = row - width;
                const double factor = -coming * above[0];
                for (std::int64_t k = 0; k < upper; ++k) row[at(k)] -= factor * above[at(k + 1)];
                f_[at(x)] = factor;
            }
            row[0] = 1.0 / row[0];
        }
        factored_ = rows;
    }

    // Without a move deeper, a row is reached where it is fed or a deeper reached row moves to it:
    // the flags are made in one pass, deepest first, kept in reach_.
    bool reached_acyclic(std::int64_t x, std::int64_t rows, const std::vector<Move>& moves, std::int64_t residue,
                         std::int64_t spacing) {
        if (x == 0) {
            reach_.assign(at(rows), 0);
            for (std::int64_t y = rows - 1; y >= 0; --y) {
                bool r = cur_seen_[at(residue + y * spacing)];
                for (const Move& mv : moves) r = r || (y - mv.offset < rows && reach_[at(y - mv.offset)]);
                reach_[at(y)] = r;
            }
        }
        return reach_[at(x)];
    }

    void add_next(std::int64_t depth, double mass) {
        next_[at(depth)] += mass;
        next_seen_[at(depth)] = 1;
        next_last_ = std::max(next_last_, depth);
    }

    const Model& m_;
    std::int64_t marks_, depths_, heights_;
    std::vector<double> cur_, next_, lost_, exits_, v_, u_, b_, f_;
    std::int64_t factored_ = 0;  // rows of the level's factors made at this mark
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
