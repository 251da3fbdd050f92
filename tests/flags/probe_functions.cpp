/*
 * Wrappers forwarding to quadrel_exp, quadrel_log and quadrel_sin, compiled as the probe's
 * separate object file.
 */
#include "probe_functions.h"

#include "quadrel_math.h"

quadrel probe_exp(quadrel x) { return quadrel_exp(x); }
quadrel probe_log(quadrel x) { return quadrel_log(x); }
quadrel probe_sin(quadrel x) { return quadrel_sin(x); }
