"""`estimate`: Kordo's chance of the goal over its simulated sessions, beside the exact chance."""

import argparse
import random
from dataclasses import dataclass
from typing import TypedDict

import kordo_odds

from ..clock import VirtualClock
from ..desk import Desk
from ..graph import Graphs
from ..hosting import hosted
from ..table import Table
from .checks import check_money
from .console import Console, settle
from .exact import fields, solved_if_possible
from .monte_carlo import Estimate, holds
from .options import Parser, json_option, session_options


HELP = "chance of reaching the goal, over 1000 simulated sessions"
DESCRIPTION = ("Estimate the chance that a Kordo session reaches its goal, as Kordo's own estimate counts it over "
               "1000 simulated sessions, with its 95% interval, beside the exact chance where it can be solved.")
EXAMPLE = ("the chance of a goal of 10 at a base unit of 0.5, reproducibly", "--base-unit 0.5 --goal 10 --seed 1")


def arguments(estimator: Parser) -> None:
    session_options(estimator)
    estimator.add_argument("--seed", type=int, help="seed of the simulation (default: unseeded)")
    json_option(estimator)


class EstimateSettings(TypedDict):
    base_unit: int | float
    balance: int | float
    goal: int | float
    max_loss: int | float
    seed: int | None


@dataclass(frozen=True)
class Estimated:
    """The estimate for the settings as given, and the exact chance or why it was not solved."""

    settings: EstimateSettings
    estimate: Estimate
    odds: kordo_odds.Odds | None
    unsolved: str | None

    @property
    def inside(self) -> bool | None:
        return None if self.odds is None else holds(self.estimate.percentage, self.odds.p_goal)

    def as_json(self) -> dict[str, object]:
        return {"settings": self.settings, "monte_carlo": self.estimate.as_json(),
                "exact": None if self.odds is None else fields(self.odds), "inside_interval": self.inside,
                **({"exact_unsolved": self.unsolved} if self.unsolved else {})}

    def as_text(self) -> list[str]:
        given = self.settings
        lines = [f"Base unit {given['base_unit']}, balance {given['balance']}, goal {given['goal']}, loss limit "
                 f"{given['max_loss']}: {self.estimate.as_text()}"]
        if self.odds is None:
            return [*lines, f"Exact chance: not solved, since {self.unsolved}"]
        p_goal = self.odds.p_goal
        verdict = ("inside the 95% interval" if self.inside else
                   "outside the 95% interval, as about one estimate in 20 is")
        return [*lines, f"Exact chance {p_goal:.4f} ({100 * p_goal:.2f}%): {verdict}"]


def run(args: argparse.Namespace, console: Console) -> int:
    check_money(args)
    odds, unsolved = solved_if_possible(kordo_odds.exact, args.base_unit, args.balance, args.goal, args.max_loss)
    if args.seed is not None:
        # The simulator draws from the process-wide generator.
        random.seed(args.seed)
    gyrodesk = Desk(Table(args.balance)).module()
    with console.announcements(args.json), hosted(gyrodesk, Graphs().module(), VirtualClock()) as kordo:
        percentage = kordo.Kordo_Percentage(args.base_unit, args.balance, args.goal, args.max_loss)
    settings: EstimateSettings = {"base_unit": args.base_unit, "balance": args.balance, "goal": args.goal,
                                  "max_loss": args.max_loss, "seed": args.seed}
    console.answer(Estimated(settings, Estimate(percentage), odds, unsolved), args.json)
    return settle(console, 0)
