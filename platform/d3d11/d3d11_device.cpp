// Direct3D 11 on the GLES device core: the device, resources, views, states, shaders and the
// immediate context, whose calls act at once on the device's thread.
#include "d3d11/d3d11.h"

#include "d3dgles/d3dgles.h"

#include <GLES3/gl32.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <strings.h>
#include <thread>
#include <tuple>
#include <vector>

namespace
{

void stand_in_log(const char *what)
{
    std::fprintf(stderr, "[D3D11 stand-in] %s\n", what);
}

class device;
class context;

// What a device's objects share with it and keep alive after it: the GL context and the linked
// programs by (vertex, geometry, pixel) serial.
struct shared_state
{
    std::shared_ptr<qv_gles::device_core> core;
    std::map<std::tuple<uint64_t, uint64_t, uint64_t>, GLuint> programs;
    uint64_t serial = 0;

    ~shared_state()
    {
        for (auto &p : programs)
            if (p.second)
                glDeleteProgram(p.second);
    }
    void forget_stage(uint64_t s)
    {
        for (auto it = programs.begin(); it != programs.end();)
        {
            auto [v, g, p] = it->first;
            if (v == s || g == s || p == s)
            {
                if (it->second)
                    glDeleteProgram(it->second);
                it = programs.erase(it);
            }
            else
                ++it;
        }
    }
};

// A device's object. It does not keep the device alive (the context's bindings would otherwise
// hold it forever), only the GL state its own release needs.
template <class Derived, class... Interfaces>
class child : public qv_com::object<Derived, Interfaces...>
{
public:
    explicit child(device *dev);
    void GetDevice(ID3D11Device **out) override;

protected:
    device *dev_;
    std::shared_ptr<shared_state> shared_;
};

class texture2d final : public child<texture2d, ID3D11Texture2D>
{
public:
    texture2d(device *dev, const D3D11_TEXTURE2D_DESC &desc, const qv_gles::format_info *fmt,
              GLuint tex, bool owned)
        : child(dev), desc_(desc), fmt_(fmt), tex_(tex), owned_(owned)
    {
    }
    ~texture2d() override;
    void GetDesc(D3D11_TEXTURE2D_DESC *desc) override
    {
        if (desc)
            *desc = desc_;
    }

    D3D11_TEXTURE2D_DESC desc_;
    const qv_gles::format_info *fmt_;
    GLuint tex_;
    bool owned_;
    // Staging textures live in memory only: rows of width x bytes per pixel.
    std::vector<uint8_t> cpu_;
    UINT pitch() const
    {
        return desc_.Width * fmt_->bytes_per_pixel;
    }
};

class buffer final : public child<buffer, ID3D11Buffer>
{
public:
    buffer(device *dev, const D3D11_BUFFER_DESC &desc)
        : child(dev), desc_(desc), shadow_(desc.ByteWidth, 0)
    {
    }
    ~buffer() override;
    void GetDesc(D3D11_BUFFER_DESC *desc) override
    {
        if (desc)
            *desc = desc_;
    }
    D3D11_BUFFER_DESC desc_;
    std::vector<uint8_t> shadow_;
    GLuint gl_ = 0;
    bool mapped_ = false;
    // A large vertex buffer written since its last full upload: each draw uploads the range it
    // reads (a sprite batch maps the whole buffer to write a few vertices).
    bool stale_ = false;
};

class srv final : public child<srv, ID3D11ShaderResourceView>
{
public:
    srv(device *dev, texture2d *tex, const D3D11_SHADER_RESOURCE_VIEW_DESC &desc)
        : child(dev), tex_(tex), desc_(desc)
    {
        tex_->AddRef();
    }
    ~srv() override
    {
        tex_->Release();
    }
    void GetResource(ID3D11Resource **out) override
    {
        tex_->AddRef();
        *out = tex_;
    }
    void GetDesc(D3D11_SHADER_RESOURCE_VIEW_DESC *desc) override
    {
        if (desc)
            *desc = desc_;
    }
    texture2d *tex_;
    D3D11_SHADER_RESOURCE_VIEW_DESC desc_;
};

class rtv final : public child<rtv, ID3D11RenderTargetView>
{
public:
    rtv(device *dev, texture2d *tex) : child(dev), tex_(tex)
    {
        tex_->AddRef();
    }
    ~rtv() override
    {
        tex_->Release();
    }
    void GetResource(ID3D11Resource **out) override
    {
        tex_->AddRef();
        *out = tex_;
    }
    texture2d *tex_;
};

class sampler_state final : public child<sampler_state, ID3D11SamplerState>
{
public:
    sampler_state(device *dev, GLuint s) : child(dev), gl_(s) {}
    ~sampler_state() override
    {
        glDeleteSamplers(1, &gl_);
    }
    GLuint gl_;
};

class blend_state final : public child<blend_state, ID3D11BlendState>
{
public:
    blend_state(device *dev, const D3D11_BLEND_DESC &d) : child(dev), desc_(d) {}
    D3D11_BLEND_DESC desc_;
};

class raster_state final : public child<raster_state, ID3D11RasterizerState>
{
public:
    raster_state(device *dev, const D3D11_RASTERIZER_DESC &d) : child(dev), desc_(d) {}
    D3D11_RASTERIZER_DESC desc_;
};

struct layout_attr
{
    GLuint location;
    UINT slot;
    UINT offset;
    GLint components;
    GLenum type;
    GLboolean normalized;
};

class input_layout final : public child<input_layout, ID3D11InputLayout>
{
public:
    input_layout(device *dev, std::vector<layout_attr> a) : child(dev), attrs_(std::move(a)) {}
    std::vector<layout_attr> attrs_;
};

// One compiled stage: its GL shader object and what the compiler reflected of it.
struct stage_code
{
    uint64_t serial = 0;
    GLuint shader = 0;
    qv_shader_reflection refl;
};

template <class Derived, class I>
class shader_object : public child<Derived, I>
{
public:
    shader_object(device *dev, stage_code code) : child<Derived, I>(dev), code_(std::move(code)) {}
    ~shader_object() override;
    stage_code code_;
};

class vertex_shader final : public shader_object<vertex_shader, ID3D11VertexShader>
{
public:
    using shader_object::shader_object;
};
class pixel_shader final : public shader_object<pixel_shader, ID3D11PixelShader>
{
public:
    using shader_object::shader_object;
};
class geometry_shader final : public shader_object<geometry_shader, ID3D11GeometryShader>
{
public:
    using shader_object::shader_object;
};

// The immediate context. It shares the device's reference count: it lives exactly as long as the
// device does.
class context final : public ID3D11DeviceContext
{
public:
    explicit context(device *dev) : dev_(dev) {}
    ~context();

