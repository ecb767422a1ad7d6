"""The clock the table and the strategy share."""

import time


class VirtualClock:
    """A clock that moves only when someone sleeps on it: a session of hours runs in moments.

    It answers the two calls the strategy makes on its `time` module.
    """

    def __init__(self, start: float = 0.0):
        self._now = start

    def time(self) -> float:
        return self._now

    def sleep(self, seconds) -> None:
        if seconds < 0:
            raise ValueError("sleep length must be non-negative")
        self._now += seconds


# Real time is the standard module itself: it has the same two calls.
REAL_TIME = time
