// The nead audio family.
#include "alist.h"
#include "hle.h"
#include "hle_external.h"
#include "memory.h"
#include "ucodes.h"

static inline uint32_t flags_of(uint32_t w1)
{
    return (w1 >> 16) & 0xFF;
}

static void UNKNOWN(hle_t *hle, uint32_t w1, uint32_t w2)
{
    HleWarnMessage(hle->user_defined, "Unknown audio command %d: %08x %08x",
                   static_cast<int>(w1 >> 24), w1, w2);
}

static void SPNOOP(hle_t *, uint32_t, uint32_t) {}

static void LOADADPCM(hle_t *hle, uint32_t w1, uint32_t w2)
{
    alist_load_table(hle, hle->alist_nead.table, w2 & 0xFFFFFF, (w1 & 0xFFFF) / 2);
}

static void SETLOOP(hle_t *hle, uint32_t, uint32_t w2)
{
    hle->alist_nead.loop = w2 & 0xFFFFFF;
}

// Offsets are stored as given, with no base added. ADPCM, both resamplers, INTERLEAVE_MK and POLEF
// read these fields, so they depend on the latest SETBUFF; most other commands carry their own
// offsets.
static void SETBUFF(hle_t *hle, uint32_t w1, uint32_t w2)
{
    hle->alist_nead.in = static_cast<uint16_t>(w1);
    hle->alist_nead.out = static_cast<uint16_t>(w2 >> 16);
    hle->alist_nead.count = static_cast<uint16_t>(w2);
}

// Bit 2 is passed on as a third mode flag, alongside the init and loop bits. The table and loop
// address must already have been set by LOADADPCM and SETLOOP.
static void ADPCM(hle_t *hle, uint32_t w1, uint32_t w2)
{
    const uint32_t flags = flags_of(w1);
    alist_nead_t *n = &hle->alist_nead;
    alist_adpcm(hle, flags & 0x1, flags & 0x2, flags & 0x4, n->out, n->in,
                static_cast<uint16_t>(align(n->count, 32)), n->table, n->loop, w2);
}

// The length is used as given, without alignment, and zero returns early.
static void CLEARBUFF(hle_t *hle, uint32_t w1, uint32_t w2)
{
    const uint16_t count = w2 & 0xFFF;
    if (count == 0)
    {
        return;
    }
    alist_clear(hle, static_cast<uint16_t>(w1), count);
}

// The low 12 bits of w1 are the offset and the next 12 the length, so the command needs nothing
// from SETBUFF.
static void LOADBUFF(hle_t *hle, uint32_t w1, uint32_t w2)
{
    alist_load(hle, w1 & 0xFFF, w2 & 0xFFFFFF, static_cast<uint16_t>((w1 >> 12) & 0xFFF));
}

static void SAVEBUFF(hle_t *hle, uint32_t w1, uint32_t w2)
{
    alist_save(hle, w1 & 0xFFF, w2 & 0xFFFFFF, static_cast<uint16_t>((w1 >> 12) & 0xFFF));
}

static void MIXER(hle_t *hle, uint32_t w1, uint32_t w2)
{
    // The length is bits 16 to 23 of w1 times 16, done in one shift and mask: 0x0C147FFF gives
    // 0x140 and a gain of 0x7FFF. ADDMIXER and INTERLEAVE pack their lengths the same way.
    alist_mix(hle, static_cast<uint16_t>(w2), static_cast<uint16_t>(w2 >> 16), (w1 >> 12) & 0xFF0,
              static_cast<int16_t>(w1));
}

static void RESAMPLE(hle_t *hle, uint32_t w1, uint32_t w2)
{
    const uint32_t flags = flags_of(w1);
    alist_nead_t *n = &hle->alist_nead;
    alist_resample(hle, flags & 0x1, false, n->out, n->in,
                   static_cast<uint16_t>(align(n->count, 16)), (w1 & 0xFFFF) << 1, w2);
}

// Unlike RESAMPLE, the low half of w2 is passed as a plain 16-bit value, not as an address, and
// the count is not aligned.
static void RESAMPLE_ZOH(hle_t *hle, uint32_t w1, uint32_t w2)
{
    alist_nead_t *n = &hle->alist_nead;
    alist_resample_zoh(hle, n->out, n->in, n->count, (w1 & 0xFFFF) << 1, w2 & 0xFFFF);
}

