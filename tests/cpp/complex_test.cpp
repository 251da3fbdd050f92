// Complex double-double numbers: the record operations (sum, difference,
// product, Smith's quotient, squared magnitude and magnitude), the class
// duon::complex128, and the complex sine, cosine, tangent and their
// hyperbolic relatives.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>

#include "mpfr_ref.h"
#include "quadrel_checks.h"
#include "quadrel.h"
#include "quadrel_complex.h"
#include "quadrel_complex.hpp"
#include "quadrel_utils.h"
#include "tan_reference.h"

using qtest::bits;
using qtest::hi_of;
using qtest::lo_of;
using qtest::kInf;
using qtest::kNaN;
using qtest::Mp;
using qtest::cx;
using qtest::expect_bits;
using qtest::q;

namespace {

void expect_same_bits(quadrel x, quadrel y, const char *what) { expect_bits(x, hi_of(y), lo_of(y), what); }

bool all_nan(quadrel_complex z) {
    return std::isnan(hi_of(z.real)) && std::isnan(lo_of(z.real)) && std::isnan(hi_of(z.imag)) &&
           std::isnan(lo_of(z.imag));
}

// The two quotient formulas written out, to tell which one the division took.
quadrel_complex smith_real_larger(quadrel_complex a, quadrel_complex b) {
    quadrel r = quadrel_div(b.imag, b.real);
    quadrel den = quadrel_add(b.real, quadrel_mul(b.imag, r));
    return cx(quadrel_div(quadrel_add(a.real, quadrel_mul(a.imag, r)), den),
              quadrel_div(quadrel_sub(a.imag, quadrel_mul(a.real, r)), den));
}

quadrel_complex smith_imag_larger(quadrel_complex a, quadrel_complex b) {
    quadrel r = quadrel_div(b.real, b.imag);
    quadrel den = quadrel_add(b.imag, quadrel_mul(b.real, r));
    return cx(quadrel_div(quadrel_add(quadrel_mul(a.real, r), a.imag), den),
              quadrel_div(quadrel_sub(quadrel_mul(a.imag, r), a.real), den));
}

bool same_bits(quadrel_complex x, quadrel_complex y) {
    return bits(hi_of(x.real)) == bits(hi_of(y.real)) && bits(lo_of(x.real)) == bits(lo_of(y.real)) &&
           bits(hi_of(x.imag)) == bits(hi_of(y.imag)) && bits(lo_of(x.imag)) == bits(lo_of(y.imag));
}

// A random double-double with leading part of magnitude in [2^-e, 2^e] and
// random sign.
quadrel random_part(qtest::Rng &rng, double e) {
    double hi = rng.log_uniform(std::ldexp(1.0, -static_cast<int>(e)), std::ldexp(1.0, static_cast<int>(e)));
    if (rng.u64() & 1) hi = -hi;
    return rng.near(hi);
}

}  // namespace

// ---------------------------------------------------------------------------
// Sum, difference and product
// ---------------------------------------------------------------------------

TEST(ComplexRecord, SumAndDifferenceWorkPartByPart) {
    quadrel_complex a = cx(q(1.0, 1e-20), q(-2.0, 3e-21));
    quadrel_complex b = cx(q(0.5, -1e-22), q(4.0, 1e-19));
    quadrel_complex s = quadrel_complex_add(a, b);
    quadrel_complex d = quadrel_complex_sub(a, b);
    expect_same_bits(s.real, quadrel_add(a.real, b.real), "sum real");
    expect_same_bits(s.imag, quadrel_add(a.imag, b.imag), "sum imag");
    expect_same_bits(d.real, quadrel_sub(a.real, b.real), "difference real");
    expect_same_bits(d.imag, quadrel_sub(a.imag, b.imag), "difference imag");
}

// A partial product that overflows leaves only the parts whose true value
// overflows infinite: (1e200 + 1e200i)^2 = 0 + 2e400 i.
TEST(ComplexRecord, ProductOverflowsOnlyWhereThePartDoes) {
    quadrel_complex z = cx(1e200, 1e200);
    quadrel_complex p = quadrel_complex_mul(z, z);
    expect_bits(p.real, 0.0, 0.0, "real of (1e200 + 1e200i)^2");
    expect_bits(p.imag, kInf, 0.0, "imag of (1e200 + 1e200i)^2");
    // one overflowing partial product: the sum keeps the infinity
    quadrel_complex w = quadrel_complex_mul(cx(1e200, 0.0), cx(1e200, 1.0));
    expect_bits(w.real, kInf, 0.0, "real of 1e200 * (1e200 + i)");
    expect_bits(w.imag, 1e200, 0.0, "imag of 1e200 * (1e200 + i)");
}

TEST(ComplexRecord, NaNOperandGivesNaNPartsInProductAndQuotient) {
    quadrel_complex n = cx(kNaN, 1.0);
    EXPECT_TRUE(all_nan(quadrel_complex_mul(n, cx(1.0, 2.0))));
    EXPECT_TRUE(all_nan(quadrel_complex_mul(cx(1.0, 2.0), n)));
    EXPECT_TRUE(all_nan(quadrel_complex_div(cx(1.0, 2.0), n)));
    EXPECT_TRUE(all_nan(quadrel_complex_div(cx(1.0, 2.0), cx(1.0, kNaN))));
    EXPECT_TRUE(all_nan(quadrel_complex_div(n, cx(1.0, 2.0))));
}

// ---------------------------------------------------------------------------
// Quotient
// ---------------------------------------------------------------------------

TEST(ComplexQuotient, QuotedQuotients) {
    struct Case {
        double ar, ai, br, bi;
        double re_hi, re_lo, im_hi, im_lo;
    };
    const Case cases[] = {
        {1.0, 2.0, 3.0, 3.0, 0.5, 0.0, 0.16666666666666666, 9.25185853854297e-18},
        {1.0, 2.0, -3.0, 3.0, 0.16666666666666666, 9.25185853854297e-18, -0.5, 0.0},
        {1.0, 0.0, 0.0, 1.0, 0.0, 0.0, -1.0, 0.0},
        {1.0, 2.0, kInf, 1.0, 0.0, 0.0, 0.0, 0.0},
        {1.0, 2.0, 1.0, kInf, 0.0, 0.0, -0.0, 0.0},
    };
    for (const Case &c : cases) {
        quadrel_complex r = quadrel_complex_div(cx(c.ar, c.ai), cx(c.br, c.bi));
        std::string what = "(" + std::to_string(c.ar) + " + " + std::to_string(c.ai) + "i) / (" +
                           std::to_string(c.br) + " + " + std::to_string(c.bi) + "i)";
        expect_bits(r.real, c.re_hi, c.re_lo, (what + " real").c_str());
        expect_bits(r.imag, c.im_hi, c.im_lo, (what + " imag").c_str());
    }
}

