// Slang shader sources: one GLSL file holding both stages, split by "#pragma stage" lines, with
// "#include" files expanded, "#line" directives kept in step, and metadata in "#pragma" lines
// (the pass's name, its render-target format and its tunable parameters).
#ifndef GFX_DRIVERS_SHADER_SLANG_PREPROCESS_H
#define GFX_DRIVERS_SHADER_SLANG_PREPROCESS_H

#include <cstdint>
#include <string>
#include <vector>

struct video_shader_t;

// Render-target formats a pass may declare; 0 is none or unknown.
enum slang_format_t
{
    SLANG_FORMAT_UNKNOWN = 0,
    SLANG_FORMAT_R8_UNORM,
    SLANG_FORMAT_R8_UINT,
    SLANG_FORMAT_R8_SINT,
    SLANG_FORMAT_R8G8_UNORM,
    SLANG_FORMAT_R8G8_UINT,
    SLANG_FORMAT_R8G8_SINT,
    SLANG_FORMAT_R8G8B8A8_UNORM,
    SLANG_FORMAT_R8G8B8A8_UINT,
    SLANG_FORMAT_R8G8B8A8_SINT,
    SLANG_FORMAT_R8G8B8A8_SRGB,
    SLANG_FORMAT_A2B10G10R10_UNORM_PACK32,
    SLANG_FORMAT_A2B10G10R10_UINT_PACK32,
    SLANG_FORMAT_R16_UINT,
    SLANG_FORMAT_R16_SINT,
    SLANG_FORMAT_R16_SFLOAT,
    SLANG_FORMAT_R16G16_UINT,
    SLANG_FORMAT_R16G16_SINT,
    SLANG_FORMAT_R16G16_SFLOAT,
    SLANG_FORMAT_R16G16B16A16_UINT,
    SLANG_FORMAT_R16G16B16A16_SINT,
    SLANG_FORMAT_R16G16B16A16_SFLOAT,
    SLANG_FORMAT_R32_UINT,
    SLANG_FORMAT_R32_SINT,
    SLANG_FORMAT_R32_SFLOAT,
    SLANG_FORMAT_R32G32_UINT,
    SLANG_FORMAT_R32G32_SINT,
    SLANG_FORMAT_R32G32_SFLOAT,
    SLANG_FORMAT_R32G32B32A32_UINT,
    SLANG_FORMAT_R32G32B32A32_SINT,
    SLANG_FORMAT_R32G32B32A32_SFLOAT,
    SLANG_FORMAT_MAX
};

struct slang_parameter_t
{
    std::string id;
    std::string desc;
    float initial;
    float minimum;
    float maximum;
    float step;
};

struct slang_meta_t
{
    std::vector<slang_parameter_t> parameters; // no two with the same id
    std::string name;
    slang_format_t rt_format = SLANG_FORMAT_UNKNOWN;
};

// The lines of a source without their terminators.
using slang_lines_t = std::vector<std::string>;

// Nesting of "#include" files that is followed before the read gives up (a cycle ends there).
#define SLANG_MAX_INCLUDE_DEPTH 32

// Appends the file's lines, includes expanded, to the list. The main file must start with a
// "#version " line.
bool slang_read_shader_file(const char *path, slang_lines_t *lines, bool main_file);
bool slang_parse_pragmas(const slang_lines_t &lines, slang_meta_t *meta);
// The text of one stage ("vertex" or "fragment"), with as many lines as the list.
std::string slang_build_stage_source(const slang_lines_t &lines, const char *stage);
slang_format_t slang_format_from_name(const char *name);
const char *slang_format_name(slang_format_t format);
// Merges the declared parameters into the preset's table; a failed merge leaves the table's
// count as it was.
bool slang_merge_parameters(const slang_meta_t &meta, video_shader_t *shader);
// Reads a pass source and merges its parameters into the preset.
bool slang_preprocess_parameters(const char *path, video_shader_t *shader);

// Where source files come from: the file system by default. Tests and fuzzing hand in files
// from memory. The reader returns a malloc'ed, zero-terminated buffer.
typedef bool (*slang_file_reader_t)(const char *path, char **buf, int64_t *len);
void slang_set_file_reader(slang_file_reader_t reader);

#endif
