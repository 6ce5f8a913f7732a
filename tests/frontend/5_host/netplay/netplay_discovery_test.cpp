// LAN discovery: the packet layout both ways, the subnet rule for answering, and a query and its
// answer over loopback.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/app_process.h"
#include "support/ports.h"

#include <log/log.h>
#include <net/net_socket.h>
#include <queues/task_queue.h>

#include "5_host/netplay/netplay_discovery.h"
#include "5_host/netplay/netplay_private.h"

namespace
{

const netplay_discovery_game game = {"0.1.0",       "uwp x86_64", "testcore", "1.0",
                                     "a.z64|b.z64", "disk",       0xFFFF0001u};

uint32_t word(const uint8_t *p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return ntohl(v);
}

TEST(NetplayDiscovery, AnAnswerCarriesItsFieldsAndReadsBack)
{
    uint8_t packet[NETPLAY_DISCOVERY_PACKET_SIZE];
    netplay_discovery_build_answer(packet, "192.168.1.5", 55435, "Host", &game);
    EXPECT_EQ(std::memcmp(packet, "QVNS", 4), 0);
    EXPECT_EQ(word(packet + 4), 5u);
    EXPECT_EQ(word(packet + 8), 55435u);
    EXPECT_STREQ((const char *)packet + 12, "192.168.1.5");
    EXPECT_STREQ((const char *)packet + 204, "a.z64|b.z64");
    EXPECT_STREQ((const char *)packet + 460, "-65535"); // a CRC above 0x7FFFFFFF is negative text
    EXPECT_STREQ((const char *)packet + 492, "disk");

    netplay_host host;
    ASSERT_TRUE(netplay_discovery_parse_answer(packet, sizeof(packet), &host));
    EXPECT_EQ((uint32_t)host.content_crc, 0xFFFF0001u);
    EXPECT_EQ(host.port, 55435u);
    EXPECT_STREQ(host.nick, "Host");
    EXPECT_STREQ(host.frontend, "uwp x86_64");
    EXPECT_STREQ(host.core, "testcore");
    EXPECT_STREQ(host.core_version, "1.0");
    EXPECT_STREQ(host.version, "0.1.0");
    EXPECT_STREQ(host.subsystem_name, "disk");

    netplay_discovery_game plain = game;
    plain.content = nullptr;
    plain.subsystem = nullptr;
    netplay_discovery_build_answer(packet, "10.0.0.2", 1, "H", &plain);
    EXPECT_STREQ((const char *)packet + 204, "N/A");
    EXPECT_STREQ((const char *)packet + 492, "N/A");
}

TEST(NetplayDiscovery, MalformedAnswersAreSkippedAndFieldsAreBounded)
{
    uint8_t packet[NETPLAY_DISCOVERY_PACKET_SIZE];
    netplay_discovery_build_answer(packet, "192.168.1.5", 55435, "Host", &game);
    netplay_host host;
    EXPECT_FALSE(netplay_discovery_parse_answer(packet, sizeof(packet) - 1, &host));
    uint8_t bad[NETPLAY_DISCOVERY_PACKET_SIZE];
    std::memcpy(bad, packet, sizeof(bad));
    std::memcpy(bad, "QVNQ", 4);
    EXPECT_FALSE(netplay_discovery_parse_answer(bad, sizeof(bad), &host));
    std::memcpy(bad, packet, sizeof(bad));
    bad[7] = 4; // protocol 4
    EXPECT_FALSE(netplay_discovery_parse_answer(bad, sizeof(bad), &host));

    // Fields filled to the brim without terminators stay within their size.
    std::memset(packet + 8, 'x', sizeof(packet) - 8);
    ASSERT_TRUE(netplay_discovery_parse_answer(packet, sizeof(packet), &host));
    EXPECT_EQ(std::strlen(host.nick), 31u);
    EXPECT_EQ(std::strlen(host.content), 255u);
    EXPECT_EQ(std::strlen(host.subsystem_name),
              32u); // its whole field, terminated in the wider record
    EXPECT_EQ(host.content_crc, 0);
}

TEST(NetplayDiscovery, OnlyAnInterfaceOnTheQueriersSubnetAnswers)
{
    struct
    {
        const char *theirs;
        const char *ours;
        bool answers;
    } cases[] = {
        {"192.168.1.20", "192.168.1.5", true},
        {"192.168.1.20", "192.168.10.5", false}, // shares only the text, not the subnet
        {"192.168.1.20", "10.192.168.1.5", false},
        {"192.168.1.20", "172.16.0.1", false},
        {"127.0.0.5", "127.0.0.1", false}, // loopback never answers
        {"", "192.168.1.5", false},
        {"nodots", "192.168.1.5", false},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(std::string(c.theirs) + " / " + c.ours);
        EXPECT_EQ(netplay_discovery_interface_matches(c.theirs, c.ours), c.answers);
    }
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

TEST(NetplayDiscovery, AHostAnswersAQueryFromItsSubnetOverUdp)
{
    std::string ours = lan_address();
    if (ours.empty())
        GTEST_SKIP() << "no IPv4 interface besides loopback";

    // A UDP port held for the answer socket.
    port_reservation held(SOCK_DGRAM);
    ASSERT_NE(held.port(), 0u);
    netplay_discovery_set_port((uint16_t)held.port());

    netplay_t np;
    std::memset(&np, 0, sizeof(np));
    np.port = 40123;
    std::snprintf(np.nick, sizeof(np.nick), "LanHost");
    ASSERT_TRUE(netplay_discovery_answer(&np, &game)); // opens the answer socket

    // A querier on loopback: junk first (short, wrong magic, wrong protocol), then a query from
    // the host's subnet, which alone is answered, to where it came from.
    int querier = socket(AF_INET, SOCK_DGRAM, 0);
    struct sockaddr_in host_addr;
    std::memset(&host_addr, 0, sizeof(host_addr));
    host_addr.sin_family = AF_INET;
    host_addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    host_addr.sin_port = htons((uint16_t)held.port());
    uint8_t query[NETPLAY_DISCOVERY_PACKET_SIZE];
    std::string theirs = ours.substr(0, ours.rfind('.')) + ".250";
    netplay_discovery_build_query(query, theirs.c_str());
    uint8_t wrong_magic[NETPLAY_DISCOVERY_PACKET_SIZE];
    std::memcpy(wrong_magic, query, sizeof(query));
    wrong_magic[3] = 'X';
    uint8_t wrong_protocol[NETPLAY_DISCOVERY_PACKET_SIZE];
    std::memcpy(wrong_protocol, query, sizeof(query));
    wrong_protocol[7] = 6;
    uint8_t other_subnet[NETPLAY_DISCOVERY_PACKET_SIZE];
    netplay_discovery_build_query(other_subnet, "203.0.113.9");
    const struct
    {
        const uint8_t *data;
        size_t size;
    } datagrams[] = {{query, 7},  {wrong_magic, sizeof(query)},  {wrong_protocol, sizeof(query)},
                     {query, 40}, {other_subnet, sizeof(query)}, {query, sizeof(query)}};
    for (const auto &d : datagrams)
        ASSERT_EQ(
            sendto(querier, d.data, d.size, 0, (struct sockaddr *)&host_addr, sizeof(host_addr)),
            (ssize_t)d.size);
    struct pollfd pfd = {querier, POLLIN, 0};
    bool answered = false;
    for (int i = 0; i < 200 && !answered; i++)
    {
        ASSERT_TRUE(netplay_discovery_answer(&np, &game));
        answered = poll(&pfd, 1, 10) == 1;
    }
    ASSERT_TRUE(answered);
    uint8_t answer[NETPLAY_DISCOVERY_PACKET_SIZE + 8];
    ssize_t n = recv(querier, answer, sizeof(answer), 0);
    ASSERT_EQ(n, NETPLAY_DISCOVERY_PACKET_SIZE);
    EXPECT_EQ(std::memcmp(answer, "QVNS", 4), 0);
    EXPECT_EQ(word(answer + 8), 40123u);
    EXPECT_STREQ((const char *)answer + 12, ours.c_str());
    EXPECT_STREQ((const char *)answer + 76, "LanHost");
    EXPECT_EQ(recv(querier, answer, sizeof(answer), MSG_DONTWAIT), -1); // one answer only

    // The client side reads whole answers into the host list and skips a short one.
    ASSERT_TRUE(netplay_discovery_open_client());
    struct sockaddr_in client_addr = host_addr;
    client_addr.sin_port = htons(netplay_discovery_client_port());
    ASSERT_NE(client_addr.sin_port, 0);
    sendto(querier, answer, NETPLAY_DISCOVERY_PACKET_SIZE - 1, 0, (struct sockaddr *)&client_addr,
           sizeof(client_addr));
    sendto(querier, answer, NETPLAY_DISCOVERY_PACKET_SIZE, 0, (struct sockaddr *)&client_addr,
           sizeof(client_addr));
    netplay_host_list *list = nullptr;
    ASSERT_TRUE(netplay_discovery_ctl(NETPLAY_DISCOVERY_CTL_LAN_CLEAR_RESPONSES, nullptr));
    for (int i = 0; i < 200 && (!list || list->size == 0); i++)
    {
        ASSERT_TRUE(netplay_discovery_ctl(NETPLAY_DISCOVERY_CTL_LAN_GET_RESPONSES, &list));
        poll(nullptr, 0, 5);
    }
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->size, 1u);
    EXPECT_STREQ(list->hosts[0].nick, "LanHost");
    EXPECT_EQ(ntohs(list->hosts[0].addr.sin_port), 40123);
    EXPECT_EQ(list->hosts[0].addr.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
    EXPECT_EQ((uint32_t)list->hosts[0].content_crc, 0xFFFF0001u);
    close(querier);
    netplay_discovery_shutdown();
}

// Answers flooding in keep one entry per answering address and announced port, and the list
// stops growing at its bound.
TEST(NetplayDiscovery, FloodingAnswersDoNotGrowTheHostListWithoutEnd)
{
    ASSERT_TRUE(netplay_discovery_open_client());
    int sender = socket(AF_INET, SOCK_DGRAM, 0);
    struct sockaddr_in client_addr;
    std::memset(&client_addr, 0, sizeof(client_addr));
    client_addr.sin_family = AF_INET;
    client_addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    client_addr.sin_port = htons(netplay_discovery_client_port());
    const struct
    {
        const char *what;
        unsigned ports;
        size_t expected;
    } cases[] = {
        {"one host answering again and again", 1, 1},
        {"a few hosts", 5, 5},
        {"more ports than the list keeps", 3 * NETPLAY_DISCOVERY_MAX_HOSTS,
         NETPLAY_DISCOVERY_MAX_HOSTS},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(netplay_discovery_ctl(NETPLAY_DISCOVERY_CTL_LAN_CLEAR_RESPONSES, nullptr));
        netplay_host_list *list = nullptr;
        // Loopback hands each datagram over within its send; the list is read every few of them,
        // so that none is dropped for want of room in the socket.
        for (unsigned round = 0; round < 4; round++)
            for (unsigned p = 0; p < c.ports; p++)
            {
                uint8_t answer[NETPLAY_DISCOVERY_PACKET_SIZE];
                netplay_discovery_build_answer(answer, "192.168.1.5", (uint16_t)(40000 + p),
                                               "Flood", &game);
                ASSERT_EQ(sendto(sender, answer, sizeof(answer), 0, (struct sockaddr *)&client_addr,
                                 sizeof(client_addr)),
                          (ssize_t)sizeof(answer));
                if (p % 16 == 15 || p + 1 == c.ports)
                    ASSERT_TRUE(
                        netplay_discovery_ctl(NETPLAY_DISCOVERY_CTL_LAN_GET_RESPONSES, &list));
            }
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->size, c.expected);
    }
    close(sender);
    netplay_discovery_shutdown();
}

bool scan_done;
void on_scan_done(queued_task *, void *, void *, const char *)
{
    scan_done = true;
}

TEST(NetplayDiscovery, ALanScanEmptiesTheListAndBroadcastsTheQuery)
{
    // The query goes to the broadcast address of a port where a test socket listens on every
    // interface; whether the broadcast loops back is up to the machine, so only its arrival when
    // it does is checked, and the task must finish either way.
    int listener = socket(AF_INET, SOCK_DGRAM, 0);
    struct sockaddr_in addr;
    std::memset(&addr, 0, sizeof(addr));
    addr.sin_family = AF_INET;
    ASSERT_EQ(bind(listener, (struct sockaddr *)&addr, sizeof(addr)), 0);
    socklen_t len = sizeof(addr);
    getsockname(listener, (struct sockaddr *)&addr, &len);
    netplay_discovery_set_port(ntohs(addr.sin_port));

    // A host found by an earlier scan.
    ASSERT_TRUE(netplay_discovery_open_client());
    uint8_t answer[NETPLAY_DISCOVERY_PACKET_SIZE];
    netplay_discovery_build_answer(answer, "192.168.1.5", 55435, "Old", &game);
    struct sockaddr_in client_addr;
    std::memset(&client_addr, 0, sizeof(client_addr));
    client_addr.sin_family = AF_INET;
    client_addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    client_addr.sin_port = htons(netplay_discovery_client_port());
    sendto(listener, answer, sizeof(answer), 0, (struct sockaddr *)&client_addr,
           sizeof(client_addr));
    netplay_host_list *list = nullptr;
    for (int i = 0; i < 200 && (!list || list->size == 0); i++)
    {
        ASSERT_TRUE(netplay_discovery_ctl(NETPLAY_DISCOVERY_CTL_LAN_GET_RESPONSES, &list));
        poll(nullptr, 0, 5);
    }
    ASSERT_EQ(list->size, 1u);

    task_queue_init(false, nullptr);
    scan_done = false;
    ASSERT_TRUE(task_push_netplay_lan_scan(on_scan_done));
    for (int i = 0; i < 1000 && !scan_done; i++)
        task_queue_check();
    EXPECT_TRUE(scan_done);
    ASSERT_TRUE(netplay_discovery_ctl(NETPLAY_DISCOVERY_CTL_LAN_GET_RESPONSES, &list));
    EXPECT_EQ(list->size, 0u);

    struct pollfd pfd = {listener, POLLIN, 0};
    if (poll(&pfd, 1, 200) == 1)
    {
        uint8_t query[NETPLAY_DISCOVERY_PACKET_SIZE + 4];
        EXPECT_EQ(recv(listener, query, sizeof(query), 0), NETPLAY_DISCOVERY_PACKET_SIZE);
        EXPECT_EQ(std::memcmp(query, "QVNQ", 4), 0);
    }
    task_queue_shutdown(0, nullptr);
    close(listener);
    netplay_discovery_shutdown();
}

// The host named `nick` in the host list, or null.
const netplay_host *listed(const char *nick)
{
    netplay_host_list *list = nullptr;
    if (!netplay_discovery_ctl(NETPLAY_DISCOVERY_CTL_LAN_GET_RESPONSES, &list) || !list)
        return nullptr;
    for (size_t i = 0; i < list->size; i++)
        if (std::strcmp(list->hosts[i].nick, nick) == 0)
            return &list->hosts[i];
    return nullptr;
}

// The client's side and the host's side in one process: the client's query (here sent to loopback
// in place of the broadcast address) from each of its interfaces reaches the host's answer socket,
// and the host's answer lands in the client's list.
TEST(NetplayDiscovery, AClientsQueryFindsAHost)
{
    std::string ours = lan_address();
    if (ours.empty())
        GTEST_SKIP() << "no IPv4 interface besides loopback";
    port_reservation held(SOCK_DGRAM);
    ASSERT_NE(held.port(), 0u);
    netplay_discovery_set_port((uint16_t)held.port());
    netplay_discovery_set_query_target("127.0.0.1");
    netplay_t np;
    std::memset(&np, 0, sizeof(np));
    np.port = 40555;
    std::snprintf(np.nick, sizeof(np.nick), "InProcessHost");
    ASSERT_TRUE(netplay_discovery_answer(&np, &game)); // the answer socket is open before the query
    ASSERT_TRUE(netplay_discovery_open_client());
    ASSERT_TRUE(netplay_discovery_ctl(NETPLAY_DISCOVERY_CTL_LAN_CLEAR_RESPONSES, nullptr));
    ASSERT_TRUE(netplay_discovery_ctl(NETPLAY_DISCOVERY_CTL_LAN_SEND_QUERY, nullptr));
    const netplay_host *found = nullptr;
    for (int i = 0; i < 400 && !found; i++)
    {
        ASSERT_TRUE(netplay_discovery_answer(&np, &game));
        found = listed("InProcessHost");
        if (!found)
            poll(nullptr, 0, 5);
    }
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->port, 40555u);
    EXPECT_STREQ(found->address, ours.c_str());
    EXPECT_STREQ(found->core, "testcore");
    netplay_discovery_set_query_target(nullptr);
    netplay_discovery_shutdown();
}

