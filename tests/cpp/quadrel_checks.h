// Test values built from their parts, and comparisons of both parts bit for
// bit (signed zeros and NaN payloads included), shared by the C++ tests.
#ifndef QUADREL_TESTS_QUADREL_CHECKS_H
#define QUADREL_TESTS_QUADREL_CHECKS_H

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "mpfr_ref.h"
#include "quadrel.h"
#include "quadrel_complex.h"

namespace qtest {

inline quadrel q(double hi, double lo = 0.0) { return quadrel_from_hi_lo(hi, lo); }

inline quadrel_complex cx(quadrel re, quadrel im) {
    quadrel_complex z;
    z.real = re;
    z.imag = im;
    return z;
}

inline quadrel_complex cx(double re, double im) { return cx(q(re), q(im)); }

inline bool same_bits(quadrel x, quadrel y) {
    return bits(hi_of(x)) == bits(hi_of(y)) && bits(lo_of(x)) == bits(lo_of(y));
}

inline bool both_nan(quadrel x) { return std::isnan(hi_of(x)) && std::isnan(lo_of(x)); }

inline void expect_bits(quadrel x, double hi, double lo, const std::string &what) {
    EXPECT_EQ(bits(hi_of(x)), bits(hi)) << what << ": hi " << hi_of(x) << " expected " << hi;
    EXPECT_EQ(bits(lo_of(x)), bits(lo)) << what << ": lo " << lo_of(x) << " expected " << lo;
}

}  // namespace qtest

#endif  // QUADREL_TESTS_QUADREL_CHECKS_H
