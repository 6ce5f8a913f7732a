// Key states and the program's own path.
#include <atomic>
#include <cerrno>
#include <unistd.h>

#include "win32/libloaderapi.h"
#include "win32/winuser.h"

namespace
{
// Answers Win32 calls on Linux: key states come from a registered callback, and the program's path
// comes from the /proc/self/exe link, turned from UTF-8 into UTF-16. The callback pointer is
// atomic, so registering and polling may run on different threads.
std::atomic<win32_key_state_source> key_source{nullptr};
}

extern "C" SHORT GetAsyncKeyState(int vKey)
{
    // One load serves both the null test and the call, so a source cleared in between cannot lead
    // to a call through null.
    win32_key_state_source source = key_source.load();
    return source != nullptr ? source(vKey) : 0;
}

extern "C" void win32_set_key_state_source(win32_key_state_source source)
{
    key_source.store(source);
}

extern "C" DWORD GetModuleFileNameW(HMODULE module, LPWSTR filename, DWORD size)
{
    if (module != nullptr || filename == nullptr || size == 0)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    char path[4096];
    // readlink writes no terminator, so one byte is kept back for it.
    const ssize_t len = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (len <= 0)
    {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return 0;
    }
    path[len] = '\0';
    // UTF-8 to UTF-16 units; a malformed byte is taken as U+FFFD.
    DWORD out = 0;
    bool cut = false;
    for (ssize_t i = 0; i < len;)
    {
        unsigned char c = static_cast<unsigned char>(path[i]);
        unsigned cp = 0xFFFD;
        int n = 1;
        if (c < 0x80)
        {
            cp = c;
        }
        else if ((c & 0xE0) == 0xC0 && i + 1 < len)
        {
            cp = ((c & 0x1Fu) << 6) | (path[i + 1] & 0x3Fu);
            n = 2;
        }
        else if ((c & 0xF0) == 0xE0 && i + 2 < len)
        {
            cp = ((c & 0x0Fu) << 12) | ((path[i + 1] & 0x3Fu) << 6) | (path[i + 2] & 0x3Fu);
            n = 3;
        }
        else if ((c & 0xF8) == 0xF0 && i + 3 < len)
        {
            cp = ((c & 0x07u) << 18) | ((path[i + 1] & 0x3Fu) << 12) |
                 ((path[i + 2] & 0x3Fu) << 6) | (path[i + 3] & 0x3Fu);
            n = 4;
        }
        i += n;
        const DWORD units = cp >= 0x10000 ? 2 : 1;
        // size counts the terminator, and a pair is never split: with size 5 and three units
        // written, a pair ends the loop.
        if (out + units > size - 1)
        {
            cut = true;
            break;
        }
        if (units == 2)
        {
            // U+1F600 leaves 0xF600, which gives 0xD83D and 0xDE00.
            cp -= 0x10000;
            filename[out++] = static_cast<WCHAR>(0xD800 + (cp >> 10));
            filename[out++] = static_cast<WCHAR>(0xDC00 + (cp & 0x3FF));
        }
        else
        {
            filename[out++] = static_cast<WCHAR>(cp);
        }
    }
    filename[out] = L'\0';
    if (cut)
    {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        // A path that fits returns at most size - 1, so size itself tells the caller it was cut.
        return size;
    }
    return out;
}
