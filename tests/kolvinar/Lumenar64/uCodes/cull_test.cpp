// Back-face culling as the RSP does it, in every family of geometry microcodes that culls: a cube
// and a ground plane, wound counter-clockwise seen from outside as modelling tools write them,
// seen through the SDK's perspective and look-at matrices (right-handed, the camera looking down
// -z), drawn by the real GL back end. The RSP culls by the winding on the screen after the
// viewport, whose y grows downward: with back faces culled the cube's near faces and the ground
// show, with front faces culled its far ones and no ground. The depth the renderer computes on the
// CPU for RDRAM takes the same triangles.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "Config.h"
#include "gl_decoders.h"
#include "stack/sdk_gbi.h"
#include "ucode_fixture.h"

using ucode::Command;
using ucode::Encoder;
using ucode::Family;
using ucode::Machine;

namespace
{

const u32 kBlack = 0x000000, kWhite = 0xFFFFFF;
// The cube's faces in sdk::box's order: +x, -x, +y, -y, +z, -z. The camera sees +x, +y and +z.
const u32 kFaceColours[6] = {0xFF0000, 0xFFFF00, 0x00FF00, 0xFF00FF, 0x0000FF, 0x00FFFF};
const double kHalf = 50; // the cube's half size; it stands on the ground

sdk::Mtx projection()
{
    return sdk::perspective(45, 4.0 / 3.0, 50, 2000);
}

sdk::Mtx viewing()
{
    return sdk::look_at({180, 220, 360}, {0, 40, 0}, {0, 1, 0});
}

void writeMatrix(Machine &m, u32 address, const sdk::Mtx &mtx)
{
    f32 f[4][4];
    for (int i = 0; i < 4; ++i)
    {
        for (int j = 0; j < 4; ++j)
        {
            f[i][j] = static_cast<f32>(mtx[i][j]);
        }
    }
    m.matrix(address, f);
}

// The quads of the scene: the ground (600 x 600 at y = 0, facing up), then the cube's faces.
std::vector<std::array<std::array<double, 3>, 4>> quads()
{
    std::vector<std::array<std::array<double, 3>, 4>> q = {
        {{{-300, 0, -300}, {-300, 0, 300}, {300, 0, 300}, {300, 0, -300}}}};
    for (sdk::Face f : sdk::box(kHalf, kHalf, kHalf))
    {
        for (auto &c : f.corner)
        {
            c[1] += kHalf;
        }
        q.push_back(f.corner);
    }
    return q;
}

// Where the scene's points lie on the screen (a mirrored viewport mirrors x).
struct Point
{
    const char *what;
    std::array<double, 3> at;
};
const Point kPoints[] = {
    {"the ground", {-220, 0, 60}},
    {"+x face", {kHalf, kHalf, 0}},
    {"+y face", {0, 2 * kHalf, 0}},
    {"+z face", {0, kHalf, kHalf}},
};

std::array<s32, 2> onScreen(const std::array<double, 3> &p, bool mirrored)
{
    const auto c = sdk::transform(p, viewing() * projection());
    const double x = 160 + c[0] / c[3] * 160;
    return {static_cast<s32>(std::lround(mirrored ? 320 - x : x)),
            static_cast<s32>(std::lround(120 - c[1] / c[3] * 120))};
}

// The depth image and the colour image cleared (black), then one-cycle shade writing depth
// without comparing it (as a game draws its floor).
std::vector<Command> frameCleared()
{
    std::vector<Command> l = clearedFrame(kShade, 3u << 20, 0);
    l.insert(l.end(),
             {{0xF7000000u, 0},
              {0xF6000000u | ((319u * 4) << 12) | (239u * 4), 0},
              ucode::setOtherMode(0, sdk::rm_zupd_opa_surf(1) | sdk::rm_zupd_opa_surf(2))});
    return l;
}

// The colour of a quad: the ground's, then the cube's faces'.
u32 quadColour(size_t i)
{
    return (i == 0 ? kWhite : kFaceColours[i - 1]) << 8 | 0xFF;
}

const u32 kProjection = 0x10000, kViewing = 0x10040, kModel = 0x10080, kViewport = 0x10100;

// The display list of one family: the cleared frame, the camera, and the quads, four vertices and
// two triangles each.
std::vector<Command> sceneList(Machine &m, const Encoder &e, u32 cull, bool mirrored)
{
    writeMatrix(m, kProjection, projection());
    writeMatrix(m, kViewing, viewing());
    writeMatrix(m, kModel, sdk::identity());
    m.viewport(kViewport, mirrored ? -160 : 160, 120, 160, 120);
    std::vector<Command> l = frameCleared();
    l.insert(l.end(), {e.projection(kProjection), e.projectionMul(kViewing),
                       e.modelViewLoad(kModel), e.viewport(kViewport), e.clearGeometry(0xFFFFFFFFu),
                       e.setGeometry(e.shade() | e.smooth() | e.zbuffer() | cull)});
    const auto q = quads();
    for (size_t i = 0; i < q.size(); ++i)
    {
        const u32 colour = quadColour(i);
        const u32 at = ucode::kVertices + static_cast<u32>(i) * 64;
        for (u32 k = 0; k < 4; ++k)
        {
            m.vertex16(at + 16 * k, static_cast<s16>(q[i][k][0]), static_cast<s16>(q[i][k][1]),
                       static_cast<s16>(q[i][k][2]), colour);
        }
        l.push_back(e.vertices(at, 4, 0));
        for (const Command &c : e.tri1(0, 1, 2))
        {
            l.push_back(c);
        }
        for (const Command &c : e.tri1(0, 2, 3))
        {
            l.push_back(c);
        }
    }
    l.push_back(e.end());
    return l;
}

// The same scene in F3DDKR's commands: the whole transform as one matrix fetched by DMA, vertices
// of 10 bytes and triangle records of 16 whose flag 0x40 turns culling off; without it the back
// faces are culled.
std::vector<Command> dkrList(Machine &m, u8 flag)
{
    writeMatrix(m, kProjection, viewing() * projection());
    m.viewport(kViewport, 160, 120, 160, 120);
    std::vector<Command> l = frameCleared();
    l.insert(l.end(), {{0x03800010u, kViewport},
                       {0xB6000000u, 0xFFFFFFFFu},
                       {0xB7000000u, 0x00000205u},
                       {0x01000040u, kProjection}});
    const auto q = quads();
    for (size_t i = 0; i < q.size(); ++i)
    {
        const u32 at = ucode::kVertices + static_cast<u32>(i) * 64, tris = at + 40;
        for (u32 k = 0; k < 4; ++k)
        {
            for (u32 c = 0; c < 3; ++c)
            {
                m.w16(at + 10 * k + 2 * c, static_cast<u16>(static_cast<s16>(q[i][k][c])));
            }
            for (u32 c = 0; c < 4; ++c)
            {
                m.w8(at + 10 * k + 6 + c, static_cast<u8>(quadColour(i) >> (24 - 8 * c)));
            }
        }
        const u8 corners[2][3] = {{0, 1, 2}, {0, 2, 3}};
        for (u32 t = 0; t < 2; ++t)
        {
            m.w8(tris + 16 * t, flag);
            for (u32 k = 0; k < 3; ++k)
            {
                m.w8(tris + 16 * t + 1 + k, corners[t][k]);
            }
        }
        l.push_back({0x04000000u | (3u << 19), at});
        l.push_back({0x05000000u | (2u << 4), tris});
    }
    l.push_back({0xB8000000u, 0});
    return l;
}

struct FamilyCase
{
    const char *name;
    Family encoding;
    std::string text; // empty: found by its checksum
    u32 crc;
};

class Culling : public DecodersOnGL
{
protected:
    // The colour (0xRRGGBB) and the depth word the scene leaves at each point of kPoints.
    struct Seen
    {
        u32 colour[4];
        u16 depth[4];
    };