    HRESULT QueryInterface(REFIID riid, void **out) override
    {
        if (!out)
            return E_POINTER;
        if (qv_com::chain_matches<ID3D11DeviceContext>(riid))
        {
            AddRef();
            *out = static_cast<ID3D11DeviceContext *>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override;
    ULONG Release() override;
    void GetDevice(ID3D11Device **out) override;

    void VSSetConstantBuffers(UINT start, UINT count, ID3D11Buffer *const *buffers) override
    {
        set_slots(vs_cb_, start, count, buffers);
    }
    void PSSetConstantBuffers(UINT start, UINT count, ID3D11Buffer *const *buffers) override
    {
        set_slots(ps_cb_, start, count, buffers);
    }
    void PSSetShaderResources(UINT start, UINT count,
                              ID3D11ShaderResourceView *const *views) override
    {
        set_slots(ps_srv_, start, count, views);
    }
    void PSSetSamplers(UINT start, UINT count, ID3D11SamplerState *const *samplers) override
    {
        set_slots(ps_samp_, start, count, samplers);
    }
    void PSGetShaderResources(UINT start, UINT count, ID3D11ShaderResourceView **views) override
    {
        for (UINT i = 0; i < count; i++)
        {
            UINT s = start + i;
            views[i] = s < ps_srv_.size() ? ps_srv_[s].get() : nullptr;
            if (views[i])
                views[i]->AddRef();
        }
    }
    void VSSetShader(ID3D11VertexShader *s, ID3D11ClassInstance *const *, UINT) override
    {
        hold(vs_, s);
    }
    void PSSetShader(ID3D11PixelShader *s, ID3D11ClassInstance *const *, UINT) override
    {
        hold(ps_, s);
    }
    void GSSetShader(ID3D11GeometryShader *s, ID3D11ClassInstance *const *, UINT) override
    {
        hold(gs_, s);
    }
    void IASetInputLayout(ID3D11InputLayout *l) override
    {
        hold(layout_, l);
    }
    void IASetVertexBuffers(UINT start, UINT count, ID3D11Buffer *const *buffers,
                            const UINT *strides, const UINT *offsets) override
    {
        for (UINT i = 0; i < count && start + i < D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT; i++)
        {
            hold(vb_[start + i], buffers ? buffers[i] : nullptr);
            vb_stride_[start + i] = strides ? strides[i] : 0;
            vb_offset_[start + i] = offsets ? offsets[i] : 0;
        }
    }
    void IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY t) override
    {
        topology_ = t;
    }
    void OMSetRenderTargets(UINT count, ID3D11RenderTargetView *const *views, void *) override
    {
        for (UINT i = 0; i < D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT; i++)
            hold(rtv_[i], i < count && views ? views[i] : nullptr);
    }
    void OMSetBlendState(ID3D11BlendState *s, const FLOAT *, UINT) override
    {
        hold(blend_, s);
    }
    void RSSetState(ID3D11RasterizerState *s) override
    {
        hold(raster_, s);
    }
    void RSSetViewports(UINT count, const D3D11_VIEWPORT *vp) override
    {
        if (count && vp)
            viewport_ = vp[0];
    }
    void RSSetScissorRects(UINT count, const D3D11_RECT *r) override
    {
        if (count && r)
            scissor_ = r[0];
    }

    void Draw(UINT vertex_count, UINT start_vertex) override;
    HRESULT Map(ID3D11Resource *resource, UINT subresource, D3D11_MAP type, UINT flags,
                D3D11_MAPPED_SUBRESOURCE *mapped) override;
    void Unmap(ID3D11Resource *resource, UINT subresource) override;
    void CopySubresourceRegion(ID3D11Resource *dst, UINT dst_sub, UINT dst_x, UINT dst_y,
                               UINT dst_z, ID3D11Resource *src, UINT src_sub,
                               const D3D11_BOX *box) override;
    void ClearRenderTargetView(ID3D11RenderTargetView *view, const FLOAT color[4]) override;
    void GenerateMips(ID3D11ShaderResourceView *view) override;
    void Flush() override
    {
        glFlush();
    }

    // Drops every binding (the device is going away).
    void clear_state();

private:
    template <class T, class U>
    static void hold(qv_com::ptr<T> &slot, U *p)
    {
        T *t = static_cast<T *>(p);
        if (t)
            t->AddRef();
        slot.reset(t);
    }
    template <class T, class U, size_t N>
    static void set_slots(std::array<qv_com::ptr<T>, N> &slots, UINT start, UINT count,
                          U *const *items)
    {
        for (UINT i = 0; i < count && start + i < N; i++)
            hold(slots[start + i], items ? items[i] : nullptr);
    }

    GLuint program_for(vertex_shader *vs, geometry_shader *gs, pixel_shader *ps);
    void bind_textures(const qv_shader_reflection &r, bool pixel_stage, texture2d *target);

    device *dev_;
    GLuint vao_ = 0;
    std::array<qv_com::ptr<ID3D11Buffer>, D3D11_COMMONSHADER_CONSTANT_BUFFER_API_SLOT_COUNT> vs_cb_,
        ps_cb_;
    std::array<qv_com::ptr<ID3D11ShaderResourceView>, D3D11_COMMONSHADER_INPUT_RESOURCE_SLOT_COUNT>
        ps_srv_;
    std::array<qv_com::ptr<ID3D11SamplerState>, D3D11_COMMONSHADER_SAMPLER_SLOT_COUNT> ps_samp_;
    std::array<qv_com::ptr<ID3D11Buffer>, D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT> vb_;
    UINT vb_stride_[D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT] = {};
    UINT vb_offset_[D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT] = {};
    std::array<qv_com::ptr<ID3D11RenderTargetView>, D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT> rtv_;
    qv_com::ptr<ID3D11VertexShader> vs_;
    qv_com::ptr<ID3D11PixelShader> ps_;
    qv_com::ptr<ID3D11GeometryShader> gs_;
    qv_com::ptr<ID3D11InputLayout> layout_;
    qv_com::ptr<ID3D11BlendState> blend_;
    qv_com::ptr<ID3D11RasterizerState> raster_;
    D3D11_PRIMITIVE_TOPOLOGY topology_ = D3D_PRIMITIVE_TOPOLOGY_UNDEFINED;
    D3D11_VIEWPORT viewport_{};
    D3D11_RECT scissor_{};
    uint32_t enabled_attribs_ = 0;
};

class device final : public qv_com::object<device, ID3D11Device, IDXGIDevice, IQvSwapChainHost>
{
public:
    device(std::shared_ptr<qv_gles::device_core> core, IDXGIAdapter *adapter,
           D3D_FEATURE_LEVEL level)
        : core_(core), adapter_(adapter), level_(level), ctx_(this)
    {
        shared_ = std::make_shared<shared_state>();
        shared_->core = std::move(core);
    }
    ~device() override
    {
        ctx_.clear_state();
        if (adapter_)
            adapter_->Release();
    }
    std::shared_ptr<shared_state> shared()
    {
        return shared_;
    }

