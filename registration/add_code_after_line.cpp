#include "registration/add_code_after_line.hpp"

#include "frame/handling.hpp"
#include "registration/files.hpp"
#include "registration/registration_state.hpp"

namespace kordo {
namespace {

// The text of a message, as an f-string with one field makes it.
Ref message(const char* format, Obj field) { return check(PyUnicode_FromFormat(format, field.get())); }

Ref stripped(Obj line) { return call(attr(line, id<"strip">())); }

// An import in an earlier process left the option right after the first target line. Only a
// text can be a line of the file, and an empty one never counts: a blank line would match it.
bool already_after_target(Obj lines, Obj code_to_add, Obj target_line) {
    if (!PyUnicode_Check(code_to_add.get())) return false;
    Ref wanted = stripped(code_to_add);
    if (!truth(wanted)) return false;
    Ref each = iterate(lines);
    while (Ref line = next(each)) {
        if (!contains(line, target_line)) continue;
        Ref after = next(each);
        return after && eq(stripped(after), wanted);
    }
    return false;
}

void insert(const Namespace& ns, Obj file_path, Obj code_to_add, Obj target_line) {
    refuse_endless(ns, file_path);
    Ref lines = read_lines(builtin_open(ns), file_path);
    if (already_after_target(lines, code_to_add, target_line)) {
        ns.function<"print">()(text("Code already in file. Code not added."));
        return;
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
        ns.function<"print">()(message("Target line '%S' not found in file. Code not added.", target_line));
        return;
    }
    replace_content(ns, file_path, new_lines);
}

// "An error occurred: " and str(error); where str itself fails, the interpreter's own stand-in.
Ref error_line(Obj error) {
    try {
        return message("An error occurred: %S", error);
    } catch (const PyError&) {
        if (!PyErr_ExceptionMatches(PyExc_Exception)) throw;
        PyErr_Clear();
        return text("An error occurred: <exception str() failed>");
    }
}

// print(f"An error occurred: {error}"), through whatever print the namespace holds. Where that
// fails, the line still goes to standard output and the failure to sys.unraisablehook: nothing
// of the class Exception may leave the function.
void report(const Namespace& ns, Obj error) {
    Ref line;
    try {
        Function print = ns.function<"print">();
        line = error_line(error);
        print(line);
    } catch (const PyError&) {
        if (!PyErr_ExceptionMatches(PyExc_Exception)) throw;
        Ref failure = Ref::steal(PyErr_GetRaisedException());
        if (!line) line = error_line(error);
        PySys_FormatStdout("%U\n", line.get());
        PyErr_SetRaisedException(failure.release());
        PyErr_WriteUnraisable(ns.module());
    }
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
        report(ns, error);
    }
    return Ref::borrow(Py_None);
}

}  // namespace kordo
