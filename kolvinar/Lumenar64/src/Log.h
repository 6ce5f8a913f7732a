// The renderer's own log file ("lumenar64.log" in the user data directory).
#pragma once

#include <string>

#include "Types.h"

#define LOG_NONE 0
#define LOG_ERROR 1
#define LOG_MINIMAL 2
#define LOG_WARNING 3
#define LOG_VERBOSE 4
#define LOG_APIFUNC 5

void LogDebug(const char *fileName, int line, u16 type, const char *format, ...)
    __attribute__((format(printf, 4, 5)));
std::wstring getFormattedTime();

#define LOG(A, ...) LogDebug(__FILE__, __LINE__, A, __VA_ARGS__)
