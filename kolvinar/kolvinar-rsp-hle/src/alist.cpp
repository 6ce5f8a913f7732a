/*
 * Reads an audio command list from RDRAM, hands each known command to a handler in the caller's
 * table, and supplies the sample operations that such handlers can run on the working buffer. Load
 * and save carry blocks between RDRAM and that buffer; the mixers, decoder, resamplers and filters
 * then work on samples inside it. Operations that continue over several calls, such as the
 * envelope mixers, ADPCM and most filters, keep their state in RDRAM: they read it at the start
 * and write it back at the end. Calls that share a state address must therefore run in playback
 * order. Most sample sums saturate to 16 bits.
 */
#include "alist.h"

#include <cstring>

#include "audio.h"
#include "hle.h"
#include "hle_external.h"
#include "memory.h"

// --- List walker -----------------------------------------------------------------------------

void alist_process(hle_t *hle, const acmd_callback_t abi[], unsigned int abi_size)
{
    // Keeps the low 24 bits, so the walk starts from a physical offset whatever the top byte of
    // the pointer holds.
    uint32_t ptr = dmem_r32(hle, TASK_DATA_PTR) & 0xFFFFFF;
    uint32_t size = dmem_r32(hle, TASK_DATA_SIZE);
    // The size comes from the task itself, so the cap bounds the walk: 0x10000 bytes is at most
    // 8192 commands.
    if (size > ALIST_MAX_BYTES)
    {
        size = ALIST_MAX_BYTES;
    }
    // Only whole commands: a trailing half command is not read.
    const uint32_t commands = size / 8;
    for (uint32_t i = 0; i < commands; ++i)
    {
        const uint32_t w1 = dram_r32(hle, ptr);
        const uint32_t w2 = dram_r32(hle, ptr + 4);
        ptr += 8;
        // The command number is the top byte without its highest bit, so 0x8A and 0x0A both select
        // entry 10.
        const unsigned int acmd = (w1 >> 24) & 0x7F;
        if (acmd < abi_size)
        {
            abi[acmd](hle, w1, w2);
        }
        else
        {
            // An unknown command is reported and skipped; the walk goes on with the next 8 bytes.
            HleWarnMessage(hle->user_defined, "Invalid ABI command %u", acmd);
        }
    }
}

// Turns a segmented address into an RDRAM address: bits 24 to 29 pick the segment, the low 24 bits
// are added to its base. With segments[2] = 0x200000, 0x02001000 gives 0x201000. The sum is not
// masked here; several operations below mask their address themselves.
uint32_t alist_get_address(hle_t *hle, uint32_t so, const uint32_t *segments, size_t n)
{
    const uint8_t segment = (so >> 24) & 0x3F;
    const uint32_t offset = so & 0xFFFFFF;
    if (segment >= n)
    {
        // Without a valid base the offset is used as if the base were 0, so the caller still gets
        // an address.
        HleWarnMessage(hle->user_defined, "Invalid segment %u", segment);
        return offset;
    }
    return segments[segment] + offset;
}

// Stores the low 24 bits as the base of the segment named in the top byte. The offset is taken as
// it is and not resolved through another segment; a segment outside the table leaves the table
// unchanged.
void alist_set_address(hle_t *hle, uint32_t so, uint32_t *segments, size_t n)
{
    const uint8_t segment = (so >> 24) & 0x3F;
    const uint32_t offset = so & 0xFFFFFF;
    if (segment >= n)
    {
        HleWarnMessage(hle->user_defined, "Invalid segment %u", segment);
        return;
    }
    segments[segment] = offset;
}

// --- Buffer operations -----------------------------------------------------------------------

void alist_clear(hle_t *hle, uint16_t dmem, uint16_t count)
{
    // The counter is wider than count, so the loop also ends for a count of 0xFFFF, while the cast
    // wraps the address at 16 bits.
    for (uint32_t k = 0; k < count; ++k)
    {
        alist_w8(hle, static_cast<uint16_t>(dmem + k), 0);
    }
}

// Alignment moves the start down, to 4 bytes in the working buffer and 8 in RDRAM, and the length
// up to a multiple of 8: a count of 20 copies 24 bytes. The length does not make up for the moved
// start, so address 0x1004 with count 8 reads 0x1000 to 0x1007.
void alist_load(hle_t *hle, uint16_t dmem, uint32_t address, uint16_t count)
{
    const uint32_t dst = dmem & 0xFFFC;
    const uint32_t src = address & ~7u;
    const uint32_t n = (count + 7u) & 0xFFF8u;
    for (uint32_t k = 0; k < n; k += 4)
    {
        alist_w32(hle, dst + k, dram_r32(hle, src + k));
    }
}

// Mirrors alist_load with the same rounding, so up to 7 bytes past count are also written to
// RDRAM.
void alist_save(hle_t *hle, uint16_t dmem, uint32_t address, uint16_t count)
{
    const uint32_t src = dmem & 0xFFFC;
    const uint32_t dst = address & ~7u;
    const uint32_t n = (count + 7u) & 0xFFF8u;
    for (uint32_t k = 0; k < n; k += 4)
    {
        dram_w32(hle, dst + k, alist_r32(hle, src + k));
    }
}

// Copies bytes in rising order without a temporary. If the destination starts inside the source
// range, bytes already written are read again and the pattern repeats.
void alist_move(hle_t *hle, uint16_t dmemo, uint16_t dmemi, uint16_t count)
{
    for (uint32_t k = 0; k < count; ++k)
    {
        alist_w8(hle, static_cast<uint16_t>(dmemo + k),
                 alist_r8(hle, static_cast<uint16_t>(dmemi + k)));
    }
}

