// The per-frame poll of a netplay session: capture the local input, read every peer's commands,
// resolve the input of the frame to run, keep the input latency in range, and enter, leave and
// time out stalls.
#include "5_host/netplay/netplay_private.h"

#include <cerrno>

#include <poll.h>

#include <atomic>

#include <features/features_cpu.h>
#include <log/log.h>

#include "1_base/messages/messages.h"
#include "1_base/services/host_msg.h"
#include "1_base/services/osd_msg.h"

namespace
{

const uint64_t SERVER_STALL_TIMEOUT_US = 5000000;
const uint64_t CLIENT_STALL_TIMEOUT_US = 10000000;
// The longest a server holds its frames for a player behind it at one time.
const uint64_t PLAYER_WAIT_LIMIT_US = 3000000;
// How long a joining client waits for the host's next handshake step.
const uint64_t HANDSHAKE_TIMEOUT_US = 10000000;
// A server waits longer for a joining client's password: a person types it.
const uint64_t PASSWORD_TIMEOUT_US = 120000000;
const uint32_t MAX_READ_PASSES = 64;
// Stateless mode gives up on peers that send no input for this many half-second passes.
const uint64_t INPUT_WAIT_PASS_US = 500000;
const uint32_t INPUT_WAIT_PASSES = 16;

void hangup_all(netplay_t *netplay)
{
    for (size_t i = 0; i < netplay->connection_count; i++)
        netplay_hangup(netplay, &netplay->connections[i]);
}

bool any_active(const netplay_t *netplay)
{
    for (size_t i = 0; i < netplay->connection_count; i++)
        if (netplay->connections[i].active)
            return true;
    return false;
}

// One pass over every active connection; true when some command was executed.
bool read_pass(netplay_t *netplay)
{
    bool had_input = false;
    for (size_t i = 0; i < netplay->connection_count; i++)
    {
        netplay_connection *conn = &netplay->connections[i];
        if (conn->active && !netplay_get_cmd(netplay, conn, &had_input))
            netplay_hangup(netplay, conn);
    }
    return had_input;
}

void adjust_latency(netplay_t *netplay, const netplay_poll_settings *settings)
{
    if (netplay->frame_run_time_avg == 0 && !netplay->stateless)
        return;
    int64_t capacity =
        netplay->frame_run_time_avg ? (int64_t)(16666 / netplay->frame_run_time_avg) : 0;
    int64_t low = (int64_t)settings->latency_frames_min;
    if (settings->run_ahead_enabled)
        low -= (int64_t)settings->run_ahead_frames;
    int64_t high = low + (int64_t)settings->latency_frames_range;
    int64_t ahead = (int64_t)netplay->run_frame - (int64_t)netplay->complete_frame;
    if (ahead < 0)
        ahead = 0;
    int64_t latency = netplay->latency_frames;
    if (!netplay->stateless)
    {
        int64_t margin = capacity < 3 ? 0 : capacity - 2;
        if (latency < low || (ahead > margin && latency < high))
            latency++;
        else if (latency > high || (ahead + 2 < margin && latency > low))
            latency--;
    }
    else
    {
        int64_t complete = netplay->complete_frame;
        int64_t run = netplay->run_frame;
        if (latency < low || (complete == run + 1 && latency < high))
            latency++;
        else if (latency > high || (complete > run + 2 && latency > low))
            latency--;
    }
    netplay->latency_frames = (int32_t)latency;
}

void leave_stall(netplay_t *netplay)
{
    switch (netplay->stall)
    {
        case NETPLAY_STALL_AHEAD:
            if (netplay->local_frame < netplay->complete_frame + 58)
            {
                netplay->stall = NETPLAY_STALL_NONE;
                for (size_t i = 0; i < netplay->connection_count; i++)
                    if (netplay->connections[i].active)
                        netplay->connections[i].stall = NETPLAY_STALL_NONE;
            }
            break;
        case NETPLAY_STALL_AWAIT_HOST:
            if (netplay->local_mode == NETPLAY_CONN_PLAYER ||
                netplay->local_frame < netplay->complete_frame)
                netplay->stall = NETPLAY_STALL_NONE;
            break;
        case NETPLAY_STALL_LATENCY:
            netplay->stall = NETPLAY_STALL_NONE;
            break;
        case NETPLAY_STALL_PLAYER_BEHIND:
            // Until every player is level, or for three seconds at most: a player that gains
            // nothing even then is left to the stall of a server far ahead. Level is where the
            // player's catch-up ends: its local frame, one past its last input in, is within a
            // frame of the server's next input, one past this frame's.
            if (netplay->local_frame <= netplay->complete_frame ||
                netplay_time_usec() - netplay->player_wait_since > PLAYER_WAIT_LIMIT_US ||
                netplay->player_mask < 2)
            {
                netplay->stall = NETPLAY_STALL_NONE;
                log_info("[netplay] Players level at frame %u\n", netplay->local_frame);
            }
            break;
        case NETPLAY_STALL_HOST_ORDER:
        {
            netplay_connection *conn =
                netplay->connection_count ? &netplay->connections[0] : nullptr;
            if (!conn || conn->stall_frames <= 0)
            {
                netplay->stall = NETPLAY_STALL_NONE;
                if (conn)
                    conn->stall = NETPLAY_STALL_NONE;
            }
            else
                conn->stall_frames--;
            break;
        }
        default:
            break;
    }
}

void enter_stall(netplay_t *netplay)
{
    if (netplay->local_mode == NETPLAY_CONN_PLAYER && netplay->player_mask &&
        netplay->local_frame < (uint32_t)netplay->latency_frames + netplay->run_frame)
    {
        netplay->stall = NETPLAY_STALL_LATENCY;
        netplay->stall_since = 0;
    }
    if (netplay->local_frame >= netplay->complete_frame + 60)
    {
        netplay->stall = NETPLAY_STALL_AHEAD;
        netplay->stall_since = netplay_time_usec();
        if (netplay->hosting)
        {
            for (size_t i = 0; i < netplay->connection_count; i++)
            {
                netplay_connection *conn = &netplay->connections[i];
                uint32_t client = netplay_connection_client(netplay, conn);
                if (conn->active && conn->mode == NETPLAY_CONN_PLAYER &&
                    (netplay->player_mask & (1u << client)) &&
                    netplay->received_frame[client] <= netplay->complete_frame)
                {
                    conn->stall = NETPLAY_STALL_AHEAD;
                    conn->stall_since = netplay->stall_since;
                }
            }
        }
    }
    if (!netplay->hosting &&
        (netplay->local_mode == NETPLAY_CONN_SPECTATOR ||
         netplay->local_mode == NETPLAY_CONN_SLAVE) &&
        netplay->complete_frame <= netplay->local_frame)
    {
        netplay->stall = NETPLAY_STALL_AWAIT_HOST;
        netplay->stall_since = netplay_time_usec();
    }
}

void check_timeout(netplay_t *netplay)
{
    if (netplay->stall_since == 0)
        return;
    uint64_t now = netplay_time_usec();
    if (netplay->paused_remote)
    {
        netplay->stall_since = now;
        return;
    }
    uint64_t limit = netplay->hosting ? SERVER_STALL_TIMEOUT_US : CLIENT_STALL_TIMEOUT_US;
    if (now - netplay->stall_since < limit)
        return;
    if (!netplay->hosting)
    {
        netplay_hangup(netplay, &netplay->connections[0]);
        return;
    }
    bool hung_up = false;
    for (size_t i = 0; i < netplay->connection_count; i++)
    {
        netplay_connection *conn = &netplay->connections[i];
        if (conn->active && conn->mode == NETPLAY_CONN_PLAYER && conn->stall)
        {
            netplay_hangup(netplay, conn);
            hung_up = true;
        }
    }
    if (hung_up)
        netplay->stall = NETPLAY_STALL_NONE;
}

// A host that took the connection but stopped answering the handshake is given up on.
void check_handshake_timeout(netplay_t *netplay, int32_t mode_before)
{
    netplay_connection *conn = &netplay->connections[0];
    if (netplay->hosting || netplay->handshake_since == 0 || !conn->active)
        return;
    uint64_t now = netplay_time_usec();
    if (conn->mode >= NETPLAY_CONN_CONNECTED)
    {
        netplay->handshake_since = 0;
        return;
    }
    if (conn->mode != mode_before)
    {
        netplay->handshake_since = now;
        return;
    }
    if (now - netplay->handshake_since < HANDSHAKE_TIMEOUT_US)
        return;
    const char *text = msg_text_get(MSG_ID_THE_NETPLAY_HOST_DID_NOT_ANSWER);
    log_error("%s\n", text);
    osd_msg_push(text, 1, 180, false, nullptr, 0, 0);
    netplay->handshake_since = 0;
    netplay_hangup(netplay, conn);
}

// A joining client that stopped answering the handshake is hung up, so that it does not keep
// its slot (and a server full of silent sockets) for ever.
void drop_silent_joiners(netplay_t *netplay)
{
    if (!netplay->hosting)
        return;
    uint64_t now = netplay_time_usec();
    for (size_t i = 0; i < netplay->connection_count; i++)
    {
        netplay_connection *conn = &netplay->connections[i];
        if (!conn->active || conn->mode >= NETPLAY_CONN_CONNECTED || conn->handshake_since == 0)
            continue;
        uint64_t limit =
            conn->mode == NETPLAY_CONN_AWAIT_PASSWORD ? PASSWORD_TIMEOUT_US : HANDSHAKE_TIMEOUT_US;
        if (now - conn->handshake_since < limit)
            continue;
        log_error("%s\n", msg_text_get(MSG_ID_A_NETPLAY_CLIENT_DID_NOT_FINISH));
        conn->handshake_since = 0;
        netplay_hangup(netplay, conn);
    }
}

std::atomic<uint64_t (*)(void)> time_source{nullptr};

} // namespace

