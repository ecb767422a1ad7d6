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

__all__ = ["Export", "Outbox", "Records", "RecordsError"]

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
    # What the record leaves out, kept beside it for the sessions saved since it was added: an older database
    # gets it (empty) at its next save, and its older sessions have no row here.
    """CREATE TABLE IF NOT EXISTS session_detail (
        session_id INTEGER PRIMARY KEY REFERENCES session (id),
        started TEXT,
        ended TEXT,
        table_name ANY,
        currency ANY,
        max_loss ANY,
        seed ANY,
        spins_list INTEGER REFERENCES saved_list (id),
        balances_list INTEGER REFERENCES saved_list (id)
    ) STRICT""",
    # What the table carried on each spin of a session, the first spin at position 0.
    """CREATE TABLE IF NOT EXISTS session_stake (
        session_id INTEGER NOT NULL REFERENCES session (id),
        position INTEGER NOT NULL,
        stake ANY,
        PRIMARY KEY (session_id, position)
    ) STRICT""",
)

SESSION_COLUMNS = ("date", "casino", "strategy", "base_unit", "initial_balance", "goal", "balance",
                   "result", "total_time")
DETAIL_COLUMNS = ("started", "ended", "table_name", "currency", "max_loss", "seed", "spins_list", "balances_list")
# The detail's facts, then the saved lists of its curve.
_FACTS = DETAIL_COLUMNS[:6]
_TABLES = {"saved_list": ("id", "saved_at"), "saved_item": ("list_id", "position", "value"),
           "session": ("id", *SESSION_COLUMNS), "session_detail": ("session_id", *DETAIL_COLUMNS),
           "session_stake": ("session_id", "position", "stake")}

# Another writer usually finishes within this; only a longer wait is worth a word.
QUIET_WAIT = 1.0
LOCK_WAIT = 10.0


