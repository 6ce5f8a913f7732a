// The ABI1 audio family.
#include "alist.h"
#include "hle.h"
#include "memory.h"
#include "ucodes.h"

// Handlers add DMEM_BASE to the offsets packed in command words before storing or using them, so
// an offset of 0x10 becomes 0x5D0. Lengths, gains and RDRAM addresses never get it.
enum
{
    DMEM_BASE = 0x5C0,
    N_SEGMENTS = 16
};

// Takes bits 16 to 23 of w1, just below the command number in the top byte: 0x09061234 gives 0x06.
static inline uint32_t flags_of(uint32_t w1)
{
    return (w1 >> 16) & 0xFF;
}

// Resolves an address through the table that SEGMENT fills, so a list has to set a segment before
// any command refers to it.
static uint32_t get_address(hle_t *hle, uint32_t so)
{
    return alist_get_address(hle, so, hle->alist_audio.segments, N_SEGMENTS);
}

static void set_address(hle_t *hle, uint32_t so)
{
    alist_set_address(hle, so, hle->alist_audio.segments, N_SEGMENTS);
}

static void SPNOOP(hle_t *, uint32_t, uint32_t) {}

// The length is cut to 12 bits before the zero test, so a w2 of 0x1000 counts as empty and clears
// nothing.
static void CLEARBUFF(hle_t *hle, uint32_t w1, uint32_t w2)
{
    const uint16_t dmem = static_cast<uint16_t>((w1 & 0xFFFF) + DMEM_BASE);
    const uint16_t count = w2 & 0xFFF;
    if (count == 0)
    {
        return;
    }
    alist_clear(hle, dmem, static_cast<uint16_t>(align(count, 16)));
}

// Takes its buffers from both forms of SETBUFF and its levels from SETVOL, so those commands have
// to come first. Only the flags and the state address come from this command.
static void ENVMIXER(hle_t *hle, uint32_t w1, uint32_t w2)
{
    const uint32_t flags = flags_of(w1);
    alist_audio_t *a = &hle->alist_audio;
    alist_envmix_exp(hle, flags & 0x1, flags & 0x8, a->out, a->dry_right, a->wet_left, a->wet_right,
                     a->in, a->count, a->dry, a->wet, a->vol, a->target, a->rate,
                     get_address(hle, w2));
}

// Same decoding and argument order as ENVMIXER with a different mixing routine; run_abi1 installs
// one or the other in slot 3.
static void ENVMIXER_GE(hle_t *hle, uint32_t w1, uint32_t w2)
{
    const uint32_t flags = flags_of(w1);
    alist_audio_t *a = &hle->alist_audio;
    alist_envmix_ge(hle, flags & 0x1, flags & 0x8, a->out, a->dry_right, a->wet_left, a->wet_right,
                    a->in, a->count, a->dry, a->wet, a->vol, a->target, a->rate,
                    get_address(hle, w2));
}

static void RESAMPLE(hle_t *hle, uint32_t w1, uint32_t w2)
{
    const uint32_t flags = flags_of(w1);
    // Doubling can need 17 bits, for example 0x8000 becomes 0x10000, so the pitch stays in 32
    // bits.
    const uint32_t pitch = (w1 & 0xFFFF) << 1;
    alist_audio_t *a = &hle->alist_audio;
    alist_resample(hle, flags & 0x1, flags & 0x2, a->out, a->in,
                   static_cast<uint16_t>(align(a->count, 16)), pitch, get_address(hle, w2));
}

static void SETVOL(hle_t *hle, uint32_t w1, uint32_t w2)
{
    const uint32_t flags = flags_of(w1);
    alist_audio_t *a = &hle->alist_audio;
    // Bit 3 is tested first and overrides the other bits: with it set, both words carry gains and
    // no side is chosen.
    if (flags & 0x8)
    {
        a->dry = static_cast<int16_t>(w1);
        a->wet = static_cast<int16_t>(w2);
        return;
    }
    // Bit 1 set selects index 0, clear selects index 1. Flags 0x06 therefore write vol[0], 0x04
    // vol[1], 0x02 target[0] and rate[0], and 0x00 target[1] and rate[1].
    const unsigned int side = (flags & 0x2) ? 0 : 1;
    if (flags & 0x4)
    {
        a->vol[side] = static_cast<int16_t>(w1);
    }
    else
    {
        a->target[side] = static_cast<int16_t>(w1);
        a->rate[side] = static_cast<int32_t>(w2);
    }
}

static void SETLOOP(hle_t *hle, uint32_t, uint32_t w2)
{
    // The address is resolved now, so a later SEGMENT command does not move a loop point already
    // set. ADPCM passes the stored value on as it is.
    hle->alist_audio.loop = get_address(hle, w2);
}

// Depends on three earlier commands: SETBUFF for buffers and length, LOADADPCM for the table, and
// SETLOOP for the loop address. The length is aligned to 32 here but to 16 in RESAMPLE, from the
// same stored count.
static void ADPCM(hle_t *hle, uint32_t w1, uint32_t w2)
{
    const uint32_t flags = flags_of(w1);
    alist_audio_t *a = &hle->alist_audio;
    alist_adpcm(hle, flags & 0x1, flags & 0x2, false, a->out, a->in,
                static_cast<uint16_t>(align(a->count, 32)), a->table, a->loop,
                get_address(hle, w2));
}

// Fills the buffer at in, while SAVEBUFF writes out the one at out; both use the count from
// SETBUFF without aligning it here.
static void LOADBUFF(hle_t *hle, uint32_t, uint32_t w2)
{
    alist_audio_t *a = &hle->alist_audio;
    if (a->count == 0)
    {
        return;
    }
    alist_load(hle, a->in, get_address(hle, w2), a->count);
}

