// The native kernel, free of the interpreter: the simulator's sessions in whole cents where the
// plan proves them exact (core/cents.hpp), else on doubles with the interpreter's exact round(x, 2),
// drawing from the interpreter's generator (core/twister.hpp). With a wheel that never handles
// signals, it is also what the benchmark runs alone (bench/kordo_kernel.cpp).
#pragma once

#include <algorithm>
#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <source_location>
#include <vector>

#include "core/cents.hpp"
#include "core/rounding.hpp"
#include "core/rules.hpp"
#include "core/session_loop.hpp"
#include "core/twister.hpp"

namespace kordo {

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

// The simulator's policy on doubles (see core/session_loop.hpp). Every value stays exactly what the
// interpreter holds on the object path for the settings that the native path admits.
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

    // In the native range the level stays at most 63 (strategy/native/admission.cpp).
    Money level_amount(Count level) const { return units_at(level_amounts, level); }
    Money level_bet_amount(Count level) const { return units_at(level_bet_amounts, level); }

private:
    // index is 1 to 5
    static std::size_t position(Count index) { return static_cast<std::size_t>(index); }

    W& wheel_;
};

// Whether the plan's cents give exactly the session on doubles: every level that can be played is
// proven exact (core/cents.hpp). Otherwise the doubles run.
inline bool in_cents(const CentsPlan& plan) {
    return plan.proven && std::all_of(plan.level.begin(), plan.level.begin() + plan.levels,
                                      [](const CentsLevel& level) { return level.exact; });
}

// The session in cents as the doubles hold it, every value exactly theirs: for a checkpoint, out of
// the way of the spins. `level` is one the plan plays, or the one after its last.
NativeSession in_doubles(const CentsPlan& plan, double base_unit, std::int64_t balance, std::int64_t mark, long level);

// The plan's levels as a spin reads them, so that a spin is one load from one place: for each level
// that can be played, which balances play it, and for each number what it does to the session. After
// the last level comes one that no balance plays.
struct SpinLevel {
    struct Number {
        std::int64_t delta;        // to the balance: the payouts less the stake
        std::int64_t toward_mark;  // the delta where the number wins; where it loses, less than any mark
        std::int64_t step;         // bytes to the level after the spin: 0 where it wins, the next where it loses
        // The session goes on where the balance after the spin plays the level after it: where the
        // balance before it less `end_shift` (that level's threshold less the delta) is below that
        // level's `playing`, as an unsigned difference.
        std::int64_t end_shift;
        std::uint64_t playing;
    };

    std::int64_t threshold;  // the least balance that plays the level
    std::uint64_t playing;   // how many from there on do: those below the goal line
    Number numbers[37];
};

class SpinTable {
public:
    explicit SpinTable(const CentsPlan& plan) : levels_(static_cast<std::size_t>(plan.levels) + 1) {
        const std::size_t played = static_cast<std::size_t>(plan.levels);
        for (std::size_t l = 0; l < played; ++l) {
            levels_[l].threshold = plan.level[l].threshold;
            levels_[l].playing = static_cast<std::uint64_t>(plan.goal_line - plan.level[l].threshold);
        }
        for (std::size_t l = 0; l < played; ++l) {
            const CentsLevel& planned = plan.level[l];
            const std::size_t k = std::min<std::size_t>(l + 1, 5);
            for (unsigned n = 0; n <= 36; ++n) {
                const bool corner = (picked_corners_1[k] >> n) & 1u, street = (picked_streets_1[k] >> n) & 1u;
                const bool wins = corner || street;
                const std::int64_t delta =
                    -planned.stake + (corner ? planned.corner : 0) + (street ? planned.street : 0);
                const std::int64_t step = wins ? 0 : static_cast<std::int64_t>(sizeof(SpinLevel));
                // A win that resets goes on at level 1 exactly where it would at this one: it adds to
                // a balance that played this level, whose threshold is at least level 1's, so that only
                // the goal line can end the session either way.
                const SpinLevel& after = levels_[wins ? l : l + 1];
                levels_[l].numbers[n] = {delta, wins ? delta : -below_any_mark, step, after.threshold - delta,
                                         after.playing};
            }
        }
        for (std::size_t n = 0; n <= 36; ++n)
            columns_[n] = reinterpret_cast<const unsigned char*>(&levels_[0].numbers[n]);
    }
    // the columns point into the table's own levels
    SpinTable(const SpinTable&) = delete;
    SpinTable& operator=(const SpinTable&) = delete;

