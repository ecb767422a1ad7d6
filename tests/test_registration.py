"""Registration: importing Add_strategy_Kordo puts the Kordo option into the host's index.html.

The work happens at import, so every import runs in a new interpreter, from a copy of the
module in a temporary folder that stands for the host's own folder.
"""

import contextlib
import ctypes
import importlib.util
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import textwrap
import threading

import pytest

from platforms import (ENDLESS_DEVICE, IS_A_FOLDER, NO_MOUNTS, NO_OWNERS, NO_XATTRS, WINDOWS, needs_device_nodes,
                       needs_endless_device, needs_fifos, needs_links, needs_permission_bits, needs_refused_writes,
                       needs_xattr_calls)
from reference import CODE1, OPTION, TARGET

MODULE = importlib.util.find_spec("Add_strategy_Kordo").origin
PARHELION = " " * 48 + TARGET + "\n"
NOT_FOUND = f"Target line '{TARGET}' not found in file. Code not added.\n"
ALREADY = "Code already in file. Code not added.\n"
# The default encoding is the same on every machine.
ENVIRONMENT = {**os.environ, "PYTHONUTF8": "1"}

# An owner and a group that the import's own process does not have.
OTHER_UID, OTHER_GID = 4321, 8765
XATTR, XATTR_VALUE = "user.kordo", b"strategy list"

# The traceback entries that name the module, read without opening any source file.
PRELUDE = """
import sys, traceback
def entries(error):
    names = [frame.f_code.co_name for frame, _ in traceback.walk_tb(error.__traceback__)]
    return [name for name in names if "Add_strategy_Kordo" in name]
"""

# Reports how an import failed: the exception and the module's own traceback entries.
IMPORT_FAILURE = """
try:
    import Add_strategy_Kordo
except BaseException as error:
    print(type(error).__name__, error, entries(error))
"""

# Operations of the import's process made to fail: `fail(error)` raises it when called.
FAIL = """
import os, shutil
def fail(error):
    def operation(*args, **kwargs):
        raise error
    return operation
"""

# The module imported with its own edit silenced, for calling the function directly.
QUIET_IMPORT = """
import contextlib, io
with contextlib.redirect_stdout(io.StringIO()):
    import Add_strategy_Kordo as registration
"""


def python(folder, *parts, preexec_fn=None):
    script = PRELUDE + f"sys.path.insert(0, {str(folder)!r})\n" + "".join(map(textwrap.dedent, parts))
    return subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=60,
                          env=ENVIRONMENT, preexec_fn=preexec_fn)


def output(folder, *parts, preexec_fn=None):
    done = python(folder, *(parts or ["import Add_strategy_Kordo"]), preexec_fn=preexec_fn)
    assert done.returncode == 0, done.stderr
    return done.stdout


@pytest.fixture
def host(tmp_path):
    """The host's folder: a copy of the module, and an index.html once `index` writes it."""
    shutil.copy(MODULE, tmp_path)
    return tmp_path


def index(folder, content):
    path = folder / "index.html"
    path.write_bytes(content.encode() if isinstance(content, str) else content)
    return path


def files_in(folder):
    return sorted(p.name for p in folder.iterdir() if p.name != os.path.basename(MODULE))


def refused(path):
    return f"An error occurred: Not a regular file: {str(path)!r}\n"


def is_root():
    return hasattr(os, "geteuid") and os.geteuid() == 0


def takes_xattrs():
    with tempfile.NamedTemporaryFile() as file:
        try:
            os.setxattr(file.name, XATTR, XATTR_VALUE)
        except (AttributeError, OSError):
            return False
    return True


needs_root = pytest.mark.skipif(not is_root(), reason=NO_OWNERS or "only root gives a file another owner")
needs_xattrs = pytest.mark.skipif(not takes_xattrs(), reason=NO_XATTRS or "the temporary folder takes no user.* xattrs")


def attributes(path):
    """What the host's file carries beside its text, and its inode: the same inode means written in place."""
    status = path.stat()
    xattrs = {name: os.getxattr(path, name) for name in os.listxattr(path)} if hasattr(os, "listxattr") else {}
    return status.st_uid, status.st_gid, stat.S_IMODE(status.st_mode), xattrs, status.st_ino


