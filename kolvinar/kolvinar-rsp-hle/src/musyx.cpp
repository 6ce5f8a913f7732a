// MusyX audio tasks: voices resampled and mixed into four sub-frames, a delay-line effect, and
// the stereo output written to RDRAM.
#include <cstring>

#include "audio.h"
#include "hle.h"
#include "hle_external.h"
#include "memory.h"
#include "ucodes.h"

enum
{
    SUBFRAME_SIZE = 192,
    MAX_VOICES = 32,
    SAMPLE_BUFFER_SIZE = 0x200,
    ADPCM_BUFFER_SIZE = 320,
    MAX_ADPCM_FRAMES = SAMPLE_BUFFER_SIZE / 32,
    // Sub-frames rendered by one task at most (a task normally renders a handful).
    MAX_SUBFRAMES = 256,

    // Byte offsets into a sub-frame descriptor. The v1 and v2 forms agree up to 0x10; there v1
    // begins its 32 voice records while v2 has further fields first, so descriptors are 0xA10 and
    // 0xA28 bytes apart.
    SFD_SFX_INDEX = 0x2,
    SFD_VOICE_BITMASK = 0x4,
    SFD_STATE_PTR = 0x8,
    SFD_SFX_PTR = 0xC,
    SFD_VOICES = 0x10,
    SFD2_10_PTR = 0x10,
    SFD2_14_BITMASK = 0x14,
    SFD2_15_BITMASK = 0x15,
    SFD2_16_BITMASK = 0x16,
    SFD2_18_PTR = 0x18,
    SFD2_1C_PTR = 0x1C,
    SFD2_20_PTR = 0x20,
    SFD2_24_PTR = 0x24,
    SFD2_VOICES = 0x28,
    SFD_SIZE = SFD_VOICES + MAX_VOICES * 0x50,
    SFD2_SIZE = SFD2_VOICES + MAX_VOICES * 0x50,

    VOICE_ENV_BEGIN = 0x00,
    VOICE_ENV_STEP = 0x10,
    VOICE_PITCH_Q16 = 0x20,
    VOICE_PITCH_SHIFT = 0x22,
    VOICE_CATSRC_0 = 0x24,
    VOICE_CATSRC_1 = 0x30,
    VOICE_ADPCM_FRAMES = 0x3C,
    VOICE_SKIP_SAMPLES = 0x3E,
    VOICE_ADPCM_TABLE_PTR = 0x40,
    // Offset 0x40 has two readings: a table address for an ADPCM voice, two halfwords for a PCM16
    // voice.
    VOICE_U16_40 = 0x40,
    VOICE_U16_42 = 0x42,
    VOICE_INTERLEAVED_PTR = 0x44,
    VOICE_END_POINT = 0x48,
    VOICE_RESTART_POINT = 0x4A,
    VOICE_U16_4E = 0x4E,
    VOICE_SIZE = 0x50,

    CATSRC_PTR1 = 0x00,
    CATSRC_PTR2 = 0x04,
    CATSRC_SIZE1 = 0x08,
    CATSRC_SIZE2 = 0x0A,

    STATE_LAST_SAMPLE = 0x0,
    STATE_BASE_VOL = 0x100,
    STATE_CC0 = 0x110,
    // In v1 state the 192 cc0 samples fill 0x110 to 0x28F and the four history samples follow. In
    // v2 state no cc0 is kept, so the history sits at 0x110.
    STATE_740_LAST4_V1 = 0x290,
    STATE_740_LAST4_V2 = 0x110,

    SFX_CBUFFER_PTR = 0x00,
    SFX_CBUFFER_LENGTH = 0x04,
    SFX_TAP_COUNT = 0x08,
    SFX_FIR4_HGAIN = 0x0A,
    SFX_TAP_DELAYS = 0x0C,
    SFX_TAP_GAINS = 0x2C,
    SFX_U16_3C = 0x3C,
    SFX_U16_3E = 0x3E,
    SFX_FIR4_HCOEFFS = 0x40
};

// Mixing state for one task. The four sample arrays are accumulators for one sub-frame, and
// base_vol[0..3] belong to left, right, cc0 and e50 in that order. In v1, cc0 carries over to the
// next sub-frame; subframe_740_last4 is the filter history of the effect stage.
struct musyx_t
{
    int16_t left[SUBFRAME_SIZE];
    int16_t right[SUBFRAME_SIZE];
    int16_t cc0[SUBFRAME_SIZE];
    int16_t e50[SUBFRAME_SIZE];
    int32_t base_vol[4];
    int16_t subframe_740_last4[4];
};

typedef void (*mix_sfx_with_main_subframes_t)(musyx_t *musyx, const int16_t *subframe,
                                              const uint16_t *gains);

static uint32_t u32_at(const hle_t *hle, uint32_t a)
{
    return dram_r32(hle, a);
}
static uint16_t u16_at(const hle_t *hle, uint32_t a)
{
    return dram_r16(hle, a);
}
static int16_t s16_at(const hle_t *hle, uint32_t a)
{
    return dram_s16(hle, a);
}
static uint8_t u8_at(const hle_t *hle, uint32_t a)
{
    return dram_r8(hle, a);
}

static void load_s16(const hle_t *hle, int16_t *dst, uint32_t a, size_t n)
{
    dram_load_u16(hle, reinterpret_cast<uint16_t *>(dst), a, n);
}
static void store_s16(hle_t *hle, uint32_t a, const int16_t *src, size_t n)
{
    dram_store_u16(hle, a, reinterpret_cast<const uint16_t *>(src), n);
}

