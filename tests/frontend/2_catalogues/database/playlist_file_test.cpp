// Playlist files: the JSON layout, round trips through both forms (plain and compressed),
// fixture files of the line form, broken files, the capacity, base-folder changes and failed
// writes.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <lists/string_list.h>

#include "2_catalogues/database/playlist.h"
#include "support/hostile_paths.h"

namespace
{

// Falls back to /tmp when QV_TEST_HOME is unset; the fixture then works in a "playlists" folder
// below it.
std::string home()
{
    const char *h = std::getenv("QV_TEST_HOME");
    return h ? h : "/tmp";
}

// Reads the file byte for byte, so compressed data and line ends stay as they are. A file that
// cannot be opened gives an empty string.
std::string slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Replaces the whole file. The temporary stream closes at the end of the statement, so the text
// can be read back straight away.
void spit(const std::string &path, const std::string &text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// A test changes config between calls of open() to vary capacity, form, path or base folder; each
// open() makes a new playlist from its state at that moment.
class PlaylistFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = home() + "/playlists";
        std::string cmd = "rm -rf '" + dir + "' && mkdir -p '" + dir + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        path = dir + "/test.vpl";
        // Cleared first, so that the setters and playlist_init do not work on indeterminate
        // fields. The capacity is then lifted for tests that do not set one.
        std::memset(&config, 0, sizeof(config));
        config.capacity = PLAYLIST_CAPACITY_UNLIMITED;
        playlist_config_set_path(&config, path.c_str());
    }

    // The caller owns the result and releases it with playlist_free.
    playlist_t *open()
    {
        return playlist_init(&config);
    }

    // Pushes an entry whose unnamed fields are null. The casts are there because the fields of an
    // entry are not const. A failed ASSERT here returns only from this helper, so a test that has
    // to stop as well wraps the call in ASSERT_NO_FATAL_FAILURE.
    static void add(playlist_t *pl, const char *p, const char *label, const char *core_path,
                    const char *core_name, const char *crc = nullptr, const char *db = nullptr)
    {
        playlist_entry e;
        std::memset(&e, 0, sizeof(e));
        e.path = (char *)p;
        e.label = (char *)label;
        e.core_path = (char *)core_path;
        e.core_name = (char *)core_name;
        e.crc32 = (char *)crc;
        e.db_name = (char *)db;
        ASSERT_TRUE(playlist_push(pl, &e));
    }

    std::string dir;
    std::string path;
    playlist_config_t config;
};

void expect_same_entries(const playlist_t *a, const playlist_t *b)
{
    // Lists of different length end the comparison here, before the loop could index past the
    // shorter one.
    ASSERT_EQ(playlist_size(a), playlist_size(b));
    // Null and the empty string count as equal, because a missing field is written as an empty one
    // and the file cannot tell them apart.
    auto same = [](const char *x, const char *y)
    { return (x ? std::string(x) : "") == (y ? std::string(y) : ""); };
    for (size_t i = 0; i < playlist_size(a); i++)
    {
        const playlist_entry *x = playlist_get_index(a, i);
        const playlist_entry *y = playlist_get_index(b, i);
        SCOPED_TRACE(i);
        EXPECT_TRUE(same(x->path, y->path));
        EXPECT_TRUE(same(x->label, y->label));
        EXPECT_TRUE(same(x->core_path, y->core_path));
        EXPECT_TRUE(same(x->core_name, y->core_name));
        EXPECT_TRUE(same(x->crc32, y->crc32));
        EXPECT_TRUE(same(x->db_name, y->db_name));
    }
}

