// Flush-to-zero and denormals-are-zero (what crtfastmath.o sets when a
// program is linked with -Ofast, -ffast-math or -funsafe-math-optimizations):
// quadrel_strict_fp_env detects them, results whose trailing parts are normal
// doubles keep their bits, and results reaching into the subnormal range
// lose their trailing parts, as docs/cpp-build-flags.md says.
#include <gtest/gtest.h>
#include <xmmintrin.h>

#include "mpfr_ref.h"
#include "quadrel.h"
#include "quadrel_math.h"

using qtest::bits;

namespace {

// Runs f with FTZ and DAZ set, and restores the control register.
template <class F>
auto with_ftz_daz(F f) {
    const unsigned int saved = _mm_getcsr();
    _mm_setcsr(saved | 0x8040);
    auto r = f();
    _mm_setcsr(saved);
    return r;
}

struct Results {
    quadrel v[8];
};

// Called through volatile pointers: the compiler, which does not track the
// control register, could otherwise compute a result once for both states.
quadrel (*volatile add)(quadrel, quadrel) = quadrel_add;
quadrel (*volatile sub)(quadrel, quadrel) = quadrel_sub;
quadrel (*volatile mul)(quadrel, quadrel) = quadrel_mul;
quadrel (*volatile div)(quadrel, quadrel) = quadrel_div;
quadrel (*volatile sqrt_)(quadrel) = quadrel_sqrt;
quadrel (*volatile exp_)(quadrel) = quadrel_exp;
quadrel (*volatile log_)(quadrel) = quadrel_log;
quadrel (*volatile sin_)(quadrel) = quadrel_sin;

bool same(quadrel a, quadrel b) { return bits(a[0]) == bits(b[0]) && bits(a[1]) == bits(b[1]); }

TEST(FpEnvironment, StrictStateIsDetected) {
    EXPECT_EQ(quadrel_strict_fp_env(), 1);
    EXPECT_EQ(with_ftz_daz([] { return quadrel_strict_fp_env(); }), 0);
    const unsigned int saved = _mm_getcsr();
    _mm_setcsr((saved & ~0x6000u) | 0x2000u);  // round down
    EXPECT_EQ(quadrel_strict_fp_env(), 0);
    _mm_setcsr(saved);
}

TEST(FpEnvironment, NormalTrailingPartsKeepTheirBits) {
    qtest::Rng rng(5);
    for (int i = 0; i < 2000; ++i) {
        // results with leading parts between 2^-900 and 2^900
        const quadrel a = rng.near(rng.log_uniform(0x1p-450, 0x1p450)), b = rng.near(rng.log_uniform(0x1p-450, 0x1p450));
        const quadrel x = rng.near(rng.uniform(-600.0, 600.0));
        auto all = [&] {
            return Results{{add(a, b), sub(a, b), mul(a, b), div(a, b), sqrt_(a), exp_(x), log_(a), sin_(x)}};
        };
        const auto strict = all();
        const auto flushed = with_ftz_daz(all);
        for (int k = 0; k < 8; ++k) EXPECT_TRUE(same(strict.v[k], flushed.v[k])) << k;
    }
}

TEST(FpEnvironment, SubnormalTrailingPartsAreFlushed) {
    // (2^-500 (1 + 2^-30))^2 = 2^-1000 (1 + 2^-29) + 2^-1060: the trailing
    // part is subnormal (volatile: nothing folds at compile time)
    volatile double factor = 0x1p-500 * (1.0 + 0x1p-30), subnormal = 1e-310;
    const quadrel a = quadrel_from_double(factor);
    const quadrel strict = mul(a, a);
    const quadrel flushed = with_ftz_daz([&] { return mul(a, a); });
    EXPECT_EQ(strict[0], flushed[0]);
    EXPECT_EQ(strict[1], 0x1p-1060);
    EXPECT_EQ(flushed[1], 0.0);
    // and a subnormal operand reads as zero
    const quadrel tiny = quadrel_from_double(subnormal);
    EXPECT_EQ(with_ftz_daz([&] { return add(tiny, tiny); })[0], 0.0);
}

}  // namespace
