// Throughput of the double-double core against the QD library's dd_real,
// whose default operations are the same fast forms (sloppy add, mul, div).
// Each iteration runs one operation over 1024 independent operand pairs.
//
// The loops are kept scalar (no auto-vectorisation) on both sides, so that
// the figures compare the cost of one operation: GCC vectorises the loop over
// dd_real's branch-free sloppy addition two values per instruction, which says
// more about the loop than about the operation.  Bulk arithmetic on arrays has
// its own SIMD kernels and benchmark (arrays_bench).
#pragma GCC optimize("no-tree-vectorize")

#include <benchmark/benchmark.h>
#include <qd/dd_real.h>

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
    Inputs() : block(3 * kStride), dd_block(3 * kStride) {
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

}  // namespace

BENCHMARK(quadrel_add_)->Name("add/quadrel");
BENCHMARK(qd_add)->Name("add/qd_dd_real");
BENCHMARK(quadrel_sub_)->Name("sub/quadrel");
BENCHMARK(qd_sub)->Name("sub/qd_dd_real");
BENCHMARK(quadrel_mul_)->Name("mul/quadrel");
BENCHMARK(qd_mul)->Name("mul/qd_dd_real");
BENCHMARK(quadrel_div_)->Name("div/quadrel");
BENCHMARK(qd_div)->Name("div/qd_dd_real");
BENCHMARK(quadrel_sqrt_)->Name("sqrt/quadrel");
BENCHMARK(qd_sqrt)->Name("sqrt/qd_dd_real");
