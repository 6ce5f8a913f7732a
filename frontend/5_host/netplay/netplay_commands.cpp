// Netplay commands: the framing, reading and executing one command of a connected peer, the
// input and stall commands, and the senders.
#include "5_host/netplay/netplay_private.h"

#include <cstring>

#include <arpa/inet.h>

#include <log/log.h>

#include "1_base/messages/messages.h"
#include "1_base/services/host_msg.h"

namespace
{

// A protocol error: logged, refused, and the caller hangs the connection up.
bool refuse(netplay_t *netplay, netplay_connection *conn, const char *text)
{
    log_error("%s", text);
    // The NAK sender returns false even when the NAK itself could not be queued, so the result
    // here is the same for every refusal.
    return netplay_send_nak(netplay, conn);
}

// The outcome of one command's execution.
enum cmd_result
{
    CMD_DONE, // executed: the bytes are consumed
    CMD_WAIT, // incomplete: rewind and read again at the next poll
    CMD_FAIL, // hang the connection up
    CMD_GONE  // the connection was hung up by the command itself
};

// A receive error becomes CMD_FAIL without a log line or a NAK. Only a short read can be tried
// again.
cmd_result from_recv(netplay_recv_result r)
{
    return r == NETPLAY_RECV_OK ? CMD_DONE : r == NETPLAY_RECV_SHORT ? CMD_WAIT : CMD_FAIL;
}

// For errors in what the peer sent: the text is logged and a NAK goes out before CMD_FAIL makes
// netplay_get_cmd return false.
cmd_result fail(netplay_t *netplay, netplay_connection *conn, const char *text)
{
    refuse(netplay, conn, text);
    return CMD_FAIL;
}

// The payload is a frame number, a client number and then the words of each of the client's
// devices. Nothing in the frame ring is touched until the sender, the client, the size and the
// frame number have passed their checks, because a CMD_WAIT makes the whole command run again from
// its header.
cmd_result handle_input(netplay_t *netplay, netplay_connection *conn, uint32_t size)
{
    if (size < 8)
        return fail(netplay, conn, "NETPLAY_CMD_INPUT too short, no frame/client number.\n");
    uint32_t head[2];
    netplay_recv_result r = netplay_recv_exact(conn, head, sizeof(head));
    if (r != NETPLAY_RECV_OK)
        return from_recv(r);
    uint32_t frame = ntohl(head[0]);
    // Only the low 16 bits name the client: 0x00010002 is read as client 2.
    uint32_t client = ntohl(head[1]) & 0xFFFFu;

    if (netplay->hosting)
    {
        if (conn->mode != NETPLAY_CONN_SLAVE && conn->mode != NETPLAY_CONN_PLAYER)
            return fail(netplay, conn, "Netplay input from non-participating player.\n");
        // On the server the number in the packet is replaced by the connection's own, so a peer
        // cannot deliver input in another player's name.
        client = netplay_connection_client(netplay, conn);
    }
    // This must come before the client number is used as an index into client_devices and as a
    // shift count for player_mask.
    if (client >= NETPLAY_MAX_CLIENTS)
        return fail(netplay, conn, "NETPLAY_CMD_INPUT received data for an unsupported client.\n");
    uint32_t devices = netplay->client_devices[client];
    // The size has to match exactly what this side expects for the client's devices. Both sides
    // must therefore agree on the device mask and device types, or the words would be handed to
    // the wrong devices.
    if (size != 8 + netplay_expected_input_size(netplay, devices))
        return fail(netplay, conn, "NETPLAY_CMD_INPUT received an unexpected payload size.\n");
    if (!(netplay->player_mask & (1u << client)))
        return fail(netplay, conn, "Invalid NETPLAY_CMD_INPUT player number.\n");

    // The whole payload first, so that a command cut short leaves no half-filled input behind.
    uint32_t words_in[NETPLAY_MAX_DEVICES * 5];
    r = netplay_recv_exact(conn, words_in, size - 8);
    if (r != NETPLAY_RECV_OK)
        return from_recv(r);

    // A player's input has to arrive in frame order. With received_frame at 100, frame 99 is
    // swallowed, frame 101 is an error and frame 100 goes on. Connections in other modes skip this
    // check, and their input goes to the frame in received_frame, whatever number they sent.
    if (conn->mode == NETPLAY_CONN_PLAYER)
    {
        if (frame < netplay->received_frame[client])
            return CMD_DONE; // old input: consumed without effect
        if (frame > netplay->received_frame[client])
            return fail(netplay, conn, "Netplay input out of order.\n");
        // The command stays in the receive buffer and is read again later, which bounds how far a
        // fast client can run ahead of the server in the ring.
        if (netplay->hosting && frame > netplay->local_frame + NETPLAY_INPUT_AHEAD_MAX)
            return CMD_WAIT; // taken as the server's frames come nearer
    }

    if (!netplay->ring)
        return fail(netplay, conn, "Netplay input without a frame ring.\n");
    netplay_frame *dframe = &netplay->ring[netplay->received_slot[client]];
    // Waiting is possible here because nothing has been stored yet: the next poll reads the same
    // command again and retries the slot.
    if (!netplay_frame_prepare(netplay, dframe, netplay->received_frame[client]))
        return CMD_WAIT;

    // Runs on across the devices, whose words are packed in ascending device order without gaps.
    // With devices 0 and 2 in the mask, of 1 and 3 words, device 0 takes word 0 and device 2 takes
    // words 1 to 3.
    size_t at = 0;
    for (uint32_t d = 0; d < NETPLAY_MAX_DEVICES; d++)
    {
        if (!(devices & (1u << d)))
            continue;
        uint32_t words = netplay_device_words(netplay->device_types[d]);
        netplay_input_entry *entry = netplay_input_entry_take(&dframe->actual[d], client, words);
        if (!entry)
            return fail(netplay, conn, "Netplay input for a device of another size.\n");
        for (uint32_t w = 0; w < words; w++)
            entry->data[w] = ntohl(words_in[at++]);
    }
    // Set only after every device has its words, since netplay_send_local_input takes this flag as
    // leave to pass the input on.
    dframe->client_done[client] = true;

    if (conn->mode == NETPLAY_CONN_PLAYER)
    {
        // Slot and frame number move together, so that received_slot keeps pointing at the ring
        // entry for received_frame.
        netplay->received_slot[client] = netplay_next_slot(netplay, netplay->received_slot[client]);
        netplay->received_frame[client]++;
        if (netplay->hosting)
        {
            // Input for a frame the server has already reached is passed on at once to everyone
            // but its sender. Input ahead of the server, say frame 105 while local_frame is 103,
            // is left in the ring, and netplay_send_local_input sends it when the server gets
            // there.
            if (netplay->local_frame >= frame)
                netplay_send_input_frame(netplay, dframe, nullptr, conn, client, false);
            return CMD_DONE;
        }
    }
    // Client 0 is the server itself, so on a client its input also decides how far the host is
    // known to have come.
    if (!netplay->hosting && client == 0)
    {
        netplay->host_slot = netplay->received_slot[0];
        netplay->host_frame = netplay->received_frame[0];
    }
    return CMD_DONE;
}

// Tells a client that the server has no input of its own for a frame. The host position moves on
// without anything being stored, which stands in for the INPUT command that would otherwise have
// moved it.
cmd_result handle_noinput(netplay_t *netplay, netplay_connection *conn, uint32_t size)
{
    if (netplay->hosting)
        return fail(netplay, conn, "NETPLAY_CMD_NOINPUT from a client.\n");
    if (size != 4)
        return fail(netplay, conn, "NETPLAY_CMD_NOINPUT with incorrect payload size.\n");
    uint32_t frame;
    netplay_recv_result r = netplay_recv_exact(conn, &frame, sizeof(frame));
    if (r == NETPLAY_RECV_ERROR)
        return fail(netplay, conn, "Failed to receive NETPLAY_CMD_NOINPUT payload.\n");
    if (r == NETPLAY_RECV_SHORT)
        return CMD_WAIT;
    frame = ntohl(frame);
    // With host_frame at 50, frame 49 is consumed without effect, frame 51 ends the connection,
    // and only frame 50 moves the position on to 51.
    if (frame < netplay->host_frame)
        return CMD_DONE;
    if (frame > netplay->host_frame)
        return fail(netplay, conn, "NETPLAY_CMD_NOINPUT for invalid frame.\n");
    netplay->host_slot = netplay_next_slot(netplay, netplay->host_slot);
    netplay->host_frame++;
    return CMD_DONE;
}

// Only a server may order a stall. The order is noted in both the session and the connection, and
// the payload is read before the role is checked, so a server too waits for a payload cut short.
cmd_result handle_stall(netplay_t *netplay, netplay_connection *conn, uint32_t size)
{
    if (size != 4)
        return fail(netplay, conn, "NETPLAY_CMD_STALL with incorrect payload size.\n");
    uint32_t frames;
    netplay_recv_result r = netplay_recv_exact(conn, &frames, sizeof(frames));
    if (r == NETPLAY_RECV_ERROR)
        return fail(netplay, conn, "Failed to receive NETPLAY_CMD_STALL payload.\n");
    if (r == NETPLAY_RECV_SHORT)
        return CMD_WAIT;
    frames = ntohl(frames);
    // Caps what the server can ask for: 600 becomes 60. It also keeps the value within int32_t for
    // the cast below, as the wire allows any 32-bit number.
    if (frames > 60)
        frames = 60;
    if (netplay->hosting)
        return fail(netplay, conn, "Netplay client requested a stall?\n");
    // A stall already in force, whatever its cause, is neither replaced nor lengthened. The
    // command still counts as executed.
    if (netplay->stall == NETPLAY_STALL_NONE)
    {
        netplay->stall = NETPLAY_STALL_HOST_ORDER;
        conn->stall = NETPLAY_STALL_HOST_ORDER;
        netplay->stall_since = 0;
        conn->stall_frames = (int32_t)frames;
    }
    return CMD_DONE;
}

// Picks the handler and brings the different return conventions down to one cmd_result. A handler
// that answers CMD_DONE must have read its whole payload, because the next header is read from the
// byte after it.
cmd_result execute(netplay_t *netplay, netplay_connection *conn, uint32_t cmd, uint32_t size)
{
    switch (cmd)
    {
        case NETPLAY_CMD_ACK:
            if (size != 0)
                return fail(netplay, conn, "NETPLAY_CMD_ACK with a payload.\n");
            return CMD_DONE;
        // A NAK is not answered with another NAK, so two peers cannot keep refusing each other.
        case NETPLAY_CMD_NAK:
            return CMD_FAIL;
        case NETPLAY_CMD_DISCONNECT:
            netplay_hangup(netplay, conn);
            return CMD_GONE;
        case NETPLAY_CMD_INPUT:
            return handle_input(netplay, conn, size);
        case NETPLAY_CMD_NOINPUT:
            return handle_noinput(netplay, conn, size);
        case NETPLAY_CMD_STALL:
            return handle_stall(netplay, conn, size);
        case NETPLAY_CMD_PAUSE:
        {
            // Two results are folded together: false is a failure whatever the flag says, while
            // true with the flag set means the payload has not fully arrived.
            bool incomplete = false;
            if (!netplay_handle_pause(netplay, conn, size, &incomplete))
                return CMD_FAIL;
            return incomplete ? CMD_WAIT : CMD_DONE;
        }
        case NETPLAY_CMD_RESUME:
            return netplay_handle_resume(netplay, conn, size) ? CMD_DONE : CMD_FAIL;
        case NETPLAY_CMD_CRC:
        case NETPLAY_CMD_REQUEST_SAVESTATE:
        case NETPLAY_CMD_LOAD_SAVESTATE:
        case NETPLAY_CMD_RESET:
        {
            // Positive is done, zero is incomplete and negative is a failure. The mode commands
            // below follow the same convention.
            int r = netplay_handle_state_cmd(netplay, conn, cmd, size);
            return r > 0 ? CMD_DONE : r == 0 ? CMD_WAIT : CMD_FAIL;
        }
        case NETPLAY_CMD_SPECTATE:
        case NETPLAY_CMD_PLAY:
        case NETPLAY_CMD_MODE:
        case NETPLAY_CMD_MODE_REFUSED:
        {
            int r = netplay_handle_mode_cmd(netplay, conn, cmd, size);
            return r > 0 ? CMD_DONE : r == 0 ? CMD_WAIT : CMD_FAIL;
        }
        // The payload of an unknown command is not skipped over. The connection ends instead.
        default:
            log_error("%s.\n", msg_text_get(MSG_ID_UNKNOWN_NETPLAY_COMMAND_RECEIVED));
            netplay_send_nak(netplay, conn);
            return CMD_FAIL;
    }
}

} // namespace

