/*
 * Plays up to two queued buffers and times them with AI_INT events on the processor's Count. A
 * write to AI_LEN_REG queues a buffer, do_dma starts it, and ai_end_of_dma_event ends it and
 * starts the waiting one. Samples reach the audio backend piecemeal: each read of AI_LEN_REG
 * pushes what has played since the last push, and the end event pushes the rest. last_read ties
 * these together as the number of bytes of fifo[0] not yet pushed.
 */
#include "device/rcp/ai/ai_controller.h"

#include <cstring>

#include "device/memory/memory.h"
#include "device/r4300/r4300_core.h"
#include "device/rcp/mi/mi_controller.h"
#include "device/rcp/vi/vi_controller.h"
#include "device/rdram/rdram.h"

static r4300_core *ai_r4300(ai_controller *ai)
{
    return ai->mi->r4300;
}

void init_ai(ai_controller *ai, mi_controller *mi, ri_controller *ri, vi_controller *vi, void *aout,
             const audio_out_backend_interface *iaout)
{
    ai->mi = mi;
    ai->ri = ri;
    ai->vi = vi;
    ai->aout = aout;
    ai->iaout = iaout;
}

void poweron_ai(ai_controller *ai)
{
    std::memset(ai->regs, 0, sizeof(ai->regs));
    std::memset(ai->fifo, 0, sizeof(ai->fifo));
    ai->samples_format_changed = 0;
    ai->last_read = 0;
    ai->delayed_carry = 0;
}

// Cycles a buffer of len bytes plays. A rate register that leaves no sample per second, or a
// rate so high that a sample takes no cycle, is clamped so that the division stays defined and
// the end-of-buffer event lies at least one cycle ahead.
static unsigned int get_dma_duration(ai_controller *ai, uint32_t len)
{
    uint32_t divider = ai->regs[AI_DACRATE_REG] + 1;
    uint64_t samples_per_sec = divider != 0 ? ai->vi->clock / divider : 0;
    if (samples_per_sec == 0)
    {
        samples_per_sec = 1;
    }
    // Emulated time as the fields count it, so that a field's worth of sound plays in a field.
    uint64_t counts_per_sec = vi_count_per_second(ai->vi);
    // A sample takes 4 bytes. At 46875000 counts and 44100 samples per second, a byte lasts 265
    // counts, so 4096 bytes last 1085440.
    uint64_t duration = uint64_t(len) * (counts_per_sec / (4 * samples_per_sec));
    if (duration == 0)
    {
        duration = 1;
    }
    // Due times are compared with Count as signed 32-bit differences, so an event must lie less
    // than 2^31 ahead.
    if (duration > 0x7FFFFFFF)
    {
        duration = 0x7FFFFFFF;
    }
    return static_cast<unsigned int>(duration);
}

// Pushes count bytes of the playing buffer from its first byte not yet pushed, clipped to RDRAM.
static void push_audio_samples(ai_controller *ai, uint32_t count)
{
    if (ai->iaout == nullptr || ai->iaout->push_samples == nullptr || count == 0)
    {
        return;
    }
    rdram *r = ai->ri->rdram;
    // last_read starts at the buffer's length and only falls, so the difference is what was
    // already pushed: with length 0x1000 and 0x400 left, pushing resumes at offset 0xC00.
    uint64_t start = uint64_t(ai->fifo[0].address & ~3u) + (ai->fifo[0].length - ai->last_read);
    if (start >= r->dram_size)
    {
        return;
    }
    if (count > r->dram_size - start)
    {
        count = static_cast<uint32_t>(r->dram_size - start);
    }
    ai->iaout->push_samples(ai->aout, rdram_bytes(r) + start, count);
}

static void do_dma(ai_controller *ai, ai_dma *d)
{
    // A format change waits for the next buffer to start, so writing both rate registers costs one
    // set_format call.
    if (ai->samples_format_changed)
    {
        unsigned int frequency =
            ai->regs[AI_DACRATE_REG] == 0
                ? 44100
                : ai->vi->clock /
                      (ai->regs[AI_DACRATE_REG] + 1 != 0 ? ai->regs[AI_DACRATE_REG] + 1 : 1);
        unsigned int bits = ai->regs[AI_BITRATE_REG] == 0 ? 16 : ai->regs[AI_BITRATE_REG] + 1;
        if (ai->iaout != nullptr && ai->iaout->set_format != nullptr)
        {
            ai->iaout->set_format(ai->aout, frequency, bits);
        }
        ai->samples_format_changed = 0;
    }
    ai->last_read = d->length;
    // If the previous buffer ended on an 8 KiB boundary, this one plays from 0x2000 further on. A
    // buffer at 0x101000 of length 0x1000 ends at 0x102000 and sets the carry; a following one
    // given as 0x102000 then plays from 0x104000.
    if (ai->delayed_carry)
    {
        d->address += 0x2000;
    }
    ai->delayed_carry = ((d->address + d->length) & 0x1FFF) == 0 ? 1 : 0;

    if (d->duration == 0)
    {
        d->duration = 1; // a restored buffer without duration still ends after the present Count
    }
    r4300_core *r4300 = ai_r4300(ai);
    // The event is placed relative to Count, which has to be current first.
    cp0_update_count(r4300);
    add_interrupt_event(&r4300->cp0, AI_INT, d->duration);
}