TEST(ComplexQuotient, StrictlyLargerRealPartTakesTheFirstBranch) {
    // Exact ties make the ratio +-1 and both branches give the same bits (the
    // quoted quotients cover them); near-ties decided by the trailing parts
    // tell the branches apart.
    struct Case {
        quadrel br, bi;
        bool real_larger;
    };
    const Case cases[] = {
        {q(3.0, 1e-16), q(3.0), true},
        {q(3.0), q(-3.0, -1e-16), false},
        {q(3.0, 2e-16), q(-3.0, 1e-16), true},
        {q(1.0, 1e-17), q(1.0), true},
        {q(7.0), q(0.1), true},
        {q(0.1), q(-7.0), false},
    };
    quadrel_complex a = cx(q(1.0, 1e-17), q(2.0, -3e-18));
    for (const Case &c : cases) {
        quadrel_complex b = cx(c.br, c.bi);
        quadrel_complex expected = c.real_larger ? smith_real_larger(a, b) : smith_imag_larger(a, b);
        quadrel_complex other = c.real_larger ? smith_imag_larger(a, b) : smith_real_larger(a, b);
        ASSERT_FALSE(same_bits(expected, other)) << "case does not tell the branches apart";
        EXPECT_TRUE(same_bits(quadrel_complex_div(a, b), expected))
            << "divisor (" << hi_of(c.br) << ", " << lo_of(c.br) << ") + (" << hi_of(c.bi) << ", " << lo_of(c.bi)
            << ")i";
    }
}

TEST(ComplexQuotient, RealOrImaginaryDivisorDividesEachPart) {
    const quadrel_complex a = cx(q(1.0, 1e-17), q(-2.0, 3e-18));
    const quadrel divisors[] = {q(3.0), q(-0.7, 1e-18), q(1e-300), q(1e300)};
    for (quadrel d : divisors) {
        quadrel_complex r = quadrel_complex_div(a, cx(d, q(0.0)));
        expect_same_bits(r.real, quadrel_div(a.real, d), "by c + 0i, real");
        expect_same_bits(r.imag, quadrel_div(a.imag, d), "by c + 0i, imag");
        quadrel_complex s = quadrel_complex_div(a, cx(q(0.0), d));
        expect_same_bits(s.real, quadrel_div(a.imag, d), "by 0 + di, real");
        expect_same_bits(s.imag, quadrel_neg(quadrel_div(a.real, d)), "by 0 + di, imag");
    }
}

TEST(ComplexQuotient, ZeroDivisorGivesNaNInAllFourDoubles) {
    const quadrel_complex dividends[] = {cx(1.0, 0.0), cx(1.0, 1.0), cx(0.0, 0.0), cx(-0.0, 5.0)};
    const quadrel_complex zeros[] = {cx(0.0, 0.0), cx(-0.0, 0.0), cx(0.0, -0.0), cx(-0.0, -0.0)};
    for (const quadrel_complex &a : dividends)
        for (const quadrel_complex &z : zeros) EXPECT_TRUE(all_nan(quadrel_complex_div(a, z)));
}

TEST(ComplexQuotient, InfiniteDivisorAndDividend) {
    // finite / infinite is a signed zero in each part
    quadrel_complex r = quadrel_complex_div(cx(-1.0, 2.0), cx(-kInf, 0.5));
    expect_bits(r.real, 0.0, 0.0, "(-1 + 2i) / (-inf + 0.5i), real");
    expect_bits(r.imag, -0.0, 0.0, "(-1 + 2i) / (-inf + 0.5i), imag");
    // infinite / infinite is NaN (the leading parts; the division's NaN has a
    // zero trailing part)
    quadrel_complex n = quadrel_complex_div(cx(kInf, kInf), cx(kInf, 1.0));
    EXPECT_TRUE(std::isnan(hi_of(n.real)));
    EXPECT_TRUE(std::isnan(hi_of(n.imag)));
    // infinite / finite keeps the infinity
    quadrel_complex s = quadrel_complex_div(cx(kInf, 0.0), cx(2.0, 0.0));
    expect_bits(s.real, kInf, 0.0, "inf / 2, real");
}

// ---------------------------------------------------------------------------
// Squared magnitude and magnitude
// ---------------------------------------------------------------------------

TEST(ComplexMagnitude, QuotedValues) {
    expect_bits(quadrel_complex_abs_sqr(cx(3.0, 4.0)), 25.0, 0.0, "abs_sqr(3 + 4i)");
    expect_bits(quadrel_complex_abs_sqr(cx(-0.0, -0.0)), 0.0, 0.0, "abs_sqr(-0 - 0i)");
    expect_bits(quadrel_complex_abs_sqr(cx(1.4e154, 0.0)), kInf, 0.0, "abs_sqr(1.4e154)");
    expect_bits(quadrel_complex_abs_sqr(cx(1e-200, 1e-200)), 0.0, 0.0, "abs_sqr(1e-200 + 1e-200i)");
    expect_bits(quadrel_complex_abs(cx(3.0, 4.0)), 5.0, 0.0, "abs(3 + 4i)");
    expect_bits(quadrel_complex_abs(cx(1.0, 1.0)), 1.4142135623730951, -9.667293313452916e-17, "abs(1 + i)");
    expect_bits(quadrel_complex_abs(cx(-0.0, -0.0)), 0.0, 0.0, "abs(-0 - 0i)");
    expect_bits(quadrel_complex_abs(cx(-kInf, 1.0)), kInf, 0.0, "abs(-inf + i)");
    expect_bits(quadrel_complex_abs(cx(1e-300, kInf)), kInf, 0.0, "abs(1e-300 + inf i)");
    EXPECT_TRUE(std::isnan(hi_of(quadrel_complex_abs(cx(kNaN, 1e300)))));
    EXPECT_TRUE(std::isnan(hi_of(quadrel_complex_abs(cx(2.0, kNaN)))));
}

