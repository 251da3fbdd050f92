// Elementary functions against their peers: the QD library's dd_real, GCC's
// __float128 (libquadmath) and MPFR at 106 bits.  Each iteration evaluates
// the function on kN fixed random arguments, the same values for every peer
// (MPFR numbers are converted beforehand, so only the call is timed).  The
// counter "per_call" is the time of one evaluation.
//
// Run: build/<dir>/math_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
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

// The number of arguments per set. Each iteration makes kN calls, and per_call divides the time by
// it.
constexpr int kN = 256;

// One argument set: x (and y for pow) as quadrel, dd_real, __float128 and
// MPFR numbers of the same values.
struct MathInputs {
    // Index i holds the same value in every representation. y is all zeros for sets that give no
    // exponent range.
    std::vector<quadrel> x, y;
    std::vector<dd_real> dx, dy;
    std::vector<__float128> fx, fy;
    // MPFR numbers at 106 bits, initialised in the constructor. The sets are function statics that
    // last for the whole run.
    mpfr_t mx[kN], my[kN];

    // hi uniform in [lo, hi] (log-uniform when log_scale), lo a random
    // fraction of an ulp; y likewise in [ylo, yhi].
    MathInputs(double lo, double hi, bool log_scale, double ylo = 0, double yhi = 0, uint64_t seed = 5)
        : x(kN), y(kN), dx(kN), dy(kN), fx(kN), fy(kN) {
        std::mt19937_64 gen(seed);
        std::uniform_real_distribution<double> u(0.0, 1.0);
        auto draw = [&](double a, double b, bool lg) {
            // The log-uniform branch needs a > 0. For log_inputs, u = 0.5 gives exp((log 1e-5 +
            // log 1e5) / 2) = 1, the geometric middle.
            double h = lg ? std::exp(std::log(a) + u(gen) * (std::log(b) - std::log(a))) : a + u(gen) * (b - a);
            // |l| is at most 2^-55 |h|, under half an ulp of h, so s = h + l rounds to h or a
            // neighbour, and l - (s - h) is the part the rounding dropped.
            double l = h * 0x1p-54 * (u(gen) - 0.5);
            double s = h + l;
            return quadrel_from_hi_lo(s, l - (s - h));
        };
        for (int i = 0; i < kN; ++i) {
            x[i] = draw(lo, hi, log_scale);
            // With the default ylo = yhi = 0 the test fails and y is zero; the unary functions
            // ignore y anyway.
            y[i] = ylo < yhi ? draw(ylo, yhi, false) : quadrel_from_double(0.0);
            double xh, xl, yh, yl;
            // The peers are built from the parts read back from x[i], so they see the value the
            // quadrel actually stores.
            quadrel_extract(x[i], &xh, &xl);
            quadrel_extract(y[i], &yh, &yl);
            dx[i] = dd_real(xh, xl);
            dy[i] = dd_real(yh, yl);
            fx[i] = (__float128)xh + (__float128)xl;
            fy[i] = (__float128)yh + (__float128)yl;
            mpfr_init2(mx[i], 106);
            mpfr_init2(my[i], 106);
            // mpfr_set_d is exact at 106 bits; the addition that follows rounds to nearest.
            mpfr_set_d(mx[i], xh, MPFR_RNDN);
            mpfr_add_d(mx[i], mx[i], xl, MPFR_RNDN);
            mpfr_set_d(my[i], yh, MPFR_RNDN);
            mpfr_add_d(my[i], my[i], yl, MPFR_RNDN);
        }
    }
};

// exp, sinh, cosh, tanh on [-10, 10]; log on [1e-5, 1e5]; pow with base in
// [0.1, 10] and exponent in [-20, 20].
const MathInputs &exp_inputs() { static MathInputs in(-10.0, 10.0, false); return in; }
const MathInputs &log_inputs() { static MathInputs in(1e-5, 1e5, true); return in; }
// The base is log-uniform in [0.1, 10] and the exponent uniform in [-20, 20], with the default
// seed 5 used by every set here.
const MathInputs &pow_inputs() { static MathInputs in(0.1, 10.0, true, -20.0, 20.0); return in; }
// near 1 for log, near 0 for sinh and tanh: the forms that keep relative accuracy there
const MathInputs &log_near1_inputs() { static MathInputs in(0.75, 1.25, false); return in; }
const MathInputs &small_inputs() { static MathInputs in(-1.0, 1.0, false); return in; }

// The fastest of the repetitions: on a shared machine the minimum is the
// steadiest figure.
double min_of(const std::vector<double> &v) { return *std::min_element(v.begin(), v.end()); }

