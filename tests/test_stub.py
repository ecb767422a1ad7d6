"""The type stub that host developers' editors read agrees with the module."""

import os
import pathlib
import subprocess
import sys

from stand_ins import STAND_IN

STUBS = pathlib.Path(__file__).parents[1] / "strategy"

STUBTEST = STAND_IN + """
from mypy.stubtest import main
sys.exit(main())
"""


def test_stub_matches_the_module():
    done = subprocess.run(
        [sys.executable, "-c", STUBTEST, "Kordo"],
        env={**os.environ, "MYPYPATH": str(STUBS)},
        capture_output=True,
        text=True,
        timeout=300,
    )
    assert done.returncode == 0, done.stdout + done.stderr
