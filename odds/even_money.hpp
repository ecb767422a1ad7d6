// The exact odds of the common even-money systems on red, stopped as a Kordo session is stopped:
// each plays while the balance is at least the loss floor plus the next stake and below the goal
// line, so every session ends at one of the two.
#pragma once

#include <cstdint>
#include <functional>

namespace kordo::odds {

// Whole cents: the base unit above 0, the rounded initial balance, and the two lines it is
// measured against (the goal line: the least balance that has reached the goal).
struct Purse {
    std::int64_t unit, start, goal_line, loss_floor;
};

struct SystemOdds {
    double p_goal, p_loss;
    double expected_balance, expected_spins;  // in the currency, and in spins
    std::int64_t states;                      // the states that play a spin, solved
};

struct SystemsOdds {
    SystemOdds flat, martingale, dalembert, bold;
};

// The most states solved, some four seconds: d'Alembert's chain has about (range / unit)**2 / 2.
inline constexpr double systems_budget = 5e8;

// The four systems' odds; TooLarge beyond the budget, before anything is solved, and Interrupted
// where `interrupted` says so (asked every million states or so).
SystemsOdds solve_systems(const Purse& purse, const std::function<bool()>& interrupted);

}  // namespace kordo::odds
