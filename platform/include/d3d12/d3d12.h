// Direct3D 12 over the GLES device core: the device, queue, allocator, command list (recorded and
// replayed at ExecuteCommandLists), fences, descriptor heaps, root signatures, pipeline states,
// committed resources and views, with resource states tracked at replay. Only what the d3d12 video
// driver calls is declared.
#ifndef PLATFORM_D3D12_D3D12_H
#define PLATFORM_D3D12_D3D12_H

#include <cstddef>
#include <cstdint>

#include "com/com_base.h"
#include "d3dcompiler/d3dcompiler.h"
#include "dxgi/dxgi.h"

// The shared Direct3D enumerations (the Direct3D 11 header declares the same ones under the same
// guard).
#ifndef QV_D3D_COMMON_DEFINED
#define QV_D3D_COMMON_DEFINED
enum D3D_FEATURE_LEVEL
{
    D3D_FEATURE_LEVEL_10_0 = 0xa000,
    D3D_FEATURE_LEVEL_10_1 = 0xa100,
    D3D_FEATURE_LEVEL_11_0 = 0xb000
};

enum D3D_PRIMITIVE_TOPOLOGY
{
    D3D_PRIMITIVE_TOPOLOGY_UNDEFINED = 0,
    D3D_PRIMITIVE_TOPOLOGY_POINTLIST = 1,
    D3D_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP = 5
};
#endif

typedef uint64_t D3D12_GPU_VIRTUAL_ADDRESS;

enum D3D12_COMMAND_LIST_TYPE
{
    D3D12_COMMAND_LIST_TYPE_DIRECT = 0,
    D3D12_COMMAND_LIST_TYPE_BUNDLE = 1,
    D3D12_COMMAND_LIST_TYPE_COMPUTE = 2,
    D3D12_COMMAND_LIST_TYPE_COPY = 3
};

enum D3D12_COMMAND_QUEUE_FLAGS
{
    D3D12_COMMAND_QUEUE_FLAG_NONE = 0
};

enum D3D12_COMMAND_QUEUE_PRIORITY
{
    D3D12_COMMAND_QUEUE_PRIORITY_NORMAL = 0,
    D3D12_COMMAND_QUEUE_PRIORITY_HIGH = 100
};

struct D3D12_COMMAND_QUEUE_DESC
{
    D3D12_COMMAND_LIST_TYPE Type;
    INT Priority;
    D3D12_COMMAND_QUEUE_FLAGS Flags;
    UINT NodeMask;
};

enum D3D12_FENCE_FLAGS
{
    D3D12_FENCE_FLAG_NONE = 0
};

enum D3D12_DESCRIPTOR_HEAP_TYPE
{
    D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV = 0,
    D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER = 1,
    D3D12_DESCRIPTOR_HEAP_TYPE_RTV = 2,
    D3D12_DESCRIPTOR_HEAP_TYPE_DSV = 3,
    D3D12_DESCRIPTOR_HEAP_TYPE_NUM_TYPES = 4
};

enum D3D12_DESCRIPTOR_HEAP_FLAGS
{
    D3D12_DESCRIPTOR_HEAP_FLAG_NONE = 0,
    D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE = 0x1
};

struct D3D12_DESCRIPTOR_HEAP_DESC
{
    D3D12_DESCRIPTOR_HEAP_TYPE Type;
    UINT NumDescriptors;
    D3D12_DESCRIPTOR_HEAP_FLAGS Flags;
    UINT NodeMask;
};

struct D3D12_CPU_DESCRIPTOR_HANDLE
{
    SIZE_T ptr;
};

struct D3D12_GPU_DESCRIPTOR_HANDLE
{
    UINT64 ptr;
};

// Root signatures.

enum D3D_ROOT_SIGNATURE_VERSION
{
    D3D_ROOT_SIGNATURE_VERSION_1 = 0x1,
    D3D_ROOT_SIGNATURE_VERSION_1_0 = 0x1
};

enum D3D12_DESCRIPTOR_RANGE_TYPE
{
    D3D12_DESCRIPTOR_RANGE_TYPE_SRV = 0,
    D3D12_DESCRIPTOR_RANGE_TYPE_UAV = 1,
    D3D12_DESCRIPTOR_RANGE_TYPE_CBV = 2,
    D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER = 3
};

#define D3D12_DESCRIPTOR_RANGE_OFFSET_APPEND 0xffffffffu

struct D3D12_DESCRIPTOR_RANGE
{
    D3D12_DESCRIPTOR_RANGE_TYPE RangeType;
    UINT NumDescriptors;
    UINT BaseShaderRegister;
    UINT RegisterSpace;
    UINT OffsetInDescriptorsFromTableStart;
};

