// The rows of one exact level that a spin's moves connect: for a mark and a level whose wins
// move the balance by multiples of G units, the depths rho + x G below the mark (x = 0, 1, ...)
// of one residue rho form a chain. The chain depends on neither the mark nor rho: a win from
// row x lands on row x + offset, or leaves the mark above when that is negative; only its
// length, set by the loss floor, differs. So each shape of chain is factored once per solve.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace kordo::odds {

struct Move {
    std::int64_t offset;  // rows: positive is deeper below the mark
    double chance;
    bool operator==(const Move&) const = default;
};

class Shape {
public:
    explicit Shape(const std::array<Move, 3>& wins);

    bool operator==(const std::array<Move, 3>& wins) const { return wins == wins_; }
    // The wins that change the row, equal offsets merged; `stay` is the chance of the others.
    const std::vector<Move>& moves() const { return moves_; }
    double stay() const { return stay_; }
    // A win can move deeper, so rows feed each other both ways.
    bool cyclic() const { return deeper_ > 0; }

    // The expected visits of rows 0 to n - 1 of a chain fed `source` from row `first` on:
    // visits = source + the visits' own moves within the chain; below `last_fed`, rows from
    // where the visits are negligible are left at none. Returns the rows solved, from 0 on; of
    // the rows left at none, only the next shallower() ones are written. `visits` has room for
    // n + shallower().
    std::int64_t visits(const double* source, double* visits, std::int64_t n, std::int64_t first, std::int64_t last_fed,
                        double negligible);
    // The widest move each way, in rows.
    std::int64_t shallower() const { return shallower_; }
    std::int64_t deeper() const { return deeper_; }
    // The moves, three of them: those that do not move, with no chance.
    std::array<Move, 3> padded_moves() const;
    // `fed` marks the rows fed from elsewhere; on return it marks every row reached from them.
    void reach(unsigned char* fed, std::int64_t n) const;

private:
    void factor(std::int64_t rows);
    // U^T z = source up to where z is negligible below `last_fed`: the rows solved
    std::int64_t eliminate(const double* source, double* z, std::int64_t n, std::int64_t first, std::int64_t last_fed,
                           double negligible) const;
    std::int64_t eliminate_one(const double* source, double* z, std::int64_t n, std::int64_t first,
                               std::int64_t last_fed, double negligible) const;

    std::array<Move, 3> wins_;
    std::vector<Move> moves_;
    double stay_ = 0;
    std::int64_t shallower_ = 0, deeper_ = 0;  // the widest move each way: the bands of the factors
    bool next_ = false;                        // a win moves one row deeper
    std::int64_t nearest_up_ = 0;              // the shortest move shallower, if any
    // The factors of the chain's equations (I - P) V = b without pivoting, which rows that are
    // strictly diagonally dominant allow: lower L (unit diagonal) and upper U, kept by column.
    std::vector<double> lower_;   // L(x + i, x) at x * shallower_ + i - 1
    std::vector<double> upper_;   // U(x - i, x) at x * deeper_ + i - 1
    std::vector<double> scaled_;  // U(x - i, x) / U(x, x), likewise
    std::vector<double> twice_;   // with one row deeper at most: w(x) w(x - 1), w being scaled_
    std::vector<double> pivot_;   // 1 / U(x, x)
    std::int64_t factored_ = 0;
};

}  // namespace kordo::odds
