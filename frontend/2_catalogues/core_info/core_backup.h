// Core backups (".vcbk"): copies of core libraries under coded names, listed oldest first.
#pragma once

#include <cstddef>
#include <cstdint>

// ARCHIVE is a ".vcbk" file with a coded name, LIB a plain core library; INVALID also covers a
// file that does not exist.
enum core_backup_type
{
    CORE_BACKUP_TYPE_INVALID = 0,
    CORE_BACKUP_TYPE_ARCHIVE,
    CORE_BACKUP_TYPE_LIB
};

// These numbers are written into backup file names, so changing them would alter the meaning of
// existing backups.
enum core_backup_mode
{
    CORE_BACKUP_MODE_MANUAL = 0,
    CORE_BACKUP_MODE_AUTO
};

// Date, CRC and mode are read from the file name, not from the file's content. The entry owns
// backup_path.
struct core_backup_list_entry_t
{
    char *backup_path;
    struct
    {
        unsigned year, month, day, hour, minute, second;
    } date;
    uint32_t crc;
    unsigned backup_mode;
};

// Only the first size entries are filled; capacity may be larger because unsuitable files are
// skipped.
struct core_backup_list_t
{
    core_backup_list_entry_t *entries;
    size_t size;
    size_t capacity;
};

bool core_backup_get_backup_dir(const char *dir_core_lib, const char *dir_core_assets,
                                const char *core_filename, char *backup_dir, size_t len);
bool core_backup_get_backup_path(const char *core_path, uint32_t crc, unsigned mode,
                                 const char *dir_core_assets, char *backup_path, size_t len);
core_backup_type core_backup_get_backup_type(const char *backup_path);
bool core_backup_get_backup_crc(const char *backup_path, uint32_t *crc);
core_backup_type core_backup_get_core_path(const char *backup_path, const char *dir_cores,
                                           char *core_path, size_t len);
core_backup_list_t *core_backup_list_init(const char *core_path, const char *dir_core_assets);
void core_backup_list_free(core_backup_list_t *list);