struct D3D12_ROOT_DESCRIPTOR_TABLE
{
    UINT NumDescriptorRanges;
    const D3D12_DESCRIPTOR_RANGE *pDescriptorRanges;
};

struct D3D12_ROOT_CONSTANTS
{
    UINT ShaderRegister;
    UINT RegisterSpace;
    UINT Num32BitValues;
};

struct D3D12_ROOT_DESCRIPTOR
{
    UINT ShaderRegister;
    UINT RegisterSpace;
};

enum D3D12_ROOT_PARAMETER_TYPE
{
    D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE = 0,
    D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS = 1,
    D3D12_ROOT_PARAMETER_TYPE_CBV = 2,
    D3D12_ROOT_PARAMETER_TYPE_SRV = 3,
    D3D12_ROOT_PARAMETER_TYPE_UAV = 4
};

enum D3D12_SHADER_VISIBILITY
{
    D3D12_SHADER_VISIBILITY_ALL = 0,
    D3D12_SHADER_VISIBILITY_VERTEX = 1,
    D3D12_SHADER_VISIBILITY_HULL = 2,
    D3D12_SHADER_VISIBILITY_DOMAIN = 3,
    D3D12_SHADER_VISIBILITY_GEOMETRY = 4,
    D3D12_SHADER_VISIBILITY_PIXEL = 5
};

struct D3D12_ROOT_PARAMETER
{
    D3D12_ROOT_PARAMETER_TYPE ParameterType;
    union
    {
        D3D12_ROOT_DESCRIPTOR_TABLE DescriptorTable;
        D3D12_ROOT_CONSTANTS Constants;
        D3D12_ROOT_DESCRIPTOR Descriptor;
    };
    D3D12_SHADER_VISIBILITY ShaderVisibility;
};

enum D3D12_FILTER
{
    D3D12_FILTER_MIN_MAG_MIP_POINT = 0,
    D3D12_FILTER_MIN_MAG_MIP_LINEAR = 0x15
};

enum D3D12_TEXTURE_ADDRESS_MODE
{
    D3D12_TEXTURE_ADDRESS_MODE_WRAP = 1,
    D3D12_TEXTURE_ADDRESS_MODE_MIRROR = 2,
    D3D12_TEXTURE_ADDRESS_MODE_CLAMP = 3,
    D3D12_TEXTURE_ADDRESS_MODE_BORDER = 4
};

enum D3D12_COMPARISON_FUNC
{
    D3D12_COMPARISON_FUNC_NEVER = 1,
    D3D12_COMPARISON_FUNC_ALWAYS = 8
};

enum D3D12_STATIC_BORDER_COLOR
{
    D3D12_STATIC_BORDER_COLOR_TRANSPARENT_BLACK = 0,
    D3D12_STATIC_BORDER_COLOR_OPAQUE_BLACK = 1,
    D3D12_STATIC_BORDER_COLOR_OPAQUE_WHITE = 2
};

struct D3D12_STATIC_SAMPLER_DESC
{
    D3D12_FILTER Filter;
    D3D12_TEXTURE_ADDRESS_MODE AddressU;
    D3D12_TEXTURE_ADDRESS_MODE AddressV;
    D3D12_TEXTURE_ADDRESS_MODE AddressW;
    FLOAT MipLODBias;
    UINT MaxAnisotropy;
    D3D12_COMPARISON_FUNC ComparisonFunc;
    D3D12_STATIC_BORDER_COLOR BorderColor;
    FLOAT MinLOD;
    FLOAT MaxLOD;
    UINT ShaderRegister;
    UINT RegisterSpace;
    D3D12_SHADER_VISIBILITY ShaderVisibility;
};

enum D3D12_ROOT_SIGNATURE_FLAGS
{
    D3D12_ROOT_SIGNATURE_FLAG_NONE = 0,
    D3D12_ROOT_SIGNATURE_FLAG_ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT = 0x1,
    D3D12_ROOT_SIGNATURE_FLAG_DENY_VERTEX_SHADER_ROOT_ACCESS = 0x2,
    D3D12_ROOT_SIGNATURE_FLAG_DENY_HULL_SHADER_ROOT_ACCESS = 0x4,
    D3D12_ROOT_SIGNATURE_FLAG_DENY_DOMAIN_SHADER_ROOT_ACCESS = 0x8,
    D3D12_ROOT_SIGNATURE_FLAG_DENY_GEOMETRY_SHADER_ROOT_ACCESS = 0x10,
    D3D12_ROOT_SIGNATURE_FLAG_DENY_PIXEL_SHADER_ROOT_ACCESS = 0x20
};

struct D3D12_ROOT_SIGNATURE_DESC
{
    UINT NumParameters;
    const D3D12_ROOT_PARAMETER *pParameters;
    UINT NumStaticSamplers;
    const D3D12_STATIC_SAMPLER_DESC *pStaticSamplers;
    D3D12_ROOT_SIGNATURE_FLAGS Flags;
};

