/*
 * Drives the sinc and CC resamplers through their driver tables and, for finer checks, through
 * their create, process and free functions directly. Signal tests push a stereo sine block by
 * block through one instance, gather the output and either fit an ideal sine to it or compare two
 * routines sample by sample. Others read the instance's own fields after creation to pin down
 * filter size, buffer layout, routine choice and start position. A resampler keeps history between
 * process calls, so block order matters and expected frame counts depend on what the instance was
 * fed before.
 */
#include <audio/audio_resampler.h>
#include <audio/memalign.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace
{

struct Resampled
{
    std::vector<float> left;
    // Sum of output_frames over all process calls; it equals left.size(), since one left sample is
    // stored per output frame.
    size_t frames = 0;
};

/* Feeds a stereo sine in blocks and collects the left channel of the output. */
Resampled run_sine(const vexa_resampler_t *drv, void *re, double in_rate, double out_rate,
                   double freq, size_t total_frames, size_t block)
{
    // Input is rounded up to whole blocks: 4096 frames in blocks of 300 feed 14 blocks, or 4200
    // frames. The caller keeps ownership of re, which is left holding the history of this run.
    Resampled result;
    std::vector<float> in(block * 2);
    // Room for the scaled block plus 64 spare frames, because a call may return slightly more than
    // block * ratio. For 512 frames from 44100 to 48000 that is 557 + 64 = 621 stereo frames. The
    // cast comes before the doubling, so the float count stays even.
    std::vector<float> out((size_t)(block * out_rate / in_rate + 64) * 2);
    size_t n = 0;
    while (n < total_frames)
    {
        // n runs on across blocks while i restarts, so the sine has no phase jump at a block edge;
        // a jump would show up as noise in the fit.
        for (size_t i = 0; i < block; i++, n++)
        {
            float v = (float)(0.5 * std::sin(2.0 * M_PI * freq * (double)n / in_rate));
            in[i * 2] = v;
            // The right channel is the exact negative of the left, so a channel swap, or a filter
            // that treats the two sides differently, breaks the check on the output below.
            in[i * 2 + 1] = -v;
        }
        resampler_data data{};
        data.data_in = in.data();
        data.data_out = out.data();
        data.input_frames = block;
        data.ratio = out_rate / in_rate;
        drv->process(re, &data);
        for (size_t i = 0; i < data.output_frames; i++)
        {
            result.left.push_back(out[i * 2]);
            EXPECT_FLOAT_EQ(out[i * 2 + 1], -out[i * 2]);
        }
        result.frames += data.output_frames;
    }
    return result;
}

/* Signal-to-noise ratio of x against the best-fitting sine of the given frequency (cycles per
 * output sample), fitted in double precision over [start, end). */
double sine_snr_db(const std::vector<float> &x, double cycles, size_t start, size_t end)
{
    // Sums for a least-squares fit of x = a * sin + b * cos. Fitting both terms absorbs the
    // resampler's gain and delay, so neither counts as noise, whereas a constant offset does.
    double ss = 0, sc = 0, cc = 0, xs = 0, xc = 0;
    for (size_t i = start; i < end; i++)
    {
        double s = std::sin(2.0 * M_PI * cycles * (double)i);
        double c = std::cos(2.0 * M_PI * cycles * (double)i);
        ss += s * s;
        sc += s * c;
        cc += c * c;
        xs += x[i] * s;
        xc += x[i] * c;
    }
    // Solves the 2x2 system ss*a + sc*b = xs, sc*a + cc*b = xc by Cramer's rule. An empty range or
    // a frequency of 0 makes det zero, so callers need a real tone and a range with samples in it.
    double det = ss * cc - sc * sc;
    double a = (xs * cc - xc * sc) / det;
    double b = (xc * ss - xs * sc) / det;
    double sig = 0, noise = 0;
    for (size_t i = start; i < end; i++)
    {
        double ref = a * std::sin(2.0 * M_PI * cycles * (double)i) +
                     b * std::cos(2.0 * M_PI * cycles * (double)i);
        sig += ref * ref;
        noise += (x[i] - ref) * (x[i] - ref);
    }
    // Both sums are powers, hence the factor 10: a residue with one millionth of the sine's power
    // gives 60 dB.
    return 10.0 * std::log10(sig / noise);
}

struct SnrCase
{
    const char *ident;
    resampler_quality quality;
    double in_rate;
    double out_rate;
    // Exclusive lower bound: a result exactly at this value fails.
    double min_snr_db;
};

TEST(AudioResampler, SineSurvivesResamplingWithinNoiseFloor)
{
    // The two CC rows exercise both of its paths: 48000/44100 is about 1.09 and upsamples,
    // 22050/48000 is about 0.46 and downsamples. The sinc limits rise with the quality level.
    const SnrCase cases[] = {
        {"sinc", RESAMPLER_QUALITY_NORMAL, 44100, 48000, 60},
        {"sinc", RESAMPLER_QUALITY_NORMAL, 48000, 44100, 60},
        {"sinc", RESAMPLER_QUALITY_HIGHER, 32000, 48000, 80},
        {"sinc", RESAMPLER_QUALITY_LOWER, 44100, 48000, 50},
        {"CC", RESAMPLER_QUALITY_DONTCARE, 44100, 48000, 60},
        {"CC", RESAMPLER_QUALITY_DONTCARE, 48000, 22050, 70},
    };
    for (const SnrCase &c : cases)
    {
        SCOPED_TRACE(std::string(c.ident) + " " + std::to_string((int)c.in_rate) + "->" +
                     std::to_string((int)c.out_rate) + " q" + std::to_string(c.quality));
        void *re = nullptr;
        const vexa_resampler_t *drv = nullptr;
        ASSERT_TRUE(vexa_resampler_realloc(&re, &drv, c.ident, c.quality, c.out_rate / c.in_rate));
        Resampled r = run_sine(drv, re, c.in_rate, c.out_rate, 1000.0, 16384, 512);
        // The first 512 output samples are left out because they include the start-up from silent
        // history, and the last 64 are dropped too. The subtraction is unsigned, so the run must
        // yield well over 576 frames; the smallest case here gives roughly 7500.
        double snr = sine_snr_db(r.left, 1000.0 / c.out_rate, 512, r.left.size() - 64);
        EXPECT_GT(snr, c.min_snr_db);
        drv->free(re);
    }
}

TEST(AudioResampler, SincFrameCounts)
{
    void *re = nullptr;
    const vexa_resampler_t *drv = nullptr;
    ASSERT_TRUE(vexa_resampler_realloc(&re, &drv, "sinc", RESAMPLER_QUALITY_NORMAL, 1.0));
    std::vector<float> in(256 * 2, 0.25f), out(1024 * 2);
    // output_frames starts at 99 so that the zero expected after an empty call proves that process
    // writes the field instead of leaving it alone.
    resampler_data d{in.data(), out.data(), 0, 99, 1.0};

    drv->process(re, &d);
    EXPECT_EQ(d.output_frames, 0u);
    // With no input the time must not move either, or the frame counts checked next would shift.
    EXPECT_EQ(((qvane_sinc_resampler_t *)re)->time, 0u);

    /* The first block produces one frame from the silent history before the first push. */
    d.input_frames = 100;
    drv->process(re, &d);
    EXPECT_EQ(d.output_frames, 101u);
    EXPECT_FLOAT_EQ(out[0], 0.0f);
    // After the extra first frame the counts settle at one output per input, which shows that the
    // time carries over between calls without drifting.
    for (int block = 0; block < 3; block++)
    {
        d.input_frames = 100;
        drv->process(re, &d);
        EXPECT_EQ(d.output_frames, 100u);
    }
    /* Doubling: two frames per input frame. */
    d.ratio = 2.0;
    // 128 input frames at ratio 2 need 256 output frames, well inside the 1024 that out can hold.
    d.input_frames = 128;
    drv->process(re, &d);
    EXPECT_EQ(d.output_frames, 256u);
    drv->free(re);
}

TEST(AudioResampler, SincTapsAndQualityTable)
{
    // Taps grow as the bandwidth falls below 1: NORMAL has 16, so 0.5 gives 16 / 0.5 = 32, and 0.3
    // gives 53.3, which ends up rounded to 56. A bandwidth of 1.5 does not shrink the filter below
    // its 16 taps.
    struct
    {
        resampler_quality q;
        double bw;
        unsigned taps;
        bool kaiser;
    } cases[] = {
        {RESAMPLER_QUALITY_DONTCARE, 1.0, 16, true}, {RESAMPLER_QUALITY_LOWEST, 1.0, 4, false},
        {RESAMPLER_QUALITY_LOWER, 1.0, 8, false},    {RESAMPLER_QUALITY_NORMAL, 1.5, 16, true},
        {RESAMPLER_QUALITY_HIGHER, 1.0, 64, true},   {RESAMPLER_QUALITY_HIGHEST, 1.0, 256, true},
        {RESAMPLER_QUALITY_NORMAL, 0.5, 32, true},   {RESAMPLER_QUALITY_NORMAL, 0.3, 56, true},
    };
    for (const auto &c : cases)
    {
        auto *r = (qvane_sinc_resampler_t *)resampler_sinc_new(nullptr, c.bw, c.q, 0);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->taps, c.taps) << c.q << " " << c.bw;
        EXPECT_EQ(r->window, c.kaiser ? SINC_WINDOW_KAISER : SINC_WINDOW_LANCZOS);
        EXPECT_EQ((uintptr_t)r->main_buffer % 128, 0u);
        // The left history takes 2 * taps floats and the right one follows directly. Code that
        // fills or reads these buffers relies on that spacing.
        EXPECT_EQ(r->buffer_r, r->buffer_l + 2 * r->taps);
        resampler_sinc_free(r);
    }
    // A quality value outside the table must yield null rather than an instance with some default
    // filter.
    EXPECT_EQ(resampler_sinc_new(nullptr, 1.0, (resampler_quality)6, 0), nullptr);
}

