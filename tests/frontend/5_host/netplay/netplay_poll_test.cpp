// The per-frame poll: input latency control, stalls entered and left, the host's stall order,
// and the stall time-out that a paused peer suspends.
#include <string>

#include "netplay_fixture.h"

namespace
{

struct latency_case
{
    const char *what;
    uint64_t avg;
    bool stateless;
    int32_t latency;
    unsigned min, range;
    bool run_ahead;
    unsigned run_ahead_frames;
    uint32_t run_frame; // the host's local (and complete) frame is 10
    int32_t expected;
};

TEST(NetplayPoll, InputLatencyFollowsTheReplayCapacity)
{
    // An average replayed frame of 1000 us gives a capacity of 16 frames, a margin of 14.
    const latency_case cases[] = {
        {"below the minimum", 1000, false, 0, 2, 0, false, 0, 10, 1},
        {"far ahead, room below the maximum", 1000, false, 2, 2, 4, false, 0, 30, 3},
        {"above the maximum", 1000, false, 8, 2, 4, false, 0, 10, 7},
        {"well within the margin", 1000, false, 4, 2, 4, false, 0, 10, 3},
        {"steady at the minimum", 1000, false, 2, 2, 4, false, 0, 10, 2},
        {"nothing measured yet", 0, false, 4, 0, 0, false, 0, 10, 4},
        {"run-ahead lowers the minimum", 1000, false, 2, 3, 0, true, 2, 10, 1},
        {"stateless, input just in time", 0, true, 0, 0, 2, false, 0, 9, 1},
        {"stateless, input well ahead", 0, true, 2, 0, 2, false, 0, 5, 1},
    };
    for (const latency_case &c : cases)
    {
        SCOPED_TRACE(c.what);
        raw_session s(true, NETPLAY_CONN_SPECTATOR);
        netplay_t *np = s.np;
        np->player_mask = 0x1; // nobody else plays: the complete frame is the local one
        np->local_frame = 10;
        np->local_slot = 10;
        np->run_frame = c.run_frame;
        np->run_slot = c.run_frame % np->ring_size;
        np->frame_run_time_avg = c.avg;
        np->stateless = c.stateless;
        np->latency_frames = c.latency;
        netplay_poll_settings settings = {c.min, c.range, c.run_ahead, c.run_ahead_frames};
        ASSERT_TRUE(netplay_poll(np, false, &settings));
        EXPECT_EQ(np->latency_frames, c.expected);
    }
}

TEST(NetplayPoll, AHostsStallOrderOfAThousandFramesLastsSixtyPolls)
{
    raw_session s(false, NETPLAY_CONN_PLAYER);
    netplay_t *np = s.np;
    np->local_mode = NETPLAY_CONN_PLAYER;
    np->self_client = 1;
    np->player_mask = 0;
    s.send_words({NETPLAY_CMD_STALL, 4, 1000});
    netplay_poll_settings settings = {};
    int stalled_polls = 0;
    for (int i = 0; i < 100; i++)
    {
        ASSERT_TRUE(netplay_poll(np, false, &settings));
        if (np->stall != NETPLAY_STALL_HOST_ORDER)
            break;
        stalled_polls++;
        s.received(); // keep the socket drained
    }
    EXPECT_EQ(stalled_polls, 60);
    EXPECT_EQ(s.conn->stall, NETPLAY_STALL_NONE);
}

// A host playing with client 1, whose input stopped at frame 0 while the host reached frame 60.
struct host_ahead : raw_session
{
    host_ahead() : raw_session(true, NETPLAY_CONN_PLAYER)
    {
        np->local_mode = NETPLAY_CONN_PLAYER;
        np->player_mask = 0x3;
        np->local_frame = np->run_frame = 60;
        np->local_slot = np->run_slot = 60;
    }
};

TEST(NetplayPoll, AHostFarAheadStallsUntilThePlayerCatchesUp)
{
    host_ahead s;
    netplay_poll_settings settings = {};
    ASSERT_TRUE(netplay_poll(s.np, false, &settings));
    EXPECT_EQ(s.np->stall, NETPLAY_STALL_AHEAD);
    EXPECT_EQ(s.conn->stall, NETPLAY_STALL_AHEAD);
    EXPECT_NE(s.np->stall_since, 0u);

    // Three frames of the player's input bring it within 58 frames.
    for (uint32_t f = 0; f < 3; f++)
        s.send_words({NETPLAY_CMD_INPUT, 8, f, 0});
    ASSERT_TRUE(netplay_poll(s.np, false, &settings));
    EXPECT_EQ(s.np->received_frame[1], 3u);
    EXPECT_EQ(s.np->stall, NETPLAY_STALL_NONE);
    EXPECT_EQ(s.conn->stall, NETPLAY_STALL_NONE);
}

TEST(NetplayPoll, AStalledPlayerIsHungUpAfterTheTimeOutUnlessSomeoneIsPaused)
{
    netplay_poll_settings settings = {};
    test_clock clock;
    {
        SCOPED_TRACE("paused: the clock restarts");
        host_ahead s;
        ASSERT_TRUE(netplay_poll(s.np, false, &settings));
        EXPECT_EQ(s.np->stall_since, clock.now());
        clock.advance(6000000);
        s.np->paused_remote = true;
        ASSERT_TRUE(netplay_poll(s.np, false, &settings));
        EXPECT_TRUE(s.conn->active);
        EXPECT_EQ(s.np->stall_since, clock.now());
    }
    {
        SCOPED_TRACE("not paused: kept until the time-out, then hung up");
        host_ahead s;
        ASSERT_TRUE(netplay_poll(s.np, false, &settings));
        clock.advance(4900000);
        ASSERT_TRUE(netplay_poll(s.np, false, &settings));
        EXPECT_TRUE(s.conn->active);
        clock.advance(200000);
        ASSERT_TRUE(netplay_poll(s.np, false, &settings));
        EXPECT_FALSE(s.conn->active);
        EXPECT_EQ(s.conn->mode, NETPLAY_CONN_LEAVING);
        EXPECT_EQ(s.np->stall, NETPLAY_STALL_NONE);
    }
}

TEST(NetplayPoll, StatelessWaitEndsWhenTheInputArrives)
{
    raw_session s(true, NETPLAY_CONN_PLAYER);
    netplay_t *np = s.np;
    np->player_mask = 0x3;
    np->received_frame[0] = 1;
    // The player's input for frame 0 is already on its way.
    s.send_words({NETPLAY_CMD_INPUT, 8, 0, 0});
    EXPECT_EQ(netplay_wait_for_input(np), 0);
    EXPECT_EQ(np->complete_frame, 1u);
}

// In stateless mode a player whose input is late holds the frame back, not the frame loop: each
// turn waits a moment at most and the wait goes on at the next; the input's arrival lets the
// frame run, and sixteen half-second passes without it hang everyone up unless a peer is paused.
TEST(NetplayPoll, AStatelessWaitHoldsTheFrameNotTheLoop)
{
    test_clock clock;
    netplay_poll_settings settings = {};
    bool lost = false;
    const struct
    {
        const char *what;
        bool paused;
        bool input_arrives;
        bool kept;
        bool runs;
    } cases[] = {
        {"the input arrives", false, true, true, true},
        {"silent for over eight seconds: the host goes on alone", false, false, false, true},
        {"silent while a peer is paused", true, false, true, false},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.what);
        raw_session s(true, NETPLAY_CONN_PLAYER);
        netplay_t *np = s.np;
        np->stateless = true;
        np->player_mask = 0x3;
        np->received_frame[0] = 1; // the host's own input is in
        EXPECT_EQ(netplay_wait_for_input(np), 1);
        for (int turn = 0; turn < 3; turn++)
            EXPECT_FALSE(netplay_pre_frame(np, false, &settings, &lost)) << "turn " << turn;
        EXPECT_EQ(np->run_frame, 0u);
        ASSERT_TRUE(s.conn->active);
        np->paused_remote = c.paused;
        clock.advance(8500000);
        if (c.input_arrives)
            s.send_words({NETPLAY_CMD_INPUT, 8, 0, 0});
        EXPECT_EQ(netplay_pre_frame(np, false, &settings, &lost), c.runs);
        EXPECT_EQ(s.conn->active, c.kept);
        EXPECT_EQ(np->awaiting_input, c.kept && !c.input_arrives);
    }
}

