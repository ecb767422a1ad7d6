import signal
import sys

from .stops import cause, ignore_from_now, on_sigterm, status, take_window_close

# typing.TYPE_CHECKING, without importing typing before the program can take a Ctrl+C.
TYPE_CHECKING = False
if TYPE_CHECKING:
    from typing import NoReturn


def stopped(stop: KeyboardInterrupt) -> "NoReturn":
    try:
        print(f"python -m {__package__}: error: stopped by {cause(stop)}", file=sys.stderr, flush=True)
    except (OSError, UnicodeError):
        pass
    sys.exit(status(stop))


try:
    signal.signal(signal.SIGTERM, on_sigterm)
    take_window_close()
    # Every module the program needs is imported here, where a Ctrl+C gets its one line too.
    from .cli import main
except KeyboardInterrupt as stop:
    stopped(stop)

done: int | None = None
try:
    done = main()
    # A signal from here on comes too late to stop anything: the status stands.
    ignore_from_now()
except KeyboardInterrupt as stop:
    if done is None:
        stopped(stop)
    ignore_from_now()
sys.exit(done)
