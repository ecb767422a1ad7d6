"""The module frame: import, namespace, argument refusals, traceback entries, name look-up."""

import importlib
import inspect
import pydoc
import subprocess
import sys
import textwrap
import traceback
import types

import pytest

from kordo_tabletop.stand_ins import STAND_IN
from platforms import NO_TESTCAPI


def run_python(code, stand_in=True):
    code = (STAND_IN if stand_in else "") + textwrap.dedent(code)
    done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=60)
    assert done.returncode == 0, done.stderr
    return done.stdout


def test_namespace_is_bound_in_order(Kordo):
    import datetime
    import itertools
    import random
    import time
    import tkinter
    import tkinter.simpledialog

    # In a fresh interpreter: a test that deletes a name and puts it back moves it to the end.
    names = run_python("""
        import Kordo
        print(*[n for n in vars(Kordo) if not n.startswith("__")])
        """).split()
    assert names[:9] == ["Gyrodesk", "time", "random", "Live_Graph", "tk", "datetime", "simpledialog", "chain", "test"]
    assert names[9:12] == ["pick", "level_amount", "level_bet_amount"]
    assert (Kordo.time, Kordo.random, Kordo.tk) == (time, random, tkinter)
    assert (Kordo.datetime, Kordo.simpledialog, Kordo.chain) == (datetime.datetime, tkinter.simpledialog,
                                                                 itertools.chain)
    assert Kordo.test == 0 and type(Kordo.test) is int
    assert Kordo.__doc__ is None


def test_published_functions_are_builtins_of_the_module(Kordo):
    for name in ("pick", "level_amount", "level_bet_amount"):
        function = getattr(Kordo, name)
        assert type(function).__name__ == "builtin_function_or_method"
        assert (function.__name__, function.__module__, function.__doc__) == (name, "Kordo", None)


ODDS_KEYWORDS = "*, rules='simulator', table_limit=None, solver='auto'"
SIGNATURES = {
    "Kordo": {
        "pick": "(corners, k)",
        "level_amount": "(level, /)",
        "level_bet_amount": "(level, /)",
        "Kordo_Strategy": "(casino, table, currency, base_unit, initial_balance, goal, max_loss, number, to_addr, "
                          "version, liveStats)",
        "Kordo_Simulator": "(base_unit, initial_balance, goal, max_loss)",
        "Kordo_Percentage": "(base_unit, initial_balance, goal, max_loss)",
        "Kordo_Optimal_Base_Unit": "(casino, table, currency, initial_balance, goal, max_loss)",
    },
    "Add_strategy_Kordo": {"add_code_after_line": "(file_path, code_to_add, target_line)"},
    "kordo_odds": {
        "exact": f"(base_unit, initial_balance, goal, max_loss, {ODDS_KEYWORDS}, start=None)",
        "final_balances": f"(base_unit, initial_balance, goal, max_loss, {ODDS_KEYWORDS}, start=None)",
        "best_base_unit": f"(candidates, initial_balance, goal, max_loss, {ODDS_KEYWORDS}, threads=None)",
        "grid": f"(base_unit, initial_balance, goals, max_losses, {ODDS_KEYWORDS}, threads=None)",
        "systems": "(base_unit, initial_balance, goal, max_loss)",
    },
}


@pytest.fixture
def published_module(request):
    name = request.param
    if name == "Kordo":
        return request.getfixturevalue("Kordo")
    if name == "Add_strategy_Kordo":
        return request.getfixturevalue("registration")
    return importlib.import_module(name)


@pytest.mark.parametrize("published_module", SIGNATURES, indirect=True)
def test_every_published_function_shows_its_parameters_and_only_the_library_has_docstrings(published_module):
    name = published_module.__name__
    functions = {n: f for n, f in vars(published_module).items() if isinstance(f, types.BuiltinFunctionType)}
    assert {n: str(inspect.signature(f)) for n, f in functions.items()} == SIGNATURES[name]
    for function_name, function in functions.items():
        # 3.13's help() puts a long signature's parameters on lines of their own
        shown = "".join(pydoc.render_doc(function, renderer=pydoc.plaintext).split())
        assert "".join(f"{function_name}{SIGNATURES[name][function_name]}".split()) in shown
        assert (function.__doc__ is None) == (name != "kordo_odds")


def test_second_import_hands_out_the_same_module_with_its_current_values():
    out = run_python("""
        import importlib, Kordo
        Kordo.test = 1
        again = importlib.import_module("Kordo")
        print(again is Kordo, again.test)
    """)
    assert out.split() == ["True", "1"]


def test_missing_host_module_fails_the_import_and_a_later_import_starts_afresh():
    out = run_python(
        """
        import sys, types, traceback
        sys.modules["Live_Graph"] = types.ModuleType("Live_Graph")
        try:
            import Kordo
        except ModuleNotFoundError as error:
            print(error.name, "Kordo" in sys.modules)
            print([entry.name for entry in traceback.extract_tb(error.__traceback__)][-1])
        sys.modules["Gyrodesk"] = types.ModuleType("Gyrodesk")
        import Kordo
        print(Kordo.Gyrodesk is sys.modules["Gyrodesk"], Kordo.test)
        """,
        stand_in=False,
    )
    assert out.splitlines() == ["Gyrodesk False", "init Kordo", "True 0"]


