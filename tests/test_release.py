"""What a host developer installs: the host's distribution holds the modules and their stub
packages and nothing else, type checkers find the stubs, and the stubs agree with the modules."""

import importlib.metadata
import os
import re
import subprocess
import sys
import sysconfig
import textwrap
from pathlib import Path

import pytest

import kordo_tabletop
from kordo_tabletop.stand_ins import STAND_IN
from platforms import needs_release_build, needs_typed_numpy

# The import edits nothing: Add_strategy_Kordo looks in an empty bundle folder.
STUBTEST = STAND_IN + """
import tempfile
sys._MEIPASS = tempfile.mkdtemp()
from mypy.stubtest import main
sys.exit(main())
"""

HOST = """
import random

import Add_strategy_Kordo
import Kordo

Kordo.random = random
Kordo.test = 1
percentage: float = Kordo.Kordo_Percentage(1, 100, 10, 50)
answer = Kordo.Kordo_Simulator(base_unit=1, initial_balance=100, goal=10, max_loss=50)
if answer == "yes":
    print(Kordo.pick([[1, 2], [3]], 1), Kordo.level_amount(2))
print(Add_strategy_Kordo.file_path_html.upper())
"""

# The host in Python on the stand-in table, as docs/host-guide.md shows it.
TABLE_HOST = """
from kordo_tabletop import Desk, Graphs, Outbox, Records, Table, hosted

table = Table(100, seed=8)
desk = Desk(table, Records("out/records.sqlite3"), Outbox("out/outbox"))
with hosted(desk.module(), Graphs("out/balance.png").module(), table.clock) as Kordo:
    Kordo.Kordo_Strategy("Tabletop Casino", "Table 1", "EUR", 0.1, 100, 10, 50, 1,
                         "player@example.org", "1", True)
balance: int = table.balance
print(balance, desk.saved_sessions[-1], desk.mail[-1].name, Records("out/records.sqlite3").session(1))
"""


MODULES = ("Kordo", "Add_strategy_Kordo", "kordo_odds")


def test_the_host_distribution_holds_the_modules_and_their_stubs_only():
    files = [str(f) for f in importlib.metadata.files("kordo") if ".dist-info" not in str(f)]
    # built for the interpreter that runs the tests
    patterns = [module + re.escape(sysconfig.get_config_var("EXT_SUFFIX")) for module in MODULES]
    patterns += [rf"{module}-stubs/__init__\.pyi" for module in MODULES]
    assert [sum(bool(re.fullmatch(pattern, file)) for file in files) for pattern in patterns] == [1] * len(patterns)
    assert len(files) == len(patterns), files


def test_one_version_for_the_host_and_the_table():
    version = importlib.metadata.version("kordo")
    assert re.fullmatch(r"\d+\.\d+\.\d+", version)
    assert importlib.metadata.version("kordo-tabletop") == version
    assert f"kordo=={version}" in importlib.metadata.requires("kordo-tabletop")


@pytest.mark.parametrize("module", MODULES)
def test_the_stubs_agree_with_the_modules(module):
    done = subprocess.run([sys.executable, "-c", STUBTEST, module], capture_output=True, text=True, timeout=300)
    assert done.returncode == 0, done.stdout + done.stderr


@pytest.mark.parametrize("script, errors", [
    (HOST, []),
    (HOST + "Kordo.Kordo_Simulator(1, 100)\nKordo.random = 3\n",
     ['Missing positional arguments "goal", "max_loss" in call to "Kordo_Simulator"',
      'Incompatible types in assignment (expression has type "int", variable has type "_Random")']),
])
def test_a_type_checker_finds_the_stubs_of_the_installed_modules(tmp_path, script, errors):
    assert strict_errors(tmp_path, script) == errors