def settle(path):
    """Gives the file another owner and group where root may, and a user.* xattr where the filesystem
    takes one, so that a replacement which loses them shows."""
    if is_root():
        os.chown(path, OTHER_UID, OTHER_GID)
    if takes_xattrs():
        os.setxattr(path, XATTR, XATTR_VALUE)
    return attributes(path)


@contextlib.contextmanager
def writer_for(path):
    """For a FIFO, a writer that meets the first reader which opens it and closes at once: an import
    that opens the FIFO reads an empty file and ends, instead of waiting for a writer forever."""
    if not stat.S_ISFIFO(os.stat(path).st_mode):
        yield
        return
    writer = threading.Thread(target=lambda: os.close(os.open(path, os.O_WRONLY)))
    writer.start()
    try:
        yield
    finally:
        # A reader of our own lets the writer through when the import never opened the FIFO.
        reader = os.open(path, os.O_RDONLY | os.O_NONBLOCK)
        writer.join()
        os.close(reader)


@pytest.fixture
def bind_mounted(host, tmp_path_factory):
    """index.html as a file bind-mounted from another folder, which no rename may replace (EBUSY)."""
    source = index(tmp_path_factory.mktemp("mounted"), PARHELION)
    point = index(host, "")
    if shutil.which("mount") is None:
        pytest.skip(NO_MOUNTS or "no mount command")
    done = subprocess.run(["mount", "--bind", str(source), str(point)], capture_output=True, text=True)
    if done.returncode != 0:
        pytest.skip(f"no bind mount here: {done.stderr.strip()}")
    try:
        yield source
    finally:
        subprocess.run(["umount", str(point)], check=True)


def without_permission_override():
    """Run in the child before it starts Python: root's processes lose the capabilities by which they
    read and write past permission bits (Linux: the bounding set decides what a new program of root's
    gets)."""
    PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH = 24, 1, 2
    libc = ctypes.CDLL(None, use_errno=True)
    for capability in (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH):
        if libc.prctl(PR_CAPBSET_DROP, capability, 0, 0, 0) != 0:
            raise OSError(ctypes.get_errno(), "the capability cannot be dropped")


def can_drop_permission_override():
    try:
        subprocess.run([sys.executable, "-c", ""], preexec_fn=without_permission_override, check=True)
    except (subprocess.SubprocessError, OSError):
        return False
    return True


@pytest.fixture
def permissions():
    """Takes the write permission (or the permissions `bits`) off files and folders for the import's
    process, root's included: `restrict(path)`, then run the import with
    `preexec_fn=permissions.preexec_fn`."""
    restricted = []

    class Permissions:
        preexec_fn = None

        def restrict(self, path, bits=0o222):
            path.chmod(path.stat().st_mode & ~bits)
            restricted.append(path)

    permissions = Permissions()
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        if not can_drop_permission_override():
            pytest.skip("root writes past permission bits, and this machine does not let a test drop that")
        permissions.preexec_fn = without_permission_override
    yield permissions
    for path in restricted:
        path.chmod(path.stat().st_mode | 0o600)


def test_namespace_after_import(host):
    index(host, PARHELION)
    out = output(host, """
        import os, Add_strategy_Kordo as m
        print([n for n in vars(m) if not n.startswith("__")])
        print(m.os is os, m.sys is sys, m.__doc__)
        f = m.add_code_after_line
        print(type(f).__name__, f.__name__, f.__module__, f.__doc__)
        print(repr(m.code1))
        print(m.base_path)
        print(m.file_path_html)
    """)
    assert out.splitlines() == [
        "['os', 'sys', 'add_code_after_line', 'code1', 'base_path', 'file_path_html']",
        "True True None",
        "builtin_function_or_method add_code_after_line Add_strategy_Kordo None",
        repr(CODE1),
        str(host),
        str(host / "index.html"),
    ]


@pytest.mark.parametrize("before, after", [
    pytest.param("<html>\n<select>\n" + TARGET + "Parhelion's notes\n</select>\n",
                 "<html>\n<select>\n" + TARGET + "Parhelion's notes\n" + OPTION + "</select>\n",
                 id="third line with trailing text"),
    pytest.param(PARHELION + "<br>\n" + PARHELION, PARHELION + OPTION + "<br>\n" + PARHELION, id="two targets"),
    pytest.param("<select>\n" + TARGET, "<select>\n" + TARGET + "\n" + OPTION, id="last line without line feed"),
])
def test_option_goes_after_the_first_target_line(host, before, after):
    path = index(host, before)
    assert output(host) == ""
    assert path.read_text() == after
    assert files_in(host) == ["index.html"]


