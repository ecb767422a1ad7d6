// The exact odds of a session: a forward solve of its chain, mark by mark.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "odds/model.hpp"

namespace kordo::odds {

struct Odds {
    double p_goal, p_loss_floor, p_table_limit;
    double expected_balance, expected_spins;
    double error_bound;   // on p_goal, from the residual of the solve
    std::int64_t states;  // reachable (balance, high-water mark, level), final ones included
    std::vector<std::pair<std::int64_t, double>> finals;  // final balance in cents and its chance, ascending
};

// The chain has `how` ("about"; "more than" where the count stopped early; "at least" where
// a bound found before the count says so) `states` states, more than the budget.
struct TooLarge {
    double states, budget;
    const char* how;
};

// One excursion's balances span more units than the solve holds at once.
struct TooWide {
    std::int64_t span, unit, widest;  // units; cents a unit; the most units held
};

// The solve asks `interrupted` between marks, and stops with Interrupted where it says so.
struct Interrupted {};

// The most states solved: where every level goes by chains, and where some level is stepped
// row by row (its payouts rounding by the balance, or its chains too wide to factor).
struct Budget {
    double chained, stepped;
};

// The settings' model solved; beyond the proven range, on cents where the plan's unit fails.
Odds solve(const Settings& settings, const Budget& budget, const std::function<bool()>& interrupted);

}  // namespace kordo::odds
