"""The clock the table and the strategy share."""

import time
from typing import TYPE_CHECKING, Protocol

if TYPE_CHECKING:
    from .window import Screen

__all__ = ["REAL_TIME", "RealClock", "VirtualClock"]


class Clock(Protocol):
    """What the table and the strategy ask of a clock: the standard module time is one."""

    def time(self) -> float: ...

    def sleep(self, seconds: float, /) -> object: ...


class VirtualClock:
    """A clock that moves only when someone sleeps on it: a session of hours runs in moments.

    It answers the two calls the strategy makes on its `time` module.
    """

    def __init__(self, start: float = 0.0) -> None:
        self._now = start

    def time(self) -> float:
        return self._now

    def sleep(self, seconds: float) -> None:
        if seconds < 0:
            raise ValueError("sleep length must be non-negative")
        self._now += seconds


# Real time is the standard module itself: it has the same two calls.
REAL_TIME = time


class RealClock:
    """Real time that keeps a screen's windows drawn and answering while it waits.

    Only waits of `PUMP_FROM` seconds or more are used for that: the strategy's shorter pauses
    come between its clicks, which must not wait for a window to be drawn.
    """

    PUMP_FROM = 1.0
    SLICE = 0.05

    def __init__(self, screen: "Screen | None" = None) -> None:
        self.screen = screen

    def time(self) -> float:
        return time.time()

    def sleep(self, seconds: float) -> None:
        if self.screen is None or not seconds >= self.PUMP_FROM:
            time.sleep(seconds)
            return
        end = time.monotonic() + seconds
        while end > time.monotonic():
            self.screen.pump()
            time.sleep(min(self.SLICE, max(0.0, end - time.monotonic())))
