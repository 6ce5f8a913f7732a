// DXGI over the layer's own GLES device core: one adapter (named by GL_RENDERER), the factory,
// and the flip-model swap chain for the application's CoreWindow. Only what the video drivers
// call is offered; the values are the published ones.
#ifndef QV_DXGI_H
#define QV_DXGI_H

#include "com/com_base.h"

enum DXGI_FORMAT : uint32_t
{
    DXGI_FORMAT_UNKNOWN = 0,
    DXGI_FORMAT_R32G32B32A32_FLOAT = 2,
    DXGI_FORMAT_R32G32B32A32_UINT = 3,
    DXGI_FORMAT_R32G32B32A32_SINT = 4,
    DXGI_FORMAT_R32G32B32_FLOAT = 6,
    DXGI_FORMAT_R16G16B16A16_FLOAT = 10,
    DXGI_FORMAT_R16G16B16A16_UINT = 12,
    DXGI_FORMAT_R16G16B16A16_SINT = 14,
    DXGI_FORMAT_R32G32_FLOAT = 16,
    DXGI_FORMAT_R32G32_UINT = 17,
    DXGI_FORMAT_R32G32_SINT = 18,
    DXGI_FORMAT_R10G10B10A2_UNORM = 24,
    DXGI_FORMAT_R10G10B10A2_UINT = 25,
    DXGI_FORMAT_R11G11B10_FLOAT = 26,
    DXGI_FORMAT_R8G8B8A8_UNORM = 28,
    DXGI_FORMAT_R8G8B8A8_UNORM_SRGB = 29,
    DXGI_FORMAT_R8G8B8A8_UINT = 30,
    DXGI_FORMAT_R8G8B8A8_SINT = 32,
    DXGI_FORMAT_R16G16_FLOAT = 34,
    DXGI_FORMAT_R16G16_UINT = 36,
    DXGI_FORMAT_R16G16_SINT = 38,
    DXGI_FORMAT_R32_FLOAT = 41,
    DXGI_FORMAT_R32_UINT = 42,
    DXGI_FORMAT_R32_SINT = 43,
    DXGI_FORMAT_R8G8_UNORM = 49,
    DXGI_FORMAT_R8G8_UINT = 50,
    DXGI_FORMAT_R8G8_SINT = 52,
    DXGI_FORMAT_R16_FLOAT = 54,
    DXGI_FORMAT_R16_UINT = 57,
    DXGI_FORMAT_R16_SINT = 59,
    DXGI_FORMAT_R8_UNORM = 61,
    DXGI_FORMAT_R8_UINT = 62,
    DXGI_FORMAT_R8_SINT = 64,
    DXGI_FORMAT_A8_UNORM = 65,
    DXGI_FORMAT_B5G6R5_UNORM = 85,
    DXGI_FORMAT_B5G5R5A1_UNORM = 86,
    DXGI_FORMAT_B8G8R8A8_UNORM = 87,
    DXGI_FORMAT_B8G8R8X8_UNORM = 88,
    DXGI_FORMAT_B4G4R4A4_UNORM = 115,
};

struct DXGI_RATIONAL
{
    UINT Numerator;
    UINT Denominator;
};

struct DXGI_SAMPLE_DESC
{
    UINT Count;
    UINT Quality;
};

struct LUID
{
    DWORD LowPart;
    LONG HighPart;
};

typedef UINT DXGI_USAGE;
#define DXGI_USAGE_SHADER_INPUT 0x00000010u
#define DXGI_USAGE_RENDER_TARGET_OUTPUT 0x00000020u

enum DXGI_SCALING
{
    DXGI_SCALING_STRETCH = 0,
    DXGI_SCALING_NONE = 1,
    DXGI_SCALING_ASPECT_RATIO_STRETCH = 2,
};

enum DXGI_SWAP_EFFECT
{
    DXGI_SWAP_EFFECT_DISCARD = 0,
    DXGI_SWAP_EFFECT_SEQUENTIAL = 1,
    DXGI_SWAP_EFFECT_FLIP_SEQUENTIAL = 3,
    DXGI_SWAP_EFFECT_FLIP_DISCARD = 4,
};

enum DXGI_ALPHA_MODE
{
    DXGI_ALPHA_MODE_UNSPECIFIED = 0,
    DXGI_ALPHA_MODE_PREMULTIPLIED = 1,
    DXGI_ALPHA_MODE_STRAIGHT = 2,
    DXGI_ALPHA_MODE_IGNORE = 3,
};

#define DXGI_SWAP_CHAIN_FLAG_ALLOW_TEARING 0x800u
#define DXGI_PRESENT_ALLOW_TEARING 0x200u

