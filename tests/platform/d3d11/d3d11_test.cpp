// The Direct3D 11 layer on its own (headless): the device's creation forms, format support from
// the GL context, a textured quad drawn into the swap chain's back buffer top row first, a draw
// that samples its own render target, and failing or removed devices.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include <d3d11/d3d11.h>
#include <d3dcompiler/d3dcompiler.h>
#include <d3dgles/d3dgles.h>
#include <dxgi/dxgi.h>
#include <winrt/ui/core_application.h>

namespace
{

using qv_com::ptr;

// Positions run from 0 to 1 and are stretched to clip space: 0 becomes -1 and 1 becomes +1. The
// texture coordinate passes through unflipped, so the vertex data has to pair y = 0 with v = 1.
const char quad_hlsl[] = R"(
struct VSInput { float2 position : POSITION; float2 texcoord : TEXCOORD0; };
struct PSInput { float4 position : SV_POSITION; float2 texcoord : TEXCOORD0; };
PSInput VSMain(VSInput input)
{
    PSInput o;
    o.position = float4(input.position * 2.0 - 1.0, 0.0, 1.0);
    o.texcoord = input.texcoord;
    return o;
}
SamplerState s0 : register(s0);
Texture2D<float4> t0 : register(t0);
float4 PSMain(PSInput input) : SV_TARGET { return t0.Sample(s0, input.texcoord); }
)";

// Compiles one entry point of the shared source. A failure is recorded without ending the test and
// the blob is returned as it is, so callers check it for null before use.
ptr<ID3DBlob> compile(const char *entry, const char *target)
{
    ptr<ID3DBlob> code, errors;
    // The length leaves out the terminating zero that sizeof counts.
    HRESULT hr = D3DCompile(quad_hlsl, sizeof(quad_hlsl) - 1, "quad", nullptr, nullptr, entry,
                            target, 0, 0, code.put(), errors.put());
    EXPECT_TRUE(SUCCEEDED(hr)) << (errors ? (const char *)errors->GetBufferPointer() : "");
    return code;
}

