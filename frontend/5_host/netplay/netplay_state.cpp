// Netplay state transfer, resets and CRC checks: compressing and sending a state, receiving
// one into the frame ring, the reset notice, and the CRC comparison of frame states.
#include "5_host/netplay/netplay_private.h"

#include <cstdlib>
#include <cstring>

#include <arpa/inet.h>
#include <zlib.h>

#include <log/log.h>
#include <streams/trans_stream.h>

namespace
{

netplay_codec *codec_of(netplay_t *netplay, uint32_t compression)
{
    return compression ? &netplay->zlib_codec : &netplay->plain_codec;
}

void recreate(const trans_stream_backend *backend, void **stream)
{
    backend->stream_free(*stream);
    *stream = backend->stream_new();
}

// Runs one whole buffer through a stream; false unless the stream finished with all input read.
bool run_stream(const trans_stream_backend *backend, void **stream, const uint8_t *in,
                size_t in_size, uint8_t *out, size_t out_size, uint32_t *written)
{
    if (!*stream || in_size > UINT32_MAX || out_size > UINT32_MAX)
        return false;
    backend->set_in(*stream, in, (uint32_t)in_size);
    backend->set_out(*stream, out, (uint32_t)out_size);
    uint32_t rd = 0;
    enum trans_stream_status status = TRANS_STATUS_FAILED;
    bool ok = backend->trans(*stream, true, &rd, written, &status);
    if (ok && status == TRANS_STATUS_DONE && rd == in_size)
        return true;
    // A stream left in the middle of its data would carry the failure into the next state.
    recreate(backend, stream);
    return false;
}

bool refuse(netplay_t *netplay, netplay_connection *conn, const char *text)
{
    log_error("%s", text);
    return netplay_send_nak(netplay, conn);
}

// Whether a connection other than `conn` is open: the slots of clients that left stay behind.
bool others_connected(const netplay_t *netplay, const netplay_connection *conn)
{
    for (size_t i = 0; i < netplay->connection_count; i++)
        if (&netplay->connections[i] != conn && netplay->connections[i].active)
            return true;
    return false;
}

int handle_load(netplay_t *netplay, netplay_connection *conn, uint32_t cmd, uint32_t size)
{
    bool reset = cmd == NETPLAY_CMD_RESET;
    if (conn->mode != NETPLAY_CONN_SLAVE && conn->mode != NETPLAY_CONN_PLAYER)
        return refuse(netplay, conn, "Netplay state load from a spectator.\n"), -1;
    if (netplay->hosting && others_connected(netplay, conn))
        return refuse(
                   netplay, conn,
                   "Netplay state load from a client with other clients connected disallowed.\n"),
               -1;
    if (reset ? size != 4 : (size < 8 || size - 8 > netplay->zbuffer_size))
        return refuse(netplay, conn, "CMD_LOAD_SAVESTATE received an unexpected payload size.\n"),
               -1;

    uint32_t frame;
    netplay_recv_result r = netplay_recv_exact(conn, &frame, sizeof(frame));
    if (r == NETPLAY_RECV_ERROR)
        return refuse(netplay, conn, "CMD_LOAD_SAVESTATE failed to receive savestate frame.\n"), -1;
    if (r == NETPLAY_RECV_SHORT)
        return 0;
    frame = ntohl(frame);
    size_t slot;
    uint32_t expected;
    uint32_t sender;
    if (netplay->hosting)
    {
        sender = netplay_connection_client(netplay, conn);
        slot = netplay->received_slot[sender];
        expected = netplay->received_frame[sender];
    }
    else
    {
        sender = 0;
        slot = netplay->host_slot;
        expected = netplay->host_frame;
    }
    // A peer that stalls on a frame has sent that frame's input already, and a reset or a state
    // from it then names the frame of that input: a frame whose input arrived is taken too.
    while (frame < expected && sender < NETPLAY_MAX_CLIENTS)
    {
        size_t before = netplay_prev_slot(netplay, slot);
        const netplay_frame *f = &netplay->ring[before];
        if (!f->occupied || f->frame != expected - 1 || !f->client_done[sender])
            break;
        slot = before;
        expected--;
    }
    if (frame != expected)
    {
        log_error("CMD_LOAD_SAVESTATE loading a state out of order (frame %u, expected %u)!\n",
                  frame, expected);
        return netplay_send_nak(netplay, conn), -1;
    }
    netplay_frame *dframe = &netplay->ring[slot];
    if (!netplay_frame_prepare(netplay, dframe, frame))
        return 0;

    if (reset)
        netplay->reset_pending = true;
    else
    {
        uint32_t inflated;
        r = netplay_recv_exact(conn, &inflated, sizeof(inflated));
        if (r == NETPLAY_RECV_ERROR)
            return refuse(netplay, conn, "CMD_LOAD_SAVESTATE failed to receive inflated size.\n"),
                   -1;
        if (r == NETPLAY_RECV_SHORT)
            return 0;
        if (netplay->state_size == 0 || ntohl(inflated) != netplay->state_size)
            return refuse(netplay, conn,
                          "CMD_LOAD_SAVESTATE received an unexpected save state size.\n"),
                   -1;
        size_t compressed = size - 8;
        r = netplay_recv_exact(conn, netplay->zbuffer, compressed);
        if (r == NETPLAY_RECV_ERROR)
            return refuse(netplay, conn, "CMD_LOAD_SAVESTATE failed to receive savestate.\n"), -1;
        if (r == NETPLAY_RECV_SHORT)
            return 0;
        // Only a state that decompresses to exactly the core's size reaches the ring.
        netplay_codec *codec = codec_of(netplay, conn->compression);
        uint8_t *scratch = (uint8_t *)std::malloc(netplay->state_size);
        uint32_t written = 0;
        bool ok =
            scratch && codec->decompression_backend &&
            run_stream(codec->decompression_backend, &codec->decompression_stream, netplay->zbuffer,
                       compressed, scratch, netplay->state_size, &written) &&
            written == netplay->state_size;
        if (!ok)
        {
            std::free(scratch);
            return refuse(netplay, conn,
                          "CMD_LOAD_SAVESTATE received a state that does not decompress to its "
                          "size.\n"),
                   -1;
        }
        // The frame becomes the confirmed one, where the next replay starts.
        uint32_t confirmed_before = netplay->confirmed_frame;
        netplay->confirmed_frame = frame;
        void *dstate = netplay_frame_state(netplay, dframe);
        netplay->confirmed_frame = confirmed_before;
        if (!dstate)
        {
            std::free(scratch);
            return refuse(netplay, conn, "CMD_LOAD_SAVESTATE has no room for the state.\n"), -1;
        }
        std::memcpy(dstate, scratch, netplay->state_size);
        std::free(scratch);
        netplay->rewind_needed = true;
    }

    if (frame > netplay->run_frame || reset)
    {
        netplay->run_slot = netplay_prev_slot(netplay, slot);
        netplay->run_frame = frame - 1;
        if (netplay->local_frame < frame)
        {
            netplay->local_slot = netplay->run_slot;
            netplay->local_frame = netplay->run_frame;
        }
    }
    for (uint32_t c = 0; c < NETPLAY_MAX_CLIENTS; c++)
    {
        if ((netplay->player_mask & (1u << c)) && netplay->received_frame[c] < frame)
        {
            netplay->received_slot[c] = slot;
            netplay->received_frame[c] = frame;
        }
    }
    netplay->state_request_sent = false;
    netplay->confirmed_slot = slot;
    netplay->confirmed_frame = frame;
    return 1;
}

// A desync is logged the moment it is found: once, until the host's state has repaired it.
void report_desync(const netplay_t *netplay, const netplay_frame *frame, uint32_t hosts)
{
    if (!netplay->state_request_sent)
        log_warn("[netplay] Desync at frame %u: the state's CRC is %08X here, %08X on the host.\n",
                 frame->frame, netplay_state_crc(netplay, frame), hosts);
}

int handle_crc(netplay_t *netplay, netplay_connection *conn, uint32_t size)
{
    // The server's states are the reference: a client's CRC would have the server ask its first
    // client for a state, which, with other clients connected, gets that client hung up.
    if (netplay->hosting)
        return refuse(netplay, conn, "NETPLAY_CMD_CRC from a client.\n"), -1;
    if (size != 8)
        return refuse(netplay, conn, "NETPLAY_CMD_CRC received unexpected payload size.\n"), -1;
    uint32_t payload[2];
    netplay_recv_result r = netplay_recv_exact(conn, payload, sizeof(payload));
    if (r == NETPLAY_RECV_ERROR)
        return refuse(netplay, conn, "NETPLAY_CMD_CRC failed to receive payload.\n"), -1;
    if (r == NETPLAY_RECV_SHORT)
        return 0;
    uint32_t frame = ntohl(payload[0]);
    uint32_t crc = ntohl(payload[1]);
    size_t slot = netplay->run_slot;
    for (size_t i = 0; i < netplay->ring_size; i++, slot = netplay_prev_slot(netplay, slot))
    {
        netplay_frame *f = &netplay->ring[slot];
        if (!f->occupied || f->frame != frame)
            continue;
        if (frame > netplay->confirmed_frame)
            f->crc = crc;
        // A confirmed frame whose state went to newer frames cannot be checked.
        else if (f->state && netplay_state_crc(netplay, f) != crc)
        {
            report_desync(netplay, f, crc);
            netplay_request_state(netplay);
        }
        break;
    }
    return 1;
}

} // namespace

