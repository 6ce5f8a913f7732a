/*
 * Compiles a slang pass to SPIR-V, translates both stages to HLSL and works out which preset data
 * feeds each uniform and texture. Control runs from slang_process_pass through reading and
 * compiling to the SPIRV-Cross translation, then to reflection, which matches block members and
 * sampler names to semantics. Matching depends on maps built from the preset's aliases, texture
 * ids and parameters, so the source's own parameters and name are merged into the preset first.
 * The results point into the preset and the caller's semantics map rather than copying values. The
 * glslang part runs under one process-wide lock.
 */
#include "4_platform/gfx/shaders/drivers/slang_process.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>
#include <spirv_cross/spirv_hlsl.hpp>

#include <compat/strl.h>
#include <log/log.h>

namespace
{

// Held from glslang's initialisation to its finalisation, so one compile runs at a time.
std::mutex compile_lock;

// Copies the library's limits once; call_once makes the first use from several threads sound, as
// this runs outside compile_lock.
const TBuiltInResource *default_resources()
{
    static std::once_flag once;
    static TBuiltInResource resources;
    std::call_once(once, [] { resources = *GetDefaultResources(); });
    return &resources;
}

// The position is the semantic's value, as lookup_semantic casts the index. Float parameters are
// missing here because their names come from the preset.
const char *const semantic_names[SLANG_NUM_BASE_SEMANTICS] = {
    "MVP", "OutputSize", "FinalViewportSize", "FrameCount", "FrameDirection"};
const char *const texture_names[SLANG_NUM_TEXTURE_SEMANTICS] = {
    "Original", "Source", "OriginalHistory", "PassOutput", "PassFeedback", "User"};
// Must keep the same order as texture_names: both are indexed by the texture semantic. An index
// goes at the end, as in PassOutputSize2.
const char *const size_names[SLANG_NUM_TEXTURE_SEMANTICS] = {
    "OriginalSize",   "SourceSize",       "OriginalHistorySize",
    "PassOutputSize", "PassFeedbackSize", "UserSize"};

// An indexed name: the prefix, then a number with automatic base (0 for an empty or
// non-numeric rest). Numbers beyond the 32-bit range read as the largest index.
unsigned read_index(const char *rest)
{
    char *end = nullptr;
    // strtoul reports overflow through errno alone and does not clear it on success.
    errno = 0;
    unsigned long v = std::strtoul(rest, &end, 0);
    // strtoul accepts a minus sign and wraps the value, so it is tested for separately. UINT_MAX
    // then fails each range check on an indexed semantic.
    if (errno == ERANGE || v > UINT_MAX || (*rest == '-'))
        return UINT_MAX;
    return (unsigned)v;
}

// Names from the preset are tried first, so an alias wins over a built-in name. The same function
// serves samplers and size members, depending on the name table and map passed in. The index is
// left unset when nothing matches.
slang_texture_semantic_t lookup_texture(const char *const names[],
                                        const slang_texture_name_map *map, const std::string &name,
                                        unsigned *index)
{
    if (map)
    {
        auto it = map->find(name);
        if (it != map->end())
        {
            *index = it->second.index;
            return it->second.semantic;
        }
    }
    for (int i = SLANG_TEXTURE_ORIGINAL; i < SLANG_NUM_TEXTURE_SEMANTICS; i++)
    {
        // The two plain names need an exact match, otherwise "Original" would also catch
        // "OriginalHistory1". The rest match by prefix: "PassOutput2" gives index 2 and bare
        // "PassOutput" gives 0.
        bool indexed = i != SLANG_TEXTURE_ORIGINAL && i != SLANG_TEXTURE_SOURCE;
        size_t len = std::strlen(names[i]);
        if (!indexed && name == names[i])
        {
            *index = 0;
            return (slang_texture_semantic_t)i;
        }
        if (indexed && !name.compare(0, len, names[i]))
        {
            *index = read_index(name.c_str() + len);
            return (slang_texture_semantic_t)i;
        }
    }
    return SLANG_INVALID_TEXTURE_SEMANTIC;
}

// A map hit gives the preset's index for the name. Built-in names match exactly and have index 0.
slang_semantic_t lookup_semantic(const slang_semantic_name_map *map, const std::string &name,
                                 unsigned *index)
{
    if (map)
    {
        auto it = map->find(name);
        if (it != map->end())
        {
            *index = it->second.index;
            return it->second.semantic;
        }
    }
    for (int i = 0; i < SLANG_NUM_BASE_SEMANTICS; i++)
        if (name == semantic_names[i])
        {
            *index = 0;
            return (slang_semantic_t)i;
        }
    return SLANG_INVALID_SEMANTIC;
}

// An index a preset can hold for an indexed texture semantic.
bool index_in_range(const slang_reflection_t *r, slang_texture_semantic_t semantic, unsigned index)
{
    // History includes its upper limit, while passes and lookup textures are counts and exclude
    // theirs: with 3 passes, indices 0 to 2 are valid. This also bounds the list resizes and the
    // later reads of the preset's lut entries.
    switch (semantic)
    {
        case SLANG_TEXTURE_ORIGINAL_HISTORY:
            return index <= SLANG_MAX_HISTORY_INDEX;
        case SLANG_TEXTURE_PASS_OUTPUT:
        case SLANG_TEXTURE_PASS_FEEDBACK:
            return index < r->pass_count;
        case SLANG_TEXTURE_USER:
            return index < r->lut_count;
        default:
            return index == 0;
    }
}

// The shape must be exact, because the binding later copies 4 bytes per component from data of
// that shape. Arrays are refused for every semantic.
bool type_matches(slang_semantic_t semantic, const spirv_cross::SPIRType &type)
{
    if (!type.array.empty())
        return false;
    switch (semantic)
    {
        case SLANG_SEMANTIC_MVP:
            return type.basetype == spirv_cross::SPIRType::Float && type.vecsize == 4 &&
                   type.columns == 4;
        case SLANG_SEMANTIC_OUTPUT:
        case SLANG_SEMANTIC_FINAL_VIEWPORT:
            return type.basetype == spirv_cross::SPIRType::Float && type.vecsize == 4 &&
                   type.columns == 1;
        case SLANG_SEMANTIC_FRAME_COUNT:
            return type.basetype == spirv_cross::SPIRType::UInt && type.vecsize == 1 &&
                   type.columns == 1;
        case SLANG_SEMANTIC_FRAME_DIRECTION:
            return type.basetype == spirv_cross::SPIRType::Int && type.vecsize == 1 &&
                   type.columns == 1;
        case SLANG_SEMANTIC_FLOAT_PARAMETER:
            return type.basetype == spirv_cross::SPIRType::Float && type.vecsize == 1 &&
                   type.columns == 1;
        default:
            return false;
    }
}

const char *non_causal =
    "[slang]: Non causal filter chain detected. Shader is trying to use output from pass #%u, but "
    "this shader is pass #%u.\n";

// Fails when the other stage put the member elsewhere in the block in hand.
template <typename Meta>
bool check_offset(const Meta *m, bool push, size_t offset, const char *what, unsigned index,
                  bool indexed, bool parameter)
{
    // Uniform and push-constant offsets are kept apart, so a member may sit at different places in
    // the two kinds of block.
    size_t slot = push ? m->push_constant_offset : m->ubo_offset;
    bool found = push ? m->push_constant : m->uniform;
    // The first stage to use a member sets its offset and the second must agree, as both stages
    // read one buffer filled from a single binding.
    if (!found || slot == offset)
        return true;
    if (parameter)
        log_error("[slang]: Vertex and fragment have different offsets for same parameter #%u (%u "
                  "vs. %u).\n",
                  index, (unsigned)slot, (unsigned)offset);
    else if (indexed)
        log_error("[slang]: Vertex and fragment have different offsets for same semantic %s #%u "
                  "(%u vs. %u).\n",
                  what, index, (unsigned)slot, (unsigned)offset);
    else
        log_error("[slang]: Vertex and fragment have different offsets for same semantic %s (%u "
                  "vs. %u).\n",
                  what, (unsigned)slot, (unsigned)offset);
    return false;
}

template <typename Meta>
void set_offset(Meta *m, bool push, size_t offset)
{
    // The flag marks the member as seen, which is what makes check_offset compare when the next
    // stage comes along.
    if (push)
    {
        m->push_constant = true;
        m->push_constant_offset = offset;
    }
    else
    {
        m->uniform = true;
        m->ubo_offset = offset;
    }
}

bool check_components(const slang_semantic_meta_t *m, unsigned comps, const char *what,
                      unsigned index, bool parameter)
{
    // Must run before set_offset: it relies on the flags to tell whether an earlier stage has
    // stored a component count.
    if ((m->uniform || m->push_constant) && m->num_components != comps)
    {
        if (parameter)
            log_error("[slang]: Vertex and fragment have different components for same parameter "
                      "#%u (%u vs. %u).\n",
                      index, m->num_components, comps);
        else
            log_error("[slang]: Vertex and fragment have different components for same semantic %s "
                      "(%u vs. %u).\n",
                      what, m->num_components, comps);
        return false;
    }
    return true;
}

// Runs once for each block present in each stage, adding to the same reflection so that the stages
// can be compared. Only members the shader uses are visited, so an unused member with an unknown
// name does no harm.
bool add_active_buffer_ranges(const spirv_cross::Compiler &compiler,
                              const spirv_cross::Resource &resource, slang_reflection_t *r,
                              bool push)
{
    const spirv_cross::SPIRType &block = compiler.get_type(resource.base_type_id);
    for (const spirv_cross::BufferRange &range : compiler.get_active_buffer_ranges(resource.id))
    {
        const std::string &name = compiler.get_member_name(resource.base_type_id, range.index);
        const spirv_cross::SPIRType &type = compiler.get_type(block.member_types[range.index]);
        unsigned sem_index = 0, tex_index = 0;
        slang_semantic_t sem = lookup_semantic(r->semantic_map, name, &sem_index);
        slang_texture_semantic_t tex =
            lookup_texture(size_names, r->texture_semantic_uniform_map, name, &tex_index);

        // A pass can read only what earlier passes produced: pass 2 may use outputs 0 and 1. A
        // pass's own alias is in the map too, with an index equal to pass_number, and ends here.
        if (tex == SLANG_TEXTURE_PASS_OUTPUT && tex_index >= r->pass_number)
        {
            log_error(non_causal, tex_index, r->pass_number);
            return false;
        }
        // An index out of range is treated like an unknown name, before it can size a list.
        if (sem == SLANG_INVALID_SEMANTIC && tex != SLANG_INVALID_TEXTURE_SEMANTIC &&
            !index_in_range(r, tex, tex_index))
            tex = SLANG_INVALID_TEXTURE_SEMANTIC;
        if (sem == SLANG_INVALID_SEMANTIC && tex == SLANG_INVALID_TEXTURE_SEMANTIC)
        {
            log_error("[slang]: Unknown semantic found.\n");
            return false;
        }
        if (sem == SLANG_INVALID_SEMANTIC)
        {
            // A texture size has to be a single float vec4, matching the 16 bytes bound for it
            // later.
            if (type.basetype != spirv_cross::SPIRType::Float || type.vecsize != 4 ||
                type.columns != 1 || !type.array.empty())
            {
                log_error("[slang]: Underlying type of texture semantic is invalid.\n");
                return false;
            }
            // Grown to the index in use. Entries skipped on the way keep their flags clear, so no
            // binding is made for them.
            std::vector<slang_texture_semantic_meta_t> &list = r->semantic_textures[tex];
            if (list.size() <= tex_index)
                list.resize((size_t)tex_index + 1);
            if (!check_offset(&list[tex_index], push, range.offset, size_names[tex], tex_index,
                              true, false))
                return false;
            set_offset(&list[tex_index], push, range.offset);
            continue;
        }
        if (!type_matches(sem, type))
        {
            log_error("[slang]: Underlying type of semantic is invalid.\n");
            return false;
        }
        slang_semantic_meta_t *m;
        unsigned comps;
        // sem_index is the parameter's position in the preset's table, which process_reflection
        // uses to find its value.
        if (sem == SLANG_SEMANTIC_FLOAT_PARAMETER)
        {
            if (r->semantic_float_parameters.size() <= sem_index)
                r->semantic_float_parameters.resize((size_t)sem_index + 1);
            m = &r->semantic_float_parameters[sem_index];
            comps = type.vecsize;
            if (!check_offset(m, push, range.offset, name.c_str(), sem_index, false, true) ||
                !check_components(m, comps, name.c_str(), sem_index, true))
                return false;
        }
        else
        {
            m = &r->semantics[sem];
            // Counts all scalars, so the 4x4 matrix gives 16 and a vec4 gives 4.
            comps = type.vecsize * type.columns;
            if (!check_offset(m, push, range.offset, semantic_names[sem], 0, false, false) ||
                !check_components(m, comps, semantic_names[sem], 0, false))
                return false;
        }
        // Stored only after both checks, so the second stage is compared with the first stage's
        // values and not with its own.
        set_offset(m, push, range.offset);
        m->num_components = comps;
    }
    return true;
}

// Because of the extra entry, a count of 0 still asks for memory, so null means that the
// allocation failed.
template <typename T>
T *alloc_array(size_t n)
{
    // One all-zero entry after the last.
    return (T *)std::calloc(n + 1, sizeof(T));
}

void set_id(char *dst, const std::string &text)
{
    // The destination must be a 64-byte field; longer names are cut to 63 characters and a
    // terminator.
    strlcpy_vexa__(dst, text.c_str(), 64);
}

// Builds the name maps, reflects both stages and turns the result into binding arrays. The arrays
// in out are assigned without releasing older ones, so out must not own any on entry. After a
// failure it may hold some of the new ones, which slang_pass_semantics_free releases.
bool process_reflection(const spirv_cross::Compiler &vc, const spirv_cross::Compiler &fc,
                        const spirv_cross::ShaderResources &vr,
                        const spirv_cross::ShaderResources &fr, video_shader_t *shader,
                        unsigned pass, const slang_semantics_map_t *map,
                        slang_pass_semantics_t *out)
{
    // The reflection keeps pointers to these maps, so they have to live as long as it does.
    slang_texture_name_map textures, sizes;
    slang_semantic_name_map semantics;
    // Includes the pass itself so that it can read its own feedback by alias; later passes cannot
    // be named. Alias "Blur" on pass 1 adds Blur, BlurFeedback, BlurSize and BlurFeedbackSize, all
    // with index 1.
    for (unsigned i = 0; i <= pass; i++)
    {
        const char *alias = shader->pass[i].alias;
        if (!*alias)
            continue;
        std::string a = alias;
        // emplace refuses a name already present, so two passes with one alias, or an alias equal
        // to another's derived name, fail the pass instead of binding the wrong image.
        if (!textures.emplace(a, slang_texture_semantic_map_t{SLANG_TEXTURE_PASS_OUTPUT, i})
                 .second ||
            !textures
                 .emplace(a + "Feedback",
                          slang_texture_semantic_map_t{SLANG_TEXTURE_PASS_FEEDBACK, i})
                 .second ||
            !sizes.emplace(a + "Size", slang_texture_semantic_map_t{SLANG_TEXTURE_PASS_OUTPUT, i})
                 .second ||
            !sizes
                 .emplace(a + "FeedbackSize",
                          slang_texture_semantic_map_t{SLANG_TEXTURE_PASS_FEEDBACK, i})
                 .second)
            return false;
    }
    // Texture ids share the maps with the aliases, so a clash between the two also fails.
    for (unsigned j = 0; j < shader->luts && j < GFX_MAX_TEXTURES; j++)
    {
        std::string id = shader->lut[j].id;
        if (!textures.emplace(id, slang_texture_semantic_map_t{SLANG_TEXTURE_USER, j}).second ||
            !sizes.emplace(id + "Size", slang_texture_semantic_map_t{SLANG_TEXTURE_USER, j}).second)
            return false;
    }
    // k is the place in the parameter table and returns as sem_index during reflection.
    for (unsigned k = 0; k < shader->num_parameters && k < GFX_MAX_PARAMETERS; k++)
        if (!semantics
                 .emplace(shader->parameters[k].id,
                          slang_semantic_map_t{SLANG_SEMANTIC_FLOAT_PARAMETER, k})
                 .second)
            return false;

    slang_reflection_t r;
    r.texture_semantic_map = &textures;
    r.texture_semantic_uniform_map = &sizes;
    r.semantic_map = &semantics;
    r.pass_number = pass;
    r.pass_count = shader->passes;
    r.lut_count = shader->luts;
    if (!slang_reflect(vc, fc, vr, fr, &r))
    {
        log_error("[slang]: Failed to reflect SPIR-V. Resource usage is inconsistent with "
                  "expectations.\n");
        return false;
    }

    slang_cbuffer_t *ubo = &out->cbuffers[SLANG_CBUFFER_UBO],
                    *pc = &out->cbuffers[SLANG_CBUFFER_PC];
    ubo->stage_mask = r.ubo_stage_mask;
    ubo->binding = r.ubo_binding;
    // Rounds up to a multiple of 16: 68 becomes 80, while 64 and 0 stay as they are.
    ubo->size = (unsigned)((r.ubo_size + 15) & ~(size_t)15);
    pc->stage_mask = r.push_constant_stage_mask;
    // Picks a slot other than the uniform buffer's: 1 when that one is at 0, otherwise 0.
    pc->binding = r.ubo_binding ? 0 : 1;
    pc->size = (unsigned)((r.push_constant_size + 15) & ~(size_t)15);

    // One list for each constant buffer, collected first because the final array sizes are not
    // known until all semantics have been visited.
    std::vector<slang_uniform_binding_t> lists[SLANG_CBUFFER_MAX];
    auto add_uniform =
        [&](const slang_semantic_meta_t &m, void *data, size_t size, const std::string &id)
    {
        slang_uniform_binding_t u{};
        // Keeps the pointer and not the value, so the data must outlive the binding.
        u.data = data;
        u.size = size;
        set_id(u.id, id);
        if (m.push_constant)
        {
            u.offset = m.push_constant_offset;
            lists[SLANG_CBUFFER_PC].push_back(u);
        }
        else
        {
            u.offset = m.ubo_offset;
            lists[SLANG_CBUFFER_UBO].push_back(u);
        }
    };
    // A semantic that neither block uses has no flag set and gets no binding. Sizes follow from
    // the components: 64 bytes for the matrix, 16 for a vec4, 4 for the frame count.
    for (int i = 0; i < SLANG_NUM_BASE_SEMANTICS; i++)
        if (r.semantics[i].uniform || r.semantics[i].push_constant)
            add_uniform(r.semantics[i], map->uniforms[i], 4 * r.semantics[i].num_components,
                        semantic_names[i]);
    for (size_t k = 0; k < r.semantic_float_parameters.size() && k < GFX_MAX_PARAMETERS; k++)
    {
        const slang_semantic_meta_t &m = r.semantic_float_parameters[k];
        // Points straight at the current value in the preset, so a later change is seen without
        // processing the pass again. The preset must stay in place while the bindings are in use.
        if (m.uniform || m.push_constant)
            add_uniform(m, &shader->parameters[k].current, 4, shader->parameters[k].id);
    }

    std::vector<slang_texture_binding_t> bound;
    for (int s = 0; s < SLANG_NUM_TEXTURE_SEMANTICS; s++)
    {
        const auto &t = map->textures[s];
        for (size_t i = 0; i < r.semantic_textures[s].size(); i++)
        {
            const slang_texture_semantic_meta_t &m = r.semantic_textures[s][i];
            bool user = s == SLANG_TEXTURE_USER;
            bool plain = s == SLANG_TEXTURE_ORIGINAL || s == SLANG_TEXTURE_SOURCE;
            // The mask is set only for a texture that is sampled; an entry used just for its size
            // skips this block and gets a uniform below.
            if (m.stage_mask)
            {
                slang_texture_binding_t b{};
                // The map gives the address of entry 0 and a byte stride: with a stride of 8,
                // index 2 lies 16 bytes further on. The index is a history, pass or lookup texture
                // number.
                b.texture = (uint8_t *)t.image + i * t.image_stride;
                b.stage_mask = m.stage_mask;
                b.binding = m.binding;
                set_id(b.id, user    ? std::string(shader->lut[i].id)
                             : plain ? std::string(texture_names[s])
                                     : texture_names[s] + std::to_string(i));
                // Lookup textures bring their own wrap and filter. Other images use those of the
                // pass that reads them, not of the pass that drew them.
                b.wrap = user ? shader->lut[i].wrap : shader->pass[pass].wrap;
                b.filter = user ? shader->lut[i].filter : shader->pass[pass].filter;
                bound.push_back(b);
                // Records in the preset that pass i is read as feedback. Asking for its size alone
                // does not set this.
                if (s == SLANG_TEXTURE_PASS_FEEDBACK && i < GFX_MAX_SHADERS)
                    shader->pass[i].feedback = true;
                // Only ever raised, so after all passes it covers the oldest frame sampled:
                // reading OriginalHistory3 makes it at least 3.
                if (s == SLANG_TEXTURE_ORIGINAL_HISTORY && (int)i > shader->history_size)
                    shader->history_size = (int)i;
            }
            if (m.uniform || m.push_constant)
            {
                // Recasts the texture's size as a plain semantic with 4 components so that
                // add_uniform can place it.
                slang_semantic_meta_t as{m.ubo_offset, m.push_constant_offset, 4, m.uniform,
                                         m.push_constant};
                add_uniform(as, (uint8_t *)t.size + i * t.size_stride, 16,
                            user    ? std::string(shader->lut[i].id) + "Size"
                            : plain ? std::string(size_names[s])
                                    : size_names[s] + std::to_string(i));
            }
        }
    }

    // The local list is copied into C memory, since out is released with free() and not by a
    // destructor.
    out->texture_count = (unsigned)bound.size();
    out->textures = alloc_array<slang_texture_binding_t>(bound.size());
    if (!out->textures)
        return false;
    if (!bound.empty())
        std::memcpy(out->textures, bound.data(), bound.size() * sizeof(bound[0]));
    for (int c = 0; c < SLANG_CBUFFER_MAX; c++)
    {
        // A buffer without members in use keeps the uniform fields it came with, so out should
        // start zeroed.
        if (lists[c].empty())
            continue;
        out->cbuffers[c].uniform_count = (unsigned)lists[c].size();
        out->cbuffers[c].uniforms = alloc_array<slang_uniform_binding_t>(lists[c].size());
        if (!out->cbuffers[c].uniforms)
            return false;
        std::memcpy(out->cbuffers[c].uniforms, lists[c].data(),
                    lists[c].size() * sizeof(lists[c][0]));
    }
    return true;
}

} // namespace

