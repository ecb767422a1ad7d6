// The session end: the last point of the curve, the outcome, and what the host keeps.
#include "strategy/host/host.hpp"
#include "strategy/live/live_session.hpp"

namespace kordo {

void LiveSession::end_session() {
    append(spins, sub(spin, integer(1)));
    append(balances, balance);
    if (truth(liveStats)) {
        Obj graph = window();
        host::update_graph(graph)(id<"Kordo">(), spins, balances, integer(0));
        host::keep_alive(graph)();
    }
    Ref outcome = decide_outcome();

    Ref end = clock();
    Ref total_time = host::format_time(ns)(ns.function<"int">()(sub(end, start)));
    Ref current_date = call(attr(call(attr(ns.global<"datetime">(), id<"now">())), id<"date">()));
    Ref formatted_date = call(attr(current_date, id<"strftime">()), id<"%d/%m/%Y">());

    host::save_balance(ns)(spins);
    host::save_balance(ns)(balances);
    host::save_data(ns)(list_of(
        {formatted_date, casino, id<"Kordo">(), base_unit, initial_balance, goal, balance, outcome, total_time}));
    host::send_email(ns)({casino, table, to_addr, outcome, currency, base_unit, initial_balance, balance, goal,
                          total_time, id<"Kordo">()},
                         id<KORDO_FROM_ADDR>());
    if (truth(liveStats)) host::run(window())();
}

// "Tied" is above all a session stopped by the loss floor with its balance back at the start.
Ref LiveSession::decide_outcome() {
    if (ge(balance, goal_line(rules))) return Ref::borrow(id<"Won">().get());
    if (lt(balance, loss_line(rules)) && ne(balance, initial_balance)) return Ref::borrow(id<"Lost">().get());
    Ref tenth = tenth_of_stake();
    if (gt(tenth, table_limit())) return Ref::borrow(id<"Table Limit">().get());
    return Ref::borrow(id<"Tied">().get());
}

}  // namespace kordo