bool netplay_codec_prepare(netplay_t *netplay, uint32_t compression)
{
    netplay_codec *codec = codec_of(netplay, compression);
    if (codec->compression_backend)
        return true;
    const trans_stream_backend *backend = compression ? &zlib_deflate_backend : &pipe_backend;
    codec->compression_stream = backend->stream_new();
    codec->decompression_stream = backend->inverse->stream_new();
    if (!codec->compression_stream || !codec->decompression_stream)
    {
        if (codec->compression_stream)
            backend->stream_free(codec->compression_stream);
        if (codec->decompression_stream)
            backend->inverse->stream_free(codec->decompression_stream);
        *codec = netplay_codec{};
        return false;
    }
    codec->compression_backend = backend;
    codec->decompression_backend = backend->inverse;
    return true;
}

void netplay_codec_free(netplay_codec *codec)
{
    if (codec->compression_backend && codec->compression_stream)
        codec->compression_backend->stream_free(codec->compression_stream);
    if (codec->decompression_backend && codec->decompression_stream)
        codec->decompression_backend->stream_free(codec->decompression_stream);
    *codec = netplay_codec{};
}

bool netplay_init_state_buffers(netplay_t *netplay, size_t state_size)
{
    uint8_t *zbuffer = (uint8_t *)std::realloc(netplay->zbuffer, state_size ? state_size * 2 : 1);
    if (!zbuffer)
        return false;
    netplay->zbuffer = zbuffer;
    netplay->zbuffer_size = state_size * 2;
    // Frames take state buffers as they need them (netplay_frame_state), within the budget.
    if (netplay->state_size != state_size)
        netplay_free_states(netplay);
    netplay->state_size = state_size;
    return netplay_size_buffers(netplay);
}

