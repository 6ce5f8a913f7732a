// Downloads against a plain HTTP server on 127.0.0.1: the transfer task, thumbnails for a small
// playlist, the core updater; core backups and restores; archive extraction.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <queues/task_queue.h>

#include "1_base/configuration/configuration.h"
#include "5_host/content/task_pl_thumbnail_download.h"
#include "5_host/content/thumbnail_path.h"
#include <log/log.h>

#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "1_base/tasks/task_decompress.h"
#include "1_base/tasks/task_http.h"
#include "2_catalogues/core_info/core_updater_list.h"
#include "2_catalogues/core_info/task_core_backup.h"
#include "2_catalogues/core_info/task_core_updater.h"
#include "2_catalogues/database/playlist.h"
#include "6_menu/lists/menu_lists.h"
#include "6_menu/menu_driver.h"
#include "frontend/1_base/tasks/loopback_http.h"
#include "support/app_process.h"

using namespace std::chrono_literals;
using app_process::python;
using app_process::read_file;
using app_process::write_file;

namespace
{

// Titles and messages the task queue reports, in order of arrival. The vector is global and
// outlives a single test, so SetUp empties it, and a test clears it between steps when an earlier
// message could satisfy a later check.
std::vector<std::string> messages;
// Passed to task_queue_init as the queue's message function. It copies the text into a
// std::string, so a check made after the run does not depend on how long the queue keeps its
// buffer.
void capture(queued_task *, const char *msg, unsigned, unsigned, bool)
{
    messages.push_back(msg);
}

// Looks for the text anywhere inside a message, so a check can name just the fixed part and leave
// out a progress prefix or a trailing core name. It searches all messages since the last clear,
// not just the newest.
bool has_message(const std::string &text)
{
    for (const std::string &m : messages)
        if (m.find(text) != std::string::npos)
            return true;
    return false;
}

// A file shaped as a whole PNG picture: signature, the bytes given, end chunk.
std::string png_file(const std::string &body)
{
    // Both literals hold bytes that would end or confuse a plain C string, so their lengths are
    // given: 8 for the signature and 12 for the end chunk (4 length bytes, 4 of "IEND", 4 of
    // checksum). With "box" as the body the file is 8 + 3 + 12 = 23 bytes. The body is not a real
    // chunk, so such a file passes a check of its two ends but would not decode as an image.
    return std::string("\x89PNG\r\n\x1a\n", 8) + body +
           std::string("\0\0\0\0IEND\xae\x42\x60\x82", 12);
}

// True for folders as well as files. stat follows symbolic links, so a link whose target is gone
// counts as absent; the link checks further down use lstat for that reason.
bool exists(const std::string &path)
{
    struct stat sb;
    return stat(path.c_str(), &sb) == 0;
}

// The end of a wait, wrapped in a struct so that its address can travel through the queue's void
// pointer to before_deadline.
struct deadline
{
    std::chrono::steady_clock::time_point end;
};

// The condition task_queue_wait is given: it stays true while there is time left, which lets the
// queue go on stepping. A steady clock is used so that a change of the system time neither cuts a
// wait short nor stretches it.
bool before_deadline(void *data)
{
    return std::chrono::steady_clock::now() < ((deadline *)data)->end;
}

// Gives each test its own folder tree, a task queue stepped on the test's thread, and a copy of
// the settings to put back. A test pushes tasks, which just queues them, then calls run() to carry
// them out; callbacks write into locals of the test, so those locals have to live until run()
// returns.
class Downloads : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The folder is named after the test alone, without its suite. Two tests of the same name
        // in suites built on this fixture would share a folder.
        dir = app_process::test_home() + "/downloads_" + info->name();
        // Old files go first, since a leftover download or backup from an earlier run would make
        // the existence checks and file counts wrong. The single quotes keep a home path with
        // spaces in one piece.
        ASSERT_EQ(
            std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "/www' '" + dir +
                         "/cores' '" + dir + "/info' '" + dir + "/assets' '" + dir + "/thumbs'")
                            .c_str()),
            0);
        messages.clear();
        // A copy of the whole settings structure, taken before a test changes a path or URL, so
        // TearDown can restore it with one assignment instead of knowing which fields were
        // touched.
        saved = new settings_t(*host_settings());
        // Chosen before the queue is initialised. Without a worker thread, tasks advance just when
        // the test steps the queue, so a test can push the same task twice and know that the first
        // is still waiting, and the callbacks need no locking.
        task_queue_set_threaded(false);
        task_queue_init(false, capture);
    }

    // Drains the queue before shutting it down, so tasks a test left behind after a failed
    // assertion still end. The settings are restored last, because tasks still running may read
    // them.
    void TearDown() override
    {
        run();
        task_queue_shutdown(0, nullptr);
        *host_settings() = *saved;
        // Frees the copy made in SetUp, once its contents are back in the host's settings.
        delete saved;
    }

    // Steps the queue until nothing is left to do; true when it emptied (false only for a hung
    // queue).
    bool run(std::chrono::milliseconds limit = app_process::hang_guard)
    {
        // The deadline is a local whose address goes to the wait below; that works because the
        // wait ends before this function returns.
        deadline d{std::chrono::steady_clock::now() + limit};
        task_queue_wait(before_deadline, &d);
        // The wait's outcome is judged by the clock: if time remains, the wait ended because the
        // queue emptied. If the limit has passed the result is false, which the callers turn into
        // a test failure.
        return std::chrono::steady_clock::now() < d.end;
    }

    // Points the thumbnail settings at a server and opens (empty) the playlist "Sys.vpl" of the
    // test folder through `config`.
    playlist_t *thumbnail_playlist(const std::string &server_url, playlist_config_t *config)
    {
        // These settings have to be in place before a thumbnail task is pushed. They are
        // fixed-size character arrays, hence snprintf with the size of the field: a longer text is
        // cut, not written past the end.
        settings_t *s = host_settings();
        std::snprintf(s->paths.thumbnails_server_url, sizeof(s->paths.thumbnails_server_url), "%s",
                      server_url.c_str());
        std::snprintf(s->paths.thumbnails_directory, sizeof(s->paths.thumbnails_directory),
                      "%s/thumbs", dir.c_str());
        *config = playlist_config_t{};
        // The configuration was just zeroed, so the capacity has to be set explicitly, and before
        // playlist_init reads the configuration.
        config->capacity = PLAYLIST_CAPACITY_UNLIMITED;
        playlist_config_set_path(config, (dir + "/Sys.vpl").c_str());
        // The caller owns the result and releases it with playlist_free. The configuration stays
        // with the caller too, because the whole-playlist download is pushed with it and not with
        // the playlist object.
        return playlist_init(config);
    }

    // Root of the test's tree: "www" is what the server offers, and "cores", "info", "assets" and
    // "thumbs" are where the tasks write.
    std::string dir;
    settings_t *saved = nullptr;
};

// ---------------------------------------------------------------------------------------------

