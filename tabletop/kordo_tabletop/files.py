"""Files that appear whole or not at all.

A file is written under a temporary name in its folder (a draft), then linked under its own name,
never over a file that is there and never through a link planted at the name. A draft is locked
for as long as its writer holds it, so a sweep of the folder tells what a killed writer left from
what a live one is still writing: on POSIX by flock, on Windows by the open file itself, which no
one can remove or rename while its writer holds it.
"""

import errno
import os
import re
import secrets
import stat
import sys
from collections.abc import Callable
from pathlib import Path
from types import TracebackType

# .<final name>.<token>.tmp
_DRAFT = re.compile(r"\.(?P<name>.+)\.[0-9a-f]{16}\.tmp")
# What link() answers where the folder takes no hard links (FAT, some network shares).
_NO_LINKS = {errno.EPERM, errno.EOPNOTSUPP}
# ERROR_INVALID_FUNCTION, ERROR_NOT_SUPPORTED: Windows' answers for the same.
_NO_LINKS_WINDOWS = {1, 50}

if sys.platform == "win32":
    # Binary: the C runtime would otherwise turn each line feed into CR LF.
    _NEW = os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_BINARY | os.O_NOINHERIT

    def _hold(descriptor: int) -> bool:
        # No sweep can take a file that is open here.
        return True
else:
    import fcntl

    _NEW = os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_NOFOLLOW | os.O_CLOEXEC

    def _hold(descriptor: int) -> bool:
        """Whether the new draft, now locked, is still there: a sweep that took its name for a dead
        writer's holds the lock until it has removed it."""
        fcntl.flock(descriptor, fcntl.LOCK_EX)
        return os.fstat(descriptor).st_nlink > 0

    def _sweep_posix(folder: Path, names: list[str], keep: Callable[[str], bool]) -> None:
        swept = False
        for name in names:
            match = _DRAFT.fullmatch(name)
            if match is None:
                continue
            path = folder / name
            try:
                descriptor = os.open(path, os.O_RDONLY | os.O_NOFOLLOW | os.O_CLOEXEC)
            except OSError:
                # Placed or removed meanwhile, or not a file of ours.
                continue
            try:
                try:
                    fcntl.flock(descriptor, fcntl.LOCK_EX | fcntl.LOCK_NB)
                except BlockingIOError:
                    continue
                if not _still_named(descriptor, path):
                    continue
                if keep(match["name"]):
                    try:
                        _put(path, folder / match["name"])
                        swept = True
                        continue
                    except FileExistsError:
                        pass
                path.unlink()
                swept = True
            finally:
                os.close(descriptor)
        if swept:
            sync_folder(folder)


class Draft:
    """A new file `name` in `folder`, written under a temporary name until `place()`.

    `file` takes the bytes. Used as a context manager, the draft is removed when the block fails
    before it was placed, and its lock released when the block ends.
    """

    def __init__(self, folder: Path | str, name: str) -> None:
        self.folder = Path(folder)
        self.name = name
        self.placed: Path | None = None
        while True:
            self.path = self.folder / f".{name}.{secrets.token_hex(8)}.tmp"
            descriptor = os.open(self.path, _NEW, 0o644)
            try:
                if _hold(descriptor):
                    break
            except BaseException:
                os.close(descriptor)
                self.discard()
                raise
            os.close(descriptor)
        self.file = os.fdopen(descriptor, "wb")

    def __enter__(self) -> "Draft":
        return self

    def __exit__(self, kind: type[BaseException] | None, error: BaseException | None,
                 trace: TracebackType | None) -> None:
        if error is not None and self.placed is None:
            self.abandon()
        else:
            self.close()

    def sync(self) -> None:
        """The bytes and the draft's name on the disk, so that a power cut keeps them."""
        self.file.flush()
        os.fsync(self.file.fileno())
        sync_folder(self.folder)

    def place(self, path: Path | str | None = None) -> Path:
        """The draft under its own name, or under `path` in the same folder; FileExistsError where a file
        is there already."""
        final = self.folder / self.name if path is None else Path(path)
        self.sync()
        if sys.platform == "win32":
            _put_held(self, final)
        else:
            _put(self.path, final)
        sync_folder(self.folder)
        self.placed = final
        return final

    def discard(self) -> None:
        self.path.unlink(missing_ok=True)

    def abandon(self) -> None:
        """The draft removed and closed, in the order the system allows: Windows removes no open file."""
        if sys.platform == "win32":
            self.close()
            self.discard()
        else:
            self.discard()
            self.close()

    def close(self) -> None:
        self.file.close()


