// The naudio family, with its MP3 variant.
#include "alist.h"
#include "hle.h"
#include "hle_external.h"
#include "memory.h"
#include "ucodes.h"

// The buffers are fixed and NAUDIO_COUNT bytes apart where they touch: 0x4F0 + 0x170 is 0x660, and
// the four dry and wet buffers run on from 0x9D0 to 0xF90. Changing the count means moving the
// addresses too.
enum
{
    NAUDIO_COUNT = 0x170,
    NAUDIO_MAIN = 0x4F0,
    NAUDIO_MAIN2 = 0x660,
    NAUDIO_DRY_LEFT = 0x9D0,
    NAUDIO_DRY_RIGHT = 0xB40,
    NAUDIO_WET_LEFT = 0xCB0,
    NAUDIO_WET_RIGHT = 0xE20
};

static inline uint32_t flags_of(uint32_t w1)
{
    return (w1 >> 16) & 0xFF;
}

// Reports the command number from the top byte with both words, then returns, so the list carries
// on.
static void UNKNOWN(hle_t *hle, uint32_t w1, uint32_t w2)
{
    HleWarnMessage(hle->user_defined, "Unknown audio command %d: %08x %08x",
                   static_cast<int>(w1 >> 24), w1, w2);
}

static void SPNOOP(hle_t *, uint32_t, uint32_t) {}

static void NAUDIO_0000(hle_t *hle, uint32_t w1, uint32_t w2)
{
    UNKNOWN(hle, w1, w2);
}

// Replaces just the low 16 bits of rate[1]: 0x00012345 with a w2 of 0xABCD becomes 0x0001ABCD. It
// has to follow the SETVOL that writes the whole rate, which would otherwise overwrite it.
static void NAUDIO_02B0(hle_t *hle, uint32_t, uint32_t w2)
{
    uint32_t rate = static_cast<uint32_t>(hle->alist_naudio.rate[1]);
    rate = (rate & 0xFFFF0000u) | (w2 & 0xFFFF);
    hle->alist_naudio.rate[1] = static_cast<int32_t>(rate);
}

static void NAUDIO_14(hle_t *hle, uint32_t w1, uint32_t w2)
{
    const uint32_t flags = flags_of(w1);
    // The filter works in place, with the same buffer as input and output; a zero top byte in w2
    // picks the first main buffer, anything else the second.
    const uint16_t dmem = (w2 >> 24) == 0 ? NAUDIO_MAIN : NAUDIO_MAIN2;
    alist_naudio_t *n = &hle->alist_naudio;
    // The first two table entries choose the filter: both zero selects alist_polef, and a nonzero
    // value in either selects alist_iirf. The table comes from LOADADPCM, so the last load
    // decides.
    if (n->table[0] == 0 && n->table[1] == 0)
    {
        alist_polef(hle, flags & 0x1, dmem, dmem, NAUDIO_COUNT, static_cast<uint16_t>(w1), n->table,
                    w2);
    }
    else
    {
        alist_iirf(hle, flags & 0x1, dmem, dmem, NAUDIO_COUNT, n->table, w2);
    }
}

// Flags 0x6 set vol[0], dry and wet; 0x4 alone sets target[1] and rate[1]. Without 0x4, target[0]
// and rate[0] are set whatever bit 1 holds. vol[1] is not reachable here, as ENVMIXER sets it.
static void SETVOL(hle_t *hle, uint32_t w1, uint32_t w2)
{
    const uint32_t flags = flags_of(w1);
    alist_naudio_t *n = &hle->alist_naudio;
    if (flags & 0x4)
    {
        if (flags & 0x2)
        {
            n->vol[0] = static_cast<int16_t>(w1);
            n->dry = static_cast<int16_t>(w2 >> 16);
            n->wet = static_cast<int16_t>(w2);
        }
        else
        {
            n->target[1] = static_cast<int16_t>(w1);
            n->rate[1] = static_cast<int32_t>(w2);
        }
    }
    else
    {
        n->target[0] = static_cast<int16_t>(w1);
        n->rate[0] = static_cast<int32_t>(w2);
    }
}

