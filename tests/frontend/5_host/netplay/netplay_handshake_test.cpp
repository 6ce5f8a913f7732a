// The connection header and the handshake, from both sides against a raw peer, and a whole
// handshake between two instances over loopback.
#include <netinet/in.h>

#include <algorithm>
#include <string>
#include <vector>

#include "1_base/configuration/configuration.h"
#include "1_base/services/osd_msg.h"
#include "netplay_fixture.h"

#include <log/log.h>
#include <queues/message_queue.h>

#include <vantric.h>

namespace
{

// Plays a scripted peer against netplay's handshake code over a socket pair and checks the bytes
// sent back, the connection's mode and the messages shown. Helpers build messages as raw
// big-endian strings; server_to_nick and client_to_sync walk a connection to the stage a test
// starts from, and netplay_get_cmd, called through the session, takes one message per call. The
// variables here and below play the core: the fixture hooks their functions into the process-wide
// local info before a test and wipes that info after it. One later test connects two real
// instances over loopback, and the last runs the frame loop's entry point.
uint8_t core_sram[8];
size_t core_sram_size;
unsigned port_types[NETPLAY_MAX_DEVICES];

// Reports the size through the pointer and gives null when it is 0. A test that sets
// core_sram_size to 0 thus gets a SYNC that ends after its 184 fixed bytes.
void *test_save_ram(size_t *size)
{
    *size = core_sram_size;
    return core_sram_size ? core_sram : nullptr;
}

// Records what netplay asks of the core, so a test can see that a device type in SYNC reached the
// right port: sync_cmd gives device 1 an analog type, and port_types[1] must then hold it.
void test_set_port_device(unsigned port, unsigned type)
{
    port_types[port] = type;
}

const char *prompt_answer;
// Stands for the user at the password prompt. A null prompt_answer means nobody answers, and the
// false result makes the client's connection fail; otherwise the text goes on to be hashed with
// the host's salt and sent.
bool answer_prompt(netplay_t *np, netplay_connection *conn)
{
    return prompt_answer && netplay_handshake_password(np, conn, prompt_answer);
}

class NetplayHandshake : public ::testing::Test
{
protected:
    // The local info is one object shared by the whole process, so it is rebuilt from empty here.
    // Tests may then change the password or the save RAM size without putting them back.
    void SetUp() override
    {
        netplay_local_info *info = netplay_local_info_get();
        *info = netplay_local_info{};
        info->content_crc = 0x1234ABCD;
        std::snprintf(info->core_name, sizeof(info->core_name), "testcore");
        std::snprintf(info->core_version, sizeof(info->core_version), "1.0");
        info->save_ram = test_save_ram;
        info->set_port_device = test_set_port_device;
        info->ask_password = answer_prompt;
        prompt_answer = nullptr;
        // Eight letters fill the array with no room for a terminator, so the tests compare it
        // through a string of explicit length 8.
        std::memcpy(core_sram, "OWNSAVE!", 8);
        core_sram_size = 8;
        std::memset(port_types, 0, sizeof(port_types));
    }
    // Takes the hooks and any password out again, so that tests running later in this process do
    // not call into this fixture's functions.
    void TearDown() override
    {
        *netplay_local_info_get() = netplay_local_info{};
    }
};

// Builds the 24-byte connection header: magic, two fixed words, salt at word 3, protocol at word
// 4, implementation at word 5. A salt of 0 says that no password is wanted. A magic_word other
// than 0 replaces the text and is copied in the machine's own byte order, which is enough for a
// magic that must merely differ.
std::string header(uint32_t protocol, uint32_t impl, uint32_t salt = 0, uint32_t magic_word = 0)
{
    uint32_t w[6];
    std::memcpy(&w[0], magic_word ? (const char *)&magic_word : "QVNP", 4);
    w[1] = htonl(0x00040004);
    w[2] = htonl(1);
    w[3] = htonl(salt);
    w[4] = htonl(protocol);
    w[5] = htonl(impl);
    return std::string((const char *)w, sizeof(w));
}

// Makes a fixed-size text field as it travels: padded("Host", 32) is 4 letters and 28 zero bytes.
// Text as long as the field or longer fills it without a terminator.
std::string padded(const char *text, size_t size)
{
    std::string s(size, '\0');
    std::memcpy(s.data(), text, std::min(size, std::strlen(text)));
    return s;
}

// Puts words in network byte order. A command opens with two of them, its number and the size in
// bytes of what follows, so be({NETPLAY_CMD_NICK, 32}) is the 8 bytes in front of a 32-byte nick.
std::string be(std::initializer_list<uint32_t> words)
{
    std::string s;
    for (uint32_t w : words)
    {
        uint32_t b = htonl(w);
        s.append((const char *)&b, 4);
    }
    return s;
}

// The payload is 68 bytes: 4 for the content CRC and 32 each for core name and version, which
// makes 76 bytes with the command's own two words. The default CRC and the version "1.0" match
// what SetUp stores, so the same string serves as the matching peer's INFO and as the one expected
// from the instance.
std::string info_cmd(const char *core, uint32_t crc = 0x1234ABCD)
{
    return be({NETPLAY_CMD_INFO, 68, crc}) + padded(core, 32) + padded("1.0", 32);
}

TEST_F(NetplayHandshake, TheHeaderIsTwentyFourBytesOfProtocolFive)
{
    raw_session s(true, NETPLAY_CONN_AWAIT_HEADER);
    ASSERT_TRUE(netplay_send_header(s.np, s.conn));
    std::string got = s.received();
    ASSERT_EQ(got.size(), 24u);
    EXPECT_EQ(got.substr(0, 4), "QVNP");
    EXPECT_EQ(word_at(got, 1), 0x00040004u);
    EXPECT_EQ(word_at(got, 2), 1u);
    EXPECT_EQ(word_at(got, 3), 0u); // no password: no salt
    EXPECT_EQ(word_at(got, 4), 5u);
    EXPECT_EQ(word_at(got, 5), netplay_impl_magic());

    // With a password set, the next header must carry a salt other than 0, and the connection must
    // remember that same salt, since the peer's hash is later checked against it.
    netplay_local_info_get()->password = "secret";
    ASSERT_TRUE(netplay_send_header(s.np, s.conn));
    got = s.received();
    EXPECT_NE(word_at(got, 3), 0u);
    EXPECT_EQ(word_at(got, 3), s.conn->salt);
}

// Pins the hash to known values, as both ends must compute the same text. The result is 64 hex
// digits, hence the extra byte for the terminator. The second value appears again in
// ASaltedHostGetsTheEnteredPasswordsHash, so the two must change together.
TEST_F(NetplayHandshake, PasswordHashIsSha256OfTheHexSaltAndThePassword)
{
    char hash[NETPLAY_PASS_HASH_LEN + 1];
    netplay_password_hash(hash, 1, "secret");
    EXPECT_STREQ(hash, "ee87eb0f42709f1c10969e41174ca01e6d5c9e29ea76820d4ec8b16d8de3e45d");
    netplay_password_hash(hash, 0xDEADBEEF, "pass word");
    EXPECT_STREQ(hash, "cf32dee804e6582c52b58070a5ef931b37a7f6e134f7b2716919eab514500392");
}

// A false result from get_cmd means the connection is refused. For an accepted header the NICK
// command must be the first thing sent, and the mode must move on to waiting for the peer's nick.
// Flipping one bit of the implementation word guarantees a value that differs from our own on any
// build.
TEST_F(NetplayHandshake, PeerHeadersAreCheckedBeforeTheNickGoesOut)
{
    struct
    {
        const char *what;
        std::string bytes;
        bool accepted;
    } cases[] = {
        {"protocol 5", header(5, netplay_impl_magic()), true},
        {"protocol 6", header(6, netplay_impl_magic()), true},
        {"another implementation only warns", header(5, netplay_impl_magic() ^ 1), true},
        {"protocol 4", header(4, netplay_impl_magic()), false},
        {"another magic", header(5, netplay_impl_magic(), 0, 0x504E5858), false},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.what);
        raw_session s(true, NETPLAY_CONN_AWAIT_HEADER);
        s.send_bytes(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(s.get_cmd(), c.accepted);
        if (!c.accepted)
            continue;
        EXPECT_EQ(s.conn->mode, NETPLAY_CONN_AWAIT_NICK);
        EXPECT_EQ(s.received(), be({NETPLAY_CMD_NICK, 32}) + padded("Host", 32));
    }
}

TEST_F(NetplayHandshake, HalfAHeaderWaitsForTheRest)
{
    raw_session s(true, NETPLAY_CONN_AWAIT_HEADER);
    std::string h = header(5, netplay_impl_magic());
    // Ten of the 24 bytes arrive first. A partial message is no error: get_cmd returns true, the
    // mode stays, and the bytes must still be there when the other 14 come.
    s.send_bytes(h.data(), 10);
    EXPECT_TRUE(s.get_cmd());
    EXPECT_EQ(s.conn->mode, NETPLAY_CONN_AWAIT_HEADER);
    s.send_bytes(h.data() + 10, h.size() - 10);
    EXPECT_TRUE(s.get_cmd());
    EXPECT_EQ(s.conn->mode, NETPLAY_CONN_AWAIT_NICK);
}

// Drives a server connection through header and nick from a raw client.
void server_to_nick(raw_session &s, const char *nick)
{
    // A failed ASSERT in this helper leaves the helper alone, not the calling test, so callers
    // check the mode or the bytes they depend on themselves.
    std::string h = header(5, netplay_impl_magic());
    s.send_bytes(h.data(), h.size());
    ASSERT_TRUE(s.get_cmd());
    // Throws away the server's own NICK, so that the caller's next received() starts with the
    // answer to the client's nick.
    s.received();
    std::string n = be({NETPLAY_CMD_NICK, 32}) + padded(nick, 32);
    s.send_bytes(n.data(), n.size());
    ASSERT_TRUE(s.get_cmd());
}

// Follows one client from header to seat and checks SYNC field by field. The 184 fixed bytes are
// frame (4), client number (4), 16 device types (64), 16 share modes (16), 16 client masks (64)
// and nick (32); the save RAM follows.
TEST_F(NetplayHandshake, ServerSeatsAClientWithSyncAndItsSaveRam)
{
    raw_session s(true, NETPLAY_CONN_AWAIT_HEADER);
    s.np->local_frame = 300;
    s.np->device_types[0] = VEXA_DEVICE_JOYPAD;
    s.np->device_clients[0] = 0x1;
    s.np->device_share[0] = 2;
    server_to_nick(s, "Host"); // the server's own nick
    EXPECT_TRUE(s.conn->may_play);
    EXPECT_EQ(s.conn->mode, NETPLAY_CONN_AWAIT_INFO);
    EXPECT_EQ(s.received(), info_cmd("testcore"));

    std::string info = info_cmd("testcore", 0x99); // another CRC only warns
    s.send_bytes(info.data(), info.size());
    ASSERT_TRUE(s.get_cmd());
    EXPECT_EQ(s.conn->mode, NETPLAY_CONN_SPECTATOR);
    EXPECT_TRUE(s.np->state_send_pending);
    std::string got = s.received();
    // Guards the reads below: substr throws when its start lies past the end of the string, which
    // would hide what really went wrong.
    ASSERT_GE(got.size(), 8u + 184u + 8u);
    EXPECT_EQ(word_at(got, 0), (uint32_t)NETPLAY_CMD_SYNC);
    EXPECT_EQ(word_at(got, 1), 184u + 8u);
    EXPECT_EQ(word_at(got, 2), 300u);
    EXPECT_EQ(word_at(got, 3), 1u);
    EXPECT_EQ(word_at(got, 4), (uint32_t)VEXA_DEVICE_JOYPAD);
    EXPECT_EQ(got[8 + 72], 2);
    // The client masks start 88 bytes into the payload, after 4 + 4 + 64 + 16. That is 22 words,
    // and the 2 words of the command come before them.
    EXPECT_EQ(word_at(got, 2 + 22), 0x1u);
    EXPECT_EQ(got.substr(8 + 152, 32), padded("Host (2)", 32)); // made unique against the host
    EXPECT_EQ(got.substr(8 + 184, 8), "OWNSAVE!");
    // The new connection then gets the current frame: the server does not play.
    EXPECT_EQ(got.substr(8 + 192), be({NETPLAY_CMD_NOINPUT, 4, 300}));
}

// A taken nick gets " (2)" behind it, and the result must still fit 31 characters and a
// terminator. The 31 letters are therefore cut to 27, and 27 + 4 gives 31 again.
TEST_F(NetplayHandshake, ALongNickIsCutBeforeItsNumber)
{
    raw_session s(true, NETPLAY_CONN_AWAIT_HEADER);
    const char *long_nick = "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234"; // 31 characters
    std::snprintf(s.np->nick, sizeof(s.np->nick), "%s", long_nick);
    core_sram_size = 0;
    server_to_nick(s, long_nick);
    s.received();
    std::string info = info_cmd("testcore");
    s.send_bytes(info.data(), info.size());
    ASSERT_TRUE(s.get_cmd());
    std::string got = s.received();
    EXPECT_EQ(word_at(got, 1), 184u); // no save RAM
    EXPECT_EQ(got.substr(8 + 152, 32), padded("ABCDEFGHIJKLMNOPQRSTUVWXYZ0 (2)", 32));
}

// A peer's nick reaches messages and the log: control characters cannot start lines or
// terminal sequences there, and no cut leaves half a UTF-8 character.
TEST_F(NetplayHandshake, APeersNickIsMadeFitToShow)
{
    // With the two bytes added in the second case this makes 31, the longest nick that fits. Those
    // two are the start of a three-byte character, so both must go and 29 letters remain.
    const std::string a29(29, 'a');
    const struct
    {
        const char *what;
        std::string sent;
        std::string kept;
    } cases[] = {
        {"control characters", "\x1b[31mred\nline2\x07", "?[31mred?line2?"},
        {"a character cut at the end", a29 + "\xe5\x90", a29},
        {"whole UTF-8 characters", "\xc3\xbcn\xc3\xaf-\xe5\x90\x8d",
         "\xc3\xbcn\xc3\xaf-\xe5\x90\x8d"},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.what);
        raw_session s(true, NETPLAY_CONN_AWAIT_HEADER);
        server_to_nick(s, c.sent.c_str());
        EXPECT_EQ(std::string(s.conn->nick), c.kept);
    }

