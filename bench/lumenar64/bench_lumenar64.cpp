// Renderer CPU time per frame: a display list of about 2,000 textured, lit, depth-tested
// triangles replayed as a graphics task, then the screen update, on the recording graphics
// context (which stands for the GL back end and keeps a copy of every draw).
//
// The list uses a small command set of its own, bound the way a microcode decoder binds its
// commands: vertex loads of 32, two triangles per command, matrices, viewport, lights, geometry
// mode and texture, with the RDP's own commands for the images, the combiner and the texture.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "bench_target.h"

#include "GBI.h"
#include "RSP.h"
#include "gDP.h"
#include "gSP.h"
#include "renderer_harness.h"

using harness::Renderer;
namespace rdp = harness::rdp;

namespace
{

void cmdVertex(u32 w0, u32 w1)
{
    gSPVertex(w1, (w0 >> 12) & 0xFF, (w0 >> 1) & 0x7F);
}
void cmdTri2(u32 w0, u32 w1)
{
    gSP2Triangles((w0 >> 16) & 0xFF, (w0 >> 8) & 0xFF, w0 & 0xFF, 0, (w1 >> 16) & 0xFF,
                  (w1 >> 8) & 0xFF, w1 & 0xFF, 0);
}
void cmdMatrix(u32 w0, u32 w1)
{
    gSPMatrix(w1, static_cast<u8>(w0 & 0xFF));
}
void cmdViewport(u32, u32 w1)
{
    gSPViewport(w1);
}
void cmdLight(u32 w0, u32 w1)
{
    gSPLight(w1, static_cast<s32>(w0 & 0xFF));
}
void cmdNumLights(u32 w0, u32)
{
    gSPNumLights(static_cast<s32>(w0 & 0xFF));
}
void cmdGeometry(u32 w0, u32 w1)
{
    gSPGeometryMode(~(w0 & 0xFFFFFF), w1);
}
void cmdTexture(u32, u32 w1)
{
    gSPTexture(((w1 >> 16) & 0xFFFF) / 65536.0f, (w1 & 0xFFFF) / 65536.0f, 0, 0, 1);
}

// The values a decoder of this command set would give the microcode-dependent flags.
void setFlags()
{
    G_SHADING_SMOOTH = 0x00200000;
    G_CULL_FRONT = 0x00000200;
    G_CULL_BACK = 0x00000400;
    G_CULL_BOTH = 0x00000600;
    G_TEXTURE_ENABLE = 0;
    G_TRI1 = 0x05;
    G_TRI2 = 0x06;
    G_QUAD = 0x07;
    G_MTX_PROJECTION = 0x04;
    G_MTX_LOAD = 0x02;
    G_MTX_PUSH = 0x01;
}

void bindCommands()
{
    GBI.cmd[0x01] = cmdVertex;
    GBI.cmd[0x06] = cmdTri2;
    GBI.cmd[0xDA] = cmdMatrix;
    GBI.cmd[0xDB] = cmdViewport;
    GBI.cmd[0xDC] = cmdLight;
    GBI.cmd[0xDD] = cmdNumLights;
    GBI.cmd[0xD9] = cmdGeometry;
    GBI.cmd[0xD7] = cmdTexture;
}

void writeMatrix(Renderer &r, u32 address, const f32 m[4][4])
{
    for (u32 i = 0; i < 16; ++i)
    {
        const s32 fixed = static_cast<s32>(std::lround(m[i / 4][i % 4] * 65536.0f));
        r.w16(address + i * 2, static_cast<u16>(static_cast<u32>(fixed) >> 16));
        r.w16(address + 32 + i * 2, static_cast<u16>(fixed & 0xFFFF));
    }
}

const u32 kList = 0x20000;
const u32 kVertices = 0x40000;
const u32 kTexture = 0x300000;
const u32 kProjection = 0x1000;
const u32 kModelView = 0x1040;
const u32 kViewport = 0x1080;
const u32 kLights = 0x1100;
const u32 kBatches = 67; // of 32 vertices: a strip of 15 quads, 30 triangles

// Builds the scene in RDRAM and answers the number of triangles in the list.
u32 buildScene(Renderer &r)
{
    // Perspective: w = z, depth z' = 1.01 z - 2.
    const f32 projection[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1.01f, 1}, {0, 0, -2, 0}};
    const f32 identity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    writeMatrix(r, kProjection, projection);
    writeMatrix(r, kModelView, identity);
    const s16 viewport[8] = {160 * 4, 120 * 4, 0x1FF, 0, 160 * 4, 120 * 4, 0x1FF, 0};
    for (u32 i = 0; i < 8; ++i)
    {
        r.w16(kViewport + i * 2, static_cast<u16>(viewport[i]));
    }
    // Two directional lights and the ambient one.
    const u8 lights[3][12] = {{200, 180, 160, 0, 200, 180, 160, 0, 40, 40, 100, 0},
                              {60, 80, 120, 0, 60, 80, 120, 0, 0x9C, 40, 60, 0},
                              {40, 40, 40, 0, 40, 40, 40, 0, 0, 0, 0, 0}};
    for (u32 l = 0; l < 3; ++l)
    {
        for (u32 i = 0; i < 12; ++i)
        {
            r.w8(kLights + l * 0x20 + i, lights[l][i]);
        }
    }
    for (u32 i = 0; i < 32 * 32; ++i)
    {
        r.w16(kTexture + i * 2, static_cast<u16>(((i * 0x9E37u) & 0xFFFE) | 1));
    }
    // Vertices: each batch a strip of two rows of 16 over a wavy surface at depth 250..350.
    for (u32 b = 0; b < kBatches; ++b)
    {
        for (u32 k = 0; k < 32; ++k)
        {
            const u32 column = k % 16, row = k / 16 + b;
            const f32 x = -240.0f + column * 32.0f;
            const f32 y = -200.0f + row * 6.0f;
            const f32 z = 300.0f + 50.0f * std::sin(column * 0.4f + row * 0.1f);
            const u32 a = kVertices + (b * 32 + k) * 16;
            r.w16(a + 0, static_cast<u16>(static_cast<s16>(x)));
            r.w16(a + 2, static_cast<u16>(static_cast<s16>(y)));
            r.w16(a + 4, static_cast<u16>(static_cast<s16>(z)));
            r.w16(a + 8, static_cast<u16>((column * 2) << 5));
            r.w16(a + 10, static_cast<u16>((row % 32) << 5));
            const f32 nx = std::cos(column * 0.4f) * 0.4f, ny = 0.3f, nz = -0.85f;
            r.w8(a + 12, static_cast<u8>(static_cast<s8>(nx * 127)));
            r.w8(a + 13, static_cast<u8>(static_cast<s8>(ny * 127)));
            r.w8(a + 14, static_cast<u8>(static_cast<s8>(nz * 127)));
            r.w8(a + 15, 255);
        }
    }

