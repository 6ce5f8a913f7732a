// The storage seam: a provider that refuses paths under one folder with access denied, the
// access prompt with a scripted dialog and picker, the picked folders, and the platform waits.
#include <winrt/storage/storage_access.h>
#include <winrt/storage/vfs_uwp.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace
{

using namespace winrt_storage;
using winrt_task::platform_task;
using winrt_task::wait_for_platform_task;

// Refuses every path under root with EACCES (or another errno).
class RefusingProvider : public StorageProvider
{
public:
    std::string root;
    int error = EACCES;
    int access(const std::string &path) override
    {
        if (path.compare(0, root.size(), root) == 0 &&
            (path.size() == root.size() || path[root.size()] == '/'))
            return error;
        return 0;
    }
};

RefusingProvider refusing;
std::vector<std::string> dialogs;  // the contents shown
std::vector<std::string> answers;  // labels the dialog answers, in turn ("" dismisses)
std::vector<std::string> pickings; // folders the picker answers, in turn ("" cancels)
std::vector<std::string> commands_seen;

std::string scripted_dialog(const std::string &content, const std::vector<std::string> &commands)
{
    dialogs.push_back(content);
    commands_seen = commands;
    if (answers.empty())
        return "";
    std::string a = answers.front();
    answers.erase(answers.begin());
    return a;
}

std::string scripted_picker(void)
{
    if (pickings.empty())
        return "";
    std::string p = pickings.front();
    pickings.erase(pickings.begin());
    return p;
}

class StorageSeam : public ::testing::Test
{
protected:
    std::string base;
    void SetUp() override
    {
        std::string tmpl =
            std::string(getenv("QV_TEST_HOME") ? getenv("QV_TEST_HOME") : "/tmp") + "/seamXXXXXX";
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        base = tmpl;
        refusing.root = base + "/outside";
        refusing.error = EACCES;
        for (const char *d : {"/outside", "/outside/Games", "/outside/Games/a", "/outside/Games2",
                              "/outside/other"})
            ASSERT_EQ(mkdir((base + d).c_str(), 0777), 0);
        std::ofstream(base + "/outside/Games/a/b.bin") << "game";
        std::ofstream(base + "/outside/Games2/x") << "other";
        storage_provider_set(&refusing);
        storage_set_message_dialog(scripted_dialog);
        storage_set_folder_picker(scripted_picker);
        uwp_accessible_dirs().clear();
        dialogs.clear();
        answers.clear();
        pickings.clear();
    }
    void TearDown() override
    {
        storage_provider_set(nullptr);
        storage_set_message_dialog(nullptr);
        storage_set_folder_picker(nullptr);
        uwp_accessible_dirs().clear();
    }
    std::string read_all(const std::string &path)
    {
        auto *f = vfs_uwp_file_open(path.c_str(), VFS_UWP_ACCESS_READ, 0);
        if (!f)
            return "<none>";
        char buf[64];
        int64_t n = vfs_uwp_file_read(f, buf, sizeof(buf));
        vfs_uwp_file_close(f);
        return n < 0 ? "<error>" : std::string(buf, (size_t)n);
    }
};

TEST_F(StorageSeam, RefusedPathPromptsAndCancelFails)
{
    std::string file = base + "/outside/Games/a/b.bin";
    EXPECT_EQ(read_all(file), "<none>");
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0], "Path \"" + base +
                              "/outside/Games/a\" is not currently accessible. Please open any "
                              "containing directory to access it.");
    EXPECT_EQ(commands_seen, (std::vector<std::string>{"Open file picker", "Cancel"}));
    // Every operation answers its failure value.
    answers = {"Cancel", "Cancel", "Cancel", "Cancel"};
    int32_t size = 5;
    EXPECT_EQ(vfs_uwp_stat(file.c_str(), &size), 0);
    EXPECT_EQ(vfs_uwp_mkdir((base + "/outside/new").c_str()), -1);
    EXPECT_EQ(vfs_uwp_opendir((base + "/outside").c_str(), false), nullptr);
    EXPECT_EQ(vfs_uwp_file_remove(file.c_str()), -1);
    struct stat st;
    EXPECT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(::stat((base + "/outside/new").c_str(), &st), -1);
    EXPECT_TRUE(uwp_accessible_dirs().empty());
    // Paths the provider allows never prompt.
    size_t shown = dialogs.size();
    EXPECT_EQ(vfs_uwp_stat(base.c_str(), nullptr), VFS_UWP_STAT_VALID | VFS_UWP_STAT_DIRECTORY);
    EXPECT_EQ(dialogs.size(), shown);
}

TEST_F(StorageSeam, PickedFolderOpensItsSubPathsWithoutAnotherPrompt)
{
    std::string games = base + "/outside/Games";
    answers = {"Open file picker"};
    pickings = {games};
    EXPECT_EQ(read_all(games + "/a/b.bin"), "game");
    EXPECT_EQ(dialogs.size(), 1u);
    ASSERT_EQ(uwp_accessible_dirs().size(), 1u);
    EXPECT_EQ(uwp_accessible_dirs()[0], games);
    // Everything below the folder is reachable now, files and folders, with either separator.
    int32_t size = 0;
    EXPECT_EQ(vfs_uwp_stat((games + "/a/b.bin").c_str(), &size), VFS_UWP_STAT_VALID);
    EXPECT_EQ(size, 4);
    EXPECT_EQ(vfs_uwp_mkdir((games + "/a/new").c_str()), 0);
    auto *d = vfs_uwp_opendir((games + "\\a").c_str(), false);
    ASSERT_NE(d, nullptr);
    vfs_uwp_closedir(d);
    EXPECT_EQ(wait_for_platform_task<std::string>(
                  [&] { return locate_storage_folder(games + "\\a"); }, ""),
              games + "/a");
    EXPECT_EQ(vfs_uwp_file_rename((games + "/a/b.bin").c_str(), (games + "/c.bin").c_str()), 0);
    EXPECT_EQ(read_all(games + "/c.bin"), "game");
    EXPECT_EQ(dialogs.size(), 1u);
    // A path under the folder that does not exist fails without a prompt.
    EXPECT_EQ(read_all(games + "/a/missing"), "<none>");
    EXPECT_EQ(dialogs.size(), 1u);
}

