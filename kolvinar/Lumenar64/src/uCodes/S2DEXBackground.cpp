// The S2DEX microcode's own background routines: the background is cut into horizontal strips
// that fit in TMEM, and each strip is loaded and drawn by the RDP commands the microcode issues,
// run through the renderer's RDP handlers.
#include <algorithm>

#include "Config.h"
#include "DisplayWindow.h"
#include "GuestMemory.h"
#include "RDP.h"
#include "RSP.h"
#include "S2DEX.h"
#include "gDP.h"
#include "gSP.h"

namespace
{

// Upper bound on the loads of one background (each load is a handful of RDP commands).
constexpr u32 kMaxLoads = 1u << 16;

// Runs one RDP command through the GBI table, indexed by the top byte of its first word:
// 0xF5100000 goes to entry 0xF5.
void rdp(u32 w0, u32 w1)
{
    GBI.cmd[w0 >> 24](w0, w1);
}

void texRect(u32 w0, u32 w1, u32 w2, u32 w3)
{
    RDP.w2 = w2;
    RDP.w3 = w3;
    RDP_TexRect(w0, w1);
}

// The frame around both routines: the list flag for RDP commands, the cycle type and the
// native-resolution batch of the strips.
class StripFrame
{
public:
    // Keeps the caller's LLE flag for the destructor to put back. The cycle type gets no such
    // copy: it stays as set here after the strips are done.
    explicit StripFrame(u32 cycleType) : m_lle(RSP.LLE)
    {
        RSP.LLE = true;
        gDP.changed |= DPCHG_CYCLE_TYPE;
        gDP.otherMode.cycleType = cycleType;
        // Read once and remembered, so the destructor ends background mode exactly when it was
        // begun here.
        m_native = config.graphics2D.enableNativeResTexrects != 0;
        if (m_native)
        {
            drawer().setBackgroundDrawingMode(true);
        }
    }
    ~StripFrame()
    {
        if (m_native)
        {
            // The batched rectangles are flushed while background mode is still on; they belong to
            // that mode.
            drawer().flushTexrects();
            drawer().setBackgroundDrawingMode(false);
        }
        RSP.LLE = m_lle;
    }
    // A copy would flush and restore a second time when destroyed.
    StripFrame(const StripFrame &) = delete;
    StripFrame &operator=(const StripFrame &) = delete;

private:
    bool m_lle;
    bool m_native = false;
};

// Scissor edges in quarter pixels, the unit of the frame fields, so both can be subtracted
// directly. xh and yh are the left and top edges, xl and yl the right and bottom.
struct ScissorBox
{
    s32 xh, yh, xl, yl;
};

ScissorBox scissorBox()
{
    return {gDP.scissor.xh, gDP.scissor.yh, gDP.scissor.xl, gDP.scissor.yl};
}

} // namespace

