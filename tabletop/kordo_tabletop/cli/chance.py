"""The exact chance of the goal from where a live session stands: after each result, from its balance, its
high-water mark and its level, on live play's rules."""

from collections.abc import Callable
from typing import cast

import kordo_odds

from ..graph import Chance
from ..money import cents, units
from ..table import Spin
from .exact import solved_if_possible


class ChanceFromHere:
    """The session's state, followed from its start through the table's results as the strategy moves it, and
    the chance of the goal from each state.

    A won spin that brings the balance to its high-water mark raises the mark to it and starts again at level 1;
    one below the mark keeps the level; a lost one raises the level. `points` holds (results read, chance) for
    the start and every result since, the chance None where the exact solve cannot take the state; the first
    such state's reason goes to `on_unsolved`.
    """

    def __init__(self, base_unit: float, initial_balance: float, goal: float, max_loss: float, table_limit: float,
                 on_unsolved: Callable[[str], object] = lambda reason: None) -> None:
        self.session = (base_unit, initial_balance, goal, max_loss)
        self.table_limit = table_limit
        self.on_unsolved = on_unsolved
        self.balance = self.mark = cents(initial_balance)
        self.level = 1
        self.points: list[Chance] = []
        self.told = False

    @property
    def state(self) -> tuple[int | float, int | float, int]:
        """The state as kordo_odds takes it: (balance, high-water mark, level)."""
        return units(self.balance), units(self.mark), self.level

    def now(self) -> float | None:
        """The chance of the goal from the current state, kept in `points`."""
        odds, unsolved = solved_if_possible(kordo_odds.exact, *self.session, rules="live",
                                            table_limit=self.table_limit, start=self.state)
        if unsolved is not None and not self.told:
            self.told = True
            self.on_unsolved(unsolved)
        chance = None if odds is None else odds.p_goal
        self.points.append((len(self.points), chance))
        return chance

    def after(self, spin: Spin) -> float | None:
        """The chance of the goal once `spin`'s result is read."""
        # A paid spin has its balance.
        self.balance = cast(int, spin.balance)
        if not spin.returned:
            self.level += 1
        elif self.balance >= self.mark:
            self.mark, self.level = self.balance, 1
        return self.now()


def shown(chance: float | None) -> str:
    """A chance as the lines show it: a state beyond the exact solve has none."""
    return "n/a" if chance is None else f"{chance:.4f}"