    const SpinLevel& first() const { return levels_[0]; }
    // Number n of the level `offset` bytes on. The number's place in the first level is looked up
    // rather than computed, so that the compiler adds the level's offset last: the spin knows the
    // number well before the level.
    const SpinLevel::Number& number(int n, std::uint64_t offset) const {
        return *reinterpret_cast<const SpinLevel::Number*>(columns_[static_cast<std::size_t>(n)] + offset);
    }
    static long level_of(std::uint64_t offset) { return static_cast<long>(offset / sizeof(SpinLevel)) + 1; }

private:
    // a balance and its mark lie within 2**51 cents of each other
    static constexpr std::int64_t below_any_mark = std::int64_t{1} << 60;

    std::vector<SpinLevel> levels_;
    std::array<const unsigned char*, 37> columns_;
};

// The session on the plan's whole cents, spin for spin the session on doubles where `in_cents`
// holds: the same draws, the same answer. A loop of its own rather than a policy of the session's:
// what the doubles compute at every spin (the loss floor plus the stake, the stake, the payouts
// multiplied out, every balance rounded) are constants of the plan here, so the text's operations
// are gone, and what is left is a few integer steps, free of branches but the session's end.
//
// The mark is followed as `below`, the balance less the mark: 0 after a reset, and below 0 until the
// next one, since a spin that does not reset either loses (and takes a stake, maybe of 0) or wins
// less than the mark. So a spin resets where `below` plus its `toward_mark` is at least 0. What a
// spin carries to the next (the level and `below`) is one load and three steps from what it found,
// since the next spin's load waits for it; whether the session ends comes from the same load, so
// that the branch is settled early, and a mispredicted end costs short sessions less.
struct CentsSession {
    std::int64_t balance;
    std::int64_t below = 0;
    std::uint64_t offset = 0;  // of the level's entry in the table

    // One spin of the number's entry; whether the session goes on.
    bool spin(const SpinLevel::Number& number) {
        const std::int64_t before = balance;
        balance += number.delta;
        // all ones unless the spin resets: the sign of a sum, so that a reset takes neither a branch
        // nor a comparison's flags
        const std::int64_t goes_on = (below + number.toward_mark) >> 63;
        below = (below + number.delta) & goes_on;
        offset = (offset + static_cast<std::uint64_t>(number.step)) & static_cast<std::uint64_t>(goes_on);
        return static_cast<std::uint64_t>(before - number.end_shift) < number.playing;
    }
};

// Sessions of the same settings one after the other, as the estimate plays them, up to
// `repetitions` of them: how many were played and how many reached the goal. A session that the
// wheel handed over to the objects ends the run.
struct Played {
    long sessions = 0;
    long reached = 0;
};

template <EstimateWheel W, class Session>
Played repeat_sessions(W& wheel, long repetitions, Session&& one_session) {
    Played played;
    while (played.sessions < repetitions && !wheel.handed_over()) {
        played.reached += one_session();
        ++played.sessions;
    }
    return played;
}

// On doubles; the set-up draws nothing, so it is made once and every session starts from a copy.
template <EstimateWheel W>
Played play_sessions(W& wheel, double base_unit, double initial_balance, double goal, double max_loss,
                     long repetitions) {
    NativeRules<W> rules(wheel);
    const NativeSession start = begin_session(rules, base_unit, initial_balance, goal, max_loss);
    return repeat_sessions(wheel, repetitions, [&] {
        NativeSession session = start;
        return session.play(rules);
    });
}

// Numbers a wheel has drawn ahead which as many spins may take in turn, with no call: no refill and
// no reading of the clock among them. `pass` says how many were taken.
struct DrawnAhead {
    const std::uint8_t* numbers;
    std::size_t count;
};

template <class W>
concept AheadWheel = EstimateWheel<W> && requires(W& wheel, const W& held, std::size_t spins) {
    { held.drawn_ahead() } -> std::same_as<DrawnAhead>;
    wheel.pass(spins);
};

// Sessions in cents under way: the one being played and the counts of those to come and done.
struct CentsRun {
    CentsSession session;
    long sessions_left;  // this one included
    long reached = 0;
    // The sessions lately ended after a few spins each: spun ahead, their ends as masks rather than
    // a branch that no predictor learns.
    bool short_sessions = false;
};

// Where `ends` is all ones, the session of `run` ended: counted, and the next one begun; where it is
// 0, nothing. As masks, so that a loop may take a session's end without a branch; the plan's start
// and goal line as values, which a loop keeps in registers.
inline void end_session_where(std::int64_t ends, std::int64_t start, std::int64_t goal_line, CentsRun& run) {
    CentsSession& session = run.session;
    run.reached += ends & static_cast<std::int64_t>(session.balance >= goal_line);
    run.sessions_left += ends;
    session.balance ^= (session.balance ^ start) & ends;
    session.below &= ~ends;
    session.offset &= ~static_cast<std::uint64_t>(ends);
}

