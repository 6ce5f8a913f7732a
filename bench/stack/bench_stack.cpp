// Frames per second of the whole stack, headless on Mesa's software GL: quorvane_app runs
// kolvinar_core at 1x (320 x 240 through "kolvinar-43screensize"), vsync off, so that the frontend
// runs as fast as the core and the GL driver allow.
//
// The RDP test ROMs draw their picture once and then idle, so on them the figure is mostly the
// presentation's. Two ROMs built here draw a new picture every frame, into two frame buffers shown
// in turn: one sends the RDP a list of fill rectangles whose colours and box move from frame to
// frame (the renderer draws every frame), the other has the CPU write every pixel (the renderer
// shows the frame buffer from RDRAM every frame). Three more send the RDP triangles every frame:
// the faces of a turning cube in fill mode (32-bit frame buffer), and one large turning triangle in
// fill mode and shaded in one-cycle mode (16-bit). They boot through the boot code of a test ROM
// (its first 4 KiB, read from the test ROM folder at run time) and are assembled with the mips64
// binutils; without those they are reported as not measured.
//
// Start-up (loading the core, the GL context, the shaders, the boot code) is taken out by running
// each ROM for a short and a long count of frames and dividing the extra frames by the extra time;
// each figure is the best of three runs.
// Targets: at least 180 frames per second (3 times real time at 60 Hz) for each ROM, and the
// textured-rectangle ROM at least 240 (4 times real time).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench_target.h"
#include "support/app_process.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{

const unsigned short_run = 60;
const unsigned long_run = 1260;
const unsigned repeats = 3;

struct Rom
{
    std::string label;
    fs::path path; // empty when it could not be made
    std::string missing; // why, then
    double target_fps;
};

// Seconds for one run of the given count of frames; negative when the app failed.
double run_seconds(const fs::path& dir, const fs::path& rom, unsigned frames)
{
    const auto start = std::chrono::steady_clock::now();
    app_process::Process app({QUORVANE_APP, "-L", KOLVINAR_CORE, "-c", (dir / "app.cfg").string(), rom.string(),
                              "--max-frames=" + std::to_string(frames)},
                             (dir / "app.txt").string(),
                             {"XDG_DATA_HOME=" + (dir / "data").string(), "DISPLAY=", "WAYLAND_DISPLAY="});
    if (!app.started() || !app.wait_exit(300s) || app.exit_code() != 0)
    {
        return -1.0;
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double best_of(const fs::path& dir, const fs::path& rom, unsigned frames)
{
    double best = -1.0;
    for (unsigned i = 0; i < repeats; ++i)
    {
        const double s = run_seconds(dir, rom, frames);
        if (s < 0)
        {
            return -1.0;
        }
        best = best < 0 ? s : std::min(best, s);
    }
    return best;
}

// ---- ROMs that draw every frame ----

// The video interface as the RDP test ROMs set it (320 x 240, 16-bit, NTSC), then a loop of one
// frame each: s0 counts the frames, s1 is the frame buffer drawn this frame (0x100000 and
// 0x140000 in turn); DRAW draws into it, the VI is pointed at it and the loop waits for the
// vertical interrupt's line (0x200) to come and go.
const char* const frame_loop = R"(
    .set noreorder
    .set noat
    .set mips3
    .text
    .globl _start
_start:
    lui   $a0, 0xA440
    li    $t0, 2
    sw    $t0, 0x00($a0)
    lui   $t0, 0x0010
    sw    $t0, 0x04($a0)
    li    $t0, 320
    sw    $t0, 0x08($a0)
    li    $t0, 0x200
    sw    $t0, 0x0C($a0)
    sw    $zero, 0x10($a0)
    li    $t0, 0x03E52239
    sw    $t0, 0x14($a0)
    li    $t0, 0x20D
    sw    $t0, 0x18($a0)
    li    $t0, 0xC15
    sw    $t0, 0x1C($a0)
    li    $t0, 0x0C150C15
    sw    $t0, 0x20($a0)
    li    $t0, 0x006C02EC
    sw    $t0, 0x24($a0)
    li    $t0, 0x002501FF
    sw    $t0, 0x28($a0)
    li    $t0, 0x000E0204
    sw    $t0, 0x2C($a0)
    li    $t0, 0x200
    sw    $t0, 0x30($a0)
    li    $t0, 0x400
    sw    $t0, 0x34($a0)
    li    $s0, 0
frame:
    andi  $t0, $s0, 1
    sll   $t0, $t0, 18
    lui   $s1, 0x0010
    addu  $s1, $s1, $t0
    DRAW
    lui   $a0, 0xA440
    sw    $s1, 0x04($a0)
    li    $t0, 0x200
1:  lw    $t1, 0x10($a0)
    bne   $t1, $t0, 1b
    nop
2:  lw    $t1, 0x10($a0)
    beq   $t1, $t0, 2b
    nop
    b     frame
    addiu $s0, $s0, 1
)";

// The RDP list: the whole screen filled in a colour that changes every frame, then a 64 x 64 box
// in the opposite colour that moves every frame. The CPU writes the frame buffer, the colours and
// the box's corners into the list (through the uncached segment) and hands it to the RDP.
const char* const draw_rdp = R"(
    .macro DRAW
    lui   $t1, %hi(list)
    addiu $t1, $t1, %lo(list)
    lui   $t9, 0x2000
    addu  $t1, $t1, $t9
    sw    $s1, 4($t1)
    li    $t2, 0x0843
    multu $s0, $t2
    mflo  $t2
    ori   $t2, $t2, 1
    andi  $t2, $t2, 0xFFFF
    sll   $t3, $t2, 16
    or    $t2, $t2, $t3
    sw    $t2, 28($t1)
    nor   $t3, $t2, $zero
    li    $t4, 0x00010001
    or    $t3, $t3, $t4
    sw    $t3, 44($t1)
    sll   $t4, $s0, 2
    andi  $t4, $t4, 0xFF
    sll   $t5, $s0, 1
    li    $t6, 176
    divu  $t5, $t6
    mfhi  $t5
    sll   $t6, $t4, 14
    sll   $t7, $t5, 2
    or    $t6, $t6, $t7
    sw    $t6, 52($t1)
    addiu $t4, $t4, 63
    addiu $t5, $t5, 63
    sll   $t6, $t4, 14
    sll   $t7, $t5, 2
    or    $t6, $t6, $t7
    lui   $t7, 0x3600
    or    $t6, $t6, $t7
    sw    $t6, 48($t1)
    lui   $t0, 0xA410
    lui   $t2, 0x1FFF
    ori   $t2, $t2, 0xFFFF
    and   $t1, $t1, $t2
    sw    $t1, 0($t0)
    addiu $t1, $t1, list_end - list
    sw    $t1, 4($t0)
    .endm
)";
const char* const rdp_list = R"(
    .align 3
