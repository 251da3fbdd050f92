// quadrel: complex128 on standard streams, in the form of std::complex:
// "(re,im)" out, with both parts under the stream's flags and precision and
// the width applied to the whole; "re", "(re)" or "(re,im)" in.
#ifndef QUADREL_COMPLEX_STREAM_HPP
#define QUADREL_COMPLEX_STREAM_HPP

#include <istream>
#include <ostream>
#include <sstream>

#include "quadrel_complex.hpp"
#include "quadrel_stream.hpp"

QUADREL_STRICT_FP_BEGIN

namespace duon {

template <class CharT, class Traits>
std::basic_ostream<CharT, Traits> &operator<<(std::basic_ostream<CharT, Traits> &os, const complex128 &z) {
    std::basic_ostringstream<CharT, Traits> s;
    s.flags(os.flags());
    s.imbue(os.getloc());
    s.precision(os.precision());
    s << '(' << z.real() << ',' << z.imag() << ')';
    return os << s.str();
}

template <class CharT, class Traits>
std::basic_istream<CharT, Traits> &operator>>(std::basic_istream<CharT, Traits> &is, complex128 &z) {
    float128 re, im;
    CharT ch;
    if (!(is >> ch)) return is;
    if (Traits::eq(ch, is.widen('('))) {
        is >> re;
        if (!is) return is;
        is >> ch;
        if (is && Traits::eq(ch, is.widen(','))) {
            is >> im;
            is >> ch;
            if (is && !Traits::eq(ch, is.widen(')'))) is.setstate(std::ios_base::failbit);
        } else if (is && !Traits::eq(ch, is.widen(')'))) {
            is.setstate(std::ios_base::failbit);
        }
    } else {
        is.putback(ch);
        is >> re;
    }
    if (!is.fail()) z = complex128(re, im);
    return is;
}

}  // namespace duon

QUADREL_STRICT_FP_END

#endif  // QUADREL_COMPLEX_STREAM_HPP
