// The gl display record drawing in a headless GL context: a quad lands where its top-left
// coordinates say, a scissor rectangle clips what is drawn and a nine-slice box shows the
// texture's corners, edges and centre in their places; opaque and translucent quads blend to
// the same colours whichever way the driver draws them, and text at its own size shows its glyphs
// as the atlas holds them.
#include <gtest/gtest.h>

#include "../../6_menu/drivers/window_shot.h"
#include "support/inprocess_host.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <formats/image.h>

#include "1_base/services/frontend_state.h"
#include "4_platform/gfx/backends/gl_common.h"
#include "4_platform/gfx/drawing/gfx_display.h"
#include "4_platform/gfx/drawing/menu_display.h"
#include "4_platform/gfx/fonts/font_backend.h"
#include "4_platform/gfx/fonts/font_driver.h"
#include "4_platform/gfx/video/video_driver.h"
#include "5_host/runloop/runloop.h"

namespace
{

const unsigned W = 192, H = 128;

class GlDisplay : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char *h = std::getenv("QV_TEST_HOME");
        dir = std::string(h ? h : "/tmp") + "/gldisp_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
        ASSERT_EQ(std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()), 0);
        std::ofstream(dir + "/game.bin") << std::string(64, 'x');
        std::ofstream(dir + "/test.cfg")
            << "config_save_on_exit = \"false\"\nvrr_runloop_enable = \"false\"\n"
               "video_scale = \"2.000000\"\nvideo_smooth = \"false\"\n"
               "video_font_enable = \"false\"\nvideo_driver = \"gl\"\nmenu_driver = \"bitgui\"\n";
        args = {"quorvane_app", "-L", TESTCORE_PATH, "-c", dir + "/test.cfg",
                "-s",           dir,  "-S",          dir,  dir + "/game.bin"};
        ASSERT_EQ(inproc::start_frontend(args, argv), 0);
        started = true;
        frontend_state_get_ptr()->frame_limit_min_time = 0;
        ASSERT_NE(frontend_iterate(), -1);
        display = display_state_get();
        ASSERT_TRUE(display_driver_find(display));
        ASSERT_STREQ(display->driver->ident, "gl");
        ASSERT_EQ(display_white_texture(), 0u);
        display_white_texture_init();
        ASSERT_NE(display_white_texture(), 0u);
        userdata = video_state_get_ptr()->video_data;
        glViewport(0, 0, W, H);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }

    void TearDown() override
    {
        // The white texture belongs to this context: it goes before the context does.
        display_white_texture_free();
        if (started)
            frontend_exit();
    }

    // The pixel at (x, y) counted from the top-left, as 0xRRGGBB.
    uint32_t pixel(unsigned x, unsigned y)
    {
        uint8_t px[4] = {};
        glReadPixels((GLint)x, (GLint)(H - 1 - y), 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
        return (uint32_t)px[0] << 16 | (uint32_t)px[1] << 8 | px[2];
    }

    std::string dir;
    std::vector<std::string> args;
    std::vector<char *> argv;
    bool started = false;
    display_state_t *display = nullptr;
    void *userdata = nullptr;
};

const float red[16] = {1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1};
const float white[16] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};

} // namespace

TEST_F(GlDisplay, QuadLandsAtItsTopLeftRectangle)
{
    display_draw_quad(display, userdata, W, H, 10, 20, 30, 40, W, H, red);
    glFinish();
    EXPECT_EQ(pixel(10, 20), 0xFF0000u);
    EXPECT_EQ(pixel(39, 59), 0xFF0000u);
    EXPECT_EQ(pixel(9, 20), 0u);
    EXPECT_EQ(pixel(40, 59), 0u);
    EXPECT_EQ(pixel(10, 19), 0u);
    EXPECT_EQ(pixel(10, 60), 0u);
}

TEST_F(GlDisplay, ScissorClipsToTheClippedRectangle)
{
    // Starting left of the screen: clipped to x 0, 40 wide.
    display_scissor_begin(display, userdata, W, H, -10, 8, 50, 30);
    display_draw_quad(display, userdata, W, H, 0, 0, W, H, W, H, white);
    display->driver->scissor_end(userdata, W, H);
    glFinish();
    EXPECT_EQ(pixel(0, 8), 0xFFFFFFu);
    EXPECT_EQ(pixel(39, 37), 0xFFFFFFu);
    EXPECT_EQ(pixel(40, 20), 0u);
    EXPECT_EQ(pixel(20, 7), 0u);
    EXPECT_EQ(pixel(20, 38), 0u);
}

