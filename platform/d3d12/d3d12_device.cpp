// The Direct3D 12 device and the objects it makes: heaps, root signatures, pipeline states,
// committed resources, views, samplers, fences, allocators, lists and the queue.
#include "d3d12_internal.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#include "win32/threads.h"

namespace qv_d3d12
{

// The fake GPU address space: each buffer gets a 64 KiB aligned range that maps back to it.
static std::mutex va_lock;
// Keyed by the first address of each range. The pointers hold no reference; ~resource erases its
// own entry, so a lookup can't return a destroyed buffer. va_lock guards this map and va_next
// together.
static std::map<D3D12_GPU_VIRTUAL_ADDRESS, resource *> va_map;
// Starts above zero because a va of 0 marks a resource without an address. It only grows, so the
// range of a destroyed buffer is not handed out again.
static D3D12_GPU_VIRTUAL_ADDRESS va_next = 0x100000000ull;

// Finds the buffer that holds a GPU address and the byte offset into it. For a 100 byte buffer at
// 0x100000000, address 0x100000063 gives offset 99, while 0x100000064 gives null although it lies
// in the same 64 KiB slot. The offset is written only on success.
resource *resource_at(D3D12_GPU_VIRTUAL_ADDRESS address, uint64_t *offset)
{
    std::lock_guard<std::mutex> g(va_lock);
    auto it = va_map.upper_bound(address);
    // upper_bound gives the first range that starts beyond the address, so the candidate is the
    // one before it. At begin() there is none: the map is empty or every range starts higher.
    if (it == va_map.begin())
        return nullptr;
    --it;
    resource *r = it->second;
    if (address - it->first >= r->data.size())
        return nullptr;
    if (offset)
        *offset = address - it->first;
    return r;
}

// Last step of the create calls. It uses up the reference the caller holds: a successful
// QueryInterface adds the one the application gets, and the Release then drops the creation
// reference. If the interface is refused, that same Release destroys the object, so callers need
// no cleanup.
template <class T, class Obj>
static HRESULT hand_out(Obj *obj, REFIID riid, void **out)
{
    // Without an out pointer the object is dropped again and S_FALSE says that creation would have
    // worked.
    if (!out)
    {
        obj->Release();
        return S_FALSE;
    }
    HRESULT hr = obj->QueryInterface(riid, out);
    obj->Release();
    return hr;
}

// Heaps.

descriptor_heap::descriptor_heap(device *dev, const D3D12_DESCRIPTOR_HEAP_DESC &desc)
    : dev_(dev), desc_(desc), slots_(desc.NumDescriptors)
{
    // Zeroed slots describe nothing, and a gl_sampler of 0 means that the slot owns no GL sampler,
    // which the destructor and the view calls test for.
    std::memset(slots_.data(), 0, slots_.size() * sizeof(descriptor));
    // Registration lets device::slot find this heap from a bare handle. The destructor must take
    // it out again, or the search would touch freed memory.
    dev_->heaps.insert(this);
}

// The slots own the GL samplers that CreateSampler put there, so these go with the heap, after the
// context has been made current.
descriptor_heap::~descriptor_heap()
{
    if (dev_->core)
        dev_->core->make_current();
    for (descriptor &d : slots_)
        if (d.gl_sampler)
            glDeleteSamplers(1, &d.gl_sampler);
    dev_->heaps.erase(this);
}

// A descriptor handle is the plain memory address of a slot, so slots_ must not be resized once
// handles are out. With a slot size of S, base + 2 * S gives slots_[2], base + 2 * S + 1 is
// refused as misaligned, and an address at or past the end gives null.
descriptor *descriptor_heap::at(uint64_t address)
{
    uint64_t base = (uint64_t)(uintptr_t)slots_.data();
    if (slots_.empty() || address < base)
        return nullptr;
    // Cannot wrap, since addresses below the base were turned away above.
    uint64_t off = address - base;
    if (off % sizeof(descriptor) || off / sizeof(descriptor) >= slots_.size())
        return nullptr;
    return &slots_[off / sizeof(descriptor)];
}

// Asks each registered heap in turn whether the address is one of its slots. A handle that belongs
// to none is reported under the name of the API call, and the caller gets null and must write
// nothing.
descriptor *device::slot(uint64_t address, const char *call)
{
    for (descriptor_heap *h : heaps)
        if (descriptor *d = h->at(address))
            return d;
    qv_d3d_test::state_error("%s: descriptor handle 0x%llx is in no heap", call,
                             (unsigned long long)address);
    return nullptr;
}

root_signature::~root_signature()
{
    if (!static_gl.empty())
        glDeleteSamplers((GLsizei)static_gl.size(), static_gl.data());
}

// The program is 0 when linking failed or was never reached, and then there is nothing to delete.
pipeline_state::~pipeline_state()
{
    if (program && core && core->make_current())
        glDeleteProgram(program);
}

// Resources.

resource::~resource()
{
    // Only buffers have an address. The entry goes under the lock, so that resource_at can't pick
    // up this pointer while the object is being torn down.
    if (va)
    {
        std::lock_guard<std::mutex> g(va_lock);
        va_map.erase(va);
    }
    // The queue's set holds plain pointers; without this, FlushForPresent would visit a dead back
    // buffer.
    if (back_buffer_of)
        back_buffer_of->back_buffers.erase(this);
    // A wrapped back buffer has owns_tex false and leaves its texture to whoever made it.
    if (tex && owns_tex && core && core->make_current())
    {
        // Must come before the delete: GL may give the freed name to a new texture, which must not
        // be taken for this one.
        core->forget_texture(tex);
        glDeleteTextures(1, &tex);
    }
}

// Hands out a pointer straight into the buffer's storage, so writes need no copy at Unmap and the
// range hints are ignored. Textures, default heap buffers and subresources other than 0 are
// refused.
HRESULT resource::Map(UINT subresource, const D3D12_RANGE *, void **out)
{
    // The test hook is asked first, so a failure requested for Map wins over the device and
    // argument checks.
    if (HRESULT hr = qv_d3d_test::should_fail("Map"); FAILED(hr))
        return hr;
    if (core && core->removed())
        return DXGI_ERROR_DEVICE_REMOVED;
    if (desc.Dimension != D3D12_RESOURCE_DIMENSION_BUFFER || heap == D3D12_HEAP_TYPE_DEFAULT ||
        subresource != 0)
        return E_INVALIDARG;
    // Counts nested maps, including those that pass no out pointer.
    map_count++;
    if (out)
        *out = data.data();
    return S_OK;
}

void resource::Unmap(UINT, const D3D12_RANGE *)
{
    // An Unmap without a matching Map is ignored, which keeps the count from dropping below zero.
    if (map_count > 0)
        map_count--;
}

// Fences.

UINT64 fence::GetCompletedValue()
{
    // A removed device reports the highest value, as Direct3D 12 does, so a loop that polls for
    // its fence value ends instead of hanging.
    if (core && core->removed())
        return UINT64_MAX;
    return completed;
}

HRESULT fence::SetEventOnCompletion(UINT64 value, HANDLE event)
{
    if (!event)
        return E_INVALIDARG;
    // Goes through GetCompletedValue and not the stored value, so on a removed device the event is
    // set at once.
    if (GetCompletedValue() >= value)
        SetEvent(event);
    else
        waiting.emplace_back(value, event);
    return S_OK;
}

// Stores the value as given and wakes the waiters it reaches. With waiters for 3, 5 and 4,
// signal(4) sets the events for 3 and 4 and leaves 5 in the list.
void fence::signal(UINT64 value)
{
    completed = value;
    // The index moves on only when nothing was erased, because an erase shifts the next waiter
    // into the current position.
    for (size_t i = 0; i < waiting.size();)
    {
        if (waiting[i].first <= completed)
        {
            SetEvent(waiting[i].second);
            waiting.erase(waiting.begin() + (long)i);
        }
        else
            i++;
    }
}

// Queue.

command_queue::~command_queue()
{
    // A back buffer may outlive its queue. Clearing the back pointer stops ~resource from erasing
    // itself from a set that is gone.
    for (resource *r : back_buffers)
        r->back_buffer_of = nullptr;
}

// Replays the lists in order on the calling thread and returns when the last one is through. A
// list in the wrong state is reported and skipped, and the ones after it still run.
void command_queue::ExecuteCommandLists(UINT count, ID3D12CommandList *const *lists)
{
    if (!lists || !dev->core->make_current())
        return;
    for (UINT i = 0; i < count; i++)
    {
        // The cast goes by way of the graphics list interface that command_list implements. A null
        // pointer stays null through both casts, so it can be tested afterwards.
        command_list *list =
            static_cast<command_list *>(static_cast<ID3D12GraphicsCommandList *>(lists[i]));
        if (!list)
            continue;
        if (!list->closed)
        {
            qv_d3d_test::state_error("ExecuteCommandLists: list %u is not closed", i);
            continue;
        }
        // An executed list has lost its commands below, so running it again would silently draw
        // nothing. It is reported instead.
        if (list->spent)
        {
            qv_d3d_test::state_error(
                "ExecuteCommandLists: list %u was executed before without a Reset", i);
            continue;
        }
        // Asked anew for each list, so a removal during one replay stops the later ones. Those
        // lists still count as spent and are emptied.
        if (!dev->core->removed())
            dev->replay(list);
        // The replay is done: what the commands referred to need not live on.
        list->spent = true;
        list->commands.clear();
        list->keep.clear();
    }
}

HRESULT command_queue::Signal(ID3D12Fence *f, UINT64 value)
{
    if (!f)
        return E_INVALIDARG;
    // Replays run to their end inside ExecuteCommandLists, so the work before this is done.
    static_cast<fence *>(f)->signal(value);
    // The fence has been signalled by now even when the device is removed, so threads waiting on
    // its events wake up before the error is returned.
    return dev->core->removed() ? DXGI_ERROR_DEVICE_REMOVED : S_OK;
}

std::shared_ptr<qv_gles::device_core> command_queue::GlesCore()
{
    return dev->core;
}

// Dresses an existing GL texture as a render target resource with one mip level and no ownership
// of the texture. Everything is filled in before hand_out, because a refused interface runs
// ~resource, which relies on owns_tex and back_buffer_of.
HRESULT command_queue::WrapBackBuffer(GLuint texture, UINT width, UINT height, DXGI_FORMAT format,
                                      REFIID riid, void **out)
{
    resource *r = new resource();
    r->core = dev->core;
    r->desc.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE2D;
    r->desc.Width = width;
    r->desc.Height = height;
    r->desc.DepthOrArraySize = 1;
    r->desc.MipLevels = 1;
    r->desc.Format = format;
    r->desc.SampleDesc = {1, 0};
    r->desc.Flags = D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET;
    r->tex = texture;
    r->owns_tex = false;
    r->fmt = qv_gles::format_lookup(format);
    // One mip level means one state entry, the one FlushForPresent reads.
    r->states.assign(1, D3D12_RESOURCE_STATE_PRESENT);
    r->back_buffer_of = this;
    // The set takes no reference, so a registered back buffer lives only as long as others hold
    // it.
    back_buffers.insert(r);
    return hand_out<ID3D12Resource>(r, riid, out);
}

// Every live back buffer of the queue must be back in the present state. A wrong one is reported
// but does not hold up the flush, which submits the GL work without waiting for it.
void command_queue::FlushForPresent()
{
    for (resource *r : back_buffers)
        if (r->states[0] != D3D12_RESOURCE_STATE_PRESENT)
            qv_d3d_test::state_error("Present: back buffer %p is in state 0x%x, not present",
                                     (void *)r, (unsigned)r->states[0]);
    if (dev->core->make_current())
        glFlush();
}

// Device.

HRESULT device::gate(const char *call)
{
    // Common start of the device's gated create calls: a failure requested by a test comes first,
    // then a removed device, and only then do the callers look at their arguments.
    if (HRESULT hr = qv_d3d_test::should_fail(call); FAILED(hr))
        return hr;
    if (core->removed())
        return DXGI_ERROR_DEVICE_REMOVED;
    return S_OK;
}

device::~device()
{
    if (core && core->make_current())
    {
        // Each object is tested on its own, since any of them may never have been made.
        if (vao)
            glDeleteVertexArrays(1, &vao);
        if (stream_vbo)
            glDeleteBuffers(1, &stream_vbo);
        if (!stream_ubos.empty())
            glDeleteBuffers((GLsizei)stream_ubos.size(), stream_ubos.data());
    }
}

HRESULT device::CreateCommandQueue(const D3D12_COMMAND_QUEUE_DESC *desc, REFIID riid, void **out)
{
    if (HRESULT hr = gate("CreateCommandQueue"); FAILED(hr))
        return hr;
    if (!desc || desc->Type != D3D12_COMMAND_LIST_TYPE_DIRECT)
        return E_INVALIDARG;
    command_queue *q = new command_queue();
    // ptr takes over a reference without adding one, so it has to be added by hand here. It keeps
    // the device alive as long as the queue exists.
    AddRef();
    q->dev = qv_com::ptr<device>(this);
    return hand_out<ID3D12CommandQueue>(q, riid, out);
}

HRESULT device::CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE type, REFIID riid, void **out)
{
    if (HRESULT hr = gate("CreateCommandAllocator"); FAILED(hr))
        return hr;
    if (type != D3D12_COMMAND_LIST_TYPE_DIRECT)
        return E_INVALIDARG;
    return hand_out<ID3D12CommandAllocator>(new command_allocator(), riid, out);
}