uint32_t netplay_state_crc(const netplay_t *netplay, const netplay_frame *frame)
{
    if (netplay->state_size == 0 || !frame->state)
        return 0;
    return (uint32_t)crc32(0L, (const Bytef *)frame->state, (uInt)netplay->state_size);
}

bool netplay_send_state_to(netplay_t *netplay, const void *state, size_t size, uint32_t compression)
{
    netplay_codec *codec = codec_of(netplay, compression);
    uint32_t written = 0;
    if (!codec->compression_backend ||
        !run_stream(codec->compression_backend, &codec->compression_stream, (const uint8_t *)state,
                    size, netplay->zbuffer, netplay->zbuffer_size, &written))
    {
        for (size_t i = 0; i < netplay->connection_count; i++)
            netplay_hangup(netplay, &netplay->connections[i]);
        return false;
    }
    uint32_t head[4] = {htonl(NETPLAY_CMD_LOAD_SAVESTATE), htonl(written + 8),
                        htonl(netplay->run_frame), htonl((uint32_t)size)};
    for (size_t i = 0; i < netplay->connection_count; i++)
    {
        netplay_connection *conn = &netplay->connections[i];
        if (!conn->active || conn->mode < NETPLAY_CONN_CONNECTED ||
            conn->compression != compression)
            continue;
        // A peer holds one state in its queue at most: one whose socket has not taken the last yet
        // takes less than it is sent.
        if (conn->state_end > conn->send_buf.handed)
        {
            log_warn("[netplay] The last state for \"%s\" still waits in its queue; a second one "
                     "is more than the "
                     "queue may hold.\n",
                     conn->nick);
            conn->send_buf.refused = true;
            netplay_hangup(netplay, conn);
            continue;
        }
        if (!netplay_buffer_reserve(&conn->send_buf, conn->fd, sizeof(head) + written) ||
            !netplay_buffer_send(&conn->send_buf, conn->fd, head, sizeof(head)) ||
            !netplay_buffer_send(&conn->send_buf, conn->fd, netplay->zbuffer, written))
            netplay_hangup(netplay, conn);
        else
            conn->state_end = netplay_buffer_total(&conn->send_buf);
    }
    return true;
}

bool netplay_state_in_flight(const netplay_t *netplay)
{
    for (size_t i = 0; i < netplay->connection_count; i++)
    {
        const netplay_connection *conn = &netplay->connections[i];
        if (conn->active && conn->mode >= NETPLAY_CONN_CONNECTED &&
            conn->state_end > conn->send_buf.handed)
            return true;
    }
    return false;
}

void netplay_state_requests_due(netplay_t *netplay)
{
    if (!netplay->state_requested || netplay->state_send_pending)
        return;
    // A peer's request waits for the interval and for the last state to have left every queue:
    // however often peers ask, the others are not sent states faster than they take them.
    uint64_t now = netplay_time_usec();
    if ((netplay->state_sent_at &&
         now - netplay->state_sent_at < NETPLAY_STATE_REQUEST_INTERVAL_US) ||
        netplay_state_in_flight(netplay))
        return;
    netplay->state_requested = false;
    netplay->state_send_pending = true;
}

