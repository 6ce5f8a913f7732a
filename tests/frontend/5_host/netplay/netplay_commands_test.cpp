// Reading and executing commands of a connected peer: the input, no-input and stall commands,
// the protocol-error policy (refusal and hang-up), and the input senders.
#include <string>

#include "netplay_fixture.h"

#include "1_base/configuration/configuration.h"
#include "1_base/messages/messages.h"
#include "1_base/services/osd_msg.h"

#include <queues/message_queue.h>

#include <vantric.h>

#include <cstring>
#include <vector>

namespace
{

// A command on the wire is a command word, then the payload size in bytes, then the payload, so a
// refusal is the NAK command with size zero.
const uint32_t NAK[2] = {NETPLAY_CMD_NAK, 0};

// Looks only at the last two words received, so output sent before the refusal does not matter.
// The size check comes first because the indices are unsigned: with 4 bytes, 4 / 4 - 2 would wrap
// to a huge index.
bool answered_nak(const raw_session &s)
{
    std::string got = s.received();
    return got.size() >= 8 && word_at(got, got.size() / 4 - 2) == NAK[0] &&
           word_at(got, got.size() / 4 - 1) == 0;
}

// Adds a second connection in a grown slot array; returns the test's end of it.
int add_connection(raw_session &s, int mode)
{
    // realloc may move the array, which leaves pointers into the old one dangling. That is why
    // s.conn is set again just below and why callers take the address of connections[1] only after
    // this call. The first connection's contents, such as a nick set earlier, are carried over.
    s.np->connections =
        (netplay_connection *)std::realloc(s.np->connections, 2 * sizeof(netplay_connection));
    s.conn = &s.np->connections[0];
    netplay_connection *other = &s.np->connections[1];
    // realloc leaves the added element's bytes indeterminate, so they are cleared before the
    // fields that matter are set.
    std::memset(other, 0, sizeof(*other));
    int sv[2];
    socketpair(AF_UNIX, SOCK_STREAM, 0, sv);
    // Both ends are non-blocking, so a read that finds nothing returns at once instead of hanging
    // the test. sv[0] belongs to the new connection; sv[1] goes to the caller, who closes it.
    set_nonblock(sv[0]);
    set_nonblock(sv[1]);
    other->fd = sv[0];
    other->active = true;
    other->mode = mode;
    netplay_buffer_init(&other->send_buf, 1024);
    netplay_buffer_init(&other->recv_buf, 1024);
    s.np->connection_count = 2;
    return sv[1];
}

// A server seated with client 1 playing one joypad (device 0) and an analog pad (device 1).
struct server_with_player : raw_session
{
    // The two device tables are inverse bitmaps and must agree: client_devices[1] = 0x3 gives
    // client 1 devices 0 and 1, and bit 1 (0x2) in each device_clients entry names client 1.
    // received_frame[1] = 5 makes 5 the next frame accepted from that client. One joypad word and
    // three analog words make a valid input payload 8 + 4 * 4 = 24 bytes.
    server_with_player() : raw_session(true, NETPLAY_CONN_PLAYER)
    {
        np->device_types[0] = VEXA_DEVICE_JOYPAD;
        np->device_types[1] = VEXA_DEVICE_ANALOG;
        np->client_devices[1] = 0x3;
        np->device_clients[0] = np->device_clients[1] = 0x2;
        np->player_mask = 0x2;
        np->received_frame[1] = 5;
        np->received_slot[1] = 5;
        np->local_frame = 3;
    }
};

// Drives netplay_get_cmd directly with a command cut at bytes 1 and 16. A true result means only
// that the connection is still good, so had_input is what tells a stored input from one still
// arriving.
TEST(NetplayCommands, InputIsStoredOnceTheCommandHasFullyArrived)
{
    server_with_player s;
    bool had_input = false;
    // One byte of the header, then the rest: nothing happens until it is all there.
    const uint32_t cmd[] = {
        htonl(NETPLAY_CMD_INPUT), htonl(24),         htonl(5),         htonl(9), htonl(0x8001),
        htonl(0x11112222),        htonl(0x33334444), htonl(0x55556666)};
    s.send_bytes(cmd, 1);
    ASSERT_TRUE(netplay_get_cmd(s.np, s.conn, &had_input));
    EXPECT_FALSE(had_input);
    // Now 16 of the 32 bytes are there: the header, the frame and the client number, but none of
    // the four data words. The cursor must stay at 5, since a half-stored input could not be
    // completed later.
    s.send_bytes((const char *)cmd + 1, 15);
    ASSERT_TRUE(netplay_get_cmd(s.np, s.conn, &had_input));
    EXPECT_FALSE(had_input);
    EXPECT_EQ(s.np->received_frame[1], 5u);
    s.send_bytes((const char *)cmd + 16, sizeof(cmd) - 16);
    ASSERT_TRUE(netplay_get_cmd(s.np, s.conn, &had_input));
    EXPECT_TRUE(had_input);

    // The server puts it under the connection's own client number, whatever the word said.
    netplay_frame *f = &s.np->ring[5];
    EXPECT_TRUE(f->client_done[1]);
    // Entries are looked up by client number and word count, one word for the joypad and three for
    // the analog pad. The data words follow device order, so 0x8001 goes to device 0 and the next
    // three to device 1, which puts 0x33334444 at the analog entry's index 1.
    netplay_input_entry *pad = netplay_input_entry_find(f->actual[0], 1, 1);
    netplay_input_entry *analog = netplay_input_entry_find(f->actual[1], 1, 3);
    ASSERT_NE(pad, nullptr);
    ASSERT_NE(analog, nullptr);
    EXPECT_EQ(pad->data[0], 0x8001u);
    EXPECT_EQ(analog->data[1], 0x33334444u);
    EXPECT_EQ(s.np->received_frame[1], 6u);
    EXPECT_EQ(s.np->received_slot[1], 6u);
    // Equal positions mean the command was consumed whole; a leftover byte would be read as the
    // start of the next header.
    EXPECT_EQ(s.conn->recv_buf.start, s.conn->recv_buf.read);

    // Old input is consumed without effect; the next command still parses.
    s.send_words({NETPLAY_CMD_INPUT, 24, 4, 1, 0xFFFF, 0, 0, 0});
    s.send_words({NETPLAY_CMD_ACK, 0});
    ASSERT_TRUE(s.get_cmd());
    ASSERT_TRUE(s.get_cmd());
    EXPECT_EQ(s.np->received_frame[1], 6u);
    // Frame 4 lies below the expected frame 6, so its ring slot gets no entry for client 1 and the
    // cursor stays put.
    EXPECT_EQ(netplay_input_entry_find(s.np->ring[4].actual[0], 1, 1), nullptr);
    EXPECT_EQ(netplay_buffer_held(&s.conn->recv_buf), 0u);
}

TEST(NetplayCommands, ServerRelaysAPlayersInputToTheOtherPeers)
{
    server_with_player s;
    // The server is moved up to frame 5, the frame the player's input names.
    s.np->local_frame = 5;
    int other_peer = add_connection(s, NETPLAY_CONN_SPECTATOR);
    netplay_connection *other = &s.np->connections[1];
    s.send_words({NETPLAY_CMD_INPUT, 24, 5, 0, 0x10, 1, 2, 3});
    ASSERT_TRUE(s.get_cmd());
    // The relayed command waits in the other connection's send buffer, so it has to be flushed
    // before its socket end can be read. The 32 bytes expected are the 8-byte header plus the
    // 24-byte payload.
    ASSERT_TRUE(netplay_buffer_flush(&other->send_buf, other->fd));
    char buf[64];
    ssize_t n = read(other_peer, buf, sizeof(buf));
    ASSERT_EQ(n, 32);
    std::string got(buf, (size_t)n);
    EXPECT_EQ(word_at(got, 0), (uint32_t)NETPLAY_CMD_INPUT);
    EXPECT_EQ(word_at(got, 1), 24u);
    EXPECT_EQ(word_at(got, 2), 5u);
    EXPECT_EQ(word_at(got, 3), 1u); // the sender's client number
    EXPECT_EQ(word_at(got, 4), 0x10u);
    // Nothing goes back to the player itself.
    EXPECT_EQ(s.received(), "");
    close(other_peer);
}

TEST(NetplayCommands, APlayersPauseStopsEveryoneUntilItResumes)
{
    raw_session s(true, NETPLAY_CONN_PLAYER);
    std::snprintf(s.conn->nick, sizeof(s.conn->nick), "Pauser");
    int other_peer = add_connection(s, NETPLAY_CONN_PLAYER);
    netplay_connection *other = &s.np->connections[1];

    // The pieces are built with explicit lengths because they contain zero bytes, where a plain C
    // string would stop. The payload is a fixed 32-byte name field, 8 letters and 24 zeros, which
    // makes the command 40 bytes long.
    std::string pause =
        std::string("\0\0\0\x43\0\0\0\x20", 8) + std::string("Whatever", 8) + std::string(24, '\0');
    s.send_bytes(pause.data(), pause.size());
    ASSERT_TRUE(s.get_cmd());
    EXPECT_TRUE(s.conn->paused);
    EXPECT_TRUE(s.np->paused_remote);
    // The server names the connection that paused, not what the payload said.
    char buf[128];
    ssize_t n = read(other_peer, buf, sizeof(buf));
    ASSERT_EQ(n, 40);
    EXPECT_EQ(word_at(std::string(buf, 40), 0), (uint32_t)NETPLAY_CMD_PAUSE);
    EXPECT_STREQ(buf + 8, "Pauser");

    s.send_words({NETPLAY_CMD_RESUME, 0});
    ASSERT_TRUE(s.get_cmd());
    EXPECT_FALSE(s.conn->paused);
    EXPECT_FALSE(s.np->paused_remote);
    // The pause above was read without a flush from the test, so handling it must have sent it
    // out. The resume is flushed here first, so nothing is claimed about when it leaves by itself.
    ASSERT_TRUE(netplay_buffer_flush(&other->send_buf, other->fd));
    n = read(other_peer, buf, sizeof(buf));
    ASSERT_EQ(n, 8);
    EXPECT_EQ(word_at(std::string(buf, 8), 0), (uint32_t)NETPLAY_CMD_RESUME);

    // A spectator's pause is consumed without effect.
    other->mode = NETPLAY_CONN_SPECTATOR;
    ASSERT_EQ(write(other_peer, pause.data(), pause.size()), (ssize_t)pause.size());
    ASSERT_TRUE(netplay_get_cmd(s.np, other, nullptr));
    EXPECT_FALSE(other->paused);
    EXPECT_FALSE(s.np->paused_remote);
    close(other_peer);
}

TEST(NetplayCommands, PausingHereTellsEveryPeerAtOnce)
{
    raw_session s(false, NETPLAY_CONN_PLAYER);
    // This is the pause of the local side, kept in paused_here, as opposed to paused_remote, which
    // follows the peers' pauses. The name sent is the local nick. A pause takes 40 bytes, a resume
    // only its 8-byte header.
    netplay_send_pause_state(s.np, true);
    EXPECT_TRUE(s.np->paused_here);
    std::string got;
    char buf[64];
    ssize_t n = read(s.peer, buf, sizeof(buf)); // flushed already, without a later flush
    ASSERT_EQ(n, 40);
    got.assign(buf, 40);
    EXPECT_EQ(word_at(got, 0), (uint32_t)NETPLAY_CMD_PAUSE);
    EXPECT_STREQ(buf + 8, "Guest");
    netplay_send_pause_state(s.np, false);
    EXPECT_FALSE(s.np->paused_here);
    EXPECT_EQ(read(s.peer, buf, sizeof(buf)), 8);
}

// One bad command and the role it is sent to: hosting makes the receiving side the server, and
// mode is the mode of the connection it arrives on. The words include the header, and the size
// given there may disagree on purpose with the words that follow. Some cases are a header alone,
// so the refusal must come without waiting for the payload.
struct malformed_case
{
    const char *what;
    bool hosting;
    int mode;
    std::vector<uint32_t> words;
};

// Each is refused with NAK and the connection is to be hung up.
TEST(NetplayCommands, MalformedCommandsAreRefused)
{
    const malformed_case cases[] = {
        {"input too short", true, NETPLAY_CONN_PLAYER, {NETPLAY_CMD_INPUT, 4, 5}},
        {"input from a spectator",
         true,
         NETPLAY_CONN_SPECTATOR,
         {NETPLAY_CMD_INPUT, 24, 5, 1, 0, 0, 0}},
        {"input of the wrong size", true, NETPLAY_CONN_PLAYER, {NETPLAY_CMD_INPUT, 12, 5, 1, 0}},
        {"input size overflowing",
         true,
         NETPLAY_CONN_PLAYER,
         {NETPLAY_CMD_INPUT, 0xFFFFFFFCu, 5, 1}},
        {"input out of order", true, NETPLAY_CONN_PLAYER, {NETPLAY_CMD_INPUT, 24, 6, 1, 0, 0, 0}},
        {"input for client 32",
         false,
         NETPLAY_CONN_PLAYER,
         {NETPLAY_CMD_INPUT, 24, 5, 32, 0, 0, 0}},
        {"input for a non-player", false, NETPLAY_CONN_PLAYER, {NETPLAY_CMD_INPUT, 8, 5, 3}},
        {"no-input to a server", true, NETPLAY_CONN_PLAYER, {NETPLAY_CMD_NOINPUT, 4, 0}},
        {"no-input of the wrong size", false, NETPLAY_CONN_PLAYER, {NETPLAY_CMD_NOINPUT, 8, 0, 0}},
        {"no-input for a future frame", false, NETPLAY_CONN_PLAYER, {NETPLAY_CMD_NOINPUT, 4, 9}},
        {"stall of the wrong size", false, NETPLAY_CONN_PLAYER, {NETPLAY_CMD_STALL, 0}},
        {"stall to a server", true, NETPLAY_CONN_PLAYER, {NETPLAY_CMD_STALL, 4, 10}},
        {"acknowledgement with a payload", false, NETPLAY_CONN_PLAYER, {NETPLAY_CMD_ACK, 4, 0}},
        {"a handshake command", false, NETPLAY_CONN_PLAYER, {NETPLAY_CMD_NICK, 32}},
        {"an unknown command", true, NETPLAY_CONN_PLAYER, {0x99, 0}},
        {"pause of the wrong size", true, NETPLAY_CONN_PLAYER, {NETPLAY_CMD_PAUSE, 8, 0, 0}},
        {"resume with a payload", false, NETPLAY_CONN_PLAYER, {NETPLAY_CMD_RESUME, 4, 0}},
        {"a state transfer, not handled yet",
         false,
         NETPLAY_CONN_PLAYER,
         {NETPLAY_CMD_LOAD_SAVESTATE, 8, 0, 0}},
        {"spectate with a payload", true, NETPLAY_CONN_PLAYER, {NETPLAY_CMD_SPECTATE, 4, 0}},
        {"spectate from a spectator", true, NETPLAY_CONN_SPECTATOR, {NETPLAY_CMD_SPECTATE, 0}},
        {"play of the wrong size", true, NETPLAY_CONN_SPECTATOR, {NETPLAY_CMD_PLAY, 0}},
        {"play to a client", false, NETPLAY_CONN_PLAYER, {NETPLAY_CMD_PLAY, 4, 0}},
        {"mode to a server", true, NETPLAY_CONN_PLAYER, {NETPLAY_CMD_MODE, 60}},
        {"mode of the wrong size", false, NETPLAY_CONN_PLAYER, {NETPLAY_CMD_MODE, 8, 2, 1}},
        {"mode for client 32",
         false,
         NETPLAY_CONN_PLAYER,
         {NETPLAY_CMD_MODE, 60, 2, 32, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"mode that makes me play out of order",
         false,
         NETPLAY_CONN_PLAYER,
         {NETPLAY_CMD_MODE, 60, 3, 0xC0000001u, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"mode refused of the wrong size",
         false,
         NETPLAY_CONN_PLAYER,
         {NETPLAY_CMD_MODE_REFUSED, 0}},
        {"mode refused to a server", true, NETPLAY_CONN_PLAYER, {NETPLAY_CMD_MODE_REFUSED, 4, 1}},
    };
    for (const malformed_case &c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each case gets a session of its own, because a refusal ends the connection. The state
        // set below is what the cases are measured against: with host_frame at 2, for instance, a
        // no-input for frame 9 lies in the future.
        raw_session s(c.hosting, c.mode);
        s.np->device_types[0] = VEXA_DEVICE_ANALOG;
        s.np->client_devices[1] = 0x1;
        s.np->device_clients[0] = 0x2;
        s.np->player_mask = 0x2;
        s.np->received_frame[1] = 5;
        s.np->host_frame = 2;
        for (uint32_t w : c.words)
            s.send_words({w});
        // Both halves matter: false tells the caller to hang up, and the NAK tells the peer it was
        // refused.
        EXPECT_FALSE(s.get_cmd());
        EXPECT_TRUE(answered_nak(s));
    }
}

// The server's answer to a spectator asking to play: the first free configured device and a MODE
// that names the requester, or a refusal that leaves the connection open.
std::vector<std::string> shown_messages()
{
    // Extracting removes the entries, so a second call would return only what was queued since.
    // Callers that compare the result more than once must keep it.
    std::vector<std::string> out;
    message_queue_entry entry;
    while (message_queue_extract(osd_msg_queue_get(), &entry))
        out.push_back(entry.msg);
    return out;
}

// A peer seated on the server is announced in the language the user chose, from that language's
// own table wherever it has the text, in English elsewhere; the nick and the player number fill
// the translated template.
TEST(NetplayCommands, AJoiningPlayerIsAnnouncedInTheCurrentLanguage)
{
    // The checks in this loop are EXPECTs, not ASSERTs, so a failing language does not return
    // early and skip the queue's deinit or the return to English at the end. The language is set
    // before the command is read, since that is when the announcement is built.
    for (uint32_t lang = 0; lang < MSG_LANGUAGE_LAST; lang++)
    {
        SCOPED_TRACE(lang);
        *msg_language_get_ptr() = lang;
        osd_msg_queue_init();
        raw_session s(true, NETPLAY_CONN_SPECTATOR);
        std::snprintf(s.conn->nick, sizeof(s.conn->nick), "%s", "Ada");
        s.conn->may_play = true;
        s.np->device_types[0] = VEXA_DEVICE_JOYPAD;
        s.send_words({NETPLAY_CMD_PLAY, 4, 0});
        EXPECT_TRUE(s.get_cmd());
        // A table without this text gives the string "null" rather than a null pointer, so the
        // fallback to English is decided by comparing text.
        const char *own = msg_text_lang(lang, MSG_ID_HAS_JOINED_AS_PLAYER);
        const char *format =
            std::strcmp(own, "null") != 0 ? own : msg_text_en(MSG_ID_HAS_JOINED_AS_PLAYER);
        char expected[256];
        // The template takes a length limit ahead of the nick, and printf reads such a limit as an
        // int, hence the cast. The player number is 1 because the joining peer becomes client 1.
        std::snprintf(expected, sizeof(expected), format, (int)NETPLAY_NICK_LEN, "Ada", 1u);
        const std::vector<std::string> shown = shown_messages();
        EXPECT_EQ(shown, std::vector<std::string>{expected});
        // The expected text above comes from the same tables as the message itself, so a wrong
        // table would go unnoticed. The literal German and English sentences check the tables too.
        if (lang == MSG_LANGUAGE_GERMAN)
            EXPECT_EQ(shown, std::vector<std::string>{"Ada ist als Spieler 1 beigetreten"});
        if (lang == MSG_LANGUAGE_ENGLISH)
            EXPECT_EQ(shown, std::vector<std::string>{"Ada has joined as player 1"});
        osd_msg_queue_deinit();
    }
    *msg_language_get_ptr() = MSG_LANGUAGE_ENGLISH;
}

// All three requests leave the connection open, so get_cmd returns true even for a refusal; only
// the answer and the connection's mode differ. In the last case device 0 is held by client 0 (bit
// 0x1) and no other device is configured.
TEST(NetplayCommands, APlayRequestIsSeatedOnAFreeDeviceOrRefusedWithAReason)
{
    struct
    {
        const char *what;
        bool may_play;
        uint32_t taken;  // device_clients of device 0
        uint32_t reason; // 0: seated
    } cases[] = {
        {"seated on the free device", true, 0, 0},
        {"without the play password", false, 0, 1},
        {"every configured device taken", true, 0x1, 2},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.what);
        raw_session s(true, NETPLAY_CONN_SPECTATOR);
        s.conn->may_play = c.may_play;
        s.np->device_types[0] = VEXA_DEVICE_JOYPAD;
        s.np->device_clients[0] = c.taken;
        s.np->local_frame = 7;
        s.send_words({NETPLAY_CMD_PLAY, 4, 0});
        EXPECT_TRUE(s.get_cmd());
        netplay_buffer_flush(&s.conn->send_buf, s.conn->fd);
        std::string got = s.received();
        // A refusal is the shortest answer, 8 bytes of header and one reason word, so words 0 and
        // 2 can be read in either case.
        ASSERT_GE(got.size(), 12u);
        if (c.reason)
        {
            EXPECT_EQ(word_at(got, 0), (uint32_t)NETPLAY_CMD_MODE_REFUSED);
            EXPECT_EQ(word_at(got, 2), c.reason);
            EXPECT_EQ(s.conn->mode, NETPLAY_CONN_SPECTATOR);
            continue;
        }
        ASSERT_EQ(got.size(), 8u + 60u);
        EXPECT_EQ(word_at(got, 0), (uint32_t)NETPLAY_CMD_MODE);
        // The server is at local frame 7, so the new player starts at 7 + 1 = 8. received_frame[1]
        // has to hold the same 8, or the first input the player sends would count as out of order.
        EXPECT_EQ(word_at(got, 2), 8u) << "from the frame after the server's own";
        EXPECT_EQ(word_at(got, 3), 0xC0000001u) << "YOU | PLAYING | client 1";
        // A bitmap of the devices granted: bit 0 is device 0, the only one configured.
        EXPECT_EQ(word_at(got, 4), 0x1u);
        EXPECT_EQ(s.conn->mode, NETPLAY_CONN_PLAYER);
        EXPECT_EQ(s.np->player_mask, 0x2u);
        EXPECT_EQ(s.np->device_clients[0], 0x2u);
        EXPECT_EQ(s.np->received_frame[1], 8u);
    }
}

// Unlike a malformed command, a NAK is not answered with another NAK, though get_cmd returns the
// same false to end the connection.
TEST(NetplayCommands, ANakFromThePeerEndsTheConnectionWithoutAnswer)
{
    raw_session s(false, NETPLAY_CONN_PLAYER);
    s.send_words({NETPLAY_CMD_NAK, 0});
    EXPECT_FALSE(s.get_cmd());
    EXPECT_EQ(s.received(), "");
}

TEST(NetplayCommands, DisconnectHangsTheConnectionUp)
{
    raw_session s(true, NETPLAY_CONN_SPECTATOR);
    s.send_words({NETPLAY_CMD_DISCONNECT, 0});
    // A disconnect is a valid command, so reading it succeeds and only marks the connection
    // inactive. The next read fails because of that mark.
    EXPECT_TRUE(s.get_cmd());
    EXPECT_FALSE(s.conn->active);
    EXPECT_FALSE(s.get_cmd());
}

TEST(NetplayCommands, CommandsSentJustBeforeThePeerClosedAreExecutedThenTheConnectionEnds)
{
    // What the peer sent after its two whole input commands, before it closed its socket.
    const struct
    {
        const char *what;
        std::vector<uint32_t> tail;
    } cases[] = {
        {"nothing", {}},
        {"a header alone", {NETPLAY_CMD_INPUT, 24}},
        {"a command cut short", {NETPLAY_CMD_INPUT, 24, 7, 0, 0x4}},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.what);
        server_with_player s;
        s.send_words({NETPLAY_CMD_INPUT, 24, 5, 0, 0x1, 0, 0, 0});
        s.send_words({NETPLAY_CMD_INPUT, 24, 6, 0, 0x2, 0, 0, 0});
        for (uint32_t w : c.tail)
        {
            uint32_t be = htonl(w);
            s.send_bytes(&be, 4);
        }
        // Bytes written before the close can still be read from the other end, which sees the end
        // of the stream only after them. The descriptor is then set to -1 because its number may
        // be reused.
        close(s.peer);
        s.peer = -1;
        ASSERT_TRUE(s.get_cmd());
        ASSERT_TRUE(s.get_cmd());
        // Frames 5 and 6 were both taken. In the third case the cut-off command names frame 7, the
        // next one expected, and must still not move the cursor.
        EXPECT_EQ(s.np->received_frame[1], 7u);
        netplay_input_entry *second = netplay_input_entry_find(s.np->ring[6].actual[0], 1, 1);
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(second->data[0], 0x2u);
        // Nothing more can come: the rest is an error, whole or not, and no later read waits.
        EXPECT_FALSE(s.get_cmd());
        EXPECT_EQ(s.np->received_frame[1], 7u);
    }
}

TEST(NetplayCommands, NoInputAdvancesTheHostCursorOnlyForTheExpectedFrame)
{
    raw_session s(false, NETPLAY_CONN_PLAYER);
    s.np->host_frame = 7;
    // Slot 61 does not belong to frame 7; it is chosen to show the wrap. The ring has 62 slots, so
    // the one after 61 is 0.
    s.np->host_slot = 61;
    s.send_words({NETPLAY_CMD_NOINPUT, 4, 6}); // old: ignored
    s.send_words({NETPLAY_CMD_NOINPUT, 4, 7});
    ASSERT_TRUE(s.get_cmd());
    EXPECT_EQ(s.np->host_frame, 7u);
    ASSERT_TRUE(s.get_cmd());
    EXPECT_EQ(s.np->host_frame, 8u);
    EXPECT_EQ(s.np->host_slot, 0u); // wrapped round the ring
}

TEST(NetplayCommands, StallOrdersAreCappedAndDoNotStack)
{
    raw_session s(false, NETPLAY_CONN_PLAYER);
    // Starts out nonzero so that the check for 0 below proves the order reset it.
    s.np->stall_since = 123;
    s.send_words({NETPLAY_CMD_STALL, 4, 1000});
    ASSERT_TRUE(s.get_cmd());
    EXPECT_EQ(s.np->stall, NETPLAY_STALL_HOST_ORDER);
    EXPECT_EQ(s.conn->stall, NETPLAY_STALL_HOST_ORDER);
    EXPECT_EQ(s.conn->stall_frames, 60);
    EXPECT_EQ(s.np->stall_since, 0u);
    // With 60 frames still to go, a further order for 5 neither adds up to 65 nor replaces the
    // count with 5.
    s.send_words({NETPLAY_CMD_STALL, 4, 5});
    ASSERT_TRUE(s.get_cmd());
    EXPECT_EQ(s.conn->stall_frames, 60);
}

TEST(NetplayCommands, APlayerWithThreeKeyboardsSendsAllItsWordsAndTheyAreAccepted)
{
    raw_session sender(false, NETPLAY_CONN_PLAYER);
    raw_session receiver(true, NETPLAY_CONN_PLAYER);
    // Both sides need the same device types and assignments, because the command carries no device
    // numbers: the receiver splits the words by its own tables. Three keyboards of 5 words and a
    // joypad of 1 make 16 words.
    for (netplay_t *np : {sender.np, receiver.np})
    {
        np->device_types[0] = np->device_types[1] = np->device_types[2] = VEXA_DEVICE_KEYBOARD;
        np->device_types[3] = VEXA_DEVICE_JOYPAD;
        np->client_devices[1] = 0xF;
        np->player_mask = 0x2;
    }
    sender.np->self_client = 1;
    sender.np->local_mode = NETPLAY_CONN_PLAYER;
    netplay_frame *f = &sender.np->ring[0];
    ASSERT_TRUE(netplay_frame_prepare(sender.np, f, 0));
    for (uint32_t d = 0; d < 4; d++)
    {
        uint32_t words = netplay_device_words(sender.np->device_types[d]);
        netplay_input_entry *e = netplay_input_entry_take(&f->actual[d], 1, words);
        ASSERT_NE(e, nullptr);
        // The value names its place: device 2, word 4 is 2 * 16 + 4 = 36. A device has at most 5
        // words here, so no two values collide.
        for (uint32_t w = 0; w < words; w++)
            e->data[w] = d * 16 + w;
    }
    std::string wire;
    char buf[512];
    ssize_t n;
    // Until the frame's local input counts as captured nothing goes out (a short command would
    // make the peer hang up); the capture sends it.
    ASSERT_TRUE(netplay_send_local_input(sender.np, sender.conn));
    while ((n = read(sender.peer, buf, sizeof(buf))) > 0)
        wire.append(buf, (size_t)n);
    ASSERT_EQ(wire.size(), 0u);
    // This flag alone turns the silent call above into one that sends; the entries were complete
    // both times.
    f->local_done = true;
    ASSERT_TRUE(netplay_send_local_input(sender.np, sender.conn));
    while ((n = read(sender.peer, buf, sizeof(buf))) > 0)
        wire.append(buf, (size_t)n);
    ASSERT_EQ(wire.size(), 8u + 8u + 16u * 4u);
    EXPECT_EQ(word_at(wire, 1), 8u + 16u * 4u);
    // Index 4 skips the command, size, frame and client words, so 4 + 15 is the last of the 16
    // data words.
    EXPECT_EQ(word_at(wire, 4 + 15), 3u * 16u); // the joypad's word comes last

    receiver.send_bytes(wire.data(), wire.size());
    ASSERT_TRUE(receiver.get_cmd());
    netplay_input_entry *third = netplay_input_entry_find(receiver.np->ring[0].actual[2], 1, 5);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->data[4], 2u * 16u + 4u);
    EXPECT_EQ(receiver.np->received_frame[1], 1u);
}

