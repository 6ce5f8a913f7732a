// The interface through which a video driver draws input overlays: enabling, loading the images,
// their texture and screen geometry, full-screen placement and alpha.
#ifndef INPUT_OVERLAY_INTERFACE_H
#define INPUT_OVERLAY_INTERFACE_H

struct texture_image;

struct video_overlay_interface_t
{
    void (*enable)(void *data, bool state);
    bool (*load)(void *data, const texture_image *images, unsigned num_images);
    void (*tex_geom)(void *data, unsigned image, float x, float y, float w, float h);
    void (*vertex_geom)(void *data, unsigned image, float x, float y, float w, float h);
    void (*full_screen)(void *data, bool enable);
    void (*set_alpha)(void *data, unsigned image, float mod);
};

#endif
