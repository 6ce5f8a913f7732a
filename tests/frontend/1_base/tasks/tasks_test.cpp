// The playlist manager tasks, the power state from a power-supply tree, and the Wi-Fi tasks on
// the null Wi-Fi driver.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <queues/task_queue.h>

#include "1_base/tasks/task_powerstate.h"
#include "2_catalogues/database/playlist.h"
#include "4_platform/app_host/power_state.h"
#include "5_host/content/task_playlist_manager.h"
#include "5_host/drivers/aux_drivers.h"
#include "5_host/drivers/task_wifi.h"
#include "support/app_process.h"

using app_process::write_file;

namespace
{

// Shared by the whole test binary and filled through capture, so a test that checks messages in
// stages has to clear it between them; otherwise a message from an earlier task could satisfy a
// later check.
std::vector<std::string> messages;
// Copies the text into a std::string, so a check made after the task has ended doesn't depend on
// the task's own memory. It takes no lock, which fits the unthreaded queue that SetUp chooses.
void capture(queued_task *, const char *msg, unsigned, unsigned, bool)
{
    messages.push_back(msg);
}

// Matches substrings, not whole messages: "Resetting cores: b" would also be found in "Resetting
// cores: b.bin".
bool has_message(const std::string &text)
{
    for (const std::string &m : messages)
        if (m.find(text) != std::string::npos)
            return true;
    return false;
}

class Tasks : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = app_process::test_home() + "/tasks";
        // Each test starts from an empty directory, because playlists and content files left by an
        // earlier test would change what the tasks find. The path is put in single quotes for the
        // shell, so it must not contain one itself.
        ASSERT_EQ(std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()), 0);
        messages.clear();
        // The tests push a second task and expect it to be refused, which needs the first to be
        // still unfinished. Without a worker thread, pushed tasks make progress when
        // task_queue_wait runs them.
        task_queue_set_threaded(false);
        task_queue_init(false, capture);
        config = playlist_config_t{};
        config.capacity = PLAYLIST_CAPACITY_UNLIMITED;
        playlist_config_set_path(&config, (dir + "/Sys.vpl").c_str());
    }
    void TearDown() override
    {
        // Drains the queue first, since a failed ASSERT can leave a test before its own wait, with
        // a task still pending.
        task_queue_wait(nullptr, nullptr);
        task_queue_shutdown(0, nullptr);
    }
    // Each inner vector holds path, label, core path and core name, in that order. A failed ASSERT
    // here returns from this helper only, and the calling test carries on.
    void make_playlist(const std::vector<std::vector<const char *>> &entries)
    {
        playlist_t *pl = playlist_init(&config);
        ASSERT_NE(pl, nullptr);
        // A push puts the new entry at the front, so the list is walked backwards to keep the
        // caller's order: for {a, b}, b goes in first, then a, and the playlist reads a, b.
        for (auto it = entries.rbegin(); it != entries.rend(); ++it)
        {
            playlist_entry e{};
            // The casts only drop const to fit the entry's field types; the strings still belong
            // to the caller.
            e.path = (char *)(*it)[0];
            e.label = (char *)(*it)[1];
            e.core_path = (char *)(*it)[2];
            e.core_name = (char *)(*it)[3];
            ASSERT_TRUE(playlist_push(pl, &e)) << (*it)[0];
        }
        // The tasks receive just the config, so the playlist must be on disk before one is pushed.
        playlist_write_file(pl);
        playlist_free(pl);
    }
    // Loads the playlist again from its file, so it shows what a task saved. Labels are left out,
    // and a null field looks the same as an empty one.
    std::vector<std::string> paths_and_cores()
    {
        std::vector<std::string> out;
        playlist_t *pl = playlist_init(&config);
        for (size_t i = 0; i < playlist_size(pl); i++)
        {
            const playlist_entry *e = playlist_get_index(pl, i);
            out.push_back(std::string(e->path ? e->path : "") + " " +
                          (e->core_path ? e->core_path : "") + " " +
                          (e->core_name ? e->core_name : ""));
        }
        playlist_free(pl);
        return out;
    }
    std::string dir;
    playlist_config_t config;
};