static void ENVMIXER(hle_t *hle, uint32_t w1, uint32_t w2)
{
    const uint32_t flags = flags_of(w1);
    alist_naudio_t *n = &hle->alist_naudio;
    // This level arrives with the mix command itself and must be stored before the call, which
    // receives the whole vol array.
    n->vol[1] = static_cast<int16_t>(w1);
    alist_envmix_lin(hle, flags & 0x1, NAUDIO_DRY_LEFT, NAUDIO_DRY_RIGHT, NAUDIO_WET_LEFT,
                     NAUDIO_WET_RIGHT, NAUDIO_MAIN, NAUDIO_COUNT, n->dry, n->wet, n->vol, n->target,
                     n->rate, w2 & 0xFFFFFF);
}

static void CLEARBUFF(hle_t *hle, uint32_t w1, uint32_t w2)
{
    alist_clear(hle, static_cast<uint16_t>((w1 & 0xFFFF) + NAUDIO_MAIN),
                static_cast<uint16_t>(w2 & 0xFFF));
}

// The length is fixed at NAUDIO_COUNT, so the command carries only a gain and two offsets.
static void MIXER(hle_t *hle, uint32_t w1, uint32_t w2)
{
    const int16_t gain = static_cast<int16_t>(w1);
    const uint16_t dmemi = static_cast<uint16_t>((w2 >> 16) + NAUDIO_MAIN);
    const uint16_t dmemo = static_cast<uint16_t>((w2 & 0xFFFF) + NAUDIO_MAIN);
    alist_mix(hle, dmemo, dmemi, NAUDIO_COUNT, gain);
}

// w1 packs two 12-bit fields: the offset in the low bits and the length above it. With 0x04170000
// the length is 0x170 and the buffer starts at 0x4F0. The RDRAM address is the low 24 bits of w2,
// with no segment lookup.
static void LOADBUFF(hle_t *hle, uint32_t w1, uint32_t w2)
{
    alist_load(hle, static_cast<uint16_t>((w1 & 0xFFF) + NAUDIO_MAIN), w2 & 0xFFFFFF,
               static_cast<uint16_t>((w1 >> 12) & 0xFFF));
}

static void SAVEBUFF(hle_t *hle, uint32_t w1, uint32_t w2)
{
    alist_save(hle, static_cast<uint16_t>((w1 & 0xFFF) + NAUDIO_MAIN), w2 & 0xFFFFFF,
               static_cast<uint16_t>((w1 >> 12) & 0xFFF));
}

static void LOADADPCM(hle_t *hle, uint32_t w1, uint32_t w2)
{
    alist_load_table(hle, hle->alist_naudio.table, w2 & 0xFFFFFF, (w1 & 0xFFFF) / 2);
}

static void DMEMMOVE(hle_t *hle, uint32_t w1, uint32_t w2)
{
    const uint16_t dmemi = static_cast<uint16_t>((w1 & 0xFFFF) + NAUDIO_MAIN);
    const uint16_t dmemo = static_cast<uint16_t>((w2 >> 16) + NAUDIO_MAIN);
    alist_move(hle, dmemo, dmemi, static_cast<uint16_t>(align(w2 & 0xFFFF, 4)));
}

static void SETLOOP(hle_t *hle, uint32_t, uint32_t w2)
{
    hle->alist_naudio.loop = w2 & 0xFFFFFF;
}

