/*
 * Checks how a task is recognised and which handler gets it, using the boot size, the task type, a
 * microcode checksum or words in the data segment. Each test fills a task header in a fresh
 * RspMachine, calls run, and then looks at g_dlist_calls, the SP status and the memory the chosen
 * handler should have changed. The renderer is seen only through that call counter. Where handlers
 * leave different traces, the test plants data that makes the choice visible.
 */
#include <gtest/gtest.h>

#include <functional>

#include "rsp_fixture.h"

namespace
{

const uint32_t UCODE = 0x1000;
const uint32_t UCODE_DATA = 0x2000;
const uint32_t DATA = 0x3000;

// Header for a display-list task. The data pointer must not be 0, because a type 1 task without a
// display list can be taken for a video task instead.
void graphics_task(RspMachine &m)
{
    m.task(TASK_TYPE, 1);
    m.task(TASK_UCODE, UCODE);
    m.task(TASK_UCODE_SIZE, 0x1000);
    m.task(TASK_DATA_PTR, DATA);
}

} // namespace

TEST(RspDispatch, GraphicsTaskGoesToTheRendererAndEndsTheTask)
{
    RspMachine m;
    graphics_task(m);
    // Bit 6 asks for an interrupt on break, which is why the MI interrupt bit is checked below. In
    // 0x203, the low two bits are halt and broke, and 0x200 is the task-done signal.
    m.sp_status() = 0x40;
    m.run();
    EXPECT_EQ(g_dlist_calls, 1);
    EXPECT_EQ(m.sp_status() & 0x203u, 0x203u);
    EXPECT_EQ(m.mi_intr & 1u, 1u);
}

TEST(RspDispatch, BootSizeAboveOnePageIsNotATask)
{
    struct Case
    {
        uint32_t boot_size;
        int dlist_calls;
    };
    // 0x1000 is the last accepted size. The expected counts are per case, so g_dlist_calls has to
    // start from 0 with each machine.
    for (const Case c : {Case{0x1000, 1}, Case{0x1001, 0}})
    {
        RspMachine m;
        graphics_task(m);
        m.task(TASK_UCODE_BOOT_SIZE, c.boot_size);
        m.run();
        EXPECT_EQ(g_dlist_calls, c.dlist_calls) << c.boot_size;
    }
}

TEST(RspDispatch, BootProgramCopiesThroughImem)
{
    RspMachine m;
    m.task(TASK_UCODE_BOOT_SIZE, 0x2000);
    // 44 IMEM bytes summing to 0x9E2.
    unsigned char *imem = reinterpret_cast<unsigned char *>(m.imem.data());
    uint32_t left = 0x9E2;
    for (int i = 0; i < 44; ++i)
    {
        // Nine bytes of 0xFF, then 0xEB, then zeros: 9 * 255 + 235 = 0x9E2.
        imem[i] = static_cast<unsigned char>(left > 0xFF ? 0xFF : left);
        left -= imem[i];
    }
    for (uint32_t a = 0x1E8; a < 0x1E8 + 0x1F0; a += 4)
    {
        // Each source word carries its own address, so a copied word shows where it came from.
        m.w32(a, 0xA0000000u | a);
    }
    m.imem[0x400 - 1] = 0x5A5A5A5A;
    m.run();
    // The copy takes 8 bytes at a time and moves the destination on by 0xFF0, so the second pair,
    // from 0x1F0, lands at 0x2FC1E0. The check on pair 23 expects its second word to come from
    // 0x2A4.
    EXPECT_EQ(m.r32(0x2FB1F0), 0xA00001E8u);
    EXPECT_EQ(m.r32(0x2FB1F4), 0xA00001ECu);
    EXPECT_EQ(m.r32(0x2FC1E0), 0xA00001F0u);
    EXPECT_EQ(m.r32(0x2FB1F0 + 0xFF0 * 23 + 4), 0xA00001E8u + 8 * 23 + 4);
    // The last IMEM word must come through the copy unchanged.
    EXPECT_EQ(m.imem[0x400 - 1], 0x5A5A5A5Au);
    // The program halts and breaks, but the task-done bit stays clear because no task ran.
    EXPECT_EQ(m.sp_status() & 0x203u, 0x003u);
}

