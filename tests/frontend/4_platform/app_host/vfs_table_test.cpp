// The file-system table of the test core over the 19 VFS slots the frontend hands cores: run
// here on the frontend's record, and by the test core inside a running quorvane_app; both give
// the expected value at every step.
#include <gtest/gtest.h>

#include "support/app_process.h"

#include <csignal>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

#include "1_base/services/host_sys.h"
#include "vfs_table.h"

namespace
{

using app_process::Process;
using app_process::read_file;
using app_process::test_home;
using app_process::wait_for_text;
using app_process::write_file;
using namespace std::chrono_literals;

// Runs one table of file-system steps by two routes, directly on the frontend's interface and
// through a core inside a running application, and holds both to the same expected values. Each
// route gathers its results into a map from step name to value, which a shared check then
// compares. Each test works in a newly emptied folder, so leftovers cannot alter a step.
std::string fresh(const std::string &name)
{
    std::string dir = test_home() + "/" + name;
    EXPECT_EQ(std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()), 0);
    return dir;
}

// The loop finds missing steps and wrong values; the size comparison at the end finds steps
// reported beyond the expected ones.
void expect_table(const std::map<std::string, long long> &got)
{
    for (const vfs_table_expected &e : vfs_table_expected_values)
    {
        auto it = got.find(e.step);
        if (it == got.end())
            ADD_FAILURE() << "step " << e.step << " not reported";
        else
            EXPECT_EQ(it->second, e.value) << "step " << e.step;
    }
    EXPECT_EQ(got.size(), sizeof(vfs_table_expected_values) / sizeof(vfs_table_expected_values[0]));
}

TEST(VfsTable, FrontendRecordDirectly)
{
    std::string dir = fresh("vfs_direct");
    std::map<std::string, long long> got;
    // The callback captures nothing, so it can be passed as a plain function pointer, and the map
    // travels through the context argument instead.
    vfs_table_run(
        host_vfs_interface(), dir.c_str(),
        [](void *ctx, const char *step, long long value)
        { (*(std::map<std::string, long long> *)ctx)[step] = value; },
        &got);
    expect_table(got);
}

TEST(VfsTable, TestCoreThroughTheInterface)
{
    std::string dir = fresh("vfs_core");
    std::string table = dir + "/table";
    ASSERT_EQ(std::system(("mkdir -p '" + table + "' '" + dir + "/data'").c_str()), 0);
    write_file(dir + "/content.bin", std::string(100, 'c'));
    write_file(dir + "/vfs.cfg",
               "config_save_on_exit = \"false\"\nload_dummy_on_core_shutdown = \"false\"\n"
               "video_driver = \"null\"\n");
    Process app({QUORVANE_APP, "-L", TESTCORE_PATH, "-c", dir + "/vfs.cfg", dir + "/content.bin"},
                dir + "/stdout.txt",
                {"XDG_DATA_HOME=" + dir + "/data", "TESTCORE_TRACE=" + dir + "/trace.txt",
                 "TESTCORE_VFS_TABLE=" + table});
    ASSERT_TRUE(app.started());
    // Stopping the application before this text appears could cut the table short.
    ASSERT_TRUE(wait_for_text(dir + "/trace.txt", "vfs done")) << read_file(dir + "/trace.txt");
    app.signal(SIGTERM);
    ASSERT_TRUE(app.wait_exit());
    std::map<std::string, long long> got;
    std::istringstream in(read_file(dir + "/trace.txt"));
    std::string id, word, step;
    long long value;
    std::string line;
    while (std::getline(in, line))
    {
        std::istringstream l(line);
        // A result line has four fields: an id, "vfs", the step and a number. A line without the
        // number fails the extraction and is passed over, as are lines of another kind.
        if (l >> id >> word >> step >> value && word == "vfs")
            got[step] = value;
    }
    expect_table(got);
}

} // namespace