// The count comes from task memory, so it is capped; 0 passes through and renders nothing.
static uint32_t bound_subframes(uint32_t count)
{
    return count > MAX_SUBFRAMES ? static_cast<uint32_t>(MAX_SUBFRAMES) : count;
}

// Each 32-bit level is split: the four upper halves are at address and the four lower halves 8
// bytes on. An upper half of 0x0001 and a lower half of 0x8000 give 0x00018000. save_base_vol
// writes the same layout.
static void load_base_vol(const hle_t *hle, int32_t *base_vol, uint32_t address)
{
    for (int k = 0; k < 4; ++k)
    {
        base_vol[k] =
            static_cast<int32_t>((static_cast<uint32_t>(u16_at(hle, address + 2 * k)) << 16) |
                                 u16_at(hle, address + 8 + 2 * k));
    }
}

static void save_base_vol(hle_t *hle, const int32_t *base_vol, uint32_t address)
{
    for (int k = 0; k < 4; ++k)
    {
        dram_w16(hle, address + 2 * k,
                 static_cast<uint16_t>(static_cast<uint32_t>(base_vol[k]) >> 16));
        dram_w16(hle, address + 8 + 2 * k, static_cast<uint16_t>(base_vol[k]));
    }
}

// Moves the four base levels on by one sub-frame. It must run before voice_stage, which overwrites
// the last samples read here. Bit i of voice_mask selects the four halfwords at last_sample_ptr +
// 8 * i, the place where voice_stage stores voice i. v1 passes a zero mask_15, so its ptr_24 of 0
// is not read.
static void update_base_vol(hle_t *hle, int32_t *base_vol, uint32_t voice_mask,
                            uint32_t last_sample_ptr, uint8_t mask_15, uint32_t ptr_24)
{
    HleVerboseMessage(hle->user_defined, "base_vol voice_mask = %08x", voice_mask);
    if (voice_mask != 0)
    {
        for (int i = 0; i < MAX_VOICES; ++i)
        {
            if ((voice_mask & (1u << i)) == 0)
            {
                continue;
            }
            for (int k = 0; k < 4; ++k)
            {
                base_vol[k] = static_cast<int32_t>(
                    static_cast<uint32_t>(base_vol[k]) +
                    static_cast<uint32_t>(s16_at(hle, last_sample_ptr + 8 * i + 2 * k)));
            }
        }
    }
    if (mask_15 != 0)
    {
        for (int i = 0; i < 4; ++i)
        {
            if ((mask_15 & (1u << i)) == 0)
            {
                continue;
            }
            for (int k = 0; k < 4; ++k)
            {
                base_vol[k] = static_cast<int32_t>(
                    static_cast<uint32_t>(base_vol[k]) +
                    static_cast<uint32_t>(s16_at(hle, ptr_24 + 8 * i + 2 * k)));
            }
        }
    }
    for (int k = 0; k < 4; ++k)
    {
        // Decay by 0xF850 / 65536, about 0.97, once per sub-frame. The shift rounds down: 1000
        // becomes 969, 10 becomes 9, but -10 stays at -10.
        base_vol[k] = static_cast<int32_t>(static_cast<uint32_t>(base_vol[k]) * 0xF850u) >> 16;
    }
}

// Starts left and right from the cc0 of the previous sub-frame plus its base level, with opposite
// signs, then clears cc0 for this one: cc0 = 100 and base 5 give 105 and -105. base_vol[0] and
// base_vol[1] are left for interleave_stage_v1 to add.
static void init_subframes_v1(musyx_t *musyx)
{
    const int16_t base_cc0 = clamp_s16(musyx->base_vol[2]);
    const int16_t base_e50 = clamp_s16(musyx->base_vol[3]);
    for (int i = 0; i < SUBFRAME_SIZE; ++i)
    {
        musyx->e50[i] = base_e50;
        musyx->left[i] = clamp_s16(musyx->cc0[i] + base_cc0);
        musyx->right[i] = clamp_s16(-musyx->cc0[i] - base_cc0);
        musyx->cc0[i] = 0;
    }
}

// Nothing carries over from the last sub-frame here: all four arrays start at their clamped base
// levels.
static void init_subframes_v2(musyx_t *musyx)
{
    int16_t values[4];
    for (int k = 0; k < 4; ++k)
    {
        values[k] = clamp_s16(musyx->base_vol[k]);
    }
    for (int i = 0; i < SUBFRAME_SIZE; ++i)
    {
        musyx->left[i] = values[0];
        musyx->right[i] = values[1];
        musyx->cc0[i] = values[2];
        musyx->e50[i] = values[3];
    }
}

// Loads a two-part source; neither part goes past the room left in dst (max_halfwords).
static void dma_cat16(hle_t *hle, int16_t *dst, size_t max_halfwords, uint32_t catsrc_ptr)
{
    const uint32_t ptr1 = u32_at(hle, catsrc_ptr + CATSRC_PTR1);
    const uint32_t ptr2 = u32_at(hle, catsrc_ptr + CATSRC_PTR2);
    size_t size1 = u16_at(hle, catsrc_ptr + CATSRC_SIZE1) / 2;
    size_t size2 = u16_at(hle, catsrc_ptr + CATSRC_SIZE2) / 2;
    HleVerboseMessage(hle->user_defined, "dma_cat: %08x %08x %04x %04x", ptr1, ptr2, size1, size2);
    size1 = size1 > max_halfwords ? max_halfwords : size1;
    load_s16(hle, dst, ptr1, size1);
    if (size2 != 0)
    {
        size2 = size2 > max_halfwords - size1 ? max_halfwords - size1 : size2;
        load_s16(hle, dst + size1, ptr2, size2);
    }
}