    std::vector<std::pair<u32, u32>> list = {
        rdp::setCImg(G_IM_FMT_RGBA, G_IM_SIZ_16b, 320, 0x100000),
        rdp::setZImg(0x200000),
        rdp::setScissor(0, 0, 320, 240),
        rdp::setOtherMode(harness::kOneCycle,
                          0x00552078),          // antialiased opaque, depth compare and update
        rdp::setCombine(0x00121824FF33FFFFull), // texel 0 times shade
        rdp::setTImg(G_IM_FMT_RGBA, G_IM_SIZ_16b, 1, kTexture),
        {0xF5100000u, 0x07000000u},                        // load tile 7, RGBA 16-bit
        {0xF3000000u, 0x07000000u | (1023u << 12) | 256u}, // load block of 1024 texels
        {0xF5100000u | (8u << 9), 0x00000000u},            // render tile 0, 8 qwords a line
        {0xF2000000u, (31u * 4) << 12 | (31u * 4)},        // tile size 32 x 32
        {0xDA000000u | G_MTX_PROJECTION | G_MTX_LOAD, kProjection},
        {0xDA000000u | G_MTX_LOAD, kModelView},
        {0xDB000000u, kViewport},
        {0xDD000002u, 0},
        {0xDC000001u, kLights},
        {0xDC000002u, kLights + 0x20},
        {0xDC000003u, kLights + 0x40},
        {0xD9000000u, G_SHADE | G_SHADING_SMOOTH | G_LIGHTING | G_ZBUFFER},
        {0xD7000000u, 0xFFFFFFFFu},
    };
    u32 triangles = 0;
    for (u32 b = 0; b < kBatches; ++b)
    {
        list.push_back({0x01000000u | (32u << 12), kVertices + b * 32 * 16});
        for (u32 q = 0; q < 15; ++q)
        {
            const u32 v0 = q, v1 = q + 1, v2 = q + 16, v3 = q + 17;
            list.push_back(
                {0x06000000u | (v0 << 16) | (v2 << 8) | v1, (v1 << 16) | (v2 << 8) | v3});
            triangles += 2;
        }
    }
    list.push_back(rdp::fullSync());
    list.push_back({0xDF000000u, 0});
    u32 a = kList;
    for (const auto &c : list)
    {
        r.w32(a, c.first);
        r.w32(a + 4, c.second);
        a += 8;
    }
    return triangles;
}

} // namespace

int main()
{
    Renderer r;
    r.vi320x240(0x100000);
    setFlags();
    const u32 triangles = buildScene(r);
    r.task(kList);
    // The first task identifies the microcode, which resets the flags; the list's commands are
    // bound after it.
    r.processDList();
    setFlags();
    bindCommands();

    const int warmup = 50, frames = 500;
    std::vector<double> ms;
    size_t drawn = 0;
    for (int f = 0; f < warmup + frames; ++f)
    {
        recording::reset();
        // The VI shows the other buffer every frame, as a double-buffered game does.
        r.reg(Renderer::VI_ORIGIN) = (f & 1) != 0 ? 0x100000 : 0x180000;
        const auto t0 = std::chrono::steady_clock::now();
        r.processDList();
        r.updateScreen();
        const auto t1 = std::chrono::steady_clock::now();
        if (f >= warmup)
        {
            ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        }
        if (f == warmup)
        {
            for (const auto &t : recording::log().triangles)
            {
                drawn += t.elements.empty() ? t.vertices.size() / 3 : t.elements.size() / 3;
            }
        }
    }
    std::sort(ms.begin(), ms.end());
    double sum = 0;
    for (double v : ms)
    {
        sum += v;
    }
    std::printf("bench_lumenar64 %u triangles in the list, %zu drawn, %d frames: median %.3f ms, "
                "mean %.3f ms, "
                "95th percentile %.3f ms per frame\n",
                triangles, drawn, frames, ms[ms.size() / 2], sum / ms.size(),
                ms[ms.size() * 95 / 100]);
    bench::target("bench_lumenar64", "renderer CPU time of a frame of 2,000 lit triangles, median",
                  ms[ms.size() / 2], "ms", bench::Better::Lower, 1.0);
    if (drawn == 0)
    {
        std::fprintf(stderr, "bench_lumenar64: no triangle reached the context\n");
        return 1;
    }
    return 0;
}
