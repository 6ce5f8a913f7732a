/*
 * Holds the one host record through which the renderer reaches its glue. The pointer starts at a
 * built-in record and returns to it on null, so the two readers can use it without a check.
 */
#include "RendererHost.h"

#include <cassert>

namespace
{

const char *no_directory(void)
{
    return nullptr;
}
uint32_t own_width(void)
{
    return 640;
}
uint32_t own_height(void)
{
    return 480;
}
uint32_t direct_calls(void)
{
    return 0;
}
void nothing(void) {}
void no_switch(void *) {}
void no_message(const char *, unsigned) {}
void no_report(const char *) {}

// The entries follow the field order of renderer_host; direct_calls fills two fields because both
// answer 0.
const renderer_host own_host = {
    nullptr, no_directory, own_width,  own_height,   direct_calls,
    nothing, no_switch,    no_message, direct_calls, no_report,
};

const renderer_host *current = &own_host;

} // namespace

void renderer_set_host(const renderer_host *host)
{
    if (host == nullptr)
    {
        current = &own_host;
        return;
    }
    assert(host->read_options && host->system_directory && host->screen_width &&
           host->screen_height && host->threaded_renderer && host->present && host->switch_to &&
           host->show_message && host->output_top_first && host->unknown_microcode);
    // Only the pointer is kept, so the record must outlive its use.
    current = host;
}

const renderer_host &renderer_host_get(void)
{
    return *current;
}

bool renderer_output_top_first(void)
{
    return current->output_top_first() != 0;
}
