/*
 * Names, recognises and lists backup copies of core libraries. The backup's file name carries all
 * its data: core file name, local time, CRC, mode and the ".vcbk" ending.
 * core_backup_get_backup_path writes that form, and the type, CRC, core path and list functions
 * take it apart again, so a change to the layout must be made in all of them. Backups of one core
 * id share a folder, which is created when a path or list is requested. The backup files
 * themselves are neither written nor restored here.
 */
#include "2_catalogues/core_info/core_backup.h"

#include "1_base/configuration/config_paths.h"
#include "2_catalogues/core_info/core_info.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <file/file_path.h>
#include <lists/dir_list.h>
#include <log/log.h>
#include <mutex>
#include <streams/file_stream.h>
#include <string>
#include <strings.h>
#include <vector>

// Serialises this file's localtime_r call, which consults time zone data shared by the process.
static std::mutex g_backup_time_lock;

// Splits at dots and drops empty pieces, so "a..b" gives two parts. The loop runs up to and
// including the text's length, and the missing last dot is treated as if it stood at the end.
static std::vector<std::string> split_dots(const std::string &s)
{
    std::vector<std::string> parts;
    size_t p = 0;
    while (p <= s.size())
    {
        size_t d = s.find('.', p);
        if (d == std::string::npos)
            d = s.size();
        if (d > p)
            parts.push_back(s.substr(p, d - p));
        p = d + 1;
    }
    return parts;
}

static std::string extension(const std::string &name)
{
    size_t d = name.rfind('.');
    return d == std::string::npos ? std::string() : name.substr(d + 1);
}

// The folder is <base>/core_backups/<core id>, where base is the assets folder or, if that is
// empty, the core's own folder. It is created if absent, so merely listing backups can create it.
bool core_backup_get_backup_dir(const char *dir_core_lib, const char *dir_core_assets,
                                const char *core_filename, char *backup_dir, size_t len)
{
    if (!dir_core_lib || !*dir_core_lib || !core_filename || !*core_filename || !backup_dir)
        return false;
    char id[256];
    if (!core_info_get_file_id(core_filename, id, sizeof(id)))
        return false;
    std::string base = dir_core_assets && *dir_core_assets ? dir_core_assets : dir_core_lib;
    std::string dir = config_path_join(config_path_join(base.c_str(), "core_backups").c_str(), id);
    if (!path_is_directory(dir.c_str()) && !path_mkdir(dir.c_str()))
    {
        log_error("[core backup] Failed to create backup directory: %s.\n", dir.c_str());
        return false;
    }
    config_strlcpy(backup_dir, dir.c_str(), len);
    return true;
}

// Builds the name for a new backup from the current local time. "snes_vantric.so" with CRC 1a2b
// and mode 0, at 15:04:05 on 3 February 2024, becomes
// "snes_vantric.so.20240203T150405.00001a2b.0.vcbk".
bool core_backup_get_backup_path(const char *core_path, uint32_t crc, unsigned mode,
                                 const char *dir_core_assets, char *backup_path, size_t len)
{
    if (!core_path || !*core_path || !backup_path)
        return false;
    const char *name = config_path_basename(core_path);
    std::string dir = config_path_dirname(core_path);
    if (!*name || dir.empty())
        return false;
    char backup_dir[4096];
    if (!core_backup_get_backup_dir(dir.c_str(), dir_core_assets, name, backup_dir,
                                    sizeof(backup_dir)))
        return false;
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    {
        std::lock_guard<std::mutex> lock(g_backup_time_lock);
        localtime_r(&now, &tm);
    }
    char file[1024];
    // Zero-padded fields of fixed width, from year to second, make name order equal to time order
    // for one core, on which core_backup_list_init relies.
    std::snprintf(file, sizeof(file), "%s.%04u%02u%02uT%02u%02u%02u.%08x.%u%s", name,
                  static_cast<unsigned>(tm.tm_year + 1900), static_cast<unsigned>(tm.tm_mon + 1),
                  static_cast<unsigned>(tm.tm_mday), static_cast<unsigned>(tm.tm_hour),
                  static_cast<unsigned>(tm.tm_min), static_cast<unsigned>(tm.tm_sec), crc, mode,
                  ".vcbk");
    config_strlcpy(backup_path, config_path_join(backup_dir, file).c_str(), len);
    return true;
}