static void DMEMMOVE(hle_t *hle, uint32_t w1, uint32_t w2)
{
    const uint16_t count = static_cast<uint16_t>(w2);
    if (count == 0)
    {
        return;
    }
    alist_move(hle, static_cast<uint16_t>(w2 >> 16), static_cast<uint16_t>(w1),
               static_cast<uint16_t>(align(count, 4)));
}

// Used with ENVSETUP2, which sets the other two start values; both have to run before the mix. The
// byte in w1 becomes the high half of the value, so 0x40 is stored as 0x4000.
static void ENVSETUP1_MK(hle_t *hle, uint32_t w1, uint32_t w2)
{
    alist_nead_t *n = &hle->alist_nead;
    n->env_values[2] = static_cast<uint16_t>(flags_of(w1) << 8);
    n->env_steps[0] = static_cast<uint16_t>(w2 >> 16);
    n->env_steps[1] = static_cast<uint16_t>(w2);
    // This form has no third step in its command, so the field is cleared rather than left with
    // the step of an earlier setup.
    n->env_steps[2] = 0;
}

static void ENVSETUP1(hle_t *hle, uint32_t w1, uint32_t w2)
{
    alist_nead_t *n = &hle->alist_nead;
    n->env_values[2] = static_cast<uint16_t>(flags_of(w1) << 8);
    n->env_steps[0] = static_cast<uint16_t>(w2 >> 16);
    n->env_steps[1] = static_cast<uint16_t>(w2);
    // The low half of w1 carries the third step, the one ENVSETUP1_MK fixes at zero.
    n->env_steps[2] = static_cast<uint16_t>(w1);
}

static void ENVSETUP2(hle_t *hle, uint32_t, uint32_t w2)
{
    hle->alist_nead.env_values[0] = static_cast<uint16_t>(w2 >> 16);
    hle->alist_nead.env_values[1] = static_cast<uint16_t>(w2);
}

// Unpacks five 8-bit fields, each scaled by 16 so that it can reach 0xFF0: four from w2, highest
// byte first, and one from bits 16 to 23 of w1. A w2 of 0x4C6E90B2 gives 0x4C0, 0x6E0, 0x900 and
// 0xB20. Bits 8 to 15 of w1 pass through unscaled.
static void envmixer(hle_t *hle, uint32_t w1, uint32_t w2, bool swap, const int16_t *xors)
{
    alist_nead_t *n = &hle->alist_nead;
    alist_envmix_nead(hle, swap, (w2 >> 20) & 0xFF0, (w2 >> 12) & 0xFF0, (w2 >> 4) & 0xFF0,
                      (w2 << 4) & 0xFF0, (w1 >> 12) & 0xFF0, (w1 >> 8) & 0xFF, n->env_values,
                      n->env_steps, xors);
}

static void ENVMIXER_MK(hle_t *hle, uint32_t w1, uint32_t w2)
{
    // Each entry is 0 or -1, a 16-bit mask of all zeros or all ones. The bits run opposite to the
    // indexes: bit 1 controls entry 0 and bit 0 entry 1. The last two entries stay zero in this
    // form.
    const int16_t xors[4] = {static_cast<int16_t>((w1 & 0x2) ? -1 : 0),
                             static_cast<int16_t>((w1 & 0x1) ? -1 : 0), 0, 0};
    envmixer(hle, w1, w2, false, xors);
}

static void ENVMIXER(hle_t *hle, uint32_t w1, uint32_t w2)
{
    // Bits 3 and 2 control the last pair in the same reversed order, and bit 4 requests the swap.
    // A low byte of 0x12 gives swap with masks -1, 0, 0, 0.
    const int16_t xors[4] = {
        static_cast<int16_t>((w1 & 0x2) ? -1 : 0),
        static_cast<int16_t>((w1 & 0x1) ? -1 : 0),
        static_cast<int16_t>((w1 & 0x8) ? -1 : 0),
        static_cast<int16_t>((w1 & 0x4) ? -1 : 0),
    };
    envmixer(hle, w1, w2, (w1 & 0x10) != 0, xors);
}

