/*
 * Looks up the host's report mailer and calls it with eleven positional values and one keyword.
 */
#include "strategy/host/host.hpp"

namespace kordo::host {

Ref Email::operator()(const std::array<Obj, 11>& report, Obj from_addr) const {
    Ref kwnames = tuple_of({id<"from_addr">(where_)}, where_);
    // Positional values fill args[1] to args[11] and the keyword's value follows at args[12],
    // matching the single name in kwnames.
    PyObject* args[13] = {nullptr};
    for (std::size_t i = 0; i < report.size(); ++i) args[i + 1] = report[i].get();
    args[12] = from_addr.get();
    return call_array(send_, args + 1, 11, kwnames.get(), where_);
}

Email send_email(const Namespace& ns, Where where) {
    Ref desk = ns.global<"Gyrodesk">(where);
    return Email(attr(desk, id<"send_email">(where), where), where);
}

}  // namespace kordo::host
