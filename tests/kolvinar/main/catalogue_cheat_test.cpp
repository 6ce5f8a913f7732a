/*
 * Drives three parts of the ROM front end through global state: the text catalogue, the ROM loader
 * and the cheat engine. Catalogue tests hand a text to the parser, then look entries up by MD5 or
 * checksum and read refusals from the captured log, so the debug callback has to be in place
 * before parsing. The loader test reads its results back from mapped memory, ROM_SETTINGS and
 * ROM_PARAMS. Cheat tests add codes to g_cheat_ctx, run a pass over the machine's memory and
 * inspect single bytes.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "../device/machine_fixture.h"
#include "main/cheat.h"
#include "main/rom.h"
#include "main/util.h"

namespace
{

uint8_t md5_of(const char *hex, uint8_t out[16])
{
    parse_hex(hex, out, 16);
    return out[0];
}

} // namespace

TEST(Catalogue, ParsesSectionsReferencesAndRefusals)
{
    SetDebugCallback(LogCapture::callback, nullptr);
    // Emptied so that the message checks below can't be met by lines an earlier test left behind.
    LogCapture::lines().clear();
    romdatabase_open_text("# header\n"
                          "[00000000000000000000000000000001]\n"
                          "GoodName=Base (U)\n"
                          "CRC=12345678 9abcdef0\n"
                          "SaveType=Flash RAM\n"
                          "Players=2\n"
                          "Rumble=yes\n"
                          "CountPerOp=0\n"
                          "Cheat0=D109A814 0320\n"
                          "Cheat1=8109A814 0000\n"
                          "[00000000000000000000000000000002]\n"
                          "GoodName=Alt (E)\n"
                          "CRC=11111111 22222222\n"
                          "RefMD5=00000000000000000000000000000001\n"
                          "[0000000000000000000000000000003]\n"
                          "GoodName=Bad\n"
                          "[00000000000000000000000000000004]\n"
                          "CRC=12345678 9ABCDEF0 00\n"
                          "Mystery=1\n");
    uint8_t md5[16];
    md5_of("00000000000000000000000000000001", md5);
    romdatabase_entry *base = ini_search_by_md5(md5);
    ASSERT_NE(base, nullptr);
    EXPECT_STREQ(base->goodname, "Base (U)");
    EXPECT_EQ(base->savetype, FLASH_RAM);
    EXPECT_EQ(base->players, 2);
    EXPECT_EQ(base->rumble, 1) << "\"yes\" is refused, the default stays";
    EXPECT_EQ(base->countperop, 2);
    EXPECT_STREQ(base->cheats, "D109A814 0320;8109A814 0000");

    md5_of("00000000000000000000000000000002", md5);
    romdatabase_entry *alt = ini_search_by_md5(md5);
    ASSERT_NE(alt, nullptr);
    EXPECT_STREQ(alt->goodname, "Alt (E)");
    EXPECT_EQ(alt->savetype, FLASH_RAM) << "inherited through RefMD5";
    EXPECT_STREQ(alt->cheats, base->cheats);
    // This compares the two pointers, where the check above compares the characters.
    EXPECT_NE(alt->cheats, base->cheats) << "texts are copied";

    // The section's second checksum is 9abcdef0, so a hit with 0 shows that the first one is
    // enough to find an entry.
    EXPECT_EQ(ini_search_by_crc(0x12345678, 0), base);
    EXPECT_EQ(ini_search_by_crc(0x11111111, 0), alt);
    EXPECT_EQ(ini_search_by_crc(0x99999999, 0x9abcdef0), nullptr) << "other bucket";

    for (const char *msg : {"Invalid rumble string on line 7", "Invalid CountPerOp on line 8",
                            "Invalid MD5 on line 15", "Ignoring property on line 16",
                            "Invalid CRC on line 18", "Unknown property on line 19"})
    {
        EXPECT_TRUE(LogCapture::contains(msg)) << msg;
    }

    romdatabase_open_text(
        "[00000000000000000000000000000005]\nRefMD5=00000000000000000000000000000006\n"
        "[00000000000000000000000000000006]\nRefMD5=00000000000000000000000000000005\n");
    EXPECT_TRUE(LogCapture::contains("Unable to resolve rom database entries (loop)"));
    romdatabase_close();

    // A section that repeats its CRC line keeps the last one, and the bucket walk ends, whether
    // the two checksums share a bucket or not, and when a broken CRC line comes between the two.
    romdatabase_open_text(
        "[00000000000000000000000000000007]\nCRC=AA000001 00000002\nCRC=AA000003 00000004\n"
        "[00000000000000000000000000000008]\nCRC=BB000001 00000005\nCRC=CC000001 00000006\n"
        "[00000000000000000000000000000009]\nCRC=DD000001 00000007\nCRC=broken\n"
        "CRC=DD000002 00000008\n");
    romdatabase_entry *after_broken = ini_search_by_crc(0xDD000002, 0);
    ASSERT_NE(after_broken, nullptr);
    EXPECT_EQ(after_broken->crc2, 0x00000008u);
    // No section has this checksum, so the search has to reach the end of its chain; an entry
    // linked to itself would hang here.
    EXPECT_EQ(ini_search_by_crc(0xDD0000FF, 0), nullptr);
    romdatabase_entry *same = ini_search_by_crc(0xAA000003, 0);
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(same->crc2, 0x00000004u);
    // The replaced checksum must stop finding the entry, not merely gain a newer one beside it.
    EXPECT_EQ(ini_search_by_crc(0xAA000001, 0), nullptr);
    EXPECT_EQ(ini_search_by_crc(0xBB000001, 0), nullptr);
    romdatabase_entry *moved = ini_search_by_crc(0xCC000001, 0);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->crc2, 0x00000006u);
    romdatabase_close();
    SetDebugCallback(nullptr, nullptr);
}

TEST(RomLoader, ByteOrdersHeaderAndDefaults)
{
    TestMachine m;
    std::vector<uint8_t> z64(8192, 0);
    const uint8_t start[4] = {0x80, 0x37, 0x12, 0x40};
    std::memcpy(z64.data(), start, 4);
    std::memcpy(z64.data() + 32, "ABC                 ", 20);
    // Byte 62 is the region, and 'P' is what makes the system type PAL below.
    z64[62] = 'P';
    // The bytes within a word all differ (64 gives 0xC0, 65 gives 0xC7), so a wrong swap shows up;
    // zeros would look alike in every order.
    for (size_t i = 64; i < z64.size(); ++i)
    {
        z64[i] = static_cast<uint8_t>(i * 7);
    }
    std::vector<uint8_t> v64 = z64, n64 = z64;
    // Swapping pairs turns the start 80 37 12 40 into 37 80 40 12; the loop after it reverses
    // whole words, giving 40 12 37 80.
    for (size_t i = 0; i < z64.size(); i += 2)
    {
        std::swap(v64[i], v64[i + 1]);
    }
    for (size_t i = 0; i < z64.size(); i += 4)
    {
        std::swap(n64[i], n64[i + 3]);
        std::swap(n64[i + 1], n64[i + 2]);
    }
    std::string md5;
    for (const std::vector<uint8_t> *image : {&z64, &v64, &n64})
    {
        ASSERT_EQ(open_rom(image->data(), static_cast<unsigned int>(image->size())),
                  KV64ERR_SUCCESS);
        EXPECT_EQ(std::memcmp(mem_base_u32(g_mem_base, 0x10000000), z64.data(), z64.size()), 0);
        // The first image sets the reference, and the other two must match it although their input
        // bytes differ, so the hash has to be independent of the input order.
        if (md5.empty())
        {
            md5 = ROM_SETTINGS.MD5;
        }
        EXPECT_EQ(md5, ROM_SETTINGS.MD5);
    }
    EXPECT_STREQ(ROM_SETTINGS.goodname, "ABC (unknown rom)");
    EXPECT_EQ(ROM_SETTINGS.savetype, NONE);
    EXPECT_EQ(ROM_PARAMS.systemtype, SYSTEM_PAL);
    EXPECT_EQ(ROM_PARAMS.countperop, 2);
    EXPECT_EQ(ROM_PARAMS.sidmaduration, 0x900u);

    std::vector<uint8_t> junk(8192, 0x55);
    EXPECT_EQ(open_rom(junk.data(), static_cast<unsigned int>(junk.size())), KV64ERR_INPUT_INVALID);
    // Four bytes more than 64 MiB, with a valid start, so that the size is the reason for the
    // refusal.
    std::vector<uint8_t> huge(0x4000004, 0);
    std::memcpy(huge.data(), start, 4);
    EXPECT_EQ(open_rom(huge.data(), static_cast<unsigned int>(huge.size())), KV64ERR_INPUT_INVALID);
}

// Each test gets its own machine, but g_cheat_ctx is global, so its cheats have to be deleted
// after each test or they would carry over to the next.
class Cheats : public ::testing::Test
{
protected:
    TestMachine m;
    void SetUp() override
    {
        cheat_init(&g_cheat_ctx);
    }
    void TearDown() override
    {
        cheat_delete_all(&g_cheat_ctx);
    }
    void add(const char *name, std::initializer_list<kv64p_cheat_code> codes)
    {
        std::vector<kv64p_cheat_code> v(codes);
        cheat_add_new(&g_cheat_ctx, name, v.data(), static_cast<int>(v.size()));
    }
    uint8_t &byte(uint32_t a)
    {
        // Memory holds 32-bit words in little-endian order, so a big-endian byte address is
        // flipped within its word: 0x201 is found at index 0x202.
        return m.rdram_bytes_ptr()[a ^ 3];
    }
};

TEST_F(Cheats, ConditionsGuardOnlyTheNextCode)
{
    byte(0x100) = 7;
    // 0x100 holds 7, so the first condition passes and 0x200 is written. The second wants 8 and
    // fails, which skips the write to 0x202 but not the one to 0x203.
    add("c", {{0xD0000100, 0x07},
              {0x80000200, 0x11},
              {0x80000201, 0x22},
              {0xD0000100, 0x08},
              {0x80000202, 0x33},
              {0x80000203, 0x44}});
    cheat_apply_cheats(&g_cheat_ctx, &m.dev->r4300, 1);
    EXPECT_EQ(byte(0x200), 0x11);
    EXPECT_EQ(byte(0x201), 0x22);
    EXPECT_EQ(byte(0x202), 0x00) << "guarded by a failed condition";
    EXPECT_EQ(byte(0x203), 0x44);
}

TEST_F(Cheats, RepeaterBootPassAndRestoreOnDisable)
{
    byte(0x300) = 0x99;
    // 0x0A is the repeat count, 02 the address step and 1 the value step: 5 goes to 0x300, 6 to
    // 0x302, and so on up to 14 at 0x312.
    add("rep", {{0x50000A02, 1}, {0x80000300, 5}});
    add("boot", {{0xF0000400, 0x66}, {0x80000401, 0x77}});
    cheat_apply_cheats(&g_cheat_ctx, &m.dev->r4300, 0);
    EXPECT_EQ(byte(0x400), 0x66);
    EXPECT_EQ(byte(0x401), 0x00) << "the boot pass runs only boot codes";
    EXPECT_EQ(byte(0x300), 0x99);
    cheat_apply_cheats(&g_cheat_ctx, &m.dev->r4300, 1);
    for (uint32_t k = 0; k < 10; ++k)
    {
        EXPECT_EQ(byte(0x300 + 2 * k), 5 + k) << k;
    }
    cheat_set_enabled(&g_cheat_ctx, "rep", 0);
    // The restored bytes are checked after another pass, once the cheat is disabled.
    cheat_apply_cheats(&g_cheat_ctx, &m.dev->r4300, 1);
    EXPECT_EQ(byte(0x300), 0x99) << "the overwritten byte is restored";
    EXPECT_EQ(byte(0x302), 0x00);
}

TEST_F(Cheats, AddressesPastRdramAndCatalogueHacks)
{
    // The comparison value is 0 on purpose: if a read outside memory simply gave 0, the condition
    // would pass and 0x10 would be written.
    add("far", {{0x81FFFFFE, 0x1234}, {0x80FFFFFF, 0x12}, {0xD1FFFFFE, 0}, {0x80000010, 0x12}});
    cheat_apply_cheats(&g_cheat_ctx, &m.dev->r4300, 1);
    EXPECT_EQ(byte(0x10), 0x00) << "a comparison outside RDRAM fails";

    cheat_delete_all(&g_cheat_ctx);
    // Semicolons separate cheats and commas the codes within one. The empty and unreadable pieces
    // add no cheat and use up no number, so the fourth piece becomes HACK1.
    cheat_add_hacks(&g_cheat_ctx, "D109A814 0320,8109A814 0000;;garbage;80000020 00AB");
    ASSERT_EQ(g_cheat_ctx.active_cheats.size(), 2u);
    EXPECT_EQ(g_cheat_ctx.active_cheats.front().name, "HACK0");
    EXPECT_EQ(g_cheat_ctx.active_cheats.front().cheat_codes.size(), 2u);
    EXPECT_EQ(g_cheat_ctx.active_cheats.back().name, "HACK1");
}