HRESULT device::CreateCommandList(UINT, D3D12_COMMAND_LIST_TYPE type,
                                  ID3D12CommandAllocator *allocator, ID3D12PipelineState *initial,
                                  REFIID riid, void **out)
{
    if (HRESULT hr = gate("CreateCommandList"); FAILED(hr))
        return hr;
    if (type != D3D12_COMMAND_LIST_TYPE_DIRECT || !allocator)
        return E_INVALIDARG;
    command_list *l = new command_list();
    AddRef();
    l->dev = qv_com::ptr<device>(this);
    // A new list begins through the same Reset that reuses an old one, so it has to come after dev
    // is set.
    l->Reset(allocator, initial);
    return hand_out<ID3D12GraphicsCommandList>(l, riid, out);
}

// Answers only the format query, and the size must match that structure exactly. It does not pass
// through gate, so neither a requested failure nor a removed device is tested for here.
HRESULT device::CheckFeatureSupport(D3D12_FEATURE feature, void *data, UINT size)
{
    if (feature != D3D12_FEATURE_FORMAT_SUPPORT || !data ||
        size != sizeof(D3D12_FEATURE_DATA_FORMAT_SUPPORT))
        return E_INVALIDARG;
    D3D12_FEATURE_DATA_FORMAT_SUPPORT *fs = (D3D12_FEATURE_DATA_FORMAT_SUPPORT *)data;
    if (!core->make_current())
        return E_FAIL;
    fs->Support1 = (D3D12_FORMAT_SUPPORT1)core->format_support1(fs->Format);
    fs->Support2 = (D3D12_FORMAT_SUPPORT2)core->format_support2(fs->Format);
    // Both fields are filled in even for a format without any Support1 bit; the E_FAIL then tells
    // that it is unsupported.
    return fs->Support1 ? S_OK : E_FAIL;
}

