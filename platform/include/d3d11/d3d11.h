// Direct3D 11 over the layer's GLES device core: the device, its resources, views, states and
// shaders, and the immediate context. Only what the video driver and the hardware-rendering core
// call is offered; names, layouts and values are the published ones.
//
// Every call acts at once on the thread that made the device. Row 0 of every texture is the top
// row (the compiler negates clip-space y), so viewports and scissor rectangles are passed to GL
// unchanged. A draw that samples the texture it renders into is reported to the state-error log.
#ifndef QV_D3D11_H
#define QV_D3D11_H

#include "com/com_base.h"
#include "d3dcompiler/d3dcompiler.h"
#include "dxgi/dxgi.h"

#ifndef QV_D3D_COMMON_DEFINED
#define QV_D3D_COMMON_DEFINED
// Declares the Direct3D 11 types that callers and the layer share: plain enums and structs
// describe what to create or bind, abstract interfaces carry the calls, and no state is held here.
// A caller starts at D3D11CreateDevice, which answers a device and its context. The device turns
// descriptors into resources, views, states and shaders; the context binds those, fills resources
// through Map and Unmap, and draws. The interfaces defined here all lead back to IUnknown, so
// their objects live by reference count, and qv_base with the IID declarations near the end lets
// QueryInterface climb from an interface to its bases.
enum D3D_FEATURE_LEVEL
{
    // The major version sits in bits 12 to 15 and the minor in bits 8 to 11, so 0xa100 is 10.1 and
    // a plain numeric comparison orders the levels.
    D3D_FEATURE_LEVEL_10_0 = 0xa000,
    D3D_FEATURE_LEVEL_10_1 = 0xa100,
    D3D_FEATURE_LEVEL_11_0 = 0xb000,
};

enum D3D_PRIMITIVE_TOPOLOGY
{
    D3D_PRIMITIVE_TOPOLOGY_UNDEFINED = 0,
    D3D_PRIMITIVE_TOPOLOGY_POINTLIST = 1,
    // A strip of n vertices makes n - 2 triangles, so a rectangle takes 4 vertices and Draw(4, 0)
    // covers it with two.
    D3D_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP = 5,
};
#endif

// Stands outside the QV_D3D_COMMON_DEFINED guard, so a header that sets that macro must leave this
// enum alone or the two definitions collide.
enum D3D_DRIVER_TYPE
{
    D3D_DRIVER_TYPE_UNKNOWN = 0,
    D3D_DRIVER_TYPE_HARDWARE = 1,
};

typedef D3D_PRIMITIVE_TOPOLOGY D3D11_PRIMITIVE_TOPOLOGY;
// The typedef gives the type a second name but not its enumerators, so those need macros.
#define D3D11_PRIMITIVE_TOPOLOGY_POINTLIST D3D_PRIMITIVE_TOPOLOGY_POINTLIST
#define D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP D3D_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP

#define D3D11_SDK_VERSION 7u
// Given as AlignedByteOffset, it places an element straight after the previous one in its slot:
// behind a 12-byte element at offset 0, the next 4-byte-aligned one lands at 12.
#define D3D11_APPEND_ALIGNED_ELEMENT 0xffffffffu
#define D3D11_DEFAULT_SAMPLE_MASK 0xffffffffu
// Slot numbers run from 0, and start + count of a Set call must not pass the limit of its kind:
// with 16 sampler slots, start 14 leaves room for a count of 2.
#define D3D11_COMMONSHADER_INPUT_RESOURCE_SLOT_COUNT 128u
#define D3D11_COMMONSHADER_SAMPLER_SLOT_COUNT 16u
#define D3D11_COMMONSHADER_CONSTANT_BUFFER_API_SLOT_COUNT 14u
#define D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT 32u
#define D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT 8u

enum D3D11_USAGE
{
    D3D11_USAGE_DEFAULT = 0,
    D3D11_USAGE_IMMUTABLE = 1,
    D3D11_USAGE_DYNAMIC = 2,
    D3D11_USAGE_STAGING = 3,
};