// Its clients still need something for the frame, since a no-input is what moves their host_frame
// on. The command is 12 bytes: the header and the frame number.
TEST(NetplayCommands, AServerThatDoesNotPlaySendsNoInputForItsFrame)
{
    raw_session s(true, NETPLAY_CONN_SPECTATOR);
    s.np->local_frame = 42;
    ASSERT_TRUE(netplay_send_local_input(s.np, s.conn));
    std::string got = s.received();
    ASSERT_EQ(got.size(), 12u);
    EXPECT_EQ(word_at(got, 0), (uint32_t)NETPLAY_CMD_NOINPUT);
    EXPECT_EQ(word_at(got, 1), 4u);
    EXPECT_EQ(word_at(got, 2), 42u);
}

TEST(NetplayFrames, AFrameAtOrAfterTheConfirmedOneIsNotRecycled)
{
    raw_session s(true, NETPLAY_CONN_PLAYER);
    netplay_frame *f = &s.np->ring[3];
    ASSERT_TRUE(netplay_frame_prepare(s.np, f, 3));
    netplay_input_entry *e = netplay_input_entry_take(&f->actual[0], 1, 1);
    ASSERT_NE(e, nullptr);
    s.np->confirmed_frame = 3;
    // Frame 127 maps to the same slot as frame 3, as 127 = 2 * 62 + 3. Frame 3 is not below
    // confirmed_frame, so its input may still be needed and the slot is refused. With
    // confirmed_frame at 4 the same call succeeds and clears the entries.
    EXPECT_FALSE(netplay_frame_prepare(s.np, f, 127));
    EXPECT_TRUE(netplay_frame_prepare(s.np, f, 3)); // already holds it
    s.np->confirmed_frame = 4;
    ASSERT_TRUE(netplay_frame_prepare(s.np, f, 127));
    EXPECT_EQ(netplay_input_entry_find(f->actual[0], 1, 1), nullptr);
    // The released entry is reused, for another client too, when its size fits.
    EXPECT_EQ(netplay_input_entry_take(&f->actual[0], 2, 1), e);
    // An in-use entry of that client with another size is refused.
    EXPECT_EQ(netplay_input_entry_take(&f->actual[0], 2, 3), nullptr);
}

} // namespace

