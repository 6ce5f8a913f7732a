// Lines drawn by each line microcode family through the whole stack: a ROM of our own
// (stack/sdk_rom.h) runs four graphics tasks a frame, each drawing its band of the screen with
// lines, and quorvane_app shows what kolvinar_core's GL renderer drew. The first task starts on
// F3DEX2 and loads L3DEX2 in its display list, as a game switches to its wireframe mode; then
// L3DEX, L3D (known by its text's checksum) and L3DEX2 as a task's own microcode. Each band has
// lines of the default width (gSPLine3D) and a wide one (gSPLineW3D), and two triangles drawn by
// the family's triangle commands, which a line microcode draws as their edges (a game's display
// lists of triangles become a wire frame), under the render modes and the geometry mode a game
// leaves set: back-face culling, the depth buffer, anti-aliased lines.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "stack/sdk_rom.h"
#include "support/egl_headless.h"
#include "support/stack_shot.h"
#include "support/testroms.h"

namespace fs = std::filesystem;

namespace
{

using sdk::Gdp;
using sdk::Gfx;
using sdk::Gsp;

// The command sets: F3DEX2's, and the first generation's with vertex indices stored ten times
// (L3D) or twice (L3DEX).
enum class Set
{
    Ex2,
    Base,
    Ex
};

// One band of lines: its colour, its top row, the task's microcode and how the band sets up.
struct Band
{
    const char *name;
    Set set;
    uint32_t colour; // 0xRRGGBB
    uint32_t top;
    uint32_t render_mode; // both cycles
    uint32_t geometry;    // beside shade and smooth shading (F3DEX2's bits)
};

const Band kBands[] = {
    {"L3DEX2 loaded in the list", Set::Ex2, 0xFF0000, 10,
     sdk::rm_aa_zb_xlu_line(1) | sdk::rm_aa_zb_xlu_line(2), sdk::gm_zbuffer | sdk::gm_cull_back},
    {"L3DEX", Set::Ex, 0x00FF00, 65, sdk::rm_opa_surf(1) | sdk::rm_opa_surf(2), sdk::gm_cull_back},
    {"L3D", Set::Base, 0x4080FF, 120, sdk::rm_zb_opa_surf(1) | sdk::rm_zb_opa_surf(2),
     sdk::gm_zbuffer},
    {"L3DEX2 as the task's microcode", Set::Ex2, 0xFFFF00, 175,
     sdk::rm_aa_zb_xlu_line(1) | sdk::rm_aa_zb_xlu_line(2), sdk::gm_zbuffer | sdk::gm_cull_back},
};

// A band's lines, in screen pixels: the horizontal one and the wide one at the band's top + 10,
// the vertical one at x 80 and a diagonal, all of the default width but the wide one.
struct Line
{
    int x0, y0, x1, y1;
    uint32_t width;
};
std::vector<Line> lines(const Band &b)
{
    const int t = int(b.top);
    return {{20, t + 10, 140, t + 10, 0},
            {80, t + 2, 80, t + 40, 0},
            {100, t + 20, 140, t + 40, 0},
            {180, t + 10, 300, t + 10, 6}};
}

// A band's two triangles side by side (the vertices after the lines'), wound counter-clockwise
// on the screen: together a triangle from (190, top + 44) to (290, top + 44) under (240, top + 18),
// split by an edge down its middle.
std::vector<std::array<int, 2>> triangle_corners(const Band &b)
{
    const int t = int(b.top);
    return {{190, t + 44}, {240, t + 44}, {290, t + 44}, {240, t + 18}};
}
constexpr uint32_t kTriangles[2][3] = {{8, 9, 11}, {9, 10, 11}};

// The geometry-mode bits of the first-generation sets (shade and smooth shading with the band's
// depth buffer and culling).
uint32_t base_geometry(uint32_t ex2)
{
    uint32_t g = 0x4 | 0x200;
    g |= (ex2 & sdk::gm_zbuffer) != 0 ? 0x1u : 0u;
    g |= (ex2 & sdk::gm_cull_back) != 0 ? 0x2000u : 0u;
    return g;
}

// The band's display list: its camera (an orthographic projection whose units are the screen's
// pixels), its modes and its lines, two vertices each.
void draw_band(sdk_rom::Image &image, const Band &b, std::vector<Gfx> &dl)
{
    const uint32_t projection = image.place(sdk::fixed(sdk::ortho(0, 320, 240, 0, -10, 10)));
    const uint32_t model = image.place(sdk::fixed(sdk::identity()));
    const uint32_t viewport = image.place(sdk::viewport(320, 240));
    std::vector<sdk::Vtx> vs;
    for (const Line &l : lines(b))
    {
        for (const auto &[x, y] : {std::pair{l.x0, l.y0}, std::pair{l.x1, l.y1}})
        {
            sdk::Vtx v{int16_t(x), int16_t(y), 0};
            v.c[0] = uint8_t(b.colour >> 16);
            v.c[1] = uint8_t(b.colour >> 8);
            v.c[2] = uint8_t(b.colour);
            vs.push_back(v);
        }
    }
    for (const auto &[x, y] : triangle_corners(b))
    {
        sdk::Vtx v{int16_t(x), int16_t(y), 0};
        v.c[0] = uint8_t(b.colour >> 16);
        v.c[1] = uint8_t(b.colour >> 8);
        v.c[2] = uint8_t(b.colour);
        vs.push_back(v);
    }
    const uint32_t lines_n = uint32_t(lines(b).size());
    const uint32_t vertices = image.place(sdk::vertices(vs));
    const uint32_t n = uint32_t(vs.size());
    const Gfx combine = sdk::set_combine(sdk::cc_shade, sdk::cc_shade);
    if (b.set == Set::Ex2)
    {
        dl.insert(dl.end(), {Gsp::matrix(projection, true, true, false),
                             Gsp::matrix(model, false, true, false), Gsp::viewport(viewport),
                             Gsp::clear_geometry(0xFFFFFFFFu),
                             Gsp::set_geometry(sdk::gm_shade | sdk::gm_smooth | b.geometry),
                             Gsp::cycle_type(sdk::cyc_1cycle), combine,
                             Gsp::render_mode(b.render_mode, 0), Gsp::vertex(vertices, n, 0)});
        for (uint32_t i = 0; i < lines_n; ++i)
        {
            dl.push_back(Gsp::line3d(2 * i, 2 * i + 1, lines(b)[i].width));
        }
        const auto &[a, c] = kTriangles;
        dl.push_back(Gsp::tri2(a[0], a[1], a[2], c[0], c[1], c[2]));
        dl.push_back(Gsp::end());
        return;
    }
    // The first generation: G_MTX 0x01 (projection 1, load 2), G_MOVEMEM 0x03 of the viewport,
    // G_SETGEOMETRYMODE 0xB7 after G_CLEARGEOMETRYMODE 0xB6, G_SETOTHERMODE_H 0xBA and _L 0xB9,
    // G_VTX 0x04, G_LINE3D 0xB5 and G_ENDDL 0xB8.
    const uint32_t index = b.set == Set::Base ? 10 : 2;
    dl.insert(dl.end(), {{0x01030040u, projection},
                         {0x01020040u, model},
                         {0x03800010u, viewport},
                         {0xB6000000u, 0xFFFFFFFFu},
                         {0xB7000000u, base_geometry(b.geometry)},
                         {0xBA001402u, sdk::cyc_1cycle},
                         combine,
                         {0xB900031Du, b.render_mode},
                         {b.set == Set::Base ? 0x04000000u | (n - 1) << 20 | n * 16
                                             : 0x04000000u | n << 10 | (n * 16 - 1),
                          vertices}});
    for (uint32_t i = 0; i < lines_n; ++i)
    {
        dl.push_back(
            {0xB5000000u, (2 * i * index) << 16 | ((2 * i + 1) * index) << 8 | lines(b)[i].width});
    }
    // G_TRI1 0xBF in both sets, G_TRI2 0xB1 in L3DEX's.
    auto packed = [&](const uint32_t(&t)[3])
    { return t[0] * index << 16 | t[1] * index << 8 | t[2] * index; };
    if (b.set == Set::Ex)
    {
        dl.push_back({0xB1000000u | packed(kTriangles[0]), packed(kTriangles[1])});
    }
    else
    {
        dl.push_back({0xBF000000u, packed(kTriangles[0])});
        dl.push_back({0xBF000000u, packed(kTriangles[1])});
    }
    dl.push_back({0xB8000000u, 0});
}

// The program: for each frame buffer, the four tasks.
sdk_rom::Program program()
{
    sdk_rom::Program p;
    sdk_rom::Image &image = p.image;
    const sdk_rom::Microcode f3dex2 =
        sdk_rom::version_text_microcode(image, "RSP Gfx ucode F3DEX       fifo 2.08  line test", 1);
    const sdk_rom::Microcode l3dex2 =
        sdk_rom::version_text_microcode(image, "RSP Gfx ucode L3DEX       fifo 2.08  line test", 2);
    const sdk_rom::Microcode l3dex =
        sdk_rom::version_text_microcode(image, "RSP Gfx ucode L3DEX       1.23 line test", 3);
    const sdk_rom::Microcode l3d = sdk_rom::checksum_microcode(image, 0x771CE0C4u, 4);
    for (int buffer = 0; buffer < 2; ++buffer)
    {
        // The first task clears the frame on F3DEX2 and loads L3DEX2 for its lines.
        std::vector<Gfx> first = {
            Gdp::pipe_sync(),
            Gsp::cycle_type(sdk::cyc_fill),
            Gdp::scissor(0, 0, 320, 240),
            Gdp::depth_image(sdk_rom::kDepthBuffer),
            Gdp::color_image(sdk_rom::kDepthBuffer, 320),
            Gdp::fill_color(0xFFFCFFFCu),
            Gdp::fill_rectangle(0, 0, 319, 239),
            Gdp::pipe_sync(),
            Gdp::color_image(sdk_rom::kFrameBuffers[buffer], 320),
            Gdp::fill_color(0x00010001u),
            Gdp::fill_rectangle(0, 0, 319, 239),
            Gdp::pipe_sync(),
        };
        const std::vector<Gfx> load = Gsp::load_microcode(l3dex2.text, l3dex2.data);
        first.insert(first.end(), load.begin(), load.end());
        draw_band(image, kBands[0], first);
        p.tasks[buffer].push_back({f3dex2, image.place(first)});
        const sdk_rom::Microcode own[] = {l3dex, l3d, l3dex2};
        for (int k = 1; k < 4; ++k)
        {
            std::vector<Gfx> dl = {Gdp::color_image(sdk_rom::kFrameBuffers[buffer], 320)};
            draw_band(image, kBands[k], dl);
            p.tasks[buffer].push_back({own[k - 1], image.place(dl)});
        }
    }
    return p;
}

std::string hex(uint32_t v)
{
    char t[16];
    std::snprintf(t, sizeof(t), "%06X", v);
    return t;
}

// Whether a pixel shows a band's colour: each channel the colour has lit, none it has dark.
bool shows(uint32_t pixel, uint32_t colour)
{
    for (int shift : {16, 8, 0})
    {
        const int p = (pixel >> shift) & 0xFF, c = (colour >> shift) & 0xFF;
        if (c >= 0x80 ? p < 0x60 : p > 0x50)
        {
            return false;
        }
    }
    return true;
}

} // namespace