// Byte version of dma_cat16 with the same 12-byte source record; bytes of dst past the two parts
// stay as they were.
static void dma_cat8(hle_t *hle, uint8_t *dst, size_t max_bytes, uint32_t catsrc_ptr)
{
    const uint32_t ptr1 = u32_at(hle, catsrc_ptr + CATSRC_PTR1);
    const uint32_t ptr2 = u32_at(hle, catsrc_ptr + CATSRC_PTR2);
    size_t size1 = u16_at(hle, catsrc_ptr + CATSRC_SIZE1);
    size_t size2 = u16_at(hle, catsrc_ptr + CATSRC_SIZE2);
    HleVerboseMessage(hle->user_defined, "dma_cat: %08x %08x %04x %04x", ptr1, ptr2, size1, size2);
    size1 = size1 > max_bytes ? max_bytes : size1;
    dram_load_u8(hle, dst, ptr1, size1);
    if (size2 != 0)
    {
        size2 = size2 > max_bytes - size1 ? max_bytes - size1 : size2;
        dram_load_u8(hle, dst + size1, ptr2, size2);
    }
}

// Places the first source at the end of samples and the second at the start. With 190 in the 0x40
// field and a skip of 3, 193 is rounded up to 196, segbase becomes 316 and offset 3. A voice can
// then play to the end of the first segment and restart in the second.
static uint32_t load_samples_PCM16(hle_t *hle, uint32_t voice_ptr, int16_t *samples,
                                   unsigned *segbase, unsigned *offset)
{
    const uint8_t skip = u8_at(hle, voice_ptr + VOICE_SKIP_SAMPLES);
    uint32_t count = align(u16_at(hle, voice_ptr + VOICE_U16_40) + skip, 4);
    if (count > SAMPLE_BUFFER_SIZE)
    {
        count = SAMPLE_BUFFER_SIZE;
    }
    HleVerboseMessage(hle->user_defined, "Format: PCM16");
    *segbase = SAMPLE_BUFFER_SIZE - count;
    *offset = skip;
    dma_cat16(hle, samples + *segbase, count, voice_ptr + VOICE_CATSRC_0);
    if (u16_at(hle, voice_ptr + VOICE_U16_42) != 0)
    {
        dma_cat16(hle, samples, SAMPLE_BUFFER_SIZE, voice_ptr + VOICE_CATSRC_1);
    }
    return count;
}

// Bounds-checked view of the ADPCM bytes, which must be ADPCM_BUFFER_SIZE long. Reads past the end
// give 0, as happens when 16 frames start at the second frame of a pair.
struct adpcm_source
{
    const uint8_t *bytes;
    uint32_t at(uint32_t i) const
    {
        return i < ADPCM_BUFFER_SIZE ? bytes[i] : 0;
    }
};

// Frames come in pairs of 40 bytes: two 4-byte headers, then two 16-byte bodies. The first frame
// has its header at 0 and body at 8, the second at 4 and 24, and the next pair begins with 40 and
// 48. jump_gap is true while the second frame of a pair is read. dst must have room for 32 samples
// per frame.
static void adpcm_decode_frames(int16_t *dst, const uint8_t *src_bytes, const int16_t *table,
                                uint8_t count, uint8_t skip_samples)
{
    const adpcm_source src{src_bytes};
    uint32_t header = 0;
    uint32_t nibbles = 8;
    bool jump_gap = false;
    // A skip of 32 or more drops the first frame of the pair; the caller applies the low five
    // bits. A skip of 40 thus starts at the second frame with an offset of 8.
    if (skip_samples >= 32)
    {
        jump_gap = true;
        nibbles += 16;
        header += 4;
    }
    for (uint8_t f = 0; f < count; ++f)
    {
        // First body byte: the upper nibble picks a codebook row of 16 values, the lower is the
        // shift for the other 15 bytes.
        const uint8_t c = static_cast<uint8_t>(src.at(nibbles));
        // The codebook holds 8 entries; the index wraps inside it.
        const int16_t *const book = table + (((c >> 4) & 7) << 4);
        const unsigned shift = c & 0x0F;

        int16_t frame[32];
        // The header holds the first two samples outright, so a frame does not depend on the one
        // before it. The 15 bytes after the control byte give the other 30.
        frame[0] = static_cast<int16_t>((src.at(header) << 8) | src.at(header + 1));
        frame[1] = static_cast<int16_t>((src.at(header + 2) << 8) | src.at(header + 3));
        for (uint32_t k = 1; k < 16; ++k)
        {
            const uint32_t byte = src.at(nibbles + k);
            // Each nibble goes to the top of an int16_t first, so the right shift extends its
            // sign: nibble 0xF with shift 12 becomes 0xF000 and then -1.
            frame[2 * k] = static_cast<int16_t>(static_cast<int16_t>((byte & 0xF0) << 8) >> shift);
            frame[2 * k + 1] =
                static_cast<int16_t>(static_cast<int16_t>((byte & 0x0F) << 12) >> shift);
        }
        dst[0] = frame[0];
        dst[1] = frame[1];
        // The fourth argument points two samples before each run. Those samples must be in dst
        // already, so the runs of 6, 8, 8 and 8 go in this order.
        adpcm_compute_residuals(dst + 2, frame + 2, book, dst, 6);
        adpcm_compute_residuals(dst + 8, frame + 8, book, dst + 6, 8);
        adpcm_compute_residuals(dst + 16, frame + 16, book, dst + 14, 8);
        adpcm_compute_residuals(dst + 24, frame + 24, book, dst + 22, 8);

        if (jump_gap)
        {
            nibbles += 8;
            header += 32;
        }
        jump_gap = !jump_gap;
        nibbles += 16;
        header += 4;
        dst += 32;
    }
}