TEST(ComplexMagnitude, ScaledWhereTheSquaresWouldOverflowOrUnderflow) {
    // the squares overflow or underflow, the magnitude does not
    expect_bits(quadrel_complex_abs(cx(1e200, 0.0)), 1e200, 0.0, "abs(1e200)");
    expect_bits(quadrel_complex_abs(cx(0.0, -1.4e154)), 1.4e154, 0.0, "abs(-1.4e154 i)");
    expect_bits(quadrel_complex_abs(cx(-1e-200, 0.0)), 1e-200, 0.0, "abs(-1e-200)");
    expect_bits(quadrel_complex_abs(cx(0x3p900, 0x4p900)), 0x5p900, 0.0, "abs(3 2^900 + 4 2^900 i)");
    expect_bits(quadrel_complex_abs(cx(0x3p-900, -0x4p-900)), 0x5p-900, 0.0, "abs(3 2^-900 - 4 2^-900 i)");
    quadrel root2 = quadrel_sqrt(q(2.0));
    expect_same_bits(quadrel_complex_abs(cx(0x1p-700, 0x1p-700)), _mm_mul_pd(root2, _mm_set1_pd(0x1p-700)),
                     "abs(2^-700 + 2^-700 i)");
    expect_same_bits(quadrel_complex_abs(cx(0x1p900, -0x1p900)), _mm_mul_pd(root2, _mm_set1_pd(0x1p900)),
                     "abs(2^900 - 2^900 i)");
    expect_bits(quadrel_complex_abs(cx(1.5e308, 1.5e308)), kInf, 0.0, "true magnitude above the largest double");
    expect_bits(quadrel_complex_abs(cx(4.9e-324, 0.0)), 4.9e-324, 0.0, "abs of the smallest subnormal");
}

TEST(ComplexMagnitude, AgreesWithMpfrOverTheWholeExponentRange) {
    qtest::Rng rng(7001);
    qtest::ErrorStats normal_range;
    for (int i = 0; i < 20000; ++i) {
        // larger part anywhere in [2^-1000, 2^1020], the other up to 2^60 times smaller
        double big = rng.log_uniform(0x1p-1000, 0x1p1020);
        double small = big * rng.log_uniform(0x1p-60, 1.0);
        quadrel re = rng.near(rng.u64() & 1 ? -big : big);
        quadrel im = rng.near(rng.u64() & 2 ? -small : small);
        if (rng.u64() & 1) std::swap(re, im);
        quadrel_complex z = cx(re, im);
        Mp a(2400), b(2400), ref(2400);
        qtest::set_exact(a, re);
        qtest::set_exact(b, im);
        mpfr_hypot(ref, a, b, MPFR_RNDN);
        quadrel r = quadrel_complex_abs(z);
        ASSERT_FALSE(quadrel_isinf(r)) << big;
        // below about 2^-968 the trailing part is subnormal: spacing 2^-1074
        Mp bound(2400);
        mpfr_mul_d(bound, ref, 0x1p-102, MPFR_RNDN);
        mpfr_add_d(bound, bound, 0x1p-1074, MPFR_RNDN);
        EXPECT_LE(qtest::abs_err(r, ref), bound.to_double()) << "abs(" << hi_of(re) << ", " << hi_of(im) << ")";
        if (mpfr_cmp_d(ref, 0x1p-960) > 0) normal_range.add(qtest::rel_err_units(r, ref));
    }
    qtest::report_row("quadrel_complex_abs", "[2^-1000, 2^1020]", "2^-106 rel", normal_range);
}

TEST(ComplexMagnitude, BitsOfTheUnscaledFormWhereItIsExact) {
    // inside the unscaled band and just above it, where the scaled form must
    // reproduce the direct form bit for bit
    qtest::Rng rng(7002);
    const double bands[][2] = {{0x1p-450, 0x1p500}, {0x1p500, 0x1p510}};
    for (const auto &band : bands) {
        for (int i = 0; i < 5000; ++i) {
            double big = rng.log_uniform(band[0], band[1]);
            double small = big * rng.log_uniform(0x1p-40, 1.0);
            quadrel_complex z = cx(rng.near(big), rng.near(rng.u64() & 1 ? -small : small));
            quadrel direct = quadrel_sqrt(quadrel_complex_abs_sqr(z));
            ASSERT_FALSE(quadrel_isinf(direct));
            expect_same_bits(quadrel_complex_abs(z), direct, "abs against the unscaled form");
        }
    }
}

// ---------------------------------------------------------------------------
// Accuracy of product and quotient against MPFR
// ---------------------------------------------------------------------------

TEST(ComplexRecord, ProductAndQuotientAgreeWithMpfrNormwise) {
    qtest::Rng rng(7003);
    qtest::ErrorStats mul_err, div_err;
    for (int i = 0; i < 20000; ++i) {
        quadrel_complex a = cx(random_part(rng, 100), random_part(rng, 100));
        quadrel_complex b = cx(random_part(rng, 100), random_part(rng, 100));
        Mp t(2400), re(2400), im(2400), na(2400), nb(2400), scale(2400);
        qtest::complex_abs(na, a);
        qtest::complex_abs(nb, b);
        // a * b, error relative to |a| |b|
        qtest::exact_complex_mul(a, b, re, im);
        mpfr_mul(scale, na, nb, MPFR_RNDN);
        double e = qtest::normwise_err_units(quadrel_complex_mul(a, b), re, im, scale);
        mul_err.add(e);
        ASSERT_LE(e, 8.0) << i;
        // a / b = a * conj(b) / |b|^2, error relative to |a| / |b|
        qtest::exact_complex_mul(a, cx(b.real, quadrel_neg(b.imag)), re, im);
        mpfr_mul(t, nb, nb, MPFR_RNDN);
        mpfr_div(re, re, t, MPFR_RNDN);
        mpfr_div(im, im, t, MPFR_RNDN);
        mpfr_div(scale, na, nb, MPFR_RNDN);
        e = qtest::normwise_err_units(quadrel_complex_div(a, b), re, im, scale);
        div_err.add(e);
        ASSERT_LE(e, 24.0) << i;
    }
    qtest::report_row("quadrel_complex_mul", "parts in [2^-100, 2^100]", "2^-106 normwise", mul_err);
    qtest::report_row("quadrel_complex_div", "parts in [2^-100, 2^100]", "2^-106 normwise", div_err);
}

// ---------------------------------------------------------------------------
// The class complex128
// ---------------------------------------------------------------------------

