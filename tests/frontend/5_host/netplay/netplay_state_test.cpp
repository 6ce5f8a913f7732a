// State transfer between peers (compressed and plain), its refusals, resets, and the CRC checks
// of frame states.
#include <string>

#include "netplay_fixture.h"

namespace
{

// Receivers here prepare their buffers for exactly this size, so a message that declares 4097 is
// refused. Half of it serves as the payload that falls short.
const size_t STATE = 4096;

// Byte i is (i * 7 + seed) modulo 256, so with seed 3 the state begins 3, 10, 17. The sequence
// repeats every 256 bytes, 16 times in 4096, which lets zlib shrink it well below the half that
// the transfer test demands.
std::string pattern_state(size_t size, uint8_t seed)
{
    std::string s(size, '\0');
    for (size_t i = 0; i < size; i++)
        s[i] = (char)((i * 7 + seed) & 0xFF);
    return s;
}

std::string drain(int fd)
{
    std::string out;
    char buf[8192];
    ssize_t n;
    // The loop stops at end of stream or on the first error, which is how a non-blocking
    // descriptor reports that nothing is left. A blocking descriptor whose other end stays open
    // would hang here.
    while ((n = read(fd, buf, sizeof(buf))) > 0)
        out.append(buf, (size_t)n);
    return out;
}

// A server whose only connection is client 1 playing; states are STATE bytes.
struct state_receiver : raw_session
{
    explicit state_receiver(uint32_t compression, int mode = NETPLAY_CONN_PLAYER)
        : raw_session(true, mode, 64)
    {
        // EXPECT rather than ASSERT, because a fatal assertion returns from the function, which a
        // constructor can't do. A failed setup is recorded and the test body still runs.
        EXPECT_TRUE(netplay_init_state_buffers(np, STATE));
        EXPECT_TRUE(netplay_codec_prepare(np, compression));
        conn->compression = compression;
        // Bit 1 stands for client 1, the same index used for the received cursors below.
        np->player_mask = 0x2;
        // The received cursor names the next frame wanted from the client, so a state for frame 10
        // is in order and one for 11 is not. The run and local cursors stand at 12, so taking
        // frame 10 means going back. Slots equal frames because the ring has not wrapped yet.
        np->received_frame[1] = 10;
        np->received_slot[1] = 10;
        np->run_frame = 12;
        np->run_slot = 12;
        np->local_frame = 12;
        np->local_slot = 12;
    }
};

// What a client sends for a state at frame 10.
std::string sent_state(const std::string &state, uint32_t compression)
{
    raw_session sender(false, NETPLAY_CONN_PLAYER, 64);
    EXPECT_TRUE(netplay_init_state_buffers(sender.np, STATE));
    EXPECT_TRUE(netplay_codec_prepare(sender.np, compression));
    sender.conn->compression = compression;
    // The frame number in the message comes from this cursor; it has to match the receiver's
    // received cursor of 10 for the state to be taken.
    sender.np->run_frame = 10;
    // The size passed is that of the string, not STATE, so a caller can produce a well-formed
    // message for a smaller state and patch its header afterwards.
    EXPECT_TRUE(netplay_send_state_to(sender.np, state.data(), state.size(), compression));
    return sender.received();
}

TEST(NetplayState, AStateReachesThePeersRingWhetherCompressedOrNot)
{
    for (uint32_t compression : {1u, 0u})
    {
        SCOPED_TRACE(compression ? "zlib" : "plain");
        std::string state = pattern_state(STATE, 3);
        std::string wire = sent_state(state, compression);
        ASSERT_GE(wire.size(), 16u);
        EXPECT_EQ(word_at(wire, 0), (uint32_t)NETPLAY_CMD_LOAD_SAVESTATE);
        // The message is a command word, a length that leaves out these first 8 bytes, the frame
        // and the unpacked state size, then the data from byte 16.
        EXPECT_EQ(word_at(wire, 1), wire.size() - 8);
        EXPECT_EQ(word_at(wire, 2), 10u);
        EXPECT_EQ(word_at(wire, 3), STATE);
        if (compression)
        {
            EXPECT_LT(wire.size(), STATE / 2);
        }

        state_receiver r(compression);
        r.send_bytes(wire.data(), wire.size());
        bool done = false;
        // One get_cmd call may succeed without having the whole message, so the loop goes on until
        // the rewind flag shows that the state was taken. The cap of 100 turns a lost message into
        // a failure instead of a hang.
        for (int i = 0; i < 100 && !done;
             i++) // the receive ring is far larger than the socket's reads
        {
            ASSERT_TRUE(r.get_cmd());
            done = r.np->rewind_needed;
        }
        ASSERT_TRUE(done);
        EXPECT_EQ(std::string((const char *)r.np->ring[10].state, STATE), state);
        EXPECT_EQ(r.np->confirmed_frame, 10u);
        EXPECT_EQ(r.np->confirmed_slot, 10u);
        EXPECT_FALSE(r.np->state_request_sent);
    }
}

// A second client slot: an open spectator's, or the empty one a client left behind.
void add_slot(state_receiver &r, bool open)
{
    r.np->connections =
        (netplay_connection *)std::realloc(r.np->connections, 2 * sizeof(netplay_connection));
    // realloc leaves the added element uninitialised, so it is cleared first. The descriptor is
    // then set to -1, because 0 would be a valid one.
    std::memset(&r.np->connections[1], 0, sizeof(netplay_connection));
    r.np->connections[1].fd = -1;
    r.np->connections[1].active = open;
    r.np->connections[1].mode = open ? NETPLAY_CONN_SPECTATOR : NETPLAY_CONN_NONE;
    r.np->connection_count = 2;
    // realloc may have moved the array, which would leave the session's old pointer dangling.
    r.conn = &r.np->connections[0];
}

// The connection count is 2 here but only one entry is active. A check that counted slots instead
// of active connections would refuse this state.
TEST(NetplayState, AStateOfTheOnlyClientLeftIsTaken)
{
    std::string wire = sent_state(pattern_state(STATE, 9), 1);
    state_receiver r(1);
    add_slot(r, false);
    r.send_bytes(wire.data(), wire.size());
    bool done = false;
    for (int i = 0; i < 100 && !done; i++)
    {
        ASSERT_TRUE(r.get_cmd());
        done = r.np->rewind_needed;
    }
    ASSERT_TRUE(done);
    EXPECT_EQ(std::string((const char *)r.np->ring[10].state, STATE), pattern_state(STATE, 9));
    EXPECT_EQ(r.np->confirmed_frame, 10u);
}

TEST(NetplayState, BadStatesAreRefusedAndNeverReachTheRing)
{
    std::string good = sent_state(pattern_state(STATE, 5), 1);
    std::string corrupt = good;
    // Starting at 20 spares the 16 header bytes and the two-byte zlib header after them, so the
    // damage is met while inflating and not in the framing.
    for (size_t i = 20; i < corrupt.size(); i += 3)
        corrupt[i] = (char)~corrupt[i];
    std::string truncated_stream = good.substr(0, 16 + (good.size() - 16) / 2);
    // The length word is patched to fit the cut message; otherwise the receiver would wait for the
    // missing bytes and never reach the broken stream. A 116-byte message would be cut to 66 bytes
    // and declare 58.
    uint32_t be_size = htonl((uint32_t)(truncated_stream.size() - 8));
    std::memcpy(truncated_stream.data() + 4, &be_size, 4);
    std::string trailing = good + "junk";
    // The length has to cover the four extra bytes, or they would be read as the start of the next
    // command.
    uint32_t be_longer = htonl((uint32_t)(trailing.size() - 8));
    std::memcpy(trailing.data() + 4, &be_longer, 4);
    std::string wrong_size = good;
    uint32_t be_inflated = htonl(STATE + 1);
    std::memcpy(wrong_size.data() + 12, &be_inflated, 4);
    std::string out_of_order = good;
    uint32_t be_frame = htonl(11);
    std::memcpy(out_of_order.data() + 8, &be_frame, 4);
    std::string plain_short =
        sent_state(pattern_state(STATE / 2, 5), 0); // plain bytes fewer than the size
    // The sender wrote 2048 as the state size, in agreement with its data; raising it to 4096
    // creates the mismatch.
    uint32_t be_state = htonl(STATE);
    std::memcpy(plain_short.data() + 12, &be_state, 4);

    // The compression and mode set up the receiver, and other_client adds an active spectator. The
    // two handwritten messages pass explicit lengths to std::string, since a plain literal would
    // end at its first zero byte. The last one has no payload at all, so its declared length alone
    // must get it refused.
    struct
    {
        const char *what;
        std::string bytes;
        uint32_t compression;
        int mode;
        bool other_client;
    } cases[] = {
        {"corrupt zlib data", corrupt, 1, NETPLAY_CONN_PLAYER, false},
        {"a cut zlib stream", truncated_stream, 1, NETPLAY_CONN_PLAYER, false},
        {"bytes after the zlib stream", trailing, 1, NETPLAY_CONN_PLAYER, false},
        {"another state size", wrong_size, 1, NETPLAY_CONN_PLAYER, false},
        {"a frame out of order", out_of_order, 1, NETPLAY_CONN_PLAYER, false},
        {"plain bytes short of the size", plain_short, 0, NETPLAY_CONN_PLAYER, false},
        {"from a spectator", good, 1, NETPLAY_CONN_SPECTATOR, false},
        {"with another client connected", good, 1, NETPLAY_CONN_PLAYER, true},
        {"a reset of 8 bytes", std::string("\0\0\0\x46\0\0\0\x08", 8) + std::string(8, '\0'), 1,
         NETPLAY_CONN_PLAYER, false},
        {"larger than the compression buffer", std::string("\0\0\0\x42\x7f\0\0\0", 8), 1,
         NETPLAY_CONN_PLAYER, false},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.what);
        state_receiver r(c.compression, c.mode);
        if (c.other_client)
            add_slot(r, true);
        ASSERT_TRUE(netplay_frame_prepare(r.np, &r.np->ring[10], 10));
        // The slot is filled with a marker so that a write by a refused message shows. Byte 100 of
        // the sent pattern is (700 + 5) & 0xFF = 0xC1, which can't be mistaken for 0xAA.
        std::memset(netplay_frame_state(r.np, &r.np->ring[10]), 0xAA, STATE);
        r.send_bytes(c.bytes.data(), c.bytes.size());
        bool refused = false;
        for (int i = 0; i < 100 && !refused; i++)
            refused = !r.get_cmd();
        EXPECT_TRUE(refused);
        EXPECT_FALSE(r.np->rewind_needed);
        EXPECT_EQ(r.np->confirmed_frame, 0u);
        EXPECT_EQ((uint8_t)((const char *)r.np->ring[10].state)[100], 0xAA);
        // An answer still waiting in the send buffer has to reach the socket before the peer's end
        // can be read.
        netplay_buffer_flush(&r.conn->send_buf, r.conn->fd);
        std::string answer = drain(r.peer);
        ASSERT_GE(answer.size(), 8u);
        EXPECT_EQ(word_at(answer, 0), (uint32_t)NETPLAY_CMD_NAK);
    }
}

