"""kordo_odds as the commands ask it: the exact answer, or the one line that says why there is none."""

import math
import re
from collections.abc import Callable, Sequence
from typing import cast

import kordo_odds

from .console import Failure
from .progress import Progress

# Calls that a base-unit search shown on a terminal is split into.
CHOICE_GROUPS = 4


def fields(odds: kordo_odds.Odds) -> dict[str, object]:
    """An Odds' figures by name."""
    return {name: getattr(odds, name) for name in odds.__match_args__}


def described_rules(table_limit: float | None) -> str:
    """The rules that kordo_odds solves, as the answers name them: live play's have a table limit."""
    return "the simulator's rules" if table_limit is None else f"live rules with a table limit of {table_limit}"


def refusal(error: Exception | str) -> str:
    # kordo_odds' messages open with the function's name, which the command line never shows.
    return re.sub(r"^\w+\(\):? ?", "", str(error))


def solved_if_possible[**P, T](solve: Callable[P, T], *settings: P.args,
                              **options: P.kwargs) -> tuple[T, None] | tuple[None, str]:
    """What kordo_odds answers and None, or None and why it refuses these settings: beside a Monte Carlo
    answer, which is worth giving whatever the exact solve can do."""
    try:
        return solve(*settings, **options), None
    except (TypeError, ValueError) as error:
        return None, refusal(error)


def exact_choice(candidates: Sequence[float], *settings: float,
                 quiet: bool = False) -> tuple[kordo_odds.Choice | None, str | None]:
    """kordo_odds' exact choice and None, or None and why it leaves a candidate out: the ranking gives every
    candidate's exact chance or none."""
    choice, unsolved = solved_if_possible(best_base_unit, candidates, *settings, quiet=quiet)
    left_out = next(filter(None, choice.unsolved), None) if choice else None
    return (None, re.sub(r"^candidates\[\d+\]:? ", "", left_out)) if left_out else (choice, unsolved)


def best_base_unit(candidates: Sequence[float], *settings: float, quiet: bool = False) -> kordo_odds.Choice:
    """kordo_odds' choice, in one call, or on a terminal (unless `quiet`) in groups of candidates, so that a line
    can show how far it is: every candidate is solved on its own, so the groups give the same choice."""
    with Progress(len(candidates), what="base units solved", quiet=quiet) as progress:
        if not progress.shown or len(candidates) < 2:
            return kordo_odds.best_base_unit(candidates, *settings)
        # The smallest base units take the longest: a few groups keep most of the threads' overlap.
        size = math.ceil(len(candidates) / CHOICE_GROUPS)
        parts: list[kordo_odds.Choice] = []
        for start in range(0, len(candidates), size):
            try:
                parts.append(kordo_odds.best_base_unit(candidates[start:start + size], *settings))
            except (TypeError, ValueError):
                # Refused as the whole list is, in the whole list's words.
                kordo_odds.best_base_unit(candidates, *settings)
                raise
            progress.advance(len(parts[-1].p_goals))
    return joined(candidates, parts)


def joined(candidates: Sequence[float], parts: Sequence[kordo_odds.Choice]) -> kordo_odds.Choice:
    """One choice of the groups' choices, as kordo_odds makes it of the candidates: the first of the highest
    chance is the best; none solved, the first with 0.0."""
    p_goals = [p for part in parts for p in part.p_goals]
    odds = [one for part in parts for one in part.odds]
    # Each reason names its candidate's place, in the group: named again in the whole list.
    unsolved = [None if reason is None else re.sub(r"^candidates\[\d+\]", f"candidates[{i}]", reason)
                for i, reason in enumerate(reason for part in parts for reason in part.unsolved)]
    best, best_p = 0, -1.0
    for i, p in enumerate(p_goals):
        if p is not None and p > best_p:
            best, best_p = i, p
    return type(parts[0])((candidates[best], max(best_p, 0.0), p_goals, odds, unsolved))


def solved[**P, T](solve: Callable[P, T], *settings: P.args, **options: P.kwargs) -> T:
    """What kordo_odds answers, or the one line that says why it refuses these settings."""
    answer, unsolved = solved_if_possible(solve, *settings, **options)
    if unsolved:
        raise Failure(f"no exact odds: {unsolved}; give a larger --base-unit or a smaller --goal")
    return cast(T, answer)