slang_reflection_t::slang_reflection_t()
{
    // These two have no index and need one entry each; the other lists grow as indices turn up.
    semantic_textures[SLANG_TEXTURE_ORIGINAL].resize(1);
    semantic_textures[SLANG_TEXTURE_SOURCE].resize(1);
}

// The stage number indexes the table below: 0 is vertex and 4 is fragment. The output is replaced
// only on success, so a failed compile leaves the old words in place.
bool glslang_compile_to_spirv(const char *text, int stage, std::vector<uint32_t> *out)
{
    static const EShLanguage stages[] = {EShLangVertex,   EShLangTessControl, EShLangTessEvaluation,
                                         EShLangGeometry, EShLangFragment,    EShLangCompute};
    const TBuiltInResource *resources = default_resources();
    // Taken before initialisation and declared ahead of the finaliser, so by reverse destruction
    // order glslang is shut down before the lock is released.
    std::lock_guard<std::mutex> lock(compile_lock);
    glslang::InitializeProcess();
    // Runs on every return path, so each InitializeProcess is paired with a FinalizeProcess.
    struct finalize
    {
        ~finalize()
        {
            glslang::FinalizeProcess();
        }
    } finalize_on_exit;

    if (!text || !out || stage < 0 || stage > 5)
        return false;
    EShLanguage lang = stages[stage];
    glslang::TShader shader(lang);
    // Stores the pointer without copying the text, which therefore has to stay valid until parsing
    // is done.
    shader.setStrings(&text, 1);
    // The source is read as Vulkan GLSL, which is what admits push constants and descriptor sets,
    // and the output is SPIR-V 1.0 for Vulkan 1.0.
    shader.setEnvInput(glslang::EShSourceGlsl, lang, glslang::EShClientVulkan, 100);
    shader.setEnvClient(glslang::EShClientVulkan, glslang::EShTargetVulkan_1_0);
    shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
    const EShMessages messages = (EShMessages)(EShMsgSpvRules | EShMsgVulkanRules);
    // The line reader has already expanded the includes, so the compiler is not given a way to
    // open files.
    glslang::TShader::ForbidIncluder forbid;
    std::string preprocessed;
    if (!shader.preprocess(resources, 100, ENoProfile, false, false, messages, &preprocessed,
                           forbid))
    {
        log_error("%s\n", shader.getInfoLog());
        return false;
    }
    // Parses the original strings again and not the preprocessed text.
    if (!shader.parse(resources, 100, ENoProfile, false, false, messages, forbid))
    {
        log_error("%s\n", shader.getInfoLog());
        return false;
    }
    // Declared after the shader so that it is destroyed first, as it holds a pointer to it.
    glslang::TProgram program;
    program.addShader(&shader);
    if (!program.link(messages))
    {
        log_error("%s\n", program.getInfoLog());
        return false;
    }
    out->clear();
    glslang::GlslangToSpv(*program.getIntermediate(lang), *out);
    return true;
}

