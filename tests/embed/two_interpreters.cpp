// One process, two Python interpreters one after the other, with Float128
// arithmetic in each: the second must get objects of its own Float128 class,
// never one parked by the first (whose class died with it).
// tests/python/test_embedding.py builds and runs this program.
#include <pybind11/embed.h>

#include <cstdio>
#include <string>

namespace py = pybind11;

int main() {
    for (int round = 1; round <= 2; ++round) {
        py::scoped_interpreter interpreter;
        py::module_ quadrel = py::module_::import("quadrel");
        py::object a = quadrel.attr("Float128")(1.5), b = quadrel.attr("Float128")(2.0);
        py::object product = a * b;
        // enough results dying and being made again to fill and drain the pool
        py::exec(R"(
from quadrel import Float128
xs = [Float128(i) * Float128(2.0) for i in range(300)]
assert all(x == Float128(2.0 * i) and type(x) is Float128 for i, x in enumerate(xs))
del xs
y = Float128(1.0)
y += Float128(2.0)
assert str(y) == "3.0000000000000000000000000000000"
)");
        std::string text = py::str(product);
        std::printf("interpreter %d: 1.5 * 2 = %s\n", round, text.c_str());
        if (text != "3.0000000000000000000000000000000") return 1;
    }
    return 0;
}
