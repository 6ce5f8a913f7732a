// The synchronisation around core frames on a deterministic stand-in core: a host runs ahead on
// predicted input, the player's real input arrives late, and the replays leave the core exactly
// where a run with the real input from the start would.
#include <algorithm>
#include <string>
#include <vector>

#include "netplay_fixture.h"

#include <vantric.h>

namespace
{

netplay_t *running;

struct fake_core
{
    uint32_t acc;
    uint32_t frame;
} core;
unsigned frames_run;

uint32_t host_pad(uint32_t f)
{
    return f % 3 == 0 ? 0x1 : 0;
}

uint32_t player_pad(uint32_t f)
{
    return f >= 3 && f < 12 ? 0x4 : 0;
}

void step(fake_core &c, uint32_t pad0, uint32_t pad1)
{
    c.acc = c.acc * 31 + pad0 + 7 * pad1 + c.frame;
    c.frame++;
}

void run_core(void)
{
    frames_run++;
    uint32_t p0 = (uint16_t)netplay_input_state_lookup(running, 0, VEXA_DEVICE_JOYPAD, 0,
                                                       VEXA_DEVICE_ID_JOYPAD_MASK);
    uint32_t p1 = (uint16_t)netplay_input_state_lookup(running, 1, VEXA_DEVICE_JOYPAD, 0,
                                                       VEXA_DEVICE_ID_JOYPAD_MASK);
    step(core, p0, p1);
}

bool serialize(void *data, size_t size)
{
    if (size != sizeof(core))
        return false;
    std::memcpy(data, &core, sizeof(core));
    return true;
}

bool unserialize(const void *data, size_t size)
{
    if (size != sizeof(core))
        return false;
    std::memcpy(&core, data, sizeof(core));
    return true;
}

int16_t host_state(unsigned port, unsigned device, unsigned, unsigned id)
{
    if (port != 0 || device != VEXA_DEVICE_JOYPAD || id >= 16)
        return 0;
    return (int16_t)((host_pad(running->local_frame) >> id) & 1);
}

// The host of a two-player session: device 0 its own, device 1 the client's; the fake core anew.
void seat_two_players(netplay_t *np)
{
    np->frontend_callbacks.state = host_state;
    np->local_mode = NETPLAY_CONN_PLAYER;
    np->device_types[0] = np->device_types[1] = VEXA_DEVICE_JOYPAD;
    np->device_clients[0] = 0x1;
    np->device_clients[1] = 0x2;
    np->client_devices[0] = 0x1;
    np->client_devices[1] = 0x2;
    np->self_devices = 0x1;
    np->player_mask = 0x3;
    core = fake_core{};
    frames_run = 0;
}

// The host of a two-player session on the fake core, which saves and loads its states.
bool seat_with_states(raw_session &s)
{
    running = s.np;
    netplay_local_info *info = netplay_local_info_get();
    *info = netplay_local_info{};
    info->serialize = serialize;
    info->unserialize = unserialize;
    info->run_core = run_core;
    if (!netplay_init_state_buffers(s.np, sizeof(fake_core)))
        return false;
    seat_two_players(s.np);
    return true;
}

TEST(NetplaySync, LateInputIsReplayedIntoTheSameStateAsOnTime)
{
    raw_session s(true, NETPLAY_CONN_PLAYER);
    netplay_t *np = s.np;
    netplay_local_info *info = netplay_local_info_get();
    ASSERT_TRUE(seat_with_states(s));
    netplay_poll_settings settings = {};

    const uint32_t frames = 21;
    for (uint32_t f = 0; f < frames; f++)
    {
        // The player's input arrives in two late batches.
        if (f == 10 || f == 20)
            for (uint32_t g = f - 10; g < f; g++)
                s.send_words({NETPLAY_CMD_INPUT, 12, g, 0, player_pad(g)});
        bool ok = netplay_sync_pre_frame(np, false, &settings);
        bool stalled = !ok || np->stall != NETPLAY_STALL_NONE;
        ASSERT_FALSE(stalled) << "frame " << f;
        ASSERT_EQ(np->run_frame, f);
        run_core();
        netplay_sync_post_frame(np, false);
        s.received();
    }
    EXPECT_EQ(np->run_frame, frames);
    EXPECT_EQ(np->received_frame[1], 20u);
    EXPECT_GT(frames_run, frames); // replays happened

    // The same frames with the real input throughout: frame 0 reads no local input, and the
    // last frame's player input is predicted from frame 19.
    fake_core reference = {};
    for (uint32_t f = 0; f < frames; f++)
        step(reference, f ? host_pad(f) : 0, player_pad(f < 20 ? f : 19));
    EXPECT_EQ(core.frame, reference.frame);
    EXPECT_EQ(core.acc, reference.acc);
    EXPECT_EQ(np->confirmed_frame, 20u);
    *info = netplay_local_info{};
}

// States of a given size: the stand-in core's record, then bytes that follow its counter, so that
// a state's every page is written as a real core's would be.
size_t big_state_size;

bool serialize_big(void *data, size_t size)
{
    if (size != big_state_size)
        return false;
    std::memcpy(data, &core, sizeof(core));
    std::memset((uint8_t *)data + sizeof(core), (int)(core.acc & 0xFF), size - sizeof(core));
    return true;
}

bool unserialize_big(const void *data, size_t size)
{
    if (size != big_state_size)
        return false;
    std::memcpy(&core, data, sizeof(core));
    return true;
}

uint32_t sparse_pad(uint32_t f)
{
    return f % 7 == 1 || f % 11 == 3 ? 0x4
                                     : 0; // frame 0, which holds no state, keeps its prediction
}

// A host whose player's input comes 50 frames late, for 600 frames: the rollback window is far
// longer than the states the budget holds, yet the bytes held never pass the budget and the
// replays, which start from the nearest earlier frame that kept a state, end where the real input
// from the start would.
TEST(NetplaySync, StatesStayWithinTheBudgetWhileReplaysStayExact)
{
    struct budget_case
    {
        const char *what;
        uint64_t budget;
        size_t states; // the most state buffers held
    };
    const size_t state = 64 * 1024;
    const budget_case cases[] = {
        {"a budget of 8 states", 8 * state, 8},
        {"a budget below the least: the least", state, NETPLAY_STATES_MIN},
        {"a budget beyond the ring: one a frame", 1000 * state, 124},
    };
    for (const budget_case &c : cases)
    {
        SCOPED_TRACE(c.what);
        raw_session s(true, NETPLAY_CONN_PLAYER);
        netplay_t *np = running = s.np;
        netplay_local_info *info = netplay_local_info_get();
        *info = netplay_local_info{};
        big_state_size = state;
        info->serialize = serialize_big;
        info->unserialize = unserialize_big;
        info->run_core = run_core;
        np->state_budget = c.budget;
        np->crc_interval = 10;
        ASSERT_TRUE(netplay_init_state_buffers(np, state));
        EXPECT_EQ(netplay_state_limit(np), c.states);
        seat_two_players(np);
        netplay_poll_settings settings = {};

        const uint32_t frames = 601;
        uint64_t most_held = 0;
        for (uint32_t f = 0; f < frames; f++)
        {
            if (f % 50 == 0 && f > 0)
                for (uint32_t g = f - 50; g < f; g++)
                    s.send_words({NETPLAY_CMD_INPUT, 12, g, 0, sparse_pad(g)});
            bool ok = netplay_sync_pre_frame(np, false, &settings);
            ASSERT_TRUE(ok && np->stall == NETPLAY_STALL_NONE) << "frame " << f;
            run_core();
            netplay_sync_post_frame(np, false);
            s.received();
            most_held = std::max(most_held, netplay_state_bytes_held(np));
        }
        EXPECT_EQ(most_held, c.states * state);
        EXPECT_EQ(np->confirmed_frame, 600u);
        EXPECT_GT(frames_run, frames + 500); // every batch was replayed

        fake_core reference = {};
        for (uint32_t f = 0; f < frames; f++)
            step(reference, f ? host_pad(f) : 0, sparse_pad(f < 600 ? f : 599));
        EXPECT_EQ(core.frame, reference.frame);
        EXPECT_EQ(core.acc, reference.acc);
        *info = netplay_local_info{};
    }
}

TEST(NetplaySync, ACoreThatCannotSaveStatesRunsStatelessAndWaitsForAPeer)
{
    raw_session s(true, NETPLAY_CONN_SPECTATOR);
    netplay_t *np = running = s.np;
    netplay_local_info *info = netplay_local_info_get();
    *info = netplay_local_info{};
    np->player_mask = 0x1;
    s.conn->mode = NETPLAY_CONN_AWAIT_HEADER; // a peer still in its handshake
    netplay_poll_settings settings = {};
    // Frame 0 never takes a state and never stalls.
    EXPECT_TRUE(netplay_sync_pre_frame(np, false, &settings));
    netplay_sync_post_frame(np, false);
    EXPECT_FALSE(np->stateless);
    EXPECT_FALSE(netplay_sync_pre_frame(np, false, &settings));
    EXPECT_TRUE(np->stateless);
    EXPECT_TRUE(np->quirks & NETPLAY_QUIRK_NO_STATES);
    EXPECT_EQ(np->stall, NETPLAY_STALL_NO_PEER);
}

TEST(NetplaySync, TheFrameIsSkippedWhileAPlayingPeerStallsOrPauses)
{
    netplay_poll_settings settings = {};
    bool lost = true;
    {
        SCOPED_TRACE("a host nobody else plays with always runs");
        raw_session s(true, NETPLAY_CONN_SPECTATOR);
        s.np->player_mask = 0x1;
        s.np->paused_remote = true;
        EXPECT_TRUE(netplay_pre_frame(s.np, false, &settings, &lost));
        EXPECT_FALSE(lost);
    }
    {
        SCOPED_TRACE("a paused player stops the host");
        raw_session s(true, NETPLAY_CONN_PLAYER);
        s.np->player_mask = 0x3;
        s.np->received_frame[0] = 1; // the host's own input is in
        s.np->received_frame[1] = 1;
        s.np->paused_remote = true;
        EXPECT_FALSE(netplay_pre_frame(s.np, false, &settings, &lost));
        EXPECT_EQ(s.np->run_frame, 0u); // the stalled post-frame moved nothing
    }
    {
        SCOPED_TRACE("a client whose host went away is told so");
        raw_session s(false, NETPLAY_CONN_PLAYER);
        s.np->local_mode = NETPLAY_CONN_SPECTATOR;
        close(s.peer);
        s.peer = -1;
        EXPECT_TRUE(netplay_pre_frame(s.np, false, &settings, &lost));
        EXPECT_TRUE(lost);
        EXPECT_FALSE(s.np->own_connection.active);
    }
}

std::vector<bool> fast_forward_calls;

void record_fast_forward(bool on)
{
    fast_forward_calls.push_back(on);
}

// A client that trails the host by more than 3 frames for over half a second, without closing the
// gap, runs fast until it is within a frame of the host; a gap that narrows restarts the watch.
TEST(NetplaySync, AClientThatFallsBehindCatchesUpAtFullSpeed)
{
    raw_session s(false, NETPLAY_CONN_PLAYER);
    netplay_t *np = running = s.np;
    netplay_local_info *info = netplay_local_info_get();
    *info = netplay_local_info{};
    info->set_fast_forward = record_fast_forward;
    fast_forward_calls.clear();
    np->local_mode = NETPLAY_CONN_SPECTATOR;
    // One frame after another, with nothing to compare or replay: the cursors stand on frame 100.
    auto frame_after = [&](uint32_t host_frame)
    {
        np->host_frame = host_frame;
        np->run_frame = 99;
        np->run_slot = netplay_prev_slot(np, 100 % np->ring_size);
        np->local_frame = np->confirmed_frame = np->complete_frame = 100;
        np->local_slot = np->confirmed_slot = np->complete_slot = 100 % np->ring_size;
        netplay_sync_post_frame(np, false);
        EXPECT_EQ(np->run_frame, 100u);
    };
    test_clock clock;
    const uint64_t more_than_half_a_second = 600000;

    frame_after(150);
    EXPECT_NE(np->catch_up_timer, 0u) << "the watch starts";
    EXPECT_EQ(np->catch_up_gap, 50u);
    clock.advance(400000);
    frame_after(150);
    EXPECT_FALSE(np->catching_up) << "not yet half a second";

    clock.advance(more_than_half_a_second);
    frame_after(140);
    EXPECT_FALSE(np->catching_up) << "the gap narrowed";
    EXPECT_EQ(np->catch_up_gap, 40u);

    clock.advance(more_than_half_a_second);
    frame_after(145);
    EXPECT_TRUE(np->catching_up);
    EXPECT_EQ(fast_forward_calls, std::vector<bool>{true});

    frame_after(110);
    EXPECT_TRUE(np->catching_up) << "still 10 frames behind";
    frame_after(101);
    EXPECT_FALSE(np->catching_up);
    EXPECT_EQ(fast_forward_calls, (std::vector<bool>{true, false}));

    // Level with the host, the watch stays off.
    frame_after(102);
    EXPECT_EQ(np->catch_up_timer, 0u);
    *info = netplay_local_info{};
}

// A player no faster than the server gains nothing by running fast: the server holds its frames
// once the player has trailed it by more than 3 frames (on a connection without a round trip to
// allow for) for over a second without closing the gap, until the player is level or for three
// seconds at most. A gap that narrows restarts the watch.
TEST(NetplaySync, AServerWaitsForAPlayerThatStaysBehind)
{
    raw_session s(true, NETPLAY_CONN_PLAYER);
    netplay_t *np = s.np;
    netplay_local_info *info = netplay_local_info_get();
    ASSERT_TRUE(seat_with_states(s));
    std::snprintf(s.conn->nick, sizeof(s.conn->nick), "Guest");
    netplay_poll_settings settings = {};
    bool lost = false;
    // The server's frame 100 ran; the player's input is in up to `received`.
    auto frame_after = [&](uint32_t received)
    {
        np->received_frame[0] = 100;
        np->received_frame[1] = received;
        np->run_frame = 99;
        np->run_slot = netplay_prev_slot(np, 100 % np->ring_size);
        np->local_frame = np->confirmed_frame = np->complete_frame = 100;
        np->local_slot = np->confirmed_slot = np->complete_slot = 100 % np->ring_size;
        netplay_sync_post_frame(np, false);
    };
    test_clock clock;
    const uint64_t more_than_a_second = 1100000;

    frame_after(97);
    EXPECT_EQ(s.conn->behind_since, 0u) << "3 frames are not behind";
    frame_after(80);
    EXPECT_NE(s.conn->behind_since, 0u) << "the watch starts";
    clock.advance(more_than_a_second);
    frame_after(85);
    EXPECT_EQ(np->stall, NETPLAY_STALL_NONE) << "the player gained";
    clock.advance(600000);
    frame_after(85);
    EXPECT_EQ(np->stall, NETPLAY_STALL_NONE) << "not yet a second";
    clock.advance(600000);
    frame_after(84);
    EXPECT_EQ(np->stall, NETPLAY_STALL_PLAYER_BEHIND);

    // Held while the player trails, a frame behind included (its catch-up would not end there);
    // it runs again once the player's input is in up to the server's frame.
    for (uint32_t received : {90u, 99u})
    {
        np->received_frame[1] = received;
        EXPECT_FALSE(netplay_pre_frame(np, false, &settings, &lost)) << received;
        EXPECT_EQ(np->local_frame, 100u);
    }
    np->received_frame[1] = 100;
    EXPECT_TRUE(netplay_pre_frame(np, false, &settings, &lost));
    EXPECT_EQ(np->stall, NETPLAY_STALL_NONE);
    EXPECT_FALSE(lost);

    // A player that never comes level holds the server for three seconds at most.
    frame_after(80);
    clock.advance(more_than_a_second);
    frame_after(80);
    ASSERT_EQ(np->stall, NETPLAY_STALL_PLAYER_BEHIND);
    np->received_frame[1] = 80;
    clock.advance(2900000);
    EXPECT_FALSE(netplay_pre_frame(np, false, &settings, &lost));
    clock.advance(200000);
    EXPECT_TRUE(netplay_pre_frame(np, false, &settings, &lost));
    *info = netplay_local_info{};
}

bool blank_state(void *data, size_t size)
{
    std::memset(data, 0, size);
    return true;
}

bool take_state(const void *, size_t)
{
    return true;
}

void idle_frame(void) {}

// A server and a player that runs four frames in the server's five, joined by a socket pair: the
// player falls behind and runs fast, which gains it nothing, and the server holds its frames for
// it. The server goes on only once the player is level by the player's own rule, so each wait
// ends the player's catch-up: a server that went on a frame early would leave the player running
// fast and behind for ever.
TEST(NetplaySync, AServerHoldsASlowerPlayerUntilThePlayerHasCaughtUp)
{
    raw_session host(true, NETPLAY_CONN_PLAYER);
    raw_session guest(false, NETPLAY_CONN_PLAYER);
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    set_nonblock(sv[0]);
    set_nonblock(sv[1]);
    close(host.conn->fd);
    host.conn->fd = sv[0];
    close(guest.conn->fd);
    guest.conn->fd = sv[1];
    for (netplay_t *np : {host.np, guest.np})
    {
        np->local_mode = NETPLAY_CONN_PLAYER;
        np->device_types[0] = np->device_types[1] = VEXA_DEVICE_JOYPAD;
        np->device_clients[0] = np->client_devices[0] = 0x1;
        np->device_clients[1] = np->client_devices[1] = 0x2;
        np->player_mask = 0x3;
        ASSERT_TRUE(netplay_init_state_buffers(np, 64));
    }
    host.np->self_devices = 0x1;
    guest.np->self_client = 1;
    guest.np->self_devices = 0x2;
    netplay_local_info *info = netplay_local_info_get();
    *info = netplay_local_info{};
    info->serialize = blank_state;
    info->unserialize = take_state;
    info->run_core = idle_frame;
    info->set_fast_forward = record_fast_forward;
    fast_forward_calls.clear();
    test_clock clock;
    netplay_poll_settings settings = {};
    auto frame = [&](netplay_t *np)
    {
        bool lost = false;
        if (netplay_pre_frame(np, false, &settings, &lost))
            netplay_post_frame(np, &lost);
        EXPECT_FALSE(lost);
    };

    unsigned waits = 0, catch_ups = 0;
    for (unsigned tick = 0; tick < 60 * 30; tick++)
    {
        clock.advance(16667);
        bool was_catching_up = guest.np->catching_up;
        if (tick % 5 != 4)
            frame(guest.np);
        catch_ups += was_catching_up && !guest.np->catching_up;
        bool was_waiting = host.np->stall == NETPLAY_STALL_PLAYER_BEHIND;
        frame(host.np);
        if (was_waiting && host.np->stall != NETPLAY_STALL_PLAYER_BEHIND)
        {
            waits++;
            EXPECT_FALSE(guest.np->catching_up)
                << "the server went on at frame " << host.np->local_frame
                << " while the player, at frame " << guest.np->local_frame
                << ", was still catching up to frame " << guest.np->host_frame;
        }
    }
    EXPECT_GE(waits, 3u);
    EXPECT_GE(catch_ups, waits);
    EXPECT_EQ(fast_forward_calls.size(), 2 * (size_t)catch_ups + guest.np->catching_up);
    *info = netplay_local_info{};
}

// A slave's input is waited for on a client, which learns it only from the server, but never on
// the server, which takes it as it comes.
TEST(NetplaySync, ASlavesInputHoldsBackTheCompleteFrameOnlyOnClients)
{
    for (bool hosting : {true, false})
    {
        SCOPED_TRACE(hosting ? "server" : "client");
        raw_session s(hosting, NETPLAY_CONN_PLAYER);
        netplay_t *np = s.np;
        np->player_mask = 0x3;
        np->slave_mask = 0x2;
        np->local_frame = np->local_slot = 12;
        np->received_frame[0] = np->received_slot[0] = 10;
        np->host_frame = np->host_slot = 10;
        np->received_frame[1] = np->received_slot[1] = 7; // the slave's
        netplay_update_complete(np);
        EXPECT_EQ(np->complete_frame, hosting ? 10u : 7u);
        EXPECT_EQ(np->complete_slot, hosting ? 10u : 7u);
    }
}

} // namespace
