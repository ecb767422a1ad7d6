// Checked contracts: the preconditions that the headers state, asserted where the build asks for
// them (KORDO_CONTRACTS, on in the tests' and the sanitizer's builds) and compiled away everywhere
// else, at no cost. A broken one prints its condition and where it stands, and aborts: the caller
// broke a promise that the code after it relies on.
#pragma once

#if KORDO_CONTRACTS

#include <cstdio>
#include <cstdlib>

namespace kordo {

[[noreturn]] inline void broken_contract(const char* condition, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: contract broken: %s\n", file, line, condition);
    std::abort();
}

}  // namespace kordo

#define KORDO_EXPECTS(condition) \
    ((condition) ? static_cast<void>(0) : ::kordo::broken_contract(#condition, __FILE__, __LINE__))

#else

// Not evaluated: the condition's names still count as used.
#define KORDO_EXPECTS(condition) static_cast<void>(sizeof(!(condition)))

#endif