@pytest.mark.parametrize("script, errors", [
    (TABLE_HOST, []),
    (TABLE_HOST + "from kordo_tabletop import Tabel\nhosted(desk.module(), Graphs().module(), 0.5)\n"
                  "Desk(table, Outbox('out/outbox'))\n",
     ['Module "kordo_tabletop" has no attribute "Tabel"; maybe "Table"?',
      'Argument 3 to "hosted" has incompatible type "float"; expected "Clock"',
      'Argument 2 to "Desk" has incompatible type "Outbox"; expected "Records | None"']),
    # Every name the package exports, as a checker sees it.
    (f"from kordo_tabletop import {', '.join(kordo_tabletop.__all__)}\n", []),
    # The installed package itself, as a checker that follows its py.typed marker reads it.
    pytest.param(None, [], marks=needs_typed_numpy),
])
def test_a_type_checker_reads_the_installed_table_as_typed(tmp_path, script, errors):
    assert strict_errors(tmp_path, script) == errors


def strict_errors(tmp_path, script) -> list[str]:
    """What mypy --strict finds in a host script in an empty folder, or in the installed kordo_tabletop
    where `script` is None."""
    if script is None:
        target = ["-p", "kordo_tabletop"]
    else:
        (tmp_path / "host.py").write_text(textwrap.dedent(script))
        target = ["host.py"]
    done = subprocess.run([sys.executable, "-m", "mypy", "--strict", "--cache-dir", str(tmp_path / "cache"), *target],
                          cwd=tmp_path, capture_output=True, text=True, timeout=300)
    found = [line.split(": error: ")[1].rsplit("  [", 1)[0] for line in done.stdout.splitlines() if ": error: " in line]
    assert found or done.returncode == 0, done.stdout + done.stderr
    return found


ROOT = Path(__file__).resolve().parents[1]
# Answers as CPython 3.11 does to the Makefile's two questions: whether it fits, and what it is.
PYTHON_3_11 = """#!/bin/sh
case "$2" in *sys.exit*) exit 1;; *) echo "cpython 3.11";; esac
"""


# What a nested make keeps of the tests' environment: nothing of an outer make (MAKEFLAGS carries
# its command line's variables, which would stand over the case's) nor of what it exports.
MAKE_ENVIRONMENT = ("PATH", "HOME", "TMPDIR", "LANG", "LC_ALL", "LC_CTYPE", "PYENV_ROOT")


def clean_make_environment():
    return {name: value for name, value in os.environ.items() if name in MAKE_ENVIRONMENT}


@pytest.fixture(params=["alone", "under make"])
def outer(request, monkeypatch):
    """The tests' environment, alone or as `make test PYTHON=<this interpreter>` leaves it."""
    if request.param == "under make":
        for name, value in {"MAKEFLAGS": f"s -- PYTHON={sys.executable}", "MFLAGS": "-s", "MAKELEVEL": "1",
                            "MAKEOVERRIDES": "${-*-command-variables-*-}", "PYTHON": sys.executable,
                            "PYTHON_VERSION": "%d.%d" % sys.version_info[:2]}.items():
            monkeypatch.setenv(name, value)


@needs_release_build
@pytest.mark.skipif(not (ROOT / "Makefile").exists(), reason="the tests run away from the sources")
@pytest.mark.parametrize("given, refusal", [
    ({"PYTHON": "{fake}"}, "PYTHON={fake} is cpython 3.11: the modules are built for CPython 3.12 or 3.13"),
    ({"PYTHON": "{tmp}/nowhere"}, "PYTHON={tmp}/nowhere: no such interpreter"),
    ({"PYTHON_VERSION": "3.11"}, "PYTHON_VERSION=3.11: the modules are built for CPython 3.12 or 3.13"),
])
def test_the_makefile_names_the_interpreter_it_refuses_and_why(tmp_path, outer, given, refusal):
    fake = tmp_path / "python3.11"
    fake.write_text(PYTHON_3_11)
    fake.chmod(0o755)
    names = {"fake": fake, "tmp": tmp_path}
    variables = [f"{name}={value.format(**names)}" for name, value in given.items()]
    done = subprocess.run(["make", "-s", "-C", str(ROOT), "install", f"VENV={tmp_path}/venv", *variables],
                          capture_output=True, text=True, env=clean_make_environment())
    assert done.returncode != 0
    assert refusal.format(**names) in done.stderr
    assert not (tmp_path / "venv").exists()
