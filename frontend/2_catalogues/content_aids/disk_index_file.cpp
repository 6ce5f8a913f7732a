/*
 * Keeps a small JSON record of a disk index and image path in a file named after the content. Init
 * derives the file's path and loads what is there, set changes the values in memory, and save
 * writes them back. The `modified` flag links the three: it is raised by a real change or a failed
 * load, and lowered by a successful write. Init has to come first, because load and save take
 * their path from the record.
 */
#include "2_catalogues/content_aids/disk_index_file.h"

#include "1_base/configuration/config_paths.h"
#include "2_catalogues/core_info/json_lite.h"
#include <file/file_path.h>
#include <log/log.h>
#include <streams/file_stream.h>

#include <cstring>
#include <string>

static void reset(disk_index_file_t *rec)
{
    rec->image_index = 0;
    rec->image_path[0] = '\0';
    rec->file_path[0] = '\0';
    rec->modified = false;
}

// True means that the record has a usable path, not that a file was read. On failure the record is
// left reset, with an empty path.
bool disk_index_file_init(disk_index_file_t *rec, const char *content_path, const char *dir)
{
    if (!rec)
        return false;
    reset(rec);
    if (!content_path || !*content_path)
        return false;
    // Drops the last extension: "/games/disc.m3u" gives "disc", and so "disc.vdci". A name such as
    // ".m3u" leaves nothing and is refused.
    std::string name = config_path_basename(content_path);
    size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name.resize(dot);
    if (name.empty())
        return false;
    std::string directory = dir && *dir ? std::string(dir) : config_path_dirname(content_path);
    if (directory.empty())
        directory = "./";
    if (!path_is_directory(directory.c_str()) && !path_mkdir(directory.c_str()))
    {
        log_error("[disk index file] failed to create directory for disk index file: %s\n",
                  directory.c_str());
        return false;
    }
    std::string path = config_path_join(directory.c_str(), name.c_str()) + ".vdci";
    // A path that is too long is refused rather than cut, since a cut path would name a different
    // file.
    if (path.size() >= sizeof(rec->file_path))
        return false;
    config_strlcpy(rec->file_path, path.c_str(), sizeof(rec->file_path));
    // With nothing loaded, the flag makes the next save create the file even if no disk change
    // follows.
    if (!disk_index_file_load(rec))
        rec->modified = true;
    return true;
}

bool disk_index_file_load(disk_index_file_t *rec)
{
    if (!rec || !rec->file_path[0] || !path_is_valid(rec->file_path))
        return false;
    std::string text;
    if (!config_read_file(rec->file_path, &text))
    {
        log_error("[disk index file] Failed to open disk index record file: %s\n", rec->file_path);
        return false;
    }
    json_value root;
    json_error err;
    if (!json_parse(text.data(), text.size(), &root, &err))
    {
        log_warn("[disk index file] Error parsing disk index file: %s\n", rec->file_path);
        log_error("[disk index file] Error: Invalid JSON at line %d, column %d - %s.\n", err.line,
                  err.column, err.message.empty() ? "format error" : err.message.c_str());
    }
    uint32_t index = 0;
    std::string path;
    if (root.kind == JV_OBJECT)
    {
        const json_value *v = root.get("image_index");
        if (v && v->kind == JV_NUMBER)
        {
            // Ten digits are enough for 4294967295 and keep std::stoull from overflowing. Text
            // such as "-1" or "1.5" gives 0, and so does 9999999999, which passes the digit test
            // but exceeds UINT32_MAX.
            bool digits = !v->text.empty() && v->text.size() <= 10;
            for (char c : v->text)
                digits = digits && c >= '0' && c <= '9';
            unsigned long long n = digits ? std::stoull(v->text) : 0;
            index = n <= UINT32_MAX ? static_cast<uint32_t>(n) : 0;
        }
        const json_value *p = root.get("image_path");
        if (p && p->kind == JV_STRING && !p->text.empty())
            path = p->text;
    }
    rec->image_index = index;
    config_strlcpy(rec->image_path, path.c_str(), sizeof(rec->image_path));
    return true;
}

bool disk_index_file_save(disk_index_file_t *rec)
{
    if (!rec)
        return false;
    // Tested before the path, so an unchanged record without a file still counts as saved.
    if (!rec->modified)
        return true;
    if (!rec->file_path[0])
        return false;
    log_info("[disk index file] Saving disk index file: %s\n", rec->file_path);
    json_writer_lite w;
    w.begin_object();
    w.key("version");
    w.value_string("1.0");
    w.key("image_index");
    w.value_uint(rec->image_index);
    w.key("image_path");
    w.value_string(rec->image_path);
    w.end_object();
    if (!config_write_file(rec->file_path, w.out.data(), w.out.size()))
    {
        log_error("[disk index file] Error writing disk index file: %s\n", rec->file_path);
        return false;
    }
    rec->modified = false;
    return true;
}

void disk_index_file_set(disk_index_file_t *rec, uint32_t index, const char *path)
{
    if (!rec)
        return;
    // Comparing first keeps a repeated set of the same disk from causing a write.
    if (rec->image_index != index)
    {
        rec->image_index = index;
        rec->modified = true;
    }
    const char *p = path ? path : "";
    if (std::strcmp(rec->image_path, p) != 0)
    {
        config_strlcpy(rec->image_path, p, sizeof(rec->image_path));
        rec->modified = true;
    }
}
