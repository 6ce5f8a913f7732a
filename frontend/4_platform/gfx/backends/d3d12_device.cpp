// The "d3d12" driver's groundwork: adapter and device, queue with its fence, the swap chain, the
// three descriptor heaps with their slot allocator, the root signatures, samplers, textures with
// their uploads and GPU mipmaps, and upload buffers.
#include "4_platform/gfx/backends/d3d12_common.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include <lists/string_list.h>
#include <log/log.h>

#include "1_base/configuration/configuration.h"
#include "1_base/services/host_config.h"
#include "4_platform/gfx/backends/dxgi_common.h"
#include "win32/threads.h"

// Brings up a Direct3D 12 device and supplies the pieces the driver draws with, all kept in one
// shared d3d12_driver_state. The device comes first; the queue and the descriptor heaps are made
// from it, and the swap chain needs both, since it is created on the queue and its back buffers
// are viewed through slots reserved in the render-target heap. Textures take their views from a
// slot allocator over those heaps. Pixels travel in two steps: an update writes them to a
// CPU-visible upload buffer and marks the texture dirty, then an upload records the GPU copy and
// builds the mip levels.
static void wide_to_utf8(const WCHAR *in, size_t in_len, char *out, size_t out_size)
{
    size_t o = 0;
    for (size_t i = 0; i < in_len && in[i]; i++)
    {
        uint32_t c = (uint32_t)in[i];
        char buf[4];
        size_t n;
        if (c < 0x80)
        {
            buf[0] = (char)c;
            n = 1;
        }
        else if (c < 0x800)
        {
            // Two-byte form, for example 0xE9 becomes 0xC3 0xA9: the top bits 0x03 go into the
            // lead byte and the low six bits 0x29 into the second.
            buf[0] = (char)(0xC0 | (c >> 6));
            buf[1] = (char)(0x80 | (c & 0x3F));
            n = 2;
        }
        else if (c < 0x10000)
        {
            buf[0] = (char)(0xE0 | (c >> 12));
            buf[1] = (char)(0x80 | ((c >> 6) & 0x3F));
            buf[2] = (char)(0x80 | (c & 0x3F));
            n = 3;
        }
        else
        {
            buf[0] = (char)(0xF0 | (c >> 18));
            buf[1] = (char)(0x80 | ((c >> 12) & 0x3F));
            buf[2] = (char)(0x80 | ((c >> 6) & 0x3F));
            buf[3] = (char)(0x80 | (c & 0x3F));
            n = 4;
        }
        // Stops before a character that would not fit whole together with the terminator, so the
        // output is never cut inside a sequence. With out_size 4 and 2 bytes written, a 3-byte
        // character gives 5 >= 4 and is dropped.
        if (o + n >= out_size)
            break;
        std::memcpy(out + o, buf, n);
        o += n;
    }
    if (out_size)
        out[o] = '\0';
}

// The table stores the pointer itself, so a published list has to stay alive until another list or
// null is published in its place.
void d3d12_publish_gpu_list(string_list *list)
{
    for (video_gpu_list_entry_t &e : video_state_get_ptr()->gpu_list)
        if (e.api == 7)
            e.list = list;
}

bool d3d12_create_device(d3d12_driver_state *d3d)
{
    if (FAILED(CreateDXGIFactory1(qv_uuidof<IDXGIFactory2>(), (void **)&d3d->factory)) ||
        !d3d->factory)
    {
        d3d->factory = nullptr;
        log_error("[D3D12]: Could not create D3D12 device.\n");
        return false;
    }
    // A list left from an earlier start is freed here, so a repeated call does not pile up lists.
    if (d3d->gpu_list)
        string_list_free(d3d->gpu_list);
    d3d->gpu_list = string_list_new();
    for (unsigned i = 0; i < D3D12_MAX_GPU_COUNT; i++)
    {
        IDXGIAdapter1 *adapter = nullptr;
        // EnumAdapters1 fails once the index passes the last adapter, which is the normal way out
        // of this loop.
        if (FAILED(d3d->factory->EnumAdapters1(i, &adapter)) || !adapter)
            break;
        DXGI_ADAPTER_DESC1 desc{};
        char name[256];
        // If GetDesc1 fails the name stays empty but is still appended. That keeps list position,
        // adapters[] position and the logged index equal, which the lookup by index further down
        // relies on.
        name[0] = '\0';
        if (SUCCEEDED(adapter->GetDesc1(&desc)))
            wide_to_utf8(desc.Description, sizeof(desc.Description) / sizeof(desc.Description[0]),
                         name, sizeof(name));
        log_info("[D3D12]: Found GPU at index %d: %s\n", (int)i, name);
        union string_list_elem_attr attr;
        attr.i = 0;
        string_list_append(d3d->gpu_list, name, attr);
        // The reference from EnumAdapters1 is kept here and not released in this function; the
        // driver state owns it from now on.
        d3d->adapters[i] = adapter;
        d3d->adapter_count = i + 1;
    }
    d3d12_publish_gpu_list(d3d->gpu_list);

    int index = 0;
    if (dxgi_gpu_index_choose(host_settings()->ints.d3d12_gpu_index, d3d->adapter_count, "D3D12",
                              &index) &&
        index < (int)d3d->gpu_list->size)
        std::snprintf(video_state_get_ptr()->current_gpu_name,
                      sizeof(video_state_get_ptr()->current_gpu_name), "%.127s",
                      d3d->gpu_list->elems[index].data);
    // With no adapter found this is null, and D3D12CreateDevice then picks the system's default
    // adapter. Feature level 11_0 is the minimum asked for, not a cap.
    d3d->adapter = d3d->adapter_count ? d3d->adapters[index] : nullptr;

    if (FAILED(D3D12CreateDevice(d3d->adapter, D3D_FEATURE_LEVEL_11_0, qv_uuidof<ID3D12Device>(),
                                 (void **)&d3d->device)) ||
        !d3d->device)
    {
        d3d->device = nullptr;
        log_error("[D3D12]: Could not create D3D12 device.\n");
        return false;
    }
    return true;
}

