// quadrel: elementary functions over double-double values.
//
// Special cases are decided on the leading part alone.  Every function is
// inline, pure and allocation free.
#ifndef QUADREL_MATH_H
#define QUADREL_MATH_H

#include <math.h>
#include <stdint.h>

#include "quadrel.h"
#include "quadrel_consts.h"
#include "quadrel_utils.h"

// ==== exponential, logarithm, power, hyperbolic, rounding, remainder =====

// ==== sine, cosine, tangent and their inverses ===========================

#endif  // QUADREL_MATH_H