// A hosting quorvane_app holds the discovery port from its start and answers a client's query
// with its nick and port, and does so again for a later query.
TEST(NetplayDiscovery, AClientFindsAHostingFrontend)
{
    std::string ours = lan_address();
    if (ours.empty())
        GTEST_SKIP() << "no IPv4 interface besides loopback";
    std::string dir = app_process::test_home() + "/discovery_host";
    ASSERT_EQ(std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()), 0);
    app_process::write_file(dir + "/content.bin", std::string(700, 'd'));
    app_process::write_file(
        dir + "/app.cfg",
        "video_driver = \"null\"\naudio_driver = \"null\"\n"
        "config_save_on_exit = \"false\"\nnetplay_public_announce = \"false\"\n"
        "netplay_nat_traversal = \"false\"\nload_dummy_on_core_shutdown = \"false\"\n");
    port_reservation udp_held(SOCK_DGRAM), tcp_held;
    ASSERT_NE(udp_held.port(), 0u);
    ASSERT_NE(tcp_held.port(), 0u);
    const unsigned udp = udp_held.port(), tcp = tcp_held.port();
    app_process::Process host({QUORVANE_APP, "-L", TESTCORE_PATH, "-c", dir + "/app.cfg",
                               dir + "/content.bin", "-v", "--log-file=" + dir + "/log.txt", "-H",
                               "--port=" + std::to_string(tcp), "--nick=LanFrontend"},
                              dir + "/stdout.txt",
                              {"XDG_DATA_HOME=" + dir + "/data",
                               "QUORVANE_NETPLAY_DISCOVERY_PORT=" + std::to_string(udp)});
    ASSERT_TRUE(host.started());
    ASSERT_TRUE(app_process::wait_for_text(dir + "/log.txt", "Waiting for client"));

    // The host opens its discovery socket with its first frame as a host; a query sent before
    // would reach no socket (the reservation takes only datagrams from the discard port), so the
    // queries wait for that socket.
    ASSERT_TRUE(
        app_process::wait_until([&] { return holds_udp_port(host.pid(), udp) || host.ended(); }));
    ASSERT_TRUE(holds_udp_port(host.pid(), udp)) << app_process::read_file(dir + "/log.txt");
    netplay_discovery_set_port(udp);
    netplay_discovery_set_query_target("127.0.0.1");
    ASSERT_TRUE(netplay_discovery_open_client());
    for (int round = 0; round < 2; round++)
    {
        SCOPED_TRACE(round ? "a later query" : "the first query");
        ASSERT_TRUE(netplay_discovery_ctl(NETPLAY_DISCOVERY_CTL_LAN_CLEAR_RESPONSES, nullptr));
        // One query: it waits in the host's socket until the host's next frame answers it.
        ASSERT_TRUE(netplay_discovery_ctl(NETPLAY_DISCOVERY_CTL_LAN_SEND_QUERY, nullptr));
        bool found = app_process::wait_until(
            [&] { return listed("LanFrontend") != nullptr || host.ended(); });
        ASSERT_TRUE(found);
        const netplay_host *h = listed("LanFrontend");
        ASSERT_NE(h, nullptr) << app_process::read_file(dir + "/log.txt");
        EXPECT_EQ(h->port, tcp);
        EXPECT_STREQ(h->address, ours.c_str());
        EXPECT_EQ(std::string(h->content).rfind("content", 0), 0u)
            << h->content; // the content's base name
    }
    EXPECT_NE(
        app_process::read_file(dir + "/log.txt").find("[Discovery] Sending reply to 127.0.0.1"),
        std::string::npos);
    host.signal(SIGTERM);
    EXPECT_TRUE(host.wait_exit());
    netplay_discovery_set_query_target(nullptr);
    netplay_discovery_shutdown();
}