// Pipeline states.

struct D3D12_SHADER_BYTECODE
{
    const void *pShaderBytecode;
    SIZE_T BytecodeLength;
};

enum D3D12_BLEND
{
    D3D12_BLEND_ZERO = 1,
    D3D12_BLEND_ONE = 2,
    D3D12_BLEND_SRC_ALPHA = 5,
    D3D12_BLEND_INV_SRC_ALPHA = 6
};

enum D3D12_BLEND_OP
{
    D3D12_BLEND_OP_ADD = 1
};

enum D3D12_LOGIC_OP
{
    D3D12_LOGIC_OP_NOOP = 4
};

enum D3D12_COLOR_WRITE_ENABLE
{
    D3D12_COLOR_WRITE_ENABLE_ALL = 0xF
};

struct D3D12_RENDER_TARGET_BLEND_DESC
{
    BOOL BlendEnable;
    BOOL LogicOpEnable;
    D3D12_BLEND SrcBlend;
    D3D12_BLEND DestBlend;
    D3D12_BLEND_OP BlendOp;
    D3D12_BLEND SrcBlendAlpha;
    D3D12_BLEND DestBlendAlpha;
    D3D12_BLEND_OP BlendOpAlpha;
    D3D12_LOGIC_OP LogicOp;
    UINT8 RenderTargetWriteMask;
};

struct D3D12_BLEND_DESC
{
    BOOL AlphaToCoverageEnable;
    BOOL IndependentBlendEnable;
    D3D12_RENDER_TARGET_BLEND_DESC RenderTarget[8];
};

enum D3D12_FILL_MODE
{
    D3D12_FILL_MODE_WIREFRAME = 2,
    D3D12_FILL_MODE_SOLID = 3
};

enum D3D12_CULL_MODE
{
    D3D12_CULL_MODE_NONE = 1,
    D3D12_CULL_MODE_FRONT = 2,
    D3D12_CULL_MODE_BACK = 3
};

struct D3D12_RASTERIZER_DESC
{
    D3D12_FILL_MODE FillMode;
    D3D12_CULL_MODE CullMode;
    BOOL FrontCounterClockwise;
    INT DepthBias;
    FLOAT DepthBiasClamp;
    FLOAT SlopeScaledDepthBias;
    BOOL DepthClipEnable;
    BOOL MultisampleEnable;
    BOOL AntialiasedLineEnable;
    UINT ForcedSampleCount;
    UINT ConservativeRaster;
};

struct D3D12_DEPTH_STENCIL_DESC
{
    BOOL DepthEnable;
    UINT DepthWriteMask;
    UINT DepthFunc;
    BOOL StencilEnable;
    UINT8 StencilReadMask;
    UINT8 StencilWriteMask;
    UINT FrontFace[4];
    UINT BackFace[4];
};

enum D3D12_INPUT_CLASSIFICATION
{
    D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA = 0,
    D3D12_INPUT_CLASSIFICATION_PER_INSTANCE_DATA = 1
};

#define D3D12_APPEND_ALIGNED_ELEMENT 0xffffffffu

struct D3D12_INPUT_ELEMENT_DESC
{
    LPCSTR SemanticName;
    UINT SemanticIndex;
    DXGI_FORMAT Format;
    UINT InputSlot;
    UINT AlignedByteOffset;
    D3D12_INPUT_CLASSIFICATION InputSlotClass;
    UINT InstanceDataStepRate;
};

struct D3D12_INPUT_LAYOUT_DESC
{
    const D3D12_INPUT_ELEMENT_DESC *pInputElementDescs;
    UINT NumElements;
};

enum D3D12_PRIMITIVE_TOPOLOGY_TYPE
{
    D3D12_PRIMITIVE_TOPOLOGY_TYPE_UNDEFINED = 0,
    D3D12_PRIMITIVE_TOPOLOGY_TYPE_POINT = 1,
    D3D12_PRIMITIVE_TOPOLOGY_TYPE_LINE = 2,
    D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE = 3
};

struct D3D12_GRAPHICS_PIPELINE_STATE_DESC
{
    struct ID3D12RootSignature *pRootSignature;
    D3D12_SHADER_BYTECODE VS;
    D3D12_SHADER_BYTECODE PS;
    D3D12_SHADER_BYTECODE DS;
    D3D12_SHADER_BYTECODE HS;
    D3D12_SHADER_BYTECODE GS;
    UINT StreamOutput[5];
    D3D12_BLEND_DESC BlendState;
    UINT SampleMask;
    D3D12_RASTERIZER_DESC RasterizerState;
    D3D12_DEPTH_STENCIL_DESC DepthStencilState;
    D3D12_INPUT_LAYOUT_DESC InputLayout;
    UINT IBStripCutValue;
    D3D12_PRIMITIVE_TOPOLOGY_TYPE PrimitiveTopologyType;
    UINT NumRenderTargets;
    DXGI_FORMAT RTVFormats[8];
    DXGI_FORMAT DSVFormat;
    DXGI_SAMPLE_DESC SampleDesc;
    UINT NodeMask;
    D3D12_SHADER_BYTECODE CachedPSO;
    UINT Flags;
};

