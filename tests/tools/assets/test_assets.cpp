// The assets folder the build generates: every file the menus and widgets read is there, the
// pictures decode through our image loader as RGBA icons, the fonts are the faces they need,
// bitgui's 10 x 10 fonts read back through its own loader, the shader presets that ship are there
// and seed an empty data folder's "shaders/", and the generator is repeatable.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <formats/image.h>

#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#include <stb/stb_truetype.h>

#include "1_base/configuration/configuration.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "4_platform/gfx/drawing/menu_animation.h"
#include "4_platform/gfx/drawing/menu_display.h"
#include "4_platform/gfx/fonts/font_backend.h"
#include "4_platform/gfx/video/video_driver.h"
#include "4_platform/gfx/widgets/gfx_widgets.h"
#include "6_menu/drivers/bitgui/bitgui.h"
#include "6_menu/drivers/menu_icon_files.h"

namespace fs = std::filesystem;

namespace
{

// Root that the tests in this file put in front of the generated paths they read. It has no slash
// at its end, so each use adds one.
const std::string assets = QV_ASSETS_DIR;

// The files a table of the menu drivers names (6_menu/drivers/menu_icon_files.h).
template <typename Table>
std::vector<std::string> names_of(const Table &table)
{
    return std::vector<std::string>(table.begin(), table.end());
}

// The widgets' icons beyond vev's table, read from the vev monochrome theme.
const std::vector<std::string> widget_extra_icons = {"menu_hourglass.png", "menu_volume_med.png",
                                                     "menu_volume_max.png", "menu_volume_min.png",
                                                     "menu_volume_mute.png"};

// Owns the pixel buffer the image loader allocates, so an early return or a failed ASSERT still
// frees it. The zeroed image makes the free harmless when decoding failed. Don't copy a picture:
// both copies would free the same buffer.
struct picture
{
    texture_image img = {};
    ~picture()
    {
        std::free(img.pixels);
    }
};

// Decodes a PNG and checks it is a picture with alpha: some pixels see-through, some solid.
::testing::AssertionResult is_rgba_icon(const std::string &path, unsigned w, unsigned h)
{
    picture p;
    p.img.supports_rgba = true;
    // The order of the checks matters: decoding must succeed before the size is read, and the size
    // must match before the loop below walks w * h pixels, or it could run past the buffer.
    if (!image_texture_load(&p.img, path.c_str()))
        return ::testing::AssertionFailure() << path << " does not decode";
    if (p.img.width != w || p.img.height != h)
        return ::testing::AssertionFailure()
               << path << " is " << p.img.width << "x" << p.img.height;
    size_t clear = 0, solid = 0;
    for (size_t i = 0; i < (size_t)w * h; i++)
    {
        // Alpha is the top byte of a pixel. A half-transparent value such as 128 counts as neither
        // clear nor solid, so an icon needs at least one pixel at exactly 0 and one at exactly
        // 255.
        uint32_t a = p.img.pixels[i] >> 24;
        clear += a == 0;
        solid += a == 255;
    }
    if (!clear || !solid)
        return ::testing::AssertionFailure()
               << path << " has " << clear << " clear and " << solid << " solid pixels";
    return ::testing::AssertionSuccess();
}

// A file that can't be opened gives an empty vector and no error; face::load turns that into a
// failed load.
std::vector<uint8_t> read_bytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
}

// A font file together with its parsed tables. stb_truetype keeps a pointer into the bytes rather
// than a copy, so the vector must live, unchanged, as long as info is used, and a copied face
// would still point into the original's buffer.
struct face
{
    std::vector<uint8_t> bytes;
    stbtt_fontinfo info = {};
    bool load(const std::string &path)
    {
        bytes = read_bytes(path);
        // Asks for the first font, so a collection file with several faces works as well as a
        // plain one. The offset is -1 for data that is no font, and empty data never reaches the
        // library, which would read a header from it.
        int off = bytes.empty() ? -1 : stbtt_GetFontOffsetForIndex(bytes.data(), 0);
        return off >= 0 && stbtt_InitFont(&info, bytes.data(), off);
    }
};

} // namespace

