// format(x, specifier) for Float128 and Complex128: Python's format mini-language
// for float and complex, with digits rounded (ties to even) from the exact
// value hi + lo at any precision.  The layout (signs, exponent form, '#',
// 'z', grouping, fill, alignment and sign-aware zero padding) follows
// CPython's float and complex formatting step by step, so a value that is a
// double formats exactly as that float does.  Two choices of this library:
// an empty specifier gives str(x), and a specifier with neither a type nor a precision
// lays out str(x) (32 truncated digits) where float would use repr.
#pragma once

#include <pybind11/pybind11.h>

#include <cctype>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <string>

#include "quadrel.hpp"
#include "quadrel_complex.hpp"
#include "quadrel_exact.h"

namespace quadrel_format {

namespace py = pybind11;
using duon::complex128;
using duon::float128;

// ---- the specifier ----------------------------------------------------------
// [[fill]align][sign]["z"]["#"]["0"][width][grouping]["." precision][type]

struct format_options {
    std::string fill = " ";  // one code point, UTF-8
    char align = '>';
    bool align_given = false;
    bool fill_given = false;
    char sign = '\0';
    bool no_negative_zero = false;
    bool alternate = false;
    long width = -1;
    char grouping = '\0';  // ',' or '_'
    long precision = -1;
    char type = '\0';
};

[[noreturn]] inline void invalid(const std::string &message) { throw py::value_error(message); }

inline size_t code_point_size(unsigned char lead) { return lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2; }

inline size_t code_points(const std::string &s) {
    size_t n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}

inline bool is_align(char c) { return c == '<' || c == '>' || c == '=' || c == '^'; }

// an optional decimal integer at s[pos]; -1 when there is none
inline long read_integer(const std::string &s, size_t &pos) {
    if (pos >= s.size() || !std::isdigit(static_cast<unsigned char>(s[pos]))) return -1;
    long v = 0;
    for (; pos < s.size() && std::isdigit(static_cast<unsigned char>(s[pos])); ++pos) {
        if (v > (LONG_MAX - 9) / 10) invalid("Too many decimal digits in format string");
        v = v * 10 + (s[pos] - '0');
    }
    return v;
}

inline format_options parse_specifier(const std::string &s, const char *type_name) {
    format_options f;
    size_t pos = 0;
    size_t first = s.empty() ? 0 : code_point_size(static_cast<unsigned char>(s[0]));
    if (s.size() > first && is_align(s[first])) {
        f.fill = s.substr(0, first);
        f.fill_given = f.align_given = true;
        f.align = s[first];
        pos = first + 1;
    } else if (!s.empty() && is_align(s[0])) {
        f.align_given = true;
        f.align = s[0];
        pos = 1;
    }
    if (pos < s.size() && (s[pos] == '+' || s[pos] == '-' || s[pos] == ' ')) f.sign = s[pos++];
    if (pos < s.size() && s[pos] == 'z') f.no_negative_zero = true, ++pos;
    if (pos < s.size() && s[pos] == '#') f.alternate = true, ++pos;
    if (!f.fill_given && pos < s.size() && s[pos] == '0') {
        f.fill = "0";
        if (!f.align_given) f.align = '=';
        ++pos;
    }
    f.width = read_integer(s, pos);
    if (pos < s.size() && s[pos] == ',') f.grouping = ',', ++pos;
    if (pos < s.size() && s[pos] == '_') {
        if (f.grouping != '\0') invalid("Cannot specify both ',' and '_'.");
        f.grouping = '_', ++pos;
    }
    if (pos < s.size() && s[pos] == ',' && f.grouping == '_') invalid("Cannot specify both ',' and '_'.");
    if (pos < s.size() && s[pos] == '.') {
        ++pos;
        f.precision = read_integer(s, pos);
        if (f.precision < 0) invalid("Format specifier missing precision");
        if (f.precision > INT_MAX) invalid("precision too big");
    }
    if (s.size() - pos > 1) invalid("Invalid format specifier '" + s + "' for object of type '" + type_name + "'");
    if (pos < s.size()) f.type = s[pos];
    if (f.grouping != '\0' && f.type == 'n') invalid(std::string("Cannot specify '") + f.grouping + "' with 'n'.");
    return f;
}

// ---- the number text -------------------------------------------------------------

// What the layout needs to know about a number: its decimal point and
// thousands grouping (the locale's for type 'n').
struct number_locale {
    std::string point = ".";
    std::string separator;
    std::string grouping;  // group sizes as in struct lconv (empty: no grouping)
};

inline number_locale locale_for(const format_options &f) {
    number_locale loc;
    if (f.type == 'n') {
        const struct lconv *conv = std::localeconv();
        loc.point = conv->decimal_point;
        loc.separator = conv->thousands_sep;
        loc.grouping = conv->grouping;
    } else if (f.grouping != '\0') {
        loc.separator = std::string(1, f.grouping);
        loc.grouping = "\3";
    }
    return loc;
}

// The text of a finite or special value in one presentation ('e', 'f' or 'g',
// lower case) before any sign option, padding or grouping: [-]digits[.digits][e+XX].
// As CPython's float formatting: add_dot_0 is the typeless form with a
// precision ('g' that keeps one digit after the point and turns to the
// exponent form one digit earlier).
inline std::string number_text(const float128 &x, char type, long precision, bool alternate, bool add_dot_0,
                               bool no_negative_zero, long scale_by_100) {
    double hi, lo;
    x.extract(hi, lo);
    if (std::isnan(hi) || std::isnan(lo)) return "nan";
    if (std::isinf(hi) || std::isinf(lo)) return (std::isinf(hi) ? hi : lo) < 0 ? "-inf" : "inf";
    quadrel_exact::dyadic d = quadrel_exact::exact_value(hi, lo);
    if (scale_by_100) d.magnitude = quadrel_exact::times(d.magnitude, quadrel_exact::integer(100));

    quadrel_exact::decimal_digits dd;
    if (type == 'f') {
        dd = quadrel_exact::fixed_digits(d, precision);
    } else {
        if (type == 'e') ++precision;
        if (type == 'g' && precision == 0) precision = 1;
        dd = quadrel_exact::significant_digits(d, precision);
    }
    const std::string &digits = dd.digits;
    const long n_digits = static_cast<long>(digits.size());
    long point = dd.point;
    bool negative = d.negative && !(no_negative_zero && digits == "0");

    bool use_exp = false;
    long end = n_digits;  // digits shown: [start, end) around the point
    if (type == 'e') {
        use_exp = true;
        end = precision;
    } else if (type == 'f') {
        end = point + precision;
    } else if (point <= -4 || point > (add_dot_0 ? precision - 1 : precision)) {
        use_exp = true;
        if (alternate) end = precision;
    } else if (alternate) {
        end = precision;
    }
    long exponent = 0;
    if (use_exp) {
        exponent = point - 1;
        point = 1;
    }
    long start = point <= 0 ? point - 1 : 0;
    if (!use_exp && add_dot_0) end = std::max(end, point + 1);
    else end = std::max(end, point);

    std::string out;
    if (negative) out += '-';
    if (point <= 0) {
        out.append(static_cast<size_t>(point - start), '0');
        out += '.';
        out.append(static_cast<size_t>(-point), '0');
    } else {
        out.append(static_cast<size_t>(-start), '0');
    }
    if (0 < point && point <= n_digits) {
        out.append(digits, 0, static_cast<size_t>(point));
        out += '.';
        out.append(digits, static_cast<size_t>(point), std::string::npos);
    } else {
        out += digits;
    }
    if (n_digits < point) {
        out.append(static_cast<size_t>(point - n_digits), '0');
        out += '.';
        out.append(static_cast<size_t>(end - point), '0');
    } else {
        out.append(static_cast<size_t>(end - n_digits), '0');
    }
    if (out.back() == '.' && !alternate) out.pop_back();
    if (use_exp) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "e%+.02ld", exponent);
        out += buf;
    }
    return out;
}