bool slang_compile_shader(const char *path, slang_compile_output_t *out)
{
    log_info("[slang]: Compiling shader \"%s\".\n", path ? path : "");
    slang_lines_t lines;
    if (!slang_read_shader_file(path, &lines, true))
        return false;
    // slang_parse_pragmas needs empty metadata, or a reused output would report a second name or
    // format.
    out->meta = slang_meta_t();
    if (!slang_parse_pragmas(lines, &out->meta))
        return false;
    // The temporary string lives until the call has returned, so its c_str() stays valid
    // throughout.
    if (!glslang_compile_to_spirv(slang_build_stage_source(lines, "vertex").c_str(), 0,
                                  &out->vertex))
    {
        log_error("Failed to compile vertex shader stage.\n");
        return false;
    }
    if (!glslang_compile_to_spirv(slang_build_stage_source(lines, "fragment").c_str(), 4,
                                  &out->fragment))
    {
        log_error("Failed to compile fragment shader stage.\n");
        return false;
    }
    return true;
}

// Checks the overall shape of both stages, then the blocks, then the samplers, and stops at the
// first violation with r partly filled. The caller has to set the name maps, the pass number and
// the pass and lookup texture counts beforehand, as the lookups and range checks read them.
bool slang_reflect(const spirv_cross::Compiler &vc, const spirv_cross::Compiler &fc,
                   const spirv_cross::ShaderResources &vr, const spirv_cross::ShaderResources &fr,
                   slang_reflection_t *r)
{
    using spirv_cross::Resource;
    // Sampled images are refused in the vertex stage only; the fragment stage's are handled at the
    // end.
    if (!vr.sampled_images.empty() || !vr.storage_buffers.empty() || !vr.subpass_inputs.empty() ||
        !vr.storage_images.empty() || !vr.atomic_counters.empty() || !fr.storage_buffers.empty() ||
        !fr.subpass_inputs.empty() || !fr.storage_images.empty() || !fr.atomic_counters.empty())
    {
        log_error("[slang]: Invalid resource type detected.\n");
        return false;
    }
    if (vr.stage_inputs.size() != 2)
    {
        log_error("[slang]: Vertex must have two attributes.\n");
        return false;
    }
    if (fr.stage_outputs.size() != 1)
    {
        log_error("[slang]: Multiple render targets not supported.\n");
        return false;
    }
    if (fc.get_decoration(fr.stage_outputs[0].id, spv::DecorationLocation) != 0)
    {
        log_error("[slang]: Render target must use location = 0.\n");
        return false;
    }
    uint32_t loc0 = vc.get_decoration(vr.stage_inputs[0].id, spv::DecorationLocation);
    uint32_t loc1 = vc.get_decoration(vr.stage_inputs[1].id, spv::DecorationLocation);
    // The list order of the attributes says nothing about their locations, so either order is
    // accepted.
    if (!((loc0 == 0 && loc1 == 1) || (loc0 == 1 && loc1 == 0)))
    {
        log_error("[slang]: The two vertex attributes do not use location = 0 and location = 1.\n");
        return false;
    }
    if (vr.uniform_buffers.size() > 1)
    {
        log_error("[slang]: Vertex must use zero or one uniform buffer.\n");
        return false;
    }
    if (fr.uniform_buffers.size() > 1)
    {
        log_error("[slang]: Fragment must use zero or one uniform buffer.\n");
        return false;
    }
    if (vr.push_constant_buffers.size() > 1)
    {
        log_error("[slang]: Vertex must use zero or one push constant buffers.\n");
        return false;
    }
    if (fr.push_constant_buffers.size() > 1)
    {
        log_error("[slang]: Fragment must use zero or one push cosntant buffer.\n");
        return false;
    }
    // Null stands for a stage without that block, which the steps below allow in either stage.
    const Resource *vubo = vr.uniform_buffers.empty() ? nullptr : &vr.uniform_buffers[0];
    const Resource *fubo = fr.uniform_buffers.empty() ? nullptr : &fr.uniform_buffers[0];
    const Resource *vpc = vr.push_constant_buffers.empty() ? nullptr : &vr.push_constant_buffers[0];
    const Resource *fpc = fr.push_constant_buffers.empty() ? nullptr : &fr.push_constant_buffers[0];
    if ((vubo && vc.get_decoration(vubo->id, spv::DecorationDescriptorSet) != 0) ||
        (fubo && fc.get_decoration(fubo->id, spv::DecorationDescriptorSet) != 0))
    {
        log_error("[slang]: Resources must use descriptor set #0.\n");
        return false;
    }
    uint32_t vbinding = vubo ? vc.get_decoration(vubo->id, spv::DecorationBinding) : 0;
    uint32_t fbinding = fubo ? fc.get_decoration(fubo->id, spv::DecorationBinding) : 0;
    // One buffer serves both stages, so a binding is compared only when both declare a block.
    if (vubo && fubo && vbinding != fbinding)
    {
        log_error("[slang]: Vertex and fragment uniform buffer must have same binding.\n");
        return false;
    }
    uint32_t ubo_binding = vubo ? vbinding : fbinding;
    // Also keeps the shift that builds the used mask below within range.
    if ((vubo || fubo) && ubo_binding >= SLANG_NUM_BINDINGS)
    {
        log_error("[slang]: Binding %u is out of range.\n", ubo_binding);
        return false;
    }
    r->ubo_binding = vubo || fubo ? ubo_binding : 0;
    r->ubo_stage_mask =
        (vubo ? SLANG_STAGE_VERTEX_MASK : 0) | (fubo ? SLANG_STAGE_FRAGMENT_MASK : 0);
    // Takes the larger declaration, as the stages may declare blocks of different length: 64 bytes
    // in the vertex stage and 80 in the fragment stage give 80.
    r->ubo_size = 0;
    if (vubo)
        r->ubo_size = vc.get_declared_struct_size(vc.get_type(vubo->base_type_id));
    if (fubo)
        r->ubo_size =
            std::max(r->ubo_size, fc.get_declared_struct_size(fc.get_type(fubo->base_type_id)));
    r->push_constant_stage_mask =
        (vpc ? SLANG_STAGE_VERTEX_MASK : 0) | (fpc ? SLANG_STAGE_FRAGMENT_MASK : 0);
    r->push_constant_size = 0;
    if (vpc)
        r->push_constant_size = vc.get_declared_struct_size(vc.get_type(vpc->base_type_id));
    if (fpc)
        r->push_constant_size = std::max(
            r->push_constant_size, fc.get_declared_struct_size(fc.get_type(fpc->base_type_id)));
    if (r->push_constant_size > SLANG_MAX_PUSH_CONSTANT_SIZE)
    {
        log_error("[slang]: Exceeded maximum size of 128 bytes for push constant buffer.\n");
        return false;
    }
    // The vertex stage goes first in each pair, so its offsets are stored by the time the fragment
    // stage is compared with them.
    if ((vubo && !add_active_buffer_ranges(vc, *vubo, r, false)) ||
        (fubo && !add_active_buffer_ranges(fc, *fubo, r, false)) ||
        (vpc && !add_active_buffer_ranges(vc, *vpc, r, true)) ||
        (fpc && !add_active_buffer_ranges(fc, *fpc, r, true)))
        return false;

    // One bit per binding taken, starting with the uniform buffer's. With the buffer at 0 and a
    // texture at 2 the mask is binary 101, and another texture at 2 is refused.
    uint32_t used = vubo || fubo ? 1u << ubo_binding : 0;
    for (const Resource &tex : fr.sampled_images)
    {
        if (fc.get_decoration(tex.id, spv::DecorationDescriptorSet) != 0)
        {
            log_error("[slang]: Resources must use descriptor set #0.\n");
            return false;
        }
        uint32_t binding = fc.get_decoration(tex.id, spv::DecorationBinding);
        // Must come before the shifts below, which need a binding smaller than the mask's 32 bits.
        if (binding >= SLANG_NUM_BINDINGS)
        {
            log_error("[slang]: Binding %u is out of range.\n", binding);
            return false;
        }
        if (used & (1u << binding))
        {
            log_error("[slang]: Binding %u is already in use.\n", binding);
            return false;
        }
        used |= 1u << binding;
        unsigned index = 0;
        slang_texture_semantic_t semantic =
            lookup_texture(texture_names, r->texture_semantic_map, tex.name, &index);
        // Tested before the general range check so that reading a later pass gets its own message.
        if (semantic == SLANG_TEXTURE_PASS_OUTPUT && index >= r->pass_number)
        {
            log_error(non_causal, index, r->pass_number);
            return false;
        }
        if (semantic == SLANG_INVALID_TEXTURE_SEMANTIC || !index_in_range(r, semantic, index))
        {
            log_error("[slang]: Texture name '%s' not found in semantic map, Probably the texture "
                      "name or pass alias is "
                      "not defined in the preset (Non-semantic textures not supported yet)\n",
                      tex.name.c_str());
            return false;
        }
        // The index has passed the range check, so the list cannot grow beyond what the preset can
        // supply.
        std::vector<slang_texture_semantic_meta_t> &list = r->semantic_textures[semantic];
        if (list.size() <= index)
            list.resize((size_t)index + 1);
        list[index].binding = binding;
        // Assigned rather than combined, since vertex samplers were refused above.
        list[index].stage_mask = SLANG_STAGE_FRAGMENT_MASK;
        list[index].texture = true;
    }
    return true;
}