    // ID3D11Device
    HRESULT CreateBuffer(const D3D11_BUFFER_DESC *desc, const D3D11_SUBRESOURCE_DATA *initial,
                         ID3D11Buffer **out) override;
    HRESULT CreateTexture2D(const D3D11_TEXTURE2D_DESC *desc, const D3D11_SUBRESOURCE_DATA *initial,
                            ID3D11Texture2D **out) override;
    HRESULT CreateShaderResourceView(ID3D11Resource *res,
                                     const D3D11_SHADER_RESOURCE_VIEW_DESC *desc,
                                     ID3D11ShaderResourceView **out) override;
    HRESULT CreateRenderTargetView(ID3D11Resource *res, const D3D11_RENDER_TARGET_VIEW_DESC *desc,
                                   ID3D11RenderTargetView **out) override;
    HRESULT CreateInputLayout(const D3D11_INPUT_ELEMENT_DESC *elements, UINT count,
                              const void *code, SIZE_T length, ID3D11InputLayout **out) override;
    HRESULT CreateVertexShader(const void *code, SIZE_T length, ID3D11ClassLinkage *,
                               ID3D11VertexShader **out) override
    {
        return create_shader<vertex_shader>("CreateVertexShader", qv_shader_stage::vertex, code,
                                            length, out);
    }
    HRESULT CreateGeometryShader(const void *code, SIZE_T length, ID3D11ClassLinkage *,
                                 ID3D11GeometryShader **out) override
    {
        return create_shader<geometry_shader>("CreateGeometryShader", qv_shader_stage::geometry,
                                              code, length, out);
    }
    HRESULT CreatePixelShader(const void *code, SIZE_T length, ID3D11ClassLinkage *,
                              ID3D11PixelShader **out) override
    {
        return create_shader<pixel_shader>("CreatePixelShader", qv_shader_stage::pixel, code,
                                           length, out);
    }
    HRESULT CreateBlendState(const D3D11_BLEND_DESC *desc, ID3D11BlendState **out) override
    {
        HRESULT hr = check_create("CreateBlendState", desc, out);
        if (FAILED(hr))
            return hr;
        *out = new blend_state(this, *desc);
        return S_OK;
    }
    HRESULT CreateRasterizerState(const D3D11_RASTERIZER_DESC *desc,
                                  ID3D11RasterizerState **out) override
    {
        HRESULT hr = check_create("CreateRasterizerState", desc, out);
        if (FAILED(hr))
            return hr;
        *out = new raster_state(this, *desc);
        return S_OK;
    }
    HRESULT CreateSamplerState(const D3D11_SAMPLER_DESC *desc, ID3D11SamplerState **out) override;
    HRESULT CheckFormatSupport(DXGI_FORMAT format, UINT *support) override
    {
        if (!support)
            return E_INVALIDARG;
        *support = core_->format_support1(format) &
                   (D3D11_FORMAT_SUPPORT_TEXTURE2D | D3D11_FORMAT_SUPPORT_SHADER_SAMPLE |
                    D3D11_FORMAT_SUPPORT_RENDER_TARGET);
        return *support ? S_OK : E_FAIL;
    }

    // IDXGIObject / IDXGIDevice
    HRESULT GetParent(REFIID riid, void **out) override
    {
        return adapter_ ? adapter_->QueryInterface(riid, out) : E_NOINTERFACE;
    }
    HRESULT GetAdapter(IDXGIAdapter **out) override
    {
        if (!out || !adapter_)
            return E_INVALIDARG;
        adapter_->AddRef();
        *out = adapter_;
        return S_OK;
    }

    // IQvSwapChainHost
    std::shared_ptr<qv_gles::device_core> GlesCore() override
    {
        return core_;
    }
    bool IndexedBackBuffers() override
    {
        return false;
    }
    HRESULT WrapBackBuffer(GLuint tex, UINT width, UINT height, DXGI_FORMAT format, REFIID riid,
                           void **out) override
    {
        const qv_gles::format_info *fmt = qv_gles::format_lookup(format);
        if (!fmt || !out)
            return E_INVALIDARG;
        D3D11_TEXTURE2D_DESC desc{};
        desc.Width = width;
        desc.Height = height;
        desc.MipLevels = 1;
        desc.ArraySize = 1;
        desc.Format = format;
        desc.SampleDesc.Count = 1;
        desc.Usage = D3D11_USAGE_DEFAULT;
        desc.BindFlags = D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE;
        texture2d *t = new texture2d(this, desc, fmt, tex, false);
        HRESULT hr = t->QueryInterface(riid, out);
        t->Release();
        return hr;
    }
    void FlushForPresent() override
    {
        glFlush();
    }

    // The context shares this object's count.
    ULONG context_add_ref()
    {
        return AddRef();
    }
    ULONG context_release()
    {
        return Release();
    }
    context *immediate()
    {
        return &ctx_;
    }

    uint64_t next_serial()
    {
        return ++shared_->serial;
    }
    std::map<std::tuple<uint64_t, uint64_t, uint64_t>, GLuint> &programs()
    {
        return shared_->programs;
    }
    qv_gles::device_core *core()
    {
        return core_.get();
    }

private:
    template <class T>
    HRESULT check_create(const char *name, const void *desc, T **out)
    {
        if (!desc || !out)
            return E_INVALIDARG;
        *out = nullptr;
        if (core_->removed())
            return DXGI_ERROR_DEVICE_REMOVED;
        // The GL context is current only on the thread that made the device.
        if (std::this_thread::get_id() != thread_)
        {
            std::fprintf(stderr, "[D3D11 stand-in] %s called off the device's thread\n", name);
            return E_FAIL;
        }
        return qv_d3d_test::should_fail(name);
    }
    template <class S, class I>
    HRESULT create_shader(const char *name, qv_shader_stage stage, const void *code, SIZE_T length,
                          I **out);