// Bits that combine. A texture that is rendered into and later sampled needs 0x20 | 0x8 = 0x28 at
// creation, since they cannot be added afterwards.
enum D3D11_BIND_FLAG
{
    D3D11_BIND_VERTEX_BUFFER = 0x1,
    D3D11_BIND_CONSTANT_BUFFER = 0x4,
    D3D11_BIND_SHADER_RESOURCE = 0x8,
    D3D11_BIND_RENDER_TARGET = 0x20,
};

enum D3D11_CPU_ACCESS_FLAG
{
    D3D11_CPU_ACCESS_WRITE = 0x10000,
};

enum D3D11_RESOURCE_MISC_FLAG
{
    // Needed for GenerateMips, together with both the shader-resource and the render-target bind
    // flags.
    D3D11_RESOURCE_MISC_GENERATE_MIPS = 0x1,
};

enum D3D11_MAP
{
    D3D11_MAP_WRITE = 2,
    // The old contents are lost, so the caller must write everything that later draws will read.
    D3D11_MAP_WRITE_DISCARD = 4,
    // The caller promises not to touch bytes that earlier draws may still read. This suits
    // appending to a buffer piece by piece, with a discard when it is full.
    D3D11_MAP_WRITE_NO_OVERWRITE = 5,
};

// CheckFormatSupport answers these as a mask, so test with &. A format for a 2D texture both
// sampled and rendered into needs all of 0x20 | 0x200 | 0x4000 = 0x4220.
enum D3D11_FORMAT_SUPPORT
{
    D3D11_FORMAT_SUPPORT_TEXTURE2D = 0x20,
    D3D11_FORMAT_SUPPORT_SHADER_SAMPLE = 0x200,
    D3D11_FORMAT_SUPPORT_RENDER_TARGET = 0x4000,
};

enum D3D11_FILTER
{
    D3D11_FILTER_MIN_MAG_MIP_POINT = 0,
    // Linear is one bit for each stage: 0x10 for minification, 0x4 for magnification and 0x1
    // between mips, together 0x15.
    D3D11_FILTER_MIN_MAG_MIP_LINEAR = 0x15,
};

enum D3D11_TEXTURE_ADDRESS_MODE
{
    D3D11_TEXTURE_ADDRESS_WRAP = 1,
    D3D11_TEXTURE_ADDRESS_MIRROR = 2,
    D3D11_TEXTURE_ADDRESS_CLAMP = 3,
    D3D11_TEXTURE_ADDRESS_BORDER = 4,
};

enum D3D11_COMPARISON_FUNC
{
    D3D11_COMPARISON_NEVER = 1,
};

enum D3D11_BLEND
{
    D3D11_BLEND_ZERO = 1,
    D3D11_BLEND_ONE = 2,
    D3D11_BLEND_SRC_ALPHA = 5,
    // With SRC_ALPHA on the source this is ordinary transparency: source 0.8 at alpha 0.25 over
    // 0.4 gives 0.25 * 0.8 + 0.75 * 0.4 = 0.5.
    D3D11_BLEND_INV_SRC_ALPHA = 6,
};

enum D3D11_BLEND_OP
{
    D3D11_BLEND_OP_ADD = 1,
};

enum D3D11_COLOR_WRITE_ENABLE
{
    D3D11_COLOR_WRITE_ENABLE_ALL = 0xF,
};

enum D3D11_FILL_MODE
{
    D3D11_FILL_SOLID = 3,
};

enum D3D11_CULL_MODE
{
    D3D11_CULL_NONE = 1,
};

enum D3D11_INPUT_CLASSIFICATION
{
    D3D11_INPUT_PER_VERTEX_DATA = 0,
};

enum D3D11_SRV_DIMENSION
{
    D3D11_SRV_DIMENSION_TEXTURE2D = 4,
};

enum D3D11_RTV_DIMENSION
{
    D3D11_RTV_DIMENSION_TEXTURE2D = 4,
};

