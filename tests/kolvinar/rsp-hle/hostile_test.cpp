// Tasks whose addresses and counts sit at and past every limit. RDRAM is a buffer of exactly the
// installed size, so AddressSanitizer reports any access outside it or outside the working
// buffers; each task must still end.
#include <gtest/gtest.h>

#include <functional>

#include "rsp_fixture.h"

namespace
{

const uint32_t TOP = 0x3FFFF8; // last 8 bytes of 4 MiB
const uint32_t UCODE_DATA = 0x2000;
const uint32_t LIST = 0x3000;

void audio_list(RspMachine &m, uint32_t w28, uint32_t w10, uint32_t w0,
                std::initializer_list<uint32_t> words)
{
    m.task(TASK_TYPE, 2);
    m.task(TASK_UCODE_DATA, UCODE_DATA);
    m.task(TASK_DATA_PTR, LIST);
    m.task(TASK_DATA_SIZE, static_cast<uint32_t>(words.size() * 4) + 4); // a trailing half command
    m.w32(UCODE_DATA, w0);
    m.w32(UCODE_DATA + 0x10, w10);
    m.w32(UCODE_DATA + 0x28, w28);
    m.w32(UCODE_DATA + 0x30, w28 != 0 ? 0xF0000F00 : 0);
    uint32_t a = LIST;
    for (uint32_t w : words)
    {
        m.w32(a, w);
        a += 4;
    }
}

void abi1(RspMachine &m, std::initializer_list<uint32_t> words)
{
    audio_list(m, 0x1E24138C, 0, 1, words);
}

void nead_wrjb(RspMachine &m, std::initializer_list<uint32_t> words)
{
    audio_list(m, 0, 0x110412AC, 1, words);
}

void naudio_mp3(RspMachine &m, std::initializer_list<uint32_t> words)
{
    audio_list(m, 0, 0x1AE8143C, 0, words);
}

} // namespace

