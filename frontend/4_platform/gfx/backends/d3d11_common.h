// The "d3d11" video driver's state and the operations its parts share: device, swap chain, frame
// path, textures, poke and overlay tables in d3d11.cpp; the compiler wrapper, stock programs and
// slang presets in d3d11_shaders.cpp; the menu display record and the "d3d11font" renderer in
// d3d11_display.cpp.
#ifndef GFX_BACKENDS_D3D11_COMMON_H
#define GFX_BACKENDS_D3D11_COMMON_H

#include <cstddef>
#include <cstdint>
#include <pthread.h>

#include <d3d11/d3d11.h>
#include <d3dcompiler/d3dcompiler.h>
#include <dxgi/dxgi.h>
#include <vantric_d3d11.h>

#include "4_platform/gfx/fonts/font_driver.h"
#include "4_platform/gfx/shaders/drivers/slang_process.h"
#include "4_platform/gfx/shaders/video_shader.h"
#include "4_platform/gfx/video/video_driver.h"

struct string_list;
struct font_atlas;
struct font_backend_t;

#define D3D11_MAX_GPUS 16
#define D3D11_MAX_PASSES 64
// Entry 0 is the current frame, 1..63 the history frames a preset may read.
#define D3D11_MAX_FRAME_TEXTURES 64
#define D3D11_SPRITE_CAPACITY 16384

// The stock pipelines the menu's display layer names.
enum d3d11_pipeline_id
{
    D3D11_PIPELINE_SNOWFLAKE = 57,
    D3D11_PIPELINE_BOKEH = 58,
    D3D11_PIPELINE_SNOW = 59,
    D3D11_PIPELINE_SNOW_SIMPLE = 60,
    D3D11_PIPELINE_RIBBON_SIMPLE = 61,
    D3D11_PIPELINE_RIBBON = 62,
    D3D11_PIPELINE_TEXTURED_QUAD = 63
};

struct d3d11_texture_rec
{
    ID3D11Texture2D *handle;
    ID3D11Texture2D *staging;
    D3D11_TEXTURE2D_DESC desc;
    ID3D11RenderTargetView *rt_view;
    ID3D11ShaderResourceView *view;
    ID3D11SamplerState *sampler;
    float size_data[4];
};

struct d3d11_shader_set
{
    ID3D11VertexShader *vs;
    ID3D11PixelShader *ps;
    ID3D11GeometryShader *gs;
    ID3D11InputLayout *layout;
};

// One point of the sprite path: a rectangle or glyph, expanded by the geometry stage.
struct d3d11_sprite_vertex
{
    uint32_t colors[4];
    float pos[4];
    float coords[4];
    float params[2];
};
static_assert(sizeof(d3d11_sprite_vertex) == 56, "sprite vertex layout");

struct d3d11_vertex
{
    float position[2];
    float texcoord[2];
    float color[4];
};

struct d3d11_uniform
{
    float mvp[16];
    float output_size[2];
    float time;
    float pad;
};
static_assert(sizeof(d3d11_uniform) == 80, "base constant block");

struct d3d11_pass_rec
{
    d3d11_shader_set shader;
    ID3D11Buffer *buffers[SLANG_CBUFFER_MAX];
    d3d11_texture_rec rt;
    d3d11_texture_rec feedback;
    D3D11_VIEWPORT viewport;
    slang_pass_semantics_t semantics;
    uint32_t frame_count;
    int32_t frame_direction;
};

struct d3d11_driver_state
{
    IDXGISwapChain1 *swap_chain;
    ID3D11Device *device;
    D3D_FEATURE_LEVEL supported_feature_level;
    ID3D11DeviceContext *context;
    IDXGIFactory1 *factory;
    IDXGIAdapter1 *adapters[D3D11_MAX_GPUS];
    unsigned adapter_count;
    IDXGIAdapter1 *current_adapter;
    string_list *gpu_list;

