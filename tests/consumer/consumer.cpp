// Uses the function layer, the batch functions and the exported text
// functions of an installed quadrel; exits non-zero on a wrong result.
#include <cstdio>
#include <cstring>

#include "quadrel.h"
#include "quadrel_batch.h"
#include "quadrel_io.h"

int main() {
    char buf[128];
    quadrel third = quadrel_div(quadrel_from_double(1.0), quadrel_from_double(3.0));
    quadrel_to_string(buf, sizeof buf, third);
    std::puts(buf);
    // five quotients: one full vector and a remainder at either width
    double ones[10] = {1, 0, 1, 0, 1, 0, 1, 0, 1, 0}, threes[10] = {3, 0, 3, 0, 3, 0, 3, 0, 3, 0}, out[10];
    quadrel_batch_div(ones, threes, out, 5);
    for (int i = 0; i < 5; ++i)
        if (std::memcmp(&out[2 * i], &third, sizeof out[0]) != 0 || out[2 * i + 1] != third[1]) return 1;
    return std::strcmp(buf, "0.3333333333333333333333333333333") == 0 ? 0 : 1;
}
