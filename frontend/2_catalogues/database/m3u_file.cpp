/*
 * Reads an M3U text into a list of entries, each with the path as written, an absolute path and an
 * optional label. m3u_file_init makes the list's own path canonical and then has m3u_file_load
 * parse the file line by line, passing every path it finds to m3u_file_add_entry. Relative paths
 * are resolved against the list's path, so that path must be set before an entry is added. Strings
 * come from malloc while the list object comes from new, and m3u_file_free releases both kinds.
 */
#include "2_catalogues/database/m3u_file.h"

#include "1_base/configuration/config_paths.h"
#include <file/file_path.h>
#include <streams/file_stream.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

struct m3u_file_t
{
    char *path;
    std::vector<m3u_file_entry_t> entries;
};

static char *dup_text(const std::string &s)
{
    char *p = static_cast<char *>(std::malloc(s.size() + 1));
    if (p)
        std::memcpy(p, s.c_str(), s.size() + 1);
    return p;
}

static bool has_m3u_extension(const char *path)
{
    const char *base = config_path_basename(path);
    const char *dot = std::strrchr(base, '.');
    return dot && strcasecmp(dot + 1, "m3u") == 0;
}

static std::string trim(const std::string &s)
{
    size_t a = 0, b = s.size();
    while (a < b && std::strchr(" \t\r\n\f\v", s[a]))
        a++;
    while (b > a && std::strchr(" \t\r\n\f\v", s[b - 1]))
        b--;
    return s.substr(a, b - a);
}

// Takes a leading slash, a leading double backslash, or a drive with a slash, as in D:\a.cue.
// D:a.cue counts as relative.
static bool is_absolute(const std::string &p)
{
    return (!p.empty() && p[0] == '/') || p.rfind("\\\\", 0) == 0 ||
           (p.size() > 2 && p[1] == ':' && (p[2] == '/' || p[2] == '\\'));
}

// Null for an empty path, a path cut to 4095 bytes that no longer ends in m3u, or a failed load. A
// missing file with the right extension still gives a list, with no entries.
m3u_file_t *m3u_file_init(const char *path)
{
    if (!path || !*path)
        return nullptr;
    std::string copy(path, std::min<size_t>(std::strlen(path), 4095));
    m3u_file_t *m3u = new m3u_file_t;
    m3u->path = dup_text(config_path_canonical(copy.c_str()));
    if (!m3u->path || !m3u_file_load(m3u))
    {
        m3u_file_free(m3u);
        return nullptr;
    }
    return m3u;
}

bool m3u_file_load(m3u_file_t *m3u)
{
    if (!m3u || !m3u->path || !*m3u->path || !has_m3u_extension(m3u->path))
        return false;
    std::string text;
    if (!config_read_file(m3u->path, &text))
        return true; // missing or unreadable: no entries
    std::string label;
    size_t pos = 0;
    // The bound includes size() so that a last line without a newline is handled. For "a\nb" pos
    // goes 0, 2, 4 and the loop ends.
    while (pos <= text.size())
    {
        size_t nl = text.find('\n', pos);
        if (nl == std::string::npos)
            nl = text.size();
        std::string line = trim(text.substr(pos, nl - pos));
        pos = nl + 1;
        if (line.empty())
            continue;
        // A label line applies to the next path line. An empty one keeps the label already
        // pending.
        if (line.rfind("#LABEL:", 0) == 0)
        {
            std::string l = trim(line.substr(7));
            if (!l.empty())
                label = l;
            continue;
        }
        // The label is what follows the first comma: "#EXTINF:0,Disk 1" gives "Disk 1".
        if (line.rfind("#EXTINF:", 0) == 0)
        {
            size_t comma = line.find(',');
            if (comma != std::string::npos)
            {
                std::string l = trim(line.substr(comma + 1));
                if (!l.empty())
                    label = l;
            }
            continue;
        }
        if (line[0] == '#')
            continue;
        std::string entry_path = line;
        // "d1.cue|Disk 1" splits into path and label, and this label replaces a pending one.
        size_t bar = line.find('|');
        if (bar != std::string::npos)
        {
            entry_path = trim(line.substr(0, bar));
            std::string l = trim(line.substr(bar + 1));
            if (!l.empty())
                label = l;
        }
        if (!entry_path.empty() && !m3u_file_add_entry(m3u, entry_path.c_str(), label.c_str()))
            return false;
        // Keeps a label from carrying over to the next path.
        label.clear();
    }
    return true;
}

bool m3u_file_add_entry(m3u_file_t *m3u, const char *path, const char *label)
{
    if (!m3u || !path || !*path)
        return false;
    m3u_file_entry_t e{dup_text(path), nullptr, (label && *label) ? dup_text(label) : nullptr};
    std::string full =
        is_absolute(path)
            ? config_path_canonical(path)
            : config_path_canonical(config_path_resolve_relative(m3u->path, path).c_str());
    if (!full.empty())
        e.full_path = dup_text(full);
    if (!e.full_path)
    {
        std::free(e.path);
        std::free(e.label);
        m3u->entries.push_back({nullptr, nullptr, nullptr});
        return false;
    }
    m3u->entries.push_back(e);
    return true;
}

size_t m3u_file_get_size(const m3u_file_t *m3u)
{
    return m3u ? m3u->entries.size() : 0;
}

// The entry stays owned by the list, and the pointer may dangle after a later m3u_file_add_entry,
// since the vector can move its elements.
bool m3u_file_get_entry(const m3u_file_t *m3u, size_t idx, const m3u_file_entry_t **entry)
{
    if (!m3u || idx >= m3u->entries.size())
        return false;
    *entry = &m3u->entries[idx];
    return true;
}

const char *m3u_file_get_path(const m3u_file_t *m3u)
{
    return m3u ? m3u->path : nullptr;
}

void m3u_file_free(m3u_file_t *m3u)
{
    if (!m3u)
        return;
    for (m3u_file_entry_t &e : m3u->entries)
    {
        std::free(e.path);
        std::free(e.full_path);
        std::free(e.label);
    }
    std::free(m3u->path);
    delete m3u;
}

// Judges by extension and a size above zero; the content is not read.
bool m3u_file_is_m3u(const char *path)
{
    if (!path || !*path || !has_m3u_extension(path))
        return false;
    long long size = 0;
    return config_file_stat(path, &size, nullptr) && size > 0;
}
