// The frontend's own playlists: histories opened from the settings, the content history push,
// favorites and resetting an entry's core.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <lists/string_list.h>
#include <queues/message_queue.h>

#include "1_base/configuration/configuration.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "1_base/services/osd_msg.h"
#include "2_catalogues/database/playlist.h"
#include "3_core/core_impl.h"
#include "5_host/content/content_playlists.h"

namespace
{

std::string home()
{
    const char *h = std::getenv("QV_TEST_HOME");
    return h ? h : "/tmp";
}

// The caller owns the list and frees it with string_list_free. For favorites_add the order
// matters: path, label, core path, core name, checksum, then a sixth text. Every item gets the
// same zeroed attribute.
string_list *texts(std::initializer_list<const char *> items)
{
    string_list *l = string_list_new();
    union string_list_elem_attr attr;
    attr.i = 0;
    for (const char *t : items)
        string_list_append(l, t, attr);
    return l;
}

// The settings, the frontend state and the open playlists belong to the whole process, not to the
// fixture. SetUp therefore sets every value the tests rely on, and TearDown closes the lists and
// clears the paths so that nothing reaches the next test.
class OwnPlaylists : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = home() + "/own";
        // Playlist files left by an earlier test would be read back as stored entries and upset
        // the exact counts checked below.
        std::string cmd = "rm -rf '" + dir + "' && mkdir -p '" + dir + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        s = host_settings();
        // All switches go to false first, so sorting and the like are off unless a test turns them
        // on. The history switch has to be set after this line.
        std::memset(&s->bools, 0, sizeof(s->bools));
        s->bools.history_list_enable = true;
        // Small, different limits let a few entries reach them: three for the history, two for the
        // favorites.
        s->uints.content_history_size = 3;
        s->ints.content_favorites_size = 2;
        set(s->paths.content_history_path, "content_history.vpl");
        set(s->paths.content_music_history_path, "content_music_history.vpl");
        set(s->paths.content_image_history_path, "content_image_history.vpl");
        set(s->paths.content_favorites_path, "content_favorites.vpl");
        st = frontend_state_get_ptr();
        core_env_get()->supports_no_game = true;
        // Together with path_core this is what a history entry is expected to record as its core,
        // see LoadedContentGoesToTheRightHistory.
        core_system_get()->info.library_name = "Test Core";
        std::strcpy(st->path_core, "/cores/test_core.so");
        st->path_subsystem[0] = '\0';
    }
    void TearDown() override
    {
        content_history_deinit();
        favorites_playlist_deinit();
        playlist_current_close();
        core_env_get()->supports_no_game = false;
        core_system_get()->info.library_name = nullptr;
        st->path_content[0] = '\0';
        st->path_core[0] = '\0';
    }
    // Joins the name to dir, so dir has to be filled in before the first call.
    void set(char *field, const char *name)
    {
        std::strcpy(field, (dir + "/" + name).c_str());
    }

    std::string dir;
    settings_t *s = nullptr;
    frontend_state_t *st = nullptr;
};

TEST_F(OwnPlaylists, HistoriesOpenOnlyWhenEnabled)
{
    s->bools.history_list_enable = false;
    // With the switch off the getter gives null instead of an empty list, so its users have to be
    // ready for that.
    EXPECT_FALSE(content_history_init());
    EXPECT_EQ(playlist_get_content_history(), nullptr);
    s->bools.history_list_enable = true;
    ASSERT_TRUE(content_history_init());
    ASSERT_NE(playlist_get_content_history(), nullptr);
    ASSERT_NE(playlist_get_music_history(), nullptr);
    ASSERT_NE(playlist_get_image_history(), nullptr);
    // The 3 is content_history_size from SetUp. Sorting stays off because a history is kept by
    // recency, with the newest entry at index 0.
    EXPECT_EQ(playlist_capacity(playlist_get_content_history()), 3u);
    EXPECT_EQ(playlist_get_sort_mode(playlist_get_content_history()), PLAYLIST_SORT_MODE_OFF);
    content_history_deinit();
    EXPECT_EQ(playlist_get_image_history(), nullptr);
}

