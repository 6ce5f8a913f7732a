// Boot-code programs that draw into the frame buffer the VI shows with the CPU as well as the RDP,
// as simple demos do: text written by the CPU under an RDP rectangle or over what the RDP drew,
// and a background scrolled by moving the VI's origin from frame to frame. All set a 320x240 32-bit
// NTSC mode on a frame buffer at kFrameBuffer, write kDoneValue to kDone when their picture is
// complete, and go on waiting for fields, so that the VI keeps showing it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace fbprograms
{

constexpr uint32_t kFrameBuffer = 0x00100000;
constexpr uint32_t kDone = 0x00300000;
constexpr uint32_t kDoneValue = 0x600D;

// The CPU's block and the RDP's rectangle (inclusive corners) and their colours (0xRRGGBB).
constexpr unsigned kCpuX0 = 20, kCpuY0 = 20, kCpuSize = 40;
constexpr uint32_t kCpuColour = 0xFF0000;
constexpr unsigned kRdpX0 = 200, kRdpY0 = 100, kRdpX1 = 259, kRdpY1 = 159;
constexpr uint32_t kRdpColour = 0x00FF00;

// The scrolling program's buffer has kScrollLines lines; after its last frame the VI shows it from
// line kScrollShown. Line y's pixels all have the colour scroll_colour(y).
constexpr unsigned kScrollLines = 480;
constexpr unsigned kScrollStep = 8; // lines a frame
constexpr unsigned kScrollFrames = 20;
constexpr unsigned kScrollShown = kScrollStep * kScrollFrames;
inline uint32_t scroll_colour(unsigned y)
{
    return (y & 15) << 20 | (y >> 4) << 11 | 0x80;
}

// The VI set-up (320x240, 32-bit pixels, origin kFrameBuffer; resampled without the anti-alias
// pass, which would blend the pixels of no coverage that RDRAM holds around what the CPU writes,
// as programs that draw with the CPU set it) with $a2 at the VI, and a wait for
// the next field (until VI_CURRENT goes down) as `field_wait`.
inline std::string vi_setup()
{
    return R"(
    lui $a2, 0xA440           # VI
    li $t1, 0x3203
    sw $t1, 0($a2)
    li $t1, 0x00100000
    sw $t1, 4($a2)
    li $t1, 320
    sw $t1, 8($a2)
    li $t1, 0x3FF
    sw $t1, 0xC($a2)
    li $t1, 0x03E52239
    sw $t1, 0x14($a2)
    li $t1, 0x20D
    sw $t1, 0x18($a2)
    li $t1, 0xC15
    sw $t1, 0x1C($a2)
    li $t1, 0x0C150C15
    sw $t1, 0x20($a2)
    li $t1, 0x006C02EC
    sw $t1, 0x24($a2)
    li $t1, 0x002501FF
    sw $t1, 0x28($a2)
    li $t1, 0x000E0204
    sw $t1, 0x2C($a2)
    li $t1, 0x200
    sw $t1, 0x30($a2)
    li $t1, 0x400
    sw $t1, 0x34($a2)
    lui $a3, 0xA030           # the done flag
    sw $zero, 0($a3)
    b start
    nop
field_wait:
    lw $t1, 0x10($a2)
1:  lw $t2, 0x10($a2)
    sltu $t3, $t2, $t1
    bnez $t3, 2f
    nop
    b 1b
    move $t1, $t2
2:  jr $ra
    nop
start:
)";
}

// Four fields of waiting.
inline std::string four_fields()
{
    return R"(
    li $s0, 4
1:  jal field_wait
    nop
    addiu $s0, $s0, -1
    bnez $s0, 1b
    nop
)";
}

// The CPU's block, red, written through the uncached segment.
inline std::string cpu_block()
{
    return R"(
    li $t0, 0xA0100000 + (20 * 320 + 20) * 4
    li $t7, 0xFF0000FF        # the CPU's block, red
    li $t4, 40
2:  li $t5, 40
    move $t6, $t0
3:  sw $t7, 0($t6)
    addiu $t5, $t5, -1
    bnez $t5, 3b
    addiu $t6, $t6, 4
    addiu $t4, $t4, -1
    bnez $t4, 2b
    addiu $t0, $t0, 1280
)";
}

// A fill colour (a 32-bit word) and a fill rectangle (inclusive corners) written at byte `at` of
// the list at $s5.
inline std::string fill(uint32_t colour, unsigned x0, unsigned y0, unsigned x1, unsigned y1,
                        unsigned at)
{
    char text[512];
    std::snprintf(text, sizeof(text), R"(
    lui $t1, 0x3700           # fill colour
    sw $t1, %u($s5)
    li $t1, 0x%08X
    sw $t1, %u($s5)
    li $t1, 0x36000000 | (%u << 14) | (%u << 2) # fill rectangle
    sw $t1, %u($s5)
    li $t1, (%u << 14) | (%u << 2)
    sw $t1, %u($s5)
)",
                  at, colour, at + 4, x1, y1, at + 8, x0, y0, at + 12);
    return text;
}