TEST(RspDispatch, MicrocodeChecksumsSelectTheTask)
{
    struct Case
    {
        const char *what;
        uint32_t type;
        uint32_t ucode_size;
        uint32_t sum_bytes;
        uint32_t sum;
        int dlist_calls;
    };
    // Half the microcode size is summed, with the size limited to 0xF80: 0xF7F gives 0x7BF bytes,
    // and 0x4000 is cut down to give 0x7C0. The last two rows sit on either side of that limit.
    const Case cases[] = {
        {"no-work microcode", 4, 0x800, 0x400, 0x278, 0},
        {"graphics microcode by checksum", 4, 0x800, 0x400, 0x212EE, 1},
        {"unknown checksum", 4, 0x800, 0x400, 0x1234, 0},
        {"size 0xF7F sums 0x7BF bytes", 4, 0xF7F, 0x7BF, 0x212EE, 1},
        {"size 0xF80 sums 0x7C0 bytes", 4, 0x4000, 0x7C0, 0x212EE, 1},
    };
    for (const Case &c : cases)
    {
        RspMachine m;
        m.task(TASK_TYPE, c.type);
        m.task(TASK_UCODE, UCODE);
        m.task(TASK_UCODE_SIZE, c.ucode_size);
        m.ucode_with_sum(UCODE, c.sum_bytes, c.sum);
        // A byte just past the summed range would change the sum if it were counted.
        m.w8(UCODE + c.sum_bytes, 1);
        m.run();
        EXPECT_EQ(g_dlist_calls, c.dlist_calls) << c.what;
        // Even an unknown checksum must finish the task, or the emulated program would wait for it
        // forever.
        EXPECT_EQ(m.sp_status() & 0x203u, 0x203u) << c.what;
    }
}

TEST(RspDispatch, ReVideoTaskWithoutDisplayListIsRecognisedBySum)
{
    RspMachine m;
    m.task(TASK_TYPE, 1);
    m.task(TASK_UCODE, UCODE);
    m.task(TASK_DATA_PTR, 0);
    m.task(TASK_UCODE_DATA, UCODE_DATA);
    m.ucode_with_sum(UCODE, 256, 0x3D84);
    // fill_video_double_buffer: one row of 2 words averaged into the destination.
    m.w32(UCODE_DATA + 0, 0x10000);
    m.w32(UCODE_DATA + 4, 0x20000);
    m.w32(UCODE_DATA + 8, 16);
    m.w32(UCODE_DATA + 16, 1);
    m.w32(UCODE_DATA + 28, 0x400);
    m.w32(0x10000, 0x10203040);
    m.w32(0x20000, 0x30405060);
    m.w32(0x10004, 0xFFFFFFFF);
    m.w32(0x20004, 0x01010101);
    m.run();
    EXPECT_EQ(g_dlist_calls, 0);
    // Each colour byte is the mean of both pictures and the last byte becomes 0: 0x10 and 0x30
    // give 0x20.
    EXPECT_EQ(m.r32(0x20000), 0x20304000u);
    // 0xFF + 0x01 needs nine bits before halving to 0x80, so a sum kept in 8 bits would give 0.
    EXPECT_EQ(m.r32(0x20004), 0x80808000u);
    EXPECT_EQ(m.sp_status() & 0x200u, 0x200u);
}

// HVQM2 task with one MCU of flat DC blocks: every pixel gets the same colour.
static void hvqm2_one_mcu(RspMachine &m, uint32_t arg_addr, uint8_t dc)
{
    const uint32_t info = 0x8000;
    m.w32(arg_addr + 0, info);
    m.w32(arg_addr + 4, 0x9000);
    m.w16(arg_addr + 8, 8);
    m.w8(arg_addr + 11, 1);
    m.w16(arg_addr + 12, 1);
    m.w16(arg_addr + 14, 1);
    m.w8(arg_addr + 16, 1);
    for (uint32_t b = 0; b < 4; ++b)
    {
        const uint32_t h = info + 8 * b;
        // A zero here means the block has no basis vectors, leaving only the flat value.
        m.w8(h, 0);
        for (uint32_t k = 1; k < 6; ++k)
        {
            m.w8(h + k, b < 2 ? dc : 128);
        }
    }
}