@pytest.mark.parametrize("content", [
    pytest.param('<option value="Parhelion">Parhelion</option>\n', id="no space after the option"),
    pytest.param(TARGET.upper() + "\n", id="other case"),
    pytest.param("", id="empty file"),
])
def test_without_the_target_the_file_is_left_alone(host, content):
    path = index(host, content)
    assert output(host) == NOT_FOUND
    assert path.read_text() == content


def test_missing_file_prints_the_error_and_creates_nothing(host):
    path = host / "index.html"
    assert output(host) == f"An error occurred: [Errno 2] No such file or directory: {str(path)!r}\n"
    assert not path.exists()


def test_frozen_bundle_edits_the_file_in_its_own_folder(host, tmp_path_factory):
    bundle = tmp_path_factory.mktemp("bundle")
    beside, inside = index(host, PARHELION), index(bundle, PARHELION)
    out = output(host, f"sys._MEIPASS = {str(bundle)!r}\nimport Add_strategy_Kordo as m\nprint(m.base_path)")
    assert out == f"{bundle}\n"
    assert inside.read_text() == PARHELION + OPTION
    assert beside.read_text() == PARHELION


def test_later_runs_do_not_add_the_option_again(host):
    path = index(host, PARHELION)
    assert output(host) == ""
    assert output(host) == ALREADY
    assert path.read_text() == PARHELION + OPTION


@pytest.mark.parametrize("before, printed, after", [
    pytest.param(PARHELION + OPTION + "</select>\n", ALREADY, None, id="right after the target"),
    pytest.param(OPTION + "<br>\n" + PARHELION, "", OPTION + "<br>\n" + PARHELION + OPTION, id="in another list"),
    pytest.param(PARHELION + "<br>\n" + OPTION, "", PARHELION + OPTION + "<br>\n" + OPTION, id="further down"),
    pytest.param(PARHELION + "<br>\n" + PARHELION + OPTION, "", PARHELION + OPTION + "<br>\n" + PARHELION + OPTION,
                 id="after a later target"),
])
def test_the_option_is_registered_only_where_an_import_puts_it(host, before, printed, after):
    path = index(host, before)
    assert output(host) == printed
    assert path.read_text() == (before if after is None else after)


def test_undecodable_file_is_left_unchanged(host):
    content = b"<p>\xff</p>\n" + PARHELION.encode()
    path = index(host, content)
    assert output(host) == ("An error occurred: 'utf-8' codec can't decode byte 0xff in position 3:"
                            " invalid start byte\n")
    assert path.read_bytes() == content


@needs_refused_writes
def test_unwritable_file_is_refused_and_left_intact(host, permissions):
    path = index(host, PARHELION)
    permissions.restrict(path)
    out = output(host, preexec_fn=permissions.preexec_fn)
    assert out == f"An error occurred: [Errno 13] Permission denied: {str(path)!r}\n"
    assert path.read_text() == PARHELION
    assert files_in(host) == ["index.html"]


def test_a_folder_that_takes_no_new_file_gets_the_file_written_in_place(host, permissions):
    path = index(host, PARHELION)
    permissions.restrict(host)
    assert output(host, preexec_fn=permissions.preexec_fn) == ""
    assert path.read_text() == PARHELION + OPTION
    assert files_in(host) == ["index.html"]


# Failures once the new content is on its way: printed, or passed through when they are not
# of the class Exception; the old file stays and no temporary file is left.
@pytest.mark.parametrize("patch, result", [
    ("os.fsync = fail(OSError(5, 'Input/output error'))", "An error occurred: [Errno 5] Input/output error\n"),
    ("os.replace = fail(KeyboardInterrupt())",
     "KeyboardInterrupt  ['init Add_strategy_Kordo', 'Add_strategy_Kordo.add_code_after_line']\n"),
    ("os.replace = fail(SystemExit(3))",
     "SystemExit 3 ['init Add_strategy_Kordo', 'Add_strategy_Kordo.add_code_after_line']\n"),
])
def test_failed_replacement_leaves_the_old_file(host, patch, result):
    path = index(host, PARHELION)
    out = output(host, FAIL, patch, IMPORT_FAILURE)
    assert out == result
    assert path.read_text() == PARHELION
    assert files_in(host) == ["index.html"]