// The user data of a transfer begins with the record the task takes its title from.
struct transfer_seen
{
    // Has to stay the first member: the task is handed the address of the whole record and reads a
    // file_transfer_info there. Left zeroed it has an empty path.
    file_transfer_info info{};
    // Tells a callback that ran and reported nothing from one that never ran; the other fields
    // look the same in both cases.
    bool called = false;
    std::string body;
    // Kept apart from the body so that a missing buffer differs from an empty one, as both leave
    // the string empty.
    bool has_data = false;
    int status = 0;
    std::string error;
};

// Completion callback of the transfers. The result pointer may be null, in which case status stays
// 0 and has_data false, so a test sees defaults and not values of an earlier call.
void record_transfer(queued_task *, void *task_data, void *user_data, const char *error)
{
    transfer_seen *seen = (transfer_seen *)user_data;
    http_transfer_result *r = (http_transfer_result *)task_data;
    seen->called = true;
    if (r)
    {
        seen->status = r->status;
        seen->has_data = r->data != nullptr;
        // Copied by length, since the served bytes include a zero that would end a C string.
        if (r->data)
            seen->body.assign(r->data, r->len);
    }
    // A null error means success and becomes an empty string, because a std::string cannot be
    // built from a null pointer.
    seen->error = error ? error : "";
}

// Queues four transfers, runs them together and compares what each callback got. It covers a good
// answer, a missing file, the same failure with the mute argument set, and a transfer with no
// callback at all.
TEST_F(Downloads, TransferGivesTheBodyOfA2xxAnswerOnly)
{
    // 12 characters of text plus the bytes 0, 1 and 2 make 15. The zero in the middle shows that
    // the body is carried by length from the server to the callback.
    write_file(dir + "/www/file.bin", std::string("served bytes\0\x01\x02", 15));
    loopback_http::Server server(dir + "/www", dir + "/server.log");
    ASSERT_TRUE(server.started());
    transfer_seen ok, missing, quiet;
    ASSERT_NE(task_push_http_transfer((server.url() + "/file.bin").c_str(), false, nullptr,
                                      record_transfer, &ok),
              nullptr);
    // The same URL again while it is queued is refused.
    EXPECT_EQ(task_push_http_transfer((server.url() + "/file.bin").c_str(), false, nullptr,
                                      record_transfer, &ok),
              nullptr);
    // The third argument is the one difference between this push and the next. Both get status
    // 404, but the one pushed with true reports no error text.
    ASSERT_NE(task_push_http_transfer((server.url() + "/none").c_str(), false, nullptr,
                                      record_transfer, &missing),
              nullptr);
    ASSERT_NE(task_push_http_transfer((server.url() + "/none2").c_str(), true, nullptr,
                                      record_transfer, &quiet),
              nullptr);
    // Without user data the title names the URL.
    ASSERT_NE(task_push_http_transfer((server.url() + "/file.bin?plain").c_str(), false, nullptr,
                                      nullptr, nullptr),
              nullptr);
    ASSERT_TRUE(run());
    EXPECT_TRUE(has_message("Downloading " + server.url() + "/file.bin?plain"));
    ASSERT_TRUE(ok.called);
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(ok.body, std::string("served bytes\0\x01\x02", 15));
    EXPECT_EQ(ok.error, "");
    ASSERT_TRUE(missing.called);
    EXPECT_EQ(missing.status, 404);
    // The server may send a page along with its 404. That page must not reach the callback as
    // data, or a caller could store it as the file asked for.
    EXPECT_FALSE(missing.has_data);
    EXPECT_EQ(missing.error, "Download failed.");
    ASSERT_TRUE(quiet.called);
    EXPECT_EQ(quiet.status, 404);
    EXPECT_EQ(quiet.error, "");

    // A path that ends in ".index" is titled "index".
    file_transfer_info info{};
    // The info record is passed as user data here, without a transfer_seen around it and without a
    // callback. The title comes from its path and not from the URL, which would read "file.bin?i".
    std::snprintf(info.path, sizeof(info.path), "/x/.index");
    messages.clear();
    ASSERT_NE(task_push_http_transfer((server.url() + "/file.bin?i").c_str(), false, nullptr,
                                      nullptr, &info),
              nullptr);
    run();
    EXPECT_TRUE(has_message("Downloading index"));
    transfer_seen none;
    // An empty URL is refused at the push, so nothing is queued and the callback is not due.
    EXPECT_EQ(task_push_http_transfer("", false, nullptr, record_transfer, &none), nullptr);
}

// ---------------------------------------------------------------------------------------------

