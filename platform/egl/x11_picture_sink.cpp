#include "x11_picture_sink.h"

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>

namespace uwp_egl
{

namespace
{

constexpr int kServerWaitMs = 1000;

// The visual of the given id on any screen of the connection, or null.
const xcb_visualtype_t *find_visual(xcb_connection_t *conn, xcb_visualid_t id)
{
    for (xcb_screen_iterator_t s = xcb_setup_roots_iterator(xcb_get_setup(conn)); s.rem;
         xcb_screen_next(&s))
        for (xcb_depth_iterator_t d = xcb_screen_allowed_depths_iterator(s.data); d.rem;
             xcb_depth_next(&d))
            for (xcb_visualtype_iterator_t v = xcb_depth_visuals_iterator(d.data); v.rem;
                 xcb_visualtype_next(&v))
                if (v.data->visual_id == id)
                    return v.data;
    return nullptr;
}

// Whether images of this depth are stored 32 bits a pixel with rows padded to 32 bits.
bool thirty_two_bits_a_pixel(xcb_connection_t *conn, uint8_t depth)
{
    for (xcb_format_iterator_t f = xcb_setup_pixmap_formats_iterator(xcb_get_setup(conn)); f.rem;
         xcb_format_next(&f))
        if (f.data->depth == depth)
            return f.data->bits_per_pixel == 32 && f.data->scanline_pad == 32;
    return false;
}

} // namespace

std::unique_ptr<X11PictureSink> X11PictureSink::open(const char *display_name, uint32_t window,
                                                     std::string *why, bool use_shared_memory)
{
    std::unique_ptr<X11PictureSink> sink(new X11PictureSink());
    sink->conn_ = xcb_connect(display_name, nullptr);
    if (!sink->conn_ || xcb_connection_has_error(sink->conn_))
    {
        *why = "no connection to the X server";
        return nullptr;
    }
    xcb_connection_t *c = sink->conn_;
    xcb_get_window_attributes_reply_t *attrs =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
    xcb_get_geometry_reply_t *geometry =
        xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
    const xcb_visualtype_t *visual = attrs ? find_visual(c, attrs->visual) : nullptr;
    // The pixels are those a software rasteriser's own swap would write, for a direct-colour
    // visual too.
    const bool fits = visual && geometry &&
                      (visual->_class == XCB_VISUAL_CLASS_TRUE_COLOR ||
                       visual->_class == XCB_VISUAL_CLASS_DIRECT_COLOR) &&
                      visual->red_mask == 0xFF0000u && visual->green_mask == 0xFF00u &&
                      visual->blue_mask == 0xFFu &&
                      (geometry->depth == 24 || geometry->depth == 32) &&
                      thirty_two_bits_a_pixel(c, geometry->depth) &&
                      xcb_get_setup(c)->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
    if (geometry)
        sink->depth_ = geometry->depth;
    std::free(attrs);
    std::free(geometry);
    if (!fits)
    {
        *why = "the window's visual does not take 8-bit red, green and blue in 32-bit pixels";
        return nullptr;
    }
    sink->window_ = window;
    sink->gc_ = xcb_generate_id(c);
    const uint32_t no_exposures = 0;
    xcb_create_gc(c, sink->gc_, window, XCB_GC_GRAPHICS_EXPOSURES, &no_exposures);
    sink->max_request_bytes_ = xcb_get_maximum_request_length(c) * 4;

    const xcb_query_extension_reply_t *shm = xcb_get_extension_data(c, &xcb_shm_id);
    if (use_shared_memory && shm && shm->present)
    {
        xcb_shm_query_version_reply_t *version =
            xcb_shm_query_version_reply(c, xcb_shm_query_version(c), nullptr);
        sink->shm_usable_ = version != nullptr;
        sink->shm_event_ = shm->first_event;
        std::free(version);
    }
    // A server that cannot reach our memory (another machine) refuses the attach: plain requests.
    if (sink->shm_usable_ && !sink->attach_segment(640 * 480 * 4))
        sink->shm_usable_ = false;
    return sink;
}

X11PictureSink::~X11PictureSink()
{
    if (conn_)
    {
        detach_segment();
        if (gc_)
            xcb_free_gc(conn_, gc_);
        xcb_flush(conn_);
        xcb_disconnect(conn_);
    }
}

bool X11PictureSink::attach_segment(size_t bytes)
{
    detach_segment();
    const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0)
        return false;
    void *addr = shmat(id, nullptr, 0);
    if (addr == reinterpret_cast<void *>(-1))
    {
        shmctl(id, IPC_RMID, nullptr);
        return false;
    }
    const uint32_t seg = xcb_generate_id(conn_);
    xcb_generic_error_t *error =
        xcb_request_check(conn_, xcb_shm_attach_checked(conn_, seg, uint32_t(id), 1));
    // Marked for removal now: it goes away with the last detach, even when the process dies.
    shmctl(id, IPC_RMID, nullptr);
    if (error)
    {
        std::free(error);
        shmdt(addr);
        return false;
    }
    shm_id_ = id;
    shm_seg_ = seg;
    shm_addr_ = static_cast<uint8_t *>(addr);
    shm_bytes_ = bytes;
    return true;
}

