// DXGI: the factory, the one adapter, and the flip-model swap chain on the device core.
#include "dxgi/dxgi.h"
#include "../d3dgles/hooks_internal.h"
#include "d3dgles/d3dgles.h"
#include "win32/findapi.h"

#include <cstdio>
#include <mutex>
#include <new>
#include <string>

namespace
{

// The value is passed even when the format has no conversion for it, which printf ignores. A
// format may hold at most one conversion, for an unsigned.
void log_line(const char *fmt, unsigned value = 0)
{
    std::fprintf(stderr, "[DXGI] ");
    std::fprintf(stderr, fmt, value);
    std::fprintf(stderr, "\n");
}

// GL_RENDERER, asked once of a short-lived device core (whatever context was current on the
// thread is current again afterwards).
std::string renderer_name()
{
    static std::mutex lock;
    static std::string name;
    // Held through the probe, so a second caller waits for the name instead of creating another
    // device core.
    std::lock_guard<std::mutex> g(lock);
    if (name.empty())
    {
        std::shared_ptr<qv_gles::device_core> probe = qv_gles::device_core::create();
        // The fallback is cached too: once the probe has failed, later calls return "OpenGL ES"
        // without trying again.
        name = probe ? probe->renderer() : std::string("OpenGL ES");
    }
    return name;
}

class adapter final : public qv_com::object<adapter, IDXGIAdapter1>
{
public:
    // Creates a new factory on each call, so the result is not the object the adapter was
    // enumerated from. A forced failure of CreateDXGIFactory1 shows up here as well.
    HRESULT GetParent(REFIID riid, void **parent) override
    {
        return CreateDXGIFactory1(riid, parent);
    }
    // Fills in the name and a fixed identifier; the other fields stay zero from the reset above.
    HRESULT GetDesc1(DXGI_ADAPTER_DESC1 *desc) override
    {
        if (!desc)
            return E_INVALIDARG;
        *desc = DXGI_ADAPTER_DESC1{};
        std::string name = renderer_name();
        // A name longer than the field keeps its first 127 characters.
        if (name.size() > 127)
            name.resize(127);
        win32_utf8_to_wide(name.c_str(), desc->Description, 128);
        desc->AdapterLuid.LowPart = 1;
        return S_OK;
    }

    static bool is_ours(IUnknown *u);
};

// The identity check for adapters handed back to us: the vtable of our one adapter class.
bool adapter::is_ours(IUnknown *u)
{
    IDXGIAdapter1 *a = nullptr;
    if (!u || FAILED(u->QueryInterface(qv_uuidof<IDXGIAdapter1>(), (void **)&a)))
        return false;
    bool ours = dynamic_cast<adapter *>(a) != nullptr;
    a->Release();
    return ours;
}

// Owns two textures and the wrappers through which the host shows them to the application. When
// the host indexes its back buffers, the two textures take turns and index_ names the current one;
// otherwise the work goes through slot 0. The constructor makes no GL objects, so make_buffers has
// to succeed before the chain is used.
class swap_chain final : public qv_com::object<swap_chain, IDXGISwapChain3>
{
public:
    swap_chain(IQvSwapChainHost *host, std::shared_ptr<qv_gles::device_core> core,
               const DXGI_SWAP_CHAIN_DESC1 &desc)
        : host_(host), core_(std::move(core)), desc_(desc), indexed_(host->IndexedBackBuffers())
    {
        host_->AddRef();
    }

