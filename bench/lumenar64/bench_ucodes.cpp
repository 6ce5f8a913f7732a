// Renderer CPU time per frame for lists of the 2D and depth-sorted microcodes, replayed as
// graphics tasks with the screen update, on the recording graphics context: a full-screen S2DEX
// background (drawn in one piece, and cut into strips by the microcode's own routines) and a
// ZSort frame of transformed vertices and an object list of 600 textured polygons.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "bench_target.h"

#include "Config.h"
#include "GBI.h"
#include "uCodes/ucode_fixture.h"

using ucode::Command;
using ucode::Machine;

namespace
{

const u32 kList = 0x1000;
const u32 kImage = 0x300000;

struct Result
{
    double median, p95;
    size_t draws;
};

Result measure(Machine &m, const std::function<void()> &beforeFrame)
{
    const int warmup = 30, frames = 300;
    std::vector<double> ms;
    size_t draws = 0;
    for (int f = 0; f < warmup + frames; ++f)
    {
        beforeFrame();
        recording::reset();
        m.reg(Machine::VI_ORIGIN) = (f & 1) != 0 ? 0x100000 : 0x180000;
        const auto t0 = std::chrono::steady_clock::now();
        m.runTask(kList);
        m.updateScreen();
        const auto t1 = std::chrono::steady_clock::now();
        if (f >= warmup)
        {
            ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        }
        if (f == warmup)
        {
            draws = recording::log().triangles.size() + recording::log().rects.size();
        }
    }
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms[ms.size() * 95 / 100], draws};
}

void report(const char *name, const Result &r)
{
    std::printf("bench_ucodes %s: %zu draws, median %.3f ms, 95th percentile %.3f ms per frame\n",
                name, r.draws, r.median, r.p95);
    bench::target("bench_ucodes", std::string(name) + ", median per frame", r.median, "ms",
                  bench::Better::Lower, 1.0);
}

// A 320 x 240 16-bit background record at 0x10000, copy mode or scaled one-cycle mode.
void writeBackground(Machine &m, bool scaled)
{
    const u32 a = 0x10000;
    const u16 h[8] = {0, 320 * 4, 0, 320 * 4, 0, 240 * 4, 0, 240 * 4};
    for (u32 i = 0; i < 8; ++i)
    {
        m.w16(a + 2 * i, h[i]);
    }
    m.w32(a + 16, kImage);
    m.w16(a + 20, 0xFFF4);
    m.w8(a + 22, G_IM_FMT_RGBA);
    m.w8(a + 23, G_IM_SIZ_16b);
    // Copy mode: 80-word lines, 6 lines (24 rows in 10.2) per 4 KiB load. One-cycle mode reads
    // the same bytes as scale 1.0 in x and y and a zero image origin.
    const u16 copy[6] = {80, 6 * 4, 0, 5, 80, 6 * 640};
    const u16 oneCycle[6] = {1024, 1024, 0, 0, 0, 0};
    for (u32 i = 0; i < 6; ++i)
    {
        m.w16(a + 28 + 2 * i, scaled ? oneCycle[i] : copy[i]);
    }
}

void backgroundBench(const char *name, bool scaled, u32 bgMode)
{
    Machine m;
    for (u32 i = 0; i < 320 * 240; ++i)
    {
        m.w16(kImage + 2 * i, static_cast<u16>(((i * 0x9E37u) & 0xFFFE) | 1));
    }
    writeBackground(m, scaled);
    std::vector<Command> l = ucode::frame();
    l.push_back({scaled ? 0x01000000u : 0x02000000u, 0x10000});
    l.push_back({0xB8000000u, 0});
    m.commands(kList, l);
    m.useVersionText(ucode::gfxText("S2DEX", "1.07"));
    m.runTask(kList);
    config.graphics2D.bgMode = bgMode;
    report(name, measure(m, [] {}));
}

void zsortBench()
{
    Machine m;
    // The transform: a combined matrix with w = z + 100 and the viewport.
    const f32 combined[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 1}, {0, 0, 0, 100}};
    m.matrix(0x10000, combined);
    m.viewport(0x10100, 160, 120, 160, 120);
    // 64 vertices in DMEM (12-bit 0x500), transformed to 12-bit 0x700.
    // An RDP list shared by every node: texture image, tile and load.
    const u32 rdp = 0x11000;
    m.commands(rdp, {{0xFD100000u, 0x20000},
                     {0xF5100000u, 0x07000000u},
                     {0xF3000000u, 0x0703F100u},
                     {0xF5100400u, 0},
                     {0xF2000000u, 0x0007C07Cu},
                     {0xDF000000u, 0}});
    for (u32 i = 0; i < 32 * 32; ++i)
    {
        m.w16(0x20000 + 2 * i, static_cast<u16>(((i * 0x9E37u) & 0xFFFE) | 1));
    }
    // 600 nodes alternating textured triangles and quadrangles over the screen.
    const u32 nodes = 0x30000;
    const u32 count = 600;
    for (u32 n = 0; n < count; ++n)
    {
        const u32 a = nodes + n * 0x60;
        const u32 type = (n & 1) != 0 ? 4 : 2;
        const u32 next = n + 1 < count ? (nodes + (n + 1) * 0x60) | ((n & 1) != 0 ? 2 : 4) : 0;
        m.w32(a + 0, next);
        m.w32(a + 4, rdp);
        m.w32(a + 8, 0);
        m.w32(a + 12, 0);
        const s16 x = static_cast<s16>((n % 20) * 16 * 4), y = static_cast<s16>((n / 20) * 8 * 4);
        const s16 corners[4][2] = {{x, y},
                                   {static_cast<s16>(x + 64), y},
                                   {x, static_cast<s16>(y + 64)},
                                   {static_cast<s16>(x + 64), static_cast<s16>(y + 64)}};
        for (u32 v = 0; v < (type == 4 ? 4u : 3u); ++v)
        {
            const u32 p = a + 16 + 16 * v;
            m.w16(p + 0, static_cast<u16>(corners[v][0]));
            m.w16(p + 2, static_cast<u16>(corners[v][1]));
            m.w32(p + 4, 0x80C0FFFFu);
            m.w16(p + 8, static_cast<u16>(32 * 16 * (v & 1)));
            m.w16(p + 10, static_cast<u16>(32 * 16 * (v >> 1)));
            m.w32(p + 12, 0x7FFFFFFF / 3100);
        }
    }
    std::vector<Command> l = ucode::frame();
    l.insert(l.end(), {{0xDC000008u, 0x10000},
                       {0xDC00000Cu, 0x10100},
                       {0xD6000000u, (63u << 24) | (0x500u << 12) | 0x700u},
                       {0x80000000u, nodes | 2},
                       {0xDF000000u, 0}});
    m.commands(kList, l);
    for (u32 i = 0; i < 64; ++i)
    {
        m.dmem16(0x100 + 6 * i, static_cast<u16>(i * 3));
        m.dmem16(0x102 + 6 * i, static_cast<u16>(i * 2));
        m.dmem16(0x104 + 6 * i, static_cast<u16>(i));
    }
    m.useVersionText(ucode::gfxText("ZSortp", "0.33"));
    report("ZSort object list of 600 polygons with 64 transformed vertices", measure(m, [] {}));
}

} // namespace

int main()
{
    backgroundBench("S2DEX background 320 x 240 in one piece", false, Config::bgOnePiece);
    backgroundBench("S2DEX background 320 x 240 in strips (copy mode)", false, Config::bgStripped);
    backgroundBench("S2DEX background 320 x 240 in strips (one-cycle mode)", true,
                    Config::bgStripped);
    zsortBench();
    return 0;
}
