/*
 * Formats log lines and passes each one to a replaceable sink, or to standard error with a level
 * tag when none is set.
 */
#include "configuration/config_log.h"

#include <cstdarg>
#include <cstdio>

static void (*g_sink)(config_log_level_t, const char *) = nullptr;

void config_log_set_sink(void (*sink)(config_log_level_t level, const char *line))
{
    g_sink = sink;
}

void config_log(config_log_level_t level, const char *fmt, ...)
{
    // Longer text is cut to 8191 characters.
    char line[8192];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(line, sizeof(line), fmt, ap);
    va_end(ap);
    if (g_sink)
    {
        g_sink(level, line);
        return;
    }
    static const char *const tags[] = {"[DEBUG] ", "[INFO] ", "[WARN] ", "[ERROR] "};
    std::fprintf(stderr, "%s%s", tags[level & 3], line);
}