# Where the new file cannot take the old one's place with all the old one carries, the text is
# written in place, as a plain write would: same inode, owner, group, mode and xattrs.
@pytest.mark.parametrize("patch", [
    pytest.param("os.chown = fail(PermissionError(1, 'Operation not permitted'))", id="owner refused",
                 marks=needs_root),
    pytest.param("os.setxattr = fail(OSError(95, 'Operation not supported'))", id="xattr refused",
                 marks=needs_xattrs),
    pytest.param("os.listxattr = fail(OSError(13, 'Permission denied'))", id="xattrs unreadable",
                 marks=needs_xattrs),
    pytest.param("shutil.copymode = fail(PermissionError(1, 'Operation not permitted'))", id="mode refused"),
    pytest.param("os.replace = fail(OSError(16, 'Device or resource busy'))", id="bind mount"),
    pytest.param("os.replace = fail(OSError(18, 'Invalid cross-device link'))", id="other filesystem"),
])
def test_a_file_that_cannot_be_replaced_is_written_in_place(host, patch):
    path = index(host, PARHELION)
    before = settle(path)
    assert output(host, FAIL, patch, IMPORT_FAILURE) == ""
    assert path.read_text() == PARHELION + OPTION
    assert attributes(path) == before
    assert files_in(host) == ["index.html"]


def test_a_bind_mounted_file_is_written_in_place(host, bind_mounted):
    assert output(host) == ""
    assert bind_mounted.read_text() == PARHELION + OPTION
    assert files_in(host) == ["index.html"]


@pytest.mark.parametrize("mode", [0o640, 0o6750], ids=oct)
@needs_root
def test_new_file_keeps_the_owner_and_group(host, mode):
    path = index(host, PARHELION)
    os.chown(path, OTHER_UID, OTHER_GID)
    # after the chown, which clears the set-id bits
    path.chmod(mode)
    assert output(host) == ""
    assert path.read_text() == PARHELION + OPTION
    status = path.stat()
    assert (status.st_uid, status.st_gid, stat.S_IMODE(status.st_mode)) == (OTHER_UID, OTHER_GID, mode)


@needs_xattrs
def test_new_file_keeps_the_extended_attributes(host):
    path = index(host, PARHELION)
    os.setxattr(path, XATTR, XATTR_VALUE)
    assert output(host) == ""
    assert path.read_text() == PARHELION + OPTION
    assert os.getxattr(path, XATTR) == XATTR_VALUE


@needs_xattr_calls
def test_a_filesystem_without_xattrs_still_gets_the_file_replaced(host):
    path = index(host, PARHELION)
    inode = path.stat().st_ino
    assert output(host, FAIL, "os.listxattr = fail(OSError(95, 'Operation not supported'))", IMPORT_FAILURE) == ""
    assert path.read_text() == PARHELION + OPTION
    assert path.stat().st_ino != inode
    assert files_in(host) == ["index.html"]


@pytest.mark.parametrize("code, printed, after", [
    pytest.param(CODE1, "", PARHELION + OPTION, id="written"),
    # The text is tried on a temporary file first, so the in-place write never meets it.
    pytest.param("\ud800\n", "An error occurred: 'utf-8' codec can't encode character '\\ud800' in position 0:"
                 " surrogates not allowed\n", PARHELION, id="text that cannot be written"),
])
def test_a_file_with_two_names_shows_the_same_text_under_both(host, code, printed, after):
    path = host / "list.html"
    path.write_text(PARHELION)
    other = host / "copy.html"
    os.link(path, other)
    out = output(host, QUIET_IMPORT, f"""
        registration.add_code_after_line({str(path)!r}, {code!r}, {TARGET!r})
    """)
    assert out == printed
    assert path.read_text() == other.read_text() == after
    assert files_in(host) == ["copy.html", "list.html"]


