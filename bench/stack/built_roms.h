// The programs of the ROMs bench_stack builds, as MIPS assembly for the mips64 binutils. Each is a
// frame loop (video interface set up once, then one picture a frame into two frame buffers shown
// in turn) around a DRAW macro and the data it reads. The pictures that move are computed here,
// on the host, once: per-frame RDP lists of edge-walked triangles, or the matrices of a display
// list that a graphics task sends through the RSP.
#ifndef BENCH_STACK_BUILT_ROMS_H
#define BENCH_STACK_BUILT_ROMS_H

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace built_roms
{

// The program's start: the video interface as the RDP test ROMs set it (320 x 240, NTSC; status 2
// for 16-bit pixels, 3 for 32-bit), its frame buffer at 0x100000 and its interrupt at half-line
// 0x200; $a0 is left at the VI's registers.
inline std::string vi_start(unsigned vi_status)
{
    char head[512];
    std::snprintf(head, sizeof(head), R"(
    .set noreorder
    .set noat
    .set mips3
    .text
    .globl _start
_start:
    lui   $a0, 0xA440
    li    $t0, %u
    sw    $t0, 0x00($a0)
    lui   $t0, 0x0010
    sw    $t0, 0x04($a0)
    li    $t0, 320
    sw    $t0, 0x08($a0)
)",
                  vi_status);
    return std::string(head) + R"(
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
    sw    $t0, 0x34($a0))";
}

// vi_start, then a loop of one frame each: s0 counts the frames, s1 is the frame buffer drawn
// this frame (0x100000, and 0x100000 + (1 << shift) every other frame); DRAW draws into it, the VI
// is pointed at it and the loop waits for the vertical interrupt's line (0x200) to come and go.
inline std::string frame_loop(unsigned vi_status, unsigned shift)
{
    char body[256];
    std::snprintf(body, sizeof(body), R"(
    li    $s0, 0
frame:
    andi  $t0, $s0, 1
    sll   $t0, $t0, %u
    lui   $s1, 0x0010
    addu  $s1, $s1, $t0
    DRAW
)",
                  shift);
    return vi_start(vi_status) + body + R"(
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
}

// The system library's hand-over of a task to the RSP, as the assembler macro RSP_TASK: the task
// written into the last 64 bytes of DMEM (its type; the microcode, a text segment at the
// program's `ucode_text` whose first 0x100 bytes stand for the boot code and a data segment of
// 2 KiB at its `ucode_data`; a DRAM stack, none by default; the task's data at the physical
// address in $t3, $t4 bytes long), then the RSP started (halt, broke and single-step cleared, the
// interrupt on break set, as the system library does: the halt comes back with that interrupt)
// and, unless wait is 0, waited for until it halts. It uses $t0-$t2 and $t8; PHYS makes a KSEG0
// address physical, TASK_SEGMENT writes a segment's physical address and size.
inline const char *const rsp_task = R"(
    .macro PHYS reg
    lui   $t8, 0x1FFF
    ori   $t8, $t8, 0xFFFF
    and   \reg, \reg, $t8
    .endm
    .macro TASK_SEGMENT sym, at, size
    lui   $t1, %hi(\sym)
    addiu $t1, $t1, %lo(\sym)
    PHYS  $t1
    sw    $t1, \at($t0)
    li    $t2, \size
    sw    $t2, \at+4($t0)
    .endm
    .macro RSP_TASK type, stack=0, stack_size=0, wait=1
    lui   $t0, 0xA400
    li    $t1, \type
    sw    $t1, 0xFC0($t0)
    sw    $zero, 0xFC4($t0)
    TASK_SEGMENT ucode_text, 0xFC8, 0x100
    TASK_SEGMENT ucode_text, 0xFD0, 0x1000
    TASK_SEGMENT ucode_data, 0xFD8, 0x800
    TASK_SEGMENT \stack, 0xFE0, \stack_size
    sw    $zero, 0xFE8($t0)
    sw    $zero, 0xFEC($t0)
    sw    $t3, 0xFF0($t0)
    sw    $t4, 0xFF4($t0)
    sw    $zero, 0xFF8($t0)
    sw    $zero, 0xFFC($t0)
    lui   $t0, 0xA404
    li    $t1, 0x125
    sw    $t1, 0x10($t0)
    .if \wait
3:  lw    $t1, 0x10($t0)
    andi  $t1, $t1, 1
    beqz  $t1, 3b
    nop
    .endif
    .endm
)";

// ---- The CPU's picture, and a tone ----

// The CPU writes every pixel of a 16-bit frame buffer (frame_loop(2, 18)): rows of colour bands
// that scroll one row a frame.
inline const char *const cpu_picture = R"(
    .macro CPU_PICTURE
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

// Sound as a game plays it, through the audio interface: 16-bit stereo at 32 kHz (the rate
// register 48681812 / 32000 - 1), a 500 Hz square wave. In the first frame the CPU writes one
// buffer of 544 frames (17 ms, a little longer than a video frame) at 0x200000, sets the rate and
// turns the DMA on; every frame that finds the interface's queue of two buffers not full queues
// that buffer again, so the sound never runs dry.
inline const char *const tone = R"(
    .macro TONE
    lui   $a1, 0xA450
    bnez  $s0, 4f
    nop
    lui   $t0, 0xA020
    li    $t1, 0
3:  andi  $t3, $t1, 32
    lui   $t4, 0x2000
    beqz  $t3, 5f
    ori   $t4, $t4, 0x2000
    nor   $t4, $t4, $zero
5:  sw    $t4, 0($t0)
    addiu $t1, $t1, 1
    slti  $t3, $t1, 544
    bnez  $t3, 3b
    addiu $t0, $t0, 4
    li    $t0, 1520
    sw    $t0, 0x10($a1)
    li    $t0, 15
    sw    $t0, 0x14($a1)
    li    $t0, 1
    sw    $t0, 0x08($a1)
4:  lw    $t0, 0x0C($a1)
    bltz  $t0, 6f
    nop
    lui   $t0, 0x0020
    sw    $t0, 0x00($a1)
    li    $t0, 544 * 4
    sw    $t0, 0x04($a1)
6:
    .endm
)";

inline std::string cpu_picture_every_frame()
{
    return std::string(cpu_picture) + "    .macro DRAW\n    CPU_PICTURE\n    .endm\n" +
           frame_loop(2, 18);
}

// The CPU's picture every frame, and the tone.
inline std::string cpu_picture_and_tone()
{
    return std::string(cpu_picture) + tone +
           "    .macro DRAW\n    CPU_PICTURE\n    TONE\n    .endm\n" + frame_loop(2, 18);
}

// ---- RDP triangles, computed on the host ----

struct Vertex2
{
    double x, y;       // screen position in pixels
    double r, g, b, a; // 0..255
};

inline uint32_t s15_16(double v)
{
    return static_cast<uint32_t>(static_cast<int32_t>(std::lround(v * 65536.0)));
}

inline uint32_t s11_2(double v)
{
    return static_cast<uint32_t>(static_cast<int32_t>(std::floor(v * 4.0))) & 0x3FFF;
}

// The planes of n attributes (a1, a2, a3 at the three points sorted by y): the values where the
// major edge starts (on the top point's whole line), and their steps a pixel along x, a line along
// the major edge and a line down.
inline void planes(const std::array<Vertex2, 3> &v, const double *a1, const double *a2,
                   const double *a3, int n, double *c, double *dx, double *de, double *dy)
{
    const double hx = v[2].x - v[0].x, hy = v[2].y - v[0].y;
    const double mx = v[1].x - v[0].x, my = v[1].y - v[0].y;
    const double nz = hx * my - hy * mx;
    const double factor = std::fabs(nz) > 1e-9 ? -1.0 / nz : 0.0;
    const double ish = std::fabs(hy) > 1e-9 ? hx / hy : 0.0;
    const double fy = std::floor(v[0].y) - v[0].y;
    for (int i = 0; i < n; ++i)
    {
        const double m = a2[i] - a1[i], h = a3[i] - a1[i];
        dx[i] = (hy * m - my * h) * factor;
        dy[i] = (h * mx - m * hx) * factor;
        de[i] = dy[i] + dx[i] * ish;
        c[i] = a1[i] + fy * de[i];
    }
}

