// Netplay control: the armed mode, the recorded connect address, the re-entry guard, and the
// hooks that stand in front of the frontend's core callbacks.
#include "5_host/netplay/netplay.h"
#include "5_host/netplay/netplay_discovery.h"
#include "5_host/netplay/netplay_lobby.h"
#include "5_host/netplay/netplay_private.h"

#include <cstdio>
#include <cstring>

#include "1_base/configuration/configuration.h"
#include "1_base/messages/messages.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_log.h"
#include "1_base/services/host_msg.h"
#include "1_base/services/osd_msg.h"
#include "3_core/core_impl.h"
#include "4_platform/input/input_state.h"
#include "5_host/drivers/core_callbacks.h"
#include "5_host/state/state_features.h"

namespace
{

// Keeps at most one netplay session and routes control requests, core frames and core callbacks
// through it. A session is first armed as host or client through netplay_ctl(), then
// netplay_init() swaps the core's callbacks for the hooks and publishes the instance in
// netplay_handle. From then on the same requests go to the instance rather than to the armed
// flags, and the hooks decide what reaches the frontend. netplay_deinit() restores the callbacks,
// frees the instance and disarms netplay. A single flag in netplay_st marks calls in progress, so
// that work netplay does inside the core does not come back into it.
netplay_t *netplay_handle;
bool netplay_client;
bool netplay_relayed;
// Frames since public announcing began, -1 while it is off; the room is announced again every
// 300 frames.
int32_t announce_counter = -1;
char connect_host[NETPLAY_HOST_MAX + 1];
unsigned connect_port;
bool use_connect_address;

// Static storage starts both flags as false: netplay disarmed and the guard free.
netplay_state_t netplay_st;

bool &netplay_enabled_flag(void)
{
    return netplay_st.netplay_enabled;
}

bool &netplay_guard(void)
{
    return netplay_st.in_netplay;
}

// Hangs up every connection, then ends netplay.
void netplay_disconnect_instance(netplay_t *np)
{
    for (size_t i = 0; i < np->connection_count; i++)
        netplay_hangup(np, &np->connections[i]);
    // This frees the running instance, so a caller must not touch np afterwards.
    netplay_deinit(frontend_state_get_ptr());
}

// Serves requests while a session exists. POST_FRAME, PRE_FRAME and DISCONNECT can free np, which
// is why they return straight after the disconnect. For PRE_FRAME the result tells whether the
// core may run its frame; for the IS_ requests it is the answer.
bool ctl_with_instance(netplay_t *np, enum netplay_ctl_req req, void *data)
{
    switch (req)
    {
        case NETPLAY_CTL_POST_FRAME:
        {
            bool lost = false;
            netplay_post_frame(np, &lost);
            if (lost)
                netplay_disconnect_instance(np);
            return true;
        }
        case NETPLAY_CTL_PRE_FRAME:
        {
            const settings_t *settings = config_get_ptr();
            if (settings->bools.netplay_public_announce)
            {
                announce_counter++;
                // The counter goes from -1 to 0 on the first frame with announcing on, and 0 % 300
                // is 0, so the room is announced at once and then at 300, 600 and so on. Switching
                // the setting off puts it back to -1, so switching it on again announces on the
                // next frame. A relayed session counts too, because this frontend is then a client
                // of its own room.
                if (announce_counter % 300 == 0 && (np->hosting || netplay_relayed))
                    netplay_announce();
            }
            else
                announce_counter = -1;
            netplay_poll_settings poll = {settings->uints.netplay_input_latency_frames_min,
                                          settings->uints.netplay_input_latency_frames_range,
                                          settings->bools.run_ahead_enabled,
                                          settings->uints.run_ahead_frames};
            // A host that no relay carries answers the LAN's queries for games.
            if (np->hosting && !settings->bools.netplay_use_mitm_server)
                netplay_discovery_answer_running(np);
            bool lost = false;
            bool run = netplay_pre_frame(np, input_state_get_ptr()->block_core_input, &poll, &lost);
            if (lost)
            {
                netplay_disconnect_instance(np);
                // The session is gone, so the frame is let through and the core runs on alone.
                return true;
            }
            return run;
        }
        case NETPLAY_CTL_TOGGLE_PLAY_SPECTATE:
            netplay_toggle_play_spectate(np);
            return true;
        case NETPLAY_CTL_ENABLE_SERVER:
        case NETPLAY_CTL_ENABLE_CLIENT:
        case NETPLAY_CTL_IS_ENABLED:
        case NETPLAY_CTL_IS_DATA_INITED:
            // With a session running, arming again succeeds but changes nothing: the role stays as
            // it was. To switch from host to client the session has to end first.
            return true;
        case NETPLAY_CTL_FINISHED_NAT_TRAVERSAL:
            netplay_nat_finished(np, nullptr);
            return true;
        case NETPLAY_CTL_DISABLE:
            // A running session cannot be disarmed this way; NETPLAY_CTL_DISCONNECT is the request
            // that ends it.
            return false;
        case NETPLAY_CTL_IS_REPLAYING:
            return np->replaying;
        case NETPLAY_CTL_IS_SERVER:
            return netplay_enabled_flag() && !netplay_client;
        case NETPLAY_CTL_IS_CONNECTED:
            return np->connected;
        case NETPLAY_CTL_PAUSE:
            // The pause state is sent only when it changes, so repeated requests send nothing
            // more. Joining peers are served on each request, even when already paused.
            if (!np->paused_here)
                netplay_send_pause_state(np, true);
            netplay_serve_joining(np);
            return true;
        case NETPLAY_CTL_UNPAUSE:
            if (np->paused_here)
                netplay_send_pause_state(np, false);
            return true;
        case NETPLAY_CTL_LOAD_SAVESTATE:
            netplay_load_savestate(np, (const netplay_savestate_info *)data, true);
            return true;
        case NETPLAY_CTL_RESET:
            netplay_core_reset(np);
            return true;
        case NETPLAY_CTL_DISCONNECT:
            netplay_disconnect_instance(np);
            return true;
        case NETPLAY_CTL_DESYNC_PUSH:
            np->desync_depth++;
            return true;
        case NETPLAY_CTL_DESYNC_POP:
            // Pushes and pops nest, and only the outermost pop acts. After two pushes the depth is
            // 2: the first pop leaves 1 and does nothing, the second reaches 0 and calls
            // netplay_load_savestate() with a null state. A pop without a push is ignored, so the
            // depth cannot go below zero.
            if (np->desync_depth > 0)
            {
                np->desync_depth--;
                if (np->desync_depth == 0)
                    netplay_load_savestate(np, nullptr, true);
            }
            return true;
        default:
            break;
    }
    return false;
}

// Serves requests while no session exists, when only the enabled flag and the role can change.
// Arming just records the wish; netplay_init() later reads both to choose between host and client.
bool ctl_without_instance(enum netplay_ctl_req req)
{
    switch (req)
    {
        case NETPLAY_CTL_ENABLE_SERVER:
            netplay_enabled_flag() = true;
            netplay_client = false;
            return true;
        case NETPLAY_CTL_ENABLE_CLIENT:
            netplay_enabled_flag() = true;
            netplay_client = true;
            return true;
        case NETPLAY_CTL_DISABLE:
            netplay_enabled_flag() = false;
            return true;
        case NETPLAY_CTL_IS_ENABLED:
            return netplay_enabled_flag();
        case NETPLAY_CTL_IS_SERVER:
            return netplay_enabled_flag() && !netplay_client;
        case NETPLAY_CTL_IS_REPLAYING:
        case NETPLAY_CTL_IS_CONNECTED:
        case NETPLAY_CTL_IS_DATA_INITED:
            return false;
        default:
            break;
    }
    // Requests that need a session succeed as no-ops. For PRE_FRAME this true is essential, since
    // it lets the core run its frames without netplay.
    return true;
}

// Whether the hooks drop what the core produces: while a connected session replays frames.
bool hooks_drop_output(const netplay_t *np)
{
    // The comparison relies on the order of netplay_conn_mode: CONNECTED (7), SPECTATOR (8), SLAVE
    // (9) and PLAYER (10) pass, while the handshake modes below 7 do not.
    return np && np->replaying && np->local_mode >= NETPLAY_CONN_CONNECTED;
}

// Hands the core these video, audio and input state callbacks (the input poll callback stays).
void give_core_callbacks(frontend_state_t *st, vexa_video_refresh_t frame,
                         vexa_audio_sample_t sample, vexa_audio_sample_batch_t batch,
                         vexa_input_state_t state)
{
    if (st->core.vexa_set_video_refresh)
        st->core.vexa_set_video_refresh(frame);
    if (st->core.vexa_set_audio_sample)
        st->core.vexa_set_audio_sample(sample);
    if (st->core.vexa_set_audio_sample_batch)
        st->core.vexa_set_audio_sample_batch(batch);
    if (st->core.vexa_set_input_state)
        st->core.vexa_set_input_state(state);
}

// The hooks are given to the core before netplay_handle is set, so a callback in that interval
// must fall back to the frontend state's own record. Once the session exists, the set saved in it
// is used.
const core_callbacks *frontend_callbacks(void)
{
    return netplay_handle ? &netplay_handle->frontend_callbacks
                          : &frontend_state_get_ptr()->core_cb;
}

} // namespace

