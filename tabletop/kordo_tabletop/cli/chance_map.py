"""`map`: the exact chance of the goal and the expected result of every goal with every loss limit, as a table
and a heatmap."""

import argparse
import math
import os
from dataclasses import dataclass, replace
from pathlib import Path
from typing import Literal, NamedTuple, TypedDict

import kordo_odds

from .checks import check_map_money, odds_table_limit
from .console import Console, Failure, settle
from .exact import described_rules, refusal
from .folders import prepare_folders
from .heatmap import draw_heatmap
from .options import DEFAULTS, Parser, amount_list, count, json_option, rules_options, stake_options
from .plots import plot_figure, remove_drawn, save_plot
from .progress import Progress

# Solves per thread in a band of the map shown on a terminal.
BAND_SOLVES = 10


HELP = "the exact chance of the goal and the expected result over goals and loss limits"
DESCRIPTION = ("Map the exact odds of Kordo sessions of one base unit and balance: the chance of the goal and the "
               "expected result of every goal with every loss limit, as a table and a heatmap. A list is amounts "
               "apart by commas (5,10,20), a range start:stop:step with both ends (5:50:5), or both (5,10:50:10).")
EXAMPLE = ("goals 5 to 50 down, loss limits 10 to 100 across, with the heatmap",
           "--base-unit 1 --goals 5:50:5 --max-losses 10:100:10 --plot map.png")


def arguments(mapper: Parser) -> None:
    stake_options(mapper)
    mapper.add_argument("--goals", type=amount_list, required=True, metavar="LIST",
                        help="profits at which the session stops, the map's rows")
    mapper.add_argument("--max-losses", type=amount_list, required=True, metavar="LIST",
                        help="loss limits below the start, the map's columns")
    rules_options(mapper)
    mapper.add_argument("--threads", type=count, metavar="N",
                        help="solves at once (default: one per CPU this process may use)")
    mapper.add_argument("--currency", default=DEFAULTS.currency,
                        help="currency of the heatmap's axes (default %(default)s)")
    mapper.add_argument("--plot", type=Path, metavar="FILE",
                        help="draw the heatmap into the new file FILE, as the PNG, SVG or PDF that its suffix names")
    json_option(mapper)


class MapSettings(TypedDict):
    base_unit: int | float
    balance: int | float
    goals: list[int | float]
    max_losses: list[int | float]
    rules: Literal["simulator", "live"]
    table_limit: int | float | None
    currency: str


CORNER = "goal \\ loss limit"


@dataclass(frozen=True)
class Cell:
    """One goal with one loss limit: its odds, or why the exact solve refuses it."""

    goal: int | float
    max_loss: int | float
    odds: kordo_odds.Odds | None
    unsolved: str | None

    def as_json(self) -> dict[str, object]:
        figures = {name: None if self.odds is None else getattr(self.odds, name)
                   for name in ("p_goal", "expected_balance", "expected_spins")}
        return {"goal": self.goal, "max_loss": self.max_loss, **figures, "unsolved": self.unsolved}


@dataclass(frozen=True)
class ChanceMap:
    """The odds of every pair, goals as rows and loss limits as columns, and the heatmap's file (None where none
    was drawn)."""

    settings: MapSettings
    rows: list[list[Cell]]
    plot: Path | None = None

    @property
    def described(self) -> str:
        given = self.settings
        return f"base unit {given['base_unit']}, balance {given['balance']}, {described_rules(given['table_limit'])}"

    def result(self, odds: kordo_odds.Odds) -> float:
        """What a session of these odds gains on average: its expected final balance less the balance."""
        return odds.expected_balance - self.settings["balance"]

    def as_json(self) -> dict[str, object]:
        return {"settings": self.settings, "cells": [cell.as_json() for row in self.rows for cell in row],
                "plot": None if self.plot is None else str(self.plot)}

    def as_text(self) -> list[str]:
        given = self.settings
        texts = [["unsolved" if cell.odds is None else f"{cell.odds.p_goal:.4f} {self.result(cell.odds):+.2f}"
                  for cell in row] for row in self.rows]
        width = max(len(text) for row in texts for text in row)
        # The corner names both axes, for a reader who skips the heading.
        first = max(len(CORNER), *(len(str(goal)) for goal in given["goals"]))
        lines = [f"Exact chance of the goal and expected result on {self.described} (each cell: the chance, then "
                 f"the result; goals down, loss limits across)",
                 f"{CORNER:>{first}}  " + "  ".join(f"{loss!s:>{width}}" for loss in given["max_losses"])]
        lines += [f"{goal!s:>{first}}  " + "  ".join(f"{text:>{width}}" for text in row)
                  for goal, row in zip(given["goals"], texts)]
        lines += [f"Unsolved: goal {cell.goal}, loss limit {cell.max_loss}: {cell.unsolved}"
                  for row in self.rows for cell in row if cell.odds is None]
        lines.append(f"Plot: {self.plot}" if self.plot else "Plot: none (no --plot given)")
        return lines


