// Content identification throughput: a 64 MiB content hashed from memory and from a file (the
// file is written beside this program and removed afterwards), and the same as a word-swapped
// N64 image, which is put in big-endian order on the way. The goal is 300 MB/s or more.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "ach_hash.h"
#include "bench_target.h"

namespace
{

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char **argv)
{
    (void)argc;
    const size_t size = 64u << 20;
    std::vector<uint8_t> content(size);
    uint32_t seed = 1;
    for (size_t i = 0; i < size; i++)
    {
        seed = seed * 1103515245u + 12345u;
        content[i] = (uint8_t)(seed >> 16);
    }

    char hash[33];
    const int rounds = 5;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; i++)
        ach_hash_buffer(hash, 2, content.data(), content.size());
    double buffer_rate = rounds * (size / 1e6) / seconds_since(start);

    std::string path = argv[0];
    path = path.substr(0, path.rfind('/') + 1) + "bench_ach_hash_content.n64";
    FILE *f = fopen(path.c_str(), "wb");
    if (!f || fwrite(content.data(), 1, size, f) != size)
    {
        fprintf(stderr, "cannot write %s\n", path.c_str());
        return 1;
    }
    fclose(f);
    start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; i++)
        ach_hash_generate_from_file(hash, 2, path.c_str());
    double file_rate = rounds * (size / 1e6) / seconds_since(start);

    // The word-swapped form: its first word marks it, every word is reversed before digesting.
    const uint8_t word_swapped[4] = {0x40, 0x12, 0x37, 0x80};
    std::copy(word_swapped, word_swapped + 4, content.begin());
    start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; i++)
        ach_hash_buffer(hash, 2, content.data(), content.size());
    double swapped_buffer_rate = rounds * (size / 1e6) / seconds_since(start);
    f = fopen(path.c_str(), "wb");
    if (!f || fwrite(content.data(), 1, size, f) != size)
    {
        fprintf(stderr, "cannot write %s\n", path.c_str());
        return 1;
    }
    fclose(f);
    start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; i++)
        ach_hash_generate_from_file(hash, 2, path.c_str());
    double swapped_file_rate = rounds * (size / 1e6) / seconds_since(start);
    remove(path.c_str());

    const struct
    {
        const char *what;
        double rate;
    } rates[] = {{"ach_hash of a 64 MiB buffer", buffer_rate},
                 {"ach_hash of a 64 MiB file", file_rate},
                 {"ach_hash of a word-swapped N64 buffer", swapped_buffer_rate},
                 {"ach_hash of a word-swapped N64 file", swapped_file_rate}};
    for (const auto &r : rates)
        bench::target("bench_ach_hash", r.what, r.rate, "MB/s", bench::Better::Higher, 300);
    return 0;
}