// Here count is the number of samples written, not bytes. A count of 3 takes source samples 0, 2
// and 4 and packs them into places 0, 1 and 2, so the source spans about twice the output.
void alist_copy_every_other_sample(hle_t *hle, uint16_t dmemo, uint16_t dmemi, uint16_t count)
{
    for (uint32_t k = 0; k < count; ++k)
    {
        alist_w16(hle, static_cast<uint16_t>(dmemo + 2 * k),
                  alist_s16(hle, static_cast<uint16_t>(dmemi + 4 * k)));
    }
}

void alist_repeat64(hle_t *hle, uint16_t dmemo, uint16_t dmemi, uint8_t count)
{
    // The 128 source bytes (64 samples) are taken as a snapshot first, so the repeats stay
    // identical even where the destination overlaps the source. A count of 0 writes nothing.
    uint32_t buffer[32];
    for (uint32_t k = 0; k < 32; ++k)
    {
        buffer[k] = alist_r32(hle, static_cast<uint16_t>(dmemi + 4 * k));
    }
    while (count != 0)
    {
        for (uint32_t k = 0; k < 32; ++k)
        {
            alist_w32(hle, static_cast<uint16_t>(dmemo + 4 * k), buffer[k]);
        }
        dmemo = static_cast<uint16_t>(dmemo + 128);
        --count;
    }
}

void alist_copy_blocks(hle_t *hle, uint16_t dmemo, uint16_t dmemi, uint16_t block_size,
                       uint8_t count)
{
    // Both loops test at the end, so a count of 0 still copies one block and a block_size of 0
    // still copies 32 bytes.
    int block_left = count;
    do
    {
        int bytes_left = block_size;
        do
        {
            for (uint32_t k = 0; k < 32; k += 4)
            {
                alist_w32(hle, static_cast<uint16_t>(dmemo + k),
                          alist_r32(hle, static_cast<uint16_t>(dmemi + k)));
            }
            // Both positions run on across blocks without returning to a block start. Since a
            // block is copied in units of 32 bytes, block_size 40 with count 2 moves 4 units, 128
            // bytes in one run.
            dmemi = static_cast<uint16_t>(dmemi + 32);
            dmemo = static_cast<uint16_t>(dmemo + 32);
            bytes_left -= 32;
        } while (bytes_left > 0);
        --block_left;
    } while (block_left > 0);
}

void alist_interleave(hle_t *hle, uint16_t dmemo, uint16_t left, uint16_t right, uint16_t count)
{
    // count is the byte length of each input channel, taken 4 bytes at a time: 16 gives 4 groups,
    // 8 samples per channel and 32 bytes of output.
    const uint32_t groups = count >> 2;
    for (uint32_t g = 0; g < groups; ++g)
    {
        // All four samples are read before the group is written, but the output grows twice as
        // fast as each input is read, so it must not cover input that later groups still need.
        const int16_t l1 = alist_s16(hle, static_cast<uint16_t>(left + 4 * g));
        const int16_t l2 = alist_s16(hle, static_cast<uint16_t>(left + 4 * g + 2));
        const int16_t r1 = alist_s16(hle, static_cast<uint16_t>(right + 4 * g));
        const int16_t r2 = alist_s16(hle, static_cast<uint16_t>(right + 4 * g + 2));
        const uint16_t o = static_cast<uint16_t>(dmemo + 8 * g);
        alist_w16(hle, o, l1);
        alist_w16(hle, static_cast<uint16_t>(o + 2), r1);
        alist_w16(hle, static_cast<uint16_t>(o + 4), l2);
        alist_w16(hle, static_cast<uint16_t>(o + 6), r2);
    }
}

// --- Envelope mixers -------------------------------------------------------------------------

struct ramp_t
{
    // Current volume in 16.16 fixed point, held in 64 bits so that adding a step cannot overflow
    // at the ends of the 32-bit range.
    int64_t value;
    // Change per sample in the same scale; its sign tells ramp_step from which side the target is
    // approached.
    int64_t step;
    // Volume at which the ramp stops, in the same scale.
    int64_t target;
};

// Advances the ramp before returning the integer part, so the first sample already includes one
// step. Value 0x10000 with step 0x8000 and target 0x20000 returns 1, then 2, and then stays at 2.
// A step of 0 takes the falling test: a value at or below the target becomes the target, a value
// above it holds.
static int16_t ramp_step(ramp_t *ramp)
{
    ramp->value += ramp->step;
    const bool target_reached =
        (ramp->step <= 0) ? (ramp->value <= ramp->target) : (ramp->value >= ramp->target);
    if (target_reached)
    {
        // Landing exactly on the target removes any overshoot, and the zero step marks the ramp as
        // finished for alist_envmix_exp.
        ramp->value = ramp->target;
        ramp->step = 0;
    }
    return static_cast<int16_t>(ramp->value >> 16);
}

// Adds src to the sample at address, scaled by a gain in which 32768 would be 1.0: src 16384 with
// gain 16384 adds 8192. The sum saturates instead of wrapping.
static void sample_mix(hle_t *hle, uint16_t address, int16_t src, int16_t gain)
{
    const int32_t dst = alist_s16(hle, address);
    alist_w16(hle, address, clamp_s16(dst + ((static_cast<int32_t>(src) * gain) >> 15)));
}

static int16_t envelope_gain(int16_t vol, int16_t level)
{
    // Adding 0x4000 rounds to nearest. The clamp matters for one product, -32768 times -32768,
    // which gives 32768 and is held at 32767.
    return clamp_s16((static_cast<int32_t>(vol) * level + 0x4000) >> 15);
}

