// pick and the level tables, on the interpreter's own objects.
#pragma once

#include "frame/namespace.hpp"

namespace kordo {

// The numbers of the first k entries of `corners`, flattened into a new list.
Ref pick(const Namespace& ns, Obj corners, Obj k);
// Per-position stake of a level in base units; None outside the table.
Ref level_amount(const Namespace& ns, Obj level);
// Total stake of a spin at a level in base units; None outside the table.
Ref level_bet_amount(const Namespace& ns, Obj level);

}  // namespace kordo