    std::shared_ptr<qv_gles::device_core> core_;
    IDXGIAdapter *adapter_;
    D3D_FEATURE_LEVEL level_;
    std::shared_ptr<shared_state> shared_;
    std::thread::id thread_ = std::this_thread::get_id();
    context ctx_;
};

template <class D, class... I>
child<D, I...>::child(device *dev) : dev_(dev), shared_(dev->shared())
{
}
template <class D, class... I>
void child<D, I...>::GetDevice(ID3D11Device **out)
{
    dev_->AddRef();
    *out = dev_;
}

texture2d::~texture2d()
{
    if (tex_ && owned_)
    {
        shared_->core->forget_texture(tex_);
        glDeleteTextures(1, &tex_);
    }
}

buffer::~buffer()
{
    if (gl_)
        glDeleteBuffers(1, &gl_);
}

template <class D, class I>
shader_object<D, I>::~shader_object()
{
    this->shared_->forget_stage(code_.serial);
    if (code_.shader)
        glDeleteShader(code_.shader);
}

ULONG context::AddRef()
{
    return dev_->context_add_ref();
}
ULONG context::Release()
{
    return dev_->context_release();
}
void context::GetDevice(ID3D11Device **out)
{
    dev_->AddRef();
    *out = dev_;
}

context::~context()
{
    if (vao_)
        glDeleteVertexArrays(1, &vao_);
}

void context::clear_state()
{
    for (auto &s : vs_cb_)
        s.reset();
    for (auto &s : ps_cb_)
        s.reset();
    for (auto &s : ps_srv_)
        s.reset();
    for (auto &s : ps_samp_)
        s.reset();
    for (auto &s : vb_)
        s.reset();
    for (auto &s : rtv_)
        s.reset();
    vs_.reset();
    ps_.reset();
    gs_.reset();
    layout_.reset();
    blend_.reset();
    raster_.reset();
}

// Resources.

HRESULT device::CreateBuffer(const D3D11_BUFFER_DESC *desc, const D3D11_SUBRESOURCE_DATA *initial,
                             ID3D11Buffer **out)
{
    HRESULT hr = check_create("CreateBuffer", desc, out);
    if (FAILED(hr))
        return hr;
    if (desc->ByteWidth == 0 || desc->ByteWidth > (1u << 28) ||
        ((desc->BindFlags & D3D11_BIND_CONSTANT_BUFFER) && (desc->ByteWidth % 16) != 0) ||
        (desc->Usage == D3D11_USAGE_IMMUTABLE && !(initial && initial->pSysMem)) ||
        (desc->Usage == D3D11_USAGE_DYNAMIC && !(desc->CPUAccessFlags & D3D11_CPU_ACCESS_WRITE)))
    {
        stand_in_log("CreateBuffer: description refused");
        return E_INVALIDARG;
    }
    buffer *b = new buffer(this, *desc);
    if (initial && initial->pSysMem)
        std::memcpy(b->shadow_.data(), initial->pSysMem, desc->ByteWidth);
    glGenBuffers(1, &b->gl_);
    GLenum target =
        (desc->BindFlags & D3D11_BIND_CONSTANT_BUFFER) ? GL_UNIFORM_BUFFER : GL_ARRAY_BUFFER;
    glBindBuffer(target, b->gl_);
    glBufferData(target, desc->ByteWidth, b->shadow_.data(),
                 desc->Usage == D3D11_USAGE_DYNAMIC ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
    glBindBuffer(target, 0);
    if (glGetError() != GL_NO_ERROR)
    {
        b->Release();
        return E_OUTOFMEMORY;
    }
    *out = b;
    return S_OK;
}

HRESULT device::CreateTexture2D(const D3D11_TEXTURE2D_DESC *desc,
                                const D3D11_SUBRESOURCE_DATA *initial, ID3D11Texture2D **out)
{
    HRESULT hr = check_create("CreateTexture2D", desc, out);
    if (FAILED(hr))
        return hr;
    const qv_gles::format_info *fmt = qv_gles::format_lookup(desc->Format);
    if (!fmt || desc->Width == 0 || desc->Height == 0 || desc->Width > 16384 ||
        desc->Height > 16384 || desc->ArraySize > 1 || desc->SampleDesc.Count > 1)
    {
        stand_in_log("CreateTexture2D: description refused");
        return E_INVALIDARG;
    }
    D3D11_TEXTURE2D_DESC d = *desc;
    UINT full = 1;
    for (UINT s = std::max(d.Width, d.Height); s > 1; s >>= 1)
        full++;
    if (d.MipLevels == 0 || d.MipLevels > full)
        d.MipLevels = full;
    d.ArraySize = 1;
    if (d.Usage == D3D11_USAGE_STAGING)
    {
        if (d.BindFlags)
            return E_INVALIDARG;
        texture2d *t = new texture2d(this, d, fmt, 0, true);
        t->cpu_.assign((size_t)t->pitch() * d.Height, 0);
        if (initial && initial->pSysMem)
            for (UINT y = 0; y < d.Height; y++)
                std::memcpy(&t->cpu_[(size_t)y * t->pitch()],
                            (const uint8_t *)initial->pSysMem + (size_t)y * initial->SysMemPitch,
                            t->pitch());
        *out = t;
        return S_OK;
    }
    if ((d.BindFlags & D3D11_BIND_RENDER_TARGET) &&
        !(core_->format_support1(d.Format) & D3D11_FORMAT_SUPPORT_RENDER_TARGET))
    {
        stand_in_log("CreateTexture2D: format cannot be rendered to");
        return E_INVALIDARG;
    }
    while (glGetError() != GL_NO_ERROR)
    {
    }
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexStorage2D(GL_TEXTURE_2D, d.MipLevels, fmt->internal_format, d.Width, d.Height);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_R, fmt->swizzle[0]);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_G, fmt->swizzle[1]);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_B, fmt->swizzle[2]);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, fmt->swizzle[3]);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, (GLint)d.MipLevels - 1);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                    d.MipLevels > 1 ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    if (initial && initial->pSysMem)
        qv_gles::upload_rect(fmt, 0, 0, 0, d.Width, d.Height, initial->pSysMem,
                             initial->SysMemPitch ? initial->SysMemPitch
                                                  : d.Width * fmt->bytes_per_pixel);
    glBindTexture(GL_TEXTURE_2D, 0);
    if (glGetError() != GL_NO_ERROR)
    {
        glDeleteTextures(1, &tex);
        stand_in_log("CreateTexture2D: GL refused the storage");
        return E_OUTOFMEMORY;
    }
    // A new render target reads as zero until something is drawn into it.
    if ((d.BindFlags & D3D11_BIND_RENDER_TARGET) && !(initial && initial->pSysMem))
    {
        glBindFramebuffer(GL_FRAMEBUFFER, core_->framebuffer_for(tex));
        glDisable(GL_SCISSOR_TEST);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    *out = new texture2d(this, d, fmt, tex, true);
    return S_OK;
}