// The signed type lets a negative stored value keep its sign when it is widened into a 64-bit ramp
// field.
static int32_t dram_s32(hle_t *hle, uint32_t address)
{
    return static_cast<int32_t>(dram_r32(hle, address));
}

// Stores a 16-bit value in the low half of a 32-bit state slot and leaves the high half as it was.
// The matching reads use the slot address plus 2.
static void write_low_half(hle_t *hle, uint32_t address, int16_t value)
{
    dram_w16(hle, address + 2, static_cast<uint16_t>(value));
}

static void envmix_mix_sample(hle_t *hle, uint16_t dl, uint16_t dr, uint16_t wl, uint16_t wr,
                              bool wet_active, int16_t s, int16_t l_vol, int16_t r_vol, int16_t dry,
                              int16_t wet)
{
    // The mixes run one after another, each rereading its target, so two outputs at the same
    // address add up instead of replacing each other.
    sample_mix(hle, dl, s, envelope_gain(l_vol, dry));
    sample_mix(hle, dr, s, envelope_gain(r_vol, dry));
    if (wet_active)
    {
        sample_mix(hle, wl, s, envelope_gain(l_vol, wet));
        sample_mix(hle, wr, s, envelope_gain(r_vol, wet));
    }
}

// Mixes with volumes that follow a geometric curve, approximated by straight pieces of 8 samples.
// With vol 0x1000 and rate 0x18000 (1.5), the value starts at 0x10000000 and the sequence at
// 0x18000000; the first group raises the sequence to 0x24000000 and steps by an eighth of the gap,
// 0x02800000 per sample.
void alist_envmix_exp(hle_t *hle, bool init, bool aux, uint16_t dmem_dl, uint16_t dmem_dr,
                      uint16_t dmem_wl, uint16_t dmem_wr, uint16_t dmemi, uint16_t count,
                      int16_t dry, int16_t wet, const int16_t *vol, const int16_t *target,
                      const int32_t *rate, uint32_t address)
{
    address &= 0xFFFFFF;
    ramp_t ramps[2];
    int32_t exp_seq[2];
    int32_t exp_rates[2];

    if (init)
    {
        for (int k = 0; k < 2; ++k)
        {
            ramps[k].value = static_cast<int64_t>(vol[k]) * 65536;
            ramps[k].target = static_cast<int64_t>(target[k]) * 65536;
            exp_rates[k] = rate[k];
            // The product is formed unsigned so that a large rate wraps instead of causing signed
            // overflow.
            exp_seq[k] = static_cast<int32_t>(static_cast<uint32_t>(vol[k]) *
                                              static_cast<uint32_t>(rate[k]));
        }
    }
    else
    {
        // When continuing, the stored wet and dry levels replace the arguments, and vol, target
        // and rate are not read. These offsets must match the writes at the end of the function.
        wet = dram_s16(hle, address + 2);
        dry = dram_s16(hle, address + 6);
        ramps[0].target = dram_s32(hle, address + 8);
        ramps[1].target = dram_s32(hle, address + 12);
        exp_rates[0] = dram_s32(hle, address + 16);
        exp_rates[1] = dram_s32(hle, address + 20);
        exp_seq[0] = dram_s32(hle, address + 24);
        exp_seq[1] = dram_s32(hle, address + 28);
        ramps[0].value = dram_s32(hle, address + 32);
        ramps[1].value = dram_s32(hle, address + 36);
    }
    // This full distance is not used as a per-sample step: if it is nonzero, the first group
    // replaces it below. Zero means that the ramp already stands on its target. That is why the
    // step needs no slot in the saved state.
    ramps[0].step = ramps[0].target - ramps[0].value;
    ramps[1].step = ramps[1].target - ramps[1].value;

    // Works in whole groups of 8 samples: a count of 20 bytes gives 2 groups, 16 samples. With a
    // count of 0 nothing is mixed, yet the state is still written.
    const uint32_t groups = (count + 15u) / 16u;
    uint32_t n = 0;
    for (uint32_t g = 0; g < groups; ++g)
    {
        for (int k = 0; k < 2; ++k)
        {
            // Once ramp_step has zeroed the step, the sequence is frozen too and the volume stays
            // on its target.
            if (ramps[k].step != 0)
            {
                exp_seq[k] =
                    static_cast<int32_t>((static_cast<int64_t>(exp_seq[k]) * exp_rates[k]) >> 16);
                ramps[k].step = (static_cast<int64_t>(exp_seq[k]) - ramps[k].value) >> 3;
            }
        }
        for (int i = 0; i < 8; ++i, ++n)
        {
            const int16_t s = alist_s16(hle, static_cast<uint16_t>(dmemi + 2 * n));
            const int16_t l_vol = ramp_step(&ramps[0]);
            const int16_t r_vol = ramp_step(&ramps[1]);
            envmix_mix_sample(
                hle, static_cast<uint16_t>(dmem_dl + 2 * n), static_cast<uint16_t>(dmem_dr + 2 * n),
                static_cast<uint16_t>(dmem_wl + 2 * n), static_cast<uint16_t>(dmem_wr + 2 * n), aux,
                s, l_vol, r_vol, dry, wet);
        }
    }

    write_low_half(hle, address + 0, wet);
    write_low_half(hle, address + 4, dry);
    dram_w32(hle, address + 8, static_cast<uint32_t>(ramps[0].target));
    dram_w32(hle, address + 12, static_cast<uint32_t>(ramps[1].target));
    dram_w32(hle, address + 16, static_cast<uint32_t>(exp_rates[0]));
    dram_w32(hle, address + 20, static_cast<uint32_t>(exp_rates[1]));
    dram_w32(hle, address + 24, static_cast<uint32_t>(exp_seq[0]));
    dram_w32(hle, address + 28, static_cast<uint32_t>(exp_seq[1]));
    dram_w32(hle, address + 32, static_cast<uint32_t>(ramps[0].value));
    dram_w32(hle, address + 36, static_cast<uint32_t>(ramps[1].value));
}