HRESULT device::CreateDescriptorHeap(const D3D12_DESCRIPTOR_HEAP_DESC *desc, REFIID riid,
                                     void **out)
{
    if (HRESULT hr = gate("CreateDescriptorHeap"); FAILED(hr))
        return hr;
    // Takes 1 to 1,048,576 descriptors.
    if (!desc || desc->NumDescriptors == 0 || desc->NumDescriptors > (1u << 20) ||
        desc->Type >= D3D12_DESCRIPTOR_HEAP_TYPE_NUM_TYPES)
        return E_INVALIDARG;
    // Shaders read from view heaps and sampler heaps only, so the flag is refused on render target
    // and depth stencil heaps.
    if ((desc->Flags & D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE) &&
        desc->Type != D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV &&
        desc->Type != D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER)
        return E_INVALIDARG;
    return hand_out<ID3D12DescriptorHeap>(new descriptor_heap(this, *desc), riid, out);
}

// The same stride for each heap type. It must stay equal to the slot size that descriptor_heap::at
// divides by, because applications step from handle to handle with it.
UINT device::GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE)
{
    return sizeof(descriptor);
}

// Root signatures: the serialised form is a plain list of words.
namespace
{
// Cursor over the serialised words that can't run past the end. Once the words are used up, each
// read gives 0 and ok stays false, so a caller can read several fields in a row and test ok once.
struct word_reader
{
    const uint32_t *p;
    size_t left;
    bool ok = true;
    uint32_t next()
    {
        if (!left)
        {
            ok = false;
            return 0;
        }
        left--;
        return *p++;
    }
};
// Written as the first word by D3D12SerializeRootSignature; CreateRootSignature refuses a blob
// that starts with anything else.
constexpr uint32_t root_magic = 0x31535251; // "QRS1"

GLenum gl_wrap(D3D12_TEXTURE_ADDRESS_MODE m)
{
    switch (m)
    {
        case D3D12_TEXTURE_ADDRESS_MODE_WRAP:
            return GL_REPEAT;
        case D3D12_TEXTURE_ADDRESS_MODE_MIRROR:
            return GL_MIRRORED_REPEAT;
        case D3D12_TEXTURE_ADDRESS_MODE_BORDER:
            return GL_CLAMP_TO_BORDER;
        default:
            return GL_CLAMP_TO_EDGE;
    }
}

// Only MIN_MAG_MIP_LINEAR gives linear filtering; other filter values get nearest. U and V become
// GL's S and T.
void gl_sampler_params(GLuint s, D3D12_FILTER filter, D3D12_TEXTURE_ADDRESS_MODE u,
                       D3D12_TEXTURE_ADDRESS_MODE v, const float border[4], float min_lod,
                       float max_lod)
{
    bool linear = filter == D3D12_FILTER_MIN_MAG_MIP_LINEAR;
    glSamplerParameteri(s, GL_TEXTURE_MIN_FILTER,
                        linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST);
    glSamplerParameteri(s, GL_TEXTURE_MAG_FILTER, linear ? GL_LINEAR : GL_NEAREST);
    glSamplerParameteri(s, GL_TEXTURE_WRAP_S, (GLint)gl_wrap(u));
    glSamplerParameteri(s, GL_TEXTURE_WRAP_T, (GLint)gl_wrap(v));
    glSamplerParameterfv(s, GL_TEXTURE_BORDER_COLOR, border);
    // Keeps the range within -1000 to 1000, GL's own defaults. A MaxLOD of the largest float, the
    // usual way to ask for no limit, becomes 1000.
    glSamplerParameterf(s, GL_TEXTURE_MIN_LOD, std::max(min_lod, -1000.0f));
    glSamplerParameterf(s, GL_TEXTURE_MAX_LOD, std::min(max_lod, 1000.0f));
}
} // namespace

} // namespace qv_d3d12