    SCOPED_TRACE("the number of a taken nick after a character that would be cut");
    raw_session s(true, NETPLAY_CONN_AWAIT_HEADER);
    // Room for " (2)" leaves 27 of 31 bytes, which would keep one byte of the three-byte
    // character. The whole character has to go, giving 26 letters and the number. The last "c" is
    // a string of its own because, written right after \x8d, it would be read as part of that
    // escape.
    const std::string nick =
        std::string(26, 'b') + "\xe5\x90\x8d" + "c"; // the character spans bytes 26-28
    std::snprintf(s.np->nick, sizeof(s.np->nick), "%s", nick.c_str());
    core_sram_size = 0;
    server_to_nick(s, nick.c_str());
    s.received();
    std::string info = info_cmd("testcore");
    s.send_bytes(info.data(), info.size());
    ASSERT_TRUE(s.get_cmd());
    std::string got = s.received();
    ASSERT_GE(got.size(), 8u + 184u);
    EXPECT_EQ(got.substr(8 + 152, 32), padded((std::string(26, 'b') + " (2)").c_str(), 32));
}

TEST_F(NetplayHandshake, InfoRulesOnTheServer)
{
    {
        SCOPED_TRACE("another core is refused");
        raw_session s(true, NETPLAY_CONN_AWAIT_HEADER);
        server_to_nick(s, "Guest");
        std::string info = info_cmd("othercore");
        s.send_bytes(info.data(), info.size());
        EXPECT_FALSE(s.get_cmd());
    }
    {
        SCOPED_TRACE("an empty info is answered and the server keeps waiting");
        raw_session s(true, NETPLAY_CONN_AWAIT_HEADER);
        server_to_nick(s, "Guest");
        // Drops the INFO the server sent after the nick, so that the one compared below can only
        // be the answer to the empty command.
        s.received();
        std::string empty = be({NETPLAY_CMD_INFO, 0});
        s.send_bytes(empty.data(), empty.size());
        ASSERT_TRUE(s.get_cmd());
        EXPECT_EQ(s.conn->mode, NETPLAY_CONN_AWAIT_INFO);
        EXPECT_EQ(s.received(), info_cmd("testcore"));
    }
    {
        SCOPED_TRACE("an info of another size is refused");
        raw_session s(true, NETPLAY_CONN_AWAIT_HEADER);
        server_to_nick(s, "Guest");
        // Here 12 bytes are announced and delivered, so the refusal is about the size not being 68
        // and not about missing data.
        std::string odd = be({NETPLAY_CMD_INFO, 12, 0, 0, 0});
        s.send_bytes(odd.data(), odd.size());
        EXPECT_FALSE(s.get_cmd());
    }
    {
        SCOPED_TRACE("a nick of another size is refused");
        raw_session s(true, NETPLAY_CONN_AWAIT_HEADER);
        // Header and command go out in one write. The first get_cmd takes the header alone and
        // succeeds; the second meets the size 16 where 32 is required and fails.
        std::string h = header(5, netplay_impl_magic()) + be({NETPLAY_CMD_NICK, 16});
        s.send_bytes(h.data(), h.size());
        ASSERT_TRUE(s.get_cmd());
        EXPECT_FALSE(s.get_cmd());
    }
}

