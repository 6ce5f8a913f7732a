// The GL device core under the Direct3D 11 and 12 stand-ins and DXGI: one OpenGL ES 3.2 context
// made through platform/egl (a surfaceless pbuffer when headless, the CoreWindow's window surface
// once a swap chain is made on it), the format table both APIs use, and the test hooks.
//
// Conventions every stand-in keeps:
// - Row 0 of every GL texture and framebuffer is Direct3D's top row. The compiler negates
//   clip-space y (and maps z from 0..w) at the end of every vertex stage, and a geometry stage
//   reads its inputs back in Direct3D's clip space and fixes up what it emits, so one vertex
//   stage text serves with or without a geometry stage. Winding flips (a stand-in that culls swaps
//   its front face); viewports, scissors and SV_Position need no conversion; present() flips the
//   image once onto the window.
// - The core's GL context is current on the thread that made the core; every call below except
//   the test hooks runs on that thread.
#ifndef QV_D3DGLES_H
#define QV_D3DGLES_H

#include "com/com_base.h"
#include "dxgi/dxgi.h"

#include <GLES3/gl32.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace winrt_ui
{
class CoreWindow;
}

namespace qv_gles
{

// How a DXGI format is stored in GL: glTexStorage2D(internal_format), glTexSubImage2D(format,
// type) with Direct3D's byte layout, and the texture swizzle that makes sampling answer the
// Direct3D components (B8G8R8A8 and B8G8R8X8 are stored as RGBA8 bytes B,G,R,A and swizzled;
// A8 is stored as R8 and swizzled to (0,0,0,R)). Rendering into a swizzled format writes the
// stored channels, so render targets of those formats are answered only where the table says
// `render_swizzle_free` (see format_support).
struct format_info
{
    DXGI_FORMAT dxgi;
    GLenum internal_format;
    GLenum format;
    GLenum type;
    GLint swizzle[4]; // GL_RED.. / GL_ZERO / GL_ONE for R, G, B, A
    uint32_t bytes_per_pixel;
    bool render_swizzle_free; // renders the same values it samples (no swizzle)
    bool is_integer;
    bool convert_on_upload; // B5G5R5A1: the words are rearranged into GL's 5551 on upload
};

// The row for `format`, or null when the layer has no GL storage for it.
const format_info *format_lookup(DXGI_FORMAT format);

// Uploads a rectangle of Direct3D-layout rows (row_pitch bytes apart, top row first) into level
// `level` of the bound GL_TEXTURE_2D at (x, y), converting where the format needs it. False for a
// format the table lacks or a pitch smaller than a row.
bool upload_rect(const format_info *format, GLint level, GLint x, GLint y, GLsizei width,
                 GLsizei height, const void *data, size_t row_pitch);

// Makes immutable storage for the bound GL_TEXTURE_2D in `format` and sets its swizzle. False
// when GL refuses it.
bool create_storage(const format_info *format, GLsizei levels, GLsizei width, GLsizei height);

// Support bits answered from what the GL context can really do with the format (queried once per
// format on the current context): D3D11/12 support-1 bits 0x20 (texture 2D), 0x200 (shader
// sample), 0x1000 (mip), 0x4000 (render target); support-2 bit 0x80 (typed UAV store).
constexpr uint32_t support1_texture2d = 0x20;
constexpr uint32_t support1_shader_sample = 0x200;
constexpr uint32_t support1_mip = 0x1000;
constexpr uint32_t support1_render_target = 0x4000;
constexpr uint32_t support2_uav_typed_store = 0x80;

class device_core;

// Made once per API device. Shared (std::shared_ptr) by the device, its objects and the swap
// chain; the last owner destroys the context.
class device_core
{
public:
    // Makes the display, the context (ES 3.2) and a surfaceless/pbuffer current surface on the
    // calling thread. Null (with a log line) when EGL or GLES 3.2 is not to be had.
    static std::shared_ptr<device_core> create();
    ~device_core();
    device_core(const device_core &) = delete;
    device_core &operator=(const device_core &) = delete;

    // Makes the context current on the calling thread (with the window surface when attached).
    bool make_current();
    // GL_RENDERER of the context.
    const std::string &renderer() const;

    // Format support on this context (see the bits above); 0 for formats the table lacks.
    uint32_t format_support1(DXGI_FORMAT format);
    uint32_t format_support2(DXGI_FORMAT format);

    // Binds the context to the window's surface (an SDL2 window) or keeps the pbuffer (headless;
    // the pbuffer follows the window's size). Fails when the window's surface cannot be made.
    HRESULT attach_window(winrt_ui::CoreWindow *window);
    winrt_ui::CoreWindow *window() const;
    // The window's client size now (what ResizeBuffers(0, 0, ...) takes). A headless window is
    // resized from a test with CoreWindow::TryResizeView, which takes the size at once.
    void window_size(UINT *width, UINT *height) const;

