// Sine, cosine, tangent and their inverses against their peers: the QD
// library's dd_real, GCC's __float128 (libquadmath) and MPFR at 106 bits.
// Joins math_bench (every bench/math_*.cpp is linked into it).  Each
// iteration evaluates the function on kN fixed random arguments, the same
// values for every peer (MPFR numbers are converted beforehand, so only the
// call is timed).  The counter "per_call" is the time of one evaluation.
//
// Run: build/<dir>/math_bench --benchmark_filter='sin|cos|tan|atan|asin|acos' \
//        --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#pragma GCC optimize("no-tree-vectorize")

#include <benchmark/benchmark.h>
#include <mpfr.h>
#include <qd/dd_real.h>
#include <quadmath.h>

#include <cmath>
#include <random>
#include <vector>

#include "quadrel.h"
#include "quadrel_math.h"

namespace {

constexpr int kN = 256;

// One argument set as quadrel, dd_real, __float128 and MPFR numbers of the
// same values: hi uniform in [lo, hi], or log-uniform in magnitude with a
// random sign; lo a random fraction of an ulp.
struct TrigInputs {
    std::vector<quadrel> x;
    std::vector<dd_real> dx;
    std::vector<__float128> fx;
    mpfr_t mx[kN];

    TrigInputs(double lo, double hi, bool log_scale, uint64_t seed = 9) : x(kN), dx(kN), fx(kN) {
        std::mt19937_64 gen(seed);
        std::uniform_real_distribution<double> u(0.0, 1.0);
        for (int i = 0; i < kN; ++i) {
            double h = log_scale ? std::exp(std::log(lo) + u(gen) * (std::log(hi) - std::log(lo)))
                                 : lo + u(gen) * (hi - lo);
            if (log_scale && u(gen) < 0.5) h = -h;
            double l = h * 0x1p-54 * (u(gen) - 0.5);
            double s = h + l;
            x[i] = quadrel_from_hi_lo(s, l - (s - h));
            double xh, xl;
            quadrel_extract(x[i], &xh, &xl);
            dx[i] = dd_real(xh, xl);
            fx[i] = (__float128)xh + (__float128)xl;
            mpfr_init2(mx[i], 106);
            mpfr_set_d(mx[i], xh, MPFR_RNDN);
            mpfr_add_d(mx[i], mx[i], xl, MPFR_RNDN);
        }
    }
};

// sin, cos, tan on [-10, 10]; sin on [1e17, 1e300] with random signs (the
// reduction by the digits of 2/pi); atan on
// [-10, 10] (both the direct and the reciprocal path); asin, acos on [-1, 1].
const TrigInputs &trig_inputs() { static TrigInputs in(-10.0, 10.0, false); return in; }
const TrigInputs &huge_inputs() { static TrigInputs in(1e17, 1e300, true); return in; }
// from 2^20 pi/2 to 2^53 pi/2: the exact reduction's lower range
const TrigInputs &mid_inputs() { static TrigInputs in(1.7e6, 1.4e16, true, 12); return in; }
// just below 2^20 pi/2: the reduction by the double-double pi/2
const TrigInputs &below_mid_inputs() { static TrigInputs in(1e5, 1.6e6, true, 13); return in; }
const TrigInputs &atan_inputs() { static TrigInputs in(-10.0, 10.0, false, 10); return in; }
const TrigInputs &unit_inputs() { static TrigInputs in(-1.0, 1.0, false, 11); return in; }

void per_call(benchmark::State &state) {
    state.counters["per_call"] =
        benchmark::Counter(kN, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

template <class F>
void run_quadrel(benchmark::State &state, const TrigInputs &in, F f) {
    std::vector<quadrel> out(kN);
    for (auto _ : state) {
        for (int i = 0; i < kN; ++i) out[i] = f(in.x[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    per_call(state);
}

template <class F>
void run_qd(benchmark::State &state, const TrigInputs &in, F f) {
    std::vector<dd_real> out(kN);
    for (auto _ : state) {
        for (int i = 0; i < kN; ++i) out[i] = f(in.dx[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    per_call(state);
}

template <class F>
void run_float128(benchmark::State &state, const TrigInputs &in, F f) {
    std::vector<__float128> out(kN);
    for (auto _ : state) {
        for (int i = 0; i < kN; ++i) out[i] = f(in.fx[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    per_call(state);
}

template <class F>
void run_mpfr(benchmark::State &state, const TrigInputs &in, F f) {
    mpfr_t out[kN];
    for (int i = 0; i < kN; ++i) mpfr_init2(out[i], 106);
    for (auto _ : state) {
        for (int i = 0; i < kN; ++i) f(out[i], in.mx[i]);
        benchmark::ClobberMemory();
    }
    for (int i = 0; i < kN; ++i) mpfr_clear(out[i]);
    per_call(state);
}

#define TRIG_PEERS(NAME, INPUTS, QFN, QDFN, F128FN, MPFRFN)                                                      \
    void NAME##_quadrel(benchmark::State &s) { run_quadrel(s, INPUTS(), [](quadrel a) { return QFN(a); }); }      \
    void NAME##_qd(benchmark::State &s) { run_qd(s, INPUTS(), [](const dd_real &a) { return QDFN(a); }); }        \
    void NAME##_float128(benchmark::State &s) { run_float128(s, INPUTS(), [](__float128 a) { return F128FN(a); }); } \
    void NAME##_mpfr(benchmark::State &s) {                                                                      \
        run_mpfr(s, INPUTS(), [](mpfr_ptr r, mpfr_srcptr a) { MPFRFN(r, a, MPFR_RNDN); });                       \
    }                                                                                                            \
    BENCHMARK(NAME##_quadrel)->Name(#NAME "/quadrel");                                                           \
    BENCHMARK(NAME##_qd)->Name(#NAME "/qd_dd_real");                                                             \
    BENCHMARK(NAME##_float128)->Name(#NAME "/float128");                                                         \
    BENCHMARK(NAME##_mpfr)->Name(#NAME "/mpfr106");

TRIG_PEERS(sin, trig_inputs, quadrel_sin, sin, sinq, mpfr_sin)
TRIG_PEERS(cos, trig_inputs, quadrel_cos, cos, cosq, mpfr_cos)
TRIG_PEERS(tan, trig_inputs, quadrel_tan, tan, tanq, mpfr_tan)

// Huge arguments: QD's dd_real reports an error and returns NaN there, so it
// has no row.
void sin_huge_quadrel(benchmark::State &s) { run_quadrel(s, huge_inputs(), [](quadrel a) { return quadrel_sin(a); }); }
void sin_huge_float128(benchmark::State &s) { run_float128(s, huge_inputs(), [](__float128 a) { return sinq(a); }); }
void sin_huge_mpfr(benchmark::State &s) {
    run_mpfr(s, huge_inputs(), [](mpfr_ptr r, mpfr_srcptr a) { mpfr_sin(r, a, MPFR_RNDN); });
}
BENCHMARK(sin_huge_quadrel)->Name("sin_huge/quadrel");
BENCHMARK(sin_huge_float128)->Name("sin_huge/float128");
BENCHMARK(sin_huge_mpfr)->Name("sin_huge/mpfr106");

TRIG_PEERS(sin_mid, mid_inputs, quadrel_sin, sin, sinq, mpfr_sin)
TRIG_PEERS(sin_below_mid, below_mid_inputs, quadrel_sin, sin, sinq, mpfr_sin)

// The two argument reductions alone, on the same arguments (|x| in
// [1e5, 1.6e6], where both apply): by the double-double pi/2, as below
// 2^20 pi/2, and exact with the digits of 2/pi, as above.  Their difference
// is what starting the exact reduction lower would add to each call.
quadrel reduced(_quadrel_parts r, int q) { return quadrel_from_hi_lo(r.hi, r.lo + q); }
void reduce_plain_quadrel(benchmark::State &s) {
    run_quadrel(s, below_mid_inputs(), [](quadrel a) {
        int q;
        return reduced(_quadrel_reduce_pio2(_quadrel_parts_of(a), &q), q);
    });
}
void reduce_exact_quadrel(benchmark::State &s) {
    run_quadrel(s, below_mid_inputs(), [](quadrel a) {
        int q;
        return reduced(_quadrel_reduce_pio2_huge(_quadrel_parts_of(quadrel_abs(a)), &q), q);
    });
}
BENCHMARK(reduce_plain_quadrel)->Name("reduce_pio2_plain/quadrel");
BENCHMARK(reduce_exact_quadrel)->Name("reduce_pio2_exact/quadrel");

TRIG_PEERS(atan, atan_inputs, quadrel_atan, atan, atanq, mpfr_atan)
TRIG_PEERS(asin, unit_inputs, quadrel_asin, asin, asinq, mpfr_asin)
TRIG_PEERS(acos, unit_inputs, quadrel_acos, acos, acosq, mpfr_acos)

// sine and cosine together: one kernel run against QD's sincos
void sincos_quadrel(benchmark::State &s) {
    run_quadrel(s, trig_inputs(), [](quadrel a) {
        quadrel sn, cs;
        quadrel_sincos(a, &sn, &cs);
        return quadrel_add(sn, cs);
    });
}
void sincos_qd(benchmark::State &s) {
    run_qd(s, trig_inputs(), [](const dd_real &a) {
        dd_real sn, cs;
        sincos(a, sn, cs);
        return sn + cs;
    });
}
BENCHMARK(sincos_quadrel)->Name("sincos/quadrel");
BENCHMARK(sincos_qd)->Name("sincos/qd_dd_real");

}  // namespace