using namespace qv_d3d12;

// Writes the magic, flags and parameter count, then type and visibility of each parameter with its
// own words, then the static samplers. CreateRootSignature reads in exactly this order, so both
// must change together. One constant buffer parameter and no samplers make 3 + 3 + 1 = 7 words, or
// 28 bytes.
HRESULT D3D12SerializeRootSignature(const D3D12_ROOT_SIGNATURE_DESC *desc,
                                    D3D_ROOT_SIGNATURE_VERSION version, ID3DBlob **blob,
                                    ID3DBlob **errors)
{
    // Both outputs are cleared before anything can fail, so no error path leaves a stale pointer
    // behind.
    if (errors)
        *errors = nullptr;
    if (blob)
        *blob = nullptr;
    // The message goes into the blob with its terminating zero, so it can be printed as a C
    // string. Callers that pass no errors pointer get the code alone.
    auto fail = [&](const char *msg)
    {
        if (errors)
            qv_create_blob(msg, std::strlen(msg) + 1, errors);
        return E_INVALIDARG;
    };
    if (!desc || !blob)
        return E_INVALIDARG;
    if (version != D3D_ROOT_SIGNATURE_VERSION_1)
        return fail("Only root signature version 1 is supported.");
    if (desc->NumParameters > 64 || (desc->NumParameters && !desc->pParameters))
        return fail("Too many root parameters, or none given.");
    if (desc->NumStaticSamplers > 16 || (desc->NumStaticSamplers && !desc->pStaticSamplers))
        return fail("Too many static samplers, or none given.");
    std::vector<uint32_t> w = {root_magic, (uint32_t)desc->Flags, desc->NumParameters};
    for (UINT i = 0; i < desc->NumParameters; i++)
    {
        const D3D12_ROOT_PARAMETER &p = desc->pParameters[i];
        if (p.ShaderVisibility > D3D12_SHADER_VISIBILITY_PIXEL)
            return fail("Root parameter with an unknown shader visibility.");
        w.push_back((uint32_t)p.ParameterType);
        w.push_back((uint32_t)p.ShaderVisibility);
        switch (p.ParameterType)
        {
            case D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE:
            {
                const D3D12_ROOT_DESCRIPTOR_TABLE &t = p.DescriptorTable;
                if (t.NumDescriptorRanges == 0 || t.NumDescriptorRanges > 32 ||
                    !t.pDescriptorRanges)
                    return fail("Descriptor table without ranges.");
                // The first range decides what the table holds, and each later one must agree,
                // because samplers and views live in different heaps.
                bool samplers =
                    t.pDescriptorRanges[0].RangeType == D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER;
                w.push_back(t.NumDescriptorRanges);
                // First slot after the previous range, used for the append offset. Three views
                // appended, two at offset 10 and one more appended get the offsets 0, 10 and 12.
                UINT next = 0;
                for (UINT r = 0; r < t.NumDescriptorRanges; r++)
                {
                    const D3D12_DESCRIPTOR_RANGE &rg = t.pDescriptorRanges[r];
                    if (rg.RangeType > D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER ||
                        rg.NumDescriptors == 0 || rg.NumDescriptors > 4096)
                        return fail("Descriptor range of an unknown type or size.");
                    if ((rg.RangeType == D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER) != samplers)
                        return fail("A descriptor table mixes samplers with other descriptors.");
                    UINT offset =
                        rg.OffsetInDescriptorsFromTableStart == D3D12_DESCRIPTOR_RANGE_OFFSET_APPEND
                            ? next
                            : rg.OffsetInDescriptorsFromTableStart;
                    next = offset + rg.NumDescriptors;
                    // The resolved offset is stored, so the reader never has to deal with the
                    // append marker.
                    w.insert(w.end(), {(uint32_t)rg.RangeType, rg.NumDescriptors,
                                       rg.BaseShaderRegister, offset});
                }
                break;
            }
            case D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS:
                if (p.Constants.Num32BitValues == 0 || p.Constants.Num32BitValues > 64)
                    return fail("Root constants of an unsupported size.");
                w.push_back(p.Constants.ShaderRegister);
                w.push_back(p.Constants.Num32BitValues);
                break;
            case D3D12_ROOT_PARAMETER_TYPE_CBV:
                w.push_back(p.Descriptor.ShaderRegister);
                break;
            // Root shader resource and unordered access views end up here as well.
            default:
                return fail("Only descriptor tables, constants and constant buffers are supported "
                            "as root parameters.");
        }
    }
    w.push_back(desc->NumStaticSamplers);
    for (UINT i = 0; i < desc->NumStaticSamplers; i++)
    {
        const D3D12_STATIC_SAMPLER_DESC &s = desc->pStaticSamplers[i];
        // The sampler structure is stored as its raw words, and the reader copies them back into
        // the same type.
        uint32_t words[sizeof(s) / 4];
        static_assert(sizeof(s) % 4 == 0, "static sampler words");
        std::memcpy(words, &s, sizeof(s));
        w.insert(w.end(), words, words + sizeof(s) / 4);
    }
    return qv_create_blob(w.data(), w.size() * 4, blob);
}