// Gives each test a new device, context and 8 x 8 window. The swap chain and the quad are made on
// demand by make_swap_chain() and bind_quad(), which do not depend on each other, so a test calls
// just what it needs.
class D3d11Layer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qv_d3d_test::reset();
        // Capture goes on before anything is presented, because last_image() is later asked for
        // the presented frame.
        qv_d3d_test::set_capture(true);
        window = std::make_unique<winrt_ui::CoreWindow>();
        ASSERT_TRUE(window->TryResizeView(8, 8));
        ASSERT_TRUE(
            SUCCEEDED(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0,
                                        D3D11_SDK_VERSION, device.put(), &level, context.put())));
    }
    void TearDown() override
    {
        context.reset();
        device.reset();
        window.reset();
        qv_d3d_test::reset();
    }

    // The swap chain on the window and a view of its back buffer.
    void make_swap_chain()
    {
        // Walks from the device to its DXGI device, then to the adapter and the factory above it,
        // so the swap chain comes from the factory the device belongs to.
        ptr<IDXGIDevice> dxgi;
        ptr<IDXGIAdapter> adapter;
        ptr<IDXGIFactory2> factory;
        ASSERT_TRUE(
            SUCCEEDED(device->QueryInterface(qv_uuidof<IDXGIDevice>(), (void **)dxgi.put())));
        ASSERT_TRUE(SUCCEEDED(dxgi->GetAdapter(adapter.put())));
        ASSERT_TRUE(
            SUCCEEDED(adapter->GetParent(qv_uuidof<IDXGIFactory2>(), (void **)factory.put())));
        // Width and Height stay 0, which makes DXGI take the window's size; the textured quad test
        // then expects an 8 x 8 image. The flip model needs at least two buffers and a sample
        // count of 1.
        DXGI_SWAP_CHAIN_DESC1 desc{};
        desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
        desc.SampleDesc.Count = 1;
        desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
        desc.BufferCount = 2;
        desc.Scaling = DXGI_SCALING_STRETCH;
        desc.SwapEffect = DXGI_SWAP_EFFECT_FLIP_DISCARD;
        desc.AlphaMode = DXGI_ALPHA_MODE_UNSPECIFIED;
        desc.Flags = DXGI_SWAP_CHAIN_FLAG_ALLOW_TEARING;
        ASSERT_TRUE(SUCCEEDED(factory->CreateSwapChainForCoreWindow(
            device.get(), reinterpret_cast<IUnknown *>(window.get()), &desc, nullptr,
            swap_chain.put())));
        // Under Direct3D 11 buffer 0 stands for the current back buffer, so no index has to be
        // tracked. The view holds its own reference, so this local pointer may go out of scope.
        ptr<ID3D11Texture2D> back;
        ASSERT_TRUE(
            SUCCEEDED(swap_chain->GetBuffer(0, qv_uuidof<ID3D11Texture2D>(), (void **)back.put())));
        ASSERT_TRUE(
            SUCCEEDED(device->CreateRenderTargetView(back.get(), nullptr, back_view.put())));
    }

    // The quad program and the full-target quad, bound with a point sampler.
    void bind_quad()
    {
        // Leaves the shaders, layout, vertices and sampler bound on the context. The texture in
        // t0, the render target and the viewport are left to the test.
        ptr<ID3DBlob> vs = compile("VSMain", "vs_4_0"), ps = compile("PSMain", "ps_4_0");
        ASSERT_TRUE(vs && ps);
        ASSERT_TRUE(SUCCEEDED(device->CreateVertexShader(
            vs->GetBufferPointer(), vs->GetBufferSize(), nullptr, vertex.put())));
        ASSERT_TRUE(SUCCEEDED(device->CreatePixelShader(ps->GetBufferPointer(), ps->GetBufferSize(),
                                                        nullptr, pixel.put())));
        // The appended element follows the two position floats, so it starts at byte 8. The vertex
        // shader's bytecode is needed below because the layout is matched against its input
        // signature.
        const D3D11_INPUT_ELEMENT_DESC layout_desc[] = {
            {"POSITION", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
            {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, D3D11_APPEND_ALIGNED_ELEMENT,
             D3D11_INPUT_PER_VERTEX_DATA, 0},
        };
        ASSERT_TRUE(SUCCEEDED(device->CreateInputLayout(layout_desc, 2, vs->GetBufferPointer(),
                                                        vs->GetBufferSize(), layout.put())));
        // Strip order; texture v = 0 is the top row, clip y = +1 the top of the target.
        const float quad[] = {0, 0, 0, 1, 0, 1, 0, 0, 1, 0, 1, 1, 1, 1, 1, 0};
        // An immutable buffer cannot be written later, so its contents must come with the creation
        // call.
        D3D11_BUFFER_DESC bd{
            sizeof(quad), D3D11_USAGE_IMMUTABLE, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0};
        D3D11_SUBRESOURCE_DATA init{quad, 0, 0};
        ASSERT_TRUE(SUCCEEDED(device->CreateBuffer(&bd, &init, vbo.put())));
        // Point filtering takes one texel without blending, which lets the tests compare exact
        // colours. MaxLOD would otherwise be 0 and hold sampling to the first mip level.
        D3D11_SAMPLER_DESC sd{};
        sd.Filter = D3D11_FILTER_MIN_MAG_MIP_POINT;
        sd.AddressU = sd.AddressV = sd.AddressW = D3D11_TEXTURE_ADDRESS_CLAMP;
        sd.ComparisonFunc = D3D11_COMPARISON_NEVER;
        sd.MaxLOD = 1000;
        ASSERT_TRUE(SUCCEEDED(device->CreateSamplerState(&sd, sampler.put())));
        // A vertex is four floats, two for position and two for texcoord: 16 bytes.
        UINT stride = 16, offset = 0;
        // The binding calls take the address of an array of raw pointers, so each single object
        // needs a named local.
        ID3D11Buffer *vb = vbo.get();
        context->IASetVertexBuffers(0, 1, &vb, &stride, &offset);
        context->IASetInputLayout(layout.get());
        context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
        context->VSSetShader(vertex.get(), nullptr, 0);
        context->PSSetShader(pixel.get(), nullptr, 0);
        ID3D11SamplerState *s = sampler.get();
        context->PSSetSamplers(0, 1, &s);
    }

    std::unique_ptr<winrt_ui::CoreWindow> window;
    ptr<ID3D11Device> device;
    ptr<ID3D11DeviceContext> context;
    D3D_FEATURE_LEVEL level{};
    ptr<IDXGISwapChain1> swap_chain;
    // Made by make_swap_chain() but not bound there; the test sets it as render target itself.
    ptr<ID3D11RenderTargetView> back_view;
    ptr<ID3D11VertexShader> vertex;
    ptr<ID3D11PixelShader> pixel;
    ptr<ID3D11InputLayout> layout;
    ptr<ID3D11Buffer> vbo;
    ptr<ID3D11SamplerState> sampler;
};

