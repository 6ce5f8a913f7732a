// A fatal error.
#include "1_base/services/frontend_fatal.h"

#include <cstdio>
#include <cstdlib>

#include "1_base/services/frontend_state.h"

[[noreturn]] void frontend_fatal(const char *name)
{
    frontend_state_t *st = frontend_state_get_ptr();
    if (st->error_on_init)
    {
        std::snprintf(st->error_string, sizeof(st->error_string), "%s", name ? name : "");
        throw frontend_fatal_error();
    }
    std::printf("Assertion failed at %s:%d.\n", __FILE__, __LINE__);
    std::fflush(stdout);
    std::abort();
}