namespace qv_d3d12
{

// Rebuilds the signature from the serialised words and makes one GL sampler for each static
// sampler. The blob comes from the application, so counts and length are checked again and not
// taken on trust from the serialiser.
HRESULT device::CreateRootSignature(UINT, const void *blob, SIZE_T size, REFIID riid, void **out)
{
    if (HRESULT hr = gate("CreateRootSignature"); FAILED(hr))
        return hr;
    if (!blob || size % 4)
        return E_INVALIDARG;
    word_reader rd{(const uint32_t *)blob, size / 4};
    if (rd.next() != root_magic)
        return E_INVALIDARG;
    // Held by a ptr from the start, so each early return below releases the half-built signature.
    qv_com::ptr<root_signature> rs(new root_signature());
    rs->flags = rd.next();
    uint32_t n = rd.next();
    if (n > 64)
        return E_INVALIDARG;
    for (uint32_t i = 0; i < n && rd.ok; i++)
    {
        root_param p{};
        p.type = (D3D12_ROOT_PARAMETER_TYPE)rd.next();
        p.visibility = (D3D12_SHADER_VISIBILITY)rd.next();
        if (p.type == D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE)
        {
            uint32_t nr = rd.next();
            for (uint32_t r = 0; r < nr && r < 32 && rd.ok; r++)
            {
                root_range rg{};
                rg.type = (D3D12_DESCRIPTOR_RANGE_TYPE)rd.next();
                rg.count = rd.next();
                rg.base_register = rd.next();
                rg.offset = rd.next();
                if (rg.count > 4096)
                    return E_INVALIDARG;
                p.ranges.push_back(rg);
            }
        }
        else if (p.type == D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS)
        {
            p.shader_register = rd.next();
            p.num_constants = rd.next();
            if (p.num_constants > 64)
                return E_INVALIDARG;
        }
        else if (p.type == D3D12_ROOT_PARAMETER_TYPE_CBV)
            p.shader_register = rd.next();
        else
            return E_INVALIDARG;
        rs->params.push_back(p);
    }
    // One test of ok covers all the parameter reads above, since it never turns true again after a
    // short read.
    uint32_t ns = rd.next();
    if (!rd.ok || ns > 16)
        return E_INVALIDARG;
    if (!core->make_current())
        return E_FAIL;
    for (uint32_t i = 0; i < ns; i++)
    {
        D3D12_STATIC_SAMPLER_DESC s;
        uint32_t words[sizeof(s) / 4];
        for (uint32_t &wd : words)
            wd = rd.next();
        if (!rd.ok)
            return E_INVALIDARG;
        std::memcpy(&s, words, sizeof(s));
        GLuint gs = 0;
        glGenSamplers(1, &gs);
        static const float black[4] = {0, 0, 0, 0};
        gl_sampler_params(gs, s.Filter, s.AddressU, s.AddressV, black, s.MinLOD, s.MaxLOD);
        // The two vectors grow together: entry i of static_gl is the GL object for entry i of
        // static_samplers.
        rs->static_samplers.push_back(s);
        rs->static_gl.push_back(gs);
    }
    // Words left over mean that the blob does not have the layout written by the serialiser.
    if (rd.left)
        return E_INVALIDARG;
    return hand_out<ID3D12RootSignature>(rs.detach(), riid, out);
}

// Pipeline states.

static GLuint compile_stage(GLenum type, const std::string &text, std::string *log)
{
    GLuint s = glCreateShader(type);
    const char *src = text.c_str();
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok)
    {
        // GL is offered one byte less than the zeroed buffer holds, so the text ends in a zero
        // even when a long log is cut.
        char buf[2048] = {0};
        glGetShaderInfoLog(s, sizeof(buf) - 1, nullptr, buf);
        *log += buf;
        glDeleteShader(s);
        return 0;
    }
    return s;
}

// Compiles the GLSL text carried by each stage and links the results into one program. The first
// stage that fails to compile ends the work, the log goes to stderr, and 0 tells the caller that
// there is no program. Needs a current context.
static GLuint link_program(const std::vector<qv_shader_reflection> &stages)
{
    GLuint prog = glCreateProgram();
    std::vector<GLuint> shaders;
    std::string log;
    bool ok = true;
    for (const qv_shader_reflection &r : stages)
    {
        GLenum type = r.stage == qv_shader_stage::vertex     ? GL_VERTEX_SHADER
                      : r.stage == qv_shader_stage::pixel    ? GL_FRAGMENT_SHADER
                      : r.stage == qv_shader_stage::geometry ? GL_GEOMETRY_SHADER
                                                             : GL_COMPUTE_SHADER;
        GLuint s = compile_stage(type, r.glsl, &log);
        if (!s)
        {
            ok = false;
            break;
        }
        glAttachShader(prog, s);
        shaders.push_back(s);
    }
    if (ok)
    {
        glLinkProgram(prog);
        GLint linked = 0;
        glGetProgramiv(prog, GL_LINK_STATUS, &linked);
        if (!linked)
        {
            char buf[2048] = {0};
            glGetProgramInfoLog(prog, sizeof(buf) - 1, nullptr, buf);
            log += buf;
            ok = false;
        }
    }
    // Done on success and failure alike. GL only marks a shader that is still attached and frees
    // it together with the program.
    for (GLuint s : shaders)
        glDeleteShader(s);
    if (!ok)
    {
        std::fprintf(stderr, "[D3D12 stand-in] program failed: %s\n", log.c_str());
        glDeleteProgram(prog);
        return 0;
    }
    return prog;
}

static bool read_stage(const D3D12_SHADER_BYTECODE &code, qv_shader_stage want,
                       std::vector<qv_shader_reflection> *out)
{
    // An absent stage counts as success and adds nothing, which is what makes the geometry shader
    // optional.
    if (!code.pShaderBytecode || !code.BytecodeLength)
        return true;
    qv_shader_reflection r;
    // Bytecode of the wrong kind is refused too, such as a pixel shader passed as the vertex
    // shader.
    if (!qv_shader_reflection_read(code.pShaderBytecode, code.BytecodeLength, &r) ||
        r.stage != want)
        return false;
    out->push_back(std::move(r));
    return true;
}