TEST_F(PlaylistFile, JsonLayout)
{
    playlist_t *pl = open();
    ASSERT_NE(pl, nullptr);
    // An empty playlist from no file: nothing to write until it changes.
    EXPECT_TRUE(playlist_write_file(pl));
    EXPECT_FALSE(std::ifstream(path).good());
    // Setting the flag by hand is enough to have the empty list written.
    pl->modified = true;
    ASSERT_TRUE(playlist_write_file(pl));
    // No base folder is configured, so "base_content_directory" does not appear.
    EXPECT_EQ(slurp(path), "{\n"
                           "  \"version\": \"1.4\",\n"
                           "  \"default_core_path\": \"\",\n"
                           "  \"default_core_name\": \"\",\n"
                           "  \"label_display_mode\": 0,\n"
                           "  \"right_thumbnail_mode\": 0,\n"
                           "  \"left_thumbnail_mode\": 0,\n"
                           "  \"sort_mode\": 0,\n"
                           "  \"items\": [\n"
                           "  ]\n"
                           "}\n");

    playlist_entry e;
    std::memset(&e, 0, sizeof(e));
    string_list *roms = string_list_new();
    union string_list_elem_attr attr;
    attr.i = 0;
    string_list_append(roms, "/r/a.gb", attr);
    string_list_append(roms, "/r/b.gb", attr);
    e.path = (char *)"/r/a.gb";
    e.label = (char *)"Say \"hi\" </b>";
    e.core_path = (char *)"/c/gb.so";
    e.core_name = (char *)"GB";
    e.subsystem_ident = (char *)"link";
    e.subsystem_roms = roms;
    ASSERT_TRUE(playlist_push(pl, &e));
    // Freed before the write below, which still lists both files: the playlist must not depend on
    // the caller's list after the push.
    string_list_free(roms);
    playlist_set_sort_mode(pl, PLAYLIST_SORT_MODE_OFF);
    ASSERT_TRUE(playlist_write_file(pl));
    // The sort mode "off" is stored as 2. Quotes are escaped, and so is the slash after '<' in the
    // label, while the slashes of ordinary paths stay plain. The unset CRC and database name are
    // written as empty strings, and the subsystem keys appear only because this entry sets them.
    EXPECT_EQ(slurp(path), "{\n"
                           "  \"version\": \"1.4\",\n"
                           "  \"default_core_path\": \"\",\n"
                           "  \"default_core_name\": \"\",\n"
                           "  \"label_display_mode\": 0,\n"
                           "  \"right_thumbnail_mode\": 0,\n"
                           "  \"left_thumbnail_mode\": 0,\n"
                           "  \"sort_mode\": 2,\n"
                           "  \"items\": [\n"
                           "    {\n"
                           "      \"path\": \"/r/a.gb\",\n"
                           "      \"label\": \"Say \\\"hi\\\" <\\/b>\",\n"
                           "      \"core_path\": \"/c/gb.so\",\n"
                           "      \"core_name\": \"GB\",\n"
                           "      \"crc32\": \"\",\n"
                           "      \"db_name\": \"\",\n"
                           "      \"subsystem_ident\": \"link\",\n"
                           "      \"subsystem_roms\": [\n"
                           "        \"/r/a.gb\",\n"
                           "        \"/r/b.gb\"\n"
                           "      ]\n"
                           "    }\n"
                           "  ]\n"
                           "}\n");
    // A successful write clears the flag, so the next write has nothing to do.
    EXPECT_FALSE(pl->modified);
    playlist_free(pl);
}

TEST_F(PlaylistFile, RoundTripsInEveryForm)
{
    struct
    {
        bool old_format;
        bool compress;
    } forms[] = {{false, false}, {false, true}, {true, false}, {true, true}};
    for (auto &f : forms)
    {
        SCOPED_TRACE(std::to_string(f.old_format) + std::to_string(f.compress));
        // With the file of the previous form gone, the playlist starts empty and takes its form
        // from config.
        std::remove(path.c_str());
        config.old_format = f.old_format;
        config.compress = f.compress;
        playlist_t *pl = open();
        add(pl, "/r/b.sfc", "Bee", "/c/snes.so", "SNES", "0000ABCD|crc", "Nintendo - SNES.vpl");
        // Has no label, and as the second of three entries, each put in front of the last, it ends
        // up at index 1, where the check below looks.
        add(pl, "/r/a.sfc", nullptr, "DETECT", "DETECT");
        // Holds text outside ASCII, a backslash and a tab. The last two need escapes in JSON, so
        // both the writer and the reader of each form are put to the test.
        add(pl, "/r/\xc3\xa9t\xc3\xa9.sfc", "back\\slash\ttab", "/c/snes.so", "SNES");
        playlist_set_default_core_path(pl, "/c/snes.so");
        playlist_set_default_core_name(pl, "SNES");
        // The numbers differ from zero, the value of an unset mode, so a setting lost on the way
        // shows.
        playlist_set_label_display_mode(pl, 3);
        playlist_set_thumbnail_mode(pl, PLAYLIST_THUMBNAIL_RIGHT, 4);
        playlist_set_thumbnail_mode(pl, PLAYLIST_THUMBNAIL_LEFT, 2);
        playlist_set_sort_mode(pl, 1);
        ASSERT_TRUE(playlist_write_file(pl));
        // rfind with position 0 tests only the start of the text. The compressed form begins with
        // this mark and the plain form must not.
        EXPECT_EQ(slurp(path).rfind("#VZIPv", 0) == 0, f.compress);

        playlist_t *back = open();
        ASSERT_NE(back, nullptr);
        // Entries are compared by index, so their order has to survive the round trip too.
        expect_same_entries(pl, back);
        EXPECT_STREQ(playlist_get_default_core_path(back), "/c/snes.so");
        EXPECT_STREQ(playlist_get_default_core_name(back), "SNES");
        EXPECT_EQ(playlist_get_label_display_mode(back), 3);
        EXPECT_EQ(playlist_get_thumbnail_mode(back, PLAYLIST_THUMBNAIL_RIGHT), 4);
        EXPECT_EQ(playlist_get_thumbnail_mode(back, PLAYLIST_THUMBNAIL_LEFT), 2);
        EXPECT_EQ(playlist_get_sort_mode(back), 1);
        EXPECT_EQ(back->old_format, f.old_format);
        EXPECT_EQ(back->compressed, f.compress);
        EXPECT_FALSE(back->modified);
        // An empty label stays null.
        EXPECT_EQ(playlist_get_index(back, 1)->label, nullptr);
        playlist_free(back);
        playlist_free(pl);
    }
}

