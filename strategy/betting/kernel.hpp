// The native kernel, free of the interpreter: the simulator's money on doubles with the
// interpreter's exact round(x, 2), drawing from the Mersenne Twister (twister.hpp).
// With a wheel that never handles signals, it is also what the benchmark runs
// alone (bench/kernel.cpp).
#pragma once

#include <array>
#include <cmath>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <source_location>

#include "betting/rules.hpp"
#include "betting/session.hpp"
#include "betting/twister.hpp"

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

// The numbers of the first k entries of a layout's number lists, as bits, for k = 0 to
// 5: what `pick(winning_corners_1, k)` and `pick(winning_streets_1, k)` give.
template <std::size_t W>
constexpr std::array<std::uint64_t, 6> picked(const int (&rows)[5][W]) {
    std::array<std::uint64_t, 6> numbers{};
    for (std::size_t k = 1; k <= 5; ++k) {
        numbers[k] = numbers[k - 1];
        for (int n : rows[k - 1]) numbers[k] |= std::uint64_t{1} << n;
    }
    return numbers;
}
inline constexpr auto picked_corners_1 = picked(layout_1.winning_corners);
inline constexpr auto picked_streets_1 = picked(layout_1.winning_streets);

// A session on doubles, whatever the wheel.
using NativeSession = Session<double, long>;

// What draws each spin's number (`spin`) and decides what happens between spins: `check_due` says
// when to look, and `checkpoint` looks at a copy of the session and may finish it elsewhere, giving
// its answer.
template <class W>
concept Wheel = requires(W& wheel, const NativeSession& session, std::source_location where) {
    { wheel.spin(where) } -> std::same_as<int>;
    { wheel.check_due() } -> std::same_as<bool>;
    { wheel.checkpoint(session, where) } -> std::same_as<std::optional<bool>>;
};

// A wheel for a run of sessions, which says when a checkpoint handed a session over and so ended the
// run.
template <class W>
concept EstimateWheel = Wheel<W> && requires(const W& wheel) {
    { wheel.handed_over() } -> std::same_as<bool>;
};

// The simulator's policy on doubles (see session.hpp). Every value stays exactly what the
// interpreter holds on the object path for the settings that the gate lets through.
template <Wheel W>
class NativeRules {
public:
    using Money = double;
    using Count = long;
    using Where = std::source_location;

    explicit NativeRules(W& wheel) : wheel_(wheel) {}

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
    std::optional<bool> between_spins(const NativeSession& session, Where where = Where::current()) {
        if (!wheel_.check_due()) return std::nullopt;
        return wheel_.checkpoint(NativeSession(session), where);
    }

    bool in_play(int result, Count index) const {
        return ((picked_corners_1[position(index)] | picked_streets_1[position(index)]) >> result) & 1u;
    }
    bool in_corners(int result, Count index) const { return (picked_corners_1[position(index)] >> result) & 1u; }
    bool in_streets(int result, Count index) const { return (picked_streets_1[position(index)] >> result) & 1u; }

    // In the native range the level stays below 62 (betting/gate.cpp), so the power of two fits the
    // shift and is exact as a double.
    Money level_amount(Count level) const { return level_value(level, level_amounts); }
    Money level_bet_amount(Count level) const { return level_value(level, level_bet_amounts); }

private:
    // index is 1 to 5
    static std::size_t position(Count index) { return static_cast<std::size_t>(index); }

    static double level_value(Count level, const LevelTable& table) {
        if (level < first_doubling_level) return static_cast<double>(table.first[level - 1]);
        return static_cast<double>(table.factor) * static_cast<double>(std::int64_t{1} << (level - table.offset));
    }

    W& wheel_;
};

// Sessions of the same settings one after the other, as the estimate plays them, up to
// `repetitions` of them: how many were played and how many reached the goal. The set-up
// draws nothing, so it is made once and every session starts from a copy of it. A
// session that the wheel handed over to the objects ends the run.
struct Played {
    long sessions = 0;
    long reached = 0;
};

template <EstimateWheel W>
Played play_sessions(W& wheel, double base_unit, double initial_balance, double goal, double max_loss,
                     long repetitions) {
    NativeRules<W> rules(wheel);
    const NativeSession start = begin_session(rules, base_unit, initial_balance, goal, max_loss);
    Played played;
    while (played.sessions < repetitions && !wheel.handed_over()) {
        NativeSession session = start;
        played.reached += session.play(rules);
        ++played.sessions;
    }
    return played;
}

}  // namespace kordo
