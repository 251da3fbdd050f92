// Every result is the canonical pair: hi is the double nearest hi + lo, so
// that from_parts, pickling and comparisons see the same value.  Each
// function of the function and object layers, the batch functions and the
// parser, on arguments of every magnitude and on the ranges whose results
// reach the subnormal range (where a trailing part scaled down can round
// onto half an ulp of the leading part).
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "mpfr_ref.h"
#include "quadrel_checks.h"
#include "quadrel.hpp"
#include "quadrel_batch.h"
#include "quadrel_complex.h"
#include "quadrel_complex.hpp"
#include "quadrel_io.h"

using qtest::hi_of;
using qtest::lo_of;

namespace {

// hi = fl(hi + lo) for a finite pair; a pair with an infinite or NaN part
// passes (the special values have their own tests).
bool canonical(quadrel x) {
    double hi = hi_of(x), lo = lo_of(x);
    if (!std::isfinite(hi) || !std::isfinite(lo)) return true;
    return hi + lo == hi && (hi != 0.0 || lo == 0.0);
}

::testing::AssertionResult is_canonical(quadrel x) {
    if (canonical(x)) return ::testing::AssertionSuccess();
    char buf[96];
    std::snprintf(buf, sizeof buf, "(%.17g, %.17g) is not normalised", hi_of(x), lo_of(x));
    return ::testing::AssertionFailure() << buf;
}

std::string show(quadrel x) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "(%.17g, %.17g)", hi_of(x), lo_of(x));
    return buf;
}

// A value in a vector (whose element type cannot carry the vector type's
// attributes itself).
struct Value {
    quadrel x;
    operator quadrel() const { return x; }
};

// Arguments of every magnitude and both signs, plus those of `extra`.
std::vector<Value> arguments(qtest::Rng &rng, std::initializer_list<qtest::Range> extra, int n = 3000) {
    std::vector<Value> xs;
    const qtest::Range every = {"every magnitude", 1e-320, 1e308, true, true};
    for (int i = 0; i < n; ++i) xs.push_back({qtest::draw(rng, every)});
    for (const qtest::Range &r : extra)
        for (int i = 0; i < n; ++i) xs.push_back({qtest::draw(rng, r)});
    return xs;
}

struct Unary {
    const char *name;
    quadrel (*f)(quadrel);
    std::initializer_list<qtest::Range> ranges;
};

quadrel real_abs(quadrel x) { return quadrel_abs(x); }

const Unary kUnary[] = {
    {"exp", quadrel_exp, {{"subnormal results", -745.2, -669.0, false, false}, {"moderate", -50, 50, false, false}}},
    {"log", quadrel_log, {{"near 1", 0.5, 2.0, false, false}}},
    {"sqrt", quadrel_sqrt, {{"tiny", 1e-323, 1e-280, true, false}}},
    {"sin", quadrel_sin, {{"moderate", -10, 10, false, false}}},
    {"cos", quadrel_cos, {{"moderate", -10, 10, false, false}}},
    {"tan", quadrel_tan, {{"moderate", -10, 10, false, false}}},
    {"asin", quadrel_asin, {{"domain", -1, 1, false, false}}},
    {"acos", quadrel_acos, {{"domain", -1, 1, false, false}}},
    {"atan", quadrel_atan, {{"moderate", -10, 10, false, false}}},
    {"sinh", quadrel_sinh, {{"large", 600, 711, false, true}, {"small", 1e-10, 1, true, true}}},
    {"cosh", quadrel_cosh, {{"large", 600, 711, false, true}}},
    {"tanh", quadrel_tanh, {{"small", 1e-10, 20, true, true}}},
    {"floor", quadrel_floor, {{"fractions", -1e20, 1e20, false, false}}},
    {"ceil", quadrel_ceil, {{"fractions", -1e20, 1e20, false, false}}},
    {"trunc", quadrel_trunc, {{"fractions", -1e20, 1e20, false, false}}},
    {"round", quadrel_round, {{"fractions", -1e20, 1e20, false, false}}},
    {"abs", real_abs, {}},
    {"neg", quadrel_neg, {}},
};

TEST(Normalised, UnaryFunctions) {
    qtest::Rng rng(2101);
    for (const Unary &u : kUnary)
        for (quadrel x : arguments(rng, u.ranges)) ASSERT_TRUE(is_canonical(u.f(x))) << u.name << show(x);
}

// Quotients, products and powers pushed into the subnormal range, and
// remainders of huge by tiny operands.
TEST(Normalised, BinaryFunctions) {
    qtest::Rng rng(2102);
    const qtest::Range every = {"every magnitude", 1e-320, 1e308, true, true};
    const qtest::Range tiny = {"tiny", 1e-322, 1e-290, true, true};
    const qtest::Range unit = {"unit", 0.5, 2.0, false, true};
    for (int i = 0; i < 20000; ++i) {
        quadrel a = qtest::draw(rng, i & 1 ? tiny : every), b = qtest::draw(rng, i & 2 ? unit : every);
        for (quadrel r : {quadrel_add(a, b), quadrel_sub(a, b), quadrel_mul(a, b), quadrel_div(a, b),
                          quadrel_atan2(a, b), quadrel_fmod(a, b), quadrel_fmod(b, a)})
            ASSERT_TRUE(is_canonical(r)) << i << " " << show(a) << " " << show(b);
        // base^e with e log(base) in the exponential's subnormal range
        quadrel base = qtest::draw(rng, {"base", 0.1, 10.0, false, false});
        double target = rng.uniform(-745.0, -669.0);
        quadrel e = rng.near(target / std::log(hi_of(base)));
        ASSERT_TRUE(is_canonical(quadrel_pow(base, e))) << show(base) << " ^ " << show(e);
        ASSERT_TRUE(is_canonical(quadrel_pow(quadrel_neg(base), quadrel_from_double(std::round(hi_of(e))))));
        ASSERT_TRUE(is_canonical(quadrel_pow(quadrel_abs(a), b)));
    }
}

