// The simulator's policy on Python objects: every step is the interpreter's operation, and
// `pick`, `level_amount`, `level_bet_amount` and `random` are looked up at every use.
#pragma once

#include <optional>

#include "core/kernel.hpp"
#include "core/session_loop.hpp"
#include "strategy/betting/layout_lists.hpp"
#include "strategy/kordo_state.hpp"
#include "strategy/native/admission.hpp"

namespace kordo {

class ObjectRules {
public:
    using Money = Shared;
    using Count = Shared;

    explicit ObjectRules(const Namespace& ns) : ns_(ns) {}

    Money round2(Obj x, Where where = Where::current()) const { return kordo::round2(ns_, x, where); }
    Money money(long value, Where where = Where::current()) const { return integer(value, where); }
    Count count(long value, Where where = Where::current()) const { return integer(value, where); }
    Money add(Obj a, Obj b, Where where = Where::current()) const { return kordo::add(a, b, where); }
    Money sub(Obj a, Obj b, Where where = Where::current()) const { return kordo::sub(a, b, where); }
    Money mul(Obj a, Obj b, Where where = Where::current()) const { return kordo::mul(a, b, where); }
    bool ge(Obj a, Obj b, Where where = Where::current()) const { return kordo::ge(a, b, where); }
    bool lt(Obj a, Obj b, Where where = Where::current()) const { return kordo::lt(a, b, where); }
    // balance -= stake, balance += payout
    Money take(Money balance, Obj stake, Where where = Where::current()) const {
        return inplace_sub(balance, stake, where);
    }
    Money give(Money balance, Obj payout, Where where = Where::current()) const {
        return inplace_add(balance, payout, where);
    }
    Count increment(Count n, Where where = Where::current()) const { return inplace_add(n, integer(1, where), where); }
    bool above_five(Obj index, Where where = Where::current()) const { return gt(index, integer(5, where), where); }
    // The interpreter handles signals itself wherever these operations run Python code.
    std::optional<bool> between_spins(const SessionOf<ObjectRules>&) const { return std::nullopt; }

    void build_layout_1(Where where = Where::current());
    void bind_working_layout() { bind_working_layout(layout_1_); }
    // Live play's working layout, which alternates.
    void bind_working_layout(const LayoutLists& layout);
    Shared draw(Where where = Where::current()) const;
    bool in_play(Obj result, Obj index, Where where = Where::current()) const;
    bool in_corners(Obj result, Obj index, Where where = Where::current()) const;
    bool in_streets(Obj result, Obj index, Where where = Where::current()) const;
    Money level_amount(Obj level, Where where = Where::current()) const;
    Money level_bet_amount(Obj level, Where where = Where::current()) const;

private:
    Ref pick(Obj numbers, Obj index, Where where) const;

    const Namespace& ns_;
    LayoutLists layout_1_;
    PyObject* winning_corners_ = nullptr;
    PyObject* winning_streets_ = nullptr;
};

// The rest of a session that the native path played up to `rest`, on the objects: the same numbers,
// of the types the interpreter's arithmetic gives them by then. The native path's hand-over.
bool finish_on_objects(const Namespace& ns, const Settings& settings, const NativeSession& rest);

}  // namespace kordo
