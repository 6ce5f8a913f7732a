/*
 * Keeps a play time total and a last-played date for each piece of content in a small JSON file,
 * and turns them into display text. runtime_log_init picks the file from the content path and core
 * and loads it if it exists; the caller then adds time, stamps the date and calls
 * runtime_log_save. A file that fails to parse marks the log unreadable, and saving then refuses
 * to replace it. The log is one calloc'ed block that the caller releases with std::free. Playlist
 * entries take the same route through init, then copy the text into the entry.
 */
#include "2_catalogues/content_aids/runtime_log.h"

#include "1_base/configuration/config_paths.h"
#include "1_base/messages/messages.h"
#include "2_catalogues/core_info/core_info.h"
#include "2_catalogues/core_info/json_lite.h"
#include "2_catalogues/database/playlist.h"
#include <file/file_path.h>
#include <log/log.h>
#include <streams/file_stream.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

// Holding the string in a function-local static builds it on first use, so the setter also works
// when called during start-up of other global objects.
static std::string &g_folder_named_core(void)
{
    static std::string value;
    return value;
}
// localtime_r and mktime both consult the time zone data of the whole process, so this file's
// calls to them take turns.
static std::mutex g_localtime_lock;

void runtime_log_set_folder_named_core(const char *core_name)
{
    g_folder_named_core() = core_name ? core_name : "";
}

// Returns null whenever no log can be kept: no directory, no real core, a core without a
// core_name, or content whose name yields no log name. The directory is created here, even if
// nothing is saved later. Fields not read from an existing file stay zero, which the rest of the
// code treats as no play time.
runtime_log_t *runtime_log_init(const char *content_path, const char *core_path,
                                const char *dir_runtime_log, const char *dir_playlist,
                                bool log_per_core)
{
    bool no_log_dir = !dir_runtime_log || !*dir_runtime_log;
    if (no_log_dir && (!dir_playlist || !*dir_playlist))
    {
        log_error("%s\n", msg_text_get(MSG_ID_RUNTIME_LOG_DIRECTORY_UNDEFINED));
        return nullptr;
    }
    // These two values stand in for a core path without naming a library file, so there is no core
    // to look up.
    if (!core_path || !*core_path || !std::strcmp(core_path, "builtin") ||
        !std::strcmp(core_path, "DETECT"))
        return nullptr;
    if (!content_path || !*content_path)
        return nullptr;
    // core_info_get_list reports success even when no list has been built, so the pointer itself
    // has to be tested.
    core_info_list_t *list = nullptr;
    core_info_get_list(&list);
    if (!list)
        return nullptr;
    const core_info_t *info = core_info_find(list, core_path);
    if (!info || !info->core_name || !*info->core_name)
        return nullptr;

    // Without a log directory the logs go below the playlists: "/data/playlists" gives
    // "/data/playlists/logs". With log_per_core the core's name is added as one more folder, which
    // keeps separate totals for the same content.
    std::string dir =
        no_log_dir ? config_path_join(dir_playlist, "logs") : std::string(dir_runtime_log);
    if (log_per_core)
        dir = config_path_join(dir.c_str(), info->core_name);
    if (!path_is_directory(dir.c_str()) && !path_mkdir(dir.c_str()))
    {
        log_error("[runtime] failed to create directory for runtime log: %s.\n", dir.c_str());
        return nullptr;
    }

    std::string name;
    // For this core the file name says little, so the log takes the name of the holding folder:
    // "/games/Quest/disc1.bin" is logged as "Quest.vrtl".
    if (!g_folder_named_core().empty() && g_folder_named_core() == info->core_name)
    {
        std::string parent = config_path_dirname(content_path);
        if (parent.empty() || parent.size() >= 4095)
            return nullptr;
        // Trailing separators have to go before the last path component is taken as the folder
        // name. Content directly in the root leaves nothing here, and the empty name is refused
        // below.
        while (!parent.empty() && (parent.back() == '/' || parent.back() == '\\'))
            parent.pop_back();
        name = config_path_basename(parent.c_str());
    }
    else
    {
        // Only the last extension is cut: "Quest.v1.sfc" becomes "Quest.v1". A name without a dot
        // gets no log.
        name = config_path_basename(content_path);
        size_t dot = name.rfind('.');
        if (dot == std::string::npos)
            return nullptr;
        name.resize(dot);
    }
    if (name.empty())
        return nullptr;
    std::string path = config_path_join(dir.c_str(), name.c_str()) + ".vrtl";
    // The path has to fit log->path with its terminator; a cut path would point at some other
    // file.
    if (path.size() >= 4096)
        return nullptr;

    auto *log = static_cast<runtime_log_t *>(std::calloc(1, sizeof(runtime_log_t)));
    if (!log)
        return nullptr;
    config_strlcpy(log->path, path.c_str(), sizeof(log->path));
    // A missing file is the normal first run, so it is not read and the log stays writable.
    if (path_is_valid(log->path))
        runtime_log_read_file(log);
    return log;
}

