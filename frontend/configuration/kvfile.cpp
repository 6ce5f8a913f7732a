#include "configuration/kvfile.h"

#include "configuration/file_io.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{
constexpr int KVFILE_MAX_INCLUDE_DEPTH = 15;

struct kv_entry
{
    std::string key;
    std::string value;
    bool from_include;
};
} // namespace

struct kvfile_t
{
    std::string path;
    bool has_path = false;
    std::vector<kv_entry> entries;
    std::unordered_map<std::string, size_t> index;
    std::vector<std::string> includes;
    std::string reference;
    bool has_reference = false;
    bool modified = false;
};

static void kvfile_put(kvfile_t *conf, const std::string &key, const std::string &value, bool from_include)
{
    auto it = conf->index.find(key);
    if (it != conf->index.end())
    {
        kv_entry &e = conf->entries[it->second];
        e.value = value;
        e.from_include = from_include;
        return;
    }
    conf->index.emplace(key, conf->entries.size());
    conf->entries.push_back({key, value, from_include});
}

static bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

static std::string dir_of(const std::string &path)
{
    size_t p = path.find_last_of("/\\");
    if (p == std::string::npos)
        return std::string();
    return path.substr(0, p + 1);
}

static std::string resolve(const std::string &base_file, const std::string &path)
{
    if (path.empty() || path[0] == '/' || base_file.empty())
        return path;
    return dir_of(base_file) + path;
}

// Reads a quoted text starting at s[i] == '"'; answers the text up to the closing quote (or
// the end of the line when it is missing).
static std::string quoted(const std::string &line, size_t i)
{
    size_t end = line.find('"', i + 1);
    if (end == std::string::npos)
        end = line.size();
    return line.substr(i + 1, end - i - 1);
}

static bool kvfile_parse(kvfile_t *conf, const char *text, size_t len, const std::string &path, int depth);

static bool kvfile_parse_file(kvfile_t *conf, const std::string &path, int depth)
{
    std::string data;
    if (!file_io_read(path.c_str(), &data))
        return false;
    return kvfile_parse(conf, data.data(), data.size(), path, depth);
}

static void kvfile_parse_line(kvfile_t *conf, const std::string &line, const std::string &path, int depth)
{
    size_t i = 0;
    while (i < line.size() && is_space(line[i]))
        i++;
    if (i >= line.size())
        return;
    if (line[i] == '#')
    {
        static const char inc[] = "#include";
        static const char ref[] = "#reference";
        if (line.compare(i, sizeof(inc) - 1, inc) == 0)
        {
            size_t q = line.find('"', i + sizeof(inc) - 1);
            if (q == std::string::npos)
                return;
            std::string target = quoted(line, q);
            if (target.empty())
                return;
            if (depth == 0)
                conf->includes.push_back(target);
            if (depth < KVFILE_MAX_INCLUDE_DEPTH)
            {
                kvfile_t sub;
                if (kvfile_parse_file(&sub, resolve(path, target), depth + 1))
                    for (const kv_entry &e : sub.entries)
                        kvfile_put(conf, e.key, e.value, true);
            }
        }
        else if (line.compare(i, sizeof(ref) - 1, ref) == 0)
        {
            size_t q = line.find('"', i + sizeof(ref) - 1);
            if (q == std::string::npos || depth != 0)
                return;
            conf->reference = quoted(line, q);
            conf->has_reference = !conf->reference.empty();
        }
        return;
    }
    size_t k0 = i;
    while (i < line.size() && !is_space(line[i]) && line[i] != '=')
        i++;
    std::string key = line.substr(k0, i - k0);
    while (i < line.size() && is_space(line[i]))
        i++;
    if (key.empty() || i >= line.size() || line[i] != '=')
        return;
    i++;
    while (i < line.size() && is_space(line[i]))
        i++;
    std::string value;
    if (i < line.size() && line[i] == '"')
        value = quoted(line, i);
    else
    {
        size_t v0 = i;
        while (i < line.size() && !is_space(line[i]))
            i++;
        value = line.substr(v0, i - v0);
    }
    kvfile_put(conf, key, value, depth > 0);
}

