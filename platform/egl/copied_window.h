// A window surface of a software GL driver drawn off screen and copied into its X11 window.
//
// Mesa's software rasteriser shows an X11 window surface's frame at the swap itself: it waits
// until every tile of the frame is drawn, writes the whole picture into the connection and, at
// the next frame's first call, waits for the server to answer the window's size. Here the frame
// is drawn into a pbuffer (or, named for the swap, into a framebuffer of the program's own that
// then need not be copied into the pbuffer); the swap reads it into a buffer and returns, and a
// thread of the window's own turns each picture into the window's rows and shows it there
// through shared memory while the program goes on with the next frame. A fence tells that thread
// when a read is done, for drivers that read later. When the program swaps faster than pictures can
// be shown, a picture not yet shown gives way to the newer one.
#ifndef PLATFORM_EGL_COPIED_WINDOW_H
#define PLATFORM_EGL_COPIED_WINDOW_H

#include <EGL/egl.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "x11_picture_sink.h"

namespace winrt_ui
{
class CoreWindow;
}

namespace uwp_egl
{

class CopiedWindow
{
public:
    // Takes the pbuffer (made at the window's size) and the sink of the window.
    CopiedWindow(EGLDisplay display, EGLConfig config, EGLSurface pbuffer,
                 winrt_ui::CoreWindow *window, std::unique_ptr<X11PictureSink> sink);
    ~CopiedWindow();
    CopiedWindow(const CopiedWindow &) = delete;
    CopiedWindow &operator=(const CopiedWindow &) = delete;

    EGLDisplay display() const
    {
        return display_;
    }
    // The pbuffer drawn into now (a new one once the window's size moved).
    EGLSurface surface() const
    {
        return surface_;
    }
    // Called with the surface current: hands the frame over to be shown; a pbuffer of the
    // window's new size follows when the window was resized.
    EGLBoolean swap();
    // The next swap shows the colour of `framebuffer` (one of the current context's, read from its
    // bottom left at the surface's size; with top_row_first its rows hold the picture top row
    // first) in place of the pbuffer's.
    void show_framebuffer_at_swap(unsigned framebuffer, bool top_row_first)
    {
        shown_framebuffer_ = framebuffer;
        shown_top_row_first_ = top_row_first;
    }
    // Swaps wait for the next of the display's refreshes after `interval` of them since the last
    // swap, as a swap chain's present does (0: they do not wait).
    void set_swap_interval(int interval);
    // A frame that shows nothing new: waits for its refresh as a swap would, showing nothing.
    void keep_pace()
    {
        pace();
    }
    // The context is about to go: its buffers are given up (deleted when it is current).
    void forget_context(EGLContext context);
    // Ends the showing thread; a picture not yet shown is dropped. Swaps after it show nothing.
    void stop();
    // Waits, up to timeout_ms, until every picture swapped has been shown or given way to a later
    // one. False on the timeout.
    bool wait_until_shown(int timeout_ms);

private:
    enum class SlotState
    {
        free,
        pending,
        showing
    };
    struct Slot
    {
        SlotState state = SlotState::free;
        unsigned buffer = 0; // pixel buffer object; 0 when the slot reads into memory
        const uint8_t *mapped = nullptr;
        size_t bytes = 0;
        std::vector<uint8_t> memory; // the synchronous read's pixels
        void *fence = nullptr;       // EGLSyncKHR
        int width = 0, height = 0;
        bool bgra = false;
        bool top_row_first = false; // the rows as read hold the picture top row first
    };

    void show_pictures();
    bool read_frame(Slot &slot, int width, int height, unsigned framebuffer);
    void give_up_buffers(bool delete_them);
    void follow_window_size(EGLContext context);
    void drain(std::unique_lock<std::mutex> &lock);
    void pace();

    EGLDisplay display_;
    EGLConfig config_;
    EGLSurface surface_;
    int surface_w_ = 0, surface_h_ = 0;
    winrt_ui::CoreWindow *window_;
    std::unique_ptr<X11PictureSink> sink_;

    int swap_interval_ = 0;
    std::chrono::steady_clock::duration refresh_{};
    std::chrono::steady_clock::time_point next_swap_{};

    // The context the buffers belong to, and what it can do.
    EGLContext context_ = EGL_NO_CONTEXT;
    bool async_ = false;             // pixel buffers mapped for good, and fences
    bool bgra_ = false;              // reads in the window's byte order
    unsigned shown_framebuffer_ = 0; // what the next swap reads (0: the pbuffer)
    bool shown_top_row_first_ = false;

    std::mutex lock_;
    std::condition_variable wake_, shown_;
    Slot slots_[3];
    bool stopping_ = false;
    bool sink_lost_ = false;
    std::thread thread_;
};

} // namespace uwp_egl

#endif
