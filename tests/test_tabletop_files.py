"""Files that appear whole or not at all, and the numbers that tie a session to its mail and its plot."""

import errno
import os
import sqlite3
from contextlib import closing
from pathlib import Path

import pytest

from kordo_tabletop import Desk, Outbox, Records, Table
from kordo_tabletop.desk import MailError, SaveError, check_storage
from kordo_tabletop.files import Draft, NumberedFolder, sweep

from platforms import needs_links
from test_tabletop_host import hand_over


def drafts(folder):
    return sorted(path.name for path in folder.glob(".*.tmp"))


def test_a_draft_appears_under_its_name_only_when_placed(tmp_path):
    with Draft(tmp_path, "plot.png") as draft:
        draft.file.write(b"half")
        assert list(tmp_path.iterdir()) == [draft.path] and draft.path.name.startswith(".plot.png.")
        draft.file.write(b" and the rest")
        assert draft.place() == tmp_path / "plot.png"
    assert [path.name for path in tmp_path.iterdir()] == ["plot.png"]
    assert (tmp_path / "plot.png").read_bytes() == b"half and the rest"


def a_file(path):
    path.write_text("an earlier plot")


def a_link_to_a_file(path):
    (path.parent / "target").write_text("someone's file")
    path.symlink_to("target")


def a_dangling_link(path):
    path.symlink_to("nowhere")


def listing(folder):
    """Each name in the folder, whether it is a link, and the bytes it leads to."""
    return {path.name: (path.is_symlink(), path.read_bytes() if path.exists() else None) for path in folder.iterdir()}


@pytest.mark.parametrize("planted", [a_file, pytest.param(a_link_to_a_file, marks=needs_links),
                                     pytest.param(a_dangling_link, marks=needs_links)])
def test_a_draft_never_goes_over_a_file_or_through_a_link(tmp_path, planted):
    final = tmp_path / "plot.png"
    planted(final)
    before = listing(tmp_path)
    with pytest.raises(FileExistsError), Draft(tmp_path, "plot.png") as draft:
        draft.file.write(b"new")
        draft.place()
    # The failed block took its draft with it.
    assert listing(tmp_path) == before


def refused(error):
    """os.link as a folder answers that takes no hard links, or whose disk fails."""
    def link(*args, **kwargs):
        raise error

    return link


@needs_links
def test_where_the_folder_takes_no_hard_links_a_draft_is_renamed_after_a_look(tmp_path, monkeypatch):
    monkeypatch.setattr(os, "link", refused(PermissionError(errno.EPERM, "Operation not permitted")))
    with Draft(tmp_path, "a.png") as draft:
        draft.file.write(b"a")
        draft.place()
    a_link_to_a_file(tmp_path / "b.png")
    with pytest.raises(FileExistsError), Draft(tmp_path, "b.png") as draft:
        draft.place()
    assert sorted(path.name for path in tmp_path.iterdir()) == ["a.png", "b.png", "target"]
    assert (tmp_path / "a.png").read_bytes() == b"a" and (tmp_path / "target").read_text() == "someone's file"


def dead_draft(folder, name, data=b"half"):
    """What a writer killed while it wrote leaves: a draft that nobody holds."""
    draft = Draft(folder, name)
    draft.file.write(data)
    draft.sync()
    draft.close()
    return draft.path


def test_a_sweep_removes_what_dead_writers_left_and_nothing_that_a_live_one_holds(tmp_path):
    dead = dead_draft(tmp_path, "session-0001.png")
    (tmp_path / "session-0002.png").write_bytes(b"a plot")
    (tmp_path / ".hidden").write_text("not a draft")
    with Draft(tmp_path, "session-0003.png") as live:
        sweep(tmp_path)
        assert not dead.exists() and live.path.exists()
        live.place()
    assert sorted(path.name for path in tmp_path.iterdir()) == [".hidden", "session-0002.png", "session-0003.png"]


def test_a_sweep_puts_in_place_what_it_is_told_to_keep_never_over_a_file(tmp_path):
    kept = dead_draft(tmp_path, "0001.eml", b"mail of a saved session")
    dead_draft(tmp_path, "0002.eml", b"mail of a session not saved")
    dead_draft(tmp_path, "0003.eml", b"second copy")
    (tmp_path / "0003.eml").write_bytes(b"the mail in place")
    NumberedFolder(tmp_path, "{:04d}.eml").sweep(keep=lambda number: number in (1, 3))
    assert not kept.exists() and drafts(tmp_path) == []
    assert {path.name: path.read_bytes() for path in tmp_path.iterdir()} == {
        "0001.eml": b"mail of a saved session", "0003.eml": b"the mail in place"}


