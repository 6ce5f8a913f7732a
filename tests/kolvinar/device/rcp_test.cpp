#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "machine_fixture.h"

TEST(MipsInterface, MaskWritesSetAfterClearAndVersionIsFixed)
{
    TestMachine m;
    for (uint32_t w : {0x0AAAu, 0x0FFFu})
    {
        m.write(0x0430000C, 0x0555);
        m.write(0x0430000C, w);
        EXPECT_EQ(m.read(0x0430000C), 0x3Fu) << std::hex << w;
    }
    m.write(0x04300004, 0);
    EXPECT_EQ(m.read(0x04300004), 0x02020102u);

    // A pending DP interrupt is acknowledged through the init-mode register.
    m.dev->mi.regs[MI_INTR_REG] = MI_INTR_DP | MI_INTR_VI;
    m.write(0x04300000, 0x800 | 0x7F);
    EXPECT_EQ(m.read(0x04300008), uint32_t(MI_INTR_VI));
    EXPECT_EQ(m.read(0x04300000) & 0x7F, 0x7Fu);
}

namespace
{

// The N64 byte at cartridge offset o in the ROM the DMA tests put in place: distinct from its
// neighbours, so that a shifted, dropped or doubled byte shows.
uint8_t rom_byte(uint32_t o)
{
    return static_cast<uint8_t>(o * 7 + (o >> 8) + 1);
}

void fill_rom(TestMachine &m, uint32_t size)
{
    uint8_t *rom = reinterpret_cast<uint8_t *>(mem_base_u32(m.base, 0x10000000));
    for (uint32_t o = 0; o < size; ++o)
    {
        rom[o ^ 3] = rom_byte(o);
    }
}

// Cartridge to RDRAM through the PI's registers, over RDRAM filled with 0xEE around the target.
void cart_to_rdram(TestMachine &m, uint32_t dram, uint32_t cart, uint32_t wr_len, uint32_t window)
{
    const uint32_t from = (dram & ~0xFFu) - 0x100;
    for (uint32_t a = from; a < from + window; ++a)
    {
        m.rdram_bytes_ptr()[a ^ 3] = 0xEE;
    }
    m.write(0x04600000, dram);
    m.write(0x04600004, 0x10000000 + cart);
    m.write(0x0460000C, wr_len);
}

} // namespace

// The PI moves a block of up to 128 bytes at a time through its buffer. Its RDRAM side writes from
// the 8-byte word holding the DRAM address, so a misaligned first block ends where an aligned one
// would and its last bytes are dropped; a first block one byte short of full is written whole; an
// odd remainder after a block is rounded up; each block leaves the DRAM address at the next 8-byte
// boundary, and the registers read back where the transfer ended (lengths 0x7F). Bit 0 of both
// addresses is not kept.
TEST(PeripheralInterface, CartridgeToRdramBlocks)
{
    struct Run
    {
        uint32_t dram, cart, length; // where in RDRAM, from which cartridge offset, how many bytes
    };
    struct Case
    {
        const char *name;
        uint32_t dram, cart, wr_len;
        std::vector<Run> written;
        uint32_t dram_after, cart_after;
    };
    const std::vector<Case> cases = {
        {"one byte", 0x1000, 0, 0, {{0x1000, 0, 1}}, 0x1008, 2},
        {"two bytes from an odd cartridge address", 0x1000, 1, 1, {{0x1000, 0, 2}}, 0x1008, 2},
        {"three bytes", 0x1000, 6, 2, {{0x1000, 6, 3}}, 0x1008, 10},
        {"seven bytes", 0x1000, 0, 6, {{0x1000, 0, 7}}, 0x1008, 8},
        {"eight bytes from an odd RDRAM address", 0x1001, 0, 7, {{0x1000, 0, 8}}, 0x1008, 8},
        {"127 bytes: the block is written whole",
         0x1000,
         2,
         0x7E,
         {{0x1000, 2, 128}},
         0x1080,
         0x82},
        {"one block", 0x1000, 0, 0x7F, {{0x1000, 0, 128}}, 0x1080, 0x80},
        {"129 bytes: the odd remainder rounds up",
         0x1000,
         4,
         0x80,
         {{0x1000, 4, 130}},
         0x1088,
         0x86},
        {"257 bytes", 0x1000, 0, 0x100, {{0x1000, 0, 0x102}}, 0x1108, 0x102},
        {"511 bytes move as 512", 0x1000, 0, 0x1FE, {{0x1000, 0, 0x200}}, 0x1200, 0x200},
        {"512 bytes", 0x1000, 7, 0x1FF, {{0x1000, 6, 0x200}}, 0x1200, 0x206},
        {"misaligned by 2: the first block loses 2 bytes at its end",
         0x1002,
         0,
         0xF,
         {{0x1002, 0, 14}},
         0x1010,
         16},
        {"misaligned by 2, 125 bytes", 0x1002, 0, 0x7C, {{0x1002, 0, 124}}, 0x1080, 126},
        {"misaligned by 3 (as 2), two bytes: nothing written", 0x1003, 0, 1, {}, 0x1008, 2},
        {"misaligned by 4, four bytes: nothing written", 0x1004, 5, 3, {}, 0x1008, 8},
        {"misaligned by 5 (as 4), 20 bytes", 0x1005, 3, 0x13, {{0x1004, 2, 16}}, 0x1018, 22},
        {"misaligned by 6, 256 bytes over three blocks",
         0x1006,
         0,
         0xFF,
         {{0x1006, 0, 116}, {0x1080, 122, 134}},
         0x1108,
         0x100},
        {"misaligned by 7 (as 6), 0x200 bytes",
         0x1007,
         1,
         0x1FF,
         {{0x1006, 0, 116}, {0x1080, 122, 0x186}},
         0x1208,
         0x200},
        {"64 KiB", 0x2000, 0, 0xFFFF, {{0x2000, 0, 0x10000}}, 0x12000, 0x10000},
        {"64 KiB and a byte, misaligned by 4",
         0x2004,
         0,
         0x10000,
         {{0x2004, 0, 120}, {0x2080, 124, 65414}},
         0x12008,
         0x10002},
    };
    TestMachine m(0x20000);
    fill_rom(m, 0x20000);
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        m.dev->pi.regs[PI_STATUS_REG] = 0;
        remove_event(&m.dev->r4300.cp0.q, PI_INT);
        const uint32_t window = c.dram_after - (c.dram & ~0xFFu) + 0x200;
        cart_to_rdram(m, c.dram, c.cart, c.wr_len, window);
        const uint32_t from = (c.dram & ~0xFFu) - 0x100;
        for (uint32_t a = from; a < from + window; ++a)
        {
            uint8_t want = 0xEE;
            for (const Run &r : c.written)
            {
                if (a >= r.dram && a < r.dram + r.length)
                {
                    want = rom_byte(r.cart + (a - r.dram));
                }
            }
            ASSERT_EQ(m.rdram_byte(a), want) << "RDRAM 0x" << std::hex << a;
        }
        EXPECT_EQ(m.read(0x04600000), c.dram_after);
        EXPECT_EQ(m.read(0x04600004), 0x10000000 + c.cart_after);
        EXPECT_EQ(m.read(0x0460000C), 0x7Fu);
        EXPECT_EQ(m.read(0x04600008), 0x7Fu);
        EXPECT_TRUE(m.read(0x04600010) & PI_STATUS_DMA_BUSY);
        EXPECT_TRUE(m.event_queued(PI_INT));
    }
}

