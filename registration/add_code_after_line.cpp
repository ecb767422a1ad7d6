#include "add_code_after_line.hpp"

#include "files.hpp"

namespace kordo {
namespace {

void say(const Namespace& ns, Obj message, Where where = Where::current()) {
    Ref print = ns.global<"print">(where);
    call_with(where, print, message);
}

Ref stripped(Obj line) { return call(attr(line, id<"strip">())); }

// A run in a new process must not add the option a second time. An empty text never counts
// as present: a blank line would match it.
bool already_in(Obj lines, Obj code_to_add) {
    Ref wanted = stripped(code_to_add);
    if (!truth(wanted)) return false;
    Ref each = iterate(lines);
    while (Ref line = next(each)) {
        if (eq(stripped(line), wanted)) return true;
    }
    return false;
}

void insert(const Namespace& ns, Obj file_path, Obj code_to_add, Obj target_line) {
    Ref lines = read_lines(ns.held().open, file_path);
    if (already_in(lines, code_to_add)) {
        Ref message = text("Code already in file. Code not added.");
        return say(ns, message);
    }
    Ref new_lines = new_list();
    bool found = false;
    Ref each = iterate(lines);
    while (Ref line = next(each)) {
        // if target_line in line and not found:
        if (!contains(line, target_line) || found) {
            append(new_lines, line);
            continue;
        }
        // The line's feed moves to the start of the inserted text.
        if (truth(call(attr(line, id<"endswith">()), id<"\n">()))) {
            append(new_lines, call(attr(line, id<"rstrip">()), id<"\n">()));
        } else {
            append(new_lines, line);
        }
        append(new_lines, code_to_add);
        found = true;
    }
    if (!found) {
        Ref message = check(PyUnicode_FromFormat("Target line '%S' not found in file. Code not added.",
                                                 target_line.get()));
        return say(ns, message);
    }
    replace_content(ns, file_path, new_lines);
}

}  // namespace

Ref add_code_after_line(Namespace& ns, Obj file_path, Obj code_to_add, Obj target_line) {
    try {
        insert(ns, file_path, code_to_add, target_line);
    } catch (const PyError&) {
        // except Exception as e: interrupts and exit requests pass through.
        if (!PyErr_ExceptionMatches(PyExc_Exception)) throw;
        Ref error = Ref::steal(PyErr_GetRaisedException());
        Handling handling(error);
        Ref message = check(PyUnicode_FromFormat("An error occurred: %S", error.get()));
        say(ns, message);
    }
    return Ref::borrow(Py_None);
}

}  // namespace kordo
