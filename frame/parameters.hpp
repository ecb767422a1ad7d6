// A published function's parameters, declared as its text signature lists them: "corners" is
// required, by position or keyword; "*" makes those after it keyword-only; "rules='simulator'" is
// keyword-only and may be left out, its default as the signature shows it (the body gets nullptr
// where it is left out).
#pragma once

#include <array>
#include <cstddef>
#include <utility>

#include "frame/text_signature.hpp"

namespace kordo {

template <Lit P>
constexpr bool is_star = sizeof(P.s) == 2 && P.s[0] == '*';

template <Lit P>
constexpr std::size_t name_length() {
    std::size_t n = 0;
    while (P.s[n] != '\0' && P.s[n] != '=') ++n;
    return n;
}

template <Lit P>
constexpr bool has_default = P.s[name_length<P>()] == '=';

// "rules" of "rules='simulator'".
template <Lit P>
constexpr auto parameter_name() {
    Lit<name_length<P>() + 1> name;
    for (std::size_t i = 0; i < name_length<P>(); ++i) name.s[i] = P.s[i];
    return name;
}

template <Lit P>
inline constexpr auto name_of = parameter_name<P>();

template <Lit... Params>
struct Parameters {
    static constexpr std::size_t given = sizeof...(Params);
    static constexpr std::array<bool, given> stars{is_star<Params>...};
    static constexpr std::array<bool, given> defaults{has_default<Params>...};

    // Where "*" stands, or `given` where none does.
    static constexpr std::size_t star = [] {
        std::size_t i = 0;
        while (i < given && !stars[i]) ++i;
        return i;
    }();

    // Parameters by position or keyword, all required, then keyword-only ones, each with a default.
    static constexpr std::size_t required = star;
    static constexpr std::size_t count = star < given ? given - 1 : given;

    static constexpr bool well_formed = [] {
        for (std::size_t i = 0; i < given; ++i) {
            if (i < star && defaults[i]) return false;
            if (i > star && (stars[i] || !defaults[i])) return false;
        }
        return star + 1 != given;
    }();
    static_assert(well_formed, "required parameters, then \"*\" and keyword-only ones with defaults");

    static constexpr std::array<const char*, given> all{name_of<Params>.s...};
    static constexpr auto names = []<std::size_t... I>(std::index_sequence<I...>) {
        return std::array<const char*, count>{all[I < star ? I : I + 1]...};
    }(std::make_index_sequence<count>());
};

// By position or keyword, then keyword-only: "exact($module, /, base_unit, *, rules='simulator')\n--\n\n".
template <Lit Qualname, Lit... Params>
inline constexpr auto keywords_signature =
    function_name<Qualname> + Lit("($module, /, ") + comma_separated<Params...>() + Lit(")\n--\n\n");

}  // namespace kordo
