// A plain HTTP server on 127.0.0.1 for download tests, serving a folder: 200 with a file's bytes,
// 404 for a missing one, a folder's index page (or a listing) and a redirect for a folder named
// without its closing slash; a POST goes to the test's handler, when it gave one. It runs on
// threads of the test process. The listening socket is bound and listening before the
// constructor returns, so a client may connect at once: its connection waits in the backlog until
// it is served.
//
// Each request is written to the log file as "<request line>" <status> <bytes>, before its
// answer goes out: a client that has its answer finds its request in the log.
#ifndef QV_TEST_LOOPBACK_HTTP_H
#define QV_TEST_LOOPBACK_HTTP_H

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/app_process.h"

namespace loopback_http
{

// The path part of a request target as a path below the served folder: the query and fragment
// dropped, %XX decoded, "." and empty parts skipped and ".." taking the part before it away (never
// above the folder). The closing slash is kept.
inline std::string path_below_root(const std::string &target)
{
    std::string path = target.substr(0, target.find_first_of("?#"));
    std::string decoded;
    for (size_t i = 0; i < path.size(); i++)
    {
        if (path[i] == '%' && i + 2 < path.size() && std::isxdigit((unsigned char)path[i + 1]) &&
            std::isxdigit((unsigned char)path[i + 2]))
        {
            decoded += (char)std::stoi(path.substr(i + 1, 2), nullptr, 16);
            i += 2;
        }
        else
            decoded += path[i];
    }
    std::vector<std::string> parts;
    size_t at = 0;
    while (at <= decoded.size())
    {
        size_t slash = decoded.find('/', at);
        std::string part =
            decoded.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
        if (part == "..")
        {
            if (!parts.empty())
                parts.pop_back();
        }
        else if (!part.empty() && part != ".")
            parts.push_back(part);
        if (slash == std::string::npos)
            break;
        at = slash + 1;
    }
    std::string out;
    for (const std::string &p : parts)
        out += "/" + p;
    if (!decoded.empty() && decoded.back() == '/')
        out += "/";
    return out;
}

// The body of the answer to a POST of body (of that content type) to path; it runs on a thread of
// the server, before the answer goes out.
using post_handler = std::function<std::string(
    const std::string &path, const std::string &content_type, const std::string &body)>;

class Server
{
public:
    // Serves root; the requests go to log_path (emptied first).
    Server(const std::string &root, const std::string &log_path, post_handler on_post = nullptr)
        : root_(root), on_post_(std::move(on_post))
    {
        log_fd_ = open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
        listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (log_fd_ < 0 || listen_fd_ < 0 || pipe2(stop_, O_CLOEXEC) != 0 ||
            bind(listen_fd_, (sockaddr *)&a, len) != 0 || listen(listen_fd_, 64) != 0 ||
            getsockname(listen_fd_, (sockaddr *)&a, &len) != 0)
            return;
        port_ = ntohs(a.sin_port);
        accepter_ = std::thread([this] { accept_loop(); });
    }
    ~Server()
    {
        if (stop_[1] >= 0)
            (void)!write(stop_[1], "x", 1);
        if (accepter_.joinable())
            accepter_.join();
        for (std::thread &t : connections_)
            t.join();
        for (int fd : {listen_fd_, log_fd_, stop_[0], stop_[1]})
            if (fd >= 0)
                close(fd);
    }
    Server(const Server &) = delete;
    Server &operator=(const Server &) = delete;

    bool started() const
    {
        return port_ > 0;
    }
    std::string url() const
    {
        return "http://127.0.0.1:" + std::to_string(port_);
    }

private:
    // Waits until fd is ready for `events` or the server stops; false when it stops.
    bool wait_for(int fd, short events) const
    {
        pollfd p[2] = {{fd, events, 0}, {stop_[0], POLLIN, 0}};
        for (;;)
        {
            int n = poll(p, 2, -1);
            if (n < 0 && errno == EINTR)
                continue;
            return n > 0 && !(p[1].revents & POLLIN);
        }
    }

    void accept_loop()
    {
        while (wait_for(listen_fd_, POLLIN))
        {
            int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0)
                connections_.emplace_back(
                    [this, fd]
                    {
                        serve(fd);
                        close(fd);
                    });
        }
    }

    bool send_all(int fd, const std::string &bytes) const
    {
        size_t sent = 0;
        while (sent < bytes.size())
        {
            if (!wait_for(fd, POLLOUT))
                return false;
            ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            if (n <= 0)
                return false;
            sent += (size_t)n;
        }
        return true;
    }

    static std::string reason(int status)
    {
        switch (status)
        {
            case 200:
                return "OK";
            case 301:
                return "Moved Permanently";
            case 400:
                return "Bad Request";
            case 404:
                return "File not found";
            default:
                return "Unsupported method";
        }
    }

    static std::string content_type(const std::string &path)
    {
        static const std::pair<const char *, const char *> types[] = {
            {".html", "text/html"},        {".htm", "text/html"}, {".txt", "text/plain"},
            {".json", "application/json"}, {".png", "image/png"}, {".zip", "application/zip"}};
        for (const auto &t : types)
        {
            size_t n = std::strlen(t.first);
            if (path.size() >= n && path.compare(path.size() - n, n, t.first) == 0)
                return t.second;
        }
        return "application/octet-stream";
    }