TEST_F(PlaylistFile, UnchangedPlaylistTakesTheConfiguredFormOnTheNextWrite)
{
    playlist_t *pl = open();
    add(pl, "/r/a.sfc", "A", "/c/x.so", "X");
    ASSERT_TRUE(playlist_write_file(pl));
    playlist_free(pl);
    std::string plain = slurp(path);

    // The same content, unchanged: no write.
    pl = open();
    ASSERT_TRUE(playlist_write_file(pl));
    EXPECT_EQ(slurp(path), plain);
    playlist_free(pl);

    // Opened with compression on from a plain file: written compressed (and minified).
    config.compress = true;
    pl = open();
    // The flag tells the form of the file that was read, not the one configured. This difference
    // is what makes the write below go ahead although no entry changed.
    EXPECT_FALSE(pl->compressed);
    ASSERT_TRUE(playlist_write_file(pl));
    EXPECT_TRUE(pl->compressed);
    EXPECT_EQ(slurp(path).rfind("#VZIPv", 0), 0u);
    playlist_free(pl);
    config.compress = false;
    // Compression is now off but the file is still compressed, so reading has to go by the content
    // of the file.
    pl = open();
    ASSERT_EQ(playlist_size(pl), 1u);
    EXPECT_STREQ(playlist_get_index(pl, 0)->label, "A");
    // The change of form triggers the write again, this time back to plain text.
    ASSERT_TRUE(playlist_write_file(pl));
    std::string minified = slurp(path);
    playlist_free(pl);
    // Back in the plain form, the file is the indented text again.
    EXPECT_EQ(minified, plain);
}

// The line form: six lines per entry (path, label, core path, core name, CRC, database name), then
// the settings as key = "value". Entry 2 has an empty label and the label of entry 3 ends in CR
// LF. The test of damaged files uses this text as well.
const char *legacy_seven = "/r/1.sfc\nOne\n/c/x.so\nX\n00000001|crc\nSNES.vpl\n"
                           "/r/2.sfc\n\n/c/x.so\nX\n\n\n"
                           "/r/3.sfc\nThree\r\n/c/x.so\nX\n\n\n"
                           "/r/4.sfc\nFour\n/c/x.so\nX\n\n\n"
                           "/r/5.sfc\nFive\n/c/x.so\nX\n\n\n"
                           "/r/6.sfc\nSix\n/c/x.so\nX\n\n\n"
                           "/r/7.sfc\nSeven\n/c/x.so\nX\n\n\n"
                           "default_core_path = \"/c/x.so\"\n"
                           "default_core_name = \"X\"\n"
                           "label_display_mode = \"5\"\n"
                           "thumbnail_mode = \"3|2\"\n"
                           "sort_mode = \"2\"\n";

TEST_F(PlaylistFile, LegacyFileAndItsCapacity)
{
    spit(path, legacy_seven);
    config.capacity = 10;
    playlist_t *pl = open();
    ASSERT_EQ(playlist_size(pl), 7u);
    EXPECT_TRUE(pl->old_format);
    EXPECT_STREQ(playlist_get_index(pl, 0)->crc32, "00000001|crc");
    EXPECT_STREQ(playlist_get_index(pl, 0)->db_name, "SNES.vpl");
    // An empty line for the label reads as null, just like an empty label in JSON.
    EXPECT_EQ(playlist_get_index(pl, 1)->label, nullptr);
    // The carriage return before the line feed is not part of the label.
    EXPECT_STREQ(playlist_get_index(pl, 2)->label, "Three");
    EXPECT_STREQ(playlist_get_default_core_path(pl), "/c/x.so");
    EXPECT_STREQ(playlist_get_default_core_name(pl), "X");
    EXPECT_EQ(playlist_get_label_display_mode(pl), 5);
    // The one setting "3|2" holds both modes, the right one first.
    EXPECT_EQ(playlist_get_thumbnail_mode(pl, PLAYLIST_THUMBNAIL_RIGHT), 3);
    EXPECT_EQ(playlist_get_thumbnail_mode(pl, PLAYLIST_THUMBNAIL_LEFT), 2);
    EXPECT_EQ(playlist_get_sort_mode(pl), 2);
    playlist_free(pl);

    // A capacity below what the file holds loses none of it.
    config.capacity = 5;
    pl = open();
    // Two more than the capacity. The settings after the last group must be found too, so reading
    // cannot stop at the fifth entry.
    EXPECT_EQ(playlist_size(pl), 7u);
    EXPECT_STREQ(playlist_get_default_core_path(pl), "/c/x.so");
    EXPECT_EQ(playlist_get_sort_mode(pl), 2);
    playlist_free(pl);

    // A last group of exactly six lines and no metadata.
    spit(path, "/r/1.sfc\nOne\n/c/x.so\nX\n\n\n");
    config.capacity = 10;
    pl = open();
    EXPECT_EQ(playlist_size(pl), 1u);
    // The file ends right after the sixth line, so the group must count as an entry and not as
    // settings.
    EXPECT_EQ(playlist_get_default_core_path(pl), nullptr);
    playlist_free(pl);
}