// Common body of the two straight-line envelope mixers. wet_active gates the wet outputs;
// lin_state selects how the targets are stored, as 16-bit integer volumes or as full 16.16 words.
// Reading and writing must use the same choice for a given state block.
static void envmix_linear(hle_t *hle, bool init, bool wet_active, bool lin_state, uint16_t dmem_dl,
                          uint16_t dmem_dr, uint16_t dmem_wl, uint16_t dmem_wr, uint16_t dmemi,
                          uint16_t count, int16_t dry, int16_t wet, const int16_t *vol,
                          const int16_t *target, const int32_t *rate, uint32_t address)
{
    address &= 0xFFFFFF;
    ramp_t ramps[2];
    if (init)
    {
        for (int k = 0; k < 2; ++k)
        {
            ramps[k].value = static_cast<int64_t>(vol[k]) * 65536;
            ramps[k].target = static_cast<int64_t>(target[k]) * 65536;
            // The rate is the change over 8 samples, so 0x8000 becomes 0x1000 per sample. Division
            // rounds toward zero, which treats rising and falling rates alike.
            ramps[k].step = rate[k] / 8;
        }
    }
    else
    {
        wet = dram_s16(hle, address + 2);
        dry = dram_s16(hle, address + 6);
        if (lin_state)
        {
            // The halfword is the integer part only; scaling restores the 16.16 value without
            // loss, because init also builds targets from whole volumes.
            ramps[0].target = static_cast<int64_t>(dram_s16(hle, address + 10)) * 65536;
            ramps[1].target = static_cast<int64_t>(dram_s16(hle, address + 14)) * 65536;
        }
        else
        {
            ramps[0].target = dram_s32(hle, address + 8);
            ramps[1].target = dram_s32(hle, address + 12);
        }
        // Unlike the exponential mixer, the step is part of the state, so a finished ramp comes
        // back with step 0. Offsets 24 to 31 are neither read nor written here.
        ramps[0].step = dram_s32(hle, address + 16);
        ramps[1].step = dram_s32(hle, address + 20);
        ramps[0].value = dram_s32(hle, address + 32);
        ramps[1].value = dram_s32(hle, address + 36);
    }

    // Exactly count / 2 samples are mixed, with no rounding up to groups of 8.
    const uint32_t samples = count >> 1;
    for (uint32_t n = 0; n < samples; ++n)
    {
        const int16_t s = alist_s16(hle, static_cast<uint16_t>(dmemi + 2 * n));
        const int16_t l_vol = ramp_step(&ramps[0]);
        const int16_t r_vol = ramp_step(&ramps[1]);
        envmix_mix_sample(
            hle, static_cast<uint16_t>(dmem_dl + 2 * n), static_cast<uint16_t>(dmem_dr + 2 * n),
            static_cast<uint16_t>(dmem_wl + 2 * n), static_cast<uint16_t>(dmem_wr + 2 * n),
            wet_active, s, l_vol, r_vol, dry, wet);
    }

    write_low_half(hle, address + 0, wet);
    write_low_half(hle, address + 4, dry);
    if (lin_state)
    {
        write_low_half(hle, address + 8, static_cast<int16_t>(ramps[0].target >> 16));
        write_low_half(hle, address + 12, static_cast<int16_t>(ramps[1].target >> 16));
    }
    else
    {
        dram_w32(hle, address + 8, static_cast<uint32_t>(ramps[0].target));
        dram_w32(hle, address + 12, static_cast<uint32_t>(ramps[1].target));
    }
    dram_w32(hle, address + 16, static_cast<uint32_t>(ramps[0].step));
    dram_w32(hle, address + 20, static_cast<uint32_t>(ramps[1].step));
    // The value stays between its starting point and the target, since ramp_step stops there, so
    // 32 bits are enough to store it.
    dram_w32(hle, address + 32, static_cast<uint32_t>(ramps[0].value));
    dram_w32(hle, address + 36, static_cast<uint32_t>(ramps[1].value));
}

// Variant with 16.16 targets in the state and with the wet outputs under the control of aux.
void alist_envmix_ge(hle_t *hle, bool init, bool aux, uint16_t dmem_dl, uint16_t dmem_dr,
                     uint16_t dmem_wl, uint16_t dmem_wr, uint16_t dmemi, uint16_t count,
                     int16_t dry, int16_t wet, const int16_t *vol, const int16_t *target,
                     const int32_t *rate, uint32_t address)
{
    envmix_linear(hle, init, aux, false, dmem_dl, dmem_dr, dmem_wl, dmem_wr, dmemi, count, dry, wet,
                  vol, target, rate, address);
}

// Variant that mixes the wet outputs every time and keeps 16-bit targets, so its state block is
// not interchangeable with that of alist_envmix_ge.
void alist_envmix_lin(hle_t *hle, bool init, uint16_t dmem_dl, uint16_t dmem_dr, uint16_t dmem_wl,
                      uint16_t dmem_wr, uint16_t dmemi, uint16_t count, int16_t dry, int16_t wet,
                      const int16_t *vol, const int16_t *target, const int32_t *rate,
                      uint32_t address)
{
    envmix_linear(hle, init, true, true, dmem_dl, dmem_dr, dmem_wl, dmem_wr, dmemi, count, dry, wet,
                  vol, target, rate, address);
}

