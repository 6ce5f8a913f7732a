// Logging of the core host.
#ifndef QUORVANE_HOST_LOG_H
#define QUORVANE_HOST_LOG_H

#include <cstdarg>

#include <log/log.h>

bool host_log_verbose(void);
void host_log_write_va(const char *tag, const char *fmt, va_list ap);

#endif
