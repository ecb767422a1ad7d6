// The file steps of the registration: reading the lines of a text file, and putting new
// content in its place through a temporary file, so a failure never leaves it emptied or
// half written; in place where the new file could not carry all that the old one does.
#pragma once

#include "frame/namespace.hpp"

namespace kordo {

// Raises shutil.SpecialFileError for a path that open would wait on for ever or read without
// end (following links, as open does): a FIFO, a device other than the null device. Everything
// else, and what cannot be looked at, is left for open to report in its own words.
void refuse_endless(const Namespace& ns, Obj file_path);

// with open(file_path, "r") as file: lines = file.readlines()
Ref read_lines(Obj open, Obj file_path);

// The strings of `pieces`, one after the other, become the content of `file_path`, written
// in text mode with the default encoding, as `open(file_path, "w")` would.
void replace_content(const Namespace& ns, Obj file_path, Obj pieces);

}  // namespace kordo
