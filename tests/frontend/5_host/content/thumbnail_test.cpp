// Label sanitisers, thumbnail paths, and thumbnail requests, fades and drawing through a
// recording video layer (and with none, as on the null video driver).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <formats/image.h>
#include <queues/task_queue.h>

#include "1_base/configuration/configuration.h"
#include "1_base/services/host_config.h"
#include "2_catalogues/database/playlist.h"
#include "5_host/content/label_sanitize.h"
#include "5_host/content/thumbnail.h"
#include "5_host/content/thumbnail_path.h"
#include "support/app_process.h"

using app_process::write_file;

namespace
{

// Each row copies a label into a writable buffer, lets the sanitiser for its mode edit it in place
// and compares the whole result. Spaces around a removed group stay, which is why mode 3 turns
// "Game (USA) [!]" into "Game" and two spaces.
TEST(LabelSanitize, Modes)
{
    struct
    {
        // The rows pin the edge cases. Mode 4 matches regions by case, so "(usa)" stays while
        // "(USA, Brazil)" goes. Modes 5 and 6 keep disc tags. Mode 1 does not nest: in "A (b (c)
        // d) e" the group ends at the first ")", leaving " d) e", and an unclosed group runs to
        // the end of the label.
        int mode;
        const char *in, *out;
    } cases[] = {
        {3, "Game (USA) [!]", "Game  "},
        {4, "Game (usa) [!]", "Game (usa) "},
        {4, "Game (USA, Brazil)", "Game "},
        {5, "Game (Disc 2 of 3) (disk 1) (Rev 1)", "Game (Disc 2 of 3) (disk 1) "},
        {6, "Game (Japan) (Disc 1) (Rev A)", "Game (Japan) (Disc 1) "},
        {1, "A (b (c) d) e", "A  d) e"},
        {1, "A (unclosed", "A "},
        {2, "A (kept) [gone]", "A (kept) "},
    };
    for (auto &c : cases)
    {
        char label[LABEL_SANITIZE_MAX];
        std::snprintf(label, sizeof(label), "%s", c.in);
        label_sanitizer_t fn = label_sanitizer_for_mode(c.mode);
        ASSERT_NE(fn, nullptr);
        fn(label);
        EXPECT_STREQ(label, c.out) << c.mode << " " << c.in;
    }
    // Mode 0 has no sanitiser and gives null, so the result must be checked before it is called.
    EXPECT_EQ(label_sanitizer_for_mode(0), nullptr);
}

// The settings are shared by the whole process, so SetUp saves the three it changes and TearDown
// puts them back. Each test gets an emptied folder, a playlist called Foo and a fresh path record.
class Thumbnails : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = app_process::test_home() + "/thumbnail_paths";
        ASSERT_EQ(std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()), 0);
        settings_t *s = host_settings();
        saved_right = s->uints.menu_thumbnails;
        saved_left = s->uints.menu_left_thumbnails;
        saved_dir = s->paths.thumbnails_directory;
        std::snprintf(s->paths.thumbnails_directory, sizeof(s->paths.thumbnails_directory), "%s/t",
                      dir.c_str());
        // With 3 the right side looks in Named_Boxarts; with 0 a side is off and yields no path.
        s->uints.menu_thumbnails = 3;
        s->uints.menu_left_thumbnails = 0;
        playlist_config_t config{};
        config.capacity = 100;
        playlist_config_set_path(&config, (dir + "/Foo.vpl").c_str());
        pl = playlist_init(&config);
        ASSERT_NE(pl, nullptr);
        data = thumbnail_path_new();
    }
    void TearDown() override
    {
        settings_t *s = host_settings();
        s->uints.menu_thumbnails = saved_right;
        s->uints.menu_left_thumbnails = saved_left;
        std::snprintf(s->paths.thumbnails_directory, sizeof(s->paths.thumbnails_directory), "%s",
                      saved_dir.c_str());
        playlist_free(pl);
        std::free(data);
        // The operations are process-wide too: left installed, the recording layer would also
        // serve tests that expect no video driver.
        thumbnail_set_video_ops(nullptr, nullptr);
    }
    // A fatal assertion here ends only this helper, not the test that called it.
    void add(const char *path, const char *label, const char *db_name)
    {
        playlist_entry e{};
        e.path = (char *)path;
        e.label = (char *)label;
        e.core_path = (char *)"DETECT";
        e.core_name = (char *)"DETECT";
        e.db_name = (char *)db_name;
        ASSERT_TRUE(playlist_push(pl, &e));
    }
    std::string dir, saved_dir;
    unsigned saved_right = 0, saved_left = 0;
    playlist_t *pl = nullptr;
    thumbnail_path_data_t *data = nullptr;
};

