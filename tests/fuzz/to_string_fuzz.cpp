// Fuzz target: quadrel_to_string_prec with a random value (16 bytes), digit
// count and buffer size.  The text must be NUL-terminated within buf_size,
// be the prefix of the full text (the cut of snprintf), never exceed 67
// characters, and leave the buffer bytes after the NUL untouched.  For a
// finite normalised pair the full text must be well formed, carry the
// requested number of digits, be the value truncated (0 <= |x| - |text| <
// one unit of the last printed digit, exactly, with GMP rationals), and parse
// back to the double-double nearest the text.
#include <cmath>
#include <cstdlib>
#include <string>

#include "fuzz_ref.h"
#include "quadrel_io.h"

using namespace qfuzz;

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Checks the shape of the full text of a finite normalised pair and its value.
void check_finite_text(const char *text, double hi, double lo, int digits) {
    const char *p = text;
    bool neg = *p == '-';
    if (neg) ++p;
    std::string int_digits, frac_digits;
    while (is_digit(*p)) int_digits += *p++;
    bool point = *p == '.';
    if (point) {
        ++p;
        while (is_digit(*p)) frac_digits += *p++;
    }
    long exp10 = 0;
    bool scientific = *p == 'e';
    if (scientific) {
        ++p;
        if (*p != '+' && *p != '-') fail("exponent without sign", hi, lo);
        char *end;
        exp10 = std::strtol(p, &end, 10);
        if (!is_digit(p[1]) || (p[1] == '0' && p[2] != '\0')) fail("exponent digits malformed", hi, lo);
        p = end;
    }
    if (*p != '\0' || int_digits.empty()) fail("text is not a decimal number", hi, lo);

    double hi_abs = std::fabs(hi);
    bool want_scientific = hi_abs > 0 && (hi_abs >= 1e15 || hi_abs < 1e-4);
    if (scientific != want_scientific) fail("fixed-point / scientific form chosen wrongly", hi, lo);
    bool is_zero = hi == 0.0 && lo == 0.0;
    bool want_neg = is_zero ? std::signbit(hi) : (hi < 0 || (hi == 0 && lo < 0));
    if (neg != want_neg) fail("sign of the text is wrong", hi, lo);
    if (scientific) {
        if (int_digits.size() != 1 || int_digits[0] == '0' || !point) fail("scientific form needs one nonzero leading digit and a point", hi, lo);
        if ((int)frac_digits.size() != digits - 1) fail("scientific form has the wrong number of digits", hi, lo);
    } else {
        if (int_digits.size() > 1 && int_digits[0] == '0') fail("integer part has a leading zero", hi, lo);
        int nint = int_digits == "0" ? 1 : (int)int_digits.size();
        int want_frac = digits - nint > 0 ? digits - nint : 0;
        if ((int)frac_digits.size() != want_frac || point != (want_frac > 0)) fail("fixed-point form has the wrong number of digits", hi, lo);
    }

    // |x| - |text| in [0, 10^(exp10 - frac digits))
    Q x, t, d, unit;
    exact_pair(x, hi, lo);
    mpq_abs(x, x);
    decimal_q(t, (int_digits + frac_digits).c_str(), exp10 - (long)frac_digits.size());
    mpq_sub(d, x, t);
    decimal_q(unit, "1", exp10 - (long)frac_digits.size());
    if (mpq_sgn(d.v) < 0) fail("printed digits exceed the value (rounded up, not truncated)", hi, lo);
    if (mpq_cmp(d, unit) >= 0) fail("value is not within one unit of the last printed digit", hi, lo);

    // parsing the text gives the pair nearest the text
    quadrel back = quadrel_from_string(text);
    double bhi = hi_of(back), blo = lo_of(back);
    if (neg) mpq_neg(t, t);
    double want_hi, want_lo;
    nearest_pair(t, &want_hi, &want_lo);
    if (!(bhi == want_hi && blo == want_lo)) fail("text does not parse back to the pair nearest it", bhi, blo);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    use_double_range();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 19) return 0;
    double hi = load_double(data), lo = load_double(data + 8);
    int digits = (int8_t)data[16];                 // -128..127: the clamp is exercised
    size_t buf_size = data[17] | (data[18] & 1) << 8;  // 0..511
    quadrel x = quadrel_from_hi_lo(hi, lo);
    // trailing bytes choose a normalised value instead: hi + lo rounded
    if (size > 19 && (data[19] & 1) && std::isfinite(hi) && std::isfinite(lo)) {
        double s = hi + lo;
        if (std::isfinite(s)) {
            lo = lo - (s - hi);
            hi = s;
            x = quadrel_from_hi_lo(hi, lo);
        }
    }

    char full[256];
    std::memset(full, 0x5A, sizeof full);
    quadrel_to_string_prec(full, sizeof full, x, digits);
    size_t len = strnlen(full, sizeof full);
    if (len == sizeof full) fail("no NUL in a 256-byte buffer", hi, lo);
    if (len > 67) fail("text longer than 67 characters", hi, lo);
    for (size_t i = len + 1; i < sizeof full; ++i)
        if (full[i] != 0x5A) fail("bytes after the NUL were written", hi, lo);

    // the exact buffer size, on the heap so that any write past it is caught
    char *buf = static_cast<char *>(std::malloc(buf_size ? buf_size : 1));
    std::memset(buf, 0x5A, buf_size ? buf_size : 1);
    quadrel_to_string_prec(buf, buf_size, x, digits);
    if (buf_size == 0) {
        if (buf[0] != 0x5A) fail("buf_size 0 wrote a byte", hi, lo);
    } else {
        size_t cut = len < buf_size - 1 ? len : buf_size - 1;
        if (std::memcmp(buf, full, cut) != 0 || buf[cut] != '\0') fail("short buffer is not the cut of the full text", hi, lo);
        for (size_t i = cut + 1; i < buf_size; ++i)
            if (buf[i] != 0x5A) fail("short buffer: bytes after the NUL were written", hi, lo);
    }
    std::free(buf);
    quadrel_to_string_prec(nullptr, buf_size, x, digits);  // ignored

    if (std::isnan(hi)) {
        if (std::strcmp(full, "nan") != 0) fail("NaN does not print as nan", hi, lo);
        return 0;
    }
    if (std::isinf(hi)) {
        if (std::strcmp(full, hi < 0 ? "-inf" : "inf") != 0) fail("infinity does not print as inf or -inf", hi, lo);
        return 0;
    }
    // finite normalised pairs: hi is the double nearest hi + lo
    if (std::isfinite(lo) && hi + lo == hi) {
        int d = digits < 1 ? 1 : digits > 60 ? 60 : digits;
        check_finite_text(full, hi, lo, d);
    }
    return 0;
}