    Seen draw(const FamilyCase &c, bool front, bool mirrored)
    {
        fresh();
        const Encoder e{c.encoding};
        m->commands(kList, sceneList(*m, e, front ? e.cullFront() : e.cullBack(), mirrored));
        if (c.text.empty())
        {
            m->useChecksum(c.crc);
        }
        else
        {
            m->useVersionText(c.text);
        }
        return run(mirrored);
    }

    Seen drawDkr(u8 flag)
    {
        fresh();
        m->commands(kList, dkrList(*m, flag));
        m->useChecksum(0x6E6FC893);
        return run(false);
    }

private:
    void fresh()
    {
        restart();
        config.frameBufferEmulation.copyDepthToRDRAM = Config::cdSoftwareRender;
    }

    Seen run(bool mirrored)
    {
        m->runTask(kList); // a first frame makes the buffers
        m->runTask(kList);
        m->updateScreen();
        Seen s{};
        for (u32 i = 0; i < 4; ++i)
        {
            const auto p = onScreen(kPoints[i].at, mirrored);
            const std::vector<u8> px = screenPixel(p[0], p[1]);
            s.colour[i] = u32(px[0]) << 16 | u32(px[1]) << 8 | px[2];
            s.depth[i] = depthAt(static_cast<u32>(p[0]), static_cast<u32>(p[1]));
        }
        return s;
    }
};

bool farFace(u32 colour)
{
    return colour == kFaceColours[1] || colour == kFaceColours[3] || colour == kFaceColours[5];
}

} // namespace

