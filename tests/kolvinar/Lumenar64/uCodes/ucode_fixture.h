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

} // namespace ucode
