#ifndef VANTRIC_FILE_FILE_PATH_H
#define VANTRIC_FILE_FILE_PATH_H

#include <stdbool.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C"
{
#endif

    /* Paths are UTF-8 texts in caller buffers, normally PATH_MAX_LENGTH bytes. Both '/' and '\'
     * separate components everywhere; where a separator has to be added to a path that shows
     * none, the default separator is used. A file inside an archive is addressed as
     * "<archive path>#<member>", where '#' counts only behind the last separator and right after
     * ".zip", ".apk" or ".7z" (ignoring case). A leading "~" stands for the home directory and ":"
     * for the directory of the running program. Every writing function is bounded by the given
     * size and leaves its destination terminated. */

#define PATH_MAX_LENGTH 4096
#define PATH_DEFAULT_SLASH_C '/'
#define PATH_DEFAULT_SLASH "/"

    static inline bool path_char_is_slash(char c)
    {
        return c == '/' || c == '\\';
    }

    /* Inspection. */
    const char *path_get_archive_delim(const char *path);
    const char *path_basename(const char *path);
    const char *path_basename_noarchive(const char *path);
    const char *path_get_extension(const char *path);
    bool path_is_compressed_file(const char *path);
    bool path_is_absolute(const char *path);
    bool path_is_under_special_dir(const char *path);

    /* In place. */
    void path_basedir(char *path);
    void path_basedir_wrapper(char *path);
    void path_parent_dir(char *path);
    /* Cuts the extension (from the last '.' of the base name); returns path when one was cut,
     * else null. */
    char *path_remove_extension(char *path);
    void fill_pathname_slash(char *path, size_t size);
    /* Canonical absolute form: relative to the current directory, "." and ".." resolved, every
     * separator the default one. Purely textual, so it works for paths that do not exist yet.
     * Null (buf unchanged) when the current directory cannot be had or the result does not fit. */
    char *path_resolve_realpath(char *buf, size_t size);

    /* Building. */
    void fill_pathname(char *out, const char *in_path, const char *replace, size_t size);
    size_t fill_pathname_base(char *out, const char *in_path, size_t size);
    size_t fill_short_pathname_representation(char *out, const char *in_path, size_t size);
    bool fill_pathname_parent_dir_name(char *out, const char *in_dir, size_t size);
    size_t fill_pathname_join(char *out, const char *dir, const char *path, size_t size);
    size_t fill_pathname_join_delim(char *out, const char *dir, const char *path, char delim,
                                    size_t size);
    void fill_pathname_resolve_relative(char *out, const char *in_refpath, const char *in_path,
                                        size_t size);
    size_t path_relative_to(char *out, const char *path, const char *base, size_t size);
    void fill_pathname_expand_special(char *out, const char *in_path, size_t size);
    void fill_pathname_abbreviate_special(char *out, const char *in_path, size_t size);
    /* The shorter way of writing in_path to be stored in the file base_path: relative to the
     * folder of base_path, or abbreviated with "~" or ":", whichever has fewer separators. */
    void fill_pathname_relative_or_special(char *out, const char *base_path, const char *in_path,
                                           size_t size);
    void fill_dated_filename(char *out, const char *ext, size_t size);
    void fill_str_dated_filename(char *out, const char *in_str, const char *ext, size_t size);

    /* File system. */
    bool path_is_valid(const char *path);
    bool path_is_directory(const char *path);
    bool path_mkdir(const char *dir);

#ifdef __cplusplus
}
#endif

#endif
