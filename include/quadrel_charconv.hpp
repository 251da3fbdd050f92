// quadrel: float128 to and from text with the signatures of <charconv>.
//
// duon::to_chars and duon::from_chars take and return what std::to_chars and
// std::from_chars do for double, and are found by argument-dependent lookup
// beside them (`using std::to_chars; to_chars(first, last, x)`).  They live
// in namespace duon because `quadrel` names the value type at global scope.
// Compiled once into libquadrel.a (src/quadrel_charconv.cpp).
//
// to_chars without a precision writes the shortest text that from_chars reads
// back to the same pair, bit for bit: the fewest significant digits, and of
// those the text nearest the exact value hi + lo.  A pair is read back as the
// correctly rounded pair of its text (hi nearest the value, lo nearest the
// rest), so only such pairs can come back; for any other pair ((1, 1), or a
// lo beyond half an ulp of hi) the text is the shortest that reads back to
// the correctly rounded pair of its value hi + lo, which two-sum gives
// exactly.  Where lo is zero or far below hi, that text is long: (0.1, 0)
// needs the 55 digits of the double 0.1, (1e300, 2^-1074) over a thousand.
// With a precision, the digits are printf's, correctly rounded from hi + lo
// (quadrel_format).  chars_format::hex prints every bit of hi + lo without
// "0x", or rounds to the precision given, as std::to_chars does for double.
//
// from_chars reads std::from_chars's grammar: an optional '-', then inf,
// infinity, nan or nan(chars) in any case, or digits with an optional point
// and, unless fmt is fixed, an exponent (required when fmt is scientific).
// No leading white space and no '+'.  The pair is correctly rounded; "-0"
// gives (-0, +0), as float128(-0.0) holds.  A finite text whose value rounds
// to infinity, or a text with a nonzero digit whose value rounds to zero,
// gives errc::result_out_of_range with x untouched (a trailing part that
// underflows alone is no error).  chars_format::hex is not read: it gives
// errc::invalid_argument.
#ifndef QUADREL_CHARCONV_HPP
#define QUADREL_CHARCONV_HPP

#include <charconv>

#include "quadrel.hpp"

QUADREL_STRICT_FP_BEGIN

namespace duon {

std::to_chars_result to_chars(char *first, char *last, float128 x) noexcept;
std::to_chars_result to_chars(char *first, char *last, float128 x, std::chars_format fmt) noexcept;
std::to_chars_result to_chars(char *first, char *last, float128 x, std::chars_format fmt, int precision) noexcept;
std::from_chars_result from_chars(const char *first, const char *last, float128 &x,
                                  std::chars_format fmt = std::chars_format::general) noexcept;

}  // namespace duon

QUADREL_STRICT_FP_END

#endif  // QUADREL_CHARCONV_HPP