using duon::complex128;
using duon::float128;

TEST(Complex128, ConstructorsKeepEveryPart) {
    complex128 zero;
    expect_bits(zero.data.real, 0.0, 0.0, "complex128() real");
    expect_bits(zero.data.imag, 0.0, 0.0, "complex128() imag");
    complex128 d(1.5, -2.0);
    expect_bits(d.real().data, 1.5, 0.0, "complex128(1.5, -2) real()");
    expect_bits(d.imag().data, -2.0, 0.0, "complex128(1.5, -2) imag()");
    complex128 f(float128(q(1.0, 1e-20)), float128(q(-3.0, -2e-17)));
    expect_bits(f.real().data, 1.0, 1e-20, "complex128(float128, float128) real");
    expect_bits(f.imag().data, -3.0, -2e-17, "complex128(float128, float128) imag");
    complex128 r(cx(q(2.0, 1e-18), q(kNaN, 0.0)));
    expect_bits(r.data.real, 2.0, 1e-18, "complex128(record) real");
    EXPECT_EQ(bits(hi_of(r.data.imag)), bits(kNaN));
}

TEST(Complex128, ConvertsToAndFromStdComplex) {
    complex128 c = std::complex<double>(0.1, -7.0);  // implicit: exact
    expect_bits(c.data.real, 0.1, 0.0, "from std::complex real");
    expect_bits(c.data.imag, -7.0, 0.0, "from std::complex imag");
    auto back = static_cast<std::complex<double>>(complex128(float128(q(0.5, 1e-20)), float128(q(-0.0, 0.0))));
    EXPECT_EQ(bits(back.real()), bits(0.5));
    EXPECT_EQ(bits(back.imag()), bits(-0.0));
}

TEST(Complex128, TextSeparatesWithTheSignAndShowsTheImaginaryMagnitude) {
    const std::string one = float128(1.0).to_string();
    const std::string two = float128(2.0).to_string();
    const std::string zero = float128(0.0).to_string();
    struct Case {
        complex128 z;
        std::string text;
    };
    const Case cases[] = {
        {complex128(1.0, 2.0), one + " + " + two + "i"},
        {complex128(1.0, -2.0), one + " - " + two + "i"},
        {complex128(1.0, -0.0), one + " + " + zero + "i"},
        {complex128(float128(1.0), float128(q(0.0, -1e-40))), one + " - " + float128(q(0.0, 1e-40)).to_string() + "i"},
        {complex128(-1.0, kNaN), float128(-1.0).to_string() + " + " + float128(kNaN).to_string() + "i"},
        {complex128(0.0, -kInf), zero + " - " + float128(kInf).to_string() + "i"},
    };
    for (const Case &c : cases) EXPECT_EQ(c.z.to_string(), c.text);
    EXPECT_EQ(complex128(1.5, -2.0).to_string(),
              "1.5000000000000000000000000000000 - 2.0000000000000000000000000000000i");
}

TEST(Complex128, OperatorsForwardAndCompoundFormsReadBothOperandsFirst) {
    const complex128 a(float128(q(1.0, 1e-17)), float128(q(-2.0, 3e-18)));
    const complex128 b(float128(q(0.25, -1e-19)), float128(q(3.0, 1e-16)));
    struct Case {
        complex128 plain, compound;
        quadrel_complex expected;
        const char *what;
    };
    complex128 s = a, d = a, m = a, v = a;
    s += b;
    d -= b;
    m *= b;
    v /= b;
    const Case cases[] = {
        {a + b, s, quadrel_complex_add(a.data, b.data), "+"},
        {a - b, d, quadrel_complex_sub(a.data, b.data), "-"},
        {a * b, m, quadrel_complex_mul(a.data, b.data), "*"},
        {a / b, v, quadrel_complex_div(a.data, b.data), "/"},
    };
    for (const Case &c : cases) {
        EXPECT_TRUE(same_bits(c.plain.data, c.expected)) << c.what;
        EXPECT_TRUE(same_bits(c.compound.data, c.expected)) << c.what << "=";
    }
    complex128 sq = a;
    complex128 &ref = (sq *= sq);
    EXPECT_EQ(&ref, &sq);
    EXPECT_TRUE(same_bits(sq.data, quadrel_complex_mul(a.data, a.data)));
    complex128 one = a;
    one /= one;
    EXPECT_TRUE(same_bits(one.data, quadrel_complex_div(a.data, a.data)));
    EXPECT_TRUE(all_nan((a / complex128()).data));
}

// ---------------------------------------------------------------------------
// Complex elementary functions
// ---------------------------------------------------------------------------

TEST(ComplexFunctions, ZeroArguments) {
    // bits of each part: sin, sinh, tan, tanh of zero are 0 + 0i; cos, cosh 1 + 0i
    const complex128 zeros[] = {complex128(0.0, 0.0), complex128(-0.0, 0.0), complex128(0.0, -0.0),
                                complex128(-0.0, -0.0)};
    struct Case {
        complex128 (*f)(const complex128 &);
        double re;
        const char *name;
    };
    const Case cases[] = {
        {duon::sin, 0.0, "sin"},  {duon::cos, 1.0, "cos"},   {duon::tan, 0.0, "tan"},
        {duon::sinh, 0.0, "sinh"}, {duon::cosh, 1.0, "cosh"}, {duon::tanh, 0.0, "tanh"},
    };
    for (const complex128 &z : zeros) {
        for (const Case &c : cases) {
            complex128 r = c.f(z);
            expect_bits(r.data.real, c.re, 0.0, c.name);
            expect_bits(r.data.imag, 0.0, 0.0, c.name);
        }
    }
}