// The texture and depth values of a point: s and t in texels, w (0-1, the perspective's
// 1 / distance, taken up to 0x8000 as the RDP's w) and z (0 to 0x7FFF).
struct PointStwz
{
    double s, t, w, z;
};

// The RDP's triangle command for three screen points: 0x08 (edges only; the fill colour in fill
// mode) or 0x0C (edges and shade), or with the texture and depth of each point 0x0B or 0x0F
// (s and t multiplied by w, as perspective correction takes them), or with their depth alone
// (texture false) 0x09 or 0x0D. The edges are the major one from the top point to the bottom one
// and the two minor ones through the middle point, each an X at its first line and a slope.
inline void rdp_triangle(std::vector<uint32_t> &out, std::array<Vertex2, 3> v, bool shade,
                         const std::array<PointStwz, 3> *stwz = nullptr, bool texture = true)
{
    std::array<int, 3> order = {0, 1, 2};
    std::sort(order.begin(), order.end(), [&](int p, int q) { return v[p].y < v[q].y; });
    const std::array<Vertex2, 3> in = v;
    for (int i = 0; i < 3; ++i)
    {
        v[i] = in[order[i]];
    }
    const Vertex2 &v1 = v[0], &v2 = v[1], &v3 = v[2];
    const double hx = v3.x - v1.x, hy = v3.y - v1.y;
    const double mx = v2.x - v1.x, my = v2.y - v1.y;
    const double lx = v3.x - v2.x, ly = v3.y - v2.y;
    const double nz = hx * my - hy * mx;
    const uint32_t left = nz < 0 ? 1 : 0;
    const double ish = std::fabs(hy) > 1e-9 ? hx / hy : 0.0;
    const double ism = std::fabs(my) > 1e-9 ? mx / my : 0.0;
    const double isl = std::fabs(ly) > 1e-9 ? lx / ly : 0.0;
    const double fy = std::floor(v1.y) - v1.y;             // the top edge starts on v1's whole line
    const double cy = std::floor(v2.y * 4.0) / 4.0 - v2.y; // the low edge on v2's quarter line
    const double xh = v1.x + fy * ish, xm = v1.x + fy * ism, xl = v2.x + cy * isl;
    const uint32_t command =
        (shade ? 0x0C000000u : 0x08000000u) | (stwz ? (texture ? 0x03000000u : 0x01000000u) : 0u);
    out.push_back(command | left << 23 | s11_2(v3.y));
    out.push_back(s11_2(v2.y) << 16 | s11_2(v1.y));
    for (double d : {xl, isl, xh, ish, xm, ism})
    {
        out.push_back(s15_16(d));
    }
    double c[4], dx[4], de[4], dy[4];
    // Integer halves of four values, then their fractions, for the values, DxDy, DeDy and DyDy.
    auto put = [&](const double *a, const double *b)
    {
        uint32_t ia[4], ib[4];
        for (int i = 0; i < 4; ++i)
        {
            ia[i] = s15_16(a[i]);
            ib[i] = s15_16(b[i]);
        }
        out.push_back((ia[0] & 0xFFFF0000u) | ia[1] >> 16);
        out.push_back((ia[2] & 0xFFFF0000u) | ia[3] >> 16);
        out.push_back((ib[0] & 0xFFFF0000u) | ib[1] >> 16);
        out.push_back((ib[2] & 0xFFFF0000u) | ib[3] >> 16);
        out.push_back(ia[0] << 16 | (ia[1] & 0xFFFF));
        out.push_back(ia[2] << 16 | (ia[3] & 0xFFFF));
        out.push_back(ib[0] << 16 | (ib[1] & 0xFFFF));
        out.push_back(ib[2] << 16 | (ib[3] & 0xFFFF));
    };
    if (shade)
    {
        const double c1[4] = {v1.r, v1.g, v1.b, v1.a}, c2[4] = {v2.r, v2.g, v2.b, v2.a},
                     c3[4] = {v3.r, v3.g, v3.b, v3.a};
        planes(v, c1, c2, c3, 4, c, dx, de, dy);
        put(c, dx);
        put(de, dy);
    }
    if (stwz == nullptr)
    {
        return;
    }
    // s and t in 10.5 times w, w in 0x8000ths; the fourth value is z.
    double a[3][4];
    for (int i = 0; i < 3; ++i)
    {
        const PointStwz &p = (*stwz)[order[i]];
        a[i][0] = p.s * 32.0 * p.w;
        a[i][1] = p.t * 32.0 * p.w;
        a[i][2] = p.w * 32768.0;
        a[i][3] = p.z;
    }
    planes(v, a[0], a[1], a[2], 4, c, dx, de, dy);
    const double z[4] = {c[3], dx[3], de[3], dy[3]};
    c[3] = dx[3] = de[3] = dy[3] = 0.0;
    if (texture)
    {
        put(c, dx);
        put(de, dy);
    }
    for (double d : z)
    {
        out.push_back(s15_16(d));
    }
}

// A table of one RDP list a frame, each padded with no-ops to the same length, as assembly data
// under the label "lists"; the first command of each sets the colour image, whose address the
// DRAW macro writes each frame.
inline std::string rdp_lists_data(const std::vector<std::vector<uint32_t>> &lists,
                                  size_t *list_bytes)
{
    size_t longest = 0;
    for (const auto &l : lists)
    {
        longest = std::max(longest, l.size());
    }
    longest = (longest + 1) & ~size_t(1);
    *list_bytes = longest * 4;
    std::string s = "\n    .align 3\nlists:\n";
    char line[64];
    for (const auto &l : lists)
    {
        for (size_t i = 0; i < longest; ++i)
        {
            std::snprintf(line, sizeof(line), "    .word 0x%08X\n", i < l.size() ? l[i] : 0u);
            s += line;
        }
    }
    return s;
}

// Assembly that points $t1 at frame s0 mod count's entry of a table of entry_bytes an entry
// under the label (it uses $t5 and $t6).
inline std::string table_entry(size_t count, size_t entry_bytes, const char *label)
{
    char text[512];
    std::snprintf(text, sizeof(text), R"(
    li    $t6, %zu
    divu  $zero, $s0, $t6
    mfhi  $t5
    li    $t6, %zu
    multu $t5, $t6
    mflo  $t5
    lui   $t1, %%hi(%s)
    addiu $t1, $t1, %%lo(%s)
    addu  $t1, $t1, $t5)",
                  count, entry_bytes, label, label);
    return text;
}

// The DRAW macro for a table of per-frame RDP lists: frame s0 mod count, its colour image set to
// s1 (also that of the command second_image bytes into the list, where not 0), handed to the RDP.
inline std::string draw_rdp_table(size_t count, size_t list_bytes, size_t second_image = 0)
{
    char second[64] = "";
    if (second_image != 0)
    {
        std::snprintf(second, sizeof(second), "\n    sw    $s1, %zu($t2)", second_image + 4);
    }
    char text[1024];
    std::snprintf(text, sizeof(text), R"(
    lui   $t9, 0x2000
    addu  $t2, $t1, $t9
    sw    $s1, 4($t2)%s
    lui   $t0, 0xA410
    lui   $t3, 0x1FFF
    ori   $t3, $t3, 0xFFFF
    and   $t1, $t1, $t3
    sw    $t1, 0($t0)
    addiu $t1, $t1, %zu
    sw    $t1, 4($t0)
    .endm
)",
                  second, list_bytes);
    return "\n    .macro DRAW" + table_entry(count, list_bytes, "lists") + text;
}

