// A ROM shaped as a game built with the console's SDK runs its frames: the data a game keeps in
// RDRAM (display lists, vertices, matrices, textures, the microcodes' text and data) laid out
// here on the host and loaded with the program by the boot code, then a frame loop that each frame
// has the CPU compute an object's matrix with the FPU (as the SDK's math library does, float to
// fixed point), loads each of the frame's graphics tasks into DMEM by SP DMA as the system library
// does, starts the RSP and waits for it to halt, and shows the frame buffer it drew (two in turn).
#ifndef BENCH_STACK_SDK_ROM_H
#define BENCH_STACK_SDK_ROM_H

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "built_roms.h"
#include "rom_build.h"
#include "sdk_gbi.h"

namespace sdk_rom
{

namespace fs = std::filesystem;

// Where things lie in RDRAM (physical addresses). The program is loaded at 0x1000; the data
// from kData to the first frame buffer comes with it from the cartridge.
constexpr uint32_t kData = 0x10000;
constexpr uint32_t kFrameBuffers[2] = {0x100000, 0x140000};
constexpr uint32_t kDepthBuffer = 0x180000;
constexpr uint32_t kWidth = 320, kHeight = 240;

// The data of the RDRAM image from kData on.
class Image
{
public:
    // The bytes placed at the next address aligned to `align`; their physical address.
    uint32_t place(const std::vector<uint8_t> &bytes, uint32_t align = 8)
    {
        while (m_bytes.size() % align != 0)
        {
            m_bytes.push_back(0);
        }
        const uint32_t at = kData + uint32_t(m_bytes.size());
        m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
        return at;
    }
    uint32_t place(const std::vector<sdk::Gfx> &list)
    {
        std::vector<uint8_t> b(8 * list.size());
        for (size_t i = 0; i < list.size(); ++i)
        {
            sdk::put32(b, 8 * i, list[i].first);
            sdk::put32(b, 8 * i + 4, list[i].second);
        }
        return place(b);
    }
    uint32_t space(uint32_t bytes, uint32_t align = 16)
    {
        return place(std::vector<uint8_t>(bytes, 0), align);
    }
    uint32_t end() const
    {
        return kData + uint32_t(m_bytes.size());
    }
    const std::vector<uint8_t> &bytes() const
    {
        return m_bytes;
    }

private:
    std::vector<uint8_t> m_bytes;
};

// A microcode's text (4 KiB) and data (2 KiB) segments.
struct Microcode
{
    uint32_t text = 0, data = 0;
};

// A microcode known by the version text in its data segment (as the SDK's microcodes carry one).
inline Microcode version_text_microcode(Image &image, const std::string &version, uint32_t tag)
{
    std::vector<uint8_t> text(4096, 0), data(2048, 0);
    // A text of its own (no two microcodes share a checksum by accident).
    sdk::put32(text, 0, 0x53444B00u | tag);
    std::copy(version.begin(), version.end(), data.begin() + 0x80);
    return {image.place(text, 16), image.place(data, 16)};
}

// A microcode known by its text's checksum.
inline Microcode checksum_microcode(Image &image, uint32_t crc, uint32_t tag)
{
    std::vector<uint8_t> text(4096, 0), host(4096, 0);
    sdk::put32(text, 0, 0x53444B00u | tag);
    // RDRAM holds each 32-bit word in the host's byte order.
    for (size_t i = 0; i < text.size(); ++i)
    {
        host[i] = text[(i & ~size_t(3)) + 3 - (i & 3)];
    }
    sdk::put32(text, 4092, sdk::checksum_word(host.data(), host.size(), crc));
    return {image.place(text, 16), image.place(std::vector<uint8_t>(2048, 0), 16)};
}

struct Task
{
    Microcode ucode;
    uint32_t list = 0; // the display list's address
};

// A matrix the CPU computes each frame: a turn about y by the angle of the frame (the table's,
// kept at its last after it), its whole entries (with `base`'s scale and translation) in floats,
// a bob of the translation's y by `bob` times the sine; written in fixed point where the display
// list loads it.
struct Animation
{
    uint32_t matrix = 0; // 0: none
    sdk::Mtx base = sdk::identity();
    std::vector<double> degrees;
    double bob = 0;
};

struct Program
{
    Image image;
    // The tasks of a frame drawn into each frame buffer, in order.
    std::vector<Task> tasks[2];
    Animation animation;
};

namespace detail
{

inline std::string hex(uint32_t v)
{
    char t[16];
    std::snprintf(t, sizeof(t), "0x%08X", v);
    return t;
}

inline std::vector<uint8_t> floats(const std::vector<float> &v)
{
    std::vector<uint8_t> b(4 * v.size());
    for (size_t i = 0; i < v.size(); ++i)
    {
        uint32_t u;
        std::memcpy(&u, &v[i], 4);
        sdk::put32(b, 4 * i, u);
    }
    return b;
}

// The code with each name replaced by its value.
inline std::string filled(std::string code,
                          std::initializer_list<std::pair<const char *, std::string>> values)
{
    for (const auto &[name, value] : values)
    {
        for (size_t at = code.find(name); at != std::string::npos; at = code.find(name, at))
        {
            code.replace(at, std::strlen(name), value);
        }
    }
    return code;
}

// The OSTask records of a frame, one after the other and a zero word after the last.
inline uint32_t task_table(Image &image, const std::vector<Task> &tasks, uint32_t stack,
                           uint32_t output)
{
    std::vector<uint8_t> b(64 * tasks.size() + 8, 0);
    for (size_t i = 0; i < tasks.size(); ++i)
    {
        const Task &t = tasks[i];
        const uint32_t fields[16] = {
            1,     0,     t.ucode.text, 0x1000, t.ucode.text,    0x1000, t.ucode.data,
            0x800, stack, 0x400,        output, output + 0x1000, t.list, 0,
            0,     0};
        for (int k = 0; k < 16; ++k)
        {
            sdk::put32(b, 64 * i + 4 * k, fields[k]);
        }
    }
    return image.place(b, 16);
}

// The matrix the CPU turns: 16 floats of `base`, then the sine's scale for the bob and the
// translation's y; then the cosine and sine of each frame's angle.
inline std::string animation_code(Image &image, const Animation &a)
{
    if (a.matrix == 0 || a.degrees.empty())
    {
        return "";
    }
    std::vector<float> m;
    for (const auto &row : a.base)
    {
        for (double v : row)
        {
            m.push_back(float(v));
        }
    }
    m.push_back(float(a.bob));
    m.push_back(float(a.base[3][1]));
    const uint32_t floats_at = image.place(floats(m), 16);
    const uint32_t work_at = image.space(64);
    std::vector<float> table;
    const double pi = std::acos(-1.0);
    for (double d : a.degrees)
    {
        table.push_back(float(std::cos(d * pi / 180)));
        table.push_back(float(std::sin(d * pi / 180)));
    }
    const uint32_t table_at = image.place(floats(table), 16);
    // The frame's angle k = min(s0, frames - 1). The base scales x and z by m00 and m22; turned,
    // its entries [0][0] = c * m00, [0][2] = -s * m00, [2][0] = s * m22 and [2][2] = c * m22, and
    // [3][1] moves by the bob. Then to fixed point as the SDK does (each entry times 65536,
    // truncated), the whole parts and then the fractions written uncached where the RSP reads
    // them.
    const std::string code = R"(
    sltiu $t0, $s0, FRAMES
    bnez  $t0, 1f
    move  $t1, $s0
    li    $t1, FRAMES - 1
1:  sll   $t1, $t1, 3
    li    $t2, TABLE
    addu  $t2, $t2, $t1
    lwc1  $f0, 0($t2)
    lwc1  $f1, 4($t2)
    li    $t3, BASE
    lwc1  $f8, 0($t3)
    lwc1  $f9, 40($t3)
    nop
    mul.s $f2, $f0, $f8
    mul.s $f3, $f1, $f8
    neg.s $f3, $f3
    mul.s $f4, $f1, $f9
    mul.s $f5, $f0, $f9
    lwc1  $f6, 64($t3)
    lwc1  $f7, 68($t3)
    nop
    mul.s $f6, $f6, $f1
    add.s $f6, $f6, $f7
    li    $t4, WORK
    li    $t5, 16
    move  $t6, $t3
    move  $t7, $t4
2:  lw    $t8, 0($t6)
    sw    $t8, 0($t7)
    addiu $t6, $t6, 4
    addiu $t5, $t5, -1
    bnez  $t5, 2b
    addiu $t7, $t7, 4
    swc1  $f2, 0($t4)
    swc1  $f3, 8($t4)
    swc1  $f4, 32($t4)
    swc1  $f5, 40($t4)
    swc1  $f6, 52($t4)
    lui   $t0, 0x4780
    mtc1  $t0, $f10
    li    $t5, MATRIX
    li    $t6, 16
3:  lwc1  $f11, 0($t4)
    nop
    mul.s $f11, $f11, $f10
    trunc.w.s $f11, $f11
    mfc1  $t7, $f11
    nop
    srl   $t8, $t7, 16
    sh    $t8, 0($t5)
    sh    $t7, 32($t5)
    addiu $t4, $t4, 4
    addiu $t5, $t5, 2
    addiu $t6, $t6, -1
    bnez  $t6, 3b
    nop
)";
    return filled(code, {{"FRAMES", std::to_string(a.degrees.size())},
                         {"TABLE", hex(0x80000000u | table_at)},
                         {"BASE", hex(0x80000000u | floats_at)},
                         {"WORK", hex(0x80000000u | work_at)},
                         {"MATRIX", hex(0xA0000000u | a.matrix)}});
}

} // namespace detail

