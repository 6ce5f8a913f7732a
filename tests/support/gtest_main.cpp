// The main function of every test program. When no test failed but some were skipped it says so
// on a line of its own, which ctest matches (SKIP_REGULAR_EXPRESSION in cmake/QvHelpers.cmake) to
// report the program as skipped. A program with a failure never prints it, so a skip cannot hide
// a failure.
#include <gtest/gtest.h>

#include <cstdio>

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    int result = RUN_ALL_TESTS();
    const ::testing::UnitTest *unit = ::testing::UnitTest::GetInstance();
    if (result == 0 && unit->skipped_test_count() > 0)
        std::printf("QV_TESTS_SKIPPED %d of %d tests\n", unit->skipped_test_count(), unit->test_to_run_count());
    std::fflush(stdout);
    return result;
}
