// The database lists on a database file the test writes: the records of a query and the details
// of the records of one name, with the start-game match against the system's playlist.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../../2_catalogues/database/msgpack_writer.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "1_base/services/osd_msg.h"
#include "6_menu/lists/menu_list_builder.h"
#include "6_menu/lists/menu_lists.h"
#include "6_menu/menu_driver.h"
#include "6_menu/menu_entry_types.h"
#include "lists_fixture.h"

#include <queues/message_queue.h>

namespace fs = std::filesystem;

namespace
{
using lists_test::strings;

// Writes a small record database and playlists into the fixture's directory, builds menu lists
// from them and checks the rows, labels, thumbnail name and start-game selection that result. The
// setup points the playlist directory at that folder and installs a driver callback; the helper
// builds and processes the details of one name. Building comes first, processing turns the result
// into rows, and freeing comes last, so what a test wants from the info struct has to be read
// before that.
class VdbLists : public lists_test::ListTest
{
protected:
    void SetUp() override
    {
        ListTest::SetUp();
        driver_.ident = "vev";
        // The lambda captures nothing, so the name it receives has to go into a static member.
        driver_.set_thumbnail_content = [](void *, const char *name) { g_thumbnail = name; };
        fs::create_directories(dir_ / "playlists");
        std::snprintf(host_settings()->paths.playlist_directory,
                      sizeof(host_settings()->paths.playlist_directory), "%s",
                      (dir_ / "playlists").string().c_str());
        // Two regions of one game and another game.
        auto record = [](const char *name, const char *developer, uint32_t users, uint32_t crc)
        {
            return mp::map({{"name", mp::str(name)},
                            {"developer", mp::str(developer)},
                            {"users", mp::uint(users)},
                            {"crc", mp::crc(crc)},
                            {"sha1", mp::bin(std::string("\x12\x34", 2))}});
        };
        // "Alpha|Beta" stands for two developers in one field. The zero users value and the
        // repeated name "Game" serve the checks on left-out lines and on several records per name.
        mp::write((dir_ / "Sys.vdb").string(),
                  mp::database({record("Game", "Alpha|Beta", 2, 0xABCD1234),
                                record("Other", "Gamma", 1, 0x11111111),
                                record("Game", "Alpha", 0, 0x00C0FFEE)}));
        // The static string outlives a test; a name left from an earlier one could satisfy the
        // thumbnail check.
        g_thumbnail.clear();
        g_thumbnail.shrink_to_fit();
    }
    // The name travels behind the bar of the label, as in "vdb_entry|Game". Processing runs only
    // after a successful build, while the free runs either way.
    bool detail(const char *name)
    {
        menu_list_info_t info{};
        info.list = entries();
        info.path = strdup((dir_ / "Sys.vdb").string().c_str());
        info.label = strdup((std::string("vdb_entry|") + name).c_str());
        bool ok = menu_list_build(MENU_LIST_VDB_ENTRY_DETAIL, &info, host_settings());
        if (ok)
            menu_list_process(&info);
        menu_list_info_free(&info);
        return ok;
    }

