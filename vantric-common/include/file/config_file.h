/* The key/value configuration file: lines of key = "value", comments, "#include" lines that
 * pull in other files and a "#reference" line naming a related file. Entries keep their file
 * order for writing back; a hash index serves lookups. */
#ifndef QV_FILE_CONFIG_FILE_H
#define QV_FILE_CONFIG_FILE_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C"
{
#endif

#define CONFIG_FILE_MAX_INCLUDE_DEPTH 16
    /* An "#include" of a file that is already being read (itself, or a file that includes it) is a
     * cycle and is skipped with a warning; a file included again elsewhere is read once per load.
     */
    struct config_include_walk;
/* Larger files (and anything but a regular file) are not read as configuration. */
#define CONFIG_FILE_MAX_SIZE (16 * 1024 * 1024)

    struct config_entry_list
    {
        char *key;
        char *value;
        struct config_entry_list *next;
        bool readonly; /* came from an included file; not written back */
    };

    struct config_include_list
    {
        char *path; /* as written on the "#include" line */
        struct config_include_list *next;
    };

    typedef struct config_file
    {
        char *path;
        char *reference_path;
        struct config_entry_list **entries_map; /* hash index of entries by key */
        struct config_entry_list *entries;
        struct config_entry_list *tail;
        struct config_entry_list *last;
        struct config_include_list *includes;
        struct config_include_list *includes_last; /* the list's end, so that appending is O(1) */
        struct config_include_walk *include_walk; /* set while the file and its includes are read */
        unsigned include_depth;
        bool guaranteed_no_duplicates;
        bool modified;
    } config_file_t;

    typedef struct config_file_cb
    {
        void (*config_file_new_entry_cb)(char *key, char *value);
    } config_file_cb_t;

    /* Creating and freeing. */
    config_file_t *config_file_new(const char *path);
    config_file_t *config_file_new_with_callback(const char *path, config_file_cb_t *cb);
    config_file_t *config_file_new_from_path_to_string(const char *path);
    config_file_t *config_file_new_from_string(const char *from_string, const char *path);
    config_file_t *config_file_new_alloc(void);
    bool config_file_deinit(config_file_t *conf);
    void config_file_free(config_file_t *conf);
    bool config_append_file(config_file_t *conf, const char *path);
    /* Sets the "#reference" text, stored relative to this file's folder where that is shorter. */
    void config_file_set_reference_path(config_file_t *conf, const char *path);

    /* Reading values: a missing key leaves *out untouched and yields false. */
    struct config_entry_list *config_get_entry(const config_file_t *conf, const char *key);
    bool config_entry_exists(const config_file_t *conf, const char *key);
    bool config_get_bool(const config_file_t *conf, const char *key, bool *out);
    bool config_get_int(const config_file_t *conf, const char *key, int *out);
    bool config_get_uint(const config_file_t *conf, const char *key, unsigned *out);
    bool config_get_uint64(const config_file_t *conf, const char *key, uint64_t *out);
    bool config_get_hex(const config_file_t *conf, const char *key, unsigned *out);
    bool config_get_float(const config_file_t *conf, const char *key, float *out);
    bool config_get_string(const config_file_t *conf, const char *key, char **out);
    bool config_get_array(const config_file_t *conf, const char *key, char *buf, size_t size);
    bool config_get_path(const config_file_t *conf, const char *key, char *buf, size_t size);

    /* True when a value can be stored so that reading the file gives it back unchanged: it holds
     * no double quote and no line feed. Keys must be non-empty runs of printable ASCII without '#'.
     */
    bool config_value_is_storable(const char *value);
    bool config_key_is_storable(const char *key);

    /* Changing values. A key or value that could not be read back as written is refused (false),
     * and so are null arguments; the record is then unchanged. */
    bool config_set_string(config_file_t *conf, const char *key, const char *value);
    bool config_set_int(config_file_t *conf, const char *key, int value);
    bool config_set_uint(config_file_t *conf, const char *key, unsigned value);
    bool config_set_hex(config_file_t *conf, const char *key, unsigned value);
    bool config_set_uint64(config_file_t *conf, const char *key, uint64_t value);
    bool config_set_float(config_file_t *conf, const char *key, float value);
    bool config_set_bool(config_file_t *conf, const char *key, bool value);
    bool config_set_path(config_file_t *conf, const char *key, const char *path);
    void config_unset(config_file_t *conf, const char *key);

    /* Writing. config_file_write replaces the file through a temporary file beside it: false when
     * anything fails, and the old file is then left as it was. A null or empty path dumps to the
     * standard output. Nothing is written while the record is unmodified. */
    bool config_file_write(config_file_t *conf, const char *path, bool sort);
    /* Writes the text to an open stream; false when the stream reports an error. */
    bool config_file_dump(config_file_t *conf, FILE *file, bool sort);

#ifdef __cplusplus
}
#endif

#endif