TEST_F(Downloads, ThumbnailsOfAPlaylist)
{
    // Sets up pictures for four entries that each take a different course: one found, one missing,
    // one whose database name points outside the folder, and one whose answers are damaged. The
    // server's folders follow the layout database / kind / label.
    ASSERT_EQ(std::system(("mkdir -p '" + dir + "/www/Sys/Named_Snaps' '" + dir +
                           "/www/Sys/Named_Boxarts' '" + dir + "/www/Sys/Named_Titles' '" + dir +
                           "/www/x/Named_Titles'")
                              .c_str()),
              0);
    // The entry's label is "Game: A/B". The colon and the slash cannot stay in a file name and
    // each become "_", which gives "Game_ A_B.png" both on the server and on disk. No title
    // picture is written for it, so that kind answers 404.
    write_file(dir + "/www/Sys/Named_Snaps/Game_ A_B.png", png_file("snap"));
    write_file(dir + "/www/Sys/Named_Boxarts/Game_ A_B.png", png_file("box"));
    write_file(dir + "/www/x/Named_Titles/Escape.png", png_file("title"));
    // Answers in 2xx that are no whole picture: an error page, nothing, a picture cut short.
    write_file(dir + "/www/Sys/Named_Snaps/Damaged.png", "<html>Not Found</html>");
    write_file(dir + "/www/Sys/Named_Titles/Damaged.png", "");
    // The first 10 of 23 bytes: the complete 8-byte signature and "bo". A check of the signature
    // alone would accept this file; the end chunk is what it lacks.
    write_file(dir + "/www/Sys/Named_Boxarts/Damaged.png", png_file("box").substr(0, 10));
    loopback_http::Server server(dir + "/www", dir + "/server.log");
    ASSERT_TRUE(server.started());
    playlist_config_t config;
    playlist_t *pl = thumbnail_playlist(server.url(), &config);
    ASSERT_NE(pl, nullptr);
    // Path, label and database name of the entries. The database name minus its ".vpl" chooses the
    // folder, so "Sys.vpl" leads to "Sys".
    struct
    {
        const char *path, *label, *db;
    } entries[] = {{"/roms/a.bin", "Game: A/B", "Sys.vpl"},
                   {"/roms/b.bin", "Missing", "Sys.vpl"},
                   {"/roms/c.bin", "Escape", "../x.vpl"},
                   {"/roms/d.bin", "Damaged", "Sys.vpl"}};
    for (auto &e : entries)
    {
        playlist_entry entry{};
        entry.path = (char *)e.path;
        entry.label = (char *)e.label;
        entry.core_path = (char *)"DETECT";
        entry.core_name = (char *)"DETECT";
        entry.db_name = (char *)e.db;
        ASSERT_TRUE(playlist_push(pl, &entry));
    }
    // The download below is given the configuration and not this object, so the entries have to be
    // in the file that the configuration names.
    playlist_write_file(pl);

    ASSERT_TRUE(task_push_pl_thumbnail_download("Sys", &config, (dir + "/thumbs").c_str()));
    // A second request for the same playlist while it is queued, and the histories, are refused.
    EXPECT_FALSE(task_push_pl_thumbnail_download("Sys", &config, (dir + "/thumbs").c_str()));
    ASSERT_TRUE(run());
    EXPECT_EQ(read_file(dir + "/thumbs/Sys/Named_Snaps/Game_ A_B.png"), png_file("snap"));
    // Two kinds arrive although the third is missing for the same entry: one 404 does not stop the
    // kinds or entries after it.
    EXPECT_EQ(read_file(dir + "/thumbs/Sys/Named_Boxarts/Game_ A_B.png"), png_file("box"));
    for (const char *kind : {"Named_Snaps", "Named_Titles", "Named_Boxarts"})
        EXPECT_FALSE(exists(dir + "/thumbs/Sys/" + kind + "/Damaged.png")) << kind;
    // The server answered 404: no file, so a later request tries again.
    EXPECT_FALSE(exists(dir + "/thumbs/Sys/Named_Titles/Game_ A_B.png"));
    EXPECT_FALSE(exists(dir + "/thumbs/Sys/Named_Snaps/Missing.png"));
    // The database name "../x" stays a folder inside the thumbnails folder.
    EXPECT_EQ(read_file(dir + "/thumbs/x/Named_Titles/Escape.png"), png_file("title"));
    // This is where thumbs/../x would end up if the database name were joined to the thumbnails
    // folder unchanged.
    EXPECT_FALSE(exists(dir + "/x"));

    // A history is recognised in two ways, tested one at a time: here by the file name in the
    // configuration, with the ordinary system name "Sys", and below by the system name "history"
    // with the ordinary configuration.
    playlist_config_t history = config;
    playlist_config_set_path(&history, (dir + "/content_history.vpl").c_str());
    EXPECT_FALSE(task_push_pl_thumbnail_download("Sys", &history, (dir + "/thumbs").c_str()));
    EXPECT_FALSE(task_push_pl_thumbnail_download("history", &config, (dir + "/thumbs").c_str()));

    // One entry again with overwrite (the first pushed is now the last): its existing file is
    // fetched anew.
    write_file(dir + "/thumbs/Sys/Named_Snaps/Game_ A_B.png", "old");
    // New entries go to the front, so after four pushes index 0 is "Damaged" and index 3 is "Game:
    // A/B". The file was just overwritten with "old", so finding the served picture afterwards
    // proves it was replaced and not skipped as present.
    ASSERT_TRUE(task_push_pl_entry_thumbnail_download("Sys", pl, 3, true, true));
    EXPECT_FALSE(task_push_pl_entry_thumbnail_download("Sys", pl, 3, true, true));
    ASSERT_TRUE(run());
    EXPECT_EQ(read_file(dir + "/thumbs/Sys/Named_Snaps/Game_ A_B.png"), png_file("snap"));

    // Fetched anew, a damaged answer leaves the picture that was there.
    write_file(dir + "/thumbs/Sys/Named_Snaps/Damaged.png", png_file("kept"));
    // Index 0 is "Damaged", for which the server still sends an HTML page. The old picture must
    // survive, so the answer has to be judged before it takes the place of the file.
    ASSERT_TRUE(task_push_pl_entry_thumbnail_download("Sys", pl, 0, true, true));
    ASSERT_TRUE(run());
    EXPECT_EQ(read_file(dir + "/thumbs/Sys/Named_Snaps/Damaged.png"), png_file("kept"));
    EXPECT_FALSE(exists(dir + "/thumbs/Sys/Named_Boxarts/Damaged.png"));
    // Freed after the last run, because the entry downloads were pushed with this object.
    playlist_free(pl);
}

// With no server to answer (no network), a thumbnail download ends failed with a title that says
// nothing came, for one entry and for a whole playlist; one picture fetched is a success.
TEST_F(Downloads, ThumbnailsWithoutAServerEndFailed)
{
    playlist_config_t config;
    // Nothing is expected to listen on port 1 of the loopback address, so connections fail at once
    // without leaving the machine.
    playlist_t *pl = thumbnail_playlist("http://127.0.0.1:1", &config);
    ASSERT_NE(pl, nullptr);
    playlist_entry entry{};
    entry.path = (char *)"/roms/a.bin";
    entry.label = (char *)"Game A";
    entry.core_path = entry.core_name = (char *)"DETECT";
    entry.db_name = (char *)"Sys.vpl";
    ASSERT_TRUE(playlist_push(pl, &entry));
    // Needed for the second half of the test, where the whole playlist is fetched through its
    // configuration.
    playlist_write_file(pl);

    // The title of a single-entry download starts with the entry's label, "Game A"; the title of
    // the playlist download further down starts with the system name, "Sys".
    ASSERT_TRUE(task_push_pl_entry_thumbnail_download("Sys", pl, 0, true, false));
    ASSERT_TRUE(run());
    EXPECT_TRUE(has_message("Game A: No thumbnails could be downloaded."))
        << ::testing::PrintToString(messages);
    // Drops the first task's messages, so that the list printed on a failure below belongs to the
    // playlist download.
    messages.clear();
    ASSERT_TRUE(task_push_pl_thumbnail_download("Sys", &config, (dir + "/thumbs").c_str()));
    ASSERT_TRUE(run());
    EXPECT_TRUE(has_message("Sys: No thumbnails could be downloaded."))
        << ::testing::PrintToString(messages);

    std::string png = png_file("snap");
    ASSERT_EQ(std::system(("mkdir -p '" + dir + "/www/Sys/Named_Snaps'").c_str()), 0);
    // One of the three kinds is enough: the other two answer 404, yet the task must not say that
    // nothing could be downloaded.
    write_file(dir + "/www/Sys/Named_Snaps/Game A.png", png);
    loopback_http::Server server(dir + "/www", dir + "/server.log");
    ASSERT_TRUE(server.started());
    // Replaces the dead address before the next push. The same playlist object is used again, so
    // the server is all that changed.
    std::snprintf(host_settings()->paths.thumbnails_server_url,
                  sizeof(host_settings()->paths.thumbnails_server_url), "%s", server.url().c_str());
    messages.clear();
    ASSERT_TRUE(task_push_pl_entry_thumbnail_download("Sys", pl, 0, true, false));
    ASSERT_TRUE(run());
    EXPECT_EQ(read_file(dir + "/thumbs/Sys/Named_Snaps/Game A.png"), png);
    EXPECT_FALSE(has_message("No thumbnails could be downloaded."))
        << ::testing::PrintToString(messages);
    playlist_free(pl);
}

