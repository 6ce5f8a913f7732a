// Puts finished pictures into an X11 window over a connection of its own: through a shared-memory
// segment when the server can attach one, else as plain image requests. Used by one thread at a
// time; every wait on the server is bounded.
#ifndef PLATFORM_EGL_X11_PICTURE_SINK_H
#define PLATFORM_EGL_X11_PICTURE_SINK_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct xcb_connection_t;

namespace uwp_egl
{

class X11PictureSink
{
public:
    // A sink for the window on the named display (its Xlib name, e.g. ":0"), or null with *why set
    // when the window cannot take 32-bit pixels with red, green and blue in the bytes 2, 1 and 0
    // of each (the layout of the usual 24- and 32-bit TrueColor visuals).
    // With use_shared_memory false, plain requests in any case.
    static std::unique_ptr<X11PictureSink> open(const char *display_name, uint32_t window,
                                                std::string *why, bool use_shared_memory = true);
    ~X11PictureSink();
    X11PictureSink(const X11PictureSink &) = delete;
    X11PictureSink &operator=(const X11PictureSink &) = delete;

    // Memory for a picture of width x height pixels, rows top first, 4 bytes a pixel (blue, green,
    // red, unused), valid until the next call; null when none could be had.
    uint8_t *picture(int width, int height);
    // Shows the picture last handed out at the window's top left corner and waits, up to a second,
    // until the server has taken it (or refused it). False once the connection is lost or the
    // window is gone.
    bool show();

    bool shared_memory() const
    {
        return shm_id_ >= 0;
    }

private:
    X11PictureSink() = default;
    bool attach_segment(size_t bytes);
    void detach_segment();
    bool wait_for_completion();

    xcb_connection_t *conn_ = nullptr;
    uint32_t window_ = 0;
    uint32_t gc_ = 0;
    uint8_t depth_ = 0;
    uint32_t max_request_bytes_ = 0;
    uint8_t shm_event_ = 0; // first event code of the shared-memory extension; 0: not used
    bool shm_usable_ = false;
    int shm_id_ = -1;
    uint32_t shm_seg_ = 0;
    uint8_t *shm_addr_ = nullptr;
    size_t shm_bytes_ = 0;
    std::vector<uint8_t> plain_;
    int width_ = 0, height_ = 0;
};

} // namespace uwp_egl

#endif