TEST(Assets, EveryIconTheMenusReadIsThereAsAnRgbaPicture)
{
    const std::vector<std::string> vev_icons = names_of(vev_icon_files);
    const std::vector<std::string> zuviv_icons = names_of(zuviv_icon_files);
    // One folder with the names expected in it and the size they share. The test first gathers
    // these sets and then checks them in a single loop, so a new icon needs only an entry here.
    struct set
    {
        std::string dir;
        std::vector<std::string> names;
        unsigned w, h;
    };
    std::vector<set> sets;
    // Each theme folder must hold the full menu table, the extra widget icons and one system's
    // pair of icons; a theme that lacks a single file fails by its path.
    for (const char *theme : {"monochrome", "automatic", "flatui", "pixel", "dot-art"})
    {
        std::string png = assets + "/vev/" + theme + "/png";
        sets.push_back({png, vev_icons, 128, 128});
        sets.push_back({png, widget_extra_icons, 128, 128});
        sets.push_back(
            {png, {"Nintendo - Nintendo 64.png", "Nintendo - Nintendo 64-content.png"}, 128, 128});
    }
    // zuviv reads its icons from the vev theme and keeps its own copies beside its textures.
    sets.push_back({assets + "/vev/monochrome/png", zuviv_icons, 128, 128});
    sets.push_back({assets + "/zuviv/png", zuviv_icons, 128, 128});
    sets.push_back({assets + "/zuviv/png", {"quorvane.png"}, 128, 128});
    sets.push_back({assets + "/zuviv/png", {"cursor_border.png"}, 80, 80});
    sets.push_back({assets + "/zuviv/png/sidebar", names_of(zuviv_tab_files), 128, 128});
    for (const char *theme : {"light", "dark", "nord", "gruvbox_dark", "boysenberry",
                              "hacking_the_kernel", "twilight_zone", "dracula"})
    {
        sets.push_back({assets + "/zuviv/png/" + theme, {"switch.png", "check.png"}, 128, 128});
        sets.push_back(
            {assets + "/zuviv/png/" + theme, {"cursor_noborder.png", "cursor_static.png"}, 80, 80});
    }
    sets.push_back({assets + "/ziva", names_of(ziva_icon_files), 128, 128});
    sets.push_back({assets + "/menu_widgets",
                    {"msg_queue_icon.png", "msg_queue_icon_outline.png", "msg_queue_icon_rect.png"},
                    128,
                    128});

    // EXPECT rather than ASSERT lets one run report every missing or wrong icon.
    for (const set &s : sets)
        for (const std::string &n : s.names)
            EXPECT_TRUE(is_rgba_icon(s.dir + "/" + n, s.w, s.h));

    // The wallpaper is a solid picture.
    picture bg;
    // This must be an ASSERT, as the lines after it read the pixels. Only the first pixel's alpha
    // stands for the whole wallpaper.
    ASSERT_TRUE(image_texture_load(&bg.img, (assets + "/vev/monochrome/png/bg.png").c_str()));
    EXPECT_GE(bg.img.width, 320u);
    EXPECT_EQ(bg.img.pixels[0] >> 24, 255u);

    // The on-screen keyboard's white labels are drawn over the selected key's picture: its face
    // lets the dark dim through, inside a solid edge.
    picture hover;
    hover.img.supports_rgba = true;
    ASSERT_TRUE(
        image_texture_load(&hover.img, (assets + "/vev/monochrome/png/key-hover.png").c_str()));
    // Row times width plus column: in a 128 x 128 picture the centre is 64 * 128 + 64 = 8256. The
    // alpha there has to lie from 1 to 127, present but less than half solid.
    const uint32_t centre =
        hover.img.pixels[(size_t)(hover.img.height / 2) * hover.img.width + hover.img.width / 2];
    EXPECT_GT(centre >> 24, 0u);
    EXPECT_LT(centre >> 24, 128u);
}