// The server tries the received hash against both passwords: a match with the play password gives
// the right to play, while one with the spectate password lets the client in without it.
TEST_F(NetplayHandshake, PasswordsDecideWhoMayPlay)
{
    struct
    {
        const char *what;
        const char *play;
        const char *spectate;
        const char *entered;
        bool accepted;
        bool may_play;
    } cases[] = {
        {"play password", "secret", nullptr, "secret", true, true},
        {"wrong password", "secret", nullptr, "guess", false, false},
        {"spectate password only", "secret", "watch", "watch", true, false},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.what);
        netplay_local_info_get()->password = c.play;
        netplay_local_info_get()->spectate_password = c.spectate;
        raw_session s(true, NETPLAY_CONN_AWAIT_HEADER);
        // The salt is made when the header is sent, so this has to come before the peer hashes
        // anything. A hash made with another salt would not match even for the right password.
        ASSERT_TRUE(netplay_send_header(s.np, s.conn));
        std::string h = s.received();
        uint32_t salt = word_at(h, 3);
        ASSERT_NE(salt, 0u);
        server_to_nick(s, "Guest");
        EXPECT_EQ(s.conn->mode, NETPLAY_CONN_AWAIT_PASSWORD);
        char hash[NETPLAY_PASS_HASH_LEN + 1];
        netplay_password_hash(hash, salt, c.entered);
        // Sends the 64 digits without the terminator, as the command's size states.
        std::string cmd = be({NETPLAY_CMD_PASSWORD, 64}) + std::string(hash, 64);
        s.send_bytes(cmd.data(), cmd.size());
        EXPECT_EQ(s.get_cmd(), c.accepted);
        EXPECT_EQ(s.conn->may_play, c.may_play);
        if (c.accepted)
        {
            EXPECT_EQ(s.conn->mode, NETPLAY_CONN_AWAIT_INFO);
        }
    }
}

