// The core's message as the on-screen widgets draw it once it has risen, on the test core's
// 96 x 64 picture at scale 1, checked pixel by pixel against the widget's layout.
//
// At 96 x 64 the widgets' scale is about 0.05, so each font asks for about one pixel and, with no
// font files in the test folders, gets the built-in 5 x 10 bitmap font at its smallest scale 1:
// advance 6, line height L = 11, ascender 8, descender 2, centre offset (8 - 2) / 2 = 3. The
// hairline is 1 pixel (the scale is below 1). The message box is 2 L = 22 rows high at the bottom
// left, rows 42..63; its hairline frame is the row above it (41) and the column right of it. Its
// width is the text's plus a padding of round(2 L / 3) = 7 on each side. The text's baseline is
// L + 3 below the box's top (row 56); a glyph covers the 8 rows above its baseline and 2 below.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>

namespace core_message_box
{

constexpr int WIDTH = 96, HEIGHT = 64;
constexpr int LINE = 11, ADVANCE = 6, PAD = 7;
constexpr int BOX_TOP = HEIGHT - 2 * LINE;   // 42
constexpr int FRAME_ROW = BOX_TOP - 1;       // 41
constexpr int BASELINE = BOX_TOP + LINE + 3; // 56

using rgb = std::array<int, 3>;

// The widget's colours: a black backdrop and a (144, 144, 144) frame, both at alpha 0.75, and
// the text in (224, 224, 224), opaque once the message has risen.
inline rgb blend(const rgb &under, int over)
{
    rgb out;
    for (int c = 0; c < 3; c++)
        out[c] = (int)(under[c] * 0.25 + over * 0.75 + 0.5);
    return out;
}

inline bool near(const rgb &a, const rgb &b, int by)
{
    for (int c = 0; c < 3; c++)
        if (std::abs(a[c] - b[c]) > by)
            return false;
    return true;
}

// pixel(x, y) is the picture's RGB at (x, y) from the top left, plain(x, y) the core's frame
// there. Every pixel off the box and its frame is the frame's own; inside, each one is either
// the darkened frame or the text, and the text stays in its cells.
template <typename Pixel, typename Plain>
void expect_drawn(const std::string &text, Pixel pixel, Plain plain)
{
    const int box_width = 2 * PAD + ADVANCE * (int)text.size();
    const int text_left = PAD, last_cell = PAD + ADVANCE * ((int)text.size() - 1);
    const int text_top = BASELINE - 8, text_bottom = BASELINE + 1;
    unsigned outside = 0, frame = 0, backdrop = 0, other = 0, lit = 0;
    int lit_x0 = WIDTH, lit_x1 = -1, lit_y0 = HEIGHT, lit_y1 = -1;
    for (int y = 0; y < HEIGHT; y++)
        for (int x = 0; x < WIDTH; x++)
        {
            rgb p = pixel(x, y), under = plain(x, y);
            bool in_frame = (y == FRAME_ROW && x <= box_width) || (x == box_width && y >= BOX_TOP);
            bool in_box = y >= BOX_TOP && x < box_width;
            if (!in_frame && !in_box)
            {
                if (!near(p, under, 1) && outside++ < 3)
                    ADD_FAILURE() << "pixel " << x << "," << y << " outside the box changed";
            }
            else if (in_frame)
            {
                if (!near(p, blend(under, 144), 2) && frame++ < 3)
                    ADD_FAILURE() << "frame pixel " << x << "," << y << " = " << p[0] << "," << p[1]
                                  << "," << p[2];
            }
            else if (near(p, rgb{224, 224, 224}, 2))
            {
                lit++;
                lit_x0 = std::min(lit_x0, x), lit_x1 = std::max(lit_x1, x);
                lit_y0 = std::min(lit_y0, y), lit_y1 = std::max(lit_y1, y);
            }
            else if (!near(p, blend(under, 0), 2))
            {
                if (other++ < 3)
                    ADD_FAILURE() << "box pixel " << x << "," << y << " = " << p[0] << "," << p[1]
                                  << "," << p[2] << ", neither text nor backdrop";
            }
            else
                backdrop++;
        }
    EXPECT_EQ(outside, 0u);
    EXPECT_EQ(frame, 0u);
    EXPECT_EQ(other, 0u);
    EXPECT_GT(backdrop, 0u);
    ASSERT_GT(lit, 0u) << "no text in the box";
    // From the first glyph's cell to the last one's, within the glyph rows about the baseline.
    EXPECT_GE(lit_x0, text_left);
    EXPECT_LT(lit_x0, text_left + ADVANCE);
    EXPECT_GE(lit_x1, last_cell);
    EXPECT_LT(lit_x1, last_cell + ADVANCE - 1); // a glyph is 5 wide
    EXPECT_GE(lit_y0, text_top);
    EXPECT_LE(lit_y1, text_bottom);
}

} // namespace core_message_box
