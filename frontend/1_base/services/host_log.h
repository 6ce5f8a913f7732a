// Logging of the core host.
#ifndef QUORVANE_HOST_LOG_H
#define QUORVANE_HOST_LOG_H

#include <cstdarg>

#include <log/log.h>

bool host_log_verbose(void);
void host_log_write_va(const char *tag, const char *fmt, va_list ap);

// The first error a core logs while the watch is open (while it loads content), kept whatever the
// log's verbosity so that a failure can tell the player why. Opening the watch forgets the last
// error; what the core logs with the watch closed is not kept.
void host_log_core_error_watch(bool open);
void host_log_core_error_note(const char *fmt, va_list ap);
// The kept error without its line end, "" when there is none; read with the watch closed.
const char *host_log_core_error(void);

#endif