    // Expects the texture slots to be empty, as they are after construction or free_buffers. On
    // failure the textures already made stay in their slots for free_buffers to delete.
    HRESULT make_buffers()
    {
        // A zero side is taken from the window and a given one is kept: 0 x 720 asks for the width
        // alone. The result is stored in desc_, so GetDesc1 reports the real size and not the
        // zero.
        if (!desc_.Width || !desc_.Height)
            core_->window_size(desc_.Width ? nullptr : &desc_.Width,
                               desc_.Height ? nullptr : &desc_.Height);
        core_->make_current();
        // The texture binding belongs to whoever was drawing in this context, so it is put back
        // after the loop.
        GLint old = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &old);
        for (int i = 0; i < 2; i++)
        {
            glGenTextures(1, &textures_[i]);
            glBindTexture(GL_TEXTURE_2D, textures_[i]);
            // This storage cannot be resized afterwards, which is why ResizeBuffers deletes the
            // textures and makes new ones.
            glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, (GLsizei)desc_.Width, (GLsizei)desc_.Height);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        }
        glBindTexture(GL_TEXTURE_2D, (GLuint)old);
        index_ = 0;
        return glGetError() == GL_NO_ERROR ? S_OK : E_OUTOFMEMORY;
    }

    HRESULT GetParent(REFIID riid, void **parent) override
    {
        return CreateDXGIFactory1(riid, parent);
    }

    // Checks the arguments and the removed state before asking should_fail, so a call refused for
    // those reasons does not use up a forced failure.
    HRESULT Present(UINT SyncInterval, UINT Flags) override
    {
        if ((Flags & ~DXGI_PRESENT_ALLOW_TEARING) || SyncInterval > 4)
            return E_INVALIDARG;
        // Tearing goes with an interval of 0 only; any other interval asks to wait for the
        // display.
        if ((Flags & DXGI_PRESENT_ALLOW_TEARING) && SyncInterval != 0)
            return DXGI_ERROR_INVALID_CALL;
        if (core_->removed())
            return DXGI_ERROR_DEVICE_REMOVED;
        if (HRESULT hr = qv_d3d_test::should_fail("Present"); FAILED(hr))
            return hr;
        // Comes before core_->present, which takes the texture the host has been drawing to.
        host_->FlushForPresent();
        HRESULT hr = core_->present(textures_[indexed_ ? index_ : 0], desc_.Width, desc_.Height,
                                    SyncInterval);
        // Switches 0 to 1 and 1 to 0. After a failed present the index stays, so the application
        // goes on with the same buffer.
        if (SUCCEEDED(hr) && indexed_)
            index_ ^= 1;
        return hr;
    }

    // Wrappers are made on first request and kept, so asking again for the same buffer reaches the
    // same object. Without indexing, buffers 0 and 1 both map to slot 0. The chain keeps its own
    // reference, and the caller gets another through QueryInterface.
    HRESULT GetBuffer(UINT Buffer, REFIID riid, void **surface) override
    {
        if (!surface)
            return E_INVALIDARG;
        *surface = nullptr;
        if (Buffer >= desc_.BufferCount)
            return DXGI_ERROR_INVALID_CALL;
        UINT slot = indexed_ ? Buffer : 0;
        if (!wrappers_[slot])
        {
            HRESULT hr =
                host_->WrapBackBuffer(textures_[slot], desc_.Width, desc_.Height, desc_.Format,
                                      qv_uuidof<IUnknown>(), (void **)&wrappers_[slot]);
            if (FAILED(hr))
                return hr;
        }
        return wrappers_[slot]->QueryInterface(riid, surface);
    }

    HRESULT ResizeBuffers(UINT BufferCount, UINT Width, UINT Height, DXGI_FORMAT NewFormat,
                          UINT SwapChainFlags) override
    {
        // Recorded before any check, so refused and failed calls are counted by the hooks too.
        qv_gles_internal::record_resize({BufferCount, Width, Height, NewFormat, SwapChainFlags});
        if (core_->removed())
            return DXGI_ERROR_DEVICE_REMOVED;
        if (HRESULT hr = qv_d3d_test::should_fail("ResizeBuffers"); FAILED(hr))
            return hr;
        if ((BufferCount != 0 && BufferCount != 2) ||
            (NewFormat != DXGI_FORMAT_UNKNOWN && NewFormat != DXGI_FORMAT_R8G8B8A8_UNORM) ||
            SwapChainFlags != DXGI_SWAP_CHAIN_FLAG_ALLOW_TEARING)
        {
            log_line("ResizeBuffers: only (0 or 2, size, UNKNOWN or R8G8B8A8_UNORM, ALLOW_TEARING) "
                     "is offered");
            return E_INVALIDARG;
        }
        // As DXGI requires, every reference to a back buffer must be given up first.
        for (IUnknown *w : wrappers_)
            if (w)
            {
                // AddRef is used to read the count. With the chain as sole holder it returns 2,
                // the chain's reference plus this one; a caller still holding the buffer makes it
                // 3 and the resize is refused, with nothing freed yet.
                ULONG refs = w->AddRef();
                w->Release();
                if (refs > 2)
                {
                    log_line("ResizeBuffers: a back buffer is still referenced");
                    return DXGI_ERROR_INVALID_CALL;
                }
            }
        // desc_ keeps its buffer count and format, since the checks above let through nothing that
        // would change them. A Width or Height of 0 is filled from the window by make_buffers.
        free_buffers();
        desc_.Width = Width;
        desc_.Height = Height;
        return make_buffers();
    }

    HRESULT GetDesc1(DXGI_SWAP_CHAIN_DESC1 *desc) override
    {
        if (!desc)
            return E_INVALIDARG;
        *desc = desc_;
        return S_OK;
    }

    UINT GetCurrentBackBufferIndex() override
    {
        return indexed_ ? index_ : 0;
    }

