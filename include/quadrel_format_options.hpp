// quadrel: the format options of std::format and fmt for float128,
// shared by quadrel_std_format.hpp and quadrel_fmt.hpp.
//
//   [[fill]align][sign][#][0][width][.precision][type]
//
// as for double: type e, E, f, F, g, G, a, A or none; no type and no
// precision prints the shortest text that reads back (duon::to_chars), no
// type with a precision prints %g's digits.  Digits are correctly rounded
// from the exact value hi + lo.  Not accepted: nested replacement fields for
// width or precision, the locale option L, and a fill character outside
// ASCII.
#ifndef QUADREL_FORMAT_OPTIONS_HPP
#define QUADREL_FORMAT_OPTIONS_HPP

#include <string>

#include "quadrel_charconv.hpp"

QUADREL_STRICT_FP_BEGIN

namespace duon {

struct _quadrel_format_options {
    char fill = ' ';
    char align = 0;  // '<', '>', '^', or 0: numbers go right
    char sign = '-';
    bool alt = false;
    bool zero = false;
    int width = 0;
    int precision = -1;
    char type = 0;
    bool hex_prefix = false;  // fmt prints %a's 0x, std::format does not
};

// Reads the options from [p, last) up to the closing '}'; returns
// where it stopped, and sets *error to a message for options that
// is not one (the caller throws its library's format_error).
template <class It>
static constexpr It _quadrel_parse_format_options(It p, It last, _quadrel_format_options &s, const char **error) {
    *error = nullptr;
    auto is_align = [](char c) { return c == '<' || c == '>' || c == '^'; };
    auto number = [&](int &out) {
        long long v = 0;
        while (p != last && *p >= '0' && *p <= '9') {
            v = v * 10 + (*p++ - '0');
            if (v > 1000000000) *error = "float128 format: width or precision too large";
        }
        out = (int)v;
    };
    if (p == last || *p == '}') return p;
    It next = p;
    ++next;
    if (next != last && is_align(*next)) {
        if (*p == '{' || (unsigned char)*p >= 0x80) *error = "float128 format: bad fill character";
        s.fill = *p;
        s.align = *next;
        p = ++next;
    } else if (is_align(*p)) {
        s.align = *p++;
    }
    if (p != last && (*p == '+' || *p == '-' || *p == ' ')) s.sign = *p++;
    if (p != last && *p == '#') s.alt = true, ++p;
    if (p != last && *p == '0') s.zero = true, ++p;
    number(s.width);
    if (p != last && *p == '.') {
        ++p;
        if (p == last || *p < '0' || *p > '9') *error = "float128 format: missing precision digits";
        number(s.precision);
    }
    if (p != last && *p != '}') {
        char t = *p;
        if (t == 'e' || t == 'E' || t == 'f' || t == 'F' || t == 'g' || t == 'G' || t == 'a' || t == 'A') s.type = t, ++p;
    }
    if (p != last && *p != '}') *error = "float128 format: unknown or unsupported option (nested fields and L are not read)";
    return p;
}

// The text of x under s, padded.
static inline std::string _quadrel_format_text(const float128 &x, const _quadrel_format_options &s) {
    char t = s.type;
    bool upper = t == 'E' || t == 'F' || t == 'G' || t == 'A';
    char lower = upper ? (char)(t + 32) : t;
    std::string body;
    if (s.alt && (lower == 'e' || lower == 'f' || lower == 'g' || (lower == 0 && s.precision >= 0))) {
        // %#e, %#f and %#g keep the point, and %#g its trailing zeros
        int p = s.precision < 0 ? 6 : s.precision;
        char c = lower == 0 ? 'g' : t;
        int n = quadrel_format(nullptr, 0, x.data, c, p, QUADREL_FORMAT_ALT);
        body.assign((size_t)n + 1, '\0');
        quadrel_format(&body[0], body.size(), x.data, c, p, QUADREL_FORMAT_ALT);
        body.resize((size_t)n);
    } else {
        body.resize(64);
        for (;;) {
            char *first = &body[0], *last = first + body.size();
            std::to_chars_result r;
            int p = s.precision;
            if (lower == 0) r = p < 0 ? to_chars(first, last, x) : to_chars(first, last, x, std::chars_format::general, p);
            else if (lower == 'a') r = p < 0 ? to_chars(first, last, x, std::chars_format::hex)
                                             : to_chars(first, last, x, std::chars_format::hex, p);
            else {
                std::chars_format f = lower == 'e'   ? std::chars_format::scientific
                                      : lower == 'f' ? std::chars_format::fixed
                                                     : std::chars_format::general;
                r = to_chars(first, last, x, f, p < 0 ? 6 : p);
            }
            if (r.ec == std::errc{}) {
                body.resize((size_t)(r.ptr - first));
                break;
            }
            body.resize(body.size() * 2);
        }
        bool finite = body.find_first_of("in") == std::string::npos;
        if (s.alt && finite && body.find('.') == std::string::npos) {
            size_t at = body.find_first_of("ep");
            body.insert(at == std::string::npos ? body.size() : at, 1, '.');
        }
        if (s.hex_prefix && lower == 'a' && finite) body.insert(body[0] == '-' ? 1 : 0, "0x");
        if (upper)
            for (char &c : body) c = (c >= 'a' && c <= 'z') ? (char)(c - 32) : c;
    }
    if (body[0] != '-' && s.sign != '-') body.insert(body.begin(), s.sign);
    size_t n = body.size(), width = (size_t)s.width;
    if (width <= n) return body;
    bool finite = body.find_first_of("inIN") == std::string::npos;
    if (s.align == 0 && s.zero && finite) {
        size_t at = body[0] == '-' || body[0] == '+' || body[0] == ' ' ? 1 : 0;
        if (body.size() > at + 1 && body[at] == '0' && (body[at + 1] == 'x' || body[at + 1] == 'X')) at += 2;
        body.insert(at, width - n, '0');
        return body;
    }
    size_t before = s.align == '<' ? 0 : s.align == '^' ? (width - n) / 2 : width - n;
    return std::string(before, s.fill) + body + std::string(width - n - before, s.fill);
}

}  // namespace duon

QUADREL_STRICT_FP_END

#endif  // QUADREL_FORMAT_OPTIONS_HPP
