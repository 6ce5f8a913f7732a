// Logging of the core host.
#include "host/services/host_log.h"

bool host_log_verbose(void)
{
    return verbosity_is_enabled();
}

void host_log_write_va(const char *tag, const char *fmt, va_list ap)
{
    log_write(tag, fmt, ap);
}