// Draws the background unscaled, in copy mode. The frame is clipped to the scissor and the first
// texel located; strips then run to the image's bottom, across the one row that needs data from
// both ends of the image, and on from its top. Row counts stay in quarter units, so 4 means one
// row.
void S2DEX_BgRectCopyStripped(const S2DEXBg &bg)
{
    // Indexed by texel size. mask keeps the quarter texels inside a 64-bit word; the factors are
    // 16.16 multipliers giving 32-bit units (colFactor) and 16-bit texels (loadFactor). For 16-bit
    // texels and imgX = 100, the mask leaves 4 and the column is 100 * 0x2000 >> 16 = 12.
    struct SizeRow
    {
        u32 mask, colFactor, loadFactor;
    };
    static const SizeRow aSize[4] = {{0x3F, 0x0800, 0x1000},
                                     {0x1F, 0x1000, 0x2000},
                                     {0x0F, 0x2000, 0x4000},
                                     {0x07, 0x4000, 0x8000}};

    const ScissorBox sc = scissorBox();
    const s32 frameX = bg.frameX, frameY = bg.frameY;
    const s32 frameW = bg.frameW, frameH = bg.frameH;
    // Each cut is the part of the frame hidden beyond one scissor edge, or 0. With frameX = 20,
    // frameW = 100 and a scissor from 32 to 100, the cuts are 12 and 20 and visW is 68.
    const s32 leftCut = std::max(sc.xh - frameX, 0);
    const s32 rightCut = std::max(frameX + frameW - sc.xl, 0);
    const s32 visW = frameW - leftCut - rightCut;
    const s32 topCut = std::max(sc.yh - frameY, 0);
    const s32 bottomCut = std::max(frameY + frameH - sc.yl, 0);
    const s32 visH = frameH - topCut - bottomCut;
    // Leaving before the StripFrame exists keeps the cycle type untouched for an invisible
    // background.
    if (visW <= 0 || visH <= 0)
    {
        return;
    }
    StripFrame frame(G_CYC_COPY);

    const s32 x0 = frameX + leftCut;
    s32 y = frameY + topCut;
    // imageY has five fraction bits. The shift leaves quarter texels and the mask drops the
    // fraction: 304 (9.5 texels) becomes 38, then 36, which is row 9.
    s32 imgY = static_cast<s32>((bg.imageY >> 3) & 0x1FFC) + topCut;
    // One subtraction brings back a start below twice the image height; a start beyond that ends
    // at the rowsToBottom test.
    if (imgY >= bg.imageH)
    {
        imgY -= bg.imageH;
    }
    s32 imgX = static_cast<s32>((bg.imageX >> 3) & 0x1FFC) + leftCut;
    if (bg.imageFlip != 0)
    {
        imgX += rightCut;
    }

    const bool loadTile = bg.imageLoad == 0xFFF4;
    // The load tile needs a line width for tile loads only; for block loads the field stays 0.
    rdp(0xF5100000u | (loadTile ? static_cast<u32>(bg.tmemW) << 9 : 0u), 0x27000000u);
    rdp(0xF2000000u, 0);
    rdp(0xF5000000u |
            ((((static_cast<u32>(bg.imageFmt) << 2) | (bg.imageSiz & 3u)) << 19) & 0x00F80000u) |
            ((static_cast<u32>(bg.tmemW) << 9) & 0x0003FE00u),
        (static_cast<u32>(bg.imagePal) << 20) | 0x0007C1F0u);

    const SizeRow &sz = aSize[bg.imageSiz & 3];
    // Loads begin on a 64-bit word, so the texels between that boundary and the first visible one
    // count towards the width.
    const s32 span = static_cast<s32>(static_cast<u32>(imgX) & sz.mask) + visW;
    const s32 loadW = static_cast<s32>((static_cast<s64>(sz.loadFactor) * span) >> 16);
    const s32 col = static_cast<s32>((static_cast<s64>(imgX) * sz.colFactor) >> 16);
    // The width field holds 16-bit texels minus one, and tmemSizeW counts 32-bit units: 160 gives
    // 319.
    const u32 timg = 0xFD100000u | ((2u * bg.tmemSizeW - 1u) & 0xFFFu);
    // Quarter texels become 1/32 texels (3 bits) in the upper half (16 bits), hence the shift by
    // 19. The T half stays 0 because each strip starts at the top of its own load.
    const u32 rectW2 = bg.imageFlip != 0 ? static_cast<u32>(1 - span) << 19
                                         : (static_cast<u32>(imgX) & sz.mask) << 19;
    const u32 rectW3 = 0x10000400u;

    const u32 imageAddr = GBI_Resolve(bg.imagePtr);
    // Halving and multiplying by 8 rounds down to a 64-bit word. With 160 units per line, row 9
    // and column 12: (1440 + 12) / 2 * 8 = 5808 bytes.
    u32 addr = imageAddr + ((static_cast<u32>(bg.tmemSizeW * (imgY / 4) + col) >> 1) * 8);
    const s32 rowsToBottom = static_cast<s32>(bg.imageH & ~3u) - 4 * (imgY / 4);
    if (rowsToBottom <= 0)
    {
        return;
    }
    s32 rowsLeft = visH;
    // Copy mode rectangles include their last pixel, hence the - 1 here and on the bottom edge of
    // a strip.
    const u32 rectX = ((static_cast<u32>(x0 + visW - 1) & 0xFFF) << 12);
    const u32 rectX0 = (static_cast<u32>(x0) & 0xFFF) << 12;
    auto drawStrip = [&](s32 top, s32 bottom)
    {
        texRect(0xE4000000u | rectX | (static_cast<u32>(bottom) & 0xFFF),
                rectX0 | (static_cast<u32>(top) & 0xFFF), rectW2, rectW3);
    };

    // With a start column other than 0, a line's tail comes from the start of the next line in
    // memory. The last image row has no next line, so its 4 quarter rows are held back for step e.
    s32 strip = std::min(rowsToBottom - (col != 0 ? 4 : 0), rowsLeft);
    rowsLeft -= strip;
    const u32 loadWidthField =
        loadTile ? static_cast<u32>(loadW * 4 - (gs_s2dexversion == 2 ? 1 : 0)) : bg.tmemLoadSH;
    s32 half = 0;
    u32 loads = 0;
    while (loads < kMaxLoads)
    {
        // The strip is empty when the start lies in the image's last row and that row is held
        // back.
        if (strip > 0)
        {
            // Step b: the loads of one strip.
            s32 addrStep = bg.tmemSize;
            u32 loadWord =
                0x07000000u | ((loadWidthField & 0xFFF) << 12) | (bg.tmemLoadTH & 0xFFFu);
            s32 rowsPerLoad = bg.tmemH;
            // A load of no rows would never use up the strip.
            if (rowsPerLoad <= 0)
            {
                return;
            }
            while (strip > 0 && loads < kMaxLoads)
            {
                ++loads;
                const s32 oldStrip = strip;
                strip -= rowsPerLoad;
                // The last load is shorter than a full one. strip is now minus the surplus, and
                // quarter rows times 32-bit units gives bytes: with 160 units, a 3840-byte load of
                // 24 and 8 left, strip is -16 and the step becomes 3840 - 2560 = 1280, two lines.
                if (strip < 0)
                {
                    addrStep += strip * bg.tmemSizeW;
                    rowsPerLoad = oldStrip;
                    if (loadTile)
                    {
                        loadWord = (loadWord & ~0xFFFu) | (static_cast<u32>(oldStrip - 1) & 0xFFF);
                    }
                    else
                    {
                        // A block load states its length as 16-bit texels minus one from bit 12
                        // up; 1280 bytes give (1280 - 2) << 11, which is 639 << 12.
                        loadWord = (static_cast<u32>(addrStep - 2) << 11) |
                                   (bg.tmemLoadTH & 0xFFFu) | 0x07000000u;
                    }
                }
                rdp(timg, addr);
                rdp(loadTile ? 0xF4000000u : 0xF3000000u, loadWord);
                drawStrip(y, y + rowsPerLoad - 1);
                y += rowsPerLoad;
                addr += static_cast<u32>(addrStep);
            }
            if (rowsLeft <= 0)
            {
                return;
            }
        }
        // Step e: the row at the image's bottom edge, loaded in two parts when the start column is
        // not word-aligned.
        half = 0;
        if (col != 0)
        {
            // half is the start column in 64-bit words. With 160 units per line and column 12, the
            // last row supplies 80 - 6 = 74 words and the image's first row the other 6, placed in
            // TMEM right behind them.
            half = col / 2;
            rdp(timg, addr);
            rdp(0xF5100000u, 0x06000000u);
            const s32 first = bg.tmemSizeW / 2 - half;
            rdp(0xF3000000u, 0x06000000u | ((static_cast<u32>(first * 4 - 1) & 0xFFF) << 12));
            rdp(timg, imageAddr);
            rdp(0xF5100000u | (static_cast<u32>(first) & 0x1FF), 0x06000000u);
            rdp(0xF3000000u, 0x06000000u | ((static_cast<u32>(half * 4 - 1) & 0xFFF) << 12));
            drawStrip(y, y);
            y += 4;
            rowsLeft -= 4;
            if (rowsLeft <= 0)
            {
                return;
            }
        }
        // Step f: restart at the image's top.
        addr = imageAddr + static_cast<u32>(half) * 8;
        // After the restart, all remaining rows form a single strip, so the next pass ends in step
        // b.
        strip = rowsLeft;
        rowsLeft = 0;
    }
}

