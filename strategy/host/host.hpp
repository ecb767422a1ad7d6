// The host's operations: the one place that knows their names and argument orders.
// Each looks up `Gyrodesk` in the namespace and the operation on it at every call.
#pragma once

#include <array>

#include "frame/namespace.hpp"

namespace kordo::host {

Ref get_base_units(const Namespace& ns, Obj casino, Obj table, Obj currency, Where where = Where::current());
Ref is_light(const Namespace& ns, Obj casino, Obj table, Where where = Where::current());
Ref mute(const Namespace& ns, Obj casino, Obj table, Where where = Where::current());
Ref speak_message(const Namespace& ns, Where where = Where::current());
Ref max_bets(const Namespace& ns, Obj casino, Obj table, Where where = Where::current());
Ref can_I_bet(const Namespace& ns, Obj casino, Obj table, Where where = Where::current());
Ref bet_time_closed(const Namespace& ns, Obj casino, Obj table, Where where = Where::current());
Ref find_best_combination(const Namespace& ns, Obj casino, Obj table, Obj currency, Obj amount, Obj version,
                          Where where = Where::current());
Ref click_at_base_unit(const Namespace& ns, Obj casino, Obj table, Obj currency, Obj chip, Obj balance,
                       Obj initial_balance, Obj version, Where where = Where::current());
Ref click_on_square(const Namespace& ns, Obj casino, Obj table, Obj corner, Where where = Where::current());
Ref click_on_triple(const Namespace& ns, Obj casino, Obj table, Obj street, Where where = Where::current());
Ref click_at_repeat(const Namespace& ns, Obj casino, Obj table, Obj initial_balance, Obj version, Where where = Where::current());
Ref click_at_double(const Namespace& ns, Obj casino, Obj table, Obj initial_balance, Obj version, Where where = Where::current());
Ref result_check(const Namespace& ns, Obj casino, Obj table, Where where = Where::current());
Ref format_time(const Namespace& ns, Obj seconds, Where where = Where::current());
Ref save_balance(const Namespace& ns, Obj values, Where where = Where::current());
Ref save_data(const Namespace& ns, Obj record, Where where = Where::current());
// The report: eleven positional items and the keyword `from_addr`.
Ref send_email(const Namespace& ns, const std::array<Obj, 11>& report, Obj from_addr, Where where = Where::current());

// Live_Graph.LiveGraph(title, name, icon, initial_balance) and the window's methods.
Ref live_graph(const Namespace& ns, Obj title, Obj name, Obj icon, Obj initial_balance, Where where = Where::current());
Ref update_graph(Obj window, Obj name, Obj spins, Obj balances, Obj stake, Where where = Where::current());
Ref keep_alive(Obj window, Where where = Where::current());
Ref run(Obj window, Where where = Where::current());

}  // namespace kordo::host
