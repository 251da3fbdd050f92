// float128 to and from text with the signatures of <charconv>.
//
// Both directions rest on the exact conversions of quadrel_io.cpp and
// quadrel_format.cpp: digits come from quadrel_format (correctly rounded from
// the exact value), values from quadrel_from_string (the correctly rounded
// pair).  Nothing is allocated; the longest text lives on the stack.
#include "quadrel_charconv.hpp"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

QUADREL_STRICT_FP_BEGIN

namespace duon {
namespace {

// Significant digits of the exact value of any finite pair: it is a multiple
// of 2^-1074 below 2^1025, so its expansion spans at most 309 integer and
// 1074 fraction places, 1383 digits.  printf's %.1400e is therefore exact.
constexpr int kExactDigits = 1400;
// Every text built here: an exact %e (1 + 1 + 1400 + 7 characters), a %f
// with 1100 fraction digits and 309 integer digits, a %a (526 nibbles).
constexpr int kBuf = 1600;
// Fraction digits beyond which %f only appends zeros (2^-1074 has 1074).
constexpr int kExactFraction = 1100;

// A decimal value d[0].d[1]d[2]... * 10^exp with n significant digits
// (n >= 1): without trailing zeros, except in a truncated prefix.
struct Digits {
    int n;
    int exp;
    char d[kExactDigits + 2];
};

void strip_zeros(Digits &x) {
    while (x.n > 1 && x.d[x.n - 1] == '0') --x.n;
}

// The exact expansion of the positive finite pair a.
void exact_digits(quadrel a, Digits &out) {
    char text[kBuf];
    quadrel_format(text, sizeof text, a, 'e', kExactDigits, 0);
    int i = 0;
    out.n = 0;
    for (; text[i] != 'e'; ++i)
        if (text[i] != '.') out.d[out.n++] = text[i];
    out.exp = atoi(text + i + 1);
    strip_zeros(out);
}

bool same_pair(quadrel a, quadrel b) { return memcmp(&a, &b, sizeof a) == 0; }

// The pair quadrel_from_string reads from the digits of x.
quadrel read_back(const Digits &x) {
    char text[kExactDigits + 24];
    memcpy(text, x.d, (size_t)x.n);
    snprintf(text + x.n, 24, "e%d", x.exp - (x.n - 1));
    return quadrel_from_string(text);
}

// The first n digits of x, plus one unit in the last place when up is set
// (99.9 becomes 100, one decade higher).
void cut(const Digits &x, int n, bool up, Digits &out) {
    out.n = n;
    out.exp = x.exp;
    memcpy(out.d, x.d, (size_t)n);
    if (up) {
        int i = n - 1;
        while (i >= 0 && out.d[i] == '9') out.d[i--] = '0';
        if (i < 0) {
            out.d[0] = '1';
            out.n = 1;
            out.exp += 1;
        } else {
            out.d[i] += 1;
        }
    }
    strip_zeros(out);
}

// The first significant digits of the positive finite pair a, truncated:
// quadrel_to_string_prec's 60 digits (at least 55 of them significant),
// a prefix of the exact expansion, far cheaper to make than the whole of it.
void prefix_digits(quadrel a, Digits &out) {
    char text[128];
    quadrel_to_string_prec(text, sizeof text, a, 60);
    int point = -1, lead = -1, i = 0;
    out.n = 0;
    for (; text[i] && text[i] != 'e'; ++i) {
        if (text[i] == '.') {
            point = i;
            continue;
        }
        if (lead < 0 && text[i] == '0') continue;
        if (lead < 0) lead = i;
        out.d[out.n++] = text[i];
    }
    if (point < 0) point = i;
    // the first significant digit stands for 10^(digits between it and the point - 1)
    int before = point - lead;  // characters from the first digit to the point
    out.exp = (before > 0 ? before - 1 : before) + (text[i] == 'e' ? atoi(text + i + 1) : 0);
}

// A text of at most n significant digits that reads back to a, given digits
// x of its value (the exact expansion when exact, else a truncated prefix
// with at least two digits beyond n): of the two n-digit neighbours of the
// value, the nearer first (ties to even), then the other.  1 when one reads
// back, 0 when neither does, -1 when a prefix cannot tell which is nearer.
int fits(const Digits &x, bool exact, int n, quadrel a, Digits &out) {
    if (exact && n >= x.n) {
        out = x;
        return 1;
    }
    char r = x.d[n];
    bool rest = !exact;  // beyond a prefix nothing is known: -1 below if it matters
    for (int k = n + 1; k < x.n && !rest; ++k) rest = x.d[k] != '0';
    if (!exact && r == '5') {
        bool seen = false;
        for (int k = n + 1; k < x.n; ++k) seen |= x.d[k] != '0';
        if (!seen) return -1;
    }
    bool up = r > '5' || (r == '5' && (rest || (x.d[n - 1] - '0') % 2 == 1));
    cut(x, n, up, out);
    if (same_pair(read_back(out), a)) return 1;
    cut(x, n, !up, out);
    return same_pair(read_back(out), a) ? 1 : 0;
}

// The smallest n in [lo, hi] for which fits holds, given that it holds at
// hi (out then holds its text); false when fits cannot tell (-1).
bool bisect(const Digits &x, bool exact, int lo, int hi, quadrel a, Digits &out) {
    Digits probe;
    while (lo < hi) {
        int mid = lo + (hi - lo) / 2;
        int f = fits(x, exact, mid, a, probe);
        if (f < 0) return false;
        if (f) {
            hi = mid;
            out = probe;
        } else {
            lo = mid + 1;
        }
    }
    return true;
}

// The shortest digits that read back to the positive pair a.
// The search is bounded: the exact expansion (at most 1383 digits) reads
// back to a, because a is the correctly rounded pair of its own value.  And
// it may bisect: when some n-digit text reads back, the (n + 1)-digit
// neighbour on the same side lies between it and the value, and reading is
// monotone, so it reads back too.  Most pairs of full precision need 31 to
// 34 digits, which a truncated prefix of 55 or more digits decides; a pair
// whose lo is zero or far below hi needs its exact value, or nearly ((0.1, 0)
// gives all 55 digits of the double 0.1), and so does a prefix that cannot
// tell the nearer neighbour.
// Each probe costs one or two readings, so the search steps from 33 digits
// to the neighbouring counts before it bisects a wider range.
void shortest_digits(quadrel a, Digits &out) {
    Digits x, probe;
    prefix_digits(a, x);
    int top = x.n - 2, n = 33;
    int f = fits(x, false, n, a, out);
    if (f == 1) {
        // down while the next smaller count still reads back
        for (int k = 0; k < 2 && f == 1 && n > 1; ++k) {
            f = fits(x, false, n - 1, a, probe);
            if (f == 1) out = probe, --n;
        }
        if (f == 0 || (f == 1 && bisect(x, false, 1, n, a, out))) return;
    } else if (f == 0) {
        // up until one reads back
        for (int k = 0; k < 2 && f == 0; ++k) f = fits(x, false, ++n, a, out);
        if (f == 1) return;
        if (f == 0 && fits(x, false, top, a, out) == 1 && bisect(x, false, n + 1, top, a, out)) return;
    }
    exact_digits(a, x);
    out = x;
    bisect(x, true, 1, x.n, a, out);
}

// Characters into [p, last); ok drops to false once one does not fit.
struct Sink {
    char *p;
    char *last;
    bool ok;
    void put(char c) {
        if (p < last) *p++ = c;
        else ok = false;
    }
    void put(const char *s, size_t n) {
        for (size_t i = 0; i < n; ++i) put(s[i]);
    }
    void zeros(long long n) {
        for (; n > 0 && ok; --n) put('0');
    }
    std::to_chars_result result() const {
        if (ok) return {p, std::errc{}};
        return {last, std::errc::value_too_large};
    }
};

int digit_count(unsigned v) {
    int n = 1;
    while (v >= 10) v /= 10, ++n;
    return n;
}

// (Not abs(): inside namespace duon that names the float128 function.)
unsigned magnitude(int k) { return k < 0 ? 0u - (unsigned)k : (unsigned)k; }

size_t scientific_length(const Digits &x) {
    int e = digit_count(magnitude(x.exp));
    return (size_t)(x.n + (x.n > 1) + 2 + (e < 2 ? 2 : e));
}

void put_scientific(Sink &out, const Digits &x) {
    out.put(x.d[0]);
    if (x.n > 1) {
        out.put('.');
        out.put(x.d + 1, (size_t)(x.n - 1));
    }
    char e[16];
    int len = snprintf(e, sizeof e, "e%c%02u", x.exp < 0 ? '-' : '+', magnitude(x.exp));
    out.put(e, (size_t)len);
}

// Fixed-point text of x, which has fraction digits (x.exp < x.n - 1).
size_t fraction_length(const Digits &x) {
    return x.exp >= 0 ? (size_t)(x.n + 1) : (size_t)(2 + (-x.exp - 1) + x.n);
}

void put_fraction(Sink &out, const Digits &x) {
    if (x.exp >= 0) {
        out.put(x.d, (size_t)(x.exp + 1));
        out.put('.');
        out.put(x.d + x.exp + 1, (size_t)(x.n - x.exp - 1));
    } else {
        out.put("0.", 2);
        out.zeros(-x.exp - 1);
        out.put(x.d, (size_t)x.n);
    }
}

// The shortest fixed-point text of an integer-valued shortest x (x.exp >=
// x.n - 1): as std::to_chars does for double, the value rounded to an
// integer, which is nearer than x padded with zeros, when it reads back and
// is no longer; else x padded.  text receives it, without the sign.
size_t integer_text(quadrel a, const Digits &x, char *text) {
    int len = quadrel_format(text, kBuf, a, 'f', 0, 0);
    size_t padded = (size_t)x.exp + 1;
    if ((size_t)len <= padded && same_pair(quadrel_from_string(text), a)) return (size_t)len;
    memcpy(text, x.d, (size_t)x.n);
    memset(text + x.n, '0', padded - (size_t)x.n);
    return padded;
}

// Splits x into s, the double nearest hi + lo, and e, the exact rest, and
// gives the word for a value that is not finite: NaN or infinite hi, or a
// finite hi with a non-finite lo (printed as their sum).
const char *split(float128 x, double *s, double *e) {
    double hi = x.data[0], lo = x.data[1];
    *e = 0.0;
    if (hi != hi || _quadrel_is_inf_double(hi)) *s = hi;
    else if (lo != lo || _quadrel_is_inf_double(lo)) *s = hi + lo;
    else {
        // two-sum: s + e is exactly hi + lo; order matters
        double sum = hi + lo;
        double bv = sum - hi;
        *s = hi == 0.0 && lo == 0.0 ? hi : sum;  // a zero keeps the sign of hi
        *e = (hi - (sum - bv)) + (lo - bv);
        return nullptr;
    }
    return *s != *s ? "nan" : "inf";
}

enum class Form { plain, fixed, scientific, general };

std::to_chars_result shortest(char *first, char *last, float128 x, Form form) {
    Sink out = {first, last, true};
    double s, e;
    if (const char *word = split(x, &s, &e)) {
        if (signbit(s)) out.put('-');
        out.put(word, 3);
        return out.result();
    }
    if (signbit(s)) out.put('-');
    if (s == 0.0) {
        out.put('0');
        if (form == Form::scientific) out.put("e+00", 4);
        return out.result();
    }
    Digits dg;
    quadrel a;
    if (_quadrel_is_inf_double(s)) {
        // hi + lo rounds to infinity and no text reads back: the exact value
        a = quadrel_from_hi_lo(::fabs(x.data[0]), x.data[0] < 0.0 ? -x.data[1] : x.data[1]);
        exact_digits(a, dg);
    } else {
        // the positive pair the text must read back to
        a = quadrel_from_hi_lo(::fabs(s), e == 0.0 ? 0.0 : (s < 0.0 ? -e : e));
        shortest_digits(a, dg);
    }
    bool integral = dg.exp >= dg.n - 1;
    if (form == Form::general) form = dg.exp < -4 || dg.exp >= dg.n ? Form::scientific : Form::fixed;
    char text[kBuf];
    size_t fixed_len = 0;
    if (form != Form::scientific) fixed_len = integral ? integer_text(a, dg, text) : fraction_length(dg);
    if (form == Form::plain) form = fixed_len <= scientific_length(dg) ? Form::fixed : Form::scientific;
    if (form == Form::scientific) put_scientific(out, dg);
    else if (integral) out.put(text, fixed_len);
    else put_fraction(out, dg);
    return out.result();
}

// %a of x without "0x", its nibbles rounded to nearest (ties to even) at
// `precision` places, or all of them for a negative precision.
std::to_chars_result hex(char *first, char *last, float128 x, int precision) {
    Sink out = {first, last, true};
    char text[kBuf];
    int len = quadrel_format(text, sizeof text, x.data, 'a', -1, 0);
    int i = 0;
    if (text[i] == '-') out.put(text[i++]);
    if (text[i] != '0') {  // nan, inf
        out.put(text + i, (size_t)(len - i));
        return out.result();
    }
    i += 2;  // "0x"
    char lead = text[i++];
    const char *p = strchr(text + i, 'p');
    const char *frac = text[i] == '.' ? text + i + 1 : p;
    int nfrac = (int)(p - frac);
    int exp = atoi(p + 1);
    char nib[kBuf];
    memcpy(nib, frac, (size_t)nfrac);
    int keep = precision < 0 ? nfrac : precision;
    auto value = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
    if (keep < nfrac) {
        int r = value(nib[keep]);
        bool rest = false;
        for (int k = keep + 1; k < nfrac; ++k) rest |= nib[k] != '0';
        int last_digit = keep > 0 ? value(nib[keep - 1]) : lead - '0';
        if (r > 8 || (r == 8 && (rest || last_digit % 2 == 1))) {
            int k = keep - 1;
            while (k >= 0 && nib[k] == 'f') nib[k--] = '0';
            if (k < 0) lead = (char)(lead + 1);  // 1.fff -> 2.000, as glibc prints it
            else nib[k] = "0123456789abcdef"[value(nib[k]) + 1];
        }
    }
    out.put(lead);
    if (keep > 0) out.put('.');
    out.put(nib, (size_t)(keep < nfrac ? keep : nfrac));
    if (keep > nfrac) out.zeros(keep - nfrac);
    char e[16];
    int elen = snprintf(e, sizeof e, "p%+d", exp);
    out.put(e, (size_t)elen);
    return out.result();
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Whether [p, last) starts with word, in any case.
bool starts_with(const char *p, const char *last, const char *word) {
    for (; *word; ++p, ++word)
        if (p == last || (*p | 0x20) != *word) return false;
    return true;
}

}  // namespace

std::to_chars_result to_chars(char *first, char *last, float128 x) noexcept {
    return shortest(first, last, x, Form::plain);
}

std::to_chars_result to_chars(char *first, char *last, float128 x, std::chars_format fmt) noexcept {
    if (fmt == std::chars_format::hex) return hex(first, last, x, -1);
    Form form = fmt == std::chars_format::fixed ? Form::fixed
                : fmt == std::chars_format::scientific ? Form::scientific
                                                       : Form::general;
    return shortest(first, last, x, form);
}

std::to_chars_result to_chars(char *first, char *last, float128 x, std::chars_format fmt, int precision) noexcept {
    if (fmt == std::chars_format::hex) return hex(first, last, x, precision);
    char conversion = fmt == std::chars_format::fixed ? 'f' : fmt == std::chars_format::scientific ? 'e' : 'g';
    if (precision < 0) precision = 6;
    // Beyond the exact digits %e and %f only append zeros (and %g, which drops
    // them, prints the same text at any precision past them): the text is made
    // at the capped precision and the zeros are added here.
    int cap = conversion == 'f' ? kExactFraction : kExactDigits;
    int made = precision < cap ? precision : cap;
    char text[kBuf];
    int len = quadrel_format(text, sizeof text, x.data, conversion, made, 0);
    Sink out = {first, last, true};
    long long pad = conversion == 'g' || !is_digit(text[len - 1]) ? 0 : (long long)precision - made;
    if (text[len - 1] == 'n' || text[len - 1] == 'f') pad = 0;
    if (conversion == 'e' && pad > 0) {
        const char *e = strchr(text, 'e');
        out.put(text, (size_t)(e - text));
        out.zeros(pad);
        out.put(e, (size_t)(text + len - e));
    } else {
        out.put(text, (size_t)len);
        out.zeros(pad);
    }
    return out.result();
}

// Method: scans the text by std::from_chars's grammar, keeps the first 1400
// significant digits (and a digit 1 for any nonzero digit cut, which lies on
// the same side of every rounding point, see quadrel_io.cpp) and hands
// "0.<digits>e<exponent>" to quadrel_from_string.
// Special cases: exponents far out of range decide overflow or underflow
// before parsing; nan and inf words; zero keeps the sign of the text.
// Accuracy: the correctly rounded pair (tests/cpp/charconv_test.cpp against MPFR).
std::from_chars_result from_chars(const char *first, const char *last, float128 &x, std::chars_format fmt) noexcept {
    const std::from_chars_result invalid = {first, std::errc::invalid_argument};
    if (fmt == std::chars_format::hex) return invalid;
    const char *p = first;
    bool neg = p != last && *p == '-';
    if (neg) ++p;
    if (starts_with(p, last, "inf")) {
        p += 3;
        if (starts_with(p, last, "inity")) p += 5;
        x = float128(quadrel_from_hi_lo(neg ? -__builtin_inf() : __builtin_inf(), 0.0));
        return {p, std::errc{}};
    }
    if (starts_with(p, last, "nan")) {
        p += 3;
        if (p != last && *p == '(') {
            const char *q = p + 1;
            while (q != last && (is_digit(*q) || ((*q | 0x20) >= 'a' && (*q | 0x20) <= 'z') || *q == '_')) ++q;
            if (q != last && *q == ')') p = q + 1;
        }
        double n = _quadrel_default_nan();
        x = float128(quadrel_from_hi_lo(neg ? -n : n, 0.0));
        return {p, std::errc{}};
    }

    char text[kExactDigits + 32] = "0.";
    int kept = 0;
    bool cut_nonzero = false, any_digit = false;
    long long point = 0;  // the value is 0.<kept digits> * 10^(point + exponent)
    bool started = false, seen_point = false;
    for (; p != last; ++p) {
        if (*p == '.' && !seen_point) {
            seen_point = true;
            continue;
        }
        if (!is_digit(*p)) break;
        any_digit = true;
        if (!started && *p == '0') {
            if (seen_point) --point;
            continue;
        }
        started = true;
        if (!seen_point) ++point;
        if (kept < kExactDigits) text[2 + kept++] = *p;
        else cut_nonzero |= *p != '0';
    }
    if (!any_digit) return invalid;
    long long exponent = 0;
    bool has_exponent = false;
    if (fmt != std::chars_format::fixed && p != last && (*p == 'e' || *p == 'E')) {
        const char *q = p + 1;
        bool exp_neg = q != last && *q == '-';
        if (q != last && (*q == '-' || *q == '+')) ++q;
        if (q != last && is_digit(*q)) {
            has_exponent = true;
            // capped: an exponent of 10^17 cannot be offset by any text
            for (; q != last && is_digit(*q); ++q)
                if (exponent < 100000000000000000LL) exponent = exponent * 10 + (*q - '0');
            if (exp_neg) exponent = -exponent;
            p = q;
        }
    }
    if (fmt == std::chars_format::scientific && !has_exponent) return invalid;

    if (!started) {
        x = float128(quadrel_from_hi_lo(neg ? -0.0 : 0.0, 0.0));
        return {p, std::errc{}};
    }
    long long lead = point + exponent;  // the value lies in [10^(lead - 1), 10^lead)
    const std::from_chars_result out_of_range = {p, std::errc::result_out_of_range};
    if (lead > 310 || lead < -330) return out_of_range;
    if (cut_nonzero) text[2 + kept++] = '1';
    snprintf(text + 2 + kept, 24, "e%lld", lead);
    double hi, lo;
    quadrel_extract(quadrel_from_string(text), &hi, &lo);
    if (hi == 0.0 || _quadrel_is_inf_double(hi)) return out_of_range;
    x = float128(neg ? quadrel_from_hi_lo(-hi, lo == 0.0 ? 0.0 : -lo) : quadrel_from_hi_lo(hi, lo));
    return {p, std::errc{}};
}

}  // namespace duon

QUADREL_STRICT_FP_END
