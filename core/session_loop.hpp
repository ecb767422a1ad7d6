// One simulated Kordo session, written once for every number and random policy.
//
// The policy (`SessionRules`) supplies the money type and its operations (the interpreter's on
// Python objects, or exact ones on doubles), the level counter, the draw, and the look-ups of
// `pick`, `level_amount` and `level_bet_amount`. Each operation takes the caller's statement as a
// defaulted `Where`, so a failure is reported at the line below.
//
// The simulator's variables are the members of `Session`, whose type depends only on the money
// and the counter, so that a session begun under one policy can be played on under another (the
// native policy hands a session over to the objects when the namespace changes under it).
#pragma once

#include <concepts>
#include <optional>
#include <utility>

#include "core/rules.hpp"

namespace kordo {

template <class Money, class Count>
struct Session;

template <class R>
using SessionOf = Session<typename R::Money, typename R::Count>;

template <class R>
concept SessionRules = requires(R& r, const typename R::Money& money, typename R::Money owned,
                                const typename R::Count& count, typename R::Count counted, long value) {
    { r.round2(money) } -> std::convertible_to<typename R::Money>;
    { r.money(value) } -> std::convertible_to<typename R::Money>;
    { r.count(value) } -> std::convertible_to<typename R::Count>;
    { r.add(money, money) } -> std::convertible_to<typename R::Money>;
    { r.sub(money, money) } -> std::convertible_to<typename R::Money>;
    { r.mul(money, money) } -> std::convertible_to<typename R::Money>;
    { r.ge(money, money) } -> std::same_as<bool>;
    { r.lt(money, money) } -> std::same_as<bool>;
    // balance -= stake, balance += payout, level += 1
    { r.take(std::move(owned), money) } -> std::convertible_to<typename R::Money>;
    { r.give(std::move(owned), money) } -> std::convertible_to<typename R::Money>;
    { r.increment(std::move(counted)) } -> std::convertible_to<typename R::Count>;
    { r.above_five(count) } -> std::same_as<bool>;
    r.build_layout_1();
    r.bind_working_layout();
    { r.in_play(r.draw(), count) } -> std::same_as<bool>;
    { r.in_corners(r.draw(), count) } -> std::same_as<bool>;
    { r.in_streets(r.draw(), count) } -> std::same_as<bool>;
    { r.level_amount(count) } -> std::convertible_to<typename R::Money>;
    { r.level_bet_amount(count) } -> std::convertible_to<typename R::Money>;
    // Where a long run handles pending signals: the policy may finish the session there under
    // another one, and then has its answer.
    { r.between_spins(std::declval<const SessionOf<R>&>()) } -> std::same_as<std::optional<bool>>;
};

// How a spin's result moved the progression.
enum class Settled {
    reset,       // won back to the high-water mark: level 1, a new mark
    below_mark,  // won below the mark: the same stake again
    lost,        // one level up
};

// The session's variables and the money rule's steps, which the simulator plays in a loop and live
// play calls between its host operations.
template <class Money, class Count>
struct Session {
    Money base_unit, initial_balance, goal, max_loss;
    Money last_balance, balance, bet_amount;
    Count level, index;

    // Spins until a limit is reached; true when the goal was.
    template <SessionRules R>
        requires std::same_as<SessionOf<R>, Session>
    bool play(R& r) {
        while (within_limits(r)) {
            r.bind_working_layout();
            take_stake(r);
            settle(r, r.draw());
            next_stake(r);
            if (std::optional<bool> answer = r.between_spins(*this)) return *answer;
        }
        return r.ge(balance, goal_line(r));
    }

    // balance >= (initial_balance - max_loss) + round(bet_amount, 2) and balance < initial_balance + goal
    template <class R>
    bool within_limits(R& r) const {
        if (!r.ge(balance, loss_line(r))) return false;
        return r.lt(balance, goal_line(r));
    }

    // (initial_balance - max_loss) + round(bet_amount, 2), each operation after its operands
    template <class R>
    Money loss_line(R& r) const {
        Money floor = r.sub(initial_balance, max_loss);
        Money stake = r.round2(bet_amount);
        return r.add(floor, stake);
    }

    template <class R>
    Money goal_line(R& r) const {
        return r.add(initial_balance, goal);
    }

    // balance -= round(bet_amount, 2), then rounded
    template <class R>
    void take_stake(R& r) {
        balance = r.take(std::move(balance), r.round2(bet_amount));
        balance = r.round2(balance);
    }

    // The payouts of the spin's number in the working layout, and the level and mark after it.
    template <class R, class Result>
    Settled settle(R& r, const Result& result) {
        if (!r.in_play(result, index)) {
            level = r.increment(std::move(level));
            index = r.increment(std::move(index));
            if (r.above_five(index)) index = r.count(5);
            return Settled::lost;
        }
        if (r.in_corners(result, index)) credit(r, corner_return);
        if (r.in_streets(result, index)) credit(r, street_return);
        if (!r.ge(balance, r.round2(last_balance))) return Settled::below_mark;
        last_balance = r.round2(balance);
        level = r.count(1);
        index = r.count(1);
        return Settled::reset;
    }

    // bet_amount = round(base_unit * level_bet_amount(level), 2)
    template <class R>
    void next_stake(R& r) {
        bet_amount = r.round2(r.mul(base_unit, r.level_bet_amount(level)));
    }

    // balance += (factor * base_unit) * level_amount(level), then rounded
    template <class R>
    void credit(R& r, long factor) {
        Money returned = r.mul(r.money(factor), base_unit);
        Money payout = r.mul(returned, r.level_amount(level));
        balance = r.give(std::move(balance), payout);
        balance = r.round2(balance);
    }
};

// A session's start: the settings rounded, the first layout, level 1 and the first stake.
template <SessionRules R>
SessionOf<R> begin_session(R& r, typename R::Money base_unit, typename R::Money initial_balance, typename R::Money goal,
                           typename R::Money max_loss) {
    using Money = typename R::Money;
    using Count = typename R::Count;

    initial_balance = r.round2(initial_balance);
    Money last_balance = initial_balance;
    Money balance = initial_balance;
    max_loss = r.round2(max_loss);
    goal = r.round2(goal);
    r.build_layout_1();
    Count level = r.count(1);
    Count index = r.count(1);
    Money bet_amount = r.round2(r.mul(r.money(first_stake), base_unit));
    return {std::move(base_unit),  std::move(initial_balance), std::move(goal),
            std::move(max_loss),   std::move(last_balance),    std::move(balance),
            std::move(bet_amount), std::move(level),           std::move(index)};
}

template <SessionRules R>
bool reaches_goal(R& r, typename R::Money base_unit, typename R::Money initial_balance, typename R::Money goal,
                  typename R::Money max_loss) {
    SessionOf<R> session =
        begin_session(r, std::move(base_unit), std::move(initial_balance), std::move(goal), std::move(max_loss));
    return session.play(r);
}

}  // namespace kordo
