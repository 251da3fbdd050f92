// Flush-to-zero and denormals-are-zero (what crtfastmath.o sets when a
// program is linked with -Ofast, -ffast-math or -funsafe-math-optimizations):
// quadrel_strict_fp_env detects them, results whose trailing parts are normal
// doubles keep their bits, and results reaching into the subnormal range
// lose their trailing parts, as docs/cpp-build-flags.md says.
#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <array>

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
            return std::array<quadrel, 8>{quadrel_add(a, b), quadrel_sub(a, b), quadrel_mul(a, b),
                                          quadrel_div(a, b), quadrel_sqrt(a), quadrel_exp(x),
                                          quadrel_log(a), quadrel_sin(x)};
        };
        const auto strict = all();
        const auto flushed = with_ftz_daz(all);
        for (size_t k = 0; k < strict.size(); ++k) EXPECT_TRUE(same(strict[k], flushed[k])) << k;
    }
}

TEST(FpEnvironment, SubnormalTrailingPartsAreFlushed) {
    // (2^-500 (1 + 2^-52))^2 = 2^-1000 + 2^-1051 + 2^-1104: the trailing part
    // 2^-1051 + 2^-1104 is subnormal
    const quadrel a = quadrel_from_double(0x1p-500 * (1.0 + 0x1p-52));
    const quadrel strict = quadrel_mul(a, a);
    const quadrel flushed = with_ftz_daz([&] { return quadrel_mul(a, a); });
    EXPECT_EQ(strict[0], flushed[0]);
    EXPECT_NE(strict[1], 0.0);
    EXPECT_EQ(flushed[1], 0.0);
    // and a subnormal operand reads as zero
    const quadrel tiny = quadrel_from_double(1e-310);
    EXPECT_EQ(with_ftz_daz([&] { return quadrel_add(tiny, tiny); })[0], 0.0);
}

}  // namespace