// The file must exist; after that the decision rests on its name, not its content.
core_backup_type core_backup_get_backup_type(const char *backup_path)
{
    if (!backup_path || !*backup_path || !path_is_valid(backup_path))
        return CORE_BACKUP_TYPE_INVALID;
    std::string name = config_path_basename(backup_path);
    std::string ext = extension(name);
    if (ext.empty())
        return CORE_BACKUP_TYPE_INVALID;
    if (!strcasecmp(ext.c_str(), "vcbk"))
    {
        std::vector<std::string> parts = split_dots(name);
        // The six parts are core name, library extension, time, CRC, mode and "vcbk". A core name
        // with a further dot gives seven parts and is rejected.
        if (parts.size() == 6 && !strcasecmp(parts[1].c_str(), CORE_INFO_LIBRARY_EXT))
            return CORE_BACKUP_TYPE_ARCHIVE;
        return CORE_BACKUP_TYPE_INVALID;
    }
    if (!strcasecmp(ext.c_str(), CORE_INFO_LIBRARY_EXT))
        return CORE_BACKUP_TYPE_LIB;
    return CORE_BACKUP_TYPE_INVALID;
}

// An archive's CRC is taken from its name without reading the file, whereas a plain library is
// read and its CRC calculated.
bool core_backup_get_backup_crc(const char *backup_path, uint32_t *crc)
{
    if (!backup_path || !*backup_path || !crc)
        return false;
    switch (core_backup_get_backup_type(backup_path))
    {
        case CORE_BACKUP_TYPE_ARCHIVE:
        {
            // Index 3 is the CRC: "snes_vantric.so.20240203T150405.00001a2b.0.vcbk" splits so that
            // parts[3] is "00001a2b".
            std::vector<std::string> parts = split_dots(config_path_basename(backup_path));
            *crc = 0;
            if (parts.size() != 6)
                return false;
            std::string hex = parts[3];
            if (hex.size() > 1 && (hex.rfind("0x", 0) == 0 || hex.rfind("0X", 0) == 0))
                hex = hex.substr(2);
            // strtoul would stop quietly at a bad character, so the text is checked first. Eight
            // hex digits are the most that fit 32 bits.
            if (hex.empty() || hex.size() > 8 ||
                hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
                return false;
            uint32_t v = static_cast<uint32_t>(std::strtoul(hex.c_str(), nullptr, 16));
            // Zero counts as no CRC, so the caller gets a failure and *crc stays 0.
            if (v == 0)
                return false;
            *crc = v;
            return true;
        }
        case CORE_BACKUP_TYPE_LIB:
            *crc = file_crc32(backup_path);
            return true;
        default:
            return false;
    }
}

// Tells where a backup would be restored to, inside dir_cores. A plain library keeps its name; an
// archive's name is cut back to the core's file name.
core_backup_type core_backup_get_core_path(const char *backup_path, const char *dir_cores,
                                           char *core_path, size_t len)
{
    if (!backup_path || !*backup_path || !dir_cores || !*dir_cores || !core_path)
        return CORE_BACKUP_TYPE_INVALID;
    std::string name = config_path_basename(backup_path);
    if (name.empty())
        return CORE_BACKUP_TYPE_INVALID;
    core_backup_type type = core_backup_get_backup_type(backup_path);
    if (type == CORE_BACKUP_TYPE_ARCHIVE)
    {
        size_t first = name.find('.');
        // The name up to the second dot is the core file: "snes_vantric.so.20240203T150405..."
        // gives "snes_vantric.so".
        size_t second = first == std::string::npos ? std::string::npos : name.find('.', first + 2);
        if (first == std::string::npos || second == std::string::npos)
            return CORE_BACKUP_TYPE_INVALID;
        config_strlcpy(core_path,
                       config_path_join(dir_cores, name.substr(0, second).c_str()).c_str(), len);
        return type;
    }
    if (type == CORE_BACKUP_TYPE_LIB)
    {
        config_strlcpy(core_path, config_path_join(dir_cores, name.c_str()).c_str(), len);
        return type;
    }
    return CORE_BACKUP_TYPE_INVALID;
}

// Returns null rather than an empty list, so a list that is returned has at least one entry. The
// caller frees it with core_backup_list_free.
core_backup_list_t *core_backup_list_init(const char *core_path, const char *dir_core_assets)
{
    if (!core_path || !*core_path)
        return nullptr;
    std::string name = config_path_basename(core_path);
    std::string dir = config_path_dirname(core_path);
    char backup_dir[4096];
    if (name.empty() || dir.empty() ||
        !core_backup_get_backup_dir(dir.c_str(), dir_core_assets, name.c_str(), backup_dir,
                                    sizeof(backup_dir)))
        return nullptr;
    string_list *files = string_list_new();
    if (!files)
        return nullptr;
    if (!dir_list_append(files, backup_dir, ".vcbk", false, false, false, false) ||
        files->size == 0)
    {
        string_list_free(files);
        return nullptr;
    }
    // The time directly follows the core name in the file name, so sorting by name puts one core's
    // backups in order of age.
    dir_list_sort(files, true);
    auto *list = static_cast<core_backup_list_t *>(std::calloc(1, sizeof(core_backup_list_t)));
    if (list)
        list->entries = static_cast<core_backup_list_entry_t *>(
            std::calloc(files->size, sizeof(core_backup_list_entry_t)));
    if (!list || !list->entries)
    {
        std::free(list);
        string_list_free(files);
        return nullptr;
    }
    // Capacity counts the files found, while size grows only with those accepted below.
    list->capacity = files->size;
    for (size_t i = 0; i < files->size; i++)
    {
        const char *path = files->elems[i].data;
        std::string file = config_path_basename(path);
        // The folder belongs to a core id, and ids drop some suffixes: "snes_vantric.so" and
        // "snes_vantric_x.so" share one. The prefix test keeps the other library's backups out.
        if (file.compare(0, name.size(), name) != 0)
            continue;
        std::string rest = file.substr(name.size());
        size_t dot = rest.rfind('.');
        if (dot != std::string::npos)
            rest.resize(dot);
        core_backup_list_entry_t e{};
        char tail = 0;
        // Exactly eight values must be read. The final %c catches text after the mode:
        // ".20240203T150405.00001a2b.0" gives 8, but a trailing "x" gives 9 and the file is
        // skipped.
        if (std::sscanf(rest.c_str(), ".%04u%02u%02uT%02u%02u%02u.%08x.%u%c", &e.date.year,
                        &e.date.month, &e.date.day, &e.date.hour, &e.date.minute, &e.date.second,
                        &e.crc, &e.backup_mode, &tail) != 8)
            continue;
        // The path is copied only after the name is accepted, so a skipped file leaves nothing to
        // free; the copy also outlives the directory listing.
        e.backup_path = strdup(path);
        list->entries[list->size++] = e;
    }
    string_list_free(files);
    if (list->size == 0)
    {
        core_backup_list_free(list);
        return nullptr;
    }
    return list;
}

void core_backup_list_free(core_backup_list_t *list)
{
    if (!list)
        return;
    for (size_t i = 0; i < list->size; i++)
        std::free(list->entries[i].backup_path);
    std::free(list->entries);
    std::free(list);
}