// Indexes the stub menu driver was asked to redraw, in call order.
std::vector<unsigned> refreshed;
// Stands in for the driver's refresh function and has its signature. It records the call instead
// of drawing, so the test needs no video.
void record_refresh(void *, unsigned i)
{
    refreshed.push_back(i);
}

// A picture fetched for the selected entry of the playlist the menu shows is put on screen.
TEST_F(Downloads, EntryThumbnailFetchedIsShownWhileSelected)
{
    // Each kind gets its own name as its body, so a picture saved under the wrong kind fails the
    // comparison below.
    for (const char *kind : {"Named_Snaps", "Named_Titles", "Named_Boxarts"})
    {
        ASSERT_EQ(std::system(("mkdir -p '" + dir + "/www/Sys/" + kind + "'").c_str()), 0);
        write_file(dir + "/www/Sys/" + kind + "/Game A.png", png_file(kind));
    }
    loopback_http::Server server(dir + "/www", dir + "/server.log");
    ASSERT_TRUE(server.started());
    playlist_config_t config;
    playlist_t *pl = thumbnail_playlist(server.url(), &config);
    ASSERT_NE(pl, nullptr);
    // "Game A" is pushed last and so comes to index 0, with "Game B" at index 1. The selection
    // below depends on this order.
    for (const char *label : {"Game B", "Game A"})
    {
        std::string rom = std::string("/roms/") + label + ".bin";
        playlist_entry entry{};
        entry.path = (char *)rom.c_str();
        entry.label = (char *)label;
        entry.core_path = entry.core_name = (char *)"DETECT";
        entry.db_name = (char *)"Sys.vpl";
        ASSERT_TRUE(playlist_push(pl, &entry));
    }
    playlist_write_file(pl);
    // The menu shows its own copy of the playlist, with "Game A" (index 0) selected.
    menu_playlist_install(playlist_init(&config));
    // All other functions of the driver stay null; the refresh function is the one this test
    // expects to be called.
    menu_driver_t stub{};
    stub.ident = "stub";
    stub.refresh_thumbnail_image = record_refresh;
    frontend_state_t *st = frontend_state_get_ptr();
    // Global menu state is saved before it is changed. The fixture restores just the settings, so
    // this test has to put the driver, the alive flag and the selection back itself.
    const menu_driver_t *saved_driver = menu_state_get_ptr()->menu_driver_ctx;
    bool saved_alive = st->menu_alive;
    size_t saved_selection = menu_state_get_ptr()->selection_ptr;
    menu_state_get_ptr()->menu_driver_ctx = &stub;
    st->menu_alive = true;
    menu_state_get_ptr()->selection_ptr = 0;
    host_settings()->uints.menu_thumbnails = 3; // box art on the right
    refreshed.clear();

    ASSERT_TRUE(task_push_pl_entry_thumbnail_download("Sys", pl, 0, false, true));
    ASSERT_TRUE(run());
    EXPECT_EQ(read_file(dir + "/thumbs/Sys/Named_Boxarts/Game A.png"), png_file("Named_Boxarts"));
    // Exactly one call, with index 0, although three kinds were on the server: the screen is
    // refreshed for the picture it shows and not once per file.
    EXPECT_EQ(refreshed, std::vector<unsigned>{0});

    // Nothing came for an entry that is not selected any more: nothing to show.
    refreshed.clear();
    // Written now so that the download for "Game B" does succeed. The file check below then shows
    // that the missing refresh is not simply due to a failed download.
    write_file(dir + "/www/Sys/Named_Snaps/Game B.png", png_file("snap b"));
    ASSERT_TRUE(task_push_pl_entry_thumbnail_download("Sys", pl, 1, false, true));
    ASSERT_TRUE(run());
    EXPECT_TRUE(exists(dir + "/thumbs/Sys/Named_Snaps/Game B.png"));
    EXPECT_TRUE(refreshed.empty());

    // The stub is a local variable, so the global pointer to it has to be replaced before the test
    // returns. After that the menu's copy of the playlist and the test's own are released
    // separately.
    menu_state_get_ptr()->menu_driver_ctx = saved_driver;
    st->menu_alive = saved_alive;
    menu_state_get_ptr()->selection_ptr = saved_selection;
    menu_playlist_release();
    playlist_free(pl);
}

// Checks the building of path and URL directly, with no queue, server or fixture. The function
// fills two buffers from the same parts, one for the disk and one for the request.
TEST(ThumbnailUrl, EncodedAndConfined)
{
    thumbnail_path_data_t data{};
    std::snprintf(data.image_name, sizeof(data.image_name), "Game_ A_B.png");
    std::snprintf(data.db_name, sizeof(data.db_name), "Foo");
    char local[4096], url[2048];
    ASSERT_TRUE(
        thumbnail_download_url(&data, "/t", "http://h", 1, local, sizeof(local), url, sizeof(url)));
    EXPECT_STREQ(local, "/t/Foo/Named_Snaps/Game_ A_B.png");
    // The space is percent-encoded in the URL but left as it is in the local path. Type 1 gives
    // Named_Snaps, and type 3 below gives Named_Boxarts.
    EXPECT_STREQ(url, "http://h/Foo/Named_Snaps/Game_%20A_B.png");
    // The parent steps are dropped and the last part is kept: "../../etc" becomes "etc", which
    // lies under "/t" like any other database.
    std::snprintf(data.db_name, sizeof(data.db_name), "../../etc");
    ASSERT_TRUE(
        thumbnail_download_url(&data, "/t", "http://h", 3, local, sizeof(local), url, sizeof(url)));
    EXPECT_STREQ(local, "/t/etc/Named_Boxarts/Game_ A_B.png");
    // With the parent step removed no folder name is left, so the function refuses. Type 3 was
    // accepted just above, which puts the refusal down to the name.
    std::snprintf(data.db_name, sizeof(data.db_name), "..");
    EXPECT_FALSE(
        thumbnail_download_url(&data, "/t", "http://h", 3, local, sizeof(local), url, sizeof(url)));
    EXPECT_FALSE(
        thumbnail_download_url(&data, "/t", "http://h", 4, local, sizeof(local), url, sizeof(url)));
}

// ---------------------------------------------------------------------------------------------

// The server's cores: good (index CRC of its library), bad (the index names another CRC), gone
// (in the index, not on the server), other (installed, older than the server's).
const char *cores_script = R"(
import os, zipfile, zlib
D = os.environ['D']
def core(name, data):
    z = zipfile.ZipFile(D + '/www/' + name + '.zip', 'w', zipfile.ZIP_DEFLATED)
    z.writestr(name, data)
    z.close()
    return zlib.crc32(data)
good = core('good_vantric.so', b'good core library, new')
bad = core('bad_vantric.so', b'bad core library')
other = core('other_vantric.so', b'other core library, new')
open(D + '/www/.index-extended', 'w').write(
    '2024-01-01 %08x good_vantric.so.zip\n' % good +
    '2024-01-01 %08x bad_vantric.so.zip\n' % (bad ^ 1) +
    '2024-01-01 1234abcd gone_vantric.so.zip\n' +
    '2024-01-01 %08x other_vantric.so.zip\n' % other +
    'not a line\n')