// A client asking to play with the slave bit is seated as a slave where slaves are allowed, and
// every client is one where they are required; a plain request otherwise seats a player.
TEST(NetplayCommands, SlavesAreSeatedWhenAskedForOrRequired)
{
    settings_t *settings = config_get_ptr();
    const bool allow = settings->bools.netplay_allow_slaves,
               require = settings->bools.netplay_require_slaves;
    // Bit 31 of the request word asks for a slave seat. Asking where slaves are not allowed is no
    // error: the client is seated as a player. The requirement works by itself, with slaves not
    // allowed and the bit not set.
    struct
    {
        const char *what;
        bool allow, require;
        uint32_t request;
        bool slave;
    } cases[] = {
        {"asked for and allowed", true, false, 0x80000000u, true},
        {"asked for, not allowed", false, false, 0x80000000u, false},
        {"required", false, true, 0, true},
        {"not asked for", true, false, 0, false},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.what);
        settings->bools.netplay_allow_slaves = c.allow;
        settings->bools.netplay_require_slaves = c.require;
        raw_session s(true, NETPLAY_CONN_SPECTATOR);
        s.conn->may_play = true;
        s.np->device_types[0] = VEXA_DEVICE_JOYPAD;
        s.send_words({NETPLAY_CMD_PLAY, 4, c.request});
        EXPECT_TRUE(s.get_cmd());
        std::string got = s.received();
        ASSERT_EQ(got.size(), 8u + 60u);
        // The slave flag is added to the usual answer, so a slave reads 0xE0000001 and a player
        // 0xC0000001.
        EXPECT_EQ(word_at(got, 3), 0xC0000001u | (c.slave ? 0x20000000u : 0));
        EXPECT_EQ(s.conn->mode, c.slave ? NETPLAY_CONN_SLAVE : NETPLAY_CONN_PLAYER);
        EXPECT_EQ(s.np->slave_mask, c.slave ? 0x2u : 0u);
    }
    settings->bools.netplay_allow_slaves = allow;
    settings->bools.netplay_require_slaves = require;
}

