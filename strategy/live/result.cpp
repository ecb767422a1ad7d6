// Reading a spin's number, the payouts and the progression.
#include "core/rules.hpp"
#include "strategy/host/host.hpp"
#include "strategy/kordo_state.hpp"
#include "strategy/live/live_session.hpp"

namespace kordo {

void LiveSession::read_result() {
    // Betting must be reported closed and then open again before the result is read. If either
    // answer is false, bets_waiting stays set and the next pass asks again.
    if (!truth(host::bet_time_closed(ns)(casino, table))) return;
    if (!truth(host::can_I_bet(ns)(casino, table))) return;
    spin = inplace_add(spin, integer(1));
    bets_waiting = false;
    Ref result = truth(ns.global<"test">()) ? typed_result() : host::result_check(ns)(casino, table, integer(1));

    // The working layout is set here, because bets_waiting becomes true only in a pass that has
    // chosen one.
    Ref corner_numbers = call(ns.global<"pick">(), working->winning_corners, index);
    Ref street_numbers = call(ns.global<"pick">(), working->winning_streets, index);
    if (contains(add(corner_numbers, street_numbers), result)) {
        won(result);
    } else {
        lost();
    }
    // Computed after won or lost, since both may change the level that sets the next stake.
    bet_amount = round2(ns, mul(base_unit, call(ns.global<"level_bet_amount">(), level)));
}

Ref LiveSession::typed_result() {
    Ref root = call(attr(ns.global<"tk">(), id<"Tk">()));
    call(attr(root, id<"withdraw">()));
    Ref answer = call(attr(ns.global<"simpledialog">(), id<"askstring">()), id<"Input">(),
                      id<"Enter\u00a0the\u00a0result:">());
    // A root left standing at every spin would pile up Tcl interpreters.
    call(attr(root, id<"destroy">()));
    return call(ns.global<"int">(), answer);
}

// A number in both the corners and the streets is credited twice, once for each. Credits come
// before the level is reset, because credit multiplies by the amount of the level that was played.
void LiveSession::won(Obj result) {
    if (contains(call(ns.global<"pick">(), working->winning_corners, index), result)) credit(corner_return);
    if (contains(call(ns.global<"pick">(), working->winning_streets, index), result)) credit(street_return);
    // With a mark of 100, a balance of 100 or more sets a new mark and restarts at level 1 on the
    // other layout. At 99 the level and index stay, and the same bets are repeated.
    if (ge(balance, round2(ns, last_balance))) {
        last_balance = round2(ns, balance);
        level = integer(1);
        index = integer(1);
        switch_ = true;
        repeat = false;
    } else {
        repeat = true;
        switch_ = false;
    }
}

// The level keeps rising while the index stops at 5: after a loss at level 5 and index 5 they are
// 6 and 5.
void LiveSession::lost() {
    level = inplace_add(level, integer(1));
    index = inplace_add(index, integer(1));
    if (gt(index, integer(5))) index = integer(5);
    repeat = false;
    switch_ = false;
}

// balance += (factor * base_unit) * level_amount(level), then rounded
void LiveSession::credit(long factor, Where where) {
    // With factor 2, base unit 0.5 and a level amount of 3, the balance rises by 3.
    Ref returned = mul(integer(factor, where), base_unit, where);
    Ref stake = call_with(where, ns.global<"level_amount">(where), level);
    balance = inplace_add(balance, mul(returned, stake, where), where);
    balance = round2(ns, balance, where);
}

}  // namespace kordo