// Needs the device. Each failure returns at once and leaves the objects made so far in the driver
// state, so cleanup has to cope with a partly filled set.
bool d3d12_create_queue(d3d12_driver_state *d3d)
{
    D3D12_COMMAND_QUEUE_DESC qd = {D3D12_COMMAND_LIST_TYPE_DIRECT,
                                   D3D12_COMMAND_QUEUE_PRIORITY_NORMAL,
                                   D3D12_COMMAND_QUEUE_FLAG_NONE, 0};
    if (FAILED(d3d->device->CreateCommandQueue(&qd, qv_uuidof<ID3D12CommandQueue>(),
                                               (void **)&d3d->queue)))
        return false;
    if (FAILED(d3d->device->CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE_DIRECT,
                                                   qv_uuidof<ID3D12CommandAllocator>(),
                                                   (void **)&d3d->allocator)))
        return false;
    if (FAILED(d3d->device->CreateCommandList(
            0, D3D12_COMMAND_LIST_TYPE_DIRECT, d3d->allocator, d3d->stock_pipe,
            qv_uuidof<ID3D12GraphicsCommandList>(), (void **)&d3d->cmd)))
        return false;
    // A new command list starts out recording. It is closed here so that a frame can begin with
    // Reset, which is only allowed on a closed list.
    d3d->cmd->Close();
    if (FAILED(d3d->device->CreateFence(0, D3D12_FENCE_FLAG_NONE, qv_uuidof<ID3D12Fence>(),
                                        (void **)&d3d->fence)))
        return false;
    d3d->fence_value = 0;
    // An auto-reset event: each finished wait clears it, so d3d12_wait_gpu can use it again
    // without a ResetEvent.
    d3d->fence_event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    return d3d->fence_event != nullptr;
}

// Blocks until the GPU has finished everything submitted to the queue so far. Work still being
// recorded in the command list is not covered, as only executed lists come before the signal. Does
// nothing if the queue or fence was never made.
void d3d12_wait_gpu(d3d12_driver_state *d3d)
{
    if (!d3d || !d3d->queue || !d3d->fence)
        return;
    // Each wait uses a fresh, higher value. The fence starts at 0, so the first wait signals 1 and
    // cannot be satisfied by the initial state.
    d3d->fence_value++;
    d3d->queue->Signal(d3d->fence, d3d->fence_value);
    // The event is used only if the GPU is still behind. On a removed device the fence reads
    // UINT64_MAX, so the wait is skipped instead of hanging.
    if (d3d->fence->GetCompletedValue() < d3d->fence_value)
    {
        d3d->fence->SetEventOnCompletion(d3d->fence_value, d3d->fence_event);
        WaitForSingleObject(d3d->fence_event, 0xFFFFFFFFu);
    }
}

static void d3d12_release_back_buffers(d3d12_driver_state *d3d)
{
    for (int i = 0; i < 2; i++)
        if (d3d->renderTargets[i])
        {
            d3d->renderTargets[i]->Release();
            d3d->renderTargets[i] = nullptr;
        }
}

bool d3d12_take_back_buffers(d3d12_driver_state *d3d)
{
    // The old references go first. ResizeBuffers fails while any back buffer is still held, and
    // GetBuffer would otherwise overwrite pointers that still own a reference.
    d3d12_release_back_buffers(d3d);
    for (int i = 0; i < 2; i++)
    {
        if (FAILED(d3d->swapchain->GetBuffer(i, qv_uuidof<ID3D12Resource>(),
                                             (void **)&d3d->renderTargets[i])) ||
            !d3d->renderTargets[i])
        {
            d3d->renderTargets[i] = nullptr;
            return false;
        }
        // The view is written into the same reserved slot each time, so taking the buffers again
        // after a resize uses up no further render-target descriptors.
        d3d->device->CreateRenderTargetView(d3d->renderTargets[i], nullptr, d3d->desc_handle[i]);
    }
    return true;
}

// Call it after d3d12_create_queue and d3d12_create_root_signatures_and_heaps: the chain is
// created on the queue, and desc_handle[] must already hold the two slots for the back buffer
// views.
bool d3d12_create_swap_chain(d3d12_driver_state *d3d, unsigned width, unsigned height,
                             void *corewindow)
{
    DXGI_SWAP_CHAIN_DESC1 desc{};
    desc.Width = width;
    desc.Height = height;
    desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    desc.SampleDesc.Count = 1;
    desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
    desc.BufferCount = 2;
    desc.Scaling = DXGI_SCALING_STRETCH;
    // The flip model needs at least two buffers and no multisampling, which is why BufferCount is
    // 2 and SampleDesc.Count is 1 above.
    desc.SwapEffect = DXGI_SWAP_EFFECT_FLIP_DISCARD;
    desc.AlphaMode = DXGI_ALPHA_MODE_UNSPECIFIED;
    // ResizeBuffers has to be given this flag again, as a swap chain cannot gain or lose tearing
    // support after creation.
    desc.Flags = DXGI_SWAP_CHAIN_FLAG_ALLOW_TEARING;
    IDXGISwapChain1 *chain = nullptr;
    HRESULT hr = d3d->factory->CreateSwapChainForCoreWindow(d3d->queue, (IUnknown *)corewindow,
                                                            &desc, nullptr, &chain);
    if (FAILED(hr) || !chain)
    {
        log_error("[D3D12]: Failed to create the swap chain (0x%08X)\n", (unsigned)hr);
        return false;
    }
    hr = chain->QueryInterface(qv_uuidof<IDXGISwapChain3>(), (void **)&d3d->swapchain);
    // QueryInterface took its own reference, so the first interface is released whether or not the
    // query worked.
    chain->Release();
    if (FAILED(hr) || !d3d->swapchain)
    {
        d3d->swapchain = nullptr;
        log_error("[D3D12]: Failed to create the swap chain (0x%08X)\n", (unsigned)hr);
        return false;
    }
    // Flip-model buffers rotate, so the current index is asked from the swap chain and not assumed
    // to be 0.
    d3d->back_buffer_index = d3d->swapchain->GetCurrentBackBufferIndex();
    if (!d3d12_take_back_buffers(d3d))
        return false;
    d3d->chain_width = width;
    d3d->chain_height = height;
    d3d->chain_viewport = {0, 0, (float)width, (float)height, 0.0f, 1.0f};
    d3d->chain_scissor = {0, 0, (LONG)width, (LONG)height};
    return true;
}

