// Play and spectate: the requests of a frontend to play or to watch, the server's decision on
// them with its device assignment and sharing, the MODE announcements that tell every peer from
// which frame a client plays or stops, and the server's delayed leave announcements.
#include "5_host/netplay/netplay_private.h"

#include <cstdio>
#include <cstring>

#include <arpa/inet.h>

#include <log/log.h>

#include "1_base/configuration/configuration.h"
#include "1_base/messages/messages.h"
#include "1_base/services/host_msg.h"
#include "1_base/services/osd_msg.h"

namespace
{

// Flags of a MODE word; its low 16 bits carry the client number. Client 3 told of its own move to
// play gets 0xC0000003 (you, playing), or 0xE0000003 as a slave, while the other peers get
// 0x40000003.
constexpr uint32_t MODE_YOU = 1u << 31;
constexpr uint32_t MODE_PLAYING = 1u << 30;
constexpr uint32_t MODE_SLAVE = 1u << 29;
// This bit belongs to the PLAY request word, not to the MODE word, so sharing bit 31 with MODE_YOU
// causes no clash.
constexpr uint32_t REQUEST_SLAVE = 1u << 31;
// 12 bytes of frame, word and devices, 16 share bytes from offset 12, and the nickname in the 32
// bytes from offset 28.
constexpr size_t MODE_PAYLOAD = 60;

// These values travel on the wire in MODE_REFUSED, so both ends must agree on them.
// REFUSED_TOO_FAST has no text of its own in handle_mode_refused and falls to the general "cannot
// switch" message.
enum refusal : uint32_t
{
    REFUSED_NOT_ALLOWED = 1,
    REFUSED_NO_SLOTS = 2,
    REFUSED_TOO_FAST = 3,
    REFUSED_NOT_AVAILABLE = 4
};

void show(const char *text)
{
    log_info("[netplay] %s\n", text);
    osd_msg_push(text, 1, 180, false, nullptr, 0, 0);
}

// 1-based device numbers joined by ", ".
void device_list(char *out, size_t size, uint32_t devices)
{
    out[0] = '\0';
    size_t len = 0;
    // snprintf returns the length it wanted, so `len` can pass `size` when the text is cut; the
    // `len < size` test ends the loop before `size - len` could wrap around.
    for (unsigned d = 0; d < NETPLAY_MAX_DEVICES && len < size; d++)
        if (devices & (1u << d))
            len += (size_t)std::snprintf(out + len, size - len, len ? ", %u" : "%u", d + 1);
}

// Index of the device when exactly one bit is set, -1 for none or several: 0x4 gives 2 (shown as
// player 3), 0x3 gives -1 and is shown as the list "1, 2".
int single_device(uint32_t devices)
{
    for (int d = 0; d < (int)NETPLAY_MAX_DEVICES; d++)
        if (devices == (1u << d))
            return d;
    return -1;
}

// A null nick means this frontend itself, which selects the "you" texts. The texts from
// msg_text_get are used as format strings, so each must take exactly the arguments passed here, in
// this order and of these types.
void show_joined(const char *nick, uint32_t devices)
{
    char text[256];
    // Enough for all 16 devices: "1, 2, ... 16" takes 53 characters.
    char list[96];
    int one = single_device(devices);
    if (!nick)
    {
        if (one >= 0)
            std::snprintf(text, sizeof(text), msg_text_get(MSG_ID_YOU_HAVE_JOINED_AS_PLAYER),
                          (unsigned)one + 1);
        else
        {
            device_list(list, sizeof(list), devices);
            std::snprintf(text, sizeof(text), msg_text_get(MSG_ID_YOU_HAVE_JOINED_WITH_INPUT),
                          (int)sizeof(list), list);
        }
    }
    else if (one >= 0)
        std::snprintf(text, sizeof(text), msg_text_get(MSG_ID_HAS_JOINED_AS_PLAYER),
                      NETPLAY_NICK_LEN, nick, (unsigned)one + 1);
    else
    {
        device_list(list, sizeof(list), devices);
        std::snprintf(text, sizeof(text), msg_text_get(MSG_ID_HAS_JOINED_WITH_INPUT_DEVICES),
                      NETPLAY_NICK_LEN, nick, (int)sizeof(list), list);
    }
    show(text);
}

void show_left(const char *nick)
{
    if (!nick)
    {
        show(msg_text_get(MSG_ID_YOU_HAVE_LEFT_THE_GAME));
        return;
    }
    char text[128];
    std::snprintf(text, sizeof(text), msg_text_get(MSG_ID_PLAYER_HAS_LEFT_THE_GAME),
                  NETPLAY_NICK_LEN, nick);
    show(text);
}

// Records the client in both views of the assignment, client_devices (by client) and
// device_clients (by device), which must agree. Device bits are only added here; those of an
// earlier assignment are cleared by remove_player.
void add_player(netplay_t *netplay, uint32_t client, uint32_t devices, bool slave)
{
    netplay->player_mask |= 1u << client;
    if (slave)
        netplay->slave_mask |= 1u << client;
    else
        netplay->slave_mask &= ~(1u << client);
    netplay->client_devices[client] = devices;
    for (unsigned d = 0; d < NETPLAY_MAX_DEVICES; d++)
        if (devices & (1u << d))
            netplay->device_clients[d] |= 1u << client;
}

// Undoes add_player in every mask, and does nothing to a client that holds no device. device_share
// is left as it is: decide_play writes a new share when it next hands out the free device.
void remove_player(netplay_t *netplay, uint32_t client)
{
    netplay->player_mask &= ~(1u << client);
    netplay->slave_mask &= ~(1u << client);
    for (unsigned d = 0; d < NETPLAY_MAX_DEVICES; d++)
        netplay->device_clients[d] &= ~(1u << client);
    netplay->client_devices[client] = 0;
}

// Builds one MODE message. The caller composes `word` from the client number and the MODE_ flags;
// the current share table always goes along, so device_share has to be updated before this is
// called.
bool send_mode(netplay_t *netplay, netplay_connection *conn, uint32_t frame, uint32_t word,
               uint32_t devices, const char *nick)
{
    // Zeroed first, so the bytes after a short nickname go out as zeros rather than as leftovers
    // of the stack.
    uint8_t payload[MODE_PAYLOAD] = {0};
    uint32_t head[3] = {htonl(frame), htonl(word), htonl(devices)};
    std::memcpy(payload, head, sizeof(head));
    std::memcpy(payload + 12, netplay->device_share, NETPLAY_MAX_DEVICES);
    std::snprintf((char *)payload + 28, NETPLAY_NICK_LEN, "%s", nick);
    return netplay_send_cmd(netplay, conn, NETPLAY_CMD_MODE, payload, sizeof(payload));
}

// Sends the same MODE to each active connection that has reached CONNECTED, leaving out `except`
// (null leaves out nobody). A peer that cannot be sent to is hung up and the loop goes on with the
// others.
void send_mode_to_peers(netplay_t *netplay, netplay_connection *except, uint32_t frame,
                        uint32_t word, uint32_t devices, const char *nick)
{
    for (size_t i = 0; i < netplay->connection_count; i++)
    {
        netplay_connection *conn = &netplay->connections[i];
        if (conn == except || !conn->active || conn->mode < NETPLAY_CONN_CONNECTED)
            continue;
        if (!send_mode(netplay, conn, frame, word, devices, nick))
            netplay_hangup(netplay, conn);
    }
}

// A null connection stands for the host's own request: there is nobody to send to, so the refusal
// ends here without a message.
void refuse_mode(netplay_t *netplay, netplay_connection *conn, uint32_t reason)
{
    if (!conn)
        return;
    uint32_t word = htonl(reason);
    if (!netplay_send_cmd(netplay, conn, NETPLAY_CMD_MODE_REFUSED, &word, sizeof(word)))
        netplay_hangup(netplay, conn);
}

// The share byte this frontend asks for, from its two sharing settings.
uint8_t requested_share(void)
{
    // Rows are the digital setting, columns the analog one. Only digital 0 with analog 0 gives 0,
    // which means no sharing; any other pair is non-zero and decide_play completes it. Digital 2
    // with analog 1 gives 0x05, for example.
    static const uint8_t table[5][4] = {{0x00, 0x01, 0x21, 0x41},
                                        {0x01, 0x01, 0x21, 0x41},
                                        {0x05, 0x05, 0x24, 0x44},
                                        {0x09, 0x09, 0x28, 0x48},
                                        {0x0D, 0x0D, 0x2C, 0x4C}};
    const settings_t *settings = config_get_ptr();
    unsigned digital = settings->uints.netplay_share_digital;
    unsigned analog = settings->uints.netplay_share_analog;
    // Settings outside the table fall back to a valid row or column, which keeps the lookup in
    // bounds: digital 7 with analog 0 is read as row 1 and gives 0x01.
    if (digital > 4)
        digital = 1;
    if (analog > 3)
        analog = 0;
    return table[digital][analog];
}

// Bit d asks for device d + 1. With no setting on, the result is 0, which decide_play takes as
// "give me the first free device".
uint32_t requested_devices(void)
{
    const settings_t *settings = config_get_ptr();
    const bool wanted[NETPLAY_MAX_DEVICES] = {
        settings->bools.netplay_request_device_p1,  settings->bools.netplay_request_device_p2,
        settings->bools.netplay_request_device_p3,  settings->bools.netplay_request_device_p4,
        settings->bools.netplay_request_device_p5,  settings->bools.netplay_request_device_p6,
        settings->bools.netplay_request_device_p7,  settings->bools.netplay_request_device_p8,
        settings->bools.netplay_request_device_p9,  settings->bools.netplay_request_device_p10,
        settings->bools.netplay_request_device_p11, settings->bools.netplay_request_device_p12,
        settings->bools.netplay_request_device_p13, settings->bools.netplay_request_device_p14,
        settings->bools.netplay_request_device_p15, settings->bools.netplay_request_device_p16};
    uint32_t devices = 0;
    for (unsigned d = 0; d < NETPLAY_MAX_DEVICES; d++)
        if (wanted[d])
            devices |= 1u << d;
    return devices;
}

// Turns a client, or the host when `conn` is null, into a spectator. A client is told at once, but
// the other peers hear of its leave later, from netplay_announce_leavers; the host's own leave
// goes to all peers right here.
void decide_spectate(netplay_t *netplay, uint32_t client, netplay_connection *conn)
{
    // The next frame due from this client, thus the first one it no longer plays.
    uint32_t frame = netplay->received_frame[client];
    if (conn)
    {
        // A non-zero leave_frame marks a leave the other peers have yet to hear of. Until
        // netplay_announce_leavers clears it, a new PLAY request of this client is refused as too
        // fast.
        conn->leave_frame = frame;
        conn->mode = NETPLAY_CONN_SPECTATOR;
        conn->heard_since = netplay_time_usec();
    }
    else
    {
        netplay->self_devices = 0;
        netplay->local_mode = NETPLAY_CONN_SPECTATOR;
    }
    remove_player(netplay, client);
    if (conn)
    {
        // MODE_YOU without MODE_PLAYING is what the client reads as its own change to spectator.
        if (!send_mode(netplay, conn, frame, client | MODE_YOU, 0, conn->nick))
            netplay_hangup(netplay, conn);
        show_left(conn->nick);
    }
    else
    {
        // Word 0 names client 0, the host, with neither flag set, which the receivers read as a
        // player leaving.
        send_mode_to_peers(netplay, nullptr, frame, 0, 0, netplay->nick);
        show_left(nullptr);
    }
}

// Checks the request before changing any player state, then assigns devices, fixes the first frame
// of play and announces it. The request holds devices in bits 0-15, the share byte in bits 16-23
// and the slave wish in bit 31. A null `conn` is the host.
void decide_play(netplay_t *netplay, uint32_t client, netplay_connection *conn, uint32_t request)
{
    // A client plays as a slave when the host demands it, or allows it and the client asks; the
    // host itself never does.
    bool slave = false;
    if (conn)
    {
        const settings_t *settings = config_get_ptr();
        slave = settings->bools.netplay_require_slaves ||
                (settings->bools.netplay_allow_slaves && (request & REQUEST_SLAVE));
    }
    uint8_t share = (uint8_t)(request >> 16);
    // Completes a share byte that leaves the digital (0x1C) or analog (0xE0) part open, then drops
    // bit 0. 0x01 becomes 0x24, and 0x09 becomes 0x28. Zero stays zero and keeps the device
    // exclusive.
    if (share)
    {
        if (!(share & 0x1C))
            share |= 0x04;
        if (!(share & 0xE0))
            share |= 0x20;
        share &= (uint8_t)~0x01;
    }
    uint32_t devices = request & 0xFFFFu;
    if (devices)
    {
        // A device already in use is granted only if it was given out as shared and the requester
        // accepts sharing too. All devices are tested before any share is written, so a refusal
        // leaves the table untouched.
        for (unsigned d = 0; d < NETPLAY_MAX_DEVICES; d++)
            if ((devices & (1u << d)) && netplay->device_clients[d] &&
                (!netplay->device_share[d] || !share))
            {
                refuse_mode(netplay, conn, REFUSED_NOT_AVAILABLE);
                return;
            }
        // Only devices nobody holds take the requester's share mode; one that is joined keeps the
        // mode its first player set.
        for (unsigned d = 0; d < NETPLAY_MAX_DEVICES; d++)
            if ((devices & (1u << d)) && !netplay->device_clients[d])
                netplay->device_share[d] = share;
    }
    else
    {
        // The search stops at the first device without a type, so with types set for devices 0 and
        // 1 only, those two alone are considered, even if a later one has a type.
        for (unsigned d = 0; d < NETPLAY_MAX_DEVICES && netplay->device_types[d]; d++)
            if (!netplay->device_clients[d])
            {
                devices = 1u << d;
                netplay->device_share[d] = share;
                break;
            }
        if (!devices)
        {
            if (!netplay->device_types[1] && share && netplay->device_share[0])
                return;
            refuse_mode(netplay, conn, REFUSED_NO_SLOTS);
            return;
        }
    }

    if (conn)
    {
        // A client starts on the frame after the host's current one, the host itself on the
        // current one. With local_frame 100, a client plays from 101 and the host from 100; this
        // is also the frame the MODE messages carry.
        netplay->received_slot[client] = netplay_next_slot(netplay, netplay->local_slot);
        netplay->received_frame[client] = netplay->local_frame + 1;
        conn->mode = slave ? NETPLAY_CONN_SLAVE : NETPLAY_CONN_PLAYER;
    }
    else
    {
        netplay->received_slot[client] = netplay->local_slot;
        netplay->received_frame[client] = netplay->local_frame;
        netplay->self_devices = devices;
        netplay->local_mode = NETPLAY_CONN_PLAYER;
    }
    // Must come before the announcements: the share table is already final and the masks now match
    // what the peers are told.
    add_player(netplay, client, devices, slave);

    uint32_t frame = netplay->received_frame[client];
    uint32_t word = client | MODE_PLAYING | (slave ? MODE_SLAVE : 0);
    const char *nick = conn ? conn->nick : netplay->nick;
    // The client concerned is left out here and gets its own copy with MODE_YOU below. For the
    // host `conn` is null, so all connected peers get this one.
    send_mode_to_peers(netplay, conn, frame, word, devices, nick);
    if (conn && !send_mode(netplay, conn, frame, word | MODE_YOU, devices, nick))
        netplay_hangup(netplay, conn);
    show_joined(conn ? conn->nick : nullptr, devices);
}

// Logs, sends a NAK and returns -1, so that a handler can end with it directly.
int protocol_error(netplay_t *netplay, netplay_connection *conn, const char *text)
{
    log_error("%s", text);
    netplay_send_nak(netplay, conn);
    return -1;
}

// Takes a payload of exactly `size` bytes: 1 when it is there, 0 when more must arrive, -1 on a
// receive error (logged with `text` and refused).
int take_payload(netplay_t *netplay, netplay_connection *conn, void *dst, size_t size,
                 const char *text)
{
    // On a short receive the handler returns 0 with nothing changed, as the callers touch no state
    // before the payload is whole.
    netplay_recv_result r = netplay_recv_exact(conn, dst, size);
    if (r == NETPLAY_RECV_SHORT)
        return 0;
    if (r == NETPLAY_RECV_ERROR)
        return protocol_error(netplay, conn, text);
    return 1;
}

// The client's side of a MODE announcement that concerns itself and makes it play.
int become_player(netplay_t *netplay, netplay_connection *conn, uint32_t frame, uint32_t devices,
                  bool slave)
{
    uint32_t self = netplay->self_client;
    netplay->local_mode = slave ? NETPLAY_CONN_SLAVE : NETPLAY_CONN_PLAYER;
    add_player(netplay, self, devices, slave);
    netplay->self_devices = devices;
    // handle_mode has checked that `frame` equals host_frame, so the host's slot is the slot of
    // the first frame played.
    netplay->received_slot[self] = netplay->host_slot;
    netplay->received_frame[self] = netplay->host_frame;

    // A slave never sends empty input for past frames; the server fills those in (see
    // netplay_fill_slaves). Other players take this branch only when the change lies ahead of
    // them.
    if (slave || netplay->local_frame < frame)
    {
        // No local input for the frames before the change: they are marked done as they stand.
        size_t slot = netplay->local_slot;
        uint32_t f = netplay->local_frame;
        // The local frame is covered even when `frame` is not ahead of it: at local frame 10, a
        // change at 13 marks 10, 11 and 12, while a slave's change at 8 marks just 10. The count
        // stops the walk after one turn of the ring.
        for (size_t n = 0; (f < frame || f == netplay->local_frame) && n < netplay->ring_size; n++)
        {
            netplay_frame *fr = &netplay->ring[slot];
            if (!netplay_frame_prepare(netplay, fr, f))
                return protocol_error(netplay, conn,
                                      "Received mode change but delta frame isn't ready!\n");
            fr->local_done = true;
            slot = netplay_next_slot(netplay, slot);
            f++;
        }
    }
    else
    {
        // Frames already past locally get empty input from this client, sent to the server.
        size_t slot = netplay->host_slot;
        // With host_frame 20 and local_frame 23, the frames 20 to 23 are filled and sent. Without
        // them the server would wait for input this client can no longer produce.
        for (uint32_t f = netplay->host_frame, n = 0;
             f <= netplay->local_frame && n < netplay->ring_size; f++, n++)
        {
            // A slot can hold another frame than the one sought, so both the occupied mark and the
            // number are compared.
            netplay_frame *fr = &netplay->ring[slot];
            if (fr->occupied && fr->frame == f)
            {
                for (unsigned d = 0; d < NETPLAY_MAX_DEVICES; d++)
                {
                    if (!(devices & (1u << d)))
                        continue;
                    uint32_t words = netplay_device_words(netplay->device_types[d]);
                    netplay_input_entry *e = netplay_input_entry_take(&fr->actual[d], self, words);
                    if (!e)
                        return protocol_error(
                            netplay, conn, "Received mode change but delta frame isn't ready!\n");
                    std::memset(e->data, 0, words * sizeof(uint32_t));
                }
                fr->local_done = true;
                fr->client_done[self] = true;
                if (!netplay_send_input_frame(netplay, fr, conn, nullptr, self, false))
                    return -1;
            }
            slot = netplay_next_slot(netplay, slot);
        }
    }
    show_joined(nullptr, devices);
    return 1;
}

int handle_mode(netplay_t *netplay, netplay_connection *conn, uint32_t size)
{
    if (netplay->hosting)
        return protocol_error(netplay, conn, "NETPLAY_CMD_MODE from client.\n");
    if (size != MODE_PAYLOAD)
        return protocol_error(netplay, conn, "Invalid payload size for NETPLAY_CMD_MODE.\n");
    uint8_t payload[MODE_PAYLOAD];
    int got = take_payload(netplay, conn, payload, sizeof(payload),
                           "NETPLAY_CMD_MODE failed to receive payload.\n");
    if (got <= 0)
        return got;
    uint32_t head[3];
    std::memcpy(head, payload, sizeof(head));
    uint32_t frame = ntohl(head[0]);
    uint32_t word = ntohl(head[1]);
    uint32_t devices = ntohl(head[2]) & 0xFFFFu;
    char nick[NETPLAY_NICK_LEN];
    std::memcpy(nick, payload + 28, NETPLAY_NICK_LEN);
    // The nickname comes from the wire and is cleaned before it is shown or logged.
    netplay_clean_nick(nick, sizeof(nick));

    // The change lies in frames already run here with the old set of players, so they have to be
    // run again. A change at 40 with local_frame 43 is such a case.
    if (frame < netplay->local_frame)
        netplay->rewind_needed = true;
    uint32_t client = word & 0xFFFFu;
    // `client` indexes the per-client arrays and is a shift count in the masks, so it is bounded
    // before any use.
    if (client >= NETPLAY_MAX_CLIENTS)
        return protocol_error(
            netplay, conn,
            "Received NETPLAY_CMD_MODE for a higher player number than we support.\n");
    std::memcpy(netplay->device_share, payload + 12, NETPLAY_MAX_DEVICES);

    bool you = word & MODE_YOU;
    bool playing = word & MODE_PLAYING;
    if (you && playing)
    {
        // A start of play has to match the next frame expected from the host, because the player's
        // first slot is taken from host_slot. Leaves carry no such demand.
        if (frame != netplay->host_frame)
            return protocol_error(netplay, conn, "Received mode change out of order.\n");
        if (netplay->local_mode == NETPLAY_CONN_PLAYER)
            return protocol_error(
                netplay, conn, "Received player mode change even though I'm already a player.\n");
        return become_player(netplay, conn, frame, devices, word & MODE_SLAVE);
    }
    if (you)
    {
        // The frontend leaves play mode locally before it asks (see netplay_toggle_play_spectate),
        // so a spectator change that finds it still playing was not requested.
        if (netplay->local_mode != NETPLAY_CONN_SPECTATOR)
            return protocol_error(netplay, conn, "Received mode change to spectator unprompted.\n");
        remove_player(netplay, netplay->self_client);
        netplay->self_devices = 0;
        show_left(nullptr);
        return 1;
    }
    if (playing)
    {
        if (frame != netplay->host_frame)
            return protocol_error(netplay, conn, "Received mode change out of order.\n");
        add_player(netplay, client, devices, word & MODE_SLAVE);
        netplay->received_slot[client] = netplay->host_slot;
        netplay->received_frame[client] = netplay->host_frame;
        show_joined(nick, devices);
        return 1;
    }
    remove_player(netplay, client);
    show_left(nick);
    return 1;
}

// Only shows the reason. A request to play does not alter local_mode, so there is nothing to take
// back.
int handle_mode_refused(netplay_t *netplay, netplay_connection *conn, uint32_t size)
{
    if (netplay->hosting)
        return protocol_error(netplay, conn, "NETPLAY_CMD_MODE_REFUSED from client.\n");
    if (size != 4)
        return protocol_error(netplay, conn,
                              "Received invalid payload size for NETPLAY_CMD_MODE_REFUSED.\n");
    uint32_t reason;
    int got = take_payload(netplay, conn, &reason, sizeof(reason),
                           "Failed to receive NETPLAY_CMD_MODE_REFUSED payload.\n");
    if (got <= 0)
        return got;
    switch (ntohl(reason))
    {
        case REFUSED_NOT_ALLOWED:
            show(msg_text_get(MSG_ID_NO_PERMISSION_TO_PLAY));
            break;
        case REFUSED_NO_SLOTS:
            show(msg_text_get(MSG_ID_NO_FREE_PLAYER_SLOTS));
            break;
        case REFUSED_NOT_AVAILABLE:
            show(msg_text_get(MSG_ID_INPUT_DEVICES_NOT_AVAILABLE));
            break;
        default:
            show(msg_text_get(MSG_ID_CANNOT_SWITCH_TO_PLAY_MODE));
            break;
    }
    return 1;
}

} // namespace