// Global because the log takes a plain function pointer, which cannot carry a string of its own.
// The test clears it before use.
std::string handshake_log;
void capture_log(const char *text)
{
    handshake_log += text;
}

// The session's connection as a new one from the same peer address, back before its header.
void reconnect(raw_session &s)
{
    // The old sockets and buffers are released before their fields are overwritten, as the
    // session's destructor will release just the last set. The netplay instance itself stays, with
    // what it remembers of earlier attempts.
    close(s.conn->fd);
    close(s.peer);
    netplay_buffer_free(&s.conn->send_buf);
    netplay_buffer_free(&s.conn->recv_buf);
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    set_nonblock(sv[0]);
    set_nonblock(sv[1]);
    s.conn->fd = sv[0];
    s.peer = sv[1];
    s.conn->active = true;
    s.conn->mode = NETPLAY_CONN_AWAIT_HEADER;
    // The right to play and the nick belong to the old attempt; cleared, they cannot make the next
    // one look further along than it is.
    s.conn->may_play = false;
    std::memset(s.conn->nick, 0, sizeof(s.conn->nick));
    netplay_buffer_init(&s.conn->send_buf, 4096);
    netplay_buffer_init(&s.conn->recv_buf, 4096);
}

// Guessing the password: after a wrong one the next password of that address is checked only when
// a delay has passed, which each further wrong one doubles; the right one starts the address
// over. Every wrong one is logged, the guesses never.
TEST_F(NetplayHandshake, WrongPasswordsSlowTheirAddressDown)
{
    // Time moves solely through advance(), so the waits are exact. From 3 s the attempts are
    // checked at 3, 4, 6, 10 and 18 s; the right password at 18 s clears the delay, so guess-five
    // is checked at 18 s too and guess-six at 19 s.
    test_clock clock;
    handshake_log.clear();
    verbosity_enable();
    log_set_debugger_output(capture_log);
    netplay_local_info_get()->password = "secret";
    const struct
    {
        const char *entered;
        uint64_t held_us; // how long the attempt waits before it is checked
        bool accepted;
    } attempts[] = {
        {"guess-one", 0, false},         {"guess-two", 1000000, false},
        {"guess-three", 2000000, false}, {"guess-four", 4000000, false},
        {"secret", 8000000, true},       {"guess-five", 0, false},
        {"guess-six", 1000000, false},
    };
    // One session serves all attempts and reconnect() swaps just its connection. A new session per
    // attempt would bring a new netplay instance with it.
    raw_session s(true, NETPLAY_CONN_AWAIT_HEADER);
    std::vector<std::string> hashes;
    for (size_t i = 0; i < sizeof(attempts) / sizeof(attempts[0]); i++)
    {
        const auto &a = attempts[i];
        SCOPED_TRACE(a.entered);
        if (i > 0)
        {
            // Carries a failure inside reconnect() over to this test, which would otherwise go on
            // with a half-built connection.
            ASSERT_NO_FATAL_FAILURE(reconnect(s));
        }
        ASSERT_TRUE(netplay_send_header(s.np, s.conn));
        uint32_t salt = word_at(s.received(), 3);
        server_to_nick(s, "Guest");
        ASSERT_EQ(s.conn->mode, NETPLAY_CONN_AWAIT_PASSWORD);
        char hash[NETPLAY_PASS_HASH_LEN + 1];
        netplay_password_hash(hash, salt, a.entered);
        // Kept for the end of the test: the hash of a guess must not reach the log any more than
        // its text.
        hashes.push_back(hash);
        std::string cmd = be({NETPLAY_CMD_PASSWORD, 64}) + std::string(hash, 64);
        s.send_bytes(cmd.data(), cmd.size());
        if (a.held_us)
        {
            // Up to the last microsecond of the delay the attempt waits, unanswered.
            clock.advance(a.held_us - 1);
            // Asking repeatedly shows that an early look neither fails the connection nor uses up
            // the waiting password, which is still there to be checked one microsecond later.
            for (int poll = 0; poll < 3; poll++)
                ASSERT_TRUE(s.get_cmd());
            EXPECT_EQ(s.conn->mode, NETPLAY_CONN_AWAIT_PASSWORD);
            EXPECT_EQ(s.received(), "");
            clock.advance(1);
        }
        EXPECT_EQ(s.get_cmd(), a.accepted);
        if (a.accepted)
        {
            EXPECT_EQ(s.conn->mode, NETPLAY_CONN_AWAIT_INFO);
        }
    }
    log_set_debugger_output(nullptr);
    size_t logged = 0;
    for (size_t at = handshake_log.find("Wrong password from"); at != std::string::npos;
         at = handshake_log.find("Wrong password from", at + 1))
        logged++;
    // Six of the seven attempts are wrong. The 8000 ms looked for next is the delay after the
    // fourth in a row: 1, 2, 4, then 8 seconds.
    EXPECT_EQ(logged, 6u) << handshake_log;
    EXPECT_NE(handshake_log.find("its next password is checked in 8000 ms"), std::string::npos)
        << handshake_log;
    // The wrong passwords all begin with this word, so one search covers them.
    EXPECT_EQ(handshake_log.find("guess"), std::string::npos);
    EXPECT_EQ(handshake_log.find("secret"), std::string::npos);
    for (const std::string &h : hashes)
        EXPECT_EQ(handshake_log.find(h), std::string::npos);
}