// Every RDRAM offset and length up to 0x200: the transfer writes only from its start up to where
// the DRAM address register ends (a multiple of 8), the cartridge address moves on by the
// halfwords read, and the data keeps its place relative to the start.
TEST(PeripheralInterface, CartridgeToRdramEveryOffsetAndLength)
{
    TestMachine m(0x1000);
    fill_rom(m, 0x1000);
    for (uint32_t offset = 0; offset < 8; ++offset)
    {
        for (uint32_t length = 1; length <= 0x200; ++length)
        {
            SCOPED_TRACE("offset " + std::to_string(offset) + " length " + std::to_string(length));
            m.dev->pi.regs[PI_STATUS_REG] = 0;
            remove_event(&m.dev->r4300.cp0.q, PI_INT);
            const uint32_t dram = 0x3000 + offset, start = dram & ~1u;
            cart_to_rdram(m, dram, 0x10, length - 1, 0x500);
            const uint32_t end = m.read(0x04600000);
            ASSERT_EQ(end % 8, 0u);
            ASSERT_GE(end, start + (length > 8 ? length - 8 : 0));
            ASSERT_LE(end, start + length + 16);
            ASSERT_EQ(m.read(0x04600004), 0x10000010 + ((length + 1) & ~1u));
            for (uint32_t a = 0x2F00; a < 0x3400; ++a)
            {
                const uint8_t got = m.rdram_byte(a);
                if (a < start || a >= end)
                {
                    ASSERT_EQ(got, 0xEE) << "RDRAM 0x" << std::hex << a << " outside the transfer";
                }
                else if (got != 0xEE)
                {
                    ASSERT_EQ(got, rom_byte(0x10 + (a - start))) << "RDRAM 0x" << std::hex << a;
                }
            }
        }
    }
}

// RDRAM to the cartridge bus moves whole halfwords (an odd length rounds up), and the registers
// end past the data as for the other direction.
TEST(PeripheralInterface, RdramToCartridgeMovesHalfwords)
{
    TestMachine m(0x100000, SRAM);
    for (uint32_t i = 0; i < 16; ++i)
    {
        m.rdram_bytes_ptr()[(0x8000 + i) ^ 3] = static_cast<uint8_t>(i + 1);
    }
    m.write(0x04600000, 0x8000);
    m.write(0x04600004, 0x08000101);
    m.write(0x04600008, 4);
    for (uint32_t i = 0; i < 8; ++i)
    {
        EXPECT_EQ(m.sram[(0x100 + i) ^ 3], i < 6 ? i + 1 : 0xFF)
            << "SRAM byte 0x" << std::hex << 0x100 + i;
    }
    EXPECT_EQ(m.read(0x04600000), 0x8006u);
    EXPECT_EQ(m.read(0x04600004), 0x08000106u);
    EXPECT_EQ(m.read(0x04600008), 0x7Fu);
    EXPECT_EQ(m.read(0x0460000C), 0x7Fu);
}

