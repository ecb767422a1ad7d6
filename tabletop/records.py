"""Where the host keeps what a session hands it: an SQLite file and an outbox of mail files."""

import sqlite3
from contextlib import closing, contextmanager
from datetime import datetime
from email.message import EmailMessage
from email.utils import formatdate, make_msgid
from pathlib import Path

# STRICT tables with ANY columns give back what was stored: an int stays an int, 110.0 stays a float.
_SCHEMA = """
CREATE TABLE IF NOT EXISTS saved_list (
    id INTEGER PRIMARY KEY,
    saved_at TEXT NOT NULL
) STRICT;
CREATE TABLE IF NOT EXISTS saved_item (
    list_id INTEGER NOT NULL REFERENCES saved_list (id),
    position INTEGER NOT NULL,
    value ANY,
    PRIMARY KEY (list_id, position)
) STRICT;
CREATE TABLE IF NOT EXISTS session (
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
) STRICT;
"""

SESSION_COLUMNS = ("date", "casino", "strategy", "base_unit", "initial_balance", "goal", "balance",
                   "result", "total_time")


class Records:
    """The session database. Each call opens the file, writes, commits and closes it."""

    def __init__(self, path):
        self.path = Path(path)
        self.path.parent.mkdir(parents=True, exist_ok=True)
        with self._connect() as db:
            db.executescript(_SCHEMA)

    @contextmanager
    def _connect(self):
        # The connection's own context commits, or rolls back on an error; closing() closes the file.
        with closing(sqlite3.connect(self.path)) as db, db:
            yield db

    def save_list(self, values) -> int:
        items = list(values)
        with self._connect() as db:
            list_id = db.execute("INSERT INTO saved_list (saved_at) VALUES (?)",
                                 (datetime.now().isoformat(timespec="seconds"),)).lastrowid
            db.executemany("INSERT INTO saved_item (list_id, position, value) VALUES (?, ?, ?)",
                           [(list_id, position, value) for position, value in enumerate(items)])
        return list_id

    def save_session(self, record) -> int:
        items = list(record)
        if len(items) != len(SESSION_COLUMNS):
            raise ValueError(f"a session record has {len(SESSION_COLUMNS)} items, not {len(items)}")
        with self._connect() as db:
            return db.execute(f"INSERT INTO session ({', '.join(SESSION_COLUMNS)}) "
                              f"VALUES ({', '.join('?' * len(items))})", items).lastrowid

    def saved_list(self, list_id: int) -> list:
        with self._connect() as db:
            rows = db.execute("SELECT value FROM saved_item WHERE list_id = ? ORDER BY position", (list_id,))
            return [value for (value,) in rows]

    def session(self, session_id: int) -> dict:
        with self._connect() as db:
            row = db.execute(f"SELECT {', '.join(SESSION_COLUMNS)} FROM session WHERE id = ?",
                             (session_id,)).fetchone()
        if row is None:
            raise KeyError(f"no session {session_id} in {self.path}")
        return dict(zip(SESSION_COLUMNS, row))


class Outbox:
    """Mail is written into a folder as standard message files; nothing goes over a network."""

    def __init__(self, folder):
        self.folder = Path(folder)

    def post(self, message: EmailMessage) -> Path:
        self.folder.mkdir(parents=True, exist_ok=True)
        message["Date"] = formatdate(localtime=True)
        message["Message-ID"] = make_msgid(domain="tabletop.invalid")
        # Numbered names, never made from what the message says; "x" never overwrites.
        number = len(list(self.folder.glob("*.eml"))) + 1
        while True:
            path = self.folder / f"{number:04d}.eml"
            try:
                with open(path, "xb") as file:
                    file.write(message.as_bytes())
                return path
            except FileExistsError:
                number += 1
