// Functions of the probe's second object file (probe_functions.cpp).  Built
// with other flags than the probe, or listed first on the link line, it must
// not change what the probe computes.
#ifndef PROBE_FUNCTIONS_H
#define PROBE_FUNCTIONS_H

#include "quadrel.h"

quadrel probe_exp(quadrel x);
quadrel probe_log(quadrel x);
quadrel probe_sin(quadrel x);

#endif
