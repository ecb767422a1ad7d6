// One simulated Kordo session, written once for every number and random policy.
//
// `Rules` supplies the money type and its operations (the interpreter's on Python
// objects, or exact ones on doubles), the level counter, the draw, and the look-ups of
// `pick`, `level_amount` and `level_bet_amount`. Each operation takes the caller's
// statement as a defaulted `Where`, so a failure is reported at the line below.
//
// The simulator's variables are the members of `Session`, so that a session begun
// under one policy can be played on under another (the native policy hands a session
// over to the objects when the namespace changes under it).
#pragma once

#include <optional>
#include <utility>

namespace kordo {

template <class Rules>
struct Session {
    using Money = typename Rules::Money;
    using Count = typename Rules::Count;

    Money base_unit, initial_balance, goal, max_loss;
    Money last_balance, balance, bet_amount;
    Count level, index;

    // Spins until a limit is reached; true when the goal was.
    bool play(Rules& r) {
        while (within_limits(r)) {
            r.bind_working_layout();
            balance = r.take(std::move(balance), r.round2(bet_amount));
            balance = r.round2(balance);
            auto result = r.draw();
            if (r.in_play(result, index)) {
                if (r.in_corners(result, index)) credit(r, 9);
                if (r.in_streets(result, index)) credit(r, 12);
                if (r.ge(balance, r.round2(last_balance))) {
                    last_balance = r.round2(balance);
                    level = r.count(1);
                    index = r.count(1);
                }
            } else {
                level = r.increment(std::move(level));
                index = r.increment(std::move(index));
                if (r.above_five(index)) index = r.count(5);
            }
            bet_amount = r.round2(r.mul(base_unit, r.level_bet_amount(level)));
            // Where a long run handles pending signals; the policy may finish the session
            // there under another one, and then has its answer.
            if (std::optional<bool> answer = r.between_spins(*this)) return *answer;
        }
        return r.ge(balance, r.add(initial_balance, goal));
    }

    // balance >= (initial_balance - max_loss) + round(bet_amount, 2) and balance < initial_balance + goal,
    // each operation after its operands, left to right
    bool within_limits(Rules& r) const {
        Money floor = r.sub(initial_balance, max_loss);
        Money stake = r.round2(bet_amount);
        if (!r.ge(balance, r.add(floor, stake))) return false;
        return r.lt(balance, r.add(initial_balance, goal));
    }

    // A winning position returns `factor` times its stake, 9 on a corner, 12 on a street:
    // balance += (factor * base_unit) * level_amount(level), then rounded.
    void credit(Rules& r, long factor) {
        Money returned = r.mul(r.money(factor), base_unit);
        Money payout = r.mul(returned, r.level_amount(level));
        balance = r.give(std::move(balance), payout);
        balance = r.round2(balance);
    }
};

// A session's start: the settings rounded, the first layout, level 1 and the first stake.
template <class Rules>
Session<Rules> begin_session(Rules& r, typename Rules::Money base_unit, typename Rules::Money initial_balance,
                             typename Rules::Money goal, typename Rules::Money max_loss) {
    using Money = typename Rules::Money;
    using Count = typename Rules::Count;

    initial_balance = r.round2(initial_balance);
    Money last_balance = initial_balance;
    Money balance = initial_balance;
    max_loss = r.round2(max_loss);
    goal = r.round2(goal);
    r.build_layout_1();
    Count level = r.count(1);
    Count index = r.count(1);
    Money bet_amount = r.round2(r.mul(r.money(2), base_unit));
    return {std::move(base_unit),    std::move(initial_balance), std::move(goal),
            std::move(max_loss),     std::move(last_balance),    std::move(balance),
            std::move(bet_amount),   std::move(level),           std::move(index)};
}

template <class Rules>
bool reaches_goal(Rules& r, typename Rules::Money base_unit, typename Rules::Money initial_balance,
                  typename Rules::Money goal, typename Rules::Money max_loss) {
    Session<Rules> session = begin_session(r, std::move(base_unit), std::move(initial_balance), std::move(goal),
                                           std::move(max_loss));
    return session.play(r);
}

}  // namespace kordo
