// The machine as the platform driver reports it.
#include "app_host/app_system_info.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/utsname.h>

namespace
{
// The first bytes of a small system file (these are a few kilobytes at most).
std::string read_small(const char *path)
{
    std::string out;
    FILE *f = std::fopen(path, "r");
    if (!f)
        return out;
    char buf[4096];
    size_t n;
    // Reading runs until fread returns nothing, since files under /proc do not report a useful
    // size. The cap is tested before each chunk.
    while (out.size() < 65536 && (n = std::fread(buf, 1, sizeof(buf), f)) > 0)
        out.append(buf, n);
    std::fclose(f);
    return out;
}
} // namespace

uint64_t meminfo_value_bytes(const char *text, const char *key)
{
    if (!text || !key)
        return 0;
    size_t klen = std::strlen(key);
    for (const char *line = text; line && *line;)
    {
        // The colon must follow the key directly, so a longer name that merely starts with it does
        // not match.
        if (std::strncmp(line, key, klen) == 0 && line[klen] == ':')
        {
            // strtoull skips the padding and stops at the unit: "MemTotal:   16384 kB" gives
            // 16384, returned as 16777216 bytes.
            unsigned long long kb = std::strtoull(line + klen + 1, nullptr, 10);
            return (uint64_t)kb * 1024u;
        }
        line = std::strchr(line, '\n');
        if (line)
            line++;
    }
    return 0;
}

void os_release_value(const char *text, const char *key, char *out, size_t size)
{
    if (!out || !size)
        return;
    // Cleared first, so a missing key or null text leaves an empty string.
    out[0] = '\0';
    if (!text || !key)
        return;
    size_t klen = std::strlen(key);
    for (const char *line = text; line && *line;)
    {
        const char *end = std::strchr(line, '\n');
        size_t len = end ? (size_t)(end - line) : std::strlen(line);
        // The length test keeps line[klen] inside this line; "KEY=" passes and yields an empty
        // value.
        if (len > klen && std::strncmp(line, key, klen) == 0 && line[klen] == '=')
        {
            std::string v(line + klen + 1, len - klen - 1);
            // One matching pair of quotes is removed; the size test keeps a lone quote from
            // counting as both ends.
            if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
                v = v.substr(1, v.size() - 2);
            std::snprintf(out, size, "%s", v.c_str());
            return;
        }
        line = end ? end + 1 : nullptr;
    }
}

void uwp_get_os(char *name, size_t size, int *major, int *minor)
{
    struct utsname u;
    // On failure none of the outputs are written, so the caller's earlier values remain.
    if (uname(&u) != 0)
        return;
    if (name && size)
        std::snprintf(name, size, "%s", u.sysname);
    int ma = 0, mi = 0;
    // A release such as "6.1.0-13" gives 6 and 1; parts that do not parse stay 0.
    std::sscanf(u.release, "%d.%d", &ma, &mi);
    if (major)
        *major = ma;
    if (minor)
        *minor = mi;
}

uint64_t uwp_get_total_mem(void)
{
    return meminfo_value_bytes(read_small("/proc/meminfo").c_str(), "MemTotal");
}

uint64_t uwp_get_used_mem(void)
{
    // Both values come from one read, so they describe the same moment.
    std::string text = read_small("/proc/meminfo");
    uint64_t total = meminfo_value_bytes(text.c_str(), "MemTotal");
    uint64_t available = meminfo_value_bytes(text.c_str(), "MemAvailable");
    return total >= available ? total - available : 0;
}

void uwp_get_distribution_version(char *text, size_t size)
{
    os_release_value(read_small("/etc/os-release").c_str(), "PRETTY_NAME", text, size);
}
