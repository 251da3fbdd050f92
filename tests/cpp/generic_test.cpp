// float128 where double was written: numeric_limits, templates for double
// instantiated with float128, mixed operands, std::hash and the _q literal.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <limits>
#include <unordered_set>
#include <vector>

#include "mpfr_ref.h"
#include "quadrel.hpp"
#include "quadrel_complex.hpp"

using duon::complex128;
using duon::float128;
using qtest::bits;

namespace {

float128 pair(double hi, double lo) { return float128(quadrel_from_hi_lo(hi, lo)); }

// Same two doubles, bit for bit (NaN included).
::testing::AssertionResult same_bits(const float128 &a, const float128 &b) {
    double ah, al, bh, bl;
    a.extract(ah, al);
    b.extract(bh, bl);
    if (bits(ah) == bits(bh) && bits(al) == bits(bl)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << ah << ", " << al << ") vs (" << bh << ", " << bl << ")";
}

::testing::AssertionResult same_bits(const complex128 &a, const complex128 &b) {
    auto r = same_bits(a.real(), b.real());
    if (!r) return r << " in the real part";
    r = same_bits(a.imag(), b.imag());
    if (!r) return r << " in the imaginary part";
    return r;
}

// ---- numeric_limits ----------------------------------------------------------

TEST(NumericLimits, ValuesAreTheDocumentedPairs) {
    using L = std::numeric_limits<float128>;
    static_assert(L::is_specialized && L::is_signed && !L::is_integer && !L::is_exact);
    static_assert(L::radix == 2 && L::digits == 106 && L::digits10 == 31 && L::max_digits10 == 36);
    static_assert(L::has_infinity && L::has_quiet_NaN && !L::is_iec559 && L::is_bounded);
    constexpr float128 eps = L::epsilon();  // usable in constant expressions
    EXPECT_TRUE(same_bits(eps, pair(0x1p-104, 0.0)));
    EXPECT_TRUE(same_bits(L::min(), pair(0x1p-969, 0.0)));
    EXPECT_TRUE(same_bits(L::max(), pair(DBL_MAX, 0x1.fffffffffffffp+969)));
    EXPECT_TRUE(same_bits(L::lowest(), -L::max()));
    EXPECT_TRUE(same_bits(L::denorm_min(), pair(0x1p-1074, 0.0)));
    EXPECT_TRUE(same_bits(L::infinity(), pair(INFINITY, 0.0)));
    EXPECT_EQ(bits(L::quiet_NaN().data[0]), qtest::kDefaultNaN);
    EXPECT_EQ(L::min_exponent10, -291);  // 1e-291 >= min() > 1e-292
    EXPECT_GE(float128(1e-291), L::min());
    EXPECT_LT(float128(1e-292), L::min());
}

TEST(NumericLimits, ArithmeticKeepsTheExtremes) {
    using L = std::numeric_limits<float128>;
    const float128 max = L::max();
    // max is normalised: hi + lo rounds to hi, and the operations keep it
    double hi, lo;
    max.extract(hi, lo);
    EXPECT_EQ(hi + lo, hi);
    EXPECT_TRUE(same_bits(max + float128(0.0), max));
    EXPECT_TRUE(same_bits(max * float128(1.0), max));
    EXPECT_TRUE(same_bits(max / float128(1.0), max));
    EXPECT_TRUE(same_bits(max - max, float128()));
    EXPECT_TRUE(duon::isinf(max * float128(2.0)));
    // at min() the trailing part is still a normal double: 1 + 2^-104 keeps
    // its last bit when scaled down to min(), and loses it below
    const float128 one_plus = float128(1.0) + L::epsilon();
    EXPECT_TRUE(same_bits(L::min() * one_plus, pair(0x1p-969, 0x1p-1073)));
    EXPECT_GT(L::denorm_min(), float128(0.0));
    EXPECT_EQ(L::denorm_min() / float128(4.0), float128(0.0));
    // 1 + epsilon is above 1, the half-way point between does not vanish either
    EXPECT_GT(float128(1.0) + L::epsilon(), float128(1.0));
}

// ---- templates written for double -------------------------------------------

using std::abs;  // as generic code does; float128's abs is found by argument lookup

// Newton's iteration for sqrt(a), stopped by the type's epsilon.
template <class T>
T newton_sqrt(T a) {
    T x = T(1.0);
    for (int i = 0; i < 200; ++i) {
        T next = (x + a / x) / 2;
        if (abs(next - x) <= 4 * std::numeric_limits<T>::epsilon() * next) return next;
        x = next;
    }
    return x;
}

// Horner evaluation of sum c[i] x^i.
template <class T>
T horner(const std::vector<double> &c, T x) {
    T r = T(0.0);
    for (size_t i = c.size(); i-- > 0;) r = r * x + c[i];
    return r;
}

// Plain (uncompensated) sum of 1 / k^2.
template <class T>
T sum_inverse_squares(int n) {
    T s = 0.0;
    for (int k = n; k >= 1; --k) s += T(1.0) / (T(k) * k);
    return s;
}

TEST(GenericCode, DoubleTemplatesGiveFloat128Accuracy) {
    qtest::Mp ref, t;

    // sqrt(2) and sqrt(10^-5) by Newton
    for (double a : {2.0, 1e-5, 12345.678}) {
        SCOPED_TRACE(a);
        float128 r = newton_sqrt(float128(a));
        mpfr_set_d(ref, a, MPFR_RNDN);
        mpfr_sqrt(ref, ref, MPFR_RNDN);
        EXPECT_LT(qtest::rel_err_units(r.data, ref), 8.0);  // a few units of 2^-106
        EXPECT_NEAR(newton_sqrt(a), std::sqrt(a), 4e-16 * std::sqrt(a));  // the same template for double
    }

    // Horner: the Taylor polynomial of exp to degree 30 at 0.5, all terms exact
    // in MPFR; the coefficients are doubles, 1/k! rounded
    std::vector<double> c;
    double f = 1.0;
    for (int k = 0; k <= 30; ++k) {
        c.push_back(1.0 / f);
        f *= k + 1;
    }
    float128 h = horner(c, float128(0.5));
    mpfr_set_zero(ref, 1);
    for (size_t k = c.size(); k-- > 0;) {
        mpfr_mul_d(ref, ref, 0.5, MPFR_RNDN);
        mpfr_add_d(ref, ref, c[k], MPFR_RNDN);
    }
    EXPECT_LT(qtest::rel_err_units(h.data, ref), 16.0);

    // 20000 terms of sum 1/k^2, smallest first
    float128 s = sum_inverse_squares<float128>(20000);
    mpfr_set_zero(ref, 1);
    for (int k = 20000; k >= 1; --k) {
        mpfr_set_si(t, k, MPFR_RNDN);
        mpfr_mul_si(t, t, k, MPFR_RNDN);
        mpfr_si_div(t, 1, t, MPFR_RNDN);
        mpfr_add(ref, ref, t, MPFR_RNDN);
    }
    // each term and each addition of like signs within a few units of 2^-106
    EXPECT_LT(qtest::rel_err_units(s.data, ref), 20000 * 4.0);
}

// ---- mixed operands ----------------------------------------------------------

TEST(MixedOperands, IntegersConvertExactly) {
    const int64_t ints[] = {0, 1, -7, (int64_t(1) << 53) + 1, -((int64_t(1) << 62) + 12345), INT64_MAX, INT64_MIN};
    for (int64_t v : ints) {
        SCOPED_TRACE(v);
        qtest::Mp exact, got;
        mpfr_set_sj(exact, v, MPFR_RNDN);
        qtest::set_exact(got, duon::to_float128(v).data);
        EXPECT_EQ(mpfr_cmp(exact, got), 0);
        double hi, lo;
        duon::to_float128(v).extract(hi, lo);
        EXPECT_EQ(hi + lo, hi);  // normalised
    }
    qtest::Mp exact, got;
    mpfr_set_uj(exact, UINT64_MAX, MPFR_RNDN);
    qtest::set_exact(got, duon::to_float128(UINT64_MAX).data);
    EXPECT_EQ(mpfr_cmp(exact, got), 0);
    EXPECT_TRUE(same_bits(duon::to_float128(uint64_t(1) << 63), pair(0x1p63, 0.0)));
    EXPECT_TRUE(same_bits(duon::to_float128(-0.0), pair(-0.0, 0.0)));
}

// Every operator with the other operand on each side, against the operation
// on the converted operand.
template <class T>
void check_mixed(const float128 &x, T v) {
    const float128 c = duon::to_float128(v);
    EXPECT_TRUE(same_bits(x + v, x + c));
    EXPECT_TRUE(same_bits(v + x, c + x));
    EXPECT_TRUE(same_bits(x - v, x - c));
    EXPECT_TRUE(same_bits(v - x, c - x));
    EXPECT_TRUE(same_bits(x * v, x * c));
    EXPECT_TRUE(same_bits(v * x, c * x));
    EXPECT_TRUE(same_bits(x / v, x / c));
    EXPECT_TRUE(same_bits(v / x, c / x));
    float128 a = x, b = x;
    EXPECT_TRUE(same_bits(a += v, b += c));
    EXPECT_TRUE(same_bits(a -= v, b -= c));
    EXPECT_TRUE(same_bits(a *= v, b *= c));
    EXPECT_TRUE(same_bits(a /= v, b /= c));
    EXPECT_EQ(x == v, x == c);
    EXPECT_EQ(v == x, c == x);
    EXPECT_EQ(x != v, x != c);
    EXPECT_EQ(v != x, c != x);
    EXPECT_EQ(x < v, x < c);
    EXPECT_EQ(v < x, c < x);
    EXPECT_EQ(x > v, x > c);
    EXPECT_EQ(v > x, c > x);
    EXPECT_EQ(x <= v, x <= c);
    EXPECT_EQ(v <= x, c <= x);
    EXPECT_EQ(x >= v, x >= c);
    EXPECT_EQ(v >= x, c >= x);

    const complex128 z(x, float128(-0.75)), w(float128(0.0), -x);
    const complex128 cz = complex128(c, float128());
    for (const complex128 &u : {z, w}) {
        EXPECT_TRUE(same_bits(u + v, u + cz));
        EXPECT_TRUE(same_bits(v + u, cz + u));
        EXPECT_TRUE(same_bits(u - v, u - cz));
        EXPECT_TRUE(same_bits(v - u, cz - u));
        EXPECT_TRUE(same_bits(u * v, u * cz));
        EXPECT_TRUE(same_bits(v * u, cz * u));
        EXPECT_TRUE(same_bits(u / v, u / cz));
        EXPECT_TRUE(same_bits(v / u, cz / u));
        EXPECT_EQ(u == v, u == cz);
        EXPECT_EQ(v != u, cz != u);
    }
}

TEST(MixedOperands, BitIdenticalToTheConvertedForm) {
    const float128 xs[] = {float128(1.0) / float128(3.0), pair(-2.5, 1e-17), -float128(), float128(0.0),
                           float128(INFINITY), pair(NAN, 0.0), pair(0x1p60, 1.0)};
    for (const float128 &x : xs) {
        SCOPED_TRACE(x.to_string());
        check_mixed(x, 2);
        check_mixed(x, -3L);
        check_mixed(x, (int64_t(1) << 53) + 1);
        check_mixed(x, INT64_MIN);
        check_mixed(x, UINT64_MAX);
        check_mixed(x, (unsigned char)200);
        check_mixed(x, 0.1);
        check_mixed(x, -0.0);
        check_mixed(x, 1.5f);
        check_mixed(x, -INFINITY);
        check_mixed(x, NAN);
    }
}

TEST(MixedOperands, ComplexWithFloat128AndStdComplex) {
    const complex128 z(float128(1.0) / float128(3.0), float128(-2.0));
    const float128 r = pair(0.1, -5.551115123125783e-18);
    const complex128 cr(r, float128());
    EXPECT_TRUE(same_bits(z * r, z * cr));
    EXPECT_TRUE(same_bits(r / z, cr / z));
    EXPECT_TRUE(same_bits(r - z, cr - z));
    const std::complex<double> s(0.5, -0.25);
    const complex128 cs(s);
    EXPECT_TRUE(same_bits(z + s, z + cs));
    EXPECT_TRUE(same_bits(s * z, cs * z));
    EXPECT_TRUE(same_bits(z / s, z / cs));
    complex128 a = z;
    EXPECT_TRUE(same_bits(a -= s, z - cs));
    EXPECT_TRUE(z == z && !(z != z) && z != cs);
    EXPECT_TRUE(complex128(-0.0, 0.0) == 0.0);
    EXPECT_TRUE(same_bits(-z, complex128(-z.real(), -z.imag())));
    EXPECT_TRUE(same_bits(duon::conj(z), complex128(z.real(), -z.imag())));
    // a double argument still picks the real function, not the complex one
    EXPECT_TRUE(same_bits(duon::sin(0.5), duon::sin(float128(0.5))));
    EXPECT_TRUE(same_bits(duon::abs(-2.0), duon::abs(float128(-2.0))));
}

// ---- hash and literal ----------------------------------------------------------

TEST(Hash, EqualValuesHashAlike) {
    std::hash<float128> h;
    const float128 zeros[] = {float128(), -float128(), pair(-0.0, 0.0), pair(0.0, -0.0)};
    for (const float128 &z : zeros) EXPECT_EQ(h(z), h(float128()));
    const float128 a = float128(1.0) + float128(1e-20);
    EXPECT_EQ(h(a), h(pair(1.0, 1e-20)));
    EXPECT_EQ(h(pair(1.0, -0.0)), h(float128(1.0)));
    EXPECT_NE(h(a), h(float128(1.0)));  // the trailing part is hashed

    std::unordered_set<float128> set;
    for (int k = 1; k <= 1000; ++k) set.insert(float128(1.0) / float128(double(k)));
    for (int k = 1; k <= 1000; ++k) set.insert(float128(1.0) / double(k));  // the same values again
    set.insert(float128());
    set.insert(-float128());
    EXPECT_EQ(set.size(), 1001u);
}

TEST(Literal, ReadsTheLiteralsOwnDigits) {
    using namespace duon::literals;
    EXPECT_TRUE(same_bits(0.1_q, float128(quadrel_from_string("0.1"))));
    EXPECT_FALSE(same_bits(0.1_q, float128(0.1)));
    EXPECT_TRUE(same_bits(3.14159265358979323846264338327950288_q,
                          float128(quadrel_from_string("3.14159265358979323846264338327950288"))));
    // an integer literal beyond 64 bits, and digit separators
    EXPECT_TRUE(same_bits(123456789012345678901234567890_q,
                          float128(quadrel_from_string("123456789012345678901234567890"))));
    EXPECT_TRUE(same_bits(1'000'000.000'1_q, float128(quadrel_from_string("1000000.0001"))));
    EXPECT_TRUE(same_bits(-2.5e-3_q, -float128(quadrel_from_string("2.5e-3"))));
    EXPECT_TRUE(duon::isinf(1e400_q));
    EXPECT_TRUE(same_bits(0_q, float128()));
    EXPECT_TRUE(same_bits(0.5_q + 1, float128(1.5)));
}

}  // namespace
