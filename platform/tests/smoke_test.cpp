#include <gtest/gtest.h>

// Keeps the test runner meaningful while the platform layer's own tests arrive.
TEST(build, compiler_is_cxx20) { EXPECT_GE(__cplusplus, 202002L); }
