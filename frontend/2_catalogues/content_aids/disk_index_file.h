// Disk index files (".vdci"): the last inserted disk of a multi-disk content.
#pragma once

#include <cstdint>

struct disk_index_file_t
{
    uint32_t image_index;
    char image_path[4096];
    char file_path[4096];
    bool modified;
};

bool disk_index_file_init(disk_index_file_t *rec, const char *content_path, const char *dir);
bool disk_index_file_load(disk_index_file_t *rec);
// Writes the record when it is modified; false when the file could not be written (the old
// file is then left as it was and the record stays modified).
bool disk_index_file_save(disk_index_file_t *rec);
void disk_index_file_set(disk_index_file_t *rec, uint32_t index, const char *path);