TEST(AudioResampler, RoutineChoiceByFeatureBits)
{
    // The window decides between the plain and the _kaiser routine, and mask bit 1 enables the SSE
    // one. Adding bit 16 sends HIGHER to the scalar routine but leaves NORMAL on SSE, so the
    // choice depends on quality and mask together.
    struct
    {
        resampler_quality q;
        uint32_t mask;
        void (*routine)(void *, resampler_data *);
    } cases[] = {
        {RESAMPLER_QUALITY_NORMAL, 0, resampler_sinc_process_c_kaiser},
        {RESAMPLER_QUALITY_NORMAL, 1, resampler_sinc_process_sse_kaiser},
        {RESAMPLER_QUALITY_NORMAL, 1 | 16, resampler_sinc_process_sse_kaiser},
        {RESAMPLER_QUALITY_HIGHER, 1 | 16, resampler_sinc_process_c_kaiser},
        {RESAMPLER_QUALITY_HIGHEST, 1, resampler_sinc_process_sse_kaiser},
        {RESAMPLER_QUALITY_LOWER, 1, resampler_sinc_process_sse},
        {RESAMPLER_QUALITY_LOWEST, 0, resampler_sinc_process_c},
    };
    for (const auto &c : cases)
    {
        auto *r = (qvane_sinc_resampler_t *)resampler_sinc_new(nullptr, 1.0, c.q, c.mask);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->routine, c.routine) << c.q << " mask " << c.mask;
        resampler_sinc_free(r);
    }
}