// Decodes up to two runs of frames into samples, laid out as for PCM16: the first run finishes at
// the buffer's end, the second starts at 0. Three frames in the first run give segbase 416.
static void load_samples_ADPCM(hle_t *hle, uint32_t voice_ptr, int16_t *samples, unsigned *segbase,
                               unsigned *offset)
{
    uint8_t frames0 = u8_at(hle, voice_ptr + VOICE_ADPCM_FRAMES);
    uint8_t frames1 = u8_at(hle, voice_ptr + VOICE_ADPCM_FRAMES + 1);
    const uint8_t skip0 = u8_at(hle, voice_ptr + VOICE_SKIP_SAMPLES);
    const uint8_t skip1 = u8_at(hle, voice_ptr + VOICE_SKIP_SAMPLES + 1);
    // 16 frames of 32 samples fill the whole buffer, so more would write past it.
    frames0 = frames0 > MAX_ADPCM_FRAMES ? static_cast<uint8_t>(MAX_ADPCM_FRAMES) : frames0;
    frames1 = frames1 > MAX_ADPCM_FRAMES ? static_cast<uint8_t>(MAX_ADPCM_FRAMES) : frames1;

    HleVerboseMessage(hle->user_defined, "Format: ADPCM");
    const uint32_t table_ptr = u32_at(hle, voice_ptr + VOICE_ADPCM_TABLE_PTR);
    HleVerboseMessage(hle->user_defined, "Loading ADPCM table: %08x", table_ptr);
    int16_t table[128];
    load_s16(hle, table, table_ptr, 128);

    *segbase = SAMPLE_BUFFER_SIZE - 32u * frames0;
    *offset = skip0 & 0x1F;

    uint8_t buffer[ADPCM_BUFFER_SIZE] = {};
    dma_cat8(hle, buffer, sizeof buffer, voice_ptr + VOICE_CATSRC_0);
    HleVerboseMessage(hle->user_defined, "ADPCM decode: count=%d, skip=%d", frames0, skip0);
    adpcm_decode_frames(samples + *segbase, buffer, table, frames0, skip0);

    if (frames1 != 0)
    {
        // Without this, bytes of the first source would remain behind a shorter second one and be
        // decoded.
        std::memset(buffer, 0, sizeof buffer);
        dma_cat8(hle, buffer, sizeof buffer, voice_ptr + VOICE_CATSRC_1);
        HleVerboseMessage(hle->user_defined, "ADPCM decode: count=%d, skip=%d", frames1, skip1);
        adpcm_decode_frames(samples, buffer, table, frames1, skip1);
    }
}

static int16_t buffer_sample(const int16_t *samples, int32_t pos)
{
    return (pos >= 0 && pos < SAMPLE_BUFFER_SIZE) ? samples[pos] : 0;
}

// Four-tap filter from pos on. The sum is saturated tap by tap, so clamping at an early tap
// affects the result. Positions outside the buffer count as silence.
static int16_t dot4(const int16_t *samples, int32_t pos, const int16_t *filter)
{
    int32_t accu = 0;
    for (int j = 0; j < 4; ++j)
    {
        accu = clamp_s16(
            accu + ((static_cast<int32_t>(buffer_sample(samples, pos + j)) * filter[j]) >> 15));
    }
    return static_cast<int16_t>(accu);
}

