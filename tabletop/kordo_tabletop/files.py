"""Files that appear whole or not at all.

A file is written under a temporary name in its folder (a draft), then linked under its own name,
never over a file that is there and never through a link planted at the name. A draft is locked
(flock) for as long as its writer holds it, so a sweep of the folder tells what a killed writer left
from what a live one is still writing.
"""

import errno
import fcntl
import os
import re
import secrets
from collections.abc import Callable
from pathlib import Path
from types import TracebackType

# .<final name>.<token>.tmp
_DRAFT = re.compile(r"\.(?P<name>.+)\.[0-9a-f]{16}\.tmp")
# What link() answers where the folder takes no hard links (FAT, some network shares).
_NO_LINKS = {errno.EPERM, errno.EOPNOTSUPP}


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
            descriptor = os.open(self.path, os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_NOFOLLOW | os.O_CLOEXEC,
                                 0o644)
            try:
                # A sweep that took this name for a dead writer's holds the lock until it has removed it.
                fcntl.flock(descriptor, fcntl.LOCK_EX)
                if os.fstat(descriptor).st_nlink:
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
            self.discard()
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
        _put(self.path, final)
        sync_folder(self.folder)
        self.placed = final
        return final

    def discard(self) -> None:
        self.path.unlink(missing_ok=True)

    def close(self) -> None:
        self.file.close()


def _put(source: Path, final: Path) -> None:
    """`source` under the name `final`, never over a file there."""
    try:
        os.link(source, final, follow_symlinks=False)
    except OSError as error:
        if error.errno not in _NO_LINKS:
            raise
        # No hard links here: a rename after a look, which only this folder's writers could race.
        if os.path.lexists(final):
            raise FileExistsError(errno.EEXIST, os.strerror(errno.EEXIST), str(final)) from None
        os.rename(source, final)
        return
    os.unlink(source)


def sweep(folder: Path | str, keep: Callable[[str], bool] = lambda name: False) -> None:
    """Remove the drafts that killed writers left in `folder`; one whose own name `keep` accepts is put
    in place instead, where no file has that name yet. Drafts that live writers hold are left alone."""
    folder = Path(folder)
    try:
        names = os.listdir(folder)
    except FileNotFoundError:
        return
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
