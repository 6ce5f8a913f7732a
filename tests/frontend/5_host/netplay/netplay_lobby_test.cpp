// The lobby's announce form, the relay in its reply, and the room list.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include <log/log.h>
#include <string>

#include "5_host/netplay/netplay_lobby.h"

namespace
{

// One record is encoded twice, first as a plain game and then with a subsystem set, so the second
// form shows what the subsystem alone changes. The value-initialized record leaves the spectator
// password and forced relay flags false, which is why the expected text has 0 for both.
TEST(NetplayLobby, TheAnnounceFormEncodesEveryText)
{
    netplay_announce_info info = {};
    info.nick = "A & B";
    info.core_name = "testcore";
    info.core_version = "1.0 beta";
    info.game_name = "Game (U).z64";
    // The form writes this as eight upper-case hexadecimal digits, so the leading zeros must
    // survive: 0xABCD becomes 0000ABCD.
    info.content_crc = 0x0000ABCD;
    info.port = 55435;
    info.mitm_server = "nyc&x=1";
    info.has_password = true;
    info.version = "0.1.0+dev";
    info.frontend = "uwp x86_64";
    char form[NETPLAY_ANNOUNCE_FORM_MAX];
    ASSERT_TRUE(netplay_announce_form(form, sizeof(form), &info));
    EXPECT_STREQ(
        form, "username=A%20%26%20B&core_name=testcore&core_version=1.0%20beta"
              "&game_name=Game%20%28U%29.z64&game_crc=0000ABCD&port=55435&mitm_server=nyc%26x%3D1"
              "&has_password=1&has_spectate_password=0&force_mitm=0&quorvane_version=0.1.0%2Bdev"
              "&frontend=uwp%20x86_64&subsystem_name=N/A"); // "/" stays, as the encoder keeps it

    // A subsystem load names its files and subsystem, and sends no CRC.
    info.game_name = "a.sfc|b.sfc";
    info.subsystem = "sgb";
    // content_crc still holds 0xABCD here, so the zeros expected below come from the subsystem
    // being set and not from an empty field.
    ASSERT_TRUE(netplay_announce_form(form, sizeof(form), &info));
    std::string text = form;
    EXPECT_NE(text.find("&game_name=a.sfc%7Cb.sfc&game_crc=00000000&"), std::string::npos);
    EXPECT_NE(text.find("&subsystem_name=sgb"), std::string::npos);

    // 64 bytes cannot hold the form, and the call must report that by returning false rather than
    // pass off a cut form as complete.
    char small[64];
    EXPECT_FALSE(netplay_announce_form(small, sizeof(small), &info));
}

TEST(NetplayLobby, ARelayIsFollowedOnlyWhenAskedForAndWellFormed)
{
    // Each refused row breaks one condition. 70000 lies above the largest port, 65535, and would
    // turn into 4464 if it were merely narrowed to 16 bits; 40000x must fail as a whole instead of
    // being read up to the x.
    struct
    {
        const char *what;
        const char *reply;
        bool requested;
        bool follows;
    } cases[] = {
        {"both given, asked for", "status=ok\nmitm_ip=203.0.113.7\nmitm_port=40000\n", true, true},
        {"not asked for", "mitm_ip=203.0.113.7\nmitm_port=40000", false, false},
        {"no port", "mitm_ip=203.0.113.7\n", true, false},
        {"port out of range", "mitm_ip=203.0.113.7\nmitm_port=70000", true, false},
        {"port not a number", "mitm_ip=203.0.113.7\nmitm_port=40000x", true, false},
        {"address with a path", "mitm_ip=evil.example/../x\nmitm_port=40000", true, false},
        {"a line with two '='", "mitm_ip=a=b\nmitm_port=40000", true, false},
        {"empty", "", true, false},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.what);
        char address[256] = "";
        unsigned port = 0;
        EXPECT_EQ(netplay_announce_reply_relay(c.reply, std::strlen(c.reply), c.requested, address,
                                               sizeof(address), &port),
                  c.follows);
        // The outputs are compared only for a relay that is followed; what a refusal leaves in
        // them is not pinned down.
        if (c.follows)
        {
            EXPECT_STREQ(address, "203.0.113.7");
            EXPECT_EQ(port, 40000u);
        }
    }
}

