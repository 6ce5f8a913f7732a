/*
 * Shows what is drawn into an EGL pbuffer in an X11 window by copying pixels. swap() runs on the
 * drawing thread: it reads the frame into a free slot, marks the slot pending, then adjusts the
 * surface size and paces the caller. A second thread in show_pictures() takes the pending slot,
 * waits for its fence, copies the pixels into the sink and frees the slot. lock_ guards the slot
 * states and the stop and lost flags, while a slot's contents belong to whichever thread its state
 * names. GL calls stay on the drawing thread; the other one uses just the fence and the mapped
 * memory.
 */
#include "copied_window.h"

#include <EGL/eglext.h>
#include <GLES3/gl3.h>
// After the GLES 3 header, whose types it uses.
#include <GLES2/gl2ext.h>

#include <chrono>
#include <cstdio>
#include <cstring>

#include <winrt/ui/core_application.h>

#include <SDL.h>

namespace uwp_egl
{

namespace
{

// One second in nanoseconds, the longest the showing thread waits for a frame to be finished.
constexpr EGLTimeKHR kFenceWaitNs = 1000000000ull;

// Entry points that may be null. swap() allows asynchronous reads only when all three are present.
struct SyncEntries
{
    PFNEGLCREATESYNCKHRPROC create = nullptr;
    PFNEGLCLIENTWAITSYNCKHRPROC wait = nullptr;
    PFNEGLDESTROYSYNCKHRPROC destroy = nullptr;
};

const SyncEntries &sync_entries()
{
    // Looked up once; the language makes this initialisation thread-safe, which matters as both
    // threads come here.
    static const SyncEntries entries = []
    {
        SyncEntries e;
        e.create = (PFNEGLCREATESYNCKHRPROC)::eglGetProcAddress("eglCreateSyncKHR");
        e.wait = (PFNEGLCLIENTWAITSYNCKHRPROC)::eglGetProcAddress("eglClientWaitSyncKHR");
        e.destroy = (PFNEGLDESTROYSYNCKHRPROC)::eglGetProcAddress("eglDestroySyncKHR");
        return e;
    }();
    return entries;
}

// Finds a whole word in a space-separated list. Looking for "GL_EXT_a" in "GL_EXT_ab GL_EXT_a",
// the first hit is followed by "b" and rejected, and the search goes on to the second. A null
// list, which a failed GL or EGL query returns, holds no words.
bool has_word(const char *list, const char *word)
{
    if (!list)
        return false;
    const size_t n = std::strlen(word);
    for (const char *p = std::strstr(list, word); p; p = std::strstr(p + 1, word))
        if ((p == list || p[-1] == ' ') && (p[n] == ' ' || p[n] == '\0'))
            return true;
    return false;
}

// "OpenGL ES 3.2" gives 3. A missing string or another form, such as "OpenGL ES-CM 1.1", gives 0
// and so counts as too old for asynchronous reads.
int gles_major_version()
{
    const char *v = (const char *)glGetString(GL_VERSION);
    int major = 0, minor = 0;
    if (!v || std::sscanf(v, "OpenGL ES %d.%d", &major, &minor) < 1)
        return 0;
    return major;
}

// Rows bottom first (GL's order), or top first as they are, into rows top first, as the window
// takes them: blue, green, red, and an opaque alpha in each pixel's bytes.
void copy_picture(uint8_t *dst, const uint8_t *src, int width, int height, bool bgra,
                  bool top_row_first)
{
    const size_t stride = size_t(width) * 4;
    for (int y = 0; y < height; ++y)
    {
        // With a height of 3 and the bottom row first, output row 0 comes from source row 2 and
        // row 2 from source row 0.
        const uint8_t *s = src + size_t(top_row_first ? y : height - 1 - y) * stride;
        uint8_t *d = dst + size_t(y) * stride;
        if (bgra)
        {
            // Opaque, should the window have an alpha channel.
            for (int x = 0; x < width; ++x, s += 4, d += 4)
            {
                uint32_t p;
                std::memcpy(&p, s, 4);
                p |= 0xFF000000u;
                std::memcpy(d, &p, 4);
            }
            continue;
        }
        // R, G, B, A in memory to B, G, R and an opaque alpha: the first and third bytes swapped.
        for (int x = 0; x < width; ++x, s += 4, d += 4)
        {
            uint32_t p;
            std::memcpy(&p, s, 4);
            // On a little-endian machine the bytes 11 22 33 00 (R, G, B, A) load as 0x00332211.
            // Green stays, blue and red change places and alpha is set, giving 0xFF112233, which
            // is stored as 33 22 11 FF.
            p = (p & 0x0000FF00u) | ((p >> 16) & 0xFFu) | ((p & 0xFFu) << 16) | 0xFF000000u;
            std::memcpy(d, &p, 4);
        }
    }
}

} // namespace

// Takes over the pbuffer, which the destructor destroys; the window is merely used. Without a sink
// no thread starts, and swap() then just flushes, follows the window's size and paces.
CopiedWindow::CopiedWindow(EGLDisplay display, EGLConfig config, EGLSurface pbuffer,
                           winrt_ui::CoreWindow *window, std::unique_ptr<X11PictureSink> sink)
    : display_(display), config_(config), surface_(pbuffer), window_(window), sink_(std::move(sink))
{
    ::eglQuerySurface(display_, surface_, EGL_WIDTH, &surface_w_);
    ::eglQuerySurface(display_, surface_, EGL_HEIGHT, &surface_h_);
    set_swap_interval(1); // EGL's default for a window surface
    if (sink_)
        thread_ = std::thread([this] { show_pictures(); });
}

CopiedWindow::~CopiedWindow()
{
    // The thread is joined first, so nothing reads the mapped buffers while they are given up.
    // Buffers are deleted only if their own context is current, as their names mean nothing in
    // another.
    stop();
    give_up_buffers(::eglGetCurrentContext() == context_);
    if (surface_ != EGL_NO_SURFACE)
        ::eglDestroySurface(display_, surface_);
}

void CopiedWindow::stop()
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Set under the lock so that the thread cannot miss it between testing its condition and
        // going to sleep. A picture still pending is then dropped, not shown.
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

// Needs lock_ held; the wait releases it so that the showing thread can finish. Pending slots are
// freed first, which keeps that thread from starting on them. The wait may run out, so the caller
// still has to look at each slot's state.
void CopiedWindow::drain(std::unique_lock<std::mutex> &lock)
{
    // Bounded: the showing thread gives a picture up after a second of waiting on either side.
    for (Slot &s : slots_)
        if (s.state == SlotState::pending)
            s.state = SlotState::free;
    shown_.wait_for(lock, std::chrono::seconds(3),
                    [this]
                    {
                        for (const Slot &s : slots_)
                            if (s.state == SlotState::showing)
                                return false;
                        return true;
                    });
}

// Drops what the slots hold for context_. Deleting a mapped buffer also unmaps it, which is why
// slots being shown must be finished or left out.
void CopiedWindow::give_up_buffers(bool delete_them)
{
    std::unique_lock<std::mutex> lock(lock_);
    drain(lock);
    for (Slot &s : slots_)
    {
        if (s.state == SlotState::showing)
            continue; // still read by a thread that no longer answers: left to the context
        if (s.fence && sync_entries().destroy)
            sync_entries().destroy(display_, (EGLSyncKHR)s.fence);
        if (s.buffer && delete_them)
            glDeleteBuffers(1, &s.buffer);
        s = Slot{};
    }
    context_ = EGL_NO_CONTEXT;
}

void CopiedWindow::forget_context(EGLContext context)
{
    if (context != EGL_NO_CONTEXT && context == context_)
        give_up_buffers(::eglGetCurrentContext() == context);
}

// Reads one frame into the slot, into a mapped buffer with a fence when async_ is set and into
// plain memory otherwise. The pack settings and bindings it changes are the application's, so they
// are saved first and restored at the end. Returns false when there is no mapping or no fence, and
// the frame is then not shown.
bool CopiedWindow::read_frame(Slot &slot, int width, int height, unsigned framebuffer)
{
    const size_t bytes = size_t(width) * size_t(height) * 4;
    GLint pack_buffer = 0, read_fbo = 0, alignment = 4, row_length = 0, skip_rows = 0,
          skip_pixels = 0;
    glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &pack_buffer);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read_fbo);
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    glGetIntegerv(GL_PACK_ROW_LENGTH, &row_length);
    glGetIntegerv(GL_PACK_SKIP_ROWS, &skip_rows);
    glGetIntegerv(GL_PACK_SKIP_PIXELS, &skip_pixels);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    // These four settings give rows without gaps, width * 4 bytes apart, as copy_picture expects.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    // The surface is read in its own order where the driver offers it. A framebuffer named for
    // the swap (a texture's colour, stored as RGBA) is read as RGBA: a read into another order
    // converts every pixel on this thread, while the thread that shows the picture converts it
    // as it copies anyway.
    const GLenum format = bgra_ && framebuffer == 0 ? GL_BGRA_EXT : GL_RGBA;

    bool ok = false;
    if (async_)
    {
        // The buffer's storage is fixed in size, so a larger frame needs a new one; a smaller
        // frame reuses it. A buffer made for 800 x 600 (1,920,000 bytes) also holds 640 x 480
        // (1,228,800 bytes).
        if (slot.buffer && slot.bytes < bytes)
        {
            glDeleteBuffers(1, &slot.buffer);
            slot.buffer = 0;
            slot.mapped = nullptr;
        }
        if (!slot.buffer)
        {
            static const auto storage =
                (PFNGLBUFFERSTORAGEEXTPROC)::eglGetProcAddress("glBufferStorageEXT");
            const GLbitfield flags =
                GL_MAP_READ_BIT | GL_MAP_PERSISTENT_BIT_EXT | GL_MAP_COHERENT_BIT_EXT;
            glGenBuffers(1, &slot.buffer);
            glBindBuffer(GL_PIXEL_PACK_BUFFER, slot.buffer);
            storage(GL_PIXEL_PACK_BUFFER, GLsizeiptr(bytes), nullptr,
                    flags | GL_CLIENT_STORAGE_BIT_EXT);
            // The mapping is persistent, so it stays valid while GL writes into the buffer, and
            // coherent, so the bytes can be read once the fence has passed.
            slot.mapped = (const uint8_t *)glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0,
                                                            GLsizeiptr(bytes), flags);
            // A failed mapping records 0 bytes, so the next frame finds the buffer too small and
            // tries a new one.
            slot.bytes = slot.mapped ? bytes : 0;
        }
        glBindBuffer(GL_PIXEL_PACK_BUFFER, slot.buffer);
        if (slot.mapped)
        {
            // With a pack buffer bound, the null pointer is an offset of 0 and the call need not
            // wait for the pixels. The fence created next marks when they have arrived.
            glReadPixels(0, 0, width, height, format, GL_UNSIGNED_BYTE, nullptr);
            slot.fence = sync_entries().create(display_, EGL_SYNC_FENCE_KHR, nullptr);
            ok = slot.fence != nullptr;
        }
    }
    else
    {
        slot.memory.resize(bytes);
        // Unbinding is needed here: with a pack buffer bound, the address would be taken as an
        // offset into it.
        glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        glReadPixels(0, 0, width, height, format, GL_UNSIGNED_BYTE, slot.memory.data());
        ok = true;
    }

    glBindBuffer(GL_PIXEL_PACK_BUFFER, GLuint(pack_buffer));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(read_fbo));
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    glPixelStorei(GL_PACK_ROW_LENGTH, row_length);
    glPixelStorei(GL_PACK_SKIP_ROWS, skip_rows);
    glPixelStorei(GL_PACK_SKIP_PIXELS, skip_pixels);
    slot.width = width;
    slot.height = height;
    slot.bgra = format == GL_BGRA_EXT;
    return ok;
}