// kN with kIsIterationInvariantRate is multiplied by the iteration count and divided by the
// elapsed time, giving calls per second; kInvert turns that into seconds per call. For example,
// 1000 iterations of 256 calls in 25.6 ms give 1e7 calls/s, shown as 100 ns.
void per_call(benchmark::State &state) {
    state.counters["per_call"] =
        benchmark::Counter(kN, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

template <class F>
void run_quadrel(benchmark::State &state, const MathInputs &in, F f) {
    // The output buffer is allocated before the timed loop so allocation is not timed.
    // DoNotOptimize and ClobberMemory force the results to be stored on each iteration.
    std::vector<quadrel> out(kN);
    for (auto _ : state) {
        for (int i = 0; i < kN; ++i) out[i] = f(in.x[i], in.y[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    per_call(state);
}

template <class F>
void run_qd(benchmark::State &state, const MathInputs &in, F f) {
    std::vector<dd_real> out(kN);
    for (auto _ : state) {
        for (int i = 0; i < kN; ++i) out[i] = f(in.dx[i], in.dy[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    per_call(state);
}

template <class F>
void run_float128(benchmark::State &state, const MathInputs &in, F f) {
    std::vector<__float128> out(kN);
    for (auto _ : state) {
        for (int i = 0; i < kN; ++i) out[i] = f(in.fx[i], in.fy[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    per_call(state);
}

template <class F>
void run_mpfr(benchmark::State &state, const MathInputs &in, F f) {
    // Results are initialised at 106 bits before the loop and cleared after it, so only the MPFR
    // call is timed; each result is written in place.
    mpfr_t out[kN];
    for (int i = 0; i < kN; ++i) mpfr_init2(out[i], 106);
    for (auto _ : state) {
        for (int i = 0; i < kN; ++i) f(out[i], in.mx[i], in.my[i]);
        benchmark::ClobberMemory();
    }
    for (int i = 0; i < kN; ++i) mpfr_clear(out[i]);
    per_call(state);
}

// Defines the four peer benchmarks for one unary function and registers them as NAME/peer, each
// with a min aggregate over repetitions. Every lambda takes the runner's second argument and
// ignores it.
#define UNARY_PEERS(NAME, INPUTS, QFN, QDFN, F128FN, MPFRFN)                                                   \
    void NAME##_quadrel(benchmark::State &s) {                                                                 \
        run_quadrel(s, INPUTS(), [](quadrel a, quadrel) { return QFN(a); });                                   \
    }                                                                                                          \
    void NAME##_qd(benchmark::State &s) {                                                                      \
        run_qd(s, INPUTS(), [](const dd_real &a, const dd_real &) { return QDFN(a); });                        \
    }                                                                                                          \
    void NAME##_float128(benchmark::State &s) {                                                                \
        run_float128(s, INPUTS(), [](__float128 a, __float128) { return F128FN(a); });                         \
    }                                                                                                          \
    void NAME##_mpfr(benchmark::State &s) {                                                                    \
        run_mpfr(s, INPUTS(), [](mpfr_ptr r, mpfr_srcptr a, mpfr_srcptr) { MPFRFN(r, a, MPFR_RNDN); });        \
    }                                                                                                          \
    BENCHMARK(NAME##_quadrel)->Name(#NAME "/quadrel")->ComputeStatistics("min", min_of);                       \
    BENCHMARK(NAME##_qd)->Name(#NAME "/qd_dd_real")->ComputeStatistics("min", min_of);                         \
    BENCHMARK(NAME##_float128)->Name(#NAME "/float128")->ComputeStatistics("min", min_of);                     \
    BENCHMARK(NAME##_mpfr)->Name(#NAME "/mpfr106")->ComputeStatistics("min", min_of);

// QD's functions are named bare (exp, log, ...) and picked by overload on the dd_real argument.
// log_near1, sinh_small and tanh_small reuse the same functions on narrower sets.
UNARY_PEERS(exp, exp_inputs, quadrel_exp, exp, expq, mpfr_exp)
UNARY_PEERS(log, log_inputs, quadrel_log, log, logq, mpfr_log)
UNARY_PEERS(sinh, exp_inputs, quadrel_sinh, sinh, sinhq, mpfr_sinh)
UNARY_PEERS(cosh, exp_inputs, quadrel_cosh, cosh, coshq, mpfr_cosh)
UNARY_PEERS(tanh, exp_inputs, quadrel_tanh, tanh, tanhq, mpfr_tanh)
UNARY_PEERS(log_near1, log_near1_inputs, quadrel_log, log, logq, mpfr_log)
UNARY_PEERS(sinh_small, small_inputs, quadrel_sinh, sinh, sinhq, mpfr_sinh)
UNARY_PEERS(tanh_small, small_inputs, quadrel_tanh, tanh, tanhq, mpfr_tanh)

void pow_quadrel(benchmark::State &s) {
    // pow is written out by hand because it is the only function here that reads y.
    run_quadrel(s, pow_inputs(), [](quadrel a, quadrel b) { return quadrel_pow(a, b); });
}
void pow_qd(benchmark::State &s) {
    run_qd(s, pow_inputs(), [](const dd_real &a, const dd_real &b) { return pow(a, b); });
}
void pow_float128(benchmark::State &s) {
    run_float128(s, pow_inputs(), [](__float128 a, __float128 b) { return powq(a, b); });
}
void pow_mpfr(benchmark::State &s) {
    run_mpfr(s, pow_inputs(), [](mpfr_ptr r, mpfr_srcptr a, mpfr_srcptr b) { mpfr_pow(r, a, b, MPFR_RNDN); });
}
BENCHMARK(pow_quadrel)->Name("pow/quadrel")->ComputeStatistics("min", min_of);
BENCHMARK(pow_qd)->Name("pow/qd_dd_real")->ComputeStatistics("min", min_of);
BENCHMARK(pow_float128)->Name("pow/float128")->ComputeStatistics("min", min_of);
BENCHMARK(pow_mpfr)->Name("pow/mpfr106")->ComputeStatistics("min", min_of);

}  // namespace
