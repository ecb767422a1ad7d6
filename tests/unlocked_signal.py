"""A signal delivered to the main thread as soon as a call there lets the interpreter's lock go."""

import signal
import sys
import threading


def signalled_once_unlocked(call, signum=signal.SIGINT):
    """`call()` in the main thread, sent `signum` by another thread once the call has released the
    lock: that thread runs only when it has the lock, and the main thread, whose switch interval
    is made longer than any test, gives it up only in a blocking call or where the call lets it go."""
    go = threading.Event()

    def send():
        go.wait()
        signal.pthread_kill(threading.main_thread().ident, signum)

    sender = threading.Thread(target=send)
    interval = sys.getswitchinterval()
    sys.setswitchinterval(1e6)
    try:
        sender.start()
        go.set()
        return call()
    finally:
        sys.setswitchinterval(interval)
        sender.join()
