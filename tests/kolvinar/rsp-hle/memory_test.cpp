/*
 * Checks the RDRAM access helpers, the rules for memory size and alignment, and the plugin entry
 * points. The memory tests write through the fixture and read through the helpers, or the other
 * way round, so both must agree on big-endian N64 order and on wrapping at the installed size.
 */
#include <gtest/gtest.h>

#include "memory.h"
#include "rsp_fixture.h"

TEST(RspMemory, BytesAndHalfwordsFollowTheN64Order)
{
    RspMachine m;
    m.w32(0x100, 0x11223344);
    m.w32(0x104, 0x55667788);

    uint8_t bytes[4];
    dram_load_u8(m.hle, bytes, 0x100, 4);
    EXPECT_EQ(bytes[0], 0x11);
    EXPECT_EQ(bytes[3], 0x44);

    uint16_t halves[2];
    // Starts in the middle of one word and ends in the next, so the order must hold across the
    // boundary.
    dram_load_u16(m.hle, halves, 0x102, 2);
    EXPECT_EQ(halves[0], 0x3344);
    EXPECT_EQ(halves[1], 0x5566);

    const uint16_t src[2] = {0xAAAA, 0xBBBB};
    dram_store_u16(m.hle, 0x106, src, 2);
    // The store changes only the lower half of this word; 0x5566 has to stay.
    EXPECT_EQ(m.r32(0x104), 0x5566AAAAu);
    EXPECT_EQ(m.r16(0x108), 0xBBBB);
}

TEST(RspMemory, RdramAddressesWrapAtTheInstalledSize)
{
    RspMachine m(0x400000);
    m.w32(0x10, 0xCAFEF00D);
    EXPECT_EQ(dram_r32(m.hle, 0x10), 0xCAFEF00Du);
    EXPECT_EQ(dram_r32(m.hle, 0x400010), 0xCAFEF00Du);
    // Only the low 22 bits count with 4 MiB installed, so both large addresses reach 0x10.
    EXPECT_EQ(dram_r32(m.hle, 0xFF000010), 0xCAFEF00Du);

    // A block that runs over the end continues at the start.
    m.w32(0x3FFFFC, 0x01020304);
    uint8_t bytes[8];
    dram_load_u8(m.hle, bytes, 0x3FFFFC, 8);
    EXPECT_EQ(bytes[3], 0x04);
    EXPECT_EQ(bytes[4], 0x00);
    const uint32_t words[2] = {1, 2};
    dram_store_u32(m.hle, 0x3FFFFC, words, 2);
    EXPECT_EQ(m.r32(0), 2u);
}

// Sizes round down to a power of two between 0x1000 and 0x800000, which lets an address wrap with
// a simple mask. For example, 0x5FFFFF becomes 0x400000.
TEST(RspMemory, InstalledSizeIsAPowerOfTwoUpToEightMiB)
{
    RspMachine m;
    const struct
    {
        uint32_t given;
        uint32_t kept;
    } cases[] = {{0x400000, 0x400000},
                 {0x800000, 0x800000},
                 {0x1000000, 0x800000},
                 {0x5FFFFF, 0x400000},
                 {0, 0x1000}};
    for (const auto &c : cases)
    {
        hle_set_dram_size(m.hle, c.given);
        EXPECT_EQ(m.hle->dram_size, c.kept) << std::hex << c.given;
    }
}

TEST(RspMemory, AlignRoundsUpToPowersOfTwo)
{
    EXPECT_EQ(align(0, 32), 0u);
    EXPECT_EQ(align(1, 32), 32u);
    EXPECT_EQ(align(32, 32), 32u);
    EXPECT_EQ(clamp_s16(40000), 32767);
    EXPECT_EQ(clamp_s16(-40000), -32768);
}

TEST(RspPlugin, EntryPointsAnswerAsThePluginInterfaceExpects)
{
    kv64p_plugin_type type = KV64PLUGIN_NULL;
    int version = 0;
    int api = 0;
    const char *name = nullptr;
    // Starts at -1 so that the expected 0 proves the call wrote it.
    int caps = -1;
    EXPECT_EQ(hlePluginGetVersion(&type, &version, &api, &name, &caps), KV64ERR_SUCCESS);
    EXPECT_EQ(type, KV64PLUGIN_RSP);
    EXPECT_EQ(version, 0x20509);
    EXPECT_EQ(api, 0x20000);
    EXPECT_NE(name, nullptr);
    EXPECT_EQ(caps, 0);
    EXPECT_EQ(hlePluginGetVersion(nullptr, nullptr, nullptr, nullptr, nullptr), KV64ERR_SUCCESS);

    // Expects a plugin that is not started, so no earlier test may leave it running. A second
    // startup is refused, and one shutdown is enough afterwards.
    EXPECT_EQ(hlePluginShutdown(), KV64ERR_NOT_INIT);
    EXPECT_EQ(hlePluginStartup(nullptr, nullptr, nullptr), KV64ERR_SUCCESS);
    EXPECT_EQ(hlePluginStartup(nullptr, nullptr, nullptr), KV64ERR_ALREADY_INIT);
    EXPECT_EQ(hlePluginShutdown(), KV64ERR_SUCCESS);

    RspMachine m;
    // The whole cycle budget is reported as used.
    EXPECT_EQ(hleDoRspCycles(1234), 1234u);
}
