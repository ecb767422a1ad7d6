"""The console script `kordo-tabletop`, as pip puts it beside the interpreter: the same program as
`python -m kordo_tabletop`, under its own name."""

import importlib.metadata
import io
import os
import shutil
import subprocess
import sys
import sysconfig
import zipfile
from pathlib import Path

import pytest
from platforms import WINDOWS

VERSION = importlib.metadata.version("kordo-tabletop")


@pytest.fixture
def script():
    found = shutil.which("kordo-tabletop", path=sysconfig.get_path("scripts"))
    assert found is not None, f"no kordo-tabletop in {sysconfig.get_path('scripts')}"
    return found


def run(folder, command, *args, env=None):
    done = subprocess.run([*command, *args], cwd=folder, capture_output=True, text=True, timeout=240, env=env)
    return done.returncode, done.stdout, done.stderr


@pytest.mark.parametrize(("args", "answer"), [
    (["estimate", "--goal", "x"],
     (2, "", "kordo-tabletop estimate: error: argument --goal: not an amount in whole cents: 'x' (see --help)\n")),
    (["play", "--goal", "0"],
     (2, "", "kordo-tabletop play: error: a goal of 0 is reached before the first spin, so no session would be "
             "played: give a --goal above 0\n")),
    (["--version"], (0, f"kordo-tabletop {VERSION} (kordo {VERSION})\n", "")),
])
def test_the_script_names_itself_in_its_lines(tmp_path, script, args, answer):
    assert run(tmp_path, [script], *args) == answer


@pytest.mark.parametrize("args", [["estimate", "--seed", "3"], ["odds", "--base-unit", "1", "--goal", "10", "--json"]])
def test_the_script_answers_as_python_m_does(tmp_path, script, args):
    (tmp_path / "script").mkdir()
    (tmp_path / "module").mkdir()
    by_script = run(tmp_path / "script", [script], *args)
    assert by_script[0] == 0
    assert by_script == run(tmp_path / "module", [sys.executable, "-m", "kordo_tabletop"], *args)
    assert sorted(os.listdir(tmp_path / "script")) == sorted(os.listdir(tmp_path / "module"))


def shadowing(tmp_path, script, module):
    """The script and its environment where importing `module` sends the program Ctrl+C. The embeddable Windows
    CPython ignores PYTHONPATH: there the module goes into a copy of pip's launcher, whose archive comes first
    on the script's path."""
    shadow = "import signal\nsignal.raise_signal(signal.SIGINT)\n"
    if WINDOWS:
        with zipfile.ZipFile(script) as archive:
            # The launcher reads its interpreter from the line just before its archive.
            start = min(entry.header_offset for entry in archive.infolist())
            entries = [(entry.filename, archive.read(entry)) for entry in archive.infolist()]
        shadowed = io.BytesIO()
        with zipfile.ZipFile(shadowed, "w") as archive:
            for name, data in [*entries, (f"{module}.py", shadow)]:
                archive.writestr(name, data)
        copy = tmp_path / Path(script).name
        copy.write_bytes(Path(script).read_bytes()[:start] + shadowed.getvalue())
        return copy, None
    shadows = tmp_path / "shadows"
    shadows.mkdir()
    (shadows / f"{module}.py").write_text(shadow)
    return script, {**os.environ,
                    "PYTHONPATH": os.pathsep.join(filter(None, [str(shadows), os.environ.get("PYTHONPATH")]))}


@pytest.mark.parametrize("module", ["sqlite3", "kordo_odds"])
def test_ctrl_c_during_the_scripts_imports_is_one_line(tmp_path, script, module):
    shadowed, env = shadowing(tmp_path, script, module)
    assert run(tmp_path, [shadowed], "estimate", env=env) == (130, "", "kordo-tabletop: error: stopped by Ctrl+C\n")


# A wrapper as the installer writes one, stopped between its import of the program and its call.
WRAPPER = """
import signal
from kordo_tabletop.__main__ import script
signal.raise_signal(signal.{})
script()
"""


@pytest.mark.parametrize(("signal", "status", "name"), [("SIGINT", 130, "Ctrl+C"), ("SIGTERM", 143, "SIGTERM")])
def test_a_stop_in_the_wrapper_before_its_call_is_one_line(tmp_path, signal, status, name):
    assert run(tmp_path, [sys.executable, "-c", WRAPPER.format(signal)], "estimate") == (
        status, "", f"kordo-tabletop: error: stopped by {name}\n")