// Descriptor heaps.

bool d3d12_init_descriptor_heap(ID3D12Device *device, d3d12_descriptor_heap *heap)
{
    if (FAILED(device->CreateDescriptorHeap(&heap->desc, qv_uuidof<ID3D12DescriptorHeap>(),
                                            (void **)&heap->handle)) ||
        !heap->handle)
    {
        heap->handle = nullptr;
        return false;
    }
    heap->cpu = heap->handle->GetCPUDescriptorHandleForHeapStart();
    // Only shader-visible heaps have GPU addresses. For the render-target heap gpu is left as it
    // was, and d3d12_descriptor_alloc hands out 0 for it if that is zero.
    if (heap->desc.Flags & D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE)
        heap->gpu = heap->handle->GetGPUDescriptorHandleForHeapStart();
    heap->stride = device->GetDescriptorHandleIncrementSize(heap->desc.Type);
    // One byte per descriptor, 0 for free and 1 for taken; calloc therefore starts with every slot
    // free.
    heap->map = (uint8_t *)std::calloc(heap->desc.NumDescriptors, 1);
    heap->start = 0;
    return heap->map != nullptr;
}

void d3d12_free_descriptor_heap(d3d12_descriptor_heap *heap)
{
    if (heap->handle)
        heap->handle->Release();
    std::free(heap->map);
    heap->handle = nullptr;
    heap->map = nullptr;
}

// First-fit search. No free slot ever lies below heap->start, so the scan can begin there: taking
// a slot moves start just past it, and freeing a lower one moves it back. On a fresh heap
// successive calls return neighbouring slots, which the pass tables depend on.
bool d3d12_descriptor_alloc(d3d12_descriptor_heap *heap, D3D12_CPU_DESCRIPTOR_HANDLE *cpu,
                            D3D12_GPU_DESCRIPTOR_HANDLE *gpu)
{
    if (!heap || !heap->map)
        return false;
    for (unsigned i = (unsigned)heap->start; i < heap->desc.NumDescriptors; i++)
    {
        if (heap->map[i])
            continue;
        heap->map[i] = 1;
        heap->start = (int)i + 1;
        // Slot number times stride from the heap base: with a stride of 32, slot 5 lies 160 bytes
        // in. Either output may be null when the caller does not need it.
        if (cpu)
            cpu->ptr = heap->cpu.ptr + (SIZE_T)i * heap->stride;
        if (gpu)
            gpu->ptr = heap->gpu.ptr ? heap->gpu.ptr + (UINT64)i * heap->stride : 0;
        return true;
    }
    log_error("[D3D12]: Descriptor heap of %u descriptors is full.\n", heap->desc.NumDescriptors);
    return false;
}

// Turns the address back into a slot number, so offset 160 at stride 32 is slot 5. Null handles,
// addresses below the heap, past its end or between two slots are ignored. The descriptor itself
// is not erased, only its slot becomes free for reuse.
void d3d12_descriptor_free(d3d12_descriptor_heap *heap, D3D12_CPU_DESCRIPTOR_HANDLE handle)
{
    if (!heap || !heap->map || !handle.ptr || handle.ptr < heap->cpu.ptr)
        return;
    SIZE_T off = handle.ptr - heap->cpu.ptr;
    if (off % heap->stride)
        return;
    unsigned i = (unsigned)(off / heap->stride);
    if (i >= heap->desc.NumDescriptors)
        return;
    heap->map[i] = 0;
    // Keeps the rule that nothing below start is free: freeing slot 5 while start is 9 moves start
    // to 5, so the next allocation finds it.
    if ((int)i < heap->start)
        heap->start = (int)i;
}

// Root signatures.

static bool d3d12_make_root_signature(ID3D12Device *device, const D3D12_ROOT_SIGNATURE_DESC *desc,
                                      ID3D12RootSignature **out)
{
    // Serialising can leave a message blob on success as well as on failure, so both paths release
    // it. If serialising fails, *out is not written, so the caller's pointer must start as null
    // for a null test to show the failure.
    ID3DBlob *blob = nullptr, *error = nullptr;
    HRESULT hr = D3D12SerializeRootSignature(desc, D3D_ROOT_SIGNATURE_VERSION_1, &blob, &error);
    if (FAILED(hr))
    {
        log_error("[D3D12]: CreateRootSignature failed : %s",
                  error ? (const char *)error->GetBufferPointer() : "(no text)");
        if (error)
            error->Release();
        return false;
    }
    if (error)
        error->Release();
    hr = device->CreateRootSignature(0, blob->GetBufferPointer(), blob->GetBufferSize(),
                                     qv_uuidof<ID3D12RootSignature>(), (void **)out);
    blob->Release();
    if (FAILED(hr))
        *out = nullptr;
    return SUCCEEDED(hr);
}