TEST_F(PlaylistFile, LegacyMetadataValues)
{
    struct
    {
        const char *label_mode;
        const char *thumbs;
        // The expected modes, each starting from 1. Text that is no number sets 0, while a number
        // out of range, such as 7 or 12, changes nothing. The thumbnail text needs exactly two
        // parts: "3" and "1|2|3" leave both modes alone. With "9|2" the right mode stays at 1 and
        // the left one becomes 2, so each part is judged by itself.
        int label, right, left;
    } cases[] = {
        {"6", "3|2", 6, 3, 2}, {"7", "3", 1, 1, 1},      {"x", "9|2", 0, 1, 2},
        {"", "x|2", 0, 0, 2},  {"12", "1|2|3", 1, 1, 1},
    };
    for (auto &c : cases)
    {
        SCOPED_TRACE(std::string(c.label_mode) + " " + c.thumbs);
        spit(path, std::string("/r/1.sfc\n\n/c/x.so\nX\n\n\ndefault_core_path = "
                               "\"\"\ndefault_core_name = \"\"\n") +
                       "label_display_mode = \"" + c.label_mode + "\"\nthumbnail_mode = \"" +
                       c.thumbs + "\"\nsort_mode = \"0\"\n");
        // Built by hand because playlist_init reads the file itself, which would leave no moment
        // to preset the modes.
        playlist_t *pl = (playlist_t *)std::calloc(1, sizeof(playlist_t));
        // The copied config carries the path that playlist_read_file opens below.
        playlist_config_copy(&config, &pl->config);
        // Start from 1 so that "unchanged" can be told from "set to 0".
        pl->label_display_mode = pl->right_thumbnail_mode = pl->left_thumbnail_mode = 1;
        ASSERT_TRUE(playlist_read_file(pl));
        EXPECT_EQ(pl->label_display_mode, c.label);
        EXPECT_EQ(pl->right_thumbnail_mode, c.right);
        EXPECT_EQ(pl->left_thumbnail_mode, c.left);
        // The file has the key with empty quotes, which reads as no default core.
        EXPECT_EQ(playlist_get_default_core_path(pl), nullptr);
        playlist_free(pl);
    }
}

TEST_F(PlaylistFile, FormIsTakenFromTheFirstPrintableCharacter)
{
    std::string json =
        "{\"items\": [{\"path\": \"/r/a.sfc\", \"core_path\": \"/c/x.so\", \"core_name\": \"X\", "
        "\"runtime_hours\": 3, \"label\": \"\"}]}";
    // A byte order mark, spaces and line breaks before the brace must not hide that this is JSON.
    spit(path, "\xEF\xBB\xBF \n\n\t" + json);
    playlist_t *pl = open();
    ASSERT_EQ(playlist_size(pl), 1u);
    EXPECT_FALSE(pl->old_format);
    // A key that the other fixtures lack is taken as well, and the empty label that follows it
    // reads as null.
    EXPECT_EQ(playlist_get_index(pl, 0)->runtime_hours, 3u);
    EXPECT_EQ(playlist_get_index(pl, 0)->label, nullptr);
    playlist_free(pl);

    // Not "{": the line form, whatever the text looks like.
    spit(path, "[1]\nlabel\n/c/x.so\nX\n\n\n");
    pl = open();
    ASSERT_EQ(playlist_size(pl), 1u);
    EXPECT_TRUE(pl->old_format);
    // The bracket makes the text look like JSON, yet only an opening brace selects that form, so
    // the first line is simply a path.
    EXPECT_STREQ(playlist_get_index(pl, 0)->path, "[1]");
    playlist_free(pl);

    // A file with nothing printable in it is a valid empty playlist and not a failed open.
    for (const char *empty : {"", " \n\t\r\n"})
    {
        spit(path, empty);
        pl = open();
        ASSERT_NE(pl, nullptr);
        EXPECT_EQ(playlist_size(pl), 0u);
        playlist_free(pl);
    }
}

