// A published function's name and text signature, made at compile time from its qualified name
// and parameter table: the docstring "pick($module, /, corners, k)\n--\n\n" from which
// inspect.signature and help() read a builtin's parameters. A docstring of its signature alone
// leaves the function's __doc__ None.
#pragma once

#include <cstddef>

#include "frame/object.hpp"

namespace kordo {

// Two literals as one: Lit("ab") + Lit("c") is Lit("abc"). By index, not by pointer: GCC's
// sanitizer checks make pointers into a template argument no constant expression.
template <std::size_t A, std::size_t B>
constexpr Lit<A + B - 1> operator+(const Lit<A>& a, const Lit<B>& b) {
    Lit<A + B - 1> joined;
    for (std::size_t i = 0; i + 1 < A; ++i) joined.s[i] = a.s[i];
    for (std::size_t i = 0; i < B; ++i) joined.s[A - 1 + i] = b.s[i];
    return joined;
}

template <Lit Qualname>
constexpr auto unqualified() {
    constexpr std::size_t start = [] {
        std::size_t dot = 0;
        while (Qualname.s[dot] != '.') ++dot;
        return dot + 1;
    }();
    Lit<sizeof(Qualname.s) - start> name;
    for (std::size_t i = 0; i < sizeof(name.s); ++i) name.s[i] = Qualname.s[start + i];
    return name;
}

// "pick" of "Kordo.pick": the name the function is published and refused under.
template <Lit Qualname>
inline constexpr auto function_name = unqualified<Qualname>();

template <Lit First, Lit... Rest>
constexpr auto comma_separated() {
    return (First + ... + (Lit(", ") + Rest));
}

// Parameters by position only: "level_amount($module, level, /)\n--\n\n".
template <Lit Qualname, Lit... Params>
inline constexpr auto positional_signature =
    function_name<Qualname> + Lit("($module, ") + comma_separated<Params...>() + Lit(", /)\n--\n\n");

}  // namespace kordo