std::string discovery_log;
void capture_discovery_log(const char *text)
{
    discovery_log += text;
}

// A flood of junk on the discovery port leaves a few log lines, not one per datagram.
TEST(NetplayDiscovery, AFloodOfJunkQueriesKeepsTheLogSmall)
{
    port_reservation held(SOCK_DGRAM);
    ASSERT_NE(held.port(), 0u);
    const uint16_t port = (uint16_t)held.port();
    netplay_discovery_set_port(port);
    netplay_t np;
    std::memset(&np, 0, sizeof(np));
    ASSERT_TRUE(netplay_discovery_answer(&np, &game));
    verbosity_enable();
    discovery_log.clear();
    log_set_debugger_output(capture_discovery_log);
    int sender = socket(AF_INET, SOCK_DGRAM, 0);
    struct sockaddr_in to;
    std::memset(&to, 0, sizeof(to));
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const unsigned total = 4000;
    uint8_t junk[NETPLAY_DISCOVERY_PACKET_SIZE];
    std::memset(junk, 'J', sizeof(junk));
    for (unsigned sent = 0; sent < total;)
    {
        // In batches the socket holds, each read away before the next.
        for (unsigned i = 0; i < 64 && sent < total; i++, sent++)
        {
            to.sin_port = htons(port);
            junk[4] = (uint8_t)sent;
            ASSERT_EQ(sendto(sender, junk, sizeof(junk), 0, (struct sockaddr *)&to, sizeof(to)),
                      (ssize_t)sizeof(junk));
        }
        ASSERT_TRUE(netplay_discovery_answer(&np, &game));
    }
    log_set_debugger_output(nullptr);
    size_t lines = 0;
    for (char ch : discovery_log)
        lines += ch == '\n';
    EXPECT_GE(lines, 8u);
    EXPECT_LT(lines, 30u) << discovery_log;
    EXPECT_NE(discovery_log.find("[Discovery] Invalid query (2048 so far)"), std::string::npos)
        << discovery_log;
    close(sender);
    netplay_discovery_shutdown();
}

} // namespace