// Volumes here are unsigned fractions of 65536 that change once per block of 8 samples, not per
// sample. The wet signal is derived from the already scaled dry one, using the third value as its
// level.
void alist_envmix_nead(hle_t *hle, bool swap_wet_LR, uint16_t dmem_dl, uint16_t dmem_dr,
                       uint16_t dmem_wl, uint16_t dmem_wr, uint16_t dmemi, unsigned int count,
                       uint16_t *env_values, uint16_t *env_steps, const int16_t *xors)
{
    if (swap_wet_LR)
    {
        const uint16_t t = dmem_wl;
        dmem_wl = dmem_wr;
        dmem_wr = t;
    }
    // Counts come from an 8-bit field; round up to whole blocks of 8 samples.
    const unsigned int blocks = (count + 7u) >> 3;
    for (unsigned int b = 0; b < blocks; ++b)
    {
        for (unsigned int n = 0; n < 8; ++n)
        {
            const uint16_t off = static_cast<uint16_t>(16 * b + 2 * n);
            const int32_t s = alist_s16(hle, static_cast<uint16_t>(dmemi + off));
            // An xor value of -1 inverts the phase by flipping all bits, and 0 leaves the sample
            // alone. For s = 1000 and a volume of 0x8000 the result is 500, or -501 when inverted.
            // The largest product still fits in 32 signed bits.
            const int16_t l = static_cast<int16_t>(((s * env_values[0]) >> 16) ^ xors[0]);
            const int16_t r = static_cast<int16_t>(((s * env_values[1]) >> 16) ^ xors[1]);
            // Starts from l after its xor, so an inversion of the dry sample carries over to the
            // wet one unless xors[2] flips it back.
            const int16_t l2 =
                static_cast<int16_t>(((static_cast<int32_t>(l) * env_values[2]) >> 16) ^ xors[2]);
            const int16_t r2 =
                static_cast<int16_t>(((static_cast<int32_t>(r) * env_values[2]) >> 16) ^ xors[3]);

            const uint16_t dl = static_cast<uint16_t>(dmem_dl + off);
            const uint16_t dr = static_cast<uint16_t>(dmem_dr + off);
            const uint16_t wl = static_cast<uint16_t>(dmem_wl + off);
            const uint16_t wr = static_cast<uint16_t>(dmem_wr + off);
            alist_w16(hle, dl, clamp_s16(alist_s16(hle, dl) + l));
            alist_w16(hle, dr, clamp_s16(alist_s16(hle, dr) + r));
            alist_w16(hle, wl, clamp_s16(alist_s16(hle, wl) + l2));
            alist_w16(hle, wr, clamp_s16(alist_s16(hle, wr) + r2));
        }
        for (int k = 0; k < 3; ++k)
        {
            // The sum wraps at 16 bits, which lets a step act as negative: 0xFF00 lowers the value
            // by 256. The caller's array is updated, so the next call continues from here.
            env_values[k] = static_cast<uint16_t>(env_values[k] + env_steps[k]);
        }
    }
}

// --- Gain and mix ----------------------------------------------------------------------------

void alist_mix(hle_t *hle, uint16_t dmemo, uint16_t dmemi, uint16_t count, int16_t gain)
{
    // count is in bytes; an odd last byte is ignored.
    const uint32_t n = count >> 1;
    for (uint32_t k = 0; k < n; ++k)
    {
        const int16_t src = alist_s16(hle, static_cast<uint16_t>(dmemi + 2 * k));
        sample_mix(hle, static_cast<uint16_t>(dmemo + 2 * k), src, gain);
    }
}

// Scales in place by a signed gain with 4 fraction bits: 16 is 1.0, so 24 turns 1000 into 1500.
// Results outside 16 bits saturate.
void alist_multQ44(hle_t *hle, uint16_t dmem, uint16_t count, int8_t gain)
{
    const uint32_t n = count >> 1;
    for (uint32_t k = 0; k < n; ++k)
    {
        const uint16_t a = static_cast<uint16_t>(dmem + 2 * k);
        alist_w16(hle, a, clamp_s16((static_cast<int32_t>(alist_s16(hle, a)) * gain) >> 4));
    }
}

// Adds the input to the output at unit gain, saturating each sum.
void alist_add(hle_t *hle, uint16_t dmemo, uint16_t dmemi, uint16_t count)
{
    const uint32_t n = count >> 1;
    for (uint32_t k = 0; k < n; ++k)
    {
        const uint16_t o = static_cast<uint16_t>(dmemo + 2 * k);
        const uint16_t i = static_cast<uint16_t>(dmemi + 2 * k);
        alist_w16(hle, o, clamp_s16(alist_s16(hle, o) + alist_s16(hle, i)));
    }
}

// --- ADPCM -----------------------------------------------------------------------------------