TEST_F(PlaylistFile, BrokenJsonKeepsTheCompletedItemsAndTheFile)
{
    // Each text holds one complete item before the damage. That item has to survive, while the
    // item in which the damage lies is dropped whole.
    const char *broken[] = {
        // A number where a string belongs, followed by another key.
        "{\"items\": [{\"path\": \"/r/a\", \"core_path\": \"/c/x.so\"}, {\"path\": 5, \"label\": "
        "\"L\"}]}",
        // Cut off inside the second item.
        "{\"items\": [{\"path\": \"/r/a\", \"core_path\": \"/c/x.so\"}, {\"path\": \"/r/b\", \"lab",
        // Garbage after the first item.
        "{\"items\": [{\"path\": \"/r/a\", \"core_path\": \"/c/x.so\"} ]] ,,, \x01\x02\xff }",
    };
    for (const char *text : broken)
    {
        SCOPED_TRACE(text);
        spit(path, text);
        playlist_t *pl = open();
        ASSERT_NE(pl, nullptr);
        ASSERT_EQ(playlist_size(pl), 1u);
        EXPECT_STREQ(playlist_get_index(pl, 0)->path, "/r/a");
        // Nothing changed, so the broken file is left as it is.
        ASSERT_TRUE(playlist_write_file(pl));
        EXPECT_EQ(slurp(path), text);
        // A change writes the list, and the broken file, with whatever lies past its damage, is
        // kept aside (once).
        ASSERT_NO_FATAL_FAILURE(add(pl, "/r/new", "N", "/c/x.so", "X"));
        ASSERT_TRUE(playlist_write_file(pl));
        std::vector<std::string> kept;
        // The copy is found by its extension, so the test does not depend on the rest of its name.
        for (const auto &e : std::filesystem::directory_iterator(dir))
            if (e.path().extension() == ".bad")
                kept.push_back(e.path().string());
        ASSERT_EQ(kept.size(), 1u);
        // The copy must hold the original bytes, including those past the damage that the reader
        // could not use.
        EXPECT_EQ(slurp(kept[0]), text);
        // Removed so that the count after the second write shows whether another copy was made. By
        // then the file on disk is the list written above and needs no copy.
        std::filesystem::remove(kept[0]);
        ASSERT_NO_FATAL_FAILURE(add(pl, "/r/newer", "M", "/c/x.so", "X"));
        ASSERT_TRUE(playlist_write_file(pl));
        size_t bad = 0;
        for (const auto &e : std::filesystem::directory_iterator(dir))
            bad += e.path().extension() == ".bad";
        EXPECT_EQ(bad, 0u);
        playlist_free(pl);
        pl = open();
        ASSERT_NE(pl, nullptr);
        // The item saved from the broken file and the two added ones.
        EXPECT_EQ(playlist_size(pl), 3u);
        playlist_free(pl);
    }

    // Deep nesting and unknown members are skipped without harm.
    spit(path, "{\"x\": [[[[{\"items\": 1}]]]], \"items\": [{\"path\": \"/r/a\", \"extra\": "
               "{\"path\": \"/bad\"}, "
               "\"core_path\": \"/c/x.so\", \"subsystem_roms\": [\"/r/1\", \"\", \"/r/2\"]}], "
               "\"sort_mode\": "
               "99999999999}");
    playlist_t *pl = open();
    ASSERT_EQ(playlist_size(pl), 1u);
    // Neither the "items" nested inside "x" nor the "path" inside "extra" may be taken for the
    // real one, so the reader has to keep track of depth.
    EXPECT_STREQ(playlist_get_index(pl, 0)->path, "/r/a");
    ASSERT_NE(playlist_get_index(pl, 0)->subsystem_roms, nullptr);
    // The empty name between the two files is left out.
    EXPECT_EQ(playlist_get_index(pl, 0)->subsystem_roms->size, 2u);
    // A mode outside its table is not taken.
    EXPECT_EQ(playlist_get_sort_mode(pl), 0);
    playlist_free(pl);
}

// The capacity bounds additions only: a file holding more keeps every entry through a load and a
// write, and an addition to the full list makes room down to the capacity (a history's trim).
TEST_F(PlaylistFile, JsonItemsBeyondTheCapacityAreKeptUntilAnAddition)
{
    playlist_t *pl = open();
    // A new entry goes to the front, so the list reads 3, 2, 1, 0.
    for (int i = 0; i < 4; i++)
        add(pl, ("/r/" + std::to_string(i)).c_str(), nullptr, "/c/x.so", "X");
    ASSERT_TRUE(playlist_write_file(pl));
    playlist_free(pl);

    config.capacity = 2;
    pl = open();
    EXPECT_EQ(playlist_size(pl), 4u);
    // Going over the capacity while loading is no change, so opening a long list does not cause a
    // write by itself.
    EXPECT_FALSE(pl->modified);
    // Forces a write of the overlong list, to show that writing does not shorten it either.
    pl->modified = true;
    ASSERT_TRUE(playlist_write_file(pl));
    playlist_free(pl);
    pl = open();
    ASSERT_EQ(playlist_size(pl), 4u);
    // The list holds four entries and the capacity is two, so one addition drops three from the
    // back: the new entry and /r/3 remain.
    add(pl, "/r/new", nullptr, "/c/x.so", "X");
    ASSERT_EQ(playlist_size(pl), 2u);
    EXPECT_STREQ(playlist_get_index(pl, 0)->path, "/r/new");
    EXPECT_STREQ(playlist_get_index(pl, 1)->path, "/r/3");
    playlist_free(pl);
}