// A joining client that stops answering the handshake loses its slot: ten seconds without a
// step, two minutes while the server waits for a password that a person types. A step renews
// the time.
TEST(NetplayPoll, AServerHangsUpAJoiningClientThatStopsAnswering)
{
    const struct
    {
        const char *what;
        int mode;
        uint64_t waited_us;
        bool header_arrives;
        bool kept;
    } cases[] = {
        {"silent since the connect, 11 s", NETPLAY_CONN_AWAIT_HEADER, 11000000, false, false},
        {"silent after its header, 11 s", NETPLAY_CONN_AWAIT_NICK, 11000000, false, false},
        {"its header arrives at last", NETPLAY_CONN_AWAIT_HEADER, 11000000, true, true},
        {"silent for 2 s", NETPLAY_CONN_AWAIT_INFO, 2000000, false, true},
        {"typing the password for 11 s", NETPLAY_CONN_AWAIT_PASSWORD, 11000000, false, true},
        {"no password after 121 s", NETPLAY_CONN_AWAIT_PASSWORD, 121000000, false, false},
        {"a connected spectator", NETPLAY_CONN_SPECTATOR, 0, false, true},
    };
    netplay_poll_settings settings = {};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.what);
        test_clock clock;
        raw_session s(true, c.mode);
        s.conn->handshake_since = c.waited_us ? clock.now() : 0;
        clock.advance(c.waited_us);
        if (c.header_arrives)
        {
            uint32_t h[6] = {0,
                             htonl(0x00040004),
                             htonl(1),
                             0,
                             htonl(NETPLAY_PROTOCOL_VERSION),
                             htonl(netplay_impl_magic())};
            std::memcpy(&h[0], "QVNP", 4);
            s.send_bytes(h, sizeof(h));
        }
        ASSERT_TRUE(netplay_poll(s.np, false, &settings));
        EXPECT_EQ(s.conn->active, c.kept);
        if (c.header_arrives)
        {
            EXPECT_EQ(s.conn->mode, NETPLAY_CONN_AWAIT_NICK);
            EXPECT_EQ(s.conn->handshake_since, clock.now());
        }
        if (!c.kept)
            EXPECT_EQ(s.conn->mode, NETPLAY_CONN_NONE);
    }
}

} // namespace

// A joining client whose host accepted the connection but sends nothing gives up after ten
// seconds without a handshake step; a host that answered in time keeps the connection.
TEST(NetplayPoll, AJoiningClientGivesUpOnASilentHost)
{
    const struct
    {
        const char *what;
        int mode;
        uint64_t waited_us;
        bool kept;
    } cases[] = {
        {"awaiting the header for 11 s", NETPLAY_CONN_AWAIT_HEADER, 11000000, false},
        {"awaiting the sync for 11 s", NETPLAY_CONN_AWAIT_SYNC, 11000000, false},
        {"awaiting the header for 2 s", NETPLAY_CONN_AWAIT_HEADER, 2000000, true},
        {"joined long ago", NETPLAY_CONN_PLAYER, 11000000, true},
    };
    netplay_poll_settings settings = {};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.what);
        test_clock clock;
        raw_session s(false, c.mode);
        s.np->local_mode = c.mode;
        s.np->handshake_since = clock.now();
        clock.advance(c.waited_us);
        ASSERT_TRUE(netplay_poll(s.np, false, &settings));
        EXPECT_EQ(s.conn->active, c.kept);
        if (!c.kept)
            EXPECT_EQ(s.np->local_mode, NETPLAY_CONN_NONE);
    }
}