list:
    .word 0x3F10013F, 0          # colour image: RGBA 16-bit, 320 wide (its address set per frame)
    .word 0x2D000000, 0x005003C0 # scissor 0,0 - 320,240
    .word 0x2F300000, 0          # other modes: fill
    .word 0x37000000, 0          # fill colour of the screen
    .word 0x364FC3BC, 0          # fill rectangle 0,0 - 319,239
    .word 0x37000000, 0          # fill colour of the box
    .word 0x36000000, 0          # fill rectangle of the box
    .word 0x29000000, 0          # full sync
list_end:
)";

// The CPU writes every pixel: rows of colour bands that scroll one row a frame.
const char* const draw_cpu = R"(
    .macro DRAW
    lui   $t1, 0xA000
    or    $t1, $t1, $s1
    li    $t2, 240
1:  addu  $t5, $t2, $s0
    sll   $t5, $t5, 6
    ori   $t5, $t5, 1
    li    $t4, 160
2:  andi  $t6, $t5, 0xFFFF
    sll   $t7, $t6, 16
    or    $t6, $t6, $t7
    sw    $t6, 0($t1)
    addiu $t5, $t5, 0x0802
    addiu $t4, $t4, -1
    bnez  $t4, 2b
    addiu $t1, $t1, 4
    addiu $t2, $t2, -1
    bnez  $t2, 1b
    nop
    .endm
)";

// ---- ROMs that draw RDP triangles every frame ----

// One RDP command list for each of 64 frames, all of one length, computed here: the frame's
// list is picked by the frame count, gets the frame buffer's address in its colour image command
// and goes to the RDP.
const unsigned triangle_frames = 64;

struct Corner
{
    double x, y;         // pixels
    double colour[4];    // 0-255, for shaded triangles
};

