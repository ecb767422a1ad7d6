// A count of states that a session's chain cannot fall below, from its model alone.
#pragma once

#include "odds/model.hpp"

namespace kordo::odds {

// A count that the chain's states cannot fall below, so that a chain far beyond the budget is
// refused before one excursion's arrays are made. It counts only states that paths of one kind
// of win reach, within the proven range; a payout rounded by the balance lands within a cent of
// the plan's (odds/model.hpp), which only widens their steps.
// - From a mark's reset, a win of level 1 raises the mark by a fixed amount. Two amounts a and
//   b of divisor g reach every mark g n above from n = (a/g - 1)(b/g - 1) on; one, its multiples.
// - Below a mark, losses alone reach level L at the depth of the stakes before it. A corner win
//   that pays less than the stake (from level 5 on) keeps the level and goes deeper by a fixed
//   step; and a level's losses pass every depth it plays on to the next level, a stake deeper.
//   So each level holds a depth within every such step from its first down to as deep as it
//   plays, or as the level before passes on.
// A session resumed below its lowest mark is counted from a reset that it reaches: where wins of
// both kinds alone at its level take the balance to the mark.
double least_states(const Model& model);

}  // namespace kordo::odds
