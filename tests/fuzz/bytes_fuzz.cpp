// Fuzz target: the 16-byte image.  Any 16 bytes read back and written again
// give the same bytes and the same two doubles (NaN payloads, signed zeros,
// subnormals, non-normalised pairs), from and to unaligned addresses.
#include "fuzz_ref.h"
#include "quadrel_io.h"

using namespace qfuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 16) return 0;
    size_t off = size > 16 ? data[16] % 16 : 0;  // unaligned output position
    quadrel x = quadrel_from_bytes(data);
    if (bits(hi_of(x)) != bits(load_double(data)) || bits(lo_of(x)) != bits(load_double(data + 8)))
        fail("quadrel_from_bytes does not give the little-endian doubles", hi_of(x), lo_of(x));
    uint8_t out[32];
    quadrel_to_bytes(out + off, x);
    if (std::memcmp(out + off, data, 16) != 0) fail("bytes do not round-trip", hi_of(x), lo_of(x));
    quadrel y = quadrel_from_bytes(out + off);
    if (std::memcmp(&x, &y, 16) != 0) fail("value does not round-trip through an unaligned image", hi_of(y), lo_of(y));
    return 0;
}