TEST_F(PlaylistFile, MovedBaseFolderRewritesEntryPaths)
{
    // The file carries the base folder it was written with. One path and one subsystem file lie
    // below it; the others do not and must stay unchanged.
    spit(path, "{\"base_content_directory\": \"C:/Games\", \"items\": ["
               "{\"path\": \"C:/Games/nes/x.nes\", \"core_path\": \"/c/x.so\", \"subsystem_roms\": "
               "[\"C:/Games/a\", \"/elsewhere/b\"]},"
               "{\"path\": \"/elsewhere/y.nes\", \"core_path\": \"/c/x.so\"}]}");
    // Setting a base folder also switches autofix_paths on, and the empty one at the end of the
    // test switches it off.
    playlist_config_set_base_content_directory(&config, "D:\\Roms");
    EXPECT_TRUE(config.autofix_paths);
    playlist_t *pl = open();
    ASSERT_EQ(playlist_size(pl), 2u);
    // The prefix C:/Games is replaced and the result uses forward slashes, although the base was
    // configured with a backslash.
    EXPECT_STREQ(playlist_get_index(pl, 0)->path, "D:/Roms/nes/x.nes");
    EXPECT_STREQ(playlist_get_index(pl, 0)->subsystem_roms->elems[0].data, "D:/Roms/a");
    EXPECT_STREQ(playlist_get_index(pl, 0)->subsystem_roms->elems[1].data, "/elsewhere/b");
    EXPECT_STREQ(playlist_get_index(pl, 1)->path, "/elsewhere/y.nes");
    // Written at once with the new base.
    EXPECT_FALSE(pl->modified);
    // The base itself is stored as configured. Its one backslash is doubled by JSON and doubled
    // once more by the C++ literal. The file already holds it without a call to
    // playlist_write_file, so opening does the write.
    EXPECT_NE(slurp(path).find("\"base_content_directory\": \"D:\\\\Roms\""), std::string::npos);
    playlist_free(pl);

    // No stored base: the configured one is stored, entry paths stay.
    spit(path, "{\"items\": [{\"path\": \"/r/x.nes\", \"core_path\": \"/c/x.so\"}]}");
    playlist_config_set_base_content_directory(&config, "/roms");
    pl = open();
    EXPECT_STREQ(playlist_get_index(pl, 0)->path, "/r/x.nes");
    // Without an old base there is no prefix to replace, so only the base is recorded for a later
    // move.
    EXPECT_STREQ(pl->base_content_directory, "/roms");
    EXPECT_NE(slurp(path).find("\"base_content_directory\": \"/roms\""), std::string::npos);
    playlist_free(pl);

    playlist_config_set_base_content_directory(&config, "");
    EXPECT_FALSE(config.autofix_paths);
}

// A base matches only up to a folder boundary.
TEST(PlaylistBasePath, ReplacedOnlyAtAFolderBoundary)
{
    struct
    {
        // "/games2" shares the letters of "/games" but not the folder, so it stays. A slash at the
        // end of either base is not doubled, and a path equal to the old base becomes the new one.
        // The Windows path gets forward slashes throughout, as the new base has them.
        const char *path, *old_base, *new_base, *want;
    } cases[] = {
        {"/games/x.nes", "/games", "/roms", "/roms/x.nes"},
        {"/games2/x.nes", "/games", "/roms", "/games2/x.nes"},
        {"/games/x.nes", "/games/", "/roms/", "/roms/x.nes"},
        {"/games", "/games", "/roms", "/roms"},
        {"/gam", "/games", "/roms", "/gam"},
        {"C:\\Games\\nes\\x.nes", "C:\\Games", "D:/Roms", "D:/Roms/nes/x.nes"},
    };
    for (auto &c : cases)
    {
        char out[PLAYLIST_PATH_MAX];
        playlist_replace_base_path(out, sizeof(out), c.path, c.old_base, c.new_base);
        EXPECT_STREQ(out, c.want) << c.path << " " << c.old_base;
    }
}

TEST_F(PlaylistFile, LegacyFieldsWithLineBreaksCannotShiftOtherFields)
{
    config.old_format = true;
    playlist_t *pl = open();
    // Written as it is, the label would give this group seven lines and shift every field after it
    // by one.
    add(pl, "/r/a.sfc", "two\nlines", "/c/x.so", "X");
    add(pl, "/r/b.sfc", "B", "/c/x.so", "X");
    ASSERT_TRUE(playlist_write_file(pl));
    playlist_free(pl);
    pl = open();
    ASSERT_EQ(playlist_size(pl), 2u);
    // The line break became a space. This entry was added first, so the newer one stands before it
    // and it is read from index 1.
    EXPECT_STREQ(playlist_get_index(pl, 1)->label, "two lines");
    EXPECT_STREQ(playlist_get_index(pl, 1)->core_path, "/c/x.so");
    playlist_free(pl);
}