    static std::string g_thumbnail;
};
std::string VdbLists::g_thumbnail;

TEST_F(VdbLists, AQueryListsTheMatchingRecordsAndRestoresThePath)
{
    menu_list_info_t info{};
    info.list = entries();
    info.path = strdup((dir_ / "Sys.vdb").string().c_str());
    info.path_secondary = strdup("back_here");
    // The glob matches "Alpha|Beta" and "Alpha" but not "Gamma", so two rows named "Game" remain;
    // equal names are not merged.
    info.query = strdup("{'developer':glob('*Alpha*')}");
    ASSERT_TRUE(menu_list_build(MENU_LIST_DATABASE_CURSOR, &info, host_settings()));
    // The build itself puts the secondary path into the path, before the rows are processed.
    EXPECT_STREQ(info.path, "back_here");
    menu_list_process(&info);
    menu_list_info_free(&info);
    EXPECT_EQ(paths(), (strings{"Game", "Game"}));
    EXPECT_EQ(entries()->list[0].type, ENTRY_TYPE_VDB_ENTRY);
}

TEST_F(VdbLists, DetailsGiveOneBlockPerRecordOfTheName)
{
    host_settings()->bools.menu_show_advanced_settings = false;
    ASSERT_TRUE(detail("Game"));
    strings p = paths();
    EXPECT_EQ(std::count(p.begin(), p.end(), "Name: Game"), 2);
    // Both records name Alpha, but Beta stands only in the first, which gives counts of 2 and 1.
    EXPECT_EQ(std::count(p.begin(), p.end(), "Developer: Alpha"), 2);
    EXPECT_EQ(std::count(p.begin(), p.end(), "Developer: Beta"), 1);
    // The number form has a blank before its colon; a record with no users has no such line.
    EXPECT_EQ(std::count(p.begin(), p.end(), "Maximum Users : 2"), 1);
    for (const std::string &line : p)
        EXPECT_EQ(line.rfind("CRC32", 0), std::string::npos) << line;
    // The text lines carry field, value and database for the lists they open.
    bool found = false;
    for (size_t i = 0; i < entries()->size; i++)
        if (paths()[i] == "Developer: Beta")
        {
            EXPECT_EQ(std::string(entries()->list[i].label),
                      "vdb_entry_developer|Beta|" + (dir_ / "Sys.vdb").string());
            found = true;
        }
    EXPECT_TRUE(found);
    EXPECT_EQ(g_thumbnail, "Game");

    host_settings()->bools.menu_show_advanced_settings = true;
    ASSERT_TRUE(detail("Game"));
    p = paths();
    // The checksum 0xABCD1234 appears as upper-case hex digits, and the two bytes 0x12 0x34 of the
    // other field as "1234".
    EXPECT_NE(std::find(p.begin(), p.end(), "CRC32: ABCD1234"), p.end());
    EXPECT_NE(std::find(p.begin(), p.end(), "SHA1: 1234"), p.end());
}

TEST_F(VdbLists, TheStartGameEntryIsFoundByItsChecksum)
{
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the details are built.
    std::ofstream(dir_ / "playlists" / "Sys.vpl")
        << "{\n  \"version\": \"1.4\",\n  \"items\": [\n"
           "    {\"path\": \"/r/a.z64\", \"label\": \"a\", \"core_path\": \"DETECT\", "
           "\"core_name\": \"DETECT\", "
           "\"crc32\": \"abcd1234|crc\", \"db_name\": \"Sys.vdb\"},\n"
           "    {\"path\": \"/r/b.z64\", \"label\": \"b\", \"core_path\": \"DETECT\", "
           "\"core_name\": \"DETECT\", "
           "\"crc32\": \"ABCD1234|crc\", \"db_name\": \"Sys.vdb\"},\n"
           "    {\"path\": \"/r/c.z64\", \"label\": \"c\", \"core_path\": \"DETECT\", "
           "\"core_name\": \"DETECT\", "
           "\"crc32\": \"ABCD1234|md5\", \"db_name\": \"Sys.vdb\"}\n  ]\n}\n";
    // 77 is no index of the three items, so the 1 expected below must have been written by the
    // build.
    handle_.start_game_selection = 77;
    ASSERT_TRUE(detail("Game"));
    // Upper-case digits with "crc" match; lower case and a wrong kind do not.
    EXPECT_EQ(handle_.start_game_selection, 1u);
    EXPECT_EQ(std::string(handle_.current_playlist_path),
              (dir_ / "playlists" / "Sys.vpl").string());

    const struct
    {
        const char *text;
        unsigned kind;
    } kinds[] = {{"sha1", 53}, {"md5", 54}, {"crc", 55}, {"CRC", 0}, {"", 0}};
    // The comparison respects case: "crc" gives 55, while "CRC" and an empty text give 0.
    for (const auto &k : kinds)
        EXPECT_EQ(menu_list_vdb_hash_kind(k.text), k.kind) << k.text;
}

// A database that is missing or damaged shows the empty-list notice and says on screen that it
// could not be read (never a blank list); an unknown name shows the notice alone.
TEST_F(VdbLists, AMissingOrDamagedDatabaseAndAnUnknownNameShowTheNotice)
{
    // MessagePack assigns no meaning to the lead byte 0xC1, so nothing after the four header bytes
    // decodes as a value.
    std::ofstream(dir_ / "Damaged.vdb") << "VDB\x01" << std::string(200, '\xC1');
    osd_msg_queue_init();
    for (const char *name : {"none.vdb", "Damaged.vdb"})
    {
        SCOPED_TRACE(name);
        // A fresh queue per pass keeps the first file's message out of the second file's count.
        osd_msg_queue_deinit();
        osd_msg_queue_init();
        menu_list_info_t info{};
        info.list = entries();
        info.path = strdup((dir_ / name).string().c_str());
        // Here the record name comes through the secondary path, with no label set.
        info.path_secondary = strdup("Game");
        ASSERT_TRUE(menu_list_build(MENU_LIST_VDB_ENTRY_DETAIL, &info, host_settings()));
        menu_list_process(&info);
        menu_list_info_free(&info);
        EXPECT_EQ(paths(), strings{"No Entries to Display"});
        // Stops the test before the next line reads a message that is not there; the first waiting
        // one sits at index 1.
        ASSERT_EQ(osd_msg_waiting_count(), 1u);
        EXPECT_EQ(std::string(osd_msg_queue_get()->elems[1]->msg),
                  std::string("The database could not be read: ") + name);
    }
    osd_msg_queue_deinit();
    ASSERT_TRUE(detail("Nobody"));
    // A readable database without the name gives a different notice from an unreadable one.
    EXPECT_EQ(paths(), strings{"No Playlist Entries Available"});
}
} // namespace