def run(args: argparse.Namespace, console: Console) -> int:
    check_map_money(args)
    table_limit = odds_table_limit(args)
    figure = plot_figure(args.plot)
    made = [] if figure is None else prepare_folders(args.plot.parent, option="--plot")
    given: MapSettings = {"base_unit": args.base_unit, "balance": args.balance, "goals": args.goals,
                          "max_losses": args.max_losses, "rules": args.rules, "table_limit": table_limit,
                          "currency": args.currency}
    plot = None
    try:
        answer = ChanceMap(given, cells(args, table_limit))
        if figure is not None:
            draw_heatmap(figure, answer)
            plot = save_plot(figure, args.plot)
        console.answer(replace(answer, plot=plot), args.json)
    except BaseException:
        remove_drawn(plot, made)
        raise
    return settle(console, 0, f"the plot is {plot}" if plot else "")


def cells(args: argparse.Namespace, table_limit: float | None) -> list[list[Cell]]:
    """The odds of every pair, from kordo_odds' grid."""
    try:
        grid = solved_grid(args, table_limit)
    except (TypeError, ValueError) as error:
        raise Failure(f"no exact odds: {refusal(error)}") from None
    return [[Cell(goal, loss, odds, None if unsolved is None else refusal(unsolved))
             for loss, odds, unsolved in zip(args.max_losses, odds_row, reasons)]
            for goal, odds_row, reasons in zip(args.goals, grid.odds, grid.unsolved)]


class Solved(NamedTuple):
    odds: list[list[kordo_odds.Odds | None]]
    unsolved: list[list[str | None]]


def solved_grid(args: argparse.Namespace, table_limit: float | None) -> Solved:
    """kordo_odds' grid, in one call, or on a terminal in bands of goals, each solved on all the threads, so
    that a line can show how far it is: every pair is solved on its own, so the bands give the same odds."""
    def grid(goals: list[int | float]) -> kordo_odds.Grid:
        return kordo_odds.grid(args.base_unit, args.balance, goals, args.max_losses, rules=args.rules,
                               table_limit=table_limit, threads=args.threads)

    goals, losses = args.goals, args.max_losses
    with Progress(len(goals) * len(losses), what="pairs solved", quiet=args.json) as progress:
        if not progress.shown:
            whole = grid(goals)
            return Solved(whole.odds, whole.unsolved)
        rows = band_rows(len(losses), args.threads)
        solved = Solved([], [])
        for start in range(0, len(goals), rows):
            try:
                band = grid(goals[start:start + rows])
            except (TypeError, ValueError):
                # Refused as the whole map is, in the whole map's words.
                grid(goals)
                raise
            solved.odds.extend(band.odds)
            solved.unsolved.extend(band.unsolved)
            progress.advance(len(band.odds) * len(losses))
        return solved


def band_rows(columns: int, threads: int | None) -> int:
    """Goals per band: enough pairs to keep every thread busy a few times over."""
    if threads is None:
        threads = len(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else os.cpu_count() or 1
    return max(1, math.ceil(BAND_SOLVES * threads / columns))