// Only the two header words are put in network order here. The payload goes out as given, so
// callers convert it first, as netplay_send_stall does. A failure is only reported: hanging up is
// left to the caller.
bool netplay_send_cmd(netplay_t *netplay, netplay_connection *conn, uint32_t cmd,
                      const void *payload, size_t size)
{
    (void)netplay;
    uint32_t head[2] = {htonl(cmd), htonl((uint32_t)size)};
    // The whole command or nothing: a peer never sees a header without its payload.
    if (!netplay_buffer_reserve(&conn->send_buf, conn->fd, sizeof(head) + size) ||
        !netplay_buffer_send(&conn->send_buf, conn->fd, head, sizeof(head)))
        return false;
    // A command without a payload ends with its header, which is why callers may pass a null
    // payload with size 0.
    return size == 0 || netplay_buffer_send(&conn->send_buf, conn->fd, payload, size);
}

// Peers still in their handshake are passed over, since they do not speak in commands yet. A null
// `except` leaves nobody out, and a failed send costs only that one peer its connection.
void netplay_send_cmd_all(netplay_t *netplay, netplay_connection *except, uint32_t cmd,
                          const void *payload, size_t size)
{
    for (size_t i = 0; i < netplay->connection_count; i++)
    {
        netplay_connection *conn = &netplay->connections[i];
        if (conn == except || !conn->active || conn->mode < NETPLAY_CONN_CONNECTED)
            continue;
        if (!netplay_send_cmd(netplay, conn, cmd, payload, size))
            netplay_hangup(netplay, conn);
    }
}

