// The session simulator on the interpreter's objects, and the published functions
// that run it: Kordo_Simulator, Kordo_Percentage, Kordo_Optimal_Base_Unit.
#pragma once

#include <optional>

#include "betting/layouts.hpp"
#include "frame/namespace.hpp"

namespace kordo {

template <class Rules>
struct Session;

// The simulator's policy on Python objects: every step is the interpreter's operation,
// and `pick`, `level_amount`, `level_bet_amount` and `random` are looked up at every use.
class ObjectRules {
public:
    using Money = Shared;
    using Count = Shared;

    explicit ObjectRules(const Namespace& ns) : ns_(ns) {}

    Money round2(Obj x, Where where = Where::current()) const { return ns_.round2(x, where); }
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
    std::optional<bool> between_spins(const Session<ObjectRules>&) const { return std::nullopt; }

    void build_layout_1(Where where = Where::current());
    void bind_working_layout();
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

// ValueError "base_unit must be greater than 0" unless `base_unit > 0` holds.
void require_positive_base_unit(Obj base_unit, Where where = Where::current());

Ref Kordo_Simulator(Namespace& ns, Obj base_unit, Obj initial_balance, Obj goal, Obj max_loss);
Ref Kordo_Percentage(Namespace& ns, Obj base_unit, Obj initial_balance, Obj goal, Obj max_loss);
Ref Kordo_Optimal_Base_Unit(Namespace& ns, Obj casino, Obj table, Obj currency, Obj initial_balance, Obj goal,
                            Obj max_loss);

}  // namespace kordo