const unsigned table_frames = 120;

// A cube turning about two axes, its faces that look to the viewer drawn as two RDP triangles
// each, into a 32-bit frame buffer: after the list's head, each face's colour as the fill colour
// (fill mode) or as the blend colour (1-cycle mode, blend set).
inline std::string turning_cube(const std::vector<uint32_t> &head, bool blend)
{
    const double pi = std::acos(-1.0);
    const double corners[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                  {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
    const int faces[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                             {2, 3, 7, 6}, {1, 2, 6, 5}, {0, 4, 7, 3}};
    const uint32_t colours[6] = {0xF04030FF, 0x30C050FF, 0x3060F0FF,
                                 0xF0D030FF, 0xD040D0FF, 0x30D0D0FF};
    std::vector<std::vector<uint32_t>> lists;
    for (unsigned f = 0; f < table_frames; ++f)
    {
        const double a = 2 * pi * f / table_frames, b = 4 * pi * f / table_frames;
        double p[8][3];
        for (int i = 0; i < 8; ++i)
        {
            const double x = corners[i][0], y = corners[i][1], z = corners[i][2];
            const double x1 = x * std::cos(a) + z * std::sin(a),
                         z1 = -x * std::sin(a) + z * std::cos(a);
            const double y1 = y * std::cos(b) - z1 * std::sin(b),
                         z2 = y * std::sin(b) + z1 * std::cos(b);
            const double d = 4.0 / (5.0 + z2);
            p[i][0] = 160 + x1 * d * 70;
            p[i][1] = 120 + y1 * d * 70;
            p[i][2] = z2;
        }
        std::vector<uint32_t> l = head;
        for (int k = 0; k < 6; ++k)
        {
            const int *q = faces[k];
            const double ux = p[q[1]][0] - p[q[0]][0], uy = p[q[1]][1] - p[q[0]][1];
            const double vx = p[q[2]][0] - p[q[0]][0], vy = p[q[2]][1] - p[q[0]][1];
            if (ux * vy - uy * vx >= 0)
            {
                continue; // turned away
            }
            if (blend)
            {
                l.insert(l.end(), {0x39000000, colours[k]});
            }
            else
            {
                l.insert(l.end(), {0x27000000, 0, 0x37000000, colours[k]});
            }
            auto at = [&](int i) { return Vertex2{p[q[i]][0], p[q[i]][1], 0, 0, 0, 0}; };
            rdp_triangle(l, {at(0), at(1), at(2)}, false);
            rdp_triangle(l, {at(0), at(2), at(3)}, false);
        }
        l.insert(l.end(), {0x29000000, 0});
        lists.push_back(l);
    }
    size_t bytes = 0;
    const std::string data = rdp_lists_data(lists, &bytes);
    return draw_rdp_table(lists.size(), bytes) + frame_loop(3, 19) + data;
}

// The cube in fill mode, one fill colour a face.
inline std::string cube_fill_triangles_32()
{
    return turning_cube({0x3F18013F, 0, 0x2D000000, 0x005003C0, 0x2F300000, 0, 0x37000000,
                         0x101830FF, 0x364FC3BC, 0},
                        false);
}

// The cube in 1-cycle triangles whose colour is the blend colour: the background in fill mode,
// then the blender's first input the blend colour register (P = blend colour, A = the combined
// alpha, M = the pixel, B = 1 - A, both cycles alike) and the combiner passing the primitive
// colour.
inline std::string cube_blend_colour_triangles()
{
    return turning_cube({0x3F18013F, 0, 0x2D000000, 0x005003C0, 0x2F300000, 0, 0x37000000,
                         0x101830FF, 0x364FC3BC, 0, 0x27000000, 0, 0x2F000000, 0xA0000000,
                         0x3CFFFFFF, 0xFFFDF6FB, 0x3A000000, 0x808080FF},
                        true);
}

// One large triangle turning about the screen's centre: in fill mode into a 16-bit frame buffer,
// or shaded (a colour at each corner, 1-cycle mode, the shade combiner) into a 32-bit one.
inline std::string rotating_triangle(bool shaded)
{
    const double pi = std::acos(-1.0);
    std::vector<std::vector<uint32_t>> lists;
    for (unsigned f = 0; f < table_frames; ++f)
    {
        const double a = 2 * pi * f / table_frames;
        std::array<Vertex2, 3> v;
        const double rgb[3][3] = {{255, 40, 40}, {40, 255, 40}, {40, 40, 255}};
        for (int i = 0; i < 3; ++i)
        {
            const double t = a + 2 * pi * i / 3;
            v[i] = {160 + 110 * std::cos(t),
                    120 + 110 * std::sin(t),
                    rgb[i][0],
                    rgb[i][1],
                    rgb[i][2],
                    255};
        }
        std::vector<uint32_t> l;
        if (shaded)
        {
            l = {0x3F18013F, 0, 0x2D000000, 0x005003C0, 0x2F300000, 0, 0x37000000, 0x202020FF,
                 0x364FC3BC, 0, 0x27000000, 0,          0x2F000000, 0, 0x3CFFFFFF, 0xFFFE793C};
        }
        else
        {
            l = {0x3F10013F, 0,          0x2D000000, 0x005003C0, 0x2F300000,
                 0,          0x37000000, 0x10851085, 0x364FC3BC, 0,
                 0x27000000, 0,          0x37000000, 0xFFC1FFC1};
        }
        rdp_triangle(l, v, shaded);
        l.insert(l.end(), {0x29000000, 0});
        lists.push_back(l);
    }
    size_t bytes = 0;
    const std::string data = rdp_lists_data(lists, &bytes);
    return draw_rdp_table(lists.size(), bytes) + (shaded ? frame_loop(3, 19) : frame_loop(2, 18)) +
           data;
}

const unsigned scene_triangles = 300;

// A triangle of a scene's ball: its centre, its corners about the centre, their colours and
// (where asked for) their texels.
struct BallShape
{
    double c[3], d[3][3], rgb[3][3], st[3][2];

    // Corner k seen with the ball turned by a about the vertical axis, in perspective: on the
    // screen, its distance from the ball's plane z and the perspective's scale.
    struct Corner
    {
        Vertex2 v;
        double z, scale;
    };
    Corner corner(int k, double a) const
    {
        const double p[3] = {c[0] + d[k][0], c[1] + d[k][1], c[2] + d[k][2]};
        const double x = p[0] * std::cos(a) + p[2] * std::sin(a);
        const double z = -p[0] * std::sin(a) + p[2] * std::cos(a);
        const double scale = 300.0 / (400.0 + z);
        return {
            {160 + x * scale, 120 + p[1] * scale, rgb[k][0], rgb[k][1], rgb[k][2], 255}, z, scale};
    }
};

// count triangles scattered through a ball from a fixed sequence (the seed's): centres and then
// corners, colours from rgb_low up, then with texels 0-48 for s and t.
inline std::vector<BallShape> ball_shapes(unsigned count, uint32_t seed, double rgb_low,
                                          bool texels)
{
    auto next = [&seed]
    {
        seed = seed * 1103515245u + 12345u;
        return double((seed >> 8) & 0xFFFF) / 65535.0;
    };
    std::vector<BallShape> shapes(count);
    for (BallShape &s : shapes)
    {
        for (double &v : s.c)
        {
            v = (next() * 2 - 1) * 90;
        }
        for (auto &d : s.d)
        {
            for (double &v : d)
            {
                v = (next() * 2 - 1) * 22;
            }
        }
        for (auto &c : s.rgb)
        {
            for (double &v : c)
            {
                v = rgb_low + next() * (255 - rgb_low);
            }
        }
        for (auto &st : s.st)
        {
            for (double &v : st)
            {
                v = texels ? next() * 48 : 0.0;
            }
        }
    }
    return shapes;
}

// A 3D scene of 300 triangles turning about the vertical axis, scattered through a ball so that
// many overlap, drawn in the order of the list (no depth buffer) as the CPU sends them: half
// flat-shaded (one primitive colour each, the primitive combiner), half Gouraud-shaded (a colour
// at each corner, the shade combiner), 1-cycle into a 32-bit buffer. 32 frames of lists.
inline std::string scene_shaded_triangles()
{
    const double pi = std::acos(-1.0);
    const unsigned frames = 32;
    const std::vector<BallShape> shapes = ball_shapes(scene_triangles, 12345, 40, false);
    std::vector<std::vector<uint32_t>> lists;
    for (unsigned f = 0; f < frames; ++f)
    {
        const double a = 2 * pi * f / frames;
        std::vector<uint32_t> l = {0x3F18013F, 0,          0x2D000000, 0x005003C0, 0x2F300000, 0,
                                   0x37000000, 0x000000FF, 0x364FC3BC, 0,          0x27000000, 0,
                                   0x2F000000, 0x0F0A0000, 0x3CFFFFFF, 0xFFFDF6FB};
        for (unsigned i = 0; i < scene_triangles; ++i)
        {
            const BallShape &s = shapes[i];
            const bool flat = i < scene_triangles / 2;
            if (i == scene_triangles / 2)
            {
                l.insert(l.end(), {0x27000000, 0, 0x3CFFFFFF, 0xFFFE793C});
            }
            std::array<Vertex2, 3> v;
            for (int k = 0; k < 3; ++k)
            {
                v[k] = s.corner(k, a).v;
            }
            if (flat)
            {
                const uint32_t prim = uint32_t(s.rgb[0][0]) << 24 | uint32_t(s.rgb[0][1]) << 16 |
                                      uint32_t(s.rgb[0][2]) << 8 | 0xFF;
                l.insert(l.end(), {0x3A000000, prim});
            }
            rdp_triangle(l, v, !flat);
        }
        l.insert(l.end(), {0x29000000, 0});
        lists.push_back(l);
    }
    size_t bytes = 0;
    const std::string data = rdp_lists_data(lists, &bytes);
    return draw_rdp_table(lists.size(), bytes) + frame_loop(3, 19) + data;
}

const unsigned textured_scene_triangles = 150;

// The scene's ball of triangles, textured (point-sampled with perspective, a 32 x 32 16-bit
// texture read from the program's own code), shaded and depth-tested, 150 triangles a frame into a
// 32-bit buffer with its depth buffer cleared each frame: the combiner multiplies the texel by the
// shade.
inline std::string scene_textured_z_triangles()
{
    const double pi = std::acos(-1.0);
    const unsigned frames = 32;
    const std::vector<BallShape> shapes = ball_shapes(textured_scene_triangles, 54321, 100, true);
    // The depth image at 0x200000 cleared in fill mode, the colour image set again (its address
    // written each frame like the first), cleared; the texture loaded as tile 0.
    const std::vector<uint32_t> head = {
        0x3F18013F, 0,          0x2D000000, 0x005003C0, 0x3F10013F, 0x00200000, 0x2F300000,
        0,          0x37000000, 0xFFFCFFFC, 0x364FC3BC, 0,          0x27000000, 0,
        0x3F18013F, 0,          0x37000000, 0x000000FF, 0x364FC3BC, 0,          0x27000000,
        0,          0x3E000000, 0x00200000, 0x3D10001F, 0x00001000, 0x35101000, 0x07000000,
        0x26000000, 0,          0x34000000, 0x0707C07C, 0x28000000, 0,          0x35101000,
        0x00014050, 0x32000000, 0x0007C07C, 0x2F080C00, 0x0F0A0030, 0x3C127E24, 0xFFFFFDFE};
    std::vector<std::vector<uint32_t>> lists;
    for (unsigned f = 0; f < frames; ++f)
    {
        const double a = 2 * pi * f / frames;
        std::vector<uint32_t> l = head;
        for (const BallShape &s : shapes)
        {
            std::array<Vertex2, 3> v;
            std::array<PointStwz, 3> stwz;
            for (int k = 0; k < 3; ++k)
            {
                const BallShape::Corner c = s.corner(k, a);
                v[k] = c.v;
                stwz[k] = {s.st[k][0], s.st[k][1], 0.675 * c.scale, (c.z + 200.0) * 60.0};
            }
            rdp_triangle(l, v, true, &stwz);
        }
        l.insert(l.end(), {0x29000000, 0});
        lists.push_back(l);
    }
    size_t bytes = 0;
    const std::string data = rdp_lists_data(lists, &bytes);
    return draw_rdp_table(lists.size(), bytes, 14 * 4) + frame_loop(3, 19) + data;
}

// A 32 x 32 RGBA16 checker of 4 x 4 texel squares under the label "texture", as assembly data.
inline std::string checker_texture()
{
    std::string data = "\n    .align 4\ntexture:\n";
    char line[32];
    for (int y = 0; y < 32; ++y)
    {
        for (int x = 0; x < 32; x += 8)
        {
            data += "    .half ";
            for (int i = 0; i < 8; ++i)
            {
                const bool light = (((x + i) >> 2) ^ (y >> 2)) & 1;
                std::snprintf(line, sizeof(line), "0x%04X%s", light ? 0xFFFFu : 0x8C63u,
                              i < 7 ? ", " : "\n");
                data += line;
            }
        }
    }
    return data;
}

// ---- Stand-ins for programs that feed the RDP from the CPU ----

// The head of a frame's first RDP list in the stand-ins: the depth image at 0x200000 cleared in
// fill mode, the colour image (its address written at words 1 and 17 each frame) cleared to the
// background, and the 32 x 32 16-bit checker_texture (its address put in at word stand_in_texture
// by cpu_fed_lists) loaded as tile 0, wrapping at 32 texels both ways.
const size_t stand_in_texture = 25; // the word of the texture's address
inline std::vector<uint32_t> stand_in_head(uint32_t background)
{
    return {0x3F18013F, 0, 0x2D000000, 0x005003C0, 0x3E000000, 0x00200000, 0x3F10013F, 0x00200000,
            0x2F300000, 0, 0x37000000, 0xFFFCFFFC, 0x364FC3BC, 0,          0x27000000, 0,
            0x3F18013F, 0, 0x37000000, background, 0x364FC3BC, 0,          0x27000000, 0,
            0x3D10001F, 0, 0x35101000, 0x07000000, 0x26000000, 0,          0x34000000, 0x0707C07C,
            0x28000000, 0, 0x35101000, 0x00014050, 0x32000000, 0x0007C07C};
}
const size_t stand_in_second_image = 16 * 4; // the head's second colour image command, in bytes

// The render modes of the stand-ins, each as the commands that set it (a pipe sync, the other
// modes, the combiner and what they read): what 3D demos that feed the RDP from the CPU draw with.
enum class DemoMode
{
    Gouraud,     // 1-cycle, the shade combiner, depth-tested opaque
    Flat,        // 1-cycle, the primitive colour, depth-tested opaque
    Textured,    // 1-cycle, perspective, bilinear, texel times shade, depth-tested opaque
    AntiAliased, // 1-cycle, the shade combiner, anti-aliased depth-tested opaque surface
    Fogged,      // 2-cycle, perspective, bilinear, texel times shade, fog by the shade alpha
    Translucent, // 1-cycle, the shade combiner, blended by the shade alpha over the depth test
};

inline void set_mode(std::vector<uint32_t> &l, DemoMode mode, uint32_t prim)
{
    l.insert(l.end(), {0x27000000, 0});
    switch (mode)
    {
        case DemoMode::Gouraud:
            l.insert(l.end(), {0x2F000000, 0x0F0A0030, 0x3CFFFFFF, 0xFFFE793C});
            break;
        case DemoMode::Flat:
            l.insert(l.end(), {0x2F000000, 0x0F0A0030, 0x3CFFFFFF, 0xFFFDF6FB, 0x3A000000, prim});
            break;
        case DemoMode::Textured:
            l.insert(l.end(), {0x2F082C00, 0x0F0A0030, 0x3C127E24, 0xFFFFFDFE});
            break;
        case DemoMode::AntiAliased:
            l.insert(l.end(), {0x2F000000, 0x0F0A2078, 0x3CFFFFFF, 0xFFFE793C});
            break;
        case DemoMode::Fogged:
            l.insert(l.end(),
                     {0x2F182C00, 0xCB022230, 0x3C127FFF, 0xFFFFF238, 0x38000000, 0x8090A0FF});
            break;
        case DemoMode::Translucent:
            l.insert(l.end(), {0x2F000000, 0x00504050, 0x3CFFFFFF, 0xFFFE793C});
            break;
    }
}

inline bool mode_textured(DemoMode m)
{
    return m == DemoMode::Textured || m == DemoMode::Fogged;
}

// A point of a stand-in's world turned by a about the vertical axis and seen in perspective from
// 400 in front of the origin: on a 320 x 240 screen, with its texel, 1 / distance as w (at most
// 0.9 within 200 of the origin) and its depth.
struct WorldPoint
{
    double x, y, z, s, t, r, g, b, a;
};

inline std::pair<Vertex2, PointStwz> project(const WorldPoint &p, double turn, double fog_alpha)
{
    const double x = p.x * std::cos(turn) + p.z * std::sin(turn);
    const double z = -p.x * std::sin(turn) + p.z * std::cos(turn);
    const double scale = 300.0 / (400.0 + z);
    // The fog's share grows with the distance (the 2-cycle mode's blender takes the shade alpha).
    const double a = fog_alpha < 0 ? p.a : std::clamp((z + 150.0) / 400.0, 0.0, 1.0) * 255.0;
    return {{160 + x * scale, 120 + p.y * scale, p.r, p.g, p.b, a},
            {p.s, p.t, 0.6 * scale, (z + 250.0) * 50.0}};
}

// The triangle of three world points in a mode: shaded but for the primitive colour's, textured
// where the mode reads texels, always with depth.
inline void world_triangle(std::vector<uint32_t> &l, DemoMode mode, const WorldPoint (&p)[3],
                           double turn)
{
    std::array<Vertex2, 3> v;
    std::array<PointStwz, 3> stwz;
    for (int k = 0; k < 3; ++k)
    {
        const auto [screen, depth] = project(p[k], turn, mode == DemoMode::Fogged ? 1 : -1);
        v[k] = screen;
        stwz[k] = depth;
    }
    rdp_triangle(l, v, mode != DemoMode::Flat, &stwz, mode_textured(mode));
}

const unsigned demo_lists = 84;   // RDP lists a frame
const unsigned demo_frames = 8;   // frames of lists, shown in turn
const unsigned demo_shapes = 330; // the ball's small triangles

// The frames' lists (demo_lists each, the first beginning with the head) for the DRAW macro of
// cpu_fed_lists: a ground of two large textured triangles, a ball of small triangles of every
// size from a few pixels to a few hundred, in groups of one mode each (some groups switch mode
// half-way), and three large translucent triangles over them, the whole world turning.
inline std::vector<std::vector<std::vector<uint32_t>>> demo_scene_lists()
{
    const double pi = std::acos(-1.0);
    uint32_t seed = 20261229;
    auto next = [&seed]
    {
        seed = seed * 1103515245u + 12345u;
        return double((seed >> 8) & 0xFFFF) / 65535.0;
    };
    struct Shape
    {
        WorldPoint p[3];
    };
    std::vector<Shape> ball(demo_shapes);
    for (Shape &sh : ball)
    {
        const double c[3] = {(next() * 2 - 1) * 110, (next() * 2 - 1) * 70 - 20,
                             (next() * 2 - 1) * 110};
        const double size = 4 + 30 * next() * next(); // mostly small, a few large
        for (WorldPoint &w : sh.p)
        {
            w = {c[0] + (next() * 2 - 1) * size,
                 c[1] + (next() * 2 - 1) * size,
                 c[2] + (next() * 2 - 1) * size,
                 next() * 48,
                 next() * 48,
                 60 + next() * 195,
                 60 + next() * 195,
                 60 + next() * 195,
                 255};
        }
    }
    const WorldPoint ground[4] = {{-190, 70, -190, 0, 0, 200, 180, 140, 255},
                                  {190, 70, -190, 160, 0, 160, 200, 140, 255},
                                  {190, 70, 190, 160, 160, 120, 140, 200, 255},
                                  {-190, 70, 190, 0, 160, 180, 140, 200, 255}};
    const DemoMode cycle[6] = {DemoMode::Gouraud, DemoMode::Textured,    DemoMode::Flat,
                               DemoMode::Fogged,  DemoMode::AntiAliased, DemoMode::Textured};
    const unsigned groups = demo_lists - 5; // the head, the ground and three translucent lists
    std::vector<std::vector<std::vector<uint32_t>>> frames;
    for (unsigned f = 0; f < demo_frames; ++f)
    {
        const double turn = 2 * pi * f / demo_frames;
        std::vector<std::vector<uint32_t>> lists;
        lists.push_back(stand_in_head(0x283848FF));
        std::vector<uint32_t> l;
        set_mode(l, DemoMode::Textured, 0);
        world_triangle(l, DemoMode::Textured, {ground[0], ground[1], ground[2]}, turn);
        world_triangle(l, DemoMode::Textured, {ground[0], ground[2], ground[3]}, turn);
        lists.push_back(l);
        for (unsigned g = 0; g < groups; ++g)
        {
            l.clear();
            const unsigned first = g * demo_shapes / groups, end = (g + 1) * demo_shapes / groups;
            DemoMode mode = cycle[g % 6];
            const uint32_t prim = 0x40000000u * (g % 4) + 0x00A06000u + 0x30u * (g % 3) + 0xFF;
            set_mode(l, mode, prim);
            for (unsigned i = first; i < end; ++i)
            {
                // Every seventh group turns to the primitive colour half-way (a second draw).
                if (g % 7 == 3 && i == (first + end) / 2)
                {
                    mode = DemoMode::Flat;
                    set_mode(l, mode, prim ^ 0x00FF0000u);
                }
                world_triangle(l, mode, ball[i].p, turn + 0.3 * std::sin(i));
            }
            lists.push_back(l);
        }
        for (int k = 0; k < 3; ++k)
        {
            l.clear();
            set_mode(l, DemoMode::Translucent, 0);
            const double a = turn * (k % 2 ? 1 : -1) + k * 2.1;
            WorldPoint p[3];
            for (int i = 0; i < 3; ++i)
            {
                const double t = a + 2 * pi * i / 3;
                p[i] = {70 * std::cos(t) + 40 * (k - 1),
                        60 * std::sin(t) - 10,
                        -150.0 + 10 * k,
                        0,
                        0,
                        i == 0 ? 255.0 : 60,
                        i == 1 ? 255.0 : 60,
                        i == 2 ? 255.0 : 60,
                        110};
            }
            world_triangle(l, DemoMode::Translucent, p, 0);
            if (k == 2)
            {
                l.insert(l.end(), {0x29000000, 0});
            }
            lists.push_back(l);
        }
        frames.push_back(lists);
    }
    return frames;
}

// The cube of a CPU-fed 3D demo: a cube turning about two axes, its 12 triangles textured (the
// texel times the shade, perspective, bilinear) and depth-tested, the far ones too, after the
// background's and the depth buffer's fills. One RDP list a frame.
inline std::vector<std::vector<std::vector<uint32_t>>> demo_cube_lists()
{
    const double pi = std::acos(-1.0);
    const double corners[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                  {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
    const int faces[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                             {2, 3, 7, 6}, {1, 2, 6, 5}, {0, 4, 7, 3}};
    const double st[4][2] = {{0, 0}, {64, 0}, {64, 64}, {0, 64}};
    std::vector<std::vector<std::vector<uint32_t>>> frames;
    for (unsigned f = 0; f < table_frames; ++f)
    {
        const double a = 2 * pi * f / table_frames, b = 4 * pi * f / table_frames;
        std::vector<uint32_t> l = stand_in_head(0x101830FF);
        set_mode(l, DemoMode::Textured, 0);
        for (int k = 0; k < 6; ++k)
        {
            WorldPoint q[4];
            for (int i = 0; i < 4; ++i)
            {
                const double *c = corners[faces[k][i]];
                // Turned about x by b here; project() turns it about y by a.
                const double y = c[1] * std::cos(b) - c[2] * std::sin(b);
                const double z = c[1] * std::sin(b) + c[2] * std::cos(b);
                q[i] = {c[0] * 80,
                        y * 80,
                        z * 80,
                        st[i][0],
                        st[i][1],
                        120.0 + 135 * (i & 1),
                        120 + 45 * k / 2.0 * (i >> 1),
                        255.0 - 30 * k,
                        255};
            }
            world_triangle(l, DemoMode::Textured, {q[0], q[1], q[2]}, a);
            world_triangle(l, DemoMode::Textured, {q[0], q[2], q[3]}, a);
        }
        l.insert(l.end(), {0x29000000, 0});
        frames.push_back({l});
    }
    return frames;
}

// A program that feeds the RDP from the CPU as such demos do: each frame the CPU writes that
// frame's lists (a table of frames, each its lists back to back) into a command buffer at
// 0x300000 with the frame buffer's address, and hands them to the RDP one list at a time, each
// with its own start and end. Into a 32-bit frame buffer (frame_loop(3, 19)).
inline std::string cpu_fed_lists(const std::vector<std::vector<std::vector<uint32_t>>> &frames)
{
    std::string data = "\n    .align 3\nlists:\n";
    std::string bounds = "\n    .align 3\nbounds:\n";
    char line[64];
    size_t at = 0, per_frame = 0;
    for (const auto &lists : frames)
    {
        per_frame = lists.size();
        for (const auto &l : lists)
        {
            std::snprintf(line, sizeof(line), "    .word %zu\n", at);
            bounds += line;
            for (size_t i = 0; i < l.size() + (l.size() & 1); ++i)
            {
                const uint32_t w = i < l.size() ? l[i] : 0u;
                std::snprintf(line, sizeof(line), "    .word 0x%08X\n", w);
                data += &l == &lists.front() && i == stand_in_texture
                            ? "    .word texture - 0x80000000\n"
                            : line;
            }
            at += (l.size() + (l.size() & 1)) * 4;
        }
        std::snprintf(line, sizeof(line), "    .word %zu\n", at);
        bounds += line;
    }
    char text[2048];
    std::snprintf(text, sizeof(text), R"(
    lui   $t3, %%hi(lists)
    addiu $t3, $t3, %%lo(lists)
    lw    $t4, 0($t1)
    lw    $t5, %zu($t1)
    addu  $t4, $t4, $t3
    addu  $t5, $t5, $t3
    lui   $t2, 0xA030
1:  lw    $t7, 0($t4)
    lw    $t8, 4($t4)
    sw    $t7, 0($t2)
    sw    $t8, 4($t2)
    addiu $t4, $t4, 8
    bne   $t4, $t5, 1b
    addiu $t2, $t2, 8
    lui   $t2, 0xA030
    sw    $s1, 4($t2)
    sw    $s1, %zu($t2)
    lw    $t9, 0($t1)
    lui   $t0, 0xA410
    lui   $t8, 0x0030
    li    $t7, %zu
2:  lw    $t4, 0($t1)
    lw    $t5, 4($t1)
    subu  $t4, $t4, $t9
    subu  $t5, $t5, $t9
    addu  $t4, $t4, $t8
    addu  $t5, $t5, $t8
    sw    $t4, 0($t0)
    sw    $t5, 4($t0)
    addiu $t7, $t7, -1
    bnez  $t7, 2b
    addiu $t1, $t1, 4
    .endm
)",
                  per_frame * 4, stand_in_second_image + 4, per_frame);
    return "\n    .macro DRAW" + table_entry(frames.size(), (per_frame + 1) * 4, "bounds") + text +
           frame_loop(3, 19) + checker_texture() + data + bounds;
}

// A scene of the shape of a CPU-fed 3D demo (demo_scene_lists).
inline std::string demo_shaped_scene()
{
    return cpu_fed_lists(demo_scene_lists());
}

// The turning cube as such a demo draws it (demo_cube_lists).
inline std::string demo_cube()
{
    return cpu_fed_lists(demo_cube_lists());
}

// ---- A display list through a graphics task ----

// A 4 x 4 matrix in the RSP's fixed-point layout: the whole parts of the 16 entries (row by row)
// as halfwords, then their fractions.
inline std::string fixed_matrix(const double m[4][4])
{
    int32_t v[16];
    for (int i = 0; i < 16; ++i)
    {
        v[i] = static_cast<int32_t>(std::lround(m[i / 4][i % 4] * 65536.0));
    }
    std::string s;
    char line[96];
    for (int half = 0; half < 2; ++half)
    {
        for (int i = 0; i < 16; i += 4)
        {
            auto part = [&](int k)
            { return half == 0 ? (uint32_t(v[k]) >> 16) : (uint32_t(v[k]) & 0xFFFF); };
            std::snprintf(line, sizeof(line), "    .half 0x%04X, 0x%04X, 0x%04X, 0x%04X\n", part(i),
                          part(i + 1), part(i + 2), part(i + 3));
            s += line;
        }
    }
    return s;
}

inline void multiply(double out[4][4], const double a[4][4], const double b[4][4])
{
    for (int i = 0; i < 4; ++i)
    {
        for (int j = 0; j < 4; ++j)
        {
            double sum = 0;
            for (int k = 0; k < 4; ++k)
            {
                sum += a[i][k] * b[k][j];
            }
            out[i][j] = sum;
        }
    }
}

const int grid =
    6; // quads along a cube face's edge: 6 faces x 36 quads x 2 = 432 triangles a frame

inline unsigned display_list_triangles()
{
    return 6 * grid * grid * 2;
}

// A cube of 432 triangles, each face a grid of textured quads with a colour at each vertex, drawn
// with the depth buffer (no culling, so the far faces are hidden by the depth test) through a
// graphics task whose display list is in the F3DEX2 command set: the RSP transforms the vertices
// with a projection and a modelview matrix (a new one each frame, turning the cube) and sends the
// triangles to the RDP. The CPU writes the frame buffer's address and the frame's matrix into the
// list, puts the task in DMEM, starts the RSP (clearing halt, broke and single-step, and setting
// the interrupt on break, as the system library does: the halt comes back with that interrupt)
// and waits for it to halt (the DRAW macro of display_list_task, which can also leave the wait to
// the program). Fogged, the same in 2-cycle mode as a game draws a fogged scene: the
// first cycle's combiner takes texel times shade and its blender mixes in the fog colour by the
// shade alpha that the RSP computes from each vertex's depth, the second cycle passes them on.
// The fog's depths are 500 + 500 z / w: with this projection the cube (296 to 504 from the eye)
// spans about 875 to 948, so fog from 880 to 940 leaves the nearest corner clear, tints the face
// turned to the eye by about a third and hides what lies beyond 440 from the eye in the fog colour.
struct TaskProgram
{
    std::string draw; // the LA and PHYS macros and the DRAW macro (frame s0 into buffer s1)
    std::string data; // the texture, vertices, matrices, microcode segments and display list
};

inline TaskProgram display_list_task(bool fogged, bool wait_for_halt)
{
    const double pi = std::acos(-1.0);
    const int row = grid + 1;
    std::string data = checker_texture();
    char line[160];
    // Vertices: x, y, z, flag, s, t (texels in S10.5), r, g, b, a; 49 a face.
    data += "    .align 4\nvertices:\n";
    const int axes[6][3] = {{0, 1, 2}, {0, 1, 2}, {2, 1, 0}, {2, 1, 0}, {0, 2, 1}, {0, 2, 1}};
    for (int face = 0; face < 6; ++face)
    {
        const int side = face % 2 == 0 ? -60 : 60;
        for (int j = 0; j < row; ++j)
        {
            for (int i = 0; i < row; ++i)
            {
                int p[3];
                p[axes[face][0]] = -60 + 120 * i / grid;
                p[axes[face][1]] = -60 + 120 * j / grid;
                p[axes[face][2]] = side;
                const int s = i * 16 * 32, t = j * 16 * 32;
                const int r = 80 + 175 * i / grid, g = 80 + 175 * j / grid, b = 80 + 30 * face;
                std::snprintf(line, sizeof(line),
                              "    .half %d, %d, %d, 0, %d, %d\n    .byte %d, %d, %d, 255\n", p[0],
                              p[1], p[2], s, t, r, g, b);
                data += line;
            }
        }
    }
    data += "    .align 4\nviewport:\n    .half 640, 480, 511, 0, 640, 480, 511, 0\n";
    // The projection: 45 degrees of view, 4:3, near 50, far 1000 (row vectors, as the RSP takes
    // them).
    {
        const double n = 50, fa = 1000, f = 1.0 / std::tan(pi / 8);
        const double proj[4][4] = {{f / (4.0 / 3.0), 0, 0, 0},
                                   {0, f, 0, 0},
                                   {0, 0, (n + fa) / (n - fa), -1},
                                   {0, 0, 2 * n * fa / (n - fa), 0}};
        data += "    .align 4\nprojection:\n" + fixed_matrix(proj);
    }
    data += "    .align 4\nmodelviews:\n";
    for (unsigned k = 0; k < table_frames; ++k)
    {
        const double a = 2 * pi * k / table_frames, b = 4 * pi * k / table_frames;
        const double ry[4][4] = {{std::cos(a), 0, -std::sin(a), 0},
                                 {0, 1, 0, 0},
                                 {std::sin(a), 0, std::cos(a), 0},
                                 {0, 0, 0, 1}};
        const double rx[4][4] = {{1, 0, 0, 0},
                                 {0, std::cos(b), std::sin(b), 0},
                                 {0, -std::sin(b), std::cos(b), 0},
                                 {0, 0, 0, 1}};
        const double move[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, -400, 1}};
        double t[4][4], m[4][4];
        multiply(t, ry, rx);
        multiply(m, t, move);
        data += fixed_matrix(m);
    }
    // The task's microcode: a text segment of zeros and a data segment with the version text the
    // renderer identifies the command set by.
    data += "    .align 4\nucode_text:\n    .space 4096\nucode_data:\n    .space 64\n"
            "    .ascii \"RSP Gfx ucode F3DEX       fifo 2.05  bench\"\n    .space 1984\n"
            "    .align 4\ndram_stack:\n    .space 1024\n";
    // The display list.
    data += R"(
    .align 3
dlist:
    .word 0xE7000000, 0
    .word 0xEF300000, 0          # fill mode
    .word 0xED000000, 0x005003C0 # scissor 0,0 - 320,240
    .word 0xFE000000, 0x00200000 # depth image
    .word 0xFF10013F, 0x00200000 # colour image: the depth buffer, cleared to the far plane
    .word 0xF7000000, 0xFFFCFFFC
    .word 0xF64FC3BC, 0
    .word 0xE7000000, 0
dl_cimg:
    .word 0xFF10013F, 0          # colour image: this frame's buffer (written each frame)
    .word 0xF7000000, 0x18C718C7
    .word 0xF64FC3BC, 0
    .word 0xE7000000, 0
)" +
            std::string(fogged ? R"(
    .word 0xEF182C00, 0xCB022230 # 2-cycle, perspective, bilinear; fog, then a depth-tested opaque surface
    .word 0xFC127FFF, 0xFFFFF238 # texel times shade, then the combined colour
    .word 0xF8000000, 0x8090A0FF # fog colour
    .word 0xDB080000, 0x0855F9AB # fog from depth 880 to 940
)"
                               : R"(
    .word 0xEF082C00, 0x0F0A2230 # 1-cycle, perspective, bilinear; depth-tested opaque surface
    .word 0xFC127E24, 0xFFFFF9FC # texel times shade
)") + R"(    .word 0xD7000002, 0xFFFFFFFF # texture on, tile 0, scale 1
    .word 0xFD100000, texture    # the texture's 32 x 32 RGBA16 texels loaded as one block
    .word 0xF5100000, 0x07000000
    .word 0xE6000000, 0
    .word 0xF3000000, 0x073FF100
    .word 0xE7000000, 0
    .word 0xF5101000, 0x00014050
    .word 0xF2000000, 0x0007C07C
    .word 0xDC080008, viewport
    .word 0xDA380007, projection
dl_mv:
    .word 0xDA380003, modelviews # this frame's modelview (written each frame)
)" +
            std::string(fogged ? R"(
    .word 0xD9000000, 0x00210005 # depth buffer, shade, smooth shading, fog
)"
                               : R"(
    .word 0xD9000000, 0x00200005 # depth buffer, shade, smooth shading
)") + R"()";
    // Two rows of vertices at a time (14), then the strip's 12 triangles, two a command.
    for (int face = 0; face < 6; ++face)
    {
        for (int strip = 0; strip < grid; ++strip)
        {
            const int first = face * row * row + strip * row;
            std::snprintf(line, sizeof(line), "    .word 0x%08X, vertices + %d\n",
                          0x01000000u | unsigned(2 * row) << 12 | unsigned(2 * row) << 1,
                          first * 16);
            data += line;
            for (int q = 0; q < grid; ++q)
            {
                const unsigned a = q, b = q + 1, c = row + q, d = row + q + 1;
                std::snprintf(line, sizeof(line), "    .word 0x%08X, 0x%08X\n",
                              0x06000000u | (a * 2) << 16 | (c * 2) << 8 | b * 2,
                              (b * 2) << 16 | (c * 2) << 8 | d * 2);
                data += line;
            }
        }
    }
    data += "    .word 0xE9000000, 0\n    .word 0xDF000000, 0\ndlist_end:\n";

    std::snprintf(line, sizeof(line), "    li    $t6, %u\n", table_frames);
    const std::string draw = std::string(R"(
    .macro LA reg, sym
    lui   \reg, %hi(\sym)
    addiu \reg, \reg, %lo(\sym)
    .endm
    .macro DRAW
)") + line + R"(
    divu  $zero, $s0, $t6
    mfhi  $t5
    sll   $t5, $t5, 6
    LA    $t1, modelviews
    addu  $t5, $t5, $t1
    PHYS  $t5
    lui   $t9, 0x2000
    LA    $t1, dl_cimg
    addu  $t1, $t1, $t9
    sw    $s1, 4($t1)
    LA    $t1, dl_mv
    addu  $t1, $t1, $t9
    sw    $t5, 4($t1)
    LA    $t3, dlist
    PHYS  $t3
    LA    $t4, dlist_end
    PHYS  $t4
    subu  $t4, $t4, $t3
    RSP_TASK 1, dram_stack, 0x400, )" +
                             std::string(wait_for_halt ? "1" : "0") + R"(
    .endm
)";
    return {rsp_task + draw, data};
}

