// The easing curves against their formulas, and the engine's frame step.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "4_platform/gfx/drawing/menu_animation.h"

namespace
{

// Checks the animation code in two parts. The easing curves are rebuilt here in double precision,
// collected in the order of the engine's easing numbers and compared at chosen times. The frame
// step is then driven with made-up timestamps in microseconds, while durations are in
// milliseconds, so results can be worked out by hand. The engine's state is shared by the whole
// process, which is why the fixture resets it around each test. Callbacks that push and kill
// animations during an update cover the order in which the engine applies such changes.
const double PI = 3.14159265358979323846;

// The curves written out from the published formulas, in double precision.
double bounce(double t, double b, double c, double d)
{
    double s = t / d;
    if (s < 1 / 2.75)
        return c * (7.5625 * s * s) + b;
    if (s < 2 / 2.75)
    {
        s -= 1.5 / 2.75;
        return c * (7.5625 * s * s + 0.75) + b;
    }
    if (s < 2.5 / 2.75)
    {
        s -= 2.25 / 2.75;
        return c * (7.5625 * s * s + 0.9375) + b;
    }
    s -= 2.625 / 2.75;
    return c * (7.5625 * s * s + 0.984375) + b;
}

using curve = std::function<double(double, double, double, double)>;

// Runs each half at double speed over half the change. With d = 200, t = 50 becomes out at 100 and
// t = 150 becomes in at 100, starting from b + c / 2. The curves are captured by value because the
// returned function outlives the parameters.
curve out_in(curve out, curve in)
{
    return [=](double t, double b, double c, double d)
    { return t < d / 2 ? out(2 * t, b, c / 2, d) : in(2 * t - d, b + c / 2, c / 2, d); };
}

// The halves meet at s = 1 with c / 2 for either parity: for n = 3 the bracket is -1 + 2, for n =
// 4 it is 1 - 2 with the sign turned by the subtraction.
curve in_out_power(int n)
{
    return [=](double t, double b, double c, double d)
    {
        double s = 2 * t / d;
        if (s < 1)
            return c / 2 * std::pow(s, n) + b;
        // Even powers come back from below, odd ones from above.
        return n % 2 ? c / 2 * (std::pow(s - 2, n) + 2) + b : b - c / 2 * (std::pow(s - 2, n) - 2);
    };
}

// The position in the returned list is the easing number the test passes to the engine, so a new
// curve has to be inserted at the place of its constant and not simply appended.
std::vector<curve> reference_curves()
{
    curve in_quad = [](double t, double b, double c, double d)
    { return c * std::pow(t / d, 2) + b; };
    curve out_quad = [](double t, double b, double c, double d)
    { return b - c * (t / d) * (t / d - 2); };
    curve in_out_quad = [](double t, double b, double c, double d)
    {
        double s = 2 * t / d;
        return s < 1 ? c / 2 * s * s + b : b - c / 2 * ((s - 1) * (s - 3) - 1);
    };
    curve in_cubic = [](double t, double b, double c, double d)
    { return c * std::pow(t / d, 3) + b; };
    curve out_cubic = [](double t, double b, double c, double d)
    { return c * (std::pow(t / d - 1, 3) + 1) + b; };
    curve in_quart = [](double t, double b, double c, double d)
    { return c * std::pow(t / d, 4) + b; };
    curve out_quart = [](double t, double b, double c, double d)
    { return b - c * (std::pow(t / d - 1, 4) - 1); };
    curve in_quint = [](double t, double b, double c, double d)
    { return c * std::pow(t / d, 5) + b; };
    curve out_quint = [](double t, double b, double c, double d)
    { return c * (std::pow(t / d - 1, 5) + 1) + b; };
    curve in_sine = [](double t, double b, double c, double d)
    { return c - c * std::cos(t / d * PI / 2) + b; };
    curve out_sine = [](double t, double b, double c, double d)
    { return c * std::sin(t / d * PI / 2) + b; };
    curve in_out_sine = [](double t, double b, double c, double d)
    { return b - c / 2 * (std::cos(PI * t / d) - 1); };
    // The start needs its own case: 2 to the power -10 is about 0.000977, and with 0.001 taken off
    // the formula would begin slightly below b.
    curve in_expo = [](double t, double b, double c, double d)
    { return t == 0 ? b : c * std::pow(2, 10 * (t / d - 1)) + b - 0.001 * c; };
    // The factor 1.001 makes the formula end slightly above b + c, so t == d returns the exact
    // target.
    curve out_expo = [](double t, double b, double c, double d)
    { return t == d ? b + c : 1.001 * c * (1 - std::pow(2, -10 * t / d)) + b; };
    curve in_out_expo = [](double t, double b, double c, double d)
    {
        if (t == 0)
            return b;
        if (t == d)
            return b + c;
        double s = 2 * t / d;
        return s < 1 ? c / 2 * std::pow(2, 10 * (s - 1)) + b - 0.0005 * c
                     : 1.0005 * (c / 2) * (2 - std::pow(2, -10 * (s - 1))) + b;
    };
    curve in_circ = [](double t, double b, double c, double d)
    { return b - c * (std::sqrt(1 - std::pow(t / d, 2)) - 1); };
    curve out_circ = [](double t, double b, double c, double d)
    { return c * std::sqrt(1 - std::pow(t / d - 1, 2)) + b; };
    curve in_out_circ = [](double t, double b, double c, double d)
    {
        double s = 2 * t / d;
        return s < 1 ? b - c / 2 * (std::sqrt(1 - s * s) - 1)
                     : c / 2 * (std::sqrt(1 - (s - 2) * (s - 2)) + 1) + b;
    };
    // Plays bounce backwards in time and subtracts it from the full change. The base passed in is
    // 0 and b is added once at the end; passing b inside would subtract it again.
    curve in_bounce = [](double t, double b, double c, double d)
    { return c - bounce(d - t, 0, c, d) + b; };
    curve in_out_bounce = [](double t, double b, double c, double d)
    {
        return t < d / 2 ? (c - bounce(d - 2 * t, 0, c, d)) / 2 + b
                         : bounce(2 * t - d, 0, c, d) / 2 + c / 2 + b;
    };
    // The second half is the mirrored bounce over half the change. At t = d / 2 it evaluates to h
    // - h + h + b, which joins the end of the first half.
    curve out_in_bounce = [](double t, double b, double c, double d)
    {
        double h = c / 2;
        return t < d / 2 ? bounce(2 * t, b, h, d) : h - bounce(d - (2 * t - d), 0, h, d) + h + b;
    };
    curve linear = [](double t, double b, double c, double d) { return c * t / d + b; };
    return {linear,
            in_quad,
            out_quad,
            in_out_quad,
            out_in(out_quad, in_quad),
            in_cubic,
            out_cubic,
            in_out_power(3),
            out_in(out_cubic, in_cubic),
            in_quart,
            out_quart,
            in_out_power(4),
            out_in(out_quart, in_quart),
            in_quint,
            out_quint,
            in_out_power(5),
            out_in(out_quint, in_quint),
            in_sine,
            out_sine,
            in_out_sine,
            out_in(out_sine, in_sine),
            in_expo,
            out_expo,
            in_out_expo,
            out_in(out_expo, in_expo),
            in_circ,
            out_circ,
            in_out_circ,
            out_in(out_circ, in_circ),
            in_bounce,
            bounce,
            in_out_bounce,
            out_in_bounce};
}

struct AnimEngine : ::testing::Test
{
    // Resets before the test as well as after it, so animations left by a test outside this
    // fixture cannot leak in.
    void SetUp() override
    {
        anim_free();
    }
    void TearDown() override
    {
        anim_free();
    }
};

} // namespace