    // The value of a header of the request head (its name in any case), "" when it is absent.
    static std::string header(const std::string &head, const std::string &name)
    {
        std::string lower_name = name;
        for (char &c : lower_name)
            c = (char)std::tolower((unsigned char)c);
        size_t at = head.find("\r\n");
        while (at != std::string::npos)
        {
            size_t end = head.find("\r\n", at + 2);
            std::string line =
                head.substr(at + 2, end == std::string::npos ? std::string::npos : end - at - 2);
            std::string key = line.substr(0, line.find(':'));
            for (char &c : key)
                c = (char)std::tolower((unsigned char)c);
            if (key == lower_name && key.size() < line.size())
            {
                size_t value = line.find_first_not_of(' ', key.size() + 1);
                return value == std::string::npos ? "" : line.substr(value);
            }
            at = end;
        }
        return "";
    }

    // Reads one request, answers it and logs it.
    void serve(int fd)
    {
        std::string head;
        char buf[4096];
        while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536)
        {
            if (!wait_for(fd, POLLIN))
                return;
            ssize_t n = recv(fd, buf, sizeof buf, 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            head.append(buf, (size_t)n);
        }
        size_t head_end = head.find("\r\n\r\n");
        std::string body_in = head_end == std::string::npos ? "" : head.substr(head_end + 4);
        head = head.substr(0, head_end);
        std::string line = head.substr(0, head.find("\r\n"));
        size_t sp1 = line.find(' '), sp2 = line.rfind(' ');
        int status = 400;
        std::string body, type = "text/html", location;
        std::string method = line.substr(0, sp1);
        if (sp1 != std::string::npos && sp2 > sp1 && line.compare(sp2 + 1, 5, "HTTP/") == 0)
        {
            std::string target = line.substr(sp1 + 1, sp2 - sp1 - 1);
            if (method == "POST" && on_post_)
            {
                // The body as long as the request says, read to its end.
                size_t want = std::strtoul(header(head, "Content-Length").c_str(), nullptr, 10);
                while (body_in.size() < want)
                {
                    if (!wait_for(fd, POLLIN))
                        return;
                    ssize_t n = recv(fd, buf, sizeof buf, 0);
                    if (n < 0 && errno == EINTR)
                        continue;
                    if (n <= 0)
                        break;
                    body_in.append(buf, (size_t)n);
                }
                if (body_in.size() >= want)
                {
                    body = on_post_(target, header(head, "Content-Type"), body_in.substr(0, want));
                    type = "text/plain";
                    status = 200;
                }
            }
            else if (method != "GET" && method != "HEAD")
                status = 501;
            else
                status = answer(target, &body, &type, &location);
        }
        if (status != 200)
        {
            body = "<html><body><h1>Error " + std::to_string(status) + "</h1><p>" + reason(status) +
                   "</p></body></html>\n";
            type = "text/html";
        }
        std::string reply = "HTTP/1.0 " + std::to_string(status) + " " + reason(status) +
                            "\r\nServer: loopback\r\nContent-Type: " + type +
                            "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
        if (!location.empty())
            reply += "Location: " + location + "\r\n";
        reply += "Connection: close\r\n\r\n";
        if (method != "HEAD")
            reply += body;
        {
            std::lock_guard<std::mutex> lock(log_lock_);
            std::string entry = "\"" + line + "\" " + std::to_string(status) + " " +
                                std::to_string(body.size()) + "\n";
            (void)!write(log_fd_, entry.data(), entry.size());
        }
        if (!send_all(fd, reply))
            return;
        // What the client sent beyond the head is read away until it closes: closed with unread
        // bytes, the socket would reset the connection, and the client could lose the answer.
        shutdown(fd, SHUT_WR);
        while (wait_for(fd, POLLIN))
        {
            ssize_t n = recv(fd, buf, sizeof buf, 0);
            if (n == 0 || (n < 0 && errno != EINTR))
                break;
        }
    }

    // The status of a GET of target, with the body, its type and a redirect's location.
    int answer(const std::string &target, std::string *body, std::string *type,
               std::string *location) const
    {
        std::string rel = path_below_root(target);
        std::string path = root_ + rel;
        struct stat sb;
        if (stat(path.c_str(), &sb) == 0 && S_ISDIR(sb.st_mode))
        {
            if (rel.empty() || rel.back() != '/')
            {
                size_t q = target.find_first_of("?#");
                *location =
                    target.substr(0, q) + "/" + (q == std::string::npos ? "" : target.substr(q));
                return 301;
            }
            for (const char *index : {"index.html", "index.htm"})
                if (stat((path + index).c_str(), &sb) == 0 && S_ISREG(sb.st_mode))
                    return read_into(path + index, body, type);
            std::vector<std::string> names;
            if (DIR *d = opendir(path.c_str()))
            {
                while (dirent *e = readdir(d))
                    if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, ".."))
                        names.push_back(e->d_name);
                closedir(d);
            }
            std::sort(names.begin(), names.end());
            *body = "<html><body><ul>\n";
            for (const std::string &n : names)
                *body += "<li><a href=\"" + n + "\">" + n + "</a></li>\n";
            *body += "</ul></body></html>\n";
            *type = "text/html";
            return 200;
        }
        // A file named with a closing slash is not found.
        if (!rel.empty() && rel.back() == '/')
            return 404;
        return read_into(path, body, type);
    }

    static int read_into(const std::string &path, std::string *body, std::string *type)
    {
        struct stat sb;
        if (stat(path.c_str(), &sb) != 0 || !S_ISREG(sb.st_mode))
            return 404;
        *body = app_process::read_file(path);
        *type = content_type(path);
        return 200;
    }

    std::string root_;
    post_handler on_post_;
    int port_ = 0;
    int listen_fd_ = -1;
    int log_fd_ = -1;
    int stop_[2] = {-1, -1};
    std::mutex log_lock_;
    std::thread accepter_;
    // Only the accepting thread adds to it; the destructor joins them after that thread.
    std::vector<std::thread> connections_;
};

} // namespace loopback_http

#endif