struct D3D12_COMPUTE_PIPELINE_STATE_DESC
{
    struct ID3D12RootSignature *pRootSignature;
    D3D12_SHADER_BYTECODE CS;
    UINT NodeMask;
    D3D12_SHADER_BYTECODE CachedPSO;
    UINT Flags;
};

// Resources.

enum D3D12_HEAP_TYPE
{
    D3D12_HEAP_TYPE_DEFAULT = 1,
    D3D12_HEAP_TYPE_UPLOAD = 2,
    D3D12_HEAP_TYPE_READBACK = 3
};

enum D3D12_CPU_PAGE_PROPERTY
{
    D3D12_CPU_PAGE_PROPERTY_UNKNOWN = 0
};

enum D3D12_MEMORY_POOL
{
    D3D12_MEMORY_POOL_UNKNOWN = 0
};

struct D3D12_HEAP_PROPERTIES
{
    D3D12_HEAP_TYPE Type;
    D3D12_CPU_PAGE_PROPERTY CPUPageProperty;
    D3D12_MEMORY_POOL MemoryPoolPreference;
    UINT CreationNodeMask;
    UINT VisibleNodeMask;
};

enum D3D12_HEAP_FLAGS
{
    D3D12_HEAP_FLAG_NONE = 0
};

enum D3D12_RESOURCE_DIMENSION
{
    D3D12_RESOURCE_DIMENSION_UNKNOWN = 0,
    D3D12_RESOURCE_DIMENSION_BUFFER = 1,
    D3D12_RESOURCE_DIMENSION_TEXTURE1D = 2,
    D3D12_RESOURCE_DIMENSION_TEXTURE2D = 3,
    D3D12_RESOURCE_DIMENSION_TEXTURE3D = 4
};

enum D3D12_TEXTURE_LAYOUT
{
    D3D12_TEXTURE_LAYOUT_UNKNOWN = 0,
    D3D12_TEXTURE_LAYOUT_ROW_MAJOR = 1
};

enum D3D12_RESOURCE_FLAGS
{
    D3D12_RESOURCE_FLAG_NONE = 0,
    D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET = 0x1,
    D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL = 0x2,
    D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS = 0x4
};

struct D3D12_RESOURCE_DESC
{
    D3D12_RESOURCE_DIMENSION Dimension;
    UINT64 Alignment;
    UINT64 Width;
    UINT Height;
    UINT16 DepthOrArraySize;
    UINT16 MipLevels;
    DXGI_FORMAT Format;
    DXGI_SAMPLE_DESC SampleDesc;
    D3D12_TEXTURE_LAYOUT Layout;
    D3D12_RESOURCE_FLAGS Flags;
};

enum D3D12_RESOURCE_STATES
{
    D3D12_RESOURCE_STATE_COMMON = 0,
    D3D12_RESOURCE_STATE_VERTEX_AND_CONSTANT_BUFFER = 0x1,
    D3D12_RESOURCE_STATE_INDEX_BUFFER = 0x2,
    D3D12_RESOURCE_STATE_RENDER_TARGET = 0x4,
    D3D12_RESOURCE_STATE_UNORDERED_ACCESS = 0x8,
    D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE = 0x40,
    D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE = 0x80,
    D3D12_RESOURCE_STATE_INDIRECT_ARGUMENT = 0x200,
    D3D12_RESOURCE_STATE_COPY_DEST = 0x400,
    D3D12_RESOURCE_STATE_COPY_SOURCE = 0x800,
    D3D12_RESOURCE_STATE_GENERIC_READ = 0x1 | 0x2 | 0x40 | 0x80 | 0x200 | 0x800,
    D3D12_RESOURCE_STATE_PRESENT = 0
};

struct D3D12_CLEAR_VALUE;

struct D3D12_RANGE
{
    SIZE_T Begin;
    SIZE_T End;
};

// Views.

#define D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING 0x1688u

enum D3D12_SRV_DIMENSION
{
    D3D12_SRV_DIMENSION_UNKNOWN = 0,
    D3D12_SRV_DIMENSION_BUFFER = 1,
    D3D12_SRV_DIMENSION_TEXTURE2D = 4
};

struct D3D12_TEX2D_SRV
{
    UINT MostDetailedMip;
    UINT MipLevels;
    UINT PlaneSlice;
    FLOAT ResourceMinLODClamp;
};