uint32_t fixed16(double v)
{
    return uint32_t(int32_t(std::lround(v * 65536.0)));
}

// A fill (0xC8) or shade (0xCC) triangle command through three corners, its edges and planes as
// a microcode sets them up: H from the top corner to the bottom one, M from the top to the middle,
// L from the middle to the bottom, y in quarter lines; XH and XM on the whole line the walk starts
// on, XL at the middle corner, the major flag on the side where H passes the middle corner.
void put_triangle(std::vector<uint32_t>& w, bool shade, Corner a, Corner b, Corner c)
{
    Corner v[3] = {a, b, c};
    for (Corner& k : v)
    {
        k.y = std::round(k.y * 4.0) / 4.0;
    }
    std::sort(std::begin(v), std::end(v), [](const Corner& p, const Corner& q) { return p.y < q.y; });
    const auto slope = [](const Corner& p, const Corner& q) { return q.y > p.y ? (q.x - p.x) / (q.y - p.y) : 0.0; };
    const double dh = slope(v[0], v[2]), dm = slope(v[0], v[1]), dl = slope(v[1], v[2]);
    const double start = std::floor(v[0].y);
    const double xh = v[0].x + (start - v[0].y) * dh, xm = v[0].x + (start - v[0].y) * dm, xl = v[1].x;
    const bool left_major = v[0].x + (v[1].y - v[0].y) * dh < v[1].x;
    const auto q = [](double y) { return uint32_t(std::lround(y * 4.0)) & 0x3FFF; };
    w.push_back((shade ? 0xCC000000u : 0xC8000000u) | (left_major ? 1u << 23 : 0u) | q(v[2].y));
    w.push_back((q(v[1].y) << 16) | q(v[0].y));
    for (double x : {xl, dl, xh, dh, xm, dm})
    {
        w.push_back(fixed16(x));
    }
    if (!shade)
    {
        return;
    }
    // Each channel's plane c = c0 + gx x + gy y through the corners, at the start of H.
    const double det = (v[1].x - v[0].x) * (v[2].y - v[0].y) - (v[2].x - v[0].x) * (v[1].y - v[0].y);
    int32_t value[4], dx[4], de[4], dy[4];
    for (int i = 0; i < 4; ++i)
    {
        const double c1 = v[1].colour[i] - v[0].colour[i], c2 = v[2].colour[i] - v[0].colour[i];
        const double gx = det != 0 ? (c1 * (v[2].y - v[0].y) - c2 * (v[1].y - v[0].y)) / det : 0.0;
        const double gy = det != 0 ? (c2 * (v[1].x - v[0].x) - c1 * (v[2].x - v[0].x)) / det : 0.0;
        value[i] = int32_t(fixed16(v[0].colour[i] + gx * (xh - v[0].x) + gy * (start - v[0].y)));
        dx[i] = int32_t(fixed16(gx));
        de[i] = int32_t(fixed16(gx * dh + gy));
        dy[i] = int32_t(fixed16(gy));
    }
    const auto hi = [](int32_t p, int32_t r) { return (uint32_t(p) & 0xFFFF0000u) | (uint32_t(r) >> 16); };
    const auto lo = [](int32_t p, int32_t r) { return (uint32_t(p) << 16) | (uint32_t(r) & 0xFFFF); };
    for (const int32_t* plane : {value, dx})
    {
        w.push_back(hi(plane[0], plane[1]));
        w.push_back(hi(plane[2], plane[3]));
    }
    for (const int32_t* plane : {value, dx})
    {
        w.push_back(lo(plane[0], plane[1]));
        w.push_back(lo(plane[2], plane[3]));
    }
    for (const int32_t* plane : {de, dy})
    {
        w.push_back(hi(plane[0], plane[1]));
        w.push_back(hi(plane[2], plane[3]));
    }
    for (const int32_t* plane : {de, dy})
    {
        w.push_back(lo(plane[0], plane[1]));
        w.push_back(lo(plane[2], plane[3]));
    }
}

// The opening of every list: the colour image (its address set per frame), the scissor, a clear
// in fill mode, then the mode the triangles take.
std::vector<uint32_t> list_start(bool bits32, uint32_t clear, uint32_t other_mode, uint64_t combine)
{
    return {bits32 ? 0x3F18013Fu : 0x3F10013Fu, 0, 0x2D000000, 0x005003C0, 0x2F300000, 0, 0x37000000, clear,
            0x364FC3BC, 0, 0x2F000000u | other_mode, 0, 0x3C000000u | uint32_t(combine >> 32), uint32_t(combine)};
}