static bool kvfile_parse(kvfile_t *conf, const char *text, size_t len, const std::string &path, int depth)
{
    size_t pos = 0;
    while (pos < len)
    {
        const char *nl = static_cast<const char *>(std::memchr(text + pos, '\n', len - pos));
        size_t end = nl ? static_cast<size_t>(nl - text) : len;
        std::string line(text + pos, end - pos);
        size_t nul = line.find('\0');
        if (nul != std::string::npos)
            line.resize(nul);
        kvfile_parse_line(conf, line, path, depth);
        pos = end + 1;
    }
    return true;
}

kvfile_t *kvfile_new(const char *path)
{
    kvfile_t *conf = new kvfile_t;
    if (path)
    {
        conf->path = path;
        conf->has_path = true;
    }
    return conf;
}

kvfile_t *kvfile_new_from_path(const char *path)
{
    if (!path || !*path)
        return nullptr;
    std::string data;
    if (!file_io_read(path, &data))
        return nullptr;
    return kvfile_new_from_string(data.data(), data.size(), path);
}

kvfile_t *kvfile_new_from_string(const char *text, size_t len, const char *path)
{
    kvfile_t *conf = kvfile_new(path);
    if (text)
        kvfile_parse(conf, text, len, path ? path : "", 0);
    return conf;
}

void kvfile_free(kvfile_t *conf)
{
    delete conf;
}

bool kvfile_append_file(kvfile_t *conf, const char *path)
{
    if (!conf || !path || !*path)
        return false;
    kvfile_t other;
    if (!kvfile_parse_file(&other, path, 0))
        return false;
    for (const kv_entry &e : other.entries)
        kvfile_put(conf, e.key, e.value, e.from_include);
    return true;
}

const char *kvfile_path(const kvfile_t *conf)
{
    return conf && conf->has_path ? conf->path.c_str() : nullptr;
}

size_t kvfile_count(const kvfile_t *conf)
{
    return conf ? conf->entries.size() : 0;
}

bool kvfile_entry_at(const kvfile_t *conf, size_t index, kvfile_entry_t *out)
{
    if (!conf || index >= conf->entries.size())
        return false;
    const kv_entry &e = conf->entries[index];
    out->key = e.key.c_str();
    out->value = e.value.c_str();
    out->from_include = e.from_include;
    return true;
}

const char *kvfile_get(const kvfile_t *conf, const char *key)
{
    if (!conf || !key)
        return nullptr;
    auto it = conf->index.find(key);
    return it == conf->index.end() ? nullptr : conf->entries[it->second].value.c_str();
}

bool kvfile_exists(const kvfile_t *conf, const char *key)
{
    return kvfile_get(conf, key) != nullptr;
}

bool kvfile_get_bool(const kvfile_t *conf, const char *key, bool *out)
{
    const char *v = kvfile_get(conf, key);
    if (!v)
        return false;
    if (!std::strcmp(v, "true") || !std::strcmp(v, "1"))
        *out = true;
    else if (!std::strcmp(v, "false") || !std::strcmp(v, "0"))
        *out = false;
    else
        return false;
    return true;
}

static bool parse_signed(const char *v, long long lo, long long hi, long long *out)
{
    if (!v || !*v)
        return false;
    errno = 0;
    char *end = nullptr;
    long long n = std::strtoll(v, &end, 0);
    if (errno == ERANGE || end == v || n < lo || n > hi)
        return false;
    *out = n;
    return true;
}

bool kvfile_get_int(const kvfile_t *conf, const char *key, int32_t *out)
{
    long long n;
    if (!parse_signed(kvfile_get(conf, key), INT32_MIN, INT32_MAX, &n))
        return false;
    *out = static_cast<int32_t>(n);
    return true;
}

bool kvfile_get_uint(const kvfile_t *conf, const char *key, uint32_t *out)
{
    // Unsigned members accept negative texts as their 32-bit image ("-1" is 0xFFFFFFFF).
    long long n;
    if (!parse_signed(kvfile_get(conf, key), INT32_MIN, UINT32_MAX, &n))
        return false;
    *out = static_cast<uint32_t>(n);
    return true;
}