// Builds the layout shared by draws: parameter 0 is a table of textures from t0, parameter 1 a
// table of samplers from s0, parameters 2 and 3 are constant buffers b0 and b1. Code that sets
// root arguments depends on this order. Samplers need a table of their own because they live in a
// separate heap type.
static bool d3d12_graphics_root(ID3D12Device *device, UINT textures, ID3D12RootSignature **out)
{
    D3D12_DESCRIPTOR_RANGE srv = {D3D12_DESCRIPTOR_RANGE_TYPE_SRV, textures, 0, 0,
                                  D3D12_DESCRIPTOR_RANGE_OFFSET_APPEND};
    D3D12_DESCRIPTOR_RANGE sampler = {D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER, textures, 0, 0,
                                      D3D12_DESCRIPTOR_RANGE_OFFSET_APPEND};
    D3D12_ROOT_PARAMETER params[4] = {};
    params[0].ParameterType = D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE;
    params[0].DescriptorTable = {1, &srv};
    // Textures and samplers are visible to the pixel stage only; a vertex shader that samples
    // would not match this signature. The constant buffers are open to all stages.
    params[0].ShaderVisibility = D3D12_SHADER_VISIBILITY_PIXEL;
    params[1].ParameterType = D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE;
    params[1].DescriptorTable = {1, &sampler};
    params[1].ShaderVisibility = D3D12_SHADER_VISIBILITY_PIXEL;
    for (int i = 2; i < 4; i++)
    {
        params[i].ParameterType = D3D12_ROOT_PARAMETER_TYPE_CBV;
        params[i].Descriptor = {(UINT)(i - 2), 0};
        params[i].ShaderVisibility = D3D12_SHADER_VISIBILITY_ALL;
    }
    D3D12_ROOT_SIGNATURE_DESC desc = {4, params, 0, nullptr,
                                      D3D12_ROOT_SIGNATURE_FLAG_ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT};
    return d3d12_make_root_signature(device, &desc, out);
}

// The layout for mipmap generation, matched by d3d12_texture_upload: parameter 0 is the source
// texture t0, parameter 1 the written level u0, parameter 2 three 32-bit constants in b0. Changing
// the count or order means changing the upload code and the compute shader too.
static bool d3d12_compute_root(ID3D12Device *device, ID3D12RootSignature **out)
{
    D3D12_DESCRIPTOR_RANGE srv = {D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 1, 0, 0,
                                  D3D12_DESCRIPTOR_RANGE_OFFSET_APPEND};
    D3D12_DESCRIPTOR_RANGE uav = {D3D12_DESCRIPTOR_RANGE_TYPE_UAV, 1, 0, 0,
                                  D3D12_DESCRIPTOR_RANGE_OFFSET_APPEND};
    D3D12_ROOT_PARAMETER params[3] = {};
    params[0].ParameterType = D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE;
    params[0].DescriptorTable = {1, &srv};
    params[1].ParameterType = D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE;
    params[1].DescriptorTable = {1, &uav};
    params[2].ParameterType = D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS;
    params[2].Constants = {0, 0, 3};
    D3D12_STATIC_SAMPLER_DESC point{};
    point.Filter = D3D12_FILTER_MIN_MAG_MIP_POINT;
    point.AddressU = point.AddressV = point.AddressW = D3D12_TEXTURE_ADDRESS_MODE_CLAMP;
    point.MaxAnisotropy = 1;
    point.ComparisonFunc = D3D12_COMPARISON_FUNC_NEVER;
    point.MinLOD = -3.4028235e38f;
    point.MaxLOD = 3.4028235e38f;
    point.ShaderRegister = 0;
    D3D12_ROOT_SIGNATURE_DESC desc = {3, params, 1, &point, (D3D12_ROOT_SIGNATURE_FLAGS)0x3E};
    return d3d12_make_root_signature(device, &desc, out);
}