netplay_state_t *netplay_state_get_ptr(void)
{
    return &netplay_st;
}

bool netplay_ctl(enum netplay_ctl_req req, void *data)
{
    // The guard lives outside the instance, so it can still be released after a request that freed
    // the session. A nested call gets true whatever it asked, so a query such as IS_CONNECTED made
    // from inside another request is no real answer.
    bool &guard = netplay_guard();
    if (guard)
        return true;
    guard = true;
    bool ret =
        netplay_handle ? ctl_with_instance(netplay_handle, req, data) : ctl_without_instance(req);
    guard = false;
    return ret;
}

// Each frame of the core passes the session: it may hold the frame back until the peers' input
// arrived, and it takes its own turn after the frame ran.
static bool netplay_pre_frame(void)
{
    return netplay_ctl(NETPLAY_CTL_PRE_FRAME, nullptr);
}

static void netplay_post_frame(void)
{
    netplay_ctl(NETPLAY_CTL_POST_FRAME, nullptr);
}

static const core_frame_hooks netplay_frame_hooks = {netplay_pre_frame, netplay_post_frame};

bool netplay_is_reentered(void)
{
    return netplay_guard();
}

// Whoever gets true must call netplay_guard_leave(). Whoever gets false must not, or it would
// release the guard of the outer call.
bool netplay_guard_enter(void)
{
    bool &guard = netplay_guard();
    if (guard)
        return false;
    guard = true;
    return true;
}