struct D3D11_TEXTURE2D_DESC
{
    UINT Width;
    UINT Height;
    // 0 at creation asks for the full chain down to 1 x 1: a 640 x 480 texture gets 10 levels.
    UINT MipLevels;
    UINT ArraySize;
    DXGI_FORMAT Format;
    DXGI_SAMPLE_DESC SampleDesc;
    D3D11_USAGE Usage;
    UINT BindFlags;
    UINT CPUAccessFlags;
    UINT MiscFlags;
};

struct D3D11_BUFFER_DESC
{
    // A constant buffer's size must be a multiple of 16, so 20 bytes of constants need 32.
    UINT ByteWidth;
    D3D11_USAGE Usage;
    UINT BindFlags;
    UINT CPUAccessFlags;
    UINT MiscFlags;
    UINT StructureByteStride;
};

struct D3D11_SUBRESOURCE_DATA
{
    const void *pSysMem;
    // Bytes from one row's start to the next, which may be more than the pixels fill; row y starts
    // at pSysMem + y * SysMemPitch. Buffers have no rows and do not use it.
    UINT SysMemPitch;
    UINT SysMemSlicePitch;
};

struct D3D11_MAPPED_SUBRESOURCE
{
    void *pData;
    // Writers must step by this and not by the width: if 100 pixels of 4 bytes have a pitch of
    // 512, row 1 starts at byte 512, not 400.
    UINT RowPitch;
    UINT DepthPitch;
};

struct D3D11_TEX2D_SRV
{
    UINT MostDetailedMip;
    // (UINT)-1 takes every level from MostDetailedMip on: in a texture of 5 levels with
    // MostDetailedMip 2, the view covers levels 2, 3 and 4.
    UINT MipLevels;
};

struct D3D11_SHADER_RESOURCE_VIEW_DESC
{
    DXGI_FORMAT Format;
    D3D11_SRV_DIMENSION ViewDimension;
    union
    {
        D3D11_TEX2D_SRV Texture2D;
    };
};

struct D3D11_TEX2D_RTV
{
    // A view renders into a single level, so drawing a mip chain takes one view per level.
    UINT MipSlice;
};

struct D3D11_RENDER_TARGET_VIEW_DESC
{
    DXGI_FORMAT Format;
    D3D11_RTV_DIMENSION ViewDimension;
    union
    {
        D3D11_TEX2D_RTV Texture2D;
    };
};

struct D3D11_SAMPLER_DESC
{
    D3D11_FILTER Filter;
    // The address modes and ComparisonFunc have no enumerator for 0, so a zeroed descriptor is not
    // complete until they are set.
    D3D11_TEXTURE_ADDRESS_MODE AddressU;
    D3D11_TEXTURE_ADDRESS_MODE AddressV;
    D3D11_TEXTURE_ADDRESS_MODE AddressW;
    FLOAT MipLODBias;
    UINT MaxAnisotropy;
    D3D11_COMPARISON_FUNC ComparisonFunc;
    FLOAT BorderColor[4];
    FLOAT MinLOD;
    // Left at 0, this holds sampling to the view's most detailed level, however many mips there
    // are.
    FLOAT MaxLOD;
};

struct D3D11_RENDER_TARGET_BLEND_DESC
{
    BOOL BlendEnable;
    D3D11_BLEND SrcBlend;
    D3D11_BLEND DestBlend;
    D3D11_BLEND_OP BlendOp;
    D3D11_BLEND SrcBlendAlpha;
    D3D11_BLEND DestBlendAlpha;
    D3D11_BLEND_OP BlendOpAlpha;
    // Applies even with BlendEnable off: a zeroed mask lets no color through to the target.
    UINT8 RenderTargetWriteMask;
};

struct D3D11_BLEND_DESC
{
    BOOL AlphaToCoverageEnable;
    // When false, RenderTarget[0] governs all targets and the other seven entries are ignored.
    BOOL IndependentBlendEnable;
    D3D11_RENDER_TARGET_BLEND_DESC RenderTarget[8];
};

