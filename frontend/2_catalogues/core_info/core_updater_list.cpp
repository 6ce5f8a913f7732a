#include "2_catalogues/core_info/core_updater_list.h"

#include "1_base/configuration/config_paths.h"
#include "2_catalogues/core_info/core_info.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <file/config_file.h>
#include <file/file_path.h>
#include <log/log.h>
#include <string>
#include <strings.h>
#include <vector>

static char *dup_text(const std::string &s)
{
    return strdup(s.c_str());
}

core_updater_info_t *core_info_get_core_updater_info(const char *info_path)
{
    if (!info_path || !*info_path || !path_is_valid(info_path))
        return nullptr;
    config_file_t *conf = config_file_new_from_path_to_string(info_path);
    if (!conf)
        return nullptr;
    auto *info = static_cast<core_updater_info_t *>(std::calloc(1, sizeof(core_updater_info_t)));
    if (info)
    {
        const char *v;
        if ((v = config_get_value(conf, "display_name")) && *v)
            info->display_name = strdup(v);
        if ((v = config_get_value(conf, "description")) && *v)
            info->description = strdup(v);
        if ((v = config_get_value(conf, "license")) && *v)
            info->licenses = strdup(v);
        config_get_bool(conf, "is_experimental", &info->is_experimental);
    }
    config_file_free(conf);
    return info;
}

void core_info_free_core_updater_info(core_updater_info_t *info)
{
    if (!info)
        return;
    std::free(info->display_name);
    std::free(info->description);
    std::free(info->licenses);
    std::free(info);
}

void core_updater_url_encode_path(const char *url, char *out, size_t len)
{
    std::string in = url ? url : "", res;
    size_t start = 0;
    size_t scheme = in.find("://");
    if (scheme != std::string::npos)
    {
        size_t host_end = in.find('/', scheme + 3);
        start = host_end == std::string::npos ? in.size() : host_end;
    }
    res = in.substr(0, start);
    static const char hex[] = "0123456789ABCDEF";
    for (size_t i = start; i < in.size(); i++)
    {
        unsigned char c = static_cast<unsigned char>(in[i]);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            std::strchr("-_.~/", c))
            res += static_cast<char>(c);
        else
        {
            res += '%';
            res += hex[c >> 4];
            res += hex[c & 15];
        }
    }
    config_strlcpy(out, res.c_str(), len);
}

static void free_entry(core_updater_list_entry_t *e)
{
    std::free(e->remote_filename);
    std::free(e->remote_core_path);
    std::free(e->local_core_path);
    std::free(e->local_info_path);
    std::free(e->display_name);
    std::free(e->description);
    string_list_free(e->licenses_list);
    std::memset(e, 0, sizeof(*e));
}

void core_updater_list_free(core_updater_list_t *list)
{
    if (!list)
        return;
    for (size_t i = 0; i < list->size; i++)
        free_entry(&list->entries[i]);
    std::free(list->entries);
    list->entries = nullptr;
    list->size = list->capacity = 0;
    list->type = 0;
}

size_t core_updater_list_size(const core_updater_list_t *list)
{
    return list ? list->size : 0;
}

bool core_updater_list_get_index(const core_updater_list_t *list, size_t idx,
                                 const core_updater_list_entry_t **entry)
{
    if (!list || !entry || idx >= list->size)
        return false;
    *entry = &list->entries[idx];
    return true;
}

// A file name from the server names one file inside the cores folder: no separators, no
// parent references, nothing that could resolve outside it.
static bool safe_remote_name(const std::string &name)
{
    if (name.empty() || name == "." || name == ".." || name.find("..") != std::string::npos)
        return false;
    for (char c : name)
        if (c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20)
            return false;
    return true;
}

static std::string strip_ext(const std::string &s)
{
    size_t d = s.rfind('.');
    return d == std::string::npos ? s : s.substr(0, d);
}