TEST_F(StorageSeam, AFolderCapturesOnlyPathsBelowASeparator)
{
    std::string games = base + "/outside/Games";
    uwp_accessible_dirs().push_back(games + "/"); // a picked path may end in a separator
    // The folder itself, without the separator, is the folder; it is no file.
    EXPECT_EQ(
        wait_for_platform_task<std::string>([&] { return locate_storage_folder(games); }, "none"),
        games);
    EXPECT_EQ(
        wait_for_platform_task<std::string>([&] { return locate_storage_file(games); }, "none"),
        "none");
    // "Games" does not reach into "Games2": that path is refused and prompts.
    EXPECT_EQ(read_all(base + "/outside/Games2/x"), "<none>");
    EXPECT_EQ(dialogs.size(), 1u);
    // An empty folder path matches nothing.
    uwp_accessible_dirs().insert(uwp_accessible_dirs().begin(), "");
    EXPECT_EQ(read_all(base + "/outside/Games2/x"), "<none>");
    EXPECT_EQ(dialogs.size(), 2u);
}

TEST_F(StorageSeam, WrongFolderPromptsAgainUntilCancelled)
{
    answers = {"Open file picker", "Open file picker", ""};
    pickings = {base + "/outside/other", base + "/outside/other"};
    EXPECT_EQ(read_all(base + "/outside/Games/a/b.bin"), "<none>");
    EXPECT_EQ(dialogs.size(), 3u);
    // Two picks of the same folder are kept twice; lookups are unaffected.
    EXPECT_EQ(uwp_accessible_dirs().size(), 2u);
    // A picker that cancels ends the prompt as well.
    answers = {"Open file picker"};
    EXPECT_EQ(read_all(base + "/outside/Games/a/b.bin"), "<none>");
    EXPECT_EQ(dialogs.size(), 4u);
}

TEST_F(StorageSeam, OnlyAccessDeniedPrompts)
{
    // Any other answer of the provider lets the plain calls go ahead.
    refusing.error = ENOENT;
    EXPECT_EQ(read_all(base + "/outside/Games/a/b.bin"), "game");
    EXPECT_EQ(dialogs.size(), 0u);
    refusing.error = EPERM;
    EXPECT_EQ(read_all(base + "/outside/Games/a/b.bin"), "<none>");
    EXPECT_EQ(dialogs.size(), 1u);
    // A missing path outside every picked folder fails without a prompt.
    storage_provider_set(nullptr);
    EXPECT_EQ(wait_for_platform_task<std::string>(
                  [&] { return locate_storage_file(base + "/nothing"); }, "none"),
              "none");
    EXPECT_EQ(dialogs.size(), 1u);
}

int pumps;
platform_task<int> outer_pending;
void nesting_pump(void)
{
    pumps++;
    // A handler that waits on another operation inside the wait; then the outer one completes.
    if (pumps == 3)
    {
        int inner =
            wait_for_platform_task<int>([] { return winrt_task::task_run([] { return 7; }); }, -1);
        winrt_task::task_complete(outer_pending, inner * 6);
    }
}

TEST(PlatformWait, FailuresGiveTheDefaultAndWaitsNestAndComplete)
{
    // A failing operation answers the caller's value.
    EXPECT_EQ(wait_for_platform_task<int>(
                  []
                  {
                      return winrt_task::task_run(
                          []() -> int {
                              throw winrt_task::platform_exception{winrt_task::E_ABORT,
                                                                   "Operation cancelled by user"};
                          });
                  },
                  -1),
              -1);
    EXPECT_EQ(wait_for_platform_task<int>(
                  []() -> platform_task<int> {
                      throw winrt_task::platform_exception{winrt_task::E_ACCESSDENIED, ""};
                  },
                  -2),
              -2);
    // Other exceptions reach the caller.
    EXPECT_THROW(wait_for_platform_task<int>(std::function<platform_task<int>()>(), 0),
                 std::bad_function_call);

    // The wait pumps while the operation is outstanding; a wait inside the pump nests.
    pumps = 0;
    outer_pending = winrt_task::task_pending<int>();
    winrt_task::platform_task_set_pump(nesting_pump);
    EXPECT_EQ(wait_for_platform_task<int>([] { return outer_pending; }, -1), 42);
    EXPECT_GE(pumps, 3);
    winrt_task::platform_task_set_pump(nullptr);

    // Without a pump, completion on another thread ends the wait.
    platform_task<int> elsewhere = winrt_task::task_pending<int>();
    std::thread completer(
        [elsewhere]
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            winrt_task::task_complete(elsewhere, 5);
        });
    EXPECT_EQ(wait_for_platform_task<int>([elsewhere] { return elsewhere; }, -1), 5);
    completer.join();
    outer_pending.reset();
}

} // namespace