static unsigned int adpcm_predict_frame_4bits(hle_t *hle, int16_t *dst, uint16_t dmemi,
                                              unsigned char scale)
{
    // Each nibble is put in the top bits to get its sign, then shifted down, which amounts to
    // nibble times 2^scale. Byte 0x7F at scale 4 gives 112 and -16. Scales above 12 act like 12.
    const unsigned int rshift = (scale < 12) ? 12 - scale : 0;
    for (unsigned int j = 0; j < 8; ++j)
    {
        const uint8_t byte = alist_r8(hle, static_cast<uint16_t>(dmemi + j));
        dst[2 * j] = static_cast<int16_t>(static_cast<int16_t>((byte & 0xF0) << 8) >> rshift);
        dst[2 * j + 1] = static_cast<int16_t>(static_cast<int16_t>((byte & 0x0F) << 12) >> rshift);
    }
    // Returns the bytes consumed, so the decoder can step to the next frame header.
    return 8;
}

static unsigned int adpcm_predict_frame_2bits(hle_t *hle, int16_t *dst, uint16_t dmemi,
                                              unsigned char scale)
{
    // Same method with four 2-bit fields per byte, each worth -2 to 1: byte 0x1B at scale 4 gives
    // 0, 16, -32 and -16. Scales above 14 act like 14.
    const unsigned int rshift = (scale < 14) ? 14 - scale : 0;
    for (unsigned int j = 0; j < 4; ++j)
    {
        const uint8_t byte = alist_r8(hle, static_cast<uint16_t>(dmemi + j));
        dst[4 * j] = static_cast<int16_t>(static_cast<int16_t>((byte & 0xC0) << 8) >> rshift);
        dst[4 * j + 1] = static_cast<int16_t>(static_cast<int16_t>((byte & 0x30) << 10) >> rshift);
        dst[4 * j + 2] = static_cast<int16_t>(static_cast<int16_t>((byte & 0x0C) << 12) >> rshift);
        dst[4 * j + 3] = static_cast<int16_t>(static_cast<int16_t>((byte & 0x03) << 14) >> rshift);
    }
    return 4;
}

void alist_adpcm(hle_t *hle, bool init, bool loop, bool two_bit_per_sample, uint16_t dmemo,
                 uint16_t dmemi, uint16_t count, const int16_t *codebook, uint32_t loop_address,
                 uint32_t last_frame_address)
{
    // With init set, prediction starts from silence and neither stored frame is read.
    int16_t last_frame[16] = {};
    if (!init)
    {
        // loop only changes where the previous frame comes from; the result is still saved to
        // last_frame_address.
        dram_load_u16(hle, reinterpret_cast<uint16_t *>(last_frame),
                      (loop ? loop_address : last_frame_address) & 0xFFFFFF, 16);
    }
    // The previous frame is written out ahead of the new ones, so the output takes 32 bytes more
    // than the decoded data: a count of 64 fills 96 bytes.
    for (uint32_t k = 0; k < 16; ++k)
    {
        alist_w16(hle, static_cast<uint16_t>(dmemo + 2 * k), last_frame[k]);
    }
    dmemo = static_cast<uint16_t>(dmemo + 32);

    // count measures decoded output, 32 bytes for 16 samples; a partial frame is dropped. Each
    // frame uses 9 input bytes in 4-bit mode and 5 in 2-bit mode.
    const uint32_t frames = count / 32u;
    for (uint32_t f = 0; f < frames; ++f)
    {
        // The header byte holds the scale in its high nibble and the codebook entry in its low
        // bits: 0x53 means scale 5 and the entry at codebook + 48.
        const uint8_t code = alist_r8(hle, dmemi);
        const unsigned char scale = code >> 4;
        // The families' tables hold 8 entries of 16 halfwords: indexes 8..15 reuse 0..7.
        const int16_t *const cb_entry = codebook + ((code & 0x07) << 4);
        dmemi = static_cast<uint16_t>(dmemi + 1);

        int16_t frame[16];
        const unsigned int used = two_bit_per_sample
                                      ? adpcm_predict_frame_2bits(hle, frame, dmemi, scale)
                                      : adpcm_predict_frame_4bits(hle, frame, dmemi, scale);
        dmemi = static_cast<uint16_t>(dmemi + used);

        // The order matters. The first half predicts from samples 14 and 15 of the previous frame,
        // which are still intact; the second predicts from samples 6 and 7 that the first half has
        // just produced.
        adpcm_compute_residuals(last_frame + 0, frame + 0, cb_entry, last_frame + 14, 8);
        adpcm_compute_residuals(last_frame + 8, frame + 8, cb_entry, last_frame + 6, 8);

        for (uint32_t k = 0; k < 16; ++k)
        {
            alist_w16(hle, static_cast<uint16_t>(dmemo + 2 * k), last_frame[k]);
        }
        dmemo = static_cast<uint16_t>(dmemo + 32);
    }

    dram_store_u16(hle, last_frame_address & 0xFFFFFF,
                   reinterpret_cast<const uint16_t *>(last_frame), 16);
}

// --- Resamplers ------------------------------------------------------------------------------

