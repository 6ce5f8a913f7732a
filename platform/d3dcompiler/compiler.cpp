// D3DCompile: HLSL through glslang's HLSL front end to SPIR-V, then SPIRV-Cross to GLSL ES 3.20.
//
// Registers become GL bindings through glslang's per-class binding shifts (t from 0, s from 100,
// b from 200, u from 300), which are read back from the SPIR-V and replaced by the per-stage GL
// units and bindings that the reflection records. Inter-stage values get locations from their
// semantics, so that stages compiled apart still link.
#include "d3dcompiler/d3dcompiler.h"
#include "d3dgles/d3dgles.h"
#include "win32/fileapi.h"

#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>
#include <spirv_cross/spirv_glsl.hpp>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>

namespace
{

// Lets one compile run at a time. It covers glslang's one-time setup as well as both translation
// steps.
std::mutex compile_lock;

// Each class has room for 100 registers before the next begins: b2 becomes binding 202 and u1
// becomes 301.
constexpr unsigned shift_texture = 0, shift_sampler = 100, shift_ubo = 200, shift_uav = 300;

struct target_info
{
    const char *name;
    EShLanguage lang;
    qv_shader_stage stage;
};
// Names are compared exactly, case included, and a profile that is not listed is refused. Several
// profiles may share a stage; the shader model number changes nothing else.
const target_info targets[] = {
    {"vs_4_0", EShLangVertex, qv_shader_stage::vertex},
    {"ps_4_0", EShLangFragment, qv_shader_stage::pixel},
    {"gs_4_0", EShLangGeometry, qv_shader_stage::geometry},
    {"vs_5_0", EShLangVertex, qv_shader_stage::vertex},
    {"ps_5_0", EShLangFragment, qv_shader_stage::pixel},
    {"cs_5_0", EShLangCompute, qv_shader_stage::compute},
};

const target_info *find_target(const char *name)
{
    if (!name)
        return nullptr;
    for (const target_info &t : targets)
        if (std::strcmp(t.name, name) == 0)
            return &t;
    return nullptr;
}

// Goes into the GLSL names of buffers and samplers, which keeps the names of two stages apart when
// they are linked into one GL program.
const char *stage_prefix(qv_shader_stage s)
{
    switch (s)
    {
        case qv_shader_stage::vertex:
            return "vs";
        case qv_shader_stage::pixel:
            return "ps";
        case qv_shader_stage::geometry:
            return "gs";
        default:
            return "cs";
    }
}

// "TEXCOORD1" -> ("TEXCOORD", 1), upper case.
void split_semantic(const std::string &full, std::string *name, uint32_t *index)
{
    size_t end = full.size();
    // Strips only the digits at the end: "TEXCOORD10" gives index 10, and "COLOR" without digits
    // gives 0, so it matches "COLOR0". Upper case is used because HLSL semantics ignore case.
    while (end > 0 && std::isdigit((unsigned char)full[end - 1]))
        end--;
    name->clear();
    for (size_t i = 0; i < end; i++)
        name->push_back((char)std::toupper((unsigned char)full[i]));
    *index = end < full.size() ? (uint32_t)std::strtoul(full.c_str() + end, nullptr, 10) : 0;
}

// The location of a value passed between stages, from its semantic alone.
uint32_t varying_location(const std::string &name, uint32_t index)
{
    // TEXCOORD0 to 7 take locations 0 to 7, COLOR0 to 3 take 8 to 11, and the four names below
    // take 12 to 15. Both sides of a stage boundary must use this one function, or their values
    // would not link.
    if (name == "TEXCOORD" && index < 8)
        return index;
    if (name == "COLOR" && index < 4)
        return 8 + index;
    static const char *const others[] = {"POSITION", "NORMAL", "TANGENT", "BINORMAL"};
    for (uint32_t i = 0; i < 4; i++)
        if (name == others[i] && index == 0)
            return 12 + i;
    // Other semantics, including TEXCOORD8 or NORMAL1, are placed by an FNV-1a hash of the name in
    // 12 to 15. It depends on nothing but the name and index, so separately compiled stages get
    // the same answer.
    uint32_t h = 2166136261u;
    for (char c : name)
        h = (h ^ (uint8_t)c) * 16777619u;
    return 12 + (h + index) % 4;
}

void replace_all(std::string *s, const std::string &from, const std::string &to)
{
    size_t pos = 0;
    while ((pos = s->find(from, pos)) != std::string::npos)
    {
        s->replace(pos, from.size(), to);
        // Continues after the inserted text. The replacement for EmitVertex(); itself contains
        // EmitVertex();, so searching from the old position would never end.
        pos += to.size();
    }
}

// Wraps each read of a geometry stage's input position, gl_in[i].gl_Position, in
// qv_clip_from_gl(...).
void wrap_input_positions(std::string *s)
{
    static const std::string open = "gl_in[", member = "].gl_Position";
    size_t pos = 0;
    while ((pos = s->find(open, pos)) != std::string::npos)
    {
        size_t close = s->find(']', pos + open.size());
        // The member string starts with the bracket, so the comparison starts there too. Other
        // members, such as gl_in[0].gl_PointSize, are left as they are.
        if (close == std::string::npos || s->compare(close, member.size(), member) != 0)
        {
            pos += open.size();
            continue;
        }
        size_t end = close + member.size();
        // The closing parenthesis goes in first: inserting at pos would shift the text and make
        // end wrong.
        s->insert(end, ")");
        s->insert(pos, "qv_clip_from_gl(");
        // Steps past the wrapped text so that it is not wrapped again. For gl_in[0].gl_Position at
        // 0, end is 20, the prefix adds 16 and the parenthesis 1, so the search resumes at 37.
        pos = end + std::strlen("qv_clip_from_gl(") + 1;
    }
}

// Gives access to the types so that a storage image of unknown format can be given one (GLSL
// ES requires a format qualifier).
class glsl_compiler : public spirv_cross::CompilerGLSL
{
public:
    using spirv_cross::CompilerGLSL::CompilerGLSL;
    void default_image_format(uint32_t type_id)
    {
        spirv_cross::SPIRType &type = get<spirv_cross::SPIRType>(type_id);
        // A format the shader did state is kept; an unknown one becomes rgba8.
        if (type.image.format == spv::ImageFormatUnknown)
            type.image.format = spv::ImageFormatRgba8;
    }
};

struct compile_result
{
    bool ok = false;
    std::string log;
    qv_shader_reflection reflection;
};

// Runs glslang's parse, link and binding steps, and on failure leaves its messages in log. The
// caller must hold compile_lock and have initialised glslang.
bool hlsl_to_spirv(const char *text, size_t length, const char *name, const std::string &preamble,
                   const char *entry, const target_info &target, std::vector<uint32_t> *spirv,
                   std::string *log)
{
    glslang::TShader shader(target.lang);
    const char *strings[] = {text};
    // The cast loses nothing because D3DCompile refuses sources longer than INT32_MAX.
    const int lengths[] = {(int)length};
    const char *names[] = {name};
    shader.setStringsWithLengthsAndNames(strings, lengths, names, 1);
    // glslang keeps the pointer rather than the text, so the preamble string has to live until the
    // parse is over.
    shader.setPreamble(preamble.c_str());
    shader.setEntryPoint(entry);
    shader.setSourceEntryPoint(entry);
    shader.setEnvInput(glslang::EShSourceHlsl, target.lang, glslang::EShClientVulkan, 100);
    shader.setEnvClient(glslang::EShClientVulkan, glslang::EShTargetVulkan_1_0);
    shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
    // Makes glslang write the HLSL semantics into the SPIR-V. spirv_to_glsl reads them from there;
    // without them every name would be empty and varyings would lose their matching locations.
    shader.setEnvTargetHlslFunctionality1();
    shader.setHlslIoMapping(true);
    // Gives a binding to resources that the source declares without a register.
    shader.setAutoMapBindings(true);
    shader.setAutoMapLocations(true);
    shader.setShiftBinding(glslang::EResTexture, shift_texture);
    shader.setShiftBinding(glslang::EResSampler, shift_sampler);
    shader.setShiftBinding(glslang::EResUbo, shift_ubo);
    // Images, UAVs and storage buffers all use u registers in HLSL, so they share one shift.
    shader.setShiftBinding(glslang::EResImage, shift_uav);
    shader.setShiftBinding(glslang::EResUav, shift_uav);
    shader.setShiftBinding(glslang::EResSsbo, shift_uav);

    const EShMessages messages =
        (EShMessages)(EShMsgReadHlsl | EShMsgSpvRules | EShMsgVulkanRules | EShMsgHlslOffsets);
    if (!shader.parse(GetDefaultResources(), 100, false, messages))
    {
        *log = shader.getInfoLog();
        return false;
    }
    // Declared after the shader so that it is destroyed first: the program keeps a pointer to the
    // shader.
    glslang::TProgram program;
    program.addShader(&shader);
    // mapIO applies the binding shifts and automatic locations, so it must come after a successful
    // link and before the SPIR-V is generated.
    if (!program.link(messages) || !program.mapIO())
    {
        *log = std::string(shader.getInfoLog()) + program.getInfoLog();
        return false;
    }
    glslang::SpvOptions options;
    options.disableOptimizer = true;
    glslang::GlslangToSpv(*program.getIntermediate(target.lang), *spirv, &options);
    return true;
}

// Turns the SPIR-V of one stage into GLSL ES 3.20 and fills the reflection.
void spirv_to_glsl(std::vector<uint32_t> spirv, qv_shader_stage stage, qv_shader_reflection *r)
{
    glsl_compiler c(std::move(spirv));
    const uint32_t base = qv_shader_stage_binding_base(stage);
    const char *pre = stage_prefix(stage);
    r->stage = stage;

    // Only what the entry point reaches is declared and reflected, as the real compiler strips
    // unused resources.
    auto active = c.get_active_interface_variables();
    // The active set is used here before it is moved away on the next line, so these two calls
    // cannot be swapped.
    spirv_cross::ShaderResources res = c.get_shader_resources(active);
    c.set_enabled_interface_variables(std::move(active));

    // Vertex inputs keep their (automatic) locations and record their semantics; values between
    // stages take locations from their semantics.
    auto semantic_of = [&](uint32_t id)
    {
        std::string full = c.get_decoration_string(id, spv::DecorationUserSemantic);
        std::string name;
        uint32_t index = 0;
        split_semantic(full, &name, &index);
        return std::make_pair(name, index);
    };
    for (const spirv_cross::Resource &in : res.stage_inputs)
    {
        auto [name, index] = semantic_of(in.id);
        if (stage == qv_shader_stage::vertex)
        {
            // The automatic location is recorded beside the semantic, which lets vertex attributes
            // be matched to the shader by semantic name and index.
            qv_shader_input vi;
            vi.semantic = name;
            vi.semantic_index = index;
            vi.location = c.get_decoration(in.id, spv::DecorationLocation);
            r->inputs.push_back(vi);
        }
        else if (!name.empty())
            c.set_decoration(in.id, spv::DecorationLocation, varying_location(name, index));
    }
    // Pixel outputs keep their locations, since those select the render target and are not matched
    // with another stage.
    if (stage != qv_shader_stage::pixel)
        for (const spirv_cross::Resource &out : res.stage_outputs)
        {
            auto [name, index] = semantic_of(out.id);
            if (!name.empty())
                c.set_decoration(out.id, spv::DecorationLocation, varying_location(name, index));
        }

    for (const spirv_cross::Resource &ub : res.uniform_buffers)
    {
        uint32_t binding = c.get_decoration(ub.id, spv::DecorationBinding);
        // Undoes the shift, then moves the buffer into this stage's range: b2 arrives as 202,
        // gives register 2 and ends up at base + 2.
        uint32_t reg = binding >= shift_ubo ? binding - shift_ubo : binding;
        qv_shader_cbuffer cb;
        cb.reg = reg;
        cb.binding = base + reg;
        cb.size = (uint32_t)c.get_declared_struct_size(c.get_type(ub.base_type_id));
        r->cbuffers.push_back(cb);
        c.set_decoration(ub.id, spv::DecorationBinding, cb.binding);
        // The block and its instance get different names, for example qv_ps_cb0 and
        // qv_ps_cb0_data. GL requires blocks of the same name in a linked program to match, hence
        // the stage prefix.
        c.set_name(ub.base_type_id, std::string("qv_") + pre + "_cb" + std::to_string(reg));
        c.set_name(ub.id, std::string("qv_") + pre + "_cb" + std::to_string(reg) + "_data");
    }
    for (const spirv_cross::Resource &img : res.storage_images)
    {
        uint32_t binding = c.get_decoration(img.id, spv::DecorationBinding);
        qv_shader_uav u;
        u.reg = binding >= shift_uav ? binding - shift_uav : binding;
        // Unlike buffers and samplers, images are bound at the register number itself, with no
        // stage base.
        u.binding = u.reg;
        r->uavs.push_back(u);
        c.set_decoration(img.id, spv::DecorationBinding, u.binding);
        c.default_image_format(img.base_type_id);
        c.default_image_format(img.type_id);
        // GLSL ES allows an image to be both read and written only in a few single-channel 32-bit
        // formats, which rgba8 is not. An image not already marked read-only is therefore declared
        // write-only.
        if (!c.has_decoration(img.id, spv::DecorationNonWritable))
            c.set_decoration(img.id, spv::DecorationNonReadable);
    }

    uint32_t dummy = c.build_dummy_sampler_for_combined_images();
    c.build_combined_image_samplers();
    // GL joins texture and sampler in one unit, so units are counted per pair: t0 used with s0 and
    // with s1 takes base and base + 1, and its contents have to be bound to both.
    uint32_t unit = 0;
    for (const spirv_cross::CombinedImageSampler &pair : c.get_combined_image_samplers())
    {
        qv_shader_sampler s;
        uint32_t tb = c.get_decoration(pair.image_id, spv::DecorationBinding);
        s.texture_register = tb >= shift_sampler ? tb % 100 : tb;
        // UINT32_MAX in the reflection means that the texture is read without a sampler. Such a
        // pair also gets no sampler suffix: qv_ps_t0 rather than qv_ps_t0_s1.
        if (dummy && pair.sampler_id == dummy)
            s.sampler_register = UINT32_MAX;
        else
        {
            uint32_t sb = c.get_decoration(pair.sampler_id, spv::DecorationBinding);
            s.sampler_register = sb >= shift_sampler ? sb - shift_sampler : sb;
        }
        s.unit = base + unit++;
        r->samplers.push_back(s);
        c.set_decoration(pair.combined_id, spv::DecorationBinding, s.unit);
        std::string n = std::string("qv_") + pre + "_t" + std::to_string(s.texture_register);
        if (s.sampler_register != UINT32_MAX)
            n += "_s" + std::to_string(s.sampler_register);
        c.set_name(pair.combined_id, n);
    }

    if (stage == qv_shader_stage::compute)
        for (int i = 0; i < 3; i++)
            r->local_size[i] = c.get_execution_mode_argument(spv::ExecutionModeLocalSize, i);

    spirv_cross::CompilerGLSL::Options o;
    o.version = 320;
    o.es = true;
    o.vulkan_semantics = false;
    o.enable_420pack_extension = false;
    // Adds code at the end of the vertex stage that maps z from 0..w to -w..w and negates y. For w
    // = 1, a z of 0.5 becomes 0.
    o.vertex.fixup_clipspace = stage == qv_shader_stage::vertex;
    o.vertex.flip_vert_y = stage == qv_shader_stage::vertex;
    // HLSL floats have 32 bits, while lower precision in a fragment shader may be stored in fewer.
    o.fragment.default_float_precision = spirv_cross::CompilerGLSL::Options::Highp;
    o.fragment.default_int_precision = spirv_cross::CompilerGLSL::Options::Highp;
    c.set_common_options(o);
    std::string glsl = c.compile();

    // Direct3D's clip space (z from 0, y pointing the other way from GL's rows) is fixed up in
    // every vertex stage. A geometry stage reads its input positions back in Direct3D's clip
    // space and fixes up each vertex it emits, so that the vertex stage is the same text whether
    // or not a geometry stage follows it.
    if (stage == qv_shader_stage::geometry)
    {
        wrap_input_positions(&glsl);
        // Applies the same mapping before each emitted vertex. Changing gl_Position in place does
        // no harm, because GLSL leaves outputs undefined after EmitVertex() and the shader has to
        // write them again.
        replace_all(
            &glsl, "EmitVertex();",
            "gl_Position.z = 2.0 * gl_Position.z - gl_Position.w; gl_Position.y = -gl_Position.y; "
            "EmitVertex();");
        // The helper has to be declared before its first use, but after the #version line that
        // GLSL wants at the top. It reverses the vertex stage's mapping: with w = 1, a z of 0
        // returns to 0.5.
        size_t first_function = glsl.find("\nvoid ");
        if (first_function != std::string::npos)
            glsl.insert(first_function + 1,
                        "vec4 qv_clip_from_gl(vec4 p) { return vec4(p.x, -p.y, (p.z + p.w) * 0.5, "
                        "p.w); }\n\n");
    }
    r->glsl = std::move(glsl);
}

// Returns hr, so a caller can report and leave in one statement. The size includes the terminating
// zero, which lets the blob be read as a C string; without an errors pointer the text is dropped.
HRESULT fail_with(const std::string &text, ID3DBlob **errors, HRESULT hr = E_FAIL)
{
    if (errors)
        qv_create_blob(text.c_str(), text.size() + 1, errors);
    return hr;
}

} // namespace