bool kvfile_get_uint64(const kvfile_t *conf, const char *key, uint64_t *out)
{
    const char *v = kvfile_get(conf, key);
    if (!v || !*v || *v == '-')
        return false;
    errno = 0;
    char *end = nullptr;
    unsigned long long n = std::strtoull(v, &end, 10);
    if (errno == ERANGE || end == v)
        return false;
    *out = n;
    return true;
}

bool kvfile_get_float(const kvfile_t *conf, const char *key, float *out)
{
    const char *v = kvfile_get(conf, key);
    if (!v || !*v)
        return false;
    errno = 0;
    char *end = nullptr;
    float f = std::strtof(v, &end);
    if (errno == ERANGE || end == v)
        return false;
    *out = f;
    return true;
}

bool kvfile_get_hex(const kvfile_t *conf, const char *key, uint32_t *out)
{
    const char *v = kvfile_get(conf, key);
    if (!v || !*v)
        return false;
    errno = 0;
    char *end = nullptr;
    unsigned long n = std::strtoul(v, &end, 16);
    if (errno == ERANGE || end == v || n > UINT32_MAX)
        return false;
    *out = static_cast<uint32_t>(n);
    return true;
}

void kvfile_set_string(kvfile_t *conf, const char *key, const char *value)
{
    if (!conf || !key || !value)
        return;
    auto it = conf->index.find(key);
    if (it != conf->index.end())
    {
        kv_entry &e = conf->entries[it->second];
        if (e.value == value)
            return;
        e.value = value;
        e.from_include = false;
        conf->modified = true;
        return;
    }
    conf->index.emplace(key, conf->entries.size());
    conf->entries.push_back({key, value, false});
    conf->modified = true;
}

void kvfile_set_int(kvfile_t *conf, const char *key, int value)
{
    kvfile_set_string(conf, key, std::to_string(value).c_str());
}

void kvfile_set_bool(kvfile_t *conf, const char *key, bool value)
{
    kvfile_set_string(conf, key, value ? "true" : "false");
}

void kvfile_remove(kvfile_t *conf, const char *key)
{
    if (!conf || !key)
        return;
    auto it = conf->index.find(key);
    if (it == conf->index.end())
        return;
    conf->entries.erase(conf->entries.begin() + static_cast<std::ptrdiff_t>(it->second));
    conf->index.clear();
    for (size_t i = 0; i < conf->entries.size(); i++)
        conf->index.emplace(conf->entries[i].key, i);
    conf->modified = true;
}

const char *kvfile_reference(const kvfile_t *conf)
{
    return conf && conf->has_reference ? conf->reference.c_str() : nullptr;
}

void kvfile_set_reference(kvfile_t *conf, const char *path)
{
    if (!conf)
        return;
    conf->reference = path ? path : "";
    conf->has_reference = !conf->reference.empty();
    conf->modified = true;
}

size_t kvfile_include_count(const kvfile_t *conf)
{
    return conf ? conf->includes.size() : 0;
}

const char *kvfile_include_at(const kvfile_t *conf, size_t index)
{
    return conf && index < conf->includes.size() ? conf->includes[index].c_str() : nullptr;
}

bool kvfile_modified(const kvfile_t *conf)
{
    return conf && conf->modified;
}

bool kvfile_write(kvfile_t *conf, const char *path, bool sort)
{
    if (!conf || !path || !*path)
        return false;
    if (!conf->modified)
        return true;
    std::string out;
    if (conf->has_reference)
    {
        std::string ref = conf->reference;
        std::replace(ref.begin(), ref.end(), '\\', '/');
        out += "#reference \"" + ref + "\"\n";
    }
    std::vector<const kv_entry *> rows;
    rows.reserve(conf->entries.size());
    for (const kv_entry &e : conf->entries)
        if (!e.from_include)
            rows.push_back(&e);
    if (sort)
        std::stable_sort(rows.begin(), rows.end(),
                         [](const kv_entry *a, const kv_entry *b) { return a->key < b->key; });
    for (const kv_entry *e : rows)
        out += e->key + " = \"" + e->value + "\"\n";
    for (const std::string &inc : conf->includes)
        out += "#include \"" + inc + "\"\n";
    if (!file_io_write_atomic(path, out.data(), out.size()))
        return false;
    conf->modified = false;
    return true;
}
