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
    from matplotlib.patheffects import withStroke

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
    cells = [(inches - margin) / count * POINTS / text for inches, margin, count, text in
             zip((width, height), MARGINS, counts, TEXT_SIZE)]
    font = min(FONT, *cells)
    draw_contours(axes, chances, font)
    for y, row in enumerate(answer.rows):
        for x, cell in enumerate(row):
            if cell.odds is None:
                axes.text(x, y, "unsolved", ha="center", va="center", fontsize=font, color="black")
                continue
            light = cell.odds.p_goal > 0.6
            # A halo keeps the number whole where a contour line crosses it.
            halo = withStroke(linewidth=1.5, foreground="white" if light else "black", alpha=0.4)
            axes.text(x, y, f"{answer.result(cell.odds):+.2f}", ha="center", va="center", fontsize=font,
                      color="black" if light else "white", path_effects=[halo], zorder=4)
    label_ticks(axes.set_xticks, losses)
    label_ticks(axes.set_yticks, goals)
    axes.set_xlabel(f"loss limit ({currency})")
    axes.set_ylabel(f"goal: the profit that ends the session ({currency})")
    axes.set_title(f"Chance of the goal (colour, lines at every 0.1)\nand expected balance change in {currency} "
                   f"(numbers)\n{answer.described}")
    figure.colorbar(image, ax=axes, label="chance of the goal")


def draw_contours(axes: "Axes", chances: "MaskedArray[Any, Any]", font: float) -> None:
    """Lines at the round chances that the solved cells cross, each piece labelled where it passes between two
    rows of cells (or else two columns), so that no label covers a cell's number; none where the cells make
    no area."""
    if min(chances.shape) < 2 or chances.count() == 0:
        return
    levels = [level for level in CONTOURS if chances.min() < level < chances.max()]
    if not levels:
        return
    lines = axes.contour(chances, levels=levels, colors="white", linewidths=1.2, alpha=0.8)
    # The cells' numbers take at most two thirds of a cell's height: a label half their size fits between.
    size = min(8, font / 2 if font < FONT else 8)
    spots: list[tuple[float, float]] = []
    for pieces in lines.allsegs:
        for piece in pieces:
            spot = between_cells(piece, chances.shape, spots)
            if spot is not None:
                spots.append(spot)
    if spots:
        lines.clabel(fmt="%.1f", fontsize=size, manual=spots, inline=True, zorder=3)


def between_cells(piece: Any, shape: tuple[int, ...], taken: list[tuple[float, float]]) -> tuple[float, float] | None:
    """Where the contour `piece` crosses the line between two rows of cells (else two columns), nearest its
    middle and clear of the edges and of the labels `taken`; None where it crosses none."""
    rows, columns = shape[0], shape[1]
    found: list[tuple[float, tuple[float, float]]] = []
    middle = (len(piece) - 1) / 2
    for axis, count, across in ((1, rows, columns), (0, columns, rows)):
        for i in range(len(piece) - 1):
            (x0, y0), (x1, y1) = piece[i], piece[i + 1]
            a, b = (y0, y1) if axis == 1 else (x0, x1)
            for edge in range(count - 1):
                line = edge + 0.5
                if (a - line) * (b - line) > 0 or a == b:
                    continue
                t = (line - a) / (b - a)
                x, y = x0 + t * (x1 - x0), y0 + t * (y1 - y0)
                along = x if axis == 1 else y
                # Clear of the map's edges, where a label would be cut.
                if not -0.2 <= along <= across - 0.8:
                    continue
                if any(abs(x - u) < 1.5 and abs(y - v) < 1 for u, v in taken):
                    continue
                found.append((abs(i - middle), (x, y)))
        if found:
            return min(found)[1]
    return None


def label_ticks(set_ticks: Callable[[list[int], list[str]], object], amounts: Sequence[int | float]) -> None:
    step = math.ceil(len(amounts) / TICKS)
    shown = range(0, len(amounts), step)
    set_ticks(list(shown), [str(amounts[i]) for i in shown])
