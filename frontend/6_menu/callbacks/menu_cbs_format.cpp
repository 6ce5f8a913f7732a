// Catalogue texts that the callbacks use as printf formats. A translation only stands in for the
// English text when it asks for the same arguments in the same order.
#include <cstring>

#include "1_base/messages/messages.h"
#include "6_menu/callbacks/menu_cbs_families.h"

namespace
{
// The next conversion of fmt at or after *p, as its flags-to-letter text, or false at the end.
// "%%" is no conversion.
bool next_conversion(const char *&p, char *out, size_t size)
{
    while ((p = std::strchr(p, '%')) != nullptr)
    {
        const char *q = p + 1;
        if (*q == '%')
        {
            p = q + 1;
            continue;
        }
        // Flags, width, precision and length modifiers, then the conversion letter.
        while (*q && std::strchr("-+ #0123456789.*'hlLqjzt$", *q))
            q++;
        size_t n = 0;
        for (const char *r = p + 1; r <= q && *r && n + 1 < size; r++)
            out[n++] = *r;
        out[n] = '\0';
        p = *q ? q + 1 : q;
        return true;
    }
    return false;
}
} // namespace

bool menu_cbs_format_conversions_match(const char *a, const char *b)
{
    if (!a || !b)
        return false;
    char ca[32];
    char cb[32];
    for (;;)
    {
        bool more_a = next_conversion(a, ca, sizeof(ca));
        bool more_b = next_conversion(b, cb, sizeof(cb));
        if (more_a != more_b)
            return false;
        if (!more_a)
            return true;
        if (std::strcmp(ca, cb) != 0)
            return false;
    }
}

const char *menu_cbs_format_text(uint32_t id)
{
    const char *text = msg_text_get(id);
    const char *english = msg_text_en(id);
    return menu_cbs_format_conversions_match(text, english) ? text : english;
}