struct D3D11_RASTERIZER_DESC
{
    D3D11_FILL_MODE FillMode;
    D3D11_CULL_MODE CullMode;
    BOOL FrontCounterClockwise;
    INT DepthBias;
    FLOAT DepthBiasClamp;
    FLOAT SlopeScaledDepthBias;
    BOOL DepthClipEnable;
    // Rectangles given to RSSetScissorRects clip only while the bound state has this on.
    BOOL ScissorEnable;
    BOOL MultisampleEnable;
    BOOL AntialiasedLineEnable;
};

struct D3D11_INPUT_ELEMENT_DESC
{
    LPCSTR SemanticName;
    UINT SemanticIndex;
    DXGI_FORMAT Format;
    UINT InputSlot;
    UINT AlignedByteOffset;
    D3D11_INPUT_CLASSIFICATION InputSlotClass;
    UINT InstanceDataStepRate;
};

struct D3D11_VIEWPORT
{
    FLOAT TopLeftX;
    FLOAT TopLeftY;
    FLOAT Width;
    FLOAT Height;
    FLOAT MinDepth;
    FLOAT MaxDepth;
};

struct D3D11_RECT
{
    // Edges, where D3D11_VIEWPORT has sizes; right and bottom lie just outside, so left 10 and
    // right 30 cover columns 10 to 29.
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};

struct D3D11_BOX
{
    UINT left;
    UINT top;
    UINT front;
    UINT right;
    UINT bottom;
    // Exclusive like right and bottom, so a 2D copy needs front 0 and back 1; with back 0 the box
    // is empty and nothing is copied.
    UINT back;
};

struct ID3D11Device;

struct ID3D11DeviceChild : IUnknown
{
    typedef IUnknown qv_base;
    virtual void GetDevice(ID3D11Device **device) = 0;

protected:
    // Protected and not virtual, so deleting through an interface pointer does not compile;
    // Release is how a holder lets go of the object.
    ~ID3D11DeviceChild() = default;
};

struct ID3D11Resource : ID3D11DeviceChild
{
    typedef ID3D11DeviceChild qv_base;

protected:
    ~ID3D11Resource() = default;
};

struct ID3D11Texture2D : ID3D11Resource
{
    // Each interface must name its direct base again. Without this line the typedef inherited from
    // ID3D11Resource would answer ID3D11DeviceChild, and QueryInterface on a texture would
    // silently skip ID3D11Resource.
    typedef ID3D11Resource qv_base;
    virtual void GetDesc(D3D11_TEXTURE2D_DESC *desc) = 0;

protected:
    ~ID3D11Texture2D() = default;
};

struct ID3D11Buffer : ID3D11Resource
{
    typedef ID3D11Resource qv_base;
    virtual void GetDesc(D3D11_BUFFER_DESC *desc) = 0;

protected:
    ~ID3D11Buffer() = default;
};

struct ID3D11View : ID3D11DeviceChild
{
    typedef ID3D11DeviceChild qv_base;
    // AddRefs the resource.
    virtual void GetResource(ID3D11Resource **resource) = 0;

protected:
    ~ID3D11View() = default;
};

struct ID3D11ShaderResourceView : ID3D11View
{
    typedef ID3D11View qv_base;
    virtual void GetDesc(D3D11_SHADER_RESOURCE_VIEW_DESC *desc) = 0;

protected:
    ~ID3D11ShaderResourceView() = default;
};

struct ID3D11RenderTargetView : ID3D11View
{
    typedef ID3D11View qv_base;

protected:
    ~ID3D11RenderTargetView() = default;
};

// Makes interfaces that add no methods but stay distinct types, so a sampler state cannot be
// passed as a blend state. Each name also needs its own IID declaration below, or qv_uuidof on it
// does not compile.
#define QV_D3D11_CHILD(name)                                                                       \
    struct name : ID3D11DeviceChild                                                                \
    {                                                                                              \
        typedef ID3D11DeviceChild qv_base;                                                         \
                                                                                                   \
    protected:                                                                                     \
        ~name() = default;                                                                         \
    };