// Numbers are parsed into locals and stored only after both entries are accepted, so a failed read
// leaves the log's times as they were and just sets unreadable. A missing or empty entry is no
// error and counts as zero.
void runtime_log_read_file(runtime_log_t *log)
{
    if (!log)
        return;
    std::string text;
    if (!config_read_file(log->path, &text))
    {
        log_error("Failed to open runtime log file: %s\n", log->path);
        log->unreadable = true;
        return;
    }
    json_value root;
    json_error err;
    if (!json_parse(text.data(), text.size(), &root, &err))
    {
        log_warn("Error parsing runtime log file: %s\n", log->path);
        log_error("Error: Invalid JSON at line %d, column %d - %s.\n", err.line, err.column,
                  err.message.empty() ? "format error" : err.message.c_str());
        log->unreadable = true;
        return;
    }
    std::string runtime, last_played;
    if (root.kind == JV_OBJECT)
    {
        const json_value *r = root.get("runtime");
        if (r && r->kind == JV_STRING)
            runtime = r->text;
        const json_value *l = root.get("last_played");
        if (l && l->kind == JV_STRING)
            last_played = l->text;
    }
    unsigned h = 0, m = 0, s = 0, y = 0, mo = 0, d = 0, hh = 0, mm = 0, ss = 0;
    // All three numbers must be found. "12:05:09" gives 12, 5 and 9, while "12:05" yields two and
    // marks the file unreadable.
    if (!runtime.empty() && std::sscanf(runtime.c_str(), "%u:%02u:%02u", &h, &m, &s) != 3)
    {
        log_error("Runtime log file - invalid 'runtime' entry detected: %s\n", log->path);
        log->unreadable = true;
        return;
    }
    if (!last_played.empty() && std::sscanf(last_played.c_str(), "%04u-%02u-%02u %02u:%02u:%02u",
                                            &y, &mo, &d, &hh, &mm, &ss) != 6)
    {
        log_error("Runtime log file - invalid 'last played' entry detected: %s\n", log->path);
        log->unreadable = true;
        return;
    }
    log->hours = h;
    log->minutes = m;
    log->seconds = s;
    log->year = y;
    log->month = mo;
    log->day = d;
    log->hour = hh;
    log->minute = mm;
    log->second = ss;
    log->unreadable = false;
}

// Changes the log in memory; the date reaches the disk with the next runtime_log_save.
void runtime_log_set_last_played_now(runtime_log_t *log)
{
    if (!log)
        return;
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    {
        std::lock_guard<std::mutex> lock(g_localtime_lock);
        localtime_r(&now, &tm);
    }
    // The C library counts years from 1900 and months from 0, while the log holds calendar values:
    // tm_year 124 and tm_mon 1 are stored as 2024 and 2.
    log->year = static_cast<uint32_t>(tm.tm_year + 1900);
    log->month = static_cast<uint32_t>(tm.tm_mon + 1);
    log->day = static_cast<uint32_t>(tm.tm_mday);
    log->hour = static_cast<uint32_t>(tm.tm_hour);
    log->minute = static_cast<uint32_t>(tm.tm_min);
    log->second = static_cast<uint32_t>(tm.tm_sec);
}

void runtime_log_add_runtime_usec(runtime_log_t *log, int64_t usec)
{
    if (!log || usec <= 0)
        return;
    // The sum is made in 64 bits, as hours in microseconds soon exceed 32. Example: 1:59:59 is
    // 7199 s; adding 2500000 microseconds makes 7201.5 s, cut to 7201, which is stored as 2:00:01.
    uint64_t total =
        (static_cast<uint64_t>(log->hours) * 3600 + log->minutes * 60ull + log->seconds) *
        1000000ull;
    total = (total + static_cast<uint64_t>(usec)) / 1000000ull;
    log->hours = static_cast<uint32_t>(total / 3600);
    log->minutes = static_cast<uint32_t>((total / 60) % 60);
    log->seconds = static_cast<uint32_t>(total % 60);
}

