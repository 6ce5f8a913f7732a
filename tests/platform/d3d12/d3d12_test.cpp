// The Direct3D 12 layer on its own (headless): a texture uploaded through a placed footprint and
// drawn by a recorded list lands top row first in the presented image; wrong barriers, copies and
// draws are reported as state errors; fences and a removed device; root signature checks.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <d3d12/d3d12.h>
#include <d3dcompiler/d3dcompiler.h>
#include <d3dgles/d3dgles.h>
#include <dxgi/dxgi.h>
#include <win32/threads.h>
#include <winrt/ui/core_application.h>

namespace
{

using qv_com::ptr;

// Stretches positions from 0..1 to clip space -1..+1 and passes the texture coordinate on
// unflipped; the vertices in make_pipeline() pair y = 0 with v = 1 to match.
const char quad_hlsl[] = R"(
struct PSInput { float4 position : SV_POSITION; float2 texcoord : TEXCOORD0; };
PSInput VSMain(float2 position : POSITION, float2 texcoord : TEXCOORD0)
{
    PSInput o;
    o.position = float4(position * 2.0 - 1.0, 0.0, 1.0);
    o.texcoord = texcoord;
    return o;
}
SamplerState s0 : register(s0);
Texture2D<float4> t0 : register(t0);
float4 PSMain(PSInput input) : SV_TARGET { return t0.Sample(s0, input.texcoord); }
)";

// Records a compile failure without ending the test, so make_pipeline() still has to check the
// returned blob for null.
ptr<ID3DBlob> compile(const char *entry, const char *target)
{
    ptr<ID3DBlob> code, errors;
    HRESULT hr = D3DCompile(quad_hlsl, sizeof(quad_hlsl) - 1, "quad", nullptr, nullptr, entry,
                            target, 0, 0, code.put(), errors.put());
    EXPECT_TRUE(SUCCEEDED(hr)) << (errors ? (const char *)errors->GetBufferPointer() : "");
    return code;
}

// Builds a barrier over all subresources of one resource. The before state must be the state the
// resource is really in when the list reaches the barrier; BarrierBeforeStateDiffers passes a
// wrong one on purpose.
D3D12_RESOURCE_BARRIER transition(ID3D12Resource *r, D3D12_RESOURCE_STATES before,
                                  D3D12_RESOURCE_STATES after)
{
    D3D12_RESOURCE_BARRIER b{};
    b.Type = D3D12_RESOURCE_BARRIER_TYPE_TRANSITION;
    b.Transition = {r, D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES, before, after};
    return b;
}