TEST(AudioResampler, ScalarAndSseRoutinesAgree)
{
    // One quality per window type, so both the Kaiser and the Lanczos pair of routines are
    // compared.
    for (resampler_quality q : {RESAMPLER_QUALITY_NORMAL, RESAMPLER_QUALITY_LOWER})
    {
        void *a = resampler_sinc_new(nullptr, 1.0, q, 0);
        void *b = resampler_sinc_new(nullptr, 1.0, q, 1);
        Resampled ra = run_sine(&sinc_resampler, a, 44100, 48000, 3000, 4096, 300);
        Resampled rb = run_sine(&sinc_resampler, b, 44100, 48000, 3000, 4096, 300);
        ASSERT_EQ(ra.frames, rb.frames);
        for (size_t i = 0; i < ra.frames; i++)
        {
            // A small tolerance instead of equality, because float rounding depends on how the
            // filter sum is evaluated. The frame counts, by contrast, must match exactly.
            ASSERT_NEAR(ra.left[i], rb.left[i], 1e-5f) << i;
        }
        resampler_sinc_free(a);
        resampler_sinc_free(b);
    }
}

TEST(AudioResampler, LanczosIgnoresSubphaseBits)
{
    auto *r =
        (qvane_sinc_resampler_t *)resampler_sinc_new(nullptr, 1.0, RESAMPLER_QUALITY_LOWER, 0);
    ASSERT_NE(r, nullptr);
    float in[2] = {0, 0};
    float first[2] = {0, 0};
    // Zero has to come first: its output becomes the reference that the other three are compared
    // with.
    for (uint32_t sub : {0u, 1u, 511u, 1023u})
    {
        // The routine pushes input into the history, so the buffers and ptr are restored before
        // each run; otherwise a difference could come from the samples and not from the time.
        for (unsigned i = 0; i < 2 * r->taps; i++)
        {
            r->buffer_l[i] = r->buffer_r[i] = (float)(i % 5) - 2.0f;
        }
        r->ptr = 0;
        float out[2];
        // Phase 37 stays fixed while the bits below it change. The largest sub, 1023, needs ten
        // bits, so subphase_bits must be at least 10 or the phase itself would change.
        r->time = (37u << r->subphase_bits) | sub;
        resampler_data d{in, out, 0, 0, 0.5};
        d.input_frames = 1;
        /* One output is written at the current time before the push; only that one is read. */
        r->routine(r, &d);
        if (sub == 0)
        {
            first[0] = out[0];
            first[1] = out[1];
            // Guards against a trivial pass in which all outputs are zero and therefore equal.
            EXPECT_NE(first[0], 0.0f);
        }
        EXPECT_EQ(out[0], first[0]);
        EXPECT_EQ(out[1], first[1]);
    }
    resampler_sinc_free(r);
}