TEST(Easing, EveryCurveFollowsItsFormula)
{
    std::vector<curve> ref = reference_curves();
    // Stops here on a mismatch, since the loop below indexes the list with every easing number.
    ASSERT_EQ(ref.size(), (size_t)EASING_COUNT);
    const double b = 10, c = 50, d = 200;
    // The times cover both ends and both sides of the midpoint at 100, where the combined curves
    // switch. 72.7 and 181.8 lie just before the bounce breaks at 200 / 2.75 and 200 * 2.5 / 2.75.
    const double times[] = {0, 13, 50, 72.7, 99, 100, 101, 150, 181.8, 190, 200};
    for (int e = 0; e < EASING_COUNT; e++)
        for (double t : times)
            EXPECT_NEAR(anim_easing_value(e, (float)t, (float)b, (float)c, (float)d),
                        ref[e](t, b, c, d), 2e-3)
                << "curve " << e << " at t " << t;
}

TEST(Easing, ExpoEndsAreExact)
{
    // Compares without a tolerance, because the special cases at the ends must return the start
    // value 3 and the target 3 + 7 themselves.
    EXPECT_EQ(anim_easing_value(EASING_IN_EXPO, 0, 3, 7, 100), 3.0f);
    EXPECT_EQ(anim_easing_value(EASING_OUT_EXPO, 100, 3, 7, 100), 10.0f);
    EXPECT_EQ(anim_easing_value(EASING_IN_OUT_EXPO, 100, 3, 7, 100), 10.0f);
}