// Holds a device, queue, one open command list and the descriptor heaps. A drawing test calls
// make_swap_chain(), make_texture() and make_pipeline(), then records into the list, and lastly
// calls execute(). The resources are members because a Direct3D 12 command list does not keep the
// resources it refers to alive.
class D3d12Layer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qv_d3d_test::reset();
        qv_d3d_test::set_capture(true);
        window = std::make_unique<winrt_ui::CoreWindow>();
        ASSERT_TRUE(window->TryResizeView(8, 8));
        ASSERT_TRUE(SUCCEEDED(D3D12CreateDevice(nullptr, D3D_FEATURE_LEVEL_11_0,
                                                qv_uuidof<ID3D12Device>(), (void **)device.put())));
        D3D12_COMMAND_QUEUE_DESC qd{D3D12_COMMAND_LIST_TYPE_DIRECT, 0,
                                    D3D12_COMMAND_QUEUE_FLAG_NONE, 0};
        ASSERT_TRUE(SUCCEEDED(device->CreateCommandQueue(&qd, qv_uuidof<ID3D12CommandQueue>(),
                                                         (void **)queue.put())));
        ASSERT_TRUE(SUCCEEDED(device->CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE_DIRECT,
                                                             qv_uuidof<ID3D12CommandAllocator>(),
                                                             (void **)allocator.put())));
        // A new command list is already open for recording, so tests record at once without a
        // Reset. The null argument means no initial pipeline; record_draw() sets it.
        ASSERT_TRUE(SUCCEEDED(device->CreateCommandList(
            0, D3D12_COMMAND_LIST_TYPE_DIRECT, allocator.get(), nullptr,
            qv_uuidof<ID3D12GraphicsCommandList>(), (void **)list.put())));
        // Shaders read through the resource and sampler heaps, so both must be shader visible. The
        // fixture uses just the first descriptor of each heap.
        D3D12_DESCRIPTOR_HEAP_DESC srv{D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, 4,
                                       D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE, 0};
        D3D12_DESCRIPTOR_HEAP_DESC smp{D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER, 4,
                                       D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE, 0};
        // Render target descriptors are read when they are set on the list, not by shaders, and
        // this heap type may not be shader visible.
        D3D12_DESCRIPTOR_HEAP_DESC rtv{D3D12_DESCRIPTOR_HEAP_TYPE_RTV, 2,
                                       D3D12_DESCRIPTOR_HEAP_FLAG_NONE, 0};
        ASSERT_TRUE(SUCCEEDED(device->CreateDescriptorHeap(&srv, qv_uuidof<ID3D12DescriptorHeap>(),
                                                           (void **)srv_heap.put())));
        ASSERT_TRUE(SUCCEEDED(device->CreateDescriptorHeap(&smp, qv_uuidof<ID3D12DescriptorHeap>(),
                                                           (void **)smp_heap.put())));
        ASSERT_TRUE(SUCCEEDED(device->CreateDescriptorHeap(&rtv, qv_uuidof<ID3D12DescriptorHeap>(),
                                                           (void **)rtv_heap.put())));
    }
    // Releases what was made from the device before the queue and the device, and the window after
    // the swap chain built on it. It also runs when an assertion in SetUp() failed, so some of
    // these pointers may be empty.
    void TearDown() override
    {
        pipeline.reset();
        root.reset();
        texture.reset();
        upload.reset();
        vbo.reset();
        back.reset();
        swap_chain.reset();
        list.reset();
        allocator.reset();
        srv_heap.reset();
        smp_heap.reset();
        rtv_heap.reset();
        queue.reset();
        device.reset();
        window.reset();
        qv_d3d_test::reset();
    }

    void make_swap_chain()
    {
        // Puts the first frame's back buffer in back and its view in the first RTV descriptor.
        // Both belong to that frame only: after a Present the current index moves on, so a test
        // drawing a second frame would have to fetch them again.
        ptr<IDXGIFactory2> factory;
        ASSERT_TRUE(
            SUCCEEDED(CreateDXGIFactory1(qv_uuidof<IDXGIFactory2>(), (void **)factory.put())));
        DXGI_SWAP_CHAIN_DESC1 desc{};
        desc.Width = 8;
        desc.Height = 8;
        desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
        desc.SampleDesc.Count = 1;
        desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
        desc.BufferCount = 2;
        desc.Scaling = DXGI_SCALING_STRETCH;
        desc.SwapEffect = DXGI_SWAP_EFFECT_FLIP_DISCARD;
        desc.AlphaMode = DXGI_ALPHA_MODE_UNSPECIFIED;
        desc.Flags = DXGI_SWAP_CHAIN_FLAG_ALLOW_TEARING;
        ptr<IDXGISwapChain1> chain;
        // Under Direct3D 12 a swap chain is created on the command queue, not on the device.
        ASSERT_TRUE(SUCCEEDED(factory->CreateSwapChainForCoreWindow(
            queue.get(), reinterpret_cast<IUnknown *>(window.get()), &desc, nullptr, chain.put())));
        // The factory answers version 1 of the interface, while GetCurrentBackBufferIndex() needs
        // version 3.
        ASSERT_TRUE(SUCCEEDED(
            chain->QueryInterface(qv_uuidof<IDXGISwapChain3>(), (void **)swap_chain.put())));
        UINT index = swap_chain->GetCurrentBackBufferIndex();
        ASSERT_TRUE(SUCCEEDED(
            swap_chain->GetBuffer(index, qv_uuidof<ID3D12Resource>(), (void **)back.put())));
        device->CreateRenderTargetView(back.get(), nullptr,
                                       rtv_heap->GetCPUDescriptorHandleForHeapStart());
    }

    // Makes a committed buffer, by default in the upload heap so that the CPU can map and fill it.
    ptr<ID3D12Resource> buffer(UINT size, D3D12_HEAP_TYPE type = D3D12_HEAP_TYPE_UPLOAD)
    {
        D3D12_HEAP_PROPERTIES heap{type, D3D12_CPU_PAGE_PROPERTY_UNKNOWN, D3D12_MEMORY_POOL_UNKNOWN,
                                   1, 1};
        // For a buffer the width is the size in bytes, the other extents are 1, the format is
        // unknown and the layout is row major; Direct3D 12 refuses other combinations.
        D3D12_RESOURCE_DESC desc{D3D12_RESOURCE_DIMENSION_BUFFER,
                                 0,
                                 size,
                                 1,
                                 1,
                                 1,
                                 DXGI_FORMAT_UNKNOWN,
                                 {1, 0},
                                 D3D12_TEXTURE_LAYOUT_ROW_MAJOR,
                                 D3D12_RESOURCE_FLAG_NONE};
        ptr<ID3D12Resource> r;
        // An upload heap resource must be created in the generic read state and stay there, which
        // is why the upload buffer and the vertices never get a barrier.
        EXPECT_TRUE(SUCCEEDED(device->CreateCommittedResource(
            &heap, D3D12_HEAP_FLAG_NONE, &desc, D3D12_RESOURCE_STATE_GENERIC_READ, nullptr,
            qv_uuidof<ID3D12Resource>(), (void **)r.put())));
        return r;
    }

    // A 2 x 2 texture (red, green / blue, white) in `state`, its upload buffer filled through the
    // footprint the device answers.
    void make_texture(D3D12_RESOURCE_STATES state)
    {
        // The default heap cannot be mapped by the CPU, so the pixels go into the upload buffer
        // first and reach the texture only when a list runs record_copy().
        D3D12_HEAP_PROPERTIES heap{D3D12_HEAP_TYPE_DEFAULT, D3D12_CPU_PAGE_PROPERTY_UNKNOWN,
                                   D3D12_MEMORY_POOL_UNKNOWN, 1, 1};
        D3D12_RESOURCE_DESC desc{D3D12_RESOURCE_DIMENSION_TEXTURE2D,
                                 0,
                                 2,
                                 2,
                                 1,
                                 1,
                                 DXGI_FORMAT_R8G8B8A8_UNORM,
                                 {1, 0},
                                 D3D12_TEXTURE_LAYOUT_UNKNOWN,
                                 D3D12_RESOURCE_FLAG_NONE};
        ASSERT_TRUE(SUCCEEDED(
            device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc, state, nullptr,
                                            qv_uuidof<ID3D12Resource>(), (void **)texture.put())));
        UINT rows = 0;
        UINT64 row_size = 0, total = 0;
        // Asks for one subresource placed at offset 0. The footprint is kept in a member because
        // record_copy() must describe the buffer with the same layout that is filled here.
        device->GetCopyableFootprints(&desc, 0, 1, 0, &footprint, &rows, &row_size, &total);
        ASSERT_EQ(rows, 2u);
        ASSERT_EQ(row_size, 8u);
        // Rows in a placed footprint start at multiples of 256 bytes, although a row here holds
        // only 2 * 4 = 8 bytes of pixels.
        ASSERT_EQ(footprint.Footprint.RowPitch % 256, 0u);
        upload = buffer((UINT)total);
        uint8_t *p = nullptr;
        ASSERT_TRUE(SUCCEEDED(upload->Map(0, nullptr, (void **)&p)));
        const uint8_t top[8] = {255, 0, 0, 255, 0, 255, 0, 255},
                      bottom[8] = {0, 0, 255, 255, 255, 255, 255, 255};
        std::memcpy(p + footprint.Offset, top, 8);
        // The second row starts a full pitch after the first. Copying 16 bytes in one go would
        // leave the bottom row in the padding.
        std::memcpy(p + footprint.Offset + footprint.Footprint.RowPitch, bottom, 8);
        upload->Unmap(0, nullptr);
        D3D12_SHADER_RESOURCE_VIEW_DESC view{};
        view.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
        view.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2D;
        // A zeroed mapping would route the red component to all four channels; the default one
        // keeps red, green, blue and alpha in place.
        view.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
        view.Texture2D.MipLevels = 1;
        device->CreateShaderResourceView(texture.get(), &view,
                                         srv_heap->GetCPUDescriptorHandleForHeapStart());
        // Point filtering returns a texel's exact colour, so the probes can compare for equality.
        D3D12_SAMPLER_DESC sd{};
        sd.Filter = D3D12_FILTER_MIN_MAG_MIP_POINT;
        sd.AddressU = sd.AddressV = sd.AddressW = D3D12_TEXTURE_ADDRESS_MODE_CLAMP;
        sd.ComparisonFunc = D3D12_COMPARISON_FUNC_NEVER;
        sd.MaxLOD = 1000;
        device->CreateSampler(&sd, smp_heap->GetCPUDescriptorHandleForHeapStart());
    }

    void record_copy()
    {
        // The destination is named by subresource index, left at 0, and the source by its
        // footprint in the buffer. No barrier is recorded here: the caller must have the texture
        // in the copy destination state, and CopyIntoAShaderResource calls this without that.
        D3D12_TEXTURE_COPY_LOCATION dst{}, src{};
        dst.pResource = texture.get();
        dst.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
        src.pResource = upload.get();
        src.Type = D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT;
        src.PlacedFootprint = footprint;
        list->CopyTextureRegion(&dst, 0, 0, 0, &src, nullptr);
    }

    // Root signature (SRV table, sampler table), the quad pipeline and its vertices.
    void make_pipeline()
    {
        // One descriptor each at register 0, matching t0 and s0 in the shader. Samplers may not
        // share a table with other descriptors, hence two tables. The parameters point at these
        // locals, which must live until the signature is serialized.
        D3D12_DESCRIPTOR_RANGE srv = {D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 1, 0, 0,
                                      D3D12_DESCRIPTOR_RANGE_OFFSET_APPEND};
        D3D12_DESCRIPTOR_RANGE smp = {D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER, 1, 0, 0,
                                      D3D12_DESCRIPTOR_RANGE_OFFSET_APPEND};
        D3D12_ROOT_PARAMETER params[2] = {};
        params[0].ParameterType = params[1].ParameterType =
            D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE;
        params[0].DescriptorTable = {1, &srv};
        params[1].DescriptorTable = {1, &smp};
        params[0].ShaderVisibility = params[1].ShaderVisibility = D3D12_SHADER_VISIBILITY_PIXEL;
        // Without this flag a pipeline that has an input layout cannot be created with the
        // signature.
        D3D12_ROOT_SIGNATURE_DESC rs{2, params, 0, nullptr,
                                     D3D12_ROOT_SIGNATURE_FLAG_ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT};
        ptr<ID3DBlob> blob, errors;
        ASSERT_TRUE(SUCCEEDED(D3D12SerializeRootSignature(&rs, D3D_ROOT_SIGNATURE_VERSION_1,
                                                          blob.put(), errors.put())));
        ASSERT_TRUE(SUCCEEDED(
            device->CreateRootSignature(0, blob->GetBufferPointer(), blob->GetBufferSize(),
                                        qv_uuidof<ID3D12RootSignature>(), (void **)root.put())));
        ptr<ID3DBlob> vs = compile("VSMain", "vs_5_0"), ps = compile("PSMain", "ps_5_0");
        ASSERT_TRUE(vs && ps);
        // The offsets are in bytes: two position floats fill 0 to 7, so the texture coordinate
        // starts at 8.
        const D3D12_INPUT_ELEMENT_DESC layout[] = {
            {"POSITION", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 0,
             D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA, 0},
            {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 8,
             D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA, 0},
        };
        // Starts zeroed, which leaves depth and blending off. A zero is not neutral in the fields
        // below: it would mean no colour writes, no samples covered, and fill and cull modes that
        // are not valid.
        D3D12_GRAPHICS_PIPELINE_STATE_DESC pd{};
        pd.pRootSignature = root.get();
        pd.VS = {vs->GetBufferPointer(), vs->GetBufferSize()};
        pd.PS = {ps->GetBufferPointer(), ps->GetBufferSize()};
        pd.BlendState.RenderTarget[0].RenderTargetWriteMask = D3D12_COLOR_WRITE_ENABLE_ALL;
        pd.SampleMask = UINT32_MAX;
        pd.RasterizerState.FillMode = D3D12_FILL_MODE_SOLID;
        pd.RasterizerState.CullMode = D3D12_CULL_MODE_NONE;
        pd.InputLayout = {layout, 2};
        pd.PrimitiveTopologyType = D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE;
        pd.NumRenderTargets = 1;
        // Must agree with the format of the back buffer that record_draw() renders into.
        pd.RTVFormats[0] = DXGI_FORMAT_R8G8B8A8_UNORM;
        pd.SampleDesc.Count = 1;
        ASSERT_TRUE(SUCCEEDED(device->CreateGraphicsPipelineState(
            &pd, qv_uuidof<ID3D12PipelineState>(), (void **)pipeline.put())));
        // Strip order; texture v = 0 is the top row, clip y = +1 the top of the target.
        const float quad[] = {0, 0, 0, 1, 0, 1, 0, 0, 1, 0, 1, 1, 1, 1, 1, 0};
        // The vertices stay in the upload heap and are read from there, so they need no copy or
        // barrier.
        vbo = buffer(sizeof(quad));
        void *p = nullptr;
        ASSERT_TRUE(SUCCEEDED(vbo->Map(0, nullptr, &p)));
        std::memcpy(p, quad, sizeof(quad));
        vbo->Unmap(0, nullptr);
    }

    void record_draw()
    {
        // Records the state and the draw but no barriers. The caller must have the texture in the
        // pixel shader resource state and the back buffer in the render target state by this
        // point.
        ID3D12DescriptorHeap *heaps[2] = {srv_heap.get(), smp_heap.get()};
        // The heaps must be set before the tables, since the table handles point into them.
        list->SetDescriptorHeaps(2, heaps);
        list->SetPipelineState(pipeline.get());
        list->SetGraphicsRootSignature(root.get());
        // Indices 0 and 1 are the SRV and sampler parameters of make_pipeline(). They come after
        // the root signature because setting a different one discards the earlier arguments.
        list->SetGraphicsRootDescriptorTable(0, srv_heap->GetGPUDescriptorHandleForHeapStart());
        list->SetGraphicsRootDescriptorTable(1, smp_heap->GetGPUDescriptorHandleForHeapStart());
        // 64 bytes in all and 16 per vertex, which makes the four vertices of the strip.
        D3D12_VERTEX_BUFFER_VIEW view{vbo->GetGPUVirtualAddress(), 64, 16};
        list->IASetVertexBuffers(0, 1, &view);
        list->IASetPrimitiveTopology(D3D_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
        D3D12_CPU_DESCRIPTOR_HANDLE rtv = rtv_heap->GetCPUDescriptorHandleForHeapStart();
        list->OMSetRenderTargets(1, &rtv, FALSE, nullptr);
        D3D12_VIEWPORT vp{0, 0, 8, 8, 0, 1};
        // The scissor test cannot be turned off in Direct3D 12, so without a rectangle the draw
        // would be clipped away.
        D3D12_RECT sc{0, 0, 8, 8};
        list->RSSetViewports(1, &vp);
        list->RSSetScissorRects(1, &sc);
        list->DrawInstanced(4, 1, 0, 0);
    }

    void execute()
    {
        // A list must be closed before the queue accepts it. Nothing reopens it, so a test calls
        // this once, after all its recording.
        ASSERT_TRUE(SUCCEEDED(list->Close()));
        ID3D12CommandList *lists[1] = {list.get()};
        queue->ExecuteCommandLists(1, lists);
    }

    std::unique_ptr<winrt_ui::CoreWindow> window;
    ptr<ID3D12Device> device;
    ptr<ID3D12CommandQueue> queue;
    ptr<ID3D12CommandAllocator> allocator;
    ptr<ID3D12GraphicsCommandList> list;
    ptr<ID3D12DescriptorHeap> srv_heap, smp_heap, rtv_heap;
    ptr<IDXGISwapChain3> swap_chain;
    ptr<ID3D12Resource> back, texture, upload, vbo;
    ptr<ID3D12RootSignature> root;
    ptr<ID3D12PipelineState> pipeline;
    // Filled by make_texture() and read by record_copy().
    D3D12_PLACED_SUBRESOURCE_FOOTPRINT footprint{};
};

