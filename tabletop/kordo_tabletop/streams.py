"""The standard streams, which may fail: a full disk, a reader that closed the pipe, an encoding that
cannot print a line."""

import errno
import os
import sys
from typing import IO, Any


def silence(stream: IO[Any] | None) -> None:
    """What `stream` still holds, and whatever comes later, goes nowhere: the interpreter flushes the
    standard streams once more on its way out, and a second failure there would end it with status 120."""
    if stream is None:
        return
    try:
        descriptor = stream.fileno()
    except (AttributeError, OSError, ValueError):
        return
    devnull = os.open(os.devnull, os.O_WRONLY)
    try:
        os.dup2(devnull, descriptor)
    finally:
        os.close(devnull)


def reader_gone(stream: IO[Any] | None, error: Exception) -> bool:
    """Whether `error`, from writing `stream`, says that its reader closed it early. Windows' C runtime
    says EINVAL for it, as for much else: there the pipe itself tells, refusing even a write of nothing."""
    if isinstance(error, BrokenPipeError):
        return True
    if sys.platform != "win32" or stream is None or not isinstance(error, OSError) or error.errno != errno.EINVAL:
        return False
    import _winapi
    import msvcrt

    try:
        handle = msvcrt.get_osfhandle(stream.fileno())
        if _winapi.GetFileType(handle) == _winapi.FILE_TYPE_PIPE:
            _winapi.WriteFile(handle, b"")
    except BrokenPipeError:
        return True
    except (OSError, ValueError):
        pass
    return False


def tell(message: str) -> None:
    """One line on standard error; where that fails, nothing more goes there, and nothing is raised."""
    try:
        print(message, file=sys.stderr, flush=True)
    except (OSError, UnicodeError):
        silence(sys.stderr)