TEST(ComplexFunctions, RealArgumentsGiveTheRealFunctions) {
    expect_bits(duon::tan(complex128(1.0, 0.0)).data.real, 1.5574077246549023, -6.186464176037593e-17, "tan(1)");
    expect_bits(duon::tan(complex128(1.0, 0.0)).data.imag, 0.0, 0.0, "tan(1) imag");
    const double xs[] = {1.0, -0.5, 2.75, 1e-10, 40.0};
    for (double x : xs) {
        float128 fx(x);
        complex128 z(x, 0.0);
        expect_same_bits(duon::sin(z).data.real, duon::sin(fx).data, "sin real");
        expect_same_bits(duon::cos(z).data.real, duon::cos(fx).data, "cos real");
        expect_same_bits(duon::tan(z).data.real, duon::tan(fx).data, "tan real");
        expect_same_bits(duon::sinh(z).data.real, duon::sinh(fx).data, "sinh real");
        expect_same_bits(duon::cosh(z).data.real, duon::cosh(fx).data, "cosh real");
        // tanh(x + 0i) is sinh x / cosh x, not the real tanh's own method
        Mp ref;
        qtest::set_exact(ref, q(x));
        mpfr_tanh(ref, ref, MPFR_RNDN);
        EXPECT_LE(qtest::rel_err_units(duon::tanh(z).data.real, ref), 16.0) << "tanh real " << x;
        using Fn = complex128 (*)(const complex128 &);
        for (Fn f : {Fn(duon::sin), Fn(duon::cos), Fn(duon::tan), Fn(duon::sinh), Fn(duon::cosh), Fn(duon::tanh)})
            EXPECT_EQ(hi_of(f(z).data.imag), 0.0) << x;
    }
}

TEST(ComplexFunctions, ImaginaryArgumentsGiveTheRealFunctionsBitForBit) {
    const double ys[] = {1.0, -0.5, 2.75, 1e-10, 40.0};
    for (double y : ys) {
        float128 fy(y);
        complex128 z(0.0, y);
        complex128 s = duon::sin(z), c = duon::cos(z), t = duon::tanh(z);
        expect_bits(s.data.real, 0.0, 0.0, "sin(iy) real");
        expect_same_bits(s.data.imag, duon::sinh(fy).data, "sin(iy) = i sinh y");
        expect_same_bits(c.data.real, duon::cosh(fy).data, "cos(iy) = cosh y");
        EXPECT_EQ(hi_of(c.data.imag), 0.0);
        EXPECT_EQ(hi_of(t.data.real), 0.0);  // its sign comes from the quotient's steps
        EXPECT_EQ(lo_of(t.data.real), 0.0);
        expect_same_bits(t.data.imag, duon::tan(fy).data, "tanh(iy) = i tan y");
        // and the mirror images
        complex128 sh = duon::sinh(z), ch = duon::cosh(z);
        expect_same_bits(sh.data.imag, duon::sin(fy).data, "sinh(iy) = i sin y");
        expect_same_bits(ch.data.real, duon::cos(fy).data, "cosh(iy) = cos y");
    }
}

// Where a hyperbolic factor overflows, each part is the circular factor
// times e^|h| / 2 rounded once: signed zeros where the circular factor is
// zero, infinities only where the true part overflows.  tan and tanh go to
// +-i and +-1.  Infinite arguments keep the plain products.
TEST(ComplexFunctions, LargeArgumentsStayFiniteWhereTheResultIs) {
    const double nz = -0.0;
    struct Case {
        complex128 (*f)(const complex128 &);
        double x, y, re_hi, re_lo, im_hi, im_lo;
        const char *what;
    } cases[] = {
        {duon::sin, 0.0, 800.0, 0.0, 0.0, kInf, 0.0, "sin(0 + 800i)"},
        {duon::sin, 0.0, 1000.0, 0.0, 0.0, kInf, 0.0, "sin(0 + 1000i)"},
        {duon::sin, 0.0, -1000.0, 0.0, 0.0, -kInf, 0.0, "sin(0 - 1000i)"},
        {duon::cos, 0.0, 1000.0, kInf, 0.0, nz, nz, "cos(0 + 1000i)"},
        {duon::sinh, 800.0, 0.0, kInf, 0.0, 0.0, 0.0, "sinh(800 + 0i)"},
        {duon::sinh, -800.0, 0.0, -kInf, 0.0, 0.0, 0.0, "sinh(-800 + 0i)"},
        {duon::cosh, 1000.0, 0.0, kInf, 0.0, 0.0, 0.0, "cosh(1000 + 0i)"},
        {duon::tan, 0.0, 1000.0, 0.0, 0.0, 1.0, 0.0, "tan(0 + 1000i)"},
        {duon::tan, 0.0, -1000.0, 0.0, 0.0, -1.0, 0.0, "tan(0 - 1000i)"},
        {duon::tanh, 800.0, 0.0, 1.0, 0.0, 0.0, 0.0, "tanh(800 + 0i)"},
        {duon::tanh, -800.0, 0.0, -1.0, 0.0, 0.0, 0.0, "tanh(-800 + 0i)"},
        {duon::tan, 0.0, kInf, 0.0, 0.0, 1.0, 0.0, "tan(0 + inf i)"},
    };
    for (const Case &c : cases) {
        complex128 r = c.f(complex128(c.x, c.y));
        expect_bits(r.data.real, c.re_hi, c.re_lo, c.what);
        expect_bits(r.data.imag, c.im_hi, c.im_lo, c.what);
    }
    // tan(1 + 800i): 4 sin 1 cos 1 e^-1600 underflows to +0
    complex128 t = duon::tan(complex128(1.0, 800.0));
    expect_bits(t.data.real, 0.0, 0.0, "tan(1 + 800i) real");
    expect_bits(t.data.imag, 1.0, 0.0, "tan(1 + 800i) imag");
    // sin(1e-300 + 800i) = 1e-300 cosh 800 + i cosh 800: the real part is finite
    complex128 s = duon::sin(complex128(1e-300, 800.0));
    Mp ref(600);
    mpfr_set_ui(ref, 800, MPFR_RNDN);
    mpfr_cosh(ref, ref, MPFR_RNDN);
    mpfr_mul_d(ref, ref, 1e-300, MPFR_RNDN);
    EXPECT_LE(qtest::rel_err_units(s.data.real, ref), 2e-29 / 0x1p-106);
    EXPECT_NEAR(hi_of(s.data.real), 1.36e47, 0.01e47);
    expect_bits(s.data.imag, kInf, 0.0, "sin(1e-300 + 800i) imag");
    // tan(0.5 + 40i): the real part, 3.0375e-35, to full accuracy (the quotient
    // of sin z and cos z gave 1.6557e-33)
    complex128 t40 = duon::tan(complex128(0.5, 40.0));
    Mp re(600), e(600);
    mpfr_set_d(re, 1.0, MPFR_RNDN);
    mpfr_sin(re, re, MPFR_RNDN);  // sin 2x with 2x = 1
    mpfr_set_si(e, -80, MPFR_RNDN);
    mpfr_exp(e, e, MPFR_RNDN);
    mpfr_mul(re, re, e, MPFR_RNDN);
    mpfr_mul_ui(re, re, 2, MPFR_RNDN);  // 2 sin 1 e^-80, to 1e-34 relative
    EXPECT_LE(qtest::rel_err_units(t40.data.real, re), 100.0);
    EXPECT_NEAR(hi_of(t40.data.real), 3.0375e-35, 0.0001e-35);
    // infinite arguments keep the plain products
    complex128 ci = duon::cos(complex128(1.0, kInf));
    expect_bits(ci.data.real, kInf, 0.0, "cos(1 + inf i) real");
    expect_bits(ci.data.imag, -kInf, 0.0, "cos(1 + inf i) imag");
    EXPECT_TRUE(std::isnan(hi_of(duon::sin(complex128(0.0, kInf)).data.real)));
}

