// The text layout both Direct3D font renderers share
// (4_platform/gfx/backends/d3d_common/d3d_font.h): where a line's glyphs land under each renderer's
// pen, the UTF-8 walk with its '?' fallback, and a message's lines, shadow and colours.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "4_platform/gfx/backends/d3d_common/d3d_font.h"

namespace
{

// A face of two glyphs: 'A' (8 x 10, advance 7, drawn 1 right and 9 up) and '?' (advance 5);
// every code point asked for is kept.
std::vector<uint32_t> asked;
const font_glyph glyph_a = {8, 10, 16, 0, 1, -9, 7, 0};
const font_glyph glyph_q = {6, 10, 32, 0, 0, -9, 5, 0};
font_atlas atlas = {nullptr, 64, 32, false};
bool with_metrics = false;

const font_glyph *get_glyph(void *, uint32_t code)
{
    asked.push_back(code);
    return code == 'A' ? &glyph_a : code == '?' ? &glyph_q : nullptr;
}

bool line_metrics(void *, font_line_metrics_t *m)
{
    if (!with_metrics)
        return false;
    *m = {12.0f, 9.0f, 3.0f};
    return true;
}

const font_backend_t backend = {nullptr, nullptr, get_glyph,   nullptr,
                                nullptr, "fake",  line_metrics};
const d3d_font_face face = {&backend, nullptr, &atlas};

const d3d_font_rounding exact = {false, false};
const d3d_font_rounding d3d12 = {true, true};

std::vector<d3d_font_quad> lay_out(const char *text, float scale, int align,
                                   d3d_font_rounding rounding)
{
    std::vector<d3d_font_quad> quads;
    unsigned n =
        d3d_font_layout_line(&face, text, std::strlen(text), scale, 0.25f, 0.5f, align, 200.0f,
                             100.0f, rounding, [&](const d3d_font_quad &q) { quads.push_back(q); });
    EXPECT_EQ(n, quads.size());
    return quads;
}

struct drawn_line
{
    std::string text;
    uint32_t rgba;
    float x, y;
};

void record_line(void *user, const char *line, size_t len, float, uint32_t rgba, float x, float y,
                 int)
{
    ((std::vector<drawn_line> *)user)->push_back({std::string(line, len), rgba, x, y});
}

} // namespace

TEST(D3dFont, PenMovesByTheExactAdvanceOrByWholePixels)
{
    // Advance 7 at scale 1.5 is 10.5 pixels: the exact pen keeps the half, d3d12's drops it. The
    // line starts at 0.25 x 200 = 50, 0.5 x 100 = 50 from the top.
    struct
    {
        d3d_font_rounding rounding;
        float pen[3];
    } cases[] = {{exact, {50.0f, 60.5f, 71.0f}}, {d3d12, {50.0f, 60.0f, 70.0f}}};
    for (const auto &c : cases)
    {
        std::vector<d3d_font_quad> q = lay_out("AAA", 1.5f, TEXT_ALIGN_LEFT, c.rounding);
        ASSERT_EQ(q.size(), 3u);
        for (int i = 0; i < 3; i++)
        {
            EXPECT_FLOAT_EQ(q[i].pos[0], (c.pen[i] + 1.5f) / 200.0f) << i;
            EXPECT_FLOAT_EQ(q[i].pos[1], (50.0f - 13.5f) / 100.0f) << i;
            EXPECT_FLOAT_EQ(q[i].pos[2], 12.0f / 200.0f);
            EXPECT_FLOAT_EQ(q[i].pos[3], 15.0f / 100.0f);
            EXPECT_FLOAT_EQ(q[i].coords[0], 16.0f / 64.0f);
            EXPECT_FLOAT_EQ(q[i].coords[2], 8.0f / 64.0f);
            EXPECT_FLOAT_EQ(q[i].coords[3], 10.0f / 32.0f);
        }
    }
    // Right and centred lines move left by their width (3 x 7 x 1.5 = 31 whole pixels) or half.
    EXPECT_FLOAT_EQ(lay_out("AAA", 1.5f, TEXT_ALIGN_RIGHT, exact)[0].pos[0], (19.0f + 1.5f) / 200);
    EXPECT_FLOAT_EQ(lay_out("AAA", 1.5f, TEXT_ALIGN_CENTER, exact)[0].pos[0], (35.0f + 1.5f) / 200);
}

TEST(D3dFont, UnknownCodePointsDrawTheQuestionMarkAndACutSequenceEndsTheLine)
{
    asked.clear();
    // "A", e acute (two bytes), "A", then the first two bytes of a three-byte sequence.
    std::vector<d3d_font_quad> q = lay_out("A\xC3\xA9"
                                           "A\xE2\x82",
                                           1.0f, TEXT_ALIGN_LEFT, exact);
    ASSERT_EQ(q.size(), 3u);
    EXPECT_FLOAT_EQ(q[1].coords[0], 32.0f / 64.0f); // the '?' glyph
    EXPECT_FLOAT_EQ(q[2].pos[0], (50.0f + 7 + 5 + 1) / 200.0f);
    std::vector<uint32_t> want = {'A', 0xE9, '?', 'A'};
    EXPECT_EQ(std::vector<uint32_t>(asked.begin(), asked.begin() + 4), want);
    EXPECT_EQ(d3d_font_message_width(&face, "A\xC3\xA9", 3, 2.0f), 24);
}

TEST(D3dFont, MessageDrawsItsShadowThenItsLinesALineHeightApart)
{
    font_params params{};
    params.x = 0.5f;
    params.y = 0.5f;
    params.scale = 2.0f;
    params.drop_x = -2;
    params.drop_y = 3;
    params.drop_mod = 0.5f;
    params.drop_alpha = 0.25f;
    params.color = 0xC08040FFu;
    for (bool metrics : {false, true})
    {
        with_metrics = metrics;
        for (d3d_font_rounding rounding : {exact, d3d12})
        {
            std::vector<drawn_line> lines;
            d3d_font_render_msg(&face, "AB\nA", &params, 200.0f, 100.0f, rounding, record_line,
                                &lines);
            // Without metrics the text is one line, newline and all.
            std::vector<std::string> texts =
                metrics ? std::vector<std::string>{"AB", "A"} : std::vector<std::string>{"AB\nA"};
            ASSERT_EQ(lines.size(), 2 * texts.size()) << metrics;
            for (size_t i = 0; i < lines.size(); i++)
            {
                bool shadow = i < texts.size();
                size_t n = i % texts.size();
                EXPECT_EQ(lines[i].text, texts[n]);
                EXPECT_EQ(lines[i].rgba, shadow ? 0x6040203Fu : 0xC08040FFu) << i;
                // Line 1 is 12 x 2 / 100 below line 0; the shadow 2 x 2 pixels left, 3 x 2 up.
                EXPECT_FLOAT_EQ(lines[i].x, shadow ? 0.5f - 4.0f / 200 : 0.5f);
                EXPECT_NEAR(lines[i].y, (shadow ? 0.5f + 6.0f / 100 : 0.5f) - 0.24f * (float)n,
                            1e-6f);
            }
        }
    }
    with_metrics = false;
    EXPECT_EQ(d3d_font_sprite_color(0xC08040FFu), 0xFF4080C0u);
}