TEST(NetplayState, AResetMovesTheRunCursorBeforeItsFrame)
{
    state_receiver r(1);
    r.send_words({NETPLAY_CMD_RESET, 4, 10});
    ASSERT_TRUE(r.get_cmd());
    EXPECT_TRUE(r.np->reset_pending);
    // The cursor goes from 12 to one before the reset frame, 10 - 1 = 9.
    EXPECT_EQ(r.np->run_frame, 9u);
    EXPECT_EQ(r.np->run_slot, 9u);
    EXPECT_EQ(r.np->local_frame, 12u); // already past the frame
    EXPECT_EQ(r.np->confirmed_frame, 10u);
}

// A peer stalled on frame 10 has sent its input for it; its reset there, and the state after it,
// are taken. A frame this side moved past without the peer's input is still out of order.
TEST(NetplayState, AResetForAFrameWhoseInputArrivedIsTaken)
{
    std::string state = pattern_state(STATE, 3);
    std::string wire = sent_state(state, 1);
    for (bool input_arrived : {true, false})
    {
        SCOPED_TRACE(input_arrived ? "the input of frame 10 arrived" : "frame 10 was skipped");
        state_receiver r(1);
        ASSERT_TRUE(netplay_frame_prepare(r.np, &r.np->ring[10], 10));
        // Both passes put the received cursor at 11, past the reset frame, so this flag is the
        // only difference that decides between taking and refusing.
        r.np->ring[10].client_done[1] = input_arrived;
        r.np->received_frame[1] = 11;
        r.np->received_slot[1] = 11;
        r.send_words({NETPLAY_CMD_RESET, 4, 10});
        r.send_bytes(wire.data(), wire.size());
        bool ok = true;
        // Ends on a refusal as well as on success; in the skipped case the state queued behind the
        // reset must not set the rewind flag.
        for (int i = 0; i < 100 && ok && !r.np->rewind_needed; i++)
            ok = r.get_cmd();
        EXPECT_EQ(ok, input_arrived);
        EXPECT_EQ(r.np->rewind_needed, input_arrived);
        if (!input_arrived)
            continue;
        EXPECT_TRUE(r.np->reset_pending);
        EXPECT_EQ(r.np->run_frame, 9u);
        EXPECT_EQ(r.np->received_frame[1], 11u); // the input already here is not asked for again
        EXPECT_EQ(r.np->confirmed_frame, 10u);
        EXPECT_EQ(std::string((const char *)r.np->ring[10].state, STATE), state);
    }
}

