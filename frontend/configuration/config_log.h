// Log lines of the configuration, core information and content-aid modules.
#pragma once

#include <string>

enum config_log_level_t
{
    CONFIG_LOG_DEBUG = 0,
    CONFIG_LOG_INFO = 1,
    CONFIG_LOG_WARN = 2,
    CONFIG_LOG_ERROR = 3
};

void config_log(config_log_level_t level, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
#define CFG_LOG_INFO(...) config_log(CONFIG_LOG_INFO, __VA_ARGS__)
#define CFG_LOG_WARN(...) config_log(CONFIG_LOG_WARN, __VA_ARGS__)
#define CFG_LOG_ERROR(...) config_log(CONFIG_LOG_ERROR, __VA_ARGS__)

// Where log lines go: by default standard error; a sink receives (level, line) instead.
void config_log_set_sink(void (*sink)(config_log_level_t level, const char *line));