TEST(PeripheralInterface, BusyRefusalUnknownDeviceAndRdramBound)
{
    TestMachine m;
    m.write(0x04600004, 0x10000000);
    m.write(0x0460000C, 0x7F);
    m.write(0x0460000C, 0x7F);
    EXPECT_TRUE(m.read(0x04600010) & PI_STATUS_ERROR);
    m.write(0x04600010, 3);
    EXPECT_EQ(m.read(0x04600010), 0u);

    TestMachine n;
    n.write(0x04600004, 0x04000000);
    n.write(0x0460000C, 0x7F);
    EXPECT_EQ(n.read(0x04600010), 0u);
    EXPECT_FALSE(n.event_queued(PI_INT));
    EXPECT_TRUE(LogCapture::contains("Unknown PI DMA write"));

    // A DMA running past the end of RDRAM stops at its end.
    TestMachine o;
    o.write(0x04600000, 0x7FFFF0);
    o.write(0x04600004, 0x10000000);
    o.write(0x0460000C, 0xFFFFFF);
    EXPECT_EQ(o.rdram_byte(0x7FFFF3), 0x00);
    EXPECT_EQ(o.rdram_byte(0x7FFFF4), 0x00);
    EXPECT_EQ(o.rdram_byte(0x7FFFFB), 0x08);
    EXPECT_TRUE(o.event_queued(PI_INT));

    m.write(0x04600014, 0x1234);
    EXPECT_EQ(m.read(0x04600014), 0x34u);
}

// PI_DRAM_ADDR is 24 bits wide with bit 0 clear (a KSEG0 address reads back without its segment);
// the transfer counts there.
// PI_STATUS shows the interrupt of a finished transfer (bit 3) until a write of bit 1 clears it.
// A processor read of the cartridge bus leaves PI_CART_ADDR at the word after the one it read, as
// the boot code's last read (the entry point, at 0x10000008) leaves it at 0x1000000C.
TEST(PeripheralInterface, AddressWidthsInterruptBitAndProcessorReads)
{
    TestMachine m(0x1000);
    fill_rom(m, 0x1000);
    m.write(0x04600000, 0xFFFFFFFF);
    EXPECT_EQ(m.read(0x04600000), 0x00FFFFFEu);
    m.write(0x04600000, 0x80024401);
    EXPECT_EQ(m.read(0x04600000), 0x00024400u);
    m.write(0x04600004, 0x10000020);
    m.write(0x0460000C, 7);
    EXPECT_EQ(m.read(0x04600000), 0x00024408u);
    EXPECT_EQ(m.rdram_byte(0x24400), rom_byte(0x20)) << "the data lands at the low 24 bits";
    EXPECT_EQ(m.rdram_byte(0x24407), rom_byte(0x27));
    EXPECT_EQ(m.read(0x04600010), uint32_t(PI_STATUS_DMA_BUSY));

    pi_end_of_dma_event(&m.dev->pi);
    EXPECT_EQ(m.read(0x04600010), 0x8u) << "the transfer's interrupt";
    EXPECT_NE(m.dev->mi.regs[MI_INTR_REG] & MI_INTR_PI, 0u);
    m.write(0x04600010, PI_STATUS_RESET);
    EXPECT_EQ(m.read(0x04600010), 0x8u)
        << "the bit follows the interrupt line, which a reset leaves";
    m.write(0x04600010, PI_STATUS_CLR_INTR);
    EXPECT_EQ(m.read(0x04600010), 0u);
    EXPECT_EQ(m.dev->mi.regs[MI_INTR_REG] & MI_INTR_PI, 0u);

    uint32_t word = 0;
    ASSERT_TRUE(r4300_read_aligned_word(&m.dev->r4300, 0xB0000008, &word));
    EXPECT_EQ(word, (uint32_t(rom_byte(8)) << 24) | (rom_byte(9) << 16) | (rom_byte(10) << 8) |
                        rom_byte(11));
    EXPECT_EQ(m.read(0x04600004), 0x1000000Cu);
    ASSERT_TRUE(r4300_read_aligned_word(&m.dev->r4300, 0x90000FFC, &word));
    EXPECT_EQ(m.read(0x04600004), 0x10001000u);
}

TEST(SerialInterface, AddressCheckBusyAndBlockAtRdramEnd)
{
    TestMachine m;
    m.write(0x04800000, 0x7FFFE0); // the block runs past the end of RDRAM: it wraps, never past it
    m.write(0x04800004, 0x1FC007C4);
    EXPECT_TRUE(LogCapture::contains("Unknown SI DMA PIF address"));
    EXPECT_FALSE(m.event_queued(SI_INT));
    m.write(0x04800004, 0xBFC007C0);
    EXPECT_TRUE(m.event_queued(SI_INT));
    m.write(0x04800010, 0xBFC007C0);
    EXPECT_TRUE(m.read(0x04800018) & SI_STATUS_DMA_ERROR);
    si_end_of_dma_event(&m.dev->si);
    EXPECT_EQ(m.read(0x04800018) & (SI_STATUS_DMA_BUSY | SI_STATUS_INTERRUPT),
              uint32_t(SI_STATUS_INTERRUPT));
    m.write(0x04800018, 0);
    EXPECT_EQ(m.read(0x04800018) & SI_STATUS_INTERRUPT, 0u);
}