// Run the passes in ascending order, as a pass may take its alias from its own source and later
// passes look that alias up. Changes to the preset, such as merged parameters and the alias, stay
// even when the pass fails.
bool slang_process_pass(video_shader_t *shader, unsigned index, unsigned type, unsigned model,
                        const slang_semantics_map_t *map, slang_pass_semantics_t *out)
{
    (void)type; // the output is always HLSL
    if (!shader || !map || !out || index >= shader->passes || index >= GFX_MAX_SHADERS)
        return false;
    video_shader_pass_t *pass = &shader->pass[index];
    slang_compile_output_t output;
    if (!slang_compile_shader(pass->path, &output))
        return false;
    // Must precede reflection, which finds parameters only through the preset's table.
    if (!slang_merge_parameters(output.meta, shader))
        return false;
    // An alias from the preset wins over the name in the source. Set before reflection so that the
    // pass can find its own feedback under it.
    if (!*pass->alias && !output.meta.name.empty())
        strlcpy_vexa__(pass->alias, output.meta.name.c_str(), sizeof(pass->alias) - 1);
    // A format declared in the source comes first, then the preset's sRGB flag, then its float
    // flag, with 8-bit RGBA as the default.
    if (output.meta.rt_format != SLANG_FORMAT_UNKNOWN)
        out->format = output.meta.rt_format;
    else if (pass->fbo.srgb_fbo)
        out->format = SLANG_FORMAT_R8G8B8A8_SRGB;
    else if (pass->fbo.fp_fbo)
        out->format = SLANG_FORMAT_R16G16B16A16_SFLOAT;
    else
        out->format = SLANG_FORMAT_R8G8B8A8_UNORM;
    // Cleared without freeing, so the pass must not own text on entry. The nulls also let the
    // failure path free both pointers at whatever point the work stopped.
    pass->vertex = nullptr;
    pass->fragment = nullptr;

    bool ok = false;
    // SPIRV-Cross reports errors by throwing; they are caught here so that callers see only a
    // false result.
    try
    {
        spirv_cross::CompilerHLSL vc(output.vertex), fc(output.fragment);
        spirv_cross::ShaderResources vr = vc.get_shader_resources(), fr = fc.get_shader_resources();
        // Gives both stages the same slots, 0 for the uniform buffer and 1 for push constants.
        // This has to happen before compile(), which writes them into the HLSL, and before
        // reflection, which reads the buffer's binding back and places push constants next to it.
        for (auto *c : {&vc, &fc})
        {
            const spirv_cross::ShaderResources &res = c == &vc ? vr : fr;
            if (!res.uniform_buffers.empty())
                c->set_decoration(res.uniform_buffers[0].id, spv::DecorationBinding, 0);
            if (!res.push_constant_buffers.empty())
                c->set_decoration(res.push_constant_buffers[0].id, spv::DecorationBinding, 1);
            spirv_cross::CompilerHLSL::Options options;
            options.shader_model = model;
            c->set_hlsl_options(options);
        }
        std::string vtext = vc.compile(), ftext = fc.compile();
        // Copied with strdup because the pass holds plain C strings, to be released with free().
        pass->vertex = strdup(vtext.c_str());
        pass->fragment = strdup(ftext.c_str());
        ok = pass->vertex && pass->fragment &&
             process_reflection(vc, fc, vr, fr, shader, index, map, out);
    }
    catch (const std::exception &e)
    {
        log_error("[slang]: SPIRV-Cross threw exception: %s.\n", e.what());
        ok = false;
    }
    // Releases the text only. Arrays already stored in out remain for slang_pass_semantics_free.
    if (!ok)
    {
        std::free(pass->vertex);
        std::free(pass->fragment);
        pass->vertex = pass->fragment = nullptr;
    }
    return ok;
}

// Frees the arrays but not the images, sizes and values they point at, which belong to the preset
// and the caller. Pointers and counts are reset, so a second call does nothing; the structure
// itself stays with the caller.
void slang_pass_semantics_free(slang_pass_semantics_t *out)
{
    if (!out)
        return;
    std::free(out->textures);
    out->textures = nullptr;
    out->texture_count = 0;
    for (auto &c : out->cbuffers)
    {
        std::free(c.uniforms);
        c.uniforms = nullptr;
        c.uniform_count = 0;
    }
}