TEST(Assets, FontsAreTheFacesTheMenusNeed)
{
    const std::string sans = QV_FONT_SANS;
    if (sans.empty())
        GTEST_SKIP() << "fonts-dejavu-core is not installed";
    std::vector<uint8_t> dejavu = read_bytes(sans);
    // These five are expected to be byte-for-byte copies of the installed sans font, so comparing
    // the files is enough and no glyph has to be looked up.
    for (const char *f : {"vev/monochrome/font.ttf", "vev/automatic/font.ttf", "zuviv/regular.ttf",
                          "pkg/fallback-font.ttf", "ziva/font.ttf"})
        EXPECT_TRUE(read_bytes(assets + "/" + f) == dejavu) << f;

    face bold;
    ASSERT_TRUE(bold.load(assets + "/zuviv/bold.ttf"));
    // Loading alone would also succeed if the regular face had been copied under the bold name.
    EXPECT_NE(read_bytes(assets + "/zuviv/bold.ttf"), dejavu);

    // The screensaver's snow, star and vortex glyphs.
    face osd;
    ASSERT_TRUE(osd.load(assets + "/pkg/osd-font.ttf"));
    // Glyph index 0 is the font's "missing glyph", so anything else means that the character is
    // covered.
    for (uint32_t c : {0x2744u, 0x2745u, 0x2746u, 0x2605u, 0x2726u, 0x2734u, 0x2736u, 0x2737u,
                       0x2738u, 0x2739u, 0x25CFu, 0x274Bu, 0x273Du, 0x273Bu, 0x25C9u, 0x25C6u})
        EXPECT_NE(stbtt_FindGlyphIndex(&osd.info, (int)c), 0) << std::hex << c;

    // The fallback fonts cover their scripts: Arabic, Chinese and Korean.
    face fallback;
    ASSERT_TRUE(fallback.load(assets + "/pkg/fallback-font.ttf"));
    EXPECT_NE(stbtt_FindGlyphIndex(&fallback.info, 0x0628), 0);
    struct
    {
        const char *file, *source;
        uint32_t code;
    } const scripts[] = {{"pkg/chinese-fallback-font.ttf", QV_FONT_CJK, 0x4E2D},
                         {"pkg/korean-fallback-font.ttf", QV_FONT_KOREAN, 0xD55C}};
    for (const auto &s : scripts)
    {
        // With no source font at build time the generator has nothing to copy, and the test then
        // requires the file to be absent rather than skipping the script unnoticed.
        if (!*s.source)
        {
            EXPECT_FALSE(fs::exists(assets + "/" + s.file)) << s.file;
            continue;
        }
        face f;
        ASSERT_TRUE(f.load(assets + "/" + s.file)) << s.file;
        EXPECT_NE(stbtt_FindGlyphIndex(&f.info, (int)s.code), 0) << s.file;
    }
}

// The generator's rule for one 10 x 10 cell: the glyph at a pixel height of 10, baseline at the
// rounded ascent, centred across, set from a coverage of 80 of 255.
std::vector<bool> cell10(const face &f, uint32_t code)
{
    // The cell is stored row by row, so pixel (x, y) is at y * 10 + x, the same layout the
    // loader's table is compared in below.
    std::vector<bool> cell(100, false);
    float scale = stbtt_ScaleForPixelHeight(&f.info, 10.0f);
    int ascent, descent, gap, x0, y0, x1, y1, gw, gh, xo, yo;
    stbtt_GetFontVMetrics(&f.info, &ascent, &descent, &gap);
    stbtt_GetCodepointBitmapBox(&f.info, (int)code, scale, scale, &x0, &y0, &x1, &y1);
    unsigned char *g =
        stbtt_GetCodepointBitmap(&f.info, scale, scale, (int)code, &gw, &gh, &xo, &yo);
    // A glyph 6 pixels wide starts at column (10 - 6) / 2 = 2. The offset yo is negative above the
    // baseline: with a baseline of 8 and yo of -7, the top row lands in row 1.
    int baseline = (int)std::lround(ascent * scale), left = (10 - gw) / 2;
    for (int y = 0; y < gh; y++)
        for (int x = 0; x < gw; x++)
        {
            int px = left + x, py = baseline + yo + y;
            // Parts of a glyph that fall outside the cell are cut off, not wrapped into the next
            // row. A 12 pixel wide glyph starts at column -1 and loses one column on each side.
            if (px >= 0 && py >= 0 && px < 10 && py < 10 && g[y * gw + x] >= 80)
                cell[py * 10 + px] = true;
        }
    stbtt_FreeBitmap(g, nullptr);
    return cell;
}

