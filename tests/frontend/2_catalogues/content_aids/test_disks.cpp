/*
 * Checks the reading of M3U playlists, the small JSON record that remembers the last used disc,
 * and the disc control that moves a core's tray and keeps that record. The fake core is static
 * state behind plain callbacks, which the fixture resets and registers while it collects the
 * on-screen messages. Where the record matters, calls follow a session: set the initial disc,
 * verify it, change discs, save. A second control over the same folder stands for the next start.
 */
#include "1_base/configuration/configuration.h"
#include "2_catalogues/content_aids/disk_control.h"
#include "2_catalogues/database/m3u_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// Deletes what an earlier run left, because several tests depend on a record or playlist not
// existing yet. QV_TEST_HOME has to be set.
std::string fresh_dir(const char *name)
{
    std::filesystem::path p = std::filesystem::path(std::getenv("QV_TEST_HOME")) / "disks" / name;
    std::filesystem::remove_all(p);
    std::filesystem::create_directories(p);
    return p.string();
}

// Binary mode keeps the line endings exactly as given. The temporary stream closes at the end of
// the statement, so the file is complete when the function returns.
void write(const std::string &path, const std::string &text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// A file that cannot be opened gives an empty string, so a missing file shows up as a failed
// comparison.
std::string read(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A core with a disk tray over a list of images.
struct fake_core
{
    // Static, because the callbacks get no context argument through which they could find an
    // object.
    static inline bool ejected = false;
    static inline unsigned index = 0;
    static inline std::vector<std::string> images;
    static inline unsigned initial_index = 0;
    static inline bool refuse_initial = false;
};

bool fc_set_eject(bool e)
{
    fake_core::ejected = e;
    return true;
}
bool fc_get_eject()
{
    return fake_core::ejected;
}
unsigned fc_get_index()
{
    return fake_core::index;
}
bool fc_set_index(unsigned i)
{
    // An index equal to the number of images is allowed and means an empty tray; only larger ones
    // are refused.
    if (i > fake_core::images.size())
        return false;
    fake_core::index = i;
    return true;
}
unsigned fc_num()
{
    return static_cast<unsigned>(fake_core::images.size());
}
bool fc_replace(unsigned i, const vexa_game_info *info)
{
    if (i >= fake_core::images.size())
        return false;
    fake_core::images[i] = info && info->path ? info->path : "";
    return true;
}
bool fc_add()
{
    fake_core::images.emplace_back();
    return true;
}
// Moves the current index too, as a core starting on that disc would. A refusal changes neither
// index, which lets a test put the core on another disc.
bool fc_set_initial(unsigned i, const char *)
{
    if (fake_core::refuse_initial)
        return false;
    fake_core::initial_index = i;
    fake_core::index = i;
    return true;
}
bool fc_get_path(unsigned i, char *path, size_t len)
{
    if (i >= fake_core::images.size())
        return false;
    std::snprintf(path, len, "%s", fake_core::images[i].c_str());
    return true;
}
bool fc_get_label(unsigned i, char *label, size_t len)
{
    // Labels count from one: index 2 reads "Disk 3".
    std::snprintf(label, len, "Disk %u", i + 1);
    return true;
}

// Filled by position, so the order has to match the fields of the callback structure.
const vexa_disk_control_ext_callback fake_cb = {
    fc_set_eject, fc_get_eject, fc_get_index,   fc_set_index, fc_num,
    fc_replace,   fc_add,       fc_set_initial, fc_get_path,  fc_get_label};

struct DiskControl : ::testing::Test
{
    disk_control_interface_t dc{};
    std::vector<std::string> shown;

    // The message handler captures nothing and finds the running test through this pointer.
    // TearDown removes the handler before the fixture object is gone.
    static inline DiskControl *self = nullptr;
    void SetUp() override
    {
        self = this;
        fake_core::ejected = false;
        fake_core::index = 0;
        fake_core::images = {"/g/d1.chd", "/g/d2.chd", "/g/d3.chd"};
        fake_core::refuse_initial = false;
        disk_control_set_callback(&dc, &fake_cb);
        config_set_osd_handler([](const char *m, unsigned, unsigned, bool)
                               { self->shown.push_back(m); });
    }
    void TearDown() override
    {
        config_set_osd_handler(nullptr);
    }
};
} // namespace

TEST(M3u, LabelsPathsAndLineEndings)
{
    std::string dir = fresh_dir("m3u");
    // Labels come in three forms: a line before the path, text after a bar behind it, and a #LABEL
    // line, whose empty form counts as no label. Blank lines make no entry, both kinds of line
    // ending occur, and the extension is in capitals.
    write(dir + "/game.M3U",
          "#EXTM3U\r\n#EXTINF:123,Disk 1\r\ndisk1.chd\r\n\r\ndisk2.chd|Disk 2\r\n#LABEL:\r\n"
          "/abs/disk3.chd\r\n#LABEL:Three\nsub/../disk4.chd\n");
    m3u_file_t *m3u = m3u_file_init((dir + "/game.M3U").c_str());
    ASSERT_NE(m3u, nullptr);
    ASSERT_EQ(m3u_file_get_size(m3u), 4u);
    const m3u_file_entry_t *e;
    // The path stays as written, while the full path is joined to the playlist's folder and
    // tidied: "sub/../disk4.chd" becomes disk4.chd beside the playlist. An absolute path is kept.
    struct
    {
        const char *path;
        std::string full;
        const char *label;
    } const want[] = {{"disk1.chd", dir + "/disk1.chd", "Disk 1"},
                      {"disk2.chd", dir + "/disk2.chd", "Disk 2"},
                      {"/abs/disk3.chd", "/abs/disk3.chd", nullptr},
                      {"sub/../disk4.chd", dir + "/disk4.chd", "Three"}};
    for (size_t i = 0; i < 4; i++)
    {
        ASSERT_TRUE(m3u_file_get_entry(m3u, i, &e));
        EXPECT_STREQ(e->path, want[i].path);
        EXPECT_EQ(std::string(e->full_path), want[i].full);
        if (want[i].label)
            EXPECT_STREQ(e->label, want[i].label);
        else
            EXPECT_EQ(e->label, nullptr);
    }
    m3u_file_free(m3u);

    write(dir + "/empty.m3u", "");
    // The two calls differ on an empty file: it does not count as a playlist, yet opening it
    // succeeds with no entries.
    EXPECT_FALSE(m3u_file_is_m3u((dir + "/empty.m3u").c_str()));
    m3u = m3u_file_init((dir + "/empty.m3u").c_str());
    ASSERT_NE(m3u, nullptr);
    EXPECT_EQ(m3u_file_get_size(m3u), 0u);
    m3u_file_free(m3u);
    EXPECT_TRUE(m3u_file_is_m3u((dir + "/game.M3U").c_str()));
    // The content would be a fine playlist; the extension alone rules it out for both calls.
    write(dir + "/x.m3u8", "a.chd\n");
    EXPECT_FALSE(m3u_file_is_m3u((dir + "/x.m3u8").c_str()));
    EXPECT_EQ(m3u_file_init((dir + "/x.m3u8").c_str()), nullptr);
}

TEST(DiskIndexFile, CreatesReadsAndRejectsBadValues)
{
    std::string dir = fresh_dir("vdci");
    disk_index_file_t rec;
    // The record is named after the content, with its extension replaced by ".vdci", and lies in
    // the given folder.
    ASSERT_TRUE(disk_index_file_init(&rec, "/roms/Game (Disc 1).chd", dir.c_str()));
    EXPECT_EQ(std::string(rec.file_path), dir + "/Game (Disc 1).vdci");
    EXPECT_TRUE(rec.modified); // no file yet: the first save creates it
    disk_index_file_set(&rec, 2, "/roms/d3.chd");
    ASSERT_TRUE(disk_index_file_save(&rec));
    EXPECT_EQ(read(rec.file_path), "{\n  \"version\": \"1.0\",\n  \"image_index\": 2,\n"
                                   "  \"image_path\": \"/roms/d3.chd\"\n}\n");
    // A second init finds the file and loads it, so the record now matches the disk and counts as
    // unmodified.
    ASSERT_TRUE(disk_index_file_init(&rec, "/roms/Game (Disc 1).chd", dir.c_str()));
    EXPECT_EQ(rec.image_index, 2u);
    EXPECT_STREQ(rec.image_path, "/roms/d3.chd");
    EXPECT_FALSE(rec.modified);

    const char *bad[] = {"{\"image_index\": \"2\"}", "{\"image_index\": -1}",
                         "{\"image_index\": 1.5}"};
    for (const char *text : bad)
    {
        write(rec.file_path, text);
        // A text, a negative number and a fraction are no valid index. The load still succeeds and
        // falls back to 0; the index was 2 before the first of them, so the 0 comes from the load.
        ASSERT_TRUE(disk_index_file_load(&rec));
        EXPECT_EQ(rec.image_index, 0u) << text;
    }
}

TEST(DiskIndexFile, FailedWriteIsReportedAndKeepsTheRecordModified)
{
    std::string dir = fresh_dir("vdci_fail");
    disk_index_file_t rec;
    ASSERT_TRUE(disk_index_file_init(&rec, "/roms/game.chd", dir.c_str()));
    // A folder in the file's place cannot be replaced by the new file.
    std::filesystem::create_directories(std::string(rec.file_path) + "/blocker");
    EXPECT_FALSE(disk_index_file_save(&rec));
    // Staying modified means the disc is still known to be unsaved after the failure.
    EXPECT_TRUE(rec.modified);
}

TEST_F(DiskControl, InsertNeedsOpenTrayAndNextStaysOnLast)
{
    // The tray is closed, so the change is refused, and silently although messages are asked for.
    EXPECT_FALSE(disk_control_set_index(&dc, 1, true));
    EXPECT_TRUE(shown.empty());
    ASSERT_TRUE(disk_control_set_eject_state(&dc, true, true));
    EXPECT_EQ(shown.back(), "Ejected virtual disc tray.");
    // Index 2 is the last of three images: "next" stays there and does not wrap. Messages count
    // from one, hence 3/3.
    fake_core::index = 2;
    ASSERT_TRUE(disk_control_set_index_next(&dc, true));
    EXPECT_EQ(shown.back(), "Setting disc in tray: 3/3 - Disk 3");
    // The index just past the last image takes the disc out.
    ASSERT_TRUE(disk_control_set_index(&dc, 3, true));
    EXPECT_EQ(shown.back(), "Removed disk from tray.");
    fake_core::index = 0;
    ASSERT_TRUE(disk_control_set_index_prev(&dc, false));
    EXPECT_EQ(fake_core::index, 0u);
}

TEST_F(DiskControl, AppendOpensInsertsAndClosesAgain)
{
    // The tray starts closed and has to be closed again afterwards. In between, a fourth slot is
    // added, gets the path and becomes the current disc, index 3; the message shows the file name
    // without its folder.
    ASSERT_TRUE(disk_control_append_image(&dc, "/g/extra.chd"));
    EXPECT_EQ(fake_core::images.size(), 4u);
    EXPECT_EQ(fake_core::images[3], "/g/extra.chd");
    EXPECT_EQ(fake_core::index, 3u);
    EXPECT_FALSE(fake_core::ejected);
    EXPECT_EQ(shown.back(), "Appended disc: extra.chd");
}

TEST_F(DiskControl, InitialIndexRoundTripAndMismatch)
{
    std::string dir = fresh_dir("initial");
    ASSERT_TRUE(disk_control_set_initial(&dc, "/g/game.m3u", dir.c_str()));
    ASSERT_TRUE(disk_control_verify_initial_index(&dc, false));
    // Set directly in the fake, since a disc can only be changed with the tray open.
    fake_core::ejected = true;
    ASSERT_TRUE(disk_control_set_index(&dc, 1, false));
    ASSERT_TRUE(disk_control_save_image_index(&dc));

    disk_control_interface_t next{};
    disk_control_set_callback(&next, &fake_cb);
    // Puts the core back on the first disc, so that the index 1 expected below can come only from
    // the saved record.
    fake_core::index = 0;
    ASSERT_TRUE(disk_control_set_initial(&next, "/g/game.m3u", dir.c_str()));
    EXPECT_EQ(fake_core::initial_index, 1u);
    ASSERT_TRUE(disk_control_verify_initial_index(&next, false));

    // The core starts elsewhere: reported, record reset and written at once.
    disk_control_interface_t third{};
    disk_control_set_callback(&third, &fake_cb);
    fake_core::refuse_initial = true;
    EXPECT_FALSE(disk_control_set_initial(&third, "/g/game.m3u", dir.c_str()));
    // The record says 1 and the core is on 2, so the check fails. The file then holds 0 without
    // any call to save.
    fake_core::index = 2;
    EXPECT_FALSE(disk_control_verify_initial_index(&third, false));
    EXPECT_EQ(shown.back(), "Failed to set last used disc...");
    EXPECT_NE(read(dir + "/game.vdci").find("\"image_index\": 0"), std::string::npos);
}

TEST_F(DiskControl, SingleImageContentNeverSavesAndCoreWithoutInitialGetsNoRecord)
{
    std::string dir = fresh_dir("single");
    fake_core::images = {"/g/only.chd"};
    // With one image there is no choice to remember, so saving reports false and leaves no file.
    ASSERT_TRUE(disk_control_set_initial(&dc, "/g/only.chd", dir.c_str()));
    disk_control_verify_initial_index(&dc, false);
    EXPECT_FALSE(disk_control_save_image_index(&dc));
    EXPECT_FALSE(std::filesystem::exists(dir + "/only.vdci"));

    vexa_disk_control_ext_callback basic = fake_cb;
    // Without this callback a saved index could not be given to the core, so the record stays
    // switched off.
    basic.set_initial_image = nullptr;
    disk_control_set_callback(&dc, &basic);
    EXPECT_FALSE(disk_control_set_initial(&dc, "/g/only.chd", dir.c_str()));
    EXPECT_FALSE(dc.record_enabled);
}
