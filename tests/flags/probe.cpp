// Compiled under every compiler and flag set of tools/flag_matrix.sh: either
// the headers refuse the flags, or every check below holds.  Exact results
// are compared bit for bit; the elementary functions against the correctly
// rounded pairs of their true values (mpmath at 300 bits), within 2^-103
// relative, which double precision misses by far.  The program prints a
// digest of every result bit, which must be that of the strict build; it
// stops early, printing "ftz", when the program runs with flush-to-zero or
// denormals-are-zero.

// first, so that a refusal is the first message
#include "quadrel.h"
#include "quadrel_math.h"
#include "quadrel_utils.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "probe_functions.h"

namespace {

uint64_t bits(double d) {
    uint64_t u;
    std::memcpy(&u, &d, sizeof u);
    return u;
}

double from_bits(uint64_t u) {
    double d;
    std::memcpy(&d, &u, sizeof d);
    return d;
}

int failures = 0;
uint64_t digest = 1469598103934665603ull;  // FNV-1a over the result bits

void fold(quadrel x) {
    uint64_t b[2] = {bits(x[0]), bits(x[1])};
    for (uint64_t w : b)
        for (int i = 0; i < 8; ++i) digest = (digest ^ ((w >> (8 * i)) & 0xff)) * 1099511628211ull;
}

void expect_bits(const char *what, quadrel got, uint64_t hi, uint64_t lo) {
    fold(got);
    if (bits(got[0]) == hi && bits(got[1]) == lo) return;
    std::printf("wrong %s: 0x%016llx 0x%016llx\n", what, (unsigned long long)bits(got[0]),
                (unsigned long long)bits(got[1]));
    ++failures;
}

// |got - true| <= 2^-103 |true|, in double-double arithmetic
void expect_near(const char *what, quadrel got, uint64_t hi, uint64_t lo) {
    fold(got);
    quadrel truth = quadrel_from_hi_lo(from_bits(hi), from_bits(lo));
    quadrel err = quadrel_abs(quadrel_sub(got, truth));
    quadrel bound = quadrel_abs(quadrel_mul(truth, quadrel_from_double(0x1p-103)));
    if (quadrel_le(err, bound)) return;
    std::printf("wrong %s: 0x%016llx 0x%016llx\n", what, (unsigned long long)bits(got[0]),
                (unsigned long long)bits(got[1]));
    ++failures;
}

void expect_true(const char *what, bool ok) {
    if (ok) return;
    std::printf("wrong %s\n", what);
    ++failures;
}

}  // namespace

int main() {
    // volatile: the compiler knows none of the inputs, so nothing folds
    volatile double one = 1.0, two = 2.0, three = 3.0, tiny = 1e-20, half = 0.5, big = 1e300;
    volatile double nan_d = __builtin_nan(""), zero = 0.0, eps = 0x1p-52, sub = 1e-310;
    const quadrel x1 = quadrel_from_double(one);

    // the error-free steps
    expect_bits("1 + 1e-20", quadrel_add(x1, quadrel_from_double(tiny)), 0x3ff0000000000000, 0x3bc79ca10c924223);
    expect_bits("1 / 3", quadrel_div(x1, quadrel_from_double(three)), 0x3fd5555555555555, 0x3c75555555555555);
    expect_bits("sqrt(4)", quadrel_sqrt(quadrel_from_double(two + two)), 0x4000000000000000, 0);
    quadrel u = quadrel_from_double(one + eps);
    expect_bits("(1 + 2^-52)^2", quadrel_mul(u, u), 0x3ff0000000000002, 0x3970000000000000);
    expect_near("sqrt(2)", quadrel_sqrt(quadrel_from_double(two)), 0x3ff6a09e667f3bcd, 0xbc9bdd3413b26456);
    // signed zeros, NaN and infinity
    expect_bits("-(0)", quadrel_neg(quadrel_from_double(zero)), 0x8000000000000000, 0x8000000000000000);
    expect_bits("1 / -0", quadrel_div(x1, quadrel_from_double(-zero)), 0xfff0000000000000, 0);
    expect_bits("1e300 * 1e300", quadrel_mul(quadrel_from_double(big), quadrel_from_double(big)), 0x7ff0000000000000, 0);
    expect_bits("sqrt(-1)", quadrel_sqrt(quadrel_from_double(-one)), 0x7ff8000000000000, 0);
    const quadrel qnan = quadrel_from_double(nan_d);
    expect_true("NaN tests", quadrel_isnan(qnan) && !quadrel_eq(qnan, qnan) && !quadrel_lt(qnan, x1));
    expect_true("isinf", quadrel_isinf(quadrel_from_double(big * big)) && !quadrel_isinf(qnan));
    // run-time state (crtfastmath.o): flush-to-zero or denormals-are-zero
    if (!quadrel_strict_fp_env() || sub * half == 0.0) {
        std::puts("ftz");
        return 2;
    }

    // elementary functions, out of line in another object file and inline here
    expect_near("exp(1)", probe_exp(x1), 0x4005bf0a8b145769, 0x3ca4d57ee2b1013a);
    expect_near("log(2)", probe_log(quadrel_from_double(two)), 0x3fe62e42fefa39ef, 0x3c7abc9e3b39803f);
    expect_near("sin(1)", probe_sin(x1), 0x3feaed548f090cee, 0x3c406374f484e288);
    expect_near("exp(1) inline", quadrel_exp(x1), 0x4005bf0a8b145769, 0x3ca4d57ee2b1013a);
    expect_near("cos(3)", quadrel_cos(quadrel_from_double(three)), 0xbfefae04be85e5d2, 0xbc883effc17efb54);
    expect_near("atan(0.5)", quadrel_atan(quadrel_from_double(half)), 0x3fddac670561bb4f, 0x3c7a2b7f222f65e2);
    expect_near("tanh(0.5)", quadrel_tanh(quadrel_from_double(half)), 0x3fdd9353d7568af3, 0x3c7944a3b887196c);
    expect_near("asin(0.5)", quadrel_asin(quadrel_from_double(half)), 0x3fe0c152382d7366, 0xbc8ee6913347c2a6);
    expect_near("pow(2, 0.5)", quadrel_pow(quadrel_from_double(two), quadrel_from_double(half)), 0x3ff6a09e667f3bcd,
                0xbc9bdd3413b26456);

    std::printf("digest %016llx\n", (unsigned long long)digest);
    if (failures) return 1;
    std::puts("right");
    return 0;
}