TEST_F(PlaylistFile, FailedWriteReportsFailureAndKeepsTheChanges)
{
    // A regular file where the path needs a folder: nothing can be created below it, whatever
    // rights the test runs with.
    spit(dir + "/afile", "x");
    playlist_config_set_path(&config, (dir + "/afile/sub.vpl").c_str());
    playlist_t *pl = open();
    ASSERT_NE(pl, nullptr);
    add(pl, "/r/a.sfc", "A", "/c/x.so", "X");
    EXPECT_FALSE(playlist_write_file(pl));
    // The flag stays set after the failure, so a later write still knows that there is something
    // to save.
    EXPECT_TRUE(pl->modified);
    playlist_free(pl);

    // A good write leaves no temporary file behind.
    playlist_config_set_path(&config, path.c_str());
    pl = open();
    add(pl, "/r/a.sfc", "A", "/c/x.so", "X");
    ASSERT_TRUE(playlist_write_file(pl));
    playlist_free(pl);
    std::string listing;
    // The option -A lists hidden names too, so a leftover temporary file would be seen even if its
    // name began with a dot.
    FILE *p = popen(("ls -A '" + dir + "'").c_str(), "r");
    char buf[256];
    // The test of p also covers a failed popen, which leaves the listing empty and fails the
    // comparison below.
    while (p && fgets(buf, sizeof(buf), p))
        listing += buf;
    if (p)
        pclose(p);
    EXPECT_EQ(listing, "afile\ntest.vpl\n");
    // A null playlist is reported as a failed write.
    EXPECT_FALSE(playlist_write_file(nullptr));
}

} // namespace