TEST(AudioResampler, CcPathFixedAtCreation)
{
    // The two ratios sit on either side of the switch: 0.74 creates a downsampler, 0.75 already an
    // upsampler. The routine is stored in the instance, so later ratios do not change the path.
    auto *down = (cc_resampler_t *)resampler_cc_init(nullptr, 0.74, RESAMPLER_QUALITY_NORMAL, 0);
    auto *up = (cc_resampler_t *)resampler_cc_init(nullptr, 0.75, RESAMPLER_QUALITY_NORMAL, 0);
    ASSERT_NE(down, nullptr);
    ASSERT_NE(up, nullptr);
    EXPECT_EQ((uintptr_t)down % 32, 0u);
    EXPECT_EQ(down->routine, resampler_cc_downsample);
    EXPECT_EQ(down->position, 0.0f);
    EXPECT_EQ(up->routine, resampler_cc_upsample);
    EXPECT_EQ(up->position, 2.0f);

    std::vector<float> in(200 * 2, 0.5f), out(1000 * 2);
    resampler_data d{in.data(), out.data(), 200, 0, 0.5};
    resampler_cc_process(down, &d);
    EXPECT_LE(d.output_frames, 200u);
    EXPECT_NEAR((double)d.output_frames, 100.0, 2.0);
    /* Even with a later ratio of 2 the downsampler never writes more than one per input. */
    d.ratio = 2.0;
    resampler_cc_process(down, &d);
    EXPECT_LE(d.output_frames, 200u);

    /* The upsampler starts two frames behind, then writes two frames per input at ratio 2. */
    d.ratio = 2.0;
    resampler_cc_process(up, &d);
    // 200 inputs less the two frames of initial delay give 198 * 2 = 396. The delay is paid once,
    // so the next block gives the full 400.
    EXPECT_EQ(d.output_frames, 396u);
    resampler_cc_process(up, &d);
    EXPECT_EQ(d.output_frames, 400u);
    // A null instance must be accepted by both process and free.
    resampler_cc_process(nullptr, &d);
    resampler_cc_free(down);
    resampler_cc_free(up);
    resampler_cc_free(nullptr);
}

TEST(AudioResampler, DriverLookupAndRealloc)
{
    // The lookup ignores case, and the index is the position in the driver list; an unknown or
    // null name gives -1.
    EXPECT_EQ(find_resampler_driver_index("SINC"), 0);
    EXPECT_EQ(find_resampler_driver_index("Cc"), 1);
    EXPECT_EQ(find_resampler_driver_index("null"), 2);
    EXPECT_EQ(find_resampler_driver_index("nope"), -1);
    EXPECT_EQ(find_resampler_driver_index(nullptr), -1);

    void *re = nullptr;
    const vexa_resampler_t *drv = nullptr;
    ASSERT_TRUE(vexa_resampler_realloc(&re, &drv, "Cc", RESAMPLER_QUALITY_NORMAL, 1.0));
    EXPECT_EQ(drv, &CC_resampler);
    // Names that match no driver, and a null name, fall back to sinc instead of failing. Each
    // successful call also replaces the instance that re held before.
    ASSERT_TRUE(vexa_resampler_realloc(&re, &drv, "unknown", RESAMPLER_QUALITY_NORMAL, 1.0));
    EXPECT_EQ(drv, &sinc_resampler);
    ASSERT_TRUE(vexa_resampler_realloc(&re, &drv, nullptr, RESAMPLER_QUALITY_NORMAL, 1.0));
    EXPECT_EQ(drv, &sinc_resampler);
    /* A failed re-creation frees the old instance (ASan reports a leak otherwise). */
    EXPECT_FALSE(vexa_resampler_realloc(&re, &drv, "null", RESAMPLER_QUALITY_NORMAL, 1.0));
    EXPECT_EQ(re, nullptr);
    EXPECT_EQ(drv, nullptr);
    ASSERT_TRUE(vexa_resampler_realloc(&re, &drv, "sinc", RESAMPLER_QUALITY_NORMAL, 1.0));
    EXPECT_FALSE(vexa_resampler_realloc(&re, &drv, "sinc", (resampler_quality)6, 1.0));
    // Both pointers are null again after the refused quality, so nothing is left for the test to
    // free.
    EXPECT_EQ(re, nullptr);
    EXPECT_EQ(drv, nullptr);
}

TEST(AudioResampler, MemalignBoundaries)
{
    for (size_t boundary : {8u, 32u, 128u, 4096u})
    {
        auto *p = (unsigned char *)memalign_alloc(boundary, 100);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ((uintptr_t)p % boundary, 0u);
        // Touches all 100 bytes, so a block that lost usable space to the alignment shift would be
        // overrun here, where a memory checker can see it.
        for (int i = 0; i < 100; i++)
        {
            p[i] = (unsigned char)i;
        }
        memalign_free(p);
    }
    memalign_free(nullptr);
}

} // namespace