TEST_F(GlDisplay, NineSliceShowsCornersEdgesAndCentre)
{
    // A 3 x 3 texture: red corners, green edges, a blue centre; 1-pixel borders scaled to 10.
    const uint32_t R = 0xFFFF0000u, G = 0xFF00FF00u, B = 0xFF0000FFu;
    uint32_t pixels[9] = {R, G, R, G, B, G, R, G, R};
    texture_image img = {pixels, 3, 3, false};
    uintptr_t tex = 0;
    ASSERT_TRUE(video_driver_texture_load(&img, 1, &tex));
    // 30 x 30 at (50, 60): the top row lies above the line y, so the box spans y 50..80.
    display_draw_texture_slice(display, userdata, W, H, 50, 60, 3, 3, 30, 30, W, H, nullptr, 1,
                               10.0f, tex);
    glFinish();
    EXPECT_EQ(pixel(55, 55), 0xFF0000u); // top-left corner
    EXPECT_EQ(pixel(65, 55), 0x00FF00u); // top edge
    EXPECT_EQ(pixel(75, 55), 0xFF0000u); // top-right corner
    EXPECT_EQ(pixel(55, 65), 0x00FF00u); // left edge
    EXPECT_EQ(pixel(65, 65), 0x0000FFu); // centre
    EXPECT_EQ(pixel(75, 75), 0xFF0000u); // bottom-right corner
    EXPECT_EQ(pixel(65, 49), 0u);
    EXPECT_EQ(pixel(65, 80), 0u);
    video_driver_texture_unload(&tex);
}

TEST_F(GlDisplay, OpaqueQuadsCoverAndTranslucentOnesStillBlend)
{
    const float green[16] = {0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1};
    const float half_white[16] = {1, 1, 1, 0.5f, 1, 1, 1, 0.5f, 1, 1, 1, 0.5f, 1, 1, 1, 0.5f};
    display_draw_quad(display, userdata, W, H, 0, 0, 40, 40, W, H, green);
    display_draw_quad(display, userdata, W, H, 0, 0, 20, 40, W, H, red);
    display_draw_quad(display, userdata, W, H, 0, 20, 40, 20, W, H, half_white);

    // Blending stays on for the draws after an opaque quad.
    display->driver->blend_begin(userdata);
    display_coords coords = {nullptr, red, nullptr, nullptr, 4};
    display_draw_record draw = {};
    draw.coords = &coords;
    draw.texture = display_white_texture();
    draw.vertex_count = 4;
    draw.prim_type = GFX_DISPLAY_PRIM_TRIANGLESTRIP;
    draw.x = 100;
    draw.y = (float)H - 10;
    draw.width = draw.height = 10;
    display->driver->draw(&draw, userdata, W, H);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    display->driver->blend_end(userdata);

    // An opaque colour over a texture with clear texels: the clear texels leave what is under.
    uint32_t pixels[4] = {0xFFFFFFFFu, 0x00FFFFFFu, 0x00FFFFFFu, 0xFFFFFFFFu};
    texture_image img = {pixels, 2, 2, false};
    uintptr_t tex = 0;
    ASSERT_TRUE(video_driver_texture_load(&img, 0, &tex));
    display_draw_quad(display, userdata, W, H, 60, 0, 40, 40, W, H, green);
    display->driver->blend_begin(userdata);
    coords.color = white;
    draw.texture = tex;
    draw.x = 60;
    draw.y = (float)H - 40;
    draw.width = draw.height = 40;
    display->driver->draw(&draw, userdata, W, H);
    display->driver->blend_end(userdata);
    glFinish();

    EXPECT_EQ(pixel(5, 5), 0xFF0000u);
    EXPECT_EQ(pixel(30, 5), 0x00FF00u);
    const uint32_t mixed = pixel(30, 30); // half white over green
    EXPECT_NEAR((int)(mixed >> 16), 0x80, 2);
    EXPECT_EQ(mixed >> 8 & 0xFF, 0xFFu);
    EXPECT_NEAR((int)(pixel(5, 30) >> 8 & 0xFF), 0x80, 2); // half white over red
    EXPECT_EQ(pixel(105, 5), 0xFF0000u);
    EXPECT_EQ(pixel(65, 5), 0xFFFFFFu);
    EXPECT_EQ(pixel(95, 5), 0x00FF00u);
    video_driver_texture_unload(&tex);
}

