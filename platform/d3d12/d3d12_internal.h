// The objects behind the Direct3D 12 interfaces. Commands are recorded into closures and replayed
// on the device core's GL context when the queue executes the list; resource states are tracked
// per subresource at replay.
#ifndef PLATFORM_D3D12_INTERNAL_H
#define PLATFORM_D3D12_INTERNAL_H

#include "d3d12/d3d12.h"
#include "d3dcompiler/d3dcompiler.h"
#include "d3dgles/d3dgles.h"

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace qv_d3d12
{

struct device;
struct resource;
struct command_queue;

// DESC_NONE is zero, so a slot whose bytes are all zero reads as empty. There is no kind for
// constant buffer or depth views.
enum descriptor_kind : uint32_t
{
    DESC_NONE = 0,
    DESC_SRV,
    DESC_UAV,
    DESC_RTV,
    DESC_SAMPLER
};

// One descriptor slot; heaps are arrays of these and handles point straight at them.
struct descriptor
{
    descriptor_kind kind;
    // A plain pointer that holds no reference: a slot does not keep its resource alive.
    resource *res;
    DXGI_FORMAT format;
    UINT most_detailed_mip;
    UINT mip_levels;
    UINT mip_slice;
    GLuint gl_sampler;
    // Brings the size to a multiple of 8. With 8-byte pointers the fields before it end at byte
    // 36, so 20 more make 56; with 4-byte pointers they end at 28 and the size is 48. Recount this
    // when a field is added.
    uint8_t pad[20];
};
// The application steps from handle to handle by adding this stride itself, so the size of a slot
// is part of what it sees.
static_assert(sizeof(descriptor) % 8 == 0, "descriptor stride");

struct descriptor_heap final : qv_com::object<descriptor_heap, ID3D12DescriptorHeap>
{
    descriptor_heap(device *dev, const D3D12_DESCRIPTOR_HEAP_DESC &desc);
    ~descriptor_heap() override;
    D3D12_DESCRIPTOR_HEAP_DESC GetDesc() override
    {
        return desc_;
    }
    D3D12_CPU_DESCRIPTOR_HANDLE GetCPUDescriptorHandleForHeapStart() override
    {
        // The handle is the address of the first slot. The vector must keep its size once a handle
        // has been given out, since a reallocation would leave the application's handles dangling.
        return {(SIZE_T)slots_.data()};
    }
    D3D12_GPU_DESCRIPTOR_HANDLE GetGPUDescriptorHandleForHeapStart() override
    {
        // A heap created without the shader-visible flag has no GPU handle and answers 0.
        // Otherwise the CPU and GPU handles are the same address, so one lookup serves both.
        return {(desc_.Flags & D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE)
                    ? (UINT64)(uintptr_t)slots_.data()
                    : 0};
    }
    // The slot at `address`, or null when it is not the start of one of this heap's slots.
    descriptor *at(uint64_t address);

    // Not a counted reference. The device lists its heaps by plain pointer too, so neither object
    // keeps the other alive through these fields.
    device *dev_;
    D3D12_DESCRIPTOR_HEAP_DESC desc_;
    std::vector<descriptor> slots_;
};

struct root_range
{
    D3D12_DESCRIPTOR_RANGE_TYPE type;
    UINT count;
    UINT base_register;
    // For example, a range of 2 descriptors followed by an appended range of 1 has offsets 0 and
    // 2, so a lookup can add the offset to the table's base slot without walking the earlier
    // ranges.
    UINT offset; // resolved: descriptors from the table start
};

// A flat form of D3D12's root parameter union. The type decides which fields count: ranges for a
// descriptor table, num_constants for 32-bit constants, and shader_register for constants and root
// views.
struct root_param
{
    D3D12_ROOT_PARAMETER_TYPE type;
    D3D12_SHADER_VISIBILITY visibility;
    UINT shader_register;
    UINT num_constants;
    std::vector<root_range> ranges;
};

struct root_signature final : qv_com::object<root_signature, ID3D12RootSignature>
{
    ~root_signature() override;
    std::vector<root_param> params;
    std::vector<D3D12_STATIC_SAMPLER_DESC> static_samplers;
    std::vector<GLuint> static_gl;
    UINT flags = 0;
};

struct pipeline_state final : qv_com::object<pipeline_state, ID3D12PipelineState>
{
    ~pipeline_state() override;
    bool compute = false;
    // A counted reference, so the application may release its root signature while the pipeline is
    // still in use.
    qv_com::ptr<root_signature> root;
    GLuint program = 0;
    std::vector<qv_shader_reflection> stages;
    // One vertex attribute in the terms glVertexAttribPointer takes, plus the vertex buffer slot
    // it reads from and its byte offset within a vertex.
    struct input
    {
        GLuint location;
        GLint size;
        GLenum type;
        GLboolean normalized;
        UINT slot;
        UINT offset;
    };
    std::vector<input> inputs;
    // One blend description and one format: the pipeline has room for a single render target.
    D3D12_RENDER_TARGET_BLEND_DESC blend{};
    D3D12_PRIMITIVE_TOPOLOGY_TYPE topology_type = D3D12_PRIMITIVE_TOPOLOGY_TYPE_UNDEFINED;
    DXGI_FORMAT rtv_format = DXGI_FORMAT_UNKNOWN;
    std::shared_ptr<qv_gles::device_core> core;
};

// A buffer keeps its contents in CPU memory (data), while a texture is a GL object (tex). Code
// that handles a resource has to tell the two apart before it touches either field.
struct resource final : qv_com::object<resource, ID3D12Resource>
{
    ~resource() override;
    HRESULT Map(UINT subresource, const D3D12_RANGE *read_range, void **data) override;
    void Unmap(UINT subresource, const D3D12_RANGE *written_range) override;
    D3D12_RESOURCE_DESC GetDesc() override
    {
        return desc;
    }
    D3D12_GPU_VIRTUAL_ADDRESS GetGPUVirtualAddress() override
    {
        return va;
    }

    std::shared_ptr<qv_gles::device_core> core;
    D3D12_RESOURCE_DESC desc{};
    D3D12_HEAP_TYPE heap = D3D12_HEAP_TYPE_DEFAULT;
    std::vector<uint8_t> data; // buffers
    // Chosen by this layer, not by a GPU. resource_at turns an address back into the resource and
    // a byte offset, which is how vertex and constant buffer addresses find their data.
    D3D12_GPU_VIRTUAL_ADDRESS va = 0;
    GLuint tex = 0;
    // WrapBackBuffer is handed a texture that already exists, so a resource does not necessarily
    // own the name in tex.
    bool owns_tex = true;
    const qv_gles::format_info *fmt = nullptr;
    // A texture with 4 mip levels has 4 entries, so a barrier can move one level to a new state
    // while the others keep theirs.
    std::vector<D3D12_RESOURCE_STATES> states; // one per mip level (one for buffers)
    int map_count = 0;
    // The other half of command_queue::back_buffers. Both sides are plain pointers, so when either
    // object goes away the link has to be cleared on both.
    command_queue *back_buffer_of = nullptr;
};

struct fence final : qv_com::object<fence, ID3D12Fence>
{
    UINT64 GetCompletedValue() override;
    HRESULT SetEventOnCompletion(UINT64 value, HANDLE event) override;
    void signal(UINT64 value);

    std::shared_ptr<qv_gles::device_core> core;
    UINT64 completed = 0;
    // Pairs of awaited value and event. By D3D12's rule a wait is met once the completed value
    // reaches or passes it: with completed at 3, a wait for 5 stays pending, and a signal of 6
    // meets it.
    std::vector<std::pair<UINT64, HANDLE>> waiting;
};

// Holds no memory. The recorded commands live in the command list, so Reset has nothing to free
// and succeeds even while lists made from this allocator are in use.
struct command_allocator final : qv_com::object<command_allocator, ID3D12CommandAllocator>
{
    HRESULT Reset() override
    {
        return S_OK;
    }
};

struct replay_state;
using command = std::function<void(replay_state &)>;

// Recording and execution are separate: calls on the list add closures, and device::replay runs
// them later against one replay_state, through which one command's bindings reach the next.
struct command_list final : qv_com::object<command_list, ID3D12GraphicsCommandList>
{
    D3D12_COMMAND_LIST_TYPE GetType() override
    {
        return D3D12_COMMAND_LIST_TYPE_DIRECT;
    }
    HRESULT Close() override;
    HRESULT Reset(ID3D12CommandAllocator *allocator, ID3D12PipelineState *initial) override;
    void DrawInstanced(UINT vertex_count, UINT instance_count, UINT start_vertex,
                       UINT start_instance) override;
    void Dispatch(UINT x, UINT y, UINT z) override;
    void CopyTextureRegion(const D3D12_TEXTURE_COPY_LOCATION *dst, UINT dst_x, UINT dst_y,
                           UINT dst_z, const D3D12_TEXTURE_COPY_LOCATION *src,
                           const D3D12_BOX *src_box) override;
    void IASetPrimitiveTopology(D3D_PRIMITIVE_TOPOLOGY topology) override;
    void RSSetViewports(UINT count, const D3D12_VIEWPORT *viewports) override;
    void RSSetScissorRects(UINT count, const D3D12_RECT *rects) override;
    void SetPipelineState(ID3D12PipelineState *pipeline) override;
    void ResourceBarrier(UINT count, const D3D12_RESOURCE_BARRIER *barriers) override;
    void SetDescriptorHeaps(UINT count, ID3D12DescriptorHeap *const *heaps) override;
    void SetComputeRootSignature(ID3D12RootSignature *root) override;
    void SetGraphicsRootSignature(ID3D12RootSignature *root) override;
    void SetComputeRootDescriptorTable(UINT index, D3D12_GPU_DESCRIPTOR_HANDLE base) override;
    void SetGraphicsRootDescriptorTable(UINT index, D3D12_GPU_DESCRIPTOR_HANDLE base) override;
    // The data belongs to the caller and may be gone when the list is replayed, so the values have
    // to be copied while recording.
    void SetComputeRoot32BitConstants(UINT index, UINT count, const void *data,
                                      UINT offset) override;
    void SetGraphicsRootConstantBufferView(UINT index, D3D12_GPU_VIRTUAL_ADDRESS address) override;
    void IASetVertexBuffers(UINT start, UINT count, const D3D12_VERTEX_BUFFER_VIEW *views) override;
    void OMSetRenderTargets(UINT count, const D3D12_CPU_DESCRIPTOR_HANDLE *rtvs, BOOL single_range,
                            const D3D12_CPU_DESCRIPTOR_HANDLE *dsv) override;
    void ClearRenderTargetView(D3D12_CPU_DESCRIPTOR_HANDLE rtv, const FLOAT color[4],
                               UINT rect_count, const D3D12_RECT *rects) override;

    // The closure runs after the recording call has returned. It must own copies of the viewports,
    // barriers, views or handles it needs, and any object it uses belongs in keep.
    void record(command c);

    // A counted reference: the list keeps its device alive.
    qv_com::ptr<device> dev;
    std::vector<command> commands;
    // Objects the recorded commands refer to, kept alive until the list is reset.
    std::vector<qv_com::ptr<IUnknown>> keep;
    bool closed = false;
    // Executed once: its references are dropped when the replay ends.
    bool spent = false;
};

struct command_queue final : qv_com::object<command_queue, ID3D12CommandQueue, IQvSwapChainHost>
{
    ~command_queue() override;
    void ExecuteCommandLists(UINT count, ID3D12CommandList *const *lists) override;
    HRESULT Signal(ID3D12Fence *fence, UINT64 value) override;
    std::shared_ptr<qv_gles::device_core> GlesCore() override;
    bool IndexedBackBuffers() override
    {
        return true;
    }
    HRESULT WrapBackBuffer(GLuint texture, UINT width, UINT height, DXGI_FORMAT format, REFIID riid,
                           void **out) override;
    void FlushForPresent() override;

    qv_com::ptr<device> dev;
    // Plain pointers to the wrapped back buffers, matched by resource::back_buffer_of.
    std::set<resource *> back_buffers;
};

struct device final : qv_com::object<device, ID3D12Device>
{
    ~device() override;
    HRESULT CreateCommandQueue(const D3D12_COMMAND_QUEUE_DESC *desc, REFIID riid,
                               void **queue) override;
    HRESULT CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE type, REFIID riid,
                                   void **allocator) override;
    HRESULT CreateGraphicsPipelineState(const D3D12_GRAPHICS_PIPELINE_STATE_DESC *desc, REFIID riid,
                                        void **pipeline) override;
    HRESULT CreateComputePipelineState(const D3D12_COMPUTE_PIPELINE_STATE_DESC *desc, REFIID riid,
                                       void **pipeline) override;
    HRESULT CreateCommandList(UINT node_mask, D3D12_COMMAND_LIST_TYPE type,
                              ID3D12CommandAllocator *allocator, ID3D12PipelineState *initial,
                              REFIID riid, void **list) override;
    HRESULT CheckFeatureSupport(D3D12_FEATURE feature, void *data, UINT size) override;
    HRESULT CreateDescriptorHeap(const D3D12_DESCRIPTOR_HEAP_DESC *desc, REFIID riid,
                                 void **heap) override;
    // Has to agree with sizeof(descriptor) for each heap type, because handles are slot addresses.
    // With a 56-byte slot, the fourth descriptor lies 168 bytes after the heap's start.
    UINT GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE type) override;
    HRESULT CreateRootSignature(UINT node_mask, const void *blob, SIZE_T size, REFIID riid,
                                void **root) override;
    void CreateShaderResourceView(ID3D12Resource *resource,
                                  const D3D12_SHADER_RESOURCE_VIEW_DESC *desc,
                                  D3D12_CPU_DESCRIPTOR_HANDLE dest) override;
    void CreateUnorderedAccessView(ID3D12Resource *resource, ID3D12Resource *counter,
                                   const D3D12_UNORDERED_ACCESS_VIEW_DESC *desc,
                                   D3D12_CPU_DESCRIPTOR_HANDLE dest) override;
    void CreateRenderTargetView(ID3D12Resource *resource, const D3D12_RENDER_TARGET_VIEW_DESC *desc,
                                D3D12_CPU_DESCRIPTOR_HANDLE dest) override;
    void CreateSampler(const D3D12_SAMPLER_DESC *desc, D3D12_CPU_DESCRIPTOR_HANDLE dest) override;
    HRESULT CreateCommittedResource(const D3D12_HEAP_PROPERTIES *heap, D3D12_HEAP_FLAGS flags,
                                    const D3D12_RESOURCE_DESC *desc, D3D12_RESOURCE_STATES initial,
                                    const D3D12_CLEAR_VALUE *clear, REFIID riid,
                                    void **resource) override;
    HRESULT CreateFence(UINT64 initial, D3D12_FENCE_FLAGS flags, REFIID riid,
                        void **fence) override;
    // D3D12 wants the rows of a placed footprint 256 bytes apart or a multiple of that: a row of
    // 100 four-byte texels holds 400 bytes but has a pitch of 512.
    void GetCopyableFootprints(const D3D12_RESOURCE_DESC *desc, UINT first, UINT count,
                               UINT64 base_offset, D3D12_PLACED_SUBRESOURCE_FOOTPRINT *layouts,
                               UINT *rows, UINT64 *row_sizes, UINT64 *total) override;

    // A slot of one of this device's live heaps, or null (logged) for a handle that is none.
    descriptor *slot(uint64_t address, const char *call);
    // Answers failure for a removed device or a call a test made fail.
    HRESULT gate(const char *call);
    void replay(command_list *list);

    // Shared with resources, pipelines and fences, which may outlive the device. The core goes
    // away with its last holder, so their destructors can still reach the GL context.
    std::shared_ptr<qv_gles::device_core> core;
    // The live heaps, which slot() searches to check a handle. A heap must leave this set before
    // it is destroyed, or the search would follow a dangling pointer.
    std::set<descriptor_heap *> heaps;
    // Zero is GL's name for no object, so these start out as not yet created.
    GLuint vao = 0;
    GLuint stream_vbo = 0;
    std::vector<GLuint> stream_ubos;
};

// The resource behind a GPU virtual address (and the offset into it), or null.
resource *resource_at(D3D12_GPU_VIRTUAL_ADDRESS address, uint64_t *offset);

} // namespace qv_d3d12

#endif
