// Uses the function layer and the exported text functions of an installed
// quadrel; exits non-zero on a wrong result.
#include <cstdio>
#include <cstring>

#include "quadrel.h"
#include "quadrel_io.h"

int main() {
    char buf[128];
    quadrel third = quadrel_div(quadrel_from_double(1.0), quadrel_from_double(3.0));
    quadrel_to_string(buf, sizeof buf, third);
    std::puts(buf);
    return std::strcmp(buf, "0.3333333333333333333333333333333") == 0 ? 0 : 1;
}
