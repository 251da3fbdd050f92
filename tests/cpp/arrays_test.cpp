// The row kernels of the array functions, on both vector widths, against the
// scalar operations row by row: every bit equal, except that when a NaN
// arises only NaN-ness is compared (which NaN operand propagates is not fixed
// by the scalar code either).  Rows that are not normalised sit at every
// position of arrays of every remainder length.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

#include "../../python/quadrel_arrays.h"
#include "mpfr_ref.h"

using qtest::bits;

namespace {

typedef void (*RowsFn)(const double *, const double *, double *, size_t);
typedef quadrel (*ScalarFn)(quadrel, quadrel);

struct Kernel {
    const char *name;
    RowsFn rows;
    ScalarFn scalar;
};

const Kernel kKernels[] = {
    {"add", quadrel_add_rows, quadrel_add},
    {"sub", quadrel_sub_rows, quadrel_sub},
    {"mul", quadrel_mul_rows, quadrel_mul},
    {"div", quadrel_div_rows, quadrel_div},
};

bool same(double got, double want) {
    if (std::isnan(want)) return std::isnan(got);
    return bits(got) == bits(want);
}

// Special and ordinary rows mixed, so that every block holds some of each.
std::vector<double> make_rows(size_t n, uint64_t seed) {
    const double inf = INFINITY, nan = NAN;
    const double specials[][2] = {
        {0.0, 0.0}, {-0.0, 0.0}, {-0.0, -0.0}, {inf, 0.0}, {-inf, 0.0}, {nan, 0.0}, {1.0, nan},
        {DBL_MAX, 0.0}, {1e300, 1e283}, {1.7e308, -1e291}, {1e-300, 0.0}, {4.9e-324, 0.0},
        {1.0, 1.0}, {3.0, -1e-17}, {0.1, -5.551115123125783e-18}, {1e154, 1e137}};
    qtest::Rng rng(seed);
    std::vector<double> rows(2 * n);
    for (size_t i = 0; i < n; ++i) {
        if (rng.u64() % 3 == 0) {
            const double *s = specials[rng.u64() % (sizeof specials / sizeof specials[0])];
            rows[2 * i] = s[0];
            rows[2 * i + 1] = s[1];
        } else {
            double hi = rng.log_uniform(1e-30, 1e30) * (rng.u64() & 1 ? -1 : 1);
            quadrel x = rng.near(hi);
            rows[2 * i] = qtest::hi_of(x);
            rows[2 * i + 1] = qtest::lo_of(x);
        }
    }
    return rows;
}

bool same_bytes(const std::vector<double> &x, const std::vector<double> &y) {
    return x.size() == y.size() && (x.empty() || memcmp(x.data(), y.data(), x.size() * sizeof(double)) == 0);
}

void check(const Kernel &k, RowsFn fn, const char *width) {
    for (size_t n : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 1001}) {
        for (uint64_t seed = 1; seed <= 20; ++seed) {
            std::vector<double> a = make_rows(n, seed), b = make_rows(n, seed + 1000);
            const std::vector<double> a0 = a, b0 = b;
            std::vector<double> out(2 * n + 2, 12345.0);  // one guard row
            fn(a.data(), b.data(), out.data(), n);
            for (size_t i = 0; i < n; ++i) {
                quadrel want = k.scalar(quadrel_from_hi_lo(a[2 * i], a[2 * i + 1]),
                                        quadrel_from_hi_lo(b[2 * i], b[2 * i + 1]));
                ASSERT_TRUE(same(out[2 * i], qtest::hi_of(want)) && same(out[2 * i + 1], qtest::lo_of(want)))
                    << k.name << " " << width << " n=" << n << " row " << i << ": (" << a[2 * i] << ", "
                    << a[2 * i + 1] << ") op (" << b[2 * i] << ", " << b[2 * i + 1] << ")";
            }
            EXPECT_EQ(out[2 * n], 12345.0) << "wrote past the last row";
            EXPECT_TRUE(same_bytes(a, a0) && same_bytes(b, b0)) << "input written";
        }
    }
}

}  // namespace

TEST(ArrayRows, Sse2RowsEqualTheScalarOperations) {
    quadrel_batch_force_sse2(true);
    for (const Kernel &k : kKernels) check(k, k.rows, "sse2");
    quadrel_batch_force_sse2(false);
}

TEST(ArrayRows, AvxRowsEqualTheScalarOperations) {
    if (quadrel_batch_width() != 4) GTEST_SKIP() << "no AVX2 on this processor";
    for (const Kernel &k : kKernels) check(k, k.rows, "avx2");
}

// A row whose trailing part dwarfs its leading part, such as (1, 1e300) times
// (1e10, 0): the leading product is ordinary, the cross product overflows,
// and quadrel_mul gives (inf, NaN).  Each row must be its scalar result
// whichever lane or remainder it falls in, among ordinary rows.
TEST(ArrayRows, RowsThatAreNotNormalisedGiveTheScalarResultAtEveryPosition) {
    const double odd_rows[][4] = {
        {1.0, 1e300, 1e10, 0.0}, {1e10, 0.0, 1.0, 1e300}, {1.0, 1e300, 1e-10, 0.0}, {2.0, -1e308, 3.0, 0.0},
        {1e-300, 1e-290, 1e-20, 1e-5}, {-3.0, 7.0, 0.5, -9.0}, {1e300, 1e300, 1e10, 0.0}, {0.0, 1e300, 1e10, 0.0}};
    for (int width = 0; width < 2; ++width) {
        quadrel_batch_force_sse2(width == 0);
        for (const Kernel &k : kKernels)
            for (const double *odd : odd_rows)
                for (size_t n = 1; n <= 9; ++n)
                    for (size_t pos = 0; pos < n; ++pos) {
                        std::vector<double> a(2 * n, 1.5), b(2 * n, 0.25), out(2 * n);
                        for (size_t i = 0; i < n; ++i) a[2 * i + 1] = b[2 * i + 1] = 0.0;
                        a[2 * pos] = odd[0], a[2 * pos + 1] = odd[1];
                        b[2 * pos] = odd[2], b[2 * pos + 1] = odd[3];
                        k.rows(a.data(), b.data(), out.data(), n);
                        quadrel want = k.scalar(quadrel_from_hi_lo(odd[0], odd[1]), quadrel_from_hi_lo(odd[2], odd[3]));
                        EXPECT_TRUE(same(out[2 * pos], qtest::hi_of(want)) && same(out[2 * pos + 1], qtest::lo_of(want)))
                            << k.name << " n=" << n << " at " << pos << ": (" << odd[0] << ", " << odd[1] << ") op ("
                            << odd[2] << ", " << odd[3] << ") gave (" << out[2 * pos] << ", " << out[2 * pos + 1] << ")";
                    }
    }
    quadrel_batch_force_sse2(false);
}