EGLBoolean CopiedWindow::swap()
{
    // The named framebuffer counts for one swap and is cleared even if this call goes no further.
    // The row order applies to such a framebuffer alone; the surface itself is read bottom row
    // first.
    const unsigned framebuffer = shown_framebuffer_;
    const bool top_row_first = framebuffer != 0 && shown_top_row_first_;
    shown_framebuffer_ = 0;
    shown_top_row_first_ = false;
    EGLContext context = ::eglGetCurrentContext();
    if (context == EGL_NO_CONTEXT || ::eglGetCurrentSurface(EGL_DRAW) != surface_)
        return ::eglSwapBuffers(display_, surface_); // its own error
    if (context != context_)
    {
        // Another context's buffers cannot be used from this one.
        give_up_buffers(false);
        // Set after give_up_buffers, which clears it. The extensions are then asked again, as they
        // belong to the context.
        context_ = context;
        const char *ext = (const char *)glGetString(GL_EXTENSIONS);
        const SyncEntries &sync = sync_entries();
        // The extension strings are checked as well as the pointers, because eglGetProcAddress may
        // return a non-null address for a function that is not supported.
        async_ = gles_major_version() >= 3 && has_word(ext, "GL_EXT_buffer_storage") &&
                 ::eglGetProcAddress("glBufferStorageEXT") && sync.create && sync.wait &&
                 sync.destroy &&
                 has_word(::eglQueryString(display_, EGL_EXTENSIONS), "EGL_KHR_fence_sync");
        bgra_ = has_word(ext, "GL_EXT_read_format_bgra");
    }

    if (sink_ && surface_w_ > 0 && surface_h_ > 0)
    {
        Slot *slot = nullptr;
        {
            // The lock is needed just for the choice: the showing thread takes pending slots, so a
            // free one stays with this thread until it is marked pending. With no free slot the
            // frame is skipped and the swap still succeeds.
            std::lock_guard<std::mutex> guard(lock_);
            for (Slot &s : slots_)
                if (!stopping_ && !sink_lost_ && s.state == SlotState::free)
                {
                    slot = &s;
                    break;
                }
        }
        // A free slot's buffer is read by nobody, and a fence left from a dropped picture ends.
        if (slot && slot->fence)
        {
            sync_entries().destroy(display_, (EGLSyncKHR)slot->fence);
            slot->fence = nullptr;
        }
        if (slot && read_frame(*slot, surface_w_, surface_h_, framebuffer))
        {
            slot->top_row_first = top_row_first;
            {
                std::lock_guard<std::mutex> guard(lock_);
                // Keeps at most one picture waiting. If B is pending when C has been read, B
                // becomes free without being shown, and its fence stays until that slot is used
                // again or given up.
                for (Slot &s : slots_)
                    if (s.state == SlotState::pending)
                        s.state = SlotState::free; // not shown yet: the newer picture replaces it
                slot->state = SlotState::pending;
            }
            wake_.notify_one();
        }
    }
    // The frame's work goes to the rasteriser now, as a swap would hand it over.
    glFlush();
    // Comes after the read, because a change of size replaces the pbuffer that holds this frame.
    follow_window_size(context);
    pace();
    return EGL_TRUE;
}