// Records copy, barriers, draw and a closing barrier in one list. The texture starts as a copy
// destination, so the copy needs no barrier before it.
TEST_F(D3d12Layer, TexturedQuadFromAPlacedFootprintLandsTopRowFirst)
{
    // An ASSERT inside a helper returns only from that helper; this wrapper ends the test as well,
    // before it works with empty pointers.
    ASSERT_NO_FATAL_FAILURE(make_swap_chain());
    ASSERT_NO_FATAL_FAILURE(make_texture(D3D12_RESOURCE_STATE_COPY_DEST));
    ASSERT_NO_FATAL_FAILURE(make_pipeline());
    record_copy();
    // Between copy and draw both resources change roles: the texture becomes readable by the pixel
    // shader and the back buffer becomes writable as a target.
    D3D12_RESOURCE_BARRIER b[2] = {
        transition(texture.get(), D3D12_RESOURCE_STATE_COPY_DEST,
                   D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE),
        transition(back.get(), D3D12_RESOURCE_STATE_PRESENT, D3D12_RESOURCE_STATE_RENDER_TARGET)};
    list->ResourceBarrier(2, b);
    record_draw();
    // The back buffer has to be back in the present state when Present is called.
    D3D12_RESOURCE_BARRIER done =
        transition(back.get(), D3D12_RESOURCE_STATE_RENDER_TARGET, D3D12_RESOURCE_STATE_PRESENT);
    list->ResourceBarrier(1, &done);
    ASSERT_NO_FATAL_FAILURE(execute());
    ASSERT_TRUE(SUCCEEDED(swap_chain->Present(1, 0)));
    EXPECT_EQ(qv_d3d_test::state_error_count(), 0u) << qv_d3d_test::state_error_last();

    std::vector<uint8_t> image;
    UINT w = 0, h = 0;
    ASSERT_TRUE(qv_d3d_test::last_image(&image, &w, &h));
    ASSERT_EQ(w, 8u);
    ASSERT_EQ(h, 8u);
    // One pixel well inside each quarter of the image. Pixel 6,1 samples u = 6.5 / 8 = 0.81 and v
    // = 1.5 / 8 = 0.19, the right texel of the top row, and must be green; its bytes start at (8 +
    // 6) * 4 = 56.
    struct probe
    {
        unsigned x, y;
        uint8_t rgb[3];
    } probes[] = {
        {1, 1, {255, 0, 0}}, {6, 1, {0, 255, 0}}, {1, 6, {0, 0, 255}}, {6, 6, {255, 255, 255}}};
    for (const probe &p : probes)
        for (int c = 0; c < 3; c++)
            EXPECT_EQ(image[(p.y * 8 + p.x) * 4 + c], p.rgb[c])
                << "pixel " << p.x << "," << p.y << " channel " << c;
}