struct DXGI_SWAP_CHAIN_DESC1
{
    UINT Width;
    UINT Height;
    DXGI_FORMAT Format;
    BOOL Stereo;
    DXGI_SAMPLE_DESC SampleDesc;
    DXGI_USAGE BufferUsage;
    UINT BufferCount;
    DXGI_SCALING Scaling;
    DXGI_SWAP_EFFECT SwapEffect;
    DXGI_ALPHA_MODE AlphaMode;
    UINT Flags;
};

struct DXGI_ADAPTER_DESC1
{
    WCHAR Description[128];
    UINT VendorId;
    UINT DeviceId;
    UINT SubSysId;
    UINT Revision;
    SIZE_T DedicatedVideoMemory;
    SIZE_T DedicatedSystemMemory;
    SIZE_T SharedSystemMemory;
    LUID AdapterLuid;
    UINT Flags;
};

struct IDXGIObject : IUnknown
{
    typedef IUnknown qv_base;
    virtual HRESULT GetParent(REFIID riid, void **parent) = 0;

protected:
    ~IDXGIObject() = default;
};

struct IDXGIAdapter : IDXGIObject
{
    typedef IDXGIObject qv_base;

protected:
    ~IDXGIAdapter() = default;
};

struct IDXGIAdapter1 : IDXGIAdapter
{
    typedef IDXGIAdapter qv_base;
    virtual HRESULT GetDesc1(DXGI_ADAPTER_DESC1 *desc) = 0;

protected:
    ~IDXGIAdapter1() = default;
};

// Answered by a Direct3D device (QueryInterface): the adapter it was made on.
struct IDXGIDevice : IDXGIObject
{
    typedef IDXGIObject qv_base;
    virtual HRESULT GetAdapter(IDXGIAdapter **adapter) = 0;

protected:
    ~IDXGIDevice() = default;
};

struct IDXGIOutput : IDXGIObject
{
    typedef IDXGIObject qv_base;

protected:
    ~IDXGIOutput() = default;
};

struct IDXGIDeviceSubObject : IDXGIObject
{
    typedef IDXGIObject qv_base;

protected:
    ~IDXGIDeviceSubObject() = default;
};

struct IDXGISwapChain : IDXGIDeviceSubObject
{
    typedef IDXGIDeviceSubObject qv_base;
    // SyncInterval 1 with no flags, or 0 with DXGI_PRESENT_ALLOW_TEARING.
    virtual HRESULT Present(UINT SyncInterval, UINT Flags) = 0;
    // The API texture (Direct3D 11) or resource (Direct3D 12) of back buffer `Buffer`.
    virtual HRESULT GetBuffer(UINT Buffer, REFIID riid, void **surface) = 0;
    // (0, 0, 0, DXGI_FORMAT_UNKNOWN, 0x800): keep the count and format, take the window's size.
    virtual HRESULT ResizeBuffers(UINT BufferCount, UINT Width, UINT Height, DXGI_FORMAT NewFormat,
                                  UINT SwapChainFlags) = 0;

protected:
    ~IDXGISwapChain() = default;
};

struct IDXGISwapChain1 : IDXGISwapChain
{
    typedef IDXGISwapChain qv_base;
    virtual HRESULT GetDesc1(DXGI_SWAP_CHAIN_DESC1 *desc) = 0;

protected:
    ~IDXGISwapChain1() = default;
};

struct IDXGISwapChain2 : IDXGISwapChain1
{
    typedef IDXGISwapChain1 qv_base;

protected:
    ~IDXGISwapChain2() = default;
};

struct IDXGISwapChain3 : IDXGISwapChain2
{
    typedef IDXGISwapChain2 qv_base;
    virtual UINT GetCurrentBackBufferIndex() = 0;

protected:
    ~IDXGISwapChain3() = default;
};

struct IDXGIFactory : IDXGIObject
{
    typedef IDXGIObject qv_base;

protected:
    ~IDXGIFactory() = default;
};

struct IDXGIFactory1 : IDXGIFactory
{
    typedef IDXGIFactory qv_base;
    // Index 0 is the GL context's renderer; DXGI_ERROR_NOT_FOUND past it.
    virtual HRESULT EnumAdapters1(UINT Adapter, IDXGIAdapter1 **adapter) = 0;

protected:
    ~IDXGIFactory1() = default;
};

