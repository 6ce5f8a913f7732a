// The "d3d12" video driver's state and the operations its parts share: the device, queue, heaps,
// root signatures, textures and upload buffers in d3d12_device.cpp, the driver record with its
// frame, presets, poke and overlay tables in d3d12.cpp, the menu drawing and the "d3d12font" font
// renderer in d3d12_display.cpp, the stock program texts in d3d12_shaders.cpp.
#ifndef GFX_BACKENDS_D3D12_COMMON_H
#define GFX_BACKENDS_D3D12_COMMON_H

#include <cstddef>
#include <cstdint>

#include "d3d12/d3d12.h"
#include "d3dcompiler/d3dcompiler.h"
#include "dxgi/dxgi.h"

#include "4_platform/gfx/shaders/drivers/slang_process.h"
#include "4_platform/gfx/video/video_driver.h"

struct string_list;
struct video_shader_t;
struct font_handle_t;

#define D3D12_MAX_GPU_COUNT 16
#define D3D12_RTV_HEAP_SIZE 130
#define D3D12_SRV_HEAP_SIZE 3072
#define D3D12_SAMPLER_HEAP_SIZE 1032
#define D3D12_SPRITE_CAPACITY 16384
#define D3D12_SPRITE_STRIDE 56
#define D3D12_MAX_PASSES 64
#define D3D12_MAX_TEXTURES 16
// The frame texture array: the current frame and at most 63 history frames.
#define D3D12_MAX_FRAME_TEXTURES 64
// The menu background pipeline ids: 57 snowflake up to 62 ribbon.
#define D3D12_MENU_PIPELINE_FIRST 57
#define D3D12_MENU_PIPELINE_LAST 62
#define D3D12_MENU_PIPELINE_COUNT (D3D12_MENU_PIPELINE_LAST - D3D12_MENU_PIPELINE_FIRST + 1)

enum d3d12_wrap_column
{
    D3D12_WRAP_BORDER = 0,
    D3D12_WRAP_EDGE,
    D3D12_WRAP_REPEAT,
    D3D12_WRAP_MIRROR,
    D3D12_WRAP_COUNT
};

struct d3d12_descriptor_heap
{
    ID3D12DescriptorHeap *handle;
    D3D12_DESCRIPTOR_HEAP_DESC desc;
    D3D12_CPU_DESCRIPTOR_HANDLE cpu;
    D3D12_GPU_DESCRIPTOR_HANDLE gpu;
    UINT stride;
    uint8_t *map;
    int start;
};

struct d3d12_texture_rec
{
    ID3D12Resource *handle;
    ID3D12Resource *upload_buffer;
    D3D12_RESOURCE_DESC desc;
    D3D12_CPU_DESCRIPTOR_HANDLE cpu_descriptor[16];
    D3D12_GPU_DESCRIPTOR_HANDLE gpu_descriptor[16];
    D3D12_CPU_DESCRIPTOR_HANDLE rt_view;
    D3D12_PLACED_SUBRESOURCE_FOOTPRINT layout;
    UINT num_rows;
    UINT64 row_size_in_bytes;
    UINT64 total_bytes;
    d3d12_descriptor_heap *srv_heap;
    // The sampler this texture is drawn with (a GPU handle of the sampler table).
    D3D12_GPU_DESCRIPTOR_HANDLE sampler;
    float size_data[4];
    bool dirty;
};

struct d3d12_vertex_t
{
    float position[2];
    float texcoord[2];
    float color[4];
};

// One sprite in the driver's vertex order: position, texture coordinates, colours, parameters.
struct d3d12_sprite_t
{
    float pos[4];
    float coords[4];
    uint32_t colors[4];
    float scaling;
    float rotation;
};

struct d3d12_uniform_t
{
    float mvp[16];
    float output_size[2];
    float time;
    float pad;
};

struct d3d12_pass_rec
{
    ID3D12PipelineState *pipe;
    ID3D12Resource *buffers[SLANG_CBUFFER_MAX];
    D3D12_GPU_VIRTUAL_ADDRESS buffer_address[SLANG_CBUFFER_MAX];
    d3d12_texture_rec rt;
    d3d12_texture_rec feedback;
    D3D12_VIEWPORT viewport;
    D3D12_RECT scissor;
    slang_pass_semantics_t semantics;
    D3D12_GPU_DESCRIPTOR_HANDLE textures;
    D3D12_GPU_DESCRIPTOR_HANDLE samplers;
    uint32_t frame_count;
    int32_t frame_direction;
};

