// The lobby content search over real playlist files: what it finds for a room (by CRC, by file
// name with an extension the core takes, a subsystem set, the running content, a contentless
// core), its progress, and the task whose completion records the room's address on the main
// thread when nothing matched.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include <queues/task_queue.h>

#include "1_base/configuration/configuration.h"
#include "1_base/services/host_config.h"
#include "2_catalogues/database/playlist.h"
#include "5_host/commands/command.h"
#include "5_host/netplay/netplay.h"
#include "5_host/netplay/task_netplay_crc_scan.h"
#include "support/app_process.h"

using namespace std::chrono_literals;

namespace
{

// One playlist line for the tests, both fields borrowed from string literals. The CRC is text in
// the playlist's own form, eight hex digits and a "|crc" suffix, as in "0000ABCD|crc".
struct entry
{
    const char *path;
    const char *crc; // null: none
};

// Gives each test its own directory for playlists and two helpers: playlist() writes a real file
// through the playlist library, and room() builds the search state that a test then adjusts before
// calling netplay_crc_scan_search.
class ContentSearch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The running test's name is part of the path, so tests in this fixture do not see each
        // other's playlists.
        dir = app_process::test_home() + "/netplay_search_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Removing the directory first drops files left by an earlier run. ASSERT rather than
        // EXPECT, since no test can write its playlists without it.
        ASSERT_EQ(std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "/playlists'").c_str()),
                  0);
    }
    // Writes the entries to a file of that name under the test's playlists directory and returns
    // its path. An empty list is allowed and gives a playlist with nothing to match.
    std::string playlist(const std::string &name, const std::vector<entry> &entries)
    {
        playlist_config_t config{};
        config.capacity = 1000;
        std::string path = dir + "/playlists/" + name;
        playlist_config_set_path(&config, path.c_str());
        playlist_t *pl = playlist_init(&config);
        // A push puts the entry first: push from the last, so that the file lists them in order.
        for (auto it = entries.rbegin(); it != entries.rend(); ++it)
        {
            const entry &e = *it;
            playlist_entry pe{};
            pe.path = (char *)e.path;
            // Core path and name are "DETECT" for every entry, so a match cannot come from an
            // entry naming the room's core.
            pe.core_path = (char *)"DETECT";
            pe.core_name = (char *)"DETECT";
            pe.crc32 = (char *)e.crc;
            // A refused push would leave the file short and make a later "not found" misleading,
            // so it is reported here.
            EXPECT_TRUE(playlist_push(pl, &pe));
        }
        EXPECT_TRUE(playlist_write_file(pl));
        playlist_free(pl);
        return path;
    }
    // A search for a single content of that name and CRC, by a core taking .bin and .tst.
    netplay_crc_scan_state room(const char *name, uint32_t crc) const
    {
        netplay_crc_scan_state s;
        s.config.capacity = 2147483647;
        s.have_playlists = true;
        s.connect = "203.0.113.7|55435";
        s.names = name;
        char text[16];
        // Must produce the same text as the playlist entries: zero-padded, upper case, with the
        // suffix. 0xABCD becomes "0000ABCD|crc", 12 characters plus the terminator, which fits the
        // 16-byte buffer.
        std::snprintf(text, sizeof(text), "%08X|crc", (unsigned)crc);
        s.room_crc = text;
        s.core_name = "Test Core";
        s.core_path = "/cores/testcore.so";
        s.core_extensions = "bin|tst";
        return s;
    }

    std::string dir;
};

