// The frame ring's slots and their input records, the per-device word counts, and the complete
// cursor.
#include "netplay/netplay_private.h"

#include <cstdlib>
#include <cstring>

#include <vantric.h>

// Keeps the input records of the ring's frame slots and works out the complete cursor, the slot
// and frame up to which all awaited input has arrived. A slot is claimed with
// netplay_frame_prepare, after which netplay_input_entry_take hands out one record per client and
// netplay_input_entry_find looks it up. Records are recycled through their in_use flag and go back
// to the heap only in netplay_frame_free. The confirmed frame ties both halves together, since a
// slot is reused only once its frame lies behind it.
size_t netplay_next_slot(const netplay_t *netplay, size_t slot)
{
    return (slot + 1) % netplay->ring_size;
}

// Slot 0 is handled apart because subtracting 1 from an unsigned zero would wrap to a huge index.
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

// Size in bytes, at 4 bytes a word: a set holding a joypad (1 word) and an analog device (3 words)
// needs 16. Devices of an unknown type add nothing.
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

// Only clears the flags. The records stay linked with their buffers, so netplay_input_entry_take
// can reuse them without allocating.
void release_list(netplay_input_entry *list)
{
    for (netplay_input_entry *e = list; e; e = e->next)
        e->in_use = false;
}

void free_list(netplay_input_entry *list)
{
    while (list)
    {
        // The link has to be read before its node is freed.
        netplay_input_entry *next = list->next;
        std::free(list->data);
        std::free(list);
        list = next;
    }
}

} // namespace

// Claims a ring slot for a frame. Asking again for the frame it already holds succeeds and keeps
// its records. Otherwise the old frame must be behind the confirmed one: with confirmed_frame at
// 100, a slot holding 99 is recycled and one holding 100 is refused. The state buffer is left
// alone.
bool netplay_frame_prepare(netplay_t *netplay, netplay_frame *frame, uint32_t frame_num)
{
    if (frame->occupied)
    {
        if (frame->frame == frame_num)
            return true;
        if (frame->frame >= netplay->confirmed_frame)
            return false;
    }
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
    (void)netplay;
    std::free(frame->state);
    frame->state = nullptr;
    for (uint32_t d = 0; d < NETPLAY_MAX_DEVICES; d++)
    {
        free_list(frame->merged[d]);
        free_list(frame->actual[d]);
        free_list(frame->predicted[d]);
        // Cleared pointers make a second call harmless and let the lists start empty again.
        frame->merged[d] = frame->actual[d] = frame->predicted[d] = nullptr;
    }
}

netplay_input_entry *netplay_input_entry_find(netplay_input_entry *list, uint32_t client, uint32_t words)
{
    for (netplay_input_entry *e = list; e; e = e->next)
        if (e->in_use && e->client == client && e->words == words)
            return e;
    return nullptr;
}

// Returns the client's live record with its data untouched, or a zeroed one that was recycled or
// newly allocated. Null means that memory ran out or that the client already has a live record of
// another size.
netplay_input_entry *netplay_input_entry_take(netplay_input_entry **list, uint32_t client, uint32_t words)
{
    netplay_input_entry *free_entry = nullptr;
    for (netplay_input_entry *e = *list; e; e = e->next)
    {
        // The whole list is searched before a free record is used, since the client's live record
        // may come after it.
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
        // At least one word is allocated, because calloc may return null for a size of zero and
        // that would look like a failure.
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
    // A mask below 2 has at most bit 0 set, so a host has no other player to wait for.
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
        // The first awaited client replaces the local starting values even when it is ahead of
        // them; after that the lowest frame wins. Clients at 40, 37 and 42 give 37.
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

// Moves the run cursor to the local frame and pulls lagging cursors up to it, never back. With the
// local frame at 50, a player received up to 47 is set to 50 while one at 52 stays, so the
// complete frame becomes 50.
void netplay_jump_to_local(netplay_t *netplay)
{
    netplay->run_slot = netplay->local_slot;
    netplay->run_frame = netplay->local_frame;
    netplay_update_complete(netplay);
    if (netplay->complete_frame < netplay->run_frame)
    {
        for (uint32_t c = 0; c < NETPLAY_MAX_CLIENTS; c++)
        {
            if (!(netplay->player_mask & (1u << c)) || netplay->received_frame[c] >= netplay->run_frame)
                continue;
            netplay->received_slot[c] = netplay->run_slot;
            netplay->received_frame[c] = netplay->run_frame;
        }
        if (!netplay->hosting && netplay->host_frame < netplay->run_frame)
        {
            netplay->host_slot = netplay->run_slot;
            netplay->host_frame = netplay->run_frame;
        }
        // Computed again because the cursors it is derived from have just moved.
        netplay_update_complete(netplay);
    }
    if (netplay->confirmed_frame < netplay->run_frame)
    {
        netplay->confirmed_slot = netplay->run_slot;
        netplay->confirmed_frame = netplay->run_frame;
    }
}
