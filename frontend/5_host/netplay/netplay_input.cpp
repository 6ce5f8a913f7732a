// Netplay input: this frontend's input captured into the frame ring, the merge of every player's
// input for a device, and the answers to the core's input queries.
#include "5_host/netplay/netplay_private.h"

#include <cstdlib>
#include <cstring>

#include <vantric.h>

namespace
{

const unsigned KEY_CODE_LIMIT = 324;
const uint32_t KEY_COUNT = 137;

// Key index -> key code, and its reverse.
struct key_tables
{
    unsigned codes[KEY_COUNT];
    uint8_t index_of[KEY_CODE_LIMIT];

    key_tables() : codes{}, index_of{}
    {
        static const unsigned ranges[][2] = {{0, 0},    {8, 8},     {9, 9},     {10, 10},  {12, 12},
                                             {13, 13},  {19, 19},   {27, 27},   {32, 36},  {38, 64},
                                             {91, 122}, {127, 127}, {256, 296}, {300, 322}};
        uint32_t k = 0;
        for (const auto &r : ranges)
            for (unsigned code = r[0]; code <= r[1] && k < KEY_COUNT; code++, k++)
            {
                codes[k] = code;
                index_of[code] = (uint8_t)k;
            }
    }
};

const key_tables &keys(void)
{
    static const key_tables tables;
    return tables;
}

bool digital_word(uint32_t type, uint32_t w)
{
    return (type & VEXA_DEVICE_MASK) == VEXA_DEVICE_KEYBOARD || w == 0;
}

int16_t half(uint32_t word, bool high)
{
    return (int16_t)(uint16_t)(high ? word >> 16 : word & 0xFFFF);
}

uint32_t pack(int16_t low, int16_t high)
{
    return (uint32_t)(uint16_t)low | ((uint32_t)(uint16_t)high << 16);
}

void fill_input(const netplay_t *netplay, netplay_input_entry *entry, uint32_t type, unsigned port)
{
    vexa_input_state_t state = netplay->frontend_callbacks.state;
    if (!state)
        return;
    uint32_t *w = entry->data;
    switch (type & VEXA_DEVICE_MASK)
    {
        case VEXA_DEVICE_JOYPAD:
            for (unsigned id = 0; id < 16; id++)
                if (state(port, VEXA_DEVICE_JOYPAD, 0, id))
                    w[0] |= 1u << id;
            break;
        case VEXA_DEVICE_MOUSE:
        case VEXA_DEVICE_LIGHTGUN:
        {
            unsigned device = type & VEXA_DEVICE_MASK;
            w[1] = pack(state(port, device, 0, 0), state(port, device, 0, 1));
            unsigned last = device == VEXA_DEVICE_MOUSE ? 8 : 6;
            for (unsigned id = 2; id <= last; id++)
                if (state(port, device, 0, id))
                    w[0] |= 1u << id;
            break;
        }
        case VEXA_DEVICE_KEYBOARD:
            for (uint32_t k = 1; k < KEY_COUNT; k++)
                if (state(port, VEXA_DEVICE_KEYBOARD, 0, keys().codes[k]))
                    w[k / 32] |= 1u << (k % 32);
            break;
        case VEXA_DEVICE_ANALOG:
            for (unsigned stick = 0; stick < 2; stick++)
                w[1 + stick] = pack(state(port, VEXA_DEVICE_ANALOG, stick, 0),
                                    state(port, VEXA_DEVICE_ANALOG, stick, 1));
            for (unsigned id = 0; id < 16; id++)
                if (state(port, VEXA_DEVICE_JOYPAD, 0, id))
                    w[0] |= 1u << id;
            break;
        default:
            break;
    }
}

netplay_input_entry *merged_entry(netplay_frame *frame, uint32_t device, uint32_t words)
{
    // Entries of another size belong to an earlier device type.
    netplay_input_entry **link = &frame->merged[device];
    while (*link)
    {
        netplay_input_entry *e = *link;
        if (e->words != words)
        {
            *link = e->next;
            std::free(e->data);
            std::free(e);
        }
        else
            link = &e->next;
    }
    return netplay_input_entry_take(&frame->merged[device], 0, words);
}

} // namespace

uint32_t netplay_key_index(unsigned code)
{
    return code < KEY_CODE_LIMIT ? keys().index_of[code] : 0;
}