void netplay_guard_leave(void)
{
    netplay_guard() = false;
}

void netplay_set_relayed(bool relayed)
{
    netplay_relayed = relayed;
}

bool netplay_is_relayed(void)
{
    return netplay_relayed;
}

netplay_t *netplay_get(void)
{
    return netplay_handle;
}

// The save states' view of netplay: a session blocks the automatic state load, takes every state
// the core loads, and does not check that the peers agree while the frames run backwards.
static bool state_session_active(void)
{
    // A held guard counts as an active session too, even when no instance exists.
    return netplay_is_reentered() || netplay_get();
}

static void state_loaded(const void *data, size_t size)
{
    // The guard check also stops recursion: a state loaded by netplay itself would otherwise be
    // reported back to it as a new one.
    if (netplay_is_reentered() || !netplay_get())
        return;
    netplay_savestate_info info;
    std::memset(&info, 0, sizeof(info));
    info.data = data;
    info.size = size;
    // Taken by hand because netplay_load_savestate() is called directly, not through
    // netplay_ctl(). It cannot fail here, since the check above found the guard free.
    netplay_guard_enter();
    netplay_load_savestate(netplay_get(), &info, true);
    netplay_guard_leave();
}

static void state_rewind_begin(void)
{
    // Pairs with the pop in state_rewind_end(): the pushed depth stays up for the whole rewind,
    // and the state is loaded only when it returns to zero.
    if (!netplay_is_reentered())
        netplay_ctl(NETPLAY_CTL_DESYNC_PUSH, nullptr);
}

static void state_rewind_end(void)
{
    netplay_ctl(NETPLAY_CTL_DESYNC_POP, nullptr);
}

static bool state_enabled(void)
{
    return netplay_st.netplay_enabled;
}

static const savestate_netplay_hooks state_hooks = {
    state_session_active, state_enabled, state_loaded, state_rewind_begin, state_rewind_end};
static void no_command(void) {}
static void no_connect(const char *, bool) {}
static netplay_command_hooks command_hooks = {no_command, no_connect, no_command, no_command,
                                              no_command};