// On success the code blob holds the serialised reflection, with the GLSL text inside it, instead
// of bytecode. It has to be read back with qv_shader_reflection_read.
HRESULT D3DCompile(LPCVOID pSrcData, SIZE_T SrcDataSize, LPCSTR pSourceName,
                   const D3D_SHADER_MACRO *pDefines, ID3DInclude *pInclude, LPCSTR pEntrypoint,
                   LPCSTR pTarget, UINT Flags1, UINT Flags2, ID3DBlob **ppCode,
                   ID3DBlob **ppErrorMsgs)
{
    (void)Flags1;
    (void)Flags2;
    // Both outputs are cleared before any check, so after a failure the caller does not find an
    // old pointer there and release it twice.
    if (ppCode)
        *ppCode = nullptr;
    if (ppErrorMsgs)
        *ppErrorMsgs = nullptr;
    const char *name = pSourceName ? pSourceName : "source";
    if (HRESULT hr = qv_d3d_test::should_fail("D3DCompile"); FAILED(hr))
        return fail_with(std::string(name) + ": compile failed (test hook)\n", ppErrorMsgs, hr);
    if (!ppCode || !pSrcData || !pEntrypoint || !*pEntrypoint)
        return fail_with(std::string(name) + ": no source, entry point or output\n", ppErrorMsgs,
                         E_INVALIDARG);
    // Refused outright, so a handler the caller relies on is not silently ignored.
    if (pInclude)
        return fail_with(std::string(name) + ": include handlers are not supported\n", ppErrorMsgs,
                         E_INVALIDARG);
    const target_info *target = find_target(pTarget);
    if (!target)
        return fail_with(std::string(name) + ": unsupported target \"" + (pTarget ? pTarget : "") +
                             "\"\n",
                         ppErrorMsgs, E_INVALIDARG);
    if (SrcDataSize > (SIZE_T)INT32_MAX)
        return fail_with(std::string(name) + ": source too large\n", ppErrorMsgs, E_INVALIDARG);

    std::string preamble;
    // The array ends at the entry whose Name is null. A null Definition defines the macro as
    // empty.
    for (const D3D_SHADER_MACRO *d = pDefines; d && d->Name; d++)
        preamble +=
            std::string("#define ") + d->Name + " " + (d->Definition ? d->Definition : "") + "\n";

    qv_shader_reflection reflection;
    std::string log;
    {
        std::lock_guard<std::mutex> lock(compile_lock);
        // glslang stays set up for the life of the process: setting it up again for each program
        // rebuilds its built-in symbol tables, which costs more than most compiles.
        static const bool initialised = glslang::InitializeProcess();
        (void)initialised;
        std::vector<uint32_t> spirv;
        bool ok = hlsl_to_spirv((const char *)pSrcData, SrcDataSize, name, preamble, pEntrypoint,
                                *target, &spirv, &log);
        if (!ok)
            return fail_with(std::string(name) + ": " + pTarget + " \"" + pEntrypoint +
                                 "\" failed:\n" + log,
                             ppErrorMsgs);
        // SPIRV-Cross reports what it cannot translate by throwing. The exception is turned into
        // an error blob here because callers of this function expect an HRESULT.
        try
        {
            spirv_to_glsl(std::move(spirv), target->stage, &reflection);
        }
        catch (const std::exception &e)
        {
            return fail_with(std::string(name) +
                                 ": cannot express the program in GLSL ES: " + e.what() + "\n",
                             ppErrorMsgs);
        }
    }
    // Needs no lock, since it works on this call's own data.
    std::vector<uint8_t> bytes = qv_shader_reflection_write(reflection);
    return qv_create_blob(bytes.data(), bytes.size(), ppCode);
}

