// The batch functions on both vector widths: element-wise results bit for bit
// those of the scalar functions (NaN payloads included) at every length that
// leaves a different remainder, in place and out of place; sums, dot
// products and matrix products the same bits on both widths, in the stated
// order of additions, and within the stated error bounds against MPFR.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

#include "mpfr_ref.h"
#include "quadrel_batch.h"

using qtest::bits;

namespace {

typedef void (*UnaryBatch)(const double *, double *, size_t);
typedef void (*BinaryBatch)(const double *, const double *, double *, size_t);

// Runs the body once on each width this processor has.
template <class F> void on_each_width(F body) {
    quadrel_batch_force_sse2(true);
    body("sse2");
    quadrel_batch_force_sse2(false);
    if (quadrel_batch_width() == 4) body("avx2");
}

struct Widths : ::testing::Test {
    void TearDown() override { quadrel_batch_force_sse2(false); }
};

const double kInf = INFINITY;
const double kNaN = qtest::kNaN;
const double kMin = DBL_MIN, kTrue_min = 4.9406564584124654e-324;

// Special and awkward values: signed zeros, infinities, NaNs (two payloads
// and both signs), subnormals, the edges of every scalar guard, and pairs
// that are not normalised (a trailing part larger than the leading one).
const double kSpecials[][2] = {
    {0.0, 0.0}, {-0.0, 0.0}, {-0.0, -0.0}, {0.0, -1e-300}, {kInf, 0.0}, {-kInf, 0.0}, {kNaN, 0.0},
    {-kNaN, 0.0}, {qtest::from_bits(0x7FF8000000000123ULL), 0.0}, {1.0, kNaN}, {1.0, kInf},
    {DBL_MAX, 0.0}, {-DBL_MAX, -9.9e291}, {1e300, 1e283}, {1.7e308, -1e291}, {6.7e299, 1e283},
    {6.8e299, 0.0}, {0x1p996, 1.0}, {1e-300, 0.0}, {kMin, 0.0}, {kTrue_min, 0.0}, {-3e-310, 0.0},
    {0x1p-968, 0.0}, {0x1p-969, 1e-320}, {1.0, 0.0}, {1.0, 1e-17}, {0.75, 0.0}, {1.25, 0.0}, {-1.0, 0.0},
    {1.0, 1e300}, {1e10, 1e30}, {-2.0, 5.0}, {1e-20, 1.0}, {0.5, 0.0}, {3.0, -1e-17},
    {0.1, -5.551115123125783e-18}, {1e154, 1e137}, {709.78, 0.0}, {-745.2, 0.0}, {708.5, 0.0},
    {-708.5, 0.0}, {1.5707963267948966, 6.123233995736766e-17}, {0.7853981633974483, 0.0},
    {0.785, 0.0}, {1.6e6, 0.0}, {-1.6e6, 1e-11}, {1.59e6, 0.0}, {1e15, 0.0}, {1e-310, 0.0},
    {0x1p-600, 0.0}, {1e299, 0.0}, {2e299, 0.0}, {0.001, 0.0}, {1e-9, 0.0},
    // the edges of the ranges the vector kernels take
    {0.75, -1e-17}, {0.7499999999999999, 0.0}, {1.25, 1e-17}, {708.0, 1e-14}, {-708.0, -1e-14},
    {708.0000000000001, 0.0}, {1599999.9999999998, 0.0}, {1.0000000000000002, 0.0}, {-1.0000000000000002, 0.0},
    {0x1p-400, 0.0}, {0x1p-960, 0.0}, {0x1p996, 0.0}, {1e299, 1e282}, {3.1415926535897931, 1.2246467991473532e-16}};
const size_t kNumSpecials = sizeof kSpecials / sizeof kSpecials[0];

// A random double-double: three in eight from the table above, one a pair
// that is not normalised, one two random bit patterns, the rest normalised
// with the leading part log-uniform over `lo_mag` .. `hi_mag` (random sign
// when `both_signs`).
std::vector<double> make_values(size_t n, uint64_t seed, double lo_mag, double hi_mag, bool both_signs) {
    qtest::Rng rng(seed);
    std::vector<double> v(2 * n);
    for (size_t i = 0; i < n; ++i) {
        uint64_t pick = rng.u64() % 8;
        if (pick < 3) {
            const double *s = kSpecials[rng.u64() % kNumSpecials];
            v[2 * i] = s[0];
            v[2 * i + 1] = s[1];
        } else if (pick == 3) {
            v[2 * i] = rng.uniform(-10, 10);
            v[2 * i + 1] = rng.log_uniform(1e-300, 1e300) * (rng.u64() & 1 ? -1 : 1);
        } else if (pick == 4) {  // any bit patterns: NaN payloads, subnormals, both parts unrelated
            v[2 * i] = qtest::from_bits(rng.u64());
            v[2 * i + 1] = qtest::from_bits(rng.u64());
        } else {
            double hi = rng.log_uniform(lo_mag, hi_mag);
            if (both_signs && (rng.u64() & 1)) hi = -hi;
            quadrel x = rng.near(hi);
            v[2 * i] = qtest::hi_of(x);
            v[2 * i + 1] = qtest::lo_of(x);
        }
    }
    return v;
}

// Every bit equal, except that where two NaN operands meet, which of them
// propagates is left to the compiler's operand order in the scalar code too:
// there only NaN-ness is compared.
bool same_part(double got, double want) { return std::isnan(want) ? std::isnan(got) : bits(got) == bits(want); }

::testing::AssertionResult same_value(const double *got, quadrel want) {
    if (same_part(got[0], qtest::hi_of(want)) && same_part(got[1], qtest::lo_of(want)))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << got[0] << ", " << got[1] << ") want (" << qtest::hi_of(want)
                                         << ", " << qtest::lo_of(want) << ")";
}

bool same_bytes(const std::vector<double> &x, const std::vector<double> &y) {
    return x.size() == y.size() && (x.empty() || memcmp(x.data(), y.data(), x.size() * sizeof(double)) == 0);
}

// every remainder of the largest blocks (four vectors of four values)
const size_t kLengths[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 31, 1001};

struct UnaryCase {
    const char *name;
    UnaryBatch batch;
    quadrel (*scalar)(quadrel);
    double lo_mag, hi_mag;  // the range of the random normalised arguments
    bool both_signs;
};

const UnaryCase kUnary[] = {
    {"sqrt", quadrel_batch_sqrt, quadrel_sqrt, 1e-320, 1.7e308, false},
    {"exp", quadrel_batch_exp, quadrel_exp, 1e-20, 750, true},
    {"log", quadrel_batch_log, quadrel_log, 1e-320, 1.7e308, false},
    {"sin", quadrel_batch_sin, quadrel_sin, 1e-20, 2e6, true},
    {"cos", quadrel_batch_cos, quadrel_cos, 1e-20, 2e6, true},
    {"tan", quadrel_batch_tan, quadrel_tan, 1e-20, 2e6, true},
    {"atan", quadrel_batch_atan, quadrel_atan, 1e-320, 1.7e308, true},
};

struct BinaryCase {
    const char *name;
    BinaryBatch batch, one_a, one_b;  // both arrays; a one value; b one value
    quadrel (*scalar)(quadrel, quadrel);
};

const BinaryCase kBinary[] = {
    {"add", quadrel_batch_add, quadrel_batch_add_scalar_a, quadrel_batch_add_scalar_b, quadrel_add},
    {"sub", quadrel_batch_sub, quadrel_batch_sub_scalar_a, quadrel_batch_sub_scalar_b, quadrel_sub},
    {"mul", quadrel_batch_mul, quadrel_batch_mul_scalar_a, quadrel_batch_mul_scalar_b, quadrel_mul},
    {"div", quadrel_batch_div, quadrel_batch_div_scalar_a, quadrel_batch_div_scalar_b, quadrel_div},
};

void check_unary(const UnaryCase &c, const char *width) {
    for (size_t n : kLengths)
        for (uint64_t seed = 1; seed <= 8; ++seed) {
            // a narrow and a wide range of arguments
            std::vector<double> x = seed & 1 ? make_values(n, seed, c.lo_mag, c.hi_mag, c.both_signs)
                                             : make_values(n, seed, 1e-300, 1e300, true);
            const std::vector<double> x0 = x;
            std::vector<double> out(2 * n + 2, 12345.0);  // one guard value
            c.batch(x.data(), out.data(), n);
            for (size_t i = 0; i < n; ++i)
                ASSERT_TRUE(same_value(&out[2 * i], c.scalar(quadrel_from_hi_lo(x[2 * i], x[2 * i + 1]))))
                    << c.name << " " << width << " n=" << n << " i=" << i << " x=(" << x[2 * i] << ", "
                    << x[2 * i + 1] << ")";
            EXPECT_EQ(out[2 * n], 12345.0) << c.name << " wrote past the end";
            EXPECT_TRUE(same_bytes(x, x0)) << c.name << " wrote its input";
            c.batch(x.data(), x.data(), n);  // in place
            out.resize(2 * n);
            EXPECT_TRUE(same_bytes(x, out)) << c.name << " in place";
        }
}

void check_binary(const BinaryCase &c, const char *width) {
    for (size_t n : kLengths)
        for (uint64_t seed = 1; seed <= 8; ++seed) {
            double lo = seed & 1 ? 1e-30 : 1e-320, hi = seed & 1 ? 1e30 : 1.7e308;
            std::vector<double> a = make_values(n, seed, lo, hi, true), b = make_values(n, seed + 99, lo, hi, true);
            const std::vector<double> a0 = a, b0 = b;
            std::vector<double> out(2 * n + 2, 12345.0);
            c.batch(a.data(), b.data(), out.data(), n);
            for (size_t i = 0; i < n; ++i)
                ASSERT_TRUE(same_value(&out[2 * i], c.scalar(quadrel_from_hi_lo(a[2 * i], a[2 * i + 1]),
                                                             quadrel_from_hi_lo(b[2 * i], b[2 * i + 1]))))
                    << c.name << " " << width << " n=" << n << " i=" << i << " a=(" << a[2 * i] << ", "
                    << a[2 * i + 1] << ") b=(" << b[2 * i] << ", " << b[2 * i + 1] << ")";
            EXPECT_EQ(out[2 * n], 12345.0) << c.name << " wrote past the end";
            EXPECT_TRUE(same_bytes(a, a0)) << c.name << " wrote a";
            EXPECT_TRUE(same_bytes(b, b0)) << c.name << " wrote b";
            c.batch(a.data(), b.data(), b.data(), n);  // out is the second operand
            out.resize(2 * n);
            EXPECT_TRUE(same_bytes(b, out)) << c.name << " in place";
        }
}

// Every special value against every other, so that each pair meets each
// lane position of both widths.
void check_binary_special_pairs(const BinaryCase &c, const char *width) {
    std::vector<double> a, b;
    for (size_t i = 0; i < kNumSpecials; ++i)
        for (size_t j = 0; j < kNumSpecials; ++j) {
            a.insert(a.end(), kSpecials[i], kSpecials[i] + 2);
            b.insert(b.end(), kSpecials[j], kSpecials[j] + 2);
        }
    for (size_t shift = 0; shift < 4; ++shift) {
        size_t n = a.size() / 2 - shift;
        std::vector<double> out(2 * n);
        c.batch(a.data() + 2 * shift, b.data() + 2 * shift, out.data(), n);
        for (size_t i = 0; i < n; ++i) {
            const double *x = &a[2 * (i + shift)], *y = &b[2 * (i + shift)];
            ASSERT_TRUE(same_value(&out[2 * i],
                                   c.scalar(quadrel_from_hi_lo(x[0], x[1]), quadrel_from_hi_lo(y[0], y[1]))))
                << c.name << " " << width << " a=(" << x[0] << ", " << x[1] << ") b=(" << y[0] << ", " << y[1]
                << ")";
        }
    }
}

// One operand a single value: each special value (and a random one) against
// an array, as first and as second operand, in place as well.
void check_one_value(const BinaryCase &c, const char *width) {
    std::vector<double> ones(kSpecials[0], kSpecials[0] + 2 * kNumSpecials);
    std::vector<double> extra = make_values(1, 5, 1e-30, 1e30, true);
    ones.insert(ones.end(), extra.begin(), extra.end());
    for (size_t v = 0; v < ones.size() / 2; ++v)
        for (size_t n : {0, 1, 3, 4, 5, 8, 11}) {
            const double *one = &ones[2 * v];
            std::vector<double> x = make_values(n, v + 7, 1e-30, 1e30, true), out(2 * n), in_place = x;
            for (int first = 0; first < 2; ++first) {
                if (first) c.one_a(one, x.data(), out.data(), n);
                else c.one_b(x.data(), one, out.data(), n);
                for (size_t i = 0; i < n; ++i) {
                    quadrel u = quadrel_from_hi_lo(one[0], one[1]), e = quadrel_from_hi_lo(x[2 * i], x[2 * i + 1]);
                    ASSERT_TRUE(same_value(&out[2 * i], first ? c.scalar(u, e) : c.scalar(e, u)))
                        << c.name << " " << width << (first ? " one a=(" : " one b=(") << one[0] << ", " << one[1]
                        << ") x=(" << x[2 * i] << ", " << x[2 * i + 1] << ")";
                }
                in_place = x;
                if (first) c.one_a(one, in_place.data(), in_place.data(), n);
                else c.one_b(in_place.data(), one, in_place.data(), n);
                EXPECT_TRUE(same_bytes(in_place, out)) << c.name << " in place";
            }
        }
}

}  // namespace

