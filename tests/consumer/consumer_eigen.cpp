// Uses the installed quadrel_eigen.hpp, the streams and the literal: solves
// a 2 x 2 system in float128 and checks the printed, correctly rounded
// solution; exits non-zero on a wrong result.
#include <Eigen/Dense>
#include <cstdio>
#include <sstream>

#include "quadrel_eigen.hpp"

int main() {
    using namespace duon::literals;
    Eigen::Matrix<duon::float128, 2, 2> a;
    a << 3, 1, 1, 2;
    Eigen::Matrix<duon::float128, 2, 1> b(9.0, 8.0);
    Eigen::Matrix<duon::float128, 2, 1> x = a.partialPivLu().solve(b);  // (2, 3)
    std::ostringstream os;
    os.precision(32);
    os << x(0) << ' ' << x(1) / 0.3_q;
    std::puts(os.str().c_str());
    return os.str() == "2 10" ? 0 : 1;
}
