#include "odds/chain.hpp"

#include <algorithm>
#include <cmath>

namespace kordo::odds {
namespace {

std::size_t at(std::int64_t i) { return static_cast<std::size_t>(i); }

// L^T visits = z, rows `rows` - 1 to 0, the lower factor having band `lb` (Band where that is
// known when compiling, so that the sums unroll). A row waits on the rows just made below it:
// each row's sum takes the older rows first, two chains side by side, and the two newest last,
// so that only a few operations stand between one row and the next.
template <std::int64_t Band>
void substitute(const double* lower, double* visits, std::int64_t rows, std::int64_t lb) {
    const std::int64_t band = Band > 0 ? Band : lb;
    for (std::int64_t x = rows - 1; x >= 0; --x) {
        const double* l = lower + x * band;  // L(x + i, x) at i - 1
        const double* v = visits + x;
        double a0 = 0, a1 = 0;
        std::int64_t i = band;
        for (; i >= 4; i -= 2) {
            a0 += l[i - 1] * v[i];
            a1 += l[i - 2] * v[i - 1];
        }
        if (i == 3) a0 += l[2] * v[3];
        const double older = band >= 2 ? (a0 + a1) + l[1] * v[2] : 0.0;
        visits[x] = (visits[x] - older) - l[0] * v[1];
    }
}

}  // namespace

Shape::Shape(const std::array<Move, 3>& wins) : wins_(wins) {
    for (const Move& win : wins) {
        if (win.offset == 0) {
            stay_ += win.chance;
            continue;
        }
        auto same = std::find_if(moves_.begin(), moves_.end(), [&](const Move& m) { return m.offset == win.offset; });
        if (same != moves_.end()) {
            same->chance += win.chance;
        } else {
            moves_.push_back(win);
        }
        shallower_ = std::max(shallower_, -win.offset);
        deeper_ = std::max(deeper_, win.offset);
        next_ |= win.offset == 1;
        if (win.offset < 0 && (nearest_up_ == 0 || -win.offset < nearest_up_)) nearest_up_ = -win.offset;
    }
}

std::array<Move, 3> Shape::padded_moves() const {
    std::array<Move, 3> padded{};
    std::copy(moves_.begin(), moves_.end(), padded.begin());
    return padded;
}

void Shape::factor(std::int64_t rows) {
    if (rows <= factored_) return;
    rows = std::max(rows, 2 * factored_);  // a prefix of the factors is the factors of a shorter chain
    const std::int64_t lb = shallower_, ub = deeper_;
    lower_.resize(at(rows * lb));
    upper_.resize(at((rows + ub) * ub));
    scaled_.resize(at(rows * ub));
    twice_.resize(at(rows));
    pivot_.resize(at(rows));
    auto U = [&](std::int64_t k, std::int64_t j) { return upper_[at(j * ub + (j - k) - 1)]; };  // k < j
    std::vector<double> a(at(lb + ub + 1)), l(at(lb + 1));  // row x of I - P, and of L, by x - j
    for (std::int64_t x = factored_; x < rows; ++x) {
        std::fill(a.begin(), a.end(), 0.0);
        a[at(lb)] = 1.0 - stay_;
        for (const Move& m : moves_) {
            if (x + m.offset >= 0) a[at(lb + m.offset)] = -m.chance;  // a negative target leaves the mark
        }
        auto A = [&](std::int64_t j) { return a[at(j - x + lb)]; };
        auto L = [&](std::int64_t k) { return l[at(x - k)]; };
        for (std::int64_t j = std::max<std::int64_t>(0, x - lb); j < x; ++j) {
            double sum = A(j);
            for (std::int64_t k = std::max({std::int64_t{0}, x - lb, j - ub}); k < j; ++k) sum -= L(k) * U(k, j);
            l[at(x - j)] = sum * pivot_[at(j)];
            lower_[at(j * lb + (x - j) - 1)] = l[at(x - j)];
        }
        for (std::int64_t j = x; j <= x + ub; ++j) {
            double sum = A(j);
            for (std::int64_t k = std::max({std::int64_t{0}, x - lb, j - ub}); k < x; ++k) sum -= L(k) * U(k, j);
            if (j == x) {
                pivot_[at(x)] = 1.0 / sum;
            } else {
                upper_[at(j * ub + (j - x) - 1)] = sum;
            }
        }
    }
    // the solve divides by the pivot at once: U(x - i, x) / U(x, x); and, with one row each way,
    // takes two rows at a time
    for (std::int64_t x = factored_; x < rows; ++x) {
        for (std::int64_t i = 1; i <= std::min(ub, x); ++i)
            scaled_[at(x * ub + i - 1)] = upper_[at(x * ub + i - 1)] * pivot_[at(x)];
        if (ub == 1 && x >= 1) twice_[at(x)] = scaled_[at(x)] * scaled_[at(x - 1)];
    }
    factored_ = rows;
}

std::int64_t Shape::visits(const double* source, double* visits, std::int64_t n, std::int64_t first,
                           std::int64_t last_fed, double negligible) {
    if (!cyclic()) {
        // every move is shallower: each row's visits come from deeper rows only
        for (std::int64_t x = n - 1; x >= 0; --x) {
            double in = source[x];
            for (const Move& m : moves_) {
                if (x - m.offset < n) in += m.chance * visits[x - m.offset];
            }
            visits[x] = in / (1.0 - stay_);
        }
        return n;
    }
    // (I - P)^T visits = source, as U^T z = source, then L^T visits = z. Below the last row fed
    // more than `negligible`, z falls off geometrically: the rows from where it is negligible
    // are left at no visits (their residual says what that costs).
    factor(n);
    const std::int64_t lb = shallower_;
    std::fill(visits, visits + first, 0.0);
    const std::int64_t solved = deeper_ == 1 ? eliminate_one(source, visits, n, first, last_fed, negligible)
                                             : eliminate(source, visits, n, first, last_fed, negligible);
    std::fill(visits + solved, visits + solved + lb, 0.0);
    if (lb == 11) {
        substitute<11>(lower_.data(), visits, solved, lb);  // the band of every level from the fifth in proportion
    } else if (lb > 0) {
        substitute<0>(lower_.data(), visits, solved, lb);
    }
    return solved;
}

std::int64_t Shape::eliminate(const double* source, double* z, std::int64_t n, std::int64_t first,
                              std::int64_t last_fed, double negligible) const {
    const std::int64_t ub = deeper_;
    for (std::int64_t x = first; x < n; ++x) {
        const double* u = &scaled_[at(x * ub)];  // U(x - i, x) / U(x, x)
        double older = 0;
        for (std::int64_t i = 2; i <= std::min(ub, x); ++i) older += u[i - 1] * z[x - i];
        z[x] = (source[x] * pivot_[at(x)] - older) - (x > 0 ? u[0] * z[x - 1] : 0.0);
        if (x > last_fed && std::fabs(z[x]) <= negligible) return z[x] = 0, x;
    }
    return n;
}

// With one row deeper the most a win moves, U^T z = source is z(x) = a(x) - w(x) z(x - 1); taken
// two rows at a time, z(x) = a(x) - w(x) a(x - 1) + w(x) w(x - 1) z(x - 2), rows of either
// parity make their own chain, and the two are solved side by side.
std::int64_t Shape::eliminate_one(const double* source, double* z, std::int64_t n, std::int64_t first,
                                  std::int64_t last_fed, double negligible) const {
    const double* w = scaled_.data();
    auto a = [&](std::int64_t x) { return source[x] * pivot_[at(x)]; };
    auto settled = [&](std::int64_t x) { return x > last_fed && std::fabs(z[x]) <= negligible; };
    z[first] = a(first);
    if (first + 1 < n) z[first + 1] = a(first + 1) - w[first + 1] * z[first];
    for (std::int64_t x = first; x < std::min(first + 2, n); ++x) {
        if (settled(x)) return z[x] = 0, x;
    }
    std::int64_t x = first + 2;
    for (; x + 1 < n; x += 2) {
        const double a0 = a(x - 1), a1 = a(x), a2 = a(x + 1);
        z[x] = (a1 - w[x] * a0) + twice_[at(x)] * z[x - 2];
        z[x + 1] = (a2 - w[x + 1] * a1) + twice_[at(x + 1)] * z[x - 1];
        if (settled(x)) return z[x] = z[x + 1] = 0, x;
        if (settled(x + 1)) return z[x + 1] = 0, x + 1;
    }
    if (x < n) {
        z[x] = (a(x) - w[x] * a(x - 1)) + twice_[at(x)] * z[x - 2];
        if (settled(x)) return z[x] = 0, x;
    }
    return n;
}

void Shape::reach(unsigned char* fed, std::int64_t n) const {
    auto first = std::find(fed, fed + n, 1);
    if (first == fed + n) return;
    if (next_) {
        // every row below a reached one is reached, one row at a time; and from row -o, a move
        // of o < 0 reaches row 0
        std::fill(0 < nearest_up_ && nearest_up_ < n ? fed : first, fed + n, 1);
        return;
    }
    for (bool grown = true; grown;) {
        grown = false;
        for (std::int64_t x = 0; x < n; ++x) {
            for (const Move& m : moves_) {
                if (m.offset > 0 && fed[x] && x + m.offset < n && !fed[x + m.offset]) fed[x + m.offset] = grown = true;
            }
        }
        for (std::int64_t x = n - 1; x >= 0; --x) {
            for (const Move& m : moves_) {
                if (m.offset < 0 && fed[x] && x + m.offset >= 0 && !fed[x + m.offset]) fed[x + m.offset] = grown = true;
            }
        }
    }
}

}  // namespace kordo::odds
