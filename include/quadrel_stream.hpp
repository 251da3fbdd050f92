// quadrel: float128 on standard streams.
//
// os << x follows the stream as double does: precision, fixed / scientific /
// general / hexfloat, showpos, showpoint, uppercase, width, fill and the
// adjustment, and the locale's decimal point (not its digit grouping).  The
// digits are correctly rounded from the exact value hi + lo (quadrel_format);
// the default precision 6 prints 6 significant digits, as for double.
//
// is >> x reads the grammar of quadrel_from_string after the usual white
// space: a sign, then nan or inf in any case, or digits with an optional
// point and exponent; the value is correctly rounded.  Without a digit (or
// with a broken nan / inf) it sets failbit and stores 0, as for double.
#ifndef QUADREL_STREAM_HPP
#define QUADREL_STREAM_HPP

#include <ios>
#include <istream>
#include <locale>
#include <ostream>
#include <string>

#include "quadrel.hpp"

QUADREL_STRICT_FP_BEGIN

namespace duon {

// The text of x under the stream's flags and precision, before padding.
inline std::string _quadrel_stream_text(const float128 &x, std::ios_base::fmtflags flags, std::streamsize precision) {
    std::ios_base::fmtflags field = flags & std::ios_base::floatfield;
    char conversion = 'g';
    if (field == std::ios_base::fixed) conversion = 'f';
    else if (field == std::ios_base::scientific) conversion = 'e';
    else if (field == (std::ios_base::fixed | std::ios_base::scientific)) conversion = 'a';
    // fixed stays %f under uppercase, as the standard's table has it for double
    if ((flags & std::ios_base::uppercase) && conversion != 'f') conversion = (char)(conversion - 32);
    unsigned fmt = 0;
    if (flags & std::ios_base::showpos) fmt |= QUADREL_FORMAT_PLUS;
    if (flags & std::ios_base::showpoint) fmt |= QUADREL_FORMAT_ALT;
    int prec = precision > 100000 ? 100000 : (int)precision;
    char small[128];
    int n = quadrel_format(small, sizeof small, x.data, conversion, prec, fmt);
    if (n < (int)sizeof small) return std::string(small, (size_t)n);
    std::string text((size_t)n + 1, '\0');
    quadrel_format(&text[0], text.size(), x.data, conversion, prec, fmt);
    text.resize((size_t)n);
    return text;
}

template <class CharT, class Traits>
std::basic_ostream<CharT, Traits> &operator<<(std::basic_ostream<CharT, Traits> &os, const float128 &x) {
    typename std::basic_ostream<CharT, Traits>::sentry ok(os);
    if (!ok) return os;
    std::string text = _quadrel_stream_text(x, os.flags(), os.precision());
    CharT point = std::use_facet<std::numpunct<CharT>>(os.getloc()).decimal_point();
    std::basic_string<CharT, Traits> out;
    for (char c : text) out.push_back(c == '.' ? point : os.widen(c));

    std::streamsize width = os.width();
    if (width > (std::streamsize)out.size()) {
        size_t pad = (size_t)width - out.size();
        std::ios_base::fmtflags adjust = os.flags() & std::ios_base::adjustfield;
        size_t at = 0;  // right adjustment: the fill goes first
        if (adjust == std::ios_base::left) {
            at = out.size();
        } else if (adjust == std::ios_base::internal) {
            // after the sign, or else after the 0x of hexfloat, as libstdc++ does
            // for double
            if (text[0] == '-' || text[0] == '+') at = 1;
            else if (text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) at = 2;
        }
        out.insert(at, pad, os.fill());
    }
    os.width(0);
    if (os.rdbuf()->sputn(out.data(), (std::streamsize)out.size()) != (std::streamsize)out.size())
        os.setstate(std::ios_base::badbit);
    return os;
}

template <class CharT, class Traits>
std::basic_istream<CharT, Traits> &operator>>(std::basic_istream<CharT, Traits> &is, float128 &x) {
    typename std::basic_istream<CharT, Traits>::sentry ok(is);  // skips white space
    if (!ok) return is;
    using int_type = typename Traits::int_type;
    std::basic_streambuf<CharT, Traits> *sb = is.rdbuf();
    CharT point = std::use_facet<std::numpunct<CharT>>(is.getloc()).decimal_point();
    std::ios_base::iostate state = std::ios_base::goodbit;
    std::string text;

    // the next character, narrowed (the locale's decimal point reads '.');
    // '\0' at the end of the input
    auto peek = [&]() -> char {
        int_type c = sb->sgetc();
        if (Traits::eq_int_type(c, Traits::eof())) {
            state |= std::ios_base::eofbit;
            return '\0';
        }
        CharT ch = Traits::to_char_type(c);
        if (Traits::eq(ch, point)) return '.';
        return is.narrow(ch, '\0');
    };
    auto take = [&](char c) {
        text.push_back(c);
        sb->sbumpc();
    };
    auto is_digit = [](char c) { return c >= '0' && c <= '9'; };

    char c = peek();
    if (c == '+' || c == '-') {
        take(c);
        c = peek();
    }
    int valid = 0;
    char lower = (char)(c | 0x20);
    if (lower == 'n' || lower == 'i') {
        const char *word = lower == 'n' ? "nan" : "inf";
        int matched = 0;
        while (matched < 3 && (char)(peek() | 0x20) == word[matched]) {
            take(peek());
            ++matched;
        }
        valid = matched == 3;
    } else {
        while (is_digit(c = peek())) {
            take(c);
            valid = 1;
        }
        if (c == '.') {
            take(c);
            while (is_digit(c = peek())) {
                take(c);
                valid = 1;
            }
        }
        if (valid && (c == 'e' || c == 'E')) {
            take(c);
            c = peek();
            if (c == '+' || c == '-') take(c);
            while (is_digit(c = peek())) take(c);
        }
    }
    if (valid) {
        x = float128(quadrel_from_string(text.c_str()));
    } else {
        x = float128();
        state |= std::ios_base::failbit;
    }
    is.setstate(state);
    return is;
}

}  // namespace duon

QUADREL_STRICT_FP_END

#endif  // QUADREL_STREAM_HPP
