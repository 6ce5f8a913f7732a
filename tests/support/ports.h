// Loopback ports for programs a test starts, without a window in which another program could take
// them: a port merely found free (bound, read and closed) may be taken by anyone before the
// program binds it, and outgoing connections pick free ports too.
#ifndef QV_TEST_PORTS_H
#define QV_TEST_PORTS_H

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "support/app_process.h"

// Holds a loopback port for a program that binds it later with SO_REUSEADDR (a netplay host, the
// LAN discovery socket). The socket is bound with SO_REUSEADDR and so shares the port with the
// program, while other binds and the system's choice of ports pass it by. A TCP reservation never
// listens, so the program gets every connection; a UDP one is connected to the discard port, so
// the program gets every datagram from elsewhere.
class port_reservation
{
public:
    explicit port_reservation(int type = SOCK_STREAM)
    {
        fd = socket(AF_INET, type, 0);
        int one = 1;
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof(a);
        if (fd < 0 || setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one)) != 0 ||
            bind(fd, (sockaddr *)&a, sizeof(a)) != 0 || getsockname(fd, (sockaddr *)&a, &len) != 0)
            return;
        unsigned port = ntohs(a.sin_port);
        if (type == SOCK_DGRAM)
        {
            sockaddr_in discard{};
            discard.sin_family = AF_INET;
            discard.sin_port = htons(9);
            discard.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (connect(fd, (sockaddr *)&discard, sizeof(discard)) != 0)
                return;
        }
        held = port;
    }
    ~port_reservation()
    {
        if (fd >= 0)
            close(fd);
    }
    port_reservation(const port_reservation &) = delete;
    port_reservation &operator=(const port_reservation &) = delete;
    unsigned port() const
    {
        return held;
    }

private:
    int fd = -1;
    unsigned held = 0;
};

// An unconnected UDP socket of a process: its local address and port (host order).
struct udp_binding
{
    uint32_t address;
    unsigned port;
};

// The unconnected UDP sockets that process `pid` holds (read from /proc: the process's socket
// descriptors and the system's UDP table).
inline std::vector<udp_binding> unconnected_udp_sockets_of(pid_t pid)
{
    std::set<unsigned long> inodes;
    std::string fd_dir = "/proc/" + std::to_string(pid) + "/fd";
    if (DIR *d = opendir(fd_dir.c_str()))
    {
        while (dirent *e = readdir(d))
        {
            char target[64] = {0};
            ssize_t n = readlink((fd_dir + "/" + e->d_name).c_str(), target, sizeof(target) - 1);
            unsigned long inode = 0;
            if (n > 0 && std::sscanf(target, "socket:[%lu]", &inode) == 1)
                inodes.insert(inode);
        }
        closedir(d);
    }
    std::string table = app_process::read_file("/proc/" + std::to_string(pid) + "/net/udp");
    std::vector<udp_binding> found;
    for (size_t at = table.find('\n'); at != std::string::npos; at = table.find('\n', at + 1))
    {
        unsigned local_ip = 0, local_port = 0, remote_ip = 0, remote_port = 0;
        unsigned long inode = 0;
        if (std::sscanf(table.c_str() + at + 1,
                        " %*u: %x:%x %x:%x %*x %*x:%*x %*x:%*x %*x %*u %*u %lu", &local_ip,
                        &local_port, &remote_ip, &remote_port, &inode) == 5 &&
            inodes.count(inode) && remote_ip == 0 && remote_port == 0)
            found.push_back({ntohl(local_ip), local_port});
    }
    return found;
}

// The port of the unconnected UDP socket that process `pid` holds on the address (host order,
// 127.0.0.1 unless told), 0 when it holds none.
inline unsigned loopback_udp_port_of(pid_t pid, uint32_t address = INADDR_LOOPBACK)
{
    for (const udp_binding &b : unconnected_udp_sockets_of(pid))
        if (b.address == address)
            return b.port;
    return 0;
}

// Whether process `pid` holds an unconnected UDP socket on the port (on any address).
inline bool holds_udp_port(pid_t pid, unsigned port)
{
    for (const udp_binding &b : unconnected_udp_sockets_of(pid))
        if (b.port == port)
            return true;
    return false;
}

// Waits until the program has bound its command interface, started on port 0 (the system's
// choice), and answers that port; 0 when the program ended first or hung.
inline unsigned command_port_of(app_process::Process &program)
{
    unsigned port = 0;
    app_process::wait_until(
        [&] { return (port = loopback_udp_port_of(program.pid())) || program.ended(); });
    return port;
}

#endif