// The host decides its own request on the spot as client 0; a client sends it and learns the
// outcome from a later MODE or MODE_REFUSED. True therefore means that the request was handled or
// sent, not that the mode changed.
bool netplay_request_mode(netplay_t *netplay, int mode)
{
    if (mode == NETPLAY_CONN_SPECTATOR)
    {
        if (netplay->hosting)
        {
            decide_spectate(netplay, 0, nullptr);
            return true;
        }
        return netplay_send_cmd(netplay, &netplay->own_connection, NETPLAY_CMD_SPECTATE, nullptr,
                                0);
    }
    // Slave wish in bit 31, share byte in bits 16-23, devices in bits 0-15: share 0x24 with
    // devices 1 and 2 gives 0x00240003.
    uint32_t request = (mode == NETPLAY_CONN_SLAVE ? REQUEST_SLAVE : 0) |
                       (uint32_t)requested_share() << 16 | requested_devices();
    if (netplay->hosting)
    {
        decide_play(netplay, 0, nullptr, request & ~REQUEST_SLAVE);
        return true;
    }
    uint32_t word = htonl(request);
    return netplay_send_cmd(netplay, &netplay->own_connection, NETPLAY_CMD_PLAY, &word,
                            sizeof(word));
}

void netplay_toggle_play_spectate(netplay_t *netplay)
{
    if (netplay->local_mode == NETPLAY_CONN_PLAYER || netplay->local_mode == NETPLAY_CONN_SLAVE)
    {
        // Set before the request goes out: handle_mode accepts the server's answer only when this
        // frontend is already a spectator.
        netplay->local_mode = NETPLAY_CONN_SPECTATOR;
        if (!netplay_request_mode(netplay, NETPLAY_CONN_SPECTATOR) && !netplay->hosting)
            netplay_hangup(netplay, &netplay->own_connection);
        return;
    }
    if (netplay->local_mode == NETPLAY_CONN_SPECTATOR &&
        !netplay_request_mode(netplay, NETPLAY_CONN_PLAYER) && !netplay->hosting)
        netplay_hangup(netplay, &netplay->own_connection);
}