struct d3d12_driver_state
{
    IDXGIFactory2 *factory;
    IDXGIAdapter1 *adapters[D3D12_MAX_GPU_COUNT];
    unsigned adapter_count;
    IDXGIAdapter1 *adapter;
    string_list *gpu_list;

    ID3D12Device *device;
    ID3D12CommandQueue *queue;
    ID3D12CommandAllocator *allocator;
    ID3D12GraphicsCommandList *cmd;
    ID3D12Fence *fence;
    HANDLE fence_event;
    UINT64 fence_value;

    IDXGISwapChain3 *swapchain;
    ID3D12Resource *renderTargets[2];
    D3D12_CPU_DESCRIPTOR_HANDLE desc_handle[2];
    unsigned back_buffer_index;
    unsigned chain_width;
    unsigned chain_height;
    D3D12_VIEWPORT chain_viewport;
    D3D12_RECT chain_scissor;
    float clearcolor[4];

    d3d12_descriptor_heap rtv_heap;
    d3d12_descriptor_heap srv_heap;
    d3d12_descriptor_heap sampler_heap;
    ID3D12RootSignature *default_rs;
    ID3D12RootSignature *slang_rs;
    ID3D12RootSignature *compute_rs;
    // [filter][wrap]: row 0 current, 1 linear, 2 nearest.
    D3D12_GPU_DESCRIPTOR_HANDLE samplers[3][D3D12_WRAP_COUNT];

    video_viewport_t vp;
    D3D12_VIEWPORT frame_viewport;
    D3D12_RECT frame_scissor;
    float output_size[4];
    bool vsync;
    bool resize_pending;
    bool keep_aspect;
    bool resize_viewport;
    bool resize_chain;
    bool init_history;
    // A lost device is logged once per driver start.
    bool device_lost;

    d3d12_texture_rec frame_texture[D3D12_MAX_FRAME_TEXTURES];
    DXGI_FORMAT frame_format;
    ID3D12Resource *frame_vbo;
    D3D12_VERTEX_BUFFER_VIEW frame_vbo_view;
    ID3D12Resource *frame_ubo;
    D3D12_GPU_VIRTUAL_ADDRESS frame_ubo_address;
    unsigned rotation;
    d3d12_uniform_t mvp;
    d3d12_uniform_t ubo_values;
    ID3D12Resource *ubo;
    D3D12_GPU_VIRTUAL_ADDRESS ubo_address;

    d3d12_texture_rec menu_texture;
    ID3D12Resource *menu_vbo;
    D3D12_VERTEX_BUFFER_VIEW menu_vbo_view;
    float menu_alpha;
    bool menu_enabled;
    bool menu_full_screen;

    ID3D12Resource *sprite_vbo;
    D3D12_VERTEX_BUFFER_VIEW sprite_vbo_view;
    unsigned sprite_capacity;
    unsigned sprite_offset;
    bool sprites_enabled;
    ID3D12PipelineState *sprite_pipe;
    ID3D12PipelineState *sprite_pipe_blend;
    ID3D12PipelineState *sprite_pipe_font;
    ID3D12PipelineState *sprite_current;

    bool overlays_enabled;
    bool overlays_full_screen;
    unsigned overlay_count;
    d3d12_texture_rec *overlay_textures;
    ID3D12Resource *overlay_vbo;
    D3D12_VERTEX_BUFFER_VIEW overlay_vbo_view;

    ID3D12PipelineState *stock_pipe;
    ID3D12PipelineState *mipmap_pipe;
    // The menu background pipelines 57-62 (vev only; null otherwise), at [id - 57], and the
    // ribbon mesh, uploaded on the first ribbon draw.
    ID3D12PipelineState *menu_pipes[D3D12_MENU_PIPELINE_COUNT];
    ID3D12Resource *menu_pipeline_vbo;
    D3D12_VERTEX_BUFFER_VIEW menu_pipeline_vbo_view;