// One deliberate mistake: the state the texture is created in, the recording that goes wrong, and
// the call that must be blamed.
struct state_case
{
    // Becomes part of the test's name, so it must be unique and made of letters and digits.
    const char *name;
    // Records the faulty command list; `make_texture` ran with `initial`.
    D3D12_RESOURCE_STATES initial;
    // A plain function pointer, so the lambdas in the table cannot capture. It takes the base
    // fixture because D3d12StateErrors is declared only after this struct.
    void (*record)(D3d12Layer *);
    // Text that the last reported error must contain.
    const char *call;
};

// Makes the protected members of the fixture public, since the table's lambdas are not members and
// could not reach them otherwise.
class D3d12StateErrors : public D3d12Layer, public ::testing::WithParamInterface<state_case>
{
public:
    using D3d12Layer::back;
    using D3d12Layer::list;
    using D3d12Layer::record_copy;
    using D3d12Layer::record_draw;
    using D3d12Layer::texture;
};

// Sets everything up correctly, lets the case record its mistake and runs the list. The count must
// be exactly 1, so a case may contain no second mistake and the setup itself must report none.
TEST_P(D3d12StateErrors, AreLoggedOnceWithTheCall)
{
    const state_case &c = GetParam();
    ASSERT_NO_FATAL_FAILURE(make_swap_chain());
    ASSERT_NO_FATAL_FAILURE(make_texture(c.initial));
    ASSERT_NO_FATAL_FAILURE(make_pipeline());
    // The lambdas cast this pointer down to D3d12StateErrors, which is valid because the running
    // test derives from it.
    c.record(this);
    ASSERT_NO_FATAL_FAILURE(execute());
    EXPECT_EQ(qv_d3d_test::state_error_count(), 1u) << qv_d3d_test::state_error_last();
    EXPECT_NE(qv_d3d_test::state_error_last().find(c.call), std::string::npos)
        << qv_d3d_test::state_error_last();
}

