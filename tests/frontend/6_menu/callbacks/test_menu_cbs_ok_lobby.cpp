// The lobby's room list served by a plain HTTP server on 127.0.0.1: rooms with their flags,
// joining a relayed room through the relay, a broken reply, and a reply that comes too late.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include <net/net_socket.h>

#include "5_host/netplay/netplay_discovery.h"
#include "5_host/netplay/netplay_lobby.h"
#include "5_host/netplay/netplay_private.h"
#include "6_menu/callbacks/menu_cbs_families.h"
#include "6_menu/lists/menu_list_builder.h"
#include "frontend/1_base/tasks/loopback_http.h"
#include "ok_fixture.h"
#include "support/app_process.h"

namespace fs = std::filesystem;
using app_process::write_file;

namespace
{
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
        OkTest::SetUp();
        fs::create_directories(dir_ / "www/list");
    }
    void TearDown() override
    {
        menu_netplay_set_lobby_url(nullptr);
        OkTest::TearDown();
    }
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
    EXPECT_EQ(rooms[0].nickname, "relayed");
    EXPECT_EQ(rooms[0].host_method, 3);
    EXPECT_TRUE(rooms[0].has_password);
    EXPECT_FALSE(rooms[0].has_spectate_password);
    EXPECT_FALSE(rooms[1].has_password);
    EXPECT_TRUE(rooms[1].has_spectate_password);
    EXPECT_EQ(rooms[0].game_crc, 0xDEADBEEFu);

    // The netplay list shows the actions, then one entry per room.
    ASSERT_TRUE(build(MENU_LIST_NETPLAY));
    lists_test::strings shown_paths = paths();
    ASSERT_GE(shown_paths.size(), 2u);
    EXPECT_EQ(shown_paths[shown_paths.size() - 2], "Internet (Relay): relayed(fi)");
    EXPECT_EQ(shown_paths.back(), "Internet: direct");
    EXPECT_EQ(types().back(), 0x80001u);
    // Each entry's sub-label describes its own room, from the list the entries were built from.
    auto sublabel = [](unsigned type)
    {
        menu_entry_callbacks_t cbs{};
        cbs.label_msg_id = MSG_ID_KEY_CONNECT_ROOM;
        char text[512] = "";
        if (menu_entry_bind_sublabel(&cbs, "", "connect_room", type, 0) != 0 || !cbs.cb_sublabel ||
            cbs.cb_sublabel(nullptr, type, 0, "", "", text, sizeof(text)) != 0)
            return std::string("(none)");
        return std::string(text);
    };
    EXPECT_NE(sublabel(0x80000u).find("Game: Game A (deadbeef)"), std::string::npos)
        << sublabel(0x80000u);
    EXPECT_NE(sublabel(0x80000u).find("(linux)"), std::string::npos) << sublabel(0x80000u);
    EXPECT_NE(sublabel(0x80001u).find("Game: Game B (00000001)"), std::string::npos)
        << sublabel(0x80001u);
    EXPECT_EQ(sublabel(0x80002u), "(none)");

    EXPECT_EQ(entry_ok_netplay_connect_room("", "connect_room", 0x80000, 0, 0), 0);
    EXPECT_STREQ(menu_netplay_last_join(), "127.0.0.9|1234");
    EXPECT_EQ(entry_ok_netplay_connect_room("", "connect_room", 0x80001, 0, 0), 0);
    EXPECT_STREQ(menu_netplay_last_join(), "127.0.0.2|5000");
    // A stale entry past the list joins nothing.
    EXPECT_EQ(entry_ok_netplay_connect_room("", "connect_room", 0x80002, 0, 0), -1);
    EXPECT_STREQ(menu_netplay_last_join(), "127.0.0.2|5000");
}

TEST_F(Lobby, BrokenReplyLeavesNoRoomsAndLateRepliesAreIgnored)
{
    open_level("netplay_tab");
    serve(k_rooms);
    ASSERT_TRUE(menu_netplay_fetch_rooms());
    ASSERT_TRUE(run());
    ASSERT_EQ(room_count(), 2u);

    serve(R"([{"fields": {"username": "cut)");
    ASSERT_TRUE(menu_netplay_fetch_rooms());
    ASSERT_TRUE(run());
    EXPECT_TRUE(logged("[netplay] Error: Invalid JSON at line"));
    EXPECT_EQ(room_count(), 0u);

    // Once the user has left the netplay lists, a reply changes nothing.
    serve(k_rooms);
    open_level("settings");
    ASSERT_TRUE(menu_netplay_fetch_rooms());
    ASSERT_TRUE(run());
    EXPECT_EQ(room_count(), 0u);
}

