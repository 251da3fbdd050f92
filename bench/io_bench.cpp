// Decimal conversion against MPFR (106-bit numbers, mpfr_get_str /
// mpfr_set_str) and the QD library's dd_real (to_string / read).
//
// Formatting writes 32 significant digits; parsing reads 32-digit texts in
// scientific form.  Two input sets: decimal exponents within +-30, and
// exponents across the double range (1e-307 .. 1e307),
// and the ends of the range only (|exponent| from 277 to 307).  Each iteration
// converts one value of a pool of 1024, so the figures are per conversion.
#include <benchmark/benchmark.h>
#include <mpfr.h>
#include <qd/dd_real.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "quadrel_io.h"

namespace {

constexpr int kN = 1024;

struct Value {
    quadrel v;
};

struct Pool {
    std::vector<Value> q;
    std::vector<dd_real> dd;
    std::vector<mpfr_t> mp;
    std::vector<std::string> text;
    // decimal exponents uniform in [-range, range], or with extremes set only
    // the ends: |exponent| in [range - 30, range]
    Pool(double log10_range, bool extremes) : q(kN), dd(kN), mp(kN), text(kN) {
        std::mt19937_64 gen(11);
        std::uniform_real_distribution<double> e(-log10_range, log10_range), u(-0.5, 0.5);
        for (int i = 0; i < kN; ++i) {
            double ex = e(gen);
            if (extremes) ex = ex < 0 ? -log10_range + std::fmod(-ex, 30.0) : log10_range - std::fmod(ex, 30.0);
            double hi = std::pow(10.0, ex);
            if (gen() & 1) hi = -hi;
            double ulp = std::nextafter(std::fabs(hi), INFINITY) - std::fabs(hi);
            double lo = u(gen) * ulp;
            double s = hi + lo;
            lo = lo - (s - hi);
            q[i].v = quadrel_from_hi_lo(s, lo);
            dd[i] = dd_real(s, lo);
            mpfr_init2(mp[i], 106);
            mpfr_set_d(mp[i], s, MPFR_RNDN);
            mpfr_add_d(mp[i], mp[i], lo, MPFR_RNDN);
            // a 32-digit text in scientific form, e.g. -1.2345...e-17
            mpfr_exp_t dec_exp;
            char *d = mpfr_get_str(nullptr, &dec_exp, 10, 32, mp[i], MPFR_RNDN);
            std::string digits = d[0] == '-' ? std::string(d + 1) : std::string(d);
            text[i] = (d[0] == '-' ? "-" : "") + digits.substr(0, 1) + "." + digits.substr(1) + "e" + std::to_string((long)dec_exp - 1);
            mpfr_free_str(d);
        }
    }
};

const Pool &pool(int set) {
    static const Pool moderate(30.0, false), full(307.0, false), ends(307.0, true);
    return set == 0 ? moderate : set == 1 ? full : ends;
}

void BM_format_quadrel(benchmark::State &st) {
    const Pool &p = pool((int)st.range(0));
    char buf[128];
    int i = 0;
    for (auto _ : st) {
        quadrel_to_string(buf, sizeof buf, p.q[i].v);
        benchmark::DoNotOptimize(buf);
        i = (i + 1) & (kN - 1);
    }
}

void BM_format_mpfr(benchmark::State &st) {
    const Pool &p = pool((int)st.range(0));
    char buf[128];
    mpfr_exp_t ex;
    int i = 0;
    for (auto _ : st) {
        mpfr_get_str(buf, &ex, 10, 32, p.mp[i], MPFR_RNDZ);
        benchmark::DoNotOptimize(buf);
        i = (i + 1) & (kN - 1);
    }
}

void BM_format_qd(benchmark::State &st) {
    const Pool &p = pool((int)st.range(0));
    int i = 0;
    for (auto _ : st) {
        std::string s = p.dd[i].to_string(32, 0, std::ios_base::scientific);
        benchmark::DoNotOptimize(s);
        i = (i + 1) & (kN - 1);
    }
}

void BM_parse_quadrel(benchmark::State &st) {
    const Pool &p = pool((int)st.range(0));
    int i = 0;
    for (auto _ : st) {
        quadrel x = quadrel_from_string(p.text[i].c_str());
        benchmark::DoNotOptimize(x);
        i = (i + 1) & (kN - 1);
    }
}

void BM_parse_mpfr(benchmark::State &st) {
    const Pool &p = pool((int)st.range(0));
    mpfr_t v;
    mpfr_init2(v, 106);
    int i = 0;
    for (auto _ : st) {
        mpfr_set_str(v, p.text[i].c_str(), 10, MPFR_RNDN);
        benchmark::DoNotOptimize(v);
        i = (i + 1) & (kN - 1);
    }
    mpfr_clear(v);
}

void BM_parse_qd(benchmark::State &st) {
    const Pool &p = pool((int)st.range(0));
    dd_real v;
    int i = 0;
    for (auto _ : st) {
        v.read(p.text[i].c_str(), v);
        benchmark::DoNotOptimize(v);
        i = (i + 1) & (kN - 1);
    }
}

// Argument 0: decimal exponents within +-30; 1: across the double range;
// 2: the ends of the range.
BENCHMARK(BM_format_quadrel)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(BM_format_mpfr)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(BM_format_qd)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(BM_parse_quadrel)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(BM_parse_mpfr)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(BM_parse_qd)->Arg(0)->Arg(1)->Arg(2);

}  // namespace
