// Read throughput of the virtual file system against plain read(2): a 64 MiB file read in 1-byte,
// 4 KiB and 1 MiB pieces. The 1-byte reads are compared with an unbuffered loop of 1-byte read(2)
// calls (over the first 4 MiB, as a full pass would take minutes), the others with read(2) of the
// same size. Each figure is the best of three passes over a file in the page cache.
#include <winrt/storage/vfs_uwp.h>

#include "bench_target.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

using clock_type = std::chrono::steady_clock;

namespace
{

const size_t FILE_SIZE = 64u << 20;
const size_t UNBUFFERED_SPAN = 4u << 20;

double seconds_since(clock_type::time_point start)
{
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

// Bytes per second of the VFS reading limit bytes of path in pieces of piece bytes.
// Best bytes per second of three passes reading limit bytes in pieces through one file
// interface: open() answers a handle (or exits), read() a count, close() ends the pass.
template <typename Open, typename Read, typename Close>
double best_rate(size_t piece, size_t limit, Open open_file, Read read_piece, Close close_file)
{
    double best = 0;
    std::vector<unsigned char> buf(piece);
    for (int pass = 0; pass < 3; pass++)
    {
        auto f = open_file();
        size_t total = 0;
        unsigned sum = 0;
        auto start = clock_type::now();
        while (total < limit)
        {
            int64_t n = read_piece(f, buf.data(), piece);
            if (n <= 0)
                break;
            sum += buf[0];
            total += (size_t)n;
        }
        double s = seconds_since(start);
        close_file(f);
        if (total != limit)
            std::exit(1);
        if (sum == 0xFFFFFFFFu)
            std::puts("");
        best = std::max(best, (double)total / s);
    }
    return best;
}

double vfs_rate(const std::string &path, size_t piece, size_t limit)
{
    return best_rate(
        piece, limit,
        [&]
        {
            auto *f = vfs_uwp_file_open(path.c_str(), VFS_UWP_ACCESS_READ, 0);
            if (!f)
                std::exit(1);
            return f;
        },
        [](auto *f, unsigned char *b, size_t n) { return (int64_t)vfs_uwp_file_read(f, b, n); },
        [](auto *f) { vfs_uwp_file_close(f); });
}

double posix_rate(const std::string &path, size_t piece, size_t limit)
{
    return best_rate(
        piece, limit,
        [&]
        {
            int fd = open(path.c_str(), O_RDONLY);
            if (fd < 0)
                std::exit(1);
            return fd;
        },
        [](int fd, unsigned char *b, size_t n) { return (int64_t)read(fd, b, n); },
        [](int fd) { close(fd); });
}

} // namespace

int main()
{
    const char *tmp = std::getenv("TMPDIR");
    std::string path =
        std::string(tmp && *tmp ? tmp : "/tmp") + "/bench_vfs." + std::to_string(getpid());
    {
        std::vector<unsigned char> block(1u << 20);
        for (size_t i = 0; i < block.size(); i++)
            block[i] = (unsigned char)(i * 131u + 7u);
        FILE *f = std::fopen(path.c_str(), "wb");
        if (!f)
            return 1;
        for (size_t i = 0; i < FILE_SIZE / block.size(); i++)
            std::fwrite(block.data(), 1, block.size(), f);
        std::fclose(f);
    }
    posix_rate(path, 1u << 20, FILE_SIZE); // into the page cache

    struct Row
    {
        const char *what;
        size_t piece;
        double goal; // VFS rate over read(2) rate
    } rows[] = {{"1 B", 1, 20.0}, {"4 KiB", 4096, 0.9}, {"1 MiB", 1u << 20, 0.9}};
    std::printf(
        "VFS read throughput, 64 MiB file (MiB/s; ratio to read(2) of the same piece size)\n");
    for (const Row &r : rows)
    {
        double v = vfs_rate(path, r.piece, FILE_SIZE);
        double p = posix_rate(path, r.piece, r.piece == 1 ? UNBUFFERED_SPAN : FILE_SIZE);
        double ratio = v / p;
        std::printf("  %-6s reads: VFS %9.1f MiB/s, read(2) %9.1f MiB/s\n", r.what, v / (1 << 20),
                    p / (1 << 20));
        bench::target("bench_vfs", std::string("VFS against read(2), ") + r.what + " reads", ratio,
                      "x", bench::Better::Higher, r.goal);
    }
    unlink(path.c_str());
    return 0;
}