bool d3d12_create_root_signatures_and_heaps(d3d12_driver_state *d3d)
{
    // The return values are dropped here; the null test on the three pointers below catches a
    // failure.
    d3d12_graphics_root(d3d->device, 1, &d3d->default_rs);
    d3d12_graphics_root(d3d->device, D3D12_MAX_TEXTURES, &d3d->slang_rs);
    d3d12_compute_root(d3d->device, &d3d->compute_rs);
    if (!d3d->default_rs || !d3d->slang_rs || !d3d->compute_rs)
        return false;

    d3d->rtv_heap.desc = {D3D12_DESCRIPTOR_HEAP_TYPE_RTV, D3D12_RTV_HEAP_SIZE,
                          D3D12_DESCRIPTOR_HEAP_FLAG_NONE, 0};
    d3d->srv_heap.desc = {D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, D3D12_SRV_HEAP_SIZE,
                          D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE, 0};
    d3d->sampler_heap.desc = {D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER, D3D12_SAMPLER_HEAP_SIZE,
                              D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE, 0};
    // Must happen before any texture is made, since d3d12_texture_init takes its slots from
    // srv_heap.
    if (!d3d12_init_descriptor_heap(d3d->device, &d3d->rtv_heap) ||
        !d3d12_init_descriptor_heap(d3d->device, &d3d->srv_heap) ||
        !d3d12_init_descriptor_heap(d3d->device, &d3d->sampler_heap))
        return false;

    // The render-target heap is used up exactly: 2 back buffers plus 64 passes with 2 views each
    // make 130, the value of D3D12_RTV_HEAP_SIZE. Another render-target view needs a larger heap.
    for (int i = 0; i < 2; i++)
        if (!d3d12_descriptor_alloc(&d3d->rtv_heap, &d3d->desc_handle[i], nullptr))
            return false;
    for (int p = 0; p < D3D12_MAX_PASSES; p++)
        for (int k = 0; k < 2; k++)
            if (!d3d12_descriptor_alloc(&d3d->rtv_heap, &d3d->pass_rtv[p][k], nullptr))
                return false;
    // Reserves 16 neighbouring slots per pass in both heaps, so pass 3 gets slots 48 to 63. A
    // descriptor table is one base address with the rest following it, so this has to run while
    // the heaps are fresh and without gaps. It takes 1024 slots of each, leaving 2048 views for
    // textures and 8 samplers.
    for (int p = 0; p < D3D12_MAX_PASSES; p++)
    {
        for (int k = 0; k < D3D12_MAX_TEXTURES; k++)
        {
            D3D12_CPU_DESCRIPTOR_HANDLE cpu;
            D3D12_GPU_DESCRIPTOR_HANDLE gpu;
            if (!d3d12_descriptor_alloc(&d3d->srv_heap, &cpu, &gpu))
                return false;
            // Only the first slot is remembered; the other 15 are reached by adding the heap's
            // stride.
            if (k == 0)
            {
                d3d->pass_srv_cpu[p] = cpu;
                d3d->pass_srv_table[p] = gpu;
            }
            if (!d3d12_descriptor_alloc(&d3d->sampler_heap, &cpu, &gpu))
                return false;
            if (k == 0)
            {
                d3d->pass_sampler_cpu[p] = cpu;
                d3d->pass_sampler_table[p] = gpu;
            }
        }
    }
    return true;
}

// Fills rows 1 (linear) and 2 (nearest) and leaves row 0 to other code. The 4 wrap modes times 2
// filters take exactly the 8 sampler slots left after the pass tables, so calling it a second time
// on the same heap finds it full.
void d3d12_create_samplers(d3d12_driver_state *d3d)
{
    // The order must follow d3d12_wrap_column, because the position here becomes the column in
    // samplers[][].
    static const D3D12_TEXTURE_ADDRESS_MODE modes[D3D12_WRAP_COUNT] = {
        D3D12_TEXTURE_ADDRESS_MODE_BORDER, D3D12_TEXTURE_ADDRESS_MODE_CLAMP,
        D3D12_TEXTURE_ADDRESS_MODE_WRAP, D3D12_TEXTURE_ADDRESS_MODE_MIRROR};
    for (int w = 0; w < D3D12_WRAP_COUNT; w++)
        for (int f = 0; f < 2; f++)
        {
            D3D12_SAMPLER_DESC desc{};
            desc.Filter = f == 0 ? D3D12_FILTER_MIN_MAG_MIP_LINEAR : D3D12_FILTER_MIN_MAG_MIP_POINT;
            desc.AddressU = desc.AddressV = desc.AddressW = modes[w];
            desc.MaxAnisotropy = 1;
            desc.ComparisonFunc = D3D12_COMPARISON_FUNC_NEVER;
            // The widest float range, so sampling is not limited to certain mip levels.
            desc.MinLOD = -3.4028235e38f;
            desc.MaxLOD = 3.4028235e38f;
            D3D12_CPU_DESCRIPTOR_HANDLE cpu;
            D3D12_GPU_DESCRIPTOR_HANDLE gpu{};
            if (d3d12_descriptor_alloc(&d3d->sampler_heap, &cpu, &gpu))
                d3d->device->CreateSampler(&desc, cpu);
            // If no slot was free, the zeroed handle is stored.
            d3d->samplers[1 + f][w] = gpu;
        }
}

// Upload buffers.

D3D12_GPU_VIRTUAL_ADDRESS d3d12_create_upload_buffer(ID3D12Device *device, UINT size,
                                                     ID3D12Resource **buffer)
{
    D3D12_HEAP_PROPERTIES heap{};
    heap.Type = D3D12_HEAP_TYPE_UPLOAD;
    heap.CreationNodeMask = heap.VisibleNodeMask = 1;
    D3D12_RESOURCE_DESC desc{};
    desc.Dimension = D3D12_RESOURCE_DIMENSION_BUFFER;
    desc.Width = size;
    desc.Height = 1;
    desc.DepthOrArraySize = 1;
    desc.MipLevels = 1;
    desc.SampleDesc.Count = 1;
    desc.Layout = D3D12_TEXTURE_LAYOUT_ROW_MAJOR;
    *buffer = nullptr;
    // Resources in an upload heap must be created in GENERIC_READ and stay in that state, so these
    // buffers never need a transition.
    if (FAILED(device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc,
                                               D3D12_RESOURCE_STATE_GENERIC_READ, nullptr,
                                               qv_uuidof<ID3D12Resource>(), (void **)buffer)) ||
        !*buffer)
    {
        *buffer = nullptr;
        return 0;
    }
    return (*buffer)->GetGPUVirtualAddress();
}

