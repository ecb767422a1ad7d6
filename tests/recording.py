"""What the tests record a live session with: one call log, a host whose operations and a `time`
whose clock write into it, a fixed date, and a scripted live table."""

import datetime
import types


class CallLog(list):
    """The calls of one test, in order, as (name, args) or (name, args, kwargs).

    With `fail_at = k`, the k-th call (counted from 0) raises `fault` once it is recorded.
    """

    fail_at = None
    fault = None

    def record(self, entry):
        self.append(entry)
        if len(self) - 1 == self.fail_at:
            raise self.fault

    def names(self):
        return [entry[0] for entry in self]

    def args_of(self, name):
        return [entry[1] for entry in self if entry[0] == name]

    def passes(self):
        """The log cut at every `max_bets` call, which heads each pass of the spin cycle."""
        cuts = [i for i, entry in enumerate(self) if entry[0] == "max_bets"] + [len(self)]
        return [self[a:b] for a, b in zip(cuts, cuts[1:])]


class RecordingHost(types.ModuleType):
    """A host module whose every operation is recorded and answered from a script.

    `answers[name]` is a value, a callable taking the call's arguments, or an iterator
    of values; an operation without an answer returns None.
    """

    def __init__(self, name, log):
        super().__init__(name)
        self.log = log
        self.answers = {}

    def __getattr__(self, name):
        if name.startswith("__"):
            raise AttributeError(name)

        def operation(*args, **kwargs):
            # Copies: the session keeps growing the lists it hands over.
            shown = tuple(list(a) if isinstance(a, list) else a for a in args)
            self.log.record((name, shown, kwargs) if kwargs else (name, shown))
            answer = self.answers.get(name)
            if callable(answer):
                return answer(*args, **kwargs)
            if isinstance(answer, types.GeneratorType) or hasattr(answer, "__next__"):
                return next(answer)
            return answer

        operation.__name__ = name
        return operation

    def names(self):
        return [entry[0] for entry in self.log]


class RecordingTime(RecordingHost):
    """`time` whose clock only moves when the session sleeps."""

    def __init__(self, log, now=1000.0):
        super().__init__("time", log)
        self.now = now
        self.answers.update(time=lambda: self.now, sleep=self.advance)

    def advance(self, seconds):
        self.now += seconds


class FixedDatetime(datetime.datetime):
    @classmethod
    def now(cls, tz=None):
        return cls(2024, 3, 7, 21, 5)


SETTINGS = dict(
    casino="Evo",
    table="T1",
    currency="EUR",
    base_unit=1,
    initial_balance=100,
    goal=50,
    max_loss=50,
    number=None,
    to_addr="player@example.org",
    version="v2",
    liveStats=False,
)


class LiveTable:
    """A scripted table for live sessions: no `is_light` wait, bets taken at every pass, every
    spin closed and read at once, chips of the amount asked for, a table limit of 1000.
    Sessions run with `settings` (SETTINGS at first), overridden by keyword; the date is 7 March 2024."""

    def __init__(self, Kordo, host):
        self.Kordo = Kordo
        self.host = host
        self.settings = dict(SETTINGS)
        host.answers.update(
            is_light=False,
            can_I_bet=True,
            bet_time_closed=True,
            max_bets=[0, 0, 1000],
            find_best_combination=lambda casino, table, currency, amount, version: {amount: 1},
            format_time=lambda seconds: f"{seconds} s",
        )
        self.results()

    def results(self, *numbers):
        """The winning numbers that result_check reports, in order."""
        numbers = iter(numbers)

        def result_check(casino, table, which):
            for number in numbers:
                return number
            raise AssertionError("the session read more results than were scripted")

        self.host.answers["result_check"] = result_check

    def open_for(self, passes, limit=1000):
        """max_bets reports `limit` for its first `passes` calls and 0 afterwards."""
        calls = iter(range(passes))
        self.host.answers["max_bets"] = lambda casino, table: [0, 0, limit if next(calls, None) is not None else 0]

    def play(self, **settings):
        return self.Kordo.Kordo_Strategy(**{**self.settings, **settings})


def typed(entries):
    """Log entries with each number argument paired with its type, where 1 and 1.0 must differ."""

    def mark(value):
        if isinstance(value, (int, float)):
            return (type(value).__name__, value)
        if isinstance(value, (list, tuple)):
            return type(value)(mark(v) for v in value)
        return value

    return [(entry[0], mark(entry[1])) + entry[2:] for entry in entries]
