/*
 * Appends time-stamped messages to one log file, which is opened at the first accepted message and
 * then stays open. Each accepted message gets its time first. A single mutex then covers opening,
 * formatting and writing, so that lines from several threads do not mix.
 */
#include "Log.h"

#include <chrono>
#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <cwchar>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "Config.h"
#include "PluginAPI.h"

namespace
{
std::mutex g_logMutex;
std::wofstream &logFile()
{
    static std::wofstream file;
    return file;
}
} // namespace

std::wstring getFormattedTime()
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    const long ms = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000);
    std::tm tmv;
    localtime_r(&t, &tmv);
    wchar_t buf[64];
    std::wcsftime(buf, 64, L"%Y/%m/%d,%H:%M:%S", &tmv);
    wchar_t out[80];
    std::swprintf(out, 80, L"%ls.%03ld", buf, ms);
    return out;
}

void LogDebug(const char *fileName, int line, u16 type, const char *format, ...)
{
    // Messages of every type but LOG_NONE end here, before any lock or file access.
    if (type != LOG_NONE)
    {
        return;
    }
    const std::wstring time = getFormattedTime();
    std::lock_guard<std::mutex> lock(g_logMutex);
    std::wofstream &file = logFile();
    if (!file.is_open())
    {
        const char *old = std::setlocale(LC_CTYPE, nullptr);
        // Copied because the next setlocale call may overwrite the string it returned.
        std::string oldLocale = old != nullptr ? old : "C";
        std::setlocale(LC_CTYPE, "");
        wchar_t wpath[PLUGIN_PATH_SIZE];
        PluginAPI::get().GetUserDataPath(wpath);
        char path[1040];
        const size_t n = std::wcstombs(path, wpath, sizeof(path) - 1);
        // wcstombs adds no terminator when the path fills the buffer, and returns -1 for a
        // character it cannot convert.
        path[n == static_cast<size_t>(-1) ? 0 : n] = '\0';
        std::string filePath = std::string(path) + "/lumenar64.log";
        file.open(filePath, std::ios::out | std::ios::app);
        std::setlocale(LC_CTYPE, oldLocale.c_str());
        // The message is dropped, and the next accepted one tries to open the file again.
        if (!file.is_open())
        {
            return;
        }
    }
    va_list args;
    va_start(args, format);
    // Measuring the text uses up an argument list, so it runs on a copy and args stays fresh for
    // the real formatting.
    va_list copy;
    va_copy(copy, args);
    const int len = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::vector<char> text(len > 0 ? static_cast<size_t>(len) + 1 : 1);
    std::vsnprintf(text.data(), text.size(), format, args);
    va_end(args);
    file << time << L"," << fileName << L":" << line << L",NONE, \"" << text.data() << L"\"\n";
    file.flush();
}
