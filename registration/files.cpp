#include "files.hpp"

namespace kordo {

Handling::Handling(Obj exception) : outer_(Ref::steal(PyErr_GetHandledException())) {
    PyErr_SetHandledException(exception.get());
}

Handling::~Handling() { PyErr_SetHandledException(outer_.get()); }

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

// os.unlink(temporary), an OSError ignored: the failure that led here is the one to report.
static void remove_quietly(Obj os, Obj temporary) {
    try {
        call(attr(os, id<"unlink">()), temporary);
    } catch (const PyError&) {
        if (!PyErr_ExceptionMatches(PyExc_OSError)) throw;
        PyErr_Clear();
    }
}

void replace_content(const Namespace& ns, Obj file_path, Obj pieces) {
    Obj open = ns.held().open;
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
    // descriptor, temporary = tempfile.mkstemp(dir=folder)
    Ref made = call(attr(tempfile, id<"mkstemp">()), Py_None, Py_None, folder);
    Ref descriptor = item(made, 0);
    Ref temporary = item(made, 1);
    on_failure(
        [&] {
            Ref file = call(open, descriptor, id<"w">());
            with_file(file, [&] {
                Ref write = attr(file, id<"write">());
                Ref each = iterate(pieces);
                while (Ref piece = next(each)) call(write, piece);
            });
            call(attr(shutil, id<"copymode">()), target, temporary);
            call(attr(os, id<"replace">()), temporary, target);
        },
        [&] { remove_quietly(os, temporary); });
}

}  // namespace kordo
