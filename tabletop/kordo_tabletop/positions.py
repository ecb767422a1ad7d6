"""Corners and streets of the single-zero layout, and what they pay."""

from dataclasses import dataclass

__all__ = ["Position", "corner", "street"]


@dataclass(frozen=True)
class Position:
    kind: str
    name: int
    numbers: tuple[int, ...]
    # Paid "to 1": a winning stake comes back with this many times itself.
    odds: int

    def __str__(self) -> str:
        return f"{self.kind} {self.name}"


def _whole(value: object, what: str) -> int:
    if isinstance(value, bool) or not isinstance(value, int):
        raise ValueError(f"no {what} {value!r} on this table")
    return value


def corner(lowest: int) -> Position:
    """The corner named by its lowest number n: n, n + 1, n + 3, n + 4."""
    n = _whole(lowest, "corner")
    # n + 4 must stay on the layout and n + 1 in the same street.
    if not 1 <= n <= 32 or n % 3 == 0:
        raise ValueError(f"no corner {n} on this table: a corner is named by its lowest number")
    return Position("corner", n, (n, n + 1, n + 3, n + 4), 8)


def street(ordinal: int) -> Position:
    """Street n of twelve: 3n - 2, 3n - 1, 3n."""
    n = _whole(ordinal, "street")
    if not 1 <= n <= 12:
        raise ValueError(f"no street {n} on this table: streets are 1 to 12")
    return Position("street", n, (3 * n - 2, 3 * n - 1, 3 * n), 11)