@needs_links
def test_a_numbered_folder_counts_its_files_and_their_drafts(tmp_path):
    plots = NumberedFolder(tmp_path / "plots", "session-{:04d}.png")
    assert plots.numbers() == set()
    plots.folder.mkdir()
    for name in ("session-0002.png", "session-10000.png", "odds-0007.png", "session-x.png"):
        (plots.folder / name).write_bytes(b"")
    (plots.folder / "session-0004.png").symlink_to("elsewhere")
    dead_draft(plots.folder, "session-0009.png")
    assert plots.numbers() == {2, 4, 9, 10000}
    assert plots.path(3) == plots.folder / "session-0003.png"


@pytest.fixture
def folders(tmp_path):
    records, outbox = Records(tmp_path / "records.sqlite3"), Outbox(tmp_path / "outbox")
    plots = NumberedFolder(tmp_path / "plots", "session-{:04d}.png")
    return records, outbox, plots


def desk_on(folders):
    records, outbox, plots = folders
    return Desk(Table(100, seed=3), records, outbox, numbered=(plots,))


def test_a_session_takes_a_number_no_mail_or_plot_has_had(tmp_path, folders):
    records, outbox, plots = folders
    hand_over(desk_on(folders).module())
    hand_over(desk_on(folders).module())
    plots.folder.mkdir()
    (plots.folder / "session-0004.png").write_bytes(b"an old plot")
    # The database moved away, as the command line advises for a file it cannot use.
    records.path.rename(tmp_path / "elsewhere.sqlite3")
    desk = desk_on(folders)
    hand_over(desk.module())
    assert desk.saved_sessions == [5] and [path.name for path in desk.mail] == ["0005.eml"]
    assert sorted(outbox.numbers()) == [1, 2, 5]


def test_a_mail_that_cannot_be_put_in_place_after_the_commit_is_put_there_by_the_next_save(folders, monkeypatch):
    records, outbox, _ = folders
    desk = desk_on(folders)
    with monkeypatch.context() as patched:
        patched.setattr(os, "link", refused(OSError(errno.EIO, "I/O error")))
        with pytest.raises(MailError, match=r"its mail .*0001.eml could not be put in place \(I/O error\)"):
            hand_over(desk.module())
    # Saved all the same, with the mail waiting as a draft.
    assert desk.saved_sessions == [1] and records.session(1)["result"] == "Won"
    assert [path.name for path in outbox.folder.iterdir()][0].startswith(".0001.eml.")
    check_storage(records, outbox)
    assert [path.name for path in outbox.folder.iterdir()] == ["0001.eml"]


def test_a_save_whose_commit_fails_leaves_no_session_and_no_mail(folders, monkeypatch):
    records, outbox, _ = folders
    locking = Records._locking

    def failing_commit(self, db, statement):
        if statement == "COMMIT":
            raise sqlite3.OperationalError("disk I/O error")
        locking(self, db, statement)

    monkeypatch.setattr(Records, "_locking", failing_commit)
    refusal = r"not saved, and the records are as they were: .* cannot be used: disk I/O error"
    with pytest.raises(SaveError, match=refusal):
        hand_over(desk_on(folders).module())
    monkeypatch.undo()
    # Neither the mail nor its draft waits in the outbox for a session that is not there.
    assert list(outbox.folder.iterdir()) == []
    with closing(sqlite3.connect(records.path)) as db:
        assert db.execute("SELECT name FROM sqlite_master").fetchall() == []


def test_the_check_rolls_back_what_a_killed_save_left_in_the_journal(tmp_path, folders):
    records, outbox, _ = folders
    hand_over(desk_on(folders).module())
    saved = records.path.read_bytes()
    # A save killed with part of its change in the file and the old pages in the journal beside it.
    with closing(sqlite3.connect(records.path, isolation_level=None)) as db:
        db.execute("PRAGMA cache_size = 5")
        db.execute("BEGIN IMMEDIATE")
        db.executemany("INSERT INTO saved_item VALUES (?, ?, ?)", [(99, n, n) for n in range(20_000)])
        killed = records.path.read_bytes(), Path(f"{records.path}-journal").read_bytes()
        db.execute("ROLLBACK")
    assert killed[0] != saved
    records.path.write_bytes(killed[0])
    Path(f"{records.path}-journal").write_bytes(killed[1])
    records.check()
    assert not Path(f"{records.path}-journal").exists() and records.path.read_bytes() == saved
    assert records.session(1)["result"] == "Won"