struct D3D12_SHADER_RESOURCE_VIEW_DESC
{
    DXGI_FORMAT Format;
    D3D12_SRV_DIMENSION ViewDimension;
    UINT Shader4ComponentMapping;
    union
    {
        D3D12_TEX2D_SRV Texture2D;
    };
};

enum D3D12_UAV_DIMENSION
{
    D3D12_UAV_DIMENSION_UNKNOWN = 0,
    D3D12_UAV_DIMENSION_BUFFER = 1,
    D3D12_UAV_DIMENSION_TEXTURE2D = 4
};

struct D3D12_TEX2D_UAV
{
    UINT MipSlice;
    UINT PlaneSlice;
};

struct D3D12_UNORDERED_ACCESS_VIEW_DESC
{
    DXGI_FORMAT Format;
    D3D12_UAV_DIMENSION ViewDimension;
    union
    {
        D3D12_TEX2D_UAV Texture2D;
    };
};

enum D3D12_RTV_DIMENSION
{
    D3D12_RTV_DIMENSION_UNKNOWN = 0,
    D3D12_RTV_DIMENSION_TEXTURE2D = 4
};

struct D3D12_TEX2D_RTV
{
    UINT MipSlice;
    UINT PlaneSlice;
};

struct D3D12_RENDER_TARGET_VIEW_DESC
{
    DXGI_FORMAT Format;
    D3D12_RTV_DIMENSION ViewDimension;
    union
    {
        D3D12_TEX2D_RTV Texture2D;
    };
};

struct D3D12_SAMPLER_DESC
{
    D3D12_FILTER Filter;
    D3D12_TEXTURE_ADDRESS_MODE AddressU;
    D3D12_TEXTURE_ADDRESS_MODE AddressV;
    D3D12_TEXTURE_ADDRESS_MODE AddressW;
    FLOAT MipLODBias;
    UINT MaxAnisotropy;
    D3D12_COMPARISON_FUNC ComparisonFunc;
    FLOAT BorderColor[4];
    FLOAT MinLOD;
    FLOAT MaxLOD;
};

struct D3D12_SUBRESOURCE_FOOTPRINT
{
    DXGI_FORMAT Format;
    UINT Width;
    UINT Height;
    UINT Depth;
    UINT RowPitch;
};

struct D3D12_PLACED_SUBRESOURCE_FOOTPRINT
{
    UINT64 Offset;
    D3D12_SUBRESOURCE_FOOTPRINT Footprint;
};

enum D3D12_TEXTURE_COPY_TYPE
{
    D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX = 0,
    D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT = 1
};

struct D3D12_TEXTURE_COPY_LOCATION
{
    struct ID3D12Resource *pResource;
    D3D12_TEXTURE_COPY_TYPE Type;
    union
    {
        D3D12_PLACED_SUBRESOURCE_FOOTPRINT PlacedFootprint;
        UINT SubresourceIndex;
    };
};

struct D3D12_BOX
{
    UINT left;
    UINT top;
    UINT front;
    UINT right;
    UINT bottom;
    UINT back;
};

// Barriers.

enum D3D12_RESOURCE_BARRIER_TYPE
{
    D3D12_RESOURCE_BARRIER_TYPE_TRANSITION = 0,
    D3D12_RESOURCE_BARRIER_TYPE_ALIASING = 1,
    D3D12_RESOURCE_BARRIER_TYPE_UAV = 2
};

enum D3D12_RESOURCE_BARRIER_FLAGS
{
    D3D12_RESOURCE_BARRIER_FLAG_NONE = 0
};

#define D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES 0xffffffffu

struct D3D12_RESOURCE_TRANSITION_BARRIER
{
    struct ID3D12Resource *pResource;
    UINT Subresource;
    D3D12_RESOURCE_STATES StateBefore;
    D3D12_RESOURCE_STATES StateAfter;
};

struct D3D12_RESOURCE_UAV_BARRIER
{
    struct ID3D12Resource *pResource;
};

struct D3D12_RESOURCE_BARRIER
{
    D3D12_RESOURCE_BARRIER_TYPE Type;
    D3D12_RESOURCE_BARRIER_FLAGS Flags;
    union
    {
        D3D12_RESOURCE_TRANSITION_BARRIER Transition;
        D3D12_RESOURCE_UAV_BARRIER UAV;
    };
};

// Drawing.

struct D3D12_VIEWPORT
{
    FLOAT TopLeftX;
    FLOAT TopLeftY;
    FLOAT Width;
    FLOAT Height;
    FLOAT MinDepth;
    FLOAT MaxDepth;
};

struct D3D12_RECT
{
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};