// The lists as assembler data, each padded with pipe syncs to the longest and closed by a full
// sync; *bytes is one list's length.
std::string lists_source(std::vector<std::vector<uint32_t>> lists, size_t* bytes)
{
    size_t words = 0;
    for (const auto& l : lists)
    {
        words = std::max(words, l.size() + 2);
    }
    std::string out = "    .align 3\nlists:\n";
    for (auto& l : lists)
    {
        while (l.size() + 2 < words)
        {
            l.push_back(0x27000000);
            l.push_back(0);
        }
        l.push_back(0x29000000);
        l.push_back(0);
        for (uint32_t word : l)
        {
            out += "    .word " + std::to_string(word) + "\n";
        }
    }
    *bytes = words * 4;
    return out;
}

// DRAW for the lists: the frame's list through the uncached segment, the frame buffer written
// into it, handed to the RDP.
std::string draw_lists(size_t bytes)
{
    const std::string n = std::to_string(bytes);
    return "    .macro DRAW\n"
           "    lui   $t1, %hi(lists)\n"
           "    addiu $t1, $t1, %lo(lists)\n"
           "    andi  $t2, $s0, " + std::to_string(triangle_frames - 1) + "\n"
           "    li    $t3, " + n + "\n"
           "    multu $t2, $t3\n"
           "    mflo  $t2\n"
           "    addu  $t1, $t1, $t2\n"
           "    lui   $t9, 0x2000\n"
           "    addu  $t1, $t1, $t9\n"
           "    sw    $s1, 4($t1)\n"
           "    lui   $t0, 0xA410\n"
           "    lui   $t2, 0x1FFF\n"
           "    ori   $t2, $t2, 0xFFFF\n"
           "    and   $t1, $t1, $t2\n"
           "    sw    $t1, 0($t0)\n"
           "    addiu $t1, $t1, " + n + "\n"
           "    sw    $t1, 4($t0)\n"
           "    .endm\n";
}

// The frame loop for a 32-bit frame buffer: the VI's 32-bit mode, buffers 512 KiB apart.
std::string frame_loop_32()
{
    std::string s = frame_loop;
    const auto swap = [&](const std::string& from, const std::string& to) { s.replace(s.find(from), from.size(), to); };
    swap("li    $t0, 2\n    sw    $t0, 0x00($a0)", "li    $t0, 3\n    sw    $t0, 0x00($a0)");
    swap("sll   $t0, $t0, 18", "sll   $t0, $t0, 19");
    return s;
}

// A cube turning about the vertical axis, tilted towards the viewer, its three faces in sight drawn
// as two fill-mode triangles each in the face's colour, in a 32-bit frame buffer.
std::vector<std::vector<uint32_t>> cube_lists()
{
    const double pi = 3.14159265358979323846;
    static const int faces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
    static const uint32_t colours[6] = {0xFF4040FF, 0x40FF40FF, 0x4040FFFF, 0xFFFF40FF, 0xFF40FFFF, 0x40FFFFFF};
    std::vector<std::vector<uint32_t>> lists;
    for (unsigned f = 0; f < triangle_frames; ++f)
    {
        const double turn = 2.0 * pi * f / triangle_frames, tilt = 0.5;
        double p[8][3];
        for (int i = 0; i < 8; ++i)
        {
            const double x = (i & 4) != 0 ? 1 : -1, y = (i & 2) != 0 ? 1 : -1, z = (i & 1) != 0 ? 1 : -1;
            const double x1 = x * std::cos(turn) + z * std::sin(turn), z1 = z * std::cos(turn) - x * std::sin(turn);
            p[i][0] = 160 + 70 * x1;
            p[i][1] = 120 + 70 * (y * std::cos(tilt) - z1 * std::sin(tilt));
            p[i][2] = y * std::sin(tilt) + z1 * std::cos(tilt);
        }
        std::vector<uint32_t> w = list_start(true, 0x202020FF, 0x300000, 0);
        w.resize(10); // fill mode throughout: no other mode or combine after the clear
        for (int k = 0; k < 6; ++k)
        {
            const int* q = faces[k];
            const double cross = (p[q[1]][0] - p[q[0]][0]) * (p[q[2]][1] - p[q[0]][1]) -
                                 (p[q[1]][1] - p[q[0]][1]) * (p[q[2]][0] - p[q[0]][0]);
            if (cross <= 0)
            {
                continue;
            }
            w.push_back(0x37000000);
            w.push_back(colours[k]);
            const auto corner = [&](int i) { return Corner{p[i][0], p[i][1], {}}; };
            put_triangle(w, false, corner(q[0]), corner(q[1]), corner(q[2]));
            put_triangle(w, false, corner(q[0]), corner(q[2]), corner(q[3]));
        }
        lists.push_back(w);
    }
    return lists;
}

