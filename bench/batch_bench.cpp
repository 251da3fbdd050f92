// The batch functions of quadrel_batch.h against a loop over the scalar
// quadrel function and a loop over QD's dd_real, N = 10^5 values (in cache),
// and the 300 x 300 matrix product.  Each batch function runs at the width
// chosen at load time ("batch") and forced to SSE2 ("batch_sse2").  Values
// per second are in the items_per_second column (for matmul: multiply-adds).
//
//   build/bench/batch_bench --benchmark_min_time=0.2
#include <benchmark/benchmark.h>
#include <qd/dd_real.h>

#include <random>
#include <vector>

#include "quadrel_batch.h"

namespace {

// Every array holds 2 * kN doubles (hi/lo pairs), which is 1,600,000 bytes.
constexpr size_t kN = 100000;

// Arguments with leading parts uniform in [lo, hi] (or log-uniform for
// lo > 0 when log_scale) and trailing parts random within half an ulp.
std::vector<double> values(double lo, double hi, bool log_scale, uint64_t seed, size_t n = kN) {
    // The seed is fixed, and the batch, scalar and dd_real benchmarks of one operation pass the
    // same seed, so they see identical arguments.
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<double> v(2 * n);
    for (size_t i = 0; i < n; ++i) {
        // Log-uniform draws need lo > 0, because the log of a bound that is zero or negative is
        // -inf or NaN; for example, lo = 1e-3, hi = 1e3 and u = 0.5 give exp(0) = 1.
        double h = log_scale ? std::exp(std::log(lo) + u(rng) * (std::log(hi) - std::log(lo))) : lo + u(rng) * (hi - lo);
        // (u - 0.5) lies in [-0.5, 0.5), so |l| <= 1.1e-16 * |h|, which is about half an ulp of h.
        double l = (u(rng) - 0.5) * 2.2e-16 * std::fabs(h);
        // s and l - (s - h) hold the sum h + l as a normalised pair (a fast two-sum, valid because
        // |l| <= |h|), so the stored leading part is the rounded value and the trailing part is
        // its error.
        double s = h + l;
        v[2 * i] = s;
        v[2 * i + 1] = l - (s - h);
    }
    return v;
}

// Input range for a unary function: lo and hi bound the leading parts, and log_scale chooses
// log-uniform over uniform draws.
struct Args {
    double lo, hi;
    bool log_scale;
};

const Args kBinaryArgs = {0.5, 2.0, false};

// kBatch keeps the width chosen at load time; kBatchSse2 forces the SSE2 path.
enum Mode { kBatch, kBatchSse2 };

// The forced-SSE2 setting is global, so every batch benchmark sets it before its loop and clears
// it afterwards.
void set_mode(Mode mode) { quadrel_batch_force_sse2(mode == kBatchSse2); }

// Seeds 1 and 2 make a and b differ; the batch function gets the two pair arrays and the count kN,
// and it writes kN pairs to out.
template <void (*batch)(const double *, const double *, double *, size_t)>
void BM_batch_binary(benchmark::State &state, Mode mode) {
    std::vector<double> a = values(0.5, 2.0, false, 1), b = values(0.5, 2.0, false, 2), out(2 * kN);
    set_mode(mode);
    for (auto _ : state) {
        batch(a.data(), b.data(), out.data(), kN);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    // Restores the load-time width so that the next registered benchmark does not inherit forced
    // SSE2.
    quadrel_batch_force_sse2(false);
    state.SetItemsProcessed(state.iterations() * kN);
}

// Each value is packed into a quadrel, combined and extracted again, so the per-value conversion
// is timed along with the operation.
template <quadrel (*op)(quadrel, quadrel)> void BM_scalar_binary(benchmark::State &state) {
    std::vector<double> a = values(0.5, 2.0, false, 1), b = values(0.5, 2.0, false, 2), out(2 * kN);
    for (auto _ : state) {
        for (size_t i = 0; i < kN; ++i)
            quadrel_extract(op(quadrel_from_hi_lo(a[2 * i], a[2 * i + 1]), quadrel_from_hi_lo(b[2 * i], b[2 * i + 1])),
                            &out[2 * i], &out[2 * i + 1]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kN);
}

// The dd_real peer builds each operand directly from its two doubles and stores both parts of the
// result.
template <class Op> void BM_dd_binary(benchmark::State &state) {
    std::vector<double> a = values(0.5, 2.0, false, 1), b = values(0.5, 2.0, false, 2), out(2 * kN);
    Op op;
    for (auto _ : state) {
        for (size_t i = 0; i < kN; ++i) {
            dd_real z = op(dd_real(a[2 * i], a[2 * i + 1]), dd_real(b[2 * i], b[2 * i + 1]));
            out[2 * i] = z.x[0];
            out[2 * i + 1] = z.x[1];
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kN);
}

struct DdAdd { dd_real operator()(const dd_real &x, const dd_real &y) const { return x + y; } };
struct DdSub { dd_real operator()(const dd_real &x, const dd_real &y) const { return x - y; } };
struct DdMul { dd_real operator()(const dd_real &x, const dd_real &y) const { return x * y; } };
struct DdDiv { dd_real operator()(const dd_real &x, const dd_real &y) const { return x / y; } };

// Every unary function uses seed 3; args sets the range, so each function is timed on the range it
// is registered with.
template <void (*batch)(const double *, double *, size_t)>
void BM_batch_unary(benchmark::State &state, Args args, Mode mode) {
    std::vector<double> x = values(args.lo, args.hi, args.log_scale, 3), out(2 * kN);
    set_mode(mode);
    for (auto _ : state) {
        batch(x.data(), out.data(), kN);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    quadrel_batch_force_sse2(false);
    state.SetItemsProcessed(state.iterations() * kN);
}

template <quadrel (*f)(quadrel)> void BM_scalar_unary(benchmark::State &state, Args args) {
    std::vector<double> x = values(args.lo, args.hi, args.log_scale, 3), out(2 * kN);
    for (auto _ : state) {
        for (size_t i = 0; i < kN; ++i)
            quadrel_extract(f(quadrel_from_hi_lo(x[2 * i], x[2 * i + 1])), &out[2 * i], &out[2 * i + 1]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kN);
}

// f must take a const dd_real &, and the wrappers below provide functions of that form.
template <dd_real (*f)(const dd_real &)> void BM_dd_unary(benchmark::State &state, Args args) {
    std::vector<double> x = values(args.lo, args.hi, args.log_scale, 3), out(2 * kN);
    for (auto _ : state) {
        for (size_t i = 0; i < kN; ++i) {
            dd_real z = f(dd_real(x[2 * i], x[2 * i + 1]));
            out[2 * i] = z.x[0];
            out[2 * i + 1] = z.x[1];
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kN);
}

// There is one plain function per QD function, each with the signature that the template parameter
// of BM_dd_unary expects.
dd_real dd_sqrt(const dd_real &x) { return sqrt(x); }
dd_real dd_exp(const dd_real &x) { return exp(x); }
dd_real dd_log(const dd_real &x) { return log(x); }
dd_real dd_sin(const dd_real &x) { return sin(x); }
dd_real dd_cos(const dd_real &x) { return cos(x); }
dd_real dd_tan(const dd_real &x) { return tan(x); }
dd_real dd_atan(const dd_real &x) { return atan(x); }

// The values lie in [-1, 1], so terms of both signs partly cancel in the sum; nothing is stored,
// so only the returned value is kept live.
void BM_batch_sum(benchmark::State &state, Mode mode) {
    std::vector<double> x = values(-1.0, 1.0, false, 4);
    set_mode(mode);
    for (auto _ : state) benchmark::DoNotOptimize(quadrel_batch_sum(x.data(), kN));
    quadrel_batch_force_sse2(false);
    state.SetItemsProcessed(state.iterations() * kN);
}

void BM_scalar_sum(benchmark::State &state) {
    std::vector<double> x = values(-1.0, 1.0, false, 4);
    for (auto _ : state) {
        // The sum restarts from zero in each iteration, and each addition depends on the one
        // before, so the loop is a serial chain of kN additions.
        quadrel s = quadrel_from_double(0.0);
        for (size_t i = 0; i < kN; ++i) s = quadrel_add(s, quadrel_from_hi_lo(x[2 * i], x[2 * i + 1]));
        benchmark::DoNotOptimize(s);
    }
    state.SetItemsProcessed(state.iterations() * kN);
}

void BM_dd_sum(benchmark::State &state) {
    std::vector<double> x = values(-1.0, 1.0, false, 4);
    for (auto _ : state) {
        dd_real s = 0.0;
        for (size_t i = 0; i < kN; ++i) s += dd_real(x[2 * i], x[2 * i + 1]);
        benchmark::DoNotOptimize(s);
    }
    state.SetItemsProcessed(state.iterations() * kN);
}

// Uses seeds 5 and 6; no dd_real peer is registered for the dot product.
void BM_batch_dot(benchmark::State &state, Mode mode) {
    std::vector<double> a = values(-1.0, 1.0, false, 5), b = values(-1.0, 1.0, false, 6);
    set_mode(mode);
    for (auto _ : state) benchmark::DoNotOptimize(quadrel_batch_dot(a.data(), b.data(), kN));
    quadrel_batch_force_sse2(false);
    state.SetItemsProcessed(state.iterations() * kN);
}

void BM_scalar_dot(benchmark::State &state) {
    std::vector<double> a = values(-1.0, 1.0, false, 5), b = values(-1.0, 1.0, false, 6);
    for (auto _ : state) {
        quadrel s = quadrel_from_double(0.0);
        for (size_t i = 0; i < kN; ++i)
            s = quadrel_add(s, quadrel_mul(quadrel_from_hi_lo(a[2 * i], a[2 * i + 1]),
                                           quadrel_from_hi_lo(b[2 * i], b[2 * i + 1])));
        benchmark::DoNotOptimize(s);
    }
    state.SetItemsProcessed(state.iterations() * kN);
}

// Matrices are kDim x kDim pairs, 90,000 values each; one product is 300^3 = 27,000,000
// multiply-adds.
constexpr size_t kDim = 300;

void BM_batch_matmul(benchmark::State &state, Mode mode) {
    std::vector<double> a = values(-1.0, 1.0, false, 7, kDim * kDim), b = values(-1.0, 1.0, false, 8, kDim * kDim);
    std::vector<double> c(2 * kDim * kDim);
    set_mode(mode);
    for (auto _ : state) {
        // The matrices are square, so all three dimension arguments are kDim.
        quadrel_batch_matmul(a.data(), b.data(), c.data(), kDim, kDim, kDim);
        benchmark::DoNotOptimize(c.data());
        benchmark::ClobberMemory();
    }
    quadrel_batch_force_sse2(false);
    // Items are multiply-adds: iterations * 27,000,000.
    state.SetItemsProcessed(state.iterations() * kDim * kDim * kDim);
}

void BM_scalar_matmul(benchmark::State &state) {
    std::vector<double> a = values(-1.0, 1.0, false, 7, kDim * kDim), b = values(-1.0, 1.0, false, 8, kDim * kDim);
    std::vector<double> c(2 * kDim * kDim);
    // c accumulates over p, so each iteration begins by clearing it.
    for (auto _ : state) {
        // i, p, j order: b and c read along their rows
        for (size_t e = 0; e < 2 * kDim * kDim; ++e) c[e] = 0.0;
        // Element (i, j) of a row-major matrix sits at 2 * (i * kDim + j) and 2 * (i * kDim + j) +
        // 1.
        for (size_t i = 0; i < kDim; ++i)
            for (size_t p = 0; p < kDim; ++p) {
                // a(i, p) is loaded once and reused across the whole j loop.
                quadrel x = quadrel_from_hi_lo(a[2 * (i * kDim + p)], a[2 * (i * kDim + p) + 1]);
                for (size_t j = 0; j < kDim; ++j) {
                    double *cij = &c[2 * (i * kDim + j)];
                    quadrel y = quadrel_from_hi_lo(b[2 * (p * kDim + j)], b[2 * (p * kDim + j) + 1]);
                    // Each multiply-add reads c(i, j) from its two doubles and writes it back, so
                    // the running sum passes through memory on every step.
                    quadrel_extract(quadrel_add(quadrel_from_hi_lo(cij[0], cij[1]), quadrel_mul(x, y)), &cij[0],
                                    &cij[1]);
                }
            }
        benchmark::DoNotOptimize(c.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kDim * kDim * kDim);
}

// Registered at load time, as BENCHMARK() does, with the arguments each needs.
int register_benchmarks() {
    using benchmark::RegisterBenchmark;
// Adjacent string literals join, so name "/batch" becomes, for example, "add/batch"; each use
// registers the four variants of one operation.
#define BINARY(name, batch, scalar, dd)                                               \
    RegisterBenchmark(name "/batch", BM_batch_binary<batch>, kBatch);                 \
    RegisterBenchmark(name "/batch_sse2", BM_batch_binary<batch>, kBatchSse2);        \
    RegisterBenchmark(name "/scalar_loop", BM_scalar_binary<scalar>);                 \
    RegisterBenchmark(name "/dd_real_loop", BM_dd_binary<dd>);
// Registers the same four variants and passes args on as the argument range of each one.
#define UNARY(name, batch, scalar, dd, args)                                          \
    RegisterBenchmark(name "/batch", BM_batch_unary<batch>, args, kBatch);            \
    RegisterBenchmark(name "/batch_sse2", BM_batch_unary<batch>, args, kBatchSse2);   \
    RegisterBenchmark(name "/scalar_loop", BM_scalar_unary<scalar>, args);            \
    RegisterBenchmark(name "/dd_real_loop", BM_dd_unary<dd>, args);
    // The Args braces at the UNARY call sites are wrapped in parentheses because their commas
    // would otherwise split the macro arguments.
    BINARY("add", quadrel_batch_add, quadrel_add, DdAdd)
    BINARY("sub", quadrel_batch_sub, quadrel_sub, DdSub)
    BINARY("mul", quadrel_batch_mul, quadrel_mul, DdMul)
    BINARY("div", quadrel_batch_div, quadrel_div, DdDiv)
    UNARY("sqrt", quadrel_batch_sqrt, quadrel_sqrt, dd_sqrt, (Args{1e-3, 1e3, true}))
    UNARY("exp", quadrel_batch_exp, quadrel_exp, dd_exp, (Args{-50.0, 50.0, false}))
    UNARY("log", quadrel_batch_log, quadrel_log, dd_log, (Args{1e-5, 1e5, true}))
    UNARY("sin", quadrel_batch_sin, quadrel_sin, dd_sin, (Args{-10.0, 10.0, false}))
    UNARY("cos", quadrel_batch_cos, quadrel_cos, dd_cos, (Args{-10.0, 10.0, false}))
    UNARY("tan", quadrel_batch_tan, quadrel_tan, dd_tan, (Args{-10.0, 10.0, false}))
    UNARY("atan", quadrel_batch_atan, quadrel_atan, dd_atan, (Args{-10.0, 10.0, false}))
#undef BINARY
#undef UNARY
    RegisterBenchmark("sum/batch", BM_batch_sum, kBatch);
    RegisterBenchmark("sum/batch_sse2", BM_batch_sum, kBatchSse2);
    RegisterBenchmark("sum/scalar_loop", BM_scalar_sum);
    RegisterBenchmark("sum/dd_real_loop", BM_dd_sum);
    // The dot product has only batch and scalar variants.
    RegisterBenchmark("dot/batch", BM_batch_dot, kBatch);
    RegisterBenchmark("dot/batch_sse2", BM_batch_dot, kBatchSse2);
    RegisterBenchmark("dot/scalar_loop", BM_scalar_dot);
    RegisterBenchmark("matmul300/batch", BM_batch_matmul, kBatch);
    RegisterBenchmark("matmul300/batch_sse2", BM_batch_matmul, kBatchSse2);
    RegisterBenchmark("matmul300/scalar_loop", BM_scalar_matmul);
    return 0;
}

// Initialising this namespace-scope constant calls register_benchmarks during static
// initialisation, before main; the value itself is never read.
const int registered = register_benchmarks();

}  // namespace
