// The frame ring's slots and their input records, the per-device word counts, and the complete
// cursor.
#include "5_host/netplay/netplay_private.h"

#include <cstdlib>
#include <cstring>

#include <vantric.h>

size_t netplay_next_slot(const netplay_t *netplay, size_t slot)
{
    return (slot + 1) % netplay->ring_size;
}

size_t netplay_prev_slot(const netplay_t *netplay, size_t slot)
{
    return slot == 0 ? netplay->ring_size - 1 : slot - 1;
}

uint32_t netplay_device_words(uint32_t type)
{
    switch (type & VEXA_DEVICE_MASK)
    {
        case VEXA_DEVICE_JOYPAD:
            return 1;
        case VEXA_DEVICE_MOUSE:
        case VEXA_DEVICE_LIGHTGUN:
            return 2;
        case VEXA_DEVICE_KEYBOARD:
            return 5;
        case VEXA_DEVICE_ANALOG:
            return 3;
        default:
            return 0;
    }
}

uint32_t netplay_expected_input_size(const netplay_t *netplay, uint32_t devices)
{
    uint32_t words = 0;
    for (uint32_t d = 0; d < NETPLAY_MAX_DEVICES; d++)
        if (devices & (1u << d))
            words += netplay_device_words(netplay->device_types[d]);
    return words * 4;
}

namespace
{

void release_list(netplay_input_entry *list)
{
    for (netplay_input_entry *e = list; e; e = e->next)
        e->in_use = false;
}

void free_list(netplay_input_entry *list)
{
    while (list)
    {
        netplay_input_entry *next = list->next;
        std::free(list->data);
        std::free(list);
        list = next;
    }
}

} // namespace

bool netplay_frame_prepare(netplay_t *netplay, netplay_frame *frame, uint32_t frame_num)
{
    if (frame->occupied)
    {
        if (frame->frame == frame_num)
            return true;
        if (frame->frame >= netplay->confirmed_frame)
            return false;
    }
    // What the slot held belongs to another frame.
    netplay_frame_drop_state(netplay, frame);
    frame->frame = frame_num;
    frame->occupied = true;
    frame->crc = 0;
    for (uint32_t d = 0; d < NETPLAY_MAX_DEVICES; d++)
    {
        release_list(frame->merged[d]);
        release_list(frame->actual[d]);
        release_list(frame->predicted[d]);
    }
    frame->local_done = false;
    std::memset(frame->client_done, 0, sizeof(frame->client_done));
    return true;
}

void netplay_frame_free(netplay_t *netplay, netplay_frame *frame)
{
    if (frame->state)
    {
        std::free(frame->state);
        frame->state = nullptr;
        netplay->states_allocated--;
    }
    for (uint32_t d = 0; d < NETPLAY_MAX_DEVICES; d++)
    {
        free_list(frame->merged[d]);
        free_list(frame->actual[d]);
        free_list(frame->predicted[d]);
        frame->merged[d] = frame->actual[d] = frame->predicted[d] = nullptr;
    }
}