// A client whose frame 20 holds the state "123456789" (CRC-32 0xCBF43926).
struct crc_client : raw_session
{
    crc_client() : raw_session(false, NETPLAY_CONN_PLAYER)
    {
        // Nine bytes is the exact length of the test string, so no padding enters the CRC.
        EXPECT_TRUE(netplay_init_state_buffers(np, 9));
        netplay_frame_prepare(np, &np->ring[20], 20);
        std::memcpy(netplay_frame_state(np, &np->ring[20]), "123456789", 9);
        np->crc_interval = 10;
    }
};

// A desync is logged the moment the CRCs differ, once until the host's state repairs it.
const char DESYNC_LINE[] =
    "[netplay] Desync at frame 20: the state's CRC is CBF43926 here, 00001234 on the host.";

TEST(NetplayState, ClientCrcChecks)
{
    {
        SCOPED_TRACE("a first mismatch before any match turns checking off");
        crc_client c;
        log_capture log;
        // The frame's crc field holds the host's value, while the local one is computed from the
        // state.
        c.np->ring[20].crc = 0x1234;
        netplay_check_frame_crc(c.np, &c.np->ring[20]);
        EXPECT_FALSE(c.np->crc_checking);
        EXPECT_EQ(c.received(), "");
        EXPECT_EQ(log.count("Desync"), 0u) << log.lines;
    }
    {
        SCOPED_TRACE("a mismatch after a match asks for a state, once, and is logged once");
        crc_client c;
        log_capture log;
        // This match comes first on purpose: without it the mismatch below would turn checking off
        // instead of asking for a state.
        c.np->ring[20].crc = 0xCBF43926;
        netplay_check_frame_crc(c.np, &c.np->ring[20]);
        EXPECT_TRUE(c.np->crc_seen_match);
        EXPECT_EQ(log.count("Desync"), 0u) << log.lines;
        c.np->ring[20].crc = 0x1234;
        netplay_check_frame_crc(c.np, &c.np->ring[20]);
        netplay_check_frame_crc(c.np, &c.np->ring[20]);
        EXPECT_TRUE(c.np->crc_checking);
        std::string got = c.received();
        // A request is two header words without payload, so 8 bytes prove that the second check
        // sent nothing more.
        ASSERT_EQ(got.size(), 8u);
        EXPECT_EQ(word_at(got, 0), (uint32_t)NETPLAY_CMD_REQUEST_SAVESTATE);
        EXPECT_EQ(log.count(DESYNC_LINE), 1u) << log.lines;
    }
    {
        SCOPED_TRACE("a negative interval only logs");
        crc_client c;
        log_capture log;
        // Frame 20 is not a multiple of 600, yet the mismatch is logged: a client compares
        // whatever CRC it holds, whatever the interval.
        c.np->crc_interval = -600;
        c.np->crc_seen_match = true;
        c.np->ring[20].crc = 0x1234;
        netplay_check_frame_crc(c.np, &c.np->ring[20]);
        EXPECT_EQ(c.received(), "");
        EXPECT_EQ(log.count(DESYNC_LINE), 1u) << log.lines;
    }
    {
        SCOPED_TRACE("CRC commands: stored ahead, compared once confirmed, ignored when gone");
        crc_client c;
        log_capture log;
        c.np->run_slot = 21;
        // Frame 20 lies beyond the confirmed frame 10, so its state may still change and the CRC
        // is only stored.
        c.np->confirmed_frame = 10;
        c.send_words({NETPLAY_CMD_CRC, 8, 20, 0xCBF43926});
        ASSERT_TRUE(c.get_cmd());
        EXPECT_EQ(c.np->ring[20].crc, 0xCBF43926u);
        c.send_words({NETPLAY_CMD_CRC, 8, 5, 1}); // no such frame in the ring
        ASSERT_TRUE(c.get_cmd());
        // With frame 20 now confirmed, the CRC is compared on arrival. The match also counts as
        // the first one seen, so the wrong value 7 that follows leads to a request.
        c.np->confirmed_frame = 30;
        c.send_words({NETPLAY_CMD_CRC, 8, 20, 0xCBF43926});
        ASSERT_TRUE(c.get_cmd());
        EXPECT_EQ(c.received(), "");
        EXPECT_EQ(log.count("Desync"), 0u) << log.lines;
        c.send_words({NETPLAY_CMD_CRC, 8, 20, 7});
        ASSERT_TRUE(c.get_cmd());
        std::string got = c.received();
        ASSERT_EQ(got.size(), 8u);
        EXPECT_EQ(word_at(got, 0), (uint32_t)NETPLAY_CMD_REQUEST_SAVESTATE);
        EXPECT_EQ(log.count("[netplay] Desync at frame 20: the state's CRC is CBF43926 here, "
                            "00000007 on the host."),
                  1u)
            << log.lines;
        // A CRC command needs 8 payload bytes, frame and CRC; a length of 4 fails the command.
        c.send_words({NETPLAY_CMD_CRC, 4, 20});
        EXPECT_FALSE(c.get_cmd());
    }
}

