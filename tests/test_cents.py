"""The native path in whole cents against the same path on doubles, on the generator's public
methods, and against the object path: the same answers and the same generator state, for settings
where the cents are easy to get wrong. Each path runs in an interpreter of its own, chosen by
KORDO_NATIVE."""

import json
import math
import os
import subprocess
import sys

import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

from kordo_tabletop.stand_ins import STAND_IN

# Reads cases from stdin, one [function, settings, seed] each, and prints per case the answer and
# the generator's state after it.
RUNNER = STAND_IN + """
import contextlib, hashlib, io, json, random
gyrodesk = sys.modules["Gyrodesk"]
import Kordo
answers = []
for function, arguments, seed in json.load(sys.stdin):
    random.seed(seed)
    if function == "Kordo_Optimal_Base_Unit":
        candidates, arguments = arguments[0], arguments[1:]
        gyrodesk.get_base_units = lambda casino, table, currency: candidates
        arguments = ["casino", "table", "EUR", *arguments]
    with contextlib.redirect_stdout(io.StringIO()):
        answer = getattr(Kordo, function)(*arguments)
    state = hashlib.sha256(repr(random.getstate()).encode()).hexdigest()
    answers.append([repr(answer), state])
print(json.dumps(answers))
"""

# Whole cents where they are exact, doubles, the interpreter's objects, and the native path with
# the generator's state through its methods only.
PATHS = ("", "doubles", "objects", "public")


def on_each_path(cases, paths=PATHS):
    runs = []
    for path in paths:
        done = subprocess.run([sys.executable, "-c", RUNNER], input=json.dumps(cases), capture_output=True,
                              text=True, timeout=600, env={**os.environ, "KORDO_NATIVE": path})
        assert done.returncode == 0, done.stderr
        runs.append(json.loads(done.stdout))
    return runs


def assert_the_same_on_each_path(cases, paths=PATHS):
    for case, *answers in zip(cases, *on_each_path(cases, paths)):
        assert all(answer == answers[0] for answer in answers), case


# A payout of exactly half a cent at level 1, the doubles on either side of it, and one a
# billionth of a cent away, which the plan proves exact.
HALF_CENT = 4.5 / 900
NEAR_HALVES = [HALF_CENT, math.nextafter(HALF_CENT, 0), math.nextafter(HALF_CENT, 1), HALF_CENT + 1e-9]

CASES = [
    # half cents in every setting, and binary halves of a cent (not whole cents: doubles)
    ("Kordo_Percentage", [0.005, 10.005, 1.005, 5.005]),
    ("Kordo_Percentage", [0.125, 20.125, 2.375, 10.625]),
    ("Kordo_Percentage", [2.675, 300.675, 26.675, 100.005]),
    ("Kordo_Percentage", [0.285, 25.125, 2.285, 12.285]),
    # payouts near half a cent
    *[("Kordo_Percentage", [unit, 1.0, 0.05, 0.5]) for unit in NEAR_HALVES],
    *[("Kordo_Percentage", [unit / 4, 1.0, 0.05, 0.5]) for unit in NEAR_HALVES],  # at level 4 and 5
    # tight loss limits: sessions reach the last level the plan has
    ("Kordo_Percentage", [1, 100, 10, 89.99]),
    ("Kordo_Percentage", [0.05, 500, 100, 9.99]),
    ("Kordo_Percentage", [0.15, 33.33, 7.77, 20.05]),
    # the edges of the proven range: balances of 2**40 and negative ones, and a base unit that stakes
    # nothing until level 3
    ("Kordo_Percentage", [1024, 2**40, 20000, 2**40]),
    ("Kordo_Percentage", [0.01, 2**40 - 0.01, 1, 10]),
    ("Kordo_Percentage", [0.05, -(2**40), 1, 5]),
    ("Kordo_Simulator", [1 / 2400, 1, 0.01, 0.01]),
    ("Kordo_Simulator", [0.01, 2**40, 0.01, 2**40]),
    ("Kordo_Optimal_Base_Unit", [[0.005, 0.125, 0.5, 1, 2.675], 100, 10, 50]),
]


@pytest.mark.parametrize("seed", [0, 1, 2**31 + 5])
def test_settings_where_cents_are_easy_to_get_wrong(seed):
    assert_the_same_on_each_path([[function, arguments, seed] for function, arguments in CASES])