void read_ai_regs(void *opaque, uint32_t address, uint32_t *value)
{
    ai_controller *ai = static_cast<ai_controller *>(opaque);
    uint32_t reg = (address & 0xFFFF) >> 2;
    if (reg >= AI_REGS_COUNT)
    {
        *value = 0;
        return;
    }
    if (reg != AI_LEN_REG)
    {
        *value = ai->regs[reg];
        return;
    }
    uint32_t remaining = 0;
    if (ai->fifo[0].duration != 0)
    {
        r4300_core *r4300 = ai_r4300(ai);
        cp0_update_count(r4300);
        const unsigned int *due = get_event(&r4300->cp0.q, AI_INT);
        uint32_t count = r4300_cp0_regs(&r4300->cp0)[CP0_COUNT_REG];
        // The signed difference keeps the order right when Count wraps past 0xFFFFFFFF.
        if (due != nullptr && static_cast<int32_t>(count - *due) < 0)
        {
            // The bytes left shrink in proportion to the time left: with 542720 of 1085440 counts
            // to go, 4096 bytes read as 2048. The product needs 64 bits.
            uint64_t left = uint64_t(*due - count) * ai->fifo[0].length / ai->fifo[0].duration;
            remaining =
                static_cast<uint32_t>(left > ai->fifo[0].length ? ai->fifo[0].length : left) & ~7u;
        }
    }
    *value = remaining;
    // Reading the register has a side effect: the bytes played since the last push go to the
    // backend now.
    if (remaining < ai->last_read)
    {
        push_audio_samples(ai, ai->last_read - remaining);
        ai->last_read = remaining;
    }
}

// Repeats the length formula of read_ai_regs without pushing samples or updating Count; the two
// must stay in step.
uint32_t ai_len_steady_for(const ai_controller *ai, uint32_t count)
{
    if (ai->fifo[0].duration == 0)
    {
        return 0xFFFFFFFFu;
    }
    const unsigned int *due = get_event(&ai->mi->r4300->cp0.q, AI_INT);
    if (due == nullptr || static_cast<int32_t>(count - *due) >= 0)
    {
        return 0xFFFFFFFFu; // 0 until the event
    }
    const uint64_t left = *due - count;
    const uint64_t length = ai->fifo[0].length;
    const uint64_t duration = ai->fifo[0].duration;
    const uint64_t fill = left * length / duration;
    const uint64_t value = (fill > length ? length : fill) & ~uint64_t(7);
    if (value == 0)
    {
        return 0xFFFFFFFFu;
    }
    // The value holds while left * length / duration stays at or above it.
    const uint64_t least = (value * duration + length - 1) / length;
    // With length 64, duration 640 and 100 counts left, the value is 8 and least is 80, so it
    // holds for 21 counts.
    return static_cast<uint32_t>(left - least + 1);
}

void write_ai_regs(void *opaque, uint32_t address, uint32_t value, uint32_t mask)
{
    ai_controller *ai = static_cast<ai_controller *>(opaque);
    uint32_t reg = (address & 0xFFFF) >> 2;
    switch (reg)
    {
        // Any write acknowledges the interrupt, whatever its value; the status bits stay.
        case AI_STATUS_REG:
            clear_rcp_interrupt(ai->mi, MI_INTR_AI);
            break;
        case AI_LEN_REG:
        {
            masked_write(&ai->regs[AI_LEN_REG], value, mask);
            ai->regs[AI_LEN_REG] &= AI_LEN_MASK;
            uint32_t length = ai->regs[AI_LEN_REG];
            if (length == 0)
            {
                break;
            }
            // The duration is fixed with the rate in force now, even if the buffer has to wait.
            ai_dma d = {ai->regs[AI_DRAM_ADDR_REG], length, get_dma_duration(ai, length)};
            if (ai->regs[AI_STATUS_REG] & AI_STATUS_BUSY)
            {
                // A further write while the queue is full replaces the waiting buffer.
                ai->fifo[1] = d;
                ai->regs[AI_STATUS_REG] |= AI_STATUS_FULL;
            }
            else
            {
                ai->fifo[0] = d;
                ai->regs[AI_STATUS_REG] |= AI_STATUS_BUSY;
                do_dma(ai, &ai->fifo[0]);
            }
            break;
        }
        case AI_DACRATE_REG:
        case AI_BITRATE_REG:
            // Has to be compared before masked_write stores the new value.
            if ((value & mask) != ai->regs[reg])
            {
                ai->samples_format_changed = 1;
            }
            masked_write(&ai->regs[reg], value, mask);
            break;
        case AI_DRAM_ADDR_REG:
            masked_write(&ai->regs[reg], value, mask);
            ai->regs[reg] &= AI_DRAM_ADDR_MASK;
            break;
        case AI_CONTROL_REG:
            masked_write(&ai->regs[reg], value, mask);
            break;
        default:
            break;
    }
}

void ai_end_of_dma_event(void *opaque)
{
    ai_controller *ai = static_cast<ai_controller *>(opaque);
    // The rest must be pushed while fifo[0] still describes the finished buffer.
    if (ai->last_read != 0)
    {
        push_audio_samples(ai, ai->last_read);
        ai->last_read = 0;
    }
    if (ai->regs[AI_STATUS_REG] & AI_STATUS_FULL)
    {
        ai->regs[AI_STATUS_REG] &= ~uint32_t(AI_STATUS_FULL);
        ai->fifo[0] = ai->fifo[1];
        do_dma(ai, &ai->fifo[0]);
    }
    else
    {
        // With nothing waiting, playback stops and a pending carry does not reach the next buffer.
        ai->regs[AI_STATUS_REG] &= ~uint32_t(AI_STATUS_BUSY);
        ai->delayed_carry = 0;
    }
    raise_rcp_interrupt(ai->mi, MI_INTR_AI);
}