HRESULT D3DCompileFromFile(LPCWSTR pFileName, const D3D_SHADER_MACRO *pDefines,
                           ID3DInclude *pInclude, LPCSTR pEntrypoint, LPCSTR pTarget, UINT Flags1,
                           UINT Flags2, ID3DBlob **ppCode, ID3DBlob **ppErrorMsgs)
{
    if (ppCode)
        *ppCode = nullptr;
    if (ppErrorMsgs)
        *ppErrorMsgs = nullptr;
    char utf8[4096];
    // The converted path has to fit in the 4096-byte buffer; if it does not, the call fails before
    // any file is opened.
    if (!pFileName || !win32_path_to_utf8(pFileName, utf8, sizeof(utf8)))
        return fail_with("D3DCompileFromFile: no file name, or one too long\n", ppErrorMsgs,
                         E_INVALIDARG);
    std::string path = utf8;
    // Binary mode passes the bytes on unchanged, without line-end conversion.
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open())
        return fail_with(path + ": cannot read the file\n", ppErrorMsgs);
    std::stringstream text;
    text << in.rdbuf();
    // Tests for a read error only. An empty file passes and reaches D3DCompile as a source of
    // length 0.
    if (in.bad())
        return fail_with(path + ": cannot read the file\n", ppErrorMsgs);
    std::string s = text.str();
    // The path serves as the source name, so messages from the compiler point to the file.
    return D3DCompile(s.data(), s.size(), path.c_str(), pDefines, pInclude, pEntrypoint, pTarget,
                      Flags1, Flags2, ppCode, ppErrorMsgs);
}
