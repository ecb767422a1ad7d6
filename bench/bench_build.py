"""The benchmarks' own executables (KORDO_BENCH), built in one folder of their own with the CMake and Ninja
that the environment running the benchmark has."""

import os
import shutil
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
BUILD = ROOT / "build" / "kernel"


def tool(name):
    return shutil.which(name, path=os.pathsep.join([str(Path(sys.executable).parent), os.environ.get("PATH", "")]))


def built(target):
    """The path of the executable `target`, built (configured first, where the folder is new)."""
    configure = [tool("cmake"), "-S", str(ROOT), "-B", str(BUILD), "-DKORDO_BENCH=ON", "-DCMAKE_BUILD_TYPE=Release"]
    configure.append(f"-DPython_EXECUTABLE={sys.executable}")
    if tool("ninja"):
        configure += ["-G", "Ninja", f"-DCMAKE_MAKE_PROGRAM={tool('ninja')}"]
    if not (BUILD / "CMakeCache.txt").exists():
        subprocess.run(configure, check=True, stdout=subprocess.DEVNULL)
    build = [tool("cmake"), "--build", str(BUILD), "--target", target, "--config", "Release"]
    subprocess.run(build, check=True, stdout=subprocess.DEVNULL)
    executable = f"{target}.exe" if os.name == "nt" else target
    return next(path for path in (BUILD / executable, BUILD / "Release" / executable) if path.exists())