bool netplay_capture_local_input(netplay_t *netplay, bool input_blocked)
{
    netplay_frame *frame = &netplay->ring[netplay->local_slot];
    if (!netplay_frame_prepare(netplay, frame, netplay->local_frame))
        return false;
    if (frame->local_done)
        return true;

    uint32_t chosen_ports = 0;
    uint32_t client =
        netplay->local_mode == NETPLAY_CONN_SLAVE ? NETPLAY_MAX_CLIENTS : netplay->self_client;
    for (uint32_t d = 0; d < NETPLAY_MAX_DEVICES; d++)
    {
        if (!(netplay->self_devices & (1u << d)))
            continue;
        uint32_t type = netplay->device_types[d] & VEXA_DEVICE_MASK;
        unsigned port = 0;
        for (uint32_t p = 0; p < NETPLAY_MAX_DEVICES; p++)
            if (!(chosen_ports & (1u << p)) &&
                (netplay->device_types[p] & VEXA_DEVICE_MASK) == type)
            {
                port = p;
                chosen_ports |= 1u << p;
                break;
            }
        uint32_t words = netplay_device_words(type);
        if (netplay_input_entry_find(frame->actual[d], client, words))
            continue;
        netplay_input_entry *entry = netplay_input_entry_take(&frame->actual[d], client, words);
        if (!entry)
            return false;
        if (!input_blocked && netplay->local_frame != 0)
            fill_input(netplay, entry, type, port);
    }

    frame->local_done = true;
    if (netplay->local_mode == NETPLAY_CONN_PLAYER && netplay->self_client < NETPLAY_MAX_CLIENTS)
    {
        frame->client_done[netplay->self_client] = true;
        netplay->received_slot[netplay->self_client] =
            netplay_next_slot(netplay, netplay->local_slot);
        netplay->received_frame[netplay->self_client] = netplay->local_frame + 1;
    }
    for (size_t i = 0; i < netplay->connection_count; i++)
    {
        netplay_connection *conn = &netplay->connections[i];
        if (conn->active && conn->mode >= NETPLAY_CONN_CONNECTED &&
            !netplay_send_local_input(netplay, conn))
            netplay_hangup(netplay, conn);
    }
    return true;
}

netplay_input_entry *netplay_find_client_input(netplay_t *netplay, netplay_frame *frame,
                                               uint32_t device, uint32_t client)
{
    uint32_t words = netplay_device_words(netplay->device_types[device]);
    if (netplay_input_entry *e = netplay_input_entry_find(frame->actual[device], client, words))
        return e;
    if (client < NETPLAY_MAX_CLIENTS && frame->frame < netplay->received_frame[client])
        return nullptr;
    return netplay_input_entry_find(frame->predicted[device], client, words);
}