// Turns a vertex format into component count, component type and normalisation. The normalised
// byte format reaches the shader as 0 to 1, so 128 arrives as about 0.502. Formats that are not
// listed make the pipeline fail.
static bool input_format(DXGI_FORMAT f, GLint *size, GLenum *type, GLboolean *norm)
{
    *norm = GL_FALSE;
    *type = GL_FLOAT;
    switch (f)
    {
        case DXGI_FORMAT_R32_FLOAT:
            *size = 1;
            return true;
        case DXGI_FORMAT_R32G32_FLOAT:
            *size = 2;
            return true;
        case DXGI_FORMAT_R32G32B32_FLOAT:
            *size = 3;
            return true;
        case DXGI_FORMAT_R32G32B32A32_FLOAT:
            *size = 4;
            return true;
        case DXGI_FORMAT_R8G8B8A8_UNORM:
            *size = 4;
            *type = GL_UNSIGNED_BYTE;
            *norm = GL_TRUE;
            return true;
        default:
            return false;
    }
}

// Semantic names in Direct3D ignore case, so "Position" matches "POSITION".
static bool same_semantic(const std::string &a, const char *b)
{
    if (!b || a.size() != std::strlen(b))
        return false;
    // The casts matter: toupper is undefined for the negative values a plain char can have.
    for (size_t i = 0; i < a.size(); i++)
        if (std::toupper((unsigned char)a[i]) != std::toupper((unsigned char)b[i]))
            return false;
    return true;
}

HRESULT device::CreateGraphicsPipelineState(const D3D12_GRAPHICS_PIPELINE_STATE_DESC *desc,
                                            REFIID riid, void **out)
{
    if (HRESULT hr = gate("CreateGraphicsPipelineState"); FAILED(hr))
        return hr;
    if (!desc || !desc->pRootSignature || !desc->VS.pShaderBytecode || !desc->PS.pShaderBytecode ||
        desc->NumRenderTargets != 1)
        return E_INVALIDARG;
    qv_com::ptr<pipeline_state> ps(new pipeline_state());
    ps->core = core;
    // The order matters: the layout matching below takes stages[0] as the vertex stage.
    if (!read_stage(desc->VS, qv_shader_stage::vertex, &ps->stages) ||
        !read_stage(desc->PS, qv_shader_stage::pixel, &ps->stages) ||
        !read_stage(desc->GS, qv_shader_stage::geometry, &ps->stages))
        return E_INVALIDARG;
    const qv_shader_reflection &vs = ps->stages[0];
    // Searches the layout for each input the vertex shader reads. Elements the shader doesn't read
    // are dropped, but an input without an element makes the creation fail.
    for (const qv_shader_input &in : vs.inputs)
    {
        bool found = false;
        UINT running = 0;
        for (UINT e = 0; e < desc->InputLayout.NumElements && desc->InputLayout.pInputElementDescs;
             e++)
        {
            const D3D12_INPUT_ELEMENT_DESC &el = desc->InputLayout.pInputElementDescs[e];
            pipeline_state::input pin{};
            if (!input_format(el.Format, &pin.size, &pin.type, &pin.normalized))
                return E_INVALIDARG;
            UINT offset = el.AlignedByteOffset == D3D12_APPEND_ALIGNED_ELEMENT
                              ? running
                              : el.AlignedByteOffset;
            // Bytes taken by an element: three floats are 3 * 4 = 12, four normalised bytes are 4
            // * 1 = 4.
            running = offset + (UINT)pin.size * (pin.type == GL_FLOAT ? 4u : 1u);
            if (!same_semantic(in.semantic, el.SemanticName) ||
                el.SemanticIndex != in.semantic_index)
                continue;
            // Vertex buffer slots 0 to 3 are accepted.
            if (el.InputSlot >= 4)
                return E_INVALIDARG;
            pin.location = in.location;
            pin.slot = el.InputSlot;
            pin.offset = offset;
            ps->inputs.push_back(pin);
            found = true;
            break;
        }
        if (!found)
        {
            std::fprintf(stderr,
                         "[D3D12 stand-in] input %s%u of the vertex stage is not in the layout\n",
                         in.semantic.c_str(), in.semantic_index);
            return E_INVALIDARG;
        }
    }
    if (!core->make_current())
        return E_FAIL;
    ps->program = link_program(ps->stages);
    if (!ps->program)
        return E_INVALIDARG;
    // The ptr on the next line takes over this reference, so the pipeline keeps its root signature
    // alive after the application lets go of it.
    desc->pRootSignature->AddRef();
    ps->root = qv_com::ptr<root_signature>(static_cast<root_signature *>(desc->pRootSignature));
    ps->blend = desc->BlendState.RenderTarget[0];
    ps->topology_type = desc->PrimitiveTopologyType;
    ps->rtv_format = desc->RTVFormats[0];
    return hand_out<ID3D12PipelineState>(ps.detach(), riid, out);
}

// Takes the same path as a graphics pipeline, but with a single stage and no input layout, blend
// or target format. The compute flag tells the two kinds apart.
HRESULT device::CreateComputePipelineState(const D3D12_COMPUTE_PIPELINE_STATE_DESC *desc,
                                           REFIID riid, void **out)
{
    if (HRESULT hr = gate("CreateComputePipelineState"); FAILED(hr))
        return hr;
    if (!desc || !desc->pRootSignature || !desc->CS.pShaderBytecode)
        return E_INVALIDARG;
    qv_com::ptr<pipeline_state> ps(new pipeline_state());
    ps->core = core;
    ps->compute = true;
    if (!read_stage(desc->CS, qv_shader_stage::compute, &ps->stages))
        return E_INVALIDARG;
    if (!core->make_current())
        return E_FAIL;
    ps->program = link_program(ps->stages);
    if (!ps->program)
        return E_INVALIDARG;
    desc->pRootSignature->AddRef();
    ps->root = qv_com::ptr<root_signature>(static_cast<root_signature *>(desc->pRootSignature));
    return hand_out<ID3D12PipelineState>(ps.detach(), riid, out);
}

// Resources and views.

static UINT mip_count_for(UINT64 w, UINT h)
{
    // Counts halvings until both sides reach zero: 256 x 64 gives 9 levels, from 256 x 64 down to
    // 1 x 1.
    UINT n = 1;
    while ((w >> n) || (h >> n))
        n++;
    return n;
}

