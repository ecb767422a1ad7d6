"""A single-zero roulette table: chips, bets, a betting window on a clock, and a seeded wheel or recorded
numbers."""

import random
from collections import deque
from collections.abc import Callable, Iterable
from dataclasses import dataclass
from functools import lru_cache
from math import gcd, inf

from .clock import Clock, VirtualClock
from .money import Money, cents, text, units
from .positions import Position

__all__ = ["DEFAULT_CHIPS", "Spin", "SpinsRanOut", "Table", "TableError"]

DEFAULT_CHIPS = (0.1, 0.2, 0.5, 1, 2, 5, 10, 25, 100)

# A wait ends a moment past its boundary, so the clock then reads beyond it.
_PAST = 1e-3


@lru_cache(maxsize=1024)
def fewest_chips(want: int, chips: tuple[int, ...]) -> tuple[int, ...] | None:
    """How many of each chip (largest first) make `want` with the fewest chips; None if nothing does.

    Among equally few, the one with the most of the largest chip, then of the next, and so on.
    In a fewest combination a chip c lies fewer than d / gcd(c, d) times for every larger chip d,
    or that many c could give way to fewer d. So only the counts of the chips between the largest
    and the smallest are searched, each below its bound whatever the amount; the largest and the
    smallest then follow from what is left, with as few of the smallest as its residue allows.
    """
    largest, smallest = chips[0], chips[-1]
    if len(chips) == 1:
        return (want // largest,) if want % largest == 0 else None
    middle = chips[1:-1]
    bounds = [min(larger // gcd(larger, chip) for larger in chips[:i + 1]) for i, chip in enumerate(middle)]
    step = gcd(largest, smallest)
    modulus = largest // step
    inverse = pow(smallest // step, -1, modulus)
    best: tuple[int, ...] | None = None
    best_key: tuple[int, tuple[int, ...]] | None = None

    def complete(rest: int, counts: tuple[int, ...]) -> None:
        nonlocal best, best_key
        if rest % step:
            return
        few = rest // step * inverse % modulus
        if few * smallest > rest:
            return
        found = ((rest - few * smallest) // largest, *counts, few)
        key = (sum(found), tuple(-count for count in found))
        if best_key is None or key < best_key:
            best, best_key = found, key

    def search(i: int, rest: int, counts: tuple[int, ...]) -> None:
        if i == len(middle):
            complete(rest, counts)
            return
        # What is left takes at least as many chips as the largest chip and the next one left can make it with.
        fewest = rest // largest - (-(rest % largest) // middle[i])
        if best_key is not None and sum(counts) + fewest > best_key[0]:
            return
        for count in range(min(bounds[i] - 1, rest // middle[i]), -1, -1):
            search(i + 1, rest - count * middle[i], (*counts, count))

    search(0, want, ())
    return best


class TableError(ValueError):
    """The table refuses what it was asked to do."""


class SpinsRanOut(Exception):
    """A table on recorded numbers came to a spin past the last of them."""


@dataclass
class Spin:
    """One spin of the wheel, as the table saw it. Money in cents."""

    index: int
    carried: dict[Position, int]
    number: int | None = None
    returned: int = 0
    balance: int | None = None

    @property
    def staked(self) -> int:
        return sum(self.carried.values())


class Table:
    """One table and one player's money on it.

    Spin k takes bets for `betting_seconds` from `k * (betting_seconds + spinning_seconds)`
    after the table opened, then the wheel turns and the number is paid as the next
    window opens. The table catches up with its clock whenever it is asked anything.
    A wait longer than `wait_limit` seconds gives up after that long and answers false.
    `spins` and `numbers` keep the latest `history` spins (all of them when None), so a
    session of any length can keep its memory flat.

    The wheel draws from a generator of its own seeded with `seed`, or shows the `recorded` winning
    numbers in order, one per spin; the spin that comes after the last of them raises SpinsRanOut.
    """

    def __init__(self, balance: Money, *, chips: Iterable[Money] = DEFAULT_CHIPS, position_limit: Money = 100,
                 seed: int | float | str | bytes | bytearray | None = None, recorded: Iterable[int] | None = None,
                 clock: Clock | None = None, betting_seconds: float = 15, spinning_seconds: float = 10,
                 wait_limit: float | None = None, on_spin: Callable[[Spin], object] | None = None,
                 history: int | None = None) -> None:
        self.balance = cents(balance)
        self.chips = sorted({cents(chip) for chip in chips}, reverse=True)
        self.position_limit = cents(position_limit)
        if not self.chips or self.chips[-1] <= 0:
            raise ValueError("chip values must be positive")
        if self.balance < 0 or self.position_limit < self.chips[-1]:
            raise ValueError("the balance must not be negative and the table limit must take the smallest chip")
        if not (0 < betting_seconds < inf and 0 < spinning_seconds < inf and (wait_limit is None or wait_limit > 0)):
            raise ValueError("the betting window, the spin and the wait limit must last a while")
        self.clock: Clock = clock if clock is not None else VirtualClock()
        if history is not None and history < 1:
            raise ValueError("the table keeps at least the spin being played")
        self.spins: deque[Spin] = deque(maxlen=history)
        self.numbers: deque[int] = deque(maxlen=history)
        if seed is not None and recorded is not None:
            raise ValueError("the wheel is seeded or shows recorded numbers, not both")
        # What the wheel was seeded with, None for recorded numbers.
        self.seed = seed
        self._wheel = random.Random(seed)
        self._recorded = None if recorded is None else iter(recorded)
        self._betting = betting_seconds
        self._period = betting_seconds + spinning_seconds
        # No wait of the table's own schedule is longer than one spin.
        self._wait_limit = self._period if wait_limit is None else wait_limit
        # Called with every paid Spin.
        self.on_spin = on_spin
        self._opened = self.clock.time()
        self._spin = 0
        self._closed = False
        self._selected: int | None = None
        self._bets: dict[Position, int] = {}
        self._rebet: dict[Position, int] = {}

    # Chips and limits.

    def limits(self) -> tuple[int | float, int | float, int | float]:
        """Smallest chip, largest chip, and the most that one position may carry."""
        return units(self.chips[-1]), units(self.chips[0]), units(self.position_limit)

    def base_units(self) -> list[int | float]:
        """The chips a Kordo session can use as its unit here: four of them fit one position."""
        return [units(chip) for chip in reversed(self.chips) if 4 * chip <= self.position_limit]

    def combination(self, amount: Money) -> dict[int | float, int]:
        """The fewest chips that make `amount` exactly: chip value to count, largest first."""
        want = cents(amount)
        if not 0 <= want <= self.position_limit:
            raise TableError(f"no combination of {amount!r}: one position takes 0 to {text(self.position_limit)}")
        counts = fewest_chips(want, tuple(self.chips))
        if counts is None:
            raise TableError(f"{amount!r} cannot be made from the chips {', '.join(str(units(c)) for c in self.chips)}")
        return {units(chip): count for chip, count in zip(self.chips, counts) if count}

    def select(self, chip: Money) -> None:
        if cents(chip) not in self.chips:
            raise TableError(f"no chip of {chip!r} at this table")
        self._selected = cents(chip)

    # Bets.

    @property
    def on_table(self) -> dict[Position, int]:
        """What the layout carries now, in cents."""
        return dict(self._bets)

    def lay(self, position: Position) -> None:
        """One selected chip on `position`."""
        if self._selected is None:
            raise TableError("no chip is selected")
        self._add({position: self._selected})

    def repeat(self) -> None:
        """The bets of the last resolved spin that carried any, laid again."""
        self._add(self._rebet)

    def double(self) -> None:
        self._add(self._bets)

    def _add(self, bets: dict[Position, int]) -> None:
        self._catch_up()
        if self._closed:
            raise TableError(f"betting on spin {self._spin} has closed")
        cost = sum(bets.values())
        if cost > self.balance:
            raise TableError(f"the balance of {text(self.balance)} cannot cover {text(cost)}")
        for position, stake in bets.items():
            if self._bets.get(position, 0) + stake > self.position_limit:
                raise TableError(f"{position} would carry more than the table limit of {text(self.position_limit)}")
        # Checked whole before anything is laid, so a refused bet leaves the table as it was.
        for position, stake in list(bets.items()):
            self._bets[position] = self._bets.get(position, 0) + stake
        self.balance -= cost

    # The betting window.

    def wait_for_bets(self) -> bool:
        """True once the table takes bets: at once while it does, else after the spin is paid."""
        self._catch_up()
        if self._closed and not self._wait_until(self._pays_at()):
            return False
        return not self._closed

    def wait_for_close(self) -> bool:
        """True once betting on the current spin has closed."""
        self._catch_up()
        if not self._closed and not self._wait_until(self._closes_at()):
            return False
        return self._closed

    def number(self, back: int = 1) -> int:
        """The number of the `back`-th latest paid spin, 1 being the latest."""
        self._catch_up()
        if isinstance(back, bool) or not isinstance(back, int) or not 1 <= back <= len(self.numbers):
            raise TableError(f"no result {back!r} back: {self._spin} spins have been paid, "
                             f"of which the table keeps {len(self.numbers)}")
        return self.numbers[-back]

    def _closes_at(self) -> float:
        return self._spin * self._period + self._betting

    def _pays_at(self) -> float:
        return (self._spin + 1) * self._period

    def _wait_until(self, moment: float) -> bool:
        delay = moment - (self.clock.time() - self._opened)
        if delay > self._wait_limit:
            self.clock.sleep(self._wait_limit)
            self._catch_up()
            return False
        if delay > 0:
            self.clock.sleep(delay + _PAST)
        self._catch_up()
        return True

    def _catch_up(self) -> None:
        elapsed = self.clock.time() - self._opened
        while True:
            if not self._closed and elapsed >= self._closes_at():
                self._close()
            elif self._closed and elapsed >= self._pays_at():
                self._pay()
            else:
                return

    def _close(self) -> None:
        self.spins.append(Spin(self._spin, dict(self._bets)))
        self._closed = True

    def _draw(self) -> int:
        if self._recorded is None:
            return self._wheel.randint(0, 36)
        number = next(self._recorded, None)
        if number is None:
            raise SpinsRanOut(f"the recorded numbers ran out after {self._spin} spins")
        if isinstance(number, bool) or not isinstance(number, int) or not 0 <= number <= 36:
            raise ValueError(f"the recorded number {number!r} is not a winning number 0 to 36")
        return number

    def _pay(self) -> None:
        number = self._draw()
        spin = self.spins[-1]
        spin.number = number
        spin.returned = sum(stake * (position.odds + 1)
                            for position, stake in self._bets.items() if number in position.numbers)
        self.balance += spin.returned
        spin.balance = self.balance
        self.numbers.append(number)
        if self._bets:
            self._rebet = self._bets
        self._bets = {}
        self._spin += 1
        self._closed = False
        if self.on_spin is not None:
            self.on_spin(spin)