TEST_F(AnimEngine, InvalidPushesChangeNothing)
{
    float v = 5;
    struct
    {
        int easing;
        // One reason for refusal per row: no duration, an easing one past the last (valid numbers
        // are 0 to 32), a negative easing, and a target the subject already has.
        float duration, target;
    } rows[] = {{EASING_LINEAR, 0, 9}, {33, 100, 9}, {-1, 100, 9}, {EASING_LINEAR, 100, 5}};
    for (auto &r : rows)
    {
        anim_entry_t e = {&v, nullptr, nullptr, 1, r.duration, r.target, r.easing};
        EXPECT_FALSE(anim_push(&e));
    }
    EXPECT_EQ(anim_get_ptr()->list.count, 0u);
    EXPECT_EQ(v, 5.0f);
    // A NaN subject is never equal to its target.
    float n = NAN;
    anim_entry_t e = {&n, nullptr, nullptr, 1, 100, 1, EASING_LINEAR};
    // The push is accepted since NaN compares unequal to 1. No update follows, so the engine does
    // not write through the pointer to this local.
    EXPECT_TRUE(anim_push(&e));
}

// Tells on_end what to do besides counting. A null chain pushes nothing, and a kill_tag of 0 means
// no kill, so tag 0 cannot be used for one.
struct cb_log
{
    int calls = 0;
    float *chain = nullptr;
    uintptr_t kill_tag = 0;
};

static void on_end(void *p)
{
    cb_log *log = (cb_log *)p;
    log->calls++;
    if (log->chain)
    {
        // The push comes before the kill, so a log with kill_tag 9 hits the very animation it has
        // just pushed.
        anim_entry_t e = {log->chain, nullptr, nullptr, 9, 100, 1, EASING_LINEAR};
        anim_push(&e);
    }
    if (log->kill_tag)
        anim_kill_by_tag(&log->kill_tag);
}

TEST_F(AnimEngine, FirstUpdateAdvancesNothingAndTheEndSnapsAndCallsBackOnce)
{
    float v = 0;
    cb_log log;
    anim_entry_t e = {&v, &log, on_end, 1, 100, 10, EASING_IN_QUAD};
    ASSERT_TRUE(anim_push(&e));
    anim_update(5000000, false, 1, 0, 0); // first update: delta 0
    EXPECT_EQ(v, 0.0f);
    EXPECT_TRUE(anim_get_ptr()->animation_is_active);
    anim_update(5050000, false, 1, 0, 0);
    // 50 ms of 100 have passed: half the time squared is 0.25, times the change of 10.
    EXPECT_NEAR(v, 2.5f, 1e-5);
    anim_update(5400000, false, 1, 0, 0); // far past the end in one frame
    EXPECT_EQ(v, 10.0f);
    EXPECT_EQ(log.calls, 1);
    anim_update(5500000, false, 1, 0, 0);
    EXPECT_EQ(log.calls, 1);
    EXPECT_FALSE(anim_get_ptr()->animation_is_active);
}

TEST_F(AnimEngine, CallbacksPushForTheNextFrameAndKillsAreDeferred)
{
    float a = 0, chained = 0, victim = 0, pending_victim = 0;
    cb_log log;
    log.chain = &chained;
    log.kill_tag = 7;
    anim_entry_t first = {&a, &log, on_end, 1, 10, 1, EASING_LINEAR};
    anim_entry_t killed = {&victim, nullptr, nullptr, 7, 1000, 100, EASING_LINEAR};
    // The victim runs before the callback that kills it in the same walk.
    anim_push(&killed);
    anim_push(&first);
    anim_update(1000, false, 1, 0, 0);
    // The step is 20 ms. The 10 ms animation ends and calls back, while the victim covers 20 of
    // 1000 ms on its way to 100 and stands at 2.
    anim_update(21000, false, 1, 0, 0);
    EXPECT_EQ(log.calls, 1);
    // The chained one starts at 0 and advances only from the next frame.
    EXPECT_EQ(chained, 0.0f);
    // The killed one keeps the value it had reached.
    EXPECT_FLOAT_EQ(victim, 2.0f);
    ASSERT_EQ(anim_get_ptr()->list.count, 1u);
    EXPECT_EQ(anim_get_ptr()->list.data[0].subject, &chained);
    anim_update(71000, false, 1, 0, 0);
    EXPECT_FLOAT_EQ(chained, 0.5f);
    EXPECT_FLOAT_EQ(victim, 2.0f);

    // A kill from a callback also drops matching animations pushed during the same update.
    cb_log log2;
    log2.chain = &pending_victim; // pushed with tag 9
    log2.kill_tag = 9;
    float b = 0;
    anim_entry_t second = {&b, &log2, on_end, 2, 10, 1, EASING_LINEAR};
    anim_push(&second);
    anim_update(91000, false, 1, 0, 0);
    // The new animation was still waiting in the pending list when the kill came. The earlier
    // chained one also has tag 9, so it goes from the main list by the same kill.
    EXPECT_EQ(anim_get_ptr()->pending.count, 0u);
    for (size_t i = 0; i < anim_get_ptr()->list.count; i++)
        EXPECT_NE(anim_get_ptr()->list.data[i].tag, 9u);
    // The all-ones value marks an animation without a tag, so a kill by it is refused instead of
    // stopping all untagged ones.
    uintptr_t none = (uintptr_t)-1;
    EXPECT_FALSE(anim_kill_by_tag(&none));
    EXPECT_FALSE(anim_kill_by_tag(nullptr));
}