TEST_F(Widths, OneOperandForEveryElementEqualsTheScalarOperation) {
    on_each_width([](const char *width) {
        for (const BinaryCase &c : kBinary) check_one_value(c, width);
    });
}

TEST_F(Widths, ElementWiseFunctionsEqualTheScalarFunctions) {
    on_each_width([](const char *width) {
        for (const UnaryCase &c : kUnary) check_unary(c, width);
        for (const BinaryCase &c : kBinary) check_binary(c, width);
    });
}

TEST_F(Widths, EverySpecialPairEqualsTheScalarOperation) {
    on_each_width([](const char *width) {
        for (const BinaryCase &c : kBinary) check_binary_special_pairs(c, width);
    });
}

// Dense arguments in the ranges where the vector kernels do all the work
// (few lanes escape), against the scalar functions.
TEST_F(Widths, DenseArgumentsEqualTheScalarFunctions) {
    struct Range {
        UnaryBatch batch;
        quadrel (*scalar)(quadrel);
        double lo, hi;
    };
    const Range ranges[] = {
        {quadrel_batch_exp, quadrel_exp, -708, 708},
        {quadrel_batch_exp, quadrel_exp, -0.05, 0.05},
        {quadrel_batch_log, quadrel_log, 1e-5, 1e5},
        {quadrel_batch_log, quadrel_log, 0.5, 2},  // a third near 1, mixed in every block
        {quadrel_batch_log, quadrel_log, 1 - 1e-9, 1 + 1e-9},
        {quadrel_batch_sin, quadrel_sin, -1e3, 1e3},
        {quadrel_batch_cos, quadrel_cos, -4, 4},
        {quadrel_batch_tan, quadrel_tan, -4, 4},
        {quadrel_batch_atan, quadrel_atan, -50, 50},
        {quadrel_batch_sqrt, quadrel_sqrt, 0, 1e6},
    };
    on_each_width([&](const char *width) {
        qtest::Rng rng(7);
        for (const Range &r : ranges) {
            const size_t n = 4003;
            std::vector<double> x(2 * n), out(2 * n);
            for (size_t i = 0; i < n; ++i) {
                quadrel v = rng.near(rng.uniform(r.lo, r.hi));
                x[2 * i] = qtest::hi_of(v);
                x[2 * i + 1] = qtest::lo_of(v);
            }
            r.batch(x.data(), out.data(), n);
            for (size_t i = 0; i < n; ++i)
                ASSERT_TRUE(same_value(&out[2 * i], r.scalar(quadrel_from_hi_lo(x[2 * i], x[2 * i + 1]))))
                    << width << " x=(" << x[2 * i] << ", " << x[2 * i + 1] << ")";
        }
    });
}