// A field lasts the TV standard's field period in Count units (46,875,000 a second) for any
// number of half-lines, its half-lines whole Count units; "kolvinar-virefresh" sets the half-line
// instead. Register values that leave no half-line take the fallback.
TEST(VideoInterface, FieldTimingAndDegenerateSyncValues)
{
    struct Case
    {
        int standard;
        unsigned override_per_line; // CountPerScanlineOverride
        uint32_t v_sync;
        uint32_t delay;
    };
    const Case cases[] = {
        {SYSTEM_NTSC, 0, 0x20D, 781250},
        {SYSTEM_NTSC, 0, 0x20C, 781250},
        {SYSTEM_MPAL, 0, 0x20C, 781250},
        {SYSTEM_PAL, 0, 0x271, 937500},
        {SYSTEM_PAL, 0, 0x270, 937500},
        {SYSTEM_NTSC, 1500, 0x20D, 526 * 1500},
        {SYSTEM_PAL, 2200, 0x270, 625 * 2200},
        {SYSTEM_NTSC, 0, 0xFFFFFFFF, VI_FALLBACK_DELAY},
        {SYSTEM_NTSC, 0, 0x7FFFFFF, VI_FALLBACK_DELAY},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE("standard " + std::to_string(c.standard) + " V_SYNC " +
                     std::to_string(c.v_sync) + " override " + std::to_string(c.override_per_line));
        TestMachine m;
        init_vi(&m.dev->vi, vi_clock_from_tv_standard(c.standard),
                vi_expected_refresh_rate_from_tv_standard(c.standard), &m.dev->mi, &m.dev->dp);
        CountPerScanlineOverride = c.override_per_line;
        m.write(0x04400018, c.v_sync);
        CountPerScanlineOverride = 0;
        EXPECT_EQ(m.dev->vi.delay, c.delay);
        EXPECT_EQ(m.event_delay(VI_INT), c.delay) << "the first field";
        const uint32_t length = m.dev->vi.count_per_scanline;
        ASSERT_NE(length, 0u);
        if (c.delay != VI_FALLBACK_DELAY)
        {
            // Every half-line fits in the field, the last one taking what is left over.
            const uint64_t half_lines = uint64_t(c.v_sync) + 1;
            EXPECT_LE(half_lines * length, c.delay);
            EXPECT_GT((half_lines + 1) * length, c.delay);
        }
        m.write(0x0440000C, 0x200);
        EXPECT_TRUE(m.event_queued(VI_INT));
        uint32_t line = m.read(0x04400010);
        (void)line; // reading the current line must not divide by zero
    }

    TestMachine m;
    m.write(0x0440000C, 0x200);
    EXPECT_FALSE(m.event_queued(VI_INT)) << "armed with V_SYNC 0";
    EXPECT_EQ(vi_frame_period(&m.dev->vi), 781250u) << "the frame bound's frame";
}

// VI_CURRENT_REG as the field's half-lines since its start (Count - (due - delay)) / line length,
// the last one held until the event, stepping two a line and wrapping at VI_V_SYNC_REG + 1 (the
// second field of an odd count reading odd values): read at Counts going forwards, backwards and
// far apart, it gives that value; and vi_current_steady_for tells exactly how long it keeps it.
TEST(VideoInterface, CurrentLineFromTheLastReadAndHowLongItHolds)
{
    for (uint32_t v_sync : {0x20Du, 0x20Cu, 0x270u})
    {
        for (unsigned field : {0u, 1u})
        {
            TestMachine m;
            m.write(0x04400018, v_sync);
            m.dev->vi.field = field;
            uint32_t *count = &r4300_cp0_regs(&m.dev->r4300.cp0)[CP0_COUNT_REG];
            const uint32_t due = *get_event(&m.dev->r4300.cp0.q, VI_INT);
            const uint32_t start = due - m.dev->vi.delay;
            const uint32_t length = m.dev->vi.count_per_scanline;
            const uint64_t half_lines = uint64_t(v_sync) + 1;
            const auto expected = [&](uint32_t c)
            {
                uint64_t h = uint32_t(c - start) / length;
                h = h < half_lines ? h : half_lines - 1;
                const uint64_t t = (field != 0 ? half_lines : 0) + h;
                return uint32_t((t & ~uint64_t(1)) % half_lines);
            };
            const auto read_at = [&](uint32_t c)
            {
                *count = c;
                return m.read(0x04400010);
            };
            std::vector<uint32_t> counts;
            for (uint32_t c = start; c - start < m.dev->vi.delay + 3 * length; c += 97)
            {
                counts.push_back(c); // forwards, a few reads a half-line
            }
            for (uint32_t k = 0; k < 400; ++k)
            {
                counts.push_back(start +
                                 (k * 2654435761u) % (m.dev->vi.delay + length)); // anywhere
            }
            for (uint32_t c : counts)
            {
                SCOPED_TRACE("V_SYNC " + std::to_string(v_sync) + " field " +
                             std::to_string(field) + " at " + std::to_string(c - start));
                const uint32_t v = read_at(c);
                ASSERT_EQ(v, expected(c));
                const uint32_t steady = vi_current_steady_for(&m.dev->vi, c);
                if (steady == 0xFFFFFFFFu)
                {
                    ASSERT_EQ(expected(due - 1), v) << "said to hold to the event";
                    continue;
                }
                ASSERT_GT(steady, 0u);
                ASSERT_EQ(read_at(c + steady - 1), v)
                    << "changed before the Count it was said to hold to";
                ASSERT_NE(read_at(c + steady), v) << "held past the Count it was said to change at";
            }
        }
    }
}

