"""The stand-in for the host's live statistics window: it keeps the curve and draws it at `run()`."""

import sys
from pathlib import Path

from .hosting import as_module


class LiveGraph:
    """One window, called as the host's: LiveGraph(title, name, icon, initial_balance)."""

    def __init__(self, title, name, icon, initial_balance, *, plot_path=None, marks=()):
        self.title = title
        self.name = name
        self.icon = icon
        self.initial_balance = initial_balance
        self.plot_path = plot_path
        # (label, balance) pairs drawn as levels across the plot, such as the goal line.
        self.marks = tuple(marks)
        self.spins: list = []
        self.balances: list = []
        # (x, stake of the coming spin) at every update.
        self.stakes: list[tuple] = []
        self.plot: Path | None = None

    def update_graph(self, name, spins, balances, stake) -> None:
        # The strategy hands the same lists again and again, grown: keep a copy of each.
        self.spins, self.balances = list(spins), list(balances)
        if self.spins:
            self.stakes.append((self.spins[-1], stake))

    def keep_alive(self) -> None:
        """Nothing to pump: no window is shown."""

    def run(self) -> None:
        if self.plot_path is None:
            return
        try:
            from matplotlib.figure import Figure
        except ImportError:
            print("tabletop: matplotlib is not installed, so no plot was drawn "
                  "(install the 'plot' extra: pip install 'kordo[plot]')", file=sys.stderr)
            return
        self.plot = draw(Figure, Path(self.plot_path), self)


def draw(Figure, path: Path, graph: LiveGraph) -> Path:
    # A bare Figure renders with Agg and touches no global backend state.
    figure = Figure(figsize=(8, 5), layout="constrained")
    balance_axes, stake_axes = figure.subplots(2, 1, sharex=True, height_ratios=(3, 1))
    balance_axes.plot(graph.spins, graph.balances, marker="o", markersize=3, color="tab:blue", label="balance")
    balance_axes.axhline(graph.initial_balance, color="grey", linestyle="--", linewidth=1, label="initial balance")
    for (label, level), color in zip(graph.marks, ("tab:green", "tab:red", "tab:purple")):
        balance_axes.axhline(level, color=color, linestyle=":", linewidth=1.5, label=label)
    balance_axes.set_title(f"{graph.name}: balance after each result")
    balance_axes.set_ylabel("balance")
    balance_axes.legend(loc="best")
    balance_axes.grid(alpha=0.3)
    if graph.stakes:
        xs, stakes = zip(*graph.stakes)
        stake_axes.bar(xs, stakes, width=0.8, color="tab:orange")
    stake_axes.set_ylabel("next stake")
    stake_axes.set_xlabel("results read")
    stake_axes.grid(alpha=0.3)
    path.parent.mkdir(parents=True, exist_ok=True)
    figure.savefig(path, dpi=100)
    return path


class Graphs:
    """The host's `Live_Graph` module: every window it makes draws into `plot_path`."""

    def __init__(self, plot_path=None, marks=()):
        self.plot_path = plot_path
        self.marks = marks
        self.windows: list[LiveGraph] = []

    def LiveGraph(self, title, name, icon, initial_balance) -> LiveGraph:
        window = LiveGraph(title, name, icon, initial_balance, plot_path=self.plot_path, marks=self.marks)
        self.windows.append(window)
        return window

    def module(self):
        return as_module("Live_Graph", "The live statistics window, drawn to a file.", self, ["LiveGraph"])