inline std::string display_list_cube(bool fogged = false)
{
    const TaskProgram task = display_list_task(fogged, true);
    return task.draw + frame_loop(2, 18) + task.data;
}

// ---- A program shaped as a game built with the console's SDK ----

// A game as the SDK's operating system runs it: two threads and a message queue, driven by
// interrupts. The game's thread waits in a receive (a system call) for the vertical retrace's
// message, does a frame's work on the CPU, starts the frame's graphics task (display_list_task's
// cube, without its wait) and waits again for the task's end (the SP's interrupt), then shows the
// frame and queues the next sound buffer (TONE); while it waits, the idle thread runs, a branch
// to itself with interrupts enabled, as the SDK's idle thread is. The exception handler saves the
// running thread's registers, takes the RCP's interrupt (the VI's and the SP's, each cleared and
// posted to the queue, waking the game's thread if it waits) or the system call (a message taken
// from the queue, or the thread set waiting and the idle thread run), and returns into the thread
// that runs next. The frame buffers are 16-bit, 0x100000 and 0x140000.
inline std::string sdk_shaped_program()
{
    const TaskProgram task = display_list_task(false, false);
    // A thread's record: its 32 registers (8 bytes each), HI, LO, the EPC and whether it waits.
    const char *const macros = R"(
    .macro SAVE_REGS
    .irp r, 1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,28,29,30,31
    sd    $\r, \r*8($k0)
    .endr
    .endm
    .macro LOAD_REGS
    .irp r, 1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,28,29,30,31
    ld    $\r, \r*8($k0)
    .endr
    .endm
    .macro GAME_WORK
    LA    $t0, work
    li    $t1, 1024
    move  $t2, $s0
1:  lw    $t3, 0($t0)
    addu  $t3, $t3, $t2
    xor   $t2, $t2, $t3
    sll   $t4, $t2, 3
    addu  $t2, $t2, $t4
    sw    $t3, 0($t0)
    addiu $t1, $t1, -1
    bnez  $t1, 1b
    addiu $t0, $t0, 4
    .endm
)";
    const char *const program = R"(
    LA    $t0, current
    addiu $t1, $t0, 0x300