texture2d *as_texture(ID3D11Resource *res)
{
    if (!res)
        return nullptr;
    ID3D11Texture2D *t = nullptr;
    if (FAILED(res->QueryInterface(qv_uuidof<ID3D11Texture2D>(), (void **)&t)) || !t)
        return nullptr;
    t->Release();
    return static_cast<texture2d *>(t);
}

buffer *as_buffer(ID3D11Resource *res)
{
    if (!res)
        return nullptr;
    ID3D11Buffer *b = nullptr;
    if (FAILED(res->QueryInterface(qv_uuidof<ID3D11Buffer>(), (void **)&b)) || !b)
        return nullptr;
    b->Release();
    return static_cast<buffer *>(b);
}

HRESULT device::CreateShaderResourceView(ID3D11Resource *res,
                                         const D3D11_SHADER_RESOURCE_VIEW_DESC *desc,
                                         ID3D11ShaderResourceView **out)
{
    HRESULT hr = check_create("CreateShaderResourceView", res, out);
    if (FAILED(hr))
        return hr;
    texture2d *t = as_texture(res);
    if (!t || !t->tex_ || !(t->desc_.BindFlags & D3D11_BIND_SHADER_RESOURCE))
        return E_INVALIDARG;
    D3D11_SHADER_RESOURCE_VIEW_DESC d{};
    if (desc)
    {
        if (desc->ViewDimension != D3D11_SRV_DIMENSION_TEXTURE2D ||
            (desc->Format != DXGI_FORMAT_UNKNOWN && desc->Format != t->desc_.Format))
            return E_INVALIDARG;
        d = *desc;
    }
    d.Format = t->desc_.Format;
    d.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
    if (!desc)
    {
        d.Texture2D.MostDetailedMip = 0;
        d.Texture2D.MipLevels = t->desc_.MipLevels;
    }
    *out = new srv(this, t, d);
    return S_OK;
}

HRESULT device::CreateRenderTargetView(ID3D11Resource *res,
                                       const D3D11_RENDER_TARGET_VIEW_DESC *desc,
                                       ID3D11RenderTargetView **out)
{
    HRESULT hr = check_create("CreateRenderTargetView", res, out);
    if (FAILED(hr))
        return hr;
    texture2d *t = as_texture(res);
    if (!t || !t->tex_ || !(t->desc_.BindFlags & D3D11_BIND_RENDER_TARGET))
        return E_INVALIDARG;
    if (desc &&
        (desc->ViewDimension != D3D11_RTV_DIMENSION_TEXTURE2D || desc->Texture2D.MipSlice != 0))
        return E_INVALIDARG;
    *out = new rtv(this, t);
    return S_OK;
}

GLenum wrap_mode(D3D11_TEXTURE_ADDRESS_MODE m)
{
    switch (m)
    {
        case D3D11_TEXTURE_ADDRESS_WRAP:
            return GL_REPEAT;
        case D3D11_TEXTURE_ADDRESS_MIRROR:
            return GL_MIRRORED_REPEAT;
        case D3D11_TEXTURE_ADDRESS_BORDER:
            return GL_CLAMP_TO_BORDER;
        default:
            return GL_CLAMP_TO_EDGE;
    }
}

HRESULT device::CreateSamplerState(const D3D11_SAMPLER_DESC *desc, ID3D11SamplerState **out)
{
    HRESULT hr = check_create("CreateSamplerState", desc, out);
    if (FAILED(hr))
        return hr;
    if (desc->Filter != D3D11_FILTER_MIN_MAG_MIP_POINT &&
        desc->Filter != D3D11_FILTER_MIN_MAG_MIP_LINEAR)
        return E_INVALIDARG;
    GLuint s = 0;
    glGenSamplers(1, &s);
    bool linear = desc->Filter == D3D11_FILTER_MIN_MAG_MIP_LINEAR;
    glSamplerParameteri(s, GL_TEXTURE_MIN_FILTER,
                        linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST);
    glSamplerParameteri(s, GL_TEXTURE_MAG_FILTER, linear ? GL_LINEAR : GL_NEAREST);
    glSamplerParameteri(s, GL_TEXTURE_WRAP_S, wrap_mode(desc->AddressU));
    glSamplerParameteri(s, GL_TEXTURE_WRAP_T, wrap_mode(desc->AddressV));
    glSamplerParameteri(s, GL_TEXTURE_WRAP_R, wrap_mode(desc->AddressW));
    glSamplerParameterfv(s, GL_TEXTURE_BORDER_COLOR, desc->BorderColor);
    glSamplerParameterf(s, GL_TEXTURE_MIN_LOD, std::max(desc->MinLOD, -1000.0f));
    glSamplerParameterf(s, GL_TEXTURE_MAX_LOD, std::min(desc->MaxLOD, 1000.0f));
    *out = new sampler_state(this, s);
    return S_OK;
}

// Shaders.

GLenum gl_stage(qv_shader_stage s)
{
    switch (s)
    {
        case qv_shader_stage::pixel:
            return GL_FRAGMENT_SHADER;
        case qv_shader_stage::geometry:
            return GL_GEOMETRY_SHADER;
        default:
            return GL_VERTEX_SHADER;
    }
}

template <class S, class I>
HRESULT device::create_shader(const char *name, qv_shader_stage stage, const void *code,
                              SIZE_T length, I **out)
{
    HRESULT hr = check_create(name, code, out);
    if (FAILED(hr))
        return hr;
    stage_code sc;
    if (!qv_shader_reflection_read(code, length, &sc.refl) || sc.refl.stage != stage)
    {
        stand_in_log("shader creation: the code is not a compiled shader of this stage");
        return E_INVALIDARG;
    }
    sc.shader = glCreateShader(gl_stage(stage));
    const char *text = sc.refl.glsl.c_str();
    glShaderSource(sc.shader, 1, &text, nullptr);
    glCompileShader(sc.shader);
    GLint ok = 0;
    glGetShaderiv(sc.shader, GL_COMPILE_STATUS, &ok);
    if (!ok)
    {
        char info[1024] = {0};
        glGetShaderInfoLog(sc.shader, sizeof(info) - 1, nullptr, info);
        std::fprintf(stderr, "[D3D11 stand-in] %s: GL refused the shader: %s\n", name, info);
        glDeleteShader(sc.shader);
        return E_INVALIDARG;
    }
    sc.serial = next_serial();
    *out = new S(this, std::move(sc));
    return S_OK;
}