// One large triangle turning about the centre of the screen, in a 16-bit frame buffer: in fill
// mode, or shaded from a red, a green and a blue corner in one-cycle mode.
std::vector<std::vector<uint32_t>> turning_triangle_lists(bool shade)
{
    const double pi = 3.14159265358979323846;
    // One cycle: the combiner's second cycle takes the shade, the blender passes it on.
    const uint64_t shade_combine = 0x00FFFFFFFFFFFF3Eull;
    std::vector<std::vector<uint32_t>> lists;
    for (unsigned f = 0; f < triangle_frames; ++f)
    {
        std::vector<uint32_t> w = list_start(false, 0x00010001, 0, shade_combine);
        if (!shade)
        {
            w.resize(10);
            w.push_back(0x37000000);
            w.push_back(0xFFC1FFC1);
        }
        Corner c[3];
        for (int k = 0; k < 3; ++k)
        {
            const double a = 2.0 * pi * (double(f) / triangle_frames + k / 3.0);
            c[k] = Corner{160 + 110 * std::cos(a), 120 + 110 * std::sin(a), {k == 0 ? 255.0 : 0.0, k == 1 ? 255.0 : 0.0,
                                                                            k == 2 ? 255.0 : 0.0, 255.0}};
        }
        put_triangle(w, shade, c[0], c[1], c[2]);
        lists.push_back(w);
    }
    return lists;
}

std::vector<uint8_t> read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The machine code of the source for 0x80001000, or empty with *error set.
std::vector<uint8_t> assemble(const fs::path& dir, const std::string& source, std::string* error)
{
    const std::string tool = "mips64-linux-gnuabi64-";
    const fs::path s = dir / "p.s", o = dir / "p.o", elf = dir / "p.elf", bin = dir / "p.bin", log = dir / "as.log";
    app_process::write_file(s.string(), source);
    auto q = [](const fs::path& p) { return "'" + p.string() + "'"; };
    const std::string to_log = " >> " + q(log) + " 2>&1";
    const std::string cmd =
        "rm -f " + q(log) + " && " + tool + "as -EB -march=vr4300 -mabi=32 -o " + q(o) + " " + q(s) + to_log + " && " +
        tool + "ld -EB -m elf32btsmip -Ttext=0x80001000 -e _start -o " + q(elf) + " " + q(o) + to_log + " && " + tool +
        "objcopy -O binary -j .text " + q(elf) + " " + q(bin) + to_log;
    if (std::system(cmd.c_str()) != 0)
    {
        *error = "the mips64 binutils did not assemble it (see " + log.string() + ")";
        return {};
    }
    return read_file(bin);
}

uint32_t be32(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

void put_be32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
    {
        b[at + i] = uint8_t(v >> (24 - 8 * i));
    }
}