struct D3D12_VERTEX_BUFFER_VIEW
{
    D3D12_GPU_VIRTUAL_ADDRESS BufferLocation;
    UINT SizeInBytes;
    UINT StrideInBytes;
};

// Feature support.

enum D3D12_FEATURE
{
    D3D12_FEATURE_D3D12_OPTIONS = 0,
    D3D12_FEATURE_FORMAT_SUPPORT = 16
};

enum D3D12_FORMAT_SUPPORT1
{
    D3D12_FORMAT_SUPPORT1_NONE = 0,
    D3D12_FORMAT_SUPPORT1_TEXTURE2D = 0x20,
    D3D12_FORMAT_SUPPORT1_SHADER_SAMPLE = 0x200,
    D3D12_FORMAT_SUPPORT1_MIP = 0x1000,
    D3D12_FORMAT_SUPPORT1_RENDER_TARGET = 0x4000
};

enum D3D12_FORMAT_SUPPORT2
{
    D3D12_FORMAT_SUPPORT2_NONE = 0,
    D3D12_FORMAT_SUPPORT2_UAV_TYPED_STORE = 0x80
};

struct D3D12_FEATURE_DATA_FORMAT_SUPPORT
{
    DXGI_FORMAT Format;
    D3D12_FORMAT_SUPPORT1 Support1;
    D3D12_FORMAT_SUPPORT2 Support2;
};

// Interfaces.

struct ID3D12Object : IUnknown
{
    typedef IUnknown qv_base;

protected:
    ~ID3D12Object() = default;
};

struct ID3D12DeviceChild : ID3D12Object
{
    typedef ID3D12Object qv_base;

protected:
    ~ID3D12DeviceChild() = default;
};

struct ID3D12Pageable : ID3D12DeviceChild
{
    typedef ID3D12DeviceChild qv_base;

protected:
    ~ID3D12Pageable() = default;
};

struct ID3D12RootSignature : ID3D12DeviceChild
{
    typedef ID3D12DeviceChild qv_base;

protected:
    ~ID3D12RootSignature() = default;
};

struct ID3D12PipelineState : ID3D12Pageable
{
    typedef ID3D12Pageable qv_base;

protected:
    ~ID3D12PipelineState() = default;
};

struct ID3D12DescriptorHeap : ID3D12Pageable
{
    typedef ID3D12Pageable qv_base;
    virtual D3D12_DESCRIPTOR_HEAP_DESC GetDesc() = 0;
    virtual D3D12_CPU_DESCRIPTOR_HANDLE GetCPUDescriptorHandleForHeapStart() = 0;
    virtual D3D12_GPU_DESCRIPTOR_HANDLE GetGPUDescriptorHandleForHeapStart() = 0;

protected:
    ~ID3D12DescriptorHeap() = default;
};

struct ID3D12Resource : ID3D12Pageable
{
    typedef ID3D12Pageable qv_base;
    // Upload and readback buffers only. The written range (null: all of it) is taken as written.
    virtual HRESULT Map(UINT subresource, const D3D12_RANGE *read_range, void **data) = 0;
    virtual void Unmap(UINT subresource, const D3D12_RANGE *written_range) = 0;
    virtual D3D12_RESOURCE_DESC GetDesc() = 0;
    // Buffers only (0 for textures).
    virtual D3D12_GPU_VIRTUAL_ADDRESS GetGPUVirtualAddress() = 0;

protected:
    ~ID3D12Resource() = default;
};

struct ID3D12CommandAllocator : ID3D12Pageable
{
    typedef ID3D12Pageable qv_base;
    virtual HRESULT Reset() = 0;

protected:
    ~ID3D12CommandAllocator() = default;
};

struct ID3D12Fence : ID3D12Pageable
{
    typedef ID3D12Pageable qv_base;
    virtual UINT64 GetCompletedValue() = 0;
    virtual HRESULT SetEventOnCompletion(UINT64 value, HANDLE event) = 0;

protected:
    ~ID3D12Fence() = default;
};

struct ID3D12CommandList : ID3D12DeviceChild
{
    typedef ID3D12DeviceChild qv_base;
    virtual D3D12_COMMAND_LIST_TYPE GetType() = 0;

protected:
    ~ID3D12CommandList() = default;
};

