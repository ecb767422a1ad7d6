// Reading a spin's number; the payouts and the progression are the money rule's.
#include "core/rules.hpp"
#include "strategy/host/host.hpp"
#include "strategy/kordo_state.hpp"
#include "strategy/live/live_session.hpp"

namespace kordo {

void LiveSession::read_result() {
    if (!truth(host::bet_time_closed(ns)(casino, table))) return;
    if (!truth(host::can_I_bet(ns)(casino, table))) return;
    spin = inplace_add(spin, integer(1));
    bets_waiting = false;
    Ref result = truth(ns.global<"test">()) ? typed_result() : host::result_check(ns)(casino, table, integer(1));

    rules.bind_working_layout(*working);
    switch (settle(rules, result)) {
        case Settled::reset:
            switch_ = true;
            repeat = false;
            break;
        case Settled::below_mark:
            repeat = true;
            switch_ = false;
            break;
        case Settled::lost:
            repeat = false;
            switch_ = false;
            break;
    }
    next_stake(rules);
}

Ref LiveSession::typed_result() {
    Ref root = call(attr(ns.global<"tk">(), id<"Tk">()));
    call(attr(root, id<"withdraw">()));
    Ref answer =
        call(attr(ns.global<"simpledialog">(), id<"askstring">()), id<"Input">(), id<"Enter\u00a0the\u00a0result:">());
    // A root left standing at every spin would pile up Tcl interpreters.
    call(attr(root, id<"destroy">()));
    return call(ns.global<"int">(), answer);
}

}  // namespace kordo