// AI_LEN counts the playing buffer down in 8-byte steps to its event: ai_len_steady_for tells
// exactly how long each value holds.
TEST(AudioInterface, LengthLeftHoldsAsLongAsItIsSaidTo)
{
    for (uint32_t length : {0x2000u, 0x18u, 0x7FF8u})
    {
        TestMachine m;
        m.write(0x04500010, 0x3FFF);
        m.write(0x04500004, length);
        uint32_t *count = &r4300_cp0_regs(&m.dev->r4300.cp0)[CP0_COUNT_REG];
        const uint32_t now = *count;
        const uint32_t due = *get_event(&m.dev->r4300.cp0.q, AI_INT);
        const auto read_at = [&](uint32_t c)
        {
            *count = c;
            return m.read(0x04500004);
        };
        for (uint32_t c = now; c - now < due - now + 50; c += 1 + (due - now) / 300)
        {
            SCOPED_TRACE("length " + std::to_string(length) + " at " + std::to_string(c - now));
            const uint32_t v = read_at(c);
            const uint32_t steady = ai_len_steady_for(&m.dev->ai, c);
            if (steady == 0xFFFFFFFFu)
            {
                ASSERT_EQ(v, 0u) << "only the empty buffer holds to the event";
                continue;
            }
            ASSERT_EQ(read_at(c + steady - 1), v);
            ASSERT_NE(read_at(c + steady), v);
        }
    }
}

// The address register keeps RDRAM's 24 address bits and the length register 18 bits, both in
// whole 8-byte words: a KSEG0 or KSEG1 pointer plays the buffer at its physical address, and
// bits above the length's width play nothing more. A value queues the same buffer as its masked
// form, for as long, and the same bytes reach the output.
TEST(AudioInterface, AddressAndLengthKeepTheRegistersWidths)
{
    struct Case
    {
        const char *name;
        uint32_t address, length; // as written
        uint32_t at, bytes;       // the buffer played
    };
    const Case cases[] = {
        {"physical", 0x0000104C, 0x1000, 0x1048, 0x1000},
        {"KSEG0", 0x8000104C, 0x1000, 0x1048, 0x1000},
        {"KSEG1", 0xA0201000, 0x1000, 0x201000, 0x1000},
        {"bits above 24", 0xFF7FFF00, 0x100, 0x7FFF00, 0x100},
        {"length past 18 bits", 0x1000, 0x41000, 0x1000, 0x1000},
        {"length's low bits", 0x1000, 0x100F, 0x1000, 0x1008},
        {"the largest length", 0x1000, 0xFFFFFFFF, 0x1000, 0x3FFF8},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        uint32_t duration = 0; // of the masked form (the machines share one device)
        {
            TestMachine masked;
            masked.write(0x04500010, 1520);
            masked.write(0x04500000, c.at);
            masked.write(0x04500004, c.bytes);
            duration = masked.event_delay(AI_INT);
        }
        TestMachine m;
        m.write(0x04500010, 1520);
        m.write(0x04500000, c.address);
        m.write(0x04500004, c.length);
        ASSERT_TRUE(m.event_queued(AI_INT));
        EXPECT_EQ(m.dev->ai.fifo[0].address, c.at);
        EXPECT_EQ(m.dev->ai.fifo[0].length, c.bytes);
        EXPECT_EQ(m.event_delay(AI_INT), duration) << "played for another time";

        ai_end_of_dma_event(&m.dev->ai);
        ASSERT_EQ(m.pushed.size(), 1u);
        EXPECT_EQ(m.pushed[0], c.bytes);
        EXPECT_EQ(m.pushed_at[0], c.at);
    }

    for (uint32_t length : {0x40000u, 0x7u})
    {
        TestMachine m;
        m.write(0x04500004, length);
        EXPECT_FALSE(m.event_queued(AI_INT)) << length << " holds no whole word";
    }
}

TEST(AudioInterface, RatesThatDivideByZeroAndPushesInsideRdram)
{
    for (uint32_t dacrate : {0u, 0xFFFFFFFFu, 0x7FFFFFFFu})
    {
        TestMachine m;
        m.write(0x04500010, dacrate);
        m.write(0x04500000, 0x7FFF00);
        m.write(0x04500004, 0x400); // runs past the end of RDRAM
        ASSERT_TRUE(m.event_queued(AI_INT)) << dacrate;
        EXPECT_GE(m.dev->ai.fifo[0].duration, 1u);
        ai_end_of_dma_event(&m.dev->ai);
        ASSERT_EQ(m.pushed.size(), 1u);
        EXPECT_EQ(m.pushed[0], 0x100u) << "the pushed range must stop at the end of RDRAM";
    }

    TestMachine m;
    m.write(0x04500004, 0);
    EXPECT_FALSE(m.event_queued(AI_INT));
    EXPECT_EQ(m.read(0x04500004), 0u);
    EXPECT_TRUE(m.pushed.empty());
}

