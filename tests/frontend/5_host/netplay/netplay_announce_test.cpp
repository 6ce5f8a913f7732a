// The room announcement against a lobby stand-in on 127.0.0.1: the form's bytes as the lobby
// receives them, and the lobby's relay answer followed only by a host that asked for a relay.
#include <gtest/gtest.h>

#include <poll.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include <queues/task_queue.h>

#include "1_base/configuration/configuration.h"
#include "1_base/services/host_config.h"
#include "5_host/commands/command.h"
#include "5_host/netplay/netplay.h"
#include "5_host/netplay/netplay_lobby.h"
#include "frontend/1_base/tasks/loopback_http.h"
#include "support/app_process.h"

using namespace std::chrono_literals;
using app_process::read_file;
using app_process::write_file;

namespace
{

// The lobby's answer to a POST: the text of reply.txt. What it got goes to posts.txt: the path,
// the content type and the body, one per line.
std::string lobby_answer(const std::string &dir, const std::string &path, const std::string &type,
                         const std::string &body)
{
    std::ofstream(dir + "/posts.txt", std::ios::binary | std::ios::app) << path << "\n"
                                                                        << type << "\n"
                                                                        << body << "\n";
    return read_file(dir + "/reply.txt");
}

struct deadline
{
    std::chrono::steady_clock::time_point end;
};

bool before_deadline(void *data)
{
    return std::chrono::steady_clock::now() < ((deadline *)data)->end;
}

// A listening socket standing in for a relay server: it only counts who connects.
struct relay_listener
{
    int fd = -1;
    unsigned port = 0;
    relay_listener()
    {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof(a);
        if (bind(fd, (sockaddr *)&a, sizeof(a)) == 0 && listen(fd, 4) == 0 &&
            getsockname(fd, (sockaddr *)&a, &len) == 0)
            port = ntohs(a.sin_port);
    }
    ~relay_listener()
    {
        close(fd);
    }
    bool connected_within(std::chrono::milliseconds limit) const
    {
        pollfd p = {fd, POLLIN, 0};
        return poll(&p, 1, (int)limit.count()) > 0;
    }
};

class NetplayAnnounce : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Taken first: TearDown restores them however early SetUp stops.
        saved = std::make_unique<settings_t>(*host_settings());
        task_queue_set_threaded(false);
        task_queue_init(false, nullptr);
        dir = app_process::test_home() + "/netplay_announce_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
        ASSERT_EQ(std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()), 0);
        write_file(dir + "/reply.txt", "");
        lobby = std::make_unique<loopback_http::Server>(
            dir + "/www", dir + "/lobby.log",
            [this](const std::string &path, const std::string &type, const std::string &body)
            { return lobby_answer(dir, path, type, body); });
        ASSERT_TRUE(lobby->started());
        netplay_lobby_set_base(lobby->url().c_str());
    }
    void TearDown() override
    {
        run();
        task_queue_shutdown(0, nullptr);
        command_dispatch(COMMAND_NETPLAY_DEINIT, nullptr);
        *host_settings() = *saved;
    }
    // Steps the queue until the transfer and its completion are done; false only for a hung queue.
    bool run()
    {
        deadline d{std::chrono::steady_clock::now() + app_process::hang_guard};
        task_queue_wait(before_deadline, &d);
        return std::chrono::steady_clock::now() < d.end;
    }
    netplay_announce_info room() const
    {
        netplay_announce_info info = {};
        info.nick = "A & B";
        info.core_name = "Test Core";
        info.core_version = "1.0";
        info.game_name = "content.bin";
        info.content_crc = 0x0000ABCD;
        info.port = 55435;
        info.mitm_server = "nyc";
        info.version = "0.1.0";
        info.frontend = "uwp x86_64";
        return info;
    }

    std::string dir;
    std::unique_ptr<loopback_http::Server> lobby;
    std::unique_ptr<settings_t> saved;
};

TEST_F(NetplayAnnounce, TheLobbyReceivesTheFormEncodedAsPosted)
{
    netplay_announce_info info = room();
    ASSERT_TRUE(netplay_announce_post(&info));
    ASSERT_TRUE(run());
    EXPECT_EQ(read_file(dir + "/posts.txt"),
              "/add/\napplication/x-www-form-urlencoded\n"
              "username=A%20%26%20B&core_name=Test%20Core&core_version=1.0&game_name=content.bin&"
              "game_crc=0000ABCD"
              "&port=55435&mitm_server=nyc&has_password=0&has_spectate_password=0&force_mitm=0"
              "&quorvane_version=0.1.0&frontend=uwp%20x86_64&subsystem_name=N/A\n");
}

// The lobby names a relay in its reply. A host that did not ask for one stays where it is; one
// that did connects to the relay as a client.
TEST_F(NetplayAnnounce, ARelayInTheReplyIsJoinedOnlyWhenOneWasAskedFor)
{
    for (bool asked : {false, true})
    {
        SCOPED_TRACE(asked ? "asked for a relay" : "did not ask");
        relay_listener relay;
        ASSERT_NE(relay.port, 0u);
        write_file(dir + "/reply.txt",
                   "status=OK\nmitm_ip=127.0.0.1\nmitm_port=" + std::to_string(relay.port) + "\n");
        host_settings()->bools.netplay_use_mitm_server = asked;
        netplay_announce_info info = room();
        info.force_mitm = asked;
        ASSERT_TRUE(netplay_announce_post(&info));
        ASSERT_TRUE(run());
        ASSERT_NE(read_file(dir + "/posts.txt").find(asked ? "&force_mitm=1&" : "&force_mitm=0&"),
                  std::string::npos);
        unsigned connect_port = 0;
        const char *connect = netplay_connect_address(&connect_port);
        if (!asked)
        {
            EXPECT_FALSE(relay.connected_within(0ms));
            EXPECT_EQ(netplay_get(), nullptr);
            EXPECT_TRUE(connect == nullptr || connect_port != relay.port);
            continue;
        }
        EXPECT_TRUE(relay.connected_within(app_process::hang_guard))
            << "nobody connected to the relay";
        ASSERT_NE(connect, nullptr);
        EXPECT_STREQ(connect, "127.0.0.1");
        EXPECT_EQ(connect_port, relay.port);
        EXPECT_TRUE(netplay_ctl(NETPLAY_CTL_IS_DATA_INITED, nullptr));
        EXPECT_FALSE(netplay_ctl(NETPLAY_CTL_IS_SERVER, nullptr));
        command_dispatch(COMMAND_NETPLAY_DEINIT, nullptr);
    }
}

} // namespace