def test_new_content_is_on_the_disk_before_it_replaces_the_old_and_the_folder_after(host):
    path = index(host, PARHELION)
    out = output(host, """
        import os, stat
        steps = []
        def logged(name, real):
            def operation(*args):
                kind = ("folder" if stat.S_ISDIR(os.fstat(args[0]).st_mode) else "file") if name == "fsync" else ""
                steps.append(f"{name} {kind}".strip())
                return real(*args)
            return operation
        os.fsync, os.replace = logged("fsync", os.fsync), logged("replace", os.replace)
        import Add_strategy_Kordo
        print(steps)
    """)
    # Windows opens no folder, and journals the names in it.
    assert out == str(["fsync file", "replace", *([] if WINDOWS else ["fsync folder"])]) + "\n"
    assert path.read_text() == PARHELION + OPTION


def test_interrupt_in_the_open_taken_at_import_fails_the_import(host):
    path = index(host, PARHELION)
    out = output(host, """
        import builtins
        def open(*args):
            raise KeyboardInterrupt
        builtins.open = open
    """, IMPORT_FAILURE)
    assert out == "KeyboardInterrupt  ['init Add_strategy_Kordo', 'Add_strategy_Kordo.add_code_after_line']\n"
    assert path.read_text() == PARHELION


def test_missing_builtin_open_fails_the_import(host):
    out = output(host, "import builtins\ndel builtins.open\n", IMPORT_FAILURE)
    assert out == "NameError name 'open' is not defined ['init Add_strategy_Kordo']\n"


@needs_permission_bits
@pytest.mark.parametrize("mode", [0o640, 0o604, 0o755])
def test_new_file_keeps_the_permission_bits(host, mode):
    path = index(host, PARHELION)
    path.chmod(mode)
    assert output(host) == ""
    assert path.read_text() == PARHELION + OPTION
    assert path.stat().st_mode & 0o7777 == mode


@needs_links
def test_linked_file_gets_the_new_content_and_the_link_stays(host, tmp_path_factory):
    real = index(tmp_path_factory.mktemp("real"), PARHELION)
    (host / "index.html").symlink_to(real)
    assert output(host) == ""
    assert (host / "index.html").is_symlink()
    assert real.read_text() == PARHELION + OPTION


def fifo(path):
    os.mkfifo(path)


def linked_fifo(path):
    os.mkfifo(path.with_name("pipe"))
    path.symlink_to(path.with_name("pipe"))


def linked(device):
    return lambda path: path.symlink_to(device)


def node(kind, device):
    """A device node of our own (`device` its major and minor numbers, or a function that gives its
    number), where this machine lets us make one."""
    def make(path):
        try:
            os.mknod(path, kind | 0o600, device() if callable(device) else os.makedev(*device))
        except PermissionError as error:
            pytest.skip(f"no device node here: {error}")

    return make


def folder(path):
    path.mkdir()


def linked_folder(path):
    path.with_name("folder").mkdir()
    path.symlink_to(path.with_name("folder"))


def unreadable(path):
    path.write_text(PARHELION)
    path.chmod(0)


def null_device_number():
    return os.stat(os.devnull).st_rdev


@pytest.mark.parametrize("make", [
    pytest.param(fifo, marks=needs_fifos),
    pytest.param(linked_fifo, marks=[needs_fifos, needs_links]),
    pytest.param(linked("/dev/zero"), id="device without end", marks=needs_links),
    pytest.param(node(stat.S_IFBLK, (7, 0)), id="block device", marks=needs_device_nodes),
])
def test_a_path_that_open_would_wait_on_or_never_finish_is_refused_unopened(host, make):
    path = host / "index.html"
    make(path)
    kind = stat.S_IFMT(os.stat(path).st_mode)
    with writer_for(path):
        out = output(host)
    assert out == refused(path)
    assert stat.S_IFMT(os.stat(path).st_mode) == kind


FOLDER_OPENED = f"[Errno {13 if WINDOWS else 21}] {IS_A_FOLDER}"


