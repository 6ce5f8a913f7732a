// Choosing and holding the graphics context driver, the "null" context driver, and what the video
// layer answers from the context: capabilities, the API id and the core's hardware context.
#include "4_platform/gfx/video/video_context_driver.h"

#include <cstring>

#include <log/log.h>

#include "1_base/configuration/configuration.h"
#include "1_base/services/core_records.h"
#include "1_base/services/frontend_state.h"
#include "4_platform/gfx/video/video_driver.h"
#include "4_platform/gfx/video/video_driver_stubs.h"

// A copy of the driver's function table, not a pointer to it, so gaps can be filled and entries
// cleared without touching the constant tables.
static video_context_driver_t current_ctx;
// What the chosen driver's init returned; it is handed back to that driver's functions.
// video_context_driver_destroy only forgets it and frees nothing.
static void *current_ctx_data;
// Flags that arrived while the current record had no set_flags; they wait here for
// video_driver_test_flag.
static uint32_t deferred_flags;
static bool deferred_flags_pending;

static void *video_context_null_init(void *)
{
    // A null result from init means failure, so this driver, which has no state, returns its name
    // as a non-null marker. It must not be freed or written through.
    return (void *)gfx_ctx_null.ident;
}

static void video_context_null_get_video_size(void *, unsigned *width, unsigned *height)
{
    *width = 320;
    *height = 240;
}

// The entries are positional and must stay in the field order of video_context_driver_t. A null
// entry is a function this driver does not offer.
const video_context_driver_t gfx_ctx_null = {
    video_context_null_init,
    stub_noop,
    stub_return_null,
    stub_return_true,
    stub_noop,
    stub_return_true,
    video_context_null_get_video_size,
    nullptr, // get_refresh_rate
    nullptr, // get_video_output_size
    nullptr, // get_video_output_prev
    nullptr, // get_video_output_next
    nullptr, // get_metrics
    nullptr, // window_aspect
    nullptr, // frame_notify
    stub_noop,
    nullptr, // set_resize
    stub_return_true,
    stub_return_false,
    false,
    nullptr, // swap_buffers
    stub_noop,
    nullptr, // get_proc_address
    nullptr, // image_target_init
    nullptr, // image_target_write
    stub_noop,
    "null",
    stub_return_null,
    stub_noop,
    stub_noop,
    nullptr,
    nullptr,
    nullptr, // keep_pace
    nullptr, // show_framebuffer_at_swap
};

// Tried in this order, so the null driver is reached only when the one before it fails or when it
// is asked for by name. The final nullptr ends the loops.
const video_context_driver_t *const gfx_ctx_drivers[] = {&gfx_ctx_egl_uwp, &gfx_ctx_null, nullptr};

static bool metrics_stub(void *, unsigned, float *)
{
    // Reports that no metric is available and leaves the output value unwritten.
    return false;
}

bool video_context_driver_set(const video_context_driver_t *record)
{
    if (!record)
        return false;
    // Only the function table is replaced; current_ctx_data is set separately by
    // video_context_driver_init_first.
    current_ctx = *record;
    // With the stub in place get_metrics can be called without a null test.
    if (!current_ctx.get_metrics)
        current_ctx.get_metrics = metrics_stub;
    return true;
}

void video_context_driver_reset(video_context_driver_t *record)
{
    if (!record)
        return;
    // Everything not copied here becomes null, including set_flags and get_flags, so flags set
    // after a reset are deferred until a new driver is in place.
    video_context_driver_t kept = {};
    kept.destroy = record->destroy;
    kept.get_api = record->get_api;
    kept.get_refresh_rate = record->get_refresh_rate;
    kept.has_focus = record->has_focus;
    kept.has_windowed = record->has_windowed;
    kept.get_metrics = metrics_stub;
    *record = kept;
}

void video_context_driver_destroy(void)
{
    // This clears table entries and does not call the driver's own destroy function, which stays
    // in the record.
    video_context_driver_reset(&current_ctx);
    current_ctx_data = nullptr;
}

video_context_driver_t *video_context_driver_get_ptr(void)
{
    // Callers get the live record and can change it, which is why
    // video_context_driver_ensure_metrics exists beside the check in video_context_driver_set.
    return &current_ctx;
}

void *video_context_driver_get_data(void)
{
    return current_ctx_data;
}

void video_context_driver_ensure_metrics(void)
{
    if (!current_ctx.get_metrics)
        current_ctx.get_metrics = metrics_stub;
}

void video_context_driver_set_flags(uint32_t flags)
{
    if (current_ctx.set_flags)
    {
        current_ctx.set_flags(current_ctx_data, flags);
        return;
    }
    // Only the latest value is kept: a second call before the flags are read replaces the first
    // and does not merge with it.
    deferred_flags = flags;
    deferred_flags_pending = true;
}

static void *try_context(const video_context_driver_t *ctx, void *video_data, unsigned api,
                         unsigned major, unsigned minor)
{
    // The API has to be bound before init runs. A failure of either step gives null, which the
    // caller takes as a sign to try the next driver.
    if (!ctx->bind_api(video_data, api, major, minor))
    {
        log_warn("Failed to bind API (#%u, version %u.%u) on context driver \"%s\".\n", api, major,
                 minor, ctx->ident);
        return nullptr;
    }
    return ctx->init(video_data);
}