print('%08x' % good)
)";

// Adds a server with a small core index to the fixture and points the updater's settings at it.
// The base SetUp has to run first, because everything here is built inside the folder it makes.
class CoreUpdater : public Downloads
{
protected:
    void SetUp() override
    {
        Downloads::SetUp();
        // The Python script finds the test's folder through this variable, so it is set before the
        // script starts.
        setenv("D", dir.c_str(), 1);
        // The script's last act is to print a checksum, so empty output means that it failed part
        // way and the index cannot be relied on.
        ASSERT_FALSE(python(dir, cores_script).empty());
        server = std::make_unique<loopback_http::Server>(dir + "/www", dir + "/server.log");
        ASSERT_TRUE(server->started());
        settings_t *s = host_settings();
        std::snprintf(s->paths.core_updater_buildbot_cores_url,
                      sizeof(s->paths.core_updater_buildbot_cores_url), "%s",
                      server->url().c_str());
        std::snprintf(s->paths.vantric_directory, sizeof(s->paths.vantric_directory), "%s/cores",
                      dir.c_str());
        std::snprintf(s->paths.vantric_info_path, sizeof(s->paths.vantric_info_path), "%s/info",
                      dir.c_str());
    }
    // Held by pointer because it cannot be built until the folder is known in SetUp. As a member
    // it is destroyed after TearDown, so it still answers while the queue is being drained.
    std::unique_ptr<loopback_http::Server> server;
};

// Works through one list in sequence, and the later steps depend on the earlier ones: the last
// push finds the good core up to date because the first one installed it.
TEST_F(CoreUpdater, ListDownloadAndChecks)
{
    core_updater_list_t list{};
    ASSERT_NE(task_push_get_core_updater_list(&list, false, false), nullptr);
    EXPECT_EQ(task_push_get_core_updater_list(&list, false, false), nullptr);
    ASSERT_TRUE(run());
    // The index has five lines. "not a line" is skipped without spoiling the rest, which leaves
    // four cores.
    ASSERT_EQ(core_updater_list_size(&list), 4u);

    std::string cores = dir + "/cores/";
    // Puts a different library in place beforehand, so the failed update below can be shown to
    // leave the installed one as it was.
    write_file(cores + "bad_vantric.so", "installed bad core");
    ASSERT_NE(task_push_core_updater_download(&list, "good_vantric.so.zip", 0, false, false, 0,
                                              (dir + "/cores").c_str(), (dir + "/assets").c_str()),
              nullptr);
    EXPECT_EQ(task_push_core_updater_download(&list, "good_vantric.so.zip", 0, false, false, 0,
                                              (dir + "/cores").c_str(), (dir + "/assets").c_str()),
              nullptr);
    ASSERT_TRUE(run());
    EXPECT_EQ(read_file(cores + "good_vantric.so"), "good core library, new");
    // The archive is downloaded next to the cores and has to be gone once its library is unpacked.
    EXPECT_FALSE(exists(cores + "good_vantric.so.zip"));
    EXPECT_TRUE(has_message("Core installed: "));

    // A core whose library is not the one the index names is not installed.
    messages.clear();
    // The index carries the library's real checksum with its lowest bit flipped. The download and
    // the archive are sound, so the comparison with the index is what stops the installation.
    ASSERT_NE(task_push_core_updater_download(&list, "bad_vantric.so.zip", 0, false, false, 0,
                                              (dir + "/cores").c_str(), (dir + "/assets").c_str()),
              nullptr);
    ASSERT_TRUE(run());
    EXPECT_EQ(read_file(cores + "bad_vantric.so"), "installed bad core");
    EXPECT_FALSE(has_message("Core installed: "));
    EXPECT_TRUE(has_message("Core update failed: "));

    // A download the server does not have ends the task, with a failure title.
    messages.clear();
    ASSERT_NE(task_push_core_updater_download(&list, "gone_vantric.so.zip", 0, false, false, 0,
                                              (dir + "/cores").c_str(), (dir + "/assets").c_str()),
              nullptr);
    ASSERT_TRUE(run());
    EXPECT_FALSE(exists(cores + "gone_vantric.so"));
    EXPECT_TRUE(has_message("Core update failed: "));

    // Already at the index's version: nothing is downloaded.
    messages.clear();
    // The installed file now has the checksum that the index names, so the task ends with a
    // message and no transfer.
    ASSERT_NE(task_push_core_updater_download(&list, "good_vantric.so.zip", 0, false, false, 0,
                                              (dir + "/cores").c_str(), (dir + "/assets").c_str()),
              nullptr);
    ASSERT_TRUE(run());
    EXPECT_TRUE(has_message("Latest version already installed: "));
    core_updater_list_free(&list);
}

// The menu reads the shown list while it is fetched again: the list stays whole until the
// completion, on the main thread, puts the new one in its place.
TEST_F(CoreUpdater, ListStaysWholeWhileItIsFetchedAgain)
{
    core_updater_list_t list{};
    ASSERT_NE(task_push_get_core_updater_list(&list, true, false), nullptr);
    ASSERT_TRUE(run());
    ASSERT_EQ(core_updater_list_size(&list), 4u);
    const core_updater_list_entry_t *first = nullptr;
    ASSERT_TRUE(core_updater_list_get_index(&list, 0, &first));
    // Copied as a string because the entry belongs to the list, and the second fetch replaces the
    // list's contents.
    std::string name = first->remote_filename;

    ASSERT_NE(task_push_get_core_updater_list(&list, true, false), nullptr);
    // Steps the queue by hand and looks at the list after each step. The old and the new list both
    // have four entries and the same first name, so the loop need not know whether the fetch has
    // ended; an emptied or half-filled list in between would fail. The entry pointer is fetched
    // again each time, as a replaced list leaves the old one invalid.
    for (int i = 0; i < 3; i++)
    {
        task_queue_check();
        ASSERT_EQ(core_updater_list_size(&list), 4u) << "step " << i;
        ASSERT_TRUE(core_updater_list_get_index(&list, 0, &first));
        EXPECT_EQ(first->remote_filename, name);
    }
    ASSERT_TRUE(run());
    EXPECT_EQ(core_updater_list_size(&list), 4u);

    // A fetch that fails leaves an empty list once it ends.
    std::snprintf(host_settings()->paths.core_updater_buildbot_cores_url,
                  sizeof(host_settings()->paths.core_updater_buildbot_cores_url), "%s",
                  "http://127.0.0.1:1");
    ASSERT_NE(task_push_get_core_updater_list(&list, true, false), nullptr);
    ASSERT_TRUE(run());
    // The failure empties the list, so entries of the earlier fetch are not kept as if they were
    // current.
    EXPECT_EQ(core_updater_list_size(&list), 0u);
    core_updater_list_free(&list);
}