// Resamples one voice to 192 samples and adds it into the four accumulators, each with its own
// envelope. pos is the whole sample index; pitch_accu holds the 16-bit fraction plus the carry
// into pos.
static void mix_voice_samples(hle_t *hle, musyx_t *musyx, uint32_t voice_ptr,
                              const int16_t *samples, unsigned segbase, unsigned offset,
                              uint32_t last_sample_ptr)
{
    const uint16_t pitch_q16 = u16_at(hle, voice_ptr + VOICE_PITCH_Q16);
    const uint16_t pitch_shift = u16_at(hle, voice_ptr + VOICE_PITCH_SHIFT);
    const uint16_t end_point = u16_at(hle, voice_ptr + VOICE_END_POINT);
    const uint16_t restart_point = u16_at(hle, voice_ptr + VOICE_RESTART_POINT);
    const uint16_t u16_4e = u16_at(hle, voice_ptr + VOICE_U16_4E);

    int32_t pos = static_cast<int32_t>(segbase + offset + u16_4e);
    const int32_t end = static_cast<int32_t>(segbase + end_point);
    // With bit 15 set the restart point counts from the start of the buffer, where the second
    // source lies; otherwise it counts from segbase.
    const int32_t restart =
        static_cast<int32_t>((restart_point & 0x7FFF) + ((restart_point & 0x8000) ? 0 : segbase));

    uint32_t pitch_accu = pitch_q16;
    // Brings the step to 16 fraction bits: 0x1000 becomes 0x10000, one input sample per output
    // sample.
    const uint32_t pitch_step = static_cast<uint32_t>(pitch_shift) << 4;

    uint32_t env[4];
    uint32_t env_step[4];
    for (int k = 0; k < 4; ++k)
    {
        env[k] = u32_at(hle, voice_ptr + VOICE_ENV_BEGIN + 4 * k);
        env_step[k] = u32_at(hle, voice_ptr + VOICE_ENV_STEP + 4 * k);
    }

    HleVerboseMessage(
        hle->user_defined,
        "Voice debug: segbase=%d\tu16_4e=%04x\n\tpitch: frac0=%04x shift=%04x\n\tend_point=%04x "
        "restart_point=%04x\n\tenv      = %08x %08x %08x %08x\n\tenv_step = %08x %08x %08x %08x\n",
        segbase, u16_4e, pitch_q16, pitch_shift, end_point, restart_point, env[0], env[1], env[2],
        env[3], env_step[0], env_step[1], env_step[2], env_step[3]);

    int16_t *const subframes[4] = {musyx->left, musyx->right, musyx->cc0, musyx->e50};
    int16_t last[4] = {};
    for (int i = 0; i < SUBFRAME_SIZE; ++i)
    {
        // The top six fraction bits pick one of 64 filters of four coefficients: a fraction of
        // 0x8000 gives index 128, the start of filter 32.
        const int16_t *filter = RESAMPLE_LUT + ((pitch_accu & 0xFC00) >> 8);
        pos += static_cast<int32_t>(pitch_accu >> 16);
        pitch_accu = (pitch_accu & 0xFFFF) + pitch_step;
        const int32_t dist = pos - end;
        if (dist >= 0)
        {
            // The overshoot carries over the loop: with end 500 and restart 316, position 502
            // becomes 318.
            pos = restart + dist;
        }
        // A voice whose restart lies at or beyond its end would run away: keep it in the buffer.
        if (pos >= 4 * SAMPLE_BUFFER_SIZE)
        {
            pos = 4 * SAMPLE_BUFFER_SIZE;
        }
        const int16_t v = dot4(samples, pos, filter);
        for (int k = 0; k < 4; ++k)
        {
            // The upper half of the envelope is a signed volume in 1/32768 units: 0x40000000 turns
            // a sample of 1000 into 500.
            const int32_t a =
                (static_cast<int32_t>(v) * (static_cast<int32_t>(env[k]) >> 16)) >> 15;
            // This voice alone, before mixing; the values of the final sample survive the loop and
            // are stored for update_base_vol.
            last[k] = clamp_s16(a);
            subframes[k][i] = clamp_s16(subframes[k][i] + a);
            env[k] += env_step[k];
        }
    }
    store_s16(hle, last_sample_ptr, last, 4);
    HleVerboseMessage(hle->user_defined, "last_sample = %04x %04x %04x %04x", last[0], last[1],
                      last[2], last[3]);
}

// Mixes voice records in order until one has a non-zero VOICE_INTERLEAVED_PTR. That field both
// marks the last voice and gives the output address. The result is 0 if none of the 32 records
// sets it.
static uint32_t voice_stage(hle_t *hle, musyx_t *musyx, uint32_t voice_ptr,
                            uint32_t last_sample_ptr)
{
    // An empty first source in the first record means there are no voices; the output address is
    // still taken from that record.
    if (u16_at(hle, voice_ptr + VOICE_CATSRC_0 + CATSRC_SIZE1) == 0)
    {
        HleVerboseMessage(hle->user_defined, "Skipping Voice stage");
        return u32_at(hle, voice_ptr + VOICE_INTERLEAVED_PTR);
    }
    uint32_t output_ptr = 0;
    for (int i = 0; i < MAX_VOICES; ++i)
    {
        HleVerboseMessage(hle->user_defined, "Processing Voice #%d", i);
        // Zeroed for each voice, so a gap between the two segments is silent.
        int16_t samples[SAMPLE_BUFFER_SIZE] = {};
        unsigned segbase = 0;
        unsigned offset = 0;
        if (u8_at(hle, voice_ptr + VOICE_ADPCM_FRAMES) == 0)
        {
            load_samples_PCM16(hle, voice_ptr, samples, &segbase, &offset);
        }
        else
        {
            load_samples_ADPCM(hle, voice_ptr, samples, &segbase, &offset);
        }
        mix_voice_samples(hle, musyx, voice_ptr, samples, segbase, offset, last_sample_ptr + 8 * i);
        output_ptr = u32_at(hle, voice_ptr + VOICE_INTERLEAVED_PTR);
        if (output_ptr != 0)
        {
            break;
        }
        voice_ptr += VOICE_SIZE;
    }
    return output_ptr;
}

// Adds x times a signed 1/32768 gain, rounded to nearest, and saturates: x = 101 with gain 0x4000
// adds 51.
static void mix_samples(int16_t *y, int16_t x, int16_t gain)
{
    *y = clamp_s16(*y + ((static_cast<int32_t>(x) * gain + 0x4000) >> 15));
}

static void mix_subframes(int16_t *y, const int16_t *x, int16_t gain)
{
    for (int i = 0; i < SUBFRAME_SIZE; ++i)
    {
        mix_samples(&y[i], x[i], gain);
    }
}

