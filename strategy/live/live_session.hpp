// One live session at a casino table: the state that lives from one step to the next, and one
// method per step.
#pragma once

#include <array>

#include "core/session_loop.hpp"
#include "frame/namespace.hpp"
#include "strategy/betting/layout_lists.hpp"
#include "strategy/betting/object_rules.hpp"

namespace kordo {

// Plays one session through the host and hands its record and report over; returns None.
Ref Kordo_Strategy(const Namespace& ns, Obj casino, Obj table, Obj currency, Obj base_unit, Obj initial_balance,
                   Obj goal, Obj max_loss, Obj number, Obj to_addr, Obj version, Obj liveStats);

// The money rule's variables and steps are the simulator's, on the interpreter's objects; what is
// live play's own is here: the host, the window, placement, the result read and the table limit.
class LiveSession : private SessionOf<ObjectRules> {
public:
    LiveSession(const Namespace& ns, Obj casino, Obj table, Obj currency, Obj base_unit, Obj initial_balance, Obj goal,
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
    // bet placement and the stake step
    void place_bets();
    int level_row();
    bool press_repeat();
    Ref row_amount(int row);
    void place_chips(int row, Pause pair_pause);
    // result reading and progression
    void read_result();
    Ref typed_result();
    // session end
    Ref decide_outcome();

    using MoneyRule = SessionOf<ObjectRules>;

    Ref tenth_of_stake(Where where = Where::current());
    Ref table_limit(Where where = Where::current());

    void sleep(Obj seconds, Where where = Where::current());
    void pause(Pause kind, Where where = Where::current());
    Ref clock(Where where = Where::current());
    Obj window(Where where = Where::current());

    const Namespace& ns;
    ObjectRules rules;

    // the parameters beside the money rule's; its three limits are rounded at set-up
    Ref casino, table, currency, to_addr, version, liveStats;

    Ref start;
    std::array<LayoutLists, 2> layouts;
    int idx = 0;  // the layout in use
    // The working layout, chosen by each pass that places bets.
    const LayoutLists* working = nullptr;
    bool switch_ = false;  // change to the other layout at the next pass that places bets
    bool repeat = false;   // the next bets repeat the previous ones
    bool just_start = true;
    Ref spin, spins, balances;
    Ref live_graph;
    // Bets laid by this session wait for their result: only then is a result read.
    bool bets_waiting = false;
};

}  // namespace kordo
