// quadrel: std::hash<duon::float128>, consistent with ==.
#ifndef QUADREL_HASH_HPP
#define QUADREL_HASH_HPP

#include <cstddef>
#include <functional>

#include "quadrel.hpp"

QUADREL_STRICT_FP_BEGIN

namespace std {

// Equal values have equal parts, except that -0 equals +0 in either part:
// zeros are made +0 before hashing.  A NaN equals nothing, so its hash is
// free.  The parts are mixed as boost::hash_combine does.
template <>
struct hash<duon::float128> {
    size_t operator()(const duon::float128 &x) const noexcept {
        double hi, lo;
        x.extract(hi, lo);
        if (hi == 0.0) hi = 0.0;
        if (lo == 0.0) lo = 0.0;
        size_t h = hash<double>()(hi);
        return h ^ (hash<double>()(lo) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2));
    }
};

}  // namespace std

QUADREL_STRICT_FP_END

#endif  // QUADREL_HASH_HPP