void alist_resample(hle_t *hle, bool init, bool flag2, uint16_t dmemo, uint16_t dmemi,
                    uint16_t count, uint32_t pitch, uint32_t address)
{
    address &= 0xFFFFFF;
    // Positions count samples, not bytes. The 4 samples before the input are overwritten with
    // history, so the 8 bytes below dmemi must be free: dmemi 0x400 starts at sample 0x1FC.
    uint32_t ipos = static_cast<uint16_t>((dmemi >> 1) - 4);
    uint32_t opos = dmemo >> 1;
    uint32_t pitch_accu;

    if (flag2)
    {
        // The flag is only reported; resampling goes on as if it were clear.
        HleWarnMessage(hle->user_defined, "alist_resample: flag2 is not implemented");
    }

    if (init)
    {
        for (uint32_t k = 0; k < 4; ++k)
        {
            alist_set_sample(hle, ipos + k, 0);
        }
        pitch_accu = 0;
    }
    else
    {
        for (uint32_t k = 0; k < 4; ++k)
        {
            alist_set_sample(hle, ipos + k, dram_s16(hle, address + 2 * k));
        }
        pitch_accu = dram_r16(hle, address + 8);
    }

    const uint32_t n = count >> 1;
    for (uint32_t i = 0; i < n; ++i)
    {
        // The top 6 bits of the fraction pick one of 64 sets of 4 coefficients: 0x8000 gives
        // offset 128, which is set 32.
        const int16_t *lut = RESAMPLE_LUT + ((pitch_accu & 0xFC00) >> 8);
        int32_t accu = 0;
        for (uint32_t k = 0; k < 4; ++k)
        {
            accu += static_cast<int32_t>(alist_sample(hle, ipos + k)) * lut[k];
        }
        alist_set_sample(hle, opos + i, clamp_s16(accu >> 15));
        // pitch is a 16.16 step through the input, with 0x10000 being one input sample per output.
        // With 0x18000 from fraction 0, the position moves by 1 and then by 2; the mask keeps only
        // the fraction for the next turn.
        pitch_accu += pitch;
        ipos += pitch_accu >> 16;
        pitch_accu &= 0xFFFF;
    }

    // Saves the 4 samples at the final read position and the fraction, so the next call can put
    // them before its own input and continue without a break.
    for (uint32_t k = 0; k < 4; ++k)
    {
        dram_w16(hle, address + 2 * k, static_cast<uint16_t>(alist_sample(hle, ipos + k)));
    }
    dram_w16(hle, address + 8, static_cast<uint16_t>(pitch_accu));
}

// Repeats or skips input samples without interpolation. No state is loaded or saved: the final
// fraction is dropped, so a caller that continues a sound must supply pitch_accu itself. The first
// output is the first input sample, because the fraction is advanced after each read.
void alist_resample_zoh(hle_t *hle, uint16_t dmemo, uint16_t dmemi, uint16_t count, uint32_t pitch,
                        uint32_t pitch_accu)
{
    uint32_t ipos = dmemi >> 1;
    const uint32_t opos = dmemo >> 1;
    const uint32_t n = count >> 1;
    for (uint32_t i = 0; i < n; ++i)
    {
        alist_set_sample(hle, opos + i, alist_sample(hle, ipos));
        pitch_accu += pitch;
        ipos += pitch_accu >> 16;
        pitch_accu &= 0xFFFF;
    }
}

// --- Filters ---------------------------------------------------------------------------------

enum
{
    // A multiple of 8, so clipping to 120 whole blocks exactly fills the local arrays.
    FILTER_MAX_SAMPLES = 960
};

// Applies an 8-tap filter in place. The coefficients are the average of two tables in RDRAM, and
// the last 8 input samples are kept at address as history for the next call; there is no init
// flag, so that history is read every time.
void alist_filter(hle_t *hle, uint16_t dmem, uint16_t count, uint32_t address,
                  const uint32_t *lut_address)
{
    int16_t lutt6[8];
    int16_t lutt5[8];
    const uint32_t a0 = lut_address[0] & 0xFFFFFF;
    const uint32_t a1 = lut_address[1] & 0xFFFFFF;
    dram_load_u16(hle, reinterpret_cast<uint16_t *>(lutt6), a0, 8);
    dram_load_u16(hle, reinterpret_cast<uint16_t *>(lutt5), a1, 8);
    for (int i = 0; i < 8; ++i)
    {
        lutt6[i] = static_cast<int16_t>((lutt5[i] + lutt6[i]) >> 1);
    }
    // Both tables receive the average. If neither is changed before the next call, averaging them
    // again yields the same coefficients.
    dram_store_u16(hle, a0, reinterpret_cast<const uint16_t *>(lutt6), 8);
    dram_store_u16(hle, a1, reinterpret_cast<const uint16_t *>(lutt6), 8);

    address &= 0xFFFFFF;
    // The output is built in a private buffer of 960 samples: longer requests are clipped.
    uint32_t blocks = (count + 15u) / 16u;
    if (blocks * 8 > FILTER_MAX_SAMPLES)
    {
        blocks = FILTER_MAX_SAMPLES / 8;
    }
    const uint32_t samples = blocks * 8;

    int16_t history[8];
    dram_load_u16(hle, reinterpret_cast<uint16_t *>(history), address, 8);

    int16_t input[8 + FILTER_MAX_SAMPLES];
    // Placing the history in front lets the filter look back up to 7 samples from the first new
    // one without a special case.
    std::memcpy(input, history, sizeof history);
    for (uint32_t n = 0; n < samples; ++n)
    {
        input[8 + n] = alist_s16(hle, static_cast<uint16_t>(dmem + 2 * n));
    }

    int16_t output[FILTER_MAX_SAMPLES];
    for (uint32_t n = 0; n < samples; ++n)
    {
        // Summed unsigned so that overflow wraps in a defined way; 0x4000 rounds the result, which
        // is then cut to 16 bits without saturation.
        uint32_t accu = 0;
        for (int k = 0; k < 8; ++k)
        {
            accu += static_cast<uint32_t>(static_cast<int32_t>(lutt6[k]) * input[8 + n - k]);
        }
        output[n] = static_cast<int16_t>(static_cast<int32_t>(accu + 0x4000) >> 15);
    }

    if (samples != 0)
    {
        // input + samples points to the last 8 input samples, unfiltered, as the next call needs
        // them.
        dram_store_u16(hle, address, reinterpret_cast<const uint16_t *>(input + samples), 8);
    }
    // Filtering covers whole blocks, but only the requested samples are written: a count of 20
    // filters 16 samples and stores 10.
    const uint32_t out_samples = count / 2u < samples ? count / 2u : samples;
    for (uint32_t n = 0; n < out_samples; ++n)
    {
        alist_w16(hle, static_cast<uint16_t>(dmem + 2 * n), output[n]);
    }
}