// Reads x[-3] to x[-1] for the first outputs, so the caller must keep earlier samples directly in
// front of x. h[3] applies to the current sample and h[0] to the oldest.
static void mix_fir4(int16_t *y, const int16_t *x, int16_t hgain, const int16_t *hcoeffs)
{
    int32_t h[4];
    for (int k = 0; k < 4; ++k)
    {
        h[k] = (static_cast<int32_t>(hgain) * hcoeffs[k]) >> 15;
    }
    for (int i = 0; i < SUBFRAME_SIZE; ++i)
    {
        const uint32_t sum =
            static_cast<uint32_t>(h[0] * x[i - 3]) + static_cast<uint32_t>(h[1] * x[i - 2]) +
            static_cast<uint32_t>(h[2] * x[i - 1]) + static_cast<uint32_t>(h[3] * x[i]);
        const int32_t v = static_cast<int32_t>(sum) >> 15;
        y[i] = clamp_s16(y[i] + v);
    }
}

static void mix_sfx_with_main_subframes_v1(musyx_t *musyx, const int16_t *subframe,
                                           const uint16_t *)
{
    for (int i = 0; i < SUBFRAME_SIZE; ++i)
    {
        musyx->left[i] = clamp_s16(musyx->left[i] + subframe[i]);
        musyx->right[i] = clamp_s16(musyx->right[i] + subframe[i]);
    }
}

// The gains are unsigned fractions of 65536, 0x8000 being one half: the first serves left and
// right, the second cc0. Even a sample of -32768 with gain 0xFFFF keeps the product within 32
// bits.
static void mix_sfx_with_main_subframes_v2(musyx_t *musyx, const int16_t *subframe,
                                           const uint16_t *gains)
{
    for (int i = 0; i < SUBFRAME_SIZE; ++i)
    {
        const int16_t a =
            static_cast<int16_t>((static_cast<int32_t>(subframe[i]) * gains[0]) >> 16);
        const int16_t b =
            static_cast<int16_t>((static_cast<int32_t>(subframe[i]) * gains[1]) >> 16);
        musyx->left[i] = clamp_s16(musyx->left[i] + a);
        musyx->right[i] = clamp_s16(musyx->right[i] + a);
        musyx->cc0[i] = clamp_s16(musyx->cc0[i] + b);
    }
}

// Sums up to eight delayed copies from a circular buffer in RDRAM, passes the sum to the mix
// function, and filters it into e50. e50 then goes into the buffer slot for idx, so echoes feed
// back into later ones; the taps are read before that store. With sfx_ptr 0 nothing changes,
// including the filter history.
static void sfx_stage(hle_t *hle, mix_sfx_with_main_subframes_t mix, musyx_t *musyx,
                      uint32_t sfx_ptr, uint16_t idx)
{
    HleVerboseMessage(hle->user_defined, "SFX: %08x, idx=%d", sfx_ptr, idx);
    if (sfx_ptr == 0)
    {
        return;
    }

    const uint32_t cbuffer_ptr = u32_at(hle, sfx_ptr + SFX_CBUFFER_PTR);
    const uint32_t cbuffer_length = u32_at(hle, sfx_ptr + SFX_CBUFFER_LENGTH);
    uint16_t tap_count = u16_at(hle, sfx_ptr + SFX_TAP_COUNT);
    const int16_t fir4_hgain = s16_at(hle, sfx_ptr + SFX_FIR4_HGAIN);
    uint32_t tap_delays[8];
    int16_t tap_gains[8];
    int16_t fir4_hcoeffs[4];
    dram_load_u32(hle, tap_delays, sfx_ptr + SFX_TAP_DELAYS, 8);
    load_s16(hle, tap_gains, sfx_ptr + SFX_TAP_GAINS, 8);
    load_s16(hle, fir4_hcoeffs, sfx_ptr + SFX_FIR4_HCOEFFS, 4);
    const uint16_t sfx_gains[2] = {u16_at(hle, sfx_ptr + SFX_U16_3C),
                                   u16_at(hle, sfx_ptr + SFX_U16_3E)};
    if (tap_count > 8)
    {
        tap_count = 8;
    }

    HleVerboseMessage(hle->user_defined, "cbuffer: ptr=%08x length=%x", cbuffer_ptr,
                      cbuffer_length);

    // Positions, delays and cbuffer_length count samples; they are doubled only to form byte
    // addresses.
    const int32_t pos = idx * SUBFRAME_SIZE;
    int16_t subframe[4 + SUBFRAME_SIZE] = {};
    int16_t *const tap_sum = subframe + 4;

    for (unsigned i = 0; i < tap_count && cbuffer_length != 0; ++i)
    {
        int64_t dpos = static_cast<int64_t>(pos) - tap_delays[i];
        // Wraps a tap that reaches back past the start: position 192, delay 500 and length 1920
        // give -308, then 1612. A result of exactly 0 becomes the full length, and the split below
        // then loads all 192 samples from the start.
        if (dpos <= 0)
        {
            dpos += cbuffer_length;
        }
        // A tap outside the delay buffer is malformed: bring it back inside.
        if (dpos < 0 || dpos > cbuffer_length)
        {
            dpos = ((dpos % cbuffer_length) + cbuffer_length) % cbuffer_length;
        }
        int64_t dlength = SUBFRAME_SIZE;
        int16_t delayed[SUBFRAME_SIZE] = {};
        if (dpos + SUBFRAME_SIZE > cbuffer_length)
        {
            // The run crosses the buffer end: position 1800 of 1920 takes 120 samples there and
            // the other 72 from the start.
            dlength = cbuffer_length - dpos;
            load_s16(hle, delayed + dlength, cbuffer_ptr,
                     static_cast<size_t>(SUBFRAME_SIZE - dlength));
        }
        load_s16(hle, delayed, cbuffer_ptr + static_cast<uint32_t>(2 * dpos),
                 static_cast<size_t>(dlength));
        mix_subframes(tap_sum, delayed, tap_gains[i]);
    }

    mix(musyx, tap_sum, sfx_gains);

    // The old history must move into the slots in front of tap_sum, where mix_fir4 looks for it,
    // before the last four samples of this sub-frame replace it.
    std::memcpy(subframe, musyx->subframe_740_last4, 4 * sizeof(int16_t));
    std::memcpy(musyx->subframe_740_last4, tap_sum + SUBFRAME_SIZE - 4, 4 * sizeof(int16_t));
    mix_fir4(musyx->e50, tap_sum, fir4_hgain, fir4_hcoeffs);

    store_s16(hle, cbuffer_ptr + static_cast<uint32_t>(2 * pos), musyx->e50, SUBFRAME_SIZE);
}