// The log's lines that tell of a core list that failed.
std::vector<std::string> errors_logged;
// Receives the log's output and keeps just the lines about a failed core list. "ailed" matches
// both "Failed" and "failed"; other log lines pass without affecting the test.
void capture_log(const char *text)
{
    const std::string line = text;
    if (line.find("core list") != std::string::npos && line.find("ailed") != std::string::npos)
        errors_logged.push_back(line);
}

// A core list that cannot be had (no server answers, the server has no list, no URL is set) ends
// as a failed task, with the failure's cross in place of the check mark of a task done, and the
// log says so; a list fetched is a task done.
TEST_F(CoreUpdater, AListNotHadEndsFailedAndIsLogged)
{
    // An empty folder gives a server that does answer but has no index, which is a different
    // failure from a refused connection.
    const std::string no_list = dir + "/www/empty";
    ASSERT_EQ(std::system(("mkdir -p '" + no_list + "'").c_str()), 0);
    loopback_http::Server bare(no_list, dir + "/bare.log");
    ASSERT_TRUE(bare.started());
    // The URL to use and whether a list is expected from it. The first case shows that the failure
    // title and the log line do not turn up on success as well.
    const struct
    {
        std::string url;
        bool fetched;
    } cases[] = {
        {server->url(), true},
        {"http://127.0.0.1:1", false},
        {bare.url(), false},
        {"", false},
    };
    // The earlier state is remembered because logging is switched on for this test and is shared
    // with the rest of the process.
    const bool verbose = verbosity_is_enabled();
    verbosity_enable();
    log_set_debugger_output(capture_log);
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.url);
        std::snprintf(host_settings()->paths.core_updater_buildbot_cores_url,
                      sizeof(host_settings()->paths.core_updater_buildbot_cores_url), "%s",
                      c.url.c_str());
        // Messages and log lines are cleared for each case; otherwise the first failure would
        // satisfy the checks of those that follow.
        messages.clear();
        errors_logged.clear();
        core_updater_list_t list{};
        ASSERT_NE(task_push_get_core_updater_list(&list, false, false), nullptr);
        ASSERT_TRUE(run());
        EXPECT_EQ(core_updater_list_size(&list) > 0, c.fetched);
        if (c.fetched)
        {
            EXPECT_FALSE(has_message("Task failed")) << ::testing::PrintToString(messages);
            EXPECT_TRUE(errors_logged.empty()) << ::testing::PrintToString(errors_logged);
        }
        else
        {
            EXPECT_TRUE(has_message("Task failed: Failed to retrieve core list!"))
                << ::testing::PrintToString(messages);
            // "100%: " is how a finished task's title begins. A failed fetch must not appear in
            // that form, even though its task has ended too.
            EXPECT_FALSE(has_message("100%: Failed to retrieve core list!"));
            EXPECT_FALSE(errors_logged.empty()) << "nothing logged";
        }
        core_updater_list_free(&list);
    }
    // Unhooks the capture function, so later tests do not go on filling the vector.
    log_set_debugger_output(nullptr);
    if (!verbose)
        verbosity_disable();
}

// Three cores are installed and each ends differently: "other" is old and gets replaced, "bad"
// fails its checksum and "gone" is not on the server. The failures must neither touch the
// installed files nor stop the update of the others.
TEST_F(CoreUpdater, UpdateAllCountsOnlyInstalledCores)
{
    std::string cores = dir + "/cores/";
    write_file(cores + "bad_vantric.so", "installed bad core");
    write_file(cores + "other_vantric.so", "other core library, old");
    write_file(cores + "gone_vantric.so", "gone core, installed");
    // No list is passed in; the task fetches its own and then starts the downloads. One run()
    // waits for all of it, since the queue is empty just when those have ended too.
    task_push_update_installed_cores(true, 1, (dir + "/cores").c_str(), (dir + "/assets").c_str());
    ASSERT_TRUE(run());
    EXPECT_EQ(read_file(cores + "other_vantric.so"), "other core library, new");
    EXPECT_EQ(read_file(cores + "bad_vantric.so"), "installed bad core");
    EXPECT_EQ(read_file(cores + "gone_vantric.so"), "gone core, installed");
    // A core that is not installed is left alone.
    EXPECT_FALSE(exists(cores + "good_vantric.so"));
    // One of three is counted: the two failed updates do not add to the number.
    EXPECT_TRUE(has_message("All installed cores at latest version [cores updated: 1]"))
        << messages.back();
    // The replaced core was backed up first.
    EXPECT_EQ(
        std::system(
            ("ls '" + dir + "/assets/core_backups/other_vantric/' | grep -q '.vcbk$'").c_str()),
        0);
}

// ---------------------------------------------------------------------------------------------

size_t count_files(const std::string &folder)
{
    size_t n = 0;
    DIR *d = opendir(folder.c_str());
    // A folder that is missing or cannot be opened counts as empty, so a check for a positive
    // count fails cleanly.
    if (!d)
        return 0;
    // Names that begin with a dot are left out, which drops "." and ".." but also any hidden file.
    while (struct dirent *e = readdir(d))
        n += e->d_name[0] != '.';
    closedir(d);
    return n;
}