// Drives a client connection to the point where it awaits SYNC.
void client_to_sync(raw_session &s, uint32_t salt = 0)
{
    // The host's header and nick arrive together, and each get_cmd below takes one of them. The
    // client answers with its own NICK and then its INFO, which stay queued for the caller to read
    // or drop. With a salt other than 0, prompt_answer must be set first.
    std::string h =
        header(5, netplay_impl_magic(), salt) + be({NETPLAY_CMD_NICK, 32}) + padded("Host", 32);
    s.send_bytes(h.data(), h.size());
    ASSERT_TRUE(s.get_cmd());
    ASSERT_TRUE(s.get_cmd());
    ASSERT_EQ(s.conn->mode, NETPLAY_CONN_AWAIT_INFO);
    std::string info = info_cmd("testcore");
    s.send_bytes(info.data(), info.size());
    ASSERT_TRUE(s.get_cmd());
    ASSERT_EQ(s.conn->mode, NETPLAY_CONN_AWAIT_SYNC);
}

// Builds the host's SYNC for frame 1000. Client 0 holds device 0 (mask 0x1, joypad) and client 2
// holds device 1 (mask 0x4, analog); the other devices are empty and the share modes are 0. The
// top bit of `client` says that the host is paused, the rest is the number given to the joining
// side.
std::string sync_cmd(uint32_t client, const std::string &sram, const char *nick = "Guest")
{
    std::string s = be({NETPLAY_CMD_SYNC, 184 + (uint32_t)sram.size(), 1000, client});
    for (uint32_t d = 0; d < 16; d++)
        s += be({d == 0   ? (uint32_t)VEXA_DEVICE_JOYPAD
                 : d == 1 ? (uint32_t)VEXA_DEVICE_ANALOG
                          : 0u});
    s += std::string(16, '\0');
    for (uint32_t d = 0; d < 16; d++)
        s += be({d == 0 ? 0x1u : d == 1 ? 0x4u : 0u});
    return s + padded(nick, 32) + sram;
}

TEST_F(NetplayHandshake, ClientTakesTheHostsSaveRamForTheSessionOnly)
{
    // Lives on the heap so that the test can end the session before its last check, which is that
    // the core's own save RAM comes back.
    raw_session *s = new raw_session(false, NETPLAY_CONN_AWAIT_HEADER);
    client_to_sync(*s);
    std::string got = s->received();
    EXPECT_EQ(got.substr(0, 40), be({NETPLAY_CMD_NICK, 32}) + padded("Guest", 32));
    EXPECT_EQ(got.substr(40), info_cmd("testcore"));

    std::string sync = sync_cmd(2 | 0x80000000u, "HOSTSAVE", "Guest (2)");
    s->send_bytes(sync.data(), sync.size());
    ASSERT_TRUE(s->get_cmd());
    netplay_t *np = s->np;
    // The two modes describe different sides: the connection's is the host seen from here, while
    // local_mode is this client, which starts out watching.
    EXPECT_EQ(s->conn->mode, NETPLAY_CONN_PLAYER);
    EXPECT_EQ(np->local_mode, NETPLAY_CONN_SPECTATOR);
    EXPECT_TRUE(np->connected);
    EXPECT_TRUE(np->paused_remote);
    EXPECT_EQ(np->self_client, 2u);
    EXPECT_EQ(np->run_frame, 1000u);
    // Client numbers run from 0 to 31, so this is the last entry: the host's frame is taken over
    // even for a number nobody holds.
    EXPECT_EQ(np->received_frame[31], 1000u);
    EXPECT_TRUE(np->ring[np->local_slot].local_done);
    EXPECT_STREQ(np->nick, "Guest (2)");
    EXPECT_EQ(port_types[1], (unsigned)VEXA_DEVICE_ANALOG);
    // Both tables follow from the masks in SYNC. Clients 0 and 2 hold something, so the players
    // are 0x1 | 0x4 = 0x5; turned round, client 0 has device 0 (0x1) and client 2 has device 1
    // (0x2).
    EXPECT_EQ(np->player_mask, 0x5u);
    EXPECT_EQ(np->client_devices[0], 0x1u);
    EXPECT_EQ(np->client_devices[2], 0x2u);
    EXPECT_EQ(std::string((const char *)core_sram, 8), "HOSTSAVE");
    delete s; // the session ends
    EXPECT_EQ(std::string((const char *)core_sram, 8), "OWNSAVE!");
}

