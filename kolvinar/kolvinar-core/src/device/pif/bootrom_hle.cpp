/*
 * Puts the processor and device registers into the state the console's boot code leaves behind,
 * and copies the next boot stage into place, so that this code need not be run. The word read from
 * 0xBFC007E4 steers the work: its fields go into general registers and bit 19 selects the 64DD or
 * the cartridge as source. The first word of that source sets four device registers before the
 * rest is copied.
 */
#include "device/pif/bootrom_hle.h"

#include "device/device.h"
#include "main/rom.h"

void pif_bootrom_hle_execute(device *dev)
{
    r4300_core *r4300 = &dev->r4300;
    uint32_t *cp0_regs = r4300_cp0_regs(&r4300->cp0);
    int64_t *regs = r4300_regs(r4300);

    // As the console's boot code leaves it (read there by a test program): CU1, FR, SR, KX, SX, UX.
    cp0_regs[CP0_STATUS_REG] = 0x241000E0;
    // Bits 28-30 (EC, read-only on the chip) report the clock ratio of the console.
    cp0_regs[CP0_CONFIG_REG] = 0x7006E463;

    r4300_write_aligned_word(r4300, 0xA4040010, 0x0A, 0xFFFFFFFF);
    r4300_write_aligned_word(r4300, 0xA4600010, 0x03, 0xFFFFFFFF);
    r4300_write_aligned_word(r4300, 0xA440000C, 0x3FF, 0xFFFFFFFF);
    r4300_write_aligned_word(r4300, 0xA4400010, 0, 0xFFFFFFFF);
    r4300_write_aligned_word(r4300, 0xA4400024, 0, 0xFFFFFFFF);
    r4300_write_aligned_word(r4300, 0xA4500000, 0, 0xFFFFFFFF);
    r4300_write_aligned_word(r4300, 0xA4500004, 0, 0xFFFFFFFF);

    uint32_t w = 0;
    r4300_read_aligned_word(r4300, 0xBFC007E4, &w);

    // PAL gives 0, MPAL gives 2 and every other system type gives 1.
    int tv =
        ROM_PARAMS.systemtype == SYSTEM_PAL ? 0 : (ROM_PARAMS.systemtype == SYSTEM_MPAL ? 2 : 1);
    regs[20] = tv;
    regs[19] = (w >> 19) & 1;
    regs[21] = (w >> 17) & 1;
    regs[22] = (w >> 8) & 0xFF;
    regs[23] = (w >> 18) & 1;

    bool from_dd = ((w >> 19) & 1) != 0;
    uint32_t source = from_dd ? 0xA6000000 : 0xB0000000;
    uint32_t c = 0;
    r4300_read_aligned_word(r4300, source, &c);
    // The word is split into four fields: 0x80371240 writes 0x40, 0x12, 0x7 and 0x3.
    r4300_write_aligned_word(r4300, 0xA4600014, c & 0xFF, 0xFFFFFFFF);
    r4300_write_aligned_word(r4300, 0xA4600018, (c >> 8) & 0xFF, 0xFFFFFFFF);
    r4300_write_aligned_word(r4300, 0xA460001C, (c >> 16) & 0xF, 0xFFFFFFFF);
    r4300_write_aligned_word(r4300, 0xA4600020, (c >> 20) & 0x3, 0xFFFFFFFF);

    // Starts at 0x40, so the first 64 bytes of the target stay unwritten; 0xFC0 bytes are copied.
    for (uint32_t offset = 0x40; offset < 0x1000; offset += 4)
    {
        uint32_t word = 0;
        r4300_read_aligned_word(r4300, source + offset, &word);
        r4300_write_aligned_word(r4300, 0xA4000000 + offset, word, 0xFFFFFFFF);
    }

    static const uint32_t imem_code[8] = {0x3C0DBFC0, 0x8DA807FC, 0x25AD07C0, 0x31080080,
                                          0x5500FFFC, 0x3C0DBFC0, 0x8DA80024, 0x3C0BB000};
    for (uint32_t i = 0; i < 8; ++i)
    {
        r4300_write_aligned_word(r4300, 0xA4001000 + 4 * i, imem_code[i], 0xFFFFFFFF);
    }

    // The casts sign-extend the 32-bit address as the 64-bit registers need it:
    // 0xFFFFFFFFA4000040.
    regs[11] = static_cast<int64_t>(static_cast<int32_t>(0xA4000040));
    regs[29] = static_cast<int64_t>(static_cast<int32_t>(0xA4001FF0));
    regs[31] = static_cast<int64_t>(static_cast<int32_t>(0xA4001550));

    *r4300_cp0_last_addr(&r4300->cp0) = 0xA4000040;
}
