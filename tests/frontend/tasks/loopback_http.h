// A plain HTTP server on 127.0.0.1 for download tests: python3's http.server over a folder
// (200 with the file's bytes, 404 for a missing one).
#ifndef QV_TEST_LOOPBACK_HTTP_H
#define QV_TEST_LOOPBACK_HTTP_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>

#include "support/app_process.h"

namespace loopback_http
{

inline int free_tcp_port()
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, (sockaddr *)&a, sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, (sockaddr *)&a, &len);
    close(fd);
    return ntohs(a.sin_port);
}

inline bool accepts(int port)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons((uint16_t)port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = connect(fd, (sockaddr *)&a, sizeof a) == 0;
    close(fd);
    return ok;
}

class Server
{
  public:
    // Serves root; started() is false when it did not come up within ten seconds.
    explicit Server(const std::string &root, const std::string &log_path) : port_(free_tcp_port())
    {
        process_ = std::make_unique<app_process::Process>(
            std::vector<std::string>{"/usr/bin/env", "python3", "-m", "http.server", "--bind", "127.0.0.1",
                                     "--directory", root, std::to_string(port_)},
            log_path);
        up_ = process_->started() &&
              app_process::wait_until([&] { return accepts(port_); }, std::chrono::seconds(10));
    }
    bool started() const
    {
        return up_;
    }
    std::string url() const
    {
        return "http://127.0.0.1:" + std::to_string(port_);
    }

  private:
    int port_;
    bool up_ = false;
    std::unique_ptr<app_process::Process> process_;
};

} // namespace loopback_http

#endif