// A run shorter than a second leaves all three fields at zero and so counts as no play time, even
// if a date is set.
bool runtime_log_has_runtime(const runtime_log_t *log)
{
    return log && (log->hours || log->minutes || log->seconds);
}

bool runtime_log_save(runtime_log_t *log)
{
    if (!log || !log->path[0])
        return false;
    if (log->unreadable)
    {
        log_error("Runtime log file %s could not be read; it is kept and not overwritten.\n",
                  log->path);
        return false;
    }
    log_info("Saving runtime log file: %s\n", log->path);
    char runtime[64], last[64];
    // Both texts must match the patterns in runtime_log_read_file, or the next load would mark the
    // file unreadable. A date that was not set is written as zeros and reads back as zeros.
    std::snprintf(runtime, sizeof(runtime), "%u:%02u:%02u", log->hours, log->minutes, log->seconds);
    std::snprintf(last, sizeof(last), "%04u-%02u-%02u %02u:%02u:%02u", log->year, log->month,
                  log->day, log->hour, log->minute, log->second);
    json_writer_lite w;
    w.begin_object();
    w.key("version");
    w.value_string("1.0");
    w.key("runtime");
    w.value_string(runtime);
    w.key("last_played");
    w.value_string(last);
    w.end_object();
    if (!config_write_file(log->path, w.out.data(), w.out.size()))
    {
        log_error("Error writing runtime log file: %s\n", log->path);
        return false;
    }
    return true;
}

// Formats the stored date with a strftime pattern. The result is at most 63 characters; a longer
// one makes strftime return 0 and leaves the text empty.
void runtime_log_format_local_time(const runtime_log_t *log, char *buf, size_t len,
                                   const char *format)
{
    if (!buf || len == 0)
        return;
    buf[0] = '\0';
    if (!log)
        return;
    std::tm tm{};
    tm.tm_year = static_cast<int>(log->year) - 1900;
    tm.tm_mon = static_cast<int>(log->month) - 1;
    tm.tm_mday = static_cast<int>(log->day);
    tm.tm_hour = static_cast<int>(log->hour);
    tm.tm_min = static_cast<int>(log->minute);
    tm.tm_sec = static_cast<int>(log->second);
    // A negative value asks mktime to work out whether daylight saving applies. mktime also
    // normalises the fields and fills in the weekday and day of the year for patterns that use
    // them.
    tm.tm_isdst = -1;
    {
        std::lock_guard<std::mutex> lock(g_localtime_lock);
        std::mktime(&tm);
    }
    char tmp[64];
    if (std::strftime(tmp, sizeof(tmp), format, &tm) == 0)
        tmp[0] = '\0';
    config_strlcpy(buf, tmp, len < 64 ? len : 64);
}