QV_D3D11_CHILD(ID3D11SamplerState)
QV_D3D11_CHILD(ID3D11BlendState)
QV_D3D11_CHILD(ID3D11RasterizerState)
QV_D3D11_CHILD(ID3D11InputLayout)
QV_D3D11_CHILD(ID3D11VertexShader)
QV_D3D11_CHILD(ID3D11PixelShader)
QV_D3D11_CHILD(ID3D11GeometryShader)
#undef QV_D3D11_CHILD

struct ID3D11ClassLinkage;
// Both class types stay incomplete here: pointers to them can be passed, but nothing can be called
// on them.
struct ID3D11ClassInstance;

struct ID3D11Device : IUnknown
{
    typedef IUnknown qv_base;
    virtual HRESULT CreateBuffer(const D3D11_BUFFER_DESC *desc,
                                 const D3D11_SUBRESOURCE_DATA *initial, ID3D11Buffer **buffer) = 0;
    // initial points to an array with one entry per subresource, mips of the first slice first: a
    // single texture of 4 levels needs 4 entries.
    virtual HRESULT CreateTexture2D(const D3D11_TEXTURE2D_DESC *desc,
                                    const D3D11_SUBRESOURCE_DATA *initial,
                                    ID3D11Texture2D **texture) = 0;
    // desc may be null: a 2D view of all mips in the texture's format.
    virtual HRESULT CreateShaderResourceView(ID3D11Resource *resource,
                                             const D3D11_SHADER_RESOURCE_VIEW_DESC *desc,
                                             ID3D11ShaderResourceView **view) = 0;
    virtual HRESULT CreateRenderTargetView(ID3D11Resource *resource,
                                           const D3D11_RENDER_TARGET_VIEW_DESC *desc,
                                           ID3D11RenderTargetView **view) = 0;
    // The bytecode is that of a vertex shader whose inputs the elements are matched to by
    // SemanticName and SemanticIndex.
    virtual HRESULT CreateInputLayout(const D3D11_INPUT_ELEMENT_DESC *elements, UINT count,
                                      const void *bytecode, SIZE_T length,
                                      ID3D11InputLayout **layout) = 0;
    virtual HRESULT CreateVertexShader(const void *bytecode, SIZE_T length,
                                       ID3D11ClassLinkage *linkage,
                                       ID3D11VertexShader **shader) = 0;
    virtual HRESULT CreateGeometryShader(const void *bytecode, SIZE_T length,
                                         ID3D11ClassLinkage *linkage,
                                         ID3D11GeometryShader **shader) = 0;
    virtual HRESULT CreatePixelShader(const void *bytecode, SIZE_T length,
                                      ID3D11ClassLinkage *linkage, ID3D11PixelShader **shader) = 0;
    virtual HRESULT CreateBlendState(const D3D11_BLEND_DESC *desc, ID3D11BlendState **state) = 0;
    virtual HRESULT CreateRasterizerState(const D3D11_RASTERIZER_DESC *desc,
                                          ID3D11RasterizerState **state) = 0;
    virtual HRESULT CreateSamplerState(const D3D11_SAMPLER_DESC *desc,
                                       ID3D11SamplerState **state) = 0;
    virtual HRESULT CheckFormatSupport(DXGI_FORMAT format, UINT *support) = 0;

protected:
    ~ID3D11Device() = default;
};