bool d3d12_create_quad_buffer(ID3D12Device *device, D3D12_VERTEX_BUFFER_VIEW *view,
                              ID3D12Resource **buffer)
{
    // A unit square in triangle-strip order. Texture v runs against position y, so y = 0 has v = 1
    // and y = 1 has v = 0, because positions count upward while texture rows count downward.
    static const d3d12_vertex_t vertices[4] = {
        {{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}},
        {{0.0f, 1.0f}, {0.0f, 0.0f}, {1.0f, 1.0f, 1.0f, 1.0f}},
        {{1.0f, 0.0f}, {1.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}},
        {{1.0f, 1.0f}, {1.0f, 0.0f}, {1.0f, 1.0f, 1.0f, 1.0f}},
    };
    view->SizeInBytes = sizeof(vertices);
    view->StrideInBytes = sizeof(d3d12_vertex_t);
    view->BufferLocation = d3d12_create_upload_buffer(device, view->SizeInBytes, buffer);
    if (!view->BufferLocation)
        return false;
    void *p = nullptr;
    // An empty read range tells the driver that the CPU will only write.
    D3D12_RANGE none = {0, 0};
    // On this path the buffer has already been made and stays in *buffer, still owned by the
    // caller.
    if (FAILED((*buffer)->Map(0, &none, &p)) || !p)
        return false;
    std::memcpy(p, vertices, sizeof(vertices));
    (*buffer)->Unmap(0, nullptr);
    return true;
}

// Textures.

DXGI_FORMAT d3d12_pick_format(ID3D12Device *device, DXGI_FORMAT wanted, UINT support1,
                              UINT support2)
{
    const DXGI_FORMAT *list = dxgi_format_fallbacks(wanted);
    DXGI_FORMAT single[2] = {wanted, DXGI_FORMAT_UNKNOWN};
    // A format without a fallback list is tried alone; both lists end in DXGI_FORMAT_UNKNOWN.
    if (!list)
        list = single;
    for (; *list != DXGI_FORMAT_UNKNOWN; list++)
    {
        D3D12_FEATURE_DATA_FORMAT_SUPPORT fs{};
        fs.Format = *list;
        if (SUCCEEDED(device->CheckFeatureSupport(D3D12_FEATURE_FORMAT_SUPPORT, &fs, sizeof(fs))) &&
            ((UINT)fs.Support1 & support1) == support1 &&
            ((UINT)fs.Support2 & support2) == support2)
            return *list;
    }
    return DXGI_FORMAT_UNKNOWN;
}

// Direct3D 12 does not look up the current state, so before has to be the state the resource is
// really in at that point of the command list.
void d3d12_transition(ID3D12GraphicsCommandList *cmd, ID3D12Resource *resource,
                      D3D12_RESOURCE_STATES before, D3D12_RESOURCE_STATES after, UINT subresource)
{
    D3D12_RESOURCE_BARRIER b{};
    b.Type = D3D12_RESOURCE_BARRIER_TYPE_TRANSITION;
    b.Transition = {resource, subresource, before, after};
    cmd->ResourceBarrier(1, &b);
}

// Releases at once, so the GPU must be done with the texture. The description, srv_heap, sampler
// and rt_view are kept, which lets d3d12_texture_init rebuild the record. The rt_view slot is not
// given back, as it was not allocated here. A second call does nothing.
void d3d12_texture_free(d3d12_texture_rec *t)
{
    if (!t)
        return;
    if (t->srv_heap)
    {
        for (unsigned i = 0; i < 16; i++)
            if (t->cpu_descriptor[i].ptr)
                d3d12_descriptor_free(t->srv_heap, t->cpu_descriptor[i]);
    }
    for (unsigned i = 0; i < 16; i++)
    {
        // Clearing the handles matters: freeing a stale one again could release a slot that
        // another texture has taken since.
        t->cpu_descriptor[i].ptr = 0;
        t->gpu_descriptor[i].ptr = 0;
    }
    if (t->handle)
        t->handle->Release();
    if (t->upload_buffer)
        t->upload_buffer->Release();
    t->handle = nullptr;
    t->upload_buffer = nullptr;
}