// A glyph's quad spans the ink of its atlas cell (with a texel to spare), not the whole cell, and a
// glyph without ink (a space) gets none, while the pen still moves past it.
TEST_F(GlDisplay, TextQuadsCoverOnlyTheInkOfTheirCells)
{
    const char *path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    font_handle_t *font = display_font_init(display, path, 20.0f, false);
    ASSERT_NE(font, nullptr);
    const font_backend_t *backend = nullptr;
    void *handle = nullptr;
    ASSERT_TRUE(font_backend_create_default(&backend, &handle, path, 20.0f));
    const font_atlas *atlas = backend->get_atlas(handle);
    unsigned tex_w = 1, tex_h = 1;
    while (tex_w < atlas->width)
        tex_w <<= 1;
    while (tex_h < atlas->height)
        tex_h <<= 1;

    font_params params = {};
    params.color = 0xFFFFFFFFu;
    params.x = 0.1f;
    params.y = 0.5f;
    params.scale = 1.0f;
    params.full_screen = true;
    display_coord_array block = {};
    font->renderer->bind_block(font->renderer_data, &block);
    font->renderer->render_msg(userdata, font->renderer_data, "Ti i", &params);
    font->renderer->bind_block(font->renderer_data, nullptr);
    ASSERT_EQ(block.coords.vertices, 3u * 6u);

    const char glyphs[] = {'T', 'i', 'i'};
    float last_left = -1.0f;
    for (unsigned q = 0; q < 3; q++)
    {
        SCOPED_TRACE(q);
        const font_glyph *g = backend->get_glyph(handle, (uint32_t)glyphs[q]);
        ASSERT_NE(g, nullptr);
        float u0 = 1e9f, u1 = -1e9f, v0 = 1e9f, v1 = -1e9f, left = 1e9f;
        for (unsigned k = 0; k < 6; k++)
        {
            const float *t = &block.coords.tex_coord[(q * 6 + k) * 2];
            u0 = std::min(u0, t[0] * (float)tex_w);
            u1 = std::max(u1, t[0] * (float)tex_w);
            v0 = std::min(v0, t[1] * (float)tex_h);
            v1 = std::max(v1, t[1] * (float)tex_h);
            left = std::min(left, block.coords.vertex[(q * 6 + k) * 2] * (float)W);
        }
        // Inside the cell, and smaller than it.
        EXPECT_GE(u0, (float)g->atlas_offset_x - 0.01f);
        EXPECT_GE(v0, (float)g->atlas_offset_y - 0.01f);
        EXPECT_LE(u1, (float)(g->atlas_offset_x + g->width) + 0.01f);
        EXPECT_LE(v1, (float)(g->atlas_offset_y + g->height) + 0.01f);
        EXPECT_LT((u1 - u0) * (v1 - v0), (float)(g->width * g->height) * 0.75f);
        // Every ink texel of the cell inside, with a texel to spare inside the cell.
        for (int y = 0; y < g->height; y++)
            for (int x = 0; x < g->width; x++)
            {
                if (!atlas->buffer[(size_t)(g->atlas_offset_y + y) * atlas->width +
                                   (size_t)(g->atlas_offset_x + x)])
                    continue;
                const float tx = (float)(g->atlas_offset_x + x),
                            ty = (float)(g->atlas_offset_y + y);
                EXPECT_LE(u0, std::max(tx - 1.0f, (float)g->atlas_offset_x) + 0.01f)
                    << x << "," << y;
                EXPECT_GE(u1, std::min(tx + 2.0f, (float)(g->atlas_offset_x + g->width)) - 0.01f)
                    << x << "," << y;
                EXPECT_LE(v0, std::max(ty - 1.0f, (float)g->atlas_offset_y) + 0.01f)
                    << x << "," << y;
                EXPECT_GE(v1, std::min(ty + 2.0f, (float)(g->atlas_offset_y + g->height)) - 0.01f)
                    << x << "," << y;
            }
        EXPECT_GT(left, last_left);
        last_left = left;
    }
    // The second "i" sits a space's advance further on than the first "i" from the "T".
    const font_glyph *space = backend->get_glyph(handle, ' ');
    const font_glyph *i_glyph = backend->get_glyph(handle, 'i');
    ASSERT_NE(space, nullptr);
    ASSERT_NE(i_glyph, nullptr);
    auto quad_left = [&](unsigned q)
    {
        float l = 1e9f;
        for (unsigned k = 0; k < 6; k++)
            l = std::min(l, block.coords.vertex[(q * 6 + k) * 2] * (float)W);
        return l;
    };
    EXPECT_NEAR(quad_left(2) - quad_left(1), (float)(i_glyph->advance_x + space->advance_x), 0.01f);

    display_coord_array_free(&block);
    backend->free(handle);
    font_driver_free(font);
}