int netplay_handle_mode_cmd(netplay_t *netplay, netplay_connection *conn, uint32_t cmd,
                            uint32_t size)
{
    // The client number comes from the connection, as neither PLAY nor SPECTATE carries one.
    uint32_t client = netplay_connection_client(netplay, conn);
    switch (cmd)
    {
        case NETPLAY_CMD_SPECTATE:
            if (!netplay->hosting)
                return protocol_error(netplay, conn, "NETPLAY_CMD_SPECTATE from a server.\n");
            if (size != 0)
                return protocol_error(netplay, conn,
                                      "Unexpected payload in NETPLAY_CMD_SPECTATE.\n");
            if (conn->mode != NETPLAY_CONN_PLAYER && conn->mode != NETPLAY_CONN_SLAVE)
                return protocol_error(netplay, conn, "NETPLAY_CMD_SPECTATE from a spectator.\n");
            decide_spectate(netplay, client, conn);
            return 1;
        case NETPLAY_CMD_PLAY:
        {
            if (size != 4)
                return protocol_error(netplay, conn, "Incorrect NETPLAY_CMD_PLAY payload size.\n");
            uint32_t request;
            int got = take_payload(netplay, conn, &request, sizeof(request),
                                   "Failed to receive NETPLAY_CMD_PLAY payload.\n");
            if (got <= 0)
                return got;
            if (!netplay->hosting)
                return protocol_error(netplay, conn, "NETPLAY_CMD_PLAY from a server.\n");
            // A leave still waiting to be announced blocks a new start. Otherwise the peers would
            // hear of the start first, and the late leave would then remove the player again.
            if (conn->leave_frame != 0)
                refuse_mode(netplay, conn, REFUSED_TOO_FAST);
            else if (!conn->may_play)
                refuse_mode(netplay, conn, REFUSED_NOT_ALLOWED);
            else if (conn->mode == NETPLAY_CONN_PLAYER || conn->mode == NETPLAY_CONN_SLAVE)
                return protocol_error(netplay, conn, "NETPLAY_CMD_PLAY from a player.\n");
            else
                decide_play(netplay, client, conn, ntohl(request));
            return 1;
        }
        case NETPLAY_CMD_MODE:
            return handle_mode(netplay, conn, size);
        case NETPLAY_CMD_MODE_REFUSED:
            return handle_mode_refused(netplay, conn, size);
        default:
            return protocol_error(netplay, conn, "Unknown netplay command received.\n");
    }
}