void alist_polef(hle_t *hle, bool init, uint16_t dmemo, uint16_t dmemi, uint16_t count,
                 uint16_t gain, int16_t *table, uint32_t address)
{
    address &= 0xFFFFFF;
    const int16_t *const h1 = table;
    int16_t *const h2 = table + 8;
    int16_t l1 = 0;
    int16_t l2 = 0;
    if (!init)
    {
        // The last two outputs of the previous call, stored as the third and fourth halfwords of
        // the state.
        l1 = dram_s16(hle, address + 4);
        l2 = dram_s16(hle, address + 6);
    }

    // The unscaled coefficients are kept for the feedback term, while the scaled ones weight
    // inputs. The scaling changes the caller's table, so it must be loaded again before another
    // call or the gain is applied twice. A gain of 0x4000 is 1.0.
    int16_t h2_before[8];
    for (int i = 0; i < 8; ++i)
    {
        h2_before[i] = h2[i];
        h2[i] = static_cast<int16_t>((static_cast<int32_t>(h2[i]) * gain) >> 14);
    }

    const uint32_t blocks = align(count, 16) / 16u;
    int16_t last4[4] = {};
    for (uint32_t b = 0; b < blocks; ++b)
    {
        int16_t frame[8];
        for (int i = 0; i < 8; ++i)
        {
            frame[i] = alist_s16(hle, static_cast<uint16_t>(dmemi + 16 * b + 2 * i));
        }
        int16_t out[8];
        for (int i = 0; i < 8; ++i)
        {
            // Each output combines its own input, the last two outputs of the previous block and
            // the earlier inputs of this block. Partial sums are added unsigned so that they wrap
            // without signed overflow.
            uint32_t accu = static_cast<uint32_t>(frame[i] * static_cast<int32_t>(gain));
            accu += static_cast<uint32_t>(h1[i] * l1) + static_cast<uint32_t>(h2_before[i] * l2);
            accu += static_cast<uint32_t>(rdot(static_cast<size_t>(i), h2, frame));
            out[i] = clamp_s16(static_cast<int32_t>(accu) >> 14);
        }
        // Written after the whole frame has been read, so input and output may be the same buffer.
        for (int i = 0; i < 8; ++i)
        {
            alist_w16(hle, static_cast<uint16_t>(dmemo + 16 * b + 2 * i), out[i]);
        }
        // Updated after the block, since all 8 outputs above rely on the previous block's values.
        l1 = out[6];
        l2 = out[7];
        std::memcpy(last4, out + 4, sizeof last4);
    }

    for (int i = 0; i < 4; ++i)
    {
        dram_w16(hle, address + 2 * i, static_cast<uint16_t>(last4[i]));
    }
}

void alist_iirf(hle_t *hle, bool init, uint16_t dmemo, uint16_t dmemi, uint16_t count,
                int16_t *table, uint32_t address)
{
    address &= 0xFFFFFF;
    // Only four table entries take part: 0 and 1 weight inputs, 8 and 9 weight past outputs.
    const int16_t t0 = table[0];
    const int16_t t1 = table[1];
    const int16_t t8 = table[8];
    const int16_t t9 = table[9];

    int16_t y2 = 0;
    int16_t y1 = 0;
    int16_t x2 = 0;
    int16_t x1 = 0;
    if (!init)
    {
        y2 = dram_s16(hle, address + 4);
        y1 = dram_s16(hle, address + 6);
        x2 = dram_s16(hle, address + 8);
        x1 = dram_s16(hle, address + 10);
    }

    const uint32_t n = align(count, 16) / 2u;
    for (uint32_t i = 0; i < n; ++i)
    {
        const int16_t x = alist_s16(hle, static_cast<uint16_t>(dmemi + 2 * i));
        // Entry 0 serves both the newest and the oldest input, and the feedback terms count
        // double. The sum is cut to 16 bits without saturation, and that cut value is what feeds
        // back.
        const int32_t y =
            vmulf(t0, x) + vmulf(t1, x1) + vmulf(t0, x2) + 2 * vmulf(t8, y1) + 2 * vmulf(t9, y2);
        const int16_t yy = static_cast<int16_t>(y);
        alist_w16(hle, static_cast<uint16_t>(dmemo + 2 * i), yy);
        // The older value must be moved before the newer one is replaced, or one step of history
        // is lost.
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = yy;
    }

    // The first 4 bytes of the state block are left untouched.
    dram_w16(hle, address + 4, static_cast<uint16_t>(y2));
    dram_w16(hle, address + 6, static_cast<uint16_t>(y1));
    dram_w16(hle, address + 8, static_cast<uint16_t>(x2));
    dram_w16(hle, address + 10, static_cast<uint16_t>(x1));
}

void alist_load_table(hle_t *hle, int16_t *table, uint32_t address, uint32_t count)
{
    // 128 halfwords are the 8 entries of 16 that alist_adpcm can index; the highest it reaches is
    // 7 * 16 + 15 = 127.
    if (count > 128)
    {
        count = 128;
    }
    dram_load_u16(hle, reinterpret_cast<uint16_t *>(table), address & 0xFFFFFF, count);
}