void netplay_flush_all(netplay_t *netplay, netplay_connection *except)
{
    for (size_t i = 0; i < netplay->connection_count; i++)
    {
        netplay_connection *conn = &netplay->connections[i];
        if (conn == except || !conn->active || conn->mode < NETPLAY_CONN_CONNECTED)
            continue;
        if (!netplay_buffer_flush(&conn->send_buf, conn->fd))
            netplay_hangup(netplay, conn);
    }
}

// Unlike netplay_flush_all, this also covers connections in their handshake, and it hangs up peers
// that have left data unread for too long.
void netplay_flush_queues(netplay_t *netplay)
{
    for (size_t i = 0; i < netplay->connection_count; i++)
    {
        netplay_connection *conn = &netplay->connections[i];
        if (!conn->active)
            continue;
        netplay_buffer *buf = &conn->send_buf;
        // A refused send dropped a command: the stream cannot go on.
        if (buf->refused || !netplay_buffer_flush(buf, conn->fd))
        {
            netplay_hangup(netplay, conn);
            continue;
        }
        if (buf->waiting_since == 0)
            continue;
        // Read after the flush, which may have set the waiting time itself.
        uint64_t now = netplay_time_usec();
        // A paused peer has its clock restarted on each pass, so the timeout runs only from the
        // end of the pause. The test of now against waiting_since in the other branch keeps the
        // unsigned difference from wrapping round to a huge wait.
        if (conn->paused || conn->watch_paused)
            buf->waiting_since = now;
        else if (now > buf->waiting_since && now - buf->waiting_since >= NETPLAY_SEND_TIMEOUT_US)
        {
            buf->refused = true;
            netplay_hangup(netplay, conn);
        }
    }
}

