// fmod against the plain steps it replaced (a - trunc(a / b) b with the
// double-double division, truncation, product and difference, exact only for
// some operands) and against its peers: the QD library's dd_real, GCC's
// __float128 (libquadmath) and MPFR at 106 bits.  Joins math_bench.  Each
// iteration evaluates kN fixed random operand pairs, the same values for
// every peer; "per_call" is the time of one evaluation.
//
//   quotients in [1, 2^50]:    fmod/...          (the error-free path)
//   quotients in [2^60, 2^200]: fmod_huge/...    (the integer remainder)
//
// Run: build/<dir>/math_bench --benchmark_filter=fmod \
//        --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#pragma GCC optimize("no-tree-vectorize")

#include <benchmark/benchmark.h>
#include <mpfr.h>
#include <qd/dd_real.h>
#include <quadmath.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "quadrel.h"
#include "quadrel_math.h"

namespace {

constexpr int kN = 256;

// Divisors log-uniform in [1e-3, 1e3] with random trailing parts, dividends
// the divisor times a log-uniform quotient in [qlo, qhi], either sign.
struct FmodInputs {
    std::vector<quadrel> a, b;
    std::vector<dd_real> da, db;
    std::vector<__float128> fa, fb;
    mpfr_t ma[kN], mb[kN];

    FmodInputs(double qlo, double qhi, uint64_t seed) : a(kN), b(kN), da(kN), db(kN), fa(kN), fb(kN) {
        std::mt19937_64 gen(seed);
        std::uniform_real_distribution<double> u(0.0, 1.0);
        auto log_uniform = [&](double lo, double hi) { return std::exp(std::log(lo) + u(gen) * std::log(hi / lo)); };
        auto pair = [&](double h) {
            double l = h * 0x1p-54 * (u(gen) - 0.5);
            double s = h + l;
            return quadrel_from_hi_lo(s, l - (s - h));
        };
        for (int i = 0; i < kN; ++i) {
            b[i] = pair(log_uniform(1e-3, 1e3));
            a[i] = pair(b[i][0] * log_uniform(qlo, qhi) * (i & 1 ? -1.0 : 1.0));
            da[i] = dd_real(a[i][0], a[i][1]);
            db[i] = dd_real(b[i][0], b[i][1]);
            fa[i] = (__float128)a[i][0] + (__float128)a[i][1];
            fb[i] = (__float128)b[i][0] + (__float128)b[i][1];
            mpfr_init2(ma[i], 106);
            mpfr_init2(mb[i], 106);
            mpfr_set_d(ma[i], a[i][0], MPFR_RNDN);
            mpfr_add_d(ma[i], ma[i], a[i][1], MPFR_RNDN);
            mpfr_set_d(mb[i], b[i][0], MPFR_RNDN);
            mpfr_add_d(mb[i], mb[i], b[i][1], MPFR_RNDN);
        }
    }
};

const FmodInputs &moderate() { static FmodInputs in(1.0, 0x1p50, 11); return in; }
const FmodInputs &huge() { static FmodInputs in(0x1p60, 0x1p200, 12); return in; }

double min_of(const std::vector<double> &v) { return *std::min_element(v.begin(), v.end()); }

void per_call(benchmark::State &state) {
    state.counters["per_call"] =
        benchmark::Counter(kN, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

inline quadrel plain_steps(quadrel a, quadrel b) {
    return quadrel_sub(a, quadrel_mul(quadrel_trunc(quadrel_div(a, b)), b));
}

template <class F>
void run_quadrel(benchmark::State &state, const FmodInputs &in, F f) {
    std::vector<quadrel> out(kN);
    for (auto _ : state) {
        for (int i = 0; i < kN; ++i) out[i] = f(in.a[i], in.b[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    per_call(state);
}

void run_qd(benchmark::State &state, const FmodInputs &in) {
    std::vector<dd_real> out(kN);
    for (auto _ : state) {
        for (int i = 0; i < kN; ++i) out[i] = fmod(in.da[i], in.db[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    per_call(state);
}

void run_float128(benchmark::State &state, const FmodInputs &in) {
    std::vector<__float128> out(kN);
    for (auto _ : state) {
        for (int i = 0; i < kN; ++i) out[i] = fmodq(in.fa[i], in.fb[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    per_call(state);
}

void run_mpfr(benchmark::State &state, const FmodInputs &in) {
    mpfr_t out[kN];
    for (int i = 0; i < kN; ++i) mpfr_init2(out[i], 106);
    for (auto _ : state) {
        for (int i = 0; i < kN; ++i) mpfr_fmod(out[i], in.ma[i], in.mb[i], MPFR_RNDN);
        benchmark::ClobberMemory();
    }
    for (int i = 0; i < kN; ++i) mpfr_clear(out[i]);
    per_call(state);
}

#define FMOD_PEERS(NAME, INPUTS)                                                                                \
    void NAME##_quadrel(benchmark::State &s) { run_quadrel(s, INPUTS(), quadrel_fmod); }                       \
    void NAME##_plain(benchmark::State &s) { run_quadrel(s, INPUTS(), plain_steps); }                          \
    void NAME##_qd(benchmark::State &s) { run_qd(s, INPUTS()); }                                               \
    void NAME##_float128(benchmark::State &s) { run_float128(s, INPUTS()); }                                   \
    void NAME##_mpfr(benchmark::State &s) { run_mpfr(s, INPUTS()); }                                           \
    BENCHMARK(NAME##_quadrel)->Name(#NAME "/quadrel")->ComputeStatistics("min", min_of);                       \
    BENCHMARK(NAME##_plain)->Name(#NAME "/plain_steps")->ComputeStatistics("min", min_of);                     \
    BENCHMARK(NAME##_qd)->Name(#NAME "/qd_dd_real")->ComputeStatistics("min", min_of);                         \
    BENCHMARK(NAME##_float128)->Name(#NAME "/float128")->ComputeStatistics("min", min_of);                     \
    BENCHMARK(NAME##_mpfr)->Name(#NAME "/mpfr106")->ComputeStatistics("min", min_of);

FMOD_PEERS(fmod, moderate)
FMOD_PEERS(fmod_huge, huge)

}  // namespace