TEST(RspInterface, DmaRowsSemaphoreAndTaskAcknowledge)
{
    TestMachine m;
    for (uint32_t i = 0; i < 32; ++i)
    {
        m.rdram_bytes_ptr()[(0x2000 + i) ^ 3] = static_cast<uint8_t>(i + 1);
    }
    m.write(0x04040000, 0x0000);
    m.write(0x04040004, 0x2000);
    m.write(0x04040008, 0x00101007); // 2 rows of 8 bytes, 1 byte skipped between them
    uint8_t *dmem = reinterpret_cast<uint8_t *>(m.dev->sp.mem);
    EXPECT_EQ(dmem[7 ^ 3], 8);
    EXPECT_EQ(dmem[8 ^ 3], 10);
    EXPECT_EQ(dmem[16 ^ 3], 0);

    // DMA at the top of SP memory wraps inside it.
    m.write(0x04040000, 0x1FF8);
    m.write(0x04040008, 0x0000000F);
    EXPECT_EQ(dmem[0 ^ 3], 9);

    EXPECT_EQ(m.read(0x0404001C), 0u);
    EXPECT_EQ(m.read(0x0404001C), 1u);
    m.write(0x0404001C, 0x1234);
    EXPECT_EQ(m.read(0x0404001C), 0u);

    // Without an RSP emulation, an audio task is acknowledged 4,000 cycles later.
    m.dev->sp.mem[0xFC0 / 4] = 2;
    m.write(0x04040010, 0x100); // interrupt on break
    m.write(0x04040010, 0x1);   // clear halt: the task runs
    ASSERT_TRUE(m.event_queued(SP_INT));
    EXPECT_EQ(m.event_delay(SP_INT), 4000u);
    rsp_interrupt_event(&m.dev->sp);
    EXPECT_TRUE(m.read(0x04040010) & SP_STATUS_HALT);
    EXPECT_TRUE(m.dev->mi.regs[MI_INTR_REG] & MI_INTR_SP);
}

namespace
{

constexpr uint32_t kDpc = 0x04100000;
enum : uint32_t
{
    START = kDpc,
    END = kDpc + 4,
    STATUS = kDpc + 0xC,
};
constexpr uint32_t kValid = DPC_STATUS_START_VALID | DPC_STATUS_END_VALID;
constexpr uint32_t kSync = 0x29000000; // a full sync's first word
constexpr uint32_t kNoOp = 0xC0000000;

// A command's 64-bit words at an RDRAM or DMEM address: its first word, then words that all
// read as full syncs, to show any walk that takes them for commands.
void put_command(TestMachine &m, bool dmem, uint32_t address, uint32_t first, uint32_t words)
{
    uint32_t *mem = dmem ? m.dev->sp.mem : m.dev->rdram.dram;
    for (uint32_t i = 0; i < 2 * words; ++i)
    {
        mem[(address >> 2) + i] = i == 0 ? first : kSync;
    }
}

// One register write and what the RDP shows after it.
struct Step
{
    uint32_t reg, value;
    uint32_t current; // DPC_CURRENT
    uint32_t valid;   // START_VALID and END_VALID
    bool dp;          // the DP interrupt in MI_INTR
};

// The RDP as at power-on, with RDRAM, SP memory and MI_INTR cleared: a fresh start for each case
// on one machine.
void reset_rdp(TestMachine &m)
{
    std::memset(m.dev->rdram.dram, 0, m.dev->rdram.dram_size);
    std::memset(m.dev->sp.mem, 0, 0x2000);
    m.dev->mi.regs[MI_INTR_REG] = 0;
    poweron_rdp(&m.dev->dp);
}

void run_steps(TestMachine &m, const std::vector<Step> &steps)
{
    for (size_t i = 0; i < steps.size(); ++i)
    {
        const Step &s = steps[i];
        SCOPED_TRACE("step " + std::to_string(i));
        m.write(s.reg, s.value);
        EXPECT_EQ(m.read(kDpc + 8), s.current) << "DPC_CURRENT";
        EXPECT_EQ(m.read(STATUS) & kValid, s.valid) << "START_VALID/END_VALID";
        EXPECT_EQ((m.dev->mi.regs[MI_INTR_REG] & MI_INTR_DP) != 0, s.dp) << "DP interrupt";
    }
}

} // namespace

