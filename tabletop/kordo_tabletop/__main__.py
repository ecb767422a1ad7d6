import signal
import sys

from .stops import cause, on_sigterm, status

try:
    signal.signal(signal.SIGTERM, on_sigterm)
    # Every module the program needs is imported here, where a Ctrl+C gets its one line too.
    from .cli import main
except KeyboardInterrupt as stop:
    try:
        print(f"python -m {__package__}: error: stopped by {cause(stop)}", file=sys.stderr, flush=True)
    except (OSError, UnicodeError):
        pass
    sys.exit(status(stop))

sys.exit(main())