1:  sw    $zero, 0($t0)
    addiu $t0, $t0, 4
    bne   $t0, $t1, 1b
    nop
    lui   $t0, 0xA000
    LA    $t1, vector
    .irp k, 0,4,8,12
    lw    $t2, \k($t1)
    sw    $t2, 0x180+\k($t0)
    .endr
    LA    $t0, tcb_idle
    LA    $t1, idle
    sw    $t1, 272($t0)
    LA    $t0, current
    LA    $t1, tcb_game
    sw    $t1, 0($t0)
    lui   $t0, 0xA440
    sw    $zero, 0x10($t0)
    lui   $t0, 0xA404
    li    $t1, 0x8
    sw    $t1, 0x10($t0)
    lui   $t0, 0xA430
    li    $t1, 0x0082
    sw    $t1, 0x0C($t0)
    lui   $t0, 0x2000
    ori   $t0, $t0, 0x0401
    mtc0  $t0, $12
    nop
    li    $s0, 0
game:
1:  jal   recv
    nop
    li    $t0, 1
    bne   $v0, $t0, 1b
    nop
    andi  $t0, $s0, 1
    sll   $t0, $t0, 18
    lui   $s1, 0x0010
    addu  $s1, $s1, $t0
    GAME_WORK
    DRAW
2:  jal   recv
    nop
    li    $t0, 2
    bne   $v0, $t0, 2b
    nop
    lui   $a0, 0xA440
    sw    $s1, 0x04($a0)
    TONE
    b     game
    addiu $s0, $s0, 1