TEST(Assets, BitmapFontsReadBackThroughTheBitguiLoader)
{
    const std::string dir = assets + "/bitgui/font";
    face sans;
    if (!sans.load(QV_FONT_SANS))
        GTEST_SKIP() << "fonts-dejavu-core is not installed";

    // Each row pairs a language number of the loader with a character and the font its glyph is
    // drawn from. Rows whose font isn't installed are passed over.
    struct
    {
        unsigned language;
        uint32_t code;
        const char *source;
    } const rows[] = {{0, 'A', QV_FONT_SANS},    {0, 'g', QV_FONT_SANS},
                      {9, 0x0416, QV_FONT_SANS}, {1, 0x3042, QV_FONT_CJK},
                      {11, 0x4E2D, QV_FONT_CJK}, {10, 0xD55C, QV_FONT_KOREAN}};
    for (const auto &r : rows)
    {
        SCOPED_TRACE(r.language);
        if (!*r.source)
            continue;
        face f;
        ASSERT_TRUE(f.load(r.source));
        bitmap_font *font = bitmap_font_lut_load_10x10_from(dir.c_str(), r.language);
        ASSERT_NE(font, nullptr);
        // Both range checks come before the lookup, since the table is indexed from glyph_min and
        // a character outside the range would read beyond it.
        ASSERT_GE(r.code, font->glyph_min);
        ASSERT_LE(r.code, font->glyph_max);
        std::vector<bool> want = cell10(f, r.code);
        const bool *got = font->lut[r.code - font->glyph_min];
        size_t ink = 0;
        for (unsigned i = 0; i < 100; i++)
        {
            // The index splits back into column and row for the message: 37 is column 7, row 3.
            EXPECT_EQ(got[i], want[i]) << "pixel " << i % 10 << "," << i / 10;
            ink += got[i];
        }
        // Two blank cells would match each other, so the glyph must also have at least 7 pixels
        // set.
        EXPECT_GT(ink, 6u);
        // A space has no ink.
        if (r.language == 0)
        {
            for (unsigned i = 0; i < 100; i++)
                EXPECT_FALSE(font->lut[' '][i]);
        }
        bitmap_font_lut_free(font);
    }
}

TEST(Assets, BitguiPresetsAreUsable)
{
    // The built-in theme is the yardstick: a preset whose two compared colours equal it can't be
    // told from one that left the defaults in place.
    const bitgui_theme_t *fallback = bitgui_builtin_theme(4, false);
    ASSERT_NE(fallback, nullptr);
    size_t count = 0;
    for (const auto &e : fs::directory_iterator(assets + "/bitgui/themes"))
    {
        std::string text;
        for (uint8_t b : read_bytes(e.path()))
            text += (char)b;
        bitgui_theme_t t = {};
        char wallpaper[4096] = "";
        EXPECT_TRUE(bitgui_theme_preset_parse(text.c_str(), e.path().parent_path().c_str(), 0, &t,
                                              wallpaper, sizeof(wallpaper)))
            << e.path();
        EXPECT_NE(t.normal, fallback->normal) << e.path();
        EXPECT_NE(t.bg_dark, fallback->bg_dark) << e.path();
        count++;
    }
    // Without this an empty folder would pass, as the loop would check nothing.
    EXPECT_GE(count, 1u);
}

namespace
{

unsigned textures_loaded;
uintptr_t fake_load_texture(void *, void *, bool, unsigned)
{
    // Counting up before returning makes the first handle 1. The test reads a zero handle as "icon
    // not loaded", so a fake load must not return 0.
    return ++textures_loaded;
}
void fake_unload_texture(void *, bool, uintptr_t) {}
video_poke_interface_t make_poke()
{
    video_poke_interface_t p{};
    p.load_texture = fake_load_texture;
    p.unload_texture = fake_unload_texture;
    return p;
}
// Has static storage because the video state holds a pointer to it while the widgets load and
// unload. Members that make_poke doesn't set are null.
video_poke_interface_t poke = make_poke();

} // namespace

TEST(Assets, WidgetsLoadTheirIconsFromTheFolder)
{
    video_state_get_ptr()->poke = &poke;
    widgets_state_t *w = widgets_state_get();
    settings_t *s = host_settings();
    // The second folder doesn't exist: the widgets must still initialise there, with every icon
    // handle at zero and has_box_icons false.
    for (const std::string &dir : {assets, std::string("/nonexistent")})
    {
        SCOPED_TRACE(dir);
        display_state_t display = {};
        anim_free();
        ASSERT_TRUE(widgets_init(w, &display, anim_get_ptr(), s, (uintptr_t)&display, false, 1280,
                                 720, false, dir.c_str(), ""));
        bool present = dir == assets;
        for (unsigned i = 0; i < WIDGET_ICON_COUNT; i++)
            EXPECT_EQ(w->icons[i] != 0, present) << "icon " << i;
        EXPECT_EQ(w->has_box_icons, present);
        // The context goes before the widgets' own state, and both go while display, whose address
        // was given to widgets_init, is still in scope.
        widgets_context_destroy(w);
        widgets_deinit(w);
    }
    anim_free();
    // The video state is shared by the whole process, so the fake is taken out again for the tests
    // that follow.
    video_state_get_ptr()->poke = nullptr;
}

