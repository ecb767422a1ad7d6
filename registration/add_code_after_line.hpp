// Inserting a text into a text file after the first line that holds a target text.
#pragma once

#include "frame/namespace.hpp"

namespace kordo {

// Returns None; every failure of the class Exception is printed, never raised.
Ref add_code_after_line(Namespace& ns, Obj file_path, Obj code_to_add, Obj target_line);

}  // namespace kordo