// The spins of `run` on the numbers drawn ahead, session after session, until they are all taken or
// the last session ends; how many were taken, and whether the sessions are still short. Out of line
// and calling nothing, so that the spins' values have the registers to themselves.
[[gnu::noinline, gnu::aligned(64)]] inline std::size_t spin_ahead(const SpinTable& table, const CentsPlan& plan,
                                                                  DrawnAhead ahead, CentsRun& run) {
    // a local, whose address nothing sees, rather than `run`, which the table's loads might alias
    CentsRun here = run;
    const std::int64_t start = plan.start, goal_line = plan.goal_line;
    const std::uint8_t* next = ahead.numbers;
    const std::uint8_t* const end = next + ahead.count;
    while (next != end) {
        const bool goes_on = here.session.spin(table.number(*next++, here.session.offset));
        end_session_where(static_cast<std::int64_t>(goes_on) - 1, start, goal_line, here);
        if (here.sessions_left == 0) [[unlikely]]
            break;
    }
    const auto taken = static_cast<std::size_t>(next - ahead.numbers);
    // masks pay where a session ends every nine spins or sooner; a short stretch decides nothing
    here.short_sessions = taken < 64 || static_cast<std::size_t>(run.sessions_left - here.sessions_left) * 9 >= taken;
    run = here;
    return taken;
}

// The spins of `run`, a spin at a time where a spin may refill or read the clock, until the last
// session ends or a checkpoint hands one over. Where `ahead`, only while the sessions stay short,
// and between such spins those on the numbers drawn ahead (`spin_ahead`). Each way out of line, so
// that the one a spin at a time, which long sessions play faster, keeps the code it has alone; and
// these loops at the start of a cache line, since where the rest of the module puts them moved
// their spins by up to 8%.
template <bool ahead, AheadWheel W>
[[gnu::noinline, gnu::aligned(64)]] void spin_in_cents(W& wheel, const CentsPlan& plan, const SpinTable& table,
                                                       double base_unit, CentsRun& run) {
    CentsRun here = run;
    for (;;) {
        if constexpr (ahead) {
            if (!here.short_sessions) break;
            const DrawnAhead numbers = wheel.drawn_ahead();
            if (numbers.count != 0) {
                // on a copy, so that no call sees the address of the one that spins here
                CentsRun on_ahead = here;
                wheel.pass(spin_ahead(table, plan, numbers, on_ahead));
                here = on_ahead;
                if (here.sessions_left == 0) break;
            }
        }
        CentsSession& session = here.session;
        const bool goes_on = session.spin(table.number(wheel.spin(std::source_location::current()), session.offset));
        // once in thousands of spins: the registers go to the spin's values, the checkpoint's wait on
        // the stack
        if (wheel.check_due()) [[unlikely]] {
            const NativeSession doubles = in_doubles(plan, base_unit, session.balance, session.balance - session.below,
                                                     SpinTable::level_of(session.offset));
            if (std::optional<bool> answer = wheel.checkpoint(doubles, std::source_location::current())) {
                here.reached += *answer;
                --here.sessions_left;
                break;
            }
        }
        if (!goes_on) {
            end_session_where(-1, plan.start, plan.goal_line, here);
            if (here.sessions_left == 0) break;
        }
    }
    run = here;
}

// On the plan's cents, where `in_cents(plan)` holds: ahead while the sessions are short, then a spin
// at a time.
template <AheadWheel W>
Played play_sessions_in_cents(W& wheel, const CentsPlan& plan, double base_unit, long repetitions) {
    const SpinTable table(plan);
    const SpinLevel& first = table.first();
    // threshold <= balance < goal_line, as one comparison; else every session ends before a spin
    if (static_cast<std::uint64_t>(plan.start - first.threshold) >= first.playing) {
        const bool reached = plan.start >= plan.goal_line;
        return repeat_sessions(wheel, repetitions, [&] { return reached; });
    }
    if (repetitions <= 0 || wheel.handed_over()) return {};
    CentsRun run{CentsSession{plan.start}, repetitions, 0, true};
    spin_in_cents<true>(wheel, plan, table, base_unit, run);
    if (run.sessions_left != 0 && !wheel.handed_over()) spin_in_cents<false>(wheel, plan, table, base_unit, run);
    return {repetitions - run.sessions_left, run.reached};
}

}  // namespace kordo
