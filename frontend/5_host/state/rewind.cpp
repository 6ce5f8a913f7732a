// Rewind: a ring buffer of patches that turn each stored state into the one before it.
#include "5_host/state/rewind.h"

#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "1_base/messages/messages.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_log.h"
#include "1_base/services/host_msg.h"
#include "1_base/services/osd_msg.h"
#include "3_core/core_impl.h"
#include "4_platform/gfx/video/video_driver.h"
#include "5_host/drivers/drivers.h"
#include "5_host/state/state_features.h"
#include "5_host/state/task_save.h"

// Keeps the newest serialized state whole in one block and reaches older ones through patches in a
// ring. While rewind is pressed, state_manager_check_rewind pops a state and loads it into the
// core; otherwise it stores one on every granularity-th call. A store takes two steps:
// state_manager_push_where hands out the spare block, then state_manager_push_do compresses the
// old state against it and swaps the blocks. Offsets before and after each patch link the ring, so
// entries leave at the head when popped and at the tail when room is short.
static rewind_state_t rewind_st;

rewind_state_t *rewind_state_get_ptr(void)
{
    return &rewind_st;
}

static bool rewind_first_call = true;
static unsigned rewind_frame_counter;
static bool rewind_was_rewinding;

bool rewind_frame_is_reversed(void)
{
    return video_driver_frame_reversed();
}

static uint16_t rd16(const uint8_t *p)
{
    return (uint16_t)(p[0] | (p[1] << 8));
}

static void wr16(uint8_t *p, uint16_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}