bool netplay_send_nak(netplay_t *netplay, netplay_connection *conn)
{
    netplay_send_cmd(netplay, conn, NETPLAY_CMD_NAK, nullptr, 0);
    return false;
}

// Handles at most one command. False asks the caller to hang up. True with had_input left as it
// was means nothing was executed, so the caller has to clear the flag before the call.
bool netplay_get_cmd(netplay_t *netplay, netplay_connection *conn, bool *had_input)
{
    if (!conn->active)
        return false;
    if (conn->mode < NETPLAY_CONN_CONNECTED)
        return netplay_handshake(netplay, conn, had_input);

    uint32_t head[2];
    netplay_recv_result r = netplay_recv_exact(conn, head, sizeof(head));
    if (r == NETPLAY_RECV_ERROR)
        return false;
    if (r == NETPLAY_RECV_SHORT)
    {
        // If only 5 of the 8 header bytes are there, they are given back, and the next poll reads
        // the header from its start.
        netplay_recv_reset(conn);
        return true;
    }
    switch (execute(netplay, conn, ntohl(head[0]), ntohl(head[1])))
    {
        case CMD_WAIT:
            // The rewind goes back to the header and not just to the payload, so handlers start
            // over and must not have changed anything that a second run would change again.
            netplay_recv_reset(conn);
            return true;
        case CMD_FAIL:
            return false;
        case CMD_GONE:
            // The connection is already hung up. False would ask the caller to do it a second
            // time, and the receive buffer must not be touched below.
            return true;
        case CMD_DONE:
            break;
    }
    // Read bytes are given up only now that the command is complete. Every rewind above relies on
    // them still being there.
    netplay_recv_flush(conn);
    netplay->wait_passes = 0;
    if (had_input)
        *had_input = true;
    return true;
}

