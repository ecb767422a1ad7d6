"""Where the host keeps what a session hands it: an SQLite file and an outbox of mail files."""

import sqlite3
from collections.abc import Callable, Iterable, Iterator
from contextlib import closing, contextmanager
from datetime import datetime
from email.message import EmailMessage
from email.utils import formatdate, make_msgid
from pathlib import Path
from typing import Any, cast

from .files import Draft, NumberedFolder

# STRICT tables with ANY columns give back what was stored: an int stays an int, 110.0 stays a float.
_SCHEMA = (
    """CREATE TABLE IF NOT EXISTS saved_list (
        id INTEGER PRIMARY KEY,
        saved_at TEXT NOT NULL
    ) STRICT""",
    """CREATE TABLE IF NOT EXISTS saved_item (
        list_id INTEGER NOT NULL REFERENCES saved_list (id),
        position INTEGER NOT NULL,
        value ANY,
        PRIMARY KEY (list_id, position)
    ) STRICT""",
    """CREATE TABLE IF NOT EXISTS session (
        id INTEGER PRIMARY KEY,
        date TEXT,
        casino ANY,
        strategy TEXT,
        base_unit ANY,
        initial_balance ANY,
        goal ANY,
        balance ANY,
        result TEXT,
        total_time ANY
    ) STRICT""",
)

SESSION_COLUMNS = ("date", "casino", "strategy", "base_unit", "initial_balance", "goal", "balance",
                   "result", "total_time")
_TABLES = {"saved_list": ("id", "saved_at"), "saved_item": ("list_id", "position", "value"),
           "session": ("id", *SESSION_COLUMNS)}

# Another writer usually finishes within this; only a longer wait is worth a word.
QUIET_WAIT = 1.0
LOCK_WAIT = 10.0


class RecordsError(Exception):
    """The session database cannot be used. `kind` is "locked", "foreign" (not a session
    database) or "storage" (the file or its folder refuses)."""

    def __init__(self, message: str, kind: str) -> None:
        super().__init__(message)
        self.kind = kind


def session_row(record: Iterable[object]) -> list[object]:
    items = list(record)
    if len(items) != len(SESSION_COLUMNS):
        raise ValueError(f"a session record has {len(SESSION_COLUMNS)} items, not {len(items)}")
    return items


class Writer:
    """The saves of one transaction."""

    def __init__(self, db: sqlite3.Connection, commit: Callable[[], None]) -> None:
        self._db = db
        self.commit = commit

    def save_list(self, values: Iterable[object]) -> int:
        items = list(values)
        list_id = self._db.execute("INSERT INTO saved_list (saved_at) VALUES (?)",
                                   (datetime.now().isoformat(timespec="seconds"),)).lastrowid
        self._db.executemany("INSERT INTO saved_item (list_id, position, value) VALUES (?, ?, ?)",
                             [(list_id, position, value) for position, value in enumerate(items)])
        # An insert always gives its row's id.
        return cast(int, list_id)

    def save_session(self, record: Iterable[object], session_id: int | None = None) -> int:
        """The session's row, under `session_id` where one is given, else the next free one."""
        items = session_row(record)
        inserted = self._db.execute(f"INSERT INTO session (id, {', '.join(SESSION_COLUMNS)}) "
                                    f"VALUES (?, {', '.join('?' * len(items))})", [session_id, *items])
        return cast(int, inserted.lastrowid)

    def has_session(self, session_id: int) -> bool:
        return self._db.execute("SELECT 1 FROM session WHERE id = ?", (session_id,)).fetchone() is not None

    def next_session_id(self, *taken: Iterable[int]) -> int:
        """One past the highest session id, and past every number of `taken` (sets of numbers that files
        named after sessions use), so that no number is used twice, even after the database moved away."""
        highest: int
        (highest,) = self._db.execute("SELECT coalesce(max(id), 0) FROM session").fetchone()
        return max([highest, *(max(numbers, default=0) for numbers in taken)]) + 1


