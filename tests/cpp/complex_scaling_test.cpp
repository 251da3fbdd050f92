// Complex products and quotients near the ends of the range: quotients by
// divisors next to the largest double or in the subnormal range, and
// products whose partial products overflow while the result's parts do not,
// against MPFR; everywhere else the plain steps' bits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "mpfr_ref.h"
#include "quadrel_checks.h"
#include "quadrel.h"
#include "quadrel_complex.h"

using qtest::bits;
using qtest::hi_of;
using qtest::lo_of;
using qtest::Mp;
using qtest::cx;
using qtest::expect_bits;
using qtest::q;
using qtest::same_bits;

namespace {

// The exact quotient of the two records, as MPFR numbers.
void exact_div(quadrel_complex a, quadrel_complex b, mpfr_t re, mpfr_t im) {
    Mp br, bi, den(4800);
    qtest::set_exact(br, b.real);
    qtest::set_exact(bi, b.imag);
    mpfr_sqr(den, br, MPFR_RNDN);
    mpfr_fma(den, bi, bi, den, MPFR_RNDN);
    qtest::exact_complex_mul(a, cx(b.real, quadrel_neg(b.imag)), re, im);  // a times the conjugate of b
    mpfr_div(re, re, den, MPFR_RNDN);
    mpfr_div(im, im, den, MPFR_RNDN);
}

// |z - ref| / max(2^-106 |ref|, 2^-1074), |.| the Euclidean norm.
double normwise_err(quadrel_complex z, mpfr_t re, mpfr_t im) {
    Mp dr(4800), di(4800), norm(4800), t(4800);
    qtest::set_exact(dr, z.real);
    qtest::set_exact(di, z.imag);
    mpfr_sub(dr, dr, re, MPFR_RNDN);
    mpfr_sub(di, di, im, MPFR_RNDN);
    mpfr_hypot(dr, dr, di, MPFR_RNDN);
    mpfr_hypot(norm, re, im, MPFR_RNDN);
    mpfr_mul_2si(norm, norm, -106, MPFR_RNDN);
    if (mpfr_cmp_d(norm, 0x1p-1074) < 0) mpfr_set_d(norm, 0x1p-1074, MPFR_RNDN);
    mpfr_div(t, dr, norm, MPFR_RNDN);
    return mpfr_get_d(t, MPFR_RNDN);
}

double div_err(quadrel_complex a, quadrel_complex b) {
    Mp re(4800), im(4800);
    exact_div(a, b, re, im);
    return normwise_err(quadrel_complex_div(a, b), re, im);
}

// A part of random sign and size, with a trailing part within half an ulp.
quadrel part(qtest::Rng &rng, double lo, double hi) {
    double h = rng.log_uniform(lo, hi) * (rng.u64() & 1 ? -1 : 1);
    return std::fabs(h) < 0x1p-1000 ? q(h) : rng.near(h);
}

// The plain schoolbook product and Smith's quotient.
quadrel_complex plain_mul(quadrel_complex a, quadrel_complex b) {
    return cx(quadrel_sub(quadrel_mul(a.real, b.real), quadrel_mul(a.imag, b.imag)),
              quadrel_add(quadrel_mul(a.real, b.imag), quadrel_mul(a.imag, b.real)));
}

quadrel_complex plain_div(quadrel_complex a, quadrel_complex b) {
    if (quadrel_gt(quadrel_abs(b.real), quadrel_abs(b.imag))) {
        quadrel r = quadrel_div(b.imag, b.real);
        quadrel den = quadrel_add(b.real, quadrel_mul(b.imag, r));
        return cx(quadrel_div(quadrel_add(a.real, quadrel_mul(a.imag, r)), den),
                  quadrel_div(quadrel_sub(a.imag, quadrel_mul(a.real, r)), den));
    }
    quadrel r = quadrel_div(b.real, b.imag);
    quadrel den = quadrel_add(b.imag, quadrel_mul(b.real, r));
    return cx(quadrel_div(quadrel_add(quadrel_mul(a.real, r), a.imag), den),
              quadrel_div(quadrel_sub(quadrel_mul(a.imag, r), a.real), den));
}

// Error of one part of a / b in units of 2^-106 of the larger of its two
// terms (ar br and ai bi over |b|^2 for the real part, ai br and ar bi for
// the imaginary part), with a floor of 2^-1074: relative to the part itself
// wherever the terms do not cancel.  *relative gets the error in units of
// 2^-106 of the part (floor 2^-1074 too), for parts at least half their
// larger term, or -1.
double part_err(quadrel got, quadrel x1, quadrel y1, quadrel x2, quadrel y2, mpfr_t den, mpfr_t exact,
                double *relative) {
    Mp t1(8000), t2(8000), d(8000), scale(8000), u(8000);
    *relative = -1.0;
    Mp largest(64);
    mpfr_set_d(largest, 1.7976931348623157e308, MPFR_RNDN);
    if (mpfr_cmpabs(exact, largest) > 0)  // past the largest double
        return std::isinf(hi_of(got)) && (hi_of(got) > 0) == (mpfr_sgn(exact) > 0) ? 0.0 : INFINITY;
    qtest::set_exact(t1, x1);
    qtest::set_exact(u, y1);
    mpfr_mul(t1, t1, u, MPFR_RNDN);
    qtest::set_exact(t2, x2);
    qtest::set_exact(u, y2);
    mpfr_mul(t2, t2, u, MPFR_RNDN);
    mpfr_abs(t1, t1, MPFR_RNDN);
    mpfr_abs(t2, t2, MPFR_RNDN);
    mpfr_max(scale, t1, t2, MPFR_RNDN);
    mpfr_div(scale, scale, den, MPFR_RNDN);
    qtest::set_exact(d, got);
    mpfr_sub(d, d, exact, MPFR_RNDN);
    mpfr_abs(d, d, MPFR_RNDN);
    mpfr_abs(u, exact, MPFR_RNDN);
    Mp half(8000);
    mpfr_div_2ui(half, scale, 1, MPFR_RNDN);
    if (mpfr_cmp(u, half) >= 0) {
        mpfr_mul_2si(u, u, -106, MPFR_RNDN);
        if (mpfr_cmp_d(u, 0x1p-1074) < 0) mpfr_set_d(u, 0x1p-1074, MPFR_RNDN);
        mpfr_div(u, d, u, MPFR_RNDN);
        *relative = mpfr_get_d(u, MPFR_RNDN);
    }
    mpfr_mul_2si(scale, scale, -106, MPFR_RNDN);
    if (mpfr_cmp_d(scale, 0x1p-1074) < 0) mpfr_set_d(scale, 0x1p-1074, MPFR_RNDN);
    mpfr_div(d, d, scale, MPFR_RNDN);
    return mpfr_get_d(d, MPFR_RNDN);
}

// Both parts of a / b against MPFR: the per-part errors of part_err.
void quotient_part_errs(quadrel_complex a, quadrel_complex b, double err[2], double rel[2]) {
    Mp re(8000), im(8000), den(8000), br(8000), bi(8000);
    qtest::set_exact(br, b.real);
    qtest::set_exact(bi, b.imag);
    mpfr_sqr(den, br, MPFR_RNDN);
    mpfr_fma(den, bi, bi, den, MPFR_RNDN);
    qtest::exact_complex_mul(a, cx(b.real, quadrel_neg(b.imag)), re, im);
    mpfr_div(re, re, den, MPFR_RNDN);
    mpfr_div(im, im, den, MPFR_RNDN);
    quadrel_complex z = quadrel_complex_div(a, b);
    err[0] = part_err(z.real, a.real, b.real, a.imag, b.imag, den, re, &rel[0]);
    err[1] = part_err(z.imag, a.imag, b.real, a.real, b.imag, den, im, &rel[1]);
}

TEST(ComplexScaling, Reproducers) {
    quadrel_complex z = quadrel_complex_div(cx(1e308, 0), cx(1e308, 1e308));
    expect_bits(z.real, 0.5, 0.0, "1e308 / (1e308 + 1e308i), real");
    expect_bits(z.imag, -0.5, 0.0, "1e308 / (1e308 + 1e308i), imag");
    z = quadrel_complex_div(cx(1e308, 1e308), cx(1e308, 1e308));
    expect_bits(z.real, 1.0, 0.0, "(1e308 + 1e308i) / itself, real");
    EXPECT_EQ(hi_of(z.imag), 0.0);
    z = quadrel_complex_div(cx(1.5e-323, 2e-323), cx(5e-324, 1e-323));  // (3 + 4i) / (1 + 2i) = 2.2 - 0.4i
    EXPECT_LE(div_err(cx(1.5e-323, 2e-323), cx(5e-324, 1e-323)), 4.0);
    EXPECT_EQ(hi_of(z.real), 2.2);
    EXPECT_EQ(hi_of(z.imag), -0.4);
    z = quadrel_complex_mul(cx(1e200, 1e200), cx(1e200, 1e200));
    expect_bits(z.real, 0.0, 0.0, "(1e200 + 1e200i)^2, real");
    expect_bits(z.imag, INFINITY, 0.0, "(1e200 + 1e200i)^2, imag: 2e400 overflows");
}

// Divisors whose larger part lies next to the largest double or anywhere in
// the subnormal range (and up to 2^-960), dividends of every size that keep
// the quotient between 2^-900 and 2^900.
TEST(ComplexScaling, QuotientsByHugeAndTinyDivisorsAreAccurate) {
    qtest::Rng rng(181);
    qtest::ErrorStats huge, tiny;
    for (int i = 0; i < 8000; ++i) {
        bool big = i & 1;
        double top = big ? rng.log_uniform(0x1p1000, 1.79e308) : rng.log_uniform(4.9e-324, 0x1p-960);
        double bottom = std::max(top * 0x1p-30, 4.9e-324);
        quadrel_complex b = cx(part(rng, bottom, top), part(rng, bottom, top));
        if (i & 2) std::swap(b.real, b.imag);
        double quot = rng.log_uniform(0x1p-900, 0x1p900);
        double amax = top * quot;
        if (!(amax < 1.7e308 && amax > 0x1p-1000)) continue;
        quadrel_complex a = cx(part(rng, amax * 0x1p-40, amax), part(rng, amax * 0x1p-40, amax));
        double err = div_err(a, b);
        ASSERT_FALSE(std::isnan(err));
        (big ? huge : tiny).add(err);
    }
    qtest::report_row("quadrel_complex_div", "divisor parts in [2^1000, max]", "2^-106 normwise, floor 2^-1074", huge);
    qtest::report_row("quadrel_complex_div", "divisor parts subnormal to 2^-960", "2^-106 normwise, floor 2^-1074",
                      tiny);
    EXPECT_LE(huge.max, 8.0);
    EXPECT_LE(tiny.max, 8.0);
    EXPECT_GT(huge.n, 1500);
    EXPECT_GT(tiny.n, 1500);
}

// Factors up to the largest double whose partial products overflow: each
// part is within a few units normwise of the exact one where that is finite,
// and infinite where it is not.
TEST(ComplexScaling, ProductsWithOverflowingPartialProducts) {
    qtest::Rng rng(182);
    qtest::ErrorStats s;
    for (int i = 0; i < 6000; ++i) {
        double ea = rng.uniform(160, 1023), eb = rng.uniform(1030 - ea, 1100 - ea);
        quadrel_complex a = cx(part(rng, std::exp2(ea - 4), std::exp2(ea)), part(rng, std::exp2(ea - 4), std::exp2(ea)));
        quadrel_complex b = cx(part(rng, std::exp2(eb - 4), std::exp2(eb)), part(rng, std::exp2(eb - 4), std::exp2(eb)));
        if (i % 3 == 0) b = cx(a.real, quadrel_neg(a.imag));  // a times its conjugate: a zero imaginary part
        quadrel_complex z = quadrel_complex_mul(a, b);
        Mp re(4800), im(4800);
        qtest::exact_complex_mul(a, b, re, im);
        bool re_finite = mpfr_cmp_d(re, 1.79769313486231e308) < 0 && mpfr_cmp_d(re, -1.79769313486231e308) > 0;
        bool im_finite = mpfr_cmp_d(im, 1.79769313486231e308) < 0 && mpfr_cmp_d(im, -1.79769313486231e308) > 0;
        ASSERT_EQ(std::isfinite(hi_of(z.real)), re_finite);
        ASSERT_EQ(std::isfinite(hi_of(z.imag)), im_finite);
        if (!re_finite) ASSERT_EQ(bits(lo_of(z.real)), bits(0.0));
        if (!im_finite) ASSERT_EQ(bits(lo_of(z.imag)), bits(0.0));
        if (!re_finite || !im_finite) continue;
        // normwise against |a| |b|, the scale of the partial products
        Mp scale(4800), t(4800);
        qtest::complex_abs(scale, a);
        qtest::complex_abs(t, b);
        mpfr_mul(scale, scale, t, MPFR_RNDN);
        s.add(qtest::normwise_err_units(z, re, im, scale));
    }
    qtest::report_row("quadrel_complex_mul", "partial products overflow", "2^-106 of \\|a\\| \\|b\\|", s);
    // the product's bound wherever it is finite (10^6 samples reach 4.26)
    EXPECT_LE(s.max, 8.0);
    EXPECT_GT(s.n, 600);
}

// Operands inside [2^-450, 2^500] divide by the plain steps; products whose
// parts come out finite keep the plain steps' bits.
TEST(ComplexScaling, PlainStepsKeptWhereNothingOverflowsOrUnderflows) {
    qtest::Rng rng(183);
    for (int i = 0; i < 20000; ++i) {
        quadrel_complex a = cx(part(rng, 0x1p-440, 0x1p490), part(rng, 0x1p-440, 0x1p490));
        quadrel_complex b = cx(part(rng, 0x1p-440, 0x1p490), part(rng, 0x1p-440, 0x1p490));
        quadrel_complex z = quadrel_complex_div(a, b), w = plain_div(a, b);
        ASSERT_TRUE(same_bits(z.real, w.real) && same_bits(z.imag, w.imag));
        quadrel_complex c = cx(part(rng, 1e-300, 1e300), part(rng, 1e-300, 1e300));
        quadrel_complex d = cx(part(rng, 1e-300, 1e300), part(rng, 1e-300, 1e300));
        z = quadrel_complex_mul(c, d);
        w = plain_mul(c, d);
        if (std::isfinite(hi_of(w.real))) ASSERT_TRUE(same_bits(z.real, w.real));
        if (std::isfinite(hi_of(w.imag))) ASSERT_TRUE(same_bits(z.imag, w.imag));
    }
    // scaled operands give the plain bits where the plain steps do not
    // overflow or underflow: a power of two apart from the band
    quadrel_complex a = cx(q(3.0, 1e-17), q(-5.0)), b = cx(q(7.0), q(2.0, -1e-16));
    quadrel_complex w = plain_div(a, b);
    for (double s : {0x1p600, 0x1p-600, 0x1p900}) {
        quadrel_complex as = cx(quadrel_mul(a.real, q(s)), quadrel_mul(a.imag, q(s)));
        quadrel_complex bs = cx(quadrel_mul(b.real, q(s)), quadrel_mul(b.imag, q(s)));
        quadrel_complex z = quadrel_complex_div(as, bs);
        EXPECT_TRUE(same_bits(z.real, w.real) && same_bits(z.imag, w.imag)) << s;
    }
    // special divisors keep their results: 0 + 0i gives NaN everywhere,
    // infinite parts signed zeros
    quadrel_complex n = quadrel_complex_div(cx(1e300, 1.0), cx(0.0, 0.0));
    EXPECT_TRUE(std::isnan(hi_of(n.real)) && std::isnan(hi_of(n.imag)));
    quadrel_complex zero = quadrel_complex_div(cx(1e300, 2.0), cx(INFINITY, 1.0));
    EXPECT_EQ(hi_of(zero.real), 0.0);
    EXPECT_EQ(hi_of(zero.imag), 0.0);
}


// Each part on its own: log-uniform parts from 1e-300 to 1e300 (and some
// zero parts), which cross every scaling threshold of the quotient.  No
// part is flushed to zero or loses its trailing part on the way.  Smith's
// steps are proven within 92 units of the larger term (first order, see
// quadrel_complex_div); 10^6 random quotients reach 9.13, hence 16.
TEST(ComplexScaling, EachPartOfAQuotientIsAccurate) {
    quadrel_complex z = quadrel_complex_div(cx(1e200, 0.0), cx(1e-200, 1e100));
    EXPECT_NEAR(hi_of(z.real) / 1e-200, 1.0, 1e-15) << "(1e200 + 0i) / (1e-200 + 1e100i), real";
    double err[2], rel[2];
    quotient_part_errs(cx(1e200, 0.0), cx(1e-200, 1e100), err, rel);
    EXPECT_LE(rel[0], 4.0);
    EXPECT_LE(rel[1], 4.0);
    qtest::Rng rng(184);
    qtest::ErrorStats terms, parts;
    for (int i = 0; i < 6000; ++i) {
        quadrel_complex a = cx(part(rng, 1e-300, 1e300), part(rng, 1e-300, 1e300));
        quadrel_complex b = cx(part(rng, 1e-300, 1e300), part(rng, 1e-300, 1e300));
        if (i % 17 == 0) a.imag = q(0.0);
        if (i % 19 == 0) b.real = q(0.0);
        quotient_part_errs(a, b, err, rel);
        for (int k = 0; k < 2; ++k) {
            ASSERT_LE(err[k], 16.0) << i << " part " << k;
            terms.add(err[k]);
            if (rel[k] >= 0.0) parts.add(rel[k]);
        }
    }
    qtest::report_row("quadrel_complex_div", "each part, parts in [1e-300, 1e300]", "2^-106 of the larger term", terms);
    qtest::report_row("quadrel_complex_div", "each part at least half its larger term", "2^-106 relative", parts);
    EXPECT_LE(parts.max, 16.0);  // 1e-30 relative is 81 units
}

}  // namespace
