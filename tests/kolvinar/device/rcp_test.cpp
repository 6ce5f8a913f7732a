#include <gtest/gtest.h>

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

TEST(PeripheralInterface, CartridgeDmaLengthsAndAlignment)
{
    struct Case
    {
        uint32_t cart;
        uint32_t len_reg;
        uint32_t copied;
    };
    for (const Case& c : {Case{0x10000000, 0, 2}, Case{0x10000000, 0x7F, 0x80}, Case{0x10000101, 5, 6}})
    {
        TestMachine m;
        m.write(0x04600000, 0x1000);
        m.write(0x04600004, c.cart);
        m.write(0x0460000C, c.len_reg);
        uint32_t start = (c.cart & ~1u) - 0x10000000;
        for (uint32_t i = 0; i < c.copied; ++i)
        {
            uint32_t rom_byte = static_cast<uint8_t>(((start + i) & ~3u) >> (8 * (3 - ((start + i) & 3))));
            ASSERT_EQ(m.rdram_byte(0x1000 + i), rom_byte) << i;
        }
        EXPECT_EQ(m.rdram_byte(0x1000 + c.copied), 0) << "copied past the length";
        EXPECT_TRUE(m.read(0x04600010) & PI_STATUS_DMA_BUSY);
        EXPECT_TRUE(m.event_queued(PI_INT));
    }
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
    EXPECT_EQ(m.read(0x04800018) & (SI_STATUS_DMA_BUSY | SI_STATUS_INTERRUPT), uint32_t(SI_STATUS_INTERRUPT));
    m.write(0x04800018, 0);
    EXPECT_EQ(m.read(0x04800018) & SI_STATUS_INTERRUPT, 0u);
}

TEST(VideoInterface, FieldTimingAndDegenerateSyncValues)
{
    struct Case
    {
        uint32_t v_sync;
        uint32_t delay;
    };
    for (const Case& c : {Case{0x20D, 811092}, Case{0xFFFFFFFF, VI_FALLBACK_DELAY}, Case{0x7FFFFFF, VI_FALLBACK_DELAY}})
    {
        TestMachine m;
        m.write(0x04400018, c.v_sync);
        EXPECT_EQ(m.dev->vi.delay, c.delay) << std::hex << c.v_sync;
        EXPECT_NE(m.dev->vi.count_per_scanline, 0u);
        m.write(0x0440000C, 0x200);
        EXPECT_EQ(m.event_queued(VI_INT), c.v_sync > 0x200) << std::hex << c.v_sync;
        uint32_t line = m.read(0x04400010);
        (void)line; // reading the current line must not divide by zero
    }

    TestMachine m;
    m.write(0x0440000C, 0x200);
    EXPECT_FALSE(m.event_queued(VI_INT)) << "armed with V_SYNC 0";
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
    uint8_t* dmem = reinterpret_cast<uint8_t*>(m.dev->sp.mem);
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

TEST(RdpInterface, StartSetsCurrentAndUnfreezeReleasesDpInterrupt)
{
    TestMachine m;
    m.write(0x04100000, 0x00100000);
    EXPECT_EQ(m.read(0x04100008), 0x00100000u);
    m.write(0x0410000C, 0x8);
    m.dev->dp.do_on_unfreeze = DELAY_DP_INT;
    m.write(0x0410000C, 0x4);
    EXPECT_TRUE(m.dev->mi.regs[MI_INTR_REG] & MI_INTR_DP);
    EXPECT_EQ(m.dev->dp.do_on_unfreeze, 0);
}