struct input_format
{
    DXGI_FORMAT format;
    GLint components;
    GLenum type;
    GLboolean normalized;
    UINT size;
};

const input_format input_formats[] = {
    {DXGI_FORMAT_R32G32_FLOAT, 2, GL_FLOAT, GL_FALSE, 8},
    {DXGI_FORMAT_R32G32B32_FLOAT, 3, GL_FLOAT, GL_FALSE, 12},
    {DXGI_FORMAT_R32G32B32A32_FLOAT, 4, GL_FLOAT, GL_FALSE, 16},
    {DXGI_FORMAT_R8G8B8A8_UNORM, 4, GL_UNSIGNED_BYTE, GL_TRUE, 4},
};

HRESULT device::CreateInputLayout(const D3D11_INPUT_ELEMENT_DESC *elements, UINT count,
                                  const void *code, SIZE_T length, ID3D11InputLayout **out)
{
    HRESULT hr = check_create("CreateInputLayout", code, out);
    if (FAILED(hr))
        return hr;
    qv_shader_reflection refl;
    if (!elements || count == 0 || count > 32 || !qv_shader_reflection_read(code, length, &refl) ||
        refl.stage != qv_shader_stage::vertex)
        return E_INVALIDARG;
    // Element offsets, with D3D11_APPEND_ALIGNED_ELEMENT resolved per slot.
    std::vector<layout_attr> attrs;
    UINT next_offset[D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT] = {};
    std::vector<std::pair<const D3D11_INPUT_ELEMENT_DESC *, layout_attr>> resolved;
    for (UINT i = 0; i < count; i++)
    {
        const D3D11_INPUT_ELEMENT_DESC &e = elements[i];
        const input_format *f = nullptr;
        for (const input_format &cand : input_formats)
            if (cand.format == e.Format)
                f = &cand;
        if (!f || !e.SemanticName || e.InputSlot >= D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT ||
            e.InputSlotClass != D3D11_INPUT_PER_VERTEX_DATA)
        {
            stand_in_log("CreateInputLayout: element refused");
            return E_INVALIDARG;
        }
        UINT offset = e.AlignedByteOffset == D3D11_APPEND_ALIGNED_ELEMENT ? next_offset[e.InputSlot]
                                                                          : e.AlignedByteOffset;
        next_offset[e.InputSlot] = offset + f->size;
        resolved.push_back(
            {&e, layout_attr{0, e.InputSlot, offset, f->components, f->type, f->normalized}});
    }
    // Every input the vertex stage reads must be fed by an element of the same semantic.
    for (const qv_shader_input &in : refl.inputs)
    {
        bool found = false;
        for (auto &r : resolved)
            if (strcasecmp(r.first->SemanticName, in.semantic.c_str()) == 0 &&
                r.first->SemanticIndex == in.semantic_index)
            {
                layout_attr a = r.second;
                a.location = in.location;
                attrs.push_back(a);
                found = true;
                break;
            }
        if (!found)
        {
            std::fprintf(stderr, "[D3D11 stand-in] CreateInputLayout: no element for %s%u\n",
                         in.semantic.c_str(), in.semantic_index);
            return E_INVALIDARG;
        }
    }
    *out = new input_layout(this, std::move(attrs));
    return S_OK;
}

// The context.

GLuint context::program_for(vertex_shader *vs, geometry_shader *gs, pixel_shader *ps)
{
    auto key = std::make_tuple(vs->code_.serial, gs ? gs->code_.serial : 0, ps->code_.serial);
    auto it = dev_->programs().find(key);
    if (it != dev_->programs().end())
        return it->second;
    GLuint p = glCreateProgram();
    glAttachShader(p, vs->code_.shader);
    if (gs)
        glAttachShader(p, gs->code_.shader);
    glAttachShader(p, ps->code_.shader);
    glLinkProgram(p);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok)
    {
        char info[1024] = {0};
        glGetProgramInfoLog(p, sizeof(info) - 1, nullptr, info);
        std::fprintf(stderr, "[D3D11 stand-in] Draw: the stages do not link: %s\n", info);
        glDeleteProgram(p);
        p = 0;
    }
    dev_->programs()[key] = p;
    return p;
}

void context::bind_textures(const qv_shader_reflection &r, bool pixel_stage, texture2d *target)
{
    for (const qv_shader_sampler &s : r.samplers)
    {
        glActiveTexture(GL_TEXTURE0 + s.unit);
        srv *view = pixel_stage && s.texture_register < ps_srv_.size()
                        ? static_cast<srv *>(ps_srv_[s.texture_register].get())
                        : nullptr;
        if (view && target && view->tex_ == target)
        {
            qv_d3d_test::state_error("Draw: t%u reads the texture bound as render target 0",
                                     s.texture_register);
            view = nullptr;
        }
        glBindTexture(GL_TEXTURE_2D, view ? view->tex_->tex_ : 0);
        sampler_state *samp = pixel_stage && s.sampler_register < ps_samp_.size()
                                  ? static_cast<sampler_state *>(ps_samp_[s.sampler_register].get())
                                  : nullptr;
        glBindSampler(s.unit, samp ? samp->gl_ : 0);
    }
}

GLenum blend_factor(D3D11_BLEND b)
{
    switch (b)
    {
        case D3D11_BLEND_ZERO:
            return GL_ZERO;
        case D3D11_BLEND_SRC_ALPHA:
            return GL_SRC_ALPHA;
        case D3D11_BLEND_INV_SRC_ALPHA:
            return GL_ONE_MINUS_SRC_ALPHA;
        default:
            return GL_ONE;
    }
}

