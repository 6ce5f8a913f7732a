// The display layer: record choice, scale factor, scissor clipping, keyboard hit test and the
// draws a quad and a nine-slice box hand to the back end.
#include <cmath>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <formats/image.h>
#include <formats/vpng.h>

#include "1_base/configuration/configuration.h"
#include "1_base/services/host_config.h"
#include "4_platform/gfx/backends/d3d_common/d3d_sprites.h"
#include "4_platform/gfx/drawing/menu_display.h"
#include "4_platform/gfx/video/video_driver.h"

namespace
{

std::vector<display_draw_record> draws;
std::vector<int> scissors;

void rec_draw(display_draw_record *d, void *, unsigned, unsigned)
{
    draws.push_back(*d);
}
void rec_scissor(void *, unsigned, unsigned, int x, int y, unsigned w, unsigned h)
{
    scissors = {x, y, (int)w, (int)h};
}
const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
const void *rec_mvp(void *)
{
    return identity;
}

const display_driver_interface recording = {
    rec_draw, nullptr, nullptr,
    nullptr,  rec_mvp, nullptr,
    nullptr,  nullptr, GFX_VIDEO_DRIVER_GENERIC,
    "rec",    false,   rec_scissor,
    nullptr,
};

// The Direct3D drivers' sprite of each draw, made while the draw's coordinates live.
struct Sprite
{
    float pos[4];
    float coords[4];
    uint32_t colors[4];
};
std::vector<Sprite> sprites;

void sprite_draw(display_draw_record *d, void *, unsigned, unsigned)
{
    Sprite v{};
    d3d_sprite_from_draw(&v, d, 1280.0f, 720.0f);
    sprites.push_back(v);
}

const display_driver_interface sprite_recording = {
    sprite_draw, nullptr, nullptr,
    nullptr,     rec_mvp, nullptr,
    nullptr,     nullptr, GFX_VIDEO_DRIVER_GENERIC,
    "sprites",   false,   rec_scissor,
    nullptr,
};

} // namespace

TEST(Display, WithoutAVideoDriverTheNullRecordIsChosen)
{
    display_state_t st = {};
    EXPECT_TRUE(display_driver_find(&st));
    EXPECT_STREQ(st.driver->ident, "null");
    EXPECT_TRUE(display_driver_type_matches(GFX_VIDEO_DRIVER_OPENGL, "gl"));
    EXPECT_FALSE(display_driver_type_matches(GFX_VIDEO_DRIVER_OPENGL, "vulkan"));
    EXPECT_FALSE(display_driver_type_matches(GFX_VIDEO_DRIVER_DIRECT3D11, nullptr));
}

TEST(Display, ScaleFactorFromSizeDpiAndSettings)
{
    settings_t *s = host_settings();
    float saved = s->floats.menu_scale_factor;
    display_state_t st = {};
    display_set_dpi_override(0.0f);
    s->floats.menu_scale_factor = 1.0f;
    EXPECT_NEAR(display_get_dpi_scale(&st, s, 1920, 1080), 1.0f, 1e-5);
    s->floats.menu_scale_factor = 1.5f;
    EXPECT_NEAR(display_get_dpi_scale(&st, s, 1920, 1080), 1.5f, 1e-5);
    s->floats.menu_scale_factor = 0.0f;
    EXPECT_EQ(display_get_dpi_scale(&st, s, 1920, 1080), 1.0f);

    // A 10-inch diagonal at 200 DPI blends the size scale with the DPI scale.
    s->floats.menu_scale_factor = 1.0f;
    display_set_dpi_override(200.0f);
    float w = 1600, h = 1200; // 2000 pixels diagonal
    float base = 2000.0f / 2202.9071700822983f, t = 10.0f / 12.0f;
    EXPECT_NEAR(display_get_dpi_scale(&st, s, (unsigned)w, (unsigned)h),
                (1 - t) * base + t * 200.0f / 96.0f, 1e-4);

    // The zuviv driver keeps 408 scaled pixels within a third of the width.
    display_set_dpi_override(0.0f);
    st.menu_driver_kind = DISPLAY_MENU_DRIVER_ZUVIV;
    EXPECT_NEAR(display_get_dpi_scale(&st, s, 1000, 2000), 1000 * 0.3333333f / 408.0f, 1e-4);
    display_set_dpi_override(-1.0f);
    s->floats.menu_scale_factor = saved;
}

