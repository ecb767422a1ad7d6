#include "strategy/betting/tables.hpp"

#include "core/rules.hpp"

namespace kordo {
namespace {

// The value of `level` in `table`, None outside it. The first five are found by `==` in level order,
// which are the comparisons, in their order, of `level == 1 or level == 2`, `level == 3` and so on.
Ref level_value(Obj level, const LevelTable& table) {
    for (long n = 1; n <= 5; ++n) {
        if (eq(level, integer(n))) return integer(table.first[n - 1]);
    }
    if (!ge(level, integer(first_doubling_level))) return Ref::borrow(Py_None);
    Ref doubled = power(integer(2), sub(level, integer(table.offset)));  // 2 ** (level - offset)
    if (table.factor == 1) return doubled;
    return mul(integer(table.factor), doubled);
}

}  // namespace

Ref pick(const Namespace& ns, Obj corners, Obj k) {
    Ref n = check(PyLong_FromSsize_t(length(corners)));
    Ref zero = integer(0);
    Ref stop = lt(n, k) ? std::move(n) : Ref::borrow(k.get());  // min(k, len(corners))
    if (!gt(stop, zero)) stop = std::move(zero);                // max(0, ...)
    Ref head = slice_to(corners, stop);
    Ref from_iterable = attr(ns.global<"chain">(), id<"from_iterable">());
    Ref numbers = call(from_iterable, head);
    return check(PySequence_List(numbers.get()));
}

Ref level_amount(const Namespace&, Obj level) { return level_value(level, level_amounts); }

Ref level_bet_amount(const Namespace&, Obj level) { return level_value(level, level_bet_amounts); }

}  // namespace kordo