TEST_F(ContentSearch, ARoomsContentIsFoundByCrcElseByNameWithAnExtensionTheCoreTakes)
{
    // Game.zip sits in the first file and Game.tst in the second, so the search by name has to
    // pass over an entry with the right name but the wrong extension and go on to the next
    // playlist.
    std::string first =
        playlist("first.vpl", {{"/games/Other.bin", "11111111|crc"}, {"/games/Game.zip", nullptr}});
    std::string second = playlist(
        "second.vpl", {{"/games/Renamed.bin", "0000ABCD|crc"}, {"/games/Game.tst", nullptr}});
    std::string not_a_playlist = dir + "/playlists/notes.txt";
    app_process::write_file(not_a_playlist, "/games/Game.bin\n");
    struct
    {
        const char *what;
        const char *name;
        uint32_t crc;
        std::vector<std::string> files;
        const char *found; // null: nothing
    } cases[] = {
        {"by CRC, whatever the name", "Nothing", 0x0000ABCD, {first, second}, "/games/Renamed.bin"},
        {"by name: .zip is not the core's, .tst is",
         "Game",
         0x12345678,
         {first, second},
         "/games/Game.tst"},
        {"only .vpl files are read", "Game", 0x12345678, {not_a_playlist}, nullptr},
        {"a name matches only as a whole", "Gam", 0x12345678, {first, second}, nullptr},
        {"nothing", "Missing", 0x12345678, {first, second}, nullptr},
    };
    // 0x12345678 is in no playlist, so the cases using it can succeed only by name; the first case
    // uses a name that no entry has, so it can succeed only by CRC.
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.what);
        netplay_crc_scan_state s = room(c.name, c.crc);
        s.playlists = c.files;
        std::string title = netplay_crc_scan_search(&s, nullptr, nullptr);
        EXPECT_EQ(s.found, c.found != nullptr);
        if (c.found)
        {
            EXPECT_EQ(title, "Compatible content found");
            ASSERT_EQ(s.content_paths.size(), 1u);
            EXPECT_EQ(s.content_paths[0], c.found);
            EXPECT_FALSE(s.connect_deferred);
        }
        else
        {
            EXPECT_EQ(title, "Failed to locate matching content by either CRC or filename.");
            EXPECT_TRUE(s.connect_deferred) << "the address waits for a manual load";
        }
    }
}

TEST_F(ContentSearch, RoomsThatNeedNoSearchOrCannotBeSearched)
{
    {
        SCOPED_TRACE("the running content has the room's CRC");
        netplay_crc_scan_state s = room("Game", 0xCAFE0001);
        // The playlist is empty, so the match can come only from running_crc being equal to the
        // room's CRC.
        s.playlists = {playlist("p.vpl", {})};
        s.running_crc = 0xCAFE0001;
        EXPECT_STREQ(netplay_crc_scan_search(&s, nullptr, nullptr), "Compatible content found");
        EXPECT_TRUE(s.matches_running);
        EXPECT_EQ(s.names, "N/A");
    }
    {
        SCOPED_TRACE("a contentless core");
        // Name "N/A" with CRC 0 marks a room without content. No playlists are given, yet the
        // search succeeds, unlike the last case below, which has a real name and CRC.
        netplay_crc_scan_state s = room("N/A", 0);
        EXPECT_STREQ(netplay_crc_scan_search(&s, nullptr, nullptr), "Compatible content found");
        EXPECT_TRUE(s.contentless);
    }
    {
        SCOPED_TRACE("no playlist directory");
        netplay_crc_scan_state s = room("Game", 1);
        s.have_playlists = false;
        EXPECT_STREQ(netplay_crc_scan_search(&s, nullptr, nullptr), "Playlist directory not found");
        EXPECT_FALSE(s.found);
    }
    {
        SCOPED_TRACE("no playlists");
        netplay_crc_scan_state s = room("Game", 1);
        EXPECT_STREQ(netplay_crc_scan_search(&s, nullptr, nullptr),
                     "There are no playlists available; cannot execute search");
        EXPECT_TRUE(s.connect_deferred);
    }
}

