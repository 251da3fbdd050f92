#include <gtest/gtest.h>
#include "quadrel.h"
TEST(Smoke, Add) { double h, l; quadrel_extract(quadrel_add(quadrel_from_double(1.0), quadrel_from_double(1e-20)), &h, &l); EXPECT_EQ(h, 1.0); EXPECT_EQ(l, 1e-20); }
