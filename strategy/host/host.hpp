// The host's operations: the one place that knows their names and argument orders.
// Each looks up `Gyrodesk` in the namespace and the operation on it at every call.
#pragma once

#include <array>

#include "frame/namespace.hpp"

namespace kordo::host {

// A host operation, looked up and ready to be called with the parameters its type names, in that
// order: `host::mute(ns)(casino, table)`. The look-up runs before the arguments are evaluated, as
// Python runs `Gyrodesk.mute(casino, table)`.
template <Lit... Parameters>
class Operation {
public:
    explicit Operation(Function f) : f_(std::move(f)) {}
    template <class... Args>
        requires(sizeof...(Args) == sizeof...(Parameters))
    Ref operator()(const Args&... args) const {
        return f_(args...);
    }

private:
    Function f_;
};

// `owner.Name`, looked up now.
template <Lit Name, Lit... Parameters>
Operation<Parameters...> operation_of(Obj owner, Where where) {
    return Operation<Parameters...>(Function(attr(owner, id<Name>(where), where), where));
}

template <Lit Name, Lit... Parameters>
Operation<Parameters...> gyrodesk(const Namespace& ns, Where where) {
    return operation_of<Name, Parameters...>(ns.global<"Gyrodesk">(where), where);
}

inline auto get_base_units(const Namespace& ns, Where where = Where::current()) {
    return gyrodesk<"get_base_units", "casino", "table", "currency">(ns, where);
}
inline auto is_light(const Namespace& ns, Where where = Where::current()) {
    return gyrodesk<"is_light", "casino", "table">(ns, where);
}
inline auto mute(const Namespace& ns, Where where = Where::current()) {
    return gyrodesk<"mute", "casino", "table">(ns, where);
}
inline auto speak_message(const Namespace& ns, Where where = Where::current()) {
    return gyrodesk<"speak_message">(ns, where);
}
inline auto max_bets(const Namespace& ns, Where where = Where::current()) {
    return gyrodesk<"max_bets", "casino", "table">(ns, where);
}
inline auto can_I_bet(const Namespace& ns, Where where = Where::current()) {
    return gyrodesk<"can_I_bet", "casino", "table">(ns, where);
}
inline auto bet_time_closed(const Namespace& ns, Where where = Where::current()) {
    return gyrodesk<"bet_time_closed", "casino", "table">(ns, where);
}
inline auto find_best_combination(const Namespace& ns, Where where = Where::current()) {
    return gyrodesk<"find_best_combination", "casino", "table", "currency", "amount", "version">(ns, where);
}
inline auto click_at_base_unit(const Namespace& ns, Where where = Where::current()) {
    return gyrodesk<"click_at_base_unit", "casino", "table", "currency", "chip", "balance", "initial_balance",
                    "version">(ns, where);
}
inline auto click_on_square(const Namespace& ns, Where where = Where::current()) {
    return gyrodesk<"click_on_square", "casino", "table", "corner">(ns, where);
}
inline auto click_on_triple(const Namespace& ns, Where where = Where::current()) {
    return gyrodesk<"click_on_triple", "casino", "table", "street">(ns, where);
}
inline auto click_at_repeat(const Namespace& ns, Where where = Where::current()) {
    return gyrodesk<"click_at_repeat", "casino", "table", "initial_balance", "version">(ns, where);
}
inline auto click_at_double(const Namespace& ns, Where where = Where::current()) {
    return gyrodesk<"click_at_double", "casino", "table", "initial_balance", "version">(ns, where);
}
// The third argument is 1: the latest result.
inline auto result_check(const Namespace& ns, Where where = Where::current()) {
    return gyrodesk<"result_check", "casino", "table", "which">(ns, where);
}
inline auto format_time(const Namespace& ns, Where where = Where::current()) {
    return gyrodesk<"format_time", "seconds">(ns, where);
}
inline auto save_balance(const Namespace& ns, Where where = Where::current()) {
    return gyrodesk<"save_balance", "values">(ns, where);
}
inline auto save_data(const Namespace& ns, Where where = Where::current()) {
    return gyrodesk<"save_data", "record">(ns, where);
}

// Gyrodesk.send_email(casino, table, to_addr, result, currency, base_unit, initial_balance, balance, goal,
// total_time, strategy, from_addr=from_addr)
class Email {
public:
    explicit Email(Ref send, Where where) : send_(std::move(send)), where_(where) {}
    Ref operator()(const std::array<Obj, 11>& report, Obj from_addr) const;

private:
    Ref send_;
    Where where_;
};
Email send_email(const Namespace& ns, Where where = Where::current());

// Live_Graph.LiveGraph(title, name, icon, initial_balance) and the window's methods.
inline auto live_graph(const Namespace& ns, Where where = Where::current()) {
    return operation_of<"LiveGraph", "title", "name", "icon", "initial_balance">(ns.global<"Live_Graph">(where), where);
}
inline auto update_graph(Obj window, Where where = Where::current()) {
    return operation_of<"update_graph", "name", "spins", "balances", "stake">(window, where);
}
inline auto keep_alive(Obj window, Where where = Where::current()) { return operation_of<"keep_alive">(window, where); }
inline auto run(Obj window, Where where = Where::current()) { return operation_of<"run">(window, where); }

}  // namespace kordo::host