TEST_F(Tasks, ResetCoresSetsEveryEntryToDetect)
{
    std::string a = dir + "/a.bin", b = dir + "/b.bin";
    write_file(a, "a");
    write_file(b, "b");
    // The second label is empty on purpose: the progress title then falls back to the file name
    // without its extension, "b".
    make_playlist({{a.c_str(), "First", "/cores/x.so", "X"}, {b.c_str(), "", "/cores/y.so", "Y"}});
    ASSERT_TRUE(task_push_pl_manager_reset_cores(&config));
    // Another reset of the same playlist is refused while the first is queued; a clean is another
    // kind of task (and here leaves the same result: neither core exists).
    EXPECT_FALSE(task_push_pl_manager_reset_cores(&config));
    EXPECT_TRUE(task_push_pl_manager_clean_playlist(&config));
    task_queue_wait(nullptr, nullptr);
    EXPECT_EQ(paths_and_cores(),
              (std::vector<std::string>{a + " DETECT DETECT", b + " DETECT DETECT"}));
    EXPECT_TRUE(has_message("Resetting cores: First"));
    EXPECT_TRUE(has_message("Resetting cores: b"));
    EXPECT_TRUE(has_message("Cores reset: Sys"));
}

TEST_F(Tasks, CleanKeepsValidEntriesAndFixesCores)
{
    std::string kept = dir + "/kept.bin", gone = dir + "/gone.bin", zip = dir + "/pack.zip";
    std::string d1 = dir + "/d1.cue", d2 = dir + "/d2.cue", m3u = dir + "/game.m3u";
    write_file(kept, "k");
    write_file(d1, "1");
    write_file(d2, "2");
    write_file(m3u, "d1.cue\ngame.m3u\nd2.cue\n"); // a list naming itself stays all the same
    // The archive gets a single member, in.bin, so one path into it is valid and any other is not.
    // This step needs python3 on the machine.
    ASSERT_EQ(std::system(("cd '" + dir +
                           "' && python3 -c \"import zipfile; z = zipfile.ZipFile('pack.zip', 'w');"
                           " z.writestr('in.bin', b'x'); z.close()\"")
                              .c_str()),
              0);
    // A '#' separates the archive's path from the name of the member inside it.
    std::string member = zip + "#in.bin", no_member = zip + "#other.bin";
    // Written as a file: a push would merge the duplicate at the end into the first entry.
    std::string items;
    struct
    {
        std::string path;
        const char *label, *core_path, *core_name;
    } entries[] = {
        {kept, "K", "builtin", "imageviewer"},    {gone, "G", "DETECT", "DETECT"},
        {member, "M", "/no/such/core.so", "Old"}, {no_member, "N", "DETECT", "DETECT"},
        {d1, "D1", "DETECT", "DETECT"},           {m3u, "Game", "DETECT", "Stale name"},
        {d2, "D2", "DETECT", "DETECT"},           {kept, "K again", "builtin", "imageviewer"}};
    // The JSON is assembled without escaping, so no value in the table may contain a double quote
    // or a backslash.
    for (auto &e : entries)
        items += std::string(items.empty() ? "" : ",") + "{\"path\": \"" + e.path +
                 "\", \"label\": \"" + e.label + "\", \"core_path\": \"" + e.core_path +
                 "\", \"core_name\": \"" + e.core_name + "\"}";
    write_file(config.path, "{\"items\": [" + items + "]}");
    ASSERT_TRUE(task_push_pl_manager_clean_playlist(&config));
    EXPECT_FALSE(task_push_pl_manager_clean_playlist(&config));
    // Of the eight entries, gone, no_member, d1, d2 and the first kept are dropped. The rest keep
    // their order: member, m3u, then the second kept, whose "builtin" core path survives although
    // it names no file.
    task_queue_wait(nullptr, nullptr);
    // The missing file and member go, a missing core becomes DETECT, a stale DETECT name is reset,
    // the earlier of two duplicates goes, and the discs the M3U lists go.
    EXPECT_EQ(paths_and_cores(),
              (std::vector<std::string>{member + " DETECT DETECT", m3u + " DETECT DETECT",
                                        kept + " builtin imageviewer"}));
    EXPECT_TRUE(has_message("Playlist cleaned: Sys"));
    EXPECT_TRUE(playlist_content_exists(member.c_str()));
    EXPECT_FALSE(playlist_content_exists(no_member.c_str()));
    // An empty member name doesn't count as content, even though the archive itself exists.
    EXPECT_FALSE(playlist_content_exists((zip + "#").c_str()));
}