# What open refuses at once it reports in its own words, and nothing is made in its place.
@pytest.mark.parametrize("make, message", [
    pytest.param(folder, FOLDER_OPENED, id="folder"),
    pytest.param(linked_folder, FOLDER_OPENED, id="linked folder", marks=needs_links),
    pytest.param(node(stat.S_IFSOCK, (0, 0)), "[Errno 6] No such device or address", id="socket",
                 marks=needs_device_nodes),
    pytest.param(unreadable, "[Errno 13] Permission denied", id="unreadable", marks=needs_permission_bits),
])
def test_what_open_cannot_open_is_reported_in_its_own_words(host, request, make, message):
    path = host / "index.html"
    make(path)
    kind = stat.S_IFMT(os.stat(path).st_mode)
    preexec_fn = request.getfixturevalue("permissions").preexec_fn if make is unreadable else None
    out = output(host, preexec_fn=preexec_fn)
    assert out == f"An error occurred: {message}: {str(path)!r}\n"
    assert stat.S_IFMT(os.stat(path).st_mode) == kind


@pytest.mark.parametrize("make", [
    pytest.param(linked(os.devnull), id="linked", marks=needs_links),
    pytest.param(node(stat.S_IFCHR, null_device_number), id="a node of its own", marks=needs_device_nodes),
])
def test_the_null_device_reads_as_a_file_without_the_target(host, make):
    path = host / "index.html"
    make(path)
    assert output(host) == NOT_FOUND
    assert stat.S_ISCHR(os.stat(path).st_mode)


# Called on a path of its own, so that no link is needed to reach the device. Windows gives every
# device the same status: there the null device is known by its name, in any folder and case.
@pytest.mark.parametrize("device, printed", [
    pytest.param(ENDLESS_DEVICE, refused(ENDLESS_DEVICE), id="device without end", marks=needs_endless_device),
    pytest.param(os.devnull, NOT_FOUND, id="null device"),
    *([pytest.param("C:\\Windows\\NUL", NOT_FOUND, id="null device in a folder")] if WINDOWS else []),
])
def test_a_device_given_to_the_function_is_read_only_if_it_is_the_null_device(host, device, printed):
    out = output(host, QUIET_IMPORT, f"""
        registration.add_code_after_line({device!r}, {CODE1!r}, {TARGET!r})
    """)
    assert out == printed


@pytest.mark.parametrize("arguments, message", [
    ("'a', 'b'", "add_code_after_line() takes exactly 3 positional arguments (2 given)"),
    ("'a', 'b', 'c', 'd'", "add_code_after_line() takes exactly 3 positional arguments (4 given)"),
    ("file_path='a', target_line='c'", "add_code_after_line() takes exactly 3 positional arguments (1 given)"),
    ("'a', 'b', 'c', file_path='d'", "add_code_after_line() got multiple values for keyword argument 'file_path'"),
    ("'a', 'b', 'c', x=1", "add_code_after_line() got an unexpected keyword argument 'x'"),
])
def test_bad_arguments_are_refused(host, arguments, message):
    out = output(host, QUIET_IMPORT, f"""
        try:
            registration.add_code_after_line({arguments})
        except TypeError as error:
            print(error, entries(error))
    """)
    assert out == f"{message} ['Add_strategy_Kordo.add_code_after_line']\n"


@pytest.mark.parametrize("content, code, printed, after", [
    pytest.param(PARHELION, "\n" + OPTION, "", PARHELION + OPTION, id="by keyword"),
    pytest.param(PARHELION + "\t<option value=\"Kordo\">Kordo</option>  \n",
                 "\n  <option value=\"Kordo\">Kordo</option>\n", ALREADY, None, id="present with other spacing"),
    pytest.param("\n" + PARHELION, "\n\n", "", "\n" + PARHELION + "\n", id="blank text never present"),
    pytest.param(PARHELION + "\n", "\n\n", "", PARHELION + "\n" + "\n", id="blank text before a blank line"),
    pytest.param(PARHELION, 5, "An error occurred: write() argument must be str, not int\n", None,
                 id="code that is not text"),
    pytest.param("<br>\n", 5, NOT_FOUND, None, id="code that is not text, target missing"),
    pytest.param(PARHELION, "\ud800\n",
                 "An error occurred: 'utf-8' codec can't encode character '\\ud800' in position 0:"
                 " surrogates not allowed\n", None, id="text that cannot be written"),
])
def test_direct_call(host, content, code, printed, after):
    # Another file than the one the import edits.
    path = host / "list.html"
    path.write_text(content)
    out = output(host, QUIET_IMPORT, f"""
        registration.add_code_after_line(target_line={TARGET!r}, code_to_add={code!r}, file_path={str(path)!r})
    """)
    assert out == printed
    assert path.read_text() == (content if after is None else after)
    assert files_in(host) == ["list.html"]