// Draws the background scaled, in one-cycle mode. Vertical progress is counted in screen rows with
// 10 fraction bits (DD), since a load of whole texel rows rarely covers whole screen rows. The
// first load may start partway down, later ones hold R0 rows, and loads crossing the image's
// bottom are pieced together in TMEM.
void S2DEX_BgRect1CycStripped(const S2DEXBg &bg)
{
    // mask covers one 64-bit word in 1/32 texels, and factor turns such units into words: for
    // 16-bit texels, 128 * 0x200 >> 16 is 1.
    struct SizeRow
    {
        u32 mask, factor;
    };
    static const SizeRow aSize[4] = {{0x1FF, 0x80}, {0xFF, 0x100}, {0x7F, 0x200}, {0x3F, 0x400}};
    // Twice the 64-bit TMEM words usable by each format. Colour-indexed images get half because
    // the palette takes the other half; the zero entries end at the R0 test.
    static const u32 aFormat[8] = {0x400, 0x400, 0x200, 0x400, 0x400, 0, 0, 0};

    const s32 scaleW = bg.scaleW, scaleH = bg.scaleH;
    const s32 imageW = bg.imageW, imageH = bg.imageH;
    // Zero scales or an empty image leave nothing to cut into strips.
    if (scaleW == 0 || scaleH == 0 || imageW == 0 || imageH == 0)
    {
        return;
    }
    const bool flip = (bg.imageFlip & 1) != 0;
    const s32 frameW = bg.frameW, frameH = bg.frameH, frameY = bg.frameY;

    // 1-2. Cover, excess and clipping.
    const s32 coverW = (imageW * 1024) / scaleW;
    const s32 coverH = (imageH * 1024) / scaleH;
    const s32 excessW = std::max(frameW - ((coverW - 1) & ~3), 0);
    const s32 excessH = std::max(frameH - ((coverH - 1) & ~3), 0);
    // A flipped image keeps to the frame's right side, so the excess is taken off on the left.
    const s32 frameX = flip ? bg.frameX + excessW : bg.frameX;
    const ScissorBox sc = scissorBox();
    const s32 leftCut = std::max(sc.xh - frameX, 0);
    const s32 rightCut = std::max(frameX + frameW - excessW - sc.xl, 0);
    const s32 visW = frameW - excessW - leftCut - rightCut;
    const s32 topCut = std::max(sc.yh - frameY, 0);
    const s32 bottomCut = std::max(frameY + frameH - excessH - sc.yl, 0);
    const s32 visH = frameH - excessH - topCut - bottomCut;
    if (visW <= 0 || visH <= 0)
    {
        return;
    }
    const s32 clippedX = frameX + leftCut;
    const s32 rightEdge = frameX + frameW - excessW - rightCut;
    const s32 y0 = (frameY + topCut) / 4;
    const s32 rows = visH / 4;

    // 3. Start in the image.
    const s32 M = flip ? rightCut : leftCut;
    // Quarter pixels times the scale, shifted down by 7, are 1/32 texels: 40 * 2048 >> 7 is 640,
    // or 20 texels. The shift pair also cuts the result to a signed 16-bit value.
    s32 imageS = bg.imageX + (static_cast<s32>(static_cast<u32>(M * scaleW) << 9) >> 16);
    s32 imageT = bg.imageY + (static_cast<s32>(static_cast<u32>(topCut * scaleH) << 9) >> 16);
    const s32 lineUnits = imageW * 8;
    const s32 heightUnits = imageH * 8;
    s32 yOrigin = bg.imageYorig;
    // A start past the line's end continues on the rows below. yOrigin moves along with imageT
    // here and in the next wrap, because their difference fixes the phase of the loads below.
    if (imageS >= lineUnits)
    {
        const s32 k = imageS / lineUnits;
        imageS -= k * lineUnits;
        imageT += 32 * k;
        yOrigin += 32 * k;
    }
    if (imageT >= heightUnits)
    {
        const s32 k = imageT / heightUnits;
        imageT -= k * heightUnits;
        yOrigin -= k * heightUnits;
    }

    // 4. Line geometry.
    const s32 bilerp = (gSP.objRendermode & 0x08) != 0 ? 1 : 0;
    const s32 visUnits = (scaleW * (frameW - excessW - M - rightCut)) >> 7;
    const u32 spanUnits = std::min(static_cast<u32>(lineUnits),
                                   static_cast<u32>(((frameW * scaleW) >> 7) + 32 * bilerp));
    const SizeRow &sz = aSize[bg.imageSiz & 3];
    // TMEM words per line, rounded up, plus one for a start inside a word. A 10240-unit span of
    // 16-bit texels gives 80 + 1 = 81.
    const s32 W = static_cast<s32>(((static_cast<u64>(spanUnits) + sz.mask) * sz.factor) >> 16) + 1;
    const s32 wrap = imageS + visUnits + 11 >= lineUnits ? 1 : 0;
    // Whole lines that fit in one load, less one kept for filtering: 0x400 / 162 = 6, or 5 with
    // bilerp.
    const s32 R0 = static_cast<s32>(aFormat[bg.imageFmt & 7]) / (2 * W) - bilerp;
    if (R0 < 1)
    {
        return;
    }
    // Screen rows covered by a full load, with 10 fraction bits. Five lines at scale 1024 give
    // 5120, at 2048 they give 2560 (2.5 rows). It is a divisor below, so 0 must not pass.
    const s32 stepT = static_cast<s32>((static_cast<u32>(R0) << 20) / static_cast<u32>(scaleH));
    if (stepT == 0)
    {
        return;
    }
    const s32 X = static_cast<s32>((static_cast<s64>(lineUnits) * sz.factor) >> 16) * 8;
    const s32 xb = static_cast<s32>((static_cast<s64>(imageS) * sz.factor) >> 16) * 8;

    // 5. The first visible row and the load it falls in.
    const s32 t32 = static_cast<s32>(static_cast<u32>(imageT - yOrigin) << 5);
    const s32 S =
        static_cast<s32>((static_cast<s64>(t32) * (s64{1} << 26) / scaleH) >> 16) & ~0x3FF;
    const u32 inv = 0xFFFFFFFFu / static_cast<u32>(stepT);
    // The index of the full load holding the first row. The rounded-down reciprocal can land one
    // short on exact multiples, which the test below mends: with stepT = 5120, S = 10240 first
    // gives 1, then 2.
    s32 q = static_cast<s16>((static_cast<s64>(inv) * S) >> 32);
    if (static_cast<s64>(S) >= static_cast<s64>(q + 1) * stepT)
    {
        ++q;
    }
    // Screen rows left in that load. For S = 12288 (row 12), stepT = 5120 and q = 2 this is 3072,
    // three rows; at scale 1024 two of its five texel rows are skipped, so E1 is 3.
    s32 DD = stepT * (q + 1) - S;
    const s32 rowsIn = ((S - ((q * stepT) & ~0x3FF)) >> 10) & 0xFFFF;
    const s32 T = rowsIn * scaleH;
    s32 tFrac = (T >> 5) & 0x1F;
    const s32 rowsTex = (T >> 10) & 0xFFFF;
    const s32 E1 = R0 - rowsTex;
    const s32 imageRows = imageH / 4;
    s32 startRow = static_cast<s16>((yOrigin >> 5) & 0xFFFF) + R0 * q + rowsTex;
    if (startRow < 0)
    {
        startRow += imageRows;
    }
    else if (startRow >= imageRows)
    {
        startRow -= imageRows;
    }

    // 6. Addresses.
    const u32 imageAddr = GBI_Resolve(bg.imagePtr);
    u32 addr = imageAddr + static_cast<u32>(startRow * X + xb);
    const s32 sMasked = static_cast<s32>(static_cast<u32>(imageS) & sz.mask);
    // The flipped start is negative: the rectangle steps upwards through S from there by visUnits.
    const s32 sStart = flip ? -sMasked - visUnits : sMasked;

    // 7. The microcode's working values in DMEM.
    const u32 loadSetTile = 0xF5100000u | ((static_cast<u32>(W) << 9) & 0x0003FE00u);
    const u32 timg = 0xFD100000u | ((static_cast<u32>(X / 2 - 1)) & 0xFFFu);
    // These words describe the first load, two halves to a word where the values are short. The
    // drawing below works from the locals and does not read them back.
    guest::dmemSetWord(0x548,
                       (static_cast<u32>(clippedX) << 16) | (static_cast<u32>(rightEdge) & 0xFFFF));
    guest::dmemSetWord(0x54C, (static_cast<u32>(y0) << 16) | (static_cast<u32>(rows) & 0xFFFF));
    guest::dmemSetWord(0x550, (static_cast<u32>(bilerp) << 24) | (static_cast<u32>(wrap) << 16) |
                                  (static_cast<u32>(W) & 0xFFFF));
    guest::dmemSetWord(0x554, static_cast<u32>(t32));
    guest::dmemSetWord(0x558, static_cast<u32>(stepT));
    guest::dmemSetWord(0x55C, static_cast<u32>(DD));
    guest::dmemSetWord(0x560, static_cast<u32>(yOrigin));
    guest::dmemSetWord(0x564, (static_cast<u32>(xb) << 16) | (static_cast<u32>(X) & 0xFFFF));
    guest::dmemSetWord(0x568, timg);
    guest::dmemSetWord(0x56C, loadSetTile);
    guest::dmemSetWord(0x570, (static_cast<u32>(E1) << 16) | (static_cast<u32>(R0) & 0xFFFF));
    guest::dmemSetWord(0x574, static_cast<u32>(X * E1));
    guest::dmemSetWord(0x578, static_cast<u32>(X * R0));
    guest::dmemSetWord(0x57C,
                       (static_cast<u32>(imageRows) << 16) | (static_cast<u32>(startRow) & 0xFFFF));

    StripFrame frame(G_CYC_1CYCLE);

    // 8. RDP set-up: the load tile 7 and the render tile 0.
    rdp(loadSetTile, 0x27000000u);
    rdp(0xF5000000u | ((static_cast<u32>(bg.imageFmt) << 21) & 0x00E00000u) |
            ((static_cast<u32>(bg.imageSiz) << 19) & 0x00180000u) |
            ((static_cast<u32>(W) << 9) & 0x0000FE00u),
        (static_cast<u32>(bg.imagePal) << 20) | 0x0007C1F0u);
    rdp(0xF2000000u, 0);

    auto setTImg = [&](u32 a) { rdp(timg, a); };
    auto loadLines = [&](s32 n, s32 w)
    {
        // w + 0x6FF puts tile 7 and the last word's index in one field: 81 gives 0x750, tile 7 and
        // word 80.
        rdp(0xF4000000u,
            ((static_cast<u32>(w + 0x6FF) & 0xFFF) << 16) | (static_cast<u32>(4 * n - 1) & 0xFFF));
    };
    auto setLoadTile = [&](s32 line)
    { rdp(loadSetTile | (static_cast<u32>(line) & 0x1FF), 0x27000000u); };

    // 9. The strips.
    s32 y = y0;
    s32 rowsLeft = rows;
    s32 CC = E1;
    s32 loadBytes = X * E1;
    s32 rowsToBottom = imageRows - startRow;
    // Moves to the next load once the caller has taken CC off rowsToBottom. A value of 0 or less
    // counts the top rows already used: at -2 the address becomes row 2 and imageRows - 2 rows
    // remain.
    auto advance = [&]()
    {
        if (rowsToBottom <= 0)
        {
            addr = imageAddr + static_cast<u32>(xb - rowsToBottom * X);
            rowsToBottom += imageRows;
        }
        else
        {
            addr += static_cast<u32>(loadBytes);
        }
    };
    for (u32 loads = 0; loads < kMaxLoads * 16; ++loads)
    {
        s32 ff = DD >> 10;
        if (ff == 0)
        {
            // The load ends inside the current screen row: skipped.
            rowsToBottom -= CC;
            advance();
        }
        else
        {
            // The fraction of a row is carried over: loads of 2.5 rows draw 2, then 3.
            DD &= 0x3FF;
            const s32 before = rowsLeft;
            rowsLeft -= ff;
            if (rowsLeft < 0)
            {
                ff = before;
                // The last strip needs fewer texel rows; one spare is kept for rounding. With CC =
                // 5, scale 1024 and two rows too many, 4 are loaded.
                CC = std::min(CC + 1 + ((scaleH * rowsLeft) >> 10), R0);
            }
            const s32 yBottom = y + ff;
            const s32 need = CC + bilerp;
            // When the span wraps, the image's last row is not complete at this address and is
            // assembled separately.
            const s32 avail = rowsToBottom - wrap;
            if (avail >= need)
            {
                setTImg(addr);
                loadLines(need, W);
                rowsToBottom -= CC;
                addr += static_cast<u32>(loadBytes);
            }
            else
            {
                // The load runs past the image's bottom row: the lines from the top follow.
                s32 n = need - rowsToBottom;
                if (n > 0)
                {
                    s32 line = rowsToBottom;
                    u32 src = imageAddr + static_cast<u32>(xb);
                    // TMEM swaps the word halves of odd lines, so a load has to start on an even
                    // one. It starts one line early with one extra row, and the loads that follow
                    // overwrite that extra line. This is why the bottom rows are loaded last.
                    if ((line & 1) != 0)
                    {
                        line -= 1;
                        n += 1;
                        src -= static_cast<u32>(X);
                    }
                    setLoadTile(line * W);
                    setTImg(src);
                    loadLines(n, W);
                }
                if (wrap == 1)
                {
                    s32 line = avail;
                    s32 m = 1;
                    u32 src = imageAddr;
                    if ((avail & 1) != 0)
                    {
                        line = avail - 1;
                        m = 2;
                        src = imageAddr - static_cast<u32>(X);
                    }
                    // Words from the start column to the line's end. With X = 640, xb = 48 and W =
                    // 81, 74 words come from the last row and 7 from the image's first.
                    const s32 right = (X - xb) / 8;
                    setLoadTile(line * W + right);
                    setTImg(src);
                    loadLines(m, W - right);
                    setLoadTile(line * W);
                    setTImg(addr + static_cast<u32>(line * X));
                    loadLines(m, right);
                }
                rowsToBottom -= CC;
                // Later loads expect the load tile at TMEM 0, so it is reset even when no bottom
                // rows remain to load.
                setLoadTile(0);
                // Zero lines would make the height field 4 * 0 - 1, which wraps to 0xFFF.
                if (avail > 0)
                {
                    setTImg(addr);
                    loadLines(avail, W);
                }
                advance();
            }
            texRect(0xE4000000u | ((static_cast<u32>(rightEdge) & 0xFFF) << 12) |
                        ((static_cast<u32>(yBottom) << 2) & 0xFFF),
                    ((static_cast<u32>(clippedX) & 0xFFF) << 12) |
                        ((static_cast<u32>(y) << 2) & 0xFFF),
                    (static_cast<u32>(sStart) << 16) | (static_cast<u32>(tFrac) & 0xFFFF),
                    (static_cast<u32>(scaleW) << 16) | static_cast<u32>(scaleH));
            if (rowsLeft <= 0)
            {
                return;
            }
            y = yBottom;
        }
        DD += stepT;
        CC = R0;
        loadBytes = X * R0;
        // Only the first load can begin between two texel rows.
        tFrac = 0;
    }
}
