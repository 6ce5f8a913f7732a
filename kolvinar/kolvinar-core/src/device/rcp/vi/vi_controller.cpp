#include "device/rcp/vi/vi_controller.h"

#include <cstring>

#include "device/memory/memory.h"
#include "device/r4300/r4300_core.h"
#include "device/rcp/mi/mi_controller.h"
#include "device/rcp/rdp/rdp_core.h"
#include "main/main.h"
#include "plugin/plugin.h"

unsigned int CountPerScanlineOverride = 0;

unsigned int vi_clock_from_tv_standard(int tv_standard)
{
    switch (tv_standard)
    {
        case SYSTEM_PAL:
            return 49656530;
        case SYSTEM_MPAL:
            return 48628316;
        default:
            return 48681812;
    }
}

unsigned int vi_expected_refresh_rate_from_tv_standard(int tv_standard)
{
    return tv_standard == SYSTEM_PAL ? 50 : 60;
}

static r4300_core *vi_r4300(vi_controller *vi)
{
    return vi->mi->r4300;
}

void init_vi(vi_controller *vi, unsigned int clock, unsigned int expected_refresh_rate,
             mi_controller *mi, rdp_core *dp)
{
    vi->clock = clock;
    vi->expected_refresh_rate = expected_refresh_rate;
    vi->mi = mi;
    vi->dp = dp;
}

void poweron_vi(vi_controller *vi)
{
    std::memset(vi->regs, 0, sizeof(vi->regs));
    vi->field = 0;
    vi->fields[0] = vi->fields[1] = vi_field_record{false, 0, 0};
    vi->count_per_scanline = CountPerScanlineOverride;
    vi->delay = CountPerScanlineOverride != 0 ? 5000 : 0;
    vi->line_field_start = vi->line_length = vi->line_number = vi->line_begin = 0;
}

static unsigned int vi_field_rate(const vi_controller *vi)
{
    return vi->expected_refresh_rate != 0 ? vi->expected_refresh_rate : 60;
}

unsigned int vi_frame_period(const vi_controller *vi)
{
    return VI_COUNT_PER_SECOND / vi_field_rate(vi);
}

uint64_t vi_count_per_second(const vi_controller *vi)
{
    return uint64_t(vi->delay != 0 ? vi->delay : vi_frame_period(vi)) * vi_field_rate(vi);
}

// At each vertical interrupt the frame bound is pushed past the next one, so that a game whose VI
// interrupts come gets its frames from them alone. An interrupt due at the same Count as the bound
// is queued first and so handled first. (The first interrupt after the game programs the VI is
// not waited for: the frame then in progress still ends at its bound.)
static void push_frame_bound_past_vi(vi_controller *vi)
{
    cp0 *cp0 = &vi_r4300(vi)->cp0;
    if (cp0->frame_bound_delay != 0)
    {
        reschedule_interrupt_event(cp0, FRAME_BOUND_INT,
                                   vi->delay > cp0->frame_bound_delay ? vi->delay
                                                                      : cp0->frame_bound_delay);
    }
}

// The VI scans its fields from the moment the game gives it a field length, whether or not it asks
// for the interrupt: its event runs the half-line counter that VI_CURRENT_REG reads.
void set_vi_vertical_interrupt(vi_controller *vi)
{
    r4300_core *r4300 = vi_r4300(vi);
    if (get_event(&r4300->cp0.q, VI_INT) == nullptr && vi->regs[VI_V_SYNC_REG] != 0)
    {
        cp0_update_count(r4300);
        add_interrupt_event(&r4300->cp0, VI_INT, vi->delay);
    }
}

void vi_frame_bound_event(void *opaque)
{
    vi_controller *vi = static_cast<vi_controller *>(opaque);
    cp0 *cp0 = &vi_r4300(vi)->cp0;
    add_interrupt_event(cp0, FRAME_BOUND_INT, cp0->frame_bound_delay);
    new_frame_without_vi();
}

