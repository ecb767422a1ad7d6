/*
 * Swaps in a handled exception and, on destruction, restores the previous one, possibly none.
 */
#include "frame/handling.hpp"

namespace kordo {

Handling::Handling(Obj exception) : outer_(Ref::steal(PyErr_GetHandledException())) {
    PyErr_SetHandledException(exception.get());
}

Handling::~Handling() { PyErr_SetHandledException(outer_.get()); }

}  // namespace kordo