// ---- sums, dot products, matrix products ----------------------------------

namespace {

// The documented order: value i into chain i mod 8, the chains pairwise.
quadrel chained_sum(const std::vector<double> &terms) {
    quadrel c[8];
    for (quadrel &q : c) q = quadrel_from_double(0.0);
    for (size_t i = 0; i < terms.size() / 2; ++i)
        c[i % 8] = quadrel_add(c[i % 8], quadrel_from_hi_lo(terms[2 * i], terms[2 * i + 1]));
    return quadrel_add(quadrel_add(quadrel_add(c[0], c[1]), quadrel_add(c[2], c[3])),
                       quadrel_add(quadrel_add(c[4], c[5]), quadrel_add(c[6], c[7])));
}

std::vector<double> normal_values(size_t n, uint64_t seed, double lo, double hi) {
    qtest::Rng rng(seed);
    std::vector<double> v(2 * n);
    for (size_t i = 0; i < n; ++i) {
        quadrel x = rng.near(rng.log_uniform(lo, hi) * (rng.u64() & 1 ? -1 : 1));
        v[2 * i] = qtest::hi_of(x);
        v[2 * i + 1] = qtest::lo_of(x);
    }
    return v;
}

quadrel at(const std::vector<double> &v, size_t i) { return quadrel_from_hi_lo(v[2 * i], v[2 * i + 1]); }

}  // namespace

