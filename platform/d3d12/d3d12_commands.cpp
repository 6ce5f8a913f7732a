// Command lists: each call records a closure; the queue replays them in order on the device
// core's GL context, checking resource states as it goes.
#include "d3d12_internal.h"

#include <algorithm>
#include <cstring>

namespace qv_d3d12
{

// Values an application sets for one root parameter. The three members are kept side by side, and
// bind_root picks the one that matches the parameter's type in the root signature.
struct root_values
{
    uint64_t table = 0;
    D3D12_GPU_VIRTUAL_ADDRESS cbv = 0;
    uint32_t constants[64] = {};
};

// Everything the recorded closures share while one list is replayed. Setters write here, and
// DrawInstanced and Dispatch read it, so the result of a draw depends on the commands replayed
// before it.
struct replay_state
{
    // Set by device::replay before the first command runs; the closures reach the GL core and the
    // streaming buffers through it.
    device *dev = nullptr;
    pipeline_state *pso = nullptr;
    root_signature *graphics_root = nullptr;
    root_signature *compute_root = nullptr;
    // Graphics and compute bindings are separate sets, so a Dispatch between two draws leaves the
    // draws' root values alone.
    root_values graphics[64];
    root_values compute[64];
    D3D12_VERTEX_BUFFER_VIEW vb[4] = {};
    D3D12_VIEWPORT viewport = {};
    D3D12_RECT scissor = {};
    bool have_viewport = false;
    bool have_scissor = false;
    descriptor rtv = {};
    bool have_rtv = false;
    D3D_PRIMITIVE_TOPOLOGY topology = D3D_PRIMITIVE_TOPOLOGY_UNDEFINED;
};

// Used for error text. A combination of state bits that matches no case gives "other", which is
// why the messages also print the hex value.
static const char *state_name(D3D12_RESOURCE_STATES s)
{
    switch ((unsigned)s)
    {
        // Zero is both the common and the present state in D3D12, so either is reported as
        // "present".
        case 0:
            return "present";
        case D3D12_RESOURCE_STATE_RENDER_TARGET:
            return "render target";
        case D3D12_RESOURCE_STATE_UNORDERED_ACCESS:
            return "unordered access";
        case D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE:
            return "pixel-shader resource";
        case D3D12_RESOURCE_STATE_COPY_DEST:
            return "copy destination";
        case D3D12_RESOURCE_STATE_GENERIC_READ:
            return "generic read";
        default:
            return "other";
    }
}

// Recording.

void command_list::record(command c)
{
    if (closed)
    {
        qv_d3d_test::state_error("command recorded into a closed list");
        return;
    }
    commands.push_back(std::move(c));
}

HRESULT command_list::Close()
{
    // Closing twice fails and leaves the list closed; Reset opens it again.
    if (closed)
        return E_FAIL;
    closed = true;
    return S_OK;
}

HRESULT command_list::Reset(ID3D12CommandAllocator *allocator, ID3D12PipelineState *initial)
{
    if (!allocator)
        return E_INVALIDARG;
    // The closures hold raw pointers to objects that the keep entries hold on to, so both are
    // dropped together and recording starts from nothing.
    commands.clear();
    keep.clear();
    // This must come before SetPipelineState below, because record() refuses commands while the
    // list is closed.
    closed = false;
    spent = false;
    if (initial)
        SetPipelineState(initial);
    return S_OK;
}

void command_list::SetPipelineState(ID3D12PipelineState *pipeline)
{
    // A null pipeline is recorded too. At replay it clears the current one, and a later draw or
    // dispatch then reports an error instead of running.
    pipeline_state *p = static_cast<pipeline_state *>(pipeline);
    if (p)
    {
        // The reference goes with the keep entry, so the raw pointer captured below stays valid
        // until Reset clears the list, even if the application releases its own reference first.
        p->AddRef();
        keep.emplace_back(static_cast<ID3D12PipelineState *>(p));
    }
    record([p](replay_state &s) { s.pso = p; });
}

void command_list::SetGraphicsRootSignature(ID3D12RootSignature *root)
{
    root_signature *r = static_cast<root_signature *>(root);
    if (r)
    {
        r->AddRef();
        keep.emplace_back(static_cast<ID3D12RootSignature *>(r));
    }
    record(
        [r](replay_state &s)
        {
            // Changing to a different signature discards the old root values, since the same index
            // may mean another parameter type there. Setting the same signature again keeps them.
            // The comparison runs at replay, where the previous signature is known.
            if (s.graphics_root != r)
                for (root_values &v : s.graphics)
                    v = root_values{};
            s.graphics_root = r;
        });
}

void command_list::SetComputeRootSignature(ID3D12RootSignature *root)
{
    root_signature *r = static_cast<root_signature *>(root);
    if (r)
    {
        r->AddRef();
        keep.emplace_back(static_cast<ID3D12RootSignature *>(r));
    }
    record(
        [r](replay_state &s)
        {
            // Same rule as for graphics: a different signature empties the compute values, the
            // same one leaves them in place.
            if (s.compute_root != r)
                for (root_values &v : s.compute)
                    v = root_values{};
            s.compute_root = r;
        });
}

void command_list::SetDescriptorHeaps(UINT, ID3D12DescriptorHeap *const *)
{
    // Tables are resolved against every live heap of the device at replay.
}

void command_list::SetGraphicsRootDescriptorTable(UINT index, D3D12_GPU_DESCRIPTOR_HANDLE base)
{
    // The index addresses a fixed array of 64 entries in replay_state, so 64 and above is dropped
    // here, before a closure could write past its end.
    if (index >= 64)
        return;
    // Just the handle is stored. The descriptors behind it are looked up when a draw or dispatch
    // is replayed, so bind_root sees what the heap holds at that time.
    record([index, base](replay_state &s) { s.graphics[index].table = base.ptr; });
}

void command_list::SetComputeRootDescriptorTable(UINT index, D3D12_GPU_DESCRIPTOR_HANDLE base)
{
    if (index >= 64)
        return;
    record([index, base](replay_state &s) { s.compute[index].table = base.ptr; });
}

void command_list::SetComputeRoot32BitConstants(UINT index, UINT count, const void *data,
                                                UINT offset)
{
    // Comparing count with 64 - offset avoids the wrap that offset + count could have. With offset
    // 60, a count of 4 is accepted and 5 is rejected; offset >= 64 is tested first so the
    // subtraction can't go below zero.
    if (index >= 64 || !data || offset >= 64 || count > 64 - offset)
        return;
    // The caller's memory need not outlive this call, so the constants are copied into the
    // closure.
    std::vector<uint32_t> values((const uint32_t *)data, (const uint32_t *)data + count);
    // Writes just the given words; constants set earlier at other offsets of the same parameter
    // stay, which allows partial updates.
    record([index, values, offset](replay_state &s)
           { std::memcpy(s.compute[index].constants + offset, values.data(), values.size() * 4); });
}

void command_list::SetGraphicsRootConstantBufferView(UINT index, D3D12_GPU_VIRTUAL_ADDRESS address)
{
    if (index >= 64)
        return;
    // The address is turned into a resource and offset at draw time by bind_root, and the buffer's
    // contents are read then too.
    record([index, address](replay_state &s) { s.graphics[index].cbv = address; });
}

void command_list::IASetPrimitiveTopology(D3D_PRIMITIVE_TOPOLOGY topology)
{
    record([topology](replay_state &s) { s.topology = topology; });
}

void command_list::IASetVertexBuffers(UINT start, UINT count, const D3D12_VERTEX_BUFFER_VIEW *views)
{
    // The subtraction form can't overflow: start 2 with count 2 fits the four slots, start 3 with
    // count 2 drops the whole call.
    if (start >= 4 || count > 4 - start)
        return;
    std::vector<D3D12_VERTEX_BUFFER_VIEW> v(count);
    // A null array records empty views, which unbinds the slots. A draw whose pipeline reads such
    // a slot is then reported and skipped.
    for (UINT i = 0; i < count; i++)
        v[i] = views ? views[i] : D3D12_VERTEX_BUFFER_VIEW{};
    record(
        [start, v](replay_state &s)
        {
            for (size_t i = 0; i < v.size(); i++)
                s.vb[start + i] = v[i];
        });
}

void command_list::RSSetViewports(UINT count, const D3D12_VIEWPORT *viewports)
{
    if (!count || !viewports)
        return;
    D3D12_VIEWPORT v = viewports[0];
    record(
        [v](replay_state &s)
        {
            s.viewport = v;
            // Without this flag a draw uses the full size of the render target instead.
            s.have_viewport = true;
        });
}

void command_list::RSSetScissorRects(UINT count, const D3D12_RECT *rects)
{
    if (!count || !rects)
        return;
    D3D12_RECT r = rects[0];
    record(
        [r](replay_state &s)
        {
            s.scissor = r;
            // Until a rectangle has been set, DrawInstanced uses an empty scissor and no pixels
            // are written.
            s.have_scissor = true;
        });
}

void command_list::OMSetRenderTargets(UINT count, const D3D12_CPU_DESCRIPTOR_HANDLE *rtvs, BOOL,
                                      const D3D12_CPU_DESCRIPTOR_HANDLE *)
{
    // The descriptor is read now, as the real API does.
    descriptor d{};
    bool have = false;
    if (count && rtvs)
    {
        // The slot's contents are copied into d, so rewriting the heap slot after this call
        // doesn't change the recorded target.
        if (descriptor *slot = dev->slot(rtvs[0].ptr, "OMSetRenderTargets"))
        {
            d = *slot;
            have = d.kind == DESC_RTV;
        }
    }
    // The captured descriptor points at the resource, so the resource has to stay alive until the
    // list is reset. Without a valid render-target view, d.res is not touched.
    if (have)
    {
        d.res->AddRef();
        keep.emplace_back(static_cast<ID3D12Resource *>(d.res));
    }
    // Recorded even when there is no target, so that binding none replaces an earlier target and
    // later draws are refused.
    record(
        [d, have](replay_state &s)
        {
            s.rtv = d;
            s.have_rtv = have;
        });
}

// Compares the tracked state of one subresource with what a call needs and reports a mismatch.
// Callers that ignore the result carry on with their GL work, so a wrong state gives a message
// without stopping the replay.
static bool check_state(resource *r, UINT sub, D3D12_RESOURCE_STATES want, const char *call)
{
    if (sub >= r->states.size())
        return false;
    // A combined state passes if it contains all wanted bits: generic read includes the
    // pixel-shader resource bit and satisfies that request. State 0 needs an exact match, because
    // a mask of zero bits would match any state.
    if (r->states[sub] == want || (want != 0 && (r->states[sub] & want) == want))
        return true;
    qv_d3d_test::state_error("%s: resource %p subresource %u is in state %s (0x%x), not %s", call,
                             (void *)r, sub, state_name(r->states[sub]), (unsigned)r->states[sub],
                             state_name(want));
    return false;
}

void command_list::ClearRenderTargetView(D3D12_CPU_DESCRIPTOR_HANDLE rtv, const FLOAT color[4],
                                         UINT, const D3D12_RECT *)
{
    // As with OMSetRenderTargets, the view is read and copied at recording time, and the colour is
    // copied because the caller owns the array.
    descriptor *slot = dev->slot(rtv.ptr, "ClearRenderTargetView");
    if (!slot || slot->kind != DESC_RTV || !color)
        return;
    descriptor d = *slot;
    d.res->AddRef();
    keep.emplace_back(static_cast<ID3D12Resource *>(d.res));
    float c[4] = {color[0], color[1], color[2], color[3]};
    record(
        [d, c](replay_state &s)
        {
            check_state(d.res, d.mip_slice, D3D12_RESOURCE_STATE_RENDER_TARGET,
                        "ClearRenderTargetView");
            glBindFramebuffer(GL_FRAMEBUFFER, s.dev->core->framebuffer_for(d.res->tex));
            // glClear obeys the scissor test and the colour mask, and an earlier draw leaves both
            // set its own way. They are opened here so the whole target is cleared; DrawInstanced
            // sets them again for itself.
            glDisable(GL_SCISSOR_TEST);
            glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            glClearColor(c[0], c[1], c[2], c[3]);
            glClear(GL_COLOR_BUFFER_BIT);
        });
}

void command_list::ResourceBarrier(UINT count, const D3D12_RESOURCE_BARRIER *barriers)
{
    if (!barriers)
        return;
    for (UINT i = 0; i < count; i++)
    {
        // Copied by value because the caller's array may be gone by the time the list is replayed.
        D3D12_RESOURCE_BARRIER b = barriers[i];
        // The resource pointer sits in a union, so the barrier type decides which member is read.
        resource *r = static_cast<resource *>(b.Type == D3D12_RESOURCE_BARRIER_TYPE_TRANSITION
                                                  ? b.Transition.pResource
                                                  : b.UAV.pResource);
        if (r)
        {
            r->AddRef();
            keep.emplace_back(static_cast<ID3D12Resource *>(r));
        }
        // One closure per barrier, so several barriers in a call are applied in array order.
        record(
            [b, r](replay_state &)
            {
                if (b.Type == D3D12_RESOURCE_BARRIER_TYPE_UAV)
                {
                    // Makes shader writes issued so far visible to later GL commands. It is a
                    // global barrier, so the resource named in the structure plays no part.
                    glMemoryBarrier(GL_ALL_BARRIER_BITS);
                    return;
                }
                if (b.Type != D3D12_RESOURCE_BARRIER_TYPE_TRANSITION || !r)
                    return;
                UINT sub = b.Transition.Subresource;
                // Turns the request into a half-open range: subresource 3 gives 3 to 4, and the
                // "all" value gives 0 to the number of tracked states.
                UINT first = sub == D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES ? 0 : sub;
                UINT last = sub == D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES ? (UINT)r->states.size()
                                                                           : sub + 1;
                if (first >= r->states.size())
                {
                    qv_d3d_test::state_error("ResourceBarrier: resource %p has no subresource %u",
                                             (void *)r, sub);
                    return;
                }
                for (UINT k = first; k < last && k < r->states.size(); k++)
                {
                    // A mismatch is reported but the new state is stored anyway. Tracking then
                    // follows the barriers, so one wrong barrier doesn't make the following
                    // correct ones fail as well.
                    if (r->states[k] != b.Transition.StateBefore)
                        qv_d3d_test::state_error("ResourceBarrier: resource %p subresource %u is "
                                                 "in state %s (0x%x), the barrier says %s (0x%x)",
                                                 (void *)r, k, state_name(r->states[k]),
                                                 (unsigned)r->states[k],
                                                 state_name(b.Transition.StateBefore),
                                                 (unsigned)b.Transition.StateBefore);
                    r->states[k] = b.Transition.StateAfter;
                }
                // Leaving unordered access usually means the written data is read next, for
                // example as a texture. GL doesn't order image writes against such reads by
                // itself, so a memory barrier is issued.
                if (b.Transition.StateBefore == D3D12_RESOURCE_STATE_UNORDERED_ACCESS)
                    glMemoryBarrier(GL_ALL_BARRIER_BITS);
            });
    }
}

void command_list::CopyTextureRegion(const D3D12_TEXTURE_COPY_LOCATION *dst, UINT dst_x, UINT dst_y,
                                     UINT, const D3D12_TEXTURE_COPY_LOCATION *src,
                                     const D3D12_BOX *)
{
    // Handles uploads from a buffer footprint into a texture subresource; other combinations are
    // ignored. The type checks also make it valid to read the matching union members below.
    if (!dst || !src || dst->Type != D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX ||
        src->Type != D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT || !dst->pResource || !src->pResource)
        return;
    resource *d = static_cast<resource *>(dst->pResource);
    resource *s = static_cast<resource *>(src->pResource);
    d->AddRef();
    keep.emplace_back(static_cast<ID3D12Resource *>(d));
    s->AddRef();
    keep.emplace_back(static_cast<ID3D12Resource *>(s));
    UINT sub = dst->SubresourceIndex;
    D3D12_PLACED_SUBRESOURCE_FOOTPRINT fp = src->PlacedFootprint;
    record(
        [d, s, sub, fp, dst_x, dst_y](replay_state &)
        {
            // The source bytes are read from the buffer's CPU-side storage during replay, so the
            // upload takes what the buffer holds then, not what it held at recording.
            if (!d->tex || !d->fmt || sub >= d->states.size() || s->data.empty())
                return;
            check_state(d, sub, D3D12_RESOURCE_STATE_COPY_DEST, "CopyTextureRegion");
            UINT bpp = d->fmt->bytes_per_pixel;
            const D3D12_SUBRESOURCE_FOOTPRINT &f = fp.Footprint;
            // The subresource index is used as the mip level. A 256-wide texture is 32 wide at
            // level 3, and small sizes stop at 1 instead of reaching 0.
            UINT w = std::max<UINT>(1u, (UINT)(d->desc.Width >> sub)),
                 h = std::max<UINT>(1u, d->desc.Height >> sub);
            // The pitch must be a whole number of pixels because GL takes row length in pixels.
            // Rejecting a zero height here also keeps Height - 1 below from wrapping.
            if (!f.Width || !f.Height || f.RowPitch % bpp || f.RowPitch < f.Width * bpp ||
                dst_x + f.Width > w || dst_y + f.Height > h)
            {
                qv_d3d_test::state_error(
                    "CopyTextureRegion: footprint does not fit the destination");
                return;
            }
            // The last row needs its pixels but no padding. Width 10, height 3, pitch 256 and 4
            // bytes per pixel at offset 0 need 2 * 256 + 40 = 552 bytes, not 768.
            uint64_t need =
                fp.Offset + (uint64_t)f.RowPitch * (f.Height - 1) + (uint64_t)f.Width * bpp;
            if (need > s->data.size())
            {
                qv_d3d_test::state_error(
                    "CopyTextureRegion: footprint runs past the source buffer");
                return;
            }
            glBindTexture(GL_TEXTURE_2D, d->tex);
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            // A pitch of 256 bytes at 4 bytes per pixel becomes a row length of 64 pixels, so GL
            // skips the padding between rows.
            glPixelStorei(GL_UNPACK_ROW_LENGTH, (GLint)(f.RowPitch / bpp));
            glTexSubImage2D(GL_TEXTURE_2D, (GLint)sub, (GLint)dst_x, (GLint)dst_y, (GLsizei)f.Width,
                            (GLsizei)f.Height, d->fmt->format, d->fmt->type,
                            s->data.data() + fp.Offset);
            // Unpack settings are context-wide; putting the GL defaults back keeps later uploads
            // from reading their rows with this pitch.
            glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
            glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
            glBindTexture(GL_TEXTURE_2D, 0);
        });
}

// Replay of the binding model: root parameters onto the GL units of the pipeline's stages.

static GLuint stream_ubo(device *dev, size_t index)
{
    while (dev->stream_ubos.size() <= index)
    {
        GLuint b = 0;
        glGenBuffers(1, &b);
        dev->stream_ubos.push_back(b);
    }
    return dev->stream_ubos[index];
}

// Fills every constant buffer that the pipeline's stages declare at this register. If two stages
// use the same register, each gets its own GL buffer and binding, and ubo_index advances once per
// match so no two share storage within a draw.
static void bind_cbuffer(device *dev, const pipeline_state *pso, UINT reg, const void *data,
                         size_t size, size_t *ubo_index)
{
    for (const qv_shader_reflection &st : pso->stages)
        for (const qv_shader_cbuffer &cb : st.cbuffers)
        {
            if (cb.reg != reg)
                continue;
            GLuint b = stream_ubo(dev, (*ubo_index)++);
            // Sized to what the shader declares and zero-filled. Eight constants (32 bytes) for a
            // 64-byte block leave the last 32 bytes zero; a longer source is cut to the block
            // size.
            std::vector<uint8_t> bytes(std::max<size_t>(cb.size, 16), 0);
            std::memcpy(bytes.data(), data, std::min(size, bytes.size()));
            glBindBuffer(GL_UNIFORM_BUFFER, b);
            // Respecifying the storage lets an index be refilled for the next draw while draws
            // already issued keep the data they were given.
            glBufferData(GL_UNIFORM_BUFFER, (GLsizeiptr)bytes.size(), bytes.data(), GL_STREAM_DRAW);
            glBindBufferBase(GL_UNIFORM_BUFFER, cb.binding, b);
        }
}

static bool readable(resource *r, UINT first, UINT count, bool pixel, const char *call)
{
    D3D12_RESOURCE_STATES want = pixel ? D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE
                                       : D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE;
    bool ok = true;
    for (UINT k = first; k < first + count && k < r->states.size(); k++)
    {
        D3D12_RESOURCE_STATES st = r->states[k];
        bool good = (st & want) || (!pixel && (st & D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE));
        if (!good)
        {
            check_state(r, k, want, call);
            ok = false;
        }
    }
    return ok;
}

// Walks the root signature's parameters and binds what the current pipeline's shaders use to their
// GL binding points. The caller supplies the matching set of root values and a ubo_index starting
// at 0.
static void bind_root(replay_state &s, root_signature *root, root_values *values, bool compute,
                      size_t *ubo_index)
{
    const pipeline_state *pso = s.pso;
    const char *call = compute ? "Dispatch" : "DrawInstanced";
    for (size_t i = 0; i < root->params.size() && i < 64; i++)
    {
        const root_param &p = root->params[i];
        const root_values &v = values[i];
        if (p.type == D3D12_ROOT_PARAMETER_TYPE_CBV)
        {
            uint64_t off = 0;
            // An address that was never set, or that resolves to no resource, leaves the constant
            // buffer unbound. Otherwise the data runs from the offset to the end of the resource.
            resource *r = v.cbv ? resource_at(v.cbv, &off) : nullptr;
            if (r)
                bind_cbuffer(s.dev, pso, p.shader_register, r->data.data() + off,
                             r->data.size() - off, ubo_index);
            continue;
        }
        if (p.type == D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS)
        {
            bind_cbuffer(s.dev, pso, p.shader_register, v.constants, p.num_constants * 4u,
                         ubo_index);
            continue;
        }
        // A table that was never set has base 0 and is skipped.
        if (!v.table)
            continue;
        for (const root_range &rg : p.ranges)
            for (UINT n = 0; n < rg.count; n++)
            {
                UINT reg = rg.base_register + n;
                // Wide ranges often cover registers that the shaders never read. Checking use
                // first avoids looking up, and complaining about, descriptors that were left
                // unfilled.
                bool used = false;
                for (const qv_shader_reflection &st : pso->stages)
                {
                    if (rg.type == D3D12_DESCRIPTOR_RANGE_TYPE_UAV)
                        for (const qv_shader_uav &u : st.uavs)
                            used |= u.reg == reg;
                    else
                        for (const qv_shader_sampler &sm : st.samplers)
                            used |= (rg.type == D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER
                                         ? sm.sampler_register
                                         : sm.texture_register) == reg;
                }
                if (!used)
                    continue;
                // Handles are byte addresses. A range at offset 2 with n = 1 reads the descriptor
                // 3 * sizeof(descriptor) past the table base.
                descriptor *d =
                    s.dev->slot(v.table + (uint64_t)(rg.offset + n) * sizeof(descriptor), call);
                if (!d)
                    continue;
                for (const qv_shader_reflection &st : pso->stages)
                {
                    // The descriptor's kind must agree with the range type; a slot holding another
                    // kind is not bound.
                    if (rg.type == D3D12_DESCRIPTOR_RANGE_TYPE_SRV && d->kind == DESC_SRV)
                    {
                        for (const qv_shader_sampler &sm : st.samplers)
                            if (sm.texture_register == reg)
                            {
                                readable(d->res, d->most_detailed_mip, compute ? 0 : d->mip_levels,
                                         st.stage == qv_shader_stage::pixel, call);
                                // glBindTexture and glTexParameteri act on the active unit, so it
                                // is selected first. glBindSampler below takes the unit directly
                                // and doesn't need this.
                                glActiveTexture(GL_TEXTURE0 + sm.unit);
                                glBindTexture(GL_TEXTURE_2D, d->res->tex);
                                // Makes the view's first mip act as level 0: with
                                // most_detailed_mip 2, a shader sampling at LOD 0 reads level 2.
                                // The setting is stored in the texture object, so it is written on
                                // each bind.
                                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL,
                                                (GLint)d->most_detailed_mip);
                            }
                    }
                    else if (rg.type == D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER &&
                             d->kind == DESC_SAMPLER)
                    {
                        for (const qv_shader_sampler &sm : st.samplers)
                            if (sm.sampler_register == reg)
                                glBindSampler(sm.unit, d->gl_sampler);
                    }
                    else if (rg.type == D3D12_DESCRIPTOR_RANGE_TYPE_UAV && d->kind == DESC_UAV)
                    {
                        for (const qv_shader_uav &u : st.uavs)
                            if (u.reg == reg)
                            {
                                check_state(d->res, d->mip_slice,
                                            D3D12_RESOURCE_STATE_UNORDERED_ACCESS, call);
                                glBindImageTexture(u.binding, d->res->tex, (GLint)d->mip_slice,
                                                   GL_FALSE, 0, GL_READ_WRITE,
                                                   d->res->fmt->internal_format);
                            }
                    }
                }
            }
    }
    // Static samplers are bound last, so they win over a table sampler on the same unit. static_gl
    // runs parallel to static_samplers: index i in both is the same sampler.
    for (size_t i = 0; i < root->static_samplers.size(); i++)
        for (const qv_shader_reflection &st : pso->stages)
            for (const qv_shader_sampler &sm : st.samplers)
                if (sm.sampler_register == root->static_samplers[i].ShaderRegister)
                    glBindSampler(sm.unit, root->static_gl[i]);
}