TEST_F(ContentSearch, ASubsystemRoomNeedsEveryOneOfItsContents)
{
    std::string pl =
        playlist("s.vpl", {{"/games/base.bin", nullptr}, {"/games/addon.tst", nullptr}});
    for (bool complete : {true, false})
    {
        SCOPED_TRACE(complete ? "every name found" : "one name missing");
        // Subsystem contents come as one string separated by '|', here with their extensions. In
        // the second pass base.bin exists but missing.tst does not, and the partial match must
        // leave content_paths empty.
        netplay_crc_scan_state s =
            room(complete ? "base.bin|addon.tst" : "base.bin|missing.tst", 0);
        s.subsystem = "pair";
        s.playlists = {pl};
        netplay_crc_scan_search(&s, nullptr, nullptr);
        EXPECT_EQ(s.found, complete);
        if (complete)
        {
            EXPECT_EQ(s.content_paths,
                      (std::vector<std::string>{"/games/base.bin", "/games/addon.tst"}));
            // On success the names are replaced by the full paths found, in the room's order and
            // with the same separator.
            EXPECT_EQ(s.names, "/games/base.bin|/games/addon.tst");
        }
        else
            EXPECT_TRUE(s.content_paths.empty());
    }
}

// Progress callback: ctx is the vector that the test passes as the search's last argument, and
// each reported percentage is appended to it.
void record_progress(void *ctx, int percent)
{
    ((std::vector<int> *)ctx)->push_back(percent);
}

TEST_F(ContentSearch, ProgressIsTheShareOfThePlaylistSearched)
{
    netplay_crc_scan_state s = room("Last", 0x12345678);
    s.playlists = {playlist(
        "three.vpl", {{"/g/A.bin", nullptr}, {"/g/B.bin", nullptr}, {"/g/Last.bin", nullptr}})};
    std::vector<int> seen;
    netplay_crc_scan_search(&s, record_progress, &seen);
    // One report per entry, rounded down: 1 of 3 gives 33, 2 of 3 gives 66, and the match in the
    // last entry gives 100.
    EXPECT_EQ(seen, (std::vector<int>{33, 66, 100}));
}

struct deadline
{
    std::chrono::steady_clock::time_point end;
};

// Condition for task_queue_wait: true while time remains, so a task that never finishes ends in a
// failed check instead of a hang.
bool before_deadline(void *data)
{
    return std::chrono::steady_clock::now() < ((deadline *)data)->end;
}

// Queued from the menu with nothing to find: the search runs as a task, and its completion (on
// the thread that steps the queue) records the room's address for the connection that starts
// once the user loads content.
TEST_F(ContentSearch, ASearchWithoutAMatchRecordsTheRoomsAddressFromItsCompletion)
{
    // The settings are global to the process; this copy is written back at the end.
    settings_t saved = *host_settings();
    playlist("one.vpl", {{"/games/Other.bin", "11111111|crc"}});
    std::snprintf(host_settings()->paths.playlist_directory,
                  sizeof(host_settings()->paths.playlist_directory), "%s",
                  (dir + "/playlists").c_str());
    host_settings()->paths.content_history_path[0] = '\0';
    // Without a worker thread the task advances only when this thread steps the queue, which makes
    // the check before the wait reliable.
    task_queue_set_threaded(false);
    task_queue_init(false, nullptr);
    // Clears any address left by earlier code, which would otherwise fail the check for null
    // below.
    netplay_set_connect_address(nullptr, 0);
    ASSERT_TRUE(
        task_push_netplay_crc_scan(0x0000ABCD, "Game", "198.51.100.4|4000", "Test Core", "N/A"));
    unsigned port = 0;
    EXPECT_EQ(netplay_connect_address(&port), nullptr) << "nothing happens before the completion";
    deadline d{std::chrono::steady_clock::now() + app_process::hang_guard};
    task_queue_wait(before_deadline, &d);
    task_queue_shutdown(0, nullptr);
    const char *host = netplay_connect_address(&port);
    ASSERT_NE(host, nullptr);
    EXPECT_STREQ(host, "198.51.100.4");
    EXPECT_EQ(port, 4000u);
    command_dispatch(COMMAND_NETPLAY_DEINIT, nullptr);
    netplay_set_connect_address(nullptr, 0);
    *host_settings() = saved;
}

} // namespace
