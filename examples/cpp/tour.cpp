// quadrel from C++: the function layer (quadrel_*) and the value class
// duon::float128.  Build: see examples/cpp/CMakeLists.txt or the README.
#include <cstdio>
#include <iostream>

#include "quadrel.hpp"          // duon::float128, its functions and constants
#include "quadrel_complex.hpp"  // duon::complex128

int main() {
    // Function layer: plain inline functions over the value type quadrel.
    quadrel third = quadrel_div(quadrel_from_double(1.0), quadrel_from_double(3.0));
    double hi, lo;
    quadrel_extract(third, &hi, &lo);
    std::printf("1/3 = %.17g + %.17g\n", hi, lo);
    quadrel_print(third);  // 32 significant digits, truncated

    char text[128];
    quadrel_to_string_prec(text, sizeof text, quadrel_sqrt(quadrel_from_double(2.0)), 20);
    std::printf("sqrt(2) to 20 digits: %s\n", text);

    // Object layer: operators, functions and constants in namespace duon.
    using duon::float128;
    float128 x = float128(1.0) + float128(1e-20);
    std::cout << "(1 + 1e-20) - 1 = " << (x - 1.0).to_string() << "\n";
    std::cout << "exp(1)          = " << duon::exp(1.0).to_string() << "\n";
    std::cout << "4 atan(1) - pi  = " << (float128(4.0) * duon::atan(1.0) - duon::pi).to_string() << "\n";

    duon::complex128 z(1.0, 2.0);
    std::cout << "sin(1+2i)       = " << duon::sin(z).to_string() << "\n";
    return 0;
}