// The words swap roles here: w1 is the whole address and w2 packs everything else. A w2 of
// 0x11400000 sets init, leaves loop clear, and gives a count of 0x140 with both buffers at 0x4F0.
static void ADPCM(hle_t *hle, uint32_t w1, uint32_t w2)
{
    const bool init = (w2 >> 28) & 1;
    const bool loop = (w2 >> 29) & 1;
    const uint16_t dmemo = static_cast<uint16_t>((w2 & 0xFFF) + NAUDIO_MAIN);
    // Only four bits of input offset exist, so the input starts between 0x4F0 and 0x4FF.
    const uint16_t dmemi = static_cast<uint16_t>(((w2 >> 12) & 0xF) + NAUDIO_MAIN);
    const uint16_t count = static_cast<uint16_t>(align((w2 >> 16) & 0xFFF, 32));
    alist_adpcm(hle, init, loop, false, dmemo, dmemi, count, hle->alist_naudio.table,
                hle->alist_naudio.loop, w1);
}

// Fields of w2 from the bottom: two bits that pick the output buffer, 12 bits of input offset, 16
// bits of pitch, then init in bit 30. w1 is the address.
static void RESAMPLE(hle_t *hle, uint32_t w1, uint32_t w2)
{
    const bool init = (w2 >> 30) & 1;
    const uint16_t dmemo = (w2 & 3) != 0 ? NAUDIO_MAIN2 : NAUDIO_MAIN;
    const uint16_t dmemi = static_cast<uint16_t>(((w2 >> 2) & 0xFFF) + NAUDIO_MAIN);
    const uint32_t pitch = ((w2 >> 14) & 0xFFFF) << 1;
    alist_resample(hle, init, false, dmemo, dmemi, NAUDIO_COUNT, pitch, w1);
}

static void INTERLEAVE(hle_t *hle, uint32_t, uint32_t)
{
    // Ignores both words and joins the two dry buffers that ENVMIXER writes, so it belongs after
    // the mixing commands.
    alist_interleave(hle, NAUDIO_MAIN, NAUDIO_DRY_LEFT, NAUDIO_DRY_RIGHT, NAUDIO_COUNT);
}

static void MP3ADDY(hle_t *, uint32_t, uint32_t) {}

static void MP3(hle_t *hle, uint32_t w1, uint32_t w2)
{
    // The mask keeps bits 1 to 4, so the index is even and at most 30.
    mp3_task(hle, w1 & 0x1E, w2 & 0xFFFFFF);
}

// The variants differ only in slots 0, 7, 8 and 14, which the caller supplies; a change to any
// other slot reaches all of them.
static void run_naudio(hle_t *hle, acmd_callback_t cmd0, acmd_callback_t cmd7, acmd_callback_t cmd8,
                       acmd_callback_t cmd14)
{
    const acmd_callback_t abi[0x10] = {
        cmd0, ADPCM,  CLEARBUFF, ENVMIXER,  LOADBUFF, RESAMPLE,   SAVEBUFF, cmd7,
        cmd8, SETVOL, DMEMMOVE,  LOADADPCM, MIXER,    INTERLEAVE, cmd14,    SETLOOP,
    };
    alist_process(hle, abi, 0x10);
    rsp_break(hle, SP_STATUS_TASKDONE);
}

void alist_process_naudio(hle_t *hle)
{
    run_naudio(hle, SPNOOP, NAUDIO_0000, NAUDIO_0000, NAUDIO_02B0);
}

void alist_process_naudio_bk(hle_t *hle)
{
    run_naudio(hle, SPNOOP, NAUDIO_0000, NAUDIO_0000, NAUDIO_02B0);
}

void alist_process_naudio_dk(hle_t *hle)
{
    // Slots 7 and 8 act as further copies of the mixer in slot 12.
    run_naudio(hle, SPNOOP, MIXER, MIXER, NAUDIO_02B0);
}

void alist_process_naudio_mp3(hle_t *hle)
{
    // NAUDIO_14 takes slot 14 here, where the variants without MP3 patch a rate instead.
    run_naudio(hle, UNKNOWN, MP3, MP3ADDY, NAUDIO_14);
}

void alist_process_naudio_cbfd(hle_t *hle)
{
    run_naudio(hle, UNKNOWN, MP3, MP3ADDY, NAUDIO_14);
}