TEST_F(Widths, SumsAndDotsFollowTheStatedOrderOnBothWidths) {
    on_each_width([](const char *width) {
        for (size_t n : {0, 1, 2, 3, 5, 7, 8, 9, 15, 16, 17, 23, 100, 1001})
            for (uint64_t seed = 1; seed <= 4; ++seed) {
                // seed 4 mixes in special values: NaN, infinities, overflow
                std::vector<double> a = seed == 4 ? make_values(n, seed, 1e-300, 1e300, true)
                                                  : normal_values(n, seed, 1e-10, 1e10);
                std::vector<double> b = normal_values(n, seed + 50, 1e-5, 1e5);
                std::vector<double> products(2 * n);
                for (size_t i = 0; i < n; ++i)
                    quadrel_extract(quadrel_mul(at(a, i), at(b, i)), &products[2 * i], &products[2 * i + 1]);
                quadrel s = quadrel_batch_sum(a.data(), n), d = quadrel_batch_dot(a.data(), b.data(), n);
                double got[2];
                quadrel_extract(s, &got[0], &got[1]);
                ASSERT_TRUE(same_value(got, chained_sum(a))) << "sum " << width << " n=" << n;
                quadrel_extract(d, &got[0], &got[1]);
                ASSERT_TRUE(same_value(got, chained_sum(products))) << "dot " << width << " n=" << n;
            }
    });
}