// One call of D3D11CreateDevice and its expected outcome. The answered level is compared only when
// the call succeeds, so refused rows leave it empty.
struct create_case
{
    bool with_adapter;
    D3D_DRIVER_TYPE type;
    // In order of preference: the first level the layer accepts is the one answered.
    std::vector<D3D_FEATURE_LEVEL> levels;
    HRESULT result;
    D3D_FEATURE_LEVEL answered;
};

TEST_F(D3d11Layer, CreationFormsAndFeatureLevels)
{
    ptr<IDXGIAdapter1> adapter;
    ASSERT_TRUE(SUCCEEDED(qv_dxgi_get_adapter(adapter.put())));
    // Counting from 0 as the failure message does, case 0 answers the first of its three levels.
    // Case 2 starts with a level the layer passes over and answers the next one, 10_0. Case 3
    // offers nothing but that level and is refused.
    const create_case cases[] = {
        {false,
         D3D_DRIVER_TYPE_HARDWARE,
         {D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1, D3D_FEATURE_LEVEL_10_0},
         S_OK,
         D3D_FEATURE_LEVEL_11_0},
        {true, D3D_DRIVER_TYPE_UNKNOWN, {D3D_FEATURE_LEVEL_10_1}, S_OK, D3D_FEATURE_LEVEL_10_1},
        {false,
         D3D_DRIVER_TYPE_HARDWARE,
         {(D3D_FEATURE_LEVEL)0xc000, D3D_FEATURE_LEVEL_10_0},
         S_OK,
         D3D_FEATURE_LEVEL_10_0},
        {false, D3D_DRIVER_TYPE_HARDWARE, {(D3D_FEATURE_LEVEL)0xc000}, E_INVALIDARG, {}},
        // An adapter goes with the unknown driver type, no adapter with hardware.
        {true, D3D_DRIVER_TYPE_HARDWARE, {D3D_FEATURE_LEVEL_11_0}, E_INVALIDARG, {}},
        {false, D3D_DRIVER_TYPE_UNKNOWN, {D3D_FEATURE_LEVEL_11_0}, E_INVALIDARG, {}},
    };
    for (const create_case &c : cases)
    {
        ptr<ID3D11Device> dev;
        ptr<ID3D11DeviceContext> ctx;
        D3D_FEATURE_LEVEL got{};
        HRESULT hr = D3D11CreateDevice(c.with_adapter ? adapter.get() : nullptr, c.type, nullptr, 0,
                                       c.levels.data(), (UINT)c.levels.size(), D3D11_SDK_VERSION,
                                       dev.put(), &got, ctx.put());
        EXPECT_EQ(hr, c.result) << "case " << (&c - cases);
        // A refused call must also leave the device pointer empty, not just return an error.
        EXPECT_EQ((bool)dev, SUCCEEDED(c.result));
        if (SUCCEEDED(hr))
            EXPECT_EQ(got, c.answered);
    }
}

TEST_F(D3d11Layer, FormatSupportComesFromTheContext)
{
    // The needed bits are a lower bound and the 0x4220 mask below is an upper one. A row that
    // needs 0x220 may therefore report 0x4000 as well, but no bit outside 0x4000, 0x200 and 0x20.
    struct
    {
        DXGI_FORMAT format;
        UINT needed;
    } rows[] = {
        {DXGI_FORMAT_R8G8B8A8_UNORM, 0x4220},
        {DXGI_FORMAT_B8G8R8A8_UNORM, 0x220},
        {DXGI_FORMAT_B5G6R5_UNORM, 0x220},
        {DXGI_FORMAT_A8_UNORM, 0x220},
    };
    for (auto &r : rows)
    {
        UINT bits = 0;
        EXPECT_TRUE(SUCCEEDED(device->CheckFormatSupport(r.format, &bits))) << r.format;
        EXPECT_EQ(bits & r.needed, r.needed) << r.format;
        EXPECT_EQ(bits & ~0x4220u, 0u) << "only the three bits asked about";
    }
    // Starts nonzero so that the last check proves the failing call wrote 0.
    UINT bits = 7;
    EXPECT_TRUE(FAILED(device->CheckFormatSupport((DXGI_FORMAT)1000, &bits)));
    EXPECT_EQ(bits, 0u);
}

