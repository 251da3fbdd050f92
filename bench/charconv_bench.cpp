// to_chars and from_chars of float128 beside std::to_chars and
// std::from_chars of double.  Values: normalised pairs with decimal
// exponents within +-30 (lo random within half an ulp of hi), a pool of
// 1024; the figures are per conversion.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "quadrel_charconv.hpp"

namespace {

// Pool size; each benchmark walks the pool with i++ % kN, taking one value per iteration.
constexpr int kN = 1024;

// q holds the values, shortest holds their shortest float128 texts, and shortest_double holds the
// shortest texts of the leading double alone; all three are built in the constructor.
struct Pool {
    std::vector<duon::float128> q;
    std::vector<std::string> shortest, shortest_double;
    Pool() {
        std::mt19937_64 gen(5);
        std::uniform_real_distribution<double> e(-30, 30), u(-0.5, 0.5);
        char buf[2000];
        for (int i = 0; i < kN; ++i) {
            // h = 10^e with e in [-30, 30); ulp is the gap from h to the next double above it.
            double h = std::pow(10.0, e(gen));
            double ulp = std::nextafter(h, INFINITY) - h;
            // l is within half an ulp of h, and s together with l - (s - h) renormalises h + l
            // into a leading and trailing pair.
            double l = u(gen) * ulp, s = h + l;
            q.push_back(duon::float128(quadrel{s, l - (s - h)}));
            shortest.emplace_back(buf, duon::to_chars(buf, buf + sizeof buf, q.back()).ptr);
            shortest_double.emplace_back(buf, std::to_chars(buf, buf + sizeof buf, s).ptr);
        }
    }
};

// Function-local static: built on the first call and shared by every benchmark in the file.
const Pool &pool() {
    static const Pool p;
    return p;
}

void ToCharsShortest(benchmark::State &state) {
    char buf[2000];
    int i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(duon::to_chars(buf, buf + sizeof buf, pool().q[i++ % kN]).ptr);
}
BENCHMARK(ToCharsShortest);

// Writes scientific form with precision 40 into a 128-byte buffer.
void ToCharsScientific40(benchmark::State &state) {
    char buf[128];
    int i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            duon::to_chars(buf, buf + sizeof buf, pool().q[i++ % kN], std::chars_format::scientific, 40).ptr);
}
BENCHMARK(ToCharsScientific40);

void FromCharsShortest(benchmark::State &state) {
    duon::float128 x;
    int i = 0;
    for (auto _ : state) {
        const std::string &t = pool().shortest[i++ % kN];
        benchmark::DoNotOptimize(duon::from_chars(t.data(), t.data() + t.size(), x).ptr);
    }
}
BENCHMARK(FromCharsShortest);

void DoubleToCharsShortest(benchmark::State &state) {
    char buf[64];
    int i = 0;
    // data[0] is the leading double, which is the value the double peers convert.
    for (auto _ : state) benchmark::DoNotOptimize(std::to_chars(buf, buf + sizeof buf, pool().q[i++ % kN].data[0]).ptr);
}
BENCHMARK(DoubleToCharsShortest);

void DoubleFromCharsShortest(benchmark::State &state) {
    double x;
    int i = 0;
    for (auto _ : state) {
        const std::string &t = pool().shortest_double[i++ % kN];
        benchmark::DoNotOptimize(std::from_chars(t.data(), t.data() + t.size(), x).ptr);
    }
}
BENCHMARK(DoubleFromCharsShortest);

}  // namespace
