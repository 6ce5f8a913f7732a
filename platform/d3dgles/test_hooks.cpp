// The test hooks of the Direct3D stand-ins: forced failures, scheduled device removal, the
// captured last image and the resource-state error log. Process-wide, behind one lock.
#include "d3dgles/d3dgles.h"
#include "hooks_internal.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

namespace
{

// An entry in the forced-failure table. The count is the number of failures still to come and is
// never stored as 0: fail_call erases the entry instead, and should_fail erases it when the last
// one is used.
struct failing
{
    int count; // < 0: always
    HRESULT result;
};

struct hook_state
{
    // Guards the fields below. It is not recursive, so code holding it must not call another hook
    // that takes it.
    std::mutex lock;
    bool capture = false;
    std::vector<uint8_t> image;
    UINT image_w = 0, image_h = 0;
    bool have_image = false;
    uint64_t frames = 0;
    // The frame count at which removal falls due; 0 means none is scheduled.
    uint64_t remove_at = 0;
    std::map<std::string, failing> fails;
    uint64_t state_errors = 0;
    std::string state_last;
    qv_d3d_test::resize_call last_resize{};
    uint64_t resizes = 0;
    std::string shot_path;
};

// Allocated once and never deleted, so the state still exists when write_shot_file runs as an exit
// handler.
hook_state &state()
{
    static hook_state *s = new hook_state;
    return *s;
}

// QV_D3D_TEST_FAIL="Name:count,Name:always"
void parse_fail_list(const char *text)
{
    std::string all(text);
    size_t pos = 0;
    while (pos < all.size())
    {
        size_t end = all.find(',', pos);
        if (end == std::string::npos)
            end = all.size();
        std::string item = all.substr(pos, end - pos);
        // May land one past the end after the last item, which the loop condition takes as
        // finished.
        pos = end + 1;
        size_t colon = item.find(':');
        std::string name = item.substr(0, colon);
        int count = -1;
        if (colon != std::string::npos && item.compare(colon + 1, std::string::npos, "always") != 0)
            count = std::atoi(item.c_str() + colon + 1);
        if (!name.empty() && count != 0)
            qv_d3d_test::fail_call(name.c_str(), count);
    }
}

} // namespace

namespace qv_gles_internal
{

// Must be called without the state lock held, since fail_call and remove_device_at take it
// themselves. A second call does nothing, even after reset().
void read_environment_once()
{
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       if (const char *f = std::getenv("QV_D3D_TEST_FAIL"))
                           parse_fail_list(f);
                       if (const char *r = std::getenv("QV_D3D_TEST_REMOVE_AT"))
                           qv_d3d_test::remove_device_at(std::strtoull(r, nullptr, 10));
                       if (const char *p = std::getenv("QV_D3D_TEST_SHOT"); p && *p)
                       {
                           {
                               std::lock_guard<std::mutex> g(state().lock);
                               state().shot_path = p;
                               state().capture = true;
                           }
                           // Also at exit, for a program that ends without freeing its device.
                           std::atexit(write_shot_file);
                       }
                   });
}

bool capture_on()
{
    std::lock_guard<std::mutex> g(state().lock);
    return state().capture;
}

// The removal fires once: with remove_at 3, the third frame sets *remove_now and clears the
// schedule. A number already passed is caught by the >= test, so asking for 2 after five frames
// fires on the sixth.
bool frame_presented(bool *remove_now)
{
    std::lock_guard<std::mutex> g(state().lock);
    hook_state &s = state();
    s.frames++;
    *remove_now = s.remove_at && s.frames >= s.remove_at;
    if (*remove_now)
        s.remove_at = 0;
    return true;
}

// Takes over the caller's pixel buffer instead of copying it; the image before it is replaced.
void store_image(std::vector<uint8_t> &&rgba, UINT w, UINT h)
{
    std::lock_guard<std::mutex> g(state().lock);
    state().image = std::move(rgba);
    state().image_w = w;
    state().image_h = h;
    state().have_image = true;
}

void record_resize(const qv_d3d_test::resize_call &call)
{
    std::lock_guard<std::mutex> g(state().lock);
    state().last_resize = call;
    state().resizes++;
}

