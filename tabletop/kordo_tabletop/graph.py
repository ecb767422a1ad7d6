"""The stand-in for the host's live statistics window: it keeps the curve and draws it at `run()`."""

from collections.abc import Callable, Iterable, Sequence
from pathlib import Path
from types import ModuleType
from typing import TYPE_CHECKING, TypedDict

from .files import Draft
from .hosting import as_module
from .money import units
from .stops import interrupt_in
from .streams import tell

if TYPE_CHECKING:
    from matplotlib.axes import Axes
    from matplotlib.figure import Figure

    from .table import Table
    from .window import Screen

__all__ = ["Graphs", "LiveGraph", "PlotError"]

# What a plot may be, by its name's suffix (in any case): the file holds what it names.
PLOT_FORMATS = (".png", ".svg", ".pdf")

# Where a plot goes: a path, or a function that gives it when the plot is drawn.
PlotPath = Path | str | Callable[[], Path | str]
# A level drawn across the plot, such as the goal line.
Mark = tuple[str, float]
# The chance of the goal after so many results read, None where it was not solved.
Chance = tuple[int, float | None]


class PlotError(Exception):
    """The plot could not be written."""


def unknown_format(path: Path) -> str | None:
    """Why `path` names no format that a plot is drawn in, or None where it names one."""
    if path.suffix.lower() in PLOT_FORMATS:
        return None
    return (f"{path} names no format that it draws: give a file name ending in {', '.join(PLOT_FORMATS[:-1])} or "
            f"{PLOT_FORMATS[-1]}")


class WindowOptions(TypedDict, total=False):
    plot_path: PlotPath | None
    marks: Iterable[Mark]
    chances: Sequence[Chance]
    table: "Table | None"
    currency: str | None


class LiveGraph:
    """One window, called as the host's: LiveGraph(title, name, icon, initial_balance).

    `plot_path` is where `run()` draws the plot, or a function that gives it then. `chances`, a list that
    the caller grows as the session plays, holds (results read, chance of the goal or None) pairs, drawn
    under the stakes where there are any.

    With the `table` it plays at, the stakes drawn are what the table carried on each spin; without it, the
    stakes the strategy named, which leave out the first spin's. `currency` names the money on the axes.
    """

    def __init__(self, title: str, name: str, icon: str, initial_balance: float, *,
                 plot_path: PlotPath | None = None, marks: Iterable[Mark] = (), chances: Sequence[Chance] = (),
                 table: "Table | None" = None, currency: str | None = None) -> None:
        self.title = title
        self.name = name
        self.icon = icon
        self.initial_balance = initial_balance
        self.plot_path = plot_path
        # (label, balance) pairs drawn as levels across the plot, such as the goal line.
        self.marks = tuple(marks)
        self.chances = chances
        self.table = table
        self.currency = currency
        # The strategy makes its window at set-up, before the session's first bet.
        self._first_spin = table.spins[-1].index + 1 if table is not None and table.spins else 0
        self.spins: list[int] = []
        self.balances: list[float] = []
        # (x, stake of the coming spin) at every update.
        self.stakes: list[tuple[int, float]] = []
        self.plot: Path | None = None

    def update_graph(self, name: str, spins: list[int], balances: list[float], stake: float) -> None:
        # The strategy hands the same two lists at every pass, grown: holding them costs nothing per pass.
        self.spins, self.balances = spins, balances
        if self.spins:
            self.stakes.append((self.spins[-1], stake))

    def staked(self) -> list[tuple[int, float]]:
        """(x, stake) of each spin played so far: the stake of spin k drawn at the result it gave, k."""
        last = self.spins[-1] if self.spins else 0
        if self.table is None:
            # Each stake named is the coming spin's; set-up names none for the first.
            return [(x + 1, stake) for x, stake in self.stakes if stake and x + 1 <= last]
        carried = (units(spin.staked) for spin in self.table.spins
                   if spin.index >= self._first_spin and spin.carried and spin.number is not None)
        return [(x, stake) for x, stake in zip(range(1, last + 1), carried)]

    def keep_alive(self) -> None:
        """Nothing to pump: no window is shown."""

    def run(self) -> None:
        if self.plot_path is None:
            return
        figure = bare_figure()
        if figure is None:
            return
        path = Path(self.plot_path() if callable(self.plot_path) else self.plot_path)
        if (fault := unknown_format(path)) is not None:
            raise PlotError(f"cannot write the plot {fault}")
        draw(figure, self)
        try:
            path.parent.mkdir(parents=True, exist_ok=True)
            # Whole or not at all, and never over a file or through a link that is there.
            with Draft(path.parent, path.name) as draft:
                figure.savefig(draft.file, format=path.suffix[1:].lower(), dpi=100)
                self.plot = draft.place()
        except OSError as error:
            raise PlotError(f"cannot write the plot {path}: {error.strerror or error}") from error


def figure_type() -> "type[Figure] | None":
    """matplotlib's Figure, or None where matplotlib is not installed.

    A bare Figure renders with Agg and touches no global backend state.
    """
    try:
        from matplotlib.figure import Figure
    except ImportError as error:
        if (stop := interrupt_in(error)) is not None:
            raise stop from None
        return None
    return Figure


