// Thumbnails through the display layer: the thumbnail module's video and animation operations
// over the running driver's display record and the animation engine.
#include "5_host/content/thumbnail.h"

#include <formats/image.h>

#include "4_platform/gfx/drawing/gfx_display.h"
#include "4_platform/gfx/drawing/menu_animation.h"
#include "4_platform/gfx/drawing/menu_display.h"
#include "4_platform/gfx/video/video_driver.h"

namespace
{

// The thumbnail module's view of the display layer. Each call takes the running driver's data
// afresh, so nothing stale is used once the video driver is gone.
bool thumb_texture_load(void *, const texture_image *image, int filter, uintptr_t *texture)
{
    // Without driver data there is nothing to upload to; returning false makes the thumbnail end
    // as MISSING.
    if (!image || !texture || !video_data_for_display())
        return false;
    return video_driver_texture_load((void *)image, (unsigned)filter, texture);
}

void thumb_texture_unload(void *, uintptr_t *texture)
{
    // A zero handle means no texture was made, so there is nothing to release.
    if (texture && *texture)
        video_driver_texture_unload(texture);
}

bool thumb_rgba(void *)
{
    video_display_lock();
    // Copied to a local inside the lock, so the value returned does not depend on the state after
    // unlocking.
    bool rgba = video_state_get_ptr()->use_rgba;
    video_display_unlock();
    return rgba;
}

void thumb_blend_begin(void *)
{
    // The data is fetched on each call and passed to the driver in place of the ignored first
    // argument.
    void *userdata = video_data_for_display();
    if (userdata && display_state_get()->driver && display_state_get()->driver->blend_begin)
        display_state_get()->driver->blend_begin(userdata);
}

void thumb_blend_end(void *)
{
    void *userdata = video_data_for_display();
    if (userdata && display_state_get()->driver && display_state_get()->driver->blend_end)
        display_state_get()->driver->blend_end(userdata);
}

void thumb_draw_quad(void *, unsigned video_width, unsigned video_height, float x, float y,
                     unsigned width, unsigned height, const float *colors, uintptr_t texture)
{
    void *userdata = video_data_for_display();
    // Checked again here even though attaching tested for draw, since the driver may have changed
    // between attaching and this frame.
    if (!width || !height || !colors || !userdata || !display_state_get()->driver ||
        !display_state_get()->driver->draw)
        return;
    // Holds no defined values until display_rotate_z is handed it through rotate, so it may be
    // passed on only when own_matrix is true.
    float matrix[16];
    display_rotate_record rotate = {matrix, 0.0f, 1.0f, 1.0f, 1.0f, false};
    // A matrix is prepared here only for a driver that offers a default one and does not handle
    // transforms itself; other drivers get a null matrix.
    bool own_matrix = display_state_get()->driver->get_default_mvp &&
                      !display_state_get()->driver->handles_transform &&
                      display_state_get()->driver->get_default_mvp(userdata);
    if (own_matrix)
        display_rotate_z(display_state_get(), &rotate, userdata);
    // Only the colours and the vertex count are given; the other arrays stay null. The record
    // points at locals and at the caller's colours, so these are valid only during the draw call.
    display_coords coords = {nullptr, colors, nullptr, nullptr, 4};
    display_draw_record draw = {};
    draw.color = colors;
    draw.coords = &coords;
    draw.matrix_data = own_matrix ? matrix : nullptr;
    // A quad without a texture is drawn with the white one, so its vertex colours show as they
    // are. Shadows take this way.
    draw.texture = texture ? texture : display_white_texture();
    draw.vertex_count = 4;
    draw.width = width;
    draw.height = height;
    draw.x = x;
    draw.y = y;
    draw.scale_factor = 1.0f;
    draw.prim_type = GFX_DISPLAY_PRIM_TRIANGLESTRIP;
    display_state_get()->driver->draw(&draw, userdata, video_width, video_height);
}

// The thumbnail module keeps the address of this table, so it has static lifetime. The order must
// follow the fields of thumbnail_video_ops.
const thumbnail_video_ops thumb_video_ops = {thumb_texture_load, thumb_texture_unload,
                                             thumb_rgba,         thumb_blend_begin,
                                             thumb_blend_end,    thumb_draw_quad};

void thumb_anim_push(float *subject, float target, float duration_ms, void (*on_finish)(void *),
                     void *userdata)
{
    anim_entry_t entry = {};
    entry.subject = subject;
    entry.userdata = userdata;
    entry.cb = on_finish;
    // The address of the animated float identifies the fade; thumb_anim_kill builds the same tag
    // to stop it.
    entry.tag = (uintptr_t)subject;
    entry.duration = duration_ms;
    entry.target_value = target;
    entry.easing = EASING_OUT_QUAD;
    // A fade that cannot start (already at its target) still has to end.
    if (!anim_push(&entry))
    {
        *subject = target;
        // For a fade-in this is fade_done, which clears the thumbnail's fading flag even though no
        // animation ran.
        if (on_finish)
            on_finish(userdata);
    }
}

void thumb_anim_kill(float *subject)
{
    uintptr_t tag = (uintptr_t)subject;
    anim_kill_by_tag(&tag);
}

const thumbnail_anim_ops thumb_anim_ops = {thumb_anim_push, thumb_anim_kill};

} // namespace

// The animation operations are installed in both cases; the result tells only whether the video
// operations were. These need the record to be the running one, with a driver that can draw and
// live video data.
bool thumbnail_display_attach(display_state_t *state)
{
    thumbnail_set_anim_ops(&thumb_anim_ops);
    if (state == display_state_get() && state->driver && state->driver->draw &&
        video_data_for_display())
    {
        // No data pointer is passed, because the callbacks ignore it and look up the driver
        // themselves.
        thumbnail_set_video_ops(&thumb_video_ops, nullptr);
        return true;
    }
    thumbnail_set_video_ops(nullptr, nullptr);
    return false;
}

// Thumbnails that still hold a texture should be reset before this call: afterwards
// thumbnail_reset has no unload operation and only clears the handle.
void thumbnail_display_detach(void)
{
    thumbnail_cancel_pending();
    thumbnail_set_video_ops(nullptr, nullptr);
    thumbnail_set_anim_ops(nullptr);
}
