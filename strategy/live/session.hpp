// One live session at a casino table: the call's state, and one method per step.
#pragma once

#include "frame/namespace.hpp"

namespace kordo {

// Plays one session through the host and hands its record and report over; returns None.
Ref Kordo_Strategy(Namespace& ns, Obj casino, Obj table, Obj currency, Obj base_unit, Obj initial_balance, Obj goal,
                   Obj max_loss, Obj number, Obj to_addr, Obj version, Obj liveStats);

class LiveSession {
public:
    LiveSession(Namespace& ns, Obj casino, Obj table, Obj currency, Obj base_unit, Obj initial_balance, Obj goal,
                Obj max_loss, Obj to_addr, Obj version, Obj liveStats);

    void set_up();
    bool within_limits();
    void pass();
    void end_session();

private:
    enum class Pause { brief, settle };

    // set-up
    void wait_for_table();
    void open_window();
    // the pass
    void choose_layout();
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
    void won();
    void lost();
    void credit(long factor, Where where = Where::current());
    // session end
    Ref outcome();

    // The limits, shared by the head of every pass and the outcome.
    Ref loss_line(Where where = Where::current());  // (initial_balance - max_loss) + round(bet_amount, 2)
    Ref goal_line(Where where = Where::current());  // initial_balance + goal
    Ref tenth_of_stake(Where where = Where::current());
    Ref table_limit(Where where = Where::current());

    void sleep(Obj seconds, Where where = Where::current());
    void pause(Pause kind, Where where = Where::current());
    Ref clock(Where where = Where::current());
    Obj window(Where where = Where::current());

    Namespace& ns;

    // the parameters
    Ref casino, table, currency, base_unit, initial_balance, goal, max_loss, to_addr, version, liveStats;

    // the locals
    Ref root;
    Ref start;
    Ref last_balance, balance;
    Ref corners_1, winning_corners_1, corners_2, winning_corners_2;
    Ref streets_1, winning_streets_1, streets_2, winning_streets_2;
    Ref idx, level, index, switch_;
    Ref bet_amount;
    bool repeat = false;
    bool just_start = true;
    Ref spin, spins, balances;
    bool mute_called = false;
    bool message_told = false;
    Ref live_graph;
    Ref corners, streets, winning_corners, winning_streets;
    Ref unit_counts_dict, base_unit_1, count, click;
    Ref result;
    Ref end, total_time, current_date, formatted_date;

    // Bets laid by this session wait for their result: only then is a result read.
    bool bets_waiting = false;
};

}  // namespace kordo
