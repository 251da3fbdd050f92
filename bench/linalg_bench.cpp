// The decompositions of quadrel_decompositions.h against Eigen's over
// duon::float128 (the same algorithms with Eigen's own products), on random
// matrices with entries in [-1, 1].  Times per decomposition; docs/linalg.md
// quotes them when choosing between the two per decomposition.
//
//   build/bench/linalg_bench --benchmark_min_time=0.1
#include <benchmark/benchmark.h>

#include <Eigen/Dense>
#include <random>
#include <vector>

#include "quadrel_decompositions.h"
#include "quadrel_eigen.hpp"

namespace {

using MatrixQ = Eigen::Matrix<duon::float128, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;

// Returns a row-major n x n matrix as interleaved pairs: v[2k] is the high part of entry k and
// v[2k+1] its low part. |lo| is at most 1e-17 |hi|, below half an ulp of hi (at least 2^-54 |hi|,
// about 5.6e-17 |hi|), so hi + lo rounds back to hi. Equal seeds give equal matrices, so each
// quadrel benchmark and its Eigen twin factor the same values.
std::vector<double> random_parts(size_t n, uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<double> v(2 * n * n);
    for (size_t i = 0; i < n * n; ++i) v[2 * i] = u(rng), v[2 * i + 1] = u(rng) * 1e-17 * std::fabs(v[2 * i]);
    return v;
}

// Copies the pairs from random_parts into a row-major Eigen matrix, taking entry (i, j) from p[2(i
// n + j)] and the element after it.
MatrixQ as_eigen(const std::vector<double> &p, size_t n) {
    MatrixQ a(n, n);
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j) a(i, j) = duon::float128(quadrel_from_hi_lo(p[2 * (i * n + j)], p[2 * (i * n + j) + 1]));
    return a;
}

// B B^T + n I: symmetric positive definite; B + B^T: symmetric indefinite
std::vector<double> spd(size_t n, bool definite) {
    // Both forms start from the same B (seed 7). bt is its transpose, with both parts of each
    // entry moved together.
    std::vector<double> b = random_parts(n, 7), bt(b.size()), a(b.size());
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j) bt[2 * (j * n + i)] = b[2 * (i * n + j)], bt[2 * (j * n + i) + 1] = b[2 * (i * n + j) + 1];
    if (definite) {
        quadrel_batch_matmul(b.data(), bt.data(), a.data(), n, n, n);
        for (size_t i = 0; i < n; ++i) a[2 * (i * n + i)] += (double)n;
    } else {
        quadrel_batch_add(b.data(), bt.data(), a.data(), n * n);
    }
    return a;
}

// The products under the decompositions at n x n x n: the compensated
// product (fused kernel where the processor has FMA; arg 1 forces the SSE2
// kernel, Dekker's products) against quadrel_batch_matmul; time per term
// is the time over n^3.
void BM_product_compensated(benchmark::State &state) {
    const size_t n = state.range(0);
    std::vector<double> a = random_parts(n, 1), b = random_parts(n, 2), c(2 * n * n);
    // The kernel choice is global state. It is set before the timed loop and cleared after it, so
    // later benchmarks get the default kernel.
    quadrel_batch_force_sse2(state.range(1) == 1);
    for (auto _ : state) {
        quadrel_compensated_matmul(a.data(), b.data(), c.data(), n, n, n);
        benchmark::DoNotOptimize(c.data());
    }
    quadrel_batch_force_sse2(false);
}
// The args are n and the kernel flag: {200, 0} times the default kernel and {200, 1} the SSE2 one.
BENCHMARK(BM_product_compensated)->Args({200, 0})->Args({200, 1})->Unit(benchmark::kMillisecond);

void BM_product_batch(benchmark::State &state) {
    const size_t n = state.range(0);
    std::vector<double> a = random_parts(n, 1), b = random_parts(n, 2), c(2 * n * n);
    for (auto _ : state) {
        quadrel_batch_matmul(a.data(), b.data(), c.data(), n, n, n);
        benchmark::DoNotOptimize(c.data());
    }
}
BENCHMARK(BM_product_batch)->Arg(200)->Unit(benchmark::kMillisecond);

void BM_lu_quadrel(benchmark::State &state) {
    const size_t n = state.range(0);
    std::vector<double> a = random_parts(n, 1), f;
    std::vector<int64_t> piv(n);
    for (auto _ : state) {
        // The matrix is recopied from a inside the timed loop, so every run starts from the same
        // input and the copy counts toward the time.
        f = a;
        benchmark::DoNotOptimize(quadrel_linalg_lu(f.data(), n, piv.data()));
    }
}
BENCHMARK(BM_lu_quadrel)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond);

void BM_lu_eigen(benchmark::State &state) {
    const size_t n = state.range(0);
    MatrixQ a = as_eigen(random_parts(n, 1), n);
    for (auto _ : state) {
        // The Eigen object is built from a on each iteration, and reading matrixLU() keeps the
        // result live.
        Eigen::PartialPivLU<MatrixQ> lu(a);
        benchmark::DoNotOptimize(lu.matrixLU().data());
    }
}
BENCHMARK(BM_lu_eigen)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond);