// A glyph drawn into a cell whose ink box was read for another glyph (evicted by a text that was
// only measured, between the drawing of a block and its flush) is drawn whole.
TEST_F(GlDisplay, TextQuadFollowsTheGlyphThatTookOverACell)
{
    const char *path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    font_handle_t *font = display_font_init(display, path, 20.0f, false);
    font_handle_t *fresh = display_font_init(display, path, 20.0f, false);
    ASSERT_NE(font, nullptr);
    ASSERT_NE(fresh, nullptr);
    font_params params = {};
    params.color = 0xFFFFFFFFu;
    params.x = 0.2f;
    params.y = 0.4f;
    params.scale = 1.0f;
    params.full_screen = true;

    // The period's small box is read for its cell.
    const font_glyph *period = font->renderer->get_glyph(font->renderer_data, '.');
    ASSERT_NE(period, nullptr);
    const int cell_x = period->atlas_offset_x, cell_y = period->atlas_offset_y;
    display_coord_array block = {};
    font->renderer->bind_block(font->renderer_data, &block);
    font->renderer->render_msg(userdata, font->renderer_data, ".", &params);
    // Measuring 300 new letters takes every cell; the flush uploads the atlas.
    std::string letters;
    for (uint32_t c = 0x100; c < 0x100 + 300; c++)
    {
        char utf8[4] = {(char)(0xC0 | (c >> 6)), (char)(0x80 | (c & 0x3F)), 0, 0};
        letters += utf8;
    }
    font->renderer->get_message_width(font->renderer_data, letters.c_str(), letters.size(), 1.0f);
    font->renderer->flush(W, H, font->renderer_data);
    font->renderer->bind_block(font->renderer_data, nullptr);

    // The letter in the period's old cell (the last 256 measured are all in the atlas).
    std::string taker;
    for (uint32_t c = 0x100 + 300 - 256; c < 0x100 + 300 && taker.empty(); c++)
    {
        const font_glyph *g = font->renderer->get_glyph(font->renderer_data, c);
        if (g && g->atlas_offset_x == cell_x && g->atlas_offset_y == cell_y)
            taker = {(char)(0xC0 | (c >> 6)), (char)(0x80 | (c & 0x3F))};
    }
    ASSERT_FALSE(taker.empty());

    auto draw = [&](font_handle_t *f)
    {
        glClear(GL_COLOR_BUFFER_BIT);
        display_coord_array b = {};
        f->renderer->bind_block(f->renderer_data, &b);
        f->renderer->render_msg(userdata, f->renderer_data, taker.c_str(), &params);
        f->renderer->flush(W, H, f->renderer_data);
        f->renderer->bind_block(f->renderer_data, nullptr);
        display_coord_array_free(&b);
        std::vector<uint8_t> px(W * H * 4);
        glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        return px;
    };
    const std::vector<uint8_t> ours = draw(font), reference = draw(fresh);
    size_t ink = 0;
    for (size_t i = 0; i < reference.size(); i += 4)
        ink += reference[i] > 0;
    ASSERT_GT(ink, 10u);
    EXPECT_EQ(ours, reference);

    display_coord_array_free(&block);
    font_driver_free(fresh);
    font_driver_free(font);
}