static void DUPLICATE(hle_t *hle, uint32_t w1, uint32_t w2)
{
    // The repeat count is the flags byte, so it ranges from 0 to 255.
    alist_repeat64(hle, static_cast<uint16_t>(w2 >> 16), static_cast<uint16_t>(w1),
                   static_cast<uint8_t>(flags_of(w1)));
}

static void INTERL(hle_t *hle, uint32_t w1, uint32_t w2)
{
    alist_copy_every_other_sample(hle, static_cast<uint16_t>(w2), static_cast<uint16_t>(w2 >> 16),
                                  static_cast<uint16_t>(w1));
}

// Takes the output and length from SETBUFF and only the two inputs from w2, whereas INTERLEAVE
// carries all four values in its own words.
static void INTERLEAVE_MK(hle_t *hle, uint32_t, uint32_t w2)
{
    alist_nead_t *n = &hle->alist_nead;
    if (n->count == 0)
    {
        return;
    }
    alist_interleave(hle, n->out, static_cast<uint16_t>(w2 >> 16), static_cast<uint16_t>(w2),
                     n->count);
}

static void INTERLEAVE(hle_t *hle, uint32_t w1, uint32_t w2)
{
    alist_interleave(hle, static_cast<uint16_t>(w1), static_cast<uint16_t>(w2 >> 16),
                     static_cast<uint16_t>(w2), (w1 >> 12) & 0xFF0);
}

static void ADDMIXER(hle_t *hle, uint32_t w1, uint32_t w2)
{
    alist_add(hle, static_cast<uint16_t>(w2), static_cast<uint16_t>(w2 >> 16), (w1 >> 12) & 0xFF0);
}

static void HILOGAIN(hle_t *hle, uint32_t w1, uint32_t w2)
{
    // The flags byte is reinterpreted as signed here, so 0xF0 becomes -16.
    alist_multQ44(hle, static_cast<uint16_t>(w2 >> 16), w1 & 0xFFF,
                  static_cast<int8_t>(flags_of(w1)));
}

// One filter pass takes two commands. Flags of 2 or more only record the count and the first table
// address; flags of 0 or 1 set the second address and run the filter. The recording command must
// come first, or the run uses values left by an earlier pass.
static void FILTER(hle_t *hle, uint32_t w1, uint32_t w2)
{
    const uint32_t flags = flags_of(w1);
    const uint32_t address = w2 & 0xFFFFFF;
    alist_nead_t *n = &hle->alist_nead;
    if (flags < 2)
    {
        // The second table address lies 0x10 bytes past the address passed to the filter: 0x1000
        // gives 0x1010.
        n->filter_lut_address[1] = address + 0x10;
        alist_filter(hle, static_cast<uint16_t>(w1), n->filter_count, address,
                     n->filter_lut_address);
    }
    else
    {
        n->filter_count = static_cast<uint16_t>(w1);
        n->filter_lut_address[0] = address;
    }
}

// Accepts the command and does nothing, since this family's handlers take addresses straight from
// the command words.
static void SEGMENT(hle_t *, uint32_t, uint32_t) {}

static void NEAD_16(hle_t *hle, uint32_t w1, uint32_t w2)
{
    alist_copy_blocks(hle, static_cast<uint16_t>(w2 >> 16), static_cast<uint16_t>(w1),
                      static_cast<uint16_t>(w2), static_cast<uint8_t>(flags_of(w1)));
}

static void POLEF(hle_t *hle, uint32_t w1, uint32_t w2)
{
    alist_nead_t *n = &hle->alist_nead;
    if (n->count == 0)
    {
        return;
    }
    alist_polef(hle, flags_of(w1) & 0x1, n->out, n->in, n->count, static_cast<uint16_t>(w1),
                n->table, w2);
}

// The size must match the length of the table passed in, which is 0x20 or 0x18 entries here.
static void run(hle_t *hle, const acmd_callback_t *abi, unsigned int size)
{
    alist_process(hle, abi, size);
    rsp_break(hle, SP_STATUS_TASKDONE);
}

