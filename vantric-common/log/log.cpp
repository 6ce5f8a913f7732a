// The frontend's log.
#include <log/log.h>

#include <compat/fopen_utf8.h>
#include <compat/strl.h>
#include <file/file_path.h>
#include <time/vtime.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <new>

#define LOG_PATH_MAX 4096

static bool log_verbose = false;
static std::atomic<unsigned> log_level{LOG_LEVEL_INFO};
static std::atomic<log_debugger_output_t> log_debugger_output{nullptr};

/* Guards the stream against a writer on another thread while the main thread swaps it. */
static std::mutex log_stream_lock;
static FILE *log_stream = nullptr;
static bool log_own_file = false;
static char *log_file_buf = nullptr;
/* A stream a write to failed (a pipe whose reader went away, a full disk): that log has ended and
 * nothing more is written to it. Cleared when the stream is replaced. */
static FILE *log_ended_stream = nullptr;

static char log_timestamped_name[LOG_TIMESTAMP_NAME_MAX];
static bool log_timestamped_name_made = false;
static bool log_reopen = false;
static char log_override_path[LOG_PATH_MAX];
static bool log_override_set = false;

/* The longest line written whole; a longer one is cut there, still ending its line. */
#define LOG_LINE_LONGEST (64 * 1024)

void log_write(const char *tag, const char *format, va_list args)
{
    char line[LOG_LINE_MAX];
    char *buffer = line;
    if (!format)
        return;
    va_list again;
    va_copy(again, args);
    int n = vsnprintf(line, sizeof(line), format, args);
    size_t len = 0;
    std::unique_ptr<char[]> longer;
    if (n < 0)
    {
        /* Keep what was formatted, but make sure it still ends its line. */
        len = strnlen(line, sizeof(line) - 1);
        line[len] = '\0';
        if (len == 0)
        {
            strcpy(line, "\n");
            len = 1;
        }
        else
            line[len - 1] = '\n';
    }
    else if ((size_t)n < sizeof(line))
        len = (size_t)n;
    else
    {
        size_t room = (size_t)n < LOG_LINE_LONGEST ? (size_t)n + 1 : LOG_LINE_LONGEST;
        longer.reset(new (std::nothrow) char[room]);
        if (longer)
        {
            vsnprintf(longer.get(), room, format, again);
            buffer = longer.get();
        }
        else
            room = sizeof(line);
        len = room - 1;
        /* A cut line still ends where its text asked for an end. */
        size_t flen = strlen(format);
        if (len < (size_t)n && flen && format[flen - 1] == '\n')
            buffer[len - 1] = '\n';
    }
    va_end(again);
    /* Control characters (text from files, cores or peers) are shown as '?', so that no text
     * can rewrite a line or drive the terminal: only tabs and line ends pass (messages of several
     * lines are written on purpose). */
    for (size_t i = 0; i < len; i++)
    {
        unsigned char c = (unsigned char)buffer[i];
        if ((c < 0x20 && c != '\t' && c != '\n') || c == 0x7F)
            buffer[i] = '?';
    }
    {
        std::lock_guard<std::mutex> guard(log_stream_lock);
        if (log_stream && log_stream != log_ended_stream)
        {
            bool failed = fprintf(log_stream, "%s %s", tag ? tag : "[INFO]", buffer) < 0;
            failed = fflush(log_stream) != 0 || failed || ferror(log_stream);
            if (failed)
            {
                /* What the stream still buffers is dropped with it: an own file is closed, and
                 * the standard error stream is left alone from now on. */
                clearerr(log_stream);
                if (log_own_file)
                {
                    fclose(log_stream);
                    free(log_file_buf);
                    log_file_buf = nullptr;
                    log_own_file = false;
                    log_stream = nullptr;
                }
                else
                    log_ended_stream = log_stream;
            }
        }
    }
    log_debugger_output_t output = log_debugger_output.load();
    if (output)
        output(buffer);
}

#define LOG_ENTRY(name, condition, tag)                                                            \
    void name(const char *format, ...)                                                             \
    {                                                                                              \
        if (!(condition))                                                                          \
            return;                                                                                \
        va_list ap;                                                                                \
        va_start(ap, format);                                                                      \
        log_write(tag, format, ap);                                                                \
        va_end(ap);                                                                                \
    }

LOG_ENTRY(log_debug, log_verbose &&log_level.load() <= LOG_LEVEL_DEBUG, "[INFO]")
LOG_ENTRY(log_info, log_verbose &&log_level.load() <= LOG_LEVEL_INFO, "[INFO]")
LOG_ENTRY(log_warn, log_verbose &&log_level.load() <= LOG_LEVEL_WARN, "[WARN]")
LOG_ENTRY(log_error, log_verbose, "[ERROR]")
LOG_ENTRY(log_output, true, "[INFO]")