// Holds a leave back until the host's own frame reaches it: with leave_frame 120 nothing is sent
// at local frame 118, and the MODE goes out at 120. It has to be called repeatedly as frames
// advance.
void netplay_announce_leavers(netplay_t *netplay)
{
    if (!netplay->hosting)
        return;
    for (size_t i = 0; i < netplay->connection_count; i++)
    {
        netplay_connection *conn = &netplay->connections[i];
        // A closed connection in LEAVING mode still counts, since its player's leave has to reach
        // the others; it turns to NONE only after that.
        if ((!conn->active && conn->mode != NETPLAY_CONN_LEAVING) || conn->leave_frame == 0 ||
            netplay->local_frame < conn->leave_frame)
            continue;
        uint32_t client = netplay_connection_client(netplay, conn);
        send_mode_to_peers(netplay, conn, conn->leave_frame, client, 0, conn->nick);
        if (conn->mode == NETPLAY_CONN_LEAVING)
            conn->mode = NETPLAY_CONN_NONE;
        conn->leave_frame = 0;
    }
}

// Completes the current frame for each slave on the server, so that a slave's late input never
// holds the frame up, and passes the result on to the peers.
void netplay_fill_slaves(netplay_t *netplay)
{
    if (!netplay->hosting || !netplay->slave_mask || !netplay->ring)
        return;
    netplay_frame *frame = &netplay->ring[netplay->local_slot];
    if (!netplay_frame_prepare(netplay, frame, netplay->local_frame))
        return;
    // The previous slot counts only if it really holds the frame before; testing local_frame first
    // keeps frame 0 from having a predecessor.
    const netplay_frame *prev = &netplay->ring[netplay_prev_slot(netplay, netplay->local_slot)];
    bool prev_valid =
        netplay->local_frame > 0 && prev->occupied && prev->frame == netplay->local_frame - 1;
    for (size_t i = 0; i < netplay->connection_count; i++)
    {
        netplay_connection *conn = &netplay->connections[i];
        uint32_t client = netplay_connection_client(netplay, conn);
        if (!conn->active || conn->mode != NETPLAY_CONN_SLAVE || client >= NETPLAY_MAX_CLIENTS ||
            netplay->received_frame[client] > netplay->local_frame)
            continue;
        if (!frame->client_done[client])
        {
            // Nothing came from the slave for this frame: it keeps the buttons of the frame before.
            for (uint32_t d = 0; d < NETPLAY_MAX_DEVICES; d++)
            {
                if (!(netplay->client_devices[client] & (1u << d)))
                    continue;
                uint32_t words = netplay_device_words(netplay->device_types[d]);
                netplay_input_entry *entry =
                    netplay_input_entry_take(&frame->actual[d], client, words);
                if (!entry)
                    continue;
                netplay_input_entry *before =
                    prev_valid ? netplay_input_entry_find(prev->actual[d], client, words) : nullptr;
                // Without an entry from the frame before, the new one keeps what
                // netplay_input_entry_take gave it.
                if (before && before->in_use && words)
                    std::memcpy(entry->data, before->data, words * sizeof(uint32_t));
            }
            frame->client_done[client] = true;
        }
        // Every peer gets it, the slave too: only players are spared their own input.
        netplay_send_input_frame(netplay, frame, nullptr, nullptr, client, false);
        // Moves the slave past this frame, so a second call at the same local frame skips it:
        // after frame 50, received_frame is 51, which is greater than 50.
        netplay->received_slot[client] = netplay_next_slot(netplay, netplay->local_slot);
        netplay->received_frame[client] = netplay->local_frame + 1;
    }
}