TEST_F(OwnPlaylists, LoadedContentGoesToTheRightHistory)
{
    ASSERT_TRUE(content_history_init());
    // The list pointers are taken when the table is built, so the histories must be open before it
    // and stay open through the loop. A null core_path marks a case where the push must be
    // refused.
    struct
    {
        const char *content;
        const playlist_t *history;
        const char *core_path;
        const char *core_name;
    } cases[] = {
        {"/roms/game.sfc", playlist_get_content_history(), "/cores/test_core.so", "Test Core"},
        {"udp://10.0.0.1:1234", playlist_get_content_history(), nullptr, nullptr},
        {"/pics/shot.png", playlist_get_image_history(), "builtin", "imageviewer"},
    };
    for (auto &c : cases)
    {
        SCOPED_TRACE(c.content);
        std::strcpy(st->path_content, c.content);
        // SIZE_MAX is an index no playlist can hold, so no source entry is meant. The inheritance
        // test passes 0 instead.
        bool pushed = content_history_push("Label", SIZE_MAX);
        if (!c.core_path)
        {
            // Without a core path nothing can be recorded.
            EXPECT_FALSE(pushed);
            continue;
        }
        ASSERT_TRUE(pushed);
        // The newest entry is at index 0. For the picture the core fields are the built-in
        // viewer's, although path_core still names the test core.
        const playlist_entry *e = playlist_get_index(c.history, 0);
        EXPECT_STREQ(e->path, c.content);
        EXPECT_STREQ(e->label, "Label");
        EXPECT_STREQ(e->core_path, c.core_path);
        EXPECT_STREQ(e->core_name, c.core_name);
    }
    // Written to the file at once.
    content_history_deinit();
    playlist_config_t config;
    std::memset(&config, 0, sizeof(config));
    // Ten is more than the history may hold, so the count shows what the file contains. It is 1:
    // the address was refused and the picture went to the image history, which leaves game.sfc.
    config.capacity = 10;
    playlist_config_set_path(&config, s->paths.content_history_path);
    playlist_t *back = playlist_init(&config);
    ASSERT_EQ(playlist_size(back), 1u);
    playlist_free(back);

    // History off: nothing is recorded.
    s->bools.history_list_enable = false;
    std::strcpy(st->path_content, "/roms/other.sfc");
    EXPECT_FALSE(content_history_push(nullptr, SIZE_MAX));
}

TEST_F(OwnPlaylists, LoadFromAPlaylistEntryInheritsItsCrcAndDatabase)
{
    ASSERT_TRUE(content_history_init());
    // The same entry is pushed under three file names. The checksum is inherited each time, while
    // the file name decides whether it also becomes db_name.
    for (const char *file : {"Nintendo - SNES.vpl", "content_history.vpl", "content_favorites.vpl"})
    {
        SCOPED_TRACE(file);
        playlist_config_t config;
        std::memset(&config, 0, sizeof(config));
        config.capacity = 10;
        // The sys folder keeps these lists apart from the real history and favorites in dir. A
        // list called content_history.vpl counts as a history here even though its full path
        // differs from the configured one.
        playlist_config_set_path(&config, (dir + "/sys/" + file).c_str());
        playlist_t *current = playlist_current_open(&config);
        ASSERT_NE(current, nullptr);
        playlist_entry e;
        std::memset(&e, 0, sizeof(e));
        e.path = (char *)"/roms/game.sfc";
        // The folder differs from the one in path_core but the file name test_core.so is the same,
        // and that is enough for the cores to match.
        e.core_path = (char *)"/elsewhere/test_core.so";
        e.core_name = (char *)"Test";
        e.crc32 = (char *)"1234ABCD|crc";
        ASSERT_TRUE(playlist_push(current, &e));

        std::strcpy(st->path_content, "/roms/game.sfc");
        content_history_push(nullptr, 0);
        const playlist_entry *h = playlist_get_index(playlist_get_content_history(), 0);
        EXPECT_STREQ(h->crc32, "1234ABCD|crc");
        // A history or the favorites never become a database name.
        if (std::strcmp(file, "Nintendo - SNES.vpl") == 0)
            EXPECT_STREQ(h->db_name, file);
        else
            EXPECT_EQ(h->db_name, nullptr);
        // Close, delete, reopen: each pass needs an empty history. Otherwise the entry of the pass
        // before, with its db_name, would still be there for the same content.
        content_history_deinit();
        std::remove(s->paths.content_history_path);
        ASSERT_TRUE(content_history_init());
    }

    // Another core file: nothing is inherited.
    std::strcpy(st->path_core, "/cores/other_core.so");
    // The last playlist is still current and its entry 0 still has this content path, so the
    // core's file name is the one thing that no longer matches.
    content_history_push(nullptr, 0);
    EXPECT_EQ(playlist_get_index(playlist_get_content_history(), 0)->crc32, nullptr);
}