bool verbosity_is_enabled(void)
{
    return log_verbose;
}

bool *verbosity_get_ptr(void)
{
    return &log_verbose;
}

void verbosity_enable(void)
{
    log_verbose = true;
}

void verbosity_disable(void)
{
    log_verbose = false;
}

void log_set_level(unsigned level)
{
    log_level.store(level);
}

unsigned log_get_level(void)
{
    return log_level.load();
}

void log_set_debugger_output(log_debugger_output_t output)
{
    log_debugger_output.store(output);
}

void log_file_set_override(const char *path)
{
    if (!path)
        return;
    strlcpy(log_override_path, path, sizeof(log_override_path));
    log_override_set = true;
}

void log_file_unset_override(void)
{
    log_override_path[0] = '\0';
    log_override_set = false;
}

FILE *log_get_stream(void)
{
    std::lock_guard<std::mutex> guard(log_stream_lock);
    return log_stream;
}

/* Closes an own file; the caller holds the stream lock. */
static void log_close_own_file_locked(void)
{
    if (!log_own_file)
        return;
    fclose(log_stream);
    free(log_file_buf);
    log_file_buf = nullptr;
    log_own_file = false;
    log_stream = stderr;
}

/* The standard error stream becomes the log stream, unless an own file is open. */
static void log_fall_back_to_stderr(void)
{
    std::lock_guard<std::mutex> guard(log_stream_lock);
    if (!log_own_file)
        log_stream = stderr;
}

static void log_make_timestamped_name(void)
{
    if (log_timestamped_name_made)
        return;
    log_timestamped_name_made = true;
    time_t now = time(nullptr);
    struct tm tm_now;
    log_timestamped_name[0] = '\0';
    if (vtime_localtime(&now, &tm_now))
        strftime(log_timestamped_name, sizeof(log_timestamped_name), "quorvane__%Y_%m_%d__%H_%M_%S",
                 &tm_now);
    strlcat(log_timestamped_name, ".log", sizeof(log_timestamped_name));
}

void log_file_init(bool log_to_file, bool timestamped, const char *log_dir)
{
    log_make_timestamped_name();

    if (!log_to_file)
    {
        std::lock_guard<std::mutex> guard(log_stream_lock);
        log_close_own_file_locked();
        return;
    }
    {
        std::lock_guard<std::mutex> guard(log_stream_lock);
        if (log_own_file)
            return;
    }

    char dir[LOG_PATH_MAX];
    char path[LOG_PATH_MAX];
    dir[0] = path[0] = '\0';
    if (log_override_set)
    {
        strlcpy(path, log_override_path, sizeof(path));
        const char *slash = strrchr(path, '/');
        const char *bslash = strrchr(path, '\\');
        if (!slash || (bslash && bslash > slash))
            slash = bslash;
        if (slash)
        {
            size_t len = (size_t)(slash - path);
            memcpy(dir, path, len);
            dir[len] = '\0';
            /* A file directly below the root keeps the root as its folder. */
            if (len == 0)
                strlcpy(dir, "/", sizeof(dir));
        }
    }
    else if (log_dir && *log_dir)
    {
        strlcpy(dir, log_dir, sizeof(dir));
        strlcpy(path, log_dir, sizeof(path));
        fill_pathname_slash(path, sizeof(path));
        strlcat(path, timestamped ? log_timestamped_name : "quorvane.log", sizeof(path));
    }

    if (!path[0])
    {
        log_fall_back_to_stderr();
        log_error("Failed to initialise system event file logging...\n");
        return;
    }

    if (dir[0] && !path_is_directory(dir) && !path_mkdir(dir))
    {
        log_fall_back_to_stderr();
        log_error("Failed to create system event log directory: %s\n", dir);
        return;
    }

    FILE *file = fopen_utf8(path, log_reopen ? "ab" : "wb");
    if (!file)
    {
        {
            std::lock_guard<std::mutex> guard(log_stream_lock);
            log_stream = stderr;
        }
        log_error("Failed to open system event log file: %s\n", path);
        return;
    }
    char *buf = (char *)malloc(LOG_FILE_BUFFER_SIZE);
    if (buf)
        setvbuf(file, buf, _IOFBF, LOG_FILE_BUFFER_SIZE);
    std::lock_guard<std::mutex> guard(log_stream_lock);
    log_stream = file;
    log_file_buf = buf;
    log_own_file = true;
    log_reopen = true;
}

FILE *log_file_deinit(void)
{
    std::lock_guard<std::mutex> guard(log_stream_lock);
    log_close_own_file_locked();
    if (!log_stream)
        log_stream = stderr;
    return log_stream;
}