// Empties the on-screen queue and sorts what it held, so the comparison does not hang on the order
// of messages. Expected lists must therefore be written in sorted order, and the queue must have
// been set up before.
std::vector<std::string> shown_messages()
{
    std::vector<std::string> out;
    message_queue_entry entry;
    while (message_queue_extract(osd_msg_queue_get(), &entry))
        out.push_back(entry.msg);
    std::sort(out.begin(), out.end());
    return out;
}

TEST_F(NetplayHandshake, JoiningAPausedHostSaysTheGameIsHeld)
{
    for (bool paused : {true, false})
    {
        SCOPED_TRACE(paused ? "host paused" : "host running");
        osd_msg_queue_init();
        raw_session s(false, NETPLAY_CONN_AWAIT_HEADER);
        client_to_sync(s);
        // The save RAM is left out, so the top bit of the client number is all that differs
        // between the two cases.
        std::string sync = sync_cmd(2 | (paused ? 0x80000000u : 0), "");
        s.send_bytes(sync.data(), sync.size());
        ASSERT_TRUE(s.get_cmd());
        EXPECT_EQ(s.np->paused_remote, paused);
        std::vector<std::string> expected = {"Connected to: \"Host\""};
        if (paused)
            expected.push_back("Netplay peer \"Host\" paused");
        EXPECT_EQ(shown_messages(), expected);
        osd_msg_queue_deinit();
    }
}

// A client whose frontend is paused while it joins (its menu open, its window in the background)
// carries its handshake on: it gives up on a host that stays silent, follows one that answers,
// and tells a host that seats it meanwhile that this side holds the game.
TEST_F(NetplayHandshake, APausedClientCarriesItsHandshakeOn)
{
    // Netplay's clock, far enough on for the times below.
    test_clock clock(60000000);
    const uint64_t now = clock.now();
    {
        SCOPED_TRACE("a silent host");
        osd_msg_queue_init();
        raw_session s(false, NETPLAY_CONN_AWAIT_HEADER);
        s.np->local_mode = NETPLAY_CONN_AWAIT_HEADER;
        s.np->paused_here = true;
        // Eleven seconds of silence, enough for the client to give up. The time is unsigned, so
        // the clock has to start beyond 11 s; from its usual 3 s this would wrap round to a huge
        // value.
        s.np->handshake_since = now - 11000000;
        netplay_serve_joining(s.np);
        EXPECT_FALSE(s.conn->active);
        EXPECT_EQ(s.np->local_mode, NETPLAY_CONN_NONE);
        std::vector<std::string> expected = {"Netplay disconnected",
                                             "The netplay host did not answer in time."};
        EXPECT_EQ(shown_messages(), expected);
        osd_msg_queue_deinit();
    }
    {
        SCOPED_TRACE("a host that answers");
        raw_session s(false, NETPLAY_CONN_AWAIT_HEADER);
        s.np->paused_here = true;
        // The wait is as long as in the silent case, but a header is ready to be read. It must be
        // taken instead of giving up, and the waiting time then starts again, which the last check
        // of this block shows.
        s.np->handshake_since = now - 11000000;
        std::string h = header(5, netplay_impl_magic());
        s.send_bytes(h.data(), h.size());
        netplay_serve_joining(s.np);
        EXPECT_TRUE(s.conn->active);
        EXPECT_EQ(s.conn->mode, NETPLAY_CONN_AWAIT_NICK);
        EXPECT_EQ(s.received(), be({NETPLAY_CMD_NICK, 32}) + padded("Guest", 32));
        EXPECT_GE(s.np->handshake_since, now);
    }
    {
        SCOPED_TRACE("a host that seats it");
        netplay_local_info_get()->start_as_spectator = true;
        raw_session s(false, NETPLAY_CONN_AWAIT_HEADER);
        client_to_sync(s);
        // Drops the client's NICK and INFO, so that the PAUSE command is expected alone at the
        // end.
        s.received();
        s.np->paused_here = true;
        std::string sync = sync_cmd(2, "");
        s.send_bytes(sync.data(), sync.size());
        netplay_serve_joining(s.np);
        EXPECT_EQ(s.conn->mode, NETPLAY_CONN_PLAYER);
        EXPECT_TRUE(s.np->connected);
        EXPECT_EQ(s.received(), be({NETPLAY_CMD_PAUSE, 32}) + padded("Guest", 32));
    }
}

TEST_F(NetplayHandshake, ASaveRamOfAnotherSizeIsSkippedExactly)
{
    raw_session s(false, NETPLAY_CONN_AWAIT_HEADER);
    client_to_sync(s);
    // Five bytes (not a multiple of 4), then the next command.
    std::string bytes = sync_cmd(1, "12345") + be({NETPLAY_CMD_NOINPUT, 4, 1000});
    s.send_bytes(bytes.data(), bytes.size());
    ASSERT_TRUE(s.get_cmd());
    EXPECT_EQ(std::string((const char *)core_sram, 8), "OWNSAVE!");
    ASSERT_TRUE(s.get_cmd());
    EXPECT_EQ(s.np->host_frame, 1001u);
}