// Makes a manual backup, repeats it, adds automatic ones past the limit and restores the first.
// The fourth argument of the backup call picks the kind, 0 for manual and 1 for automatic, and it
// shows up as ".0.vcbk" or ".1.vcbk" in the file name; the fifth is the limit.
TEST_F(Downloads, BackupsArePrunedAndRestoredByCrc)
{
    std::string core = dir + "/cores/fake_vantric.so";
    write_file(core, "version one");
    std::string backups = dir + "/assets/core_backups/fake_vantric";
    ASSERT_NE(
        task_push_core_backup(core.c_str(), "Fake", 0, 0, 2, (dir + "/assets").c_str(), false),
        nullptr);
    ASSERT_TRUE(run());
    EXPECT_TRUE(has_message("Core backup complete: Fake"));
    ASSERT_EQ(count_files(backups), 1u);
    messages.clear();
    ASSERT_NE(
        task_push_core_backup(core.c_str(), "Fake", 0, 0, 2, (dir + "/assets").c_str(), false),
        nullptr);
    ASSERT_TRUE(run());
    // The core has not changed, so its content is found among the backups and no second file is
    // written. This is reported by a message of its own.
    EXPECT_TRUE(has_message("Backup of installed core already exists: Fake"));
    EXPECT_EQ(count_files(backups), 1u);

    // Three older automatic backups and a limit of 2: the new one and the newest old one stay.
    for (const char *stamp :
         {"20200101T000000.00000011", "20200102T000000.00000012", "20200103T000000.00000013"})
        write_file(backups + "/fake_vantric.so." + stamp + ".1.vcbk", "x");
    // The core has to differ from the first backup, or the next call would stop at "already
    // exists" and prune nothing.
    write_file(core, "version two");
    ASSERT_NE(
        task_push_core_backup(core.c_str(), "Fake", 0, 1, 2, (dir + "/assets").c_str(), false),
        nullptr);
    ASSERT_TRUE(run());
    // The new automatic backup makes four against a limit of 2, so the two with the oldest time
    // stamps go. The manual backup does not count towards the limit: 2 automatic + 1 manual = 3
    // files.
    EXPECT_FALSE(exists(backups + "/fake_vantric.so.20200101T000000.00000011.1.vcbk"));
    EXPECT_FALSE(exists(backups + "/fake_vantric.so.20200102T000000.00000012.1.vcbk"));
    EXPECT_TRUE(exists(backups + "/fake_vantric.so.20200103T000000.00000013.1.vcbk"));
    // The manual backup and the new automatic one.
    EXPECT_EQ(count_files(backups), 3u);

    // Restoring the manual backup brings version one back, through a temporary file.
    std::string manual =
        python(dir, "import glob\nprint([f for f in glob.glob('" + backups + "/*.0.vcbk')][0])");
    // If no file matches, the script fails at its [0] and prints no path, which shows up here as
    // an empty string.
    ASSERT_FALSE(manual.empty());
    // Starts as true, so that finding false afterwards proves the restore call set it.
    bool loaded = true;
    messages.clear();
    // Static so that the lambda can change it without capturing; a lambda that captures could not
    // be passed as a plain function pointer. It keeps its value if the test is repeated in one
    // process, hence the reset on the next line.
    static int closed;
    closed = 0;
    auto close_content = [] { closed++; };
    ASSERT_TRUE(
        task_push_core_restore(manual.c_str(), (dir + "/cores").c_str(), &loaded, close_content));
    EXPECT_FALSE(loaded);
    // The core being restored is not the one running, so there is no content to close.
    EXPECT_EQ(closed, 0);
    ASSERT_TRUE(run());
    EXPECT_EQ(read_file(core), "version one");
    EXPECT_TRUE(has_message("Core restoration complete: "));
    // One file in the folder means the temporary file was moved into place or removed.
    EXPECT_EQ(count_files(dir + "/cores"), 1u);

    // A restore over the core that runs closes its content first, through the caller's function.
    frontend_state_t *st = frontend_state_get_ptr();
    // Makes the host believe that this core is the one running, which is what the restore compares
    // its target with.
    std::snprintf(st->path_core, sizeof(st->path_core), "%s", core.c_str());
    messages.clear();
    ASSERT_TRUE(
        task_push_core_restore(manual.c_str(), (dir + "/cores").c_str(), &loaded, close_content));
    // Can be cleared before the run because the close has already happened inside the push; the
    // checks below confirm that. Left set, it would affect later tests.
    st->path_core[0] = '\0';
    EXPECT_TRUE(loaded);
    EXPECT_EQ(closed, 1);
    ASSERT_TRUE(run());
    // The first restore already brought back "version one", so the content matches and the file is
    // not written again. The running content was closed all the same, since that comes before the
    // comparison.
    EXPECT_TRUE(has_message("Selected core backup is already installed: "));
    // The file exists but does not have a core backup's name, so it is refused at the push and
    // nothing is queued.
    write_file(dir + "/cores/notes.txt", "not a core");
    EXPECT_FALSE(task_push_core_restore((dir + "/cores/notes.txt").c_str(),
                                        (dir + "/cores").c_str(), &loaded, close_content));
}

// ---------------------------------------------------------------------------------------------

struct extract_seen
{
    bool called = false;
    bool result = false;
    // Copies the task's lasting_failure flag, which marks a failure that trying again would not
    // cure.
    bool lasting = false;
    std::string error;
};

// Takes over the result: it frees the source path and then the record itself, both with free, and
// clears the task's pointer so that nobody uses or frees them again. The values are read before
// that. Without a result, the flags keep their defaults and just the error text is stored.
void record_extract(queued_task *task, void *task_data, void *user_data, const char *error)
{
    extract_seen *seen = (extract_seen *)user_data;
    seen->called = true;
    decompress_task_data *r = (decompress_task_data *)task_data;
    if (r)
    {
        seen->result = !error;
        seen->lasting = r->lasting_failure;
        std::free(r->source_file);
        std::free(r);
        task_set_data(task, nullptr);
    }
    seen->error = error ? error : "";
}

