// The main function of every test program. When no test failed but some were skipped it says so
// on a line of its own, which ctest matches (SKIP_REGULAR_EXPRESSION in cmake/QvHelpers.cmake) to
// report the program as skipped. A program with a failure never prints it, so a skip cannot hide
// a failure.
//
// Every skipped test is also written, with its reason, to the file QV_SKIP_LOG names (one line
// each: "<test>: <reason>"), so that `make test` can list every skip at its end and refuse those
// whose reason is not an environment the suite accepts (scripts/test-skips).
//
// Before the tests run, the program wires the frontend's hooks as quorvane_app's main() does
// (qv_test_wire: test_wire_frontend.cpp, test_wire_host.cpp or test_wire_none.cpp, after what
// the program links).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{

// The reason of a skipped test: the message of its skip result, without gtest's "Skipped" line.
std::string skip_reason(const ::testing::TestResult &result)
{
    for (int i = 0; i < result.total_part_count(); ++i)
    {
        const ::testing::TestPartResult &part = result.GetTestPartResult(i);
        if (!part.skipped())
            continue;
        std::string text = part.message();
        const std::string prefix = "Skipped";
        if (text.compare(0, prefix.size(), prefix) == 0)
            text.erase(0, prefix.size());
        for (char &c : text)
        {
            if (c == '\n' || c == '\r' || c == '\t')
                c = ' ';
        }
        const size_t first = text.find_first_not_of(' ');
        const size_t last = text.find_last_not_of(' ');
        return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
    }
    return {};
}

class SkipLog : public ::testing::EmptyTestEventListener
{
public:
    explicit SkipLog(std::FILE *out) : out_(out) {}

    void OnTestEnd(const ::testing::TestInfo &info) override
    {
        if (!info.result()->Skipped())
            return;
        std::string reason = skip_reason(*info.result());
        std::fprintf(out_, "%s.%s: %s\n", info.test_suite_name(), info.name(),
                     reason.empty() ? "(no reason given)" : reason.c_str());
        std::fflush(out_);
    }

private:
    std::FILE *out_;
};

} // namespace

void qv_test_wire(void);

int main(int argc, char **argv)
{
    qv_test_wire();
    ::testing::InitGoogleTest(&argc, argv);
    // A program that runs itself as a child clears QV_SKIP_LOG for it, so the child's probe skips
    // are not taken for the parent's.
    const char *log_path = std::getenv("QV_SKIP_LOG");
    std::FILE *log = log_path && *log_path ? std::fopen(log_path, "w") : nullptr;
    if (log)
        ::testing::UnitTest::GetInstance()->listeners().Append(new SkipLog(log));
    int result = RUN_ALL_TESTS();
    const ::testing::UnitTest *unit = ::testing::UnitTest::GetInstance();
    if (result == 0 && unit->skipped_test_count() > 0)
        std::printf("QV_TESTS_SKIPPED %d of %d tests\n", unit->skipped_test_count(),
                    unit->test_to_run_count());
    std::fflush(stdout);
    if (log)
        std::fclose(log);
    return result;
}