TEST_F(NetplayHandshake, SyncRefusals)
{
    {
        SCOPED_TRACE("client number 32");
        raw_session s(false, NETPLAY_CONN_AWAIT_HEADER);
        client_to_sync(s);
        s.received();
        // 32 is the first number past the range of 0 to 31, the bits of a 32-bit client mask. The
        // client answers NAK and keeps its own number untouched.
        std::string sync = sync_cmd(32, "");
        s.send_bytes(sync.data(), sync.size());
        EXPECT_FALSE(s.get_cmd());
        EXPECT_EQ(s.received(), be({NETPLAY_CMD_NAK, 0}));
        EXPECT_EQ(s.np->self_client, 0u);
    }
    {
        SCOPED_TRACE("shorter than its fixed part");
        raw_session s(false, NETPLAY_CONN_AWAIT_HEADER);
        client_to_sync(s);
        // Just the two command words are sent, so the refusal has to come from the announced size,
        // 100 against the fixed 184, without waiting for a payload. The two cases below work the
        // same way.
        std::string sync = be({NETPLAY_CMD_SYNC, 100});
        s.send_bytes(sync.data(), sync.size());
        EXPECT_FALSE(s.get_cmd());
    }
    {
        SCOPED_TRACE("save RAM larger than the receive buffer could ever hold");
        raw_session s(false, NETPLAY_CONN_AWAIT_HEADER);
        client_to_sync(s);
        std::string sync = be({NETPLAY_CMD_SYNC, 0xFFFFFFF0u});
        s.send_bytes(sync.data(), sync.size());
        EXPECT_FALSE(s.get_cmd());
    }
    {
        SCOPED_TRACE("a command one byte too large for the 4096-byte receive ring");
        raw_session s(false, NETPLAY_CONN_AWAIT_HEADER);
        client_to_sync(s);
        // With its 8 leading bytes this command takes exactly 4096, one more than the ring can
        // hold at once. Waiting for it to be complete would never end, so it is refused up front.
        std::string sync = be({NETPLAY_CMD_SYNC, 4096 - 8});
        s.send_bytes(sync.data(), sync.size());
        EXPECT_FALSE(s.get_cmd());
    }
}

TEST_F(NetplayHandshake, ASaltedHostGetsTheEnteredPasswordsHash)
{
    {
        SCOPED_TRACE("no prompt: the connection fails");
        raw_session s(false, NETPLAY_CONN_AWAIT_HEADER);
        std::string h = header(5, netplay_impl_magic(), 0xDEADBEEF);
        s.send_bytes(h.data(), h.size());
        EXPECT_FALSE(s.get_cmd());
    }
    // Set after the first block, which needs the prompt to go unanswered.
    prompt_answer = "pass word";
    raw_session s(false, NETPLAY_CONN_AWAIT_HEADER);
    std::string h = header(5, netplay_impl_magic(), 0xDEADBEEF);
    s.send_bytes(h.data(), h.size());
    ASSERT_TRUE(s.get_cmd());
    std::string got = s.received();
    EXPECT_EQ(got.substr(0, 8), be({NETPLAY_CMD_NICK, 32}));
    // The NICK command takes the first 40 bytes (8 + 32). The PASSWORD command follows at once,
    // before the host has sent its nick.
    EXPECT_EQ(got.substr(40),
              be({NETPLAY_CMD_PASSWORD, 64}) +
                  "cf32dee804e6582c52b58070a5ef931b37a7f6e134f7b2716919eab514500392");
}

// A host refuses a wrong password by hanging up where its INFO would come; the client says why.
TEST_F(NetplayHandshake, AHostHangingUpAfterThePasswordMeansItWasWrong)
{
    struct Case
    {
        const char *name;
        uint32_t salt;
        const char *shown;
    };
    const Case cases[] = {
        {"salted header, password sent", 0xDEADBEEF, "Incorrect password"},
        {"no password asked", 0, ""},
    };
    // Set for both cases, but the one with salt 0 never asks for it. That is why the same hang-up
    // shows no message there.
    prompt_answer = "guess";
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        osd_msg_queue_init();
        raw_session s(false, NETPLAY_CONN_AWAIT_HEADER);
        std::string h = header(5, netplay_impl_magic(), c.salt) + be({NETPLAY_CMD_NICK, 32}) +
                        padded("Host", 32);
        s.send_bytes(h.data(), h.size());
        ASSERT_TRUE(s.get_cmd());
        ASSERT_TRUE(s.get_cmd());
        ASSERT_EQ(s.conn->mode, NETPLAY_CONN_AWAIT_INFO);
        s.received();
        // Closes just the sending direction, so the client reads an end of stream while the test's
        // descriptor stays open for the session's destructor to close.
        shutdown(s.peer, SHUT_WR);
        EXPECT_FALSE(s.get_cmd());
        std::vector<std::string> expected;
        if (*c.shown)
            expected.push_back(c.shown);
        EXPECT_EQ(shown_messages(), expected);
        osd_msg_queue_deinit();
    }
}

// Without a prompt the client's settings answer a salted host: the play password, or the spectate
// password when only that one is set.
TEST_F(NetplayHandshake, TheConfiguredPasswordAnswersASaltedHost)
{
    struct Case
    {
        const char *name;
        const char *play;
        const char *spectate;
        const char *sent;
    };
    const Case cases[] = {
        {"play password", "pass word", "watch", "pass word"},
        {"spectate password only", "", "watch", "watch"},
        {"none", "", "", ""},
    };
    settings_t *settings = (settings_t *)std::calloc(1, sizeof(settings_t));
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        std::snprintf(settings->paths.netplay_password, sizeof(settings->paths.netplay_password),
                      "%s", c.play);
        std::snprintf(settings->paths.netplay_spectate_password,
                      sizeof(settings->paths.netplay_spectate_password), "%s", c.spectate);
        // Has to run before the header arrives, as this is what hands the configured passwords to
        // the handshake. prompt_answer is null here, and answer_prompt would fail the connection,
        // so the PASSWORD command seen below can only come from the settings.
        netplay_session_prepare(settings);
        raw_session s(false, NETPLAY_CONN_AWAIT_HEADER);
        std::string h = header(5, netplay_impl_magic(), 0xDEADBEEF);
        s.send_bytes(h.data(), h.size());
        ASSERT_TRUE(s.get_cmd());
        char hash[NETPLAY_PASS_HASH_LEN + 1];
        netplay_password_hash(hash, 0xDEADBEEF, c.sent);
        EXPECT_EQ(s.received().substr(40), be({NETPLAY_CMD_PASSWORD, 64}) + hash);
    }
    std::free(settings);
}

