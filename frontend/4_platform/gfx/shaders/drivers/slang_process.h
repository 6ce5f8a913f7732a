// One pass of a slang preset for the Direct3D drivers: both stages compiled to SPIR-V, the
// shader's resources checked against the slang conventions and matched to their frame values
// (semantics), both stages converted to HLSL, and the tables of texture bindings and constant
// buffer layouts the driver fills from its own data.
#ifndef GFX_DRIVERS_SHADER_SLANG_PROCESS_H
#define GFX_DRIVERS_SHADER_SLANG_PROCESS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "4_platform/gfx/shaders/drivers/slang_preprocess.h"
#include "4_platform/gfx/shaders/video_shader.h"

namespace spirv_cross
{
class Compiler;
struct ShaderResources;
} // namespace spirv_cross

#define SLANG_NUM_BINDINGS 16
#define SLANG_MAX_PUSH_CONSTANT_SIZE 128
// Highest "OriginalHistory" index a pass may read.
#define SLANG_MAX_HISTORY_INDEX 63

enum slang_semantic_t
{
    SLANG_SEMANTIC_MVP = 0,
    SLANG_SEMANTIC_OUTPUT,
    SLANG_SEMANTIC_FINAL_VIEWPORT,
    SLANG_SEMANTIC_FRAME_COUNT,
    SLANG_SEMANTIC_FRAME_DIRECTION,
    SLANG_NUM_BASE_SEMANTICS,
    SLANG_SEMANTIC_FLOAT_PARAMETER = SLANG_NUM_BASE_SEMANTICS,
    SLANG_INVALID_SEMANTIC = -1
};

enum slang_texture_semantic_t
{
    SLANG_TEXTURE_ORIGINAL = 0,
    SLANG_TEXTURE_SOURCE,
    SLANG_TEXTURE_ORIGINAL_HISTORY,
    SLANG_TEXTURE_PASS_OUTPUT,
    SLANG_TEXTURE_PASS_FEEDBACK,
    SLANG_TEXTURE_USER,
    SLANG_NUM_TEXTURE_SEMANTICS,
    SLANG_INVALID_TEXTURE_SEMANTIC = -1
};

enum slang_stage_t
{
    SLANG_STAGE_VERTEX_MASK = 1 << 0,
    SLANG_STAGE_FRAGMENT_MASK = 1 << 1
};

struct slang_compile_output_t
{
    std::vector<uint32_t> vertex;
    std::vector<uint32_t> fragment;
    slang_meta_t meta;
};

struct slang_semantic_meta_t
{
    size_t ubo_offset;
    size_t push_constant_offset;
    unsigned num_components;
    bool uniform;
    bool push_constant;
};

struct slang_texture_semantic_meta_t
{
    size_t ubo_offset;
    size_t push_constant_offset;
    unsigned binding;
    unsigned stage_mask; // non-zero: the texture is sampled
    bool texture;
    bool uniform;
    bool push_constant;
};

struct slang_texture_semantic_map_t
{
    slang_texture_semantic_t semantic;
    unsigned index;
};

struct slang_semantic_map_t
{
    slang_semantic_t semantic;
    unsigned index;
};

using slang_texture_name_map = std::unordered_map<std::string, slang_texture_semantic_map_t>;
using slang_semantic_name_map = std::unordered_map<std::string, slang_semantic_map_t>;

struct slang_reflection_t
{
    size_t ubo_size = 0;
    size_t push_constant_size = 0;
    unsigned ubo_binding = 0;
    unsigned ubo_stage_mask = 0;
    unsigned push_constant_stage_mask = 0;
    std::vector<slang_texture_semantic_meta_t> semantic_textures[SLANG_NUM_TEXTURE_SEMANTICS];
    slang_semantic_meta_t semantics[SLANG_NUM_BASE_SEMANTICS] = {};
    std::vector<slang_semantic_meta_t> semantic_float_parameters;
    const slang_texture_name_map *texture_semantic_map = nullptr;
    const slang_texture_name_map *texture_semantic_uniform_map = nullptr;
    const slang_semantic_name_map *semantic_map = nullptr;
    unsigned pass_number = 0;
    // Passes and lookup textures of the preset: indexed names beyond them are unknown.
    unsigned pass_count = 0;
    unsigned lut_count = 0;

    slang_reflection_t();
};

// Where the driver keeps the values: the address of index i is base + i x stride.
struct slang_semantics_map_t
{
    struct
    {
        void *image;
        size_t image_stride;
        void *size;
        size_t size_stride;
    } textures[SLANG_NUM_TEXTURE_SEMANTICS];
    void *uniforms[SLANG_NUM_BASE_SEMANTICS];
};

struct slang_texture_binding_t
{
    void *texture;
    shader_wrap_t wrap;
    shader_filter_t filter;
    unsigned stage_mask;
    unsigned binding;
    char id[64];
};

struct slang_uniform_binding_t
{
    void *data;
    size_t size;
    size_t offset;
    char id[64];
};

enum
{
    SLANG_CBUFFER_UBO = 0,
    SLANG_CBUFFER_PC,
    SLANG_CBUFFER_MAX
};

struct slang_cbuffer_t
{
    unsigned stage_mask;
    unsigned binding;
    unsigned size; // bytes, a multiple of 16
    unsigned uniform_count;
    slang_uniform_binding_t *uniforms; // malloc'ed, an all-zero entry after the last
};

struct slang_pass_semantics_t
{
    unsigned texture_count;
    slang_texture_binding_t *textures; // malloc'ed, an all-zero entry after the last
    slang_cbuffer_t cbuffers[SLANG_CBUFFER_MAX];
    slang_format_t format;
};

// Processes pass `index` of the preset into HLSL of the shader model (40 or 50); the pass's
// vertex and fragment fields then hold the texts, which the caller frees, as it frees the
// arrays of `out`.
bool slang_process_pass(video_shader_t *shader, unsigned index, unsigned type, unsigned model,
                        const slang_semantics_map_t *map, slang_pass_semantics_t *out);
bool slang_compile_shader(const char *path, slang_compile_output_t *out);
// Stage numbers: 0 vertex, 1 tessellation control, 2 tessellation evaluation, 3 geometry,
// 4 fragment, 5 compute.
bool glslang_compile_to_spirv(const char *text, int stage, std::vector<uint32_t> *out);
bool slang_reflect(const spirv_cross::Compiler &vertex, const spirv_cross::Compiler &fragment,
                   const spirv_cross::ShaderResources &vertex_res,
                   const spirv_cross::ShaderResources &fragment_res,
                   slang_reflection_t *reflection);
// Frees the arrays of a pass's tables.
void slang_pass_semantics_free(slang_pass_semantics_t *out);

#endif