// Writes a text line "QVRGBA width height" and then the raw pixels. They go to a ".tmp" file that
// is renamed when complete, so a reader of the final path does not meet a half-written image.
// Repeated calls write the latest image again, and without an image nothing is written.
void write_shot_file()
{
    std::lock_guard<std::mutex> g(state().lock);
    hook_state &s = state();
    if (s.shot_path.empty() || !s.have_image)
        return;
    std::string tmp = s.shot_path + ".tmp";
    FILE *f = std::fopen(tmp.c_str(), "wb");
    if (!f)
    {
        std::fprintf(stderr, "[D3D test] cannot write \"%s\"\n", tmp.c_str());
        return;
    }
    bool ok = std::fprintf(f, "QVRGBA %u %u\n", s.image_w, s.image_h) > 0 &&
              std::fwrite(s.image.data(), 1, s.image.size(), f) == s.image.size();
    // fclose stands first so that the file is closed even after a failed write; its own result
    // counts too, as buffered bytes may fail only then.
    ok = std::fclose(f) == 0 && ok;
    if (!ok || std::rename(tmp.c_str(), s.shot_path.c_str()) != 0)
    {
        std::fprintf(stderr, "[D3D test] cannot write \"%s\"\n", s.shot_path.c_str());
        std::remove(tmp.c_str());
    }
}

} // namespace qv_gles_internal

namespace qv_d3d_test
{

void set_capture(bool on)
{
    std::lock_guard<std::mutex> g(state().lock);
    state().capture = on;
}

// Copies the image out under the lock. Any of the pointers may be null, and when there is no image
// they are left untouched.
bool last_image(std::vector<uint8_t> *rgba, UINT *width, UINT *height)
{
    std::lock_guard<std::mutex> g(state().lock);
    if (!state().have_image)
        return false;
    if (rgba)
        *rgba = state().image;
    if (width)
        *width = state().image_w;
    if (height)
        *height = state().image_h;
    return true;
}

uint64_t presented_frames()
{
    std::lock_guard<std::mutex> g(state().lock);
    return state().frames;
}

// A new count replaces what was left of an earlier one; it is not added to it. A count of 0
// withdraws the failure.
void fail_call(const char *name, int count, HRESULT result)
{
    if (!name)
        return;
    std::lock_guard<std::mutex> g(state().lock);
    if (count == 0)
        state().fails.erase(name);
    else
        state().fails[name] = failing{count, result};
}

// Uses up one forced failure for the name. With a count of 2, two calls return the stored result,
// the second erases the entry, and the third gets S_OK. Negative counts skip the decrement and so
// never run out.
HRESULT should_fail(const char *name)
{
    if (!name)
        return S_OK;
    std::lock_guard<std::mutex> g(state().lock);
    auto it = state().fails.find(name);
    if (it == state().fails.end())
        return S_OK;
    // Read before the erase below, which ends the iterator.
    HRESULT hr = it->second.result;
    if (it->second.count > 0 && --it->second.count == 0)
        state().fails.erase(it);
    return hr;
}

void remove_device_at(uint64_t frame)
{
    std::lock_guard<std::mutex> g(state().lock);
    state().remove_at = frame;
}

// Formats into a fixed buffer, so a message is cut to 511 characters. The text is built and
// printed before the lock is taken.
void state_error(const char *fmt, ...)
{
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof(buf), fmt, ap);
    va_end(ap);
    std::fprintf(stderr, "[D3D state] %s\n", buf);
    std::lock_guard<std::mutex> g(state().lock);
    state().state_errors++;
    state().state_last = buf;
}

uint64_t state_error_count()
{
    std::lock_guard<std::mutex> g(state().lock);
    return state().state_errors;
}

std::string state_error_last()
{
    std::lock_guard<std::mutex> g(state().lock);
    return state().state_last;
}

// Returns false and leaves *out alone until a resize has been recorded.
bool last_resize(resize_call *out)
{
    std::lock_guard<std::mutex> g(state().lock);
    if (!state().resizes)
        return false;
    if (out)
        *out = state().last_resize;
    return true;
}

uint64_t resize_calls()
{
    std::lock_guard<std::mutex> g(state().lock);
    return state().resizes;
}

// Returns the hooks to their starting values but keeps shot_path. Failures and a removal that came
// from the environment are cleared as well and do not come back, because the environment is read
// once.
void reset()
{
    std::lock_guard<std::mutex> g(state().lock);
    hook_state &s = state();
    // A shot file named by the environment keeps capture on for the whole run.
    s.capture = !s.shot_path.empty();
    s.image.clear();
    s.image_w = s.image_h = 0;
    s.have_image = false;
    s.frames = 0;
    s.remove_at = 0;
    s.fails.clear();
    s.state_errors = 0;
    s.state_last.clear();
    s.last_resize = resize_call{};
    s.resizes = 0;
}

} // namespace qv_d3d_test