recv:
    syscall
    jr    $ra
    nop

idle:
    b     idle
    nop

vector:
    lui   $k0, %hi(exception)
    addiu $k0, $k0, %lo(exception)
    jr    $k0
    nop

exception:
    lui   $k0, %hi(current)
    lw    $k0, %lo(current)($k0)
    SAVE_REGS
    mfhi  $t0
    sd    $t0, 256($k0)
    mflo  $t0
    sd    $t0, 264($k0)
    mfc0  $t0, $14
    sw    $t0, 272($k0)
    mfc0  $t0, $13
    andi  $t1, $t0, 0x7C
    bnez  $t1, system_call
    nop
    lui   $t2, 0xA430
    lw    $t3, 0x08($t2)
    andi  $t4, $t3, 0x08
    beqz  $t4, 1f
    nop
    lui   $t5, 0xA440
    sw    $zero, 0x10($t5)
    jal   post
    li    $a0, 1
1:  andi  $t4, $t3, 0x01
    beqz  $t4, dispatch
    nop
    lui   $t5, 0xA404
    li    $t6, 0x8
    sw    $t6, 0x10($t5)
    jal   post
    li    $a0, 2
    b     dispatch
    nop

post:
    LA    $t6, tcb_game
    lw    $t7, 280($t6)
    beqz  $t7, 1f
    nop
    sw    $zero, 280($t6)
    sd    $a0, 16($t6)
    LA    $t7, current
    jr    $ra
    sw    $t6, 0($t7)