TEST(ComplexFunctions, Magnitudes) {
    expect_bits(duon::abs_sqr(complex128(3.0, 4.0)).data, 25.0, 0.0, "abs_sqr(3 + 4i)");
    expect_bits(duon::abs(complex128(3.0, 4.0)).data, 5.0, 0.0, "abs(3 + 4i)");
    expect_bits(duon::abs(complex128(-0.0, -0.0)).data, 0.0, 0.0, "abs(-0 - 0i)");
    expect_bits(duon::abs(complex128(1e-200, 1e-200)).data, hi_of(quadrel_complex_abs(cx(1e-200, 1e-200))),
                lo_of(quadrel_complex_abs(cx(1e-200, 1e-200))), "abs(1e-200 + 1e-200i)");
    EXPECT_GT(hi_of(duon::abs(complex128(1e-200, 1e-200)).data), 1.4e-200);
}

namespace {

// MPFR reference of one of the four base functions: re = f1(x) g1(y),
// im = s f2(x) g2(y).
enum class Fn { Sin, Cos, Sinh, Cosh };

void mpfr_complex_ref(Fn fn, mpfr_t x, mpfr_t y, mpfr_t re, mpfr_t im) {
    Mp a(500), b(500);
    switch (fn) {
        case Fn::Sin:
            mpfr_sin(a, x, MPFR_RNDN); mpfr_cosh(b, y, MPFR_RNDN); mpfr_mul(re, a, b, MPFR_RNDN);
            mpfr_cos(a, x, MPFR_RNDN); mpfr_sinh(b, y, MPFR_RNDN); mpfr_mul(im, a, b, MPFR_RNDN);
            break;
        case Fn::Cos:
            mpfr_cos(a, x, MPFR_RNDN); mpfr_cosh(b, y, MPFR_RNDN); mpfr_mul(re, a, b, MPFR_RNDN);
            mpfr_sin(a, x, MPFR_RNDN); mpfr_sinh(b, y, MPFR_RNDN); mpfr_mul(im, a, b, MPFR_RNDN);
            mpfr_neg(im, im, MPFR_RNDN);
            break;
        case Fn::Sinh:
            mpfr_sinh(a, x, MPFR_RNDN); mpfr_cos(b, y, MPFR_RNDN); mpfr_mul(re, a, b, MPFR_RNDN);
            mpfr_cosh(a, x, MPFR_RNDN); mpfr_sin(b, y, MPFR_RNDN); mpfr_mul(im, a, b, MPFR_RNDN);
            break;
        case Fn::Cosh:
            mpfr_cosh(a, x, MPFR_RNDN); mpfr_cos(b, y, MPFR_RNDN); mpfr_mul(re, a, b, MPFR_RNDN);
            mpfr_sinh(a, x, MPFR_RNDN); mpfr_sin(b, y, MPFR_RNDN); mpfr_mul(im, a, b, MPFR_RNDN);
            break;
    }
}

// re + i im = (ar + i ai) / (br + i bi) in MPFR.
void mpfr_complex_div(mpfr_t ar, mpfr_t ai, mpfr_t br, mpfr_t bi, mpfr_t re, mpfr_t im) {
    Mp t(500), n(500);
    mpfr_sqr(n, br, MPFR_RNDN);
    mpfr_fma(n, bi, bi, n, MPFR_RNDN);
    mpfr_mul(re, ar, br, MPFR_RNDN);
    mpfr_fma(re, ai, bi, re, MPFR_RNDN);
    mpfr_div(re, re, n, MPFR_RNDN);
    mpfr_mul(t, ar, bi, MPFR_RNDN);
    mpfr_fms(im, ai, br, t, MPFR_RNDN);
    mpfr_div(im, im, n, MPFR_RNDN);
}

}  // namespace

// The base functions' parts are products of two real factors; the error of
// each part is measured against the product of the factors' magnitudes,
// |f1(x)| |g1(y)| + |f2(x)| |g2(y)| <= 2 cosh of the hyperbolic argument,
// so parts near a zero of a circular factor are judged by the absolute error
// the real functions promise there.
TEST(ComplexFunctions, AgreeWithMpfrOnRandomArguments) {
    struct Case {
        Fn fn;
        complex128 (*f)(const complex128 &);
        const char *name;
        bool hyperbolic_in_real;  // sinh, cosh: the real part feeds the hyperbolic factor
    };
    const Case cases[] = {
        {Fn::Sin, duon::sin, "complex sin", false},
        {Fn::Cos, duon::cos, "complex cos", false},
        {Fn::Sinh, duon::sinh, "complex sinh", true},
        {Fn::Cosh, duon::cosh, "complex cosh", true},
    };
    qtest::Rng rng(7004);
    for (const Case &c : cases) {
        qtest::ErrorStats stats;
        for (int i = 0; i < 3000; ++i) {
            quadrel circ = rng.near(rng.uniform(-20.0, 20.0));
            quadrel hyp = rng.near(rng.uniform(-20.0, 20.0));
            complex128 z = c.hyperbolic_in_real ? complex128(cx(hyp, circ)) : complex128(cx(circ, hyp));
            Mp x, y, re(500), im(500), scale(500);
            qtest::set_exact(x, z.data.real);
            qtest::set_exact(y, z.data.imag);
            mpfr_complex_ref(c.fn, x, y, re, im);
            qtest::set_exact(scale, hyp);
            mpfr_cosh(scale, scale, MPFR_RNDN);
            double e = qtest::normwise_err_units(c.f(z).data, re, im, scale);
            stats.add(e);
            ASSERT_LE(e, 128.0) << c.name << "(" << hi_of(z.data.real) << " + " << hi_of(z.data.imag) << "i)";
        }
        qtest::report_row(c.name, "x, y in [-20, 20]", "2^-106 of cosh", stats);
    }
}

