// Synchronisation around each core frame: the frame's state is taken before it runs, and after it
// the confirmed cursor walks up to the complete one; a frame whose merged input changed is
// replayed from its state up to the present.
#include "5_host/netplay/netplay_private.h"

#include <cstddef>
#include <cstring>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <features/features_cpu.h>
#include <log/log.h>

#include "5_host/state/autosave.h"

namespace
{

void run_core_frame(void)
{
    netplay_local_info *info = netplay_local_info_get();
    if (!info->run_core)
        return;
    autosave_lock();
    info->run_core();
    autosave_unlock();
}

// The frame's state taken afresh (the bytes the core leaves unwritten are zero).
bool serialize_into(netplay_t *netplay, netplay_frame *frame)
{
    netplay_local_info *info = netplay_local_info_get();
    if (!info->serialize || !netplay_frame_state(netplay, frame))
        return false;
    std::memset(frame->state, 0, netplay->state_size);
    return info->serialize(frame->state, netplay->state_size);
}

// A frame to be replayed from may have given its state to newer frames: the replay then starts
// at the newest earlier frame of the ring that kept one (its input is there, so it runs as it
// did). False when no frame of the ring has one.
bool find_replay_start(netplay_t *netplay)
{
    size_t slot = netplay->resim_slot;
    uint32_t frame = netplay->resim_frame;
    for (size_t n = 0; n < netplay->ring_size; n++)
    {
        netplay_frame *f = &netplay->ring[slot];
        if (!f->occupied || f->frame != frame)
            return false;
        if (f->state)
        {
            netplay->resim_slot = slot;
            netplay->resim_frame = frame;
            return true;
        }
        if (frame == 0)
            return false;
        slot = netplay_prev_slot(netplay, slot);
        frame--;
    }
    return false;
}

void replay(netplay_t *netplay)
{
    netplay_local_info *info = netplay_local_info_get();
    netplay->replaying = true;
    // Frames before the first one whose input changed ran with the same input already: their
    // CRCs were taken or compared then.
    uint32_t changed_frame = netplay->resim_frame;
    bool have_start = find_replay_start(netplay);
    if (netplay->has_keyboard)
    {
        // The core sees the previous frame's keys once more before the state goes back.
        netplay->resim_slot = netplay_prev_slot(netplay, netplay->resim_slot);
        run_core_frame();
        netplay->resim_slot = netplay_next_slot(netplay, netplay->resim_slot);
    }
    netplay_frame *start = &netplay->ring[netplay->resim_slot];
    if (!have_start || !start->state || !info->unserialize ||
        !info->unserialize(start->state, netplay->state_size))
        log_error("Netplay savestate loading failed: Prepare for desync!\n");
    // Bounded by the ring: the run cursor is at most a ring's length ahead.
    for (size_t n = 0; netplay->resim_frame < netplay->run_frame && n < netplay->ring_size; n++)
    {
        uint64_t begin = (uint64_t)cpu_features_get_time_usec();
        netplay_frame *frame = &netplay->ring[netplay->resim_slot];
        serialize_into(netplay, frame);
        if (netplay->resim_frame < netplay->complete_frame && netplay->resim_frame >= changed_frame)
            netplay_check_frame_crc(netplay, frame);
        netplay_resolve_input(netplay, netplay->resim_slot, true);
        run_core_frame();
        netplay->resim_slot = netplay_next_slot(netplay, netplay->resim_slot);
        netplay->resim_frame++;
        uint64_t elapsed = (uint64_t)cpu_features_get_time_usec() - begin;
        netplay->frame_run_time_sum -= netplay->frame_run_times[netplay->frame_run_time_pos];
        netplay->frame_run_times[netplay->frame_run_time_pos] = elapsed;
        netplay->frame_run_time_sum += elapsed;
        netplay->frame_run_time_pos = (netplay->frame_run_time_pos + 1) % 120;
    }
    netplay->frame_run_time_avg = netplay->frame_run_time_sum / 120;
    if (netplay->complete_frame < netplay->run_frame)
    {
        netplay->confirmed_slot = netplay->complete_slot;
        netplay->confirmed_frame = netplay->complete_frame;
    }
    else
    {
        netplay->confirmed_slot = netplay->run_slot;
        netplay->confirmed_frame = netplay->run_frame;
    }
    netplay->replaying = false;
    netplay->rewind_needed = false;
}

void end_catch_up(netplay_t *netplay)
{
    if (!netplay->catching_up)
        return;
    netplay->catching_up = false;
    log_info("[netplay] Caught up at frame %u\n", netplay->local_frame);
    netplay_local_info *info = netplay_local_info_get();
    if (info->set_fast_forward)
        info->set_fast_forward(false);
}

// Frames a player's input may trail the server by without being behind: the three of the catch-up
// rule, and those the connection's round trip accounts for (at 60 frames a second; a slower game
// takes fewer frames in that time, so the allowance is generous there).
uint32_t behind_allowance(const netplay_connection *conn)
{
    struct tcp_info ti;
    socklen_t len = sizeof(ti);
    uint32_t rtt_us = 0;
    if (conn->fd >= 0 && getsockopt(conn->fd, IPPROTO_TCP, TCP_INFO, &ti, &len) == 0 &&
        len >= (socklen_t)(offsetof(struct tcp_info, tcpi_rtt) + sizeof(ti.tcpi_rtt)))
        rtt_us = ti.tcpi_rtt;
    return 3 + (rtt_us + 16665) / 16666;
}

// A player whose machine is no faster than the server's runs fast to catch up and still gains
// nothing: the server, which would run on as far ahead of it, holds its frames instead once a
// player has trailed it for a second (beyond what the network accounts for) without closing the
// gap, until every player is level (NETPLAY_STALL_PLAYER_BEHIND, left in the poll). A player that
// gains restarts its watch, as a catching-up client's does.
void wait_for_players_behind(netplay_t *netplay)
{
    uint64_t now = netplay_time_usec();
    for (size_t i = 0; i < netplay->connection_count; i++)
    {
        netplay_connection *conn = &netplay->connections[i];
        uint32_t c = netplay_connection_client(netplay, conn);
        if (!conn->active || conn->mode != NETPLAY_CONN_PLAYER || c >= NETPLAY_MAX_CLIENTS ||
            !(netplay->player_mask & (1u << c)))
            continue;
        uint32_t gap = netplay->received_frame[c] < netplay->local_frame
                           ? netplay->local_frame - netplay->received_frame[c]
                           : 0;
        if (gap <= behind_allowance(conn))
        {
            conn->behind_since = 0;
            continue;
        }
        if (conn->behind_since == 0 || gap < conn->behind_gap)
        {
            conn->behind_since = now;
            conn->behind_gap = gap;
            continue;
        }
        if (now - conn->behind_since <= 1000000 || netplay->stall != NETPLAY_STALL_NONE)
            continue;
        conn->behind_since = 0;
        netplay->stall = NETPLAY_STALL_PLAYER_BEHIND;
        netplay->stall_since = 0;
        netplay->player_wait_since = now;
        log_info("[netplay] Waiting for %s to catch up: %u frames behind\n", conn->nick, gap);
    }
}

// A peer that has fallen behind for half a second without gaining ground runs fast until it is
// level again; a server also asks players that run far ahead of it to wait, and waits for players
// that stay behind it.
void catch_up_and_request_stalls(netplay_t *netplay, bool stalled)
{
    uint32_t lo, hi;
    if (netplay->hosting)
    {
        lo = hi = netplay->complete_frame;
        for (uint32_t c = 0; c < NETPLAY_MAX_CLIENTS; c++)
            if ((netplay->player_mask & (1u << c)) && netplay->received_frame[c] > hi)
                hi = netplay->received_frame[c];
    }
    else
        lo = hi = netplay->host_frame;

    if (netplay->catching_up)
    {
        if (netplay->local_frame + 1 >= lo)
            end_catch_up(netplay);
        return;
    }
    if (stalled)
    {
        netplay->catch_up_timer = 0;
        return;
    }
    if (netplay->local_frame + 3 < lo)
    {
        uint64_t now = netplay_time_usec();
        if (netplay->catch_up_timer != 0 && now - netplay->catch_up_timer <= 500000)
            return;
        if (netplay->catch_up_timer != 0 && lo - netplay->local_frame >= netplay->catch_up_gap)
        {
            netplay->catching_up = true;
            netplay->catch_up_timer = 0;
            log_info("[netplay] Catching up: %u frames behind\n", lo - netplay->local_frame);
            netplay_local_info *info = netplay_local_info_get();
            if (info->set_fast_forward)
                info->set_fast_forward(true);
            return;
        }
        netplay->catch_up_timer = now;
        netplay->catch_up_gap = lo - netplay->local_frame;
        return;
    }
    netplay->catch_up_timer = 0;
    if (netplay->hosting)
        wait_for_players_behind(netplay);
    if (!netplay->hosting || netplay->local_frame + 3 >= hi)
        return;
    for (size_t i = 0; i < netplay->connection_count; i++)
    {
        netplay_connection *conn = &netplay->connections[i];
        uint32_t c = netplay_connection_client(netplay, conn);
        if (!conn->active || conn->mode != NETPLAY_CONN_PLAYER || c >= NETPLAY_MAX_CLIENTS)
            continue;
        if (netplay->received_frame[c] > netplay->local_frame + 3 &&
            (int64_t)conn->stall_frames + 120 < (int64_t)netplay->local_frame)
        {
            conn->stall_frames = (int32_t)netplay->local_frame;
            if (!netplay_send_stall(netplay, conn,
                                    netplay->received_frame[c] - netplay->local_frame + 1))
                netplay_hangup(netplay, conn);
        }
    }
}

} // namespace

