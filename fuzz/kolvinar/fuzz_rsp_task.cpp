// Feeds a task header, the start of IMEM and RDRAM contents to the RSP task entry.
// Input: 64 bytes of task header (big-endian words for DMEM 0xFC0..0xFFF), 44 bytes of IMEM,
// then RDRAM from address 0.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "hle.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const uint32_t RDRAM_BYTES = 0x100000;
    static hle_t hle;
    std::vector<uint32_t> rdram(RDRAM_BYTES / 4);
    std::vector<uint32_t> dmem(0x400);
    std::vector<uint32_t> imem(0x400);
    uint32_t mi_intr = 0;
    uint32_t sp[9] = {};
    uint32_t dpc[8] = {};

    auto be32 = [&](size_t at) -> uint32_t
    {
        uint32_t v = 0;
        for (size_t k = 0; k < 4; ++k)
        {
            v = (v << 8) | (at + k < size ? data[at + k] : 0);
        }
        return v;
    };
    for (size_t i = 0; i < 16; ++i)
    {
        dmem[0x3F0 + i] = be32(4 * i);
    }
    for (size_t i = 0; i < 11; ++i)
    {
        imem[i] = be32(64 + 4 * i);
    }
    const size_t rdram_at = 108;
    for (size_t i = 0; rdram_at + 4 * i < size && i < rdram.size(); ++i)
    {
        rdram[i] = be32(rdram_at + 4 * i);
    }

    hle_init(&hle, reinterpret_cast<unsigned char *>(rdram.data()),
             reinterpret_cast<unsigned char *>(dmem.data()),
             reinterpret_cast<unsigned char *>(imem.data()), &mi_intr, &sp[0], &sp[1], &sp[2],
             &sp[3], &sp[4], &sp[5], &sp[6], &sp[7], &sp[8], &dpc[0], &dpc[1], &dpc[2], &dpc[3],
             &dpc[4], &dpc[5], &dpc[6], &dpc[7], nullptr);
    hle_set_dram_size(&hle, RDRAM_BYTES);
    hle.hle_gfx = 1;
    hle.product_code = size > 0 && (data[0] & 0x80) ? 0x4E594B4A : 0;
    hle_execute(&hle);
    return 0;
}