// The command registers, step by step: each write of DPC_END runs the list at once to its end
// (DPC_CURRENT), a command cut by the end waits for the next list, a start written while one
// waits is not taken, a frozen RDP holds its list until the unfreeze, a list comes from DMEM
// over the XBUS, and the DP interrupt comes at a full sync and nowhere else.
TEST(RdpInterface, CommandListsStepByStep)
{
    struct Case
    {
        const char *name;
        std::function<void(TestMachine &)> memory;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"one list from RDRAM",
         [](TestMachine &m)
         {
             put_command(m, false, 0x1000, 0xEF000000, 1);
             put_command(m, false, 0x1008, 0xF6000000, 1);
             put_command(m, false, 0x1010, kSync, 1);
         },
         {{START, 0x1000, 0, DPC_STATUS_START_VALID, false}, {END, 0x1018, 0x1018, 0, true}}},
        {"a list without a full sync raises nothing",
         [](TestMachine &m) { put_command(m, false, 0x1000, kNoOp, 1); },
         {{START, 0x1000, 0, DPC_STATUS_START_VALID, false}, {END, 0x1008, 0x1008, 0, false}}},
        {"a list over three ends, a triangle cut twice",
         [](TestMachine &m)
         {
             put_command(m, false, 0x1000, 0xCF000000, 22);
             put_command(m, false, 0x10B0, kSync, 1);
         },
         {{START, 0x1000, 0, DPC_STATUS_START_VALID, false},
          {END, 0x1008, 0x1008, 0, false},
          {END, 0x1050, 0x1050, 0, false},
          {END, 0x10B0, 0x10B0, 0, false},
          {END, 0x10B8, 0x10B8, 0, true}}},
        {"a command cut by a list's end is finished by the next list",
         [](TestMachine &m)
         {
             put_command(m, false, 0x1000, 0xE4000000, 1);
             put_command(m, false, 0x2000, kNoOp, 1); // the rectangle's second half
             put_command(m, false, 0x2008, kSync, 1);
         },
         {{START, 0x1000, 0, DPC_STATUS_START_VALID, false},
          {END, 0x1008, 0x1008, 0, false},
          {START, 0x2000, 0x1008, DPC_STATUS_START_VALID, false},
          {END, 0x2008, 0x2008, 0, false},
          {END, 0x2010, 0x2010, 0, true}}},
        {"a second start while one waits is not taken",
         [](TestMachine &m)
         {
             put_command(m, false, 0x1000, kSync, 1);
             put_command(m, false, 0x3000, kNoOp, 1);
         },
         {{START, 0x1000, 0, DPC_STATUS_START_VALID, false},
          {START, 0x3000, 0, DPC_STATUS_START_VALID, false},
          {END, 0x1008, 0x1008, 0, true}}},
        {"a start after a list takes effect at the next end",
         [](TestMachine &m)
         {
             put_command(m, false, 0x1000, kNoOp, 1);
             put_command(m, false, 0x3000, kSync, 1);
         },
         {{START, 0x1000, 0, DPC_STATUS_START_VALID, false},
          {END, 0x1008, 0x1008, 0, false},
          {START, 0x3000, 0x1008, DPC_STATUS_START_VALID, false},
          {END, 0x3008, 0x3008, 0, true}}},
        {"frozen, the list waits for the unfreeze; a start meanwhile is not taken",
         [](TestMachine &m)
         {
             put_command(m, false, 0x1000, kNoOp, 1);
             put_command(m, false, 0x1008, kSync, 1);
             put_command(m, false, 0x3000, kNoOp, 1);
         },
         {{STATUS, 0x8, 0, 0, false},
          {START, 0x1000, 0, DPC_STATUS_START_VALID, false},
          {END, 0x1010, 0, kValid, false},
          {START, 0x3000, 0, kValid, false},
          {STATUS, 0x4, 0x1010, 0, true}}},
        {"frozen, an end carries on the running list",
         [](TestMachine &m)
         {
             put_command(m, false, 0x1000, kNoOp, 1);
             put_command(m, false, 0x1008, kSync, 1);
         },
         {{START, 0x1000, 0, DPC_STATUS_START_VALID, false},
          {END, 0x1008, 0x1008, 0, false},
          {STATUS, 0x8, 0x1008, 0, false},
          {END, 0x1010, 0x1008, DPC_STATUS_END_VALID, false},
          {STATUS, 0x4, 0x1010, 0, true}}},
        {"over the XBUS the list comes from DMEM, wrapping at 4 KiB",
         [](TestMachine &m)
         {
             put_command(m, true, 0x800, kSync, 1);
             put_command(m, false, 0x800, kNoOp, 1);
             put_command(m, true, 0xFF8, kNoOp, 1);
             put_command(m, true, 0x000, kSync, 1);
         },
         {{STATUS, 0x2, 0, 0, false},
          {START, 0x800, 0, DPC_STATUS_START_VALID, false},
          {END, 0x808, 0x808, 0, true},
          {kDpc + 0x20000, 0, 0x808, 0, true}, // a clear of the interrupt below
          {START, 0xFF8, 0x808, DPC_STATUS_START_VALID, false},
          {END, 0x1008, 0x1008, 0, true}}},
        {"without the XBUS bit the list comes from RDRAM",
         [](TestMachine &m)
         {
             put_command(m, true, 0x800, kSync, 1);
             put_command(m, false, 0x800, kNoOp, 1);
         },
         {{STATUS, 0x2, 0, 0, false},
          {STATUS, 0x1, 0, 0, false},
          {START, 0x800, 0, DPC_STATUS_START_VALID, false},
          {END, 0x808, 0x808, 0, false}}},
        {"an end at or below DPC_CURRENT runs nothing",
         [](TestMachine &m) { put_command(m, false, 0x1000, kSync, 1); },
         {{START, 0x1008, 0, DPC_STATUS_START_VALID, false},
          {END, 0x1008, 0x1008, 0, false},
          {END, 0x1000, 0x1008, 0, false}}},
        {"addresses keep 24 bits in 64-bit words",
         [](TestMachine &m) { put_command(m, false, 0x1000, kSync, 1); },
         {{START, 0xA0001007, 0, DPC_STATUS_START_VALID, false},
          {END, 0x8000100F, 0x1008, 0, true}}},
        {"a list over all 16 MiB, RDRAM wrapping, ends",
         [](TestMachine &) {},
         {{START, 0, 0, DPC_STATUS_START_VALID, false}, {END, 0xFFFFFFFF, 0xFFFFF8, 0, false}}},
    };
    TestMachine m;
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        reset_rdp(m);
        c.memory(m);
        std::vector<Step> steps = c.steps;
        for (Step &s : steps)
        {
            if (s.reg == kDpc + 0x20000) // MI_MODE: clear the DP interrupt
            {
                s.reg = 0x04300000;
                s.value = 0x800;
                s.dp = false;
            }
        }
        run_steps(m, steps);
        // Idle after its list: no busy bit and no running clock (the console reads 0x80), the
        // modes the program set aside.
        const uint32_t modes = DPC_STATUS_XBUS_DMEM_DMA | DPC_STATUS_FREEZE | DPC_STATUS_FLUSH;
        EXPECT_EQ(m.read(STATUS) & ~modes, uint32_t(DPC_STATUS_CBUF_READY));
    }
}