// Sets how many refreshes lie between swaps; a negative interval counts as 0, meaning no pacing.
// At 60 Hz one refresh is 16,666,666 ns, so an interval of 2 gives about 33.3 ms.
void CopiedWindow::set_swap_interval(int interval)
{
    swap_interval_ = interval > 0 ? interval : 0;
    // The refresh of the display the window is on; 60 Hz where it has none (a virtual screen).
    int hz = 0;
    SDL_DisplayMode mode;
    SDL_Window *w = window_ ? (SDL_Window *)window_->NativeWindow() : nullptr;
    const int index = w ? SDL_GetWindowDisplayIndex(w) : -1;
    if (index >= 0 && SDL_GetCurrentDisplayMode(index, &mode) == 0)
        hz = mode.refresh_rate;
    if (hz <= 0 || hz > 1000)
        hz = 60;
    refresh_ = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::nanoseconds(1000000000ll / hz));
    // The clock's zero point lies in the past, so the next pace() does not sleep.
    next_swap_ = {};
}

// Swaps at most one a refresh interval: a late swap starts the count again from itself.
void CopiedWindow::pace()
{
    if (swap_interval_ == 0)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (next_swap_ > now)
    {
        std::this_thread::sleep_until(next_swap_);
        // Counted from the planned time, not from waking, so late wake-ups do not add up. At 60
        // Hz, a swap arriving at 10 ms for a slot at 16.7 sleeps until then and plans 33.3; one
        // arriving at 40 does not sleep and plans 56.7.
        next_swap_ += refresh_ * swap_interval_;
        return;
    }
    next_swap_ = now + refresh_ * swap_interval_;
}