void netplay_set_command_hooks(const netplay_command_hooks *hooks)
{
    // A null record or a null member becomes a function that does nothing, so users of
    // netplay_commands() can call a member without testing it. The record is copied, so the
    // caller's need not outlive this call.
    netplay_command_hooks h = hooks ? *hooks : netplay_command_hooks{};
    command_hooks = {h.load_core ? h.load_core : no_command, h.connect ? h.connect : no_connect,
                     h.start ? h.start : no_command, h.stop ? h.stop : no_command,
                     h.resume ? h.resume : no_command};
}

const netplay_command_hooks &netplay_commands(void)
{
    return command_hooks;
}

// Hands over pointers to static records, which stay valid for the whole run. With no session the
// frame hooks let frames pass, so installing them does not depend on netplay being enabled.
void netplay_install(void)
{
    core_run_set_frame_hooks(&netplay_frame_hooks);
    savestate_set_netplay_hooks(&state_hooks);
}

// Starts the session that was armed earlier; without arming it returns false and touches nothing.
// A second call with a session running returns true and keeps that session, ignoring the new
// server and port. On failure the core has its callbacks back, but netplay stays armed.
bool netplay_init(settings_t *settings, const char *server, unsigned port)
{
    frontend_state_t *st = frontend_state_get_ptr();
    if (!netplay_enabled_flag())
        return false;
    if (netplay_handle)
        return true;

    // The frontend's own callbacks go behind the hooks; the core polls in the normal order.
    core_callbacks frontend_cbs;
    // Filled in before the hooks go in, because this copy is what the session forwards to and what
    // is given back at its end.
    core_callbacks_init(&frontend_cbs);
    st->core.poll_type = POLL_TYPE_NORMAL;
    give_core_callbacks(st, netplay_video_refresh_hook, netplay_audio_sample_hook,
                        netplay_audio_sample_batch_hook, netplay_input_state_hook);

    uint64_t quirks = netplay_quirks_from_core(st->core.serialization_quirks);
    if (netplay_client)
        log_info("[Netplay]: %s\n", msg_text_get(MSG_ID_CONNECTING_TO_NETPLAY_HOST));

    // The address stays null for a host. A client without a server name passes an empty string
    // instead, which keeps the two roles apart.
    const char *address = nullptr;
    if (netplay_client)
    {
        address = server ? server : "";
        // A recorded address wins over the server and port arguments, and both are replaced
        // together.
        if (use_connect_address)
        {
            address = connect_host;
            port = connect_port;
        }
    }
    else if (port == 0)
        port = NETPLAY_DEFAULT_PORT;

    netplay_session_prepare(settings);
    size_t state_size = st->core.vexa_serialize_size ? st->core.vexa_serialize_size() : 0;
    netplay_t *np = netplay_instance_new(address, (uint16_t)port, settings->paths.netplay_nickname,
                                         quirks, state_size);
    if (np)
    {
        // Has to be set before netplay_handle is: from that moment the hooks forward through this
        // record.
        np->frontend_callbacks = frontend_cbs;
        np->stateless = settings->bools.netplay_stateless_mode;
        np->crc_interval = settings->ints.netplay_check_frames;
        if (np->hosting)
            netplay_take_device_types(np, settings);
        // A host holds the discovery port from its start, so that the LAN finds it.
        if (np->hosting && !settings->bools.netplay_use_mitm_server)
        {
            netplay_discovery_port_from_environment();
            netplay_discovery_forget_game();
            netplay_discovery_query_waiting();
        }
        // A server behind a router asks for its port to be opened, unless a relay carries it.
        if (np->hosting && settings->bools.netplay_nat_traversal &&
            !settings->bools.netplay_use_mitm_server)
        {
            np->nat_enabled = true;
            netplay_start_nat(np);
        }
    }
    if (!np)
    {
        // The core gets the frontend's callbacks back, so that it runs on alone.
        give_core_callbacks(st, frontend_cbs.frame, frontend_cbs.sample, frontend_cbs.sample_batch,
                            frontend_cbs.state);
        const char *msg = msg_text_get(MSG_ID_FAILED_TO_INITIALIZE_NETPLAY);
        log_warn("%s\n", msg);
        osd_msg_push(msg, 0, 180, false, nullptr, 0, 0);
        return false;
    }
    // Published only when the instance is set up. Until here the hooks and netplay_get() saw no
    // session.
    netplay_handle = np;
    // A host waits for clients only once its port listens: one that read this and connected at
    // once would otherwise be refused.
    if (np->hosting)
    {
        const char *status = msg_text_get(MSG_ID_WAITING_FOR_CLIENT);
        log_info("[Netplay]: %s\n", status);
        osd_msg_push(status, 0, 180, false, nullptr, 0, 0);
        if (settings->bools.netplay_public_announce)
            netplay_announce();
    }
    // A host joins its own game as a player unless the settings have it start as a spectator; a
    // client is not switched here.
    if (np->hosting && !settings->bools.netplay_start_as_spectator)
        netplay_toggle_play_spectate(np);
    return true;
}