// Timing from VI_V_SYNC_REG. A field lasts the TV standard's field period in Count units, split
// into VI_V_SYNC_REG + 1 half-lines of whole Count units (the last one takes what the division
// leaves over); "kolvinar-virefresh" sets the half-line's length instead, and the field is as many
// of them. A register value that leaves no cycle per line, or a field period of 0 (an event that
// would re-queue itself at the same Count forever), takes the fallback.
static void update_vi_timing(vi_controller *vi)
{
    uint32_t lines = vi->regs[VI_V_SYNC_REG] + 1;
    uint64_t delay = 0;
    if (CountPerScanlineOverride != 0)
    {
        vi->count_per_scanline = CountPerScanlineOverride;
        delay = uint64_t(lines) * vi->count_per_scanline;
    }
    else
    {
        delay = vi_frame_period(vi);
        vi->count_per_scanline = lines != 0 ? static_cast<unsigned int>(delay / lines) : 0;
    }
    if (vi->count_per_scanline == 0 || delay == 0 || delay > 0x7FFFFFFF)
    {
        vi->delay = VI_FALLBACK_DELAY;
        if (vi->count_per_scanline == 0)
        {
            vi->count_per_scanline =
                lines != 0 && VI_FALLBACK_DELAY / lines != 0 ? VI_FALLBACK_DELAY / lines : 1;
        }
    }
    else
    {
        vi->delay = static_cast<unsigned int>(delay);
    }
}

void write_vi_regs(void *opaque, uint32_t address, uint32_t value, uint32_t mask)
{
    vi_controller *vi = static_cast<vi_controller *>(opaque);
    uint32_t reg = (address & 0xFFFF) >> 2;
    if (reg >= VI_REGS_COUNT)
    {
        return;
    }
    uint32_t updated = (vi->regs[reg] & ~mask) | (value & mask);
    switch (reg)
    {
        case VI_STATUS_REG:
            if (updated != vi->regs[reg])
            {
                vi->regs[reg] = updated;
                if (gfx.viStatusChanged != nullptr)
                {
                    gfx.viStatusChanged();
                }
            }
            break;
        case VI_WIDTH_REG:
            if (updated != vi->regs[reg])
            {
                vi->regs[reg] = updated;
                if (gfx.viWidthChanged != nullptr)
                {
                    gfx.viWidthChanged();
                }
            }
            break;
        case VI_V_INTR_REG:
            vi->regs[reg] = updated;
            set_vi_vertical_interrupt(vi);
            break;
        case VI_CURRENT_REG:
            clear_rcp_interrupt(vi->mi, MI_INTR_VI);
            break;
        case VI_V_SYNC_REG:
            if (updated != vi->regs[reg])
            {
                vi->regs[reg] = updated;
                update_vi_timing(vi);
                set_vi_vertical_interrupt(vi);
            }
            break;
        default:
            vi->regs[reg] = updated;
            break;
    }
}

// The counter's value for `h` half-lines into the current field. It steps two half-lines a line
// and wraps at VI_V_SYNC_REG + 1: with an odd number of half-lines a field, the second field of a
// frame reads odd values (bit 0 tells the field), its first line still the first field's last.
static uint32_t vi_current_value(const vi_controller *vi, uint32_t h, uint64_t half_lines)
{
    const uint64_t t = ((vi->field != 0 ? half_lines : 0) + h) & ~uint64_t(1);
    return static_cast<uint32_t>(t >= half_lines ? t - half_lines : t);
}

// Half-lines since the field began, the last one until the late event is taken; `elapsed` Count
// units into the field. Stepped on from the half-line the last read found while the field start
// and the line length stay as they were, counted afresh otherwise.
static uint32_t vi_half_line(vi_controller *vi, uint32_t field_start, uint32_t elapsed,
                             uint64_t half_lines)
{
    const uint32_t length = vi->count_per_scanline;
    const uint32_t into = elapsed - vi->line_begin;
    if (vi->line_field_start == field_start && vi->line_length == length && into < length)
    {
        // the same half-line
    }
    else if (vi->line_field_start == field_start && vi->line_length == length &&
             into < 2 * uint64_t(length))
    {
        vi->line_number += 1;
        vi->line_begin += length;
    }
    else
    {
        vi->line_field_start = field_start;
        vi->line_length = length;
        vi->line_number = elapsed / length;
        vi->line_begin = vi->line_number * length;
    }
    return vi->line_number < half_lines ? vi->line_number : static_cast<uint32_t>(half_lines - 1);
}

