"""Plots drawn to new files of their own, such as the distribution of the final balance, and removed again
where their answer is lost."""

import textwrap
from collections.abc import Iterable
from pathlib import Path
from typing import TYPE_CHECKING

from ..files import Draft, NumberedFolder, sweep
from ..graph import PLOT_FORMATS, Mark, PlotError, figure_type, unknown_format
from .console import Failure

if TYPE_CHECKING:
    from matplotlib.figure import Figure

__all__ = ["PLOT_FORMATS", "draw_finals", "plot_figure", "remove_drawn", "save_as", "save_new", "save_plot"]


def draw_finals(figure: "Figure", finals: list[tuple[float, float]], title: str, initial_balance: float,
                expected_balance: float, marks: Iterable[Mark]) -> None:
    """The chance of each final balance, with the initial and the expected one and `marks`, into an empty figure."""
    axes = figure.subplots()
    balances, chances = zip(*finals)
    # One collection of lines, not an artist per balance: a distribution of thousands draws at once.
    axes.vlines(balances, 0, chances, color="tab:blue", linewidth=1.5, zorder=3, label="chance of the final balance")
    # The levels in front of the bars: the goal and the floor fall on bars of their own.
    axes.axvline(initial_balance, color="grey", linestyle="--", linewidth=1, zorder=4, label="initial balance")
    axes.axvline(expected_balance, color="tab:orange", linestyle="-.", linewidth=1.5, zorder=4,
                 label="expected final balance")
    for (label, level), color in zip(marks, ("tab:green", "tab:red")):
        axes.axvline(level, color=color, linestyle=":", linewidth=1.5, zorder=4, label=label)
    axes.set_ylim(bottom=0)
    axes.set_title(fitted(title, figure))
    axes.set_xlabel("final balance")
    axes.set_ylabel("chance")
    # Under the axes, where it covers no bar.
    figure.legend(loc="outside lower center", ncols=3)
    axes.grid(alpha=0.3)


def fitted(title: str, figure: "Figure", size: float = 12) -> str:
    """`title` in lines that fit the figure's width at a font of `size` points."""
    # Centred over the axes, which leave an inch or so of the figure to the axis labels; a character of the
    # default font is at most some 0.62 of its size wide on average.
    width = max(20, int((figure.get_figwidth() - 1.5) * 72 / (0.62 * size)))
    return "\n".join(textwrap.wrap(title, width, break_on_hyphens=False))


def save_new(figure: "Figure", folder: Path, stem: str) -> Path:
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


def save_as(figure: "Figure", path: Path) -> Path:
    """The figure as the file `path` in the format of its suffix, one of PLOT_FORMATS; `path` must not be there
    yet; whole or not at all."""
    try:
        with Draft(path.parent, path.name) as draft:
            figure.savefig(draft.file, format=path.suffix[1:].lower(), dpi=100)
            return draft.place()
    except OSError as error:
        raise PlotError(f"cannot write the plot {path}: {error.strerror or error}") from error


def save_plot(figure: "Figure", path: Path) -> Path:
    """The figure as the new file that --plot names, `path`, in its suffix's format."""
    try:
        return save_as(figure, path)
    except PlotError as error:
        raise Failure(f"{error}; check the folder and its disk, or give another --plot") from None


def remove_drawn(plot: Path | None, made: list[Path]) -> None:
    """The plot, and the folders made for it, of a run that failed."""
    if plot is not None:
        plot.unlink(missing_ok=True)
    for folder in reversed(made):
        try:
            folder.rmdir()
        except OSError:
            # Another run's files are in it.
            pass


def plot_figure(plot: Path | None) -> "Figure | None":
    """The figure that --plot draws into, checked before anything is solved; None without --plot."""
    if plot is None:
        return None
    if (why := unknown_format(plot)) is not None:
        raise Failure(f"--plot {why}")
    if plot.exists() or plot.is_symlink():
        raise Failure(f"--plot {plot} is there already: give the name of a new file")
    figure = figure_type()
    if figure is None:
        raise Failure("--plot needs matplotlib, which comes with the table's 'plot' extra")
    return figure(layout="constrained")