def _no_links(error: OSError) -> bool:
    return error.errno in _NO_LINKS or getattr(error, "winerror", None) in _NO_LINKS_WINDOWS


def _put(source: Path, final: Path) -> None:
    """`source` under the name `final`, never over a file there."""
    try:
        os.link(source, final, follow_symlinks=False)
    except OSError as error:
        if not _no_links(error):
            raise
        # No hard links here: a rename after a look, which only this folder's writers could race.
        if os.path.lexists(final):
            raise FileExistsError(errno.EEXIST, os.strerror(errno.EEXIST), str(final)) from None
        os.rename(source, final)
        return
    os.unlink(source)


def _put_held(draft: Draft, final: Path) -> None:
    """The held draft under the name `final`, on Windows: linked while still held, so that no sweep can
    take it before it is in place, then let go (Windows removes no file that is open)."""
    try:
        os.link(draft.path, final)
    except OSError as error:
        if not _no_links(error):
            raise
        # No hard links here: let go, then a rename, which Windows does only where no file has the name.
        # A sweep of this folder could take the draft in between.
        draft.close()
        os.rename(draft.path, final)
        return
    draft.close()
    # A sweep may have removed it meanwhile: it is in place already.
    draft.discard()


def _sweep_windows(folder: Path, names: list[str], keep: Callable[[str], bool]) -> None:
    """`sweep` on Windows, where a live writer's draft is open, and an open file is neither removed nor
    renamed: each try is its own test of whether a writer holds the draft."""
    for name in names:
        match = _DRAFT.fullmatch(name)
        if match is None:
            continue
        path = folder / name
        try:
            if not stat.S_ISREG(os.lstat(path).st_mode):
                continue
            if keep(match["name"]):
                try:
                    # Never over a file that has the name.
                    os.rename(path, folder / match["name"])
                    continue
                except FileExistsError:
                    pass
            path.unlink()
        except (FileNotFoundError, PermissionError):
            # Placed or removed meanwhile, or held by a live writer.
            continue


def sweep(folder: Path | str, keep: Callable[[str], bool] = lambda name: False) -> None:
    """Remove the drafts that killed writers left in `folder`; one whose own name `keep` accepts is put
    in place instead, where no file has that name yet. Drafts that live writers hold are left alone."""
    folder = Path(folder)
    try:
        names = os.listdir(folder)
    except FileNotFoundError:
        return
    if sys.platform == "win32":
        _sweep_windows(folder, names, keep)
    else:
        _sweep_posix(folder, names, keep)


def _still_named(descriptor: int, path: Path) -> bool:
    """Whether the locked file is still the one at `path`: its writer may have placed it and gone."""
    held = os.fstat(descriptor)
    try:
        now = os.stat(path, follow_symlinks=False)
    except FileNotFoundError:
        return False
    return held.st_nlink > 0 and (now.st_dev, now.st_ino) == (held.st_dev, held.st_ino)


def drafted_name(name: str) -> str | None:
    """The own name of a draft's file name, or None for a name that is no draft's."""
    match = _DRAFT.fullmatch(name)
    return None if match is None else match["name"]


def sync_folder(folder: Path | str) -> None:
    if sys.platform == "win32":
        # A folder cannot be opened there, and its file system journals its names.
        return
    descriptor = os.open(folder, os.O_RDONLY | os.O_DIRECTORY | os.O_CLOEXEC)
    try:
        os.fsync(descriptor)
    finally:
        os.close(descriptor)


class NumberedFolder:
    """A folder of files named after numbers as `spelling` (such as "{:04d}.eml") writes them."""

    def __init__(self, folder: Path | str, spelling: str) -> None:
        self.folder = Path(folder)
        self.spelling = spelling
        before, after = spelling.split("{:04d}")
        self._pattern = re.compile(re.escape(before) + r"(\d+)" + re.escape(after))

    def path(self, number: int) -> Path:
        return self.folder / self.spelling.format(number)

    def number(self, name: str) -> int | None:
        match = self._pattern.fullmatch(name)
        return None if match is None else int(match[1])

    def numbers(self) -> set[int]:
        """The numbers of the files here and of their drafts, dead or alive."""
        try:
            names = os.listdir(self.folder)
        except FileNotFoundError:
            return set()
        found = (self.number(drafted_name(name) or name) for name in names)
        return {number for number in found if number is not None}

    def sweep(self, keep: Callable[[int], bool] = lambda number: False) -> None:
        """What killed writers left here: see `sweep`; `keep` is asked about numbers."""
        sweep(self.folder, lambda name: (number := self.number(name)) is not None and keep(number))