TEST_F(Tasks, PowerStateFromThePowerSupplyTree)
{
    struct
    {
        const char *what;
        // Pairs of a path below the tree's root and the text of that file.
        std::vector<std::pair<std::string, std::string>> files;
        int state;
        int percent;
    } cases[] = {
        {"no battery",
         {{"AC/type", "Mains"}, {"AC/online", "1"}},
         FRONTEND_POWERSTATE_NO_SOURCE,
         -1},
        {"charging",
         {{"BAT0/type", "Battery"}, {"BAT0/status", "Charging"}, {"BAT0/capacity", "42"}},
         FRONTEND_POWERSTATE_CHARGING,
         42},
        {"full",
         {{"BAT0/type", "Battery"}, {"BAT0/status", "Full"}, {"BAT0/capacity", "100"}},
         FRONTEND_POWERSTATE_CHARGED,
         100},
        {"on battery",
         {{"BAT1/type", "Battery"}, {"BAT1/status", "Discharging"}, {"BAT1/capacity", "7"}},
         FRONTEND_POWERSTATE_ON_POWER_SOURCE,
         7},
        {"plugged in, not charging",
         {{"BAT0/type", "Battery"},
          {"BAT0/status", "Not charging"},
          {"BAT0/capacity", "80"},
          {"ADP1/type", "Mains"},
          {"ADP1/online", "1"}},
         FRONTEND_POWERSTATE_CHARGED,
         80},
    };
    for (auto &c : cases)
    {
        std::string root = dir + "/power";
        // The tree is rebuilt for each case; otherwise the BAT0 of "full" would still be there
        // beside the BAT1 of "on battery".
        ASSERT_EQ(std::system(("rm -rf '" + root + "' && mkdir -p '" + root + "'").c_str()), 0);
        for (auto &f : c.files)
        {
            std::string path = root + "/" + f.first;
            ASSERT_EQ(std::system(("mkdir -p '" + path.substr(0, path.rfind('/')) + "'").c_str()),
                      0);
            // The kernel ends such attributes with a newline, so the reader has to cope with
            // "Charging\n" and "42\n".
            write_file(path, f.second + "\n");
        }
        // Both start at 0, a value no case expects, so a reader that left them untouched would
        // fail the checks.
        int seconds = 0, percent = 0;
        EXPECT_EQ(power_state_read(root.c_str(), &seconds, &percent), c.state) << c.what;
        EXPECT_EQ(percent, c.percent) << c.what;
        EXPECT_EQ(seconds, -1) << c.what;
    }
    int seconds, percent;
    // For a missing tree only the returned state is checked; the two outputs are not read
    // afterwards.
    EXPECT_EQ(power_state_read((dir + "/missing").c_str(), &seconds, &percent),
              FRONTEND_POWERSTATE_NONE);
}

TEST_F(Tasks, PowerStateTaskStoresWhatThePlatformSays)
{
    ASSERT_TRUE(task_push_power_state());
    task_queue_wait(nullptr, nullptr);
    // Starts at an unlikely value, so the 0 expected below proves that the getter wrote to it.
    int percent = 123;
    int state = frontend_power_state_get(&percent);
    // Without a platform driver in this test the task still ends and stores unknown.
    EXPECT_EQ(state, 0);
    EXPECT_EQ(percent, 0);
}

TEST_F(Tasks, WifiTasksOnTheNullDriverEndWithANotAvailableTitle)
{
    ASSERT_TRUE(task_push_wifi_scan(nullptr));
    task_queue_wait(nullptr, nullptr);
    EXPECT_TRUE(has_message("Wi-Fi is not available"));
    EXPECT_FALSE(has_message("Wi-Fi scan complete."));
    // Without this, the scan's message would satisfy the same check for the enable task.
    messages.clear();
    ASSERT_TRUE(task_push_wifi_enable(true));
    // One blocking Wi-Fi task at a time.
    EXPECT_FALSE(task_push_wifi_disconnect(nullptr));
    task_queue_wait(nullptr, nullptr);
    EXPECT_TRUE(has_message("Wi-Fi is not available"));
    wifi_network_info net{};
    std::snprintf(net.ssid, sizeof(net.ssid), "Home");
    messages.clear();
    ASSERT_TRUE(task_push_wifi_connect(nullptr, &net));
    task_queue_wait(nullptr, nullptr);
    EXPECT_TRUE(has_message("Wi-Fi is not available"));
    // Catches a null string formatted into the title, which glibc prints as "(null)".
    EXPECT_FALSE(has_message("null"));
}

} // namespace