namespace
{

// The INPUT command of a client's input of a frame for its devices, to one peer or to every peer
// but one (and but the player itself).
bool send_input_of(netplay_t *netplay, netplay_frame *frame, netplay_connection *only,
                   netplay_connection *except, uint32_t client, uint32_t devices, bool slave)
{
    if (client >= NETPLAY_MAX_CLIENTS)
        return false;
    uint32_t cmd[NETPLAY_INPUT_MAX_WORDS];
    // Words 0 and 1 are the command header, words 2 and 3 the frame and client numbers, and the
    // device words start at 4.
    size_t n = 4;
    cmd[0] = htonl(NETPLAY_CMD_INPUT);
    cmd[2] = htonl(frame->frame);
    cmd[3] = htonl(client);
    // A slave's own input is looked up under NETPLAY_MAX_CLIENTS, one past the last real client
    // number, while the packet still carries the client's number.
    uint32_t owner = slave ? NETPLAY_MAX_CLIENTS : client;
    // Every device's words go out: the receiver demands all of them.
    for (uint32_t d = 0; d < NETPLAY_MAX_DEVICES; d++)
    {
        if (!(devices & (1u << d)))
            continue;
        uint32_t words = netplay_device_words(netplay->device_types[d]);
        const netplay_input_entry *entry = netplay_input_entry_find(frame->actual[d], owner, words);
        if (!entry)
            continue;
        for (uint32_t w = 0; w < words; w++)
            cmd[n++] = htonl(entry->data[w]);
    }
    // The size leaves out the two header words and is known only now. With three device words n is
    // 7, which gives 20 bytes: 8 for the numbers and 12 for the input.
    cmd[1] = htonl((uint32_t)((n - 2) * 4));

    if (only)
    {
        if (!netplay_buffer_send(&only->send_buf, only->fd, cmd, n * 4))
        {
            netplay_hangup(netplay, only);
            return false;
        }
        return true;
    }
    for (size_t i = 0; i < netplay->connection_count; i++)
    {
        netplay_connection *conn = &netplay->connections[i];
        if (conn == except || !conn->active || conn->mode < NETPLAY_CONN_CONNECTED)
            continue;
        // A player already has its own input. Connections in other modes get it even if they carry
        // the same client number.
        if (conn->mode == NETPLAY_CONN_PLAYER && netplay_connection_client(netplay, conn) == client)
            continue;
        if (!netplay_buffer_send(&conn->send_buf, conn->fd, cmd, n * 4))
            netplay_hangup(netplay, conn);
    }
    return true;
}

} // namespace

