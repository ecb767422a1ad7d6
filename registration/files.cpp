#include "files.hpp"

#include "state.hpp"

namespace kordo {

Handling::Handling(Obj exception) : outer_(Ref::steal(PyErr_GetHandledException())) {
    PyErr_SetHandledException(exception.get());
}

Handling::~Handling() { PyErr_SetHandledException(outer_.get()); }

// try: body(); return True
// except kind: return False
template <class Body>
static bool unless_raises(PyObject* kind, Body&& body) {
    try {
        body();
        return true;
    } catch (const PyError&) {
        if (!PyErr_ExceptionMatches(kind)) throw;
        PyErr_Clear();
        return false;
    }
}

void refuse_unless_regular(const Namespace& ns, Obj file_path) {
    Ref os = ns.global<"os">();
    Ref status;
    if (!unless_raises(PyExc_Exception, [&] { status = call(attr(os, id<"stat">()), file_path); })) return;
    Ref kinds = import_module(ns.dict(), id<"stat">());
    if (truth(call(attr(kinds, id<"S_ISREG">()), attr(status, id<"st_mode">())))) return;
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
        Ref file = call(open, file_path, id<"w">());
        return with_file(file, [&] { write_each(file, pieces); });
    }
    Ref descriptor = item(made, 0);
    Ref temporary = item(made, 1);
    on_failure(
        [&] {
            Ref file = call(open, descriptor, id<"w">());
            // on the disk before it takes the old file's place
            with_file(file, [&] {
                write_each(file, pieces);
                call(attr(file, id<"flush">()));
                call(attr(os, id<"fsync">()), call(attr(file, id<"fileno">())));
            });
            call(attr(shutil, id<"copymode">()), target, temporary);
            call(attr(os, id<"replace">()), temporary, target);
        },
        // an OSError of the removal is dropped: the failure that led here is the one to report
        [&] { unless_raises(PyExc_OSError, [&] { call(attr(os, id<"unlink">()), temporary); }); });
    sync_folder(os, folder);
}

}  // namespace kordo
