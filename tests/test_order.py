"""The order of operations: the module performs its operations in the order in which Python runs
the same statements, as seen through numbers, tables and a host that write each operation they
are asked for into one log. The plain-Python statements are the reference module's."""

import itertools
import types

import pytest

import reference
from recording import FixedDatetime

PLAIN = reference.PLAIN


class Traced:
    """A number that logs each operation on it; arithmetic gives Traced numbers, comparisons a Truth."""

    __hash__ = None

    def __init__(self, value, log):
        self.value = value
        self.log = log

    def __repr__(self):
        return f"T({self.value!r})"

    def __round__(self, digits=None):
        self.log.append(("round", self.value, digits))
        return Traced(round(self.value, digits), self.log)

    def __bool__(self):
        self.log.append(("bool", self.value))
        return bool(self.value)

    def __int__(self):
        self.log.append(("int", self.value))
        return int(self.value)


def _value(x):
    return x.value if isinstance(x, Traced) else x


def _arithmetic(name, operation):
    def method(self, other):
        self.log.append((name, self.value, _value(other)))
        return Traced(operation(self.value, _value(other)), self.log)

    return method


def _comparison(name, operation):
    def method(self, other):
        self.log.append((name, self.value, _value(other)))
        return Truth(operation(self.value, _value(other)), self.log)

    return method


for _name, _operation in [
    ("add", lambda a, b: a + b), ("radd", lambda a, b: b + a), ("sub", lambda a, b: a - b),
    ("rsub", lambda a, b: b - a), ("mul", lambda a, b: a * b), ("rmul", lambda a, b: b * a),
    ("truediv", lambda a, b: a / b), ("rtruediv", lambda a, b: b / a),
]:
    setattr(Traced, f"__{_name}__", _arithmetic(_name, _operation))
for _name, _operation in [
    ("lt", lambda a, b: a < b), ("le", lambda a, b: a <= b), ("gt", lambda a, b: a > b),
    ("ge", lambda a, b: a >= b), ("eq", lambda a, b: a == b), ("ne", lambda a, b: a != b),
]:
    setattr(Traced, f"__{_name}__", _comparison(_name, _operation))


class Truth:
    """A comparison's result, whose truth test is logged."""

    def __init__(self, value, log):
        self.value = value
        self.log = log

    def __bool__(self):
        self.log.append(("truth", self.value))
        return self.value


class Flag(Truth):
    """liveStats: only its truth tests are seen."""


def shown(value):
    # The session grows the lists it hands over: the log keeps them as they were, as text, so that
    # comparing two logs compares no Traced number.
    return repr(list(value) if isinstance(value, list) else value)


class TracedModule(types.ModuleType):
    """A module whose every operation logs its look-up and its call, answered from `answers`."""

    def __init__(self, name, log, answers):
        super().__init__(name)
        self._log = log
        self._answers = answers

    def __getattr__(self, operation):
        if operation.startswith("__"):
            raise AttributeError(operation)
        self._log.append(("look up", f"{self.__name__}.{operation}"))

        def call(*args, **kwargs):
            self._log.append(("call", f"{self.__name__}.{operation}", tuple(map(shown, args)), shown(kwargs)))
            answer = self._answers.get(operation)
            return answer(*args, **kwargs) if callable(answer) else answer

        return call


def tables(log):
    """pick, level_amount and level_bet_amount that log each call; the rules are the plain ones."""

    def pick(corners, k):
        log.append(("pick", corners[0][0], k))
        return PLAIN.pick(corners, k)

    def level_amount(level):
        log.append(("level_amount", level))
        return PLAIN.level_amount(level)

    def level_bet_amount(level):
        log.append(("level_bet_amount", level))
        return PLAIN.level_bet_amount(level)

    return dict(pick=pick, level_amount=level_amount, level_bet_amount=level_bet_amount)


def wheel(log, numbers):
    numbers = iter(numbers)

    def randint(a, b):
        log.append(("randint", a, b))
        return next(numbers)

    return TracedModule("random", log, {"randint": randint})


def assert_same_order(module, plain):
    """The same answer, and the same log; else the first place where the logs part, in context."""
    (answer, log), (plain_answer, plain_log) = module, plain
    at = next((i for i, (a, b) in enumerate(zip(log, plain_log)) if a != b), min(len(log), len(plain_log)))
    around = slice(max(at - 4, 0), at + 4)
    assert log[around] == plain_log[around], f"the logs part at entry {at}"
    assert len(log) == len(plain_log)
    assert answer == plain_answer