private:
    friend class qv_com::object<swap_chain, IDXGISwapChain3>;
    // The buffers go while the host is still held, because the host made the wrappers. core_ is a
    // member and outlives this body, so free_buffers can still make its context current.
    ~swap_chain() override
    {
        free_buffers();
        host_->Release();
    }

    // Releases the wrappers before deleting the textures they stand for. The slots are zeroed on
    // the way, so a second call finds nothing to do.
    void free_buffers()
    {
        for (IUnknown *&w : wrappers_)
            if (w)
            {
                w->Release();
                w = nullptr;
            }
        if (textures_[0] || textures_[1])
        {
            core_->make_current();
            for (GLuint &t : textures_)
                if (t)
                {
                    // Told before the delete, because GL may give the same name to a later
                    // texture.
                    core_->forget_texture(t);
                    glDeleteTextures(1, &t);
                    t = 0;
                }
        }
    }

    // A counted reference, taken in the constructor and released in the destructor.
    IQvSwapChainHost *host_;
    std::shared_ptr<qv_gles::device_core> core_;
    DXGI_SWAP_CHAIN_DESC1 desc_;
    bool indexed_;
    GLuint textures_[2] = {0, 0};
    IUnknown *wrappers_[2] = {nullptr, nullptr};
    UINT index_ = 0;
};

// The single combination the chain implements. The rest of the code leans on it: two buffers match
// the two slots, and the format matches the GL_RGBA8 storage. Width and Height are not tested, as
// zero has a meaning there.
bool description_offered(const DXGI_SWAP_CHAIN_DESC1 &d)
{
    return d.Format == DXGI_FORMAT_R8G8B8A8_UNORM && !d.Stereo && d.SampleDesc.Count == 1 &&
           d.SampleDesc.Quality == 0 && d.BufferUsage == DXGI_USAGE_RENDER_TARGET_OUTPUT &&
           d.BufferCount == 2 && d.Scaling == DXGI_SCALING_STRETCH &&
           d.SwapEffect == DXGI_SWAP_EFFECT_FLIP_DISCARD &&
           d.AlphaMode == DXGI_ALPHA_MODE_UNSPECIFIED &&
           d.Flags == DXGI_SWAP_CHAIN_FLAG_ALLOW_TEARING;
}

class factory final : public qv_com::object<factory, IDXGIFactory2>
{
public:
    HRESULT GetParent(REFIID, void **parent) override
    {
        if (parent)
            *parent = nullptr;
        return E_NOINTERFACE;
    }

    // There is one adapter, at index 0. DXGI_ERROR_NOT_FOUND for the next index is what ends a
    // caller's enumeration loop.
    HRESULT EnumAdapters1(UINT Adapter, IDXGIAdapter1 **out) override
    {
        if (!out)
            return E_INVALIDARG;
        *out = nullptr;
        if (Adapter != 0)
            return DXGI_ERROR_NOT_FOUND;
        return qv_dxgi_get_adapter(out);
    }

