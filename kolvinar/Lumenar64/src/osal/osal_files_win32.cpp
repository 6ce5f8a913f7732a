// Path and directory functions over the platform's file attributes, stat, folder creation and
// directory searches.
#include "osal/osal_files.h"

#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

#include <win32/findapi.h>
#include <win32/wchar_crt.h>

// State of one search, read one entry ahead: find_data holds the entry to be returned next. An
// empty name or an invalid handle means the search is over.
struct dir_search_info
{
    HANDLE hFind;
    WIN32_FIND_DATAW find_data;
};

namespace
{

// Shared by all searches, so a returned name is overwritten by the next successful read on any of
// them.
wchar_t last_filename[260];

bool is_separator(wchar_t c)
{
    return c == L'/' || c == L'\\';
}

} // namespace

std::string osal_to_utf8(const wchar_t *text)
{
    if (text == nullptr)
        return std::string();
    // Four bytes for each wide character is the most UTF-8 can need; the extra one is for the
    // terminator.
    std::vector<char> out(std::wcslen(text) * 4 + 1);
    win32_wide_to_utf8(text, out.data(), out.size());
    return std::string(out.data());
}

std::wstring osal_from_utf8(const std::string &text)
{
    // Each UTF-8 byte yields at most one wide character, so the byte count plus a terminator is
    // enough.
    std::vector<wchar_t> out(text.size() + 1);
    win32_utf8_to_wide(text.c_str(), out.data(), out.size());
    return std::wstring(out.data());
}

extern "C"
{

    int osal_path_existsA(const char *path)
    {
        struct _stat64 st;
        return path != nullptr && _stat64(path, &st) == 0 ? 1 : 0;
    }

    int osal_path_existsW(const wchar_t *path)
    {
        struct _stat64 st;
        return path != nullptr && _wstat64(path, &st) == 0 ? 1 : 0;
    }

    int osal_is_absolute_path(const wchar_t *name)
    {
        if (name == nullptr || name[0] == L'\0')
            return 0;
        if (std::wcschr(name, L':') != nullptr)
            return 1;
        return is_separator(name[0]) ? 1 : 0;
    }

    int osal_is_directory(const wchar_t *name)
    {
        if (name == nullptr)
            return 0;
        // A local copy is needed to drop the trailing '/'. Names are cut to 260 characters.
        wchar_t copy[261];
        std::wcsncpy(copy, name, 260);
        copy[260] = L'\0';
        const size_t len = std::wcslen(copy);
        if (len > 0 && copy[len - 1] == L'/')
            copy[len - 1] = L'\0';
        const DWORD attributes = GetFileAttributesW(copy);
        if (attributes == INVALID_FILE_ATTRIBUTES)
            return 0;
        // Returns the attribute bit itself, 16, so callers should test for nonzero and not for 1.
        return static_cast<int>(attributes & FILE_ATTRIBUTE_DIRECTORY);
    }

    int osal_mkdirp(const wchar_t *dirpath)
    {
        if (dirpath == nullptr)
            return 1;
        std::wstring path;
        // The copy can throw when memory runs out; that is turned into a return code for the C
        // caller.
        try
        {
            path = dirpath;
        }
        catch (...)
        {
            return 1;
        }
        const size_t length = path.size();
        // The longest prefix that exists, cut at separators. A relative path none of whose
        // prefixes exists starts from the current folder.
        size_t start = length;
        // Drops one component per round. For "a/b/c" where just "a" exists, start goes 5, 3, 1.
        while (start > 1 && !osal_path_existsW(path.substr(0, start).c_str()))
        {
            size_t cut = start;
            while (cut > 0 && !is_separator(path[cut - 1]))
                --cut;
            start = cut == 0 ? 0 : cut - 1;
        }
        // Walk forward from that prefix (created too when it is one character that does not
        // exist), one component at a time.
        size_t end = start;
        for (;;)
        {
            const std::wstring part = path.substr(0, end);
            // Empty parts and those ending in a separator, such as "/" or the middle of "a//b",
            // name no new folder and are passed over.
            if (!part.empty() && !is_separator(part.back()) && !osal_path_existsW(part.c_str()) &&
                _wmkdir(part.c_str()) != 0)
                return 2;
            if (end >= length)
                return 0;
            // Steps over the separator, then on to the end of the next component.
            ++end;
            while (end < length && !is_separator(path[end]))
                ++end;
        }
    }

    void *osal_search_dir_open(const wchar_t *pathname)
    {
        dir_search_info *info =
            static_cast<dir_search_info *>(std::malloc(sizeof(dir_search_info)));
        if (info == nullptr)
            return nullptr;
        // Set before the search begins, so the structure reads as finished until an entry is
        // found.
        info->hFind = INVALID_HANDLE_VALUE;
        info->find_data.cFileName[0] = L'\0';
        std::wstring pattern = pathname != nullptr ? pathname : L"";
        if (!pattern.empty() && pattern.back() == L'/')
            pattern += L"*";
        else
            pattern += L"/*";
        if (pattern.size() > 260)
            pattern.resize(260);
        // On failure the handle is invalid, yet info is still returned; it must be closed like any
        // other to free its memory.
        info->hFind = FindFirstFileW(pattern.c_str(), &info->find_data);
        return info;
    }

    const wchar_t *osal_search_dir_read_next(void *search)
    {
        dir_search_info *info = static_cast<dir_search_info *>(search);
        if (info == nullptr || info->hFind == INVALID_HANDLE_VALUE ||
            info->find_data.cFileName[0] == L'\0')
            return nullptr;
        // The name is copied out first because the FindNextFileW call below overwrites find_data.
        std::wcsncpy(last_filename, info->find_data.cFileName, 259);
        last_filename[259] = L'\0';
        // Blanking the name marks the end, while the handle stays open until the search is closed.
        if (!FindNextFileW(info->hFind, &info->find_data))
            info->find_data.cFileName[0] = L'\0';
        return last_filename;
    }

    void osal_search_dir_close(void *search)
    {
        dir_search_info *info = static_cast<dir_search_info *>(search);
        if (info == nullptr)
            return;
        // A search that failed to open has no handle to close, but its memory is still released.
        if (info->hFind != INVALID_HANDLE_VALUE)
            FindClose(info->hFind);
        std::free(info);
    }

} // extern "C"