// The complex operations and functions, with parts of every magnitude and
// the tangents' circular parts in the subnormal range (|imag| from 360 on).
TEST(Normalised, ComplexOperationsAndFunctions) {
    qtest::Rng rng(2103);
    const qtest::Range every = {"every magnitude", 1e-320, 1e308, true, true};
    const qtest::Range moderate = {"moderate", 1e-3, 3.0, true, true};
    const qtest::Range deep = {"tangent tail", 300.0, 390.0, false, true};
    for (int i = 0; i < 12000; ++i) {
        quadrel_complex a = qtest::cx(qtest::draw(rng, every), qtest::draw(rng, every));
        quadrel_complex b = qtest::cx(qtest::draw(rng, every), qtest::draw(rng, every));
        quadrel_complex ops[] = {quadrel_complex_add(a, b), quadrel_complex_sub(a, b), quadrel_complex_mul(a, b),
                                 quadrel_complex_div(a, b)};
        for (const quadrel_complex &z : ops) {
            ASSERT_TRUE(is_canonical(z.real)) << i;
            ASSERT_TRUE(is_canonical(z.imag)) << i;
        }
        ASSERT_TRUE(is_canonical(quadrel_complex_abs(a))) << i;
        ASSERT_TRUE(is_canonical(quadrel_complex_abs_sqr(a))) << i;
        quadrel t = qtest::draw(rng, moderate), h = qtest::draw(rng, i & 1 ? deep : moderate);
        for (const duon::complex128 &z : {duon::complex128(qtest::cx(t, h)), duon::complex128(qtest::cx(h, t))}) {
            const duon::complex128 rs[] = {duon::sin(z), duon::cos(z), duon::tan(z),
                                           duon::sinh(z), duon::cosh(z), duon::tanh(z)};
            for (const duon::complex128 &r : rs) {
                ASSERT_TRUE(is_canonical(r.data.real)) << show(t) << " " << show(h);
                ASSERT_TRUE(is_canonical(r.data.imag)) << show(t) << " " << show(h);
            }
        }
    }
}

// The batch functions on arrays of the same arguments.
TEST(Normalised, BatchFunctions) {
    qtest::Rng rng(2104);
    std::vector<Value> xs = arguments(rng, {{"subnormal exp", -745.2, -669.0, false, false}});
    std::vector<Value> ys = arguments(rng, {{"unit", 0.5, 2.0, false, true}});
    const size_t n = xs.size();
    std::vector<double> x(2 * n), y(2 * n), out(2 * n);
    for (size_t i = 0; i < n; ++i) quadrel_extract(xs[i].x, &x[2 * i], &x[2 * i + 1]);
    for (size_t i = 0; i < n; ++i) quadrel_extract(ys[i].x, &y[2 * i], &y[2 * i + 1]);
    auto check = [&](const char *name) {
        for (size_t i = 0; i < n; ++i)
            ASSERT_TRUE(is_canonical(quadrel_from_hi_lo(out[2 * i], out[2 * i + 1]))) << name << " " << i;
    };
    for (auto [name, f] : {std::pair{"exp", quadrel_batch_exp}, {"log", quadrel_batch_log}, {"sin", quadrel_batch_sin},
                           {"cos", quadrel_batch_cos}, {"tan", quadrel_batch_tan}, {"atan", quadrel_batch_atan},
                           {"sqrt", quadrel_batch_sqrt}}) {
        f(x.data(), out.data(), n);
        check(name);
    }
    for (auto [name, f] : {std::pair{"add", quadrel_batch_add}, {"sub", quadrel_batch_sub},
                           {"mul", quadrel_batch_mul}, {"div", quadrel_batch_div}}) {
        f(x.data(), y.data(), out.data(), n);
        check(name);
    }
}

// Parsed text of 40 digits whose value lies where the trailing part is
// subnormal.
TEST(Normalised, ParsedText) {
    qtest::Rng rng(2105);
    for (int i = 0; i < 20000; ++i) {
        char text[80];
        int at = std::snprintf(text, sizeof text, "%d.", 1 + (int)(rng.u64() % 9));
        for (int d = 0; d < 40; ++d) text[at++] = (char)('0' + rng.u64() % 10);
        std::snprintf(text + at, sizeof text - at, "e%d", -(int)(280 + rng.u64() % 44));
        ASSERT_TRUE(is_canonical(quadrel_from_string(text))) << text;
    }
}

}  // namespace
