// The test programs' main reports skips to ctest only when nothing failed. This program runs
// itself as a child with two probe tests switched on or off and reads what the child printed.
#include <gtest/gtest.h>

#include "support/app_process.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace
{

const char *probe = std::getenv("QV_SKIP_REPORT_PROBE");

bool probe_has_in(const char *text, char c)
{
    return text && std::string(text).find(c) != std::string::npos;
}

bool probe_has(char c)
{
    return probe_has_in(probe, c);
}

// Run only in the child (disabled tests run when asked for).
TEST(DISABLED_Probe, SkipsWhenAsked)
{
    if (probe_has('s'))
        GTEST_SKIP() << "probe skip";
}

TEST(DISABLED_Probe, FailsWhenAsked)
{
    EXPECT_FALSE(probe_has('f')) << "probe failure";
}

TEST(SkipReport, LinePrintedOnlyForSkipsWithoutFailures)
{
    struct Case
    {
        const char *probe;
        int exit_code;
        bool reported;
    } cases[] = {
        {"-", 0, false},  // both pass
        {"s", 0, true},   // one skipped, none failed: ctest shows the program as skipped
        {"sf", 1, false}, // a failure beside the skip: ctest must show the failure
    };
    char self[4096] = {0};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof(self) - 1), 0);
    const char *home = std::getenv("QV_TEST_HOME");
    std::string out = std::string(home ? home : "/tmp") + "/skip_report_child.txt";
    // The child's skip list goes to a file of its own, not to this program's.
    std::string log = std::string(home ? home : "/tmp") + "/skip_report_child_log.txt";
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.probe);
        std::remove(log.c_str());
        app_process::Process child(
            {self, "--gtest_also_run_disabled_tests", "--gtest_filter=DISABLED_Probe.*"}, out,
            {std::string("QV_SKIP_REPORT_PROBE=") + c.probe, "QV_SKIP_LOG=" + log});
        ASSERT_TRUE(child.wait_exit());
        EXPECT_EQ(child.exit_code(), c.exit_code);
        std::string text = app_process::read_file(out);
        EXPECT_EQ(text.find("QV_TESTS_SKIPPED 1 of 2 tests") != std::string::npos, c.reported)
            << text;
        // Every skip is listed with its reason, also beside a failure; a run without one lists
        // none.
        const std::string listed = app_process::read_file(log);
        if (probe_has_in(c.probe, 's'))
            EXPECT_EQ(listed, "DISABLED_Probe.SkipsWhenAsked: probe skip\n");
        else
            EXPECT_EQ(listed, "");
    }
}

} // namespace