void context::Draw(UINT vertex_count, UINT start_vertex)
{
    if (dev_->core()->removed() || vertex_count == 0)
        return;
    auto *vs = static_cast<vertex_shader *>(vs_.get());
    auto *ps = static_cast<pixel_shader *>(ps_.get());
    auto *gs = static_cast<geometry_shader *>(gs_.get());
    auto *target_view = static_cast<rtv *>(rtv_[0].get());
    if (!vs || !ps || !target_view)
    {
        stand_in_log("Draw: no vertex stage, pixel stage or render target bound");
        return;
    }
    GLenum mode = topology_ == D3D_PRIMITIVE_TOPOLOGY_POINTLIST ? GL_POINTS : GL_TRIANGLE_STRIP;
    if (topology_ != D3D_PRIMITIVE_TOPOLOGY_POINTLIST &&
        topology_ != D3D_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP)
    {
        stand_in_log("Draw: no primitive topology set");
        return;
    }
    GLuint program = program_for(vs, gs, ps);
    if (!program)
        return;
    texture2d *target = target_view->tex_;
    glBindFramebuffer(GL_FRAMEBUFFER, dev_->core()->framebuffer_for(target->tex_));
    glUseProgram(program);

    glViewport((GLint)viewport_.TopLeftX, (GLint)viewport_.TopLeftY, (GLsizei)viewport_.Width,
               (GLsizei)viewport_.Height);
    glDepthRangef(viewport_.MinDepth, viewport_.MaxDepth);
    auto *rs = static_cast<raster_state *>(raster_.get());
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    if (rs && rs->desc_.ScissorEnable)
    {
        glEnable(GL_SCISSOR_TEST);
        glScissor(scissor_.left, scissor_.top, std::max<LONG>(0, scissor_.right - scissor_.left),
                  std::max<LONG>(0, scissor_.bottom - scissor_.top));
    }
    else
        glDisable(GL_SCISSOR_TEST);
    auto *bs = static_cast<blend_state *>(blend_.get());
    if (bs && bs->desc_.RenderTarget[0].BlendEnable)
    {
        const D3D11_RENDER_TARGET_BLEND_DESC &b = bs->desc_.RenderTarget[0];
        glEnable(GL_BLEND);
        glBlendFuncSeparate(blend_factor(b.SrcBlend), blend_factor(b.DestBlend),
                            blend_factor(b.SrcBlendAlpha), blend_factor(b.DestBlendAlpha));
        glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
    }
    else
        glDisable(GL_BLEND);
    UINT8 mask =
        bs ? bs->desc_.RenderTarget[0].RenderTargetWriteMask : (UINT8)D3D11_COLOR_WRITE_ENABLE_ALL;
    glColorMask(mask & 1, (mask >> 1) & 1, (mask >> 2) & 1, (mask >> 3) & 1);

    bind_textures(vs->code_.refl, false, target);
    if (gs)
        bind_textures(gs->code_.refl, false, target);
    bind_textures(ps->code_.refl, true, target);
    auto bind_cbuffers = [](const qv_shader_reflection &r, const auto &slots)
    {
        for (const qv_shader_cbuffer &c : r.cbuffers)
        {
            auto *b = c.reg < slots.size() ? static_cast<buffer *>(slots[c.reg].get()) : nullptr;
            glBindBufferBase(GL_UNIFORM_BUFFER, c.binding, b ? b->gl_ : 0);
        }
    };
    bind_cbuffers(vs->code_.refl, vs_cb_);
    if (gs)
        bind_cbuffers(gs->code_.refl, vs_cb_);
    bind_cbuffers(ps->code_.refl, ps_cb_);

    if (!vao_)
        glGenVertexArrays(1, &vao_);
    glBindVertexArray(vao_);
    uint32_t wanted = 0;
    uint32_t refreshed_slots = 0;
    if (auto *layout = static_cast<input_layout *>(layout_.get()))
        for (const layout_attr &a : layout->attrs_)
        {
            auto *vb = static_cast<buffer *>(vb_[a.slot].get());
            if (!vb || a.location >= 32)
                continue;
            glBindBuffer(GL_ARRAY_BUFFER, vb->gl_);
            if (vb->stale_ && !(refreshed_slots & (1u << a.slot)))
            {
                refreshed_slots |= 1u << a.slot;
                // The vertices this draw reads, bounded by the buffer.
                uint64_t stride = vb_stride_[a.slot],
                         from = vb_offset_[a.slot] + (uint64_t)start_vertex * stride;
                uint64_t to = vb_offset_[a.slot] + (uint64_t)(start_vertex + vertex_count) * stride;
                to = std::min<uint64_t>(to, vb->desc_.ByteWidth);
                if (from < to)
                    glBufferSubData(GL_ARRAY_BUFFER, (GLintptr)from, (GLsizeiptr)(to - from),
                                    &vb->shadow_[from]);
            }
            glVertexAttribPointer(a.location, a.components, a.type, a.normalized,
                                  (GLsizei)vb_stride_[a.slot],
                                  (const void *)(uintptr_t)(a.offset + vb_offset_[a.slot]));
            glEnableVertexAttribArray(a.location);
            wanted |= 1u << a.location;
        }
    for (unsigned i = 0; i < 32; i++)
        if ((enabled_attribs_ & ~wanted) & (1u << i))
            glDisableVertexAttribArray(i);
    enabled_attribs_ = wanted;
    glDrawArrays(mode, (GLint)start_vertex, (GLsizei)vertex_count);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

HRESULT context::Map(ID3D11Resource *resource, UINT subresource, D3D11_MAP type, UINT,
                     D3D11_MAPPED_SUBRESOURCE *mapped)
{
    if (!resource || !mapped)
        return E_INVALIDARG;
    std::memset(mapped, 0, sizeof(*mapped));
    if (dev_->core()->removed())
        return DXGI_ERROR_DEVICE_REMOVED;
    HRESULT hr = qv_d3d_test::should_fail("Map");
    if (FAILED(hr))
        return hr;
    if (type != D3D11_MAP_WRITE && type != D3D11_MAP_WRITE_DISCARD &&
        type != D3D11_MAP_WRITE_NO_OVERWRITE)
        return E_INVALIDARG;
    if (buffer *b = as_buffer(resource))
    {
        if (subresource != 0 || !(b->desc_.CPUAccessFlags & D3D11_CPU_ACCESS_WRITE) || b->mapped_)
            return E_INVALIDARG;
        b->mapped_ = true;
        mapped->pData = b->shadow_.data();
        mapped->RowPitch = b->desc_.ByteWidth;
        mapped->DepthPitch = b->desc_.ByteWidth;
        return S_OK;
    }
    texture2d *t = as_texture(resource);
    if (!t || t->desc_.Usage != D3D11_USAGE_STAGING || subresource != 0)
        return E_INVALIDARG;
    mapped->pData = t->cpu_.data();
    mapped->RowPitch = t->pitch();
    mapped->DepthPitch = t->pitch() * t->desc_.Height;
    return S_OK;
}

void context::Unmap(ID3D11Resource *resource, UINT)
{
    buffer *b = as_buffer(resource);
    if (!b || !b->mapped_)
        return;
    b->mapped_ = false;
    if ((b->desc_.BindFlags & D3D11_BIND_VERTEX_BUFFER) && b->desc_.ByteWidth > 4096)
    {
        b->stale_ = true;
        return;
    }
    GLenum target =
        (b->desc_.BindFlags & D3D11_BIND_CONSTANT_BUFFER) ? GL_UNIFORM_BUFFER : GL_ARRAY_BUFFER;
    glBindBuffer(target, b->gl_);
    glBufferSubData(target, 0, b->desc_.ByteWidth, b->shadow_.data());
    glBindBuffer(target, 0);
}

void context::CopySubresourceRegion(ID3D11Resource *dst_res, UINT dst_sub, UINT dst_x, UINT dst_y,
                                    UINT, ID3D11Resource *src_res, UINT src_sub,
                                    const D3D11_BOX *box)
{
    texture2d *dst = as_texture(dst_res), *src = as_texture(src_res);
    if (!dst || !src || !dst->tex_ || dst_sub >= dst->desc_.MipLevels || src_sub != 0 ||
        dev_->core()->removed())
        return;
    UINT left = box ? box->left : 0, top = box ? box->top : 0;
    UINT right = box ? box->right : src->desc_.Width,
         bottom = box ? box->bottom : src->desc_.Height;
    right = std::min(right, src->desc_.Width);
    bottom = std::min(bottom, src->desc_.Height);
    if (left >= right || top >= bottom)
        return;
    UINT dw = std::max(1u, dst->desc_.Width >> dst_sub),
         dh = std::max(1u, dst->desc_.Height >> dst_sub);
    UINT w = std::min(right - left, dw > dst_x ? dw - dst_x : 0),
         h = std::min(bottom - top, dh > dst_y ? dh - dst_y : 0);
    if (!w || !h)
        return;
    if (!src->tex_)
    {
        if (src->fmt_ != dst->fmt_)
            return;
        glBindTexture(GL_TEXTURE_2D, dst->tex_);
        const uint8_t *from =
            &src->cpu_[(size_t)top * src->pitch() + (size_t)left * src->fmt_->bytes_per_pixel];
        qv_gles::upload_rect(dst->fmt_, (GLint)dst_sub, dst_x, dst_y, w, h, from, src->pitch());
        glBindTexture(GL_TEXTURE_2D, 0);
        return;
    }
    if (src->fmt_->internal_format == dst->fmt_->internal_format)
    {
        glCopyImageSubData(src->tex_, GL_TEXTURE_2D, 0, left, top, 0, dst->tex_, GL_TEXTURE_2D,
                           dst_sub, dst_x, dst_y, 0, w, h, 1);
        return;
    }
    // Different storage: a blit between two framebuffers converts.
    GLuint read_fb = dev_->core()->framebuffer_for(src->tex_);
    GLuint draw_fb = dst_sub == 0 ? dev_->core()->framebuffer_for(dst->tex_) : 0;
    if (!read_fb || !draw_fb)
        return;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, read_fb);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, draw_fb);
    glDisable(GL_SCISSOR_TEST);
    glBlitFramebuffer(left, top, right, bottom, dst_x, dst_y, dst_x + w, dst_y + h,
                      GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void context::ClearRenderTargetView(ID3D11RenderTargetView *view, const FLOAT color[4])
{
    auto *v = static_cast<rtv *>(view);
    if (!v || !color || dev_->core()->removed())
        return;
    glBindFramebuffer(GL_FRAMEBUFFER, dev_->core()->framebuffer_for(v->tex_->tex_));
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(color[0], color[1], color[2], color[3]);
    glClear(GL_COLOR_BUFFER_BIT);
}

void context::GenerateMips(ID3D11ShaderResourceView *view)
{
    auto *v = static_cast<srv *>(view);
    if (!v || !(v->tex_->desc_.MiscFlags & D3D11_RESOURCE_MISC_GENERATE_MIPS))
        return;
    glBindTexture(GL_TEXTURE_2D, v->tex_->tex_);
    glGenerateMipmap(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);
}

} // namespace