TEST(RspDispatch, ProductCodeIsDerivedAgainForEveryRom)
{
    const uint32_t ucode = 0x1000;
    // The same microcode sum serves both runs below, so only the ROM header can change the
    // outcome. The data pointer set by graphics_task is replaced to point at the HVQM2 arguments.
    auto hvqm_graphics_task = [&](RspMachine &m)
    {
        graphics_task(m);
        m.ucode_with_sum(ucode, 0x5D0, 0x19495);
        m.task(TASK_DATA_PTR, 0x4000);
        hvqm2_one_mcu(m, 0x4000, 200);
    };

    std::memset(g_rom_header, 0, sizeof g_rom_header);
    g_rom_header[59] = 'N';
    g_rom_header[60] = 'Y';
    g_rom_header[61] = 'K';
    g_rom_header[62] = 'J';
    {
        RspMachine m;
        hvqm_graphics_task(m);
        m.run();
        // The four header bytes N, Y, K and J, first one in the top byte.
        EXPECT_EQ(m.hle->product_code, 0x4E594B4Au);
        EXPECT_EQ(g_dlist_calls, 0);
        EXPECT_NE(m.r16(0x9000), 0);
    }
    // The next ROM opened without reloading the library has another product code.
    g_rom_header[60] = 'Z';
    {
        RspMachine m;
        hvqm_graphics_task(m);
        m.run();
        EXPECT_EQ(g_dlist_calls, 1);
        // With Y changed to Z the task goes to the renderer, so the picture buffer stays empty.
        EXPECT_EQ(m.r16(0x9000), 0);
    }
    // The header is global, so it is cleared for the tests that run after this one.
    std::memset(g_rom_header, 0, sizeof g_rom_header);
}

TEST(RspDispatch, AudioFamiliesAreIdentifiedByTheirDataSegment)
{
    struct Case
    {
        uint32_t w0;
        uint32_t w10;
        uint32_t w28;
        uint32_t w30;
        bool runs_list;
    };
    // Each list holds one ABI1 / nead / naudio CLEARBUFF-like command that clears working memory;
    // a list that runs leaves a trace in the working buffer.
    const Case cases[] = {
        {1, 0, 0x1E24138C, 0xF0000F00, true},  {1, 0, 0x1DC8138C, 0xF0000F00, true},
        {1, 0, 0x12345678, 0xF0000F00, false}, {1, 0x11181350, 0, 0, true},
        {1, 0x1F701238, 0, 0, false},          {0, 0x0000127C, 0, 0, true},
        {0, 0x12345678, 0, 0, false},
    };
    // The first data word picks the branch: with 1, the word at 0x28 decides if the one at 0x30 is
    // 0xF0000F00, otherwise the word at 0x10 does. With 0, the word at 0x10 is looked up among the
    // naudio values.
    for (const Case &c : cases)
    {
        RspMachine m;
        m.task(TASK_TYPE, 2);
        m.task(TASK_UCODE, UCODE);
        m.task(TASK_UCODE_DATA, UCODE_DATA);
        m.task(TASK_DATA_PTR, DATA);
        m.task(TASK_DATA_SIZE, 8);
        m.w32(UCODE_DATA, c.w0);
        m.w32(UCODE_DATA + 0x10, c.w10);
        m.w32(UCODE_DATA + 0x28, c.w28);
        m.w32(UCODE_DATA + 0x30, c.w30);
        // Command 2 (CLEARBUFF) of a base-relative 0x10 bytes at working offset 0: the three
        // families place it at DMEM_BASE, 0 and NAUDIO_MAIN respectively.
        m.w32(DATA, 0x02000000);
        m.w32(DATA + 4, 0x10);
        // Filled with a nonzero byte so that a zero can only come from the clear command.
        std::memset(m.hle->alist_buffer, 0x77, sizeof m.hle->alist_buffer);
        m.run();
        bool cleared = false;
        for (uint32_t a : {0x5C0u, 0x000u, 0x4F0u})
        {
            cleared = cleared || m.hle->alist_buffer[a] == 0;
        }
        EXPECT_EQ(cleared, c.runs_list) << std::hex << c.w10 << " " << c.w28;
        EXPECT_EQ(m.sp_status() & 0x200u, 0x200u);
    }
}
