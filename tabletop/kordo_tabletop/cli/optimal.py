"""`optimal`: the table's base units ranked by their exact chance of the goal, beside Kordo's own search."""

import argparse
import random
from collections.abc import Sequence
from dataclasses import dataclass
from typing import TypedDict, cast

import kordo_odds

from ..desk import Desk
from ..graph import Graphs
from ..hosting import hosted
from .checks import check_money, check_some_base_unit_plays, check_table_names, table_base_units, table_for
from .console import Console, settle
from .exact import exact_choice
from .monte_carlo import Estimate
from .options import Parser, json_option, session_options, table_options


HELP = "the table's base unit with the best chance of the goal"
DESCRIPTION = ("Rank the table's base units by their exact chance of the goal, beside the one that Kordo's own "
               "search picks over simulated sessions, and say whether the search picks the best.")
EXAMPLE = ("the best base unit for a goal of 10 at the default table", "--goal 10")


def arguments(optimiser: Parser) -> None:
    session_options(optimiser, base_unit=False)
    table_options(optimiser)
    optimiser.add_argument("--seed", type=int, help="seed of the simulation (default: unseeded)")
    json_option(optimiser)


@dataclass(frozen=True)
class Rank:
    base_unit: object
    p_goal: float
    # Above the goal, the balance or the loss limit: the search scores it 0.0 without playing it.
    eligible: bool
    best: bool
    picked: bool

    def as_text(self, width: int) -> str:
        figure = f"{self.p_goal:.4f}" if self.eligible else "left out: above the goal, the balance or the loss limit"
        marks = [mark for mark, on in (("exact best", self.best), ("Monte Carlo pick", self.picked)) if on]
        return f"  {self.base_unit!s:>{width}}  {figure}" + (f"  <- {', '.join(marks)}" if marks else "")


def ranking(candidates: Sequence[int | float], choice: kordo_odds.Choice, picked: object) -> list[Rank]:
    """The candidates by exact chance (a kordo_odds Choice), best first, with the search's `picked` one.

    Of equal chances the first candidate comes first, as both searches break their ties.
    """
    # Ranked only where every candidate has its exact chance.
    p_goals = cast(list[float], choice.p_goals)
    order = sorted(range(len(candidates)), key=lambda i: -p_goals[i])
    return [Rank(candidates[i], p_goals[i], choice.odds[i] is not None, n == 0, candidates[i] == picked)
            for n, i in enumerate(order)]


def picked_worse(ranks: list[Rank]) -> bool:
    """Whether the pick has a lower exact chance than the best: another base unit of the same chance is as good."""
    return next(rank for rank in ranks if rank.picked).p_goal < ranks[0].p_goal


class OptimalSettings(TypedDict):
    casino: str
    table: str
    currency: str
    balance: int | float
    goal: int | float
    max_loss: int | float
    seed: int | None


@dataclass(frozen=True)
class Optimum:
    """The search's pick and its estimate for the settings as given, and the exact ranking of the table's base
    units or why it was not solved."""

    settings: OptimalSettings
    picked: object
    estimate: Estimate
    choice: kordo_odds.Choice | None
    ranks: list[Rank] | None
    unsolved: str | None

    @property
    def pick(self) -> Rank | None:
        return None if self.ranks is None else next(rank for rank in self.ranks if rank.picked)

    @property
    def worse(self) -> bool | None:
        return None if self.ranks is None else picked_worse(self.ranks)

    def as_json(self) -> dict[str, object]:
        pick, choice = self.pick, self.choice
        return {
            "settings": self.settings,
            "ranking": None if self.ranks is None else [
                {"base_unit": rank.base_unit, "p_goal": rank.p_goal, "eligible": rank.eligible} for rank in self.ranks],
            "exact_best": None if choice is None else {"base_unit": choice.base_unit, "p_goal": choice.p_goal},
            "monte_carlo": {"base_unit": self.picked, **self.estimate.as_json(),
                            "p_goal": None if pick is None else pick.p_goal},
            "differs": self.worse, **({"exact_unsolved": self.unsolved} if self.unsolved else {})}

    def as_text(self) -> list[str]:
        given = self.settings
        if self.ranks is None:
            return [f"Monte Carlo pick at {given['casino']}, {given['table']}: {self.picked}; "
                    f"{self.estimate.as_text()}",
                    f"Exact chances: not solved, since {self.unsolved}"]
        width = max(len(str(rank.base_unit)) for rank in self.ranks)
        return [f"Base units at {given['casino']}, {given['table']} for balance {given['balance']}, goal "
                f"{given['goal']}, loss limit {given['max_loss']}, by exact chance of the goal:",
                *(rank.as_text(width) for rank in self.ranks),
                f"Monte Carlo pick: {self.picked}; {self.estimate.as_text()}",
                self.verdict()]

    def verdict(self) -> str:
        if not self.worse:
            return "The Monte Carlo search picks the exact best"
        # Worse only where ranked, by the exact choice.
        pick, choice = cast(Rank, self.pick), cast(kordo_odds.Choice, self.choice)
        return (f"The Monte Carlo search picks a different base unit from the exact best: {self.picked} "
                f"({pick.p_goal:.4f}) where {choice.base_unit} has {choice.p_goal:.4f}")


def run(args: argparse.Namespace, console: Console) -> int:
    check_money(args, base_unit=False)
    table = table_for(args)
    check_table_names(args)
    candidates = table_base_units(table, args)
    check_some_base_unit_plays(args, min(candidates))
    choice, unsolved = exact_choice(candidates, args.balance, args.goal, args.max_loss, quiet=args.json)
    if args.seed is not None:
        random.seed(args.seed)
    with console.announcements(args.json), hosted(Desk(table).module(), Graphs().module(), table.clock) as kordo:
        picked, percentage = kordo.Kordo_Optimal_Base_Unit(args.casino, args.table, args.currency, args.balance,
                                                           args.goal, args.max_loss)
    settings: OptimalSettings = {"casino": args.casino, "table": args.table, "currency": args.currency,
                                 "balance": args.balance, "goal": args.goal, "max_loss": args.max_loss,
                                 "seed": args.seed}
    ranks = None if choice is None else ranking(candidates, choice, picked)
    console.answer(Optimum(settings, picked, Estimate(percentage), choice, ranks, unsolved), args.json)
    return settle(console, 0)