// A 2 x 2 B8G8R8A8 texture (through a staging copy) stretched over the 8 x 8 back buffer: its top
// row lands on the image's top rows, with the swizzle giving the right channels.
TEST_F(D3d11Layer, TexturedQuadLandsTopRowFirst)
{
    make_swap_chain();
    bind_quad();
    // Bytes are in blue, green, red, alpha order, so 0, 0, 255, 255 is red. The top row is red,
    // green and the bottom row blue, white.
    const uint8_t bgra[16] = {0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 255, 255, 255, 255, 255};
    D3D11_TEXTURE2D_DESC td{2,
                            2,
                            1,
                            1,
                            DXGI_FORMAT_B8G8R8A8_UNORM,
                            {1, 0},
                            D3D11_USAGE_DEFAULT,
                            D3D11_BIND_SHADER_RESOURCE,
                            0,
                            0};
    ptr<ID3D11Texture2D> tex, staging;
    ASSERT_TRUE(SUCCEEDED(device->CreateTexture2D(&td, nullptr, tex.put())));
    // The description is reused for a CPU-writable twin. A staging texture cannot be bound to the
    // pipeline, so its bind flags must be 0.
    td.Usage = D3D11_USAGE_STAGING;
    td.BindFlags = 0;
    td.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
    ASSERT_TRUE(SUCCEEDED(device->CreateTexture2D(&td, nullptr, staging.put())));
    D3D11_MAPPED_SUBRESOURCE mapped{};
    ASSERT_TRUE(SUCCEEDED(context->Map(staging.get(), 0, D3D11_MAP_WRITE, 0, &mapped)));
    // RowPitch may exceed the 8 bytes of a row, so the rows are copied one by one.
    for (int y = 0; y < 2; y++)
        std::memcpy((uint8_t *)mapped.pData + y * mapped.RowPitch, bgra + y * 8, 8);
    context->Unmap(staging.get(), 0);
    // The unmap has to come first, as a mapped resource cannot be a copy source. The null box
    // copies the whole level.
    context->CopySubresourceRegion(tex.get(), 0, 0, 0, 0, staging.get(), 0, nullptr);
    ptr<ID3D11ShaderResourceView> view;
    ASSERT_TRUE(SUCCEEDED(device->CreateShaderResourceView(tex.get(), nullptr, view.put())));
    ID3D11ShaderResourceView *v = view.get();
    context->PSSetShaderResources(0, 1, &v);
    ID3D11RenderTargetView *rt = back_view.get();
    context->OMSetRenderTargets(1, &rt, nullptr);
    D3D11_VIEWPORT vp{0, 0, 8, 8, 0, 1};
    context->RSSetViewports(1, &vp);
    const float clear[4] = {0, 0, 0, 0};
    // The clear gives black, which is none of the four expected colours, so a pixel the quad
    // missed fails the checks.
    context->ClearRenderTargetView(rt, clear);
    context->Draw(4, 0);
    // Unbinds the back buffer so that the pipeline no longer refers to it when it is presented.
    context->OMSetRenderTargets(0, nullptr, nullptr);
    ASSERT_TRUE(SUCCEEDED(swap_chain->Present(1, 0)));

    std::vector<uint8_t> img;
    UINT w = 0, h = 0;
    ASSERT_TRUE(qv_d3d_test::last_image(&img, &w, &h));
    ASSERT_EQ(w, 8u);
    ASSERT_EQ(h, 8u);
    // Reads the image as packed rows of 8 pixels, 4 bytes each, red first. Pixel 6,1 starts at
    // byte (8 + 6) * 4 = 56.
    auto rgb = [&](unsigned x, unsigned y)
    {
        const uint8_t *p = &img[(y * 8 + x) * 4];
        return std::vector<uint8_t>{p[0], p[1], p[2]};
    };
    // Each texel covers 4 x 4 pixels. Pixel 6,1 samples u = 6.5 / 8 = 0.81 and v = 1.5 / 8 = 0.19,
    // the right texel of the top row, hence green.
    EXPECT_EQ(rgb(1, 1), (std::vector<uint8_t>{255, 0, 0}));
    EXPECT_EQ(rgb(6, 1), (std::vector<uint8_t>{0, 255, 0}));
    EXPECT_EQ(rgb(1, 6), (std::vector<uint8_t>{0, 0, 255}));
    EXPECT_EQ(rgb(6, 6), (std::vector<uint8_t>{255, 255, 255}));
    EXPECT_EQ(qv_d3d_test::state_error_count(), 0u);
}

