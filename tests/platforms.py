"""What some tests need of the system, and the reason each skips where it is missing: Windows' own,
or wine's, which runs Windows programs for the tests on Linux."""

import importlib.util
import os
import signal
import stat
import sys
import tempfile
from pathlib import Path

import pytest

WINDOWS = sys.platform == "win32"


def _links() -> str | None:
    """Why no symbolic link can be made here, or None where one can."""
    with tempfile.TemporaryDirectory() as folder:
        link = Path(folder, "link")
        try:
            link.symlink_to("target")
        except OSError:
            return "Windows makes symbolic links only in developer mode or for an administrator"
        if not link.is_symlink():
            return "wine's os.symlink reports success and makes no link"
    return None


def _refused_writes() -> str | None:
    """Why a read-only file can be written all the same on Windows, or None where it is refused. (On POSIX
    the tests that need it take root's power to write past permission bits away themselves.)"""
    if not WINDOWS:
        return None
    with tempfile.TemporaryDirectory() as folder:
        path = Path(folder, "read-only")
        path.write_bytes(b"")
        path.chmod(stat.S_IREAD)
        try:
            with open(path, "ab"):
                pass
        except PermissionError:
            return None
        finally:
            path.chmod(stat.S_IREAD | stat.S_IWRITE)
    return "wine runs as root, so a read-only file does not refuse a write"


def _endless_device() -> str | None:
    """A device that reads without end, or None. Windows has none by a path of its own; wine shows
    Linux's root as the drive Z:."""
    for path in ("Z:\\dev\\zero",) if WINDOWS else ("/dev/zero",):
        if os.path.exists(path):
            return path
    return None


def _long_paths() -> str | None:
    """Why a path longer than Windows' old 260 characters cannot be used here, or None where it can."""
    if not WINDOWS:
        return None
    with tempfile.TemporaryDirectory() as folder:
        deep = Path(folder, *["d" * 60] * 5)
        try:
            deep.mkdir(parents=True)
        except OSError:
            return "Windows takes no path longer than 260 characters unless long paths are enabled"
        try:
            deep.resolve()
        except OSError:
            return "wine resolves no path longer than 260 characters"
    return None


def _untyped_numpy() -> str | None:
    """Why a type checker finds numpy's masked arrays untyped here, or None. Read from numpy's stubs, without
    importing numpy."""
    found = importlib.util.find_spec("numpy")
    if found is None or not found.submodule_search_locations:
        return None
    stub = Path(found.submodule_search_locations[0], "ma", "core.pyi")
    if stub.is_file() and "def masked_invalid(a, copy=...)" in stub.read_text(encoding="utf-8"):
        # Later numpy wheels call functions that wine lacks.
        return "wine runs numpy 2.1 at most, whose masked arrays have no types"
    return None


# Windows' reasons for skips whose tests give their own where a POSIX machine lacks the same.
NO_OWNERS = None if hasattr(os, "chown") else "Windows has no POSIX owners"
NO_XATTRS = None if hasattr(os, "listxattr") else "Windows has no extended attributes"
NO_MOUNTS = "Windows mounts no file over another" if WINDOWS else None
NO_X_SERVER = "Windows has no X server" if WINDOWS else None
NO_TESTCAPI = "the embeddable Windows CPython ships no _testcapi" if WINDOWS else None

NO_LINKS = _links()
UNTYPED_NUMPY = _untyped_numpy()
LONG_PATHS = _long_paths()
ENDLESS_DEVICE = _endless_device()
WRITES_PAST_READ_ONLY = _refused_writes()

# The system's words where a name is taken already, and where a file stands in a folder's place.
EXISTS = "[^:]*already exists" if WINDOWS else "File exists"
NOT_A_FOLDER = "[^:]*already exists" if WINDOWS else "Not a directory"
# Reading a folder as a file.
IS_A_FOLDER = "Permission denied" if WINDOWS else "Is a directory"

needs_links = pytest.mark.skipif(NO_LINKS is not None, reason=NO_LINKS or "")
needs_fifos = pytest.mark.skipif(not hasattr(os, "mkfifo"), reason="Windows has no FIFOs")
needs_permission_bits = pytest.mark.skipif(WINDOWS, reason="Windows keeps no POSIX permission bits, only a "
                                                          "read-only flag")
needs_refused_writes = pytest.mark.skipif(WRITES_PAST_READ_ONLY is not None, reason=WRITES_PAST_READ_ONLY or "")
needs_device_nodes = pytest.mark.skipif(not hasattr(os, "mknod"), reason="Windows has no device nodes")
needs_long_paths = pytest.mark.skipif(LONG_PATHS is not None, reason=LONG_PATHS or "")
needs_release_build = pytest.mark.skipif(WINDOWS, reason="the release build runs on Linux")
needs_typed_numpy = pytest.mark.skipif(UNTYPED_NUMPY is not None, reason=UNTYPED_NUMPY or "")
needs_endless_device = pytest.mark.skipif(ENDLESS_DEVICE is None, reason="Windows has no device that reads "
                                                                          "without end")
needs_xattr_calls = pytest.mark.skipif(NO_XATTRS is not None, reason=NO_XATTRS or "")
needs_alarm = pytest.mark.skipif(not hasattr(signal, "setitimer"), reason="Windows has no SIGALRM")
needs_pseudo_terminals = pytest.mark.skipif(not hasattr(os, "openpty"), reason="Windows has no pseudo-terminals")
needs_proc = pytest.mark.skipif(not sys.platform.startswith("linux"), reason="Windows has no /proc")
needs_signals_to_threads = pytest.mark.skipif(not hasattr(signal, "pthread_kill"),
                                              reason="Windows sends no signal to a thread")
# os.kill with any signal but the console's two events ends the process on Windows, here the test runner.
needs_signals_to_self = pytest.mark.skipif(WINDOWS, reason="on Windows a signal sent to one's own process ends it")