TEST(Display, ScissorIsClippedToTheScreen)
{
    struct
    {
        int x, y;
        unsigned w, h;
        int ex, ey;
        unsigned ew, eh;
    } rows[] = {
        {-10, 5, 50, 20, 0, 5, 40, 20},         {1290, 0, 50, 20, 0, 0, 0, 20},
        {1270, 710, 50, 50, 1270, 710, 10, 10}, {-60, -5, 50, 20, 0, 0, 0, 15},
        {0, 0, 1280, 720, 0, 0, 1280, 720},
    };
    for (auto &r : rows)
    {
        int x = r.x, y = r.y;
        unsigned w = r.w, h = r.h;
        display_scissor_clip(1280, 720, &x, &y, &w, &h);
        EXPECT_EQ(x, r.ex);
        EXPECT_EQ(y, r.ey);
        EXPECT_EQ(w, r.ew) << r.x << "," << r.y;
        EXPECT_EQ(h, r.eh) << r.x << "," << r.y;
    }
    display_state_t st = {};
    st.driver = &recording;
    display_scissor_begin(&st, nullptr, 1280, 720, -10, 5, 50, 20);
    EXPECT_EQ(scissors, (std::vector<int>{0, 5, 40, 20}));
}

TEST(Display, KeyboardHitTest)
{
    // 1280 x 720: keys 72 x 72, the grid centred, the first row at y 360 + 108 - 72.
    float x0 = 640 - 72 * 5.5f;
    EXPECT_EQ(display_osk_ptr_at_pos(nullptr, (int)x0 + 36, 396 + 36, 1280, 720), 0);
    EXPECT_EQ(display_osk_ptr_at_pos(nullptr, (int)x0 + 72 * 10 + 36, 396 + 72 + 36, 1280, 720),
              21);
    EXPECT_EQ(display_osk_ptr_at_pos(nullptr, (int)x0 + 72, 396 + 36, 1280, 720), -1); // a border
    EXPECT_EQ(display_osk_ptr_at_pos(nullptr, 5, 5, 1280, 720), -1);
}

TEST(Display, QuadAndNineSliceDraws)
{
    display_state_t st = {};
    st.driver = &recording;
    float colour[16] = {};
    draws.clear();
    display_draw_quad(&st, nullptr, 1280, 720, 10, 20, 0, 30, 1280, 720, colour);
    EXPECT_TRUE(draws.empty());
    display_draw_quad(&st, nullptr, 1280, 720, 10, 20, 100, 30, 1280, 720, colour);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].x, 10.0f);
    EXPECT_EQ(draws[0].y, 720.0f - 20 - 30); // from the bottom
    EXPECT_EQ(draws[0].width, 100u);
    EXPECT_EQ(draws[0].prim_type, GFX_DISPLAY_PRIM_TRIANGLESTRIP);

    // A 64 x 64 texture with 16-pixel borders as a 200 x 100 box at (50, 300).
    draws.clear();
    display_draw_texture_slice(&st, nullptr, 1280, 720, 50, 300, 64, 64, 200, 100, 1280, 720,
                               nullptr, 16, 1.0f, 5);
    ASSERT_EQ(draws.size(), 9u);
    const float widths[3] = {16, 168, 16}, heights[3] = {16, 68, 16};
    float top = 300 - 16;
    for (int row = 0; row < 3; row++)
    {
        float left = 50;
        for (int col = 0; col < 3; col++)
        {
            const display_draw_record &d = draws[row * 3 + col];
            EXPECT_EQ(d.x, left);
            EXPECT_EQ(d.width, (unsigned)widths[col]);
            EXPECT_EQ(d.height, (unsigned)heights[row]);
            EXPECT_EQ(d.y, 720 - top - heights[row]);
            EXPECT_EQ(d.texture, 5u);
            left += widths[col];
        }
        top += heights[row];
    }

    // A scale that gives the corners a fractional size (16 x 0.83 = 13.28 pixels): the slices
    // still tile the box on whole pixels, each starting where its neighbour ends.
    draws.clear();
    display_draw_texture_slice(&st, nullptr, 1280, 720, 51, 301, 64, 64, 203, 101, 1280, 720,
                               nullptr, 16, 0.83f, 5);
    ASSERT_EQ(draws.size(), 9u);
    for (int row = 0; row < 3; row++)
    {
        const display_draw_record &first = draws[row * 3];
        EXPECT_EQ(first.x, 51.0f);
        for (int col = 0; col < 3; col++)
        {
            const display_draw_record &d = draws[row * 3 + col];
            EXPECT_EQ(d.x, std::floor(d.x));
            EXPECT_EQ(d.y, std::floor(d.y));
            if (col < 2)
                EXPECT_EQ(d.x + (float)d.width, draws[row * 3 + col + 1].x) << row << ", " << col;
            if (row < 2)
                EXPECT_EQ(d.y,
                          draws[(row + 1) * 3 + col].y + (float)draws[(row + 1) * 3 + col].height)
                    << row << ", " << col;
            EXPECT_EQ(d.height, first.height);
        }
        EXPECT_EQ(first.x + (float)(draws[row * 3].width + draws[row * 3 + 1].width +
                                    draws[row * 3 + 2].width),
                  51.0f + 203.0f);
    }
}

