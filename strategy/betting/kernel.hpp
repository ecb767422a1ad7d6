// The native kernel, free of the interpreter: the simulator's money on doubles with the
// interpreter's exact round(x, 2), and its generator, the Mersenne Twister MT19937.
// With a wheel that never handles signals, it is also what the benchmark runs
// alone (bench/kernel.cpp).
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <source_location>

#include "betting/positions.hpp"
#include "betting/session.hpp"

namespace kordo {

// round(x, 2) as the interpreter rounds a float: the exact binary value to the nearest
// multiple of 0.01, halves to even, then the nearest double to that; the sign of zero
// kept. For |x| < 2**45, so that 100 * x stays below 2**52.
inline double round2(double x) {
    double p = x * 100.0;  // 100 * x, rounded once
    double shift = std::copysign(0x1p52, p);
    double n = (p + shift) - shift;  // p to the nearest integer, halves to even
    double off = p - n;              // exact
    if (off == 0.5 || off == -0.5) {
        // p fell on a half, so the exact 100 * x lies on the side of its rounding error
        // (a double between two halves cannot round onto one, so nowhere else can p and
        // 100 * x round apart)
        double error = std::fma(x, 100.0, -p);
        if (off == 0.5 && error > 0) n += 1;
        if (off == -0.5 && error < 0) n -= 1;
    }
    // n and 100 are exact, so one division gives the double nearest to n / 100; it is never
    // a tie, since n / 100 is either exact or has no finite binary expansion
    return std::copysign(n / 100.0, x);
}

// MT19937 as the interpreter's random module runs it: 624 words and the index of the next.
struct MersenneTwister {
    static constexpr int N = 624;
    static constexpr int M = 397;

    std::array<std::uint32_t, N> state;
    int index;

    std::uint32_t next() {
        if (index >= N) twist();
        std::uint32_t y = state[index++];
        y ^= y >> 11;
        y ^= (y << 7) & 0x9d2c5680u;
        y ^= (y << 15) & 0xefc60000u;
        y ^= y >> 18;
        return y;
    }

    // random.randint(0, 36): randrange(0, 37) -> _randbelow(37), which draws
    // getrandbits(37 .bit_length() = 6), the top 6 bits of one output, until it is below 37.
    int randint_0_36() {
        for (;;) {
            std::uint32_t r = next() >> 26;
            if (r < 37) return static_cast<int>(r);
        }
    }

private:
    static std::uint32_t mix(std::uint32_t upper, std::uint32_t lower, std::uint32_t far) {
        std::uint32_t y = (upper & 0x80000000u) | (lower & 0x7fffffffu);
        return far ^ (y >> 1) ^ ((y & 1u) ? 0x9908b0dfu : 0u);
    }

    void twist() {
        // the words past the end of the block are those already made anew
        int k = 0;
        for (; k < N - M; ++k) state[k] = mix(state[k], state[k + 1], state[k + M]);
        for (; k < N - 1; ++k) state[k] = mix(state[k], state[k + 1], state[k + M - N]);
        state[N - 1] = mix(state[N - 1], state[0], state[M - 1]);
        index = 0;
    }
};

// The numbers of the first k entries of a layout's number lists, as bits, for k = 0 to
// 5: what `pick(winning_corners_1, k)` and `pick(winning_streets_1, k)` give.
template <int W>
constexpr std::array<std::uint64_t, 6> picked(const int (&rows)[5][W]) {
    std::array<std::uint64_t, 6> numbers{};
    for (int k = 1; k <= 5; ++k) {
        numbers[k] = numbers[k - 1];
        for (int n : rows[k - 1]) numbers[k] |= std::uint64_t{1} << n;
    }
    return numbers;
}
inline constexpr auto picked_corners_1 = picked(layout_1.winning_corners);
inline constexpr auto picked_streets_1 = picked(layout_1.winning_streets);

// The simulator's policy on doubles (see session.hpp). Every value stays exactly what the
// interpreter holds on the object path for the settings that native.cpp lets through.
// The `Wheel` draws each spin's number (`spin`) and decides what happens between spins:
// `check_due` says when to look, and `checkpoint` looks at a copy of the session and may
// finish it elsewhere, giving its answer.
template <class Wheel>
class NativeRules {
public:
    using Money = double;
    using Count = long;
    using Where = std::source_location;

    explicit NativeRules(Wheel& wheel) : wheel_(wheel) {}

    Money round2(Money x) const { return kordo::round2(x); }
    Money money(long value) const { return static_cast<double>(value); }
    Count count(long value) const { return value; }
    Money add(Money a, Money b) const { return a + b; }
    Money sub(Money a, Money b) const { return a - b; }
    Money mul(Money a, Money b) const { return a * b; }
    bool ge(Money a, Money b) const { return a >= b; }
    bool lt(Money a, Money b) const { return a < b; }
    Money take(Money balance, Money stake) const { return balance - stake; }
    Money give(Money balance, Money payout) const { return balance + payout; }
    Count increment(Count n) const { return n + 1; }
    bool above_five(Count index) const { return index > 5; }

    void build_layout_1() const {}
    void bind_working_layout() const {}
    int draw(Where where = Where::current()) { return wheel_.spin(where); }
    // The wheel sees a copy of the session, so that the loop's own variables, whose address
    // is never taken, can stay in registers.
    std::optional<bool> between_spins(const Session<NativeRules>& session, Where where = Where::current()) {
        if (!wheel_.check_due()) return std::nullopt;
        return wheel_.checkpoint(Session<NativeRules>(session), where);
    }

    bool in_play(int result, Count index) const {
        return ((picked_corners_1[index] | picked_streets_1[index]) >> result) & 1u;
    }
    bool in_corners(int result, Count index) const { return (picked_corners_1[index] >> result) & 1u; }
    bool in_streets(int result, Count index) const { return (picked_streets_1[index] >> result) & 1u; }

    // 1, 1, 2, 4, 4, then 2 ** (level - 3), exact as a double; in the native range the
    // level stays below 62 (native.cpp), so the power fits the shift
    Money level_amount(Count level) const {
        static constexpr double table[] = {1, 1, 2, 4, 4};
        return level <= 5 ? table[level - 1] : static_cast<double>(std::int64_t{1} << (level - 3));
    }
    // 2, 4, 12, 32, 40, then 40 * 2 ** (level - 5)
    Money level_bet_amount(Count level) const {
        static constexpr double table[] = {2, 4, 12, 32, 40};
        return level <= 5 ? table[level - 1] : 40.0 * static_cast<double>(std::int64_t{1} << (level - 5));
    }

private:
    Wheel& wheel_;
};

// Sessions of the same settings one after the other, as the estimate plays them, up to
// `repetitions` of them: how many were played and how many reached the goal. The set-up
// draws nothing, so it is made once and every session starts from a copy of it. A
// session that the wheel handed over to the objects ends the run.
struct Played {
    long sessions = 0;
    long reached = 0;
};

template <class Wheel>
Played play_sessions(Wheel& wheel, double base_unit, double initial_balance, double goal, double max_loss,
                     long repetitions) {
    NativeRules<Wheel> rules(wheel);
    const Session<NativeRules<Wheel>> start = begin_session(rules, base_unit, initial_balance, goal, max_loss);
    Played played;
    while (played.sessions < repetitions && !wheel.handed_over()) {
        Session<NativeRules<Wheel>> session = start;
        played.reached += session.play(rules);
        ++played.sessions;
    }
    return played;
}

}  // namespace kordo