@pytest.mark.parametrize("error, result", [
    ("ValueError('no path here')", "An error occurred: no path here\n"),
    ("KeyboardInterrupt()", "KeyboardInterrupt ['Add_strategy_Kordo.add_code_after_line']\n"),
    ("SystemExit(2)", "SystemExit ['Add_strategy_Kordo.add_code_after_line']\n"),
])
def test_only_exceptions_are_caught(host, error, result):
    out = output(host, QUIET_IMPORT, f"""
        class Path:
            def __fspath__(self):
                raise {error}
        try:
            registration.add_code_after_line(Path(), "x", "y")
        except BaseException as error:
            print(type(error).__name__, entries(error))
    """)
    assert out == result


def test_names_are_the_module_print_and_the_open_taken_at_import(host):
    out = output(host, QUIET_IMPORT, """
        import builtins
        def refused(*args):
            raise AssertionError("the built-in open was looked up again")
        builtins.open = refused
        registration.print = lambda *args: sys.stdout.write("module print: " + " ".join(args) + "\\n")
        registration.add_code_after_line("no-such-file", "x", "y")
    """)
    assert out == "module print: An error occurred: [Errno 2] No such file or directory: 'no-such-file'\n"


# Namespaces that a host may have spoilt: whatever `add_code_after_line` finds there, it prints one
# line, raises nothing of the class Exception, and leaves the file alone unless it can edit it.
HOSTILE = """
import builtins, os, types
class Unprintable(Exception):
    def __str__(self):
        raise ValueError("no str")
class Hostile:
    def __init__(self, error):
        self.error = error
    def __getattr__(self, name):
        raise self.error
def refuse(*args, **kwargs):
    raise RuntimeError("print refused")
"""


@pytest.mark.parametrize("spoil, content, printed, ignored", [
    pytest.param("del registration.os", PARHELION, "An error occurred: name 'os' is not defined", None,
                 id="os missing"),
    pytest.param("registration.os = Hostile(LookupError('no os'))", PARHELION, "An error occurred: no os", None,
                 id="os hostile"),
    pytest.param("registration.os = types.SimpleNamespace(**vars(os))\n"
                 "registration.os.path = Hostile(LookupError('no os.path'))",
                 PARHELION, "An error occurred: no os.path", None, id="os.path hostile"),
    pytest.param("registration.os = Hostile(Unprintable())", PARHELION, "An error occurred: <exception str() failed>",
                 None, id="error without str"),
    pytest.param("del registration.sys", PARHELION, None, None, id="sys missing"),
    pytest.param("registration.sys = Hostile(LookupError('no sys'))", PARHELION, None, None, id="sys hostile"),
    pytest.param("registration.open = Hostile(LookupError('no open'))", PARHELION, None, None, id="open hostile"),
    pytest.param("registration.print = None", None,
                 "An error occurred: [Errno 2] No such file or directory: {path!r}",
                 "TypeError: 'NoneType' object is not callable", id="print not callable"),
    pytest.param("registration.print = refuse", "<select>\n", "An error occurred: print refused",
                 "RuntimeError: print refused", id="print refuses"),
    pytest.param("del builtins.print", None, "An error occurred: [Errno 2] No such file or directory: {path!r}",
                 "NameError: name 'print' is not defined", id="print missing"),
])
def test_a_spoilt_namespace_gets_one_line_and_no_exception(host, spoil, content, printed, ignored):
    path = host / "list.html"
    if content is not None:
        path.write_text(content)
    done = python(host, QUIET_IMPORT, HOSTILE, spoil, f"""
        try:
            registration.add_code_after_line({str(path)!r}, {CODE1!r}, {TARGET!r})
        except Exception as error:
            sys.stdout.write(f"raised {{type(error).__name__}}: {{error}}\\n")
    """)
    assert done.returncode == 0, done.stderr
    assert done.stdout == ("" if printed is None else printed.format(path=str(path)) + "\n")
    if content is not None:
        assert path.read_text() == (PARHELION + OPTION if printed is None else content)
    # The print that failed is reported where the interpreter reports what it cannot raise.
    assert ("Exception ignored in" in done.stderr) == (ignored is not None)
    if ignored is not None:
        assert done.stderr.rstrip().endswith(ignored)