TEST_F(Thumbnails, PathsOfPlaylistEntries)
{
    std::string t = dir + "/t/";
    // The rows show where the folder and file names come from. A database name wins over the
    // system, and both "MAME 2003 Plus" and "MAME 2003" shorten to "MAME". History content without
    // a database takes the name of its parent folder. "../../etc.vpl" is cut down to "etc", so the
    // path stays under the thumbnail root. ":" and "/" in a label become "_", and an empty label
    // falls back to the content's file name.
    struct
    {
        const char *system, *path, *label, *db;
        const char *right;
    } cases[] = {
        {"Foo", "/roms/a.bin", "Game: A/B", "", "Foo/Named_Boxarts/Game_ A_B.png"},
        {"Foo", "/roms/a.bin", "x", "MAME 2003 Plus.vpl", "MAME/Named_Boxarts/x.png"},
        {"Foo", "/roms/a.bin", "x", "Other.vpl", "Other/Named_Boxarts/x.png"},
        {"history", "/roms/Nintendo 64/a.z64", "x", "", "Nintendo 64/Named_Boxarts/x.png"},
        {"Foo", "/roms/a.bin", "x", "../../etc.vpl", "etc/Named_Boxarts/x.png"},
        {"Foo", "/roms/b.bin", "", "", "Foo/Named_Boxarts/b.png"},
    };
    for (auto &c : cases)
    {
        // A new playlist per row keeps the row's entry at index 0. The last one, holding b.bin,
        // stays in use after the loop, hence the "b.png" expected further down.
        playlist_free(pl);
        playlist_config_t config{};
        config.capacity = 100;
        playlist_config_set_path(&config, (dir + "/Foo.vpl").c_str());
        pl = playlist_init(&config);
        add(c.path, c.label, c.db);
        ASSERT_TRUE(thumbnail_set_system(data, c.system, pl));
        ASSERT_TRUE(thumbnail_set_content_playlist(data, pl, 0)) << c.label;
        ASSERT_TRUE(thumbnail_update_path(data, 0)) << c.label;
        EXPECT_EQ(std::string(data->right_path), t + c.right) << c.label;
        // The left side is off by default.
        EXPECT_FALSE(thumbnail_update_path(data, 1));
        EXPECT_STREQ(data->left_path, "");
    }
    // A playlist mode of 4 is box art whatever the setting; mode 1 shows none.
    host_settings()->uints.menu_thumbnails = 0;
    EXPECT_FALSE(thumbnail_update_path(data, 0));
    // The playlist's own mode overrides the setting: the setting is 0 here, yet mode 2 yields a
    // path in Named_Snaps.
    pl->right_thumbnail_mode = 2;
    ASSERT_TRUE(thumbnail_set_content_playlist(data, pl, 0));
    ASSERT_TRUE(thumbnail_update_path(data, 0));
    EXPECT_EQ(std::string(data->right_path), t + "Foo/Named_Snaps/b.png");
    // The history system takes modes only from the history playlist.
    ASSERT_TRUE(thumbnail_set_system(data, "history", pl));
    EXPECT_EQ(data->right_mode, 0);
    ASSERT_TRUE(thumbnail_set_system(data, "MAME 2003", pl));
    EXPECT_STREQ(data->system, "MAME");
    // An image shown by the image viewer is its own thumbnail.
    host_settings()->uints.menu_thumbnails = 3;
    ASSERT_TRUE(thumbnail_set_system(data, "images_history", nullptr));
    ASSERT_TRUE(thumbnail_set_content_image(data, "/pics", "cat.png"));
    ASSERT_TRUE(thumbnail_update_path(data, 0));
    EXPECT_STREQ(data->right_path, "/pics/cat.png");
}

// A recording video layer: textures are counted, quads kept.
struct quad
{
    float x, y;
    unsigned w, h;
    float alpha;
    uintptr_t texture;
};
std::vector<quad> quads;
// The count also supplies the handles: the first live texture gets 1, so a loaded texture is never
// 0, the value that stands for none.
int textures_live;
int blends;

bool fake_load(void *, const texture_image *, int, uintptr_t *texture)
{
    *texture = (uintptr_t)++textures_live;
    return true;
}
void fake_unload(void *, uintptr_t *texture)
{
    textures_live--;
    *texture = 0;
}
void fake_blend(void *)
{
    blends++;
}
void fake_quad(void *, unsigned, unsigned, float x, float y, unsigned w, unsigned h,
               const float *colors, uintptr_t texture)
{
    // Only the fourth colour value, the alpha of the first corner, is kept.
    quads.push_back({x, y, w, h, colors[3], texture});
}
const thumbnail_video_ops fake_ops = {fake_load,  fake_unload, nullptr,
                                      fake_blend, fake_blend,  fake_quad};