// Bindings persist from draw to draw until replaced, so a caller must set whatever an earlier user
// of the context may have changed.
struct ID3D11DeviceContext : ID3D11DeviceChild
{
    typedef ID3D11DeviceChild qv_base;
    // Changes slots start to start + count - 1 and leaves the others bound; a null entry empties
    // its slot.
    virtual void VSSetConstantBuffers(UINT start, UINT count, ID3D11Buffer *const *buffers) = 0;
    virtual void PSSetShaderResources(UINT start, UINT count,
                                      ID3D11ShaderResourceView *const *views) = 0;
    virtual void PSSetShader(ID3D11PixelShader *shader, ID3D11ClassInstance *const *instances,
                             UINT count) = 0;
    virtual void PSSetSamplers(UINT start, UINT count, ID3D11SamplerState *const *samplers) = 0;
    virtual void VSSetShader(ID3D11VertexShader *shader, ID3D11ClassInstance *const *instances,
                             UINT count) = 0;
    virtual void Draw(UINT vertex_count, UINT start_vertex) = 0;
    // Pair each success with Unmap before a draw uses the resource; pData is not valid after that.
    virtual HRESULT Map(ID3D11Resource *resource, UINT subresource, D3D11_MAP type, UINT flags,
                        D3D11_MAPPED_SUBRESOURCE *mapped) = 0;
    virtual void Unmap(ID3D11Resource *resource, UINT subresource) = 0;
    virtual void PSSetConstantBuffers(UINT start, UINT count, ID3D11Buffer *const *buffers) = 0;
    virtual void IASetInputLayout(ID3D11InputLayout *layout) = 0;
    // The three arrays run in parallel, one entry per slot. With offset 64 and stride 20, an
    // element at byte 12 of vertex 3 is read from 64 + 3 * 20 + 12 = 136.
    virtual void IASetVertexBuffers(UINT start, UINT count, ID3D11Buffer *const *buffers,
                                    const UINT *strides, const UINT *offsets) = 0;
    virtual void GSSetShader(ID3D11GeometryShader *shader, ID3D11ClassInstance *const *instances,
                             UINT count) = 0;
    virtual void IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY topology) = 0;
    // No depth view type is declared here, hence the untyped pointer.
    virtual void OMSetRenderTargets(UINT count, ID3D11RenderTargetView *const *views,
                                    void *depth_view) = 0;
    virtual void OMSetBlendState(ID3D11BlendState *state, const FLOAT blend_factor[4],
                                 UINT sample_mask) = 0;
    virtual void RSSetState(ID3D11RasterizerState *state) = 0;
    virtual void RSSetViewports(UINT count, const D3D11_VIEWPORT *viewports) = 0;
    virtual void RSSetScissorRects(UINT count, const D3D11_RECT *rects) = 0;
    // Copies without scaling, the destination point taking the box's top left corner: columns 10
    // to 29 copied to dst_x 5 land in 5 to 24. A null src_box takes the whole subresource.
    virtual void CopySubresourceRegion(ID3D11Resource *dst, UINT dst_subresource, UINT dst_x,
                                       UINT dst_y, UINT dst_z, ID3D11Resource *src,
                                       UINT src_subresource, const D3D11_BOX *src_box) = 0;
    virtual void ClearRenderTargetView(ID3D11RenderTargetView *view, const FLOAT color[4]) = 0;
    // Fills the view's smaller levels from its most detailed one, so call it after that level is
    // drawn and before the smaller ones are sampled.
    virtual void GenerateMips(ID3D11ShaderResourceView *view) = 0;
    // AddRefs every view answered (null for empty slots).
    virtual void PSGetShaderResources(UINT start, UINT count, ID3D11ShaderResourceView **views) = 0;
    virtual void Flush() = 0;

protected:
    ~ID3D11DeviceContext() = default;
};

// These specializations must come before any use of qv_uuidof on the same interface, because the
// general qv_iid_of template has no definition to fall back on.
QV_COM_DECLARE_IID(ID3D11DeviceChild, 0x1841e5c8, 0x16b0, 0x489b, 0xbc, 0xc8, 0x44, 0xcf, 0xb0,
                   0xd5, 0xde, 0xae)
QV_COM_DECLARE_IID(ID3D11Resource, 0xdc8e63f3, 0xd12b, 0x4952, 0xb4, 0x7b, 0x5e, 0x45, 0x02, 0x6a,
                   0x86, 0x2d)
QV_COM_DECLARE_IID(ID3D11Texture2D, 0x6f15aaf2, 0xd208, 0x4e89, 0x9a, 0xb4, 0x48, 0x95, 0x35, 0xd3,
                   0x4f, 0x9c)
