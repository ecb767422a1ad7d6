// One live session at a casino table: the state that lives from one step to the next, and one
// method per step.
#pragma once

#include <array>

#include "frame/namespace.hpp"
#include "strategy/betting/layout_lists.hpp"

namespace kordo {

// Plays one session through the host and hands its record and report over; returns None.
Ref Kordo_Strategy(const Namespace& ns, Obj casino, Obj table, Obj currency, Obj base_unit, Obj initial_balance,
                   Obj goal, Obj max_loss, Obj number, Obj to_addr, Obj version, Obj liveStats);

class LiveSession {
public:
    LiveSession(const Namespace& ns, Obj casino, Obj table, Obj currency, Obj base_unit, Obj initial_balance,
                Obj goal, Obj max_loss, Obj to_addr, Obj version, Obj liveStats);

    void set_up();
    bool within_limits();
    void pass();
    void end_session();

private:
    enum class Pause { brief, settle };

    // set-up
    void wait_for_table();
    void open_window();
    // bet placement and the stake step
    void place_bets();
    int level_row();
    bool press_repeat();
    Ref row_amount(int row);
    void place_chips(int row, Pause pair_pause);
    void take_stake();
    // result reading and progression
    void read_result();
    Ref typed_result();
    void won(Obj result);
    void lost();
    void credit(long factor, Where where = Where::current());
    // session end
    Ref decide_outcome();

    // The limits, shared by the head of every pass and the outcome.
    Ref loss_line(Where where = Where::current());  // (initial_balance - max_loss) + round(bet_amount, 2)
    Ref goal_line(Where where = Where::current());  // initial_balance + goal
    Ref tenth_of_stake(Where where = Where::current());
    Ref table_limit(Where where = Where::current());

    void sleep(Obj seconds, Where where = Where::current());
    void pause(Pause kind, Where where = Where::current());
    Ref clock(Where where = Where::current());
    Obj window(Where where = Where::current());

    const Namespace& ns;

    // the parameters; the three limits are rounded at set-up
    Ref casino, table, currency, base_unit, initial_balance, goal, max_loss, to_addr, version, liveStats;

    Ref start;
    Ref last_balance, balance;
    std::array<LayoutLists, 2> layouts;
    int idx = 0;  // the layout in use
    // The working layout, chosen by each pass that places bets.
    const LayoutLists* working = nullptr;
    Ref level, index;
    bool switch_ = false;  // change to the other layout at the next pass that places bets
    Ref bet_amount;
    bool repeat = false;  // the next bets repeat the previous ones
    bool just_start = true;
    Ref spin, spins, balances;
    Ref live_graph;
    // Bets laid by this session wait for their result: only then is a result read.
    bool bets_waiting = false;
};

}  // namespace kordo
