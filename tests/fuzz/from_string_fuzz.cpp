// Fuzz target: quadrel_from_string on arbitrary bytes.  The text is copied
// into a buffer of exactly its length plus the NUL, so a read past the NUL is
// caught by AddressSanitizer.  The result must equal an independent exact
// parse: the accepted prefix read as a rational with GMP, hi the double
// nearest the value, lo the double nearest the remainder.
#include <cmath>
#include <cstdlib>
#include <string>

#include "fuzz_ref.h"
#include "quadrel_io.h"

using namespace qfuzz;

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool word(const char *p, const char *w) {
    for (int i = 0; i < 3; ++i) {
        char c = p[i];
        if (c >= 'A' && c <= 'Z') c = (char)(c + 32);
        if (c != w[i]) return false;
    }
    return true;
}

// The expected pair for the text s (NUL-terminated).
void expected_pair(const char *s, double *hi, double *lo) {
    const char *p = s;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
    bool neg = false;
    if (*p == '-' || *p == '+') neg = *p++ == '-';
    *lo = 0.0;
    if (word(p, "nan")) {
        *hi = __builtin_nan("");
        return;
    }
    if (word(p, "inf")) {
        *hi = neg ? -INFINITY : INFINITY;
        return;
    }
    std::string digits;  // significant digits, leading zeros dropped
    long lead = 0;       // value = 0.digits * 10^lead
    for (; is_digit(*p); ++p) {
        if (digits.empty() && *p == '0') continue;
        digits += *p;
        ++lead;
    }
    if (*p == '.')
        for (++p; is_digit(*p); ++p) {
            if (digits.empty() && *p == '0') {
                --lead;
                continue;
            }
            digits += *p;
        }
    long exp_val = 0;
    if (*p == 'e' || *p == 'E') {
        ++p;
        bool exp_neg = false;
        if (*p == '-' || *p == '+') exp_neg = *p++ == '-';
        for (; is_digit(*p); ++p)
            if (exp_val < 100000) exp_val = exp_val * 10 + (*p - '0');
        if (exp_neg) exp_val = -exp_val;
    }
    *hi = 0.0;
    if (digits.find_first_not_of('0') == std::string::npos) return;
    lead += exp_val;
    if (lead > 310) {  // at least 10^310
        *hi = neg ? -INFINITY : INFINITY;
        return;
    }
    if (lead < -324) return;  // below 10^-325, under half the smallest subnormal
    Q v;
    decimal_q(v, digits.c_str(), lead - (long)digits.size());
    nearest_pair(v, hi, lo);
    if (neg) {
        *hi = -*hi;
        *lo = -*lo;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    use_double_range();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    char *text = static_cast<char *>(std::malloc(size + 1));
    std::memcpy(text, data, size);
    text[size] = '\0';
    quadrel x = quadrel_from_string(text);
    double hi = hi_of(x), lo = lo_of(x);
    double ehi, elo;
    expected_pair(text, &ehi, &elo);
    std::free(text);
    if (std::isnan(ehi)) {
        if (bits(hi) != 0x7FF8000000000000ULL || bits(lo) != 0) fail("nan text does not give the default NaN", hi, lo);
        return 0;
    }
    // zeros are compared by value: the sign of a zero part is the
    // implementation's choice (it gives +0.0)
    if (!(hi == ehi && lo == elo)) {
        std::fprintf(stderr, "expected hi %a lo %a\n", ehi, elo);
        fail("parsed pair differs from the correctly rounded pair", hi, lo);
    }
    return 0;
}