// tan and tanh as quotients, away from the poles: error normwise relative to
// 1 + |result|.
TEST(ComplexFunctions, TangentsAgreeWithMpfrAwayFromThePoles) {
    qtest::Rng rng(7005);
    for (bool hyperbolic : {false, true}) {
        qtest::ErrorStats stats;
        for (int i = 0; i < 3000; ++i) {
            quadrel circ = rng.near(rng.uniform(-1.2, 1.2));
            quadrel hyp = rng.near(rng.uniform(-20.0, 20.0));
            complex128 z = hyperbolic ? complex128(cx(hyp, circ)) : complex128(cx(circ, hyp));
            Mp x, y, sr(500), si(500), cr(500), ci(500), re(500), im(500), scale(500);
            qtest::set_exact(x, z.data.real);
            qtest::set_exact(y, z.data.imag);
            mpfr_complex_ref(hyperbolic ? Fn::Sinh : Fn::Sin, x, y, sr, si);
            mpfr_complex_ref(hyperbolic ? Fn::Cosh : Fn::Cos, x, y, cr, ci);
            mpfr_complex_div(sr, si, cr, ci, re, im);
            mpfr_hypot(scale, re, im, MPFR_RNDN);
            mpfr_add_ui(scale, scale, 1, MPFR_RNDN);
            complex128 r = hyperbolic ? duon::tanh(z) : duon::tan(z);
            double e = qtest::normwise_err_units(r.data, re, im, scale);
            stats.add(e);
            ASSERT_LE(e, 64.0) << (hyperbolic ? "tanh(" : "tan(") << hi_of(z.data.real) << " + "
                               << hi_of(z.data.imag) << "i)";
        }
        qtest::report_row(hyperbolic ? "complex tanh" : "complex tan",
                          "circular part in [-1.2, 1.2], hyperbolic in [-20, 20]", "2^-106 of 1 + abs(f)", stats);
    }
}

namespace {

// The error of one part against its exact value: relative (in units of
// 2^-106) with the floor 2^-1074 of gradual underflow; an exact value past
// the largest double must come out as an infinity of its sign, and the sign
// of a zero part must be that of the exact value.
double part_err_units(quadrel got, mpfr_t ref, const std::string &what) {
    double h = hi_of(got);
    double r = mpfr_get_d(ref, MPFR_RNDN);
    bool ref_negative = mpfr_signbit(ref) != 0;
    if (std::isinf(r)) {
        EXPECT_EQ(h, r) << what << ": an overflowing part";
        return 0.0;
    }
    EXPECT_FALSE(std::isnan(h)) << what;
    if (h == 0.0 || r == 0.0) {
        EXPECT_EQ(std::signbit(h), ref_negative) << what << ": sign of a zero part";
    }
    double e = qtest::abs_err(got, ref);
    return e / std::fmax(std::fabs(r) * 0x1p-106, 0x1p-1074);
}

// The absolute error of the library's real sine and cosine at x: growing as
// |x| 2^-104 with the reduction by the double-double pi/2, 1e-31 from the
// exact reduction on.
double circular_abs_err(double x) {
    double ax = std::fabs(x);
    return ax > 1647099.3291652855 ? 1e-31 : 6e-32 + ax * 0x1p-104;
}

// The exponential's relative error at |a|, in units of 2^-106.
double exp_err_units(double a) { return (1e-32 + std::fabs(a) * 0x1p-105) / 0x1p-106; }

// Arguments for the sweeps: each part from 20 to 1e308, log-uniform, or
// uniform in a band around the overflow thresholds of the hyperbolic factor.
struct Band {
    const char *name;
    double lo, hi;
    bool log_scale;
};
const Band kBands[] = {
    {"20 to 1e308", 20.0, 1e308, true},
    {"20 to 800", 20.0, 800.0, false},
    {"700 to 720 (cosh overflows at 710.4758)", 700.0, 720.0, false},
    {"1440 to 1470 (every part overflows from 1455)", 1440.0, 1470.0, false},
};

quadrel draw_part(qtest::Rng &rng, const Band &b) {
    double h = b.log_scale ? rng.log_uniform(b.lo, b.hi) : rng.uniform(b.lo, b.hi);
    return rng.near((rng.u64() & 1) ? -h : h);
}

}  // namespace

// sin, cos, sinh and cosh with the circular argument from 20 to 1e308 and the
// hyperbolic one across the overflow thresholds: each part within the
// circular factor's relative error plus the exponential's at the hyperbolic
// argument, an infinity exactly where the exact part overflows, never NaN.
TEST(ComplexFunctions, EachPartAccurateUpToOverflow) {
    struct Case {
        Fn fn;
        complex128 (*f)(const complex128 &);
        const char *name;
        bool hyperbolic_in_real;
    };
    const Case cases[] = {
        {Fn::Sin, duon::sin, "complex sin", false},
        {Fn::Cos, duon::cos, "complex cos", false},
        {Fn::Sinh, duon::sinh, "complex sinh", true},
        {Fn::Cosh, duon::cosh, "complex cosh", true},
    };
    mpfr_exp_t old_emax = mpfr_get_emax();
    mpfr_set_emax(mpfr_get_emax_max());
    qtest::Rng rng(7006);
    for (const Case &c : cases) {
        for (const Band &b : kBands) {
            qtest::ErrorStats stats;
            for (int i = 0; i < 400; ++i) {
                quadrel circ = draw_part(rng, kBands[0]), hyp = draw_part(rng, b);
                complex128 z = c.hyperbolic_in_real ? complex128(cx(hyp, circ)) : complex128(cx(circ, hyp));
                Mp x, y, re(600), im(600);
                qtest::set_exact(x, z.data.real);
                qtest::set_exact(y, z.data.imag);
                mpfr_complex_ref(c.fn, x, y, re, im);
                complex128 r = c.f(z);
                Mp sn(600), cs(600), cin;
                qtest::set_exact(cin, circ);
                mpfr_sin_cos(sn, cs, cin, MPFR_RNDN);
                const double ch = hi_of(circ), hh = hi_of(hyp);
                const std::string what = std::string(c.name) + "(" + std::to_string(hi_of(z.data.real)) + " + " +
                                         std::to_string(hi_of(z.data.imag)) + "i)";
                // the real part of sin and cos (both parts of sinh and cosh
                // alike) takes sin or cos of the circular argument
                const double sin_units = circular_abs_err(ch) / std::fabs(sn.to_double()) / 0x1p-106;
                const double cos_units = circular_abs_err(ch) / std::fabs(cs.to_double()) / 0x1p-106;
                const bool re_takes_sin = c.fn == Fn::Sin;
                const double re_bound = (re_takes_sin ? sin_units : cos_units) + exp_err_units(hh) + 16;
                const double im_bound = (re_takes_sin ? cos_units : sin_units) + exp_err_units(hh) + 16;
                double er = part_err_units(r.data.real, re, what + " real");
                double ei = part_err_units(r.data.imag, im, what + " imag");
                stats.add(std::fmax(er, ei));
                ASSERT_LE(er, re_bound) << what << " real";
                ASSERT_LE(ei, im_bound) << what << " imag";
            }
            qtest::report_row(c.name, b.name, "rel 2^-106 per part", stats);
        }
    }
    mpfr_set_emax(old_emax);
}