// Each row gets one thing wrong and keeps the rest right. In CopyIntoAShaderResource, for example,
// the upload buffer is a proper source, and the texture, created as a shader resource, is never
// moved to the copy destination state.
INSTANTIATE_TEST_SUITE_P(
    Table, D3d12StateErrors,
    ::testing::Values(
        // The texture is a shader resource; the barrier claims it is a copy destination.
        state_case{"BarrierBeforeStateDiffers", D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE,
                   [](D3d12Layer *t)
                   {
                       auto *s = static_cast<D3d12StateErrors *>(t);
                       // The after state equals the texture's real state, so only the before state
                       // is at fault.
                       D3D12_RESOURCE_BARRIER b =
                           transition(s->texture.get(), D3D12_RESOURCE_STATE_COPY_DEST,
                                      D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
                       s->list->ResourceBarrier(1, &b);
                   },
                   "ResourceBarrier"},
        state_case{"CopyIntoAShaderResource", D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE,
                   [](D3d12Layer *t) { static_cast<D3d12StateErrors *>(t)->record_copy(); },
                   "CopyTextureRegion"},
        // A draw into a back buffer still in the present state, sampling a shader resource.
        state_case{"DrawIntoAPresentBuffer", D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE,
                   [](D3d12Layer *t) { static_cast<D3d12StateErrors *>(t)->record_draw(); },
                   "DrawInstanced"},
        // A draw that samples a texture left as a copy destination.
        state_case{"DrawSamplingACopyDestination", D3D12_RESOURCE_STATE_COPY_DEST,
                   [](D3d12Layer *t)
                   {
                       auto *s = static_cast<D3d12StateErrors *>(t);
                       // The back buffer is moved to the render target state properly, so the
                       // draw's one error can come only from the texture.
                       D3D12_RESOURCE_BARRIER b =
                           transition(s->back.get(), D3D12_RESOURCE_STATE_PRESENT,
                                      D3D12_RESOURCE_STATE_RENDER_TARGET);
                       s->list->ResourceBarrier(1, &b);
                       s->record_draw();
                       // Returns the back buffer to the present state from the state it is really
                       // in, which adds no error of its own.
                       b = transition(s->back.get(), D3D12_RESOURCE_STATE_RENDER_TARGET,
                                      D3D12_RESOURCE_STATE_PRESENT);
                       s->list->ResourceBarrier(1, &b);
                   },
                   "DrawInstanced"}),
    [](const ::testing::TestParamInfo<state_case> &info) { return std::string(info.param.name); });

TEST_F(D3d12Layer, FenceSignalsItsEventAndARemovedDeviceAnswersRemoved)
{
    ptr<ID3D12Fence> fence;
    ASSERT_TRUE(SUCCEEDED(device->CreateFence(0, D3D12_FENCE_FLAG_NONE, qv_uuidof<ID3D12Fence>(),
                                              (void **)fence.put())));
    // An auto-reset event that starts unsignalled, so the first wait below must time out.
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    ASSERT_NE(event, nullptr);
    // Asks for the event once the fence reaches 1; it was created at 0, so nothing is due yet.
    ASSERT_TRUE(SUCCEEDED(fence->SetEventOnCompletion(1, event)));
    EXPECT_EQ(WaitForSingleObject(event, 0), (DWORD)WAIT_TIMEOUT);
    // The checks that follow do not block: the wait has a timeout of 0. They hold only if the
    // signal has taken effect by the time the call returns.
    ASSERT_TRUE(SUCCEEDED(queue->Signal(fence.get(), 1)));
    EXPECT_EQ(fence->GetCompletedValue(), 1u);
    EXPECT_EQ(WaitForSingleObject(event, 0), (DWORD)WAIT_OBJECT_0);

    ASSERT_NO_FATAL_FAILURE(make_swap_chain());
    // Counted on from the frames already presented, so that the very next Present loses the
    // device.
    qv_d3d_test::remove_device_at(qv_d3d_test::presented_frames() + 1);
    EXPECT_EQ(swap_chain->Present(1, 0), DXGI_ERROR_DEVICE_REMOVED);
    // A lost device reports the highest possible value, so code that waits for a fence to reach
    // some value does not wait forever.
    EXPECT_EQ(fence->GetCompletedValue(), UINT64_MAX);
    // Creation is tried with the arguments that worked at the start of the test, so the removal
    // accounts for the different result.
    ptr<ID3D12Fence> late;
    EXPECT_EQ(device->CreateFence(0, D3D12_FENCE_FLAG_NONE, qv_uuidof<ID3D12Fence>(),
                                  (void **)late.put()),
              DXGI_ERROR_DEVICE_REMOVED);
    CloseHandle(event);
}

TEST_F(D3d12Layer, RootSignaturesRejectMixedTablesAndBadBlobs)
{
    // A shader resource and a sampler at table offsets 0 and 1, laid out correctly apart from
    // sharing one table.
    D3D12_DESCRIPTOR_RANGE ranges[2] = {{D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 1, 0, 0, 0},
                                        {D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER, 1, 0, 0, 1}};
    D3D12_ROOT_PARAMETER param{};
    param.ParameterType = D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE;
    param.DescriptorTable = {2, ranges};
    D3D12_ROOT_SIGNATURE_DESC rs{1, &param, 0, nullptr, D3D12_ROOT_SIGNATURE_FLAG_NONE};
    ptr<ID3DBlob> blob, errors;
    EXPECT_TRUE(FAILED(
        D3D12SerializeRootSignature(&rs, D3D_ROOT_SIGNATURE_VERSION_1, blob.put(), errors.put())));
    ASSERT_TRUE(errors);
    // Looks for part of the message, so that a refusal for some other reason does not pass.
    EXPECT_NE(std::string((const char *)errors->GetBufferPointer()).find("mixes samplers"),
              std::string::npos);

    // A well-formed blob cut short or with its words garbled is refused, never read past.
    param.DescriptorTable = {1, ranges};
    // The table now covers only the first range, the shader resource, which is legal. The
    // description points at param, so it picks up the change without being rebuilt.
    ASSERT_TRUE(SUCCEEDED(
        D3D12SerializeRootSignature(&rs, D3D_ROOT_SIGNATURE_VERSION_1, blob.put(), errors.put())));
    // A copy that can be cut and altered without touching the blob.
    std::vector<uint8_t> bytes((const uint8_t *)blob->GetBufferPointer(),
                               (const uint8_t *)blob->GetBufferPointer() + blob->GetBufferSize());
    ptr<ID3D12RootSignature> out;
    // The whole blob is accepted first, which shows that the refusals below come from the damage
    // and not from the signature.
    EXPECT_TRUE(SUCCEEDED(device->CreateRootSignature(
        0, bytes.data(), bytes.size(), qv_uuidof<ID3D12RootSignature>(), (void **)out.put())));
    // Tries each shorter length in steps of 4 bytes, up to the last one below the full size.
    for (size_t cut = 4; cut < bytes.size(); cut += 4)
        EXPECT_TRUE(FAILED(device->CreateRootSignature(
            0, bytes.data(), cut, qv_uuidof<ID3D12RootSignature>(), (void **)out.put())))
            << cut;
    // The blob describes one parameter; it now claims far more than its unchanged size can hold.
    bytes[8] = 0xFF; // parameter count
    EXPECT_TRUE(FAILED(device->CreateRootSignature(
        0, bytes.data(), bytes.size(), qv_uuidof<ID3D12RootSignature>(), (void **)out.put())));
}

} // namespace
