"""How long the strategy takes over one spin's bets, so that a betting window can be judged before a session."""

from collections.abc import Callable

# The strategy's own pauses, in seconds. Every pass ends with PASS_PAUSE. Laying a level's bets,
# it settles after the repeat control, and after each chip laid on a corner and its street it
# settles too at levels 3 and 4, elsewhere it waits PAIR_PAUSE.
PASS_PAUSE = 1
PAIR_PAUSE = 0.01
SETTLE = 0.2
SETTLE_AT: dict[object, float] = {"Stake_us": 0.5}
# Per level: the base units laid on its new corner and street, and whether each pair settles.
# From level 6 on, the bets are the repeat and double controls alone.
_LAID: dict[int, tuple[int, bool]] = {1: (1, False), 2: (1, False), 3: (1, True), 4: (2, True), 5: (4, False)}
LEVELS = range(1, 7)


def laying_seconds(level: int, casino: object, chips_of: Callable[[int], int]) -> float:
    """The pauses of laying the bets of `level`; `chips_of(units)` is how many chips make that many base units."""
    settle = SETTLE_AT.get(casino, SETTLE)
    before = 0 if level == 1 else settle
    if level not in _LAID:
        return before
    laid, settles = _LAID[level]
    return before + chips_of(laid) * (settle if settles else PAIR_PAUSE)