// Replaces the pbuffer when the window's size differs. The old surface is destroyed only after the
// new one is current; if either step fails it stays in use with its recorded size, so the next
// swap tries again.
void CopiedWindow::follow_window_size(EGLContext context)
{
    if (!window_)
        return;
    const int w = window_->Width(), h = window_->Height();
    if (w <= 0 || h <= 0 || (w == surface_w_ && h == surface_h_))
        return;
    const EGLint attribs[] = {EGL_WIDTH, w, EGL_HEIGHT, h, EGL_NONE};
    EGLSurface fresh = ::eglCreatePbufferSurface(display_, config_, attribs);
    if (fresh == EGL_NO_SURFACE)
        return;
    if (!::eglMakeCurrent(display_, fresh, fresh, context))
    {
        ::eglDestroySurface(display_, fresh);
        return;
    }
    ::eglDestroySurface(display_, surface_);
    surface_ = fresh;
    surface_w_ = w;
    surface_h_ = h;
}

// Body of the showing thread. It holds lock_ except while waiting for the fence and copying, so
// swap() can go on filling another slot in the meantime.
void CopiedWindow::show_pictures()
{
    bool told = false;
    std::unique_lock<std::mutex> lock(lock_);
    for (;;)
    {
        Slot *slot = nullptr;
        wake_.wait(lock,
                   [&]
                   {
                       if (stopping_)
                           return true;
                       for (Slot &s : slots_)
                           if (s.state == SlotState::pending)
                           {
                               slot = &s;
                               return true;
                           }
                       return false;
                   });
        if (stopping_)
            break;
        slot->state = SlotState::showing;
        void *fence = slot->fence;
        // The fence now belongs to this thread, which destroys it below; clearing the field keeps
        // the other thread from destroying it a second time.
        slot->fence = nullptr;
        lock.unlock();

        bool ready = true;
        if (fence)
        {
            // No flush is requested here, so the fence depends on the glFlush in swap() to reach
            // the driver. On a timeout or error the picture is dropped.
            ready = sync_entries().wait(display_, (EGLSyncKHR)fence, 0, kFenceWaitNs) ==
                    EGL_CONDITION_SATISFIED_KHR;
            sync_entries().destroy(display_, (EGLSyncKHR)fence);
        }
        const uint8_t *pixels = slot->mapped ? slot->mapped : slot->memory.data();
        bool lost = false;
        if (ready && pixels)
        {
            uint8_t *picture = sink_->picture(slot->width, slot->height);
            // A null picture drops this frame without marking the sink as lost; that follows only
            // from a failed show().
            if (picture)
            {
                copy_picture(picture, pixels, slot->width, slot->height, slot->bgra,
                             slot->top_row_first);
                lost = !sink_->show();
            }
        }
        if (lost && !told)
        {
            std::fprintf(stderr, "[EGL]: The X server no longer takes the window's pictures.\n");
            told = true;
        }

        lock.lock();
        // Freed even if the picture was not shown, or the slot would be lost to swap(). Once
        // sink_lost_ is set, swap() reads no more frames.
        slot->state = SlotState::free;
        if (lost)
            sink_lost_ = true;
        // Wakes both kinds of waiter, drain() and wait_until_shown(), which test the slots for
        // themselves.
        shown_.notify_all();
    }
}

// True once every slot is free, which is also the case when pictures were dropped or none was ever
// queued; false if the time runs out first.
bool CopiedWindow::wait_until_shown(int timeout_ms)
{
    std::unique_lock<std::mutex> lock(lock_);
    return shown_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                           [this]
                           {
                               for (const Slot &s : slots_)
                                   if (s.state != SlotState::free)
                                       return false;
                               return true;
                           });
}

} // namespace uwp_egl
