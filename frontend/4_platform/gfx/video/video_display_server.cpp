// The display server layer and its one server, "null".
#include "4_platform/gfx/video/video_display_server.h"

#include <log/log.h>

// Forwards window-system requests to the record in current_server, and answers on its behalf when
// there is none or when it leaves a slot empty. Init picks the record, keeps the pointer its own
// init returns and passes that pointer first in later calls through the record. The two
// orientation values hold what init found and what was last set, so that destroy can put the
// screen back. The one record here has nothing but a name, so while it is current the setters
// answer false or do nothing.
const video_display_server_t dispserv_null = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                              nullptr, nullptr, nullptr, nullptr, nullptr, "null"};

static const video_display_server_t *current_server;
static void *current_data;
static unsigned initial_orientation;
static unsigned current_orientation;

void *video_display_server_init(unsigned display_type)
{
    // Ends an earlier start first, so its orientation is restored and its data released before
    // current_data is overwritten.
    video_display_server_destroy();
    if (display_type == 0)
        current_server = &dispserv_null;
    // A non-zero type before any server was chosen ends here.
    if (!current_server)
        return nullptr;
    if (current_server->init)
        current_data = current_server->init();
    if (current_server->ident && *current_server->ident)
        log_info("[Video]: Found display server: %s\n", current_server->ident);
    // A server that cannot report its orientation counts as 0.
    initial_orientation = current_server->get_screen_orientation
                              ? current_server->get_screen_orientation(current_data)
                              : 0;
    current_orientation = initial_orientation;
    // Null is no sign of failure: the null server has no init, so it is started and still returns
    // null.
    return current_data;
}

void video_display_server_destroy(void)
{
    // Needed only after a change: found 0 and later set to 1, it is set back to 0. It comes before
    // the server's destroy because the setter still uses current_data.
    if (current_server && initial_orientation != current_orientation &&
        current_server->set_screen_orientation)
    {
        log_info("[Video]: Setting screen orientation to %d.\n", (int)initial_orientation);
        current_orientation = initial_orientation;
        current_server->set_screen_orientation(current_data, initial_orientation);
    }
    if (current_server && current_data && current_server->destroy)
        current_server->destroy(current_data);
    // current_server stays chosen, so a later init with a non-zero type starts the same server
    // again.
    current_data = nullptr;
}

const char *video_display_server_get_ident(void)
{
    return current_server ? current_server->ident : "null";
}

bool video_display_server_has_resolution_list(void)
{
    return current_server && current_server->get_resolution_list;
}

bool video_display_server_can_set_orientation(void)
{
    return current_server && current_server->set_screen_orientation;
}

video_display_config *video_display_server_get_resolution_list(unsigned *size)
{
    if (!video_display_server_has_resolution_list())
        return nullptr;
    return current_server->get_resolution_list(current_data, size);
}

bool video_display_server_get_flags(uint32_t *flags)
{
    // On false the caller's value is left untouched.
    if (!flags || !current_server || !current_server->get_flags)
        return false;
    *flags = current_server->get_flags(current_data);
    return true;
}

void video_display_server_set_screen_orientation(unsigned orientation)
{
    if (!video_display_server_can_set_orientation())
        return;
    log_info("[Video]: Setting screen orientation to %d.\n", (int)orientation);
    // Remembered so that destroy can tell that the screen no longer has its initial orientation.
    current_orientation = orientation;
    current_server->set_screen_orientation(current_data, orientation);
}

bool video_display_server_set_window_opacity(unsigned opacity)
{
    return current_server && current_server->set_window_opacity &&
           current_server->set_window_opacity(current_data, opacity);
}

bool video_display_server_set_resolution(unsigned width, unsigned height, int int_hz, float hz,
                                         int center, int monitor_index, int xoffset, int padjust)
{
    return current_server && current_server->set_resolution &&
           current_server->set_resolution(current_data, width, height, int_hz, hz, center,
                                          monitor_index, xoffset, padjust);
}

bool video_display_server_set_window_progress(int progress, bool finished)
{
    return current_server && current_server->set_window_progress &&
           current_server->set_window_progress(current_data, progress, finished);
}

bool video_display_server_set_window_decorations(bool on)
{
    return current_server && current_server->set_window_decorations &&
           current_server->set_window_decorations(current_data, on);
}
