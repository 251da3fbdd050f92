// The values whose digits test a text conversion: exact ties in decimal
// (binary fractions end in 5), pairs far apart, carries through nines and
// the ends of the range.  The stream tests and the to_chars tests share them.
#pragma once

#include <cfloat>
#include <vector>

#include "quadrel.hpp"

inline std::vector<duon::float128> text_hard_values() {
    auto pair = [](double hi, double lo) { return duon::float128(quadrel_from_hi_lo(hi, lo)); };
    using duon::float128;
    return {
        float128(2.5),           float128(0.125),          float128(0.375),      pair(1.0, 0x1p-60),
        pair(0.5, -0x1p-80),     pair(1.0, 0x1p-1074),     pair(9.5, 0.0),       pair(999.9995, 0.0),
        float128(1.0) / float128(3.0), pair(1e23, 0.0),    pair(0x1p-1074, 0.0), pair(DBL_MAX, 0x1.fffffffffffffp+969),
        pair(0.1, -5.551115123125783e-18), pair(-123456.5, 0.0), pair(-1e-300, 3e-317), pair(9.999999999999999e22, 0.0),
    };
}
