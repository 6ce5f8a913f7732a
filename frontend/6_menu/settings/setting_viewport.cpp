// The custom viewport size: snapping to whole multiples of the core's picture, the START and
// LEFT/RIGHT handlers of its width and height, and their value texts.
#include "6_menu/settings/setting_entry.h"

#include <cstdio>

#include "1_base/configuration/configuration.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "3_core/core_impl.h"
#include "6_menu/settings/settings_services.h"

namespace
{
// The core's base size and the rotation in quarter turns the viewport is seen in.
struct picture
{
    unsigned width;
    unsigned height;
    unsigned rotation;
    // The base size along the viewport's width and height.
    unsigned unit_w() const
    {
        // An odd number of quarter turns lays the picture on its side. With a 320x240 base and
        // rotation 1 or 3 the width unit is 240 and the height unit 320.
        return rotation & 1u ? height : width;
    }
    unsigned unit_h() const
    {
        return rotation & 1u ? width : height;
    }
};

// A null s counts as no user rotation, which lets viewport_text pass host_settings() on unchecked.
picture current_picture(const settings_t *s)
{
    const frontend_state_t *st = frontend_state_get_ptr();
    picture p;
    p.width = st->av_info.geometry.base_width;
    p.height = st->av_info.geometry.base_height;
    // The user's and the core's turns add up and are not reduced, because only the lowest bit is
    // read: 1 + 1 = 2 is upright or upside down, so the sides are not swapped.
    p.rotation = (s ? s->uints.video_rotation : 0) + core_system_get()->rotation;
    return p;
}

// Rounds up to the next multiple of unit: 641 with unit 320 gives 960, while 640 and 0 stay. A
// unit of 0 returns the value unchanged instead of dividing by zero.
unsigned round_up(unsigned value, unsigned unit)
{
    if (unit == 0)
        return value;
    // The 64-bit sum can't overflow; a multiple too large for 32 bits leaves the value as it was.
    uint64_t n = (static_cast<uint64_t>(value) + unit - 1) / unit * unit;
    return n > UINT32_MAX ? value : static_cast<unsigned>(n);
}

// Has to follow each change of the custom size so that the driver's aspect ratio matches it. A
// height of 0 has no ratio and is skipped.
void update_custom_aspect(const settings_t *s)
{
    if (s->uints.custom_viewport_height)
        video_driver_set_custom_aspect_ratio(static_cast<float>(s->uints.custom_viewport_width) /
                                             static_cast<float>(s->uints.custom_viewport_height));
}
} // namespace

void setting_custom_viewport_snap(bool from_rotation)
{
    settings_t *s = host_settings();
    if (!s)
        return;
    picture p = current_picture(s);
    // Without content (or with a geometry of 0) there is no picture to snap to.
    if (p.width == 0 || p.height == 0)
        return;
    // Both are references into the settings, so the assignments below change the stored size
    // directly.
    uint32_t &w = s->uints.custom_viewport_width;
    uint32_t &h = s->uints.custom_viewport_height;
    s->uints.custom_viewport_x = 0;
    s->uints.custom_viewport_y = 0;
    if (from_rotation && (p.rotation & 1u))
    {
        // After a turn the size is rounded down to whole multiples, but to at least one. With a
        // 320x240 base, 1000x700 gives 1000 / 240 = 4 and 700 / 320 = 2, so 960x640.
        unsigned wm = w / p.height, hm = h / p.width;
        w = p.height * (wm > 1 ? wm : 1);
        h = p.width * (hm > 1 ? hm : 1);
    }
    else
    {
        w = round_up(w, p.unit_w());
        h = round_up(h, p.unit_h());
    }
    update_custom_aspect(s);
}

static int viewport_start(setting_entry_t *e, bool width)
{
    if (!e)
        return -1;
    settings_t *s = host_settings();
    video_viewport_t vp = {};
    bool have_vp = video_driver_get_viewport_info(&vp);
    picture p = current_picture(s);
    uint32_t &dim = width ? s->uints.custom_viewport_width : s->uints.custom_viewport_height;
    // Integer scaling only rounds the current size up to a multiple. Otherwise the size is
    // stretched to the far edge of the full area, and without viewport information it stays as it
    // is.
    if (s->bools.video_scale_integer)
        dim = round_up(dim, width ? p.unit_w() : p.unit_h());
    else if (have_vp)
    {
        // The origin is read as signed and the difference taken in 64 bits, so a negative origin
        // widens the result: 1920 - (-50) = 1970. An origin past the edge gives 0.
        int32_t origin =
            static_cast<int32_t>(width ? s->uints.custom_viewport_x : s->uints.custom_viewport_y);
        int64_t full = width ? vp.full_width : vp.full_height;
        int64_t d = full - origin;
        dim = d > 0 ? static_cast<uint32_t>(d) : 0;
    }
    update_custom_aspect(s);
    return 0;
}

int setting_custom_viewport_width_action_start(setting_entry_t *e)
{
    return viewport_start(e, true);
}

int setting_custom_viewport_height_action_start(setting_entry_t *e)
{
    return viewport_start(e, false);
}

static int viewport_step(setting_entry_t *e, bool width, bool grow)
{
    settings_t *s = host_settings();
    if (!e || !s)
        return -1;
    picture p = current_picture(s);
    unsigned unit = width ? p.unit_w() : p.unit_h();
    uint32_t &dim = width ? s->uints.custom_viewport_width : s->uints.custom_viewport_height;
    bool integer = s->bools.video_scale_integer;
    if (grow)
    {
        // Added in 64 bits so that growth stops at the 32-bit maximum instead of wrapping to a
        // small size.
        uint64_t next = static_cast<uint64_t>(dim) + (integer ? unit : 1u);
        dim = next > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(next);
    }
    else if (dim <= 1)
        dim = 1;
    else if (integer)
    {
        // The last whole unit is kept: with unit 320, 640 becomes 320 and then stays. A size that
        // is no multiple is not snapped: 700 becomes 380.
        if (dim > unit)
            dim -= unit;
    }
    else
        dim -= 1;
    update_custom_aspect(s);
    return 0;
}

int setting_viewport_width_action_left(setting_entry_t *e, size_t, bool)
{
    return viewport_step(e, true, false);
}

int setting_viewport_width_action_right(setting_entry_t *e, size_t, bool)
{
    return viewport_step(e, true, true);
}

int setting_viewport_height_action_left(setting_entry_t *e, size_t, bool)
{
    return viewport_step(e, false, false);
}

int setting_viewport_height_action_right(setting_entry_t *e, size_t, bool)
{
    return viewport_step(e, false, true);
}

static void viewport_text(setting_entry_t *e, char *buf, size_t len, bool width)
{
    if (!e || !e->value.unsigned_integer || !buf || !len)
        return;
    picture p = current_picture(host_settings());
    unsigned value = *e->value.unsigned_integer;
    // The multiple follows the rotated side: a width of 960 reads "960 (3x)" for an upright
    // 320x240 picture and "960 (4x)" after a quarter turn.
    unsigned ref = width ? p.unit_w() : p.unit_h();
    // A base size of 0 (no content) has no multiple to show.
    if (ref && value % ref == 0)
        std::snprintf(buf, len, "%u (%ux)", value, value / ref);
    else
        std::snprintf(buf, len, "%u", value);
}

void setting_viewport_width_get_string(setting_entry_t *e, char *buf, size_t len)
{
    viewport_text(e, buf, len, true);
}

void setting_viewport_height_get_string(setting_entry_t *e, char *buf, size_t len)
{
    viewport_text(e, buf, len, false);
}