# Base units whose first levels stake 0.00: level 4 stakes the first cent at 0.0004, level 9 at 1e-5,
# level 13 at 5e-7 and level 14 at 1/4096000. The objects take seconds for a session of the last two,
# which some 10**5 spins reach: they are played natively only, in cents and on doubles.
TINY_CASES = [
    ("Kordo_Percentage", [0.0004, 1, 0.01, 0.05]),
    ("Kordo_Simulator", [0.0002, 100, 0.02, 0.5]),
    ("Kordo_Simulator", [0.0001, 100, 0.02, 0.5]),
    ("Kordo_Simulator", [2e-5, 100, 0.01, 0.1]),
    ("Kordo_Simulator", [1e-5, 100, 0.01, 0.05]),
    ("Kordo_Simulator", [1e-5, 100.0, 0.05, 0.25]),
]
TINIEST_CASES = [("Kordo_Simulator", [5e-7, 100, 0.01, 1]), ("Kordo_Simulator", [1 / 4096000, 100, 0.01, 0.05])]


@pytest.mark.parametrize("seed", [0, 7])
def test_tiny_base_units_are_the_same_on_each_path(seed):
    assert_the_same_on_each_path([[function, arguments, seed] for function, arguments in TINY_CASES])
    assert_the_same_on_each_path([[function, arguments, seed] for function, arguments in TINIEST_CASES],
                                 paths=("", "doubles", "public"))


# Settings of short sessions, so that the objects play them in moments: a goal of a few stakes.
half_cents = st.integers(10, 1000).map(lambda k: k / 200)
unit = st.one_of(half_cents, st.sampled_from(NEAR_HALVES), st.integers(1, 40).map(lambda k: k / 8))
case = st.builds(
    lambda function, unit, balance, stakes, loss, seed: [function, [unit, balance, round(unit * stakes, 3), loss],
                                                         seed],
    st.sampled_from(["Kordo_Percentage", "Kordo_Simulator", "Kordo_Simulator"]),
    unit,
    st.one_of(half_cents, st.integers(0, 300), st.floats(0, 300).map(lambda x: round(x, 3))),
    st.integers(1, 12),
    st.one_of(half_cents, st.floats(0, 60).map(lambda x: round(x, 3))),
    st.integers(0, 2**32 - 1),
)


@settings(max_examples=8, deadline=None)
@given(cases=st.lists(case, min_size=20, max_size=20))
def test_random_settings_are_the_same_on_each_path(cases):
    assert_the_same_on_each_path(cases)


# Imports Kordo twice and plays one session, printing the warnings the imports gave and the answer.
WARNINGS_RUNNER = STAND_IN + """
import contextlib, io, json, random, warnings
with warnings.catch_warnings(record=True) as caught:
    warnings.simplefilter("always")
    import Kordo
    del sys.modules["Kordo"]
    import Kordo
random.seed(5)
with contextlib.redirect_stdout(io.StringIO()):
    answer = Kordo.Kordo_Percentage(1, 100, 10, 50)
print(json.dumps([[w.category.__name__, str(w.message)] for w in caught] + [repr(answer)]))
"""


@pytest.mark.parametrize("chosen, warned", [
    ("", []),
    ("public", []),
    ("native", [["RuntimeWarning", "KORDO_NATIVE='native' is none of 'objects', 'doubles', 'public': "
                 "the native path chooses itself"]]),
])
def test_an_unknown_native_choice_warns_once_and_changes_nothing(chosen, warned):
    runs = {}
    for value in ("", chosen):
        done = subprocess.run([sys.executable, "-c", WARNINGS_RUNNER], capture_output=True, text=True,
                              timeout=600, env={**os.environ, "KORDO_NATIVE": value})
        assert done.returncode == 0, done.stderr
        runs[value] = json.loads(done.stdout)
    *warnings, answer = runs[chosen]
    assert warnings == warned
    assert answer == runs[""][-1]


# Under -W error: imports Kordo three times, then with the warnings shown, twice more, printing each
# import's outcome and the warnings those two gave.
ERRORS_RUNNER = STAND_IN + """
import json, warnings
outcomes = []
for _ in range(3):
    try:
        import Kordo
        outcomes.append("imported")
    except RuntimeWarning as error:
        outcomes.append(str(error))
    sys.modules.pop("Kordo", None)
with warnings.catch_warnings(record=True) as caught:
    warnings.simplefilter("always")
    import Kordo
    del sys.modules["Kordo"]
    import Kordo
print(json.dumps(outcomes + [[str(w.message) for w in caught]]))
"""


def test_an_unknown_native_choice_under_warnings_as_errors_fails_every_import():
    done = subprocess.run([sys.executable, "-W", "error", "-c", ERRORS_RUNNER], capture_output=True, text=True,
                          timeout=600, env={**os.environ, "KORDO_NATIVE": "native"})
    assert done.returncode == 0, done.stderr
    warning = "KORDO_NATIVE='native' is none of 'objects', 'doubles', 'public': the native path chooses itself"
    assert json.loads(done.stdout) == [warning, warning, warning, [warning]]