1:  LA    $t6, queue
    lw    $t7, 32($t6)
    sltiu $t9, $t7, 8
    beqz  $t9, 2f
    lw    $t8, 36($t6)
    addu  $t9, $t8, $t7
    andi  $t9, $t9, 7
    sll   $t9, $t9, 2
    addu  $t9, $t9, $t6
    sw    $a0, 0($t9)
    addiu $t7, $t7, 1
    sw    $t7, 32($t6)
2:  jr    $ra
    nop

system_call:
    lw    $t0, 272($k0)
    addiu $t0, $t0, 4
    sw    $t0, 272($k0)
    LA    $t6, queue
    lw    $t7, 32($t6)
    beqz  $t7, 1f
    nop
    lw    $t8, 36($t6)
    sll   $t9, $t8, 2
    addu  $t9, $t9, $t6
    lw    $t9, 0($t9)
    sd    $t9, 16($k0)
    addiu $t8, $t8, 1
    andi  $t8, $t8, 7
    sw    $t8, 36($t6)
    addiu $t7, $t7, -1
    b     dispatch
    sw    $t7, 32($t6)
1:  li    $t0, 1
    sw    $t0, 280($k0)
    LA    $t1, tcb_idle
    LA    $t2, current
    sw    $t1, 0($t2)

dispatch:
    lui   $k0, %hi(current)
    lw    $k0, %lo(current)($k0)
    ld    $t0, 256($k0)
    mthi  $t0
    ld    $t0, 264($k0)
    mtlo  $t0
    lw    $t0, 272($k0)
    mtc0  $t0, $14
    LOAD_REGS
    nop
    eret
)";
    // The system's and the game's data, in pages of their own at 0x300000 (as a game's data lies
    // apart from its code).
    const char *const state = R"(
    .set current, 0x80300000
    .set tcb_game, 0x80300010
    .set tcb_idle, 0x80300140
    .set queue, 0x80300270
    .set work, 0x80301000
)";
    return state + vi_start(2) + task.draw + tone + macros + program + task.data;
}

} // namespace built_roms

#endif