HRESULT D3D11CreateDevice(IDXGIAdapter *adapter, D3D_DRIVER_TYPE driver_type, void *software,
                          UINT flags, const D3D_FEATURE_LEVEL *feature_levels, UINT levels,
                          UINT sdk_version, ID3D11Device **out_device, D3D_FEATURE_LEVEL *out_level,
                          ID3D11DeviceContext **out_context)
{
    if (out_device)
        *out_device = nullptr;
    if (out_context)
        *out_context = nullptr;
    if (software || flags || sdk_version != D3D11_SDK_VERSION ||
        (adapter ? driver_type != D3D_DRIVER_TYPE_UNKNOWN
                 : driver_type != D3D_DRIVER_TYPE_HARDWARE) ||
        (adapter && !qv_dxgi_is_adapter(adapter)))
        return E_INVALIDARG;
    HRESULT hr = qv_d3d_test::should_fail("D3D11CreateDevice");
    if (FAILED(hr))
        return hr;
    D3D_FEATURE_LEVEL level = D3D_FEATURE_LEVEL_11_0;
    if (feature_levels && levels)
    {
        bool found = false;
        for (UINT i = 0; i < levels && !found; i++)
            if (feature_levels[i] == D3D_FEATURE_LEVEL_11_0 ||
                feature_levels[i] == D3D_FEATURE_LEVEL_10_1 ||
                feature_levels[i] == D3D_FEATURE_LEVEL_10_0)
            {
                level = feature_levels[i];
                found = true;
            }
        if (!found)
            return E_INVALIDARG;
    }
    std::shared_ptr<qv_gles::device_core> core = qv_gles::device_core::create();
    if (!core)
        return E_FAIL;
    // The device keeps its adapter: the one given, else the factory's first.
    IDXGIAdapter *held = nullptr;
    if (adapter)
    {
        adapter->AddRef();
        held = adapter;
    }
    else
    {
        IDXGIAdapter1 *first = nullptr;
        if (SUCCEEDED(qv_dxgi_get_adapter(&first)) && first)
            held = first;
    }
    device *dev = new device(core, held, level);
    if (out_level)
        *out_level = level;
    if (out_context)
    {
        dev->AddRef();
        *out_context = dev->immediate();
    }
    if (out_device)
        *out_device = dev;
    else
        dev->Release();
    return S_OK;
}
