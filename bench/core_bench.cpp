// Throughput of the double-double core against the QD library's dd_real,
// whose default operations are the same fast forms (sloppy add, mul, div),
// GCC's __float128 (libquadmath) and MPFR at 106 bits.  Each iteration runs
// one operation over 1024 independent operand pairs.
//
// The loops are kept scalar (no auto-vectorisation) on both sides, so that
// the figures compare the cost of one operation: GCC vectorises the loop over
// dd_real's branch-free sloppy addition two values per instruction, which says
// more about the loop than about the operation.  Bulk arithmetic on arrays has
// its own SIMD kernels and benchmark (arrays_bench).
#pragma GCC optimize("no-tree-vectorize")

#include <benchmark/benchmark.h>
#include <mpfr.h>
#include <qd/dd_real.h>
#include <quadmath.h>

#include <random>
#include <vector>

#include "quadrel.h"

namespace {

constexpr int kN = 1024;

// Operands and results live in one block each, 1 KiB apart modulo the 4 KiB
// page, so that stores to the results never falsely alias loads of the
// operands (which otherwise happens or not at the whim of the allocator).
constexpr int kStride = kN + 64;

struct Inputs {
    std::vector<quadrel> block;
    std::vector<dd_real> dd_block;
    quadrel *a, *b, *out;
    dd_real *da, *db, *dout;
    std::vector<__float128> fa, fb, fout;
    Inputs() : block(3 * kStride), dd_block(3 * kStride), fa(kN), fb(kN), fout(kN) {
        a = block.data(), b = a + kStride, out = b + kStride;
        da = dd_block.data(), db = da + kStride, dout = db + kStride;
        std::mt19937_64 gen(7);
        std::uniform_real_distribution<double> u(0.5, 2.0);
        for (int i = 0; i < kN; ++i) {
            double ah = u(gen), bh = u(gen), al = ah * 1e-17 * u(gen), bl = bh * 1e-17 * u(gen);
            a[i] = quadrel_from_hi_lo(ah, al);
            b[i] = quadrel_from_hi_lo(bh, bl);
            da[i] = dd_real(ah, al);
            db[i] = dd_real(bh, bl);
            fa[i] = (__float128)ah + al;
            fb[i] = (__float128)bh + bl;
        }
    }
};

Inputs &inputs() {
    static Inputs in;
    return in;
}

template <class Op>
void run_quadrel(benchmark::State &state, Op op) {
    Inputs &in = inputs();
    quadrel *out = in.out;
    for (auto _ : state) {
        for (int i = 0; i < kN; ++i) out[i] = op(in.a[i], in.b[i]);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kN);
}

template <class Op>
void run_qd(benchmark::State &state, Op op) {
    Inputs &in = inputs();
    dd_real *out = in.dout;
    for (auto _ : state) {
        for (int i = 0; i < kN; ++i) out[i] = op(in.da[i], in.db[i]);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kN);
}

template <class Op>
void run_float128(benchmark::State &state, Op op) {
    Inputs &in = inputs();
    for (auto _ : state) {
        for (int i = 0; i < kN; ++i) in.fout[i] = op(in.fa[i], in.fb[i]);
        benchmark::DoNotOptimize(in.fout.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kN);
}

// MPFR at 106 bits, the operands converted once; the results reuse their
// storage, so no allocation is timed.
enum MpfrOp { kMpfrAdd, kMpfrSub, kMpfrMul, kMpfrDiv, kMpfrSqrt };

void run_mpfr(benchmark::State &state, MpfrOp op) {
    Inputs &in = inputs();
    std::vector<mpfr_t> a(kN), b(kN), out(kN);
    for (int i = 0; i < kN; ++i) {
        mpfr_inits2(106, a[i], b[i], out[i], (mpfr_ptr)0);
        double ah = in.a[i][0], al = in.a[i][1], bh = in.b[i][0], bl = in.b[i][1];
        mpfr_set_d(a[i], ah, MPFR_RNDN);
        mpfr_add_d(a[i], a[i], al, MPFR_RNDN);
        mpfr_set_d(b[i], bh, MPFR_RNDN);
        mpfr_add_d(b[i], b[i], bl, MPFR_RNDN);
    }
    for (auto _ : state) {
        for (int i = 0; i < kN; ++i) {
            switch (op) {
                case kMpfrAdd: mpfr_add(out[i], a[i], b[i], MPFR_RNDN); break;
                case kMpfrSub: mpfr_sub(out[i], a[i], b[i], MPFR_RNDN); break;
                case kMpfrMul: mpfr_mul(out[i], a[i], b[i], MPFR_RNDN); break;
                case kMpfrDiv: mpfr_div(out[i], a[i], b[i], MPFR_RNDN); break;
                case kMpfrSqrt: mpfr_sqrt(out[i], a[i], MPFR_RNDN); break;
            }
        }
        benchmark::ClobberMemory();
    }
    for (int i = 0; i < kN; ++i) mpfr_clears(a[i], b[i], out[i], (mpfr_ptr)0);
    state.SetItemsProcessed(state.iterations() * kN);
}

void quadrel_add_(benchmark::State &s) { run_quadrel(s, [](quadrel a, quadrel b) { return quadrel_add(a, b); }); }
void quadrel_sub_(benchmark::State &s) { run_quadrel(s, [](quadrel a, quadrel b) { return quadrel_sub(a, b); }); }
void quadrel_mul_(benchmark::State &s) { run_quadrel(s, [](quadrel a, quadrel b) { return quadrel_mul(a, b); }); }
void quadrel_div_(benchmark::State &s) { run_quadrel(s, [](quadrel a, quadrel b) { return quadrel_div(a, b); }); }
void quadrel_sqrt_(benchmark::State &s) { run_quadrel(s, [](quadrel a, quadrel) { return quadrel_sqrt(a); }); }
void qd_add(benchmark::State &s) { run_qd(s, [](const dd_real &a, const dd_real &b) { return a + b; }); }
void qd_sub(benchmark::State &s) { run_qd(s, [](const dd_real &a, const dd_real &b) { return a - b; }); }
void qd_mul(benchmark::State &s) { run_qd(s, [](const dd_real &a, const dd_real &b) { return a * b; }); }
void qd_div(benchmark::State &s) { run_qd(s, [](const dd_real &a, const dd_real &b) { return a / b; }); }
void qd_sqrt(benchmark::State &s) { run_qd(s, [](const dd_real &a, const dd_real &) { return sqrt(a); }); }
void f128_add(benchmark::State &s) { run_float128(s, [](__float128 a, __float128 b) { return a + b; }); }
void f128_sub(benchmark::State &s) { run_float128(s, [](__float128 a, __float128 b) { return a - b; }); }
void f128_mul(benchmark::State &s) { run_float128(s, [](__float128 a, __float128 b) { return a * b; }); }
void f128_div(benchmark::State &s) { run_float128(s, [](__float128 a, __float128 b) { return a / b; }); }
void f128_sqrt(benchmark::State &s) { run_float128(s, [](__float128 a, __float128) { return sqrtq(a); }); }
void mpfr_add_(benchmark::State &s) { run_mpfr(s, kMpfrAdd); }
void mpfr_sub_(benchmark::State &s) { run_mpfr(s, kMpfrSub); }
void mpfr_mul_(benchmark::State &s) { run_mpfr(s, kMpfrMul); }
void mpfr_div_(benchmark::State &s) { run_mpfr(s, kMpfrDiv); }
void mpfr_sqrt_(benchmark::State &s) { run_mpfr(s, kMpfrSqrt); }

}  // namespace

BENCHMARK(quadrel_add_)->Name("add/quadrel");
BENCHMARK(qd_add)->Name("add/qd_dd_real");
BENCHMARK(f128_add)->Name("add/float128");
BENCHMARK(mpfr_add_)->Name("add/mpfr106");
BENCHMARK(quadrel_sub_)->Name("sub/quadrel");
BENCHMARK(qd_sub)->Name("sub/qd_dd_real");
BENCHMARK(f128_sub)->Name("sub/float128");
BENCHMARK(mpfr_sub_)->Name("sub/mpfr106");
BENCHMARK(quadrel_mul_)->Name("mul/quadrel");
BENCHMARK(qd_mul)->Name("mul/qd_dd_real");
BENCHMARK(f128_mul)->Name("mul/float128");
BENCHMARK(mpfr_mul_)->Name("mul/mpfr106");
BENCHMARK(quadrel_div_)->Name("div/quadrel");
BENCHMARK(qd_div)->Name("div/qd_dd_real");
BENCHMARK(f128_div)->Name("div/float128");
BENCHMARK(mpfr_div_)->Name("div/mpfr106");
BENCHMARK(quadrel_sqrt_)->Name("sqrt/quadrel");
BENCHMARK(qd_sqrt)->Name("sqrt/qd_dd_real");
BENCHMARK(f128_sqrt)->Name("sqrt/float128");
BENCHMARK(mpfr_sqrt_)->Name("sqrt/mpfr106");
