// The row kernels behind add_arrays, sub_arrays, mul_arrays and div_arrays,
// in cache (N = 1000 rows), against a loop over QD's dd_real and a loop that
// calls the scalar quadrel operation row by row.  Rows per second are in the
// items_per_second column; the time per row is its inverse.
#include <benchmark/benchmark.h>
#include <qd/dd_real.h>

#include <random>
#include <vector>

#include "../python/quadrel_arrays.h"

namespace {

// Each row is one hi/lo pair of doubles, so every array holds 2 * kRows doubles: 16,000 bytes
// each, 48,000 bytes for the three.
constexpr size_t kRows = 1000;

// Operands are stored as interleaved pairs, with row i at [2i] (leading part) and [2i + 1]
// (trailing part). The fixed seed gives every benchmark the same rows, and out is written only by
// the timed loops.
struct Rows {
    std::vector<double> a, b, out;
    Rows() : a(2 * kRows), b(2 * kRows), out(2 * kRows) {
        std::mt19937_64 rng(42);
        std::uniform_real_distribution<double> u(0.5, 2.0);
        for (size_t i = 0; i < kRows; ++i) {
            // A quotient of two values in [0.5, 2] lies in [0.25, 4] and is rarely exact, so the
            // trailing part is generally nonzero; y is never zero, so the division rows stay
            // finite.
            dd_real x = dd_real(u(rng)) / dd_real(u(rng));
            dd_real y = dd_real(u(rng)) / dd_real(u(rng));
            a[2 * i] = x.x[0], a[2 * i + 1] = x.x[1];
            b[2 * i] = y.x[0], b[2 * i + 1] = y.x[1];
        }
    }
};

// There is one instantiation per row kernel; the kernel takes a, b, out and the row count, and all
// kRows rows are timed in each iteration.
template <void (*kernel)(const double *, const double *, double *, size_t)>
void BM_quadrel_rows(benchmark::State &state) {
    Rows r;
    for (auto _ : state) {
        kernel(r.a.data(), r.b.data(), r.out.data(), kRows);
        // Both calls keep the compiler from discarding the stores to out as unread.
        benchmark::DoNotOptimize(r.out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

// Unlike the row kernel, this loop rebuilds each row into a quadrel with quadrel_from_hi_lo and
// splits it back with quadrel_extract, so the figure includes that conversion.
template <quadrel (*op)(quadrel, quadrel)>
void BM_quadrel_scalar_loop(benchmark::State &state) {
    Rows r;
    for (auto _ : state) {
        for (size_t i = 0; i < kRows; ++i) {
            quadrel x = quadrel_from_hi_lo(r.a[2 * i], r.a[2 * i + 1]);
            quadrel y = quadrel_from_hi_lo(r.b[2 * i], r.b[2 * i + 1]);
            quadrel_extract(op(x, y), &r.out[2 * i], &r.out[2 * i + 1]);
        }
        benchmark::DoNotOptimize(r.out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

// Op is a stateless functor type, default-constructed once outside the timed loop.
template <class Op>
void BM_dd_real_loop(benchmark::State &state) {
    Rows r;
    Op op;
    for (auto _ : state) {
        for (size_t i = 0; i < kRows; ++i) {
            dd_real x(r.a[2 * i], r.a[2 * i + 1]);
            dd_real y(r.b[2 * i], r.b[2 * i + 1]);
            dd_real z = op(x, y);
            r.out[2 * i] = z.x[0];
            r.out[2 * i + 1] = z.x[1];
        }
        benchmark::DoNotOptimize(r.out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

// These functor types wrap the dd_real operators so that they can be passed as the Op template
// argument.
struct DdAdd { dd_real operator()(const dd_real &x, const dd_real &y) const { return x + y; } };
struct DdSub { dd_real operator()(const dd_real &x, const dd_real &y) const { return x - y; } };
struct DdMul { dd_real operator()(const dd_real &x, const dd_real &y) const { return x * y; } };
struct DdDiv { dd_real operator()(const dd_real &x, const dd_real &y) const { return x / y; } };

}  // namespace

// Names read op/variant, so the three peers of each operation sit together in the output.
BENCHMARK(BM_quadrel_rows<quadrel_add_rows>)->Name("add/quadrel_rows");
BENCHMARK(BM_quadrel_scalar_loop<quadrel_add>)->Name("add/quadrel_scalar_loop");
BENCHMARK(BM_dd_real_loop<DdAdd>)->Name("add/dd_real_loop");
BENCHMARK(BM_quadrel_rows<quadrel_sub_rows>)->Name("sub/quadrel_rows");
BENCHMARK(BM_quadrel_scalar_loop<quadrel_sub>)->Name("sub/quadrel_scalar_loop");
BENCHMARK(BM_dd_real_loop<DdSub>)->Name("sub/dd_real_loop");
BENCHMARK(BM_quadrel_rows<quadrel_mul_rows>)->Name("mul/quadrel_rows");
BENCHMARK(BM_quadrel_scalar_loop<quadrel_mul>)->Name("mul/quadrel_scalar_loop");
BENCHMARK(BM_dd_real_loop<DdMul>)->Name("mul/dd_real_loop");
BENCHMARK(BM_quadrel_rows<quadrel_div_rows>)->Name("div/quadrel_rows");
BENCHMARK(BM_quadrel_scalar_loop<quadrel_div>)->Name("div/quadrel_scalar_loop");
BENCHMARK(BM_dd_real_loop<DdDiv>)->Name("div/dd_real_loop");