// Unpacks sound, hostile and damaged archives and then looks for files at the very places each bad
// member would have reached. The later parts reuse good.zip for folders and duplicates, and
// links.zip for a target that already holds symbolic links.
TEST_F(Downloads, ArchivesPutNothingOutsideTheirTarget)
{
    const char *script = R"(
import os, zipfile
D = os.environ['D']
def make(name, members):
    z = zipfile.ZipFile(D + '/' + name, 'w')
    for m in members:
        z.writestr(zipfile.ZipInfo(m), b'payload of ' + m.encode())
    z.close()
make('good.zip', ['top.txt', 'sub/inner.txt', 'dir/', 'dir/deep/file.txt'])
make('dotdot.zip', ['fine.txt', '../evil'])
make('absolute.zip', ['/abs_qv_evil'])
make('inner.zip', ['a/../../b'])
make('backslash.zip', ['..\\x'])
make('links.zip', ['fonts/menu.ttf', 'readme.txt', 'other.txt', 'deep/er/file.txt'])
data = open(D + '/good.zip', 'rb').read()
open(D + '/cut.zip', 'wb').write(data[:len(data) // 2])
)";
    setenv("D", dir.c_str(), 1);
    python(dir, script);
    std::string target = dir + "/target";
    // "dotdot.zip" also has a harmless member, "fine.txt"; one bad name is still enough to make
    // the whole extraction a failure. "cut.zip" is the first half of good.zip and lacks the
    // directory that a zip file keeps at its end.
    struct
    {
        const char *archive;
        bool ok;
    } cases[] = {{"good.zip", true},   {"dotdot.zip", false},    {"absolute.zip", false},
                 {"inner.zip", false}, {"backslash.zip", false}, {"cut.zip", false}};
    for (auto &c : cases)
    {
        // A fresh target for each case, so files from one archive cannot be mistaken for those of
        // the next.
        ASSERT_EQ(std::system(("rm -rf '" + target + "' && mkdir -p '" + target + "'").c_str()), 0);
        extract_seen seen;
        ASSERT_NE(task_push_decompress((dir + "/" + c.archive).c_str(), target.c_str(), nullptr,
                                       nullptr, nullptr, record_extract, &seen, nullptr, true),
                  nullptr)
            << c.archive;
        ASSERT_TRUE(run());
        ASSERT_TRUE(seen.called) << c.archive;
        EXPECT_EQ(seen.result, c.ok) << c.archive;
        EXPECT_EQ(seen.error.empty(), c.ok) << c.archive << ": " << seen.error;
        // A bad archive stays bad: its failure lasts.
        EXPECT_EQ(seen.lasting, !c.ok) << c.archive;
        // Seen from the target folder, "../evil" leads here. "a/../../b" goes down one level and
        // up two, to "b" beside the target, and "..\x" would do the same with "x" if the backslash
        // were taken for a separator.
        EXPECT_FALSE(exists(dir + "/evil")) << c.archive;
        EXPECT_FALSE(exists(dir + "/b")) << c.archive;
        EXPECT_FALSE(exists("/abs_qv_evil")) << c.archive;
        EXPECT_FALSE(exists(dir + "/x")) << c.archive;
    }
    // The good archive's folders are made as their files are written.
    ASSERT_EQ(std::system(("rm -rf '" + target + "' && mkdir -p '" + target + "'").c_str()), 0);
    extract_seen seen;
    ASSERT_NE(task_push_decompress((dir + "/good.zip").c_str(), target.c_str(), nullptr, nullptr,
                                   nullptr, record_extract, &seen, nullptr, true),
              nullptr);
    // The same archive again while it is queued is refused; a folder of it is not.
    EXPECT_EQ(task_push_decompress((dir + "/good.zip").c_str(), target.c_str(), nullptr, nullptr,
                                   nullptr, record_extract, &seen, nullptr, true),
              nullptr);
    extract_seen sub;
    // Takes just the members under "sub" and drops that prefix: "sub/inner.txt" arrives as
    // "only/inner.txt". The folder "only" does not exist yet, and a different target and subfolder
    // make this a separate task from the queued one.
    ASSERT_NE(task_push_decompress((dir + "/good.zip").c_str(), (target + "/only").c_str(), nullptr,
                                   "sub", nullptr, record_extract, &sub, nullptr, true),
              nullptr);
    ASSERT_TRUE(run());
    EXPECT_EQ(read_file(target + "/dir/deep/file.txt"), "payload of dir/deep/file.txt");
    EXPECT_EQ(read_file(target + "/only/inner.txt"), "payload of sub/inner.txt");
    EXPECT_FALSE(exists(target + "/only/top.txt"));
    // Links the target folder already holds are never written through: a folder link ("fonts",
    // to a folder outside), a file link ("readme.txt", to a user's file outside) and a link
    // deeper down ("deep/er") stay as they are, with what they point to; the members that would
    // go through them are not written (the extraction says so), the others are.
    ASSERT_EQ(std::system(("rm -rf '" + target + "' '" + dir + "/outside' && mkdir -p '" + target +
                           "/deep' '" + dir + "/outside'")
                              .c_str()),
              0);
    // The file the "readme.txt" link points to. If the extraction opened the link for writing,
    // this text would become the archive's payload.
    write_file(dir + "/outside/user.txt", "the user's own");
    ASSERT_EQ(symlink((dir + "/outside").c_str(), (target + "/fonts").c_str()), 0);
    ASSERT_EQ(symlink((dir + "/outside/user.txt").c_str(), (target + "/readme.txt").c_str()), 0);
    ASSERT_EQ(symlink((dir + "/outside").c_str(), (target + "/deep/er").c_str()), 0);
    extract_seen links;
    ASSERT_NE(task_push_decompress((dir + "/links.zip").c_str(), target.c_str(), nullptr, nullptr,
                                   nullptr, record_extract, &links, nullptr, true),
              nullptr);
    ASSERT_TRUE(run());
    EXPECT_FALSE(links.result);
    EXPECT_TRUE(links.lasting) << "until the user moves the links away";
    // Of the four members, "fonts/menu.ttf", "readme.txt" and "deep/er/file.txt" pass through a
    // link and are counted. "other.txt" does not and is written, although the task as a whole ends
    // in failure.
    EXPECT_NE(links.error.find("3 archive members"), std::string::npos) << links.error;
    EXPECT_EQ(read_file(dir + "/outside/user.txt"), "the user's own");
    // The one file is user.txt; a "menu.ttf" or "file.txt" here would have come through a folder
    // link.
    EXPECT_EQ(count_files(dir + "/outside"), 1u) << "nothing written through the folder links";
    for (const char *link : {"/fonts", "/readme.txt", "/deep/er"})
    {
        struct stat st;
        // lstat looks at the link itself, where stat would report on what it points to and could
        // not tell a link from a file that replaced it.
        ASSERT_EQ(lstat((target + link).c_str(), &st), 0) << link;
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << link;
    }
    EXPECT_EQ(read_file(target + "/other.txt"), "payload of other.txt");

    // Only zip and apk archives are taken.
    write_file(dir + "/a.7z", "7z");
    // Refused at the push because of its extension, so nothing is queued and the callback does not
    // run for it.
    EXPECT_EQ(task_push_decompress((dir + "/a.7z").c_str(), target.c_str(), nullptr, nullptr,
                                   nullptr, record_extract, &seen, nullptr, true),
              nullptr);
}

} // namespace

// A backup cut short or damaged does not replace the installed core.
TEST_F(Downloads, DamagedBackupLeavesTheCoreInstalled)
{
    std::string core = dir + "/cores/cut_vantric.so";
    // Builds 200000 bytes whose pattern shifts every 7 steps, so the content is not one short
    // repeated block. For i = 7 the value is 917 + 1 = 918, and its low byte is 0x96.
    std::string v1;
    for (int i = 0; i < 200000; i++)
        v1 += (char)((i * 131 + i / 7) & 0xff);
    write_file(core, v1);
    ASSERT_NE(task_push_core_backup(core.c_str(), "Cut", 0, 0, 2, (dir + "/assets").c_str(), false),
              nullptr);
    ASSERT_TRUE(run());
    std::string backup = python(dir, "import glob\nprint(glob.glob('" + dir +
                                         "/assets/core_backups/cut_vantric/*.vcbk')[0])");
    ASSERT_FALSE(backup.empty());
    std::string whole = read_file(backup);
    // The cases below keep the first 40 bytes or take 9 off the end, so the backup has to be
    // clearly longer than that for them to be real damage.
    ASSERT_GT(whole.size(), 64u);
    // The installed core now differs from the backup, so a restore that went through by mistake
    // would show in the file.
    write_file(core, "version two");
    // Two cases shorten the file. The third keeps its length and its first 40 bytes and replaces
    // the rest, so neither the size nor the beginning gives it away.
    struct
    {
        const char *what;
        std::string bytes;
    } cases[] = {{"cut in half", whole.substr(0, whole.size() / 2)},
                 {"cut before its end", whole.substr(0, whole.size() - 9)},
                 {"bytes changed", whole.substr(0, 40) + std::string(whole.size() - 40, 'x')}};
    for (const auto &c : cases)
    {
        write_file(backup, c.bytes);
        bool loaded = true;
        messages.clear();
        // The damage may be noticed at the push, which then returns false, or later while the task
        // runs. Both are accepted; what counts is the state of the core afterwards.
        if (task_push_core_restore(backup.c_str(), (dir + "/cores").c_str(), &loaded, nullptr))
            ASSERT_TRUE(run());
        EXPECT_EQ(read_file(core), "version two") << c.what;
        EXPECT_FALSE(has_message("Core restoration complete: ")) << c.what;
        // The installed core is still the one file in the folder, so a failed restore leaves no
        // partly written temporary file behind.
        EXPECT_EQ(count_files(dir + "/cores"), 1u) << c.what;
    }
}
