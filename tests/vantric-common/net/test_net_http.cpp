#include <log/log.h>
#include <net/net_http.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "support/app_process.h"
#include "support/loopback.h"
#include "support/test_certificate.h"

extern char **environ;

namespace
{

/* The scripted peer as a child process, listening on a loopback port. */
class Peer
{
public:
    explicit Peer(std::vector<std::string> extra = {})
    {
        int fds[2];
        if (pipe(fds) != 0)
        {
            return;
        }
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
        posix_spawn_file_actions_addclose(&fa, fds[0]);
        std::vector<std::string> args = {"python3", QV_HTTP_PEER};
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<char *> argv;
        for (auto &a : args)
        {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        if (posix_spawnp(&pid_, "python3", &fa, nullptr, argv.data(), environ) != 0)
        {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&fa);
        close(fds[1]);
        char buf[32] = {0};
        size_t got = 0;
        while (got < sizeof(buf) - 1)
        {
            ssize_t n = read(fds[0], buf + got, 1);
            if (n <= 0 || buf[got] == '\n')
            {
                break;
            }
            got++;
        }
        close(fds[0]);
        port_ = atoi(buf);
    }
    ~Peer()
    {
        if (pid_ > 0)
        {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    int port() const
    {
        return port_;
    }

private:
    pid_t pid_ = -1;
    int port_ = 0;
};

struct Result
{
    bool created = false;
    int status = -1;
    bool error = false;
    int phase = -1;
    std::string body;
};

/* A transfer of the URL under way (its request sent), or null. */
http_transfer_t *open_transfer(const std::string &url, const char *method = nullptr,
                               const char *data = nullptr)
{
    http_connection_t *conn = http_connection_new(url.c_str(), method, data);
    if (!conn)
    {
        return nullptr;
    }
    http_connection_scan_host(conn);
    if (!http_connection_parse(conn))
    {
        http_connection_free(conn);
        return nullptr;
    }
    http_transfer_t *t = http_transfer_new(conn);
    http_connection_free(conn);
    return t;
}

/* Whether a transfer of the URL fails for a refused certificate (no transfer exists then); a
 * transfer that starts is deleted at once. */
bool certificate_refused(const std::string &url, bool *started)
{
    http_connection_t *conn = http_connection_new(url.c_str(), nullptr, nullptr);
    if (!conn)
    {
        ADD_FAILURE() << url;
        return false;
    }
    http_connection_scan_host(conn);
    EXPECT_TRUE(http_connection_parse(conn)) << url;
    http_transfer_t *t = http_transfer_new(conn);
    *started = t != nullptr;
    bool refused = conn->certificate_refused;
    http_transfer_delete(t);
    http_connection_free(conn);
    return refused;
}

/* What an ended transfer holds, into r; the transfer is deleted. */
void take_result(http_transfer_t *t, Result &r)
{
    r.status = t->status;
    r.error = t->error;
    r.phase = t->phase;
    size_t len = 0;
    char *body = http_transfer_take_data(t, &len);
    if (body)
    {
        r.body.assign(body, len);
        free(body);
    }
    EXPECT_TRUE(http_transfer_update(t, nullptr, nullptr)) << "a finished transfer stays finished";
    http_transfer_delete(t);
}

Result fetch(const std::string &url, size_t max_body = 0, const char *method = nullptr,
             const char *data = nullptr, unsigned idle_timeout_ms = 0)
{
    Result r;
    http_transfer_t *t = open_transfer(url, method, data);
    if (!t)
    {
        return r;
    }
    r.created = true;
    if (max_body)
    {
        http_transfer_set_max_body(t, max_body);
    }
    if (idle_timeout_ms)
    {
        http_transfer_set_idle_timeout(t, idle_timeout_ms);
    }
    auto deadline = std::chrono::steady_clock::now() + app_process::hang_guard;
    while (!http_transfer_update(t, nullptr, nullptr))
    {
        if (std::chrono::steady_clock::now() > deadline)
        {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    take_result(t, r);
    return r;
}

TEST(HttpClient, ResponsesFromLocalPeer)
{
    Peer peer;
    ASSERT_GT(peer.port(), 0);
    const std::string base = "http://127.0.0.1:" + std::to_string(peer.port());
    struct
    {
        const char *path;
        int phase;
        int status;
        const char *body;
        size_t max_body;
    } cases[] = {
        {"/length", HTTP_PHASE_DONE, 200, "hello", 0},
        {"/lower", HTTP_PHASE_DONE, 200, "hello", 0},
        {"/chunked", HTTP_PHASE_DONE, 200, "abcdefg", 0},
        {"/slow", HTTP_PHASE_DONE, 200, "abcdefg", 0},
        {"/close", HTTP_PHASE_DONE, 200, "close-delimited body", 0},
        {"/404", HTTP_PHASE_DONE, 404, "Not Found", 0},
        {"/zero", HTTP_PHASE_DONE, 204, "", 0},
        {"/bigbody", HTTP_PHASE_DONE, 200, nullptr, 0},
        {"/http2", HTTP_PHASE_FAILED, -1, nullptr, 0},
        {"/overrun", HTTP_PHASE_FAILED, -1, nullptr, 0},
        {"/short", HTTP_PHASE_FAILED, -1, nullptr, 0},
        {"/hugeheader", HTTP_PHASE_FAILED, -1, nullptr, 0},
        {"/badchunk", HTTP_PHASE_FAILED, -1, nullptr, 0},
        {"/bigbody", HTTP_PHASE_FAILED, -1, nullptr, 1000},
        {"/bigchunk", HTTP_PHASE_FAILED, -1, nullptr, 1000},
        {"/close", HTTP_PHASE_FAILED, -1, nullptr, 8},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(std::string(c.path) + " cap " + std::to_string(c.max_body));
        Result r = fetch(base + c.path, c.max_body);
        ASSERT_TRUE(r.created);
        EXPECT_EQ(r.phase, c.phase);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.error, c.phase == HTTP_PHASE_FAILED);
        if (c.body)
        {
            EXPECT_EQ(r.body, c.body);
        }
        else if (c.phase == HTTP_PHASE_DONE)
        {
            EXPECT_EQ(r.body, std::string(5000, 'z'));
        }
    }
}

/* A peer that sends its response a byte at a time, each byte only after the client's next step:
 * every step returns at once with the transfer still open until the last byte is out, and the
 * pieces make the whole body. */
TEST(HttpClient, APeerSendingAByteAtATimeIsReadStepByStep)
{
    int port = 0;
    int listener = loopback_listener(1, &port);
    ASSERT_GE(listener, 0);
    http_transfer_t *t = open_transfer("http://127.0.0.1:" + std::to_string(port) + "/");
    ASSERT_NE(t, nullptr);
    int peer = accept(listener, nullptr, nullptr);
    ASSERT_GE(peer, 0);
    std::string request;
    char buf[4096];
    for (ssize_t n;
         request.find("\r\n\r\n") == std::string::npos && (n = read(peer, buf, sizeof(buf))) > 0;)
    {
        request.append(buf, (size_t)n);
    }
    EXPECT_NE(request.find("\r\n\r\n"), std::string::npos);
    const std::string response = "HTTP/1.1 200 OK\r\ntransfer-encoding: Chunked\r\n\r\n"
                                 "4\r\nabcd\r\n3;ext=1\r\nefg\r\n0\r\n\r\n";
    /* The response is whole with the last chunk's size line; the blank line after it may be left
     * unread. */
    const size_t whole = response.rfind("0\r\n") + 3;
    size_t early_ends = 0;
    for (size_t sent = 0; sent < response.size(); sent++)
    {
        if (http_transfer_update(t, nullptr, nullptr) && sent < whole)
        {
            early_ends++;
        }
        ASSERT_EQ(write(peer, &response[sent], 1), 1);
    }
    EXPECT_EQ(early_ends, 0u) << "the transfer ended before the response was whole";
    /* The last bytes are read in steps that follow; the hang guard is the test's own timeout. */
    while (!http_transfer_update(t, nullptr, nullptr))
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    close(peer);
    close(listener);
    Result r;
    take_result(t, r);
    EXPECT_EQ(r.phase, HTTP_PHASE_DONE);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "abcdefg");
}

/* A peer that goes silent, before its headers or inside its body, ends the transfer failed
 * instead of holding it open for as long as the connection lasts. */
TEST(HttpClient, SilentPeerEndsTheTransfer)
{
    Peer peer;
    ASSERT_GT(peer.port(), 0);
    const std::string base = "http://127.0.0.1:" + std::to_string(peer.port());
    for (const char *path : {"/silent", "/silent-body"})
    {
        SCOPED_TRACE(path);
        Result r = fetch(base + path, 0, nullptr, nullptr, 200);
        ASSERT_TRUE(r.created);
        EXPECT_EQ(r.phase, HTTP_PHASE_FAILED);
        EXPECT_TRUE(r.error);
        EXPECT_TRUE(r.body.empty());
    }
}

/* A listener whose accept queue is full drops every further handshake, as an address behind a
 * firewall does: the connect gives up after its own timeout and the transfer is not created,
 * instead of holding the caller for the system's connect timeout of minutes. */
TEST(HttpClient, UnansweredConnectGivesUp)
{
    int port = 0;
    int listener = loopback_listener(0, &port);
    ASSERT_GE(listener, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons((uint16_t)port);

    /* Fill the queue: connections the listener never accepts. */
    std::vector<int> fillers;
    for (int i = 0; i < 4; i++)
    {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ASSERT_GE(fd, 0);
        connect(fd, (sockaddr *)&addr, sizeof(addr));
        fillers.push_back(fd);
    }
    /* Until one of them is left waiting for its answer, the queue is not yet full. */
    bool queue_full = false;
    for (int fd : fillers)
    {
        pollfd pfd = {fd, POLLOUT, 0};
        if (poll(&pfd, 1, 300) == 0)
        {
            queue_full = true;
        }
    }
    ASSERT_TRUE(queue_full) << "the loopback listener answered every handshake";

    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/";
    http_connection_t *conn = http_connection_new(url.c_str(), "GET", nullptr);
    ASSERT_NE(conn, nullptr);
    http_connection_scan_host(conn);
    ASSERT_TRUE(http_connection_parse(conn));
    http_connection_set_connect_timeout(conn, 200);
    auto start = std::chrono::steady_clock::now();
    http_transfer_t *t = http_transfer_new(conn);
    auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(t, nullptr);
    /* A hang guard, far below the system's timeout, not a speed check. */
    EXPECT_LT(waited, std::chrono::seconds(60));
    http_transfer_delete(t);
    http_connection_free(conn);
    for (int fd : fillers)
    {
        close(fd);
    }
    close(listener);
}

TEST(HttpClient, RequestText)
{
    Peer peer;
    ASSERT_GT(peer.port(), 0);
    const std::string base = "http://127.0.0.1:" + std::to_string(peer.port());
    Result get = fetch(base + "/echo?x=1");
    EXPECT_EQ(get.body, "GET /echo?x=1 HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: vantric\r\n"
                        "Connection: close\r\n\r\n");
    Result post = fetch(base + "/echo", 0, "POST", "a=b");
    EXPECT_EQ(post.body.substr(0, post.body.find("User-Agent")),
              "POST /echo HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: "
              "application/x-www-form-urlencoded\r\nContent-Length: 3\r\n");
    /* POST without a body is refused before anything is sent. */
    EXPECT_FALSE(fetch(base + "/echo", 0, "POST", nullptr).created);
}

TEST(HttpClient, UrlParsing)
{
    struct
    {
        const char *url;
        bool created;
        bool parsed;
        const char *host;
        unsigned port;
        const char *location;
    } cases[] = {
        {"http://example", true, true, "example", 80, ""},
        {"http://example/a/b?x", true, true, "example", 80, "a/b?x"},
        {"http://example?x", true, true, "example", 80, "?x"},
        {"http://example:8080", true, true, "example", 8080, ""},
        {"http://example:8080?q", true, true, "example", 8080, "?q"},
        {"https://example/x", true, true, "example", 443, "x"},
        {"http://example:/x", true, false, nullptr, 0, nullptr},
        {"http://example:x/", true, false, nullptr, 0, nullptr},
        {"ftp://example/x", false, false, nullptr, 0, nullptr},
        {"http://", false, false, nullptr, 0, nullptr},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.url);
        http_connection_t *conn = http_connection_new(c.url, nullptr, nullptr);
        ASSERT_EQ(conn != nullptr, c.created);
        if (!conn)
        {
            continue;
        }
        http_connection_scan_host(conn);
        EXPECT_EQ(http_connection_parse(conn), c.parsed);
        if (c.parsed)
        {
            EXPECT_STREQ(conn->host, c.host);
            EXPECT_EQ(conn->port, c.port);
            EXPECT_STREQ(conn->location, c.location);
        }
        http_connection_free(conn);
    }
    EXPECT_EQ(http_connection_new(nullptr, nullptr, nullptr), nullptr);
}

TEST(HttpClient, UrlEncoding)
{
    char *enc = nullptr;
    http_urlencode_alloc(&enc, "a b/c~\xC3\xA9");
    ASSERT_NE(enc, nullptr);
    EXPECT_STREQ(enc, "a%20b/c%7E%C3%A9");
    free(enc);

    char out[128];
    http_url_encode_path(out, "http://example/dir/a b.png?q=1&r", sizeof out);
    EXPECT_STREQ(out, "http://example/dir/a%20b.png%3Fq%3D1%26r");
    http_url_encode_path(out, "http://example", sizeof out);
    EXPECT_STREQ(out, "http://example/");
    char tiny[12];
    http_url_encode_path(tiny, "http://example/a b", sizeof tiny);
    EXPECT_EQ(strlen(tiny), sizeof tiny - 1);
}

/* A TLS peer whose certificate is for "localhost" only, trusted through SSL_CERT_FILE. */
TEST(HttpClient, TlsVerifiesCertificateAndHostName)
{
    const char *tmp = getenv("HOME");
    ASSERT_NE(tmp, nullptr);
    std::string dir = std::string(tmp) + "/tls";
    if (!make_test_certificate(dir))
    {
        GTEST_SKIP() << "openssl could not make a test certificate";
    }
    Peer peer({"--tls", dir + "/cert.pem", dir + "/key.pem"});
    ASSERT_GT(peer.port(), 0);
    const std::string port = std::to_string(peer.port());

    /* Not trusted: the handshake fails and no transfer exists. The log names the refusal and
     * its reason once, however often the caller tries. */
    static std::string logged;
    logged.clear();
    bool was_verbose = verbosity_is_enabled();
    verbosity_enable();
    log_set_debugger_output([](const char *text) { logged += text; });
    setenv("SSL_CERT_FILE", "/nonexistent", 1);
    for (int attempt = 0; attempt < 3; attempt++)
        EXPECT_FALSE(fetch("https://localhost:" + port + "/length").created);
    const std::string refused =
        "The certificate of \"localhost\" was refused: self-signed certificate.";
    EXPECT_NE(logged.find(refused), std::string::npos) << logged;
    EXPECT_EQ(logged.find(refused), logged.rfind(refused)) << logged;

    setenv("SSL_CERT_FILE", (dir + "/cert.pem").c_str(), 1);
    Result ok = fetch("https://localhost:" + port + "/echo");
    EXPECT_EQ(ok.phase, HTTP_PHASE_DONE);
    EXPECT_NE(ok.body.find("Host: localhost\r\n"), std::string::npos);
    /* Trusted certificate, wrong name. */
    EXPECT_FALSE(fetch("https://127.0.0.1:" + port + "/length").created);
    EXPECT_NE(logged.find("The certificate of \"127.0.0.1\" was refused: IP address mismatch."),
              std::string::npos)
        << logged;

    /* Only a certificate that failed its check is reported as refused: a server that closes the
     * connection during the handshake is another failure. */
    int closer_port = 0;
    int closer = loopback_listener(4, &closer_port);
    ASSERT_GE(closer, 0);
    std::thread close_one(
        [closer]
        {
            int c = accept(closer, nullptr, nullptr);
            if (c >= 0)
                close(c);
        });
    struct Case
    {
        std::string url;
        const char *trust;
        bool started;
        bool refused;
    };
    const Case cases[] = {
        {"https://localhost:" + port + "/length", "/nonexistent", false, true},
        {"https://127.0.0.1:" + port + "/length", "cert.pem", false, true},
        {"https://localhost:" + port + "/length", "cert.pem", true, false},
        {"https://localhost:" + std::to_string(closer_port) + "/length", "cert.pem", false, false},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.url + " trusting " + c.trust);
        setenv("SSL_CERT_FILE", c.trust[0] == '/' ? c.trust : (dir + "/" + c.trust).c_str(), 1);
        bool started = false;
        EXPECT_EQ(certificate_refused(c.url, &started), c.refused);
        EXPECT_EQ(started, c.started);
    }
    close_one.join();
    close(closer);
    log_set_debugger_output(nullptr);
    if (!was_verbose)
        verbosity_disable();
    unsetenv("SSL_CERT_FILE");
}

} // namespace