TEST_F(Thumbnails, RequestsFadesAndDrawing)
{
    // A real image file for the right thumbnail.
    std::string png_dir = dir + "/t/Foo/Named_Boxarts";
    ASSERT_EQ(std::system(("mkdir -p '" + png_dir + "'").c_str()), 0);
    // Writes a 4 x 2 RGB image with nothing but Python's standard library. Each row is a filter
    // byte of 0 and four 3-byte pixels, so the data is 2 x 13 = 26 bytes before compression. The
    // file name has to match the label "Game" added below.
    write_file(
        dir + "/png.py",
        "import struct, zlib\n"
        "def chunk(t, d):\n"
        "    return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d))\n"
        "raw = (b'\\0' + b'\\x10\\x20\\x30' * 4) * 2\n"
        "open('" +
            png_dir +
            "/Game.png', 'wb').write(b'\\x89PNG\\r\\n\\x1a\\n' + "
            "chunk(b'IHDR', struct.pack('>IIBBBBB', 4, 2, 8, 2, 0, 0, 0)) + "
            "chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b''))\n");
    ASSERT_EQ(std::system(("python3 '" + dir + "/png.py'").c_str()), 0);
    add("/roms/g.bin", "Game", "");
    // Without a worker thread the load advances only when the queue is run, so the pending status
    // can be checked between a request and its wait.
    task_queue_set_threaded(false);
    task_queue_init(false, nullptr);
    // With no fade time the thumbnail is fully opaque as soon as its texture is there; the alpha
    // check relies on this.
    thumbnail_set_fade_duration(0);

    // With the null video driver there is no texture: the request ends missing.
    thumbnail_t t{};
    ASSERT_TRUE(thumbnail_set_system(data, "Foo", pl));
    ASSERT_TRUE(thumbnail_set_content_playlist(data, pl, 0));
    thumbnail_request(data, 0, pl, 0, &t, 0, false);
    task_queue_wait(nullptr, nullptr);
    EXPECT_EQ(t.status, THUMBNAIL_STATUS_MISSING);
    EXPECT_EQ(t.texture, 0u);

    thumbnail_set_video_ops(&fake_ops, nullptr);
    thumbnail_request(data, 0, pl, 0, &t, 0, false);
    EXPECT_EQ(t.status, THUMBNAIL_STATUS_PENDING);
    // After the list changed the late result is dropped: the thumbnail stays pending.
    thumbnail_cancel_pending();
    task_queue_wait(nullptr, nullptr);
    EXPECT_EQ(t.status, THUMBNAIL_STATUS_PENDING);
    EXPECT_EQ(textures_live, 0);
    thumbnail_request(data, 0, pl, 0, &t, 0, false);
    task_queue_wait(nullptr, nullptr);
    ASSERT_EQ(t.status, THUMBNAIL_STATUS_AVAILABLE);
    EXPECT_EQ(textures_live, 1);
    EXPECT_FLOAT_EQ(t.alpha, 1.0f);

    // 400 x 200 into a 100 x 100 box: 100 x 50, centred 25 below the box's top.
    t.width = 400;
    t.height = 200;
    quads.clear();
    thumbnail_draw(nullptr, 640, 480, &t, 10, 20, 100, 100, THUMBNAIL_ALIGN_CENTRE, 1.0f, 1.0f,
                   nullptr);
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_EQ(quads[0].w, 100u);
    EXPECT_EQ(quads[0].h, 50u);
    EXPECT_FLOAT_EQ(quads[0].x, 10.0f);
    EXPECT_FLOAT_EQ(quads[0].y, 480.0f - 20.0f - 50.0f - 25.0f);
    // An outline shadow of width 3 is a black quad 6 larger, drawn first.
    quads.clear();
    thumbnail_shadow_t shadow{3, 1.0f, 0, 0, THUMBNAIL_SHADOW_OUTLINE};
    thumbnail_draw(nullptr, 640, 480, &t, 10, 20, 100, 100, THUMBNAIL_ALIGN_TOP, 0.5f, 1.0f,
                   &shadow);
    ASSERT_EQ(quads.size(), 2u);
    EXPECT_EQ(quads[0].texture, 0u);
    EXPECT_EQ(quads[0].w, 106u);
    EXPECT_EQ(quads[0].h, 56u);
    // Aligned to the top there is no 25 offset: 480 - 20 - 50 = 410.
    EXPECT_FLOAT_EQ(quads[1].y, 480.0f - 20.0f - 50.0f);
    EXPECT_FLOAT_EQ(quads[1].alpha, 0.5f);

    // Streamed off screen the texture goes and the thumbnail is unknown again.
    thumbnail_process_stream(data, 16.0f, pl, 0, &t, false, 0, false);
    EXPECT_EQ(t.status, THUMBNAIL_STATUS_UNKNOWN);
    EXPECT_EQ(textures_live, 0);
    // On screen for less than the stream delay it is not requested.
    thumbnail_set_stream_delay(50.0f);
    // Time on screen adds up over the calls: 30 is below the delay of 50, and the second call
    // reaches 60 and sends the request.
    thumbnail_process_stream(data, 30.0f, pl, 0, &t, true, 0, false);
    EXPECT_EQ(t.status, THUMBNAIL_STATUS_UNKNOWN);
    thumbnail_process_stream(data, 30.0f, pl, 0, &t, true, 0, false);
    EXPECT_EQ(t.status, THUMBNAIL_STATUS_PENDING);
    task_queue_wait(nullptr, nullptr);
    EXPECT_EQ(t.status, THUMBNAIL_STATUS_AVAILABLE);
    // The texture has to be released while the recording operations are still installed, so this
    // comes before TearDown removes them.
    thumbnail_reset(&t);
    EXPECT_EQ(textures_live, 0);
    task_queue_shutdown(0, nullptr);
}

} // namespace
