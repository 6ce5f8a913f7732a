// The machine as the renderer sees it, for tests: 8 MiB RDRAM, DMEM, IMEM, the cartridge header
// and the register words in a GFX_INFO, handed to the renderer's entry points, with the
// recording graphics context in place of the GPU.
#pragma once

#include <cctype>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "GBI.h"
#include "Types.h"
#ifndef HARNESS_ON_GL
#include "lumenar64/recording_context.h"
#endif
#include "plugin/plugin.h"

namespace harness
{

// RDP command words.
namespace rdp
{
inline std::pair<u32, u32> setCImg(u32 format, u32 size, u32 width, u32 address)
{
    return {0xFF000000u | (format << 21) | (size << 19) | ((width - 1) & 0xFFF), address};
}
inline std::pair<u32, u32> setZImg(u32 address)
{
    return {0xFE000000u, address};
}
inline std::pair<u32, u32> setTImg(u32 format, u32 size, u32 width, u32 address)
{
    return {0xFD000000u | (format << 21) | (size << 19) | ((width - 1) & 0xFFF), address};
}
inline std::pair<u32, u32> setScissor(u32 ulx, u32 uly, u32 lrx, u32 lry)
{
    return {0xED000000u | ((ulx * 4) << 12) | (uly * 4), ((lrx * 4) << 12) | (lry * 4)};
}
inline std::pair<u32, u32> setOtherMode(u32 h, u32 l)
{
    return {0xEF000000u | (h & 0xFFFFFF), l};
}
inline std::pair<u32, u32> setFillColor(u32 c)
{
    return {0xF7000000u, c};
}
inline std::pair<u32, u32> fillRect(u32 ulx, u32 uly, u32 lrx, u32 lry)
{
    return {0xF6000000u | ((lrx * 4) << 12) | (lry * 4), ((ulx * 4) << 12) | (uly * 4)};
}
inline std::pair<u32, u32> fullSync()
{
    return {0xE9000000u, 0};
}
inline std::pair<u32, u32> setCombine(u64 mux)
{
    return {0xFC000000u | static_cast<u32>((mux >> 32) & 0xFFFFFF), static_cast<u32>(mux)};
}
} // namespace rdp

// The cycle-type bits of the other-mode high word.
constexpr u32 kFill = 3u << 20;
constexpr u32 kCopy = 2u << 20;
constexpr u32 kOneCycle = 0;
constexpr u32 kTwoCycle = 1u << 20;

// The machine's memories and registers around the renderer. Built with HARNESS_ON_GL, it runs
// on the real GL back end instead of the recording context.
class Renderer
{
public:
    // The renderer opened for a ROM of this internal name, with frame-buffer emulation on or off.
    explicit Renderer(const std::string &romName = "RENDERER TEST", bool fbEmulation = true);
    virtual ~Renderer();
    Renderer(const Renderer &) = delete;

    // N64 (big-endian) views of RDRAM.
    void w32(u32 address, u32 value)
    {
        rdram[(address & 0x7FFFFF) >> 2] = value;
    }
    u32 r32(u32 address) const
    {
        return rdram[(address & 0x7FFFFF) >> 2];
    }
    void w16(u32 address, u16 value);
    u16 r16(u32 address) const;
    void w8(u32 address, u8 value);
    // Consecutive 64-bit commands at an RDRAM address.
    void commands(u32 address, std::initializer_list<std::pair<u32, u32>> list);

    // A graphics task whose display list starts at dlAddress.
    void task(u32 dlAddress, u32 stackBytes = 0x400, u32 ucode = 0, u32 ucodeData = 0,
              u32 ucodeDataSize = 0);
    void processDList();
    // Commands appended to RDRAM at rdpAddress and handed to the RDP list interpreter.
    void rdpList(u32 rdpAddress, std::initializer_list<std::pair<u32, u32>> list);
    void rdpList(u32 rdpAddress, const std::vector<std::pair<u32, u32>> &list);
    void updateScreen();

    // VI registers of a 320 x 240 16-bit NTSC picture at an origin.
    void vi320x240(u32 origin);

    u32 &reg(u32 index)
    {
        return regs[index];
    }

    std::vector<u32> rdram;
    std::vector<u32> dmem;
    std::vector<u32> imem;
    std::vector<u32> header;
    u32 regs[32] = {};
    u32 interrupts = 0;

    enum
    {
        MI_INTR = 0,
        DPC_START,
        DPC_END,
        DPC_CURRENT,
        DPC_STATUS,
        DPC_CLOCK,
        DPC_BUFBUSY,
        DPC_PIPEBUSY,
        DPC_TMEM,
        VI_STATUS,
        VI_ORIGIN,
        VI_WIDTH,
        VI_INTR,
        VI_V_CURRENT_LINE,
        VI_TIMING,
        VI_V_SYNC,
        VI_H_SYNC,
        VI_LEAP,
        VI_H_START,
        VI_V_START,
        VI_V_BURST,
        VI_X_SCALE,
        VI_Y_SCALE,
        SP_STATUS
    };

private:
    GFX_INFO m_info{};
};

// The display-list transform of a test's triangles: the microcode's constants as the tests use
// them, the identity modelview (at 0x1000), the projection given (N64 order, at 0x1040) and the
// viewport (at 0x1100) that puts clip (x, y, w) at screen (160 + 160 x / w, 120 - 160 y / w).
void screenTransform(Renderer &r, const f32 (&projection)[4][4]);
// A projection whose screen x and y are the model's: the model's screen pixels at w 160.
constexpr f32 kScreenPixels[4][4] = {
    {1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, 1, 0}, {-160, 120, 0, 160}};

// Installs, for display lists, the RDP commands and a minimal set of list commands: 0xDF ends
// the list, 0xDE calls (w0 bit 16 clear) or branches to the segmented address in w1.
void installTestCommands();

// A case's description as a test name: its letters and digits, '_' for anything else.
inline std::string caseName(const char *what)
{
    std::string name;
    for (const char *p = what; *p != 0; ++p)
    {
        name += std::isalnum(static_cast<unsigned char>(*p)) != 0 ? *p : '_';
    }
    return name;
}

template <class Case>
std::string caseName(const ::testing::TestParamInfo<Case> &info)
{
    return caseName(info.param.what);
}

} // namespace harness