    // Shows `texture` (RGBA8, width x height, row 0 on top) stretched over the window, flipped
    // once, then swaps (interval 0 or 1). Counts the presented frame, keeps the image for the
    // test hook when capture is on, and applies a scheduled device removal: the frame the removal
    // names, and every present after it, answers DXGI_ERROR_DEVICE_REMOVED and is not shown.
    HRESULT present(GLuint texture, UINT width, UINT height, UINT sync_interval);

    // True once the device is removed (test hook); Create*, Present and ResizeBuffers then answer
    // DXGI_ERROR_DEVICE_REMOVED and a Direct3D 12 fence reads UINT64_MAX.
    bool removed() const;
    // Removes this device now (used by the scheduled removal).
    void remove();

    // A framebuffer object with `texture` as colour attachment 0, kept for reuse (deleted with
    // the core or by forget_texture).
    GLuint framebuffer_for(GLuint texture);
    // Drops the framebuffers that refer to `texture` (call before glDeleteTextures).
    void forget_texture(GLuint texture);

    struct impl;

private:
    device_core();
    std::unique_ptr<impl> impl_;
};

} // namespace qv_gles

// What DXGI needs of the device a swap chain is made on. A Direct3D 11 device answers it, and so
// does a Direct3D 12 command queue (QueryInterface with qv_uuidof<IQvSwapChainHost>()).
struct IQvSwapChainHost : IUnknown
{
    typedef IUnknown qv_base;
    // The device core the host draws with (shared with the swap chain).
    virtual std::shared_ptr<qv_gles::device_core> GlesCore() = 0;
    // True: GetBuffer(i) is buffer i and buffers rotate with GetCurrentBackBufferIndex (Direct3D
    // 12). False: every index names the one buffer that is drawn into (Direct3D 11).
    virtual bool IndexedBackBuffers() = 0;
    // Wraps a back-buffer texture (RGBA8, owned by the swap chain: the wrapper must not delete it)
    // as the API's texture or resource and answers interface `riid` of it. A Direct3D 12 resource
    // starts in the present state.
    virtual HRESULT WrapBackBuffer(GLuint texture, UINT width, UINT height, DXGI_FORMAT format,
                                   REFIID riid, void **out) = 0;
    // Called by Present before the back buffer is read: finish pending work into it.
    virtual void FlushForPresent() = 0;

protected:
    ~IQvSwapChainHost() = default;
};
QV_COM_DECLARE_IID(IQvSwapChainHost, 0x6a1f3c2e, 0x90b4, 0x4d8e, 0x9c, 0x51, 0x2e, 0x7b, 0x13, 0xa4,
                   0x5f, 0x60)

// Test hooks (not Direct3D calls). Process-wide, thread-safe. Each can also be set from the
// environment for a whole program run (read at the first device core made):
//   QV_D3D_TEST_FAIL="CreateSwapChainForCoreWindow:always,Map:2"   fail calls
//   QV_D3D_TEST_REMOVE_AT=30                                        remove at presented frame 30
//   QV_D3D_TEST_SHOT=/path/file.rgba                                capture on; the last presented
//       image is written there (header "QVRGBA <w> <h>\n", then RGBA8 rows, top row first) at each
//       device core's destruction
namespace qv_d3d_test
{

// Keep a copy of each presented image (off by default: it costs a read-back per frame).
void set_capture(bool on);
// The last presented image, RGBA8, top row first. False when nothing was presented with capture on.
bool last_image(std::vector<uint8_t> *rgba, UINT *width, UINT *height);
// Frames presented since the process started (or reset()).
uint64_t presented_frames();

// Make call `name` fail (E_FAIL, or `result`) for the next `count` calls, or always for count < 0;
// count 0 clears it.
void fail_call(const char *name, int count, HRESULT result = E_FAIL);
// Stand-ins ask this at the entry of each call that can be made to fail; it consumes one count.
// Answers S_OK when the call should go on, else the failure to return. The shader compiler asks
// it too ("D3DCompile", also for D3DCompileFromFile), answering with an error text.
HRESULT should_fail(const char *name);

// From presented frame `frame` (1-based, counted process-wide) on, the device that presents it is
// removed: that Present and all later calls on it fail. A device made later is sound. 0 disarms.
void remove_device_at(uint64_t frame);

// The resource-state error log: the stand-ins report a barrier whose before-state does not
// match, or a draw that reads a resource in the wrong state. Each report is also printed on
// stderr as "[D3D state] <message>".
void state_error(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
uint64_t state_error_count();
std::string state_error_last();

// Arguments of the last ResizeBuffers call (count, width, height, format, flags) and how many
// were made.
struct resize_call
{
    UINT buffer_count, width, height;
    DXGI_FORMAT format;
    UINT flags;
};
bool last_resize(resize_call *out);
uint64_t resize_calls();

// Clears every hook, counter and the captured image (a QV_D3D_TEST_SHOT path stays, with capture).
void reset();

} // namespace qv_d3d_test

#endif