// One texture carries both bind flags and is viewed as shader resource t0 and as render target at
// once. The single draw must count as one error, and its text must name the slot.
TEST_F(D3d11Layer, SamplingTheBoundRenderTargetIsAStateError)
{
    bind_quad();
    D3D11_TEXTURE2D_DESC td{4,
                            4,
                            1,
                            1,
                            DXGI_FORMAT_R8G8B8A8_UNORM,
                            {1, 0},
                            D3D11_USAGE_DEFAULT,
                            D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET,
                            0,
                            0};
    ptr<ID3D11Texture2D> tex;
    ASSERT_TRUE(SUCCEEDED(device->CreateTexture2D(&td, nullptr, tex.put())));
    ptr<ID3D11ShaderResourceView> view;
    ptr<ID3D11RenderTargetView> target;
    ASSERT_TRUE(SUCCEEDED(device->CreateShaderResourceView(tex.get(), nullptr, view.put())));
    ASSERT_TRUE(SUCCEEDED(device->CreateRenderTargetView(tex.get(), nullptr, target.put())));
    ID3D11ShaderResourceView *v = view.get();
    ID3D11RenderTargetView *rt = target.get();
    context->PSSetShaderResources(0, 1, &v);
    context->OMSetRenderTargets(1, &rt, nullptr);
    D3D11_VIEWPORT vp{0, 0, 4, 4, 0, 1};
    context->RSSetViewports(1, &vp);
    context->Draw(4, 0);
    EXPECT_EQ(qv_d3d_test::state_error_count(), 1u);
    EXPECT_NE(qv_d3d_test::state_error_last().find("t0"), std::string::npos)
        << qv_d3d_test::state_error_last();
    context->OMSetRenderTargets(0, nullptr, nullptr);
    qv_d3d_test::reset();
}

// Goes through an injected failure, a refused description and a removed device. The removal comes
// last because creation and mapping keep failing after it.
TEST_F(D3d11Layer, FailedAndRemovedDevicesAnswerTheirResults)
{
    D3D11_BUFFER_DESC bd{
        64, D3D11_USAGE_DYNAMIC, D3D11_BIND_CONSTANT_BUFFER, D3D11_CPU_ACCESS_WRITE, 0, 0};
    ptr<ID3D11Buffer> buffer;
    ASSERT_TRUE(SUCCEEDED(device->CreateBuffer(&bd, nullptr, buffer.put())));

    // Just the next Map is made to fail; the same call right after it must succeed, which shows
    // the failure does not stick.
    qv_d3d_test::fail_call("Map", 1);
    // Filled with non-null values so that the pData check proves a failed Map clears it.
    D3D11_MAPPED_SUBRESOURCE mapped{(void *)1, 1, 1};
    EXPECT_EQ(context->Map(buffer.get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped), E_FAIL);
    EXPECT_EQ(mapped.pData, nullptr);
    EXPECT_TRUE(SUCCEEDED(context->Map(buffer.get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped)));
    context->Unmap(buffer.get(), 0);

    // The description is valid here, so E_FAIL comes from the injected failure and the texture
    // pointer must stay empty.
    qv_d3d_test::fail_call("CreateTexture2D", 1);
    D3D11_TEXTURE2D_DESC td{4,
                            4,
                            1,
                            1,
                            DXGI_FORMAT_R8G8B8A8_UNORM,
                            {1, 0},
                            D3D11_USAGE_DEFAULT,
                            D3D11_BIND_SHADER_RESOURCE,
                            0,
                            0};
    ptr<ID3D11Texture2D> tex;
    EXPECT_EQ(device->CreateTexture2D(&td, nullptr, tex.put()), E_FAIL);
    EXPECT_FALSE(tex);
    // A description the layer cannot honour.
    td.Format = (DXGI_FORMAT)1000;
    // E_INVALIDARG rather than E_FAIL shows that the injected failure is used up and that the
    // format itself is refused.
    EXPECT_EQ(device->CreateTexture2D(&td, nullptr, tex.put()), E_INVALIDARG);

    // Removed at the next presented frame: from then on every Create* and Map answers the loss.
    make_swap_chain();
    // Counted on from the frames already presented, so the test does not assume that the counter
    // starts at 0.
    qv_d3d_test::remove_device_at(qv_d3d_test::presented_frames() + 1);
    EXPECT_EQ(swap_chain->Present(1, 0), DXGI_ERROR_DEVICE_REMOVED);
    ptr<ID3D11Buffer> other;
    // This description and the Map arguments below worked earlier in the test, so the lost device
    // is what changes the result.
    EXPECT_EQ(device->CreateBuffer(&bd, nullptr, other.put()), DXGI_ERROR_DEVICE_REMOVED);
    EXPECT_EQ(context->Map(buffer.get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped),
              DXGI_ERROR_DEVICE_REMOVED);
}

} // namespace