uint64_t netplay_time_usec(void)
{
    uint64_t (*source)(void) = time_source.load();
    return source ? source() : (uint64_t)cpu_features_get_time_usec();
}

void netplay_time_set_source(uint64_t (*source)(void))
{
    time_source = source;
}

int netplay_wait_for_input(netplay_t *netplay)
{
    if (netplay->connection_count == 0 || !any_active(netplay))
    {
        netplay->input_wait_since = 0;
        return 0;
    }
    // Reads while commands keep coming (bounded), then waits a moment for more once.
    bool waited = false;
    for (uint32_t pass = 0; pass < MAX_READ_PASSES; pass++)
    {
        bool had_input = read_pass(netplay);
        netplay_update_complete(netplay);
        if (netplay->run_frame < netplay->complete_frame)
        {
            netplay->input_wait_since = 0;
            return 0;
        }
        if (had_input)
            continue;
        if (waited)
            break;
        struct pollfd fds[64];
        nfds_t n = 0;
        for (size_t i = 0; i < netplay->connection_count && n < 64; i++)
            if (netplay->connections[i].active)
                fds[n++] = {netplay->connections[i].fd, POLLIN, 0};
        if (n == 0)
            return 0;
        if (poll(fds, n, NETPLAY_INPUT_WAIT_SLICE_MS) < 0 && errno != EINTR)
            return -1;
        waited = true;
    }

    // The input is still missing: the frame is held back and the wait goes on at the next one.
    uint64_t now = netplay_time_usec();
    if (netplay->input_wait_since == 0 || netplay->paused_remote)
    {
        netplay->input_wait_since = now;
        netplay->input_wait_logged = 0;
    }
    uint32_t passes = (uint32_t)((now - netplay->input_wait_since) / INPUT_WAIT_PASS_US);
    if (passes > netplay->input_wait_logged)
    {
        netplay->input_wait_logged = passes;
        log_info("[netplay] Network is stalling at frame %u, count %u of %d ...\n",
                 netplay->run_frame, passes, INPUT_WAIT_PASSES);
    }
    return passes >= INPUT_WAIT_PASSES ? -1 : 1;
}