// Each piece of a nine-slice box shows its own part of the texture in the Direct3D drivers'
// sprites too (they drew the whole texture in each piece); a plain quad shows all of it.
TEST(Display, NineSlicePiecesAreTheirPartsOfTheTextureAsDirect3DSprites)
{
    // A draw without texture coordinates: the whole texture.
    display_draw_record plain = {};
    plain.width = 100;
    plain.height = 30;
    Sprite whole{};
    d3d_sprite_from_draw(&whole, &plain, 1280.0f, 720.0f);
    EXPECT_EQ(std::vector<float>(whole.coords, whole.coords + 4), (std::vector<float>{0, 0, 1, 1}));

    display_state_t st = {};
    st.driver = &sprite_recording;
    // 16-pixel borders of a 64 x 64 texture: a quarter of it at each side, the middle half.
    sprites.clear();
    display_draw_texture_slice(&st, nullptr, 1280, 720, 50, 300, 64, 64, 200, 100, 1280, 720,
                               nullptr, 16, 1.0f, 5);
    ASSERT_EQ(sprites.size(), 9u);
    const float start[3] = {0.0f, 0.25f, 0.75f}, span[3] = {0.25f, 0.5f, 0.25f};
    for (int row = 0; row < 3; row++)
        for (int col = 0; col < 3; col++)
        {
            const Sprite &v = sprites[row * 3 + col];
            EXPECT_EQ(std::vector<float>(v.coords, v.coords + 4),
                      (std::vector<float>{start[col], start[row], span[col], span[row]}))
                << row << ", " << col;
            // The top row is the top of the box on screen.
            EXPECT_NEAR(v.pos[1],
                        row == 0   ? (300.0f - 16) / 720
                        : row == 1 ? 300.0f / 720
                                   : 368.0f / 720,
                        1e-6)
                << row << ", " << col;
        }
}

namespace
{

// The pictures the video driver was handed: their size and first pixel.
struct Loaded
{
    unsigned width, height;
    uint32_t first;
};
std::vector<Loaded> loaded;

uintptr_t record_texture(void *, void *image, bool, unsigned)
{
    const texture_image *img = static_cast<const texture_image *>(image);
    loaded.push_back({img->width, img->height, img->pixels ? img->pixels[0] : 0u});
    return loaded.size();
}

// Picture files in a folder of their own, loaded through a video driver that records them.
class PictureFiles : public ::testing::Test
{
protected:
    std::string dir;
    video_poke_interface_t poke{};
    int video = 0;