// A driver's state goes away with animations still running into it, some with no tag at all:
// every one that writes into the state or calls back with it stops, the others run on.
TEST_F(AnimEngine, KillWithinStopsWhatWritesIntoABlockWhateverItsTag)
{
    struct state_block
    {
        float alpha, x;
    };
    state_block *st = new state_block{0, 0};
    float outside = 0, widget = 0;
    cb_log log;
    anim_entry_t untagged = {&st->alpha, nullptr, nullptr, (uintptr_t)-1, 100, 1, EASING_LINEAR};
    anim_entry_t tagged = {&st->x, nullptr, nullptr, 5, 100, 1, EASING_LINEAR};
    // Its subject lies outside the block, but its user data is the block. Left running, it would
    // hand freed memory to on_end, which would read it as a cb_log.
    anim_entry_t calls_back = {&outside, st, on_end, 6, 100, 1, EASING_LINEAR};
    anim_entry_t other = {&widget, &log, on_end, 7, 100, 1, EASING_LINEAR};
    for (anim_entry_t *e : {&untagged, &tagged, &calls_back, &other})
        ASSERT_TRUE(anim_push(e));
    anim_update(1000000, false, 1, 0, 0);
    anim_kill_within(st, sizeof(*st));
    delete st; // the sanitizer reports any later write into it
    anim_update(1050000, false, 1, 0, 0);
    // 200 ms in all have passed since the first update, so all four would have finished by now;
    // just the unrelated one did.
    anim_update(1200000, false, 1, 0, 0);
    EXPECT_EQ(outside, 0.0f) << "the animation calling back with the block stopped";
    EXPECT_EQ(widget, 1.0f);
    EXPECT_EQ(log.calls, 1);
    EXPECT_EQ(anim_get_ptr()->list.count, 0u);
    anim_kill_within(nullptr, 8); // nothing to do
}

TEST_F(AnimEngine, TickersAdvanceOnlyWhileActiveAndFollowTheSpeed)
{
    anim_state_t *st = anim_get_ptr();
    int64_t t = 10000000;
    anim_update(t, false, 1, 0, 0);
    for (int i = 0; i < 100; i++)
        anim_update(t += 16667, false, 1, 0, 0);
    // A hundred frames, about 1.67 seconds, move neither counter while the ticker is inactive.
    EXPECT_EQ(st->ticker_idx, 0u);
    EXPECT_EQ(st->ticker_pixel_idx, 0u);

    struct
    {
        float speed;
        uint64_t fast_steps, pixels;
    } rows[] = {{0.0f, 3, 60}, {1.0f, 3, 60}, {2.0f, 6, 120}};
    for (auto &r : rows)
    {
        st->ticker_idx = st->ticker_pixel_idx = 0;
        st->ticker_is_active = true;
        // Starts one period after the last step, then one second at 60 Hz.
        anim_update(t += 2000000, false, r.speed, 0, 0);
        // Cleared again after the long step, which may itself advance the counters, so that only
        // the 60 frames are counted. The time t runs on through the rows and does not go back.
        st->ticker_idx = st->ticker_pixel_idx = 0;
        for (int i = 0; i < 60; i++)
            anim_update(t += 16667, false, r.speed, 0, 0);
        // The tolerance of 0 demands the exact number of steps; the pixel count may be off by one,
        // as it depends on how fractions of a frame add up.
        EXPECT_NEAR((double)st->ticker_idx, (double)r.fast_steps, 0) << r.speed;
        EXPECT_NEAR((double)st->ticker_pixel_idx, (double)r.pixels, 1) << r.speed;
    }
    st->ticker_is_active = false;
}