void netplay_load_savestate(netplay_t *netplay, const netplay_savestate_info *state, bool save)
{
    if (!netplay || !netplay->ring)
        return;
    netplay_jump_to_local(netplay);
    const void *data = state ? state->data : nullptr;
    size_t size = state ? state->size : 0;
    if (save || !state)
    {
        netplay_frame *frame = &netplay->ring[netplay->run_slot];
        if (!netplay_frame_prepare(netplay, frame, netplay->run_frame) ||
            !netplay_frame_state(netplay, frame))
            return;
        if (state)
        {
            if (netplay->state_size >= state->size)
                std::memcpy(frame->state, state->data, state->size);
        }
        else
        {
            netplay_local_info *info = netplay_local_info_get();
            if (!info->serialize || !info->serialize(frame->state, netplay->state_size))
                return;
            data = frame->state;
            size = netplay->state_size;
        }
    }
    if (netplay->desync_depth > 0 ||
        (netplay->quirks & (NETPLAY_QUIRK_NO_STATES | NETPLAY_QUIRK_NO_TRANSFER)))
        return;
    if (netplay->plain_codec.compression_backend)
        netplay_send_state_to(netplay, data, size, 0);
    if (netplay->zlib_codec.compression_backend)
        netplay_send_state_to(netplay, data, size, 1);
}

void netplay_core_reset(netplay_t *netplay)
{
    if (!netplay || !netplay->ring)
        return;
    netplay_jump_to_local(netplay);
    uint32_t frame = htonl(netplay->local_frame);
    netplay_send_cmd_all(netplay, nullptr, NETPLAY_CMD_RESET, &frame, sizeof(frame));
    // A reset keeps part of what the machine held, and the peers reset their cores a frame or
    // two away from where this one was: the state after the reset follows, so that they go on
    // from the same one.
    netplay_load_savestate(netplay, nullptr, true);
}

bool netplay_send_crc(netplay_t *netplay, netplay_frame *frame)
{
    uint32_t payload[2] = {htonl(frame->frame), htonl(frame->crc)};
    netplay_send_cmd_all(netplay, nullptr, NETPLAY_CMD_CRC, payload, sizeof(payload));
    return true;
}

bool netplay_request_state(netplay_t *netplay)
{
    if (netplay->connection_count == 0 || !netplay->connections[0].active ||
        netplay->connections[0].mode < NETPLAY_CONN_CONNECTED)
        return false;
    if (netplay->state_request_sent)
        return true;
    netplay->state_request_sent = true;
    return netplay_send_cmd(netplay, &netplay->connections[0], NETPLAY_CMD_REQUEST_SAVESTATE,
                            nullptr, 0);
}

void netplay_check_frame_crc(netplay_t *netplay, netplay_frame *frame)
{
    if (netplay->hosting)
    {
        int32_t interval = netplay->crc_interval;
        if (interval == 0)
            return;
        uint32_t every = (uint32_t)(interval < 0 ? -(int64_t)interval : interval);
        if (frame->frame % every != 0 || !frame->state)
            return;
        frame->crc = netplay_state_crc(netplay, frame);
        netplay_send_crc(netplay, frame);
        return;
    }
    if (!frame->crc || !netplay->crc_checking || !frame->state)
        return;
    if (netplay_state_crc(netplay, frame) == frame->crc)
    {
        netplay->crc_seen_match = true;
        return;
    }
    if (!netplay->crc_seen_match)
    {
        // This core's states never agreed: its CRCs tell nothing.
        log_info("[netplay] The core's states differ from the host's from the first CRC on: CRC "
                 "checks are off.\n");
        netplay->crc_checking = false;
        return;
    }
    report_desync(netplay, frame, frame->crc);
    if (netplay->crc_interval >= 0)
        netplay_request_state(netplay);
}

int netplay_handle_state_cmd(netplay_t *netplay, netplay_connection *conn, uint32_t cmd,
                             uint32_t size)
{
    switch (cmd)
    {
        case NETPLAY_CMD_LOAD_SAVESTATE:
        case NETPLAY_CMD_RESET:
            return handle_load(netplay, conn, cmd, size);
        case NETPLAY_CMD_CRC:
            return handle_crc(netplay, conn, size);
        case NETPLAY_CMD_REQUEST_SAVESTATE:
            if (size != 0)
                return refuse(
                           netplay, conn,
                           "NETPLAY_CMD_REQUEST_SAVESTATE received an unexpected payload size.\n"),
                       -1;
            // Answered now when no state went out within the request interval, else when it has
            // passed; any number of requests in between make one answer.
            netplay->state_requested = true;
            netplay_state_requests_due(netplay);
            return 1;
        default:
            return refuse(netplay, conn, "Netplay state command out of place.\n"), -1;
    }
}
