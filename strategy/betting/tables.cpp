#include "betting/tables.hpp"

namespace kordo {

Ref pick(Namespace& ns, Obj corners, Obj k) {
    Ref n = check(PyLong_FromSsize_t(length(corners)));
    Ref zero = integer(0);
    Ref stop = lt(n, k) ? std::move(n) : Ref::borrow(k.get());  // min(k, len(corners))
    if (!gt(stop, zero)) stop = std::move(zero);                // max(0, ...)
    Ref head = slice_to(corners, stop);
    Ref from_iterable = attr(ns.global<"chain">(), id<"from_iterable">());
    Ref numbers = call(from_iterable, head);
    return check(PySequence_List(numbers.get()));
}

Ref level_amount(Namespace&, Obj level) {
    if (eq(level, integer(1)) || eq(level, integer(2))) return integer(1);
    if (eq(level, integer(3))) return integer(2);
    if (eq(level, integer(4)) || eq(level, integer(5))) return integer(4);
    if (ge(level, integer(6))) return power(integer(2), sub(level, integer(3)));  // 2 ** (level - 3)
    return Ref::borrow(Py_None);
}

Ref level_bet_amount(Namespace&, Obj level) {
    static constexpr long totals[] = {2, 4, 12, 32, 40};
    for (long n = 1; n <= 5; ++n) {
        if (eq(level, integer(n))) return integer(totals[n - 1]);
    }
    if (ge(level, integer(6))) return mul(integer(40), power(integer(2), sub(level, integer(5))));  // 40 * 2 ** (level - 5)
    return Ref::borrow(Py_None);
}

}  // namespace kordo
