// A cartridge whose boot code (run from SP memory at 0xA4000040 once the console has started)
// is a test's program: a test ROM's header, the program's words from offset 0x40.
#pragma once

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

#include "support/testroms.h"

inline std::vector<uint8_t> rom_with_boot_code(const std::vector<uint32_t> &words)
{
    std::ifstream f(testsupport::testroms_dir() / "CPUADD.N64", std::ios::binary);
    std::vector<uint8_t> rom(std::istreambuf_iterator<char>(f), {});
    rom.resize(0x1000);
    std::fill(rom.begin() + 0x40, rom.end(), 0);
    for (size_t i = 0; i < words.size() && 0x40 + 4 * i + 4 <= rom.size(); ++i)
    {
        for (int b = 0; b < 4; ++b)
        {
            rom[0x40 + 4 * i + b] = static_cast<uint8_t>(words[i] >> (24 - 8 * b));
        }
    }
    return rom;
}
