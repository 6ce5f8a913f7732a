/* Directory searches and file attributes over opendir/readdir and stat, and the layer's own
 * UTF-8 codec for wide text. Wide text here holds one code point per wchar_t (UTF-32); a UTF-16
 * surrogate pair met in wide input is joined into its code point. */
#ifndef QV_PLATFORM_WIN32_FINDAPI_H
#define QV_PLATFORM_WIN32_FINDAPI_H

#include <win32/base.h>

#ifdef __cplusplus
extern "C"
{
#endif

#ifndef MAX_PATH
#define MAX_PATH 260
#endif
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu
#ifndef FILE_ATTRIBUTE_DIRECTORY
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#endif

    /* One entry of a search: its name (without the folder) and the directory bit. */
    typedef struct _WIN32_FIND_DATAW
    {
        DWORD dwFileAttributes;
        WCHAR cFileName[MAX_PATH];
    } WIN32_FIND_DATAW, *LPWIN32_FIND_DATAW;

    /* Starts a search. The pattern is a folder followed by '/' (or '\') and "*"; every entry of
     * the folder is reported, "." and ".." included, in the order the file system gives them.
     * The first entry is stored in data. INVALID_HANDLE_VALUE when the folder cannot be read,
     * holds no entry, or the pattern is not of that form (the last error says why). */
    HANDLE FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW data);
    /* The next entry into data; FALSE with ERROR_NO_MORE_FILES at the end. */
    BOOL FindNextFileW(HANDLE find, LPWIN32_FIND_DATAW data);
    BOOL FindClose(HANDLE find);

    /* FILE_ATTRIBUTE_DIRECTORY for a folder, FILE_ATTRIBUTE_NORMAL for anything else that
     * exists, INVALID_FILE_ATTRIBUTES when the path cannot be queried. */
    DWORD GetFileAttributesW(LPCWSTR file_name);

#define ERROR_NO_MORE_FILES 18u

    /* UTF-8 of wide text into out (size bytes, terminated). Code points that are not valid
     * become U+FFFD. FALSE (out holding "") when text is null or does not fit. */
    BOOL win32_wide_to_utf8(const wchar_t *text, char *out, size_t size);
    /* Wide text (one code point a wchar_t) from UTF-8 into out (count elements, terminated).
     * Malformed sequences become U+FFFD. FALSE (out holding L"") when text is null or does not
     * fit. */
    BOOL win32_utf8_to_wide(const char *text, wchar_t *out, size_t count);

#ifdef __cplusplus
}
#endif

#endif
