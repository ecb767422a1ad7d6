#include "registration/files.hpp"

#include <cerrno>

#include "frame/handling.hpp"
#include "registration/registration_state.hpp"

namespace kordo {

// The path's full name as text, cased as the system compares names; none for what names no path
// (a descriptor).
static Ref full_name(Obj os, Obj file_path) {
    Ref path = attr(os, id<"path">());
    Ref name;
    unless_raises(PyExc_Exception, [&] {
        Ref text = call(attr(os, id<"fsdecode">()), file_path);
        name = call(attr(path, id<"normcase">()), call(attr(path, id<"abspath">()), text));
    });
    return name;
}

// The null device reads empty, as a file of no lines does. Its device number decides where the
// platform gives one, so that another node of it counts too. Windows numbers no device (every one
// stats alike), so there its name decides: "nul", in whatever folder or case.
static bool null_device(Obj os, Obj kinds, Obj status, Obj file_path) {
    Ref null;
    if (!unless_raises(PyExc_OSError, [&] { null = call(attr(os, id<"stat">()), attr(os, id<"devnull">())); })) {
        return false;
    }
    if (!truth(call(attr(kinds, id<"S_ISCHR">()), attr(null, id<"st_mode">())))) return false;
    Ref number = optional_attr(status, id<"st_rdev">());
    if (number) return eq(number, attr(null, id<"st_rdev">()));
    Ref name = full_name(os, file_path);
    Ref null_name = full_name(os, attr(os, id<"devnull">()));
    return name && null_name && eq(name, null_name);
}

void refuse_endless(const Namespace& ns, Obj file_path) {
    Ref os = ns.global<"os">();
    Ref status;
    if (!unless_raises(PyExc_Exception, [&] { status = call(attr(os, id<"stat">()), file_path); })) return;
    Ref kinds = import_module(ns.dict(), id<"stat">());
    Ref mode = attr(status, id<"st_mode">());
    auto is = [&](Obj test) { return truth(call(attr(kinds, test), mode)); };
    // A FIFO waits for a writer; a device other than the null device may wait for input, or never end.
    bool endless = is(id<"S_ISFIFO">()) || is(id<"S_ISBLK">()) ||
                   (is(id<"S_ISCHR">()) && !null_device(os, kinds, status, file_path));
    if (!endless) return;
    Ref shutil = import_module(ns.dict(), id<"shutil">());
    Ref message = check(PyUnicode_FromFormat("Not a regular file: %R", file_path.get()));
    Ref error = call(attr(shutil, id<"SpecialFileError">()), message);
    PyErr_SetRaisedException(error.release());
    fail();
}

static void close(Obj file) { call(attr(file, id<"close">())); }

// with file: body()
template <class Body>
static void with_file(Obj file, Body&& body) {
    on_failure(body, [&] { close(file); });
    close(file);
}

Ref read_lines(Obj open, Obj file_path) {
    Ref file = call(open, file_path, id<"r">());
    Ref lines;
    with_file(file, [&] { lines = call(attr(file, id<"readlines">())); });
    return lines;
}

// for piece in pieces: file.write(piece)
static void write_each(Obj file, Obj pieces) {
    Ref write = attr(file, id<"write">());
    Ref each = iterate(pieces);
    while (Ref piece = next(each)) call(write, piece);
}

// with open(file_path, "w") as file: for piece in pieces: file.write(piece)
static void write_in_place(Obj open, Obj file_path, Obj pieces) {
    Ref file = call(open, file_path, id<"w">());
    with_file(file, [&] { write_each(file, pieces); });
}

// An OSError of the removal is dropped: what led here is the thing to report, or to mend.
static void remove_quietly(Obj os, Obj temporary) {
    unless_raises(PyExc_OSError, [&] { call(attr(os, id<"unlink">()), temporary); });
}

// The folder's new entry on the disk, so that a power cut leaves the old file or the new one. Best
// effort: the content is in place already, and some platforms cannot open a folder.
static void sync_folder(Obj os, Obj folder) {
    unless_raises(PyExc_OSError, [&] {
        Ref descriptor = call(attr(os, id<"open">()), folder, attr(os, id<"O_RDONLY">()));
        on_failure([&] { call(attr(os, id<"fsync">()), descriptor); },
                   [&] { call(attr(os, id<"close">()), descriptor); });
        call(attr(os, id<"close">()), descriptor);
    });
}

// The owner and group of `status` for `temporary`, asked for only where they differ: a platform
// without chown has no owners to differ.
static void keep_owner(Obj os, Obj status, Obj temporary) {
    Ref owner = attr(status, id<"st_uid">());
    Ref group = attr(status, id<"st_gid">());
    Ref made = call(attr(os, id<"stat">()), temporary);
    if (eq(attr(made, id<"st_uid">()), owner) && eq(attr(made, id<"st_gid">()), group)) return;
    call(attr(os, id<"chown">()), temporary, owner, group);
}

// os.listxattr(path); none on a filesystem that keeps no extended attributes
static Ref extended_attribute_names(Obj listxattr, Obj path) {
    try {
        return call(listxattr, path);
    } catch (const PyError&) {
        if (!PyErr_ExceptionMatches(PyExc_OSError)) throw;
        Ref error = Ref::steal(PyErr_GetRaisedException());
        Ref unsupported = integer(ENOTSUP);
        if (!eq(attr(error, id<"errno">()), unsupported)) {
            PyErr_SetRaisedException(error.release());
            throw;
        }
        return new_list();
    }
}

// The extended attributes of `source` (ACLs and security labels among them) set on `destination`.
static void keep_extended_attributes(Obj os, Obj source, Obj destination) {
    Ref listxattr = optional_attr(os, id<"listxattr">());
    if (!listxattr) return;  // a platform without them
    Ref getxattr = attr(os, id<"getxattr">());
    Ref setxattr = attr(os, id<"setxattr">());
    Ref names = extended_attribute_names(listxattr, source);
    Ref each = iterate(names);
    while (Ref name = next(each)) {
        Ref value = call(getxattr, source, name);
        call(setxattr, destination, name, value);
    }
}

// The temporary file takes the place of `target` with its owner, group, mode and extended
// attributes. False, with `target` untouched, where it cannot: the file has other names, which
// would keep the old text, or the system refuses an attribute or the replace (a bind-mounted
// file, another filesystem).
static bool took_place(Obj os, Obj shutil, Obj temporary, Obj target) {
    Ref status = call(attr(os, id<"stat">()), target);
    Ref one_name = integer(1);
    if (gt(attr(status, id<"st_nlink">()), one_name)) return false;
    return unless_raises(PyExc_OSError, [&] {
        // before the mode: a change of owner clears the set-id bits
        keep_owner(os, status, temporary);
        call(attr(shutil, id<"copymode">()), target, temporary);
        keep_extended_attributes(os, target, temporary);
        call(attr(os, id<"replace">()), temporary, target);
    });
}

void replace_content(const Namespace& ns, Obj file_path, Obj pieces) {
    Obj open = builtin_open(ns);
    // A file we may not write is refused, as writing it in place would be, even when its
    // folder would let us replace it.
    Ref probe = call(open, file_path, id<"ab">());
    close(probe);

    Ref os = ns.global<"os">();
    Ref path = attr(os, id<"path">());
    // Through a symbolic link the linked file gets the new content, as in place.
    Ref target = call(attr(path, id<"realpath">()), file_path);
    Ref folder = call(attr(path, id<"dirname">()), target);
    Ref tempfile = import_module(ns.dict(), id<"tempfile">());
    Ref shutil = import_module(ns.dict(), id<"shutil">());
    Ref made;
    Ref mkstemp = attr(tempfile, id<"mkstemp">());
    // descriptor, temporary = tempfile.mkstemp(dir=folder)
    if (!unless_raises(PyExc_PermissionError, [&] { made = call(mkstemp, Py_None, Py_None, folder); })) {
        // A folder that takes no new file: the file is written in place, as it always could be.
        return write_in_place(open, file_path, pieces);
    }
    Ref descriptor = item(made, 0);
    Ref temporary = item(made, 1);
    bool replaced = false;
    on_failure(
        [&] {
            Ref file = call(open, descriptor, id<"w">());
            // on the disk before it takes the old file's place
            with_file(file, [&] {
                write_each(file, pieces);
                call(attr(file, id<"flush">()));
                call(attr(os, id<"fsync">()), call(attr(file, id<"fileno">())));
            });
            replaced = took_place(os, shutil, temporary, target);
        },
        [&] { remove_quietly(os, temporary); });
    if (replaced) return sync_folder(os, folder);
    // Every piece has been written once already: a piece that cannot be written never reaches the file.
    remove_quietly(os, temporary);
    write_in_place(open, file_path, pieces);
}

}  // namespace kordo
