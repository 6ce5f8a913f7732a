// The core updater's list: the download server's index turned into sorted entries with
// download URLs and local paths confined to the cores and info folders.
#pragma once

#include <cstddef>
#include <cstdint>
#include <lists/string_list.h>

struct core_updater_list_entry_t
{
    char *remote_filename;
    char *remote_core_path; // download URL
    char *local_core_path;
    char *local_info_path;
    char *display_name;
    char *description;
    string_list *licenses_list;
    struct
    {
        unsigned year, month, day;
    } date;
    uint32_t crc;
    bool is_experimental;
};

struct core_updater_list_t
{
    core_updater_list_entry_t *entries;
    size_t size;
    size_t capacity;
    unsigned type;
};

struct core_updater_info_t
{
    char *display_name;
    char *description;
    char *licenses;
    bool is_experimental;
};

bool core_updater_list_parse_network_data(core_updater_list_t *list, const char *path_dir_cores,
                                          const char *path_dir_info,
                                          const char *network_buildbot_url, const char *data,
                                          size_t len);
size_t core_updater_list_size(const core_updater_list_t *list);
bool core_updater_list_get_index(const core_updater_list_t *list, size_t idx,
                                 const core_updater_list_entry_t **entry);
void core_updater_list_free(core_updater_list_t *list);
core_updater_info_t *core_info_get_core_updater_info(const char *info_path);
void core_info_free_core_updater_info(core_updater_info_t *info);
// Percent-encodes the part of a URL after its scheme and host.
void core_updater_url_encode_path(const char *url, char *out, size_t len);
