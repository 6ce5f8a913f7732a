// ROM images damaged in the ordinary ways of bad dumps and broken games, made from a good image
// (big-endian byte order) for the tests that check the machine never hangs its host.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

namespace damaged_roms
{

struct Damage
{
    const char *name;
    void (*apply)(std::vector<uint8_t> &rom);
};

inline void put_be32(std::vector<uint8_t> &rom, size_t at, uint32_t v)
{
    rom[at] = uint8_t(v >> 24);
    rom[at + 1] = uint8_t(v >> 16);
    rom[at + 2] = uint8_t(v >> 8);
    rom[at + 3] = uint8_t(v);
}

// Replaces the start of the boot code (ROM offset 0x40) with these instructions.
inline void put_boot_code(std::vector<uint8_t> &rom, const std::vector<uint32_t> &words)
{
    for (size_t i = 0; i < words.size(); ++i)
    {
        put_be32(rom, 0x40 + 4 * i, words[i]);
    }
}

// Sets round-toward-zero in FCR31, runs an FPU operation (which sets the host's rounding
// direction), turns interrupts off and spins for ever.
constexpr uint32_t kRoundingLoop[] = {
    0x24080001, // addiu $t0, $zero, 1
    0x44C8F800, // ctc1 $t0, $31
    0x46000000, // add.s $f0, $f0, $f0
    0x40806000, // mtc0 $zero, $12
    0x1000FFFF, // b .
    0x00000000, // nop
};

// Puts ERET at both exception vectors (0x80000000 and 0x80000180) and jumps to 0x00400000, an
// address no TLB entry maps.
constexpr uint32_t kUnmappedEntryLoop[] = {
    0x3C088000, // lui $t0, 0x8000
    0x3C094200, // lui $t1, 0x4200
    0x35290018, // ori $t1, $t1, 0x18 (eret)
    0xAD090000, // sw $t1, 0($t0)
    0xAD000004, // sw $zero, 4($t0)
    0xAD090180, // sw $t1, 0x180($t0)
    0xAD000184, // sw $zero, 0x184($t0)
    0x3C0A0040, // lui $t2, 0x0040
    0x01400008, // jr $t2
    0x00000000, // nop
};

inline const std::vector<Damage> &all()
{
    static const std::vector<Damage> table = {
        // The boot code's checksum of the game no longer matches the header: it spins for ever.
        {"header_checksum", [](std::vector<uint8_t> &r) { r[0x10] ^= 0xFF, r[0x13] ^= 0x5A; }},
        {"country_code", [](std::vector<uint8_t> &r) { r[0x3E] = 0x01; }},
        {"entry_point", [](std::vector<uint8_t> &r) { put_be32(r, 0x08, 0x80300000); }},
        // Header and boot code only: the game the boot code loads and checks is missing.
        {"truncated", [](std::vector<uint8_t> &r) { r.resize(0x1000); }},
        // The second half of the boot code is gone (zeros).
        {"boot_code_cut",
         [](std::vector<uint8_t> &r) { std::fill(r.begin() + 0x800, r.begin() + 0x1000, 0); }},
        {"loop_interrupts_off",
         [](std::vector<uint8_t> &r) {
             put_boot_code(
                 r, std::vector<uint32_t>(std::begin(kRoundingLoop), std::end(kRoundingLoop)));
         }},
        // A jump to an address where no device answers.
        {"jump_into_nothing",
         [](std::vector<uint8_t> &r) {
             put_boot_code(r,
                           {0x3C08A8F0 /* lui $t0, 0xA8F0 */, 0x01000008 /* jr $t0 */, 0x00000000});
         }},
        // Execution lands in unmapped memory and the exception vectors return straight into it:
        // the guest spends every frame taking the same TLB refill exception.
        {"entry_unmapped",
         [](std::vector<uint8_t> &r)
         {
             put_boot_code(r, std::vector<uint32_t>(std::begin(kUnmappedEntryLoop),
                                                    std::end(kUnmappedEntryLoop)));
         }},
        // Entry points the boot code cannot run at: odd, the last halfword of RDRAM, the top of
        // the mapped segment and address 0. The game's load lands over the exception vectors,
        // whose code then faults again and again without a branch.
        {"entry_odd", [](std::vector<uint8_t> &r) { put_be32(r, 0x08, 0xA4000041); }},
        {"entry_rdram_end", [](std::vector<uint8_t> &r) { put_be32(r, 0x08, 0x807FFFFE); }},
        {"entry_top", [](std::vector<uint8_t> &r) { put_be32(r, 0x08, 0xFFFFFFFC); }},
        {"entry_zero", [](std::vector<uint8_t> &r) { put_be32(r, 0x08, 0); }},
        // A reserved instruction: the machine stops itself.
        {"reserved_instruction", [](std::vector<uint8_t> &r) { put_boot_code(r, {0x4C000000}); }},
    };
    return table;
}

inline std::vector<uint8_t> make(const std::vector<uint8_t> &good, const Damage &d)
{
    std::vector<uint8_t> rom = good;
    d.apply(rom);
    return rom;
}

} // namespace damaged_roms
