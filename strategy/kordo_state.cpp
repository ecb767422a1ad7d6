/*
 * Reads the state of a namespace's module and rounds through the reference held there.
 */
#include "strategy/kordo_state.hpp"

namespace kordo {

const KordoState& kordo_state(const Namespace& ns) { return state_of<KordoState>(ns.module()); }

Ref round2(const Namespace& ns, Obj x, Where where) {
    Ref two = integer(2, where);
    return call_with(where, kordo_state(ns).round, x, two);
}

}  // namespace kordo