TEST_F(Culling, BackFacesOfTheScreenWindingAreCulledInEveryFamily)
{
    const FamilyCase cases[] = {
        {"F3D", Family::Base, "RSP SW Version: 2.0D, 04-01-96", 0},
        {"F3DEX", Family::Ex, ucode::gfxText("F3DEX", "1.23"), 0},
        {"F3DEX2", Family::Ex2, ucode::gfxText("F3DEX", "fo 2.06"), 0},
        {"F3DZEX2", Family::Ex2, ucode::gfxText("F3DZEX.NoN", "fo 2.06H"), 0},
        {"F3DFLX2", Family::Ex2, ucode::gfxText("F3DFLX", "fo 2.06"), 0},
        {"F3DAM", Family::Ex2, ucode::gfxText("F3DAM", "fo 2.06"), 0},
        {"F3DTEXA", Family::Ex, ucode::gfxText("F3DTEX/A", "1.23"), 0},
        {"F3DEX2ACCLAIM", Family::Ex2, "", 0xE44DF568},
        {"F3DGOLDEN", Family::Base, "", 0x302BCA09},
        {"F3DSETA", Family::Base, "", 0x2EDEE7BE},
    };
    for (const FamilyCase &c : cases)
    {
        SCOPED_TRACE(c.name);
        const Seen back = draw(c, false, false);
        EXPECT_EQ(back.colour[0], kWhite) << "the ground with back faces culled";
        EXPECT_EQ(back.colour[1], kFaceColours[0]);
        EXPECT_EQ(back.colour[2], kFaceColours[2]);
        EXPECT_EQ(back.colour[3], kFaceColours[4]);
        const Seen front = draw(c, true, false);
        EXPECT_EQ(front.colour[0], kBlack) << "the ground with front faces culled";
        for (u32 i = 1; i < 4; ++i)
        {
            EXPECT_TRUE(farFace(front.colour[i]))
                << kPoints[i].what << " shows " << std::hex << front.colour[i];
            // The far face behind lies deeper.
            EXPECT_LT(back.depth[i], front.depth[i]) << kPoints[i].what;
        }
        // The depth in RDRAM is written where, and only where, a triangle was drawn.
        for (const Seen &s : {back, front})
        {
            for (u32 i = 0; i < 4; ++i)
            {
                EXPECT_EQ(s.colour[i] != kBlack, s.depth[i] != (DepthClearColor & 0xFFFF))
                    << kPoints[i].what;
            }
        }
    }
}

// A viewport mirrored in x turns the screen's winding round: with back faces culled the cube's
// far faces show and the ground, which faces up, is culled.
TEST_F(Culling, AMirroredViewportTurnsTheWindingRound)
{
    const FamilyCase c{"F3DEX2", Family::Ex2, ucode::gfxText("F3DEX", "fo 2.06"), 0};
    const Seen s = draw(c, false, true);
    EXPECT_EQ(s.colour[0], kBlack) << "the ground";
    for (u32 i = 1; i < 4; ++i)
    {
        EXPECT_TRUE(farFace(s.colour[i]))
            << kPoints[i].what << " shows " << std::hex << s.colour[i];
    }
    for (u32 i = 0; i < 4; ++i)
    {
        EXPECT_EQ(s.colour[i] != kBlack, s.depth[i] != (DepthClearColor & 0xFFFF))
            << kPoints[i].what;
    }
}

// F3DDKR decides the culling of each DMA triangle from its record: without the flag 0x40 the
// back faces go, as in the other families.
TEST_F(Culling, DkrTrianglesWithoutTheFlagCullTheirBackFaces)
{
    const Seen s = drawDkr(0);
    EXPECT_EQ(s.colour[0], kWhite) << "the ground";
    EXPECT_EQ(s.colour[1], kFaceColours[0]);
    EXPECT_EQ(s.colour[2], kFaceColours[2]);
    EXPECT_EQ(s.colour[3], kFaceColours[4]);
    for (u32 i = 0; i < 4; ++i)
    {
        EXPECT_NE(s.depth[i], DepthClearColor & 0xFFFF) << kPoints[i].what;
    }
}
