"""Kordo's own estimate, a share of simulated sessions, with the interval it is good to."""

import math
from dataclasses import dataclass

# Kordo's estimate counts the successes among this many simulated sessions.
SESSIONS = 1000


def interval(percentage: float, sessions: int = SESSIONS, z: float = 1.96) -> tuple[float, float]:
    """Wilson's 95% interval around a share observed in `sessions` trials, in percent."""
    share = percentage / 100
    spread = z * z / sessions
    centre = (share + spread / 2) / (1 + spread)
    half = z * math.sqrt(share * (1 - share) / sessions + spread / (4 * sessions)) / (1 + spread)
    return 100 * (centre - half), 100 * (centre + half)


def holds(percentage: float, p_goal: float) -> bool:
    """Whether the interval around an estimate holds the exact chance, its ends included."""
    low, high = interval(percentage)
    return low <= 100 * p_goal <= high


@dataclass(frozen=True)
class Estimate:
    """The percentage of SESSIONS simulated sessions that reach the goal, as Kordo counts it."""

    percentage: float

    def as_text(self) -> str:
        low, high = interval(self.percentage)
        return (f"{self.percentage:.1f}% of {SESSIONS} simulated sessions reach the goal "
                f"(95% confidence interval {low:.1f}% to {high:.1f}%)")

    def as_json(self) -> dict[str, object]:
        return {"sessions": SESSIONS, "percentage": self.percentage, "interval": list(interval(self.percentage))}
