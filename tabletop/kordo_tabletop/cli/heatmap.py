"""A map drawn as a heatmap: the chance of the goal as colour over the goals and the loss limits, contour lines
at round chances, and the expected result written in every cell."""

import math
from collections.abc import Callable, Sequence
from typing import TYPE_CHECKING, Any

if TYPE_CHECKING:
    from matplotlib.axes import Axes
    from matplotlib.figure import Figure
    from numpy.ma import MaskedArray

    from .chance_map import ChanceMap

CONTOURS = [level / 10 for level in range(1, 10)]
# Inches per cell, and the least and the most a figure takes; its cells' text shrinks beyond the most.
CELL = (0.8, 0.45)
LEAST = (8, 5)
LARGEST = (30, 20)
MARGINS = (3, 2)
# A cell's text, in font sizes: up to about 7 characters, each some 0.6 of one wide, and a line with room
# around it.
TEXT_SIZE = (4.5, 1.8)
FONT = 9
POINTS = 72
# Tick labels past this many along an axis are thinned out.
TICKS = 25


def draw_heatmap(figure: "Figure", answer: "ChanceMap") -> None:
    """The chance of each goal with each loss limit of `answer` (a ChanceMap), into an empty figure."""
    import numpy

    given, currency = answer.settings, answer.settings["currency"]
    goals, losses = given["goals"], given["max_losses"]
    counts = (len(losses), len(goals))
    width, height = (min(largest, max(least, margin + cell * count)) for largest, least, margin, cell, count in
                     zip(LARGEST, LEAST, MARGINS, CELL, counts))
    figure.set_size_inches(width, height)
    chances = numpy.ma.masked_invalid([[math.nan if cell.odds is None else cell.odds.p_goal for cell in row]
                                       for row in answer.rows])
    axes = figure.subplots()
    # Unsolved cells are masked, and show the axes' own colour.
    axes.set_facecolor("lightgrey")
    image = axes.imshow(chances, origin="lower", cmap="viridis", vmin=0, vmax=1, aspect="auto",
                        interpolation="nearest")
    draw_contours(axes, chances)
    cells = [(inches - margin) / count * POINTS / text for inches, margin, count, text in
             zip((width, height), MARGINS, counts, TEXT_SIZE)]
    font = min(FONT, *cells)
    for y, row in enumerate(answer.rows):
        for x, cell in enumerate(row):
            if cell.odds is None:
                axes.text(x, y, "unsolved", ha="center", va="center", fontsize=font, color="black")
                continue
            axes.text(x, y, f"{answer.result(cell.odds):+.2f}", ha="center", va="center", fontsize=font,
                      color="black" if cell.odds.p_goal > 0.6 else "white")
    label_ticks(axes.set_xticks, losses)
    label_ticks(axes.set_yticks, goals)
    axes.set_xlabel(f"loss limit ({currency})")
    axes.set_ylabel(f"goal: the profit that ends the session ({currency})")
    axes.set_title(f"Chance of the goal (colour, lines at every 0.1)\nand expected balance change in {currency} "
                   f"(numbers)\n{answer.described}")
    figure.colorbar(image, ax=axes, label="chance of the goal")


def draw_contours(axes: "Axes", chances: "MaskedArray[Any, Any]") -> None:
    """Lines at the round chances that the solved cells cross; none where the cells make no area."""
    if min(chances.shape) < 2 or chances.count() == 0:
        return
    levels = [level for level in CONTOURS if chances.min() < level < chances.max()]
    if levels:
        lines = axes.contour(chances, levels=levels, colors="white", linewidths=1.2, alpha=0.8)
        axes.clabel(lines, fmt="%.1f", fontsize=8)


def label_ticks(set_ticks: Callable[[list[int], list[str]], object], amounts: Sequence[int | float]) -> None:
    step = math.ceil(len(amounts) / TICKS)
    shown = range(0, len(amounts), step)
    set_ticks(list(shown), [str(amounts[i]) for i in shown])