void BM_cholesky_quadrel(benchmark::State &state) {
    const size_t n = state.range(0);
    // spd(n, true) gives the positive definite form, the one a Cholesky factorisation takes.
    std::vector<double> a = spd(n, true), f;
    for (auto _ : state) {
        f = a;
        benchmark::DoNotOptimize(quadrel_linalg_cholesky(f.data(), n));
    }
}
BENCHMARK(BM_cholesky_quadrel)->Arg(200)->Unit(benchmark::kMillisecond);

void BM_cholesky_eigen(benchmark::State &state) {
    const size_t n = state.range(0);
    MatrixQ a = as_eigen(spd(n, true), n);
    for (auto _ : state) {
        Eigen::LLT<MatrixQ> llt(a);
        benchmark::DoNotOptimize(llt.matrixLLT().data());
    }
}
BENCHMARK(BM_cholesky_eigen)->Arg(200)->Unit(benchmark::kMillisecond);

void BM_qr_quadrel(benchmark::State &state) {
    const size_t n = state.range(0);
    std::vector<double> a = random_parts(n, 2), f, tau(2 * n), qt(2 * n * n);
    for (auto _ : state) {
        f = a;
        quadrel_linalg_qr(f.data(), n, n, tau.data());
        // Q^T is formed explicitly from the factored matrix and tau. This matches the dense Q that
        // the Eigen twin builds with householderQ(), so both time factorising plus forming the
        // orthogonal factor.
        quadrel_linalg_qr_form_qt(f.data(), tau.data(), n, n, qt.data(), n);
        benchmark::DoNotOptimize(qt.data());
    }
}
BENCHMARK(BM_qr_quadrel)->Arg(200)->Unit(benchmark::kMillisecond);

void BM_qr_eigen(benchmark::State &state) {
    const size_t n = state.range(0);
    MatrixQ a = as_eigen(random_parts(n, 2), n);
    for (auto _ : state) {
        Eigen::HouseholderQR<MatrixQ> qr(a);
        MatrixQ q = qr.householderQ();
        benchmark::DoNotOptimize(q.data());
    }
}
BENCHMARK(BM_qr_eigen)->Arg(200)->Unit(benchmark::kMillisecond);

// from the identity: no float64 start in C++ (quadrel.linalg starts from
// NumPy's float64 eigenbasis and needs about two sweeps)
void BM_eigh_quadrel(benchmark::State &state) {
    const size_t n = state.range(0);
    std::vector<double> a = spd(n, false), f, w(2 * n), vt(2 * n * n);
    for (auto _ : state) {
        f = a;
        // vt is reset to the identity on each iteration so every run starts from the same basis.
        // Only the high parts of the diagonal are set, and the low parts stay zero.
        std::fill(vt.begin(), vt.end(), 0.0);
        for (size_t i = 0; i < n; ++i) vt[2 * (i * n + i)] = 1;
        benchmark::DoNotOptimize(quadrel_linalg_eigh_jacobi(f.data(), n, w.data(), vt.data(), false));
    }
}
BENCHMARK(BM_eigh_quadrel)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_eigh_eigen(benchmark::State &state) {
    const size_t n = state.range(0);
    // This is the same indefinite symmetric matrix as in BM_eigh_quadrel (spd(n, false), built
    // from seed 7).
    MatrixQ a = as_eigen(spd(n, false), n);
    for (auto _ : state) {
        Eigen::SelfAdjointEigenSolver<MatrixQ> es(a);
        benchmark::DoNotOptimize(es.eigenvectors().data());
    }
}
BENCHMARK(BM_eigh_eigen)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_svd_quadrel(benchmark::State &state) {
    const size_t n = state.range(0);
    std::vector<double> a = random_parts(n, 3), f, s(2 * n), vt(2 * n * n);
    for (auto _ : state) {
        f = a;
        // The same identity reset as in BM_eigh_quadrel, applied to the n x n vt.
        std::fill(vt.begin(), vt.end(), 0.0);
        for (size_t i = 0; i < n; ++i) vt[2 * (i * n + i)] = 1;
        benchmark::DoNotOptimize(quadrel_linalg_svd_jacobi(f.data(), n, n, s.data(), vt.data(), false));
    }
}
BENCHMARK(BM_svd_quadrel)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_svd_eigen(benchmark::State &state) {
    const size_t n = state.range(0);
    MatrixQ a = as_eigen(random_parts(n, 3), n);
    for (auto _ : state) {
        // Thin U and V are requested, so Eigen computes the singular vectors as well as the
        // values.
        Eigen::BDCSVD<MatrixQ> svd(a, Eigen::ComputeThinU | Eigen::ComputeThinV);
        benchmark::DoNotOptimize(svd.singularValues().data());
    }
}
BENCHMARK(BM_svd_eigen)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace
