"""`compare`: Kordo's exact odds beside those of the common even-money systems on red, for the same balance,
goal line and loss floor, as a table and a plot."""

import argparse
from dataclasses import dataclass, replace
from pathlib import Path
from typing import TYPE_CHECKING, TypedDict

import kordo_odds

from .checks import check_money
from .console import Console, Failure, settle
from .exact import refusal, solved
from .folders import prepare_folders
from .options import DEFAULTS, Parser, json_option, money
from .plots import plot_figure, remove_drawn, save_plot
from .progress import Elapsed

if TYPE_CHECKING:
    from matplotlib.figure import Figure

SYSTEMS = ("kordo", "flat", "martingale", "dalembert", "bold")
DESCRIBED = {
    "kordo": "Kordo: corners and streets, the simulator's session",
    "flat": "the base unit on red at every spin",
    "martingale": "on red, doubled after each loss, back to the base unit after a win",
    "dalembert": "on red, one unit more after a loss, one less after a win",
    "bold": "on red, the distance to the goal or all above the floor: the best any player can do at an "
            "even-money bet in a subfair game (Dubins and Savage)",
}


class CompareSettings(TypedDict):
    base_unit: int | float
    balance: int | float
    goal: int | float
    max_loss: int | float


@dataclass(frozen=True)
class SystemRow:
    system: str
    p_goal: float
    p_loss: float
    expected_balance: float
    expected_spins: float


@dataclass(frozen=True)
class Comparison:
    """Each system's odds on the same settings, Kordo first, and the plot's file (None where none was drawn)."""

    settings: CompareSettings
    rows: list[SystemRow]
    currency: str = DEFAULTS.currency
    plot: Path | None = None

    def result(self, row: SystemRow) -> float:
        return row.expected_balance - self.settings["balance"]

    @property
    def described(self) -> str:
        given = self.settings
        return (f"base unit {given['base_unit']}, balance {given['balance']}, goal {given['goal']}, loss limit "
                f"{given['max_loss']}")

    def as_json(self) -> dict[str, object]:
        return {"settings": self.settings,
                "systems": [{"system": row.system, "p_goal": row.p_goal, "p_loss": row.p_loss,
                             "expected_result": self.result(row), "expected_spins": row.expected_spins}
                            for row in self.rows],
                "plot": None if self.plot is None else str(self.plot)}

    def as_text(self) -> list[str]:
        lines = [f"Exact odds on red's even money (18/37) beside Kordo's: {self.described}",
                 f"{'system':<12}{'p_goal':>8}{'p_loss':>8}{'expected result':>17}{'expected spins':>16}"]
        lines += [f"{row.system:<12}{row.p_goal:>8.4f}{row.p_loss:>8.4f}{self.result(row):>+17.2f}"
                  f"{row.expected_spins:>16.2f}" for row in self.rows]
        lines.append("Every system stops as Kordo's simulator does: at the goal, or where the next stake would go "
                     "below the loss floor.")
        lines.append(f"bold: {DESCRIBED['bold']}.")
        lines.append(f"Plot: {self.plot}" if self.plot else "Plot: none (no --plot given)")
        return lines


HELP = "Kordo's exact odds beside flat, martingale, d'Alembert and bold play"
DESCRIPTION = ("Compare the exact odds of a Kordo session with those of the common even-money systems on red for "
               "the same balance, goal and loss limit: the chance of the goal and of the loss, the expected result "
               "and spins of kordo, flat, martingale, dalembert and bold play.")
EXAMPLE = ("Kordo beside the even-money systems, with their picture",
           "--balance 100 --goal 10 --max-loss 50 --base-unit 1 --plot compare.png")