void alist_process_nead_mk(hle_t *hle)
{
    // The position is the command number, eight to a row, so the third row starts at 0x10. SPNOOP
    // slots are skipped silently, while UNKNOWN slots log a warning.
    static const acmd_callback_t abi[0x20] = {
        SPNOOP,  ADPCM,  CLEARBUFF,    SPNOOP,      SPNOOP,   RESAMPLE,      SPNOOP,    SEGMENT,
        SETBUFF, SPNOOP, DMEMMOVE,     LOADADPCM,   MIXER,    INTERLEAVE_MK, POLEF,     SETLOOP,
        NEAD_16, INTERL, ENVSETUP1_MK, ENVMIXER_MK, LOADBUFF, SAVEBUFF,      ENVSETUP2, SPNOOP,
        SPNOOP,  SPNOOP, SPNOOP,       SPNOOP,      SPNOOP,   SPNOOP,        SPNOOP,    SPNOOP,
    };
    run(hle, abi, 0x20);
}

static const acmd_callback_t ABI_SF[0x20] = {
    SPNOOP,   ADPCM,   CLEARBUFF, SPNOOP,    ADDMIXER, RESAMPLE,      RESAMPLE_ZOH, SPNOOP,
    SETBUFF,  SPNOOP,  DMEMMOVE,  LOADADPCM, MIXER,    INTERLEAVE_MK, POLEF,        SETLOOP,
    NEAD_16,  INTERL,  ENVSETUP1, ENVMIXER,  LOADBUFF, SAVEBUFF,      ENVSETUP2,    SPNOOP,
    HILOGAIN, UNKNOWN, DUPLICATE, SPNOOP,    SPNOOP,   SPNOOP,        SPNOOP,       SPNOOP,
};

void alist_process_nead_sf(hle_t *hle)
{
    run(hle, ABI_SF, 0x20);
}

void alist_process_nead_sfj(hle_t *hle)
{
    // Matches ABI_SF except in slot 0x17, which warns here instead of being skipped.
    static const acmd_callback_t abi[0x20] = {
        SPNOOP,   ADPCM,   CLEARBUFF, SPNOOP,    ADDMIXER, RESAMPLE,      RESAMPLE_ZOH, SPNOOP,
        SETBUFF,  SPNOOP,  DMEMMOVE,  LOADADPCM, MIXER,    INTERLEAVE_MK, POLEF,        SETLOOP,
        NEAD_16,  INTERL,  ENVSETUP1, ENVMIXER,  LOADBUFF, SAVEBUFF,      ENVSETUP2,    UNKNOWN,
        HILOGAIN, UNKNOWN, DUPLICATE, SPNOOP,    SPNOOP,   SPNOOP,        SPNOOP,       SPNOOP,
    };
    run(hle, abi, 0x20);
}

// Shared with alist_process_nead_efz, so an edit changes both.
static const acmd_callback_t ABI_FZ[0x20] = {
    UNKNOWN, ADPCM,   CLEARBUFF, SPNOOP,    ADDMIXER, RESAMPLE,   SPNOOP,    SPNOOP,
    SETBUFF, SPNOOP,  DMEMMOVE,  LOADADPCM, MIXER,    INTERLEAVE, SPNOOP,    SETLOOP,
    NEAD_16, INTERL,  ENVSETUP1, ENVMIXER,  LOADBUFF, SAVEBUFF,   ENVSETUP2, UNKNOWN,
    SPNOOP,  UNKNOWN, DUPLICATE, SPNOOP,    SPNOOP,   SPNOOP,     SPNOOP,    SPNOOP,
};

void alist_process_nead_fz(hle_t *hle)
{
    run(hle, ABI_FZ, 0x20);
}

void alist_process_nead_wrjb(hle_t *hle)
{
    // FILTER sits in slot 0x1B here; the 0x18-entry tables have it in slot 7.
    static const acmd_callback_t abi[0x20] = {
        SPNOOP,   ADPCM,   CLEARBUFF, UNKNOWN,   ADDMIXER, RESAMPLE,   RESAMPLE_ZOH, SPNOOP,
        SETBUFF,  SPNOOP,  DMEMMOVE,  LOADADPCM, MIXER,    INTERLEAVE, SPNOOP,       SETLOOP,
        NEAD_16,  INTERL,  ENVSETUP1, ENVMIXER,  LOADBUFF, SAVEBUFF,   ENVSETUP2,    UNKNOWN,
        HILOGAIN, UNKNOWN, DUPLICATE, FILTER,    SPNOOP,   SPNOOP,     SPNOOP,       SPNOOP,
    };
    run(hle, abi, 0x20);
}