const video_context_driver_t *video_context_driver_init_first(settings_t *settings,
                                                              void *video_data, const char *ident,
                                                              unsigned api, unsigned major,
                                                              unsigned minor, bool hw_render_ctx,
                                                              void **ctx_data)
{
    const video_context_driver_t *chosen = nullptr;
    void *data = nullptr;
    // A driver asked for by name gets the first try. If it is unknown or fails, the loop below
    // goes through the whole table, which tries a failed one once more.
    if (ident)
        for (int i = 0; gfx_ctx_drivers[i] && !chosen; i++)
            if (std::strcmp(gfx_ctx_drivers[i]->ident, ident) == 0)
            {
                data = try_context(gfx_ctx_drivers[i], video_data, api, major, minor);
                if (data)
                    chosen = gfx_ctx_drivers[i];
            }
    for (int i = 0; gfx_ctx_drivers[i] && !chosen; i++)
    {
        data = try_context(gfx_ctx_drivers[i], video_data, api, major, minor);
        if (data)
            chosen = gfx_ctx_drivers[i];
    }
    if (!chosen)
        return nullptr;
    if (chosen->bind_hw_render)
    {
        // Sharing needs a hardware rendered core as well as a request, which may come from the
        // setting or from the core itself.
        bool shared = (settings->bools.video_shared_context || core_env_get()->hw_shared_context) &&
                      hw_render_ctx;
        chosen->bind_hw_render(data, shared);
    }
    // Only the data becomes current here. The returned table does not, so the caller still has to
    // pass it to video_context_driver_set.
    current_ctx_data = data;
    if (ctx_data)
        *ctx_data = data;
    return chosen;
}

unsigned video_driver_get_api_id(void)
{
    // The live context is asked first; an answer of 0 falls through to the lookup by video driver
    // name.
    if (current_ctx_data && current_ctx.get_api)
    {
        unsigned api = current_ctx.get_api(current_ctx_data);
        if (api)
            return api;
    }
    const char *ident = video_driver_get_ident();
    if (!ident)
        return GFX_CTX_NONE;
    // Several names may share one API: "gl", "gl1" and "glcore" all give GFX_CTX_OPENGL_API. A
    // name that is not listed gives GFX_CTX_NONE.
    static const struct
    {
        const char *ident;
        unsigned api;
    } map[] = {{"d3d9", GFX_CTX_DIRECT3D9_API},   {"d3d10", GFX_CTX_DIRECT3D10_API},
               {"d3d11", GFX_CTX_DIRECT3D11_API}, {"d3d12", GFX_CTX_DIRECT3D12_API},
               {"gl", GFX_CTX_OPENGL_API},        {"gl1", GFX_CTX_OPENGL_API},
               {"glcore", GFX_CTX_OPENGL_API},    {"vulkan", GFX_CTX_VULKAN_API},
               {"metal", GFX_CTX_METAL_API}};
    for (const auto &m : map)
        if (std::strcmp(m.ident, ident) == 0)
            return m.api;
    return GFX_CTX_NONE;
}

bool video_driver_test_flag(unsigned bit)
{
    video_driver_state_t *vst = video_state_get_ptr();
    // Shifting a 32-bit value by 32 or more is undefined, so such a bit is reported as not set.
    if (bit >= 32)
        return false;
    const video_poke_interface_t *poke = vst->poke;
    // A set bit from the video driver settles the question; a clear one does not, and the context
    // is asked next.
    if (poke && poke->get_flags && vst->video_data &&
        ((poke->get_flags(vst->video_data) >> bit) & 1u))
        return true;
    if (current_ctx.get_flags)
    {
        uint32_t flags;
        // Deferred flags answer the first test that gets here, whichever bit it asks for; later
        // tests read the context's own flags again.
        if (deferred_flags_pending)
        {
            flags = deferred_flags;
            deferred_flags_pending = false;
        }
        else
            flags = current_ctx.get_flags(current_ctx_data);
        // Flags of 0x100 shifted right by 8 leave 1, so VIDEO_CAP_SHADER_GLSL is reported as
        // present.
        return ((flags >> bit) & 1u) != 0;
    }
    return false;
}

void video_driver_destroy_hw_context(void)
{
    core_env_state *env = core_env_get();
    video_context_lock();
    // The core's callback is stored in the record cleared below, so it has to run first. Both
    // steps happen under the context lock.
    if (env->hw_render.context_destroy)
        env->hw_render.context_destroy();
    std::memset(&env->hw_render, 0, sizeof(env->hw_render));
    video_context_unlock();
    env->hw_negotiation = nullptr;
    video_state_get_ptr()->hw_render_context_type = VEXA_HW_CONTEXT_NONE;
}

uintptr_t video_driver_get_current_framebuffer(void)
{
    video_driver_state_t *vst = video_state_get_ptr();
    const video_poke_interface_t *poke = vst->poke;
    // 0 is the answer when the video driver has no framebuffer to offer, or no poke interface at
    // all.
    if (!poke || !poke->get_current_framebuffer)
        return 0;
    return poke->get_current_framebuffer(vst->video_data);
}

vexa_proc_address_t video_driver_get_proc_address(const char *sym)
{
    video_driver_state_t *vst = video_state_get_ptr();
    const video_poke_interface_t *poke = vst->poke;
    if (!poke || !poke->get_proc_address)
        return nullptr;
    return poke->get_proc_address(vst->video_data, sym);
}