void netplay_serve_joining(netplay_t *netplay)
{
    if (netplay->hosting)
        netplay_accept_client(netplay);
    int32_t handshake_mode =
        netplay->connection_count ? netplay->connections[0].mode : NETPLAY_CONN_NONE;
    for (size_t i = 0; i < netplay->connection_count; i++)
    {
        netplay_connection *conn = &netplay->connections[i];
        for (uint32_t pass = 0;
             pass < MAX_READ_PASSES && conn->active && conn->mode < NETPLAY_CONN_CONNECTED; pass++)
        {
            bool stepped = false;
            if (!netplay_get_cmd(netplay, conn, &stepped))
            {
                netplay_hangup(netplay, conn);
                break;
            }
            if (!stepped)
                break;
        }
    }
    if (netplay->hosting)
        drop_silent_joiners(netplay);
    else
    {
        // A joining client gives up on a silent host while it is paused too; a host that seats it
        // meanwhile is told that this side holds the game.
        check_handshake_timeout(netplay, handshake_mode);
        const netplay_connection *conn = &netplay->own_connection;
        if (conn->active && handshake_mode < NETPLAY_CONN_CONNECTED &&
            conn->mode >= NETPLAY_CONN_CONNECTED && netplay->paused_here)
            netplay_send_pause_state(netplay, true);
    }
    netplay_flush_queues(netplay);
}