bool netplay_send_input_frame(netplay_t *netplay, netplay_frame *frame, netplay_connection *only,
                              netplay_connection *except, uint32_t client, bool slave)
{
    // Checked here as well as in send_input_of, because client_devices is indexed before that
    // call.
    if (client >= NETPLAY_MAX_CLIENTS)
        return false;
    return send_input_of(netplay, frame, only, except, client, netplay->client_devices[client],
                         slave);
}

// Brings one peer up to date with the current local frame: first the other players' input, then
// that of players who left, then the server's own input or a notice that it has none. A client
// sends only its own input.
bool netplay_send_local_input(netplay_t *netplay, netplay_connection *conn)
{
    if (!netplay->ring)
        return false;
    netplay_frame *frame = &netplay->ring[netplay->local_slot];
    // A frame whose local input is not captured yet (a paused frontend captures none, and the
    // slot may still hold an older frame) has nothing to send: the capture sends it to every
    // connected peer.
    bool current = frame->frame == netplay->local_frame;
    if (netplay->hosting)
    {
        uint32_t own = netplay_connection_client(netplay, conn);
        // Starts at 1 because number 0 is the server, whose own input is handled further down.
        for (uint32_t c = 1; c < NETPLAY_MAX_CLIENTS; c++)
        {
            if (c == own || !(netplay->player_mask & (1u << c)) || !current ||
                !frame->client_done[c])
                continue;
            if (!netplay_send_input_frame(netplay, frame, conn, nullptr, c, false))
                return false;
        }
        // A player that left with its input ahead of this frame played up to its leave frame:
        // the others get that input as they would have, so that every side runs the same game.
        for (size_t i = 0; current && i < netplay->connection_count; i++)
        {
            // leave_frame is the first frame the player no longer took part in: with 120, its
            // input for frame 119 is still sent and that for 120 is not. The devices are those
            // noted at its leaving, not the client's present ones.
            const netplay_connection *left = &netplay->connections[i];
            uint32_t c = netplay_connection_client(netplay, left);
            if (left == conn || left->mode != NETPLAY_CONN_LEAVING ||
                frame->frame >= left->leave_frame || c >= NETPLAY_MAX_CLIENTS ||
                !frame->client_done[c])
                continue;
            if (!send_input_of(netplay, frame, conn, nullptr, c, left->leave_devices, false))
                return false;
        }
        // Without this notice the peer's host_frame would stay where it is, as no INPUT command
        // from the server moves it.
        if (netplay->local_mode != NETPLAY_CONN_PLAYER)
        {
            uint32_t num = htonl(netplay->local_frame);
            if (!netplay_send_cmd(netplay, conn, NETPLAY_CMD_NOINPUT, &num, sizeof(num)))
                return false;
        }
    }
    if ((netplay->local_mode == NETPLAY_CONN_SLAVE || netplay->local_mode == NETPLAY_CONN_PLAYER) &&
        current && frame->local_done)
        if (!netplay_send_input_frame(netplay, frame, conn, nullptr, netplay->self_client,
                                      netplay->local_mode == NETPLAY_CONN_SLAVE))
            return false;
    return netplay_buffer_flush(&conn->send_buf, conn->fd);
}

// The receiver cuts the number to 60, so a request for 90 frames stalls it no longer than one for
// 60.
bool netplay_send_stall(netplay_t *netplay, netplay_connection *conn, uint32_t frames)
{
    uint32_t num = htonl(frames);
    return netplay_send_cmd(netplay, conn, NETPLAY_CMD_STALL, &num, sizeof(num));
}
