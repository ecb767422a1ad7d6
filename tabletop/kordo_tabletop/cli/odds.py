"""`odds`: the exact chance of each ending, the expected result and length, and the final balance's plot."""

import argparse
from dataclasses import dataclass, replace
from datetime import timedelta
from pathlib import Path
from typing import TYPE_CHECKING, Literal, TypedDict, cast

import kordo_odds

from ..graph import PlotError, bare_figure
from .checks import check_money, odds_table_limit
from .console import Console, Failure, settle
from .exact import described_rules, fields, solved
from .folders import prepare_folders, remedy
from .options import Parser, clock_options, json_option, output_option, rules_options, session_options
from .plots import draw_finals, remove_drawn, save_new
from .progress import Elapsed

if TYPE_CHECKING:
    from matplotlib.figure import Figure


HELP = "the exact chance of each ending, the expected result and length"
DESCRIPTION = ("Work out the exact odds of a Kordo session: the chance of each ending, the expected final balance "
               "and number of spins, and the distribution of the final balance, drawn into --output.")
EXAMPLE = ("a goal of 10 at a base unit of 1, as one JSON object", "--base-unit 1 --goal 10 --json")


def arguments(solver: Parser) -> None:
    session_options(solver)
    rules_options(solver)
    clock_options(solver)
    output_option(solver, "the plot")
    json_option(solver)


class OddsSettings(TypedDict):
    base_unit: int | float
    balance: int | float
    goal: int | float
    max_loss: int | float
    rules: Literal["simulator", "live"]
    table_limit: int | float | None
    betting_seconds: float
    spinning_seconds: float


@dataclass(frozen=True)
class ExactOdds:
    """The odds of the settings as given, and the plot of their final balances (None where none was drawn)."""

    settings: OddsSettings
    odds: kordo_odds.Odds
    plot: Path | None = None

    @property
    def described_rules(self) -> str:
        return described_rules(self.settings["table_limit"])

    @property
    def described_session(self) -> str:
        given = self.settings
        return (f"base unit {given['base_unit']}, balance {given['balance']}, goal {given['goal']}, loss limit "
                f"{given['max_loss']}")

    @property
    def expected_result(self) -> float:
        return self.odds.expected_balance - self.settings["balance"]

    @property
    def table_seconds(self) -> float:
        return self.odds.expected_spins * (self.settings["betting_seconds"] + self.settings["spinning_seconds"])

    def as_json(self) -> dict[str, object]:
        return {"settings": self.settings,
                "exact": {**fields(self.odds), "expected_result": self.expected_result,
                          "table_seconds": self.table_seconds},
                "plot": None if self.plot is None else str(self.plot)}

    def as_text(self) -> list[str]:
        odds, given = self.odds, self.settings
        states = f"{odds.states:,} state{'s' * (odds.states != 1)}"
        lines = [f"Exact odds on {self.described_rules}: {self.described_session} ({states}, chances to within "
                 f"{odds.error_bound:.0e})"]
        for ending, p in (("the goal", odds.p_goal), ("the loss floor", odds.p_loss_floor),
                          ("the table limit", odds.p_table_limit)):
            lines.append(f"{'Chance of ' + ending + ':':<28}{p:.4f} ({100 * p:.2f}%)")
        lines.append(f"{'Expected final balance:':<28}{odds.expected_balance:.2f} "
                     f"(expected result {self.expected_result:+.2f})")
        lines.append(f"{'Expected spins:':<28}{odds.expected_spins:.2f}, {clock_time(self.table_seconds)} at the "
                     f"table ({given['betting_seconds']:g} s of betting and {given['spinning_seconds']:g} s of "
                     f"spinning per spin)")
        lines.append(f"Plot: {self.plot}" if self.plot else "Plot: none (matplotlib is not installed)")
        return lines


def clock_time(seconds: float) -> str:
    return str(timedelta(seconds=round(seconds)))


def run(args: argparse.Namespace, console: Console) -> int:
    check_money(args)
    table_limit = odds_table_limit(args)
    session = (args.base_unit, args.balance, args.goal, args.max_loss)
    rules = {"rules": args.rules, "table_limit": table_limit}
    given: OddsSettings = {"base_unit": args.base_unit, "balance": args.balance, "goal": args.goal,
                           "max_loss": args.max_loss, "rules": args.rules, "table_limit": table_limit,
                           "betting_seconds": args.betting_seconds, "spinning_seconds": args.spinning_seconds}
    # One solve each, which cannot be split: a large setting shows the time it has taken.
    with Elapsed("solving the exact odds", quiet=args.json):
        answer = ExactOdds(given, solved(kordo_odds.exact, *session, **rules))
    figure = bare_figure()
    with Elapsed("solving the final balances", quiet=args.json):
        finals = None if figure is None else solved(kordo_odds.final_balances, *session, **rules)
    plots = args.output / "plots"
    made: list[Path] = []
    plot: Path | None = None
    try:
        if figure is not None:
            made = prepare_folders(args.output, plots)
            # Worked out wherever there is a figure.
            plot = plot_finals(figure, answer, cast(list[tuple[float, float]], finals), plots)
        console.answer(replace(answer, plot=plot), args.json)
    except BaseException:
        remove_drawn(plot, made)
        raise
    if console.lost is not None and not console.closed:
        # The answer that names the plot is lost: leave nothing behind.
        remove_drawn(plot, made)
        return settle(console, 0, "no plot was kept" if plot else "")
    return settle(console, 0, f"the plot is {plot}" if plot else "")


def plot_finals(figure: "Figure", answer: ExactOdds, finals: list[tuple[float, float]], plots: Path) -> Path:
    """The distribution of the final balance, drawn into a new file in `plots`."""
    given = answer.settings
    title = f"Final balance: {answer.described_session}, {answer.described_rules}"
    marks = (("goal", given["balance"] + given["goal"]), ("loss floor", given["balance"] - given["max_loss"]))
    draw_finals(figure, finals, title, given["balance"], answer.odds.expected_balance, marks)
    try:
        return save_new(figure, plots, "odds")
    except PlotError as error:
        raise Failure(f"{error}; {remedy(error)}") from None