// Text drawn at its own size lands on whole pixels: the screen holds each glyph's coverage from the
// atlas unchanged, drawn alone or gathered in a block and drawn at the flush, also when another
// viewport was in force while the block was gathered.
TEST_F(GlDisplay, UnscaledTextShowsTheAtlasGlyphExactly)
{
    const char *path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    font_handle_t *font = display_font_init(display, path, 20.0f, false);
    ASSERT_NE(font, nullptr);
    const font_backend_t *backend = nullptr;
    void *handle = nullptr;
    ASSERT_TRUE(font_backend_create_default(&backend, &handle, path, 20.0f));
    const font_glyph *g = backend->get_glyph(handle, 'R');
    ASSERT_NE(g, nullptr);
    const font_atlas *atlas = backend->get_atlas(handle);

    // Reads the 128 x 128 square at the bottom-left of the frame buffer (GL rows, bottom first).
    auto grab = [](std::vector<uint8_t> &out)
    {
        out.assign(128 * 128 * 4, 0);
        glReadPixels(0, 0, 128, 128, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    };
    // Whether the glyph's coverage sits somewhere in the square as the red channel, exactly.
    auto holds_glyph = [&](const std::vector<uint8_t> &px)
    {
        for (int oy = 0; oy + g->height <= 128; oy++)
            for (int ox = 0; ox + g->width <= 128; ox++)
            {
                bool same = true;
                for (int y = 0; y < g->height && same; y++)
                    for (int x = 0; x < g->width && same; x++)
                    {
                        uint8_t want =
                            atlas->buffer[(size_t)(g->atlas_offset_y + y) * atlas->width +
                                          (size_t)(g->atlas_offset_x + x)];
                        // The atlas runs top-down, the frame buffer bottom-up.
                        same =
                            px[((size_t)(oy + g->height - 1 - y) * 128 + (size_t)(ox + x)) * 4] ==
                            want;
                    }
                if (same)
                    return true;
            }
        return false;
    };

    font_params params = {};
    params.color = 0xFFFFFFFFu;
    params.x = 0.03f;
    params.y = 0.3f;
    params.scale = 1.0f;
    params.full_screen = true;
    std::vector<uint8_t> alone, block_px, scaled;
    font->renderer->render_msg(userdata, font->renderer_data, "R", &params);
    glFinish();
    grab(alone);
    EXPECT_TRUE(holds_glyph(alone));

    // The glyph gathered in a block, drawn at the flush, and read back.
    display_coord_array block = {};
    auto draw_in_block = [&]()
    {
        block.coords.vertices = 0;
        font->renderer->bind_block(font->renderer_data, &block);
        font->renderer->render_msg(userdata, font->renderer_data, "R", &params);
        font->renderer->flush(W, H, font->renderer_data);
        font->renderer->bind_block(font->renderer_data, nullptr);
        glFinish();
        grab(block_px);
    };
    glClear(GL_COLOR_BUFFER_BIT);
    draw_in_block();
    EXPECT_EQ(block_px, alone);

    // A block is drawn over the whole window at its flush, whatever viewport was in force while it
    // was gathered: here a picture half as wide as the window, as after the window grew wider than
    // the picture's shape. The glyph keeps its shape and place.
    glClear(GL_COLOR_BUFFER_BIT);
    gl_driver_state *gl = (gl_driver_state *)userdata;
    ASSERT_GT(gl->video_width, 64u);
    gl_set_viewport(gl, gl->video_width / 2, gl->video_height, true, false);
    draw_in_block();
    EXPECT_EQ(block_px, alone);

    // At one and a half times its size the glyph is filtered, not a copy of atlas texels.
    glClear(GL_COLOR_BUFFER_BIT);
    params.scale = 1.5f;
    font->renderer->render_msg(userdata, font->renderer_data, "R", &params);
    glFinish();
    grab(scaled);
    std::vector<bool> in_glyph(256, false);
    for (int y = 0; y < g->height; y++)
        for (int x = 0; x < g->width; x++)
            in_glyph[atlas->buffer[(size_t)(g->atlas_offset_y + y) * atlas->width +
                                   (size_t)(g->atlas_offset_x + x)]] = true;
    size_t new_levels = 0;
    for (size_t i = 0; i < scaled.size(); i += 4)
        new_levels += !in_glyph[scaled[i]];
    EXPECT_GT(new_levels, 0u);

    display_coord_array_free(&block);
    backend->free(handle);
    font_driver_free(font);
}

// The menu's frame (bitgui hands one over) fills the picture's viewport even when a display draw
// (a widget's icon, say) left the GL viewport at its own small rectangle in the frame before.
TEST_F(GlDisplay, MenuFrameFillsThePictureAfterASmallDraw)
{
    const std::vector<uint32_t> green(16 * 16, 0xFF00FF00u);
    video_driver_set_texture_frame(green.data(), true, 16, 16, 1.0f);
    video_driver_set_texture_enable(true, false);
    for (int frame = 0; frame < 2; frame++)
    {
        display_draw_quad(display, userdata, W, H, 10, 20, 8, 8, W, H, red);
        frontend_state_get_ptr()->frame_limit_min_time = 0;
        ASSERT_NE(frontend_iterate(), -1);
    }
    unsigned w = 0, h = 0;
    const std::vector<uint8_t> rgb = window_rgb(w, h);
    video_driver_set_texture_enable(false, false);
    ASSERT_GT(w, 32u);
    ASSERT_GT(h, 32u);
    size_t green_pixels = 0;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3)
        green_pixels += rgb[i] < 16 && rgb[i + 1] > 240 && rgb[i + 2] < 16;
    EXPECT_EQ(green_pixels, (size_t)w * h);
}

