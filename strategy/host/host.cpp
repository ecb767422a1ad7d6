#include "host/host.hpp"

namespace kordo::host {
namespace {

template <Lit Operation, class... Args>
Ref gyrodesk(const Namespace& ns, Where where, const Args&... args) {
    Ref desk = ns.global<"Gyrodesk">(where);
    return call_with(where, attr(desk, id<Operation>(where), where), args...);
}

template <Lit Method, class... Args>
Ref window_call(Obj window, Where where, const Args&... args) {
    return call_with(where, attr(window, id<Method>(where), where), args...);
}

}  // namespace

Ref get_base_units(const Namespace& ns, Obj casino, Obj table, Obj currency, Where where) {
    return gyrodesk<"get_base_units">(ns, where, casino, table, currency);
}
Ref is_light(const Namespace& ns, Obj casino, Obj table, Where where) {
    return gyrodesk<"is_light">(ns, where, casino, table);
}
Ref mute(const Namespace& ns, Obj casino, Obj table, Where where) { return gyrodesk<"mute">(ns, where, casino, table); }
Ref speak_message(const Namespace& ns, Where where) { return gyrodesk<"speak_message">(ns, where); }
Ref max_bets(const Namespace& ns, Obj casino, Obj table, Where where) {
    return gyrodesk<"max_bets">(ns, where, casino, table);
}
Ref can_I_bet(const Namespace& ns, Obj casino, Obj table, Where where) {
    return gyrodesk<"can_I_bet">(ns, where, casino, table);
}
Ref bet_time_closed(const Namespace& ns, Obj casino, Obj table, Where where) {
    return gyrodesk<"bet_time_closed">(ns, where, casino, table);
}
Ref find_best_combination(const Namespace& ns, Obj casino, Obj table, Obj currency, Obj amount, Obj version,
                          Where where) {
    return gyrodesk<"find_best_combination">(ns, where, casino, table, currency, amount, version);
}
Ref click_at_base_unit(const Namespace& ns, Obj casino, Obj table, Obj currency, Obj chip, Obj balance,
                       Obj initial_balance, Obj version, Where where) {
    return gyrodesk<"click_at_base_unit">(ns, where, casino, table, currency, chip, balance, initial_balance, version);
}
Ref click_on_square(const Namespace& ns, Obj casino, Obj table, Obj corner, Where where) {
    return gyrodesk<"click_on_square">(ns, where, casino, table, corner);
}
Ref click_on_triple(const Namespace& ns, Obj casino, Obj table, Obj street, Where where) {
    return gyrodesk<"click_on_triple">(ns, where, casino, table, street);
}
Ref click_at_repeat(const Namespace& ns, Obj casino, Obj table, Obj initial_balance, Obj version, Where where) {
    return gyrodesk<"click_at_repeat">(ns, where, casino, table, initial_balance, version);
}
Ref click_at_double(const Namespace& ns, Obj casino, Obj table, Obj initial_balance, Obj version, Where where) {
    return gyrodesk<"click_at_double">(ns, where, casino, table, initial_balance, version);
}
Ref result_check(const Namespace& ns, Obj casino, Obj table, Where where) {
    Ref one = integer(1, where);
    return gyrodesk<"result_check">(ns, where, casino, table, one);
}
Ref format_time(const Namespace& ns, Obj seconds, Where where) { return gyrodesk<"format_time">(ns, where, seconds); }
Ref save_balance(const Namespace& ns, Obj values, Where where) { return gyrodesk<"save_balance">(ns, where, values); }
Ref save_data(const Namespace& ns, Obj record, Where where) { return gyrodesk<"save_data">(ns, where, record); }

Ref send_email(const Namespace& ns, const std::array<Obj, 11>& report, Obj from_addr, Where where) {
    Ref send = attr(ns.global<"Gyrodesk">(where), id<"send_email">(where), where);
    Ref kwnames = tuple_of({id<"from_addr">(where)}, where);
    PyObject* args[13] = {nullptr};
    for (std::size_t i = 0; i < report.size(); ++i) args[i + 1] = report[i].get();
    args[12] = from_addr.get();
    return call_array(send, args + 1, 11, kwnames.get(), where);
}

Ref live_graph(const Namespace& ns, Obj title, Obj name, Obj icon, Obj initial_balance, Where where) {
    Ref graphs = ns.global<"Live_Graph">(where);
    return call_with(where, attr(graphs, id<"LiveGraph">(where), where), title, name, icon, initial_balance);
}
Ref update_graph(Obj window, Obj name, Obj spins, Obj balances, Obj stake, Where where) {
    return window_call<"update_graph">(window, where, name, spins, balances, stake);
}
Ref keep_alive(Obj window, Where where) { return window_call<"keep_alive">(window, where); }
Ref run(Obj window, Where where) { return window_call<"run">(window, where); }

}  // namespace kordo::host
