// Loading a rich presence script of 4 MiB: one lookup of about 50,000 items in ascending order
// (the order a generated script lists them in), then the same items descending. Both passes of
// the load (sizing and parsing) are timed; the goal is a load within 100 ms.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ach_runtime.h"
#include "bench_target.h"

namespace
{

std::string script_of(bool ascending)
{
    std::vector<std::string> lines;
    size_t bytes = 0;
    for (uint32_t i = 0; i < 50000; i++)
    {
        char line[128];
        // Each item its own label, so that no two run on into one range: 50,000 lines of about
        // 84 bytes make the 4 MiB script.
        int n = snprintf(
            line, sizeof line,
            "%u=Place number %u in the long list of the places of this game, very far off\n", i * 2,
            i);
        lines.emplace_back(line, (size_t)n);
        bytes += (size_t)n;
    }
    std::string text = "Lookup:Place\n";
    text.reserve(bytes + 64);
    if (ascending)
        for (const std::string &l : lines)
            text += l;
    else
        for (auto it = lines.rbegin(); it != lines.rend(); ++it)
            text += *it;
    text += "\nDisplay:\nAt @Place(0x 10)\n";
    return text;
}

// The best of `runs` loads, in milliseconds.
double load_ms(const std::string &text, size_t *items_out, int runs)
{
    double best = 1e9;
    for (int run = 0; run < runs; run++)
    {
        auto t0 = std::chrono::steady_clock::now();
        int size = ach_richpresence_size(text.c_str());
        if (size < 0)
        {
            fprintf(stderr, "the script was refused: %d\n", size);
            return -1;
        }
        std::vector<uint64_t> block((size_t)size / 8 + 1);
        ach_richpresence_t *rp = ach_parse_richpresence(block.data(), (uint32_t)size, text.c_str());
        auto t1 = std::chrono::steady_clock::now();
        if (!rp)
            return -1;
        best = std::min(best, std::chrono::duration<double, std::milli>(t1 - t0).count());
        *items_out = 0;
        std::vector<const ach_richpresence_lookup_item_t *> stack{rp->first_lookup->root};
        while (!stack.empty())
        {
            const ach_richpresence_lookup_item_t *n = stack.back();
            stack.pop_back();
            if (!n)
                continue;
            (*items_out)++;
            stack.push_back(n->left);
            stack.push_back(n->right);
        }
    }
    return best;
}

} // namespace

int main(int argc, char **argv)
{
    // The number of loads of each script whose best is reported (5 unless given).
    int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    bool ok = true;
    for (bool ascending : {true, false})
    {
        std::string text = script_of(ascending);
        size_t items = 0;
        double ms = load_ms(text, &items, runs);
        const char *order = ascending ? "ascending" : "descending";
        printf("rich presence of %.1f MiB, one lookup of %zu items %s: loaded in %.1f ms\n",
               text.size() / 1048576.0, items, order, ms);
        ok &= ms >= 0;
        bench::target("bench_ach_richpresence",
                      std::string("4 MiB script, lookup of 50,000 items ") + order, ms, "ms",
                      bench::Better::Lower, 100);
    }
    return ok ? 0 : 1;
}