static GLenum blend_factor(D3D12_BLEND b)
{
    switch (b)
    {
        case D3D12_BLEND_ZERO:
            return GL_ZERO;
        case D3D12_BLEND_SRC_ALPHA:
            return GL_SRC_ALPHA;
        case D3D12_BLEND_INV_SRC_ALPHA:
            return GL_ONE_MINUS_SRC_ALPHA;
        default:
            return GL_ONE;
    }
}

void command_list::DrawInstanced(UINT vertex_count, UINT instance_count, UINT start_vertex, UINT)
{
    record(
        [vertex_count, instance_count, start_vertex](replay_state &s)
        {
            pipeline_state *pso = s.pso;
            // Checked at replay because the pipeline, root signature and target come from earlier
            // commands. Returning here keeps the code below free to dereference them.
            if (!pso || pso->compute || !s.graphics_root || !s.have_rtv || !vertex_count ||
                !instance_count)
            {
                qv_d3d_test::state_error(
                    "DrawInstanced: no graphics pipeline, root signature or render target");
                return;
            }
            // A mismatch is reported but the draw goes on, with the bindings interpreted through
            // the signature that was set on the list.
            if (pso->root.get() != s.graphics_root)
                qv_d3d_test::state_error(
                    "DrawInstanced: the pipeline was made for another root signature");
            resource *rt = s.rtv.res;
            check_state(rt, s.rtv.mip_slice, D3D12_RESOURCE_STATE_RENDER_TARGET, "DrawInstanced");
            glBindFramebuffer(GL_FRAMEBUFFER, s.dev->core->framebuffer_for(rt->tex));
            GLint w = (GLint)rt->desc.Width, h = (GLint)rt->desc.Height;
            if (s.have_viewport)
                glViewport((GLint)s.viewport.TopLeftX, (GLint)s.viewport.TopLeftY,
                           (GLsizei)s.viewport.Width, (GLsizei)s.viewport.Height);
            else
                glViewport(0, 0, w, h);
            // The scissor test stays on for each draw, as in D3D12, where it can't be switched
            // off. That is why the case without a rectangle needs the explicit empty box below.
            glEnable(GL_SCISSOR_TEST);
            if (s.have_scissor)
                glScissor(s.scissor.left, s.scissor.top,
                          std::max<LONG>(0, s.scissor.right - s.scissor.left),
                          std::max<LONG>(0, s.scissor.bottom - s.scissor.top));
            else
                glScissor(0, 0, 0, 0);
            glUseProgram(pso->program);
            const D3D12_RENDER_TARGET_BLEND_DESC &b = pso->blend;
            if (b.BlendEnable)
            {
                glEnable(GL_BLEND);
                glBlendFuncSeparate(blend_factor(b.SrcBlend), blend_factor(b.DestBlend),
                                    blend_factor(b.SrcBlendAlpha), blend_factor(b.DestBlendAlpha));
                glBlendEquation(GL_FUNC_ADD);
            }
            else
                glDisable(GL_BLEND);
            // One bit per channel from red upwards: a mask of 0x7 writes red, green and blue and
            // leaves alpha untouched.
            glColorMask(b.RenderTargetWriteMask & 1, (b.RenderTargetWriteMask >> 1) & 1,
                        (b.RenderTargetWriteMask >> 2) & 1, (b.RenderTargetWriteMask >> 3) & 1);
            glDisable(GL_CULL_FACE);
            glDisable(GL_DEPTH_TEST);
            size_t ubo_index = 0;
            bind_root(s, s.graphics_root, s.graphics, false, &ubo_index);

            // The vertex array and the stream buffer are created by the first draw and kept on the
            // device for later ones.
            if (!s.dev->vao)
                glGenVertexArrays(1, &s.dev->vao);
            if (!s.dev->stream_vbo)
                glGenBuffers(1, &s.dev->stream_vbo);
            glBindVertexArray(s.dev->vao);
            // One vertex array serves all pipelines, so attributes enabled by an earlier draw must
            // be switched off, or they would still be fetched with stale pointers.
            for (GLuint a = 0; a < 16; a++)
                glDisableVertexAttribArray(a);
            // Each slot's used range goes into the stream buffer, one after another.
            std::vector<uint8_t> bytes;
            // Start of each slot's copy in the stream buffer. If slot 0 contributes 4 vertices of
            // 16 bytes, slot 1 starts at byte 64.
            size_t slot_base[4] = {};
            for (UINT slot = 0; slot < 4; slot++)
            {
                const D3D12_VERTEX_BUFFER_VIEW &v = s.vb[slot];
                bool used = false;
                for (const pipeline_state::input &in : pso->inputs)
                    used |= in.slot == slot;
                if (!used)
                    continue;
                uint64_t off = 0;
                resource *r = v.BufferLocation ? resource_at(v.BufferLocation, &off) : nullptr;
                // The start vertex is applied here, while copying, so the GL draw below starts at
                // vertex 0 of the streamed data.
                uint64_t begin = off + (uint64_t)start_vertex * v.StrideInBytes;
                uint64_t len = (uint64_t)vertex_count * v.StrideInBytes;
                // Two limits apply: the view's own size and the real size of the resource. Start
                // 2, count 4 and stride 16 reach byte 96 of the view, so SizeInBytes must be at
                // least 96.
                if (!r || !v.StrideInBytes ||
                    (uint64_t)start_vertex * v.StrideInBytes + len > v.SizeInBytes ||
                    begin + len > r->data.size())
                {
                    qv_d3d_test::state_error(
                        "DrawInstanced: vertices %u..%u run past vertex buffer slot %u",
                        start_vertex, start_vertex + vertex_count, slot);
                    // The vertex array is already bound at this point, so this exit has to unbind
                    // it just as the normal end does.
                    glBindVertexArray(0);
                    return;
                }
                slot_base[slot] = bytes.size();
                bytes.insert(bytes.end(), r->data.begin() + (long)begin,
                             r->data.begin() + (long)(begin + len));
            }
            glBindBuffer(GL_ARRAY_BUFFER, s.dev->stream_vbo);
            // A pipeline without vertex inputs copies nothing, and the draw still goes ahead with
            // an empty buffer.
            glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)bytes.size(),
                         bytes.empty() ? nullptr : bytes.data(), GL_STREAM_DRAW);
            for (const pipeline_state::input &in : pso->inputs)
            {
                glEnableVertexAttribArray(in.location);
                // With a buffer bound to GL_ARRAY_BUFFER the last argument is a byte offset: the
                // slot's start plus the attribute's offset within a vertex. The stride is
                // unchanged because whole vertices were copied.
                glVertexAttribPointer(in.location, in.size, in.type, in.normalized,
                                      (GLsizei)s.vb[in.slot].StrideInBytes,
                                      (const void *)(uintptr_t)(slot_base[in.slot] + in.offset));
            }
            GLenum mode =
                s.topology == D3D_PRIMITIVE_TOPOLOGY_POINTLIST ? GL_POINTS : GL_TRIANGLE_STRIP;
            if (instance_count == 1)
                glDrawArrays(mode, 0, (GLsizei)vertex_count);
            else
                glDrawArraysInstanced(mode, 0, (GLsizei)vertex_count, (GLsizei)instance_count);
            glBindVertexArray(0);
        });
}