TEST(RspHostileTasks, StayInsideRdramAndTheWorkingBuffers)
{
    const std::pair<const char *, std::function<void(RspMachine &)>> cases[] = {
        {"ABI1 buffers at the top of the working buffer and RDRAM",
         [](RspMachine &m)
         {
             abi1(m, {0x0800FFFF, 0xFFFFFFFF,   // in/out near 0xFFFF, count 0xFFFF
                      0x04000000, 0x00FFFFF8,   // LOADBUFF from the top of the 24-bit range
                      0x06000000, TOP,          // SAVEBUFF at the top of RDRAM
                      0x05030000, TOP,          // RESAMPLE state at the top
                      0x01000000, TOP,          // ADPCM with a huge count
                      0x03010000, TOP,          // ENVMIXER state at the top
                      0x0300FFFF, TOP,          // ENVMIXER from saved state
                      0x0A00FFFF, 0xFFFFFFFF,   // DMEMMOVE 0xFFFF bytes
                      0x0D000000, 0xFFFFFFFF,   // INTERLEAVE
                      0x0C00FFFF, 0xFFFFFFFF,   // MIXER
                      0x0E010000, TOP,          // POLEF
                      0x0B00FFFF, TOP,          // LOADADPCM of 0x7FFF halfwords
                      0x02000000, 0xFFFFFFFF,   // CLEARBUFF
                      0x07000000, 0x3FFFFFFF,   // SEGMENT 63
                      0x04000000, 0x3F000000}); // LOADBUFF through segment 63
             // Codebook indexes 8..15 in every frame header.
             for (uint32_t a = 0; a < 0x1000; ++a)
             {
                 m.hle->alist_buffer[a] = 0xFF;
             }
         }},
        {"nead filter count and table at the limits",
         [](RspMachine &m)
         {
             nead_wrjb(m, {0x1B02FFFF, TOP,        // FILTER: count 0xFFFF, table at the top
                           0x1B00FFF0, TOP,        // FILTER with the stored count
                           0x1A00FFFF, 0xFFFF0000, // DUPLICATE 0xFF blocks... flags 0
                           0x10FF0FFF, 0xFFFFFFFF, // NEAD_16: 255 blocks of 0xFFFF bytes
                           0x1100FFFF, 0xFFFFFFFF, // INTERL 0xFFFF samples
                           0x13FFFFFF, 0xFFFFFFFF, // ENVMIXER, all flags
                           0x0800FFFF, 0xFFFFFFFF, // SETBUFF
                           0x0107FFFF, TOP,        // ADPCM 2-bit
                           0x0600FFFF, 0x0000FFFF, // RESAMPLE_ZOH
                           0x1800FFFF, 0xFFFF0000, // HILOGAIN
                           0x0400FFFF, 0xFFFFFFFF, // ADDMIXER
                           0x0B00FFFF, TOP});      // LOADADPCM
         }},
        {"naudio MP3 at the top of RDRAM",
         [](RspMachine &m)
         {
             naudio_mp3(m, {0x070000FF, 0x00FFFFF8, // MP3 with the data at the top of the range
                            0x0E010000, 0x01FFFFF8, // NAUDIO_14
                            0x0500FFFF, 0xFFFFFFFF, // RESAMPLE
                            0x0301FFFF, TOP});      // ENVMIXER
         }},
        {"JPEG with a huge macroblock count at the top",
         [](RspMachine &m)
         {
             m.task(TASK_TYPE, 4);
             m.task(TASK_UCODE, 0x1000);
             m.task(TASK_UCODE_SIZE, 0x800);
             m.ucode_with_sum(0x1000, 0x400, 0x130DE);
             m.task(TASK_DATA_PTR, TOP);
             m.task(TASK_DATA_SIZE, 40);
             m.task(TASK_YIELD_DATA_SIZE, 0x80000001);
         }},
        {"HVQM2 nest offsets past the nest",
         [](RspMachine &m)
         {
             m.task(TASK_TYPE, 7);
             m.task(TASK_DATA_PTR, 0x4000);
             m.w32(0x4000, 0x8000);
             m.w32(0x4004, TOP);
             m.w16(0x4008, 0xFFFF);
             m.w8(0x400B, 9);
             m.w16(0x400C, 4);
             m.w16(0x400E, 4);
             for (uint32_t a = 0x8000; a < 0x8000 + 0x2000; a += 8)
             {
                 m.w32(a, 0x07FFFFFF); // nbase 7: seven basis vectors each
                 m.w32(a + 4, 0xFFFFFFFF);
             }
         }},
        {"RE2 pictures larger than RDRAM",
         [](RspMachine &m)
         {
             m.task(TASK_TYPE, 1);
             m.task(TASK_UCODE, 0x1000);
             m.task(TASK_DATA_PTR, 0);
             m.task(TASK_UCODE_DATA, 0x2000);
             m.ucode_with_sum(0x1000, 256, 0x3B44);
             m.w32(0x2000, TOP);
             m.w32(0x2004, TOP);
             m.w32(0x2008, TOP);
             m.w32(0x200C, TOP);
             m.w32(0x2010, 0x7FFFFFF);
             m.w32(0x2014, 0x11);
             m.w32(0x2024, 0x7FFFFFFF);
         }},
        {"MusyX voices and taps past their buffers",
         [](RspMachine &m)
         {
             m.task(TASK_TYPE, 2);
             m.task(TASK_UCODE_DATA, UCODE_DATA);
             m.w32(UCODE_DATA, 0);
             m.w32(UCODE_DATA + 0x10, 1);
             m.task(TASK_DATA_PTR, 0x10000);
             m.task(TASK_DATA_SIZE, 0);
             const uint32_t sfd = 0x10000;
             m.w32(sfd + 4, 0xFFFFFFFF);
             m.w32(sfd + 8, TOP);
             m.w32(sfd + 12, 0x30000);
             for (uint32_t v = 0; v < 32; ++v)
             {
                 const uint32_t voice = sfd + 16 + 80 * v;
                 m.w32(voice + 0, 0x7FFFFFFF);
                 m.w16(voice + 34, 0xFFFF);
                 m.w32(voice + 36, TOP);
                 m.w16(voice + 44, 0xFFFF);
                 m.w16(voice + 46, 0xFFFF);
                 m.w8(voice + 60, v % 2 == 0 ? 0xFF : 0);
                 m.w8(voice + 61, 0xFF);
                 m.w8(voice + 62, 0xFF);
                 m.w32(voice + 64, 0xFFFF0000 | TOP);
                 m.w16(voice + 72, 0xFFFF);
                 m.w16(voice + 74, 0x7FFF);
             }
             m.w32(0x30000, TOP);
             m.w32(0x30004, 3);
             m.w16(0x30008, 0xFFFF);
             for (uint32_t k = 0; k < 8; ++k)
             {
                 m.w32(0x3000C + 4 * k, 0x80000000u + k);
             }
         }},
    };

    for (uint32_t size : {0x400000u, 0x800000u})
    {
        for (const auto &[what, setup] : cases)
        {
            RspMachine m(size);
            setup(m);
            for (int run = 0; run < 2; ++run)
            {
                m.sp_status() = 0;
                m.run();
                EXPECT_NE(m.sp_status() & 0x3u, 0u) << what;
            }
        }
    }
    // The musyx case with a zero count is bounded, and one with 2^32-1 sub-frames too.
    RspMachine m;
    cases[6].second(m);
    m.task(TASK_DATA_SIZE, 0xFFFFFFFF);
    m.run();
    EXPECT_EQ(m.sp_status() & 0x200u, 0x200u);
}