class Records:
    """The session database. What one transaction saves is committed whole or not at all.

    A lock that another program holds is waited for up to `lock_wait` seconds; past a short
    while, `on_wait(text)` hears of the wait.

    Every connection is read-write, a look as much as a save: a save that was killed leaves its
    changes in the file with the old pages in the journal beside it, and only a writer may roll
    them back; a read-only look would refuse the file until then. (Write-ahead logging would let
    readers in, but it changes the file for every other program that reads it, and leaves two
    more files beside it.)
    """

    def __init__(self, path: Path | str, *, lock_wait: float = LOCK_WAIT,
                 on_wait: Callable[[str], object] | None = None) -> None:
        self.path = Path(path)
        self.lock_wait = lock_wait
        self.on_wait = on_wait

    def check(self) -> None:
        """Refuse a file that is no session database, that SQLite cannot open or write, or that stays
        locked: open it as a save does, made (empty) where there is none."""
        with self.transaction():
            pass

    @contextmanager
    def transaction(self) -> Iterator[Writer]:
        """A Writer whose saves are committed together at `writer.commit()` or when the block ends, or
        rolled back."""
        try:
            self.path.parent.mkdir(parents=True, exist_ok=True)
        except OSError as error:
            raise RecordsError(f"cannot make the folder {self.path.parent}: {error.strerror}", "storage") from None
        with self._connection(create=True) as db:
            self._locking(db, "BEGIN IMMEDIATE")
            try:
                self._check_tables(db)
                for statement in _SCHEMA:
                    db.execute(statement)
                yield Writer(db, lambda: self._locking(db, "COMMIT"))
                if db.in_transaction:
                    self._locking(db, "COMMIT")
            except BaseException:
                if db.in_transaction:
                    db.execute("ROLLBACK")
                raise

    def saved_list(self, list_id: int) -> list[Any]:
        with self._connection() as db:
            rows = db.execute("SELECT value FROM saved_item WHERE list_id = ? ORDER BY position", (list_id,))
            return [value for (value,) in rows]

    def session(self, session_id: int) -> dict[str, Any]:
        with self._connection() as db:
            row = db.execute(f"SELECT {', '.join(SESSION_COLUMNS)} FROM session WHERE id = ?",
                             (session_id,)).fetchone()
        if row is None:
            raise KeyError(f"no session {session_id} in {self.path}")
        return dict(zip(SESSION_COLUMNS, row))

    @contextmanager
    def _connection(self, create: bool = False) -> Iterator[sqlite3.Connection]:
        # SQLite would open a FIFO and wait on it for good, and takes a folder for a broken disk. Through a
        # link it would open, or make, the database wherever the link leads.
        if self.path.is_symlink() or (self.path.exists() and not self.path.is_file()):
            raise RecordsError(f"{self.path} is {_kind(self.path)}, not a session database", "foreign")
        target = f"{self.path.resolve().as_uri()}?mode={'rwc' if create else 'rw'}"
        try:
            # Autocommit: the transactions are the explicit BEGIN and COMMIT.
            with closing(sqlite3.connect(target, timeout=min(QUIET_WAIT, self.lock_wait), isolation_level=None,
                                         uri=True)) as db:
                yield db
        except sqlite3.Error as error:
            raise self._failure(error) from error

    def _locking(self, db: sqlite3.Connection, statement: str) -> None:
        """Run a statement that takes a lock: a short wait in silence, then one that is said and bounded."""
        try:
            db.execute(statement)
            return
        except sqlite3.OperationalError as error:
            rest = self.lock_wait - QUIET_WAIT
            if not _busy(error) or rest <= 0:
                raise
        if self.on_wait is not None:
            self.on_wait(f"{self.path} is locked by another program; waiting up to {self.lock_wait:g} s")
        db.execute(f"PRAGMA busy_timeout = {round(rest * 1000)}")
        db.execute(statement)

    def _check_tables(self, db: sqlite3.Connection) -> None:
        for table, columns in _TABLES.items():
            found = tuple(row[1] for row in db.execute(f"PRAGMA table_info({table})"))
            if found and found != columns:
                raise RecordsError(f"{self.path} is not a session database: its table {table} has the columns "
                                   f"{', '.join(found)}", "foreign")

    def _failure(self, error: sqlite3.Error) -> RecordsError:
        if _busy(error):
            return RecordsError(f"{self.path} is locked by another program and stayed locked for "
                                f"{self.lock_wait:g} s", "locked")
        if getattr(error, "sqlite_errorname", "") in ("SQLITE_NOTADB", "SQLITE_CORRUPT"):
            return RecordsError(f"{self.path} is not a session database ({error})", "foreign")
        return RecordsError(f"{self.path} cannot be used: {error}", "storage")


def _kind(path: Path) -> str:
    if path.is_symlink():
        return "a link"
    return "a folder" if path.is_dir() else "a FIFO" if path.is_fifo() else "no regular file"


def _busy(error: sqlite3.Error) -> bool:
    return getattr(error, "sqlite_errorname", "") in ("SQLITE_BUSY", "SQLITE_LOCKED")


class Outbox:
    """Mail is written into a folder as standard message files; nothing goes over a network.

    Each file is named after its session's number: 0001.eml is session 1's report.
    """

    def __init__(self, folder: Path | str) -> None:
        self.folder = Path(folder)
        self.files = NumberedFolder(self.folder, "{:04d}.eml")

    def path(self, number: int) -> Path:
        return self.files.path(number)

    def numbers(self) -> set[int]:
        return self.files.numbers()

    def draft(self, message: EmailMessage, number: int) -> Draft:
        """The message as the draft of mail `number`, on the disk; `place()` puts it in the outbox."""
        self.folder.mkdir(parents=True, exist_ok=True)
        message["Date"] = formatdate(localtime=True)
        message["Message-ID"] = make_msgid(domain="tabletop.invalid")
        data = message.as_bytes()
        draft = Draft(self.folder, self.path(number).name)
        try:
            draft.file.write(data)
            draft.sync()
        except BaseException:
            draft.abandon()
            raise
        return draft

    def recover(self, committed: Callable[[int], bool]) -> None:
        """A killed writer's mail is put in place where `committed(number)` says its session was saved,
        and removed where not."""
        self.files.sweep(keep=committed)
