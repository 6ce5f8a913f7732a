// A boot-code program that draws through the RDP command registers as a demo does: for each list
// the CPU writes the commands to RDRAM, sets DPC_START and DPC_END and polls DPC_CURRENT until it
// equals DPC_END as read back. Of every four lists one is handed over in two parts, the first
// DPC_END falling inside a triangle command, and another by KSEG0 addresses, as a C program's
// pointers. Each of its frames is one clearing list and 24 lists of one 32x32 cell each, drawn
// into the back buffer of two 320x240 32-bit frame buffers, which it then shows through the VI
// before it waits for the next field. Every list but each eighth (slot % 8 == 1, one of those
// handed over in two parts) ends with a full sync; the triangle's further words all look like
// full syncs. The program counts the lists after which it sees the DP interrupt in MI_INTR, and
// apart the first parts after which it sees it (clearing it each time through MI_MODE).
#pragma once

#include <cstdint>
#include <string>

namespace rdplists
{

constexpr uint32_t kFrameBuffers[2] = {0x00100000, 0x00180000};
constexpr uint32_t kDone = 0x00300000; // 0x600D when the last frame is shown
constexpr uint32_t kDoneValue = 0x600D;
constexpr uint32_t kListsRun = 0x00300004;
constexpr uint32_t kFramesShown = 0x00300008;
constexpr uint32_t kDpInterrupts = 0x0030000C;
constexpr uint32_t kEarlyDpInterrupts = 0x00300010; // seen after the first part of a list
constexpr unsigned kFrames = 12;
constexpr unsigned kCellsPerFrame = 24;
constexpr unsigned kLists = kFrames * (kCellsPerFrame + 1);
// The lists that end with a full sync.
constexpr unsigned kSyncedLists = kLists - (kLists + 6) / 8;
constexpr uint32_t kBackground = 0x202040; // 0xRRGGBB

// Cell j of frame f: its upper-left pixel and its colour (0xRRGGBB).
inline unsigned cell_x(unsigned j)
{
    return (j % 8) * 40 + 4;
}
inline unsigned cell_y(unsigned j)
{
    return (j / 8) * 40 + 40;
}
inline uint32_t cell_colour(unsigned f, unsigned j)
{
    return ((j * 10) & 0xFF) << 16 | ((f * 20) & 0xFF) << 8 | 0x80;
}

// The program's source for the processor harness's assembler.
inline std::string program()
{
    return R"(
    lui $a0, 0xA410           # DPC
    lui $a1, 0xA430           # MI
    lui $a2, 0xA440           # VI
    lui $a3, 0xA030           # the counters
    li $t1, 0x3003            # 320x240, 32-bit pixels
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
    sw $zero, 0($a3)
    sw $zero, 4($a3)
    sw $zero, 8($a3)
    sw $zero, 0xC($a3)
    sw $zero, 0x10($a3)
    li $s0, 0                 # frame
    li $s1, 0                 # lists run
    li $s2, 0                 # DP interrupts seen
    li $s7, 0                 # list slot in the command area
frame:
    andi $t0, $s0, 1          # the back buffer
    sll $t0, $t0, 19
    lui $s3, 0x0010
    addu $s3, $s3, $t0
    li $s4, -1                # cell; -1: the clearing list
list:
    andi $t0, $s7, 63         # the list at 0x200000 + (slot % 64) * 0x200
    sll $t0, $t0, 9
    lui $s6, 0x0020
    addu $s6, $s6, $t0
    lui $t0, 0xA000
    addu $s5, $s6, $t0
    li $t1, 0x3F18013F        # colour image: RGBA 32-bit, 320 wide
    sw $t1, 0($s5)
    sw $s3, 4($s5)
    lui $t1, 0x2D00           # scissor 0,0 - 320,240
    sw $t1, 8($s5)
    li $t1, 0x005003C0
    sw $t1, 12($s5)
    lui $t1, 0x2F30           # other modes: fill
    sw $t1, 16($s5)
    sw $zero, 20($s5)
    lui $t1, 0x3700           # fill colour
    sw $t1, 24($s5)
    bgez $s4, cell
    nop
    li $t2, 0x202040FF        # the clearing list: the whole picture
    sw $t2, 28($s5)
    li $t1, 0x364FC3BC
    sw $t1, 32($s5)
    b commands
    sw $zero, 36($s5)
cell:
    sll $t3, $s4, 3           # red: cell * 10
    sll $t4, $s4, 1
    addu $t3, $t3, $t4
    sll $t3, $t3, 24
    sll $t5, $s0, 4           # green: frame * 20
    sll $t6, $s0, 2
    addu $t5, $t5, $t6
    andi $t5, $t5, 0xFF
    sll $t5, $t5, 16
    or $t2, $t3, $t5
    ori $t2, $t2, 0x80FF
    sw $t2, 28($s5)
    andi $t3, $s4, 7          # x = (cell % 8) * 40 + 4
    sll $t4, $t3, 5
    sll $t3, $t3, 3
    addu $t3, $t3, $t4
    addiu $t3, $t3, 4
    srl $t4, $s4, 3           # y = (cell / 8) * 40 + 40
    sll $t5, $t4, 5
    sll $t4, $t4, 3
    addu $t4, $t4, $t5
    addiu $t4, $t4, 40
    sll $t5, $t3, 14          # fill rectangle: lower right (x+31, y+31), upper left (x, y)
    sll $t6, $t4, 2
    or $t7, $t5, $t6
    sw $t7, 36($s5)
    addiu $t5, $t3, 31
    sll $t5, $t5, 14
    addiu $t6, $t4, 31
    sll $t6, $t6, 2
    or $t7, $t5, $t6
    lui $t8, 0x3600
    or $t7, $t7, $t8
    sw $t7, 32($s5)
commands:
    lui $t1, 0x0F00           # a triangle with shade, texture and depth that covers no line,
    sw $t1, 40($s5)           # its 21 further double words like full syncs
    sw $zero, 44($s5)
    lui $t1, 0x2900
    li $t2, 21
    addiu $t3, $s5, 48
1:  sw $t1, 0($t3)
    sw $t1, 4($t3)
    addiu $t2, $t2, -1
    bnez $t2, 1b
    addiu $t3, $t3, 8
    andi $t0, $s7, 7          # the full sync; a pipe sync in every eighth list
    li $t2, 1
    bne $t0, $t2, 9f
    nop
    lui $t1, 0x2700
9:  sw $t1, 0($t3)
    sw $zero, 4($t3)
    addiu $t3, $t3, 8
    lui $t0, 0xA000
    subu $t9, $t3, $t0        # the list's end
    andi $t0, $s7, 3          # every fourth list by KSEG0 pointers, as a C program passes them
    li $t1, 2
    bne $t0, $t1, 10f
    move $t7, $zero
    lui $t7, 0x8000
10: or $t0, $s6, $t7
    sw $t0, 0($a0)            # DPC_START
    andi $t0, $s7, 3
    li $t1, 1
    bne $t0, $t1, 3f
    nop
    addiu $t8, $s6, 80        # a first part that ends inside the triangle
    sw $t8, 4($a0)
2:  lw $t0, 8($a0)
    bne $t0, $t8, 2b
    nop
    lw $t0, 8($a1)            # no DP interrupt yet: the full syncs so far were a triangle's
    andi $t0, $t0, 0x20
    beqz $t0, 3f
    nop
    lw $t0, 0x10($a3)
    addiu $t0, $t0, 1
    sw $t0, 0x10($a3)
    li $t0, 0x800
    sw $t0, 0($a1)
3:  or $t0, $t9, $t7
    sw $t0, 4($a0)            # DPC_END
    lw $t9, 4($a0)
4:  lw $t0, 8($a0)            # until DPC_CURRENT reaches it
    bne $t0, $t9, 4b
    nop
    lw $t0, 8($a1)            # MI_INTR: the DP interrupt
    andi $t0, $t0, 0x20
    beqz $t0, 5f
    nop
    addiu $s2, $s2, 1
    li $t0, 0x800             # MI_MODE: clear it
    sw $t0, 0($a1)
5:  addiu $s1, $s1, 1
    sw $s1, 4($a3)
    sw $s2, 0xC($a3)
    addiu $s7, $s7, 1
    addiu $s4, $s4, 1
    slti $t0, $s4, 24
    bnez $t0, list
    nop
    sw $s3, 4($a2)            # show the back buffer and wait for the next field
    lw $t1, 0x10($a2)
6:  lw $t2, 0x10($a2)
    sltu $t3, $t2, $t1
    bnez $t3, 7f
    nop
    b 6b
    move $t1, $t2
7:  addiu $s0, $s0, 1
    sw $s0, 8($a3)
    slti $t0, $s0, 12
    bnez $t0, frame
    nop
    li $t1, 0x600D
    sw $t1, 0($a3)
8:  b 8b
    nop
)";
}

} // namespace rdplists