class RecordsError(Exception):
    """The session database cannot be used. `kind` is "locked", "foreign" (not a session
    database), "storage" (the file or its folder refuses), "missing" (there is no database to read)
    or "absent" (it holds no such session, or not what was asked of it)."""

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

    def save_detail(self, session_id: int, detail: dict[str, object], stakes: Iterable[object]) -> None:
        """What the host knows of session `session_id` beyond its record: DETAIL_COLUMNS (None where unknown),
        and the stake of each of its spins."""
        values = [detail.get(column) for column in DETAIL_COLUMNS]
        self._db.execute(f"INSERT INTO session_detail (session_id, {', '.join(DETAIL_COLUMNS)}) "
                         f"VALUES (?, {', '.join('?' * len(values))})", [session_id, *values])
        self._db.executemany("INSERT INTO session_stake (session_id, position, stake) VALUES (?, ?, ?)",
                             [(session_id, position, stake) for position, stake in enumerate(stakes)])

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
    them back; a read-only look would refuse the file until then. Only the export (`exported`) looks
    read-only, so that it never takes a lock that a save would wait on. (Write-ahead logging would let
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

    def exported(self, session_id: int | None = None) -> "Export":
        """Every session of the database, oldest first, and the curve of `session_id` where one is given: read
        in one look that opens the file read-only and takes no write lock, so a save waits on none of it.

        A file that a killed save left its journal beside is refused ("storage"), as a read-only look cannot
        roll it back; the next save does."""
        if not self.path.exists() and not self.path.is_symlink():
            raise RecordsError(f"no session database {self.path}", "missing")
        with self._connection(mode="ro") as db:
            db.execute("BEGIN")
            try:
                self._check_tables(db)
                tables = {name for (name,) in db.execute("SELECT name FROM sqlite_master WHERE type = 'table'")}
                export = Export(_sessions(db, tables))
                if session_id is not None:
                    export.curve = _curve(db, tables, session_id, self.path)
            finally:
                db.execute("COMMIT")
        return export

    @contextmanager
    def _connection(self, create: bool = False, mode: str | None = None) -> Iterator[sqlite3.Connection]:
        # SQLite would open a FIFO and wait on it for good, and takes a folder for a broken disk. Through a
        # link it would open, or make, the database wherever the link leads.
        if self.path.is_symlink() or (self.path.exists() and not self.path.is_file()):
            raise RecordsError(f"{self.path} is {_kind(self.path)}, not a session database", "foreign")
        target = f"{self.path.resolve().as_uri()}?mode={mode or ('rwc' if create else 'rw')}"
        # A read waits only on a commit, which is quick, so it waits in silence.
        wait = self.lock_wait if mode == "ro" else min(QUIET_WAIT, self.lock_wait)
        try:
            # Autocommit: the transactions are the explicit BEGIN and COMMIT.
            with closing(sqlite3.connect(target, timeout=wait, isolation_level=None, uri=True)) as db:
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
        if getattr(error, "sqlite_errorname", "") == "SQLITE_READONLY_ROLLBACK":
            return RecordsError(f"{self.path} holds a save that was cut off, which only the next save rolls back",
                                "storage")
        if getattr(error, "sqlite_errorname", "") in ("SQLITE_NOTADB", "SQLITE_CORRUPT"):
            return RecordsError(f"{self.path} is not a session database ({error})", "foreign")
        return RecordsError(f"{self.path} cannot be used: {error}", "storage")


class Export:
    """What `Records.exported` read: `sessions`, each a dict of EXPORT_COLUMNS, and `curve`, the (spin, balance,
    stake) rows of the one session asked for (stake None where the table's stakes were not kept)."""

    def __init__(self, sessions: list[dict[str, Any]]) -> None:
        self.sessions = sessions
        self.curve: list[tuple[Any, Any, Any]] | None = None


# A session as exported: its id, its record, its detail, and the results read (the last x of its curve).
EXPORT_COLUMNS = ("session", *SESSION_COLUMNS, *_FACTS, "spins")


def _sessions(db: sqlite3.Connection, tables: set[str]) -> list[dict[str, Any]]:
    if "session" not in tables:
        return []
    record = ", ".join(f"s.{column}" for column in SESSION_COLUMNS)
    if "session_detail" not in tables:
        rows = db.execute(f"SELECT s.id, {record} FROM session s ORDER BY s.id")
        return [dict(zip(EXPORT_COLUMNS, (*row, *[None] * (len(_FACTS) + 1)))) for row in rows]
    detail = ", ".join(f"d.{column}" for column in _FACTS)
    # The highest position of the spins list holds the last point: the results read in the session.
    rows = db.execute(f"SELECT s.id, {record}, {detail}, (SELECT value FROM saved_item WHERE list_id = d.spins_list "
                      f"ORDER BY position DESC LIMIT 1) FROM session s LEFT JOIN session_detail d "
                      f"ON d.session_id = s.id ORDER BY s.id")
    return [dict(zip(EXPORT_COLUMNS, row)) for row in rows]


def _curve(db: sqlite3.Connection, tables: set[str], session_id: int, path: Path) -> list[tuple[Any, Any, Any]]:
    found = db.execute("SELECT 1 FROM session WHERE id = ?", (session_id,)).fetchone() if "session" in tables else None
    if found is None:
        raise RecordsError(f"no session {session_id} in {path}", "absent")
    lists = None
    if "session_detail" in tables:
        lists = db.execute("SELECT spins_list, balances_list FROM session_detail WHERE session_id = ?",
                           (session_id,)).fetchone()
    if lists is None or None in lists:
        raise RecordsError(f"session {session_id} in {path} was saved by an earlier table, which kept no note of "
                           f"which saved lists are its curve", "absent")

    def values(list_id: int) -> list[Any]:
        rows = db.execute("SELECT value FROM saved_item WHERE list_id = ? ORDER BY position", (list_id,))
        return [value for (value,) in rows]

    spins, balances = (values(list_id) for list_id in lists)
    stakes = [stake for (stake,) in db.execute("SELECT stake FROM session_stake WHERE session_id = ? ORDER BY position",
                                               (session_id,))] if "session_stake" in tables else []
    # Stake k is what spin k carried; the starting point has none.
    return [(spin, balance, stakes[spin - 1] if isinstance(spin, int) and 0 < spin <= len(stakes) else None)
            for spin, balance in zip(spins, balances)]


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