void X11PictureSink::detach_segment()
{
    if (shm_id_ < 0)
        return;
    xcb_shm_detach(conn_, shm_seg_);
    xcb_flush(conn_);
    shmdt(shm_addr_);
    shm_id_ = -1;
    shm_addr_ = nullptr;
    shm_bytes_ = 0;
}

uint8_t *X11PictureSink::picture(int width, int height)
{
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384)
        return nullptr;
    const size_t bytes = size_t(width) * size_t(height) * 4;
    width_ = width;
    height_ = height;
    if (shm_usable_)
    {
        if (bytes <= shm_bytes_ || attach_segment(bytes))
            return shm_addr_;
        shm_usable_ = false;
    }
    plain_.resize(bytes);
    return plain_.data();
}

// An error the server sent for the window: it is gone (destroyed, or its owner's connection was
// dropped, as a window manager's forced close or a killed client does), so nothing will show in
// it again.
static bool window_gone(const xcb_generic_event_t *ev)
{
    const uint8_t code = ((const xcb_generic_error_t *)ev)->error_code;
    return code == XCB_WINDOW || code == XCB_DRAWABLE;
}

bool X11PictureSink::wait_for_completion()
{
    const int first = shm_event_ + XCB_SHM_COMPLETION;
    for (;;)
    {
        while (xcb_generic_event_t *ev = xcb_poll_for_event(conn_))
        {
            // An error in place of the completion: the server refused the picture and sends
            // nothing more for it, so waiting out the bound would hold the frame (and the exit,
            // which joins the showing thread) a second for nothing.
            if (ev->response_type == 0)
            {
                const bool gone = window_gone(ev);
                std::free(ev);
                return !gone;
            }
            const bool done = (ev->response_type & 0x7F) == first;
            std::free(ev);
            if (done)
                return true;
        }
        if (xcb_connection_has_error(conn_))
            return false;
        pollfd p{xcb_get_file_descriptor(conn_), POLLIN, 0};
        if (::poll(&p, 1, kServerWaitMs) <= 0)
            return true; // a server this slow tears a picture at worst
    }
}

bool X11PictureSink::show()
{
    if (!conn_ || xcb_connection_has_error(conn_) || width_ <= 0 || height_ <= 0)
        return false;
    const uint32_t stride = uint32_t(width_) * 4;
    if (shm_id_ >= 0 && shm_usable_)
    {
        xcb_shm_put_image(conn_, window_, gc_, uint16_t(width_), uint16_t(height_), 0, 0,
                          uint16_t(width_), uint16_t(height_), 0, 0, depth_,
                          XCB_IMAGE_FORMAT_Z_PIXMAP, 1, shm_seg_, 0);
        xcb_flush(conn_);
        return wait_for_completion();
    }
    // Bands of whole rows, each within the server's request size (less the request's header).
    const uint32_t room = max_request_bytes_ > 64 ? max_request_bytes_ - 64 : 0;
    const uint32_t rows = std::max<uint32_t>(1, room / stride);
    for (uint32_t y = 0; y < uint32_t(height_); y += rows)
    {
        const uint32_t n = std::min<uint32_t>(rows, uint32_t(height_) - y);
        xcb_put_image(conn_, XCB_IMAGE_FORMAT_Z_PIXMAP, window_, gc_, uint16_t(width_), uint16_t(n),
                      0, int16_t(y), 0, depth_, n * stride, plain_.data() + size_t(y) * stride);
    }
    // One round trip a picture keeps the requests from piling up in the connection; the errors
    // it leaves queued tell whether the window is still there.
    free(xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr));
    bool gone = false;
    while (xcb_generic_event_t *ev = xcb_poll_for_event(conn_))
    {
        gone |= ev->response_type == 0 && window_gone(ev);
        std::free(ev);
    }
    return !gone && !xcb_connection_has_error(conn_);
}

} // namespace uwp_egl
