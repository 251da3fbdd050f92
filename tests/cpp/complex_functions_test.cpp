// exp, log, sqrt and pow of complex128 against MPC, their special values
// (C's Annex G), and arg, polar, proj.
#include <gtest/gtest.h>

#include <mpc.h>

#include <cmath>

#include "mpfr_ref.h"
#include "quadrel_complex.hpp"

using duon::complex128;
using duon::float128;
using qtest::bits;

namespace {

float128 pair(double hi, double lo) { return float128(quadrel_from_hi_lo(hi, lo)); }

// Owns one mpc_t at 400 bits for both parts and clears it on destruction; copies are deleted so
// each value is cleared exactly once. The conversion to mpc_ptr lets an Mpc be passed straight to
// mpc functions and to the mpc_t parameters of set_exact and the reference lambdas.
struct Mpc {
    mpc_t v;
    Mpc() { mpc_init2(v, 400); }
    ~Mpc() { mpc_clear(v); }
    Mpc(const Mpc &) = delete;
    Mpc &operator=(const Mpc &) = delete;
    operator mpc_ptr() { return v; }
};

// Each part's pair goes first into a qtest::Mp through qtest::set_exact, then into out with
// round-to-nearest on both parts at out's own precision (400 bits for an Mpc).
void set_exact(mpc_t out, const complex128 &z) {
    qtest::Mp re, im;
    qtest::set_exact(re, z.data.real);
    qtest::set_exact(im, z.data.imag);
    mpc_set_fr_fr(out, re, im, MPC_RNDNN);
}

// |f - ref| / |ref| in units of 2^-106, and each part's error relative to
// the part itself when `componentwise`.
struct Errors {
    double normwise, real_part, imag_part;
};

// The normwise error divides the whole difference by |ref| from mpc_abs, so a part far smaller
// than the other may be badly off relative to itself and still count as small. The two part errors
// come from rel_err_units on each part alone, which is why check_against_mpc bounds them only when
// a componentwise limit is given.
Errors errors(const complex128 &f, mpc_t ref) {
    qtest::Mp scale(400);
    mpc_abs(scale, ref, MPFR_RNDN);
    return {qtest::normwise_err_units(f.data, mpc_realref(ref), mpc_imagref(ref), scale),
            qtest::rel_err_units(f.data.real, mpc_realref(ref)), qtest::rel_err_units(f.data.imag, mpc_imagref(ref))};
}

// The modulus is log-uniform in [lo, hi] and the angle uniform in (-pi, pi); each part is the
// double r cos t or r sin t passed through rng.near, so |z| is only close to r.
complex128 draw(qtest::Rng &rng, double lo, double hi) {
    double r = rng.log_uniform(lo, hi), t = rng.uniform(-M_PI, M_PI);
    return complex128(float128(rng.near(r * std::cos(t))), float128(rng.near(r * std::sin(t))));
}

struct Bound {
    const char *name;
    double lo, hi;  // magnitudes of the arguments
    double normwise, componentwise;  // in units of 2^-106; 0: no componentwise bound
};

template <class F, class R>
void check_against_mpc(const char *function, F f, R ref, const Bound &b, int count = 3000) {
    SCOPED_TRACE(function);
    SCOPED_TRACE(b.name);
    // The fixed seed restarts the stream on every call, so a given range always draws the same
    // arguments and any failure repeats.
    qtest::Rng rng(2026);
    qtest::ErrorStats norm_stats, part_stats;
    for (int i = 0; i < count; ++i) {
        const complex128 z = draw(rng, b.lo, b.hi);
        // Fresh references each pass; both are initialised and cleared inside the loop.
        Mpc mz, mr;
        set_exact(mz, z);
        ref(mr, mz);
        const Errors e = errors(f(z), mr);
        norm_stats.add(e.normwise);
        EXPECT_LE(e.normwise, b.normwise) << z.to_string();
        if (b.componentwise > 0) {
            part_stats.add(std::max(e.real_part, e.imag_part));
            EXPECT_LE(e.real_part, b.componentwise) << z.to_string();
            EXPECT_LE(e.imag_part, b.componentwise) << z.to_string();
        }
    }
    qtest::report_row(function, b.name, "2^-106 normwise", norm_stats);
    if (b.componentwise > 0) qtest::report_row(function, b.name, "2^-106 each part", part_stats);
}

TEST(ComplexExp, AgreesWithMpc) {
    auto f = [](const complex128 &z) { return duon::exp(z); };
    // The first bound, 146, is the comment's 11 + 4.5|z| taken at the top of the range, |z| = 30.
    auto ref = [](mpc_t r, mpc_t z) { mpc_exp(r, z, MPC_RNDNN); };
    // e^x within 3 + 2|x| units relative, cos y + i sin y within 4.9 + 4|y|
    // absolute (the real sine and cosine), one product: 11 + 2|x| + 4|y|,
    // at most 11 + 4.5|z| (10^6 samples reach 55.4 and 1190 units)
    check_against_mpc("exp", f, ref, {"|z| in [1e-10, 30]", 1e-10, 30.0, 146.0, 0.0});
    // real parts down to -600 keep the trailing parts of the result normal;
    // the sine and cosine of imaginary parts up to 600 carry most of the error
    check_against_mpc("exp", f, ref, {"|z| in [30, 600]", 30.0, 600.0, 2695.0, 0.0}, 1000);
}

// Only the part errors are bounded here; e^709.9 is past the largest double, and cos 0.8 and sin
// 0.8 (both below 1) bring the products back into range.
TEST(ComplexExp, PartsBeyondTheOverflowOfExpX) {
    // e^709.9 overflows; e^709.9 cos 0.8 and e^709.9 sin 0.8 do not
    const complex128 z(float128(709.9), float128(0.8));
    Mpc mz, mr;
    set_exact(mz, z);
    mpc_exp(mr, mz, MPC_RNDNN);
    const Errors e = errors(duon::exp(z), mr);
    EXPECT_LE(e.real_part, 400.0);
    EXPECT_LE(e.imag_part, 400.0);
}

TEST(ComplexLog, AgreesWithMpcPartByPart) {
    auto f = [](const complex128 &z) { return duon::log(z); };
    auto ref = [](mpc_t r, mpc_t z) { mpc_log(r, z, MPC_RNDNN); };
    check_against_mpc("log", f, ref, {"|z| in [1e-300, 1e300]", 1e-300, 1e300, 20.0, 20.0});
    // Only the normwise error is bounded over [0.5, 2], where the real part log|z| passes through
    // zero.
    check_against_mpc("log", f, ref, {"|z| in [0.5, 2]", 0.5, 2.0, 20.0, 0.0});
    // near the unit circle the real part keeps its relative accuracy:
    // z = 1 + t + small i, and z = (1 + d) e^(i t) all around the circle,
    // where a^2 and b^2 - 1 cancel (a^2 + b^2 - 1 from products taken
    // apart; two roundings of a^2 and b^2 gave 296 units at |z| - 1 = 1.2e-3)
    qtest::Rng rng(7);
    // Collects the real-part errors only, since that is the part this loop is about.
    qtest::ErrorStats around;
    for (int i = 0; i < 3000; ++i) {
        const float128 t(rng.uniform(-M_PI, M_PI));
        // r is 1 plus or minus d, with d log-uniform in [1e-25, 1e-2] and the sign taken from the
        // low bit of a fresh draw.
        const float128 r = float128(1.0) + float128(rng.log_uniform(1e-25, 1e-2) * ((rng.u64() & 1) ? 1 : -1));
        // The point is placed with float128 cosine and sine, so |z| stays close to r rather than
        // to a double rounding of it.
        const complex128 z(r * duon::cos(t), r * duon::sin(t));
        Mpc mz, mr;
        set_exact(mz, z);
        mpc_log(mr, mz, MPC_RNDNN);
        const Errors e = errors(duon::log(z), mr);
        around.add(e.real_part);
        EXPECT_LE(e.real_part, 8.0) << z.to_string();
        EXPECT_LE(e.imag_part, 20.0) << z.to_string();
    }
    qtest::report_row("log", "|z| = 1 + [1e-25, 1e-2], all arguments", "2^-106 real part", around);
    // z = 1 + t with t down to 1e-30 and an imaginary part of 1e-40 to 1e-20, so log|z| is close
    // to t and tiny; its relative error must stay within 20 units.
    for (int i = 0; i < 1000; ++i) {
        const double t = rng.log_uniform(1e-30, 1e-3) * ((rng.u64() & 1) ? 1 : -1);
        const complex128 z(float128(1.0) + float128(t), float128(rng.log_uniform(1e-40, 1e-20)));
        Mpc mz, mr;
        set_exact(mz, z);
        mpc_log(mr, mz, MPC_RNDNN);
        const Errors e = errors(duon::log(z), mr);
        EXPECT_LE(e.real_part, 20.0) << z.to_string();
        EXPECT_LE(e.imag_part, 20.0) << z.to_string();
    }
}

TEST(ComplexSqrt, AgreesWithMpcPartByPart) {
    auto f = [](const complex128 &z) { return duon::sqrt(z); };
    auto ref = [](mpc_t r, mpc_t z) { mpc_sqrt(r, z, MPC_RNDNN); };
    check_against_mpc("sqrt", f, ref, {"|z| in [1e-300, 1e300]", 1e-300, 1e300, 10.0, 12.0});
    check_against_mpc("sqrt", f, ref, {"|z| in [0.1, 10]", 0.1, 10.0, 10.0, 12.0});
}

// Each pass checks two exponents against MPC: the complex w, then its real part alone through the
// float128 overload. The second reference uses the real part of mw, loaded from w.real() exactly,
// so both sides see the same exponent; mr is overwritten by mpc_pow_fr.
TEST(ComplexPow, AgreesWithMpc) {
    qtest::Rng rng(99);
    qtest::ErrorStats stats;
    for (int i = 0; i < 2000; ++i) {
        const complex128 z = draw(rng, 0.1, 10.0), w = draw(rng, 0.1, 4.0);
        Mpc mz, mw, mr;
        set_exact(mz, z);
        set_exact(mw, w);
        mpc_pow(mr, mz, mw, MPC_RNDNN);
        const double e = errors(duon::pow(z, w), mr).normwise;
        stats.add(e);
        EXPECT_LE(e, 200.0) << z.to_string() << " ^ " << w.to_string();
        // a real exponent
        const float128 r = w.real();
        mpc_pow_fr(mr, mz, mpc_realref(mw.v), MPC_RNDNN);
        EXPECT_LE(errors(duon::pow(z, r), mr).normwise, 200.0) << z.to_string() << " ^ " << r.to_string();
    }
    qtest::report_row("pow", "|z| in [0.1, 10], |w| in [0.1, 4]", "2^-106 normwise", stats);
}

// ---- special values -----------------------------------------------------------

::testing::AssertionResult same(const complex128 &got, double re, double im) {
    // Any NaN matches any NaN whatever its sign or payload; everything else must match bit for
    // bit, so +0 and -0 differ. Only the leading doubles of the result are compared.
    auto same_double = [](double a, double b) { return (a != a && b != b) || bits(a) == bits(b); };
    if (same_double(got.data.real[0], re) && same_double(got.data.imag[0], im)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << got.data.real[0] << ", " << got.data.imag[0] << "), want ("
                                         << re << ", " << im << ")";
}

const double inf = INFINITY, nan = NAN, pi = M_PI;

// Expected values name only the leading doubles; trailing parts are not checked.
struct Special {
    double x, y;  // the argument
    double re, im;  // the result's leading parts
};

// When conj_symmetric, each case is also run at (x, -y) and must give (re, -im); cases with a NaN
// imaginary part skip that second run.
template <class F>
void check_specials(const char *function, F f, std::initializer_list<Special> cases, bool conj_symmetric) {
    SCOPED_TRACE(function);
    for (const Special &c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.x << ", " << c.y << ")");
        EXPECT_TRUE(same(f(complex128(c.x, c.y)), c.re, c.im));
        // f(conj z) = conj f(z)
        if (conj_symmetric && !std::isnan(c.y)) EXPECT_TRUE(same(f(complex128(c.x, -c.y)), c.re, -c.im));
    }
}

TEST(ComplexExp, AnnexGSpecialValues) {
    check_specials("exp", [](const complex128 &z) { return duon::exp(z); },
                   {
                       {0.0, 0.0, 1.0, 0.0},
                       {-0.0, 0.0, 1.0, 0.0},
                       {2.0, inf, nan, nan},
                       {2.0, nan, nan, nan},
                       {inf, 0.0, inf, 0.0},
                       {-inf, 2.0, -0.0, 0.0},  // +0 cis 2: cos 2 < 0
                       {inf, 2.0, -inf, inf},
                       {-inf, inf, 0.0, 0.0},
                       {inf, inf, inf, nan},
                       {-inf, nan, 0.0, 0.0},
                       {inf, nan, inf, nan},
                       {nan, 0.0, nan, 0.0},
                       {nan, 2.0, nan, nan},
                       {nan, nan, nan, nan},
                       {3.0, 0.0, std::exp(3.0), 0.0},
                   },
                   true);
    // 710.2 + 1.5i: e^x overflows, and so does e^x sin y, but not e^x cos y
    const complex128 w = duon::exp(complex128(710.2, 1.5));
    EXPECT_TRUE(std::isfinite(w.data.real[0]) && std::isinf(w.data.imag[0]));
}

// With conjugate symmetry on, the first case also requires log(-0 - 0i) to be -inf - pi i.
TEST(ComplexLog, AnnexGSpecialValues) {
    check_specials("log", [](const complex128 &z) { return duon::log(z); },
                   {
                       {-0.0, 0.0, -inf, pi},
                       {0.0, 0.0, -inf, 0.0},
                       {2.0, inf, inf, pi / 2},
                       {2.0, nan, nan, nan},
                       {-inf, 2.0, inf, pi},
                       {inf, 2.0, inf, 0.0},
                       {-inf, inf, inf, 3 * pi / 4},
                       {inf, inf, inf, pi / 4},
                       {inf, nan, inf, nan},
                       {-inf, nan, inf, nan},
                       {nan, 2.0, nan, nan},
                       {nan, inf, inf, nan},
                       {nan, nan, nan, nan},
                       {1.0, 0.0, 0.0, 0.0},
                   },
                   true);
}

// With conjugate symmetry on, sqrt(-4 - 0i) must come out as 0 - 2i, the sign of the zero choosing
// the half-plane.
TEST(ComplexSqrt, AnnexGSpecialValues) {
    check_specials("sqrt", [](const complex128 &z) { return duon::sqrt(z); },
                   {
                       {0.0, 0.0, 0.0, 0.0},
                       {-0.0, 0.0, 0.0, 0.0},
                       {2.0, inf, inf, inf},
                       {nan, inf, inf, inf},
                       {2.0, nan, nan, nan},
                       {-inf, 2.0, 0.0, inf},
                       {inf, 2.0, inf, 0.0},
                       {-inf, nan, nan, inf},
                       {inf, nan, inf, nan},
                       {nan, 2.0, nan, nan},
                       {nan, nan, nan, nan},
                       {-4.0, 0.0, 0.0, 2.0},
                       {4.0, 0.0, 2.0, 0.0},
                   },
                   true);
    // near the ends of the range, where x^2 + y^2 would overflow or underflow
    for (const complex128 &z : {complex128(1.7e308, 1.7e308), complex128(-1.7e308, 1e-300),
                                complex128(4.9e-324, 0.0), complex128(-3e-320, 1e-310)}) {
        // These arguments are checked against MPC normwise, not by exact value.
        Mpc mz, mr;
        set_exact(mz, z);
        mpc_sqrt(mr, mz, MPC_RNDNN);
        EXPECT_LE(errors(duon::sqrt(z), mr).normwise, 12.0) << z.to_string();
    }
}

// A zero exponent gives exactly 1 + 0i even for a NaN base.
TEST(ComplexPow, ZeroExponentAndZeroBase) {
    EXPECT_TRUE(same(duon::pow(complex128(nan, 1.0), complex128(0.0, 0.0)), 1.0, 0.0));
    EXPECT_TRUE(same(duon::pow(complex128(0.0, 0.0), complex128(2.5, 0.0)), 0.0, 0.0));
    EXPECT_TRUE(same(duon::pow(complex128(0.0, 0.0), float128(2.5)), 0.0, 0.0));
    EXPECT_TRUE(same(duon::pow(complex128(3.0, 0.0), float128(0.0)), 1.0, 0.0));
    // real base, complex exponent; integral exponents through the real one
    const complex128 p = duon::pow(float128(2.0), complex128(0.0, 1.0));  // cos ln 2 + i sin ln 2
    EXPECT_NEAR(p.data.real[0], std::cos(std::log(2.0)), 1e-15);
    // The int overload squares 1 + i; the exact result is 2i, and each leading double must be
    // within 1e-30 of it.
    const complex128 sq = duon::pow(complex128(1.0, 1.0), 2);
    EXPECT_NEAR(sq.data.real[0], 0.0, 1e-30);
    EXPECT_NEAR(sq.data.imag[0], 2.0, 1e-30);
}

TEST(ComplexArgPolarProj, Values) {
    // arg is wrapped with a zero imaginary part so that same() can compare it; the sign of the
    // zero imaginary part of -1 chooses between pi and -pi.
    EXPECT_TRUE(same(complex128(duon::arg(complex128(-1.0, 0.0)), float128()), pi, 0.0));
    EXPECT_TRUE(same(complex128(duon::arg(complex128(-1.0, -0.0)), float128()), -pi, 0.0));
    EXPECT_TRUE(same(complex128(duon::arg(complex128(inf, -inf)), float128()), -pi / 4, 0.0));
    EXPECT_TRUE(same(complex128(duon::arg(complex128(3.0, -inf)), float128()), -pi / 2, 0.0));
    EXPECT_TRUE(same(complex128(duon::arg(complex128(inf, -3.0)), float128()), -0.0, 0.0));
    // polar: r + 0i for theta = 0 whatever r is; else r cis theta
    EXPECT_TRUE(same(duon::polar(float128(inf), float128(0.0)), inf, 0.0));
    // With theta left out, polar gives r + 0i.
    EXPECT_TRUE(same(duon::polar(float128(2.0)), 2.0, 0.0));
    const complex128 p = duon::polar(float128(2.0), duon::pi / float128(6.0));
    // The reference is 2 cis theta: sine and cosine of the exact theta at 400 bits go into the
    // imaginary and real parts, and the result is then multiplied by 2.
    Mpc ref;
    qtest::Mp theta(400);
    qtest::set_exact(theta, (duon::pi / float128(6.0)).data);
    mpfr_sin_cos(mpc_imagref(ref.v), mpc_realref(ref.v), theta, MPFR_RNDN);
    mpc_mul_ui(ref, ref, 2, MPC_RNDNN);
    EXPECT_LE(errors(p, ref).normwise, 10.0);
    // proj: infinities onto +inf +- 0i, everything else unchanged
    EXPECT_TRUE(same(duon::proj(complex128(-inf, nan)), inf, 0.0));
    // An infinite imaginary part sends the value to +inf with the sign of that imaginary part kept
    // on the zero.
    EXPECT_TRUE(same(duon::proj(complex128(nan, -inf)), inf, -0.0));
    EXPECT_TRUE(same(duon::proj(complex128(nan, 2.0)), nan, 2.0));
    EXPECT_TRUE(same(duon::proj(complex128(1.0, -2.0)), 1.0, -2.0));
    // norm and conj
    EXPECT_TRUE(same(complex128(duon::norm(complex128(3.0, 4.0)), float128()), 25.0, 0.0));
    // Negating a +0 imaginary part gives -0, which same() tells apart from +0.
    EXPECT_TRUE(same(duon::conj(complex128(3.0, 0.0)), 3.0, -0.0));
}

// Each mixed operation must give the same four doubles, bit for bit, as promoting the real, double
// or integer operand to a complex128 with a zero imaginary part.
TEST(ComplexMixed, FloatDoubleAndIntegerOperands) {
    const complex128 z(float128(1.0) / float128(3.0), float128(-2.0));
    const float128 r = float128(2.0) / float128(7.0);
    auto parts_equal = [](const complex128 &a, const complex128 &b) {
        return bits(a.data.real[0]) == bits(b.data.real[0]) && bits(a.data.real[1]) == bits(b.data.real[1]) &&
               bits(a.data.imag[0]) == bits(b.data.imag[0]) && bits(a.data.imag[1]) == bits(b.data.imag[1]);
    };
    EXPECT_TRUE(parts_equal(z * r, z * complex128(r, float128())));
    EXPECT_TRUE(parts_equal(r + z, complex128(r, float128()) + z));
    EXPECT_TRUE(parts_equal(z / 3, z / complex128(3.0, 0.0)));
    EXPECT_TRUE(parts_equal(int64_t(INT64_MAX) * z, complex128(float128(INT64_MAX), float128()) * z));
    EXPECT_TRUE(parts_equal(2.5 - z, complex128(2.5, 0.0) - z));
}

}  // namespace