def arguments(comparer: Parser) -> None:
    comparer.add_argument("--base-unit", type=money, default=DEFAULTS.base_unit,
                          help="stake unit, in whole cents (default %(default)s)")
    comparer.add_argument("--balance", type=money, default=DEFAULTS.initial_balance,
                          help="balance at the start (default %(default)s)")
    comparer.add_argument("--goal", type=money, default=DEFAULTS.goal,
                          help="profit at which a session stops (default %(default)s)")
    comparer.add_argument("--max-loss", type=money, default=DEFAULTS.max_loss,
                          help="loss limit below the start (default %(default)s)")
    comparer.add_argument("--currency", default=DEFAULTS.currency,
                          help="currency of the plot's axes (default %(default)s)")
    comparer.add_argument("--plot", type=Path, metavar="FILE",
                          help="draw the comparison into the new file FILE, as the PNG, SVG or PDF that its "
                               "suffix names")
    json_option(comparer)


def run(args: argparse.Namespace, console: Console) -> int:
    check_money(args)
    if args.base_unit >= args.balance:
        raise Failure(f"a base unit of the whole balance or more leaves no stake to play: give a --base-unit below "
                      f"{args.balance}")
    figure = plot_figure(args.plot)
    made = [] if figure is None else prepare_folders(args.plot.parent, option="--plot")
    given: CompareSettings = {"base_unit": args.base_unit, "balance": args.balance, "goal": args.goal,
                              "max_loss": args.max_loss}
    plot = None
    try:
        # Two solves that cannot be split: a large setting shows the time they have taken.
        with Elapsed("solving the five systems' exact odds", quiet=args.json):
            answer = Comparison(given, rows(given), args.currency)
        if figure is not None:
            draw_comparison(figure, answer)
            plot = save_plot(figure, args.plot)
        console.answer(replace(answer, plot=plot), args.json)
    except BaseException:
        remove_drawn(plot, made)
        raise
    return settle(console, 0, f"the plot is {plot}" if plot else "")


def rows(given: CompareSettings) -> list[SystemRow]:
    settings = (given["base_unit"], given["balance"], given["goal"], given["max_loss"])
    kordo = solved(kordo_odds.exact, *settings)
    try:
        others = kordo_odds.systems(*settings)
    except ValueError as error:
        raise Failure(f"no exact odds: {refusal(error)}; give a larger base unit or a smaller goal") from None
    return [SystemRow("kordo", kordo.p_goal, kordo.p_loss_floor, kordo.expected_balance, kordo.expected_spins)] + [
        SystemRow(name, odds.p_goal, odds.p_loss, odds.expected_balance, odds.expected_spins)
        for name, odds in zip(others.__match_args__, others)]


def draw_comparison(figure: "Figure", answer: Comparison) -> None:
    """Each system's chance of the goal and its expected result, as two bar charts side by side."""
    figure.set_size_inches(11, 5)
    names = [row.system for row in answer.rows]
    colors = ["tab:purple" if name == "kordo" else "tab:green" if name == "bold" else "tab:blue" for name in names]
    chance_axes, result_axes = figure.subplots(1, 2)
    places = range(len(names))
    chances = [row.p_goal for row in answer.rows]
    bars = chance_axes.bar(places, chances, color=colors, zorder=3)
    chance_axes.bar_label(bars, labels=[f"{p:.1%}" for p in chances], padding=2)
    chance_axes.set_ylim(0, 1.1)
    chance_axes.set_ylabel("chance of the goal")
    chance_axes.set_title("Chance of the goal")
    results = [answer.result(row) for row in answer.rows]
    bars = result_axes.bar(places, results, color=colors, zorder=3)
    result_axes.bar_label(bars, labels=[f"{r:+.2f}" for r in results], padding=2)
    result_axes.axhline(0, color="black", linewidth=0.8)
    low = min(0.0, *results)
    result_axes.set_ylim(low * 1.15 - 0.05 * abs(low) or -1, max(0.0, *results) * 1.15 + 0.05 * abs(low) or 1)
    result_axes.set_ylabel(f"expected result ({answer.currency})")
    result_axes.set_title(f"Expected result ({answer.currency})")
    for axes in (chance_axes, result_axes):
        axes.set_xticks(list(places), names)
        axes.grid(axis="y", alpha=0.3, zorder=0)
    figure.suptitle(f"Kordo beside the even-money systems on red: {answer.described} {answer.currency}\n"
                    f"bold play is the best any player can do at an even-money bet in a subfair game "
                    f"(Dubins and Savage)")