// Ends the session if there is one and disarms netplay in either case, so it can be called without
// an instance. The guard is left alone, since this also runs inside netplay_ctl(), which releases
// it itself. A recorded connect address survives for a later start.
void netplay_deinit(frontend_state_t *st)
{
    if (netplay_handle)
    {
        netplay_t *np = netplay_handle;
        // Cleared first, so that anything asking for the session during the teardown finds none.
        // The instance itself must live on until the callbacks have been read from it and its
        // catching-up flag checked.
        netplay_handle = nullptr;
        // The core gets the frontend's own callbacks back.
        const core_callbacks &cb = np->frontend_callbacks;
        give_core_callbacks(st, cb.frame, cb.sample, cb.sample_batch, cb.state);
        // A session that ends while catching up leaves the frontend at its normal speed.
        netplay_local_info *info = netplay_local_info_get();
        if (np->catching_up && info->set_fast_forward)
            info->set_fast_forward(false);
        netplay_instance_free(np);
        netplay_discovery_forget_game();
    }
    netplay_st.netplay_enabled = false;
    netplay_client = false;
    netplay_relayed = false;
}

bool netplay_set_connect_address(const char *host, unsigned port)
{
    if (!host || !*host || port == 0)
    {
        use_connect_address = false;
        return false;
    }
    // A host name longer than NETPLAY_HOST_MAX characters is cut to fit. The name is copied, so
    // the caller's string may go.
    std::snprintf(connect_host, sizeof(connect_host), "%s", host);
    connect_port = port;
    use_connect_address = true;
    return true;
}

const char *netplay_connect_address(unsigned *port)
{
    if (!use_connect_address)
        return nullptr;
    // The port is written only when an address is recorded; otherwise the caller's variable keeps
    // its value. The returned text is the static buffer, which the next successful
    // netplay_set_connect_address() overwrites.
    if (port)
        *port = connect_port;
    return connect_host;
}

void netplay_video_refresh_hook(const void *data, unsigned width, unsigned height, size_t pitch)
{
    // Replayed frames were already run once, so their pictures are not shown again. Unlike the
    // audio hooks, this one still passes pictures on during a stall.
    if (hooks_drop_output(netplay_handle))
        return;
    const core_callbacks *cb = frontend_callbacks();
    if (cb->frame)
        cb->frame(data, width, height, pitch);
}

void netplay_audio_sample_hook(int16_t left, int16_t right)
{
    if (hooks_drop_output(netplay_handle) || (netplay_handle && netplay_handle->stall != 0))
        return;
    const core_callbacks *cb = frontend_callbacks();
    if (cb->sample)
        cb->sample(left, right);
}

size_t netplay_audio_sample_batch_hook(const int16_t *data, size_t frames)
{
    // Dropped audio is reported as fully taken: for a batch of 512 frames the core gets 512 back
    // and has no remainder to send again. A missing frontend callback is answered the same way.
    if (hooks_drop_output(netplay_handle) || (netplay_handle && netplay_handle->stall != 0))
        return frames;
    const core_callbacks *cb = frontend_callbacks();
    return cb->sample_batch ? cb->sample_batch(data, frames) : frames;
}

int16_t netplay_input_state_hook(unsigned port, unsigned device, unsigned index, unsigned id)
{
    netplay_t *np = netplay_handle;
    // A host reads its input from the session from the start. A client does so only from
    // NETPLAY_CONN_CONNECTED (7) on: at AWAIT_SYNC (6) the core still gets the frontend's local
    // input, at 7 the session's.
    if (np && !(!np->hosting && np->local_mode < NETPLAY_CONN_CONNECTED))
        return netplay_input_state_lookup(np, port, device, index, id);
    const core_callbacks *cb = frontend_callbacks();
    return cb->state ? cb->state(port, device, index, id) : 0;
}
