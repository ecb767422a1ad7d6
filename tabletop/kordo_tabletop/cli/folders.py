"""The --output folder, checked before anything is played or drawn, and what to do where it fails."""

import errno
import os
import tempfile
from pathlib import Path

from ..desk import check_storage
from ..files import NumberedFolder
from ..records import Outbox, Records, RecordsError
from .console import Failure


def prepare_output(output: Path, records: Records, outbox: Outbox, plots: NumberedFolder, drawn: bool) -> None:
    prepare_folders(output, outbox.folder, *((plots.folder,) if drawn else ()))
    try:
        check_storage(records, outbox, (plots,))
    except RecordsError as error:
        raise Failure(f"{error}; {remedy(error)}") from None
    except OSError as error:
        raise Failure(f"cannot tidy {error.filename}: {error.strerror}; check the --output folder and its disk, or "
                      f"give another --output") from None


def prepare_folders(*folders: Path, option: str = "--output") -> list[Path]:
    """The folders, made where missing and checked that they take files; those it made, outermost first.
    `option` is the one that names them."""
    made: list[Path] = []
    for folder in folders:
        missing = [path for path in (folder, *folder.parents) if not path.exists()]
        try:
            folder.mkdir(parents=True, exist_ok=True)
            tempfile.TemporaryFile(dir=folder).close()
        except FileExistsError as error:
            if error.filename is not None and Path(error.filename) != folder:
                # A file in place of a folder above it, which Windows finds only on the way up.
                raise Failure(f"cannot write into {folder}: {os.strerror(errno.ENOTDIR)}; give another "
                              f"{option}") from None
            raise Failure(f"{folder} is a file, not a folder: give another {option}") from None
        except OSError as error:
            raise Failure(f"cannot write into {folder}: {error.strerror}; give another {option}") from None
        made += [path for path in reversed(missing) if path not in made]
    return made


def remedy(error: Exception) -> str:
    if isinstance(error, RecordsError) and error.kind == "locked":
        return "close the program that holds it, or wait longer with --lock-wait"
    if isinstance(error, RecordsError) and error.kind == "foreign":
        return "move it away, or give another --output"
    return "check the --output folder and its disk, or give another --output"