// Shared by three entry points. Being shorter, it places FILTER, DUPLICATE and HILOGAIN in slots
// 7, 9 and 14, so command numbers do not carry over from the 0x20-entry tables.
static const acmd_callback_t ABI_YS[0x18] = {
    UNKNOWN, ADPCM,     CLEARBUFF, UNKNOWN,   ADDMIXER, RESAMPLE,   RESAMPLE_ZOH, FILTER,
    SETBUFF, DUPLICATE, DMEMMOVE,  LOADADPCM, MIXER,    INTERLEAVE, HILOGAIN,     SETLOOP,
    NEAD_16, INTERL,    ENVSETUP1, ENVMIXER,  LOADBUFF, SAVEBUFF,   ENVSETUP2,    UNKNOWN,
};

void alist_process_nead_ys(hle_t *hle)
{
    run(hle, ABI_YS, 0x18);
}

void alist_process_nead_1080(hle_t *hle)
{
    run(hle, ABI_YS, 0x18);
}

void alist_process_nead_oot(hle_t *hle)
{
    run(hle, ABI_YS, 0x18);
}

void alist_process_nead_mm(hle_t *hle)
{
    // Differs from ABI_YS only in slot 3, which is skipped rather than reported.
    static const acmd_callback_t abi[0x18] = {
        UNKNOWN, ADPCM,     CLEARBUFF, SPNOOP,    ADDMIXER, RESAMPLE,   RESAMPLE_ZOH, FILTER,
        SETBUFF, DUPLICATE, DMEMMOVE,  LOADADPCM, MIXER,    INTERLEAVE, HILOGAIN,     SETLOOP,
        NEAD_16, INTERL,    ENVSETUP1, ENVMIXER,  LOADBUFF, SAVEBUFF,   ENVSETUP2,    UNKNOWN,
    };
    run(hle, abi, 0x18);
}

void alist_process_nead_mmb(hle_t *hle)
{
    // Differs from the table in alist_process_nead_mm only in slot 0, which is skipped silently.
    static const acmd_callback_t abi[0x18] = {
        SPNOOP,  ADPCM,     CLEARBUFF, SPNOOP,    ADDMIXER, RESAMPLE,   RESAMPLE_ZOH, FILTER,
        SETBUFF, DUPLICATE, DMEMMOVE,  LOADADPCM, MIXER,    INTERLEAVE, HILOGAIN,     SETLOOP,
        NEAD_16, INTERL,    ENVSETUP1, ENVMIXER,  LOADBUFF, SAVEBUFF,   ENVSETUP2,    UNKNOWN,
    };
    run(hle, abi, 0x18);
}

void alist_process_nead_ac(hle_t *hle)
{
    // Holds the same entries as the table in alist_process_nead_mm, as a separate copy, so an edit
    // to one does not reach the other.
    static const acmd_callback_t abi[0x18] = {
        UNKNOWN, ADPCM,     CLEARBUFF, SPNOOP,    ADDMIXER, RESAMPLE,   RESAMPLE_ZOH, FILTER,
        SETBUFF, DUPLICATE, DMEMMOVE,  LOADADPCM, MIXER,    INTERLEAVE, HILOGAIN,     SETLOOP,
        NEAD_16, INTERL,    ENVSETUP1, ENVMIXER,  LOADBUFF, SAVEBUFF,   ENVSETUP2,    UNKNOWN,
    };
    run(hle, abi, 0x18);
}

void alist_process_nead_mats(hle_t *hle)
{
    // The list is never interpreted here: a nonzero result just marks the task done, and zero
    // returns without touching the status.
    if (HleForwardTask(hle->user_defined) != 0)
    {
        rsp_break(hle, SP_STATUS_TASKDONE);
    }
}

void alist_process_nead_efz(hle_t *hle)
{
    // A nonzero result from the forward call means the list is run here with ABI_FZ; on zero the
    // function returns without processing it or signalling a break.
    if (HleForwardTask(hle->user_defined) != 0)
    {
        run(hle, ABI_FZ, 0x20);
    }
}
