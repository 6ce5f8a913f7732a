// M3U lists of disk images.
#pragma once

#include <cstddef>

struct m3u_file_entry_t
{
    char *path;      // as written in the list
    char *full_path; // absolute, canonical
    char *label;     // or null
};

struct m3u_file_t;

m3u_file_t *m3u_file_init(const char *path);
bool m3u_file_load(m3u_file_t *m3u);
bool m3u_file_add_entry(m3u_file_t *m3u, const char *path, const char *label);
size_t m3u_file_get_size(const m3u_file_t *m3u);
// Entry by index; false when out of range.
bool m3u_file_get_entry(const m3u_file_t *m3u, size_t idx, const m3u_file_entry_t **entry);
const char *m3u_file_get_path(const m3u_file_t *m3u);
void m3u_file_free(m3u_file_t *m3u);
bool m3u_file_is_m3u(const char *path);