// A null log gives the label followed by the text for "never". Styles 14 to 21 use a 12-hour clock
// through strftime, the lower ones are printed directly, and a style above 21 falls back to 0.
void runtime_log_get_last_played_str(const runtime_log_t *log, char *buf, size_t len,
                                     unsigned style, unsigned separator)
{
    if (!buf || len == 0)
        return;
    const char *label = msg_text_get(MSG_ID_LAST_PLAYED_LABEL);
    if (!log)
    {
        std::snprintf(buf, len, "%s %s", label, msg_text_get(MSG_ID_NEVER));
        return;
    }
    char sep = separator == 1 ? '/' : separator == 2 ? '.' : '-';
    unsigned Y = log->year, M = log->month, D = log->day, h = log->hour, m = log->minute,
             s = log->second;
    if (style > 21)
        style = 0;
    if (style >= 14)
    {
        // Each pattern begins with a space because the label is joined to it without one.
        static const char *const patterns[] = {" %Y-%m-%d %I:%M:%S %p", " %Y-%m-%d %I:%M %p",
                                               " %m-%d-%Y %I:%M:%S %p", " %m-%d-%Y %I:%M %p",
                                               " %m-%d %I:%M %p",       " %d-%m-%Y %I:%M:%S %p",
                                               " %d-%m-%Y %I:%M %p",    " %d-%m %I:%M %p"};
        // Only dashes in the pattern are replaced; the label is added afterwards and stays
        // untouched. Style 19 with separator 1 picks index 5 and becomes " %d/%m/%Y %I:%M:%S %p".
        std::string fmt = patterns[style - 14];
        for (char &c : fmt)
            if (c == '-')
                c = sep;
        char t[64];
        runtime_log_format_local_time(log, t, sizeof(t), fmt.c_str());
        std::snprintf(buf, len, "%s%s", label, t);
        return;
    }
    // Styles 1 to 3 put the year first, 4 to 8 the month and 9 to 13 the day; within a group the
    // later styles drop parts. Style 0 is the default case, the full year-first form.
    switch (style)
    {
        case 1:
            std::snprintf(buf, len, "%s %04u%c%02u%c%02u %02u:%02u", label, Y, sep, M, sep, D, h,
                          m);
            break;
        case 2:
            std::snprintf(buf, len, "%s %04u%c%02u%c%02u", label, Y, sep, M, sep, D);
            break;
        case 3:
            std::snprintf(buf, len, "%s %04u%c%02u", label, Y, sep, M);
            break;
        case 4:
            std::snprintf(buf, len, "%s %02u%c%02u%c%04u %02u:%02u:%02u", label, M, sep, D, sep, Y,
                          h, m, s);
            break;
        case 5:
            std::snprintf(buf, len, "%s %02u%c%02u%c%04u %02u:%02u", label, M, sep, D, sep, Y, h,
                          m);
            break;
        case 6:
            std::snprintf(buf, len, "%s %02u%c%02u %02u:%02u", label, M, sep, D, h, m);
            break;
        case 7:
            std::snprintf(buf, len, "%s %02u%c%02u%c%04u", label, M, sep, D, sep, Y);
            break;
        case 8:
            std::snprintf(buf, len, "%s %02u%c%02u", label, M, sep, D);
            break;
        case 9:
            std::snprintf(buf, len, "%s %02u%c%02u%c%04u %02u:%02u:%02u", label, D, sep, M, sep, Y,
                          h, m, s);
            break;
        case 10:
            std::snprintf(buf, len, "%s %02u%c%02u%c%04u %02u:%02u", label, D, sep, M, sep, Y, h,
                          m);
            break;
        case 11:
            std::snprintf(buf, len, "%s %02u%c%02u %02u:%02u", label, D, sep, M, h, m);
            break;
        case 12:
            std::snprintf(buf, len, "%s %02u%c%02u%c%04u", label, D, sep, M, sep, Y);
            break;
        case 13:
            std::snprintf(buf, len, "%s %02u%c%02u", label, D, sep, M);
            break;
        default:
            std::snprintf(buf, len, "%s %04u%c%02u%c%02u %02u:%02u:%02u", label, Y, sep, M, sep, D,
                          h, m, s);
            break;
    }
}

// Stays null until a query is registered, which then means no.
static bool (*g_shown_always)(void);

void runtime_log_set_shown_always_query(bool (*query)(void))
{
    g_shown_always = query;
}

// The log is loaded just for this call and freed at the end. If there is nothing to show, the
// status becomes missing and the entry's earlier texts and numbers are left alone, so readers have
// to check the status first.
void runtime_log_update_playlist_entry(playlist_t *playlist, size_t idx,
                                       const char *dir_runtime_log, const char *dir_playlist,
                                       bool log_per_core, unsigned last_played_style,
                                       unsigned date_separator)
{
    if (!playlist || idx >= playlist->count)
        return;
    playlist_entry &e = playlist->entries[idx];
    runtime_log_t *log =
        runtime_log_init(e.path, e.core_path, dir_runtime_log, dir_playlist, log_per_core);
    // A log with zero play time is treated like no log, even if it has a last-played date.
    bool found = log && runtime_log_has_runtime(log);
    bool always = g_shown_always && g_shown_always();
    e.runtime_status = PLAYLIST_RUNTIME_MISSING;
    if (found || always)
    {
        char runtime[64];
        char last[64];
        std::snprintf(runtime, sizeof(runtime), "%s %02u:%02u:%02u", msg_text_get(4920),
                      found ? log->hours : 0u, found ? log->minutes : 0u,
                      found ? log->seconds : 0u);
        // Passing null instead of an empty log produces the "never" wording rather than a date
        // made of zeros.
        runtime_log_get_last_played_str(found ? log : nullptr, last, sizeof(last),
                                        last_played_style, date_separator);
        // The entry owns both texts, so the old ones are released before the new copies replace
        // them.
        std::free(e.runtime_str);
        std::free(e.last_played_str);
        e.runtime_str = strdup(runtime);
        e.last_played_str = strdup(last);
        e.runtime_hours = found ? log->hours : 0;
        e.runtime_minutes = found ? log->minutes : 0;
        e.runtime_seconds = found ? log->seconds : 0;
        e.runtime_status = PLAYLIST_RUNTIME_VALID;
    }
    std::free(log);
}