// The two header words the boot code of the 6102 family checks: a checksum of the first 1 MiB
// after the boot code.
void set_boot_checksum(std::vector<uint8_t>& rom)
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
std::vector<uint8_t> make_rom(const fs::path& boot_rom, const std::vector<uint8_t>& program, const char* name,
                              std::string* error)
{
    const std::vector<uint8_t> boot = read_file(boot_rom);
    if (boot.size() < 0x1000 || be32(boot, 0) != 0x80371240 || be32(boot, 8) != 0x80001000)
    {
        *error = boot_rom.filename().string() + " is missing or not a big-endian ROM starting at 0x80001000";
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

Rom built_rom(const fs::path& roms, const fs::path& dir, const char* label, const char* file, const char* name,
              const std::string& draw, const std::string& data, const std::string& loop = frame_loop)
{
    Rom r{label, {}, {}, 180.0};
    const fs::path work = dir / (std::string(file) + ".build");
    fs::create_directories(work);
    std::string error;
    const std::vector<uint8_t> program = assemble(work, draw + loop + data, &error);
    std::vector<uint8_t> rom;
    if (!program.empty())
    {
        rom = make_rom(roms / "FillRectangle16BPP320X240.N64", program, name, &error);
    }
    if (rom.empty())
    {
        r.missing = error;
        return r;
    }
    r.path = dir / file;
    std::ofstream out(r.path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(rom.data()), std::streamsize(rom.size()));
    return r;
}

} // namespace

int main()
{
    const fs::path roms = QV_TESTROMS_DIR;
    const fs::path dir = fs::path(QV_BINARY_DIR) / "bench_stack";
    fs::remove_all(dir);
    const fs::path options = dir / "data" / "quorvane" / "config" / "Kolvinar-Next";
    fs::create_directories(options);
    app_process::write_file((options / "Kolvinar-Next.opt").string(), "kolvinar-43screensize = \"320x240\"\n");
    app_process::write_file((dir / "app.cfg").string(),
                            "load_dummy_on_core_shutdown = \"false\"\nconfig_save_on_exit = \"false\"\n"
                            "video_vsync = \"false\"\nvideo_font_enable = \"false\"\nfps_show = \"false\"\n");
    std::vector<Rom> table;
    for (const auto& [file, target] : {std::pair<const char*, double>{"FillRectangle16BPP320X240.N64", 180.0},
                                       {"Cycle1TextureRectangle16BPPRGBA16B320X240.N64", 240.0}})
    {
        Rom r{std::string(file) + " (draws once)", roms / file, {}, target};
        if (!fs::exists(r.path))
        {
            r.path.clear();
            r.missing = "not found in " + roms.string();
        }
        table.push_back(r);
    }
    table.push_back(built_rom(roms, dir, "RDP fill list every frame", "rdp_every_frame.z64", "BENCH RDP EVERY FRAME",
                              draw_rdp, rdp_list));
    table.push_back(built_rom(roms, dir, "CPU picture every frame", "cpu_every_frame.z64", "BENCH CPU EVERY FRAME",
                              draw_cpu, ""));
    size_t bytes = 0;
    std::string lists = lists_source(cube_lists(), &bytes);
    table.push_back(built_rom(roms, dir, "RDP fill triangles of a turning cube, 32-bit", "cube_triangles.z64",
                              "BENCH RDP CUBE", draw_lists(bytes), lists, frame_loop_32()));
    lists = lists_source(turning_triangle_lists(false), &bytes);
    table.push_back(built_rom(roms, dir, "RDP fill triangle turning, 16-bit", "turning_triangle.z64",
                              "BENCH RDP TRIANGLE", draw_lists(bytes), lists));
    lists = lists_source(turning_triangle_lists(true), &bytes);
    table.push_back(built_rom(roms, dir, "RDP shaded triangle turning, 16-bit", "shaded_triangle.z64",
                              "BENCH RDP SHADE", draw_lists(bytes), lists));

    for (const Rom& r : table)
    {
        const std::string what = "whole stack, " + r.label;
        if (r.path.empty())
        {
            std::printf("%s: %s\n", r.label.c_str(), r.missing.c_str());
            bench::not_measured("bench_stack", what, r.missing, "frames/s", bench::Better::Higher, r.target_fps);
            continue;
        }
        const double a = best_of(dir, r.path, short_run);
        const double b = best_of(dir, r.path, long_run);
        if (a < 0 || b < 0 || b <= a)
        {
            const std::string failed = "quorvane_app failed (see " + (dir / "app.txt").string() + ")";
            std::printf("%s: %s\n", r.label.c_str(), failed.c_str());
            bench::not_measured("bench_stack", what, failed, "frames/s", bench::Better::Higher, r.target_fps);
            continue;
        }
        const double fps = (long_run - short_run) / (b - a);
        std::printf("%s: %.0f frames per second, %.1f times real time (start-up and %u frames %.2f s, %u frames "
                    "%.2f s)\n",
                    r.label.c_str(), fps, fps / 60.0, short_run, a, long_run, b);
        bench::target("bench_stack", what, fps, "frames/s", bench::Better::Higher, r.target_fps);
    }
    return 0;
}