QV_COM_DECLARE_IID(ID3D11Buffer, 0x48570b85, 0xd1ee, 0x4fcd, 0xa2, 0x50, 0xeb, 0x35, 0x07, 0x22,
                   0xb0, 0x37)
QV_COM_DECLARE_IID(ID3D11View, 0x839d1216, 0xbb2e, 0x412b, 0xb7, 0xf4, 0xa9, 0xdb, 0xeb, 0xe0, 0x8e,
                   0xd1)
QV_COM_DECLARE_IID(ID3D11ShaderResourceView, 0xb0e06fe0, 0x8192, 0x4e1a, 0xb1, 0xca, 0x36, 0xd7,
                   0x41, 0x47, 0x10, 0xb2)
QV_COM_DECLARE_IID(ID3D11RenderTargetView, 0xdfdba067, 0x0b8d, 0x4865, 0x87, 0x5b, 0xd7, 0xb4, 0x51,
                   0x6c, 0xc1, 0x64)
QV_COM_DECLARE_IID(ID3D11SamplerState, 0xda6fea51, 0x564c, 0x4487, 0x98, 0x10, 0xf0, 0xd0, 0xf9,
                   0xb4, 0xe3, 0xa5)
QV_COM_DECLARE_IID(ID3D11BlendState, 0x75b68faa, 0x347d, 0x4159, 0x8f, 0x45, 0xa0, 0x64, 0x0f, 0x01,
                   0xcd, 0x9a)
QV_COM_DECLARE_IID(ID3D11RasterizerState, 0x9bb4ab81, 0xab1a, 0x4d8f, 0xb5, 0x06, 0xfc, 0x04, 0x20,
                   0x0b, 0x6e, 0xe7)
QV_COM_DECLARE_IID(ID3D11InputLayout, 0xe4819ddc, 0x4cf0, 0x4025, 0xbd, 0x26, 0x5d, 0xe8, 0x2a,
                   0x3e, 0x07, 0xb7)
QV_COM_DECLARE_IID(ID3D11VertexShader, 0x3b301d64, 0xd678, 0x4289, 0x88, 0x97, 0x22, 0xf8, 0x92,
                   0x8b, 0x72, 0xf3)
QV_COM_DECLARE_IID(ID3D11PixelShader, 0xea82e40d, 0x51dc, 0x4f33, 0x93, 0xd4, 0xdb, 0x7c, 0x91,
                   0x25, 0xae, 0x8c)
QV_COM_DECLARE_IID(ID3D11GeometryShader, 0x38325b96, 0xeffb, 0x4022, 0xba, 0x02, 0x2e, 0x79, 0x5b,
                   0x70, 0x27, 0x5c)
QV_COM_DECLARE_IID(ID3D11Device, 0xdb6f6ddb, 0xac77, 0x4e88, 0x82, 0x53, 0x81, 0x9d, 0xf9, 0xbb,
                   0xf1, 0x40)
QV_COM_DECLARE_IID(ID3D11DeviceContext, 0xc0bfa96c, 0xe089, 0x44fb, 0x8e, 0xaf, 0x26, 0xf8, 0x79,
                   0x61, 0x90, 0xda)
QV_COM_IID_CONSTANT(ID3D11Texture2D)
QV_COM_IID_CONSTANT(ID3D11Resource)

// adapter null with D3D_DRIVER_TYPE_HARDWARE (the default adapter), or an adapter of
// CreateDXGIFactory1 with D3D_DRIVER_TYPE_UNKNOWN. Feature levels: any of 11_0, 10_1 and 10_0
// (the first listed is answered; null asks for all three). software must be null, flags 0.
HRESULT D3D11CreateDevice(IDXGIAdapter *adapter, D3D_DRIVER_TYPE driver_type, void *software,
                          UINT flags, const D3D_FEATURE_LEVEL *feature_levels, UINT levels,
                          UINT sdk_version, ID3D11Device **device, D3D_FEATURE_LEVEL *feature_level,
                          ID3D11DeviceContext **context);

#endif