    void SetUp() override
    {
        dir = ::testing::TempDir() + "picture_files_" + std::to_string(getpid()) + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        poke.load_texture = record_texture;
        video_state_get_ptr()->poke = &poke;
        video_state_get_ptr()->video_data = &video;
        video_state_get_ptr()->use_rgba = false;
        loaded.clear();
    }
    void TearDown() override
    {
        video_state_get_ptr()->poke = nullptr;
        video_state_get_ptr()->video_data = nullptr;
        std::filesystem::remove_all(dir);
    }
    // A picture of one colour (0xRRGGBB).
    void write(const std::string &name, uint32_t rgb, unsigned side = 16)
    {
        std::vector<uint8_t> bgr((size_t)side * side * 3);
        for (size_t i = 0; i < bgr.size(); i += 3)
        {
            bgr[i] = rgb & 0xFF;
            bgr[i + 1] = (rgb >> 8) & 0xFF;
            bgr[i + 2] = (rgb >> 16) & 0xFF;
        }
        ASSERT_TRUE(
            vpng_save_image_bgr24((dir + "/" + name).c_str(), bgr.data(), side, side, side * 3));
    }
    // The first pixel the video driver got for the file, or 0 when it was not loaded.
    uint32_t load(const std::string &name)
    {
        uintptr_t id = 0;
        loaded.clear();
        if (!display_load_texture_file(name.c_str(), dir.c_str(), &id, 2, nullptr, nullptr))
            return 0;
        return loaded.empty() ? 0 : loaded.back().first;
    }
};

} // namespace

// A second load of an unchanged file (a new video driver's menu loads its icons again) hands over
// the pixels of the first decode; a file rewritten in between, even at the same size, is decoded
// again, and so is a load in the other channel order.
TEST_F(PictureFiles, AnUnchangedFileIsDecodedOnce)
{
    write("icon.png", 0x204080);
    const unsigned before = display_texture_file_decodes();
    EXPECT_EQ(load("icon.png"), 0xFF204080u);
    EXPECT_EQ(load("icon.png"), 0xFF204080u);
    EXPECT_EQ(display_texture_file_decodes(), before + 1);

    write("icon.png", 0x10E030);
    EXPECT_EQ(load("icon.png"), 0xFF10E030u) << "the kept pixels of the old file came back";
    EXPECT_EQ(display_texture_file_decodes(), before + 2);

    video_state_get_ptr()->use_rgba = true;
    EXPECT_EQ(load("icon.png"), 0xFF30E010u);
    EXPECT_EQ(display_texture_file_decodes(), before + 3);
    video_state_get_ptr()->use_rgba = false;
    EXPECT_EQ(load("icon.png"), 0xFF10E030u);
    EXPECT_EQ(display_texture_file_decodes(), before + 3);

    std::filesystem::remove(dir + "/icon.png");
    EXPECT_EQ(load("icon.png"), 0u) << "a file that is gone is not loaded from what was kept";
}

// The prefetch decodes a folder's files on several threads; each load that follows gets its own
// file's picture without a decode of its own. Missing names are skipped.
TEST_F(PictureFiles, PrefetchedFilesAreLoadedWithoutDecoding)
{
    std::vector<std::string> names;
    for (uint32_t i = 0; i < 40; i++)
    {
        names.push_back("p" + std::to_string(i) + ".png");
        write(names.back(), 0x010203u * (i + 1));
    }
    names.push_back("missing.png");
    std::vector<const char *> list;
    for (const std::string &n : names)
        list.push_back(n.c_str());
    list.push_back(nullptr);
    const unsigned before = display_texture_file_decodes();
    display_prefetch_texture_files(dir.c_str(), list.data(), list.size());
    const unsigned prefetched = display_texture_file_decodes();
    EXPECT_EQ(prefetched, before + 40);
    for (uint32_t i = 0; i < 40; i++)
        EXPECT_EQ(load(names[i]), 0xFF000000u | (0x010203u * (i + 1))) << names[i];
    EXPECT_EQ(display_texture_file_decodes(), prefetched);
    EXPECT_EQ(load("missing.png"), 0u);
}

// Only small pictures are kept: a large one is decoded at every load and adds nothing kept.
TEST_F(PictureFiles, LargePicturesAreNotKept)
{
    write("wallpaper.png", 0x808080, 600);
    const unsigned before = display_texture_file_decodes();
    const size_t kept = display_kept_picture_bytes();
    EXPECT_EQ(load("wallpaper.png"), 0xFF808080u);
    EXPECT_EQ(load("wallpaper.png"), 0xFF808080u);
    EXPECT_EQ(display_texture_file_decodes(), before + 2);
    EXPECT_EQ(display_kept_picture_bytes(), kept);
}
