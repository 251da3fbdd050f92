// Complex arithmetic against its peers: std::complex over the QD library's
// dd_real, and GCC's complex __float128 (libgcc products and quotients,
// libquadmath's cabsq, csinq, ctanq).  Each iteration runs the operation on
// kN fixed random arguments, the same values for every peer; the counter
// "per_call" is the time of one operation.
//
// Run: build/<dir>/complex_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#pragma GCC optimize("no-tree-vectorize")

#include <benchmark/benchmark.h>
#include <qd/dd_real.h>
#include <quadmath.h>

#include <complex>
#include <random>
#include <vector>

#include "quadrel_complex.h"
#include "quadrel_complex.hpp"

namespace {

// Each benchmark iteration performs kN operations, and per_call divides them out.
constexpr int kN = 256;

using dd_complex = std::complex<dd_real>;

// Parts uniform in [-scale, scale] with random trailing parts.
struct ComplexInputs {
    // The same kN values are held in three representations: duon types, std::complex over dd_real,
    // and GCC's __complex128.
    std::vector<duon::complex128> z, w;
    std::vector<dd_complex> dz, dw;
    std::vector<__complex128> fz, fw;

    // scale bounds the leading part of each real and imaginary part; seed lets the two input sets
    // draw different values.
    explicit ComplexInputs(double scale, uint64_t seed = 11) : z(kN), w(kN), dz(kN), dw(kN), fz(kN), fw(kN) {
        std::mt19937_64 gen(seed);
        std::uniform_real_distribution<double> u(-1.0, 1.0);
        auto part = [&]() {
            double h = scale * u(gen);
            // The trailing part is below 2^-54 of the leading part, and the two-sum on the next
            // lines renormalises the pair.
            double l = h * 0x1p-54 * u(gen);
            double s = h + l;
            return quadrel_from_hi_lo(s, l - (s - h));
        };
        // Converts one pair of quadrel parts into all three peers; the __float128 parts are the
        // quad-precision sums of hi and lo.
        auto fill = [](quadrel re, quadrel im, duon::complex128 &c, dd_complex &d, __complex128 &f) {
            double rh, rl, ih, il;
            quadrel_extract(re, &rh, &rl);
            quadrel_extract(im, &ih, &il);
            c = duon::complex128(duon::float128(re), duon::float128(im));
            d = dd_complex(dd_real(rh, rl), dd_real(ih, il));
            __real__ f = (__float128)rh + (__float128)rl;
            __imag__ f = (__float128)ih + (__float128)il;
        };
        // z and w draw alternately from one generator, so they differ; each value is the same for
        // every peer.
        for (int i = 0; i < kN; ++i) {
            fill(part(), part(), z[i], dz[i], fz[i]);
            fill(part(), part(), w[i], dw[i], fw[i]);
        }
    }
};

// Parts lie in [-2, 2]; every benchmark uses this set except the wide tan pair.
const ComplexInputs &unit_inputs() {
    static const ComplexInputs in(2.0);
    return in;
}

// parts up to 30: tan and tanh past their bit-kept band
const ComplexInputs &wide_inputs() {
    // Seed 12 keeps the wide set from being a rescaled copy of the unit set's draws.
    static const ComplexInputs in(30.0, 12);
    return in;
}

// The counter holds iterations * kN; kIsRate divides it by the elapsed time, and kInvert turns
// that rate into seconds per operation. For example, 1000 iterations of 256 calls in 0.0256 s give
// 1e7 calls per second, or 100 ns per call.
void per_call(benchmark::State &state) {
    state.counters["per_call"] = benchmark::Counter(static_cast<double>(state.iterations()) * kN,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// ---- product and quotient ---------------------------------------------------------

void BM_Mul_complex128(benchmark::State &state) {
    // Calling DoNotOptimize on each result keeps each of the kN operations from being dropped,
    // since nothing is stored.
    const auto &in = unit_inputs();
    for (auto _ : state)
        for (int i = 0; i < kN; ++i) benchmark::DoNotOptimize(in.z[i] * in.w[i]);
    per_call(state);
}

void BM_Mul_QD(benchmark::State &state) {
    const auto &in = unit_inputs();
    for (auto _ : state)
        for (int i = 0; i < kN; ++i) benchmark::DoNotOptimize(in.dz[i] * in.dw[i]);
    per_call(state);
}

void BM_Mul_float128(benchmark::State &state) {
    const auto &in = unit_inputs();
    for (auto _ : state)
        for (int i = 0; i < kN; ++i) benchmark::DoNotOptimize(in.fz[i] * in.fw[i]);
    per_call(state);
}

void BM_Div_complex128(benchmark::State &state) {
    const auto &in = unit_inputs();
    for (auto _ : state)
        for (int i = 0; i < kN; ++i) benchmark::DoNotOptimize(in.z[i] / in.w[i]);
    per_call(state);
}

void BM_Div_QD(benchmark::State &state) {
    const auto &in = unit_inputs();
    for (auto _ : state)
        for (int i = 0; i < kN; ++i) benchmark::DoNotOptimize(in.dz[i] / in.dw[i]);
    per_call(state);
}

void BM_Div_float128(benchmark::State &state) {
    const auto &in = unit_inputs();
    for (auto _ : state)
        for (int i = 0; i < kN; ++i) benchmark::DoNotOptimize(in.fz[i] / in.fw[i]);
    per_call(state);
}

// ---- magnitude ----------------------------------------------------------------------

void BM_Abs_complex128(benchmark::State &state) {
    // duon::abs takes the magnitude of the complex value and is compared with std::abs over
    // dd_real and with cabsq.
    const auto &in = unit_inputs();
    for (auto _ : state)
        for (int i = 0; i < kN; ++i) benchmark::DoNotOptimize(duon::abs(in.z[i]));
    per_call(state);
}

void BM_Abs_QD(benchmark::State &state) {
    const auto &in = unit_inputs();
    for (auto _ : state)
        for (int i = 0; i < kN; ++i) benchmark::DoNotOptimize(std::abs(in.dz[i]));
    per_call(state);
}

void BM_Abs_float128(benchmark::State &state) {
    const auto &in = unit_inputs();
    for (auto _ : state)
        for (int i = 0; i < kN; ++i) benchmark::DoNotOptimize(cabsq(in.fz[i]));
    per_call(state);
}

// ---- elementary functions (QD has no complex ones) -----------------------------------

void BM_Sin_complex128(benchmark::State &state) {
    const auto &in = unit_inputs();
    for (auto _ : state)
        for (int i = 0; i < kN; ++i) benchmark::DoNotOptimize(duon::sin(in.z[i]));
    per_call(state);
}

void BM_Sin_float128(benchmark::State &state) {
    const auto &in = unit_inputs();
    for (auto _ : state)
        for (int i = 0; i < kN; ++i) benchmark::DoNotOptimize(csinq(in.fz[i]));
    per_call(state);
}

// Tan on the unit set, paired with the TanWide benchmarks to show the cost on larger parts.
void BM_Tan_complex128(benchmark::State &state) {
    const auto &in = unit_inputs();
    for (auto _ : state)
        for (int i = 0; i < kN; ++i) benchmark::DoNotOptimize(duon::tan(in.z[i]));
    per_call(state);
}

void BM_Tan_float128(benchmark::State &state) {
    const auto &in = unit_inputs();
    for (auto _ : state)
        for (int i = 0; i < kN; ++i) benchmark::DoNotOptimize(ctanq(in.fz[i]));
    per_call(state);
}

// Same operation as BM_Tan_complex128, run on the wide set with parts up to 30.
void BM_TanWide_complex128(benchmark::State &state) {
    const auto &in = wide_inputs();
    for (auto _ : state)
        for (int i = 0; i < kN; ++i) benchmark::DoNotOptimize(duon::tan(in.z[i]));
    per_call(state);
}

void BM_TanWide_float128(benchmark::State &state) {
    const auto &in = wide_inputs();
    for (auto _ : state)
        for (int i = 0; i < kN; ++i) benchmark::DoNotOptimize(ctanq(in.fz[i]));
    per_call(state);
}

}  // namespace

// The registration order puts the peers of each operation next to one another.
BENCHMARK(BM_Mul_complex128);
BENCHMARK(BM_Mul_QD);
BENCHMARK(BM_Mul_float128);
BENCHMARK(BM_Div_complex128);
BENCHMARK(BM_Div_QD);
BENCHMARK(BM_Div_float128);
BENCHMARK(BM_Abs_complex128);
BENCHMARK(BM_Abs_QD);
BENCHMARK(BM_Abs_float128);
BENCHMARK(BM_Sin_complex128);
BENCHMARK(BM_Sin_float128);
BENCHMARK(BM_Tan_complex128);
BENCHMARK(BM_Tan_float128);
BENCHMARK(BM_TanWide_complex128);
BENCHMARK(BM_TanWide_float128);