// Adds the left and right base levels that init_subframes_v1 left out and packs each pair in one
// word, left in the upper half.
static void interleave_stage_v1(hle_t *hle, musyx_t *musyx, uint32_t output_ptr)
{
    HleVerboseMessage(hle->user_defined, "interleave: %08x", output_ptr);
    const int16_t base_left = clamp_s16(musyx->base_vol[0]);
    const int16_t base_right = clamp_s16(musyx->base_vol[1]);
    for (int i = 0; i < SUBFRAME_SIZE; ++i)
    {
        const uint16_t l = static_cast<uint16_t>(clamp_s16(musyx->left[i] + base_left));
        const uint16_t r = static_cast<uint16_t>(clamp_s16(musyx->right[i] + base_right));
        dram_w32(hle, output_ptr + 4 * i, (static_cast<uint32_t>(l) << 16) | r);
    }
}

// Builds the stereo output from the blocks listed at ptr_18, overwriting left and right in musyx
// on the way. Each 8-byte entry has an address and a gain; its block is three runs of 192 samples,
// the third accumulated in subframe. That sum replaces the samples at ptr_1c, so they must be read
// first.
static void interleave_stage_v2(hle_t *hle, musyx_t *musyx, uint16_t mask_16, uint32_t ptr_18,
                                uint32_t ptr_1c, uint32_t output_ptr)
{
    HleVerboseMessage(hle->user_defined, "mask_16=%04x ptr_18=%08x ptr_1c=%08x output_ptr=%08x",
                      mask_16, ptr_18, ptr_1c, output_ptr);
    int16_t subframe[SUBFRAME_SIZE] = {};
    for (int i = 0; i < SUBFRAME_SIZE; ++i)
    {
        const int16_t v = s16_at(hle, ptr_1c + 2 * i);
        musyx->left[i] = v;
        musyx->right[i] = clamp_s16(-v);
    }
    for (int k = 0; k < 8; ++k)
    {
        if ((mask_16 & (1u << k)) == 0)
        {
            continue;
        }
        const uint32_t address = u32_at(hle, ptr_18 + 8 * k);
        const int16_t gain = s16_at(hle, ptr_18 + 8 * k + 4);
        for (int i = 0; i < SUBFRAME_SIZE; ++i)
        {
            mix_samples(&musyx->left[i], s16_at(hle, address + 2 * i), gain);
            mix_samples(&musyx->right[i], s16_at(hle, address + 384 + 2 * i), gain);
            mix_samples(&subframe[i], s16_at(hle, address + 768 + 2 * i), gain);
        }
    }
    for (int i = 0; i < SUBFRAME_SIZE; ++i)
    {
        dram_w32(hle, output_ptr + 4 * i,
                 (static_cast<uint32_t>(static_cast<uint16_t>(musyx->left[i])) << 16) |
                     static_cast<uint16_t>(musyx->right[i]));
    }
    store_s16(hle, ptr_1c, subframe, SUBFRAME_SIZE);
}

