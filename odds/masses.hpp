// What the solve carries: sums that keep their own rounding error, masses by depth below a mark,
// and the masses and counts of one excursion.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace kordo::odds {

inline std::size_t at(std::int64_t i) { return static_cast<std::size_t>(i); }

// A sum that keeps its own rounding error (Neumaier), so that the long sums of masses cost
// the bound nothing.
class Sum {
public:
    void add(double x) {
        double sum = high_ + x;
        low_ += std::fabs(high_) >= std::fabs(x) ? (high_ - sum) + x : (x - sum) + high_;
        high_ = sum;
    }
    double value() const { return high_ + low_; }

private:
    double high_ = 0, low_ = 0;
};

// Masses by depth below a mark (or by height above it), with the states reached even where
// their mass is too small for a double; clearing costs what was used.
class Depths {
public:
    explicit Depths(std::int64_t size) : mass_(at(size)), seen_(at(size)) {}

    void add(std::int64_t depth, double mass) {
        mass_[at(depth)] += mass;
        if (!seen_[at(depth)]) {
            seen_[at(depth)] = 1;
            first_ = std::min(first_, depth);
            last_ = std::max(last_, depth);
        }
    }
    bool seen(std::int64_t depth) const { return seen_[at(depth)]; }
    double mass(std::int64_t depth) const { return mass_[at(depth)]; }
    // For adding along a chain without the checks: the range is widened to [first, last] first,
    // then each entry's mass and flag are set where it is.
    void touch(std::int64_t first, std::int64_t last) {
        first_ = std::min(first_, first);
        last_ = std::max(last_, last);
    }
    double* masses() { return mass_.data(); }
    const double* masses() const { return mass_.data(); }
    unsigned char* seen_flags() { return seen_.data(); }
    const unsigned char* seen_flags() const { return seen_.data(); }
    // The shallowest and the deepest state reached.
    std::int64_t first() const { return first_; }
    std::int64_t last() const { return last_; }
    bool empty() const { return last_ < first_; }

    // f(depth, mass) for every state reached from depth `from` on
    template <class F>
    void each(F f, std::int64_t from = 0) const {
        for (std::int64_t depth = std::max(from, first_); depth <= last_; ++depth) {
            if (seen_[at(depth)]) f(depth, mass_[at(depth)]);
        }
    }

    void clear() {
        if (empty()) return;
        std::fill(mass_.begin() + first_, mass_.begin() + last_ + 1, 0.0);
        std::fill(seen_.begin() + first_, seen_.begin() + last_ + 1, 0);
        first_ = std::numeric_limits<std::int64_t>::max();
        last_ = -1;
    }

private:
    std::vector<double> mass_;
    std::vector<unsigned char> seen_;
    std::int64_t first_ = std::numeric_limits<std::int64_t>::max(), last_ = -1;
};

// One excursion's masses, below its mark by depth: those entering the level being solved, those
// its losses pass on to the next, and those that end the session there; and above it by height,
// those that leave it (0: back at the mark's reset).
struct Excursion {
    Depths level, next, lost, stopped;
    Depths exits;

    Excursion(std::int64_t depths, std::int64_t heights)
        : level(depths), next(depths), lost(depths), stopped(depths), exits(heights) {}

    void clear() {
        for (Depths* depths : {&level, &next, &lost, &stopped, &exits}) depths->clear();
    }
};

// What an excursion's solve counts.
struct Tally {
    std::int64_t rows = 0, ends = 0;  // states that play a spin, and final states
    double visits = 0, residual = 0;
};

// Whether an excursion's balances all fell on the model's unit. One between two units of a unit
// only being tried (Model::tentative_unit) ends the solve, which is made again on cents.
enum class [[nodiscard]] Landing { on_units, between_units };

}  // namespace kordo::odds