TEST(BatchSums, SumAndDotStayWithinTheirBoundsAgainstMpfr) {
    for (size_t n : {1, 10, 1000, 20000})
        for (uint64_t seed = 1; seed <= 3; ++seed) {
            // seed 3: terms of both signs across 40 orders of magnitude, the
            // sum far below the sum of magnitudes
            std::vector<double> a = normal_values(n, seed, seed == 3 ? 1e-20 : 0.5, seed == 3 ? 1e20 : 2.0);
            std::vector<double> b = normal_values(n, seed + 7, 0.5, 2.0);
            qtest::Mp exact_sum(5000), exact_dot(5000), mag_sum(64), mag_dot(64), t(5000), u(5000);
            for (size_t i = 0; i < n; ++i) {
                qtest::set_exact(t, at(a, i));
                mpfr_add(exact_sum, exact_sum, t, MPFR_RNDN);
                mpfr_abs(u, t, MPFR_RNDN);
                mpfr_add(mag_sum, mag_sum, u, MPFR_RNDU);
                qtest::set_exact(u, at(b, i));
                mpfr_mul(t, t, u, MPFR_RNDN);
                mpfr_add(exact_dot, exact_dot, t, MPFR_RNDN);
                mpfr_abs(t, t, MPFR_RNDN);
                mpfr_add(mag_dot, mag_dot, t, MPFR_RNDU);
            }
            double sum_bound = (n / 8.0 + 4) * 0x1p-104 * mpfr_get_d(mag_sum, MPFR_RNDU);
            double dot_bound = (n / 8.0 + 6) * 0x1p-104 * mpfr_get_d(mag_dot, MPFR_RNDU);
            EXPECT_LE(qtest::abs_err(quadrel_batch_sum(a.data(), n), exact_sum), sum_bound) << "n=" << n;
            EXPECT_LE(qtest::abs_err(quadrel_batch_dot(a.data(), b.data(), n), exact_dot), dot_bound) << "n=" << n;
        }
}

