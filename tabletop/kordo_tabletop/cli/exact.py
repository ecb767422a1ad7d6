"""kordo_odds as the commands ask it: the exact answer, or the one line that says why there is none."""

import re
from collections.abc import Callable, Sequence
from typing import cast

import kordo_odds

from .console import Failure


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


def exact_choice(candidates: Sequence[float], *settings: float) -> tuple[kordo_odds.Choice | None, str | None]:
    """kordo_odds' exact choice and None, or None and why it leaves a candidate out: the ranking gives every
    candidate's exact chance or none."""
    choice, unsolved = solved_if_possible(kordo_odds.best_base_unit, candidates, *settings)
    left_out = next(filter(None, choice.unsolved), None) if choice else None
    return (None, re.sub(r"^candidates\[\d+\]:? ", "", left_out)) if left_out else (choice, unsolved)


def solved[**P, T](solve: Callable[P, T], *settings: P.args, **options: P.kwargs) -> T:
    """What kordo_odds answers, or the one line that says why it refuses these settings."""
    answer, unsolved = solved_if_possible(solve, *settings, **options)
    if unsolved:
        raise Failure(f"no exact odds: {unsolved}; give a larger --base-unit or a smaller --goal")
    return cast(T, answer)
