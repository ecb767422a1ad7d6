"""The native path's packed draws and its scalar ones (KORDO_DRAWS=scalar), each in an interpreter
of its own, against the object path: the same answers, and the same generator state after every
call, from states at any index of a block and across checkpoints that hand the state back
mid-stretch."""

import contextlib
import json
import os
import subprocess
import sys
from pathlib import Path

import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

from kordo_tabletop.stand_ins import STAND_IN

# Reads cases from stdin and prints, for each, the answer of every call and the generator's state
# after it. A case starts from a seed, or from a seed's words at another index; with "checkpoints",
# a native estimate stops at every reading of its clock (a switch interval of 0), a few thousand
# spins apart, handing the state back and reading it again.
RUNNER = STAND_IN + """
import contextlib, hashlib, io, json, random
gyrodesk = sys.modules["Gyrodesk"]
import Kordo
interval = sys.getswitchinterval
results = []
for case in json.load(sys.stdin):
    seed, index = case["start"]
    random.seed(seed)
    if index is not None:
        version, words, gauss = random.getstate()
        random.setstate((version, words[:-1] + (index,), gauss))
    sys.getswitchinterval = (lambda: 0.0) if case.get("checkpoints") else interval
    calls = []
    for function, arguments in case["calls"]:
        if function == "Kordo_Optimal_Base_Unit":
            candidates, arguments = arguments[0], arguments[1:]
            gyrodesk.get_base_units = lambda casino, table, currency: candidates
            arguments = ["casino", "table", "EUR", *arguments]
        with contextlib.redirect_stdout(io.StringIO()):
            answer = getattr(Kordo, function)(*arguments)
        calls.append([repr(answer), hashlib.sha256(repr(random.getstate()).encode()).hexdigest()])
    results.append(calls)
sys.getswitchinterval = interval
print(json.dumps(results))
"""


def cpu_has_avx2():
    with contextlib.suppress(OSError):
        for line in Path("/proc/cpuinfo").read_text().splitlines():
            if line.startswith("flags"):
                return "avx2" in line.split()
    return None


def packed_skip():
    has = cpu_has_avx2()
    if has is None:
        return pytest.mark.skip(reason="cannot tell whether this CPU has AVX2")
    return pytest.mark.skipif(not has, reason="this CPU has no AVX2: the native path draws on the scalar kernel")


DRAWS = [pytest.param("", id="packed", marks=packed_skip()), pytest.param("scalar", id="scalar")]


def play(cases, **environment):
    done = subprocess.run([sys.executable, "-c", RUNNER], input=json.dumps(cases), capture_output=True, text=True,
                          timeout=600, env={**os.environ, "KORDO_NATIVE": "", "KORDO_DRAWS": "", **environment})
    assert done.returncode == 0, done.stderr
    return json.loads(done.stdout)


def on_objects(cases):
    return play(cases, KORDO_NATIVE="objects")


W1, W2, W3 = [1, 100, 10, 50], [0.1, 100.0, 20.0, 50.0], [0.05, 500, 100, 250]
HALF_CENTS = [0.125, 20.125, 2.375, 10.625]  # played on doubles


def simulations(settings_, count):
    return [["Kordo_Simulator", settings_]] * count


CASES = [
    # sessions one after the other, each drawing on from where the last left the generator
    *[{"start": [seed, None], "calls": simulations(settings_, 25)}
      for seed in (0, 7, 2**32 - 1) for settings_ in (W1, W2, W3, HALF_CENTS, [1 / 2400, 100, 0.1, 50])],
    *[{"start": [seed, None], "calls": [["Kordo_Percentage", W1]] * 3} for seed in (1, 2)],
    {"start": [4, None], "calls": [["Kordo_Percentage", W2], ["Kordo_Percentage", HALF_CENTS]]},
    {"start": [5, None], "calls": [["Kordo_Optimal_Base_Unit", [[0.125, 0.5, 1, 2], 100, 10, 50]]]},
    # states at either end of a block and just short of its end, where a stretch is cut short by
    # the block's end or the words are made anew before the first output
    *[{"start": [3, index], "calls": [*simulations(W1, 3), ["Kordo_Percentage", W1], *simulations(W2, 2)]}
      for index in (0, 1, 600, 622, 623, 624)],
    # checkpoints every few thousand spins: the state handed back and read again mid-stretch
    {"start": [6, None], "calls": [["Kordo_Percentage", W2], *simulations(W3, 3)], "checkpoints": True},
    {"start": [9, None], "calls": [["Kordo_Percentage", W1]] * 2, "checkpoints": True},
    {"start": [8, 623], "calls": [["Kordo_Percentage", HALF_CENTS]], "checkpoints": True},
]


@pytest.fixture(scope="module")
def expected():
    return on_objects(CASES)


@pytest.mark.parametrize("draws", DRAWS)
def test_seeded_sessions_and_the_generator_after_each_are_the_object_paths(expected, draws):
    got = play(CASES, KORDO_DRAWS=draws)
    for case, calls, objects in zip(CASES, got, expected):
        assert calls == objects, case


# short sessions, so that the objects play them in moments: a goal of a few stakes
unit = st.one_of(st.integers(1, 5), st.integers(10, 1000).map(lambda k: k / 200), st.just(0.125))
settings_ = st.builds(
    lambda unit, balance, stakes, loss: [unit, balance, round(unit * stakes, 3), loss],
    unit,
    st.one_of(st.integers(0, 300), st.floats(0, 300).map(lambda x: round(x, 3))),
    st.integers(1, 12),
    st.one_of(st.integers(1, 60), st.floats(0, 60).map(lambda x: round(x, 3))),
)
case = st.fixed_dictionaries({
    "start": st.tuples(st.integers(0, 2**32 - 1), st.one_of(st.none(), st.integers(0, 624))),
    "calls": st.lists(st.tuples(st.sampled_from(["Kordo_Simulator", "Kordo_Percentage"]), settings_),
                      min_size=1, max_size=4),
})


@pytest.mark.parametrize("draws", DRAWS)
@settings(max_examples=5, deadline=None)
@given(cases=st.lists(case, min_size=10, max_size=10))
def test_random_settings_and_states_are_the_object_paths(draws, cases):
    for case_, calls, objects in zip(cases, play(cases, KORDO_DRAWS=draws), on_objects(cases)):
        assert calls == objects, case_