// The number text for a specifier with a type or a precision (types e E f F g G n %
// and none), upper-cased for E F G.  Without a type it is 'g', for float
// with the add_dot_0 rule and for complex without.
inline std::string typed_text(const float128 &x, const format_options &f, char type, bool typeless_dot_0) {
    long precision = f.precision < 0 ? 6 : f.precision;
    bool add_dot_0 = false;
    bool percent = type == '%';
    char base = static_cast<char>(std::tolower(static_cast<unsigned char>(type)));
    if (type == '\0') base = 'g', add_dot_0 = typeless_dot_0;
    if (type == 'n') base = 'g';
    if (percent) base = 'f';
    std::string text = number_text(x, base, precision, f.alternate, add_dot_0, f.no_negative_zero, percent);
    if (percent) text += '%';
    if (std::isupper(static_cast<unsigned char>(type)))
        for (char &c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// str(x) as the number text of a specifier without type and precision; 'z' drops
// the sign of a negative zero.
inline std::string str_text(const float128 &x, bool no_negative_zero) {
    std::string text = x.to_string();
    if (no_negative_zero && text[0] == '-' && text.find_first_not_of("-0.") == std::string::npos) text.erase(0, 1);
    return text;
}

// ---- layout ------------------------------------------------------------------------

// The integer digits with group separators, padded with zeros (and
// separators) to at least min_width characters, as CPython groups them.
inline std::string grouped_digits(const std::string &digits, long min_width, const number_locale &loc) {
    std::string out;  // built from the right, reversed at the end
    long remaining = static_cast<long>(digits.size());
    const std::string sep(loc.separator.rbegin(), loc.separator.rend());
    const long sep_width = static_cast<long>(code_points(loc.separator));
    // the next `length` characters: digits while there are any, then zeros
    auto put = [&](long length) {
        long zeros = std::max(0L, length - remaining);
        long chars = std::max(0L, std::min(remaining, length));
        for (long i = 0; i < chars; ++i) out += digits[static_cast<size_t>(remaining - 1 - i)];
        out.append(static_cast<size_t>(zeros), '0');
        remaining -= chars;
    };
    size_t g = 0;
    long previous = 0;
    bool separate = false;
    bool done = false;
    for (;;) {
        long group;
        if (g < loc.grouping.size() && loc.grouping[g] == CHAR_MAX) group = 0;
        else if (g < loc.grouping.size()) group = previous = static_cast<unsigned char>(loc.grouping[g++]);
        else group = previous;
        if (group <= 0) break;
        long length = std::min(group, std::max(std::max(remaining, min_width), 1L));
        if (separate) out += sep;
        put(length);
        separate = true;
        min_width -= length;
        if (remaining <= 0 && min_width <= 0) {
            done = true;
            break;
        }
        min_width -= sep_width;
    }
    if (!done) {
        if (separate) out += sep;
        put(std::max(std::max(remaining, min_width), 1L));
    }
    return std::string(out.rbegin(), out.rend());
}

// Sign, grouped digits, point and the rest, padded to the width: CPython's
// layout of a formatted float.
inline std::string layout(const std::string &text, const format_options &f) {
    const number_locale loc = locale_for(f);
    size_t pos = 0;
    bool negative = !text.empty() && text[0] == '-';
    if (negative) pos = 1;
    size_t digits_end = pos;
    while (digits_end < text.size() && std::isdigit(static_cast<unsigned char>(text[digits_end]))) ++digits_end;
    std::string digits = text.substr(pos, digits_end - pos);
    bool has_point = digits_end < text.size() && text[digits_end] == '.';
    std::string rest = text.substr(digits_end + (has_point ? 1 : 0));

    std::string sign = negative ? "-" : f.sign == '+' ? "+" : f.sign == ' ' ? " " : "";
    std::string point = has_point ? loc.point : "";
    long fixed_width = static_cast<long>(sign.size() + code_points(point) + rest.size());
    long min_width = f.fill == "0" && f.align == '=' ? f.width - fixed_width : 0;
    std::string grouped = digits.empty() ? "" : grouped_digits(digits, min_width, loc);
    long padding = f.width - (fixed_width + static_cast<long>(code_points(grouped)));

    long left = 0, inner = 0, right = 0;
    if (padding > 0) {
        switch (f.align) {
            case '<': right = padding; break;
            case '^': left = padding / 2; right = padding - left; break;
            case '=': inner = padding; break;
            default: left = padding; break;
        }
    }
    auto fill = [&](long n) {
        std::string s;
        for (long i = 0; i < n; ++i) s += f.fill;
        return s;
    };
    return fill(left) + sign + fill(inner) + grouped + point + rest + fill(right);
}

// ---- Float128 -------------------------------------------------------------------------

inline std::string format_float128(const float128 &x, const std::string &specifier) {
    if (specifier.empty()) return x.to_string();
    format_options f = parse_specifier(specifier, "Float128");
    switch (f.type) {
        case '\0': case 'e': case 'E': case 'f': case 'F': case 'g': case 'G': case 'n': case '%': break;
        default: invalid(std::string("Unknown format code '") + f.type + "' for object of type 'Float128'");
    }
    if (f.type == '\0' && f.precision < 0) return layout(str_text(x, f.no_negative_zero), f);
    return layout(typed_text(x, f, f.type, true), f);
}

// ---- Complex128 ------------------------------------------------------------------------
// As Python's complex: with a type, real part, imaginary part with its sign
// and 'j'; without a type but with a precision, 'g' in parentheses (the real
// part left out when it is +0).  Without type and precision, str(z), its
// parts laid out with the sign and grouping options.

inline std::string format_complex128(const complex128 &z, const std::string &specifier) {
    if (specifier.empty()) return z.to_string();
    format_options f = parse_specifier(specifier, "Complex128");
    switch (f.type) {
        case '\0': case 'e': case 'E': case 'f': case 'F': case 'g': case 'G': case 'n': break;
        default: invalid(std::string("Unknown format code '") + f.type + "' for object of type 'Complex128'");
    }
    if (f.fill == "0") invalid("Zero padding is not allowed in complex format specifier");
    if (f.align == '=') invalid("'=' alignment flag is not allowed in complex format specifier");

    // the parts are laid out without padding, which comes last, around the whole
    format_options part = f;
    part.fill = " ";
    part.align = '<';
    part.width = -1;
    std::string body;
    if (f.type == '\0' && f.precision < 0) {
        std::string text = z.to_string();
        size_t cut = text.find(" + ");
        if (cut == std::string::npos) cut = text.find(" - ");
        std::string re = text.substr(0, cut), im = text.substr(cut + 3, text.size() - cut - 4);
        if (f.no_negative_zero && re[0] == '-' && re.find_first_not_of("-0.") == std::string::npos) re.erase(0, 1);
        format_options im_part = part;
        im_part.sign = '\0';
        body = layout(re, part) + text.substr(cut, 3) + layout(im, im_part) + "i";
    } else {
        double re_hi, re_lo;
        z.real().extract(re_hi, re_lo);
        bool skip_re = false, parens = false;
        if (f.type == '\0') {
            if (re_hi == 0.0 && re_lo == 0.0 && !std::signbit(re_hi)) skip_re = true;
            else parens = true;
        }
        std::string re = layout(typed_text(z.real(), f, f.type, false), part);
        if (!skip_re) part.sign = '+';
        std::string im = layout(typed_text(z.imag(), f, f.type, false), part);
        body = (parens ? "(" : "") + (skip_re ? "" : re) + im + "j" + (parens ? ")" : "");
    }
    long padding = f.width - static_cast<long>(code_points(body));
    if (padding <= 0) return body;
    long left = f.align == '<' ? 0 : f.align == '^' ? padding / 2 : padding;
    std::string out;
    for (long i = 0; i < left; ++i) out += f.fill;
    out += body;
    for (long i = 0; i < padding - left; ++i) out += f.fill;
    return out;
}

}  // namespace quadrel_format
