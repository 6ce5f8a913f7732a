// Logging of the core host.
#include "1_base/services/host_log.h"

#include <cstdio>
#include <mutex>

#include <string/stdstring.h>

namespace
{

// The core's first error while the watch is open: a core may log from its own threads.
struct core_error_watch
{
    std::mutex lock;
    bool open;
    char text[512];
};

core_error_watch &watch_get(void)
{
    static core_error_watch watch;
    return watch;
}

} // namespace

bool host_log_verbose(void)
{
    return verbosity_is_enabled();
}

void host_log_write_va(const char *tag, const char *fmt, va_list ap)
{
    log_write(tag, fmt, ap);
}

void host_log_core_error_watch(bool open)
{
    core_error_watch &w = watch_get();
    std::lock_guard<std::mutex> guard(w.lock);
    if (open)
        w.text[0] = '\0';
    w.open = open;
}

void host_log_core_error_note(const char *fmt, va_list ap)
{
    core_error_watch &w = watch_get();
    std::lock_guard<std::mutex> guard(w.lock);
    if (!w.open || w.text[0])
        return;
    std::vsnprintf(w.text, sizeof(w.text), fmt, ap);
    string_trim_whitespace(w.text);
}

const char *host_log_core_error(void)
{
    core_error_watch &w = watch_get();
    std::lock_guard<std::mutex> guard(w.lock);
    return w.text;
}
