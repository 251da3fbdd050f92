// Concurrency: the function layer reads only its arguments and read-only
// tables, so several threads calling it at once on shared inputs must get
// exactly the bits that one thread gets.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "mpfr_ref.h"
#include "quadrel.h"
#include "quadrel_complex.h"
#include "quadrel_complex.hpp"
#include "quadrel_io.h"
#include "quadrel_math.h"
#include "quadrel_utils.h"

using qtest::bits;
using qtest::hi_of;
using qtest::lo_of;

namespace {

// Inputs are kept as plain pairs: a vector of __m128d drops its alignment
// attribute.
struct Pair {
    double hi, lo;
    quadrel value() const { return quadrel_from_hi_lo(hi, lo); }
};

struct Bits2 {
    uint64_t hi, lo;
    bool operator==(const Bits2 &o) const { return hi == o.hi && lo == o.lo; }
};

Bits2 bits2(quadrel x) { return {bits(hi_of(x)), bits(lo_of(x))}; }

// Every operation maps a pair of inputs to one value; unary ones ignore b.
typedef quadrel (*Op)(quadrel a, quadrel b);

quadrel cplx_part(const quadrel_complex &z, int part) { return part ? z.imag : z.real; }

quadrel_complex cplx(quadrel re, quadrel im) {
    quadrel_complex z;
    z.real = re;
    z.imag = im;
    return z;
}

// Text round trip at 34 digits, folded into one value with the text's length
// so that a corrupted text changes the result.
quadrel text_round_trip(quadrel a, quadrel) {
    char buf[128];
    quadrel_to_string_prec(buf, sizeof buf, a, 34);
    quadrel back = quadrel_from_string(buf);
    return quadrel_add(back, quadrel_from_double((double)std::strlen(buf)));
}

quadrel bytes_round_trip(quadrel a, quadrel) {
    uint8_t img[16];
    quadrel_to_bytes(img, a);
    return quadrel_from_bytes(img);
}

quadrel complex_sin_real(quadrel a, quadrel b) {
    const duon::complex128 z{duon::float128(a), duon::float128(b)};
    return duon::sin(z).real().data;
}

const Op kOps[] = {
    [](quadrel a, quadrel b) { return quadrel_add(a, b); },
    [](quadrel a, quadrel b) { return quadrel_sub(a, b); },
    [](quadrel a, quadrel b) { return quadrel_mul(a, b); },
    [](quadrel a, quadrel b) { return quadrel_div(a, b); },
    [](quadrel a, quadrel) { return quadrel_sqrt(a); },
    [](quadrel a, quadrel b) { return quadrel_from_double((double)quadrel_cmp(a, b)); },
    [](quadrel a, quadrel) { return quadrel_exp(a); },
    [](quadrel a, quadrel) { return quadrel_log(a); },
    [](quadrel a, quadrel b) { return quadrel_pow(a, b); },
    [](quadrel a, quadrel) { return quadrel_sinh(a); },
    [](quadrel a, quadrel) { return quadrel_cosh(a); },
    [](quadrel a, quadrel) { return quadrel_tanh(a); },
    [](quadrel a, quadrel) { return quadrel_floor(a); },
    [](quadrel a, quadrel) { return quadrel_round(a); },
    [](quadrel a, quadrel b) { return quadrel_fmod(a, b); },
    [](quadrel a, quadrel) { return quadrel_sin(a); },
    [](quadrel a, quadrel) { return quadrel_cos(a); },
    [](quadrel a, quadrel) { return quadrel_tan(a); },
    [](quadrel a, quadrel) { return quadrel_atan(a); },
    [](quadrel a, quadrel b) { return quadrel_atan2(a, b); },
    [](quadrel a, quadrel) { return quadrel_asin(a); },
    [](quadrel a, quadrel) { return quadrel_acos(a); },
    [](quadrel a, quadrel b) { return cplx_part(quadrel_complex_mul(cplx(a, b), cplx(b, a)), 0); },
    [](quadrel a, quadrel b) { return cplx_part(quadrel_complex_div(cplx(a, b), cplx(b, a)), 1); },
    [](quadrel a, quadrel b) { return quadrel_complex_abs(cplx(a, b)); },
    complex_sin_real,
    text_round_trip,
    bytes_round_trip,
};
constexpr size_t kNumOps = sizeof kOps / sizeof kOps[0];

// A normalised pair built from bits alone (no floating-point operation, so
// the inputs are the same in every build): hi with a decimal magnitude of
// about 10^(exp2 / 3.3), lo below half an ulp of hi.
Pair random_pair(qtest::Rng &rng, int exp2_lo, int exp2_hi) {
    uint64_t r = rng.u64();
    int e = exp2_lo + (int)(r % (uint64_t)(exp2_hi - exp2_lo + 1));
    uint64_t sign = rng.u64() & 0x8000000000000000ULL;
    uint64_t hi = sign | (uint64_t)(e + 1023) << 52 | (rng.u64() & 0x000FFFFFFFFFFFFFULL);
    int le = e - 54 - (int)(rng.u64() % 4);
    uint64_t lo = (rng.u64() & 0x8000000000000000ULL) | (uint64_t)(le + 1023) << 52 | (rng.u64() & 0x000FFFFFFFFFFFFFULL);
    return {qtest::from_bits(hi), qtest::from_bits(lo)};
}

// Shared inputs: random normalised values over several magnitude ranges,
// huge arguments for the trigonometric reduction, and the special values.
std::vector<Pair> make_inputs() {
    qtest::Rng rng(20261216);
    std::vector<Pair> in;
    const double specials[] = {0.0, -0.0, 1.0, -1.0, 0.5, INFINITY, -INFINITY, NAN, 1e300, -1e-300, 4.9e-324, 710.0};
    for (double s : specials) in.push_back({s, 0.0});
    for (int i = 0; i < 150; ++i) {
        in.push_back(random_pair(rng, -66, 66));
        in.push_back(random_pair(rng, -10, 0));
    }
    for (int i = 0; i < 20; ++i) in.push_back(random_pair(rng, 66, 1000));
    return in;
}

// All operations on the pairs (in[i], in[i + 1]), starting at operation
// `first` so that concurrent workers run different functions at each moment.
std::vector<Bits2> run_all(const std::vector<Pair> &in, size_t first) {
    std::vector<Bits2> out(kNumOps * in.size());
    for (size_t k = 0; k < kNumOps; ++k) {
        size_t op = (first + k) % kNumOps;
        for (size_t i = 0; i < in.size(); ++i)
            out[op * in.size() + i] = bits2(kOps[op](in[i].value(), in[(i + 1) % in.size()].value()));
    }
    return out;
}

// FNV-1a over every result bit: tools/build_matrix.sh compares it across
// compilers and flags, so that all builds are checked to give the same bits.
// NaNs count as one pattern: the sign of a NaN that arises inside the steps
// depends on which operand the compiler puts first (x86 passes on the first
// NaN operand), so it changes with the optimisation level.
uint64_t digest(const std::vector<Bits2> &v) {
    const uint64_t exp_mask = 0x7FF0000000000000ULL, frac_mask = 0x000FFFFFFFFFFFFFULL;
    uint64_t h = 14695981039346656037ULL;
    for (const Bits2 &b : v)
        for (uint64_t w : {b.hi, b.lo}) {
            if ((w & exp_mask) == exp_mask && (w & frac_mask)) w = 0x7FF8000000000000ULL;
            for (int i = 0; i < 8; ++i) h = (h ^ ((w >> (8 * i)) & 0xff)) * 1099511628211ULL;
        }
    return h;
}

}  // namespace

TEST(Threads, ConcurrentCallsGiveTheSingleThreadedBits) {
    const std::vector<Pair> inputs = make_inputs();
    const std::vector<Bits2> expected = run_all(inputs, 0);
    std::printf("result digest: %016llx (%zu results)\n", (unsigned long long)digest(expected), expected.size());

    const int kThreads = 8;
    const int kRounds = 10;
    std::vector<std::vector<Bits2>> results(kThreads * kRounds);
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t)
        workers.emplace_back([&, t] {
            for (int r = 0; r < kRounds; ++r) results[t * kRounds + r] = run_all(inputs, (size_t)(t * 7 + r));
        });
    for (std::thread &w : workers) w.join();

    for (size_t w = 0; w < results.size(); ++w) {
        size_t mismatches = 0;
        for (size_t j = 0; j < expected.size(); ++j)
            if (!(results[w][j] == expected[j]) && ++mismatches <= 3)
                ADD_FAILURE() << "worker " << w << ": operation " << j / inputs.size() << " on input "
                              << j % inputs.size() << " differs from the single-threaded result";
        EXPECT_EQ(mismatches, 0u) << "worker " << w;
    }
}