// tan and tanh: both parts relative, the small one (which follows
// e^(-2|h|) for large |h|) within the exponential's error at -2|h|.  Both
// share the divisor cos^2 t + sinh^2 h, into which the cosine's absolute
// error d brings 2 |cos t| d / (cos^2 t + sinh^2 h) <= d / |sinh h|
// relative (1.6e-25 at |t| = 2^20 pi/2, |h| = 0.5).  The
// exact parts, with E = e^(-2|h|), s, c the sine and cosine of the circular
// argument: 4 s c E / (4 c^2 E + (1 - E)^2) and sign(h) (1 - E^2) /
// (4 c^2 E + (1 - E)^2), free of overflow.
TEST(ComplexFunctions, TangentPartsAccurateForEveryFiniteArgument) {
    mpfr_exp_t old_emin = mpfr_get_emin();
    mpfr_set_emin(mpfr_get_emin_min());
    qtest::Rng rng(7007);
    const Band bands[] = {
        kBands[0], kBands[1], {"0.5 to 40", 0.5, 40.0, false}, {"360 to 390 (the small part underflows)", 360.0, 390.0, false},
    };
    const Band circ_bands[] = {{"circular part up to 1", 1e-3, 1.0, true}, kBands[0]};
    for (bool hyperbolic : {false, true}) {
        for (const Band &cb : circ_bands) {
            for (const Band &b : bands) {
                qtest::ErrorStats stats;
                for (int i = 0; i < 300; ++i) {
                    quadrel circ = draw_part(rng, cb), hyp = draw_part(rng, b);
                    complex128 z = hyperbolic ? complex128(cx(hyp, circ)) : complex128(cx(circ, hyp));
                    Mp mc, mh, s(700), co(700), small(700), unit(700);
                    qtest::set_exact(mc, circ);
                    qtest::set_exact(mh, hyp);
                    qtest::tan_parts_reference(small, unit, s, co, mc, mh);
                    complex128 r = hyperbolic ? duon::tanh(z) : duon::tan(z);
                    quadrel small_part = hyperbolic ? r.data.imag : r.data.real;
                    quadrel unit_part = hyperbolic ? r.data.real : r.data.imag;
                    const std::string what = std::string(hyperbolic ? "tanh(" : "tan(") +
                                             std::to_string(hi_of(z.data.real)) + " + " +
                                             std::to_string(hi_of(z.data.imag)) + "i)";
                    const double d = circular_abs_err(hi_of(circ));
                    const double sc_units =
                        (d / std::fabs(s.to_double()) + d / std::fabs(co.to_double())) / 0x1p-106;
                    const double den_units = d / std::fabs(std::sinh(hi_of(hyp))) / 0x1p-106;
                    double es = part_err_units(small_part, small, what + " small part");
                    double eu = part_err_units(unit_part, unit, what + " unit part");
                    stats.add(std::fmax(es, eu));
                    ASSERT_LE(es, sc_units + den_units + 2 * exp_err_units(2 * hi_of(hyp)) + 16) << what;
                    ASSERT_LE(eu, den_units + 2 * exp_err_units(hi_of(hyp)) + 16) << what;
                }
                std::string name = std::string(cb.name) + ", hyperbolic part from " + b.name;
                qtest::report_row(hyperbolic ? "complex tanh" : "complex tan", name.c_str(), "rel 2^-106 per part",
                                  stats);
            }
        }
    }
    mpfr_set_emin(old_emin);
}

// The steps of the plain products and quotients, bit for bit, wherever the
// mends do not apply: sin, cos, sinh and cosh wherever cosh of the hyperbolic
// argument is finite, tan and tanh for a hyperbolic argument below 0.5.
TEST(ComplexFunctions, BitIdenticalToThePlainStepsBelowTheMends) {
    qtest::Rng rng(7008);
    auto same = [](const complex128 &a, const complex128 &b) { return same_bits(a.data, b.data); };
    for (int i = 0; i < 3000; ++i) {
        quadrel circ = rng.near(i % 2 ? rng.uniform(-20.0, 20.0) : rng.log_uniform(1e-10, 1e300));
        quadrel hyp = rng.near(rng.uniform(-710.47, 710.47));
        float128 x(circ), y(hyp);
        complex128 z(cx(circ, hyp)), w(cx(hyp, circ));
        ASSERT_TRUE(same(duon::sin(z), complex128(sin(x) * cosh(y), cos(x) * sinh(y)))) << hi_of(circ) << " " << hi_of(hyp);
        ASSERT_TRUE(same(duon::cos(z), complex128(cos(x) * cosh(y), (-sin(x)) * sinh(y))));
        ASSERT_TRUE(same(duon::sinh(w), complex128(sinh(y) * cos(x), cosh(y) * sin(x))));
        ASSERT_TRUE(same(duon::cosh(w), complex128(cosh(y) * cos(x), sinh(y) * sin(x))));
        quadrel small = rng.near(rng.uniform(-0.4999, 0.4999));
        complex128 zs(cx(circ, small)), ws(cx(small, circ));
        ASSERT_TRUE(same(duon::tan(zs), duon::sin(zs) / duon::cos(zs)));
        ASSERT_TRUE(same(duon::tanh(ws), duon::sinh(ws) / duon::cosh(ws)));
    }
}
