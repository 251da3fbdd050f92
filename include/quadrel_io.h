// quadrel: decimal text and the 16-byte image.
//
// These functions are compiled once (src/quadrel_io.cpp) and exported with C
// linkage, so they are visible symbols of every binary that carries them.
#ifndef QUADREL_IO_H
#define QUADREL_IO_H

#include <stddef.h>
#include <stdint.h>

#include "quadrel.h"

#define QUADREL_EXPORT __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

QUADREL_EXPORT void quadrel_to_string_prec(char *buf, size_t buf_size, quadrel x, int digits);
QUADREL_EXPORT void quadrel_to_string(char *buf, size_t buf_size, quadrel x);
QUADREL_EXPORT void quadrel_print(quadrel x);
QUADREL_EXPORT quadrel quadrel_from_string(const char *str);
QUADREL_EXPORT void quadrel_to_bytes(uint8_t *out, quadrel x);
QUADREL_EXPORT quadrel quadrel_from_bytes(const uint8_t *in);

#ifdef __cplusplus
}
#endif

#endif  // QUADREL_IO_H
