// The Hilbert system of order 12, H x = H 1 with H(i, j) = 1 / (i + j + 1),
// solved by Eigen's LU decomposition in double and in duon::float128.  Its
// condition number is 1.7e16: double loses every digit, float128 keeps about
// 16 of its 32.  Build: see examples/cpp/CMakeLists.txt (needs Eigen 3.3+).
#include <Eigen/Dense>
#include <iostream>

#include "quadrel_eigen.hpp"

// The largest error of the solution, whose exact value is all ones.
template <class T>
T hilbert_error(int n) {
    using Matrix = Eigen::Matrix<T, Eigen::Dynamic, Eigen::Dynamic>;
    using Vector = Eigen::Matrix<T, Eigen::Dynamic, 1>;
    Matrix h(n, n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) h(i, j) = T(1.0) / T(i + j + 1);
    Vector ones = Vector::Ones(n);
    Vector x = h.partialPivLu().solve(h * ones);
    return (x - ones).cwiseAbs().maxCoeff();
}

int main() {
    const int n = 12;
    std::cout << "Hilbert system of order " << n << ", largest error of x:\n";
    std::cout << "  double:   " << hilbert_error<double>(n) << "\n";
    std::cout << "  float128: " << hilbert_error<duon::float128>(n) << "\n";
    return 0;
}
