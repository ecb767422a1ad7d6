"""The exact odds as the table's command line shows them: base units ranked by their exact chance
beside a search's pick, and the distribution of the final balance drawn to a file of its own."""

from dataclasses import dataclass
from pathlib import Path

from .files import Draft, NumberedFolder, sweep
from .graph import PlotError


def fields(odds) -> dict:
    """An Odds' figures by name."""
    return {name: getattr(odds, name) for name in odds.__match_args__}


@dataclass(frozen=True)
class Rank:
    base_unit: object
    p_goal: float
    # Above the goal, the balance or the loss limit: the search scores it 0.0 without playing it.
    eligible: bool
    best: bool
    picked: bool


def ranking(candidates, choice, picked) -> list[Rank]:
    """The candidates by exact chance (a kordo_odds Choice), best first, with the search's `picked` one.

    Of equal chances the first candidate comes first, as both searches break their ties.
    """
    order = sorted(range(len(candidates)), key=lambda i: -choice.p_goals[i])
    return [Rank(candidates[i], choice.p_goals[i], choice.odds[i] is not None, n == 0, candidates[i] == picked)
            for n, i in enumerate(order)]


def picked_worse(ranks: list[Rank]) -> bool:
    """Whether the pick has a lower exact chance than the best: another base unit of the same chance is as good."""
    return next(rank for rank in ranks if rank.picked).p_goal < ranks[0].p_goal


def draw_finals(figure, finals, title: str, initial_balance, expected_balance, marks) -> None:
    """The chance of each final balance, with the initial and the expected one and `marks`, into an empty figure."""
    axes = figure.subplots()
    balances, chances = zip(*finals)
    # One collection of lines, not an artist per balance: a distribution of thousands draws at once.
    axes.vlines(balances, 0, chances, color="tab:blue", linewidth=1.5, zorder=3, label="chance of the final balance")
    axes.axvline(initial_balance, color="grey", linestyle="--", linewidth=1, label="initial balance")
    axes.axvline(expected_balance, color="tab:orange", linestyle="-.", linewidth=1.5, label="expected final balance")
    for (label, level), color in zip(marks, ("tab:green", "tab:red")):
        axes.axvline(level, color=color, linestyle=":", linewidth=1.5, label=label)
    axes.set_ylim(bottom=0)
    axes.set_title(title)
    axes.set_xlabel("final balance")
    axes.set_ylabel("chance")
    axes.legend(loc="best")
    axes.grid(alpha=0.3)


def save_new(figure, folder: Path, stem: str) -> Path:
    """The figure as `stem-NNNN.png` in `folder`, numbered after the highest there; never over another file."""
    plots = NumberedFolder(folder, f"{stem}-{{:04d}}.png")
    number = max(plots.numbers(), default=0) + 1
    path = plots.path(number)
    try:
        sweep(folder)
        with Draft(folder, f"{stem}.png") as draft:
            figure.savefig(draft.file, format="png", dpi=100)
            while True:
                try:
                    # A run drawing at the same moment may take the number first: then the next one.
                    return draft.place(path)
                except FileExistsError:
                    number += 1
                    path = plots.path(number)
    except OSError as error:
        raise PlotError(f"cannot write the plot {path}: {error.strerror or error}") from error