static void SAVEBUFF(hle_t *hle, uint32_t, uint32_t w2)
{
    alist_audio_t *a = &hle->alist_audio;
    if (a->count == 0)
    {
        return;
    }
    alist_save(hle, a->out, get_address(hle, w2), a->count);
}

// Bit 3 selects which set of fields is written, and the other set keeps its values. Without it, a
// w2 of 0x01700140 gives out 0x730 and count 0x140; the count is a length, so it gets no base.
static void SETBUFF(hle_t *hle, uint32_t w1, uint32_t w2)
{
    const uint32_t flags = flags_of(w1);
    alist_audio_t *a = &hle->alist_audio;
    if (flags & 0x8)
    {
        a->dry_right = static_cast<uint16_t>((w1 & 0xFFFF) + DMEM_BASE);
        a->wet_left = static_cast<uint16_t>((w2 >> 16) + DMEM_BASE);
        a->wet_right = static_cast<uint16_t>((w2 & 0xFFFF) + DMEM_BASE);
    }
    else
    {
        a->in = static_cast<uint16_t>((w1 & 0xFFFF) + DMEM_BASE);
        a->out = static_cast<uint16_t>((w2 >> 16) + DMEM_BASE);
        a->count = static_cast<uint16_t>(w2);
    }
}

// Carries its own length and leaves the SETBUFF fields alone.
static void DMEMMOVE(hle_t *hle, uint32_t w1, uint32_t w2)
{
    const uint16_t dmemi = static_cast<uint16_t>((w1 & 0xFFFF) + DMEM_BASE);
    const uint16_t dmemo = static_cast<uint16_t>((w2 >> 16) + DMEM_BASE);
    const uint16_t count = static_cast<uint16_t>(w2);
    if (count == 0)
    {
        return;
    }
    alist_move(hle, dmemo, dmemi, static_cast<uint16_t>(align(count, 16)));
}

static void LOADADPCM(hle_t *hle, uint32_t w1, uint32_t w2)
{
    // Turns a byte length into a number of table entries, two bytes each: 0x80 gives 64.
    const uint32_t count = align(w1 & 0xFFFF, 8) / 2;
    alist_load_table(hle, hle->alist_audio.table, get_address(hle, w2), count);
}

static void INTERLEAVE(hle_t *hle, uint32_t, uint32_t w2)
{
    alist_audio_t *a = &hle->alist_audio;
    if (a->count == 0)
    {
        return;
    }
    const uint16_t left = static_cast<uint16_t>((w2 >> 16) + DMEM_BASE);
    const uint16_t right = static_cast<uint16_t>((w2 & 0xFFFF) + DMEM_BASE);
    alist_interleave(hle, a->out, left, right, static_cast<uint16_t>(align(a->count, 16)));
}

static void MIXER(hle_t *hle, uint32_t w1, uint32_t w2)
{
    alist_audio_t *a = &hle->alist_audio;
    if (a->count == 0)
    {
        return;
    }
    // The cast keeps the sign, so 0x8000 is a gain of -32768. The source offset is in the high
    // half of w2 and the destination in the low half, with the length coming from SETBUFF.
    const int16_t gain = static_cast<int16_t>(w1);
    const uint16_t dmemi = static_cast<uint16_t>((w2 >> 16) + DMEM_BASE);
    const uint16_t dmemo = static_cast<uint16_t>((w2 & 0xFFFF) + DMEM_BASE);
    alist_mix(hle, dmemo, dmemi, static_cast<uint16_t>(align(a->count, 32)), gain);
}

static void SEGMENT(hle_t *hle, uint32_t, uint32_t w2)
{
    set_address(hle, w2);
}

static void POLEF(hle_t *hle, uint32_t w1, uint32_t w2)
{
    alist_audio_t *a = &hle->alist_audio;
    if (a->count == 0)
    {
        return;
    }
    const uint32_t flags = flags_of(w1);
    // Reads the same table as ADPCM, so a LOADADPCM meant for one replaces the coefficients of the
    // other.
    alist_polef(hle, flags & 0x1, a->out, a->in, static_cast<uint16_t>(align(a->count, 16)),
                static_cast<uint16_t>(w1), a->table, get_address(hle, w2));
}

static void run_abi1(hle_t *hle, acmd_callback_t envmixer)
{
    // The position in the array is the command number. The array is built on each call because
    // slot 3 depends on the envmixer argument.
    const acmd_callback_t abi[0x10] = {
        SPNOOP,  ADPCM,  CLEARBUFF, envmixer,  LOADBUFF, RESAMPLE,   SAVEBUFF, SEGMENT,
        SETBUFF, SETVOL, DMEMMOVE,  LOADADPCM, MIXER,    INTERLEAVE, POLEF,    SETLOOP,
    };
    // Segments start at zero for each list, so none carry over from the list before. Buffers,
    // volumes, table and loop are not reset here.
    for (uint32_t &s : hle->alist_audio.segments)
    {
        s = 0;
    }
    alist_process(hle, abi, 0x10);
    rsp_break(hle, SP_STATUS_TASKDONE);
}

void alist_process_audio(hle_t *hle)
{
    run_abi1(hle, ENVMIXER);
}

void alist_process_audio_ge(hle_t *hle)
{
    run_abi1(hle, ENVMIXER_GE);
}

void alist_process_audio_bc(hle_t *hle)
{
    run_abi1(hle, ENVMIXER_GE);
}