struct IDXGIFactory2 : IDXGIFactory1
{
    typedef IDXGIFactory1 qv_base;
    // pDevice: a Direct3D 11 device or a Direct3D 12 command queue (anything answering
    // IQvSwapChainHost). pWindow: the winrt_ui::CoreWindow *, cast; it is never called through.
    // Only the drivers' one description is accepted (window size or 0 for it, R8G8B8A8_UNORM,
    // 1 sample, render-target output, 2 buffers, stretch, flip-discard, alpha unspecified,
    // allow-tearing); any other answers E_INVALIDARG with a log line.
    virtual HRESULT CreateSwapChainForCoreWindow(IUnknown *pDevice, IUnknown *pWindow,
                                                 const DXGI_SWAP_CHAIN_DESC1 *pDesc,
                                                 IDXGIOutput *pRestrictToOutput,
                                                 IDXGISwapChain1 **ppSwapChain) = 0;

protected:
    ~IDXGIFactory2() = default;
};

QV_COM_DECLARE_IID(IDXGIObject, 0xaec22fb8, 0x76f3, 0x4639, 0x9b, 0xe0, 0x28, 0xeb, 0x43, 0xa6,
                   0x7a, 0x2e)
QV_COM_DECLARE_IID(IDXGIAdapter, 0x2411e7e1, 0x12ac, 0x4ccf, 0xbd, 0x14, 0x97, 0x98, 0xe8, 0x53,
                   0x4d, 0xc0)
QV_COM_DECLARE_IID(IDXGIAdapter1, 0x29038f61, 0x3839, 0x4626, 0x91, 0xfd, 0x08, 0x68, 0x79, 0x01,
                   0x1a, 0x05)
QV_COM_DECLARE_IID(IDXGIDevice, 0x54ec77fa, 0x1377, 0x44e6, 0x8c, 0x32, 0x88, 0xfd, 0x5f, 0x44,
                   0xc8, 0x4c)
QV_COM_DECLARE_IID(IDXGIOutput, 0xae02eedb, 0xc735, 0x4690, 0x8d, 0x52, 0x5a, 0x8d, 0xc2, 0x02,
                   0x13, 0xaa)
QV_COM_DECLARE_IID(IDXGIDeviceSubObject, 0x3d3e0379, 0xf9de, 0x4d58, 0xbb, 0x6c, 0x18, 0xd6, 0x29,
                   0x92, 0xf1, 0xa6)
QV_COM_DECLARE_IID(IDXGISwapChain, 0x310d36a0, 0xd2e7, 0x4c0a, 0xaa, 0x04, 0x6a, 0x9d, 0x23, 0xb8,
                   0x88, 0x6a)
QV_COM_DECLARE_IID(IDXGISwapChain1, 0x790a45f7, 0x0d42, 0x4876, 0x98, 0x3a, 0x0a, 0x55, 0xcf, 0xe6,
                   0xf4, 0xaa)
QV_COM_DECLARE_IID(IDXGISwapChain2, 0xa8be2ac4, 0x199f, 0x4946, 0xb3, 0x31, 0x79, 0x59, 0x9f, 0xb9,
                   0x8d, 0xe7)
QV_COM_DECLARE_IID(IDXGISwapChain3, 0x94d99bdb, 0xf1f8, 0x4ab0, 0xb2, 0x36, 0x7d, 0xa0, 0x17, 0x0e,
                   0xda, 0xb1)
QV_COM_DECLARE_IID(IDXGIFactory, 0x7b7166ec, 0x21c7, 0x44ae, 0xb2, 0x1a, 0xc9, 0xae, 0x32, 0x1a,
                   0xe3, 0x69)
QV_COM_DECLARE_IID(IDXGIFactory1, 0x770aae78, 0xf26f, 0x4dba, 0xa8, 0x29, 0x25, 0x3c, 0x83, 0xd1,
                   0xb3, 0x87)
QV_COM_DECLARE_IID(IDXGIFactory2, 0x50c83a1c, 0xe072, 0x4c48, 0x87, 0xb0, 0x36, 0x30, 0xfa, 0x36,
                   0xa6, 0xd0)

// riid: IID of IDXGIFactory1 or IDXGIFactory2 (the one factory answers both).
HRESULT CreateDXGIFactory1(REFIID riid, void **ppFactory);

// The layer's one adapter, for a Direct3D device's IDXGIDevice::GetAdapter (its GetParent
// answers a factory). Also what an adapter handed to D3D11CreateDevice or D3D12CreateDevice is
// checked against: qv_dxgi_is_adapter answers whether `adapter` is one of the layer's adapters.
HRESULT qv_dxgi_get_adapter(IDXGIAdapter1 **adapter);
bool qv_dxgi_is_adapter(IUnknown *adapter);

#endif
