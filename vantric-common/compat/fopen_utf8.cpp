#include <compat/fopen_utf8.h>

#include <encodings/utf.h>

#include <cstdlib>

namespace
{

/* The wide-character open of the platform: wide names are handed back to the system in the
 * encoding its file names use (UTF-8). */
FILE *wide_fopen(const wchar_t *path, const wchar_t *mode)
{
    char *path_mb = utf16_to_utf8_string_alloc(path);
    char *mode_mb = utf16_to_utf8_string_alloc(mode);
    FILE *file = nullptr;
    if (path_mb && mode_mb)
        file = fopen(path_mb, mode_mb);
    free(path_mb);
    free(mode_mb);
    return file;
}

} // namespace

FILE *fopen_utf8(const char *path, const char *mode)
{
    wchar_t *path_w = utf8_to_utf16_string_alloc(path);
    wchar_t *mode_w = utf8_to_utf16_string_alloc(mode);
    FILE *file = nullptr;
    if (path_w && mode_w)
        file = wide_fopen(path_w, mode_w);
    free(path_w);
    free(mode_w);
    return file;
}
