// Asks the catalogue for a help text under a given language, from a buffer that starts as given
// and is filled with '#' behind it, so that writes past the text show.
#pragma once

#include "1_base/messages/messages.h"

#include <cstring>
#include <string>

struct help_answer
{
    int result;
    std::string text;
};

inline help_answer ask_help(uint32_t language, uint32_t id, const char *start, size_t size)
{
    char buf[8192];
    std::memset(buf, '#', sizeof(buf));
    std::strcpy(buf, start);
    const uint32_t saved = *msg_language_get_ptr();
    *msg_language_get_ptr() = language;
    const int r = msg_help_get(id, buf, size);
    *msg_language_get_ptr() = saved;
    return {r, buf};
}
