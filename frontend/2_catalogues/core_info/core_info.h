// Core information: one record per installed core library, from its ".info" file or the
// "core_info.cache" JSON cache, the list of all records and the queries over it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <lists/string_list.h>

#include <file/config_file.h>

#define CORE_INFO_LIBRARY_EXT "so"
#define CORE_INFO_MAX_FIRMWARE 1024

struct core_info_firmware_t
{
    char *path;
    char *desc;
    bool missing;
    bool optional;
};

struct core_file_id_t
{
    char *str;
    uint32_t hash;
};

struct core_info_t
{
    char *path;
    char *display_name;
    char *display_version;
    char *core_name;
    char *system_manufacturer;
    char *systemname;
    char *system_id;
    char *supported_extensions;
    char *authors;
    char *permissions;
    char *licenses;
    char *categories;
    char *databases;
    char *notes;
    char *required_hw_api;
    char *description;
    string_list *categories_list;
    string_list *databases_list;
    string_list *notes_list;
    string_list *supported_extensions_list;
    string_list *authors_list;
    string_list *permissions_list;
    string_list *licenses_list;
    string_list *required_hw_api_list;
    core_info_firmware_t *firmware;
    core_file_id_t core_file_id;
    size_t firmware_count;
    // Size and modification time of the library when the record was made; the cache compares
    // them so that a replaced library is read again.
    long long library_size;
    long long library_mtime;
    bool has_info;
    bool supports_no_game;
    bool database_match_archive_member;
    bool is_experimental;
    bool is_locked;
    bool is_installed;
};

struct core_info_list_t
{
    core_info_t *list;
    char *all_ext;
    size_t count;
    size_t info_count;
};

struct core_info_cache_list_t
{
    core_info_t *items;
    size_t length;
    size_t capacity;
    bool refresh;
};

// The core id of a library path ("" when it has none) and its hash (0 when none).
bool core_info_get_file_id(const char *core_path, char *id, size_t len);
uint32_t core_info_hash_string(const char *str);

config_file_t *core_info_open_info_file(const char *core_id, const char *info_dir);
void core_info_read_info_file(core_info_list_t *list, core_info_t *info, const config_file_t *conf);
void core_info_read_firmware(core_info_t *info, const config_file_t *conf);
void core_info_copy(const core_info_t *src, core_info_t *dst);
void core_info_move(core_info_t *src, core_info_t *dst);
void core_info_free_fields(core_info_t *info);

core_info_cache_list_t *core_info_cache_list_new(void);
void core_info_cache_list_free(core_info_cache_list_t *cache);
void core_info_cache_add(core_info_cache_list_t *cache, core_info_t *info, bool transfer);
core_info_cache_list_t *core_info_cache_read(const char *info_dir);
// Writes the cache (temporary file renamed into place); false when it could not be written,
// in which case the old file is kept and the list stays marked for rewriting.
bool core_info_cache_write(core_info_cache_list_t *cache, const char *info_dir);
bool core_info_cache_force_refresh(const char *info_dir);

core_info_list_t *core_info_list_new(const char *cores_dir, const char *info_dir, const char *exts,
                                     bool show_hidden, bool use_cache);
void core_info_list_free(core_info_list_t *list);

bool core_info_init_list(const char *info_dir, const char *cores_dir, const char *exts,
                         bool show_hidden, bool use_cache);
void core_info_deinit_list(void);
// The list read anew from the settings' folders (none while no cores folder is set), after the
// list and the current core's record are freed.
void core_info_reload(const struct settings_t *settings);
bool core_info_get_list(core_info_list_t **list);
bool core_info_init_current_core(void);
void core_info_free_current_core(void);
core_info_t *core_info_get_current_core(void);

core_info_t *core_info_find(core_info_list_t *list, const char *core_path);
bool core_info_list_get_info(core_info_list_t *list, core_info_t *out, const char *core_path);
core_info_t *core_info_list_get_entry(core_info_list_t *list, size_t index);
void core_info_list_get_supported_cores(core_info_list_t *list, const char *path,
                                        const core_info_t **infos, size_t *num_infos);
void core_info_qsort(core_info_list_t *list);
bool core_info_list_update_missing_firmware(core_info_list_t *list, const char *core_path,
                                            const char *system_dir, bool *set_missing);
bool core_info_paths_same_core(const char *a, const char *b);
bool core_info_database_match_archive_member(const char *database_path);
bool core_info_database_supports_content_path(const char *database_path, const char *path);
bool core_info_set_core_lock(const char *core_path, bool lock);
bool core_info_get_core_lock(const char *core_path, bool validate);