void read_vi_regs(void *opaque, uint32_t address, uint32_t *value)
{
    vi_controller *vi = static_cast<vi_controller *>(opaque);
    uint32_t reg = (address & 0xFFFF) >> 2;
    if (reg >= VI_REGS_COUNT)
    {
        *value = 0;
        return;
    }
    if (reg == VI_CURRENT_REG)
    {
        r4300_core *r4300 = vi_r4300(vi);
        const unsigned int *due = get_event(&r4300->cp0.q, VI_INT);
        if (due != nullptr && vi->count_per_scanline != 0)
        {
            const uint64_t half_lines = uint64_t(vi->regs[VI_V_SYNC_REG]) + 1;
            cp0_update_count(r4300);
            const uint32_t count = r4300_cp0_regs(&r4300->cp0)[CP0_COUNT_REG];
            const uint32_t field_start = *due - vi->delay;
            const uint32_t h = vi_half_line(vi, field_start, count - field_start, half_lines);
            vi->regs[VI_CURRENT_REG] = vi_current_value(vi, h, half_lines);
        }
    }
    *value = vi->regs[reg];
}

uint32_t vi_current_steady_for(const vi_controller *vi, uint32_t count)
{
    r4300_core *r4300 = vi->mi->r4300;
    const unsigned int *due = get_event(&r4300->cp0.q, VI_INT);
    const uint64_t half_lines = uint64_t(vi->regs[VI_V_SYNC_REG]) + 1;
    if (due == nullptr || vi->count_per_scanline == 0)
    {
        return 0xFFFFFFFFu;
    }
    const uint32_t length = vi->count_per_scanline;
    const uint32_t elapsed = count - (*due - vi->delay);
    const uint64_t h = elapsed / length;
    if (h + 1 >= half_lines)
    {
        return 0xFFFFFFFFu; // the last half-line holds until the event
    }
    // The value moves on where the half-lines into the frame become even again (the last
    // half-line of the field holds on to the event).
    const uint64_t t = (vi->field != 0 ? half_lines : 0) + h;
    uint64_t next = h + ((t & 1) != 0 ? 1 : 2);
    if (next + 1 > half_lines)
    {
        next = half_lines - 1;
        if (vi_current_value(vi, uint32_t(next), half_lines) ==
            vi_current_value(vi, uint32_t(h), half_lines))
        {
            return 0xFFFFFFFFu;
        }
    }
    const uint64_t steady = next * length - elapsed;
    return steady < 0xFFFFFFFFu ? uint32_t(steady) : 0xFFFFFFFEu;
}

void vi_vertical_interrupt_event(void *opaque)
{
    vi_controller *vi = static_cast<vi_controller *>(opaque);
    r4300_core *r4300 = vi_r4300(vi);
    if (vi->dp->do_on_unfreeze & DELAY_DP_INT)
    {
        vi->dp->do_on_unfreeze |= DELAY_UPDATESCREEN;
    }
    else if (gfx.updateScreen != nullptr)
    {
        gfx.updateScreen();
    }
    vi->fields[vi->field & 1] =
        vi_field_record{true, vi->regs[VI_ORIGIN_REG], vi->regs[VI_Y_SCALE_REG]};

    new_vi();

    // An interlaced picture alternates its fields, and so does a field of an odd number of
    // half-lines (the counter then starts the next one half a line on).
    if ((vi->regs[VI_STATUS_REG] & 0x40) != 0 || (vi->regs[VI_V_SYNC_REG] & 1) == 0)
    {
        vi->field ^= 1;
    }
    if (CountPerScanlineOverride != 0)
    {
        vi->delay = vi->regs[VI_V_SYNC_REG] == 0
                        ? unsigned(VI_FALLBACK_DELAY)
                        : (vi->regs[VI_V_SYNC_REG] + 1) * vi->count_per_scanline;
    }
    else
    {
        // The next field takes the length of the registers as they are: a state saved by a build
        // that counted fields otherwise keeps its length only for the field it was saved in.
        update_vi_timing(vi);
    }
    if (vi->delay == 0)
    {
        vi->delay = VI_FALLBACK_DELAY;
    }
    // The machine waited in new_vi() for the frontend's next frame, and the frontend may have
    // queued events since (a reset's pre-NMI interrupt lands at the head): the VI's own event is
    // the one taken off and queued again.
    const uint32_t count = r4300_cp0_regs(&r4300->cp0)[CP0_COUNT_REG];
    const unsigned int *due = get_event(&r4300->cp0.q, VI_INT);
    uint32_t next = (due != nullptr ? *due : count) + vi->delay;
    reschedule_interrupt_event(&r4300->cp0, VI_INT, next - count);
    push_frame_bound_past_vi(vi);

    if (vi->regs[VI_V_INTR_REG] < vi->regs[VI_V_SYNC_REG])
    {
        raise_rcp_interrupt(vi->mi, MI_INTR_VI);
    }
}