def traced(log, *values):
    return [Traced(value, log) for value in values]


def run_both(Kordo, monkeypatch, names, call):
    """`call(module, log)` on the module and on the reference, each with the names that `names(log)`
    gives and its own log: both answers and both logs."""
    runs = []
    for side in ("module", "reference"):
        log = []
        bound = names(log)
        if side == "module":
            for name, value in bound.items():
                monkeypatch.setattr(Kordo, name, value)
            module = Kordo
        else:
            module = reference.Kordo(**bound)
        runs.append((call(module, log), log))
    return runs


def test_simulator(Kordo, monkeypatch):
    # Three losses to level 4, a corner below the mark, a street back over it, a loss, and a
    # number in both the corner and the street of level 2.
    def names(log):
        return {**tables(log), "random": wheel(log, [0, 0, 0, 1, 6, 7, 4])}

    module, plain = run_both(Kordo, monkeypatch, names,
                             lambda kordo, log: kordo.Kordo_Simulator(*traced(log, 1.0, 100.0, 10.0, 50.0)))
    assert_same_order(module, plain)
    assert module[0] == "yes" and ("ge", 86.0, 82.0) in module[1]


def test_percentage(Kordo, monkeypatch, capsys):
    # Sessions of one spin each: a loss ends on the floor, a win on the goal line.
    def names(log):
        return {**tables(log), "random": wheel(log, itertools.cycle([0, 1, 6, 4]))}

    module, plain = run_both(Kordo, monkeypatch, names,
                             lambda kordo, log: kordo.Kordo_Percentage(*traced(log, 1.0, 100.0, 5.0, 3.0)))
    assert_same_order(module, plain)
    assert module[0] == 75.0
    assert capsys.readouterr().out == "Please wait while calculating the probability ...\n" * 2


@pytest.mark.parametrize(
    "settings_, numbers",
    [
        # A first pass the table does not let bet, three losses to level 4 (the last stake exactly
        # on the floor), a corner below the mark, a repeat won back over it, a change of layout, a
        # loss and a win on both positions of level 2 that reaches the goal; with the live window.
        ((1.0, 100.0, 10.0, 50.0), [0, 0, 0, 1, 6, 7, 34]),
        # Stakes of 0.00 up to level 3; level 4's corner makes up its stake of a cent, and level 3's
        # corner and street of layout 2 reach the goal.
        ((0.0004, 100.0, 0.02, 0.05), [0, 0, 0, 1, 0, 0, 34]),
    ],
)
def test_live_session(Kordo, monkeypatch, settings_, numbers):
    class Pairs:
        def __init__(self, amount):
            self.amount = amount

        def items(self):
            return [(self.amount, 1)]

    def names(log):
        now = {"time": 1000.0}
        bettable = itertools.chain([False], itertools.repeat(True))
        results = iter(numbers)

        def sleep(seconds):
            now["time"] += seconds

        window = TracedModule("live_graph", log, {})
        desk = TracedModule("Gyrodesk", log, {
            "is_light": False,
            "can_I_bet": lambda casino, table: next(bettable),
            "bet_time_closed": True,
            "max_bets": [0, 0, 1000],
            "find_best_combination": lambda casino, table, currency, amount, version: Pairs(amount),
            "result_check": lambda casino, table, which: next(results),
            "format_time": lambda seconds: f"{seconds} s",
        })
        return {
            **tables(log),
            "Gyrodesk": desk,
            "Live_Graph": TracedModule("Live_Graph", log, {"LiveGraph": lambda *args: window}),
            "time": TracedModule("time", log, {"time": lambda: Traced(now["time"], log), "sleep": sleep}),
            "datetime": TracedModule("datetime", log, {"now": FixedDatetime.now}),
        }

    def call(kordo, log):
        return kordo.Kordo_Strategy("Evo", "T1", "EUR", *traced(log, *settings_), None,
                                    "player@example.org", "v2", Flag(True, log))

    module, plain = run_both(Kordo, monkeypatch, names, call)
    assert_same_order(module, plain)
    (report,) = [entry[2] for entry in module[1] if entry[:2] == ("call", "Gyrodesk.send_email")]
    assert module[0] is None and report[3] == "'Won'"