def test_missing_from_name_raises_cannot_import_name():
    out = run_python("""
        import itertools, random, time, datetime, tkinter.simpledialog  # they use chain themselves
        del itertools.chain
        try:
            import Kordo
        except ImportError as error:
            print(type(error).__name__, error)
    """)
    assert out.strip() == "ImportError cannot import name chain"


def test_missing_builtin_fails_the_import_with_name_error():
    out = run_python("""
        import builtins
        del builtins.max
        try:
            import Kordo
        except NameError as error:
            print(error)
    """)
    assert out.strip() == "name 'max' is not defined"


@pytest.mark.parametrize(
    "call, message",
    [
        ("pick([[1]], 1, 2)", "pick() takes exactly 2 positional arguments (3 given)"),
        ("pick()", "pick() takes exactly 2 positional arguments (0 given)"),
        ("pick(corners=[[1]])", "pick() takes exactly 2 positional arguments (1 given)"),
        ("pick(k=1)", "pick() takes exactly 2 positional arguments (0 given)"),
        ("pick([[1]], 1, 2, k=3)", "pick() takes exactly 2 positional arguments (3 given)"),
        ("pick([[1]], 1, k=2)", "pick() got multiple values for keyword argument 'k'"),
        ("pick([[1]], 1, x=2)", "pick() got an unexpected keyword argument 'x'"),
        ("pick([[1]], corners=[[1]], k=1)", "pick() got multiple values for keyword argument 'corners'"),
        ("pick([[1]], 1, **{1: 2})", "pick() keywords must be strings"),
        # a missing parameter is reported before a keyword that names none
        ("pick(corners=[[1]], x=2)", "pick() takes exactly 2 positional arguments (1 given)"),
        ("level_amount(level=2)", "Kordo.level_amount() takes no keyword arguments"),
        ("level_amount()", "Kordo.level_amount() takes exactly one argument (0 given)"),
        ("level_bet_amount(1, 2)", "Kordo.level_bet_amount() takes exactly one argument (2 given)"),
    ],
)
def test_argument_refusals(Kordo, call, message):
    with pytest.raises(TypeError) as caught:
        eval(call, vars(Kordo))
    assert str(caught.value) == message


def test_arguments_by_keyword_in_any_order(Kordo):
    assert Kordo.pick(k=1, corners=[[7, 8]]) == Kordo.pick([[7, 8]], k=1) == [7, 8]


def entries(error):
    return [(frame.name, frame.lineno) for frame in traceback.extract_tb(error.__traceback__)]


def test_a_failure_passes_unchanged_with_one_entry_at_its_statement(Kordo):
    class Odd(Exception):
        pass

    class Corners(list):
        def __len__(self):
            raise Odd("no length")

    with pytest.raises(Odd) as first:
        Kordo.pick(Corners(), 1)
    with pytest.raises(TypeError) as later:
        Kordo.pick([1], 1)  # fails at the flattening, a later statement
    (name, line_len), = [e for e in entries(first.value) if e[0].startswith("Kordo.")]
    (_, line_flat), = [e for e in entries(later.value) if e[0].startswith("Kordo.")]
    assert name == "Kordo.pick" and str(first.value) == "no length"
    assert line_len < line_flat
    with pytest.raises(TypeError) as refused:
        Kordo.pick()
    assert [e[0] for e in entries(refused.value)][-1] == "Kordo.pick"


def test_names_are_looked_up_at_every_use(Kordo, monkeypatch):
    seen = []

    class Chain:
        @staticmethod
        def from_iterable(entries):
            seen.append(list(entries))
            return iter("xy")

    monkeypatch.setattr(Kordo, "chain", Chain)
    assert Kordo.pick([[1], [2]], 1) == ["x", "y"] and seen == [[[1]]]
    monkeypatch.delattr(Kordo, "chain")
    with pytest.raises(NameError, match=r"^name 'chain' is not defined$"):
        Kordo.pick([[1]], 1)
    import builtins
    import itertools

    monkeypatch.setattr(builtins, "chain", itertools.chain, raising=False)
    assert Kordo.pick([[1]], 1) == [1]  # found among the built-ins


@pytest.mark.parametrize("module", ["Kordo", "Add_strategy_Kordo"])
def test_a_subinterpreter_cannot_import_the_modules_and_the_main_one_still_can(module, tmp_path):
    # The legacy kind of subinterpreter that embedding hosts make, which shares the main one's lock.
    pytest.importorskip("_testcapi", reason=NO_TESTCAPI)
    inside = STAND_IN + textwrap.dedent(f"""
        try:
            import {module}
        except ImportError as error:
            import traceback
            print(type(error).__name__, error, traceback.extract_tb(error.__traceback__)[-1].name)
    """)
    out = run_python(f"""
        import _testcapi
        _testcapi.run_in_subinterp({inside!r})
        sys._MEIPASS = {str(tmp_path)!r}
        import {module}
        print("main", {module}.__name__)
    """)
    assert out.splitlines() == [
        f"ImportError module {module} does not support loading in subinterpreters init {module}",
        *([f"An error occurred: [Errno 2] No such file or directory: {str(tmp_path / 'index.html')!r}"]
          if module == "Add_strategy_Kordo" else []),
        f"main {module}",
    ]