bool d3d12_texture_init(ID3D12Device *device, d3d12_texture_rec *t)
{
    // Whatever the record held is dropped first, so the same record can be initialised again with
    // a new size. The record must start zeroed and have srv_heap set.
    d3d12_texture_free(t);
    D3D12_RESOURCE_DESC &desc = t->desc;
    if (!desc.MipLevels)
        desc.MipLevels = 1;
    unsigned top = desc.MipLevels - 1u;
    // Too many means that both sides would shrink to 0 at the last level. A 256 x 64 texture may
    // have 9 levels, as 256 >> 8 is 1, but not 10. The test against 32 comes first because
    // shifting a 32-bit height that far is undefined.
    bool too_many = top >= 32 || (!(desc.Width >> top) && !(desc.Height >> top));
    if (too_many)
    {
        // Recounts a chain that stops while the image is still fairly large. For 256 x 256 both
        // sides start at 8 and the count reaches 5, so the last level is 16 x 16; for 256 x 64 the
        // height runs out first and the count is 3. A width under 32 gets a single level.
        unsigned count = 1;
        if (desc.Width > 31)
        {
            unsigned w = (unsigned)desc.Width >> 5, h = desc.Height >> 5;
            while (h > 0)
            {
                count++;
                if (w <= 1)
                    break;
                w >>= 1;
                h >>= 1;
            }
        }
        desc.MipLevels = (UINT16)count;
    }
    UINT support1 = D3D12_FORMAT_SUPPORT1_TEXTURE2D | D3D12_FORMAT_SUPPORT1_SHADER_SAMPLE,
         support2 = 0;
    // Levels past the first are written by a compute shader, so the texture must allow unordered
    // access and the format must support typed stores.
    if (desc.MipLevels > 1)
    {
        desc.Flags =
            (D3D12_RESOURCE_FLAGS)(desc.Flags | D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS);
        support1 |= D3D12_FORMAT_SUPPORT1_MIP;
        support2 |= D3D12_FORMAT_SUPPORT2_UAV_TYPED_STORE;
    }
    if (desc.Flags & D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET)
        support1 |= D3D12_FORMAT_SUPPORT1_RENDER_TARGET;
    desc.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE2D;
    desc.DepthOrArraySize = 1;
    desc.SampleDesc.Count = 1;
    desc.Layout = D3D12_TEXTURE_LAYOUT_UNKNOWN;
    // The chosen format replaces the wanted one in the record. d3d12_texture_update converts to
    // this value, so it must match the resource.
    desc.Format = d3d12_pick_format(device, desc.Format, support1, support2);
    if (desc.Format == DXGI_FORMAT_UNKNOWN)
    {
        log_error("[D3D12]: No texture format for a %u x %u texture.\n", (unsigned)desc.Width,
                  desc.Height);
        return false;
    }
    D3D12_HEAP_PROPERTIES heap{};
    heap.Type = D3D12_HEAP_TYPE_DEFAULT;
    heap.CreationNodeMask = heap.VisibleNodeMask = 1;
    // The starting state is the one d3d12_texture_upload expects before its first transition;
    // change both together.
    if (FAILED(device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc,
                                               D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE, nullptr,
                                               qv_uuidof<ID3D12Resource>(), (void **)&t->handle)) ||
        !t->handle)
    {
        t->handle = nullptr;
        log_error("[D3D12]: Could not create a %u x %u texture.\n", (unsigned)desc.Width,
                  desc.Height);
        return false;
    }
    D3D12_SHADER_RESOURCE_VIEW_DESC view{};
    view.Format = desc.Format;
    view.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2D;
    view.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
    view.Texture2D.MipLevels = desc.MipLevels;
    // Slot 0 views all levels for sampling; slots 1 to 15 below each give write access to the
    // level of the same number. d3d12_texture_upload indexes them that way.
    if (!d3d12_descriptor_alloc(t->srv_heap, &t->cpu_descriptor[0], &t->gpu_descriptor[0]))
    {
        d3d12_texture_free(t);
        return false;
    }
    device->CreateShaderResourceView(t->handle, &view, t->cpu_descriptor[0]);
    for (unsigned i = 1; i < desc.MipLevels && i < 16; i++)
    {
        D3D12_UNORDERED_ACCESS_VIEW_DESC uav{};
        uav.Format = desc.Format;
        uav.ViewDimension = D3D12_UAV_DIMENSION_TEXTURE2D;
        uav.Texture2D.MipSlice = i;
        if (!d3d12_descriptor_alloc(t->srv_heap, &t->cpu_descriptor[i], &t->gpu_descriptor[i]))
        {
            d3d12_texture_free(t);
            return false;
        }
        device->CreateUnorderedAccessView(t->handle, nullptr, &uav, t->cpu_descriptor[i]);
    }
    if (desc.Flags & D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET)
    {
        // The caller supplies the render-target slot beforehand; with a null handle no view is
        // written. Render targets get no upload buffer, which makes update and upload return early
        // for them.
        if (t->rt_view.ptr)
            device->CreateRenderTargetView(t->handle, nullptr, t->rt_view);
    }
    else
    {
        // Asks for the buffer layout of level 0 only. Rows are padded to 256 bytes, so a row of
        // 400 bytes has a pitch of 512, and the copy fails to line up if the tight row size is
        // used. An invalid description is reported as UINT64_MAX, tested below.
        device->GetCopyableFootprints(&desc, 0, 1, 0, &t->layout, &t->num_rows,
                                      &t->row_size_in_bytes, &t->total_bytes);
        if (t->total_bytes == UINT64_MAX ||
            !d3d12_create_upload_buffer(device, (UINT)t->total_bytes, &t->upload_buffer))
        {
            d3d12_texture_free(t);
            return false;
        }
    }
    t->size_data[0] = (float)desc.Width;
    t->size_data[1] = (float)desc.Height;
    t->size_data[2] = 1.0f / (float)desc.Width;
    t->size_data[3] = 1.0f / (float)desc.Height;
    return true;
}

// Touches only the upload buffer; the texture changes once d3d12_texture_upload has been recorded
// and run. A copy already recorded reads this same buffer when it executes, so updating before
// then changes its pixels too.
void d3d12_texture_update(unsigned width, unsigned height, unsigned pitch, DXGI_FORMAT format,
                          const void *data, d3d12_texture_rec *t)
{
    if (!t || !t->handle || !t->upload_buffer || !data)
        return;
    uint8_t *dst = nullptr;
    D3D12_RANGE none = {0, 0};
    if (FAILED(t->upload_buffer->Map(0, &none, (void **)&dst)) || !dst)
        return;
    // A picture larger than the texture is cropped to it. A smaller one overwrites just its own
    // part, and the rest of the buffer keeps its former content.
    if (width > t->layout.Footprint.Width)
        width = t->layout.Footprint.Width;
    if (height > t->layout.Footprint.Height)
        height = t->layout.Footprint.Height;
    dxgi_convert_pixels((int)width, (int)height, format, (int)pitch, data, t->desc.Format,
                        (int)t->layout.Footprint.RowPitch, dst + t->layout.Offset);
    D3D12_RANGE written = {0, (SIZE_T)t->total_bytes};
    t->upload_buffer->Unmap(0, &written);
    t->dirty = true;
}