namespace
{

// Whatever a damaged file yields can be written and read back unchanged, within the capacity.
TEST_F(PlaylistFile, DamagedFilesReadWithinBoundsAndRoundTrip)
{
    const std::string seeds[] = {
        "{\"version\": \"1.4\", \"default_core_path\": \"/c/x.so\", \"default_core_name\": \"X\", "
        "\"label_display_mode\": 2, \"right_thumbnail_mode\": 3, \"left_thumbnail_mode\": 1, "
        "\"sort_mode\": 1, "
        "\"items\": [{\"path\": \"/r/a.sfc\", \"label\": \"A \\\"q\\\" \\u00e9\", \"core_path\": "
        "\"/c/x.so\", "
        "\"core_name\": \"X\", \"crc32\": \"00000001|crc\", \"db_name\": \"S.vpl\"}, {\"path\": "
        "\"/r/b.gb\", "
        "\"core_path\": \"DETECT\", \"core_name\": \"DETECT\", \"subsystem_ident\": \"link\", "
        "\"subsystem_name\": "
        "\"Link\", \"subsystem_roms\": [\"/r/b.gb\", \"/r/c.gb\"]}, {\"path\": \"/r/d\", "
        "\"core_path\": \"/c/y.so\"}]}",
        legacy_seven,
    };
    // A fixed start value gives the same damaged texts on each run, so a failure can be repeated.
    uint32_t seed = 12345;
    // A linear congruential generator that gives a number from 0 to n - 1. The low eight bits are
    // shifted out because they repeat after short cycles. As n is a divisor, it must not be zero.
    auto next = [&seed](uint32_t n)
    {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    std::string copy_path = dir + "/copy.vpl";
    for (const std::string &original : seeds)
        for (int round = 0; round < 300; round++)
        {
            std::string text = original;
            // Makes one to four edits, and stops early once the text is empty, since next(0) would
            // divide by zero.
            for (uint32_t k = 0, edits = 1 + next(4); k < edits && !text.empty(); k++)
            {
                size_t at = next((uint32_t)text.size());
                switch (next(4))
                {
                    case 0:
                        text[at] = (char)next(256);
                        break;
                    case 1:
                        // An erase that reaches past the end takes only what is left, so no check
                        // of the length is needed.
                        text.erase(at, 1 + next(8));
                        break;
                    case 2:
                        // Inserts one of the nine characters that carry structure in the two
                        // forms, which does more harm than a random byte.
                        text.insert(at, 1, "{}[]\",:\\\n"[next(9)]);
                        break;
                    default:
                        // Cuts the text off at this point, possibly down to nothing.
                        text.resize(at);
                        break;
                }
            }
            SCOPED_TRACE(text);
            spit(path, text);
            // Below the seven entries of the line-form seed, so reading past the capacity is
            // covered here as well.
            config.capacity = 5;
            playlist_t *pl = open();
            ASSERT_NE(pl, nullptr);
            // No more entries than the text has objects (or groups of six lines) for.
            ASSERT_LE(playlist_size(pl),
                      (size_t)std::count(text.begin(), text.end(), '{') +
                          (size_t)std::count(text.begin(), text.end(), '\n') / 6 + 1);

            playlist_config_t copy_config = config;
            playlist_config_set_path(&copy_config, copy_path.c_str());
            // The damage may have changed which form the text is taken for; writing the copy in
            // the detected form keeps the comparison within one form.
            copy_config.old_format = pl->old_format;
            // Points the open playlist at the copy, so the write goes to a fresh path and the
            // damaged file is left alone.
            playlist_config_copy(&copy_config, &pl->config);
            // The list has not changed since it was read, so the flag is set by hand to have it
            // written.
            pl->modified = true;
            ASSERT_TRUE(playlist_write_file(pl));
            playlist_t *back = playlist_init(&copy_config);
            ASSERT_NE(back, nullptr);
            expect_same_entries(pl, back);
            // The modes must come back too, which shows that a damaged number is not taken in a
            // form that the reader later refuses.
            EXPECT_EQ(playlist_get_sort_mode(back), playlist_get_sort_mode(pl));
            EXPECT_EQ(playlist_get_label_display_mode(back), playlist_get_label_display_mode(pl));
            playlist_free(back);
            playlist_free(pl);
            // Stops at the first damaged text that fails, so its trace is not buried under
            // hundreds of others.
            if (HasFailure())
                return;
        }
}

} // namespace

// A playlist path that is no regular file (a FIFO whose writer never writes, a link to /dev/zero,
// a folder) opens as an empty list at once, and an addition is not written there: the link and the
// FIFO stay. A file past the size limit is not read, and a write keeps it aside whole.
TEST_F(PlaylistFile, HostilePathsOpenEmptyAndAreNotReplaced)
{
    hostile::paths made;
    // These three are no regular files. Reading the FIFO would wait forever and reading through
    // the link would not end, so the kind has to be known before the first read.
    for (hostile::kind k :
         {hostile::FIFO_SILENT_WRITER, hostile::LINK_TO_DEV_ZERO, hostile::FOLDER})
    {
        SCOPED_TRACE(hostile::name(k));
        ASSERT_TRUE(made.make(k, path));
        playlist_t *pl = open();
        ASSERT_NE(pl, nullptr);
        EXPECT_EQ(playlist_size(pl), 0u);
        ASSERT_NO_FATAL_FAILURE(add(pl, "/r/a", "A", "/c/x.so", "X"));
        // The addition stays in memory and the failed write is reported to the caller.
        EXPECT_FALSE(playlist_write_file(pl));
        playlist_free(pl);
        struct stat st;
        // lstat looks at the link itself, where stat would follow it to the device and hide that
        // the link was replaced.
        ASSERT_EQ(lstat(path.c_str(), &st), 0);
        EXPECT_EQ(k == hostile::FIFO_SILENT_WRITER ? S_ISFIFO(st.st_mode)
                  : k == hostile::FOLDER           ? S_ISDIR(st.st_mode)
                                                   : S_ISLNK(st.st_mode),
                  true);
        // Counts everything in the folder besides the path under test.
        size_t others = 0;
        for (const auto &e : std::filesystem::directory_iterator(dir))
            others += e.path() != path;
        EXPECT_EQ(others, 0u) << "no temporary file is left";
        // Clears the way for the next kind; remove_all takes a folder as well and deletes a link
        // without following it.
        std::filesystem::remove_all(path);
    }

    // One byte past the limit is enough to keep the file from being read.
    ASSERT_TRUE(made.make(hostile::OVERSIZED, path, PLAYLIST_FILE_MAX_SIZE + 1));
    playlist_t *pl = open();
    ASSERT_NE(pl, nullptr);
    EXPECT_EQ(playlist_size(pl), 0u);
    ASSERT_NO_FATAL_FAILURE(add(pl, "/r/a", "A", "/c/x.so", "X"));
    // Unlike the kinds above, this is a regular file, so the write goes ahead once the old content
    // has been moved aside.
    ASSERT_TRUE(playlist_write_file(pl));
    playlist_free(pl);
    std::vector<std::string> kept;
    for (const auto &e : std::filesystem::directory_iterator(dir))
        if (e.path().extension() == ".bad")
            kept.push_back(e.path().string());
    ASSERT_EQ(kept.size(), 1u);
    // The full size shows that the copy was not cut at the limit.
    EXPECT_EQ(std::filesystem::file_size(kept[0]), (uintmax_t)PLAYLIST_FILE_MAX_SIZE + 1);
    pl = open();
    // Only the new entry is there, since nothing was read from the oversized file.
    EXPECT_EQ(playlist_size(pl), 1u);
    playlist_free(pl);
}

// A playlist that is a link is written through it: the link stays, its target gets the list.
TEST_F(PlaylistFile, LinkIsWrittenThroughToItsTarget)
{
    std::filesystem::create_directories(dir + "/real");
    // The target is relative to the folder of the link, and list.vpl does not exist yet, so the
    // write has to resolve the link and create the file there.
    ASSERT_EQ(symlink("real/list.vpl", path.c_str()), 0);
    playlist_t *pl = open();
    ASSERT_NO_FATAL_FAILURE(add(pl, "/r/a", "A", "/c/x.so", "X"));
    ASSERT_TRUE(playlist_write_file(pl));
    playlist_free(pl);
    struct stat st;
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    // Renaming a finished temporary file over the path would put a regular file in place of the
    // link, and this check would fail.
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_NE(slurp(dir + "/real/list.vpl").find("\"/r/a\""), std::string::npos);
}