namespace
{

// The texels of one level of a texture, read through a framebuffer (RGBA bytes, rows from the
// bottom).
std::vector<uint8_t> texture_level(GLuint tex, GLint level, unsigned w, unsigned h)
{
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, level);
    std::vector<uint8_t> px((size_t)w * h * 4, 0);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE)
        glReadPixels(0, 0, (GLsizei)w, (GLsizei)h, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    return px;
}

} // namespace

// A mipmapped texture's smaller levels are made by the driver, not drawn by GL: they hold what
// glGenerateMipmap makes of the same picture (within a step of rounding), for a square picture and
// for one whose sides are not powers of two.
TEST_F(GlDisplay, MipmapsAreTheLevelsGlWouldGenerate)
{
    video_state_get_ptr()->use_rgba = true;
    struct Size
    {
        unsigned w, h;
    };
    for (Size size : {Size{8, 8}, Size{12, 6}, Size{5, 3}})
    {
        SCOPED_TRACE(std::to_string(size.w) + " x " + std::to_string(size.h));
        std::vector<uint32_t> picture((size_t)size.w * size.h);
        for (size_t i = 0; i < picture.size(); i++)
            picture[i] = 0xFF000000u | (uint32_t)((i * 37) & 0xFF) << 16 |
                         (uint32_t)((i * 91 + 11) & 0xFF) << 8 | (uint32_t)((i * 53) & 0xFF);
        GLuint ours = 0, gl = 0;
        glGenTextures(1, &ours);
        glGenTextures(1, &gl);
        gl_load_texture_image(nullptr, ours, SHADER_WRAP_EDGE, 2, 4, size.w, size.h, picture.data(),
                              4);
        glBindTexture(GL_TEXTURE_2D, gl);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, (GLsizei)size.w, (GLsizei)size.h, 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, picture.data());
        glGenerateMipmap(GL_TEXTURE_2D);
        unsigned w = size.w, h = size.h;
        for (GLint level = 1; w > 1 || h > 1; level++)
        {
            w = std::max(1u, w / 2);
            h = std::max(1u, h / 2);
            const std::vector<uint8_t> a = texture_level(ours, level, w, h);
            const std::vector<uint8_t> b = texture_level(gl, level, w, h);
            int worst = 0;
            for (size_t i = 0; i < a.size(); i++)
                worst = std::max(worst, std::abs((int)a[i] - (int)b[i]));
            EXPECT_LE(worst, 1) << "level " << level;
            EXPECT_TRUE(std::any_of(a.begin(), a.end(), [](uint8_t c) { return c != 0; }))
                << "level " << level << " is empty";
        }
        glDeleteTextures(1, &ours);
        glDeleteTextures(1, &gl);
    }
}
