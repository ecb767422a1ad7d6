// The file steps of the registration: reading the lines of a text file, and putting new
// content in its place through a temporary file, so a failure never leaves it emptied or
// half written; in place where the new file could not carry all that the old one does.
#pragma once

#include "frame/namespace.hpp"

namespace kordo {

// The exception being handled for the life of this object, as inside an `except` block:
// an error raised meanwhile gets it as its context.
class Handling {
public:
    explicit Handling(Obj exception);
    ~Handling();
    Handling(const Handling&) = delete;
    Handling& operator=(const Handling&) = delete;

private:
    Ref outer_;
};

// Runs `cleanup` when `body` fails and raises the failure again, as `except: ...; raise`
// does; an error of `cleanup` replaces the failure, chained to it.
template <class Body, class Cleanup>
void on_failure(Body&& body, Cleanup&& cleanup) {
    try {
        body();
    } catch (const PyError&) {
        Ref failure = Ref::steal(PyErr_GetRaisedException());
        {
            Handling handling(failure);
            cleanup();
        }
        PyErr_SetRaisedException(failure.release());
        throw;
    }
}

// getattr(o, name, None), as an empty Ref
Ref optional_attr(Obj o, Obj name, Where where = Where::current());

// Raises shutil.SpecialFileError for a path that is there but not a regular file (following
// links, as open does): a FIFO would keep its reader waiting for a writer. What cannot be looked
// at is left for open to report in its own words.
void refuse_unless_regular(const Namespace& ns, Obj file_path);

// with open(file_path, "r") as file: lines = file.readlines()
Ref read_lines(Obj open, Obj file_path);

// The strings of `pieces`, one after the other, become the content of `file_path`, written
// in text mode with the default encoding, as `open(file_path, "w")` would.
void replace_content(const Namespace& ns, Obj file_path, Obj pieces);

}  // namespace kordo
