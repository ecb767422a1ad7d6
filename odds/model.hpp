// A simulated session as a Markov chain on whole cents: what the solver needs of its money.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/contract.hpp"

namespace kordo::odds {

enum class Rules { simulator, live };

// A state of a session, between two spins: where the odds are asked from.
struct State {
    double balance, high_water_mark;
    std::int64_t level;
};

struct Settings {
    double base_unit = 0, initial_balance = 0, goal = 0, max_loss = 0;
    Rules rules = Rules::simulator;
    std::optional<double> table_limit;  // live play only
    bool general = false;               // every level on the general path
    std::optional<State> start;         // the session's own start where none is given
};

// A start that no session holds: which of its invariants it breaks.
struct InvalidStart {
    std::string why;
};

// A spin's chances with k positions in play.
struct Chances {
    double corner, street, both, lose;  // a corner only, a street only, both, neither
};

struct Level {
    std::int64_t threshold;             // cents: the level is played at balances from here
    std::int64_t stake;                 // units
    std::int64_t corner, street, both;  // units: a spin won that way moves the balance by this, stake included
    double stake_money, corner_money, street_money;  // what a general level adds, as doubles
    Chances chances;
    bool general;  // the rounding of each payout depends on the balance: stepped on doubles
};

// A session begun below its first mark, at a level above 1: its balance in cents and its level.
struct Resumed {
    std::int64_t balance;
    std::size_t level;
};

struct Model {
    std::int64_t unit;                       // cents between neighbouring balances
    bool tentative_unit;                     // unproven: a balance between units ends the solve
    bool rounds_by_balance;                  // some payout's rounding may depend on the balance
    bool proven;                             // every step is the plan's, or a cent off where it rounds
    std::int64_t start, goal_line;           // cents: the lowest mark (the initial balance, or the start's), the goal
    std::optional<Resumed> resumed;          // where the session begins other than at its lowest mark's reset
    std::int64_t lowest, highest;            // cents: every balance of the session lies between
    std::vector<Level> levels;               // level L at L - 1: those played below the goal line
    std::optional<std::int64_t> table_stop;  // the threshold of the level the table limit stops
};

// a / b rounded down, for b > 0: floor_div(-7, 2) == -4
inline std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    KORDO_EXPECTS(b > 0);
    return a / b - (a % b != 0 && a < 0);
}

// For settings in the native range (finite, base_unit from 1/4096000, magnitudes up to 2**40);
// `in_cents`: with a unit of one cent, whatever the plan. A start that breaks the session's
// invariants throws InvalidStart.
Model model_of(const Settings& settings, bool in_cents = false);

}  // namespace kordo::odds