// Loads the state once, from the first descriptor, and keeps it in musyx over the sub-frames. In
// each one, base levels come first, then voices, effect and output, as each step adds to what the
// one before left.
void musyx_v1_task(hle_t *hle)
{
    uint32_t sfd_ptr = dmem_r32(hle, TASK_DATA_PTR);
    const uint32_t sfd_count = bound_subframes(dmem_r32(hle, TASK_DATA_SIZE));
    HleVerboseMessage(hle->user_defined, "musyx_v1_task: *data=%x, #SF=%d", sfd_ptr, sfd_count);

    musyx_t musyx{};
    uint32_t state_ptr = u32_at(hle, sfd_ptr + SFD_STATE_PTR);
    load_base_vol(hle, musyx.base_vol, state_ptr + STATE_BASE_VOL);
    load_s16(hle, musyx.cc0, state_ptr + STATE_CC0, SUBFRAME_SIZE);
    load_s16(hle, musyx.subframe_740_last4, state_ptr + STATE_740_LAST4_V1, 4);

    for (uint32_t n = 0; n < sfd_count; ++n)
    {
        // The step is taken at the top of the loop so that state_ptr still names the last rendered
        // sub-frame's state afterwards, where the results are saved.
        if (n != 0)
        {
            sfd_ptr += SFD_SIZE;
            state_ptr = u32_at(hle, sfd_ptr + SFD_STATE_PTR);
        }
        const uint16_t sfx_index = u16_at(hle, sfd_ptr + SFD_SFX_INDEX);
        const uint32_t voice_mask = u32_at(hle, sfd_ptr + SFD_VOICE_BITMASK);
        const uint32_t sfx_ptr = u32_at(hle, sfd_ptr + SFD_SFX_PTR);
        const uint32_t voice_ptr = sfd_ptr + SFD_VOICES;
        const uint32_t last_sample_ptr = state_ptr + STATE_LAST_SAMPLE;

        update_base_vol(hle, musyx.base_vol, voice_mask, last_sample_ptr, 0, 0);
        init_subframes_v1(&musyx);
        const uint32_t output_ptr = voice_stage(hle, &musyx, voice_ptr, last_sample_ptr);
        sfx_stage(hle, mix_sfx_with_main_subframes_v1, &musyx, sfx_ptr, sfx_index);
        interleave_stage_v1(hle, &musyx, output_ptr);
    }

    save_base_vol(hle, musyx.base_vol, state_ptr + STATE_BASE_VOL);
    store_s16(hle, state_ptr + STATE_CC0, musyx.cc0, SUBFRAME_SIZE);
    store_s16(hle, state_ptr + STATE_740_LAST4_V1, musyx.subframe_740_last4, 4);
    rsp_break(hle, SP_STATUS_TASKDONE);
}

// Unlike v1, this loads and saves state in each pass, using the state block that the descriptor
// names. The mix goes to RDRAM as separate runs, and an optional interleave step makes the stereo
// output.
void musyx_v2_task(hle_t *hle)
{
    uint32_t sfd_ptr = dmem_r32(hle, TASK_DATA_PTR);
    const uint32_t sfd_count = bound_subframes(dmem_r32(hle, TASK_DATA_SIZE));
    HleVerboseMessage(hle->user_defined, "musyx_v2_task: *data=%x, #SF=%d", sfd_ptr, sfd_count);

    musyx_t musyx{};
    for (uint32_t n = 0; n < sfd_count; ++n, sfd_ptr += SFD2_SIZE)
    {
        const uint16_t sfx_index = u16_at(hle, sfd_ptr + SFD_SFX_INDEX);
        const uint32_t voice_mask = u32_at(hle, sfd_ptr + SFD_VOICE_BITMASK);
        const uint32_t state_ptr = u32_at(hle, sfd_ptr + SFD_STATE_PTR);
        const uint32_t sfx_ptr = u32_at(hle, sfd_ptr + SFD_SFX_PTR);
        const uint32_t ptr_10 = u32_at(hle, sfd_ptr + SFD2_10_PTR);
        const uint8_t mask_14 = u8_at(hle, sfd_ptr + SFD2_14_BITMASK);
        const uint8_t mask_15 = u8_at(hle, sfd_ptr + SFD2_15_BITMASK);
        const uint16_t mask_16 = u16_at(hle, sfd_ptr + SFD2_16_BITMASK);
        const uint32_t ptr_18 = u32_at(hle, sfd_ptr + SFD2_18_PTR);
        const uint32_t ptr_1c = u32_at(hle, sfd_ptr + SFD2_1C_PTR);
        const uint32_t ptr_20 = u32_at(hle, sfd_ptr + SFD2_20_PTR);
        const uint32_t ptr_24 = u32_at(hle, sfd_ptr + SFD2_24_PTR);
        const uint32_t voice_ptr = sfd_ptr + SFD2_VOICES;
        const uint32_t last_sample_ptr = state_ptr + STATE_LAST_SAMPLE;

        load_base_vol(hle, musyx.base_vol, state_ptr + STATE_BASE_VOL);
        load_s16(hle, musyx.subframe_740_last4, state_ptr + STATE_740_LAST4_V2, 4);
        update_base_vol(hle, musyx.base_vol, voice_mask, last_sample_ptr, mask_15, ptr_24);
        init_subframes_v2(&musyx);
        if (ptr_10 != 0)
        {
            HleWarnMessage(hle->user_defined, "ptr_10=%08x mask_14=%02x ptr_24=%08x", ptr_10,
                           mask_14, ptr_24);
        }
        const uint32_t output_ptr = voice_stage(hle, &musyx, voice_ptr, last_sample_ptr);
        sfx_stage(hle, mix_sfx_with_main_subframes_v2, &musyx, sfx_ptr, sfx_index);

        // Left, right and cc0 are stored as three runs of 384 bytes, the block layout
        // interleave_stage_v2 reads. This has to precede that call, which reuses left and right.
        store_s16(hle, output_ptr, musyx.left, SUBFRAME_SIZE);
        store_s16(hle, output_ptr + 384, musyx.right, SUBFRAME_SIZE);
        store_s16(hle, output_ptr + 768, musyx.cc0, SUBFRAME_SIZE);

        save_base_vol(hle, musyx.base_vol, state_ptr + STATE_BASE_VOL);
        store_s16(hle, state_ptr + STATE_740_LAST4_V2, musyx.subframe_740_last4, 4);

        if (mask_16 != 0)
        {
            interleave_stage_v2(hle, &musyx, mask_16, ptr_18, ptr_1c, ptr_20);
        }
    }
    rsp_break(hle, SP_STATUS_TASKDONE);
}