bool netplay_sync_pre_frame(netplay_t *netplay, bool input_blocked,
                            const netplay_poll_settings *settings)
{
    netplay_state_requests_due(netplay);
    netplay_frame *frame = &netplay->ring[netplay->run_slot];
    if (netplay_frame_prepare(netplay, frame, netplay->run_frame))
    {
        if (!(netplay->quirks & NETPLAY_QUIRK_LATE_INIT) && netplay->run_frame != 0)
        {
            if ((netplay->quirks & NETPLAY_QUIRK_NO_STATES) || !serialize_into(netplay, frame))
            {
                netplay->quirks |= NETPLAY_QUIRK_NO_STATES;
                netplay->stateless = true;
            }
            else if (netplay->state_send_pending && netplay->stall == NETPLAY_STALL_NONE &&
                     !netplay->paused_remote)
            {
                if (netplay->run_slot != netplay->local_slot)
                {
                    // The state moves on to the local frame, where the run cursor jumps.
                    netplay_frame *local = &netplay->ring[netplay->local_slot];
                    netplay_frame_drop_state(netplay, local);
                    local->state = frame->state;
                    frame->state = nullptr;
                    netplay->run_slot = netplay->local_slot;
                    netplay->run_frame = netplay->local_frame;
                    frame = local;
                }
                netplay_savestate_info info = {frame->state, (size_t)netplay->state_size};
                netplay_load_savestate(netplay, &info, false);
                netplay->state_send_pending = false;
                netplay->state_sent_at = netplay_time_usec();
            }
        }
        if (netplay->run_frame != 0 &&
            (netplay->quirks & (NETPLAY_QUIRK_NO_STATES | NETPLAY_QUIRK_NO_TRANSFER)) &&
            (netplay->connection_count == 0 || !netplay->connections[0].active ||
             netplay->connections[0].mode < NETPLAY_CONN_CONNECTED))
            netplay->stall = NETPLAY_STALL_NO_PEER;
    }
    if (netplay->hosting)
        netplay_accept_client(netplay);
    netplay->poll_pending = true;
    if (!(netplay->replaying && netplay->connected))
    {
        netplay->poll_pending = false;
        netplay_poll(netplay, input_blocked, settings);
    }
    return netplay->stall != NETPLAY_STALL_NO_PEER;
}

