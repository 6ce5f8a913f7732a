// Small pieces that several callback families share.
#include <cstdio>
#include <cstring>
#include <strings.h>

#include <compat/strl.h>

#include "1_base/messages/messages.h"
#include "1_base/services/frontend_state.h"
#include "4_platform/gfx/video/video_driver.h"
#include "6_menu/callbacks/menu_cbs_families.h"

// Helpers for menu callbacks: a slot order, text output, playlist titles and the active shader.
// The order table holds each number from 0 to 23 once, so it turns a row into its button slot
// without two rows sharing one.
const unsigned menu_cbs_remap_order[24] = {4,  5,  6,  7,  8,  0,  9,  1,  2,  3,  10, 11,
                                           12, 13, 14, 15, 19, 18, 17, 16, 23, 22, 21, 20};

void menu_cbs_put(char *s, size_t len, const char *text)
{
    if (s && len)
        strlcpy(s, text ? text : "", len);
}

// Makes a title from the part after the last separator. "Foo.vpl" gives "Foo", other files keep
// their full name, and a path ending in a separator returns false with the output untouched. The
// extension ignores case but the two special names do not, so "content_history.VPL" becomes plain
// "content_history".
bool menu_cbs_playlist_name(const char *path, char *s, size_t len)
{
    if (!path || !*path || !s || !len)
        return false;
    const char *slash = std::strrchr(path, '/');
    const char *back = std::strrchr(path, '\\');
    const char *last = slash > back ? slash : back;
    const char *name = last ? last + 1 : path;
    if (!*name)
        return false;
    const char *dot = std::strrchr(name, '.');
    if (!dot || strcasecmp(dot + 1, "vpl") != 0)
        menu_cbs_put(s, len, name);
    // The two content playlists are recognised by their exact names.
    else if (std::strcmp(name, "content_history.vpl") == 0)
        menu_cbs_put(s, len, msg_text_get(3300));
    else if (std::strcmp(name, "content_favorites.vpl") == 0)
        menu_cbs_put(s, len, msg_text_get(3303));
    else
        std::snprintf(s, len, "%.*s", (int)(dot - name), name);
    return true;
}

// Null when video is not running or the driver cannot report a shader, so callers must check the
// result.
video_shader_t *menu_cbs_current_shader(void)
{
    video_driver_state_t *vst = video_state_get_ptr();
    const video_poke_interface_t *poke = vst->poke;
    if (!vst->video_data || !poke || !poke->get_current_shader)
        return nullptr;
    return poke->get_current_shader(vst->video_data);
}