TEST_F(OwnPlaylists, FavoritesFillUpToTheirSize)
{
    // Not open: no room at all.
    EXPECT_FALSE(favorites_add(nullptr));
    favorites_playlist_init();
    ASSERT_NE(playlist_get_favorites(), nullptr);
    // Fewer than six texts: nothing is added, but it is no failure.
    string_list *shorter = texts({"/roms/a.sfc", "A", "/cores/x.so", "X", ""});
    EXPECT_TRUE(favorites_add(shorter));
    EXPECT_EQ(playlist_size(playlist_get_favorites()), 0u);

    s->bools.playlist_sort_alphabetical = true;
    // Bee is added before Ay, and the sort by label ends with Ay at 0 and Bee at 1. That is why
    // Bee's checksum is looked up at index 1 below.
    string_list *b = texts({"/roms/b.sfc", "Bee", "/cores/x.so", "X", "0000000B|crc", "SNES.vpl"});
    string_list *a = texts({"/roms/a.sfc", "Ay", "/cores/x.so", "X", "", ""});
    string_list *c = texts({"/roms/c.sfc", "Cee", "/cores/x.so", "X", "", ""});
    EXPECT_TRUE(favorites_add(b));
    EXPECT_TRUE(favorites_add(a));
    // Two entries fill the list, so the third is refused and no older favorite makes way for it. A
    // history, in contrast, drops entries to make room.
    EXPECT_FALSE(favorites_add(c));
    playlist_t *fav = playlist_get_favorites();
    ASSERT_EQ(playlist_size(fav), 2u);
    EXPECT_STREQ(playlist_get_index(fav, 0)->label, "Ay");
    EXPECT_STREQ(playlist_get_index(fav, 1)->crc32, "0000000B|crc");

    // Reopened from the file, sorted as the settings ask.
    favorites_playlist_init();
    // The getter is asked again because fav was fetched from the list as it was before the
    // reopening.
    ASSERT_EQ(playlist_size(playlist_get_favorites()), 2u);
    EXPECT_STREQ(playlist_get_index(playlist_get_favorites(), 0)->label, "Ay");
    // The text lists stay with the test whether favorites_add took them, ignored them or refused
    // them.
    for (string_list *l : {shorter, a, b, c})
        string_list_free(l);
}

// Adding content that already is a favorite says so, and a full list does not claim to be the
// reason; nothing is added twice.
TEST_F(OwnPlaylists, AFavoriteAddedAgainIsSaidToBeThereAlready)
{
    favorites_playlist_init();
    string_list *a = texts({"/roms/a.sfc", "Ay", "/cores/x.so", "X", "", ""});
    string_list *b = texts({"/roms/b.sfc", "Bee", "/cores/x.so", "X", "", ""});
    osd_msg_queue_init();
    auto shown = []
    {
        // The waiting message sits in slot 1, not 0. It is copied into a string before the queue
        // is torn down, and the fresh queue makes each check see just the message of the call
        // before it.
        std::string text = osd_msg_waiting_count() && osd_msg_queue_get()->elems[1]->msg
                               ? osd_msg_queue_get()->elems[1]->msg
                               : "";
        osd_msg_queue_deinit();
        osd_msg_queue_init();
        return text;
    };
    EXPECT_TRUE(favorites_add(a));
    EXPECT_EQ(shown(), "Added to favorites");
    EXPECT_TRUE(favorites_add(a));
    EXPECT_EQ(shown(), "Already in favorites");
    EXPECT_TRUE(favorites_add(b)); // the list of two is full now
    EXPECT_EQ(shown(), "Added to favorites");
    // Here the list is full and the content is a duplicate. The duplicate has to be recognised
    // before the size is tested, or this would be refused as a full list.
    EXPECT_TRUE(favorites_add(a));
    EXPECT_EQ(shown(), "Already in favorites");
    EXPECT_EQ(playlist_size(playlist_get_favorites()), 2u);
    osd_msg_queue_deinit();
    string_list_free(a);
    string_list_free(b);
}

