// The machine as the display-list decoders see it, for their tests: RDRAM, DMEM with the task
// header, the registers in a GFX_INFO handed to the renderer's entry points, and the recording
// graphics context in place of the GPU. A decoder family is chosen the way a game's microcode
// is found: by a synthetic version text at the parser's character positions, or by a microcode
// text whose checksum is that of a known microcode.
#pragma once

#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "Types.h"
#include "renderer_harness.h"
#ifndef HARNESS_ON_GL
#include "lumenar64/recording_context.h"
#endif

namespace ucode
{

using Command = std::pair<u32, u32>;

// RDP command words used to set up a frame.
Command setCImg(u32 address, u32 width = 320);
Command setZImg(u32 address);
Command setScissor(u32 ulx, u32 uly, u32 lrx, u32 lry);
Command setOtherMode(u32 h, u32 l);
Command setCombine(u64 mux);

// A version text: "RSP Gfx ucode " followed by `name` at character 14 and `version` from
// character 28 (so that s[28] and s[31] hold what the parser reads).
std::string gfxText(const std::string &name, const std::string &version);

#ifndef HARNESS_ON_GL
// The triangles the renderer handed to the graphics context, in order: indexed draws through
// their elements, unindexed ones vertex by vertex, strips unfolded.
struct Triangle
{
    SPVertex v[3];
};
std::vector<Triangle> drawnTriangles();

// The rectangles of texture-rectangle draws (the corner vertices as handed over).
u32 texturedRectCount();
#endif

// Where the standard scene lies: matrices whose product gives every vertex w = 100, a 320 x 240
// viewport and four vertices of the 16-byte layout forming a square of side 100 around the
// origin (red, green, blue, white).
constexpr u32 kProjection = 0x10000;
constexpr u32 kModelView = 0x10040;
constexpr u32 kViewport = 0x10100;
constexpr u32 kVertices = 0x20000;

// The colour and depth images and the scissor of a 320 x 240 frame.
std::vector<Command> frame();

// The renderer's replay harness with a microcode of the test's choosing.
class Machine : public harness::Renderer
{
public:
    explicit Machine(const std::string &romName = "UCODE TEST");

    u8 r8(u32 address) const;
    // N64 (big-endian) views of DMEM.
    void dmem32(u32 offset, u32 value);
    u32 dmem32(u32 offset) const;
    void dmem16(u32 offset, u16 value);
    u16 dmem16(u32 offset) const;
    void dmem8(u32 offset, u8 value);
    u8 dmem8(u32 offset) const;

    // Consecutive 64-bit commands at an RDRAM address; the address after the last is returned.
    u32 commands(u32 address, std::initializer_list<Command> list);
    u32 commands(u32 address, const std::vector<Command> &list);

    // The next task runs the microcode whose data segment holds this version text, or whose
    // text has this checksum. Each call places a new microcode (at most three per machine).
    void useVersionText(const std::string &text);
    void useChecksum(u32 crc);

    // One graphics task whose display list starts at an address.
    void runTask(u32 dlAddress, u32 stackBytes = 0x400);

    // A fixed-point matrix and an N64 viewport record in RDRAM.
    void matrix(u32 address, const f32 m[4][4]);
    void viewport(u32 address, s16 sx, s16 sy, s16 tx, s16 ty, s16 sz = 0x1FF, s16 tz = 0x1FF);
    // A vertex of the 16-byte layout (x, y, z, flag, s, t, colour or normal).
    void vertex16(u32 address, s16 x, s16 y, s16 z, u32 rgba, s16 s = 0, s16 t = 0);
    void standardScene();

    u32 microcodeType() const;

private:
    u32 placeMicrocode();
    u32 m_ucode = 0;
    u32 m_ucodeData = 0;
    u32 m_placed = 0;
};

// The three command encodings of the geometry microcodes: F3D, F3DEX and F3DEX2.
enum class Family
{
    Base,
    Ex,
    Ex2
};

// The next task runs the family's own microcode (found by its version text).
void useFamily(Machine &m, Family f);

// The encoders of one family's commands.
struct Encoder
{
    Family f;