namespace
{

// Whether a CRC is still to be taken or compared with this frame's state: on a server the frames
// of its check interval that the confirmed cursor has not passed, on a client those a CRC arrived
// for before they were confirmed.
bool crc_pending(const netplay_t *netplay, const netplay_frame *frame)
{
    if (frame->frame < netplay->confirmed_frame)
        return false;
    if (!netplay->hosting)
        return frame->crc != 0;
    int32_t interval = netplay->crc_interval;
    uint32_t every = (uint32_t)(interval < 0 ? -(int64_t)interval : interval);
    return every != 0 && frame->frame % every == 0;
}

// The frame whose state is needed least, other than `keep`: a slot whose state belongs to no
// frame, else the oldest frame before the newest state at or before the confirmed frame (where a
// replay starts), else of the frames after it the one whose loss leaves the shortest stretch
// without a state; frames with a CRC pending go last.
netplay_frame *least_needed(netplay_t *netplay, const netplay_frame *keep)
{
    struct held
    {
        netplay_frame *frame;
        uint32_t num;
    };
    held list[256];
    size_t count = 0;
    for (size_t i = 0; i < netplay->ring_size; i++)
    {
        netplay_frame *f = &netplay->ring[i];
        if (!f->state || f == keep)
            continue;
        if (!f->occupied)
            return f;
        if (count < sizeof(list) / sizeof(list[0]))
            list[count++] = {f, f->frame};
    }
    if (count == 0)
        return nullptr;
    // Insertion sort by frame number: the list is at most the ring's length.
    for (size_t i = 1; i < count; i++)
        for (size_t j = i; j > 0 && list[j - 1].num > list[j].num; j--)
        {
            held t = list[j];
            list[j] = list[j - 1];
            list[j - 1] = t;
        }
    size_t anchor = count;
    for (size_t i = 0; i < count; i++)
        if (list[i].num <= netplay->confirmed_frame)
            anchor = i;
    // With none at or before the confirmed frame (the frame before holds none, as frame 0),
    // the oldest one after it is where a replay must start.
    if (anchor == count)
        anchor = 0;
    netplay_frame *best = nullptr;
    uint64_t best_score = UINT64_MAX;
    for (size_t i = 0; i < count; i++)
    {
        if (i == anchor)
            continue;
        uint64_t score;
        if (i < anchor)
            score = list[i].num; // older than the replay start: the oldest goes first
        else
        {
            uint32_t prev = i > 0 ? list[i - 1].num : list[i].num;
            uint32_t next = i + 1 < count ? list[i + 1].num : list[i].num;
            if (i + 1 == count && keep && keep->frame > next)
                next = keep->frame;
            score = (1ull << 33) + (uint64_t)(next - prev);
        }
        if (crc_pending(netplay, list[i].frame))
            score += 1ull << 40;
        if (score < best_score)
        {
            best_score = score;
            best = list[i].frame;
        }
    }
    return best ? best : list[anchor].frame;
}

} // namespace

size_t netplay_state_limit(const netplay_t *netplay)
{
    if (netplay->state_size == 0)
        return 0;
    uint64_t budget = netplay->state_budget ? netplay->state_budget : NETPLAY_STATE_BUDGET_DEFAULT;
    uint64_t n = budget / netplay->state_size;
    if (n < NETPLAY_STATES_MIN)
        n = NETPLAY_STATES_MIN;
    if (n > netplay->ring_size)
        n = netplay->ring_size;
    return (size_t)n;
}

uint64_t netplay_state_bytes_held(const netplay_t *netplay)
{
    return (uint64_t)netplay->states_allocated * netplay->state_size;
}

void *netplay_frame_state(netplay_t *netplay, netplay_frame *frame)
{
    if (frame->state)
        return frame->state;
    if (netplay->state_size == 0)
        return nullptr;
    if (netplay->states_free_count > 0)
        frame->state = netplay->states_free[--netplay->states_free_count];
    else if (netplay->states_allocated < netplay_state_limit(netplay))
    {
        if (!netplay->states_free)
        {
            netplay->states_free =
                (void **)std::calloc(netplay->ring_size ? netplay->ring_size : 1, sizeof(void *));
            if (!netplay->states_free)
                return nullptr;
        }
        frame->state = std::malloc(netplay->state_size);
        if (frame->state)
            netplay->states_allocated++;
    }
    else if (netplay_frame *victim = least_needed(netplay, frame))
    {
        frame->state = victim->state;
        victim->state = nullptr;
    }
    return frame->state;
}

void netplay_frame_drop_state(netplay_t *netplay, netplay_frame *frame)
{
    if (!frame->state)
        return;
    if (netplay->states_free && netplay->states_free_count < netplay->ring_size)
        netplay->states_free[netplay->states_free_count++] = frame->state;
    else
    {
        std::free(frame->state);
        netplay->states_allocated--;
    }
    frame->state = nullptr;
}

