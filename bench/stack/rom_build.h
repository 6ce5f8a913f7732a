// ROMs of our own for the stack's benchmarks: a program in MIPS assembly (built_roms.h) assembled
// with the mips64 binutils for 0x80001000 and put behind the header and boot code of a test ROM.
#ifndef BENCH_STACK_ROM_BUILD_H
#define BENCH_STACK_ROM_BUILD_H

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/app_process.h"

namespace rom_build
{

namespace fs = std::filesystem;

inline std::vector<uint8_t> read_file(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The machine code of the source for 0x80001000, or empty with *error set.
inline std::vector<uint8_t> assemble(const fs::path &dir, const std::string &source,
                                     std::string *error)
{
    const std::string tool = "mips64-linux-gnuabi64-";
    const fs::path s = dir / "p.s", o = dir / "p.o", elf = dir / "p.elf", bin = dir / "p.bin",
                   log = dir / "as.log";
    app_process::write_file(s.string(), source);
    auto q = [](const fs::path &p) { return "'" + p.string() + "'"; };
    const std::string to_log = " >> " + q(log) + " 2>&1";
    const std::string cmd =
        "rm -f " + q(log) + " && " + tool + "as -EB -march=vr4300 -mabi=32 -o " + q(o) + " " +
        q(s) + to_log + " && " + tool + "ld -EB -m elf32btsmip -Ttext=0x80001000 -e _start -o " +
        q(elf) + " " + q(o) + to_log + " && " + tool + "objcopy -O binary -j .text " + q(elf) +
        " " + q(bin) + to_log;
    if (std::system(cmd.c_str()) != 0)
    {
        *error = "the mips64 binutils did not assemble it (see " + log.string() + ")";
        return {};
    }
    return read_file(bin);
}

inline uint32_t be32(const std::vector<uint8_t> &b, size_t at)
{
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

inline void put_be32(std::vector<uint8_t> &b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
    {
        b[at + i] = uint8_t(v >> (24 - 8 * i));
    }
}

// The two header words the boot code of the 6102 family checks: a checksum of the first 1 MiB
// after the boot code.
inline void set_boot_checksum(std::vector<uint8_t> &rom)
{
    const uint32_t seed = 0xF8CA4DDC;
    uint32_t t1 = seed, t2 = seed, t3 = seed, t4 = seed, t5 = seed, t6 = seed;
    for (size_t i = 0x1000; i < 0x101000; i += 4)
    {
        const uint32_t d = be32(rom, i);
        if (t6 + d < t6)
        {
            ++t4;
        }
        t6 += d;
        t3 ^= d;
        const unsigned n = d & 0x1F;
        const uint32_t r = n == 0 ? d : (d << n) | (d >> (32 - n));
        t5 += r;
        t2 = t2 > d ? t2 ^ r : t2 ^ t6 ^ d;
        t1 += t5 ^ d;
    }
    put_be32(rom, 0x10, t6 ^ t4 ^ t3);
    put_be32(rom, 0x14, t5 ^ t2 ^ t1);
}

// A ROM of the boot ROM's header and boot code, then the program at 0x1000 (loaded at 0x80001000,
// the header's entry point), 1 MiB and 4 KiB long like the test ROMs. Empty with *error set.
inline std::vector<uint8_t> make_rom(const fs::path &boot_rom, const std::vector<uint8_t> &program,
                                     const char *name, std::string *error)
{
    const std::vector<uint8_t> boot = read_file(boot_rom);
    if (boot.size() < 0x1000 || be32(boot, 0) != 0x80371240 || be32(boot, 8) != 0x80001000)
    {
        *error = boot_rom.filename().string() +
                 " is missing or not a big-endian ROM starting at 0x80001000";
        return {};
    }
    if (program.empty() || program.size() > 0x100000)
    {
        *error = "no program";
        return {};
    }
    std::vector<uint8_t> rom(0x101000, 0);
    std::copy(boot.begin(), boot.begin() + 0x1000, rom.begin());
    std::copy(program.begin(), program.end(), rom.begin() + 0x1000);
    const std::string title = name;
    for (size_t i = 0; i < 20; ++i)
    {
        rom[0x20 + i] = i < title.size() ? uint8_t(title[i]) : uint8_t(' ');
    }
    set_boot_checksum(rom);
    return rom;
}

// The ROM written to path; the path, or empty with *error set.
inline fs::path write_rom(const fs::path &path, const std::vector<uint8_t> &rom, std::string *error)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(rom.data()), std::streamsize(rom.size()));
    out.close();
    if (!out)
    {
        *error = "could not write " + path.string();
        return {};
    }
    return path;
}

// The ROM of the source, written to dir / file and booted through the test ROMs' fill-rectangle
// ROM (in roms); its path, or empty with *error set.
inline fs::path build(const fs::path &roms, const fs::path &dir, const char *file, const char *name,
                      const std::string &source, std::string *error)
{
    const fs::path work = dir / (std::string(file) + ".build");
    fs::create_directories(work);
    const std::vector<uint8_t> program = assemble(work, source, error);
    std::vector<uint8_t> rom;
    if (!program.empty())
    {
        rom = make_rom(roms / "FillRectangle16BPP320X240.N64", program, name, error);
    }
    if (rom.empty())
    {
        return {};
    }
    return write_rom(dir / file, rom, error);
}

} // namespace rom_build

#endif