bool netplay_resolve_input(netplay_t *netplay, size_t slot, bool resim)
{
    netplay_frame *frame = &netplay->ring[slot];
    bool changed = false;
    for (uint32_t d = 0; d < NETPLAY_MAX_DEVICES; d++)
    {
        uint32_t type = netplay->device_types[d] & VEXA_DEVICE_MASK;
        uint32_t words = netplay_device_words(type);
        uint32_t clients = netplay->device_clients[d];
        for (netplay_input_entry *e = frame->actual[d]; e; e = e->next)
            if (e->in_use && e->words == words && e->client < NETPLAY_MAX_CLIENTS)
                clients |= 1u << e->client;

        const netplay_input_entry *contrib[NETPLAY_MAX_CLIENTS];
        unsigned count = 0;
        for (uint32_t c = 0; c < NETPLAY_MAX_CLIENTS; c++)
        {
            if (!(clients & (1u << c)))
                continue;
            if (netplay_input_entry *e = netplay_input_entry_find(frame->actual[d], c, words))
            {
                contrib[count++] = e;
                continue;
            }
            if (frame->frame < netplay->received_frame[c])
                continue;
            // Predicted from the last input received from this client.
            netplay_frame *last =
                &netplay->ring[netplay_prev_slot(netplay, netplay->received_slot[c])];
            const netplay_input_entry *src = netplay_input_entry_find(last->actual[d], c, words);
            if (!src)
                continue;
            netplay_input_entry *pred = netplay_input_entry_take(&frame->predicted[d], c, words);
            if (!pred)
                continue;
            if (resim && (type == VEXA_DEVICE_JOYPAD || type == VEXA_DEVICE_ANALOG))
                pred->data[0] = (src->data[0] & ~0xF0u) | (pred->data[0] & 0xF0u);
            else
                std::memcpy(pred->data, src->data, words * sizeof(uint32_t));
            contrib[count++] = pred;
        }

        netplay_input_entry *out = merged_entry(frame, d, words);
        if (!out || words == 0)
            continue;
        uint32_t before[5];
        std::memcpy(before, out->data, words * sizeof(uint32_t));
        std::memset(out->data, 0, words * sizeof(uint32_t));
        if (count == 1)
            std::memcpy(out->data, contrib[0]->data, words * sizeof(uint32_t));
        else if (count > 1)
        {
            uint8_t share = netplay->device_share[d];
            for (uint32_t w = 0; w < words; w++)
            {
                if (digital_word(type, w))
                {
                    uint32_t v = 0;
                    if ((share & 0x1C) == 0x0C)
                    {
                        for (uint32_t bit = 0; bit < 32; bit++)
                        {
                            unsigned pressed = 0;
                            for (unsigned i = 0; i < count; i++)
                                pressed += (contrib[i]->data[w] >> bit) & 1u;
                            if (pressed > count / 2)
                                v |= 1u << bit;
                        }
                    }
                    else
                        for (unsigned i = 0; i < count; i++)
                            v = (share & 0x1C) == 0x08 ? v ^ contrib[i]->data[w]
                                                       : v | contrib[i]->data[w];
                    out->data[w] = v;
                    continue;
                }
                int16_t halves[2];
                for (int h = 0; h < 2; h++)
                {
                    if ((share & 0xE0) == 0x40)
                    {
                        int32_t sum = 0;
                        for (unsigned i = 0; i < count; i++)
                            sum += half(contrib[i]->data[w], h);
                        halves[h] = (int16_t)(sum / (int32_t)count);
                    }
                    else
                    {
                        int32_t best = 0;
                        for (unsigned i = 0; i < count; i++)
                        {
                            int32_t v = half(contrib[i]->data[w], h);
                            int32_t mag = v < 0 ? -v : v;
                            int32_t best_mag = best < 0 ? -best : best;
                            if (mag > best_mag || (mag == best_mag && v > best))
                                best = v;
                        }
                        halves[h] = (int16_t)best;
                    }
                }
                out->data[w] = pack(halves[0], halves[1]);
            }
        }
        if (std::memcmp(before, out->data, words * sizeof(uint32_t)) != 0)
            changed = true;
    }
    return changed;
}

int16_t netplay_input_state_lookup(netplay_t *netplay, unsigned port, unsigned device,
                                   unsigned index, unsigned id)
{
    if (!netplay->ring || port >= NETPLAY_MAX_DEVICES)
        return 0;
    netplay_frame *frame =
        &netplay->ring[netplay->replaying ? netplay->resim_slot : netplay->run_slot];
    unsigned type = device & VEXA_DEVICE_MASK;
    unsigned d = port;
    if (type != VEXA_DEVICE_JOYPAD && type != (netplay->device_types[port] & VEXA_DEVICE_MASK))
    {
        d = NETPLAY_MAX_DEVICES;
        for (unsigned i = 0; i < NETPLAY_MAX_DEVICES && d == NETPLAY_MAX_DEVICES; i++)
            if ((netplay->device_types[i] & VEXA_DEVICE_MASK) == type)
                d = i;
        if (d == NETPLAY_MAX_DEVICES)
            return 0;
    }
    const netplay_input_entry *e = frame->merged[d];
    if (!e || !e->in_use || e->words == 0)
        return 0;
    switch (type)
    {
        case VEXA_DEVICE_JOYPAD:
            if (id == VEXA_DEVICE_ID_JOYPAD_MASK)
                return (int16_t)(uint16_t)(e->data[0] & 0xFFFF);
            return (int16_t)((e->data[0] >> (id % 32)) & 1u);
        case VEXA_DEVICE_MOUSE:
        case VEXA_DEVICE_LIGHTGUN:
            if (e->words != 2)
                return 0;
            if (id <= 1)
                return half(e->data[1], id == 1);
            return (int16_t)((e->data[0] >> (id % 32)) & 1u);
        case VEXA_DEVICE_KEYBOARD:
        {
            uint32_t k = netplay_key_index(id);
            if (k == 0 || e->words < 5)
                return 0;
            return (int16_t)((e->data[k / 32] >> (k % 32)) & 1u);
        }
        case VEXA_DEVICE_ANALOG:
            if (e->words != 3 || index > 1 || id > 1)
                return 0;
            return half(e->data[1 + index], id == 1);
        default:
            return 0;
    }
}