void netplay_free_states(netplay_t *netplay)
{
    for (size_t i = 0; netplay->ring && i < netplay->ring_size; i++)
        if (netplay->ring[i].state)
        {
            std::free(netplay->ring[i].state);
            netplay->ring[i].state = nullptr;
        }
    for (size_t i = 0; i < netplay->states_free_count; i++)
        std::free(netplay->states_free[i]);
    std::free(netplay->states_free);
    netplay->states_free = nullptr;
    netplay->states_free_count = 0;
    netplay->states_allocated = 0;
}

netplay_input_entry *netplay_input_entry_find(netplay_input_entry *list, uint32_t client,
                                              uint32_t words)
{
    for (netplay_input_entry *e = list; e; e = e->next)
        if (e->in_use && e->client == client && e->words == words)
            return e;
    return nullptr;
}

netplay_input_entry *netplay_input_entry_take(netplay_input_entry **list, uint32_t client,
                                              uint32_t words)
{
    netplay_input_entry *free_entry = nullptr;
    for (netplay_input_entry *e = *list; e; e = e->next)
    {
        if (e->in_use && e->client == client)
            return e->words == words ? e : nullptr;
        if (!e->in_use && e->words == words && !free_entry)
            free_entry = e;
    }
    if (!free_entry)
    {
        free_entry = (netplay_input_entry *)std::calloc(1, sizeof(netplay_input_entry));
        if (!free_entry)
            return nullptr;
        free_entry->data = (uint32_t *)std::calloc(words ? words : 1, sizeof(uint32_t));
        if (!free_entry->data)
        {
            std::free(free_entry);
            return nullptr;
        }
        free_entry->words = words;
        free_entry->next = *list;
        *list = free_entry;
    }
    free_entry->client = client;
    free_entry->in_use = true;
    std::memset(free_entry->data, 0, (words ? words : 1) * sizeof(uint32_t));
    return free_entry;
}

void netplay_update_complete(netplay_t *netplay)
{
    if (netplay->hosting && netplay->player_mask < 2)
    {
        netplay->complete_slot = netplay->local_slot;
        netplay->complete_frame = netplay->local_frame;
        return;
    }
    bool found = false;
    size_t slot = netplay->local_slot;
    uint32_t frame = netplay->local_frame;
    for (uint32_t c = 0; c < NETPLAY_MAX_CLIENTS; c++)
    {
        uint32_t bit = 1u << c;
        // The server takes a slave's input as it comes and never waits for it. A client learns
        // a slave's input (its own too) only from the server, so there it counts like a player's:
        // a frame is not complete, and not confirmed, before it has arrived.
        if (!(netplay->player_mask & bit) || (netplay->hosting && (netplay->slave_mask & bit)))
            continue;
        if (!found || netplay->received_frame[c] < frame)
        {
            slot = netplay->received_slot[c];
            frame = netplay->received_frame[c];
            found = true;
        }
    }
    if (!netplay->hosting && netplay->host_frame < frame)
    {
        slot = netplay->host_slot;
        frame = netplay->host_frame;
        found = true;
    }
    netplay->complete_slot = slot;
    netplay->complete_frame = frame;
}

void netplay_jump_to_local(netplay_t *netplay)
{
    netplay->run_slot = netplay->local_slot;
    netplay->run_frame = netplay->local_frame;
    netplay_update_complete(netplay);
    if (netplay->complete_frame < netplay->run_frame)
    {
        for (uint32_t c = 0; c < NETPLAY_MAX_CLIENTS; c++)
        {
            if (!(netplay->player_mask & (1u << c)) ||
                netplay->received_frame[c] >= netplay->run_frame)
                continue;
            netplay->received_slot[c] = netplay->run_slot;
            netplay->received_frame[c] = netplay->run_frame;
        }
        if (!netplay->hosting && netplay->host_frame < netplay->run_frame)
        {
            netplay->host_slot = netplay->run_slot;
            netplay->host_frame = netplay->run_frame;
        }
        netplay_update_complete(netplay);
    }
    if (netplay->confirmed_frame < netplay->run_frame)
    {
        netplay->confirmed_slot = netplay->run_slot;
        netplay->confirmed_frame = netplay->run_frame;
    }
}
