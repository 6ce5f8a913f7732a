// The lobby's room list served by a plain HTTP server on 127.0.0.1: rooms with their flags,
// joining a relayed room through the relay, a broken reply, and a reply that comes too late.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "frontend/tasks/loopback_http.h"
#include "menu/lists/menu_list_builder.h"
#include "netplay/netplay_lobby.h"
#include "ok_fixture.h"
#include "support/app_process.h"

namespace fs = std::filesystem;
using app_process::write_file;

namespace
{
// Both rooms carry a relay address, but only the first has host_method 3, so the joins below show
// that the method decides and not the mere presence of mitm_ip. The second room also leaves out
// fields such as country, which must not stop it from being listed.
const char k_rooms[] = R"([
 {"fields": {"username": "relayed", "game_name": "Game A", "core_name": "Test Core", "ip": "10.1.2.3",
  "port": 55435, "game_crc": "DEADBEEF", "core_version": "1.0", "has_password": true,
  "has_spectate_password": false, "fixed": false, "mitm_ip": "127.0.0.9", "mitm_port": 1234,
  "host_method": 3, "quorvane_version": "1.2", "country": "fi", "frontend": "linux", "subsystem_name": "N/A"}},
 {"fields": {"username": "direct", "game_name": "Game B", "core_name": "Test Core", "ip": "127.0.0.2",
  "port": 5000, "game_crc": "00000001", "has_password": false, "has_spectate_password": true,
  "mitm_ip": "127.0.0.8", "mitm_port": 9, "host_method": 1}}
])";

class Lobby : public ok_test::OkTest
{
protected:
    void SetUp() override
    {
        // The base set-up comes first because the folder below is made inside dir_.
        OkTest::SetUp();
        fs::create_directories(dir_ / "www/list");
    }
    void TearDown() override
    {
        // The lobby address is kept outside the fixture, so it is reset here rather than left
        // naming a server that goes away with this object.
        menu_netplay_set_lobby_url(nullptr);
        OkTest::TearDown();
    }
    // May be called repeatedly: each call replaces the file, while the server is started and its
    // address set only on the first. The address /list/ is answered from www/list/index.html.
    void serve(const std::string &reply)
    {
        write_file((dir_ / "www/list/index.html").string(), reply);
        if (!server)
        {
            server = std::make_unique<loopback_http::Server>((dir_ / "www").string(),
                                                             (dir_ / "server.log").string());
            ASSERT_TRUE(server->started());
            menu_netplay_set_lobby_url((server->url() + "/list/").c_str());
        }
    }
    static size_t room_count()
    {
        size_t n = 0;
        menu_netplay_rooms(&n);
        return n;
    }
    std::unique_ptr<loopback_http::Server> server;
};

TEST_F(Lobby, RoomsAreListedAndARelayedRoomIsJoinedThroughItsRelay)
{
    open_level("netplay_tab");
    serve(k_rooms);
    ASSERT_TRUE(menu_netplay_fetch_rooms());
    ASSERT_TRUE(run());
    size_t n = 0;
    const netplay_room *rooms = menu_netplay_rooms(&n);
    ASSERT_EQ(n, 2u);
    EXPECT_STREQ(rooms[0].nickname, "relayed");
    EXPECT_EQ(rooms[0].host_method, 3);
    EXPECT_TRUE(rooms[0].has_password);
    EXPECT_FALSE(rooms[0].has_spectate_password);
    EXPECT_FALSE(rooms[1].has_password);
    EXPECT_TRUE(rooms[1].has_spectate_password);
    // The checksum arrives as text and is read as a hexadecimal number.
    EXPECT_EQ(rooms[0].game_crc, 0xDEADBEEFu);

    // The netplay list shows the actions, then one entry per room.
    ASSERT_TRUE(build(MENU_LIST_NETPLAY));
    lists_test::strings shown_paths = paths();
    // Guards the subtraction below, which would wrap around on a list of fewer than two entries.
    ASSERT_GE(shown_paths.size(), 2u);
    // The rooms are the last entries, in the order of the reply. The country is added in brackets
    // when given, so the second room shows its bare name.
    EXPECT_EQ(shown_paths[shown_paths.size() - 2], "Internet (Relay): relayed(fi)");
    EXPECT_EQ(shown_paths.back(), "Internet: direct");
    // An entry's type is 0x80000 plus the room's index, so the second room has 0x80001.
    EXPECT_EQ(types().back(), 0x80001u);

    // Index 0 is the relayed room, so the join goes to its mitm_ip and mitm_port rather than to
    // 10.1.2.3.
    EXPECT_EQ(entry_ok_netplay_connect_room("", "connect_room", 0x80000, 0, 0), 0);
    EXPECT_STREQ(menu_netplay_last_join(), "127.0.0.9|1234");
    EXPECT_EQ(entry_ok_netplay_connect_room("", "connect_room", 0x80001, 0, 0), 0);
    // Index 1 is joined at its own address, although it names a relay as well.
    EXPECT_STREQ(menu_netplay_last_join(), "127.0.0.2|5000");
    // A stale entry past the list joins nothing.
    EXPECT_EQ(entry_ok_netplay_connect_room("", "connect_room", 0x80002, 0, 0), -1);
    // The text of the previous join is unchanged, which shows that index 2, refused with two rooms
    // listed, did not get as far as a join.
    EXPECT_STREQ(menu_netplay_last_join(), "127.0.0.2|5000");
}

TEST_F(Lobby, BrokenReplyLeavesNoRoomsAndLateRepliesAreIgnored)
{
    open_level("netplay_tab");
    serve(k_rooms);
    ASSERT_TRUE(menu_netplay_fetch_rooms());
    ASSERT_TRUE(run());
    // Two rooms must be present first, or the zero after the broken reply would prove nothing.
    ASSERT_EQ(room_count(), 2u);

    // The reply ends inside a string, so it cannot be parsed.
    serve(R"([{"fields": {"username": "cut)");
    ASSERT_TRUE(menu_netplay_fetch_rooms());
    ASSERT_TRUE(run());
    EXPECT_TRUE(logged("[netplay] Error: Invalid JSON at line"));
    EXPECT_EQ(room_count(), 0u);

    // Once the user has left the netplay lists, a reply changes nothing.
    serve(k_rooms);
    // The level is left before the fetch. The reply served is the good one, so had it been taken
    // the count would be 2; it stays at the 0 left by the broken reply.
    open_level("settings");
    ASSERT_TRUE(menu_netplay_fetch_rooms());
    ASSERT_TRUE(run());
    EXPECT_EQ(room_count(), 0u);
}
} // namespace