// A buffer becomes plain memory with a range of fake GPU addresses, a texture becomes immutable GL
// storage. Until hand_out, the ptr releases the unfinished resource on each error return.
HRESULT device::CreateCommittedResource(const D3D12_HEAP_PROPERTIES *heap, D3D12_HEAP_FLAGS,
                                        const D3D12_RESOURCE_DESC *desc,
                                        D3D12_RESOURCE_STATES initial, const D3D12_CLEAR_VALUE *,
                                        REFIID riid, void **out)
{
    if (HRESULT hr = gate("CreateCommittedResource"); FAILED(hr))
        return hr;
    if (!heap || !desc ||
        (heap->Type != D3D12_HEAP_TYPE_DEFAULT && heap->Type != D3D12_HEAP_TYPE_UPLOAD))
        return E_INVALIDARG;
    qv_com::ptr<resource> r(new resource());
    r->core = core;
    r->desc = *desc;
    r->heap = heap->Type;
    if (desc->Dimension == D3D12_RESOURCE_DIMENSION_BUFFER)
    {
        if (desc->Width == 0 || desc->Width > (1ull << 30) || desc->Height != 1)
            return E_INVALIDARG;
        // A buffer may be as large as 1 GiB, so running out of memory is reported as a result code
        // and must not leave the API as an exception.
        try
        {
            r->data.assign((size_t)desc->Width, 0);
        }
        catch (const std::bad_alloc &)
        {
            return E_OUTOFMEMORY;
        }
        r->states.assign(1, initial);
        // Covers taking the range and entering it in the map as one step. The lock ends with this
        // branch, before hand_out, whose Release can run ~resource and take va_lock again.
        std::lock_guard<std::mutex> g(va_lock);
        r->va = va_next;
        // Rounds up to the next 64 KiB: 100 bytes take 0x10000, exactly 0x10000 bytes take
        // 0x10000, and 0x10001 bytes take 0x20000.
        va_next += (desc->Width + 0xFFFF) & ~0xFFFFull;
        va_map[r->va] = r.get();
    }
    else if (desc->Dimension == D3D12_RESOURCE_DIMENSION_TEXTURE2D)
    {
        if (heap->Type != D3D12_HEAP_TYPE_DEFAULT || desc->Width == 0 || desc->Width > 16384 ||
            desc->Height == 0 || desc->Height > 16384 || desc->DepthOrArraySize != 1 ||
            desc->SampleDesc.Count != 1)
            return E_INVALIDARG;
        UINT full = mip_count_for(desc->Width, desc->Height);
        // A MipLevels of 0 asks for the full chain; more levels than the size allows are refused.
        UINT mips = desc->MipLevels ? desc->MipLevels : full;
        if (mips > full)
            return E_INVALIDARG;
        // The real count replaces a 0 in the stored description, because the view calls clamp
        // against it.
        r->desc.MipLevels = (UINT16)mips;
        r->fmt = qv_gles::format_lookup(desc->Format);
        if (!r->fmt || !core->make_current())
            return E_INVALIDARG;
        uint32_t s1 = core->format_support1(desc->Format);
        if ((desc->Flags & D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET) &&
            !(s1 & qv_gles::support1_render_target))
            return E_INVALIDARG;
        if ((desc->Flags & D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS) &&
            !(core->format_support2(desc->Format) & qv_gles::support2_uav_typed_store))
            return E_INVALIDARG;
        glGenTextures(1, &r->tex);
        glBindTexture(GL_TEXTURE_2D, r->tex);
        glTexStorage2D(GL_TEXTURE_2D, (GLsizei)mips, r->fmt->internal_format, (GLsizei)desc->Width,
                       (GLsizei)desc->Height);
        if (glGetError() != GL_NO_ERROR)
            return E_OUTOFMEMORY;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, (GLint)mips - 1);
        // The swizzle comes from the format table and makes the GL format read like the DXGI one.
        // It acts on sampling only, not on rendering or image stores.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_R, r->fmt->swizzle[0]);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_G, r->fmt->swizzle[1]);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_B, r->fmt->swizzle[2]);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, r->fmt->swizzle[3]);
        glBindTexture(GL_TEXTURE_2D, 0);
        // Each mip level is a subresource with its own state.
        r->states.assign(mips, initial);
    }
    else
        return E_INVALIDARG;
    return hand_out<ID3D12Resource>(r.detach(), riid, out);
}

void device::CreateShaderResourceView(ID3D12Resource *res,
                                      const D3D12_SHADER_RESOURCE_VIEW_DESC *desc,
                                      D3D12_CPU_DESCRIPTOR_HANDLE dest)
{
    descriptor *d = slot(dest.ptr, "CreateShaderResourceView");
    resource *r = static_cast<resource *>(res);
    if (!d)
        return;
    if (d->gl_sampler)
        glDeleteSamplers(1, &d->gl_sampler);
    std::memset(d, 0, sizeof(*d));
    // The slot has been cleared by now, so a null resource, or one without a texture, leaves an
    // empty descriptor and not the old view.
    if (!r || !r->tex)
        return;
    d->kind = DESC_SRV;
    // A plain pointer without a reference: as in Direct3D 12, the application keeps the resource
    // alive while the descriptor is in use.
    d->res = r;
    d->format = desc ? desc->Format : r->desc.Format;
    d->most_detailed_mip = desc ? desc->Texture2D.MostDetailedMip : 0;
    // Without a description the view takes all levels; the clamp below turns this value into the
    // real count.
    UINT levels = desc ? desc->Texture2D.MipLevels : UINT32_MAX;
    // Limits the view to the levels that exist. With 9 levels and a most detailed mip of 3, asking
    // for all gives 6; a most detailed mip of 12 gives 0 and does not wrap.
    d->mip_levels = std::min<UINT>(
        levels, r->desc.MipLevels - std::min<UINT>(d->most_detailed_mip, r->desc.MipLevels));
}