TEST_F(Widths, MatrixProductIsTheSequentialChainOfEachEntry) {
    on_each_width([](const char *width) {
        struct Shape {
            size_t m, k, n;
        };
        // every column remainder of both widths, odd row counts, k across the
        // blocks of 128, and an empty inner dimension
        const Shape shapes[] = {{1, 1, 1}, {3, 5, 7}, {2, 3, 8}, {5, 2, 9}, {4, 130, 11}, {3, 257, 13},
                                {2, 0, 3}, {1, 4, 16}, {7, 3, 17}, {0, 3, 2}};
        for (const Shape &s : shapes)
            for (uint64_t seed = 1; seed <= 2; ++seed) {
                std::vector<double> a = seed == 2 ? make_values(s.m * s.k, seed, 1e-100, 1e100, true)
                                                  : normal_values(s.m * s.k, seed, 0.1, 10);
                std::vector<double> b = normal_values(s.k * s.n, seed + 3, 0.1, 10);
                std::vector<double> c(2 * s.m * s.n + 2, 12345.0);
                quadrel_batch_matmul(a.data(), b.data(), c.data(), s.m, s.k, s.n);
                for (size_t i = 0; i < s.m; ++i)
                    for (size_t j = 0; j < s.n; ++j) {
                        quadrel want = quadrel_from_double(0.0);
                        for (size_t p = 0; p < s.k; ++p)
                            want = quadrel_add(want, quadrel_mul(at(a, i * s.k + p), at(b, p * s.n + j)));
                        ASSERT_TRUE(same_value(&c[2 * (i * s.n + j)], want))
                            << width << " " << s.m << "x" << s.k << "x" << s.n << " entry " << i << "," << j;
                    }
                EXPECT_EQ(c[2 * s.m * s.n], 12345.0) << "wrote past c";
            }
    });
}

TEST(BatchMatmul, EntriesStayWithinTheirBoundAgainstMpfr) {
    const size_t m = 3, k = 300, n = 5;
    std::vector<double> a = normal_values(m * k, 11, 1e-3, 1e3), b = normal_values(k * n, 12, 1e-3, 1e3);
    std::vector<double> c(2 * m * n);
    quadrel_batch_matmul(a.data(), b.data(), c.data(), m, k, n);
    for (size_t i = 0; i < m; ++i)
        for (size_t j = 0; j < n; ++j) {
            qtest::Mp exact(5000), mag(64), t(5000), u(5000);
            for (size_t p = 0; p < k; ++p) {
                qtest::set_exact(t, at(a, i * k + p));
                qtest::set_exact(u, at(b, p * n + j));
                mpfr_mul(t, t, u, MPFR_RNDN);
                mpfr_add(exact, exact, t, MPFR_RNDN);
                mpfr_abs(t, t, MPFR_RNDN);
                mpfr_add(mag, mag, t, MPFR_RNDU);
            }
            EXPECT_LE(qtest::abs_err(at(c, i * n + j), exact), (k + 2) * 0x1p-104 * mpfr_get_d(mag, MPFR_RNDU));
        }
}