// The RDP's list: with `clear`, a fill of the whole screen in kClearColour (blue), then the green
// fill rectangle and a full sync. With `wait` the CPU polls DPC_CURRENT until the list has run to
// its end; without, it goes on at once after its write of DPC_END.
inline std::string rdp_list(bool clear, bool wait = true)
{
    unsigned at = 24;
    std::string fills;
    if (clear)
    {
        fills = fill(0x0000FFFF, 0, 0, 319, 239, at);
        at += 16;
    }
    fills += fill(0x00FF00FF, 200, 100, 259, 159, at);
    char end[256];
    std::snprintf(end, sizeof(end), R"(
    lui $t1, 0x2900           # full sync
    sw $t1, %u($s5)
    sw $zero, %u($s5)
    li $t9, 0x%08X
)",
                  at + 16, at + 20, 0x00200000 + at + 24);
    fills += end;
    const char *poll = R"(
    lw $t9, 4($a0)
4:  lw $t0, 8($a0)
    bne $t0, $t9, 4b
    nop
)";
    return R"(
    lui $s5, 0xA020           # the RDP's list
    li $t1, 0x3F18013F        # colour image: RGBA 32-bit, 320 wide, at the frame buffer
    sw $t1, 0($s5)
    li $t1, 0x00100000
    sw $t1, 4($s5)
    lui $t1, 0x2D00           # scissor 0,0 - 320,240
    sw $t1, 8($s5)
    li $t1, 0x005003C0
    sw $t1, 12($s5)
    lui $t1, 0x2F30           # other modes: fill
    sw $t1, 16($s5)
    sw $zero, 20($s5)
)" + fills +
           R"(
    lui $a0, 0xA410           # DPC
    li $t0, 0x00200000
    sw $t0, 0($a0)
    sw $t9, 4($a0)
)" + (wait ? poll : "");
}

// The picture is complete: the done flag, then fields for ever.
inline std::string done_and_wait()
{
    return R"(
    li $t1, 0x600D
    sw $t1, 0($a3)
5:  jal field_wait
    nop
    b 5b
    nop
)";
}

// The VI shows the black buffer for a few fields; then the CPU writes its block and at once the
// RDP fills its rectangle.
inline std::string cpu_then_rdp()
{
    return vi_setup() + four_fields() + cpu_block() + rdp_list(false) + done_and_wait();
}

// The VI shows the black buffer for a few fields; then an RDP list clears the screen to
// kClearColour and fills its rectangle, and after it the CPU writes its block into the same
// colour image, as a demo prints its text over what the RDP drew.
constexpr uint32_t kClearColour = 0x0000FF;
inline std::string rdp_then_cpu()
{
    return vi_setup() + four_fields() + rdp_list(true) + cpu_block() + done_and_wait();
}

// As soon as the VI is set, an RDP list clears the screen to kClearColour and fills its rectangle,
// and the CPU, without waiting for the list, writes its block into the same colour image at once.
inline std::string rdp_then_cpu_at_once()
{
    return vi_setup() + rdp_list(true, false) + cpu_block() + done_and_wait();
}

// The same list and block before the VI is set at all.
inline std::string rdp_then_cpu_before_vi()
{
    return rdp_list(true, false) + cpu_block() + vi_setup() + done_and_wait();
}

// The CPU writes a buffer of kScrollLines lines, each its own colour, then shows it from line
// kScrollStep f at frame f, a field a frame, up to line kScrollShown.
inline std::string scrolling_origin()
{
    return vi_setup() + R"(
    li $t0, 0xA0100000
    li $t4, 0                 # line
1:  andi $t7, $t4, 15         # red: 16 times the line's low 4 bits, green 8 times the rest, blue 0x80
    sll $t7, $t7, 28
    srl $t1, $t4, 4
    sll $t1, $t1, 19
    or $t7, $t7, $t1
    ori $t7, $t7, 0x80FF
    li $t5, 320
2:  sw $t7, 0($t0)
    addiu $t5, $t5, -1
    bnez $t5, 2b
    addiu $t0, $t0, 4
    addiu $t4, $t4, 1
    slti $t1, $t4, 480
    bnez $t1, 1b
    nop
    li $s0, 0                 # frame
    li $s1, 0x00100000        # origin
3:  jal field_wait
    nop
    addiu $s0, $s0, 1
    addiu $s1, $s1, 8 * 1280
    sw $s1, 4($a2)
    slti $t1, $s0, 20
    bnez $t1, 3b
    nop
    jal field_wait            # the last origin shown for a field
    nop
    li $t1, 0x600D
    sw $t1, 0($a3)
4:  jal field_wait
    nop
    b 4b
    nop
)";
}

} // namespace fbprograms