void device::CreateUnorderedAccessView(ID3D12Resource *res, ID3D12Resource *,
                                       const D3D12_UNORDERED_ACCESS_VIEW_DESC *desc,
                                       D3D12_CPU_DESCRIPTOR_HANDLE dest)
{
    descriptor *d = slot(dest.ptr, "CreateUnorderedAccessView");
    resource *r = static_cast<resource *>(res);
    if (!d)
        return;
    if (d->gl_sampler)
        glDeleteSamplers(1, &d->gl_sampler);
    std::memset(d, 0, sizeof(*d));
    // A resource made without the unordered access flag leaves the slot empty.
    if (!r || !r->tex || !(r->desc.Flags & D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS))
        return;
    d->kind = DESC_UAV;
    d->res = r;
    d->format = desc ? desc->Format : r->desc.Format;
    // A slice past the end falls back to the last level: slice 7 of 5 levels becomes 4.
    d->mip_slice = desc ? std::min<UINT>(desc->Texture2D.MipSlice, r->desc.MipLevels - 1u) : 0;
}

void device::CreateRenderTargetView(ID3D12Resource *res, const D3D12_RENDER_TARGET_VIEW_DESC *desc,
                                    D3D12_CPU_DESCRIPTOR_HANDLE dest)
{
    descriptor *d = slot(dest.ptr, "CreateRenderTargetView");
    resource *r = static_cast<resource *>(res);
    if (!d)
        return;
    std::memset(d, 0, sizeof(*d));
    // Wrapped back buffers pass this test because WrapBackBuffer sets the render target flag.
    if (!r || !r->tex || !(r->desc.Flags & D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET))
        return;
    d->kind = DESC_RTV;
    d->res = r;
    d->format = desc ? desc->Format : r->desc.Format;
    d->mip_slice = 0;
}

void device::CreateSampler(const D3D12_SAMPLER_DESC *desc, D3D12_CPU_DESCRIPTOR_HANDLE dest)
{
    descriptor *d = slot(dest.ptr, "CreateSampler");
    if (!d || !desc || !core->make_current())
        return;
    // Saved before the slot is cleared, so that a rewritten slot reuses its GL sampler and the
    // name is not lost. A null description returns earlier and leaves the slot as it was.
    GLuint s = d->gl_sampler;
    std::memset(d, 0, sizeof(*d));
    if (!s)
        glGenSamplers(1, &s);
    gl_sampler_params(s, desc->Filter, desc->AddressU, desc->AddressV, desc->BorderColor,
                      desc->MinLOD, desc->MaxLOD);
    d->kind = DESC_SAMPLER;
    d->gl_sampler = s;
}

HRESULT device::CreateFence(UINT64 initial, D3D12_FENCE_FLAGS, REFIID riid, void **out)
{
    if (HRESULT hr = gate("CreateFence"); FAILED(hr))
        return hr;
    fence *f = new fence();
    // The fence needs the core to notice a removed device in GetCompletedValue.
    f->core = core;
    // The initial value counts as reached, so waiting for it or for anything lower sets the event
    // at once.
    f->completed = initial;
    return hand_out<ID3D12Fence>(f, riid, out);
}

void device::GetCopyableFootprints(const D3D12_RESOURCE_DESC *desc, UINT first, UINT count,
                                   UINT64 base_offset, D3D12_PLACED_SUBRESOURCE_FOOTPRINT *layouts,
                                   UINT *rows, UINT64 *row_sizes, UINT64 *total)
{
    const qv_gles::format_info *fi = desc ? qv_gles::format_lookup(desc->Format) : nullptr;
    UINT mips =
        desc ? (desc->MipLevels ? desc->MipLevels : mip_count_for(desc->Width, desc->Height)) : 0;
    // On a bad request only the total is written, as UINT64_MAX; the other arrays keep what they
    // held.
    if (!desc || !fi || desc->Dimension != D3D12_RESOURCE_DIMENSION_TEXTURE2D ||
        first + count > mips)
    {
        if (total)
            *total = UINT64_MAX;
        return;
    }
    UINT64 offset = base_offset, end = 0;
    for (UINT i = 0; i < count; i++)
    {
        UINT level = first + i;
        // The shorter side of a texture reaches 1 before the longer one and must not go on to 0.
        UINT w = std::max<UINT>(1u, (UINT)(desc->Width >> level));
        UINT h = std::max<UINT>(1u, desc->Height >> level);
        UINT64 row = (UINT64)w * fi->bytes_per_pixel;
        // Direct3D 12 wants rows at multiples of 256 bytes and subresources at multiples of 512.
        // With 4 bytes per pixel, a 100 x 50 level has rows of 400 bytes, a pitch of 512 and takes
        // 25600 bytes; the 50 x 25 level after it starts at 25600 with a pitch of 256.
        UINT pitch = (UINT)((row + 255) & ~255ull);
        offset = (offset + 511) & ~511ull;
        if (layouts)
            layouts[i] = {offset, {desc->Format, w, h, 1, pitch}};
        if (rows)
            rows[i] = h;
        if (row_sizes)
            row_sizes[i] = row;
        // The last row counts without its padding. In the example above the second level ends at
        // 25600 + 24 * 256 + 200 = 31944, which is the total for a base offset of 0.
        end = offset + (UINT64)pitch * (h - 1) + row;
        offset += (UINT64)pitch * h;
    }
    if (total)
        *total = end - base_offset;
}

} // namespace qv_d3d12

HRESULT D3D12CreateDevice(IUnknown *adapter, D3D_FEATURE_LEVEL minimum, REFIID riid, void **out)
{
    (void)adapter;
    if (out)
        *out = nullptr;
    if (HRESULT hr = qv_d3d_test::should_fail("D3D12CreateDevice"); FAILED(hr))
        return hr;
    // Feature level 11_0 is the highest minimum that can be met.
    if (minimum > D3D_FEATURE_LEVEL_11_0)
        return E_INVALIDARG;
    // Created before out is looked at, so that a call without an out pointer still finds out
    // whether a device could be made and answers S_FALSE.
    std::shared_ptr<qv_gles::device_core> core = qv_gles::device_core::create();
    if (!core)
        return E_FAIL;
    if (!out)
        return S_FALSE;
    device *d = new device();
    // The core is shared with the fences, resources and pipelines the device makes, so they can
    // still use it if they outlive the device.
    d->core = core;
    return hand_out<ID3D12Device>(d, riid, out);
}