// The program's assembly; the task tables, the RSP's stack and output buffer and the animation's
// floats are placed into the image on the way.
inline std::string source(Program &p)
{
    Image &image = p.image;
    const uint32_t stack = image.space(0x400);
    const uint32_t output = image.space(0x1000);
    const uint32_t tables[2] = {detail::task_table(image, p.tasks[0], stack, output),
                                detail::task_table(image, p.tasks[1], stack, output)};
    const std::string animate = detail::animation_code(image, p.animation);
    // DRAW: the frame's matrix, then each task of the table of the frame buffer drawn this frame
    // (s1: the first one on even frames): its record taken into DMEM at 0xFC0 by SP DMA, the RSP
    // started with the interrupt on break set, and waited for until it halts.
    const std::string draw = detail::filled(R"(
    .macro DRAW
ANIMATE
    andi  $t0, $s0, 1
    li    $s2, EVEN_TASKS
    beqz  $t0, 4f
    nop
    li    $s2, ODD_TASKS
4:  lui   $t3, 0xA404
5:  lw    $t0, 0($s2)
    beqz  $t0, 8f
    nop
    li    $t0, 0x0FC0
    sw    $t0, 0x00($t3)
    lui   $t1, 0x1FFF
    ori   $t1, $t1, 0xFFFF
    and   $t1, $t1, $s2
    sw    $t1, 0x04($t3)
    li    $t0, 63
    sw    $t0, 0x08($t3)
6:  lw    $t0, 0x18($t3)
    bnez  $t0, 6b
    nop
    li    $t0, 0x125
    sw    $t0, 0x10($t3)
7:  lw    $t0, 0x10($t3)
    andi  $t0, $t0, 1
    beqz  $t0, 7b
    nop
    li    $t0, 0x8
    sw    $t0, 0x10($t3)
    b     5b
    addiu $s2, $s2, 64
8:
    .endm
)",
                                            {{"ANIMATE", animate},
                                             {"EVEN_TASKS", detail::hex(0xA0000000u | tables[0])},
                                             {"ODD_TASKS", detail::hex(0xA0000000u | tables[1])}});
    // The FPU on before anything else (the boot code may leave it off).
    std::string loop = built_roms::frame_loop(2, 18);
    const std::string start = "_start:\n";
    loop.insert(loop.find(start) + start.size(),
                "    mfc0  $t0, $12\n    lui   $t1, 0x2000\n    or    $t0, $t0, $t1\n"
                "    mtc0  $t0, $12\n    nop\n");
    return draw + loop;
}

// The ROM of the program written to dir / file (booted through the test ROMs' fill-rectangle ROM
// in roms); its path, or empty with *error set.
inline fs::path build(const fs::path &roms, const fs::path &dir, const char *file, const char *name,
                      Program &p, std::string *error)
{
    const std::string asm_source = source(p);
    const fs::path work = dir / (std::string(file) + ".build");
    fs::create_directories(work);
    std::vector<uint8_t> program = rom_build::assemble(work, asm_source, error);
    if (program.empty())
    {
        return {};
    }
    if (program.size() > kData - 0x1000 || p.image.end() > kFrameBuffers[0])
    {
        *error = "the program or its data does not fit below the frame buffers";
        return {};
    }
    program.resize(kData - 0x1000, 0);
    program.insert(program.end(), p.image.bytes().begin(), p.image.bytes().end());
    const std::vector<uint8_t> rom =
        rom_build::make_rom(roms / "FillRectangle16BPP320X240.N64", program, name, error);
    return rom.empty() ? fs::path() : rom_build::write_rom(dir / file, rom, error);
}

} // namespace sdk_rom

#endif
