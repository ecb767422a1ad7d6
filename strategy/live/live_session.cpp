// Set-up and the spin cycle of a live session.
#include "strategy/live/live_session.hpp"

#include "core/rules.hpp"
#include "strategy/betting/simulator.hpp"
#include "strategy/host/host.hpp"
#include "strategy/kordo_state.hpp"

namespace kordo {

// Plays one session through the host's functions, with the limits asked before every pass. A pass
// lays bets when the table takes them, sleeps a second, then tries to read the result.
// bets_waiting joins the two halves: pass sets it after the stake step and read_result clears it,
// so a result is read only for bets this session laid. set_up must run first, since it fills the
// layouts, lists and amounts that the other steps use.
Ref Kordo_Strategy(const Namespace& ns, Obj casino, Obj table, Obj currency, Obj base_unit, Obj initial_balance,
                   Obj goal, Obj max_loss, Obj /* number: no meaning to the strategy */, Obj to_addr, Obj version,
                   Obj liveStats) {
    LiveSession session(ns, casino, table, currency, base_unit, initial_balance, goal, max_loss, to_addr, version,
                        liveStats);
    session.set_up();
    while (session.within_limits()) session.pass();
    session.end_session();
    return Ref::borrow(Py_None);
}

LiveSession::LiveSession(const Namespace& ns_, Obj casino_, Obj table_, Obj currency_, Obj base_unit_,
                         Obj initial_balance_, Obj goal_, Obj max_loss_, Obj to_addr_, Obj version_, Obj liveStats_)
    : ns(ns_),
      rules(ns_),
      casino(Ref::borrow(casino_.get())),
      table(Ref::borrow(table_.get())),
      currency(Ref::borrow(currency_.get())),
      to_addr(Ref::borrow(to_addr_.get())),
      version(Ref::borrow(version_.get())),
      liveStats(Ref::borrow(liveStats_.get())) {
    // These four are members of the base class, so they can't stand in the initialiser list.
    // set_up later rounds all but base_unit.
    base_unit = Ref::borrow(base_unit_.get());
    initial_balance = Ref::borrow(initial_balance_.get());
    goal = Ref::borrow(goal_.get());
    max_loss = Ref::borrow(max_loss_.get());
}

void LiveSession::set_up() {
    start = clock();
    // Rounded first, so that last_balance and balance both start from the rounded amount.
    initial_balance = round2(ns, initial_balance);
    last_balance = Ref::borrow(initial_balance.get());
    balance = Ref::borrow(initial_balance.get());
    max_loss = round2(ns, max_loss);
    goal = round2(ns, goal);
    require_playable_base_unit(base_unit);
    layouts = both_layout_lists();
    level = integer(1);
    index = integer(1);
    bet_amount = round2(ns, mul(integer(first_stake), base_unit));
    spin = integer(1);
    spins = new_list();
    balances = new_list();
    wait_for_table();
    if (truth(liveStats)) open_window();
}

// Blocks until is_light turns false, with no time limit. The mute and the message, spoken twice
// seven seconds apart, come at most once; a table that is ready at the first look gets neither.
void LiveSession::wait_for_table() {
    bool mute_called = false;
    bool message_told = false;
    while (truth(host::is_light(ns)(casino, table))) {
        if (!mute_called) {
            host::mute(ns)(casino, table);
            mute_called = true;
        }
        if (!message_told) {
            host::speak_message(ns)();
            sleep(integer(7));
            host::speak_message(ns)();
            message_told = true;
        }
    }
}

void LiveSession::open_window() {
    live_graph =
        host::live_graph(ns)(id<"Live Stats">(), id<"Kordo">(), id<"assets/Gyrodesk_logo.ico">(), initial_balance);
    Ref zero = integer(0);
    // The opening point travels in temporary lists, because the first betting pass appends spin 0
    // to spins and balances itself.
    host::update_graph(live_graph)(id<"Kordo">(), list_of({zero}), list_of({initial_balance}), zero);
    host::keep_alive(live_graph)();
}

bool LiveSession::within_limits() {
    if (!MoneyRule::within_limits(rules)) return false;
    // A tenth of the stake is held against the third entry of max_bets: a bet_amount of 25 is
    // compared as 2.5.
    Ref tenth = tenth_of_stake();
    return le(tenth, table_limit());
}

void LiveSession::pass() {
    if (truth(host::can_I_bet(ns)(casino, table))) {
        Ref one = integer(1);
        // spin is 1 until the first result is read, so the first entry is 0, paired with the
        // balance before this pass's stake step.
        append(spins, sub(spin, one));
        append(balances, balance);
        if (!just_start && truth(liveStats)) {
            Obj graph = window();
            host::update_graph(graph)(id<"Kordo">(), spins, balances, round2(ns, bet_amount));
            host::keep_alive(graph)();
        }
        // Flips idx between 0 and 1. switch_ stays set here; the next settled result assigns it
        // again.
        if (switch_) idx ^= 1;
        // read_result dereferences this pointer, so it must be set before bets_waiting is.
        working = &layouts[static_cast<std::size_t>(idx)];
        place_bets();
        take_stake(rules);
        bets_waiting = true;
    }
    sleep(integer(1));
    just_start = false;
    if (bets_waiting) read_result();
}

Ref LiveSession::tenth_of_stake(Where where) {
    Ref ten = integer(10, where);
    return round2(ns, truediv(bet_amount, ten, where), where);
}

Ref LiveSession::table_limit(Where where) { return item(host::max_bets(ns, where)(casino, table), 2, where); }

void LiveSession::sleep(Obj seconds, Where where) {
    Ref time = ns.global<"time">(where);
    call_with(where, attr(time, id<"sleep">(where), where), seconds);
}

void LiveSession::pause(Pause kind, Where where) {
    if (kind == Pause::brief) {
        sleep(floating(0.01, where), where);
        return;
    }
    // Stake_us settles its table more slowly.
    bool slow = eq(casino, id<"Stake_us">(where), where);
    sleep(floating(slow ? 0.5 : 0.2, where), where);
}

Ref LiveSession::clock(Where where) {
    Ref time = ns.global<"time">(where);
    return call_with(where, attr(time, id<"time">(where), where));
}

// live_graph is null unless set_up found liveStats true. pass tests liveStats again, so an object
// whose truth changed in between ends in Python's error for an unassigned local.
Obj LiveSession::window(Where where) {
    if (!live_graph) {
        PyErr_Format(PyExc_UnboundLocalError, "local variable '%s' referenced before assignment", "live_graph");
        fail(where);
    }
    return live_graph;
}

}  // namespace kordo
