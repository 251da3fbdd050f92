// Fuzz target: quadrel_format with a random pair (16 bytes), conversion,
// precision, flags and buffer size.  For finite pairs the full text of %e,
// %f and %g must be MPFR's correctly rounded printf of hi + lo (exact at
// 2200 bits); for every pair the cut text must be the prefix of the full one
// within buf_size, and the returned length that of the full text.
#include <mpfr.h>

#include <cmath>
#include <cstring>
#include <string>

#include "fuzz_ref.h"
#include "quadrel_io.h"

using namespace qfuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 20) return 0;
    double hi = load_double(data), lo = load_double(data + 8);
    const char conversions[] = "efgEFGaA";
    char conversion = conversions[data[16] % 8];
    int precision = data[17] % 90 - 1;  // -1 means 6
    unsigned flags = data[18] & 3;
    size_t buf_size = data[19];
    quadrel x = quadrel_from_hi_lo(hi, lo);
    // %f of a huge value with a long precision is long but bounded: 310 + 90 digits
    int n = quadrel_format(nullptr, 0, x, conversion, precision, flags);
    if (n < 0) fail("negative length for a known conversion", hi, lo);
    std::string full((size_t)n + 1, '\0');
    if (quadrel_format(&full[0], full.size(), x, conversion, precision, flags) != n) fail("length differs", hi, lo);
    full.resize((size_t)n);
    if (std::strlen(full.c_str()) != (size_t)n) fail("NUL inside the text", hi, lo);
    char cut[256];
    std::memset(cut, 'z', sizeof cut);
    if (quadrel_format(cut, buf_size, x, conversion, precision, flags) != n) fail("length differs when cut", hi, lo);
    if (buf_size > 0) {
        size_t kept = (size_t)n < buf_size - 1 ? (size_t)n : buf_size - 1;
        if (cut[kept] != '\0' || full.compare(0, kept, cut, kept) != 0) fail("cut text is not the prefix", hi, lo);
        if (buf_size < sizeof cut && cut[buf_size] != 'z') fail("wrote past buf_size", hi, lo);
    } else if (cut[0] != 'z') {
        fail("wrote into a buffer of size 0", hi, lo);
    }

    double sum = hi + lo;
    if (!std::isfinite(hi) || !std::isfinite(lo) || !std::isfinite(sum) || conversion == 'a' || conversion == 'A')
        return 0;
    mpfr_t v;
    mpfr_init2(v, 2200);
    mpfr_set_d(v, hi, MPFR_RNDN);
    mpfr_add_d(v, v, lo, MPFR_RNDN);  // exact at 2200 bits
    std::string spec = "%";
    if (flags & QUADREL_FORMAT_PLUS) spec += '+';
    if (flags & QUADREL_FORMAT_ALT) spec += '#';
    spec += ".*R";
    spec += conversion;
    int p = precision < 0 ? 6 : precision;
    int m = mpfr_snprintf(nullptr, 0, spec.c_str(), p, v);
    std::string want((size_t)m + 1, '\0');
    mpfr_snprintf(&want[0], want.size(), spec.c_str(), p, v);
    want.resize((size_t)m);
    mpfr_clear(v);
    // MPFR's zero has its own sign; the pair's zero takes the sign of hi
    if (hi == 0.0 && lo == 0.0) return 0;
    if (full != want) fail(("text differs from MPFR: " + full + " vs " + want).c_str(), hi, lo);
    return 0;
}