TEST(NetplayState, ServerSendsCrcsEveryIntervalFrames)
{
    for (int32_t interval : {0, 10, -10, 7})
    {
        SCOPED_TRACE(interval);
        raw_session s(true, NETPLAY_CONN_SPECTATOR);
        ASSERT_TRUE(netplay_init_state_buffers(s.np, 9));
        s.np->crc_interval = interval;
        netplay_frame_prepare(s.np, &s.np->ring[20], 20);
        std::memcpy(netplay_frame_state(s.np, &s.np->ring[20]), "123456789", 9);
        netplay_check_frame_crc(s.np, &s.np->ring[20]);
        std::string got = s.received();
        // Zero is tested first because 20 % 0 is undefined. For 10 and -10 the remainder is 0 and
        // a CRC goes out; for 7 it is 6 and nothing does.
        if (interval == 0 || 20 % interval != 0)
        {
            EXPECT_EQ(got, "");
            continue;
        }
        ASSERT_EQ(got.size(), 16u);
        EXPECT_EQ(word_at(got, 0), (uint32_t)NETPLAY_CMD_CRC);
        EXPECT_EQ(word_at(got, 2), 20u);
        EXPECT_EQ(word_at(got, 3), 0xCBF43926u);
    }
}

// Only the server's CRCs count: one from a client is a protocol error, and it never makes the
// server ask a client for a state (with other clients connected, that client would be hung up
// for sending it).
TEST(NetplayState, AServerRefusesCrcsFromClients)
{
    raw_session s(true, NETPLAY_CONN_SPECTATOR);
    ASSERT_TRUE(netplay_init_state_buffers(s.np, 9));
    netplay_frame_prepare(s.np, &s.np->ring[20], 20);
    std::memcpy(netplay_frame_state(s.np, &s.np->ring[20]), "123456789", 9);
    // These cursors make frame 20 ready for comparison, as in the client test, so the refusal
    // comes from the server's role and not from the frame's position.
    s.np->run_slot = 21;
    s.np->confirmed_frame = 30;
    s.send_words({NETPLAY_CMD_CRC, 8, 20, 7});
    EXPECT_FALSE(s.get_cmd());
    std::string got = s.received();
    // Exactly one 8-byte message: the refusal, with no state request behind it.
    ASSERT_EQ(got.size(), 8u);
    EXPECT_EQ(word_at(got, 0), (uint32_t)NETPLAY_CMD_NAK);
    EXPECT_FALSE(s.np->state_request_sent);
}

TEST(NetplayState, ARequestForAStateMarksItPending)
{
    raw_session s(true, NETPLAY_CONN_PLAYER);
    s.send_words({NETPLAY_CMD_REQUEST_SAVESTATE, 0});
    ASSERT_TRUE(s.get_cmd());
    EXPECT_TRUE(s.np->state_send_pending);
}

} // namespace