void command_list::Dispatch(UINT x, UINT y, UINT z)
{
    record(
        [x, y, z](replay_state &s)
        {
            pipeline_state *pso = s.pso;
            if (!pso || !pso->compute || !s.compute_root)
            {
                qv_d3d_test::state_error("Dispatch: no compute pipeline or root signature");
                return;
            }
            glUseProgram(pso->program);
            size_t ubo_index = 0;
            // Uses the compute root values, which the graphics setters never touch.
            bind_root(s, s.compute_root, s.compute, true, &ubo_index);
            // No memory barrier follows the dispatch; a recorded ResourceBarrier makes its writes
            // visible to later commands.
            glDispatchCompute(x, y, z);
        });
}

// Runs a list's closures in recording order. Bindings start empty for each list, while resource
// states live on the resources and so carry over from one list to the next.
void device::replay(command_list *list)
{
    replay_state s;
    s.dev = this;
    for (command &c : list->commands)
        c(s);
    // The GL context is shared with the rest of the device core, so the program, framebuffer and
    // samplers are unbound afterwards.
    glUseProgram(0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // A bound sampler object overrides a texture's own filter and wrap settings, so one left on a
    // unit would change how later GL code samples there.
    for (GLuint u = 0; u < 48; u++)
        glBindSampler(u, 0);
    glActiveTexture(GL_TEXTURE0);
}

} // namespace qv_d3d12