def bare_figure() -> "Figure | None":
    """An empty figure, or None, with a note, where matplotlib is not installed."""
    figure = figure_type()
    if figure is None:
        tell("no plot was drawn: matplotlib is not installed (it comes with the 'plot' extra)")
        return None
    return figure(figsize=(8, 5), layout="constrained")


def draw(figure: "Figure", graph: LiveGraph) -> None:
    """The balance curve over the stakes, and the chance of the goal where there is one, into an empty figure."""
    rows = (3, 1, 1) if graph.chances else (3, 1)
    balance_axes, stake_axes, *chance_axes = figure.subplots(len(rows), 1, sharex=True, height_ratios=rows)
    balance_axes.plot(graph.spins, graph.balances, marker="o", markersize=3, color="tab:blue", label="balance")
    balance_axes.axhline(graph.initial_balance, color="grey", linestyle="--", linewidth=1, label="initial balance")
    for (label, level), color in zip(graph.marks, ("tab:green", "tab:red", "tab:purple")):
        balance_axes.axhline(level, color=color, linestyle=":", linewidth=1.5, label=label)
    balance_axes.set_title(f"{graph.name}: balance after each result")
    balance_axes.set_ylabel(money_label("balance", graph.currency))
    balance_axes.legend(loc="best")
    balance_axes.grid(alpha=0.3)
    draw_stakes(stake_axes, graph.staked(), graph.currency)
    for axes in chance_axes:
        draw_chances(axes, graph.chances)
    (chance_axes or [stake_axes])[0].set_xlabel("results read")


def money_label(what: str, currency: str | None) -> str:
    return what if currency is None else f"{what} ({currency})"


def draw_stakes(axes: "Axes", staked: list[tuple[int, float]], currency: str | None) -> None:
    """A bar for each spin's stake, on a log scale: a stake of cents shows beside one of hundreds."""
    from matplotlib.collections import PolyCollection
    from matplotlib.ticker import FuncFormatter, LogLocator

    stakes = [stake for _, stake in staked]
    # The bars stand on half the least stake, so that the least one shows as high as a doubling.
    floor = min(stakes, default=1) / 2
    # One collection of bars, not an artist per bar: a long session draws as fast as a short one.
    bars = [((x - 0.4, floor), (x - 0.4, stake), (x + 0.4, stake), (x + 0.4, floor)) for x, stake in staked]
    axes.add_collection(PolyCollection(bars, facecolors="tab:orange", edgecolors="none"))
    axes.set_yscale("log")
    axes.set_ylim(floor, max(stakes, default=1) * 1.5)
    axes.autoscale_view(scaley=False)
    # Amounts at the powers of ten, as money is written; no labels between them to crowd the panel.
    axes.yaxis.set_major_locator(LogLocator(base=10))
    axes.yaxis.set_major_formatter(FuncFormatter(lambda value, _: f"{value:g}"))
    axes.yaxis.set_minor_formatter(FuncFormatter(lambda value, _: ""))
    axes.set_ylabel(money_label("stake", currency))
    axes.grid(alpha=0.3)


def draw_chances(axes: "Axes", chances: Sequence[Chance]) -> None:
    """The chance of the goal from each state, with the latest one in the label; a gap where none was solved."""
    results, shown = zip(*((x, float("nan") if chance is None else chance) for x, chance in chances))
    latest = chances[-1][1]
    label = "chance of the goal from here" + ("" if latest is None else f": {latest:.4f} now")
    axes.step(results, shown, where="post", color="tab:cyan", marker="o", markersize=3, label=label)
    axes.set_ylim(0, 1)
    axes.set_ylabel("chance")
    axes.legend(loc="best")
    axes.grid(alpha=0.3)


class Graphs:
    """The host's `Live_Graph` module: every window it makes draws into `plot_path` at its end.

    With a `screen` (see kordo_tabletop.window), each window is also shown and redrawn as the session plays.
    Every window draws the `marks`, the `chances`, the stakes of the `table` and the `currency` (see LiveGraph).
    A `plot_path` whose suffix names no format drawn (.png, .svg or .pdf) is refused here: ValueError.
    """

    def __init__(self, plot_path: PlotPath | None = None, marks: Sequence[Mark] = (), *,
                 screen: "Screen | None" = None, chances: Sequence[Chance] = (), table: "Table | None" = None,
                 currency: str | None = None) -> None:
        if plot_path is not None and not callable(plot_path) and (fault := unknown_format(Path(plot_path))):
            raise ValueError(f"the plot {fault}")
        self.plot_path = plot_path
        self.marks = marks
        self.chances = chances
        self.table = table
        self.currency = currency
        self.screen = screen
        self.windows: list[LiveGraph] = []

    def LiveGraph(self, title: str, name: str, icon: str, initial_balance: float) -> LiveGraph:
        options: WindowOptions = dict(plot_path=self.plot_path, marks=self.marks, chances=self.chances,
                                      table=self.table, currency=self.currency)
        window = (LiveGraph(title, name, icon, initial_balance, **options) if self.screen is None
                  else self.screen.window(title, name, icon, initial_balance, **options))
        self.windows.append(window)
        return window

    def module(self) -> ModuleType:
        return as_module("Live_Graph", "The live statistics window, drawn to a file.", self, ["LiveGraph"])
