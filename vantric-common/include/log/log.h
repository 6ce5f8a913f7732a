/* The frontend's log: level-filtered lines with a tag, written to the log file or the standard
 * error stream and always to the debugger output. */
#ifndef QV_LOG_LOG_H
#define QV_LOG_LOG_H

#include <stdarg.h>
#include <stdbool.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C"
{
#endif

#define LOG_LINE_MAX 256
#define LOG_FILE_BUFFER_SIZE (16 * 1024)
#define LOG_TIMESTAMP_NAME_MAX 64

    enum log_level_kind
    {
        LOG_LEVEL_DEBUG = 0,
        LOG_LEVEL_INFO = 1,
        LOG_LEVEL_WARN = 2,
        LOG_LEVEL_ERROR = 3
    };

    void log_debug(const char *format, ...) __attribute__((format(printf, 1, 2)));
    void log_info(const char *format, ...) __attribute__((format(printf, 1, 2)));
    void log_warn(const char *format, ...) __attribute__((format(printf, 1, 2)));
    void log_error(const char *format, ...) __attribute__((format(printf, 1, 2)));
    /* Written whatever the verbosity and level. */
    void log_output(const char *format, ...) __attribute__((format(printf, 1, 2)));
    /* The common step: a null tag means "[INFO]". */
    void log_write(const char *tag, const char *format, va_list args);

    bool verbosity_is_enabled(void);
    bool *verbosity_get_ptr(void);
    void verbosity_enable(void);
    void verbosity_disable(void);

    void log_set_level(unsigned level);
    unsigned log_get_level(void);

    /* The "--log-file" path, used in place of the log directory while set. */
    void log_file_set_override(const char *path);
    void log_file_unset_override(void);

    /* Opens, keeps or closes the log file according to the logging settings. */
    void log_file_init(bool log_to_file, bool timestamped, const char *log_dir);
    /* Closes an own log file; the log stream becomes the standard error stream, which is returned.
     */
    FILE *log_file_deinit(void);
    /* The current log stream, or null while only the debugger output is written. */
    FILE *log_get_stream(void);

    /* The debugger output that every line also goes to (none by default on this platform). */
    typedef void (*log_debugger_output_t)(const char *text);
    void log_set_debugger_output(log_debugger_output_t output);

#ifdef __cplusplus
}
#endif

#endif