// The first IPv4 interface address other than loopback, or "".
std::string lan_address()
{
    net_interface_list list;
    std::string found;
    if (!net_interfaces_get(&list))
        return found;
    for (unsigned i = 0; i < list.count && found.empty(); i++)
    {
        struct in_addr a;
        if (inet_pton(AF_INET, list.entries[i].host, &a) == 1 &&
            std::strncmp(list.entries[i].host, "127.", 4) != 0)
            found = list.entries[i].host;
    }
    net_interfaces_free(&list);
    return found;
}

// Refreshing the host list scans the LAN as well: a host that answers is listed after the lobby's
// rooms as a local room, also when the lobby's reply holds no room and when the answer comes after
// the scan ended, and it is joined at the address and port it announced.
TEST_F(Lobby, LanHostsAreListedBesideTheLobbysRooms)
{
    std::string ours = lan_address();
    if (ours.empty())
        GTEST_SKIP() << "no IPv4 interface besides loopback";
    int probe = socket(AF_INET, SOCK_DGRAM, 0);
    struct sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(probe, (struct sockaddr *)&addr, sizeof(addr));
    socklen_t len = sizeof(addr);
    getsockname(probe, (struct sockaddr *)&addr, &len);
    close(probe);
    setenv("QUORVANE_NETPLAY_DISCOVERY_PORT", std::to_string(ntohs(addr.sin_port)).c_str(), 1);
    netplay_discovery_port_from_environment();
    netplay_discovery_set_query_target("127.0.0.1");
    // A host in this process, its answer socket open before the scan.
    std::unique_ptr<netplay_t, void (*)(void *)> host((netplay_t *)calloc(1, sizeof(netplay_t)),
                                                      free);
    netplay_t *np = host.get();
    np->port = 41000;
    std::snprintf(np->nick, sizeof(np->nick), "LanHost");
    const netplay_discovery_game game = {"1.0", "uwp x86_64", "Test Core", "1.0", "Game C", nullptr,
                                         7};
    ASSERT_TRUE(netplay_discovery_answer(np, &game));

    const struct
    {
        const char *what;
        const char *lobby;
        size_t lobby_rooms;
    } cases[] = {{"beside the lobby's rooms", k_rooms, 2},
                 {"with a broken lobby reply", "[{\"fields\": ", 0}};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.what);
        open_level("netplay_tab");
        serve(c.lobby);
        EXPECT_EQ(entry_ok_netplay_refresh_rooms("", "refresh_rooms", 0, 0, 0), 0);
        ASSERT_TRUE(run()); // the query is out and the lobby answered
        size_t n = 0;
        const netplay_room *rooms = nullptr;
        // The LAN host answers the query in its frame, and the answer joins the rooms.
        app_process::wait_until(
            [&]
            {
                netplay_discovery_answer(np, &game);
                rooms = menu_netplay_rooms(&n);
                return n >= c.lobby_rooms + 1;
            });
        ASSERT_EQ(n, c.lobby_rooms + 1);
        const netplay_room &lan = rooms[c.lobby_rooms];
        EXPECT_TRUE(lan.lan);
        EXPECT_EQ(lan.nickname, "LanHost");
        EXPECT_EQ(lan.game_name, "Game C");
        EXPECT_EQ(lan.port, 41000);
        EXPECT_EQ(std::string(lan.address), ours);
        ASSERT_TRUE(build(MENU_LIST_NETPLAY));
        EXPECT_EQ(paths().back(), "Local: LanHost");
        EXPECT_EQ(entry_ok_netplay_connect_room("", "connect_room",
                                                0x80000 + (unsigned)c.lobby_rooms, 0, 0),
                  0);
        EXPECT_EQ(std::string(menu_netplay_last_join()), ours + "|41000");
        ASSERT_TRUE(run()); // the join's content search ends before the next scan
    }
    unsetenv("QUORVANE_NETPLAY_DISCOVERY_PORT");
    netplay_discovery_set_query_target(nullptr);
    netplay_discovery_shutdown();
}
} // namespace