// The shipped presets are in assets/shaders as written in the source tree. `make run`'s seeding
// copies them into the data folder's "shaders/" (where the shader browsers open) when that holds
// no file, and leaves a folder with the user's files as it is; they are not copied into "assets/".
TEST(Assets, ShaderPresetsShipAndSeedAnEmptyShaderFolder)
{
    const fs::path source = fs::path(QV_SOURCE_DIR) / "tools" / "quorvane-assets" / "shaders";
    size_t presets = 0;
    for (const auto &e : fs::directory_iterator(source))
    {
        const fs::path built = fs::path(assets) / "shaders" / e.path().filename();
        EXPECT_TRUE(read_bytes(e.path()) == read_bytes(built)) << built;
        // The comparison adds 1 for a preset and 0 for other files, which are compared too but not
        // counted.
        presets += e.path().extension() == ".glslp";
    }
    EXPECT_GE(presets, 3u);

    const std::string data = std::string(std::getenv("QV_TEST_HOME")) + "/seed_data";
    // A folder left by an earlier run would count as holding files and stop the seeding, so the
    // test starts from none.
    fs::remove_all(data);
    // XDG_DATA_HOME is set for this one command only, which keeps the script away from the real
    // data folder. The single quotes let paths contain spaces.
    const std::string seed = "XDG_DATA_HOME='" + data + "' bash '" + QV_SOURCE_DIR +
                             "/scripts/seed-assets' '" + assets + "' > /dev/null";
    ASSERT_EQ(std::system(seed.c_str()), 0);
    const fs::path shaders = fs::path(data) / "quorvane" / "shaders";
    for (const auto &e : fs::directory_iterator(source))
        EXPECT_TRUE(read_bytes(e.path()) == read_bytes(shaders / e.path().filename()))
            << e.path().filename();
    EXPECT_TRUE(fs::exists(fs::path(data) / "quorvane" / "assets" / "zuviv"));
    EXPECT_FALSE(fs::exists(fs::path(data) / "quorvane" / "assets" / "shaders"));
    EXPECT_FALSE(fs::exists(fs::path(data) / "quorvane" / "assets" / ".complete"));

    // A shader folder that holds a file of the user's is left as it is.
    fs::remove_all(shaders);
    // The file sits one level down, so the script has to look into subfolders to see that the
    // folder isn't empty.
    fs::create_directories(shaders / "mine");
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // script runs.
    std::ofstream(shaders / "mine" / "own.glslp") << "shaders = \"0\"\n";
    ASSERT_EQ(std::system(seed.c_str()), 0);
    size_t files = 0;
    for (const auto &e : fs::recursive_directory_iterator(shaders))
        files += e.is_regular_file();
    // Exactly one file means that the user's own is still there and no preset was added beside it.
    EXPECT_EQ(files, 1u);
    fs::remove_all(data);
}

TEST(Assets, TheGeneratorIsRepeatable)
{
    std::string again = std::string(std::getenv("QV_TEST_HOME")) + "/assets_again";
    fs::remove_all(again);
    // Leak detection is off for the child, since a leak report would change its exit status and
    // fail the check below. The extra arguments stand outside the quotes so that the shell splits
    // them into words.
    std::string cmd = std::string("ASAN_OPTIONS=detect_leaks=0 '") + QV_ASSETS_TOOL + "' --out '" +
                      again + "' " + QV_ASSETS_ARGS + " > /dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    size_t files = 0;
    for (const auto &e : fs::recursive_directory_iterator(assets))
    {
        if (!e.is_regular_file())
            continue;
        std::string rel = fs::relative(e.path(), assets).string();
        EXPECT_TRUE(read_bytes(e.path()) == read_bytes(again + "/" + rel)) << rel;
        files++;
    }
    size_t again_files = 0;
    for (const auto &e : fs::recursive_directory_iterator(again))
        again_files += e.is_regular_file();
    // The loop goes through the first folder only; equal counts also rule out files that exist
    // just in the second.
    EXPECT_EQ(files, again_files);
    fs::remove_all(again);
}