struct ID3D12GraphicsCommandList : ID3D12CommandList
{
    typedef ID3D12CommandList qv_base;
    virtual HRESULT Close() = 0;
    virtual HRESULT Reset(ID3D12CommandAllocator *allocator, ID3D12PipelineState *initial) = 0;
    virtual void DrawInstanced(UINT vertex_count, UINT instance_count, UINT start_vertex,
                               UINT start_instance) = 0;
    virtual void Dispatch(UINT x, UINT y, UINT z) = 0;
    virtual void CopyTextureRegion(const D3D12_TEXTURE_COPY_LOCATION *dst, UINT dst_x, UINT dst_y,
                                   UINT dst_z, const D3D12_TEXTURE_COPY_LOCATION *src,
                                   const D3D12_BOX *src_box) = 0;
    virtual void IASetPrimitiveTopology(D3D_PRIMITIVE_TOPOLOGY topology) = 0;
    virtual void RSSetViewports(UINT count, const D3D12_VIEWPORT *viewports) = 0;
    virtual void RSSetScissorRects(UINT count, const D3D12_RECT *rects) = 0;
    virtual void SetPipelineState(ID3D12PipelineState *pipeline) = 0;
    virtual void ResourceBarrier(UINT count, const D3D12_RESOURCE_BARRIER *barriers) = 0;
    virtual void SetDescriptorHeaps(UINT count, ID3D12DescriptorHeap *const *heaps) = 0;
    virtual void SetComputeRootSignature(ID3D12RootSignature *root) = 0;
    virtual void SetGraphicsRootSignature(ID3D12RootSignature *root) = 0;
    virtual void SetComputeRootDescriptorTable(UINT index, D3D12_GPU_DESCRIPTOR_HANDLE base) = 0;
    virtual void SetGraphicsRootDescriptorTable(UINT index, D3D12_GPU_DESCRIPTOR_HANDLE base) = 0;
    virtual void SetComputeRoot32BitConstants(UINT index, UINT count, const void *data,
                                              UINT offset) = 0;
    virtual void SetGraphicsRootConstantBufferView(UINT index,
                                                   D3D12_GPU_VIRTUAL_ADDRESS address) = 0;
    virtual void IASetVertexBuffers(UINT start, UINT count,
                                    const D3D12_VERTEX_BUFFER_VIEW *views) = 0;
    virtual void OMSetRenderTargets(UINT count, const D3D12_CPU_DESCRIPTOR_HANDLE *rtvs,
                                    BOOL single_range, const D3D12_CPU_DESCRIPTOR_HANDLE *dsv) = 0;
    virtual void ClearRenderTargetView(D3D12_CPU_DESCRIPTOR_HANDLE rtv, const FLOAT color[4],
                                       UINT rect_count, const D3D12_RECT *rects) = 0;

protected:
    ~ID3D12GraphicsCommandList() = default;
};

struct ID3D12CommandQueue : ID3D12Pageable
{
    typedef ID3D12Pageable qv_base;
    virtual void ExecuteCommandLists(UINT count, ID3D12CommandList *const *lists) = 0;
    virtual HRESULT Signal(ID3D12Fence *fence, UINT64 value) = 0;

protected:
    ~ID3D12CommandQueue() = default;
};

struct ID3D12Device : ID3D12Object
{
    typedef ID3D12Object qv_base;
    virtual HRESULT CreateCommandQueue(const D3D12_COMMAND_QUEUE_DESC *desc, REFIID riid,
                                       void **queue) = 0;
    virtual HRESULT CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE type, REFIID riid,
                                           void **allocator) = 0;
    virtual HRESULT CreateGraphicsPipelineState(const D3D12_GRAPHICS_PIPELINE_STATE_DESC *desc,
                                                REFIID riid, void **pipeline) = 0;
    virtual HRESULT CreateComputePipelineState(const D3D12_COMPUTE_PIPELINE_STATE_DESC *desc,
                                               REFIID riid, void **pipeline) = 0;
    virtual HRESULT CreateCommandList(UINT node_mask, D3D12_COMMAND_LIST_TYPE type,
                                      ID3D12CommandAllocator *allocator,
                                      ID3D12PipelineState *initial, REFIID riid, void **list) = 0;
    virtual HRESULT CheckFeatureSupport(D3D12_FEATURE feature, void *data, UINT size) = 0;
    virtual HRESULT CreateDescriptorHeap(const D3D12_DESCRIPTOR_HEAP_DESC *desc, REFIID riid,
                                         void **heap) = 0;
    virtual UINT GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE type) = 0;
    virtual HRESULT CreateRootSignature(UINT node_mask, const void *blob, SIZE_T size, REFIID riid,
                                        void **root) = 0;
    virtual void CreateShaderResourceView(ID3D12Resource *resource,
                                          const D3D12_SHADER_RESOURCE_VIEW_DESC *desc,
                                          D3D12_CPU_DESCRIPTOR_HANDLE dest) = 0;
    virtual void CreateUnorderedAccessView(ID3D12Resource *resource, ID3D12Resource *counter,
                                           const D3D12_UNORDERED_ACCESS_VIEW_DESC *desc,
                                           D3D12_CPU_DESCRIPTOR_HANDLE dest) = 0;
    virtual void CreateRenderTargetView(ID3D12Resource *resource,
                                        const D3D12_RENDER_TARGET_VIEW_DESC *desc,
                                        D3D12_CPU_DESCRIPTOR_HANDLE dest) = 0;
    virtual void CreateSampler(const D3D12_SAMPLER_DESC *desc,
                               D3D12_CPU_DESCRIPTOR_HANDLE dest) = 0;
    virtual HRESULT CreateCommittedResource(const D3D12_HEAP_PROPERTIES *heap,
                                            D3D12_HEAP_FLAGS flags, const D3D12_RESOURCE_DESC *desc,
                                            D3D12_RESOURCE_STATES initial,
                                            const D3D12_CLEAR_VALUE *clear, REFIID riid,
                                            void **resource) = 0;
    virtual HRESULT CreateFence(UINT64 initial, D3D12_FENCE_FLAGS flags, REFIID riid,
                                void **fence) = 0;
    virtual void GetCopyableFootprints(const D3D12_RESOURCE_DESC *desc, UINT first, UINT count,
                                       UINT64 base_offset,
                                       D3D12_PLACED_SUBRESOURCE_FOOTPRINT *layouts, UINT *rows,
                                       UINT64 *row_sizes, UINT64 *total) = 0;

