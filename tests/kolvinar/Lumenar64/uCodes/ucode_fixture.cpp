/*
 * Builds the memory image a microcode test runs on and hands it to the emulator. A test selects a
 * microcode, which writes its text and data into RDRAM and remembers where they lie, then writes
 * commands and records, then runs the task; selection has to precede the run because the run
 * passes on the remembered addresses. Draw results come back through the recording log, while
 * microcodeType reads the global GBI.
 */
#include "ucode_fixture.h"

#include <cmath>

#include "GBI.h"
#include "Graphics/Parameters.h"
#include "RSP.h"
#include "stack/sdk_gbi.h"

namespace ucode
{

namespace
{

// Microcodes are placed from 0x5000 on, one slot (4 KiB of text, then 2 KiB of data) per
// selection; the tests keep their own data elsewhere.
const u32 kMicrocodeArea = 0x5000;
const u32 kSlot = 0x1800;

} // namespace

Command setCImg(u32 address, u32 width)
{
    // The width field holds width - 1, so 320 is stored as 0x13F. The 2 at bit 19 is the 16-bit
    // pixel size.
    return {0xFF000000u | (0u << 21) | (2u << 19) | ((width - 1) & 0xFFF), address};
}

Command setZImg(u32 address)
{
    return {0xFE000000u, address};
}

Command setScissor(u32 ulx, u32 uly, u32 lrx, u32 lry)
{
    // Coordinates are in quarter pixels: 320 becomes 0x500. Nothing is masked, so a value of 1024
    // or more spills out of its 12-bit field.
    return {0xED000000u | ((ulx * 4) << 12) | (uly * 4), ((lrx * 4) << 12) | (lry * 4)};
}

Command setOtherMode(u32 h, u32 l)
{
    return {0xEF000000u | (h & 0xFFFFFF), l};
}

Command setCombine(u64 mux)
{
    return {0xFC000000u | static_cast<u32>((mux >> 32) & 0xFFFFFF), static_cast<u32>(mux)};
}

std::string gfxText(const std::string &name, const std::string &version)
{
    std::string s = "RSP Gfx ucode ";
    s += name;
    // The version starts at column 28 whatever the name's length. The prefix takes 14 characters,
    // so a name longer than 14 is cut.
    s.resize(28, ' ');
    s += version;
    return s;
}

#ifndef HARNESS_ON_GL
std::vector<Triangle> drawnTriangles()
{
    std::vector<Triangle> out;
    const u32 strip = static_cast<u32>(graphics::drawmode::TRIANGLE_STRIP);
    for (const recording::TriangleDraw &d : recording::log().triangles)
    {
        std::vector<SPVertex> seq;
        if (!d.elements.empty())
        {
            for (u16 e : d.elements)
            {
                // An index past the vertices is dropped, and later indices move up one place in
                // the sequence.
                if (e < d.vertices.size())
                {
                    seq.push_back(d.vertices[e]);
                }
            }
        }
        else
        {
            seq = d.vertices;
        }
        if (d.mode == strip)
        {
            // A strip of four vertices gives (0, 1, 2) and (1, 2, 3), in stored order without
            // evening out the winding. Writing i + 2 < size keeps the unsigned bound from wrapping
            // on an empty draw.
            for (size_t i = 0; i + 2 < seq.size(); ++i)
            {
                out.push_back({{seq[i], seq[i + 1], seq[i + 2]}});
            }
        }
        else
        {
            for (size_t i = 0; i + 2 < seq.size(); i += 3)
            {
                out.push_back({{seq[i], seq[i + 1], seq[i + 2]}});
            }
        }
    }
    return out;
}

u32 texturedRectCount()
{
    u32 n = 0;
    for (const recording::RectDraw &r : recording::log().rects)
    {
        n += r.texrect ? 1 : 0;
    }
    return n;
}
#endif

Machine::Machine(const std::string &romName) : harness::Renderer(romName)
{
    // The video interface shows a 320 x 240 16-bit picture of the colour image the tests use, so
    // that the window's scale is that of a running game.
    vi320x240(0x200000);
}

u8 Machine::r8(u32 address) const
{
    // RDRAM is kept as host-order words, so big-endian byte 0 of a word is host byte 3. The mask
    // wraps addresses at 8 MiB.
    return reinterpret_cast<const u8 *>(rdram.data())[(address ^ 3) & 0x7FFFFF];
}

void Machine::dmem32(u32 offset, u32 value)
{
    dmem[(offset & 0xFFF) >> 2] = value;
}

u32 Machine::dmem32(u32 offset) const
{
    return dmem[(offset & 0xFFF) >> 2];
}

void Machine::dmem16(u32 offset, u16 value)
{
    // Offset 0 maps to host bytes 2 and 3, the upper half of the word; odd offsets round down.
    std::memcpy(reinterpret_cast<u8 *>(dmem.data()) + ((offset ^ 2) & 0xFFE), &value, 2);
}

u16 Machine::dmem16(u32 offset) const
{
    u16 v;
    std::memcpy(&v, reinterpret_cast<const u8 *>(dmem.data()) + ((offset ^ 2) & 0xFFE), 2);
    return v;
}

void Machine::dmem8(u32 offset, u8 value)
{
    reinterpret_cast<u8 *>(dmem.data())[(offset ^ 3) & 0xFFF] = value;
}

u8 Machine::dmem8(u32 offset) const
{
    return reinterpret_cast<const u8 *>(dmem.data())[(offset ^ 3) & 0xFFF];
}

u32 Machine::commands(u32 address, std::initializer_list<Command> list)
{
    return commands(address, std::vector<Command>(list));
}

u32 Machine::commands(u32 address, const std::vector<Command> &list)
{
    for (const Command &c : list)
    {
        w32(address, c.first);
        w32(address + 4, c.second);
        address += 8;
    }
    // The address just past the list, e.g. 0x1018 for three commands at 0x1000, lets a caller
    // append. No end command is added.
    return address;
}

u32 Machine::placeMicrocode()
{
    // Slots repeat after three selections, so the area spans 0x5000 to 0x97FF and a fourth
    // selection overwrites the first.
    const u32 text = kMicrocodeArea + (m_placed % 3) * kSlot;
    ++m_placed;
    // Clearing text and data removes what an earlier selection left in a reused slot, such as the
    // tail of a longer version text.
    for (u32 i = 0; i < kSlot; i += 4)
    {
        w32(text + i, 0);
    }
    // A text of its own for every selection: no two selections share a checksum by accident.
    w32(text, 0x5543444Fu + m_placed);
    m_ucode = text;
    m_ucodeData = text + 0x1000;
    return text;
}

void Machine::useVersionText(const std::string &textString)
{
    placeMicrocode();
    for (u32 i = 0; i < textString.size(); ++i)
    {
        w8(m_ucodeData + 0x100 + i, static_cast<u8>(textString[i]));
    }
}

void Machine::useChecksum(u32 crc)
{
    const u32 text = placeMicrocode();
    // The last word of the text is chosen so that the checksum of the 4 KiB comes out as wanted.
    const u8 *bytes = reinterpret_cast<const u8 *>(rdram.data()) + text;
    // This must come after the other text words are final, since the word is computed from them.
    rdram[(text + 4092) >> 2] = sdk::checksum_word(bytes, 4096, crc);
}

void Machine::runTask(u32 dlAddress, u32 stackBytes)
{
    task(dlAddress, stackBytes, m_ucode, m_ucodeData, 0x800);
    processDList();
}

void Machine::matrix(u32 address, const f32 m[4][4])
{
    for (u32 i = 0; i < 16; ++i)
    {
        // Entries are s15.16, with the 16 integer halves first and the fractions 32 bytes later:
        // -0.5 is 0xFFFF8000, stored as 0xFFFF and 0x8000.
        const s32 fixed = static_cast<s32>(std::lround(m[i / 4][i % 4] * 65536.0f));
        w16(address + i * 2, static_cast<u16>(static_cast<u32>(fixed) >> 16));
        w16(address + 32 + i * 2, static_cast<u16>(fixed & 0xFFFF));
    }
}

void Machine::viewport(u32 address, s16 sx, s16 sy, s16 tx, s16 ty, s16 sz, s16 tz)
{
    const s16 v[8] = {static_cast<s16>(sx * 4), static_cast<s16>(sy * 4), sz, 0,
                      static_cast<s16>(tx * 4), static_cast<s16>(ty * 4), tz, 0};
    for (u32 i = 0; i < 8; ++i)
    {
        w16(address + i * 2, static_cast<u16>(v[i]));
    }
}

std::vector<Command> frame()
{
    // The colour image is the one the constructor's video interface shows.
    return {setCImg(0x200000), setZImg(0x280000), setScissor(0, 0, 320, 240)};
}

void Machine::vertex16(u32 address, s16 x, s16 y, s16 z, u32 rgba, s16 s, s16 t)
{
    w16(address + 0, static_cast<u16>(x));
    w16(address + 2, static_cast<u16>(y));
    w16(address + 4, static_cast<u16>(z));
    w16(address + 6, 0);
    w16(address + 8, static_cast<u16>(s));
    w16(address + 10, static_cast<u16>(t));
    w32(address + 12, rgba);
}

void Machine::standardScene()
{
    // With w = 100 the corners at x = -50 and 50 project to -0.5 and 0.5, which the viewport puts
    // at pixels 80 and 240.
    const f32 projection[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 100}};
    const f32 identity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    matrix(kProjection, projection);
    matrix(kModelView, identity);
    viewport(kViewport, 160, 120, 160, 120);
    vertex16(kVertices + 0, -50, -50, 0, 0xFF0000FF);
    vertex16(kVertices + 16, 50, -50, 0, 0x00FF00FF);
    vertex16(kVertices + 32, 50, 50, 0, 0x0000FFFF);
    vertex16(kVertices + 48, -50, 50, 0, 0xFFFFFFFF);
}

u32 Machine::microcodeType() const
{
    return GBI.getMicrocodeType();
}

void useFamily(Machine &m, Family f)
{
    switch (f)
    {
        case Family::Base:
            m.useVersionText("RSP SW Version: 2.0D, 04-01-96");
            break;
        case Family::Ex:
            m.useVersionText(gfxText("F3DEX", "1.23"));
            break;
        case Family::Ex2:
            m.useVersionText(gfxText("F3DEX", "fo 2.06"));
            break;
    }
}

} // namespace ucode