// The server never waits for a slave: a frame without its input keeps the buttons of the frame
// before; input that does arrive, whatever frame it names, is taken for the frame at hand; either
// way the frame's input goes out to every peer, the slave included.
TEST(NetplayCommands, TheServerFillsInASlavesInputAndSendsItToEveryone)
{
    raw_session s(true, NETPLAY_CONN_SLAVE);
    netplay_t *np = s.np;
    int spectator = add_connection(s, NETPLAY_CONN_SPECTATOR);
    np->device_types[1] = VEXA_DEVICE_JOYPAD;
    np->client_devices[1] = 0x2;
    np->device_clients[1] = 0x2;
    // Clients 0 and 1 both play, and slave_mask singles out client 1 as the slave. Its cursor
    // equals the local frame 5, so that frame's input is still open.
    np->player_mask = 0x3;
    np->slave_mask = 0x2;
    np->local_frame = np->local_slot = 5;
    np->received_frame[1] = np->received_slot[1] = 5;
    netplay_frame *before = &np->ring[4];
    ASSERT_TRUE(netplay_frame_prepare(np, before, 4));
    // Gives frame 4 the buttons that frame 5 must repeat when the slave sends nothing.
    netplay_input_entry_take(&before->actual[1], 1, 1)->data[0] = 0x30;

    // Flushes the connections first, as filled-in input waits in their send buffers, then reads
    // one end. The sockets do not block, so an empty string means nothing was sent.
    auto input_sent = [&](int fd)
    {
        netplay_flush_all(np, nullptr);
        char buf[256];
        ssize_t n = read(fd, buf, sizeof(buf));
        return n > 0 ? std::string(buf, (size_t)n) : std::string();
    };
    // The payload is 12 bytes: frame 5, client 1 and the one joypad word held over from frame 4.
    const uint32_t held[] = {NETPLAY_CMD_INPUT, 12, 5, 1, 0x30};
    netplay_fill_slaves(np);
    for (int fd : {s.peer, spectator})
    {
        std::string got = input_sent(fd);
        ASSERT_EQ(got.size(), sizeof(held));
        for (size_t i = 0; i < 5; i++)
            EXPECT_EQ(word_at(got, i), held[i]) << "word " << i;
    }
    EXPECT_EQ(np->received_frame[1], 6u);
    netplay_fill_slaves(np); // the local frame has not moved on: nothing more goes out
    EXPECT_EQ(input_sent(spectator), "");

    // Frame 99 is far from the local frame, which would be refused from an ordinary player. From a
    // slave the buttons are kept and go out below under frame 6.
    s.send_words({NETPLAY_CMD_INPUT, 12, 99, 1, 0x0401});
    EXPECT_TRUE(s.get_cmd());
    EXPECT_EQ(np->received_frame[1], 6u) << "a slave's cursor moves only when the server fills in";
    np->local_frame = np->local_slot = 6;
    netplay_fill_slaves(np);
    std::string got = input_sent(spectator);
    ASSERT_EQ(got.size(), 20u);
    EXPECT_EQ(word_at(got, 2), 6u);
    EXPECT_EQ(word_at(got, 4), 0x0401u);
    close(spectator);
}
