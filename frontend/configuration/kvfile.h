// Key/value text files ("key = \"value\"" per line, with "#include" and "#reference").
// Used by the configuration, override, remap, autoconfiguration, core information and
// cheat files of the frontend.
#pragma once

#include <cstddef>
#include <cstdint>

struct kvfile_t;

struct kvfile_entry_t
{
    const char *key;
    const char *value;
    bool from_include; // came from an "#include"d file and was not changed since
};

// An empty record remembering `path` (may be null).
kvfile_t *kvfile_new(const char *path);
// Parses a whole file; null when it is missing or unreadable.
kvfile_t *kvfile_new_from_path(const char *path);
// Parses text; `path` (may be null) resolves relative "#include" lines.
kvfile_t *kvfile_new_from_string(const char *text, size_t len, const char *path);
void kvfile_free(kvfile_t *conf);

// Parses another file and merges its entries over the record (its values win).
bool kvfile_append_file(kvfile_t *conf, const char *path);

const char *kvfile_path(const kvfile_t *conf);
size_t kvfile_count(const kvfile_t *conf);
// Entry by position (insertion order), false past the end.
bool kvfile_entry_at(const kvfile_t *conf, size_t index, kvfile_entry_t *out);

const char *kvfile_get(const kvfile_t *conf, const char *key); // null when absent
bool kvfile_exists(const kvfile_t *conf, const char *key);
// "1"/"true" -> true, "0"/"false" -> false; anything else leaves *out and answers false.
bool kvfile_get_bool(const kvfile_t *conf, const char *key, bool *out);
// Base-0 integers; false (and *out untouched) when absent, not fully numeric or out of range.
bool kvfile_get_int(const kvfile_t *conf, const char *key, int32_t *out);
bool kvfile_get_uint(const kvfile_t *conf, const char *key, uint32_t *out);
bool kvfile_get_uint64(const kvfile_t *conf, const char *key, uint64_t *out);
bool kvfile_get_float(const kvfile_t *conf, const char *key, float *out);
bool kvfile_get_hex(const kvfile_t *conf, const char *key, uint32_t *out);

// Replaces or appends; a value equal to the current one changes nothing. Null key or value
// does nothing.
void kvfile_set_string(kvfile_t *conf, const char *key, const char *value);
void kvfile_set_int(kvfile_t *conf, const char *key, int value);
void kvfile_set_bool(kvfile_t *conf, const char *key, bool value);
void kvfile_remove(kvfile_t *conf, const char *key);

const char *kvfile_reference(const kvfile_t *conf); // null when none
void kvfile_set_reference(kvfile_t *conf, const char *path);
size_t kvfile_include_count(const kvfile_t *conf);
const char *kvfile_include_at(const kvfile_t *conf, size_t index);

bool kvfile_modified(const kvfile_t *conf);
// Writes the "#reference" line, the entries not taken from included files (sorted by key when
// `sort`), then the "#include" lines. Nothing is written and true answered when the record is
// unmodified. The file is written to a temporary name and renamed into place; false on any
// failure (the old file is then left as it was).
bool kvfile_write(kvfile_t *conf, const char *path, bool sort);