void netplay_sync_post_frame(netplay_t *netplay, bool stalled)
{
    if (!stalled || netplay->stall == NETPLAY_STALL_LATENCY)
    {
        if (!stalled)
        {
            netplay->run_slot = netplay_next_slot(netplay, netplay->run_slot);
            netplay->run_frame++;
        }
        if (netplay->local_frame < netplay->run_frame + (uint32_t)netplay->latency_frames)
        {
            netplay->local_slot = netplay_next_slot(netplay, netplay->local_slot);
            netplay->local_frame++;
        }
    }

    if ((netplay->hosting && netplay->player_mask < 2) ||
        netplay->local_mode < NETPLAY_CONN_CONNECTED || netplay->desync_depth > 0)
    {
        netplay->confirmed_slot = netplay->local_slot;
        netplay->confirmed_frame = netplay->local_frame;
        end_catch_up(netplay);
        return;
    }

    if (netplay->reset_pending)
    {
        netplay_local_info *info = netplay_local_info_get();
        if (info->reset_core)
            info->reset_core();
        netplay->reset_pending = false;
    }

    bool needs_replay = netplay->rewind_needed;
    if (needs_replay)
    {
        netplay->resim_slot = netplay->confirmed_slot;
        netplay->resim_frame = netplay->confirmed_frame;
    }
    else
    {
        bool changed = false;
        for (size_t n = 0; netplay->confirmed_frame < netplay->complete_frame &&
                           netplay->confirmed_frame < netplay->run_frame && n < netplay->ring_size;
             n++)
        {
            if (netplay_resolve_input(netplay, netplay->confirmed_slot, true))
            {
                changed = true;
                break;
            }
            netplay_check_frame_crc(netplay, &netplay->ring[netplay->confirmed_slot]);
            netplay->confirmed_slot = netplay_next_slot(netplay, netplay->confirmed_slot);
            netplay->confirmed_frame++;
        }
        netplay->resim_slot = netplay->confirmed_slot;
        netplay->resim_frame = netplay->confirmed_frame;
        if (!changed)
            for (size_t n = 0;
                 netplay->resim_frame < netplay->run_frame && n < netplay->ring_size &&
                 !netplay_resolve_input(netplay, netplay->resim_slot, true);
                 n++)
            {
                netplay->resim_slot = netplay_next_slot(netplay, netplay->resim_slot);
                netplay->resim_frame++;
            }
        needs_replay = netplay->resim_frame < netplay->run_frame;
    }
    if (needs_replay)
        replay(netplay);

    catch_up_and_request_stalls(netplay, stalled);
}

bool netplay_pre_frame(netplay_t *netplay, bool input_blocked,
                       const netplay_poll_settings *settings, bool *lost)
{
    *lost = false;
    if (netplay->paused_here)
        netplay_send_pause_state(netplay, false);
    bool ok = netplay_sync_pre_frame(netplay, input_blocked, settings);
    // Also while frames are held back: what is queued goes out, and peers that take nothing go.
    netplay_flush_queues(netplay);
    if (!netplay->hosting && !netplay->own_connection.active)
    {
        *lost = true;
        return true;
    }
    bool others_play = !netplay->hosting || netplay->player_mask >= 2;
    if (!ok || netplay->awaiting_input ||
        (others_play && (netplay->stall != NETPLAY_STALL_NONE || netplay->paused_remote)))
    {
        netplay_sync_post_frame(netplay, true);
        return false;
    }
    return true;
}

void netplay_post_frame(netplay_t *netplay, bool *lost)
{
    netplay_update_complete(netplay);
    netplay_sync_post_frame(netplay, false);
    netplay_flush_queues(netplay);
    *lost = !netplay->hosting && !netplay->own_connection.active;
}
