// The Add_strategy_Kordo module: importing it registers Kordo in the host's strategy list.
#include <string>

#include "frame/boundary.hpp"
#include "frame/module_definition.hpp"
#include "registration/add_code_after_line.hpp"
#include "registration/files.hpp"
#include "registration/registration_state.hpp"

namespace kordo {
namespace {

// A function object made by PyCFunction_NewEx points to this definition and does not copy it, so
// it has to outlive the function.
PyMethodDef published =
    method<"Add_strategy_Kordo.add_code_after_line", add_code_after_line, "file_path", "code_to_add", "target_line">();

// sys._MEIPASS in a frozen bundle, else the folder of this module's own file.
Ref base_path(const Namespace& ns) {
    // os.path.dirname(os.path.abspath(__file__))
    Ref dirname = attr(attr(ns.global<"os">(), id<"path">()), id<"dirname">());
    Ref abspath = attr(attr(ns.global<"os">(), id<"path">()), id<"abspath">());
    Ref file = ns.global<"__file__">();
    // Worked out before the bundle is looked for, so __file__ is read even where _MEIPASS wins.
    Ref fallback = call(dirname, call(abspath, file));
    Ref sys = ns.global<"sys">();
    Ref bundle = optional_attr(sys, id<"_MEIPASS">());
    return bundle ? std::move(bundle) : std::move(fallback);
}

struct RegistrationModule : ScriptModule {
    using State = RegistrationState;
    static constexpr const char* name = "Add_strategy_Kordo";
    static constexpr const char* import_entry = "init Add_strategy_Kordo";
    static void statements(PyObject* module);
};

void RegistrationModule::statements(PyObject* module) {
    PyObject* globals = PyModule_GetDict(module);
    RegistrationState& held = state_of<RegistrationState>(module);
    // The state takes over both references. They have to be in place before the call at the end,
    // which reaches `open` through builtin_open.
    held.frame.builtins = builtins_dict(globals).release();
    held.open = builtin(held.frame.builtins, id<"open">()).release();
    Namespace ns(module);

    // os and sys are bound first because base_path reads them back from these globals.
    bind(globals, id<"os">(), import_module(globals, id<"os">()));
    bind(globals, id<"sys">(), import_module(globals, id<"sys">()));
    Ref module_name = text(name);
    bind(globals, id<"add_code_after_line">(), check(PyCFunction_NewEx(&published, module, module_name.get())));
    // The leading feed replaces the one that insert strips from the target line: "target\n"
    // becomes "target", then "\n", 48 spaces, the option and "\n". A later import compares
    // stripped texts, so the indent does not matter there.
    const std::string code1 = "\n" + std::string(48, ' ') + "<option value=\"Kordo\">Kordo</option>\n";
    bind(globals, id<"code1">(), text(code1.c_str()));
    bind(globals, id<"base_path">(), base_path(ns));

    // file_path_html = os.path.join(base_path, "index.html")
    Ref join = attr(attr(ns.global<"os">(), id<"path">()), id<"join">());
    Ref base = ns.global<"base_path">();
    Ref index = text("index.html");
    bind(globals, id<"file_path_html">(), call(join, base, index));

    Ref add = ns.global<"add_code_after_line">();
    Ref file_path_html = ns.global<"file_path_html">();
    Ref code = ns.global<"code1">();
    // The space at the end is part of the match: a line without it is no target.
    Ref target = text("<option value=\"Parhelion\">Parhelion</option> ");
    // A missing index.html does not stop the import: failures of the class Exception are printed
    // inside, while KeyboardInterrupt still passes through.
    call(add, file_path_html, code, target);
}

using Definition = ModuleDefinition<RegistrationModule>;

}  // namespace
}  // namespace kordo

// The interpreter finds this function by name: PyInit_ and then the module's name.
PyMODINIT_FUNC PyInit_Add_strategy_Kordo() { return kordo::Definition::init(); }