// Records commands only, so the upload buffer must live until they have run. The caller must have
// set the heap with the texture's descriptors on the command list before this, as the mipmap step
// binds tables without setting it.
void d3d12_texture_upload(ID3D12GraphicsCommandList *cmd, d3d12_texture_rec *t,
                          d3d12_driver_state *d3d)
{
    if (!t || !t->handle || !t->upload_buffer)
        return;
    D3D12_TEXTURE_COPY_LOCATION src{}, dst{};
    src.pResource = t->upload_buffer;
    src.Type = D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT;
    src.PlacedFootprint = t->layout;
    dst.pResource = t->handle;
    dst.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
    dst.SubresourceIndex = 0;
    // Only level 0 changes state for the copy; the other levels stay as they are.
    d3d12_transition(cmd, t->handle, D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE,
                     D3D12_RESOURCE_STATE_COPY_DEST, 0);
    cmd->CopyTextureRegion(&dst, 0, 0, 0, &src, nullptr);
    d3d12_transition(cmd, t->handle, D3D12_RESOURCE_STATE_COPY_DEST,
                     D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE, 0);

    // Without the mipmap pipeline only level 0 gets the new picture.
    if (t->desc.MipLevels > 1 && d3d->mipmap_pipe && d3d->compute_rs)
    {
        cmd->SetComputeRootSignature(d3d->compute_rs);
        cmd->SetPipelineState(d3d->mipmap_pipe);
        cmd->SetComputeRootDescriptorTable(0, t->gpu_descriptor[0]);
        // Each level is made from the one before it, so the order must be ascending.
        for (unsigned i = 1; i < t->desc.MipLevels && i < 16; i++)
        {
            unsigned w = (unsigned)(t->desc.Width >> i), h = t->desc.Height >> i;
            // The shorter side can reach 0 before the chain ends: 64 x 4 at level 3 gives 8 x 0,
            // which is raised to 8 x 1. This also keeps the divisions below from dividing by zero.
            if (!w)
                w = 1;
            if (!h)
                h = 1;
            // Three 32-bit values in the order of root parameter 2: the level to read, then the
            // texel size of the level being written.
            struct
            {
                uint32_t src_level;
                float texel_size[2];
            } constants = {i - 1, {1.0f / (float)w, 1.0f / (float)h}};
            d3d12_transition(cmd, t->handle, D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE,
                             D3D12_RESOURCE_STATE_UNORDERED_ACCESS, i);
            cmd->SetComputeRootDescriptorTable(1, t->gpu_descriptor[i]);
            cmd->SetComputeRoot32BitConstants(2, 3, &constants, 0);
            // One group per started block of 8 texels, rounded up: a width of 100 needs 13 groups,
            // and a width of 1 still gets one.
            cmd->Dispatch((w + 7) >> 3, (h + 7) >> 3, 1);
            // Makes the writes to this level finish before the next round reads it as its source.
            D3D12_RESOURCE_BARRIER uav{};
            uav.Type = D3D12_RESOURCE_BARRIER_TYPE_UAV;
            uav.UAV.pResource = t->handle;
            cmd->ResourceBarrier(1, &uav);
            d3d12_transition(cmd, t->handle, D3D12_RESOURCE_STATE_UNORDERED_ACCESS,
                             D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE, i);
        }
        // The graphics pipeline that was set before the upload is set again by the caller.
    }
    // Cleared once the copy is recorded. The flag is not tested here, so deciding whether an
    // upload is needed is up to the caller.
    t->dirty = false;
}

// Pipelines.

bool d3d12_compile(const char *src, size_t size, const char *name, const char *entry,
                   const char *target, ID3DBlob **out)
{
    ID3DBlob *errors = nullptr;
    *out = nullptr;
    // A size of 0 means the text ends in a zero byte and its length is measured.
    HRESULT hr = D3DCompile(src, size ? size : std::strlen(src), name, nullptr, nullptr, entry,
                            target, 0, 0, out, &errors);
    if (FAILED(hr) || !*out)
    {
        log_error("D3DCompile failed :\n%s\n",
                  errors ? (const char *)errors->GetBufferPointer() : "");
        if (errors)
            errors->Release();
        // On failure *out is always null afterwards, so the caller has nothing to release.
        if (*out)
            (*out)->Release();
        *out = nullptr;
        return false;
    }
    // A successful compile may still return warnings; they are released without being logged.
    if (errors)
        errors->Release();
    return true;
}

// Completes the caller's description and creates the pipeline. Root signature, input layout,
// blending, topology and target format must already be set; the fields written here overwrite the
// caller's. Nothing is logged on failure.
bool d3d12_create_pipeline(ID3D12Device *device, ID3DBlob *vs, ID3DBlob *ps, ID3DBlob *gs,
                           D3D12_GRAPHICS_PIPELINE_STATE_DESC *desc, ID3D12PipelineState **out)
{
    // The description only points into the blobs, so they must stay alive during the call, and a
    // description reused later must not rely on these pointers. A null blob leaves that stage out.
    desc->VS = vs ? D3D12_SHADER_BYTECODE{vs->GetBufferPointer(), vs->GetBufferSize()}
                  : D3D12_SHADER_BYTECODE{};
    desc->PS = ps ? D3D12_SHADER_BYTECODE{ps->GetBufferPointer(), ps->GetBufferSize()}
                  : D3D12_SHADER_BYTECODE{};
    desc->GS = gs ? D3D12_SHADER_BYTECODE{gs->GetBufferPointer(), gs->GetBufferSize()}
                  : D3D12_SHADER_BYTECODE{};
    // All bits set, since a zero mask would discard every sample.
    desc->SampleMask = UINT32_MAX;
    desc->RasterizerState.FillMode = D3D12_FILL_MODE_SOLID;
    // Without culling, quads show whichever way their corners wind, for example after a mirrored
    // projection.
    desc->RasterizerState.CullMode = D3D12_CULL_MODE_NONE;
    desc->NumRenderTargets = 1;
    desc->SampleDesc.Count = 1;
    *out = nullptr;
    if (FAILED(device->CreateGraphicsPipelineState(desc, qv_uuidof<ID3D12PipelineState>(),
                                                   (void **)out)) ||
        !*out)
    {
        *out = nullptr;
        return false;
    }
    return true;
}