bool netplay_poll(netplay_t *netplay, bool input_blocked, const netplay_poll_settings *settings)
{
    if (!netplay_capture_local_input(netplay, input_blocked || netplay->local_frame == 0))
    {
        hangup_all(netplay);
        return false;
    }
    netplay_announce_leavers(netplay);
    if (netplay->local_mode == NETPLAY_CONN_NONE)
        return true;
    int32_t handshake_mode =
        netplay->connection_count ? netplay->connections[0].mode : NETPLAY_CONN_NONE;

    netplay_update_complete(netplay);
    netplay->awaiting_input = false;
    if (netplay->stateless && netplay->player_mask >= 2 &&
        netplay->run_frame >= netplay->complete_frame)
    {
        int waiting = netplay_wait_for_input(netplay);
        if (waiting < 0)
        {
            netplay->input_wait_since = 0;
            hangup_all(netplay);
            return false;
        }
        netplay->awaiting_input = waiting > 0;
    }
    else if (any_active(netplay))
    {
        netplay->input_wait_since = 0;
        // Passes until one reads nothing; a peer cannot hold the frame beyond the bound.
        netplay->wait_passes = 0;
        for (uint32_t pass = 0; pass < MAX_READ_PASSES; pass++)
        {
            netplay->wait_passes++;
            if (!read_pass(netplay))
                break;
        }
    }

    check_handshake_timeout(netplay, handshake_mode);
    drop_silent_joiners(netplay);
    if (netplay->local_mode == NETPLAY_CONN_NONE)
        return true;

    netplay_resolve_input(netplay, netplay->run_slot, false);
    if (netplay->hosting && netplay->slave_mask)
        netplay_fill_slaves(netplay);
    netplay_update_complete(netplay);
    adjust_latency(netplay, settings);

    leave_stall(netplay);
    if (netplay->stall == NETPLAY_STALL_NONE)
        enter_stall(netplay);
    if (netplay->stall == NETPLAY_STALL_NONE)
        return true;
    check_timeout(netplay);
    return true;
}