    HRESULT CreateSwapChainForCoreWindow(IUnknown *pDevice, IUnknown *pWindow,
                                         const DXGI_SWAP_CHAIN_DESC1 *pDesc,
                                         IDXGIOutput *pRestrictToOutput,
                                         IDXGISwapChain1 **ppSwapChain) override
    {
        if (ppSwapChain)
            *ppSwapChain = nullptr;
        // Asked before the arguments are checked, unlike in Present, so even an invalid call uses
        // up a forced failure.
        if (HRESULT hr = qv_d3d_test::should_fail("CreateSwapChainForCoreWindow"); FAILED(hr))
        {
            log_line("CreateSwapChainForCoreWindow made to fail (0x%08X)", (unsigned)hr);
            return hr;
        }
        if (!pDevice || !pWindow || !pDesc || !ppSwapChain || pRestrictToOutput)
        {
            log_line("CreateSwapChainForCoreWindow: missing device, window, description or result");
            return E_INVALIDARG;
        }
        if (!description_offered(*pDesc))
        {
            log_line("CreateSwapChainForCoreWindow: only R8G8B8A8_UNORM, 1 sample, render-target "
                     "output, 2 buffers, "
                     "stretch, flip-discard, alpha unspecified and allow-tearing are offered");
            return E_INVALIDARG;
        }
        IQvSwapChainHost *host = nullptr;
        // The private host interface is how a device of this layer is recognised; another object
        // refuses the query.
        if (FAILED(pDevice->QueryInterface(qv_uuidof<IQvSwapChainHost>(), (void **)&host)))
        {
            log_line("CreateSwapChainForCoreWindow: the device is not one of this layer's");
            return E_INVALIDARG;
        }
        qv_com::ptr<IQvSwapChainHost> host_ref(host);
        std::shared_ptr<qv_gles::device_core> core = host->GlesCore();
        if (!core)
            return E_INVALIDARG;
        if (core->removed())
            return DXGI_ERROR_DEVICE_REMOVED;
        // The window is attached before the chain makes its buffers, because make_buffers may ask
        // the core for the window's size.
        HRESULT hr = core->attach_window(reinterpret_cast<winrt_ui::CoreWindow *>(pWindow));
        if (FAILED(hr))
            return hr;
        // The chain takes its own reference on the host, so it does not depend on host_ref, which
        // ends with this function.
        swap_chain *chain = new (std::nothrow) swap_chain(host, core, *pDesc);
        if (!chain)
            return E_OUTOFMEMORY;
        hr = chain->make_buffers();
        if (FAILED(hr))
        {
            // Drops the first reference, and the destructor then deletes whatever textures were
            // made. On success that same reference passes to the caller.
            chain->Release();
            return hr;
        }
        *ppSwapChain = chain;
        return S_OK;
    }
};

} // namespace

// The query adds the caller's reference and the Release drops the one from creation. If riid is
// not supported, that Release frees the factory.
HRESULT CreateDXGIFactory1(REFIID riid, void **ppFactory)
{
    if (!ppFactory)
        return E_INVALIDARG;
    *ppFactory = nullptr;
    if (HRESULT hr = qv_d3d_test::should_fail("CreateDXGIFactory1"); FAILED(hr))
        return hr;
    factory *f = new (std::nothrow) factory;
    if (!f)
        return E_OUTOFMEMORY;
    HRESULT hr = f->QueryInterface(riid, ppFactory);
    f->Release();
    return hr;
}

// Makes a new object each time, so two adapters cannot be compared by pointer; qv_dxgi_is_adapter
// tests the class instead.
HRESULT qv_dxgi_get_adapter(IDXGIAdapter1 **out)
{
    if (!out)
        return E_INVALIDARG;
    *out = new (std::nothrow) adapter;
    return *out ? S_OK : E_OUTOFMEMORY;
}

bool qv_dxgi_is_adapter(IUnknown *a)
{
    return adapter::is_ours(a);
}