    u32 vi(u32 v) const
    {
        return f == Family::Base ? v * 10 : v * 2;
    }
    Command end() const
    {
        return {f == Family::Ex2 ? 0xDF000000u : 0xB8000000u, 0};
    }
    // A matrix loaded into the projection, multiplied into it, or loaded into the modelview
    // without a push.
    Command projection(u32 address) const
    {
        return f == Family::Ex2 ? Command{0xDA380007u, address} : Command{0x01030040u, address};
    }
    Command projectionMul(u32 address) const
    {
        return f == Family::Ex2 ? Command{0xDA380005u, address} : Command{0x01010040u, address};
    }
    Command modelViewLoad(u32 address) const
    {
        return f == Family::Ex2 ? Command{0xDA380003u, address} : Command{0x01020040u, address};
    }
    Command modelViewPush(u32 address) const
    {
        return f == Family::Ex2 ? Command{0xDA380002u, address} : Command{0x01060040u, address};
    }
    Command viewport(u32 address) const
    {
        return f == Family::Ex2 ? Command{0xDC080008u, address} : Command{0x03800010u, address};
    }
    Command segment(u32 seg, u32 base) const
    {
        return f == Family::Ex2 ? Command{0xDB060000u | (seg * 4), base}
                                : Command{0xBC000006u | ((seg * 4) << 8), base};
    }
    // The family's geometry-mode bits.
    u32 zbuffer() const
    {
        return 0x1;
    }
    u32 shade() const
    {
        return 0x4;
    }
    u32 smooth() const
    {
        return f == Family::Ex2 ? 0x200000u : 0x200u;
    }
    u32 cullFront() const
    {
        return f == Family::Ex2 ? 0x200u : 0x1000u;
    }
    u32 cullBack() const
    {
        return f == Family::Ex2 ? 0x400u : 0x2000u;
    }
    Command setGeometry(u32 bits) const
    {
        return f == Family::Ex2 ? Command{0xD9FFFFFFu, bits} : Command{0xB7000000u, bits};
    }
    Command clearGeometry(u32 bits) const
    {
        return f == Family::Ex2 ? Command{0xD9000000u | (~bits & 0xFFFFFF), 0}
                                : Command{0xB6000000u, bits};
    }
    Command shadeSmooth() const
    {
        return setGeometry(shade() | smooth());
    }
    Command vertices(u32 address, u32 n, u32 v0) const
    {
        switch (f)
        {
            case Family::Base:
                return {0x04000000u | ((n - 1) << 20) | (v0 << 16) | (n * 16), address};
            case Family::Ex:
                return {0x04000000u | (v0 << 17) | (n << 10) | (n * 16 - 1), address};
            default:
                return {0x01000000u | (n << 12) | ((v0 + n) << 1), address};
        }
    }
    u32 packed(u32 a, u32 b, u32 c) const
    {
        return (vi(a) << 16) | (vi(b) << 8) | vi(c);
    }
    std::vector<Command> tri1(u32 a, u32 b, u32 c) const
    {
        if (f == Family::Ex2)
        {
            return {{0x05000000u | packed(a, b, c), 0}};
        }
        return {{0xBF000000u, packed(a, b, c)}};
    }
    std::vector<Command> tri2(u32 a, u32 b, u32 c, u32 d, u32 e, u32 g) const
    {
        if (f == Family::Base)
        {
            return {{0xBF000000u, packed(a, b, c)}, {0xBF000000u, packed(d, e, g)}};
        }
        const u32 op = f == Family::Ex2 ? 0x06000000u : 0xB1000000u;
        return {{op | packed(a, b, c), packed(d, e, g)}};
    }
    std::vector<Command> quad(u32 a, u32 b, u32 c, u32 d) const
    {
        if (f == Family::Ex2)
        {
            return {{0x07000000u | packed(a, b, c), packed(a, c, d)}};
        }
        return {{0xB5000000u, (vi(a) << 24) | packed(b, c, d)}};
    }
};

} // namespace ucode