static bool parse_line(core_updater_list_t *list, const std::vector<std::string> &tokens,
                       const char *dir_cores, const char *dir_info, const char *url)
{
    if (tokens.size() < 3)
        return false;
    const std::string &date = tokens[0], &crc_text = tokens[1], &name = tokens[2];
    for (size_t i = 0; i < list->size; i++)
        if (!std::strcmp(list->entries[i].remote_filename, name.c_str()))
            return false;
    if (!safe_remote_name(name))
    {
        log_warn("[core updater] Ignoring index line with unsafe file name \"%s\".\n",
                 name.c_str());
        return false;
    }
    std::vector<std::string> parts;
    size_t p = 0;
    while (p <= date.size())
    {
        size_t d = date.find('-', p);
        if (d == std::string::npos)
            d = date.size();
        if (d > p)
            parts.push_back(date.substr(p, d - p));
        p = d + 1;
    }
    if (parts.size() < 3)
        return false;
    auto number = [](const std::string &s) -> unsigned
    {
        if (s.empty() || s.size() > 9 || s.find_first_not_of("0123456789") != std::string::npos)
            return 0;
        return static_cast<unsigned>(std::strtoul(s.c_str(), nullptr, 10));
    };
    std::string hex = crc_text;
    if (hex.size() > 1 && (hex.rfind("0x", 0) == 0 || hex.rfind("0X", 0) == 0))
        hex = hex.substr(2);
    if (hex.empty() || hex.size() > 8 ||
        hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return false;
    uint32_t crc = static_cast<uint32_t>(std::strtoul(hex.c_str(), nullptr, 16));
    if (crc == 0 || !dir_cores || !*dir_cores || !dir_info || !*dir_info || !url || !*url)
        return false;

    core_updater_list_entry_t e{};
    e.date.year = number(parts[0]);
    e.date.month = number(parts[1]);
    e.date.day = number(parts[2]);
    e.crc = crc;
    e.remote_filename = dup_text(name);
    std::string remote = url;
    if (remote.back() != '/' && remote.back() != '\\')
        remote += remote.find('\\') != std::string::npos && remote.find('/') == std::string::npos
                      ? '\\'
                      : '/';
    remote += name;
    char encoded[8192];
    core_updater_url_encode_path(remote.c_str(), encoded, sizeof(encoded));
    e.remote_core_path = dup_text(encoded);
    bool zip = path_is_compressed_file(name.c_str());
    std::string local = zip ? strip_ext(name) : name;
    e.local_core_path =
        dup_text(config_path_canonical(config_path_join(dir_cores, local.c_str()).c_str()));
    std::string info_name = strip_ext(name);
    if (zip)
        info_name = strip_ext(info_name);
    size_t us = info_name.rfind('_');
    if (us != std::string::npos && info_name.compare(us, std::string::npos, "_vantric") != 0)
        info_name.resize(us);
    std::string info_path = config_path_join(dir_info, info_name.c_str());
    if (info_path.size() + 5 < 4096)
        info_path += ".info";
    e.local_info_path = dup_text(info_path);

    core_updater_info_t *info = core_info_get_core_updater_info(e.local_info_path);
    if (info && info->display_name)
    {
        e.display_name = strdup(info->display_name);
        e.is_experimental = info->is_experimental;
    }
    else
    {
        e.display_name = dup_text(name);
        e.is_experimental = true;
    }
    e.description = dup_text(info && info->description ? info->description : "");
    if (info && info->licenses)
        e.licenses_list = string_split(info->licenses, "|");
    core_info_free_core_updater_info(info);

    if (list->size >= list->capacity)
    {
        size_t cap = std::max<size_t>({16, list->size + 1, list->capacity * 2});
        auto *grown = static_cast<core_updater_list_entry_t *>(
            std::realloc(list->entries, cap * sizeof(core_updater_list_entry_t)));
        if (!grown)
        {
            free_entry(&e);
            return false;
        }
        list->entries = grown;
        list->capacity = cap;
    }
    list->entries[list->size++] = e;
    return true;
}

bool core_updater_list_parse_network_data(core_updater_list_t *list, const char *path_dir_cores,
                                          const char *path_dir_info,
                                          const char *network_buildbot_url, const char *data,
                                          size_t len)
{
    if (!list || !data || len == 0)
        return false;
    core_updater_list_free(list);
    std::string text(data, len);
    size_t pos = 0;
    bool any_line = false;
    while (pos < text.size())
    {
        size_t nl = text.find('\n', pos);
        if (nl == std::string::npos)
            nl = text.size();
        std::string line = text.substr(pos, nl - pos);
        pos = nl + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        any_line = true;
        std::vector<std::string> tokens;
        size_t p = 0;
        while (p < line.size())
        {
            size_t sp = line.find(' ', p);
            if (sp == std::string::npos)
                sp = line.size();
            if (sp > p)
                tokens.push_back(line.substr(p, sp - p));
            p = sp + 1;
        }
        parse_line(list, tokens, path_dir_cores, path_dir_info, network_buildbot_url);
    }
    if (!any_line || list->size == 0)
        return false;
    std::stable_sort(list->entries, list->entries + list->size,
                     [](const core_updater_list_entry_t &a, const core_updater_list_entry_t &b)
                     {
                         if (!a.display_name || !*a.display_name || !b.display_name ||
                             !*b.display_name)
                             return false;
                         return strcasecmp(a.display_name, b.display_name) < 0;
                     });
    list->type = 1;
    return true;
}