// Each command's length by its opcode (the top two bits of the byte aside): a list ending just
// after the command raises nothing, the full sync after it does. The command's own words all
// read as full syncs.
TEST(RdpInterface, CommandLengthsByOpcode)
{
    const struct
    {
        uint32_t opcode, words;
    } cases[] = {
        {0xC8, 4},  {0xC9, 6},  {0xCA, 12}, {0xCB, 14}, {0xCC, 12}, {0xCD, 14}, {0xCE, 20},
        {0xCF, 22}, {0x0F, 22}, {0xE4, 2},  {0xE5, 2},  {0x24, 2},  {0xF6, 1},  {0xFF, 1},
        {0xC0, 1},  {0x00, 1},  {0xE7, 1},  {0xC7, 1},  {0xD0, 1},
    };
    TestMachine m;
    for (const auto &c : cases)
    {
        SCOPED_TRACE("opcode " + std::to_string(c.opcode));
        EXPECT_EQ(rdp_command_words(c.opcode), c.words);
        reset_rdp(m);
        put_command(m, false, 0x4000, c.opcode << 24, c.words);
        put_command(m, false, 0x4000 + 8 * c.words, kSync, 1);
        const uint32_t end = 0x4000 + 8 * c.words;
        run_steps(m, {{START, 0x4000, 0, DPC_STATUS_START_VALID, false},
                      {END, end, end, 0, false},
                      {END, end + 8, end + 8, 0, true}});
    }
}

// With the DP interrupt unmasked, a full sync reaches the processor (IP2); the counters clear
// through DPC_STATUS; an unfreeze releases a DP interrupt held back for it.
TEST(RdpInterface, InterruptReachesTheProcessorCountersClearAndUnfreezeReleases)
{
    TestMachine m;
    m.write(0x0430000C, 0x800); // MI_INTR_MASK: set DP
    put_command(m, false, 0x1000, kSync, 1);
    m.write(START, 0x1000);
    m.write(END, 0x1008);
    EXPECT_NE(r4300_cp0_regs(&m.dev->r4300.cp0)[CP0_CAUSE_REG] & CP0_CAUSE_IP2, 0u);

    for (uint32_t reg = DPC_CLOCK_REG; reg <= DPC_TMEM_REG; ++reg)
    {
        m.dev->dp.dpc_regs[reg] = 0x1234;
    }
    m.write(STATUS, 0x40 | 0x100);
    EXPECT_EQ(m.read(kDpc + 4 * DPC_TMEM_REG), 0u);
    EXPECT_EQ(m.read(kDpc + 4 * DPC_BUFBUSY_REG), 0u);
    EXPECT_EQ(m.read(kDpc + 4 * DPC_PIPEBUSY_REG), 0x1234u);
    m.write(STATUS, 0x80 | 0x200);
    EXPECT_EQ(m.read(kDpc + 4 * DPC_PIPEBUSY_REG), 0u);
    EXPECT_EQ(m.read(kDpc + 4 * DPC_CLOCK_REG), 0u);

    m.write(0x04300000, 0x800); // MI_MODE: clear DP
    m.write(STATUS, 0x8);
    EXPECT_NE(m.read(STATUS) & DPC_STATUS_FREEZE, 0u);
    m.dev->dp.do_on_unfreeze = DELAY_DP_INT;
    m.write(STATUS, 0x4);
    EXPECT_EQ(m.read(STATUS) & DPC_STATUS_FREEZE, 0u);
    EXPECT_TRUE(m.dev->mi.regs[MI_INTR_REG] & MI_INTR_DP);
    EXPECT_EQ(m.dev->dp.do_on_unfreeze, 0);
}
