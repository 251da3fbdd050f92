// quadrel: the literal suffix _q.
//
//   using namespace duon::literals;
//   auto x = 0.1_q;   // float128(quadrel_from_string("0.1")), correctly rounded
//
// The operator receives the literal's own characters, not a double, so every
// digit counts.  Digit separators (1'000.5_q) are dropped; hexadecimal, binary
// and octal literals are refused at compile time.  The text is parsed once,
// on first use of each literal.
#ifndef QUADREL_LITERALS_HPP
#define QUADREL_LITERALS_HPP

#include <cstddef>

#include "quadrel.hpp"

QUADREL_STRICT_FP_BEGIN

namespace duon {
inline namespace literals {

template <std::size_t N>
struct _quadrel_literal_text {
    char chars[N + 1];
};

template <std::size_t N>
constexpr _quadrel_literal_text<N> _quadrel_literal_without_separators(const char (&raw)[N + 1]) {
    _quadrel_literal_text<N> t{};
    std::size_t j = 0;
    for (std::size_t i = 0; i < N; ++i)
        if (raw[i] != '\'') t.chars[j++] = raw[i];
    t.chars[j] = '\0';
    return t;
}

// Decimal integer and floating literals only: 0x, 0b and an integer with a
// leading zero (octal in C++) would be misread as decimal digits.
constexpr bool _quadrel_literal_is_decimal(const char *s) {
    if (s[0] != '0' || s[1] == '\0') return true;
    if (s[1] == 'x' || s[1] == 'X' || s[1] == 'b' || s[1] == 'B') return false;
    for (std::size_t i = 1; s[i]; ++i)
        if (s[i] == '.' || s[i] == 'e' || s[i] == 'E') return true;
    return false;
}

template <char... C>
float128 operator""_q() {
    static constexpr char raw[] = {C..., '\0'};
    static_assert(_quadrel_literal_is_decimal(raw), "_q takes decimal literals only (no 0x, 0b or octal)");
    static constexpr auto text = _quadrel_literal_without_separators<sizeof...(C)>(raw);
    static const float128 value = float128(quadrel_from_string(text.chars));
    return value;
}

}  // namespace literals
}  // namespace duon

QUADREL_STRICT_FP_END

#endif  // QUADREL_LITERALS_HPP