    video_shader_t *shader_preset;
    d3d12_pass_rec pass[D3D12_MAX_PASSES];
    d3d12_texture_rec luts[16];
    bool luts_pending;
    D3D12_CPU_DESCRIPTOR_HANDLE pass_rtv[D3D12_MAX_PASSES][2];
    D3D12_GPU_DESCRIPTOR_HANDLE pass_srv_table[D3D12_MAX_PASSES];
    D3D12_GPU_DESCRIPTOR_HANDLE pass_sampler_table[D3D12_MAX_PASSES];
    D3D12_CPU_DESCRIPTOR_HANDLE pass_srv_cpu[D3D12_MAX_PASSES];
    D3D12_CPU_DESCRIPTOR_HANDLE pass_sampler_cpu[D3D12_MAX_PASSES];

    font_handle_t *font;
    // Textures handed out by load_texture: unload takes only these, free releases what is left.
    d3d12_texture_rec **loaded;
    unsigned loaded_count;
    unsigned loaded_capacity;
};

// Device, queue, swap chain, heaps, root signatures.
bool d3d12_create_device(d3d12_driver_state *d3d);
bool d3d12_create_queue(d3d12_driver_state *d3d);
bool d3d12_create_swap_chain(d3d12_driver_state *d3d, unsigned width, unsigned height,
                             void *corewindow);
bool d3d12_create_root_signatures_and_heaps(d3d12_driver_state *d3d);
void d3d12_create_samplers(d3d12_driver_state *d3d);
void d3d12_wait_gpu(d3d12_driver_state *d3d);
// Takes both back buffers again and re-creates their render-target views.
bool d3d12_take_back_buffers(d3d12_driver_state *d3d);
// The GPU list of API id 7 in the video layer's table (null clears it).
void d3d12_publish_gpu_list(string_list *list);

// Descriptor slots: false (and nothing written) when the heap is full.
bool d3d12_descriptor_alloc(d3d12_descriptor_heap *heap, D3D12_CPU_DESCRIPTOR_HANDLE *cpu,
                            D3D12_GPU_DESCRIPTOR_HANDLE *gpu);
void d3d12_descriptor_free(d3d12_descriptor_heap *heap, D3D12_CPU_DESCRIPTOR_HANDLE handle);
bool d3d12_init_descriptor_heap(ID3D12Device *device, d3d12_descriptor_heap *heap);
void d3d12_free_descriptor_heap(d3d12_descriptor_heap *heap);

// Upload buffers: 0 when the buffer could not be made.
D3D12_GPU_VIRTUAL_ADDRESS d3d12_create_upload_buffer(ID3D12Device *device, UINT size,
                                                     ID3D12Resource **buffer);
bool d3d12_create_quad_buffer(ID3D12Device *device, D3D12_VERTEX_BUFFER_VIEW *view,
                              ID3D12Resource **buffer);

// Textures. desc.Width, Height, MipLevels, Format and Flags are set by the caller before init.
bool d3d12_texture_init(ID3D12Device *device, d3d12_texture_rec *texture);
void d3d12_texture_update(unsigned width, unsigned height, unsigned pitch, DXGI_FORMAT format,
                          const void *data, d3d12_texture_rec *texture);
void d3d12_texture_upload(ID3D12GraphicsCommandList *cmd, d3d12_texture_rec *texture,
                          d3d12_driver_state *d3d);
void d3d12_texture_free(d3d12_texture_rec *texture);
DXGI_FORMAT d3d12_pick_format(ID3D12Device *device, DXGI_FORMAT wanted, UINT support1,
                              UINT support2);

void d3d12_transition(ID3D12GraphicsCommandList *cmd, ID3D12Resource *resource,
                      D3D12_RESOURCE_STATES before, D3D12_RESOURCE_STATES after,
                      UINT subresource = D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES);

// Pipelines.
bool d3d12_create_pipeline(ID3D12Device *device, ID3DBlob *vs, ID3DBlob *ps, ID3DBlob *gs,
                           D3D12_GRAPHICS_PIPELINE_STATE_DESC *desc, ID3D12PipelineState **out);
// Compiles one stage of HLSL; logs the compiler's text on failure.
bool d3d12_compile(const char *src, size_t size, const char *name, const char *entry,
                   const char *target, ID3DBlob **out);

struct font_renderer_t;
extern const video_driver_t video_d3d12;
extern const font_renderer_t d3d12_font;

// Stock program texts.
extern const char d3d12_stock_hlsl[];
extern const char d3d12_mipmap_hlsl[];

#endif
