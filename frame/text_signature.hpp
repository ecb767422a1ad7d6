// Text signatures made at compile time from a function's parameter table: the docstring
// "pick($module, /, corners, k)\n--\n\n" from which inspect.signature and help() read a builtin's
// parameters. A docstring of its signature alone leaves the function's __doc__ None.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "frame/object.hpp"

namespace kordo {

// Two literals as one: Lit("ab") + Lit("c") is Lit("abc").
template <std::size_t A, std::size_t B>
constexpr Lit<A + B - 1> operator+(const Lit<A>& a, const Lit<B>& b) {
    Lit<A + B - 1> joined;
    std::copy_n(a.s, A - 1, joined.s);
    std::copy_n(b.s, B, joined.s + (A - 1));
    return joined;
}

// "pick" of "Kordo.pick".
template <Lit Qualname>
constexpr auto unqualified() {
    constexpr std::size_t start = std::string_view(Qualname.s).find('.') + 1;
    Lit<sizeof(Qualname.s) - start> name;
    std::copy_n(Qualname.s + start, sizeof(name.s), name.s);
    return name;
}

template <Lit First, Lit... Rest>
constexpr auto comma_separated() {
    return (First + ... + (Lit(", ") + Rest));
}

// Parameters each by position or keyword: "pick($module, /, corners, k)\n--\n\n".
template <Lit Qualname, Lit... Params>
inline constexpr auto keywords_signature =
    unqualified<Qualname>() + Lit("($module, /, ") + comma_separated<Params...>() + Lit(")\n--\n\n");

// Parameters by position only: "level_amount($module, level, /)\n--\n\n".
template <Lit Qualname, Lit... Params>
inline constexpr auto positional_signature =
    unqualified<Qualname>() + Lit("($module, ") + comma_separated<Params...>() + Lit(", /)\n--\n\n");

}  // namespace kordo