TEST_F(OwnPlaylists, ResetCoreAssociationWritesTheCurrentPlaylist)
{
    // No playlist is current yet, so there is no entry to reset and the call answers false.
    EXPECT_FALSE(playlist_reset_core_association(0));
    playlist_config_t config;
    std::memset(&config, 0, sizeof(config));
    config.capacity = 10;
    playlist_config_set_path(&config, (dir + "/sys.vpl").c_str());
    playlist_t *current = playlist_current_open(&config);
    playlist_entry e;
    std::memset(&e, 0, sizeof(e));
    e.path = (char *)"/roms/game.sfc";
    e.core_path = (char *)"/cores/x.so";
    e.core_name = (char *)"X";
    ASSERT_TRUE(playlist_push(current, &e));
    // The list has one entry, so index 1 is just past its end.
    EXPECT_FALSE(playlist_reset_core_association(1));
    ASSERT_TRUE(playlist_reset_core_association(0));
    // A cleared flag means the reset has already saved the list. The second list opened next reads
    // the file, so the checks do not depend on what current holds in memory.
    EXPECT_FALSE(current->modified);
    playlist_t *back = playlist_init(&config);
    ASSERT_EQ(playlist_size(back), 1u);
    // DETECT in both fields marks an entry without a core of its own, and playlist_entry_has_core
    // has to answer false for it.
    EXPECT_STREQ(playlist_get_index(back, 0)->core_path, "DETECT");
    EXPECT_STREQ(playlist_get_index(back, 0)->core_name, "DETECT");
    EXPECT_FALSE(playlist_entry_has_core(playlist_get_index(back, 0)));
    playlist_free(back);
}

} // namespace

// Favorites and histories stored beyond their sizes keep every entry: a favorite beyond the size
// is refused and the file keeps them all; a history addition trims the list to its size.
TEST_F(OwnPlaylists, StoredEntriesBeyondTheSizeAreKept)
{
    for (const char *name : {"content_favorites.vpl", "content_history.vpl"})
    {
        playlist_config_t config;
        std::memset(&config, 0, sizeof(config));
        // No limit while preparing the files, so that five entries can be stored where the
        // settings allow two favorites and three history entries.
        config.capacity = PLAYLIST_CAPACITY_UNLIMITED;
        playlist_config_set_path(&config, (dir + "/" + name).c_str());
        playlist_t *pl = playlist_init(&config);
        ASSERT_NE(pl, nullptr);
        for (int i = 0; i < 5; i++)
        {
            // Each path is different, so that no push is taken for a repeat of an earlier entry
            // and the count really reaches five.
            std::string path = "/roms/" + std::to_string(i) + ".sfc";
            playlist_entry e;
            std::memset(&e, 0, sizeof(e));
            e.path = path.data();
            e.core_path = (char *)"/cores/x.so";
            e.core_name = (char *)"X";
            ASSERT_TRUE(playlist_push(pl, &e));
        }
        ASSERT_TRUE(playlist_write_file(pl));
        playlist_free(pl);
    }

    favorites_playlist_init();
    // Opening does not trim: five favorites stay although the size is 2. The addition below is
    // then refused, as 5 is already over the limit.
    ASSERT_EQ(playlist_size(playlist_get_favorites()), 5u);
    string_list *more = texts({"/roms/new.sfc", "New", "/cores/x.so", "X", "", ""});
    EXPECT_FALSE(favorites_add(more));
    string_list_free(more);
    // Closing and opening again makes the next count come from the file, which shows that neither
    // the refused addition nor the closing cut it down.
    favorites_playlist_deinit();
    favorites_playlist_init();
    EXPECT_EQ(playlist_size(playlist_get_favorites()), 5u) << "the favorites file lost entries";

    ASSERT_TRUE(content_history_init());
    ASSERT_EQ(playlist_size(playlist_get_content_history()), 5u);
    std::strcpy(st->path_content, "/roms/new.sfc");
    ASSERT_TRUE(content_history_push("New", SIZE_MAX));
    // Five stored entries plus the new one make six, and the push trims them to the size of 3: the
    // new one at index 0 and two of the old.
    EXPECT_EQ(playlist_size(playlist_get_content_history()), 3u);
    EXPECT_STREQ(playlist_get_index(playlist_get_content_history(), 0)->path, "/roms/new.sfc");
}