static uint64_t rd64(const uint8_t *p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

static void wr64(uint8_t *p, uint64_t v)
{
    std::memcpy(p, &v, 8);
}

// Counts the equal 16-bit words before the first difference: one at byte 37 gives 18. No length
// stops the scan, so both pointers must lie in blocks from state_manager_new, whose ends differ.
size_t state_manager_find_change(const uint8_t *a, const uint8_t *b)
{
    size_t off = 0;
    // The sentinels behind the blocks always differ, so the scan ends there at the latest.
    while (std::memcmp(a + off, b + off, 16) == 0)
        off += 16;
    while (a[off] == b[off])
        off++;
    return off / 2;
}

// Stores the older state's words, so applying the patch to the newer state brings the older one
// back. A record is a count, the equal words to skip, and count words; a count of 0 brings a
// 32-bit skip, or the end when that is 0 too. Older 1 2 3 4 against newer 1 9 3 4 gives count 1,
// skip 1, word 2, then the end record.
size_t state_manager_raw_compress(const uint8_t *older, const uint8_t *newer, size_t len,
                                  uint8_t *out)
{
    const uint8_t *o = older;
    const uint8_t *n = newer;
    uint8_t *w = out;
    size_t words = (len + 1) / 2;
    while (words > 0)
    {
        size_t skip = state_manager_find_change(o, n);
        if (skip >= words)
            break;
        o += skip * 2;
        n += skip * 2;
        words -= skip;
        // A skip too big for 16 bits gets its own record: 70000 words become 0, 4464, 1, since
        // 65536 + 4464 = 70000.
        if (skip > 65535)
        {
            uint64_t s = skip > 4294967295u ? 4294967295u : skip;
            wr16(w, 0);
            wr16(w + 2, (uint16_t)(s & 0xffff));
            wr16(w + 4, (uint16_t)(s >> 16));
            w += 6;
            // The skip was applied above in full; re-scan from the changed word.
            if (skip > 4294967295u)
            {
                // Positions moved further than the record says; keep them in step.
                size_t back = skip - 4294967295u;
                o -= back * 2;
                n -= back * 2;
                words += back;
            }
            skip = 0;
        }
        size_t run = 0;
        // A run ends only at two equal words in a row. A single one is copied along, as a new
        // record would cost two words of header; this also keeps a patch within maxcompsize.
        while (rd16(o + run * 2) != rd16(n + run * 2) ||
               rd16(o + run * 2 + 2) != rd16(n + run * 2 + 2))
            run += 2;
        if (run > 0 && rd16(o + run * 2 - 2) == rd16(n + run * 2 - 2))
            run--;
        if (run == 0)
            run = 1;
        if (run > 65535)
            run = 65535;
        // The run may have gone on into the sentinel words, which are no part of the state.
        if (run > words)
            run = words;
        wr16(w, (uint16_t)run);
        wr16(w + 2, (uint16_t)skip);
        std::memcpy(w + 4, o, run * 2);
        w += 4 + run * 2;
        o += run * 2;
        n += run * 2;
        words -= run;
    }
    wr16(w, 0);
    wr16(w + 2, 0);
    wr16(w + 4, 0);
    w += 6;
    return (size_t)(w - out);
}

// Changes the block in place. It must hold the very state that was the newer one when the patch
// was made, since equal words are not stored. A run that would pass the block's end stops the
// work.
static void state_manager_apply(uint8_t *block, size_t blocksize, const uint8_t *patch)
{
    size_t pos = 0;
    size_t words = (blocksize + 1) / 2;
    for (;;)
    {
        uint16_t count = rd16(patch);
        if (count)
        {
            uint16_t skip = rd16(patch + 2);
            pos += skip;
            if (pos + count > words)
                return;
            std::memcpy(block + pos * 2, patch + 4, (size_t)count * 2);
            pos += count;
            patch += 4 + (size_t)count * 2;
        }
        else
        {
            uint32_t skip = (uint32_t)rd16(patch + 2) | ((uint32_t)rd16(patch + 4) << 16);
            if (!skip)
                return;
            pos += skip;
            patch += 6;
        }
    }
}

state_manager_t *state_manager_new(size_t state_size, size_t buffer_size)
{
    state_manager_t *m = (state_manager_t *)std::calloc(1, sizeof(*m));
    if (!m)
        return nullptr;
    // Rounded up to whole 16-bit words: a state of 5 bytes gets blocks of 6.
    m->blocksize = (state_size + 1) & ~(size_t)1;
    m->data = (uint8_t *)std::calloc(1, buffer_size ? buffer_size : 1);
    m->thisblock = (uint8_t *)std::calloc(1, m->blocksize + 24);
    m->nextblock = (uint8_t *)std::calloc(1, m->blocksize + 24);
    if (!m->data || !m->thisblock || !m->nextblock)
    {
        state_manager_destroy(m);
        return nullptr;
    }
    // These values move with their blocks when state_manager_push_do swaps them, so they differ in
    // either arrangement.
    wr16(m->thisblock + m->blocksize + 6, 0);
    wr16(m->nextblock + m->blocksize + 6, 1);
    // Bounds a patch: the whole state, four header bytes per run of up to 65535 words (131070
    // bytes), and 22 more. The end record takes 6 of those, which leaves 16 for the two offsets
    // beside a patch.
    m->maxcompsize = m->blocksize + ((state_size + 131069) / 131070) * 4 + 22;
    m->capacity = buffer_size;
    m->head = m->data + 8;
    m->tail = m->data + 8;
    return m;
}

void state_manager_destroy(state_manager_t *m)
{
    if (!m)
        return;
    std::free(m->data);
    std::free(m->thisblock);
    std::free(m->nextblock);
    std::free(m);
}

// The first pop after a push hands out thisblock itself; later ones step head back by one patch
// and turn thisblock into the state before. The result points into the manager, so the next pop
// changes what it shows.
bool state_manager_pop(state_manager_t *m, const uint8_t **out)
{
    *out = m->thisblock;
    if (m->thisblock_valid)
    {
        m->thisblock_valid = false;
        m->entries--;
        return true;
    }
    if (m->head == m->tail)
        return false;
    size_t back = (size_t)rd64(m->head - 8);
    m->head = m->data + back;
    state_manager_apply(m->thisblock, m->blocksize, m->head + 8);
    m->entries--;
    return true;
}

// After a rewind thisblock has already been handed out, so one more state is rebuilt first. The
// next patch then leads back to the state before the one last loaded.
uint8_t *state_manager_push_where(state_manager_t *m)
{
    if (!m->thisblock_valid)
    {
        const uint8_t *ignored;
        if (state_manager_pop(m, &ignored))
        {
            m->entries++;
            m->thisblock_valid = true;
        }
    }
    return m->nextblock;
}

void state_manager_push_do(state_manager_t *m)
{
    // A buffer that holds no patch keeps only the newest state, never one from long ago.
    if (m->thisblock_valid && m->capacity >= m->maxcompsize + 8)
    {
        for (;;)
        {
            // Free bytes from head around to tail, less 8. The - 1 and + 1 make a remainder of 0
            // come out as the full capacity. With capacity 1000, tail at 8 and head at 308, this
            // is 691 + 1 = 692.
            size_t space =
                (((size_t)(m->tail - m->data) + m->capacity - 8 - (size_t)(m->head - m->data) - 1) %
                 m->capacity) +
                1;
            if (space > m->maxcompsize)
                break;
            m->tail = m->data + rd64(m->tail);
            m->entries--;
        }
        uint8_t *start = m->head + 8;
        size_t size = state_manager_raw_compress(m->thisblock, m->nextblock, m->blocksize, start);
        uint8_t *end = start + size;
        if ((size_t)(end - m->data) + m->maxcompsize > m->capacity)
        {
            // Head is about to land at offset 8. Equal head and tail mean an empty ring, so a tail
            // standing there moves on first.
            if (m->tail == m->data + 8)
                m->tail = m->data + rd64(m->tail);
            end = m->data;
        }
        // With head at 8 and a patch of 100 bytes, end is 116: 8 is stored there for
        // state_manager_pop, 124 is stored at 8 for dropping from the tail, and head becomes 124.
        wr64(end, (uint64_t)(m->head - m->data));
        wr64(m->head, (uint64_t)(end + 8 - m->data));
        m->head = end + 8;
    }
    else if (m->thisblock_valid)
        m->entries--;
    else
        m->thisblock_valid = true;
    uint8_t *tmp = m->thisblock;
    m->thisblock = m->nextblock;
    m->nextblock = tmp;
    m->entries++;
}

static void rewind_push(rewind_state_t *rw)
{
    // A state is serialized straight into a block of the buffer.
    assert(rw->manager && rw->state_size <= rw->manager->blocksize);
    state_manager_t *m = rw->manager;
    uint8_t *block = state_manager_push_where(m);
    // When serializing fails the ring stays as it is, and nextblock is simply written again at the
    // next try.
    if (content_serialize_state(block, rw->state_size))
        state_manager_push_do(m);
}

void rewind_init(rewind_state_t *rw, uint64_t buffer_size)
{
    if (rw->manager)
        return;
    if (core_env_get()->audio_callback.callback)
    {
        log_error("%s.\n", msg_text_get(MSG_ID_IMPLEMENTATION_USES_THREADED_AUDIO_CANNOT_USE));
        return;
    }
    rw->state_size = content_state_container_size();
    if (!rw->state_size)
    {
        log_error("%s.\n", msg_text_get(MSG_ID_FAILED_TO_INITIALIZE_REWIND_BUFFER_REWINDING));
        return;
    }
    log_info("%s: %u MB\n", msg_text_get(MSG_ID_INITIALIZING_REWIND_BUFFER_WITH_SIZE),
             (unsigned)((uint32_t)buffer_size / 1000000));
    rw->manager = state_manager_new(rw->state_size, (size_t)buffer_size);
    if (!rw->manager)
    {
        log_warn("%s.\n", msg_text_get(MSG_ID_FAILED_TO_INITIALIZE_REWIND_BUFFER_REWINDING));
        return;
    }
    // The buffer must hold at least one step back of this core's state.
    if (rw->manager->capacity < rw->manager->maxcompsize + 8)
    {
        char msg[256];
        // The need is rounded up, so 2500000 bytes show as 3 MB, while the buffer's size is
        // rounded down.
        std::snprintf(
            msg, sizeof(msg), "%s (%u MB, a state needs %u MB). Rewinding will be disabled.",
            msg_text_get(MSG_ID_THE_REWIND_BUFFER_IS_TOO_SMALL), (unsigned)(buffer_size / 1000000),
            (unsigned)((rw->manager->maxcompsize + 8 + 999999) / 1000000));
        log_error("%s\n", msg);
        osd_msg_push(msg, 1, 180, true, nullptr, 0, 0);
        rewind_deinit(rw);
        return;
    }
    rewind_push(rw);
}

void rewind_deinit(rewind_state_t *rw)
{
    state_manager_destroy(rw->manager);
    rw->manager = nullptr;
    rw->state_size = 0;
}

bool state_manager_check_rewind(rewind_state_t *rw, bool pressed, unsigned granularity, bool paused,
                                char *msg, size_t msg_size, unsigned *duration)
{
    // Achievements hardcore mode allows no rewinding.
    if (state_hardcore_active())
        return false;
    bool was_reversed = false;
    bool result = false;
    if (video_driver_frame_reversed())
    {
        // The audio the core made during the rewound frame, played backwards.
        audio_driver_flush_rewind();
        video_driver_set_frame_reversed(false);
        was_reversed = true;
    }
    if (rewind_first_call)
    {
        rewind_first_call = false;
        return false;
    }
    state_manager_t *m = rw->manager;
    // A buffer exists exactly while the size of the states it holds is known.
    assert((m != nullptr) == (rw->state_size != 0));
    if (!m)
        return false;
    if (pressed)
    {
        const uint8_t *block = nullptr;
        if (state_manager_pop(m, &block))
        {
            if (!was_reversed)
                state_netplay_rewind_begin();
            video_driver_set_frame_reversed(true);
            audio_driver_setup_rewind();
            std::snprintf(msg, msg_size, "%s", msg_text_get(MSG_ID_WIDGET_REWINDING));
            *duration = paused ? 1 : 30;
            content_deserialize_state(block, rw->state_size);
        }
        else
        {
            // Nothing older is left, so the same state is loaded again on each frame that rewind
            // stays pressed.
            content_deserialize_state(m->thisblock, rw->state_size);
            if (was_reversed)
                state_netplay_rewind_end();
            std::snprintf(msg, msg_size, "%s", msg_text_get(MSG_ID_REACHED_END_OF_REWIND_BUFFER));
            *duration = 30;
        }
        rewind_was_rewinding = true;
        result = true;
    }
    else
    {
        if (was_reversed)
            state_netplay_rewind_end();
        rewind_was_rewinding = false;
        // A granularity of 0 counts as 1. With 3 the counter goes 1, 2, 0, so every third call
        // stores a state.
        unsigned g = granularity ? granularity : 1;
        rewind_frame_counter = (rewind_frame_counter + 1) % g;
        if (rewind_frame_counter == 0)
            rewind_push(rw);
    }
    // While the frame runs backwards its audio is gathered reversed.
    frontend_state_t *st = frontend_state_get_ptr();
    if (st->core.vexa_set_audio_sample && st->core.vexa_set_audio_sample_batch)
    {
        st->core.vexa_set_audio_sample(video_driver_frame_reversed() ? audio_driver_sample_rewind
                                                                     : audio_driver_sample);
        st->core.vexa_set_audio_sample_batch(video_driver_frame_reversed()
                                                 ? audio_driver_sample_batch_rewind
                                                 : audio_driver_sample_batch);
    }
    return result;
}