TEST(NetplayLobby, RoomListsAreReadFieldByField)
{
    netplay_rooms_parse(R"([
      {"model": "rooms", "pk": 1, "fields": {"username": "Ann", "port": 55435, "game_crc": "0000abcd",
        "host_method": 3, "mitm_ip": "203.0.113.7", "mitm_port": 40000, "country": "NZL",
        "has_password": true, "fixed": false, "unknown": "kept out", "nested": {"username": "not me"},
        "core_name": 12, "quorvane_version": "0.1.0"}},
      {"pk": 2},
      {"fields": "not an object"},
      {"fields": {"username": "Bob", "game_crc": "12zz", "port": "55435"}}
    ])");
    // Of the four entries, the one without fields and the one whose fields is a string yield no
    // room, so Bob's entry comes second.
    ASSERT_EQ(netplay_rooms_count(), 2u);
    const netplay_room *a = &netplay_rooms()[0];
    // The username inside the nested object must not replace the outer one.
    EXPECT_EQ(a->nickname, "Ann");
    EXPECT_EQ(a->port, 55435);
    EXPECT_EQ(a->game_crc, 0xABCDu);
    EXPECT_EQ(a->host_method, 3);
    EXPECT_EQ(a->mitm_address, "203.0.113.7");
    EXPECT_EQ(a->mitm_port, 40000);
    // The three-letter NZL is cut to two characters.
    EXPECT_EQ(a->country, "NZ");
    EXPECT_TRUE(a->has_password);
    EXPECT_EQ(a->core_name, ""); // a number for a text key is ignored
    EXPECT_EQ(a->version, "0.1.0");
    const netplay_room *b = &netplay_rooms()[1];
    EXPECT_EQ(b->nickname, "Bob");
    EXPECT_EQ(b->game_crc, 0x12u); // read as far as it is hexadecimal
    EXPECT_EQ(b->port, 0);         // a string for a number key is ignored

    // Oversized strings are cut to their fields.
    std::string big(1000, 'n');
    netplay_rooms_parse(
        ("[{\"fields\": {\"username\": \"" + big + "\", \"game_name\": \"" + big + "\"}}]")
            .c_str());
    ASSERT_EQ(netplay_rooms_count(), 1u);
    EXPECT_EQ(netplay_rooms()[0].nickname.size(), 32u);
    EXPECT_EQ(netplay_rooms()[0].game_name.size(), 255u);

    // Each parse replaces the previous list: the one room from above is gone after an empty array.
    netplay_rooms_parse("[]");
    EXPECT_EQ(netplay_rooms_count(), 0u);
    netplay_rooms_parse("[{\"x\": 1}, {\"y\": {}}]");
    EXPECT_EQ(netplay_rooms_count(), 0u);

    // A syntax error keeps the rooms read before it.
    netplay_rooms_parse(R"([{"fields": {"username": "One"}}, {"fields": {"username": )");
    // At least one, because the text breaks off inside the second room and the test leaves open
    // whether that partial room counts.
    ASSERT_GE(netplay_rooms_count(), 1u);
    EXPECT_EQ(netplay_rooms()[0].nickname, "One");
    netplay_rooms_free();
    EXPECT_EQ(netplay_rooms_count(), 0u);
}

// A hostile lobby lists 200,000 empty rooms: the first NETPLAY_ROOMS_MAX are kept, the log says
// the rest were left out, and an empty room holds no text buffers of its own.
TEST(NetplayLobby, LongRoomListsAreCut)
{
    std::string text = "[";
    // Room i carries port i, apart from the empty room 0, so a kept room's port tells its place in
    // the list.
    for (int i = 0; i < 200000; i++)
        text += i ? ",{\"fields\":{\"port\":" + std::to_string(i) + "}}" : "{\"fields\":{}}";
    text += "]";
    // A lambda can convert to a plain function pointer only if it captures nothing, so the text it
    // appends to needs static storage. That storage outlives the test, hence the clear before use.
    static std::string logged;
    logged.clear();
    bool was_verbose = verbosity_is_enabled();
    verbosity_enable();
    log_set_debugger_output([](const char *line) { logged += line; });
    netplay_rooms_parse(text.c_str());
    // The sink is detached and the verbosity restored before the first assertion, since a failing
    // ASSERT returns from the test at once and would leave both changed for later tests.
    log_set_debugger_output(nullptr);
    if (!was_verbose)
        verbosity_disable();
    ASSERT_EQ(netplay_rooms_count(), (size_t)NETPLAY_ROOMS_MAX);
    // Reaching the limit is not a syntax error.
    EXPECT_FALSE(netplay_rooms_parse_failed());
    // With 1024 rooms kept, the last has index 1023 and so port 1023, which shows that the front
    // of the list was kept.
    EXPECT_EQ(netplay_rooms().back().port, NETPLAY_ROOMS_MAX - 1);
    EXPECT_NE(logged.find("The lobby listed 200000 rooms; only the first 1024 are shown."),
              std::string::npos)
        << logged;
    EXPECT_LE(sizeof(netplay_room), 400u);
    // A capacity equal to that of a default-constructed string means no buffer was reserved for
    // the unset name.
    EXPECT_EQ(netplay_rooms().back().game_name.capacity(), std::string().capacity());
    // Taking hands the rooms to the caller and leaves the shared list empty.
    std::vector<netplay_room> taken = netplay_rooms_take();
    EXPECT_EQ(taken.size(), (size_t)NETPLAY_ROOMS_MAX);
    EXPECT_EQ(netplay_rooms_count(), 0u);
}

} // namespace