    ID3D11RasterizerState *raster_state;
    ID3D11RasterizerState *scissor_enabled;
    ID3D11BlendState *blend_enable;
    ID3D11BlendState *blend_disable;
    ID3D11BlendState *blend_pipeline;
    ID3D11Buffer *ubo;
    d3d11_uniform ubo_values;
    float mvp[16];
    ID3D11Buffer *frame_ubo;
    ID3D11SamplerState *samplers[3][4];
    D3D11_VIEWPORT viewport;
    D3D11_RECT scissor;
    float clearcolor[4];
    video_viewport_t vp;
    unsigned rotation;

    bool vsync;
    bool resize_chain;
    bool keep_aspect;
    bool resize_viewport;
    bool init_history;
    bool resize;
    bool device_lost_logged;
    unsigned window_width;
    unsigned window_height;

    struct
    {
        d3d11_texture_rec texture[D3D11_MAX_FRAME_TEXTURES];
        D3D11_VIEWPORT viewport;
        float output_size[4];
        ID3D11Buffer *vbo;
        DXGI_FORMAT format;
    } frame;

    struct
    {
        d3d11_texture_rec texture;
        ID3D11Buffer *vbo;
        bool enabled;
        bool fullscreen;
    } menu;

    struct
    {
        d3d11_shader_set shader;
        d3d11_shader_set shader_font;
        ID3D11Buffer *vbo;
        int offset;
        int capacity;
        bool enabled;
    } sprites;

    struct
    {
        d3d11_texture_rec *textures;
        ID3D11Buffer *vbo;
        unsigned count;
        bool enabled;
        bool fullscreen;
    } overlays;

    d3d11_shader_set shaders[64];
    ID3D11Buffer *menu_pipeline_vbo;

    video_shader_t *shader_preset;
    d3d11_pass_rec pass[D3D11_MAX_PASSES];
    d3d11_texture_rec luts[GFX_MAX_TEXTURES];

    vexa_hw_render_interface_d3d11 hw_iface;
    bool hw_iface_available;
    // The thread that made the device (the video thread when video is threaded).
    pthread_t thread;
};

// Textures.
void d3d11_texture_init(ID3D11Device *device, d3d11_texture_rec *texture);
void d3d11_texture_release(d3d11_texture_rec *texture);
void d3d11_texture_upload(ID3D11DeviceContext *ctx, unsigned width, unsigned height, unsigned pitch,
                          DXGI_FORMAT format, const void *data, d3d11_texture_rec *texture);
DXGI_FORMAT d3d11_pick_format(ID3D11Device *device, DXGI_FORMAT wanted, UINT support);
void d3d11_release(IUnknown *object);
template <class T>
inline void d3d11_release_ptr(T *&p)
{
    if (p)
        p->Release();
    p = nullptr;
}
void d3d11_shader_set_release(d3d11_shader_set *set);

// Programs and presets.
bool d3d11_compile_shader(ID3D11Device *device, const char *src, size_t size, const char *name,
                          const char *vs_entry, const char *ps_entry, const char *gs_entry,
                          const D3D11_INPUT_ELEMENT_DESC *layout, unsigned layout_count,
                          d3d11_shader_set *out);
bool d3d11_init_stock_shaders(d3d11_driver_state *d3d, bool menu_backgrounds);
bool d3d11_drv_set_shader(void *data, unsigned type, const char *path);
void d3d11_free_shader_preset(d3d11_driver_state *d3d);
void d3d11_drv_resize_chain(d3d11_driver_state *d3d, unsigned width, unsigned height);
// Runs the passes; answers the texture left for the stock quad, or null when the last pass drew
// into the back buffer.
d3d11_texture_rec *d3d11_run_passes(d3d11_driver_state *d3d, uint64_t frame_count, bool rewinding,
                                    ID3D11RenderTargetView *back_buffer);
void d3d11_set_shader_set(ID3D11DeviceContext *ctx, const d3d11_shader_set *set);

// Menu display and fonts.
extern const font_renderer_t d3d11_font;

#endif