TEST(LineMicrocodes, EachFamilyDrawsItsLinesThroughTheWholeStack)
{
    {
        qvtest::EglHeadless egl;
        if (!egl.create(16, 16))
        {
            GTEST_SKIP() << "no headless GLES 3 context: " << egl.error();
        }
    }
    const fs::path dir = fs::path(app_process::test_home()) / "line_ucodes";
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::string error;
    sdk_rom::Program p = program();
    const fs::path rom =
        sdk_rom::build(testsupport::testroms_dir(), dir, "lines.z64", "SDK LINES", p, &error);
    ASSERT_FALSE(rom.empty()) << error;
    stack_shot::Run run(rom, dir / "run", "kolvinar-cpucore = \"cached_interpreter\"\n", 30);
    stack_shot::Picture shot;
    ASSERT_EQ(run.finish(&shot), "");
    for (const Band &b : kBands)
    {
        SCOPED_TRACE(b.name);
        for (const Line &l : lines(b))
        {
            // The line's middle, and for the wide line (4.5 pixels) the rows next to it.
            const int mx = (l.x0 + l.x1) / 2, my = (l.y0 + l.y1) / 2;
            std::vector<std::pair<int, int>> points = {{mx, my}};
            if (l.width != 0)
            {
                points.push_back({mx, my - 1});
                points.push_back({mx, my + 1});
            }
            for (const auto &[x, y] : points)
            {
                EXPECT_TRUE(shows(shot.at(x, y), b.colour))
                    << "(" << x << ", " << y << ") shows " << hex(shot.at(x, y)) << " in "
                    << run.png();
            }
        }
        // The triangles' edges: the middles of the two sides, of both halves of the base and of
        // the edge between the triangles.
        const int t = int(b.top);
        for (const auto &[x, y] :
             {std::pair{215, t + 31}, std::pair{265, t + 31}, std::pair{215, t + 44},
              std::pair{265, t + 44}, std::pair{240, t + 31}})
        {
            EXPECT_TRUE(shows(shot.at(x, y), b.colour))
                << "triangle edge at (" << x << ", " << y << ") shows " << hex(shot.at(x, y))
                << " in " << run.png();
        }
        // Inside the triangles, and between the lines, the clear colour shows.
        for (const auto &[x, y] :
             {std::pair{227, t + 38}, std::pair{253, t + 38}, std::pair{50, t + 30}})
        {
            EXPECT_EQ(shot.at(x, y), 0u) << "(" << x << ", " << y << ") in " << run.png();
        }
    }
}
