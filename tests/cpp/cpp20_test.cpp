// What C++20 adds, in a translation unit built as C++20: float128 arithmetic
// in constant expressions (GCC), bit for bit the run-time results; the batch
// functions over float128 arrays and spans, bit for bit the double* kernels;
// std::format where the standard library has <format>.
#include <gtest/gtest.h>

#include <array>
#include <cfloat>
#include <span>
#include <string>
#include <vector>
#if __has_include(<format>)
#include <format>
#endif

#include "mpfr_ref.h"
#include "quadrel_batch.hpp"
#include "quadrel_charconv.hpp"
#include "quadrel_std_format.hpp"

using duon::float128;
using qtest::bits;

namespace {

constexpr float128 pair(double hi, double lo) { return float128(quadrel{hi, lo}); }

bool same(const float128 &a, const float128 &b) {
    return bits(a.data[0]) == bits(b.data[0]) && bits(a.data[1]) == bits(b.data[1]);
}

#if QUADREL_HAS_CONSTEXPR_ARITHMETIC

// Operands that reach every path of the four operations that gives a
// finite result (overflow and division by zero are no constant
// expressions): the plain steps, factors and products above 6.7e299, huge
// operands that nearly cancel (the halved steps), a dividend next to the
// largest double, operands below 2^-968 (the scaled division), subnormal
// trailing parts, signed zeros and pairs that are not normalised.
constexpr std::array<float128, 20> kOperands = {
    float128(1.0),          float128(3.0),          pair(0.1, -5.551115123125783e-18), float128(-7.25),
    pair(1.0, 0x1p-60),     pair(1e300, 1e283),     pair(-1e300, 3e283),               pair(0x1.fffffffffffffp1023, 0x1p969),
    pair(0x1p-1000, 0x1p-1060), pair(3e-310, 0.0),  pair(-0x1p-970, 0x1p-1030),        float128(-0.0),
    float128(0.0),          pair(1.0, 1.0),         pair(0x1p1020, -0x1p966),          pair(6.8e299, 1e283),
    pair(0.5, 0x1p-1074),   float128(2.0) / float128(3.0), float128(1e-300),           float128(1e155),
};

// The four operations, negation and the comparisons of every pair of
// operands whose results are finite, computed at compile time.
struct Row {
    float128 sum, difference, product, quotient, negation;
    bool eq, lt, ge;
};

// Operands whose results stay finite at every step: overflow is no constant
// expression (the rare paths of huge sums and quotients are left out).
constexpr double magnitude(double d) { return d < 0.0 ? -d : d; }
constexpr double magnitude(const float128 &x) { return magnitude(x.data[0]) + magnitude(x.data[1]); }

constexpr bool finite_sum(const float128 &a, const float128 &b) {
    return magnitude(a) <= DBL_MAX / 2 && magnitude(b) <= DBL_MAX / 2;
}

constexpr bool finite_product(const float128 &a, const float128 &b) {
    double ah = magnitude(a), bh = magnitude(b);
    return bh <= 1.0 || ah <= 1e300 / bh;
}

constexpr bool finite_quotient(const float128 &a, const float128 &b) {
    double ah = magnitude(a), bh = magnitude(b);
    return bh != 0.0 && ah <= DBL_MAX / 4 && (bh >= 1.0 || ah <= 1e300 * bh);
}

constexpr std::array<Row, kOperands.size() * kOperands.size()> table() {
    std::array<Row, kOperands.size() * kOperands.size()> rows{};
    for (size_t i = 0; i < kOperands.size(); ++i) {
        for (size_t j = 0; j < kOperands.size(); ++j) {
            const float128 a = kOperands[i], b = kOperands[j];
            Row &r = rows[i * kOperands.size() + j];
            if (finite_sum(a, b)) r.sum = a + b;
            if (finite_sum(a, -b)) r.difference = a - b;
            if (finite_product(a, b)) r.product = a * b;
            if (finite_quotient(a, b)) r.quotient = a / b;
            r.negation = -a;
            r.eq = a == b;
            r.lt = a < b;
            r.ge = a >= b;
        }
    }
    return rows;
}

constexpr auto kTable = table();

// A few constants pinned by their bits: the constant evaluator gives the
// pairs the function layer documents.
constexpr float128 kThird = float128(1.0) / float128(3.0);
static_assert(kThird.data[0] == 0x1.5555555555555p-2 && kThird.data[1] == 0x1.5555555555555p-56);
constexpr float128 kTenth = float128(1.0) / float128(10.0);
static_assert(kTenth.data[0] == 0.1 && kTenth.data[1] == -5.551115123125783e-18);
static_assert(float128(1.0) + pair(0.0, 1e-20) == pair(1.0, 1e-20));
static_assert(-float128(0.0) == float128(0.0) && !(-float128(1.0) >= float128(0.0)));
static_assert([] {
    float128 x = 1.0;
    x /= float128(3.0);
    x *= float128(3.0);
    x -= float128(1.0);
    return x == float128(0.0);
}());

TEST(Constexpr, ArithmeticEqualsTheRunTimeResultsBitForBit) {
    for (size_t i = 0; i < kOperands.size(); ++i) {
        for (size_t j = 0; j < kOperands.size(); ++j) {
            // through volatile, so that nothing below is folded at compile time
            volatile double ahi = kOperands[i].data[0], alo = kOperands[i].data[1];
            volatile double bhi = kOperands[j].data[0], blo = kOperands[j].data[1];
            const float128 a = pair(ahi, alo), b = pair(bhi, blo);
            const Row &r = kTable[i * kOperands.size() + j];
            SCOPED_TRACE(testing::Message() << "operands " << i << ", " << j);
            if (finite_sum(a, b)) EXPECT_TRUE(same(r.sum, a + b));
            if (finite_sum(a, -b)) EXPECT_TRUE(same(r.difference, a - b));
            if (finite_product(a, b)) EXPECT_TRUE(same(r.product, a * b));
            if (finite_quotient(a, b)) EXPECT_TRUE(same(r.quotient, a / b));
            EXPECT_TRUE(same(r.negation, -a));
            EXPECT_EQ(r.eq, a == b);
            EXPECT_EQ(r.lt, a < b);
            EXPECT_EQ(r.ge, a >= b);
        }
    }
}

#endif  // QUADREL_HAS_CONSTEXPR_ARITHMETIC

std::vector<float128> random_values(size_t n, uint64_t seed) {
    qtest::Rng rng(seed);
    std::vector<float128> v;
    for (size_t i = 0; i < n; ++i) v.push_back(float128(rng.near(rng.log_uniform(1e-3, 1e3) * (i % 3 ? 1 : -1))));
    v[3] = pair(NAN, 0.0);
    v[5] = float128(0.0);
    v[8] = pair(INFINITY, 0.0);
    return v;
}

const double *doubles(const std::vector<float128> &v) { return &v[0].data[0]; }

TEST(Batch, FloatArraysAndSpansGiveTheDoubleKernelsBits) {
    const size_t n = 37;  // not a multiple of any vector width
    const std::vector<float128> a = random_values(n, 1), b = random_values(n, 2);
    const float128 one = float128(1.0) / float128(7.0);
    using Unary = void (*)(const float128 *, float128 *, size_t);
    using UnarySpan = void (*)(std::span<const float128>, std::span<float128>);
    using Kernel = void (*)(const double *, double *, size_t);
    struct UnaryCase {
        const char *name;
        Unary f;
        UnarySpan g;
        Kernel k;
    };
#define CASE(f) {#f, duon::batch_##f, duon::batch_##f, quadrel_batch_##f}
    const UnaryCase unary[] = {CASE(sqrt), CASE(exp),   CASE(log),   CASE(sin),   CASE(cos),   CASE(tan),
                               CASE(atan), CASE(log1p), CASE(expm1), CASE(asinh), CASE(acosh), CASE(atanh),
                               CASE(log2), CASE(log10), CASE(exp2)};
#undef CASE
    for (const UnaryCase &c : unary) {
        std::vector<float128> want(n), got(n), got_span(n);
        c.k(doubles(a), &want[0].data[0], n);
        c.f(a.data(), got.data(), n);
        c.g(a, got_span);
        for (size_t i = 0; i < n; ++i) {
            ASSERT_TRUE(same(got[i], want[i])) << c.name << " " << i;
            ASSERT_TRUE(same(got_span[i], want[i])) << c.name << " " << i;
        }
    }
    using Binary = void (*)(const float128 *, const float128 *, float128 *, size_t);
    using BinarySpan = void (*)(std::span<const float128>, std::span<const float128>, std::span<float128>);
    using ScalarA = void (*)(float128, const float128 *, float128 *, size_t);
    using ScalarB = void (*)(const float128 *, float128, float128 *, size_t);
    using BinaryKernel = void (*)(const double *, const double *, double *, size_t);
    struct BinaryCase {
        const char *name;
        Binary f;
        BinarySpan g;
        ScalarA fa;
        ScalarB fb;
        BinaryKernel k, ka, kb;
    };
#define CASE(f)                                                                                      \
    {#f, duon::batch_##f, duon::batch_##f, duon::batch_##f, duon::batch_##f, quadrel_batch_##f,      \
     quadrel_batch_##f##_scalar_a, quadrel_batch_##f##_scalar_b}
    const BinaryCase binary[] = {CASE(add), CASE(sub), CASE(mul), CASE(div)};
#undef CASE
    for (const BinaryCase &c : binary) {
        std::vector<float128> want(n), got(n), got_span(n), want_a(n), got_a(n), want_b(n), got_b(n);
        c.k(doubles(a), doubles(b), &want[0].data[0], n);
        c.f(a.data(), b.data(), got.data(), n);
        c.g(a, b, got_span);
        // one operand a single value, on either side
        c.ka(&one.data[0], doubles(b), &want_a[0].data[0], n);
        c.fa(one, b.data(), got_a.data(), n);
        c.kb(doubles(a), &one.data[0], &want_b[0].data[0], n);
        c.fb(a.data(), one, got_b.data(), n);
        for (size_t i = 0; i < n; ++i) {
            ASSERT_TRUE(same(got[i], want[i])) << c.name << " " << i;
            ASSERT_TRUE(same(got_span[i], want[i])) << c.name << " " << i;
            ASSERT_TRUE(same(got_a[i], want_a[i])) << c.name << " scalar a " << i;
            ASSERT_TRUE(same(got_b[i], want_b[i])) << c.name << " scalar b " << i;
        }
    }
    std::vector<float128> want(n), got(n);
    quadrel_batch_hypot(doubles(a), doubles(b), &want[0].data[0], n);
    duon::batch_hypot(std::span<const float128>(a), b, got);
    for (size_t i = 0; i < n; ++i) ASSERT_TRUE(same(got[i], want[i])) << "hypot " << i;

    // the reductions, on finite values; spans of different sizes use the shorter
    std::vector<float128> fa(a.begin() + 10, a.end()), fb(b.begin() + 10, b.end());
    EXPECT_TRUE(same(duon::batch_sum(fa), float128(quadrel_batch_sum(doubles(fa), fa.size()))));
    EXPECT_TRUE(same(duon::batch_dot(fa, fb), float128(quadrel_batch_dot(doubles(fa), doubles(fb), fa.size()))));
    EXPECT_TRUE(same(duon::batch_dot(fa, std::span<const float128>(fb).first(5)),
                     float128(quadrel_batch_dot(doubles(fa), doubles(fb), 5))));
    std::vector<float128> c(9), c_want(9);
    duon::batch_matmul(fa.data(), fb.data(), c.data(), 3, 3, 3);
    quadrel_batch_matmul(doubles(fa), doubles(fb), &c_want[0].data[0], 3, 3, 3);
    for (size_t i = 0; i < 9; ++i) EXPECT_TRUE(same(c[i], c_want[i])) << "matmul " << i;
}

#if defined(__cpp_lib_format)
// std::format prints what to_chars prints, padded as for double.
TEST(StdFormat, OptionsAsForDouble) {
    const float128 third = float128(1.0) / float128(3.0);
    char buf[200];
    auto r = duon::to_chars(buf, buf + sizeof buf, third);
    EXPECT_EQ(std::format("{}", third), std::string(buf, r.ptr));
    EXPECT_EQ(std::format("{:.3e}", third), std::format("{:.3e}", 1.0 / 3.0));
    EXPECT_EQ(std::format("{:*^+12.4f}", float128(2.5)), std::format("{:*^+12.4f}", 2.5));
    EXPECT_EQ(std::format("{:010.2G}", float128(-12345.0)), std::format("{:010.2G}", -12345.0));
}
#endif

}  // namespace
