// Correctly rounded printf-style text (quadrel_format, what operator<< uses)
// against MPFR's mpfr_snprintf of the same 106-bit values, libquadmath's
// quadmath_snprintf of __float128, and glibc's snprintf of the double hi:
// "%.31e" (32 significant digits) and "%g" (6), on values with decimal
// exponents within +-30.  Joins io_bench.
#include <benchmark/benchmark.h>
#include <mpfr.h>
#include <quadmath.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "quadrel_io.h"

namespace {

// A power of two, so `(i + 1) & (kStreamN - 1)` wraps like a modulo. At i = 1023 it gives 1024 &
// 1023 = 0.
constexpr int kStreamN = 1024;

// Holds the same values in four forms: q as quadrel, d as its high double alone, f as the
// __float128 sum of both parts, and mp as a 106-bit MPFR number.
struct StreamPool {
    std::vector<quadrel> q;
    std::vector<double> d;
    std::vector<__float128> f;
    std::vector<mpfr_t> mp;
    StreamPool() : q(kStreamN), d(kStreamN), f(kStreamN), mp(kStreamN) {
        // The fixed seed means every run and every peer formats the same values.
        std::mt19937_64 gen(12);
        std::uniform_real_distribution<double> e(-30.0, 30.0), u(-0.5, 0.5);
        for (int i = 0; i < kStreamN; ++i) {
            double hi = std::pow(10.0, e(gen));
            double ulp = std::nextafter(hi, INFINITY) - hi;
            // lo is a fraction in [-0.5, 0.5) of the gap above hi, so s = hi + lo rounds to hi or
            // a neighbour. lo - (s - hi) then keeps the part of lo that the sum dropped, and s
            // stays the rounded value of the pair.
            double lo = u(gen) * ulp;
            double s = hi + lo;
            lo = lo - (s - hi);
            q[i] = quadrel_from_hi_lo(s, lo);
            d[i] = s;
            f[i] = (__float128)s + (__float128)lo;
            mpfr_init2(mp[i], 106);
            mpfr_set_d(mp[i], s, MPFR_RNDN);
            mpfr_add_d(mp[i], mp[i], lo, MPFR_RNDN);
        }
    }
};

// Built once on the first call, which each benchmark makes before its timed loop, so the setup is
// never timed.
const StreamPool &stream_pool() {
    static const StreamPool p;
    return p;
}

// Argument: the precision, 31 with %e or 6 with %g.
void BM_printf_quadrel(benchmark::State &st) {
    const StreamPool &p = stream_pool();
    char conversion = st.range(0) == 31 ? 'e' : 'g';
    char buf[128];
    int i = 0;
    for (auto _ : st) {
        // The precision comes straight from the argument, and passing the result to DoNotOptimize
        // keeps the call from being removed.
        benchmark::DoNotOptimize(quadrel_format(buf, sizeof buf, p.q[i], conversion, (int)st.range(0), 0));
        i = (i + 1) & (kStreamN - 1);
    }
}

void BM_printf_mpfr(benchmark::State &st) {
    const StreamPool &p = stream_pool();
    const char *spec = st.range(0) == 31 ? "%.31Re" : "%.6Rg";
    char buf[128];
    int i = 0;
    for (auto _ : st) {
        benchmark::DoNotOptimize(mpfr_snprintf(buf, sizeof buf, spec, p.mp[i]));
        i = (i + 1) & (kStreamN - 1);
    }
}

void BM_printf_float128(benchmark::State &st) {
    const StreamPool &p = stream_pool();
    const char *spec = st.range(0) == 31 ? "%.31Qe" : "%.6Qg";
    char buf[128];
    int i = 0;
    for (auto _ : st) {
        benchmark::DoNotOptimize(quadmath_snprintf(buf, sizeof buf, spec, p.f[i]));
        i = (i + 1) & (kStreamN - 1);
    }
}

void BM_printf_double(benchmark::State &st) {
    const StreamPool &p = stream_pool();
    // Arg 31 selects %.16e (17 significant digits); 6 selects plain %g, whose default precision is
    // 6.
    const char *spec = st.range(0) == 31 ? "%.16e" : "%g";
    char buf[128];
    int i = 0;
    for (auto _ : st) {
        benchmark::DoNotOptimize(std::snprintf(buf, sizeof buf, spec, p.d[i]));
        i = (i + 1) & (kStreamN - 1);
    }
}

BENCHMARK(BM_printf_quadrel)->Arg(31)->Arg(6);
BENCHMARK(BM_printf_mpfr)->Arg(31)->Arg(6);
BENCHMARK(BM_printf_float128)->Arg(31)->Arg(6);
BENCHMARK(BM_printf_double)->Arg(31)->Arg(6);

}  // namespace