protected:
    ~ID3D12Device() = default;
};

QV_COM_DECLARE_IID(ID3D12Object, 0xc4fec28f, 0x7966, 0x4e95, 0x9f, 0x94, 0xf4, 0x31, 0xcb, 0x56,
                   0xc3, 0xb8)
QV_COM_DECLARE_IID(ID3D12DeviceChild, 0x905db94b, 0xa00c, 0x4140, 0x9d, 0xf5, 0x2b, 0x64, 0xca,
                   0x9e, 0xa3, 0x57)
QV_COM_DECLARE_IID(ID3D12Pageable, 0x63ee58fb, 0x1268, 0x4835, 0x86, 0xda, 0xfd, 0xbb, 0x5a, 0xc4,
                   0xa0, 0xee)
QV_COM_DECLARE_IID(ID3D12RootSignature, 0xc54a6b66, 0x72df, 0x4ee8, 0x8b, 0xe5, 0xa9, 0x46, 0xa1,
                   0x42, 0x92, 0x14)
QV_COM_DECLARE_IID(ID3D12PipelineState, 0x765a30f3, 0xf624, 0x4c6f, 0xa8, 0x28, 0xac, 0xe9, 0x48,
                   0x62, 0x24, 0x45)
QV_COM_DECLARE_IID(ID3D12DescriptorHeap, 0x8efb471d, 0x616c, 0x4f49, 0x90, 0xf7, 0x12, 0x7b, 0xb7,
                   0x63, 0xfa, 0x51)
QV_COM_DECLARE_IID(ID3D12Resource, 0x696442be, 0xa72e, 0x4059, 0xbc, 0x79, 0x5b, 0x5c, 0x98, 0x04,
                   0x0f, 0xad)
QV_COM_DECLARE_IID(ID3D12CommandAllocator, 0x6102dee4, 0xaf59, 0x4b09, 0xb9, 0x99, 0xb4, 0x4d, 0x73,
                   0xf0, 0x9b, 0x24)
QV_COM_DECLARE_IID(ID3D12Fence, 0x0a753dcf, 0xc4d8, 0x4b91, 0xad, 0xf6, 0xbe, 0x5a, 0x60, 0xd9,
                   0x5a, 0x76)
QV_COM_DECLARE_IID(ID3D12CommandList, 0x7116d91c, 0xe7e4, 0x47ce, 0xb8, 0xc6, 0xec, 0x81, 0x68,
                   0xf4, 0x37, 0xe5)
QV_COM_DECLARE_IID(ID3D12GraphicsCommandList, 0x5b160d0f, 0xac1b, 0x4185, 0x8b, 0xa8, 0xb3, 0xae,
                   0x42, 0xa5, 0xa4, 0x55)
QV_COM_DECLARE_IID(ID3D12CommandQueue, 0x0ec870a6, 0x5d7e, 0x4c22, 0x8c, 0xfc, 0x5b, 0xaa, 0xe0,
                   0x76, 0x16, 0xed)
QV_COM_DECLARE_IID(ID3D12Device, 0x189819f1, 0x1db6, 0x4b57, 0xbe, 0x54, 0x18, 0x21, 0x33, 0x9b,
                   0x85, 0xf7)

HRESULT D3D12CreateDevice(IUnknown *adapter, D3D_FEATURE_LEVEL minimum, REFIID riid, void **device);
HRESULT D3D12SerializeRootSignature(const D3D12_ROOT_SIGNATURE_DESC *desc,
                                    D3D_ROOT_SIGNATURE_VERSION version, ID3DBlob **blob,
                                    ID3DBlob **errors);

#endif