// Asks the system which port the socket was given, needed because the server is opened on port 0.
// The listener may be IPv4 or IPv6, so the address goes into a storage type large enough for both
// and is read by its family.
uint16_t listening_port(int fd)
{
    struct sockaddr_storage addr;
    socklen_t len = sizeof(addr);
    getsockname(fd, (struct sockaddr *)&addr, &len);
    return addr.ss_family == AF_INET6 ? ntohs(((struct sockaddr_in6 *)&addr)->sin6_port)
                                      : ntohs(((struct sockaddr_in *)&addr)->sin_port);
}

TEST_F(NetplayHandshake, TwoInstancesCompleteTheHandshakeOverLoopback)
{
    core_sram_size = 0;
    // The cast gives both list elements the same type; a bare nullptr beside a string would not
    // compile here.
    for (const char *password : {(const char *)nullptr, "pw"})
    {
        SCOPED_TRACE(password ? "with a password" : "without a password");
        // Both instances live in this process and share one local info. The server's password is
        // set there, and the client's answer goes through prompt_answer.
        netplay_local_info_get()->password = password;
        prompt_answer = password;
        netplay_t *server = netplay_instance_new(nullptr, 0, "Same", 0);
        ASSERT_NE(server, nullptr);
        server->local_frame = 50;
        netplay_t *client =
            netplay_instance_new("127.0.0.1", listening_port(server->listen_fd), "Same", 0);
        ASSERT_NE(client, nullptr);
        bool done = false;
        // Neither side has a thread, so each round gives both a turn: the server accepts and
        // reads, then the client reads. Sleeping at most 5 ms a round, the loop gives up after
        // about five seconds instead of hanging.
        for (int i = 0; i < 1000 && !done; i++)
        {
            netplay_accept_client(server);
            for (size_t c = 0; c < server->connection_count; c++)
            {
                if (server->connections[c].active)
                {
                    ASSERT_TRUE(netplay_get_cmd(server, &server->connections[c], nullptr));
                }
            }
            ASSERT_TRUE(netplay_get_cmd(client, &client->own_connection, nullptr));
            // Both ends are checked because they finish at different times: the server seats the
            // client when it sends SYNC, the client is connected once it has read it.
            done = client->connected && server->connection_count == 1 &&
                   server->connections[0].mode == NETPLAY_CONN_SPECTATOR;
            struct pollfd pfd = {client->own_connection.fd, POLLIN, 0};
            poll(&pfd, 1, 5);
        }
        ASSERT_TRUE(done);
        EXPECT_TRUE(server->connections[0].may_play);
        // The server is client 0, so the first to join is 1. Frame 50 is the one the server was
        // set to, and both ends must agree on the nick made unique, while the client knows the
        // host by its plain name.
        EXPECT_EQ(client->self_client, 1u);
        EXPECT_EQ(client->run_frame, 50u);
        EXPECT_STREQ(client->nick, "Same (2)");
        EXPECT_STREQ(server->connections[0].nick, "Same (2)");
        EXPECT_STREQ(client->own_connection.nick, "Same");
        netplay_instance_free(client);
        netplay_instance_free(server);
    }
}

// What a joining player sees of a host of another version, through the frame loop as the
// frontend runs it: a host of an old protocol is refused on screen and the session ends at once,
// with nothing sent to it; a host of another build of this protocol only warns, and the handshake
// goes on with the nick.
TEST_F(NetplayHandshake, AClientTellsWhyAHostOfAnotherVersionIsRefusedOrOnlyWarnedOf)
{
    struct Case
    {
        const char *what;
        std::string header;
        bool lost;
        std::vector<std::string> shown;
        std::string sent;
    };
    const Case cases[] = {
        {"protocol 4",
         header(4, netplay_impl_magic()),
         true,
         {"Netplay disconnected",
          "The netplay peer is running an old version of Quorvane. Cannot connect."},
         ""},
        {"another build of protocol 5",
         header(5, netplay_impl_magic() ^ 1),
         false,
         {"WARNING: A netplay peer is running a different version of Quorvane. If problems "
          "occur, use the same version."},
         be({NETPLAY_CMD_NICK, 32}) + padded("Guest", 32)},
    };
    netplay_poll_settings settings = {};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        osd_msg_queue_init();
        {
            // The inner block ends the session while the message queue still exists; the queue is
            // taken down after it.
            raw_session s(false, NETPLAY_CONN_AWAIT_HEADER);
            s.np->local_mode = NETPLAY_CONN_AWAIT_HEADER;
            s.send_bytes(c.header.data(), c.header.size());
            bool lost = false;
            // Goes through the frame loop instead of get_cmd, because that is where a refused
            // header turns into a lost session: `lost` is reported and the connection goes
            // inactive within this one call.
            netplay_pre_frame(s.np, false, &settings, &lost);
            EXPECT_EQ(lost, c.lost);
            EXPECT_EQ(s.conn->active, !c.lost);
            EXPECT_EQ(shown_messages(), c.shown);
            EXPECT_EQ(s.received(), c.sent);
        }
        osd_msg_queue_deinit();
    }
}

} // namespace
