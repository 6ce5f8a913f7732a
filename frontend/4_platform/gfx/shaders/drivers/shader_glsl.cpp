/*
 * Compiles GLSL programs for the GL video driver and feeds them uniforms, textures and vertex data
 * for each draw. All state sits in one glsl_state, whose tables of programs, locations and vertex
 * buffers share the same program index. Initialisation compiles the stock program and the preset
 * passes and looks up their locations once, so that a draw mostly works from stored numbers.
 * glsl_use then picks the active index, and the parameter, coordinate and matrix setters act on
 * that index, so it has to be called before them. Attribute arrays enabled for a draw are recorded
 * and switched off at the next program change. The context type is global and must be set before
 * initialisation, because it decides which built-in sources and version lines are used.
 */
#include "4_platform/gfx/shaders/drivers/shader_glsl.h"

#include <GLES3/gl3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <compat/strl.h>
#include <file/file_path.h>
#include <log/log.h>
#include <streams/file_stream.h>

#include "4_platform/gfx/shaders/drivers/shader_glsl_sources.h"
#include "4_platform/gfx/video/video_driver.h"

namespace
{

#define GLSL_MAX_ATTRIBS 2086

struct glsl_context_type
{
    bool core_profile;
    unsigned major;
    unsigned minor;
};
// Shared by every glsl_state. It is written by gl_glsl_set_context_type and read whenever a source
// is built or compiled, so a later change does not affect programs that already exist.
glsl_context_type context_type;

// The four locations of a texture group: X"Texture", X"TextureSize", X"InputSize", X"TexCoord".
struct texture_group
{
    GLint texture;
    GLint texture_size;
    GLint input_size;
    GLint tex_coord;
};

// Holds nothing but GLint values, which lets clear_locations fill it bytewise with 0xFF to make
// every entry -1. A member of another type would break that. A location of -1 means the program
// does not use the name.
struct program_locations
{
    GLint mvp;
    GLint tex_coord;
    GLint vertex_coord;
    GLint color;
    GLint lut_tex_coord;
    GLint input_size;
    GLint output_size;
    GLint texture_size;
    GLint frame_count;
    GLint frame_direction;
    GLint lut_texture[GFX_MAX_TEXTURES];
    texture_group orig;
    texture_group feedback;
    texture_group pass[GFX_MAX_SHADERS - 1];
    texture_group prev[GLSL_MAX_PREV_TEXTURES];
};

// A GL buffer with a copy of its contents in main memory, so that set_attribs can skip the upload
// when a draw repeats the same data.
struct vertex_buffer
{
    GLuint vbo;
    std::vector<float> copy; // what was uploaded last
    bool uploaded;
};

// The two shader names are nonzero only while compile_program runs; afterwards just the program id
// remains. An id of 0 marks a slot without a usable program.
struct program_record
{
    GLuint vprg;
    GLuint fprg;
    GLuint id;
};

// One attribute of an upload: its location, components and offset in floats.
struct attrib_spec
{
    GLint location;
    GLint components;
    size_t offset;
};

// Created value-initialised, so names, counts and flags start at zero. glsl_deinit relies on this
// when initialisation stops halfway.
struct glsl_state
{
    // One define line for each pass alias, placed in front of every source that is compiled.
    char alias_define[1024];
    // Locations enabled since the last reset_attribs, in the order they were enabled. A location
    // may appear more than once.
    GLint attribs[GLSL_MAX_ATTRIBS];
    unsigned attribs_count;
    unsigned active_idx;
    const float *mvp_ptr[GFX_MAX_SHADER_PROGRAMS];
    float mvp_first[GFX_MAX_SHADER_PROGRAMS];
    bool mvp_sent[GFX_MAX_SHADER_PROGRAMS];
    unsigned mvp_idx;
    GLuint lut_textures[GFX_MAX_TEXTURES];
    program_locations uniforms[GFX_MAX_SHADER_PROGRAMS];
    // Index 0 of each pair holds the data from glsl_set_coords and index 1 the texture coordinates
    // from glsl_set_params. Kept apart, the two do not overwrite each other's cached copy within a
    // draw.
    vertex_buffer buffers[GFX_MAX_SHADER_PROGRAMS][2];
    program_record prg[GFX_MAX_SHADER_PROGRAMS];
    video_shader_t *shader;
    // The vertex data of draws of more than four vertices (text, the menu ribbon), kept between
    // draws so that a frame does not allocate and clear it again for every one.
    std::vector<float> coord_scratch;
};

void print_log(GLuint obj, bool program)
{
    GLint len = 0;
    if (program)
        glGetProgramiv(obj, GL_INFO_LOG_LENGTH, &len);
    else
        glGetShaderiv(obj, GL_INFO_LOG_LENGTH, &len);
    if (len <= 0)
        return;
    // The extra byte stays zero, so the text is terminated whatever the driver writes.
    std::vector<char> text((size_t)len + 1, '\0');
    GLsizei got = 0;
    if (program)
        glGetProgramInfoLog(obj, len, &got, text.data());
    else
        glGetShaderInfoLog(obj, len, &got, text.data());
    if (got > 0 && text[0])
        log_info(program ? "Linker log: %s\n" : "Shader log: %s\n", text.data());
}

// The version line of a source, and where its own text starts.
std::string version_line(const char *source, const char **body)
{
    char line[64] = "";
    *body = source;
    const char *ver = std::strstr(source, "#version");
    if (ver)
    {
        const char *p = ver + 8;
        while (*p == ' ' || *p == '\t')
            p++;
        unsigned number = 0;
        // The cap on number stops an endless row of digits from overflowing it.
        while (*p >= '0' && *p <= '9' && number < 100000)
            number = number * 10 + (unsigned)(*p++ - '0');
        // From desktop 1.30 on, sources use the words of GLES 3.00 ("in", "out", texture()).
        bool es = number > 129;
        // A source marked 120 becomes "#version 100", while 130 or 330 becomes "#version 300 es".
        // The body then starts at the end of the source's own version line, so nothing before that
        // line is passed on either.
        std::snprintf(line, sizeof(line), "#version %u%s\n", es ? 300u : 100u, es ? " es" : "");
        log_info("[GLSL]: Using GLSL version %u%s.\n", es ? 300u : 100u, es ? " es" : "");
        // The rest of the source's own version line (" es", a profile) goes with it.
        while (*p && *p != '\n')
            p++;
        *body = p;
    }
    else if (context_type.core_profile)
    {
        // GL 3.0 to 3.2 numbered their shading language differently: context 3.1 gives 310 here
        // and ends up as 140. From 3.3 on the two numbers agree and pass through unchanged.
        unsigned version = context_type.major * 100 + context_type.minor * 10;
        switch (version)
        {
            case 300:
                version = 130;
                break;
            case 310:
                version = 140;
                break;
            case 320:
                version = 150;
                break;
            default:
                break;
        }
        std::snprintf(line, sizeof(line), "#version %u\n", version);
        log_info("[GLSL]: Using GLSL version %u.\n", version);
    }
    return line;
}

bool compile_shader(glsl_state *glsl, GLuint shader, const char *defines, const char *source)
{
    const char *body = source;
    std::string version = version_line(source, &body);
    // GLSL accepts the version line only ahead of all other code, so it comes first and the
    // defines follow. The source's own version line was cut from body, otherwise it would appear a
    // second time after the defines.
    const char *sources[4] = {version.c_str(), defines, glsl->alias_define, body};
    glShaderSource(shader, 4, sources, nullptr);
    glCompileShader(shader);
    GLint status = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    print_log(shader, false);
    return status == GL_TRUE;
}

// Builds a program into prg[slot]; idx serves only as the number in the log messages. Either
// source may be null to leave out that stage. On failure the slot's id is 0 and the shaders and
// program made here are deleted.
bool compile_program(glsl_state *glsl, unsigned idx, unsigned slot, const char *vertex,
                     const char *fragment)
{
    if (slot >= GFX_MAX_SHADER_PROGRAMS)
        return false;
    program_record *rec = &glsl->prg[slot];
    glsl->mvp_sent[slot] = false; // a new program holds no matrix yet
    GLuint prog = glCreateProgram();
    // The defines let one text hold both stages: a preset file is passed as vertex and fragment
    // alike, and VERTEX or FRAGMENT selects the part to compile.
    const struct
    {
        const char *source;
        GLenum type;
        const char *found;
        const char *defines;
        const char *failed;
        GLuint *kept;
    } stages[] = {
        {vertex, GL_VERTEX_SHADER, "[GLSL]: Found GLSL vertex shader.\n",
         "#define VERTEX\n#define PARAMETER_UNIFORM\n", "Failed to compile vertex shader #%u\n",
         &rec->vprg},
        {fragment, GL_FRAGMENT_SHADER, "[GLSL]: Found GLSL fragment shader.\n",
         "#define FRAGMENT\n#define PARAMETER_UNIFORM\n", "Failed to compile fragment shader #%u\n",
         &rec->fprg},
    };
    for (const auto &s : stages)
    {
        if (!s.source)
            continue;
        log_info("%s", s.found);
        GLuint sh = glCreateShader(s.type);
        *s.kept = sh;
        if (!compile_shader(glsl, sh, s.defines, s.source))
        {
            log_error(s.failed, idx);
            log_error("Failed to link program #%u.\n", idx);
            glDeleteShader(sh);
            // If the fragment stage failed, the vertex shader is already compiled and has to go as
            // well. If the vertex stage itself failed, vprg is sh, which was deleted just above.
            if (rec->vprg && rec->vprg != sh)
                glDeleteShader(rec->vprg);
            rec->vprg = rec->fprg = 0;
            glDeleteProgram(prog);
            rec->id = 0;
            return false;
        }
        glAttachShader(prog, sh);
    }
    // Without any source the empty program is kept in the slot, created but not linked.
    if (!vertex && !fragment)
    {
        rec->id = prog;
        return true;
    }
    log_info("[GLSL]: Linking GLSL program.\n");
    glLinkProgram(prog);
    GLint linked = GL_FALSE;
    glGetProgramiv(prog, GL_LINK_STATUS, &linked);
    print_log(prog, true);
    // A linked program keeps its own code, so the shader objects can go. This runs before the link
    // result is checked, so a failed link leaves none behind either.
    for (GLuint *sh : {&rec->vprg, &rec->fprg})
    {
        if (*sh)
        {
            glDetachShader(prog, *sh);
            glDeleteShader(*sh);
        }
        *sh = 0;
    }
    if (linked != GL_TRUE)
    {
        log_error("Failed to link program #%u.\n", idx);
        glDeleteProgram(prog);
        rec->id = 0;
        return false;
    }
    // glUniform1i writes to the program in use, so the new one is bound for a moment. The main
    // texture stays on unit 0, which is why glsl_set_params hands out units from 1 upwards.
    // Program 0 is bound when this returns.
    glUseProgram(prog);
    glUniform1i(glGetUniformLocation(prog, "Texture"), 0);
    glUseProgram(0);
    rec->id = prog;
    return true;
}

// Tries the plain name first and then the one with the prefix: "MVPMatrix", then "rubyMVPMatrix".
// The result is -1 if the program uses neither.
GLint get_uniform(GLuint prog, const std::string &name)
{
    GLint loc = glGetUniformLocation(prog, name.c_str());
    return loc >= 0 ? loc : glGetUniformLocation(prog, ("ruby" + name).c_str());
}

GLint get_attrib(GLuint prog, const std::string &name)
{
    GLint loc = glGetAttribLocation(prog, name.c_str());
    return loc >= 0 ? loc : glGetAttribLocation(prog, ("ruby" + name).c_str());
}

// Looks up only the members that are still -1, so it can be called several times with different
// base names and the first name found wins. The group must have been cleared beforehand.
void fill_group(GLuint prog, texture_group *g, const std::string &base)
{
    if (g->texture < 0)
        g->texture = get_uniform(prog, base + "Texture");
    if (g->texture_size < 0)
        g->texture_size = get_uniform(prog, base + "TextureSize");
    if (g->input_size < 0)
        g->input_size = get_uniform(prog, base + "InputSize");
    if (g->tex_coord < 0)
        g->tex_coord = get_attrib(prog, base + "TexCoord");
}

void clear_locations(program_locations *u)
{
    std::memset(u, 0xFF, sizeof(*u)); // every location -1
}

// Looks up every name a draw may need in one program. The pass number is 1 for the first preset
// pass; 0 serves the stock, blend and menu programs, which have no earlier passes. With prog 0 all
// locations stay -1. The current program is unbound at the end.
void find_uniforms(glsl_state *glsl, unsigned pass, GLuint prog, program_locations *u)
{
    clear_locations(u);
    if (!prog)
        return;
    glUseProgram(prog);
    u->mvp = get_uniform(prog, "MVPMatrix");
    u->tex_coord = get_attrib(prog, "TexCoord");
    u->vertex_coord = get_attrib(prog, "VertexCoord");
    u->color = get_attrib(prog, "Color");
    u->lut_tex_coord = get_attrib(prog, "LUTTexCoord");
    u->input_size = get_uniform(prog, "InputSize");
    u->output_size = get_uniform(prog, "OutputSize");
    u->texture_size = get_uniform(prog, "TextureSize");
    u->frame_count = get_uniform(prog, "FrameCount");
    u->frame_direction = get_uniform(prog, "FrameDirection");
    const video_shader_t *shader = glsl->shader;
    for (unsigned i = 0; shader && i < shader->luts && i < GFX_MAX_TEXTURES; i++)
        u->lut_texture[i] = glGetUniformLocation(prog, shader->lut[i].id);

    fill_group(prog, &u->orig, "Orig");
    fill_group(prog, &u->feedback, "Feedback");
    if (pass > 1)
    {
        // Earlier passes can be named from the front or counted back. For pass 3, Pass1 is also
        // PassPrev2, Pass2 is also PassPrev1, and PassPrev3 reaches the original frame.
        fill_group(prog, &u->orig, "PassPrev" + std::to_string(pass));
        for (unsigned i = 0; i + 1 < pass && i < GFX_MAX_SHADERS - 1; i++)
        {
            fill_group(prog, &u->pass[i], "Pass" + std::to_string(i + 1));
            fill_group(prog, &u->pass[i], "PassPrev" + std::to_string(pass - i - 1));
            // An alias works as one more base name: a pass called Blur is read through
            // BlurTexture, BlurTextureSize and so on.
            if (shader && i < GFX_MAX_SHADERS && *shader->pass[i].alias)
                fill_group(prog, &u->pass[i], shader->pass[i].alias);
        }
    }
    // Entry 0 is "Prev" without a number and entry 1 is "Prev1", so an entry's index equals the
    // number in its name.
    fill_group(prog, &u->prev[0], "Prev");
    for (unsigned i = 1; i < GLSL_MAX_PREV_TEXTURES; i++)
        fill_group(prog, &u->prev[i], "Prev" + std::to_string(i));
    glUseProgram(0);
}

// Uploads vertex data when it changed and points the attributes at it.
void set_attribs(glsl_state *glsl, vertex_buffer *buf, const float *data, size_t count,
                 const attrib_spec *attrs, size_t nattrs)
{
    glBindBuffer(GL_ARRAY_BUFFER, buf->vbo);
    // The uploaded flag is needed because a new buffer has an empty copy, which would look equal
    // to an upload of no data.
    if (!buf->uploaded || buf->copy.size() != count ||
        std::memcmp(buf->copy.data(), data, count * sizeof(float)))
    {
        glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)(count * sizeof(float)), data, GL_STATIC_DRAW);
        buf->copy.assign(data, data + count);
        buf->uploaded = true;
    }
    for (size_t i = 0; i < nattrs; i++)
    {
        // A full list skips the attribute altogether, since an array that is not recorded could
        // not be disabled by reset_attribs later.
        if (glsl->attribs_count >= GLSL_MAX_ATTRIBS)
        {
            log_warn("Attrib array buffer was overflown!\n");
            continue;
        }
        // Each attribute's data is one tightly packed block, so the stride is 0 and the offset is
        // turned from floats into bytes. The pointer call remembers the bound buffer, which is why
        // it can be unbound after the loop.
        glEnableVertexAttribArray((GLuint)attrs[i].location);
        glVertexAttribPointer((GLuint)attrs[i].location, attrs[i].components, GL_FLOAT, GL_FALSE, 0,
                              (const void *)(attrs[i].offset * sizeof(float)));
        glsl->attribs[glsl->attribs_count++] = attrs[i].location;
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

// Disables what earlier draws enabled. An array left on would still be fetched by the next
// program's draws, from a buffer that may be too short for them.
void reset_attribs(glsl_state *glsl)
{
    for (unsigned i = 0; i < glsl->attribs_count; i++)
        glDisableVertexAttribArray((GLuint)glsl->attribs[i]);
    glsl->attribs_count = 0;
}

// The caller owns the returned buffer and releases it with free.
char *read_source(const char *path)
{
    void *buf = nullptr;
    int64_t len = 0;
    if (!filestream_read_file(path, &buf, &len))
        return nullptr;
    return (char *)buf;
}

// Compiles pass i into slot i + 1, as slot 0 is the stock program. It stops at the first failure
// and leaves the clean-up to glsl_init, which calls glsl_deinit.
bool compile_preset_passes(glsl_state *glsl)
{
    video_shader_t *shader = glsl->shader;
    for (unsigned i = 0; i < shader->passes; i++)
    {
        video_shader_pass_t *pass = &shader->pass[i];
        char *owned = nullptr;
        const char *vertex = pass->vertex, *fragment = pass->fragment;
        // A pass with a path is read from its file; an empty path means the sources are already in
        // memory, as with the stock fallback.
        if (*pass->path)
        {
            owned = read_source(pass->path);
            if (!owned)
            {
                log_error("Failed to load GLSL shader: %s.\n", pass->path);
                return false;
            }
            glsl_strip_parameter_pragmas(owned);
            vertex = fragment = owned;
        }
        bool ok = compile_program(glsl, i, i + 1, vertex, fragment);
        // glShaderSource took its own copy, so the text can go whether or not the compile worked.
        // For sources held in memory, owned is null and this does nothing.
        std::free(owned);
        if (!ok)
        {
            log_error("Failed to create GL program #%u.\n", i);
            return false;
        }
    }
    return true;
}

// Also called by glsl_init on a half-built state, so each kind of resource is checked before its
// release. It needs the GL context to be current.
void glsl_deinit(void *data)
{
    glsl_state *glsl = (glsl_state *)data;
    if (!glsl)
        return;
    glUseProgram(0);
    for (unsigned i = 0; i < GFX_MAX_SHADER_PROGRAMS; i++)
    {
        GLuint id = glsl->prg[i].id;
        // Slot passes + 1 shares its program name with slot 0, and the comparison keeps that
        // program from being deleted twice.
        if (!id || (i && id == glsl->prg[0].id))
            continue;
        if (glIsProgram(id))
            glDeleteProgram(id);
    }
    if (glsl->shader && glsl->shader->luts)
        glDeleteTextures((GLsizei)glsl->shader->luts, glsl->lut_textures);
    if (glsl->shader)
    {
        // All entries are visited, not just the passes in use. The sources are released with free,
        // which is why the stock fallback creates them with strdup.
        for (unsigned i = 0; i < GFX_MAX_SHADERS; i++)
        {
            std::free(glsl->shader->pass[i].vertex);
            std::free(glsl->shader->pass[i].fragment);
        }
        delete glsl->shader;
    }
    reset_attribs(glsl);
    for (auto &pair : glsl->buffers)
        for (auto &b : pair)
            if (b.vbo)
                glDeleteBuffers(1, &b.vbo);
    delete glsl;
}

// Returns the new state, or null after undoing what was already built. The order of the steps
// matters: the preset is parsed first, then the alias defines are collected, then programs are
// compiled, and only then can locations be looked up.
void *glsl_init(void *driver_data, const char *path)
{
    (void)driver_data;
    glsl_state *glsl = new (std::nothrow) glsl_state();
    if (!glsl)
        return nullptr;
    glsl->shader = new (std::nothrow) video_shader_t();
    if (!glsl->shader)
    {
        delete glsl;
        return nullptr;
    }
    // Zero is a valid location, so the zeroed tables must be set to -1 before any of them is used.
    for (auto &u : glsl->uniforms)
        clear_locations(&u);
    bool is_preset = false;
    unsigned type = video_shader_parse_type(video_shader_path_extension(path), &is_preset);
    const bool core = context_type.core_profile;
    video_shader_t *shader = glsl->shader;

    if (path && *path && type != SHADER_TYPE_GLSL)
        log_error("[GL]: Invalid shader type, falling back to stock.\n");
    // A missing, empty or non-GLSL path is no failure: the preset becomes a single pass made from
    // the built-in stock sources.
    if (!path || !*path || type != SHADER_TYPE_GLSL)
    {
        log_warn("[GL]: Stock GLSL shaders will be used.\n");
        video_shader_single_pass(shader, "");
        shader->pass[0].vertex = strdup(glsl_builtin_vertex(GLSL_BUILTIN_STOCK, core).c_str());
        shader->pass[0].fragment = strdup(glsl_builtin_fragment(GLSL_BUILTIN_STOCK, core).c_str());
        if (!shader->pass[0].vertex || !shader->pass[0].fragment)
        {
            glsl_deinit(glsl);
            return nullptr;
        }
    }
    else if (is_preset)
    {
        if (!video_shader_load_preset(path, shader))
        {
            log_error("[GL]: Failed to parse GLSL shader.\n");
            glsl_deinit(glsl);
            return nullptr;
        }
    }
    else
    {
        // A single file is a preset of one pass: its parameters start at their defaults, as a
        // preset's do (left unread, each uniform stayed 0).
        video_shader_single_pass(shader, path);
        video_shader_resolve_parameters(shader);
    }
    // glsl_set_mvp and glsl_set_coords return false without doing anything unless this is set.
    shader->modern = true;

    // Programs 1..n hold the passes and n + 1 the stock copy, below the menu programs.
    if (shader->passes > GLSL_MAX_PRESET_PASSES)
    {
        log_error("[GL]: The preset has %u passes; at most %u fit beside the menu programs.\n",
                  shader->passes, GLSL_MAX_PRESET_PASSES);
        glsl_deinit(glsl);
        return nullptr;
    }

    for (unsigned i = 0; i < shader->passes; i++)
    {
        if (!*shader->pass[i].alias)
            continue;
        char define[128];
        std::snprintf(define, sizeof(define), "#define %s_ALIAS\n", shader->pass[i].alias);
        // A define is added whole or not at all, because a line cut in the middle would spoil
        // every source that follows it. An alias Blur yields "#define Blur_ALIAS".
        if (std::strlen(glsl->alias_define) + std::strlen(define) <= sizeof(glsl->alias_define) - 1)
            strlcat_vexa__(glsl->alias_define, define, sizeof(glsl->alias_define));
    }

    std::string stock_v = glsl_builtin_vertex(GLSL_BUILTIN_STOCK, core);
    std::string stock_f = glsl_builtin_fragment(GLSL_BUILTIN_STOCK, core);
    // The stock program is required, so a failure here ends the initialisation. The blend and flat
    // programs further down are optional: if one fails, its id stays 0 and its locations stay -1.
    if (!compile_program(glsl, 0, 0, stock_v.c_str(), stock_f.c_str()))
    {
        log_error("GLSL stock programs failed to compile.\n");
        glsl_deinit(glsl);
        return nullptr;
    }
    if (!compile_preset_passes(glsl))
    {
        glsl_deinit(glsl);
        return nullptr;
    }
    if (!gl_load_luts(shader, glsl->lut_textures))
    {
        log_error("[GL]: Failed to load LUTs.\n");
        glsl_deinit(glsl);
        return nullptr;
    }
    // The range includes both ends: index 0 is the stock program and 1 to passes are the preset's.
    for (unsigned i = 0; i <= shader->passes; i++)
        find_uniforms(glsl, i, glsl->prg[i].id, &glsl->uniforms[i]);
    // The copy shares the GL program of slot 0 but has its own index, and with it its own vertex
    // buffers and matrix record.
    glsl->prg[shader->passes + 1] = glsl->prg[0];
    glsl->uniforms[shader->passes + 1] = glsl->uniforms[0];

    std::string blend_v = glsl_builtin_vertex(GLSL_BUILTIN_BLEND, core);
    std::string blend_f = glsl_builtin_fragment(GLSL_BUILTIN_BLEND, core);
    if (compile_program(glsl, VIDEO_SHADER_STOCK_BLEND, VIDEO_SHADER_STOCK_BLEND, blend_v.c_str(),
                        blend_f.c_str()))
        find_uniforms(glsl, 0, glsl->prg[VIDEO_SHADER_STOCK_BLEND].id,
                      &glsl->uniforms[VIDEO_SHADER_STOCK_BLEND]);
    std::string flat_v = glsl_builtin_vertex(GLSL_BUILTIN_FLAT, core);
    std::string flat_f = glsl_builtin_fragment(GLSL_BUILTIN_FLAT, core);
    if (compile_program(glsl, VIDEO_SHADER_STOCK_FLAT, VIDEO_SHADER_STOCK_FLAT, flat_v.c_str(),
                        flat_f.c_str()))
        find_uniforms(glsl, 0, glsl->prg[VIDEO_SHADER_STOCK_FLAT].id,
                      &glsl->uniforms[VIDEO_SHADER_STOCK_FLAT]);

    reset_attribs(glsl);
    // Every program index gets its pair of buffers, used or not: 65 indexes make 130 buffers.
    for (auto &pair : glsl->buffers)
        for (auto &b : pair)
            glGenBuffers(1, &b.vbo);
    return glsl;
}

// Compiles the menu effects into their fixed slots above the preset passes. An effect that fails
// is left out and the rest still compile; glsl_set_params ignores its slot because the id is 0.
void glsl_init_menu_shaders(void *data)
{
    glsl_state *glsl = (glsl_state *)data;
    if (!glsl)
        return;
    const char *exts = (const char *)glGetString(GL_EXTENSIONS);
    // The string can be null, hence the test before the search. Without the extension the first
    // menu slot receives the simple ribbon, the same effect as the second.
    bool derivatives = exts && std::strstr(exts, "GL_OES_standard_derivatives");
    const bool core = context_type.core_profile;
    const struct
    {
        unsigned slot;
        glsl_builtin_t which;
        const char *msg;
    } menus[] = {
        {VIDEO_SHADER_MENU, derivatives ? GLSL_BUILTIN_RIBBON : GLSL_BUILTIN_RIBBON_SIMPLE,
         "[GLSL]: Compiling ribbon shader..\n"},
        {VIDEO_SHADER_MENU_2, GLSL_BUILTIN_RIBBON_SIMPLE,
         "[GLSL]: Compiling simple ribbon shader..\n"},
        {VIDEO_SHADER_MENU_3, GLSL_BUILTIN_SNOW, "[GLSL]: Compiling snow shader..\n"},
        {VIDEO_SHADER_MENU_4, GLSL_BUILTIN_SNOW_MODERN, "[GLSL]: Compiling modern snow shader..\n"},
        {VIDEO_SHADER_MENU_5, GLSL_BUILTIN_BOKEH, "[GLSL]: Compiling bokeh shader..\n"},
        {VIDEO_SHADER_MENU_6, GLSL_BUILTIN_SNOWFLAKE, "[GLSL]: Compiling snowflake shader..\n"},
    };
    for (const auto &m : menus)
    {
        log_info("%s", m.msg);
        std::string v = glsl_builtin_vertex(m.which, core),
                    f = glsl_builtin_fragment(m.which, core);
        if (compile_program(glsl, m.slot, m.slot, v.c_str(), f.c_str()))
            find_uniforms(glsl, 0, glsl->prg[m.slot].id, &glsl->uniforms[m.slot]);
    }
}

// With set_active, idx is an index into the program table. Without it, idx is taken as a GL
// program name and bound directly, and the stored active index and attribute list stay as they
// are.
void glsl_use(void *driver_data, void *data, unsigned idx, bool set_active)
{
    (void)driver_data;
    glsl_state *glsl = (glsl_state *)data;
    GLuint program = idx;
    if (set_active)
    {
        if (!glsl || idx >= GFX_MAX_SHADER_PROGRAMS)
            return;
        // The arrays enabled for the previous program are switched off before the index changes,
        // so the next draw starts with an empty list.
        reset_attribs(glsl);
        glsl->active_idx = idx;
        program = glsl->prg[idx].id;
    }
    glUseProgram(program);
}

// Sends the matrix to the active program, which must be the one in use. A false result means there
// was no state or matrix to work with; a program without a matrix uniform counts as success.
bool glsl_set_mvp(void *data, const float *mat4)
{
    glsl_state *glsl = (glsl_state *)data;
    if (!glsl || !glsl->shader->modern || !mat4)
        return false;
    unsigned idx = glsl->active_idx;
    GLint loc = glsl->uniforms[idx].mvp;
    if (loc < 0)
        return true;
    if (glsl->mvp_idx == idx && glsl->mvp_sent[idx] && glsl->mvp_ptr[idx] == mat4 &&
        glsl->mvp_first[idx] == mat4[0])
        return true;
    glUniformMatrix4fv(loc, 1, GL_FALSE, mat4);
    glsl->mvp_idx = idx;
    glsl->mvp_ptr[idx] = mat4;
    glsl->mvp_first[idx] = mat4[0];
    glsl->mvp_sent[idx] = true;
    return true;
}

// Gathers the vertex data the active program reads into one array and hands it to set_attribs.
// Null coords and a program that uses none of the attributes both count as success.
bool glsl_set_coords(void *data, const shader_coords *coords)
{
    glsl_state *glsl = (glsl_state *)data;
    if (!glsl || !glsl->shader->modern)
        return false;
    if (!coords)
        return true;
    const program_locations *u = &glsl->uniforms[glsl->active_idx];
    // Ten floats per vertex are the most that can be needed: 2 texture, 2 position, 4 colour and 2
    // LUT coordinates. A quad therefore fits in 40 floats on the stack.
    float local[4 * 10];
    size_t per_vertex = 10;
    float *buf = local;
    if (coords->vertices > 4)
    {
        // The scratch array grows but does not shrink: 6 vertices need 60 floats, and a later
        // smaller draw reuses the space.
        if (glsl->coord_scratch.size() < (size_t)coords->vertices * per_vertex)
            glsl->coord_scratch.resize((size_t)coords->vertices * per_vertex);
        buf = glsl->coord_scratch.data();
    }
    size_t count = 0;
    attrib_spec attrs[4];
    size_t nattrs = 0;
    const struct
    {
        GLint loc;
        const float *src;
        unsigned comps;
    } blocks[] = {{u->tex_coord, coords->tex_coord, 2},
                  {u->vertex_coord, coords->vertex, 2},
                  {u->color, coords->color, 4},
                  {u->lut_tex_coord, coords->lut_tex_coord, 2}};
    // The blocks follow each other without gaps. Four vertices with all attributes give offsets 0,
    // 8, 16 and 32 and 40 floats in total; an attribute that is skipped moves the later ones
    // forward.
    for (const auto &b : blocks)
    {
        if (b.loc < 0 || !b.src)
            continue;
        size_t n = (size_t)coords->vertices * b.comps;
        std::memcpy(buf + count, b.src, n * sizeof(float));
        attrs[nattrs++] = {b.loc, (GLint)b.comps, count};
        count += n;
    }
    if (!nattrs)
        return true;
    set_attribs(glsl, &glsl->buffers[glsl->active_idx][0], buf, count, attrs, nattrs);
    return true;
}

// Texture coordinates of the groups one draw binds: the frame, the feedback, every earlier pass
// and every previous frame at most.
struct group_coords
{
    // Eight floats per group, two for each of four corners. With 63 earlier passes and 63 previous
    // frames this makes 128 groups and 1024 floats.
    float data[(2 + (GFX_MAX_SHADERS - 1) + GLSL_MAX_PREV_TEXTURES) * 8];
    attrib_spec attrs[2 + (GFX_MAX_SHADERS - 1) + GLSL_MAX_PREV_TEXTURES];
    size_t floats;
    size_t count;
};

// Binds one texture group; appends its texture coordinates to the attribute data.
void bind_group(const texture_group &g, const gl_tex_info &info, GLuint *unit, group_coords *coords)
{
    // A unit is used up only when the program really samples the texture, which keeps the number
    // of occupied units low.
    if (g.texture >= 0)
    {
        glActiveTexture(GL_TEXTURE0 + *unit);
        glBindTexture(GL_TEXTURE_2D, info.tex);
        glUniform1i(g.texture, (GLint)*unit);
        (*unit)++;
    }
    if (g.texture_size >= 0)
        glUniform2f(g.texture_size, (float)info.tex_size[0], (float)info.tex_size[1]);
    if (g.input_size >= 0)
        glUniform2f(g.input_size, (float)info.input_size[0], (float)info.input_size[1]);
    if (g.tex_coord >= 0 && coords->count < sizeof(coords->attrs) / sizeof(coords->attrs[0]))
    {
        coords->attrs[coords->count++] = {g.tex_coord, 2, coords->floats};
        std::memcpy(coords->data + coords->floats, info.coord, sizeof(info.coord));
        coords->floats += 8;
    }
}

// Sends sizes, counters, textures and parameters to the active program. The uniform calls reach
// whichever program is in use, so glsl_use with set_active has to come first. A slot whose program
// failed to compile is skipped.
void glsl_set_params(const shader_params *params, void *data)
{
    glsl_state *glsl = (glsl_state *)data;
    if (!glsl || !params)
        return;
    unsigned idx = glsl->active_idx;
    if (!glsl->prg[idx].id)
        return;
    const program_locations *u = &glsl->uniforms[idx];
    const video_shader_t *shader = glsl->shader;
    GLuint unit = 1;

    if (u->input_size >= 0)
        glUniform2f(u->input_size, (float)params->width, (float)params->height);
    if (u->output_size >= 0)
        glUniform2f(u->output_size, (float)params->out_width, (float)params->out_height);
    if (u->texture_size >= 0)
        glUniform2f(u->texture_size, (float)params->tex_width, (float)params->tex_height);
    if (u->frame_count >= 0)
    {
        uint64_t count = params->frame_counter;
        // A pass can ask for its frame count to wrap: with a modulus of 60, frame 130 is sent as
        // 10. Zero means no wrapping, and testing for it also avoids a division by zero.
        if (idx > 0 && idx - 1 < GFX_MAX_SHADERS && shader->pass[idx - 1].frame_count_mod)
            count %= shader->pass[idx - 1].frame_count_mod;
        glUniform1f(u->frame_count, (float)count);
    }
    if (u->frame_direction >= 0)
        glUniform1f(u->frame_direction, video_driver_frame_reversed() ? -1.0f : 1.0f);

    // LUTs take the first free units after the main texture, in preset order. One the program does
    // not use takes no unit.
    for (unsigned i = 0; i < shader->luts && i < GFX_MAX_TEXTURES; i++)
    {
        if (u->lut_texture[i] < 0)
            continue;
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, glsl->lut_textures[i]);
        glUniform1i(u->lut_texture[i], (GLint)unit);
        unit++;
    }

    group_coords coords;
    // Only the two counters are set, since the large arrays are read no further than what
    // bind_group has appended.
    coords.floats = coords.count = 0;
    // The stock program at index 0 receives no original frame, feedback or earlier passes;
    // previous frames are offered to every index.
    if (idx > 0)
    {
        if (params->info)
            bind_group(u->orig, *params->info, &unit, &coords);
        if (params->feedback_info)
            bind_group(u->feedback, *params->feedback_info, &unit, &coords);
        for (unsigned i = 0;
             params->fbo_info && i < params->fbo_info_cnt && i < GFX_MAX_SHADERS - 1; i++)
            bind_group(u->pass[i], params->fbo_info[i], &unit, &coords);
    }
    for (unsigned i = 0;
         params->prev_info && i < params->prev_info_cnt && i < GLSL_MAX_PREV_TEXTURES; i++)
        bind_group(u->prev[i], params->prev_info[i], &unit, &coords);

    if (coords.count)
        set_attribs(glsl, &glsl->buffers[idx][1], coords.data, coords.floats, coords.attrs,
                    coords.count);
    // Unit 0 is selected again so that a texture bound afterwards lands on the unit that "Texture"
    // reads.
    glActiveTexture(GL_TEXTURE0);

    GLuint prog = glsl->prg[idx].id;
    // Parameters are looked up by name and sent on every call, so a changed value reaches the next
    // draw. GL ignores location -1, so a parameter the program does not use is harmless.
    for (unsigned i = 0; i < shader->num_parameters && i < GFX_MAX_PARAMETERS; i++)
        glUniform1f(glGetUniformLocation(prog, shader->parameters[i].id),
                    shader->parameters[i].current);
}

// Sets one uniform, either at a given location or by name in the program at shader_idx. The value
// goes to the program in use, so a name lookup fits only if that same program is bound. The vector
// types read from floatv, the plain float types from f.
void glsl_set_uniform_parameter(void *data, const shader_uniform_info *param)
{
    glsl_state *glsl = (glsl_state *)data;
    if (!glsl || !param)
        return;
    GLint loc = param->location;
    if (param->lookup_by_name)
    {
        if (param->shader_idx >= GFX_MAX_SHADER_PROGRAMS || !param->name)
            return;
        loc = glGetUniformLocation(glsl->prg[param->shader_idx].id, param->name);
    }
    const float *f = param->f;
    switch (param->type)
    {
        case UNIFORM_1F:
            glUniform1f(loc, f[0]);
            break;
        case UNIFORM_2F:
            glUniform2f(loc, f[0], f[1]);
            break;
        case UNIFORM_3F:
            glUniform3f(loc, f[0], f[1], f[2]);
            break;
        case UNIFORM_4F:
            glUniform4f(loc, f[0], f[1], f[2], f[3]);
            break;
        case UNIFORM_1FV:
            glUniform1fv(loc, 1, param->floatv);
            break;
        case UNIFORM_2FV:
            glUniform2fv(loc, 1, param->floatv);
            break;
        case UNIFORM_3FV:
            glUniform3fv(loc, 1, param->floatv);
            break;
        case UNIFORM_4FV:
            glUniform4fv(loc, 1, param->floatv);
            break;
        case UNIFORM_1I:
            glUniform1i(loc, param->integer);
            break;
        default:
            break;
    }
}

bool glsl_compile_program_slot(void *data, unsigned idx, unsigned slot,
                               const shader_program_info *program)
{
    glsl_state *glsl = (glsl_state *)data;
    if (!glsl || !program)
        return false;
    return compile_program(glsl, idx, slot, program->vertex, program->fragment);
}

unsigned glsl_num_shaders(void *data)
{
    glsl_state *glsl = (glsl_state *)data;
    return glsl ? glsl->shader->passes : 0;
}

// The preset pass behind a program index, or null for the stock program and beyond the table.
const video_shader_pass_t *pass_of(void *data, unsigned index)
{
    glsl_state *glsl = (glsl_state *)data;
    // Index 1 maps to pass[0], so GFX_MAX_SHADERS itself is still a valid index and reaches the
    // last entry.
    if (!glsl || index == 0 || index > GFX_MAX_SHADERS)
        return nullptr;
    return &glsl->shader->pass[index - 1];
}

// Returns false when there is no such pass or it states no filter, and leaves smooth untouched in
// that case.
bool glsl_filter_type(void *data, unsigned index, bool *smooth)
{
    const video_shader_pass_t *pass = pass_of(data, index);
    if (!pass || pass->filter == SHADER_FILTER_UNSPEC)
        return false;
    if (smooth)
        *smooth = pass->filter == SHADER_FILTER_LINEAR;
    return true;
}

unsigned glsl_wrap_type(void *data, unsigned index)
{
    const video_shader_pass_t *pass = pass_of(data, index);
    return pass ? pass->wrap : 0;
}

// A program index without a pass gets its scale marked as not valid; the other fields keep what
// the caller had in them.
void glsl_shader_scale(void *data, unsigned index, video_shader_fbo_scale_t *scale)
{
    if (!scale)
        return;
    const video_shader_pass_t *pass = pass_of(data, index);
    if (pass)
        *scale = pass->fbo;
    else
        scale->valid = false;
}

// Returns how many previous frames have to be kept for the preset: the highest one used by any
// pass, plus one. A pass that reads only Prev2 gives 3, because the frames before it in the list
// are needed to reach it.
unsigned glsl_get_prev_textures(void *data)
{
    glsl_state *glsl = (glsl_state *)data;
    if (!glsl)
        return 0;
    unsigned max_prev = 0;
    for (unsigned i = 1; i <= glsl->shader->passes; i++)
        for (unsigned j = 0; j < GLSL_MAX_PREV_TEXTURES; j++)
        {
            const texture_group &g = glsl->uniforms[i].prev[j];
            if ((g.texture >= 0 || g.texture_size >= 0 || g.input_size >= 0 || g.tex_coord >= 0) &&
                j + 1 > max_prev)
                max_prev = j + 1;
        }
    return max_prev;
}

// A negative feedback_pass means the preset has none.
bool glsl_get_feedback_pass(void *data, unsigned *pass)
{
    glsl_state *glsl = (glsl_state *)data;
    if (!glsl || glsl->shader->feedback_pass < 0)
        return false;
    if (pass)
        *pass = (unsigned)glsl->shader->feedback_pass;
    return true;
}

bool glsl_mipmap_input(void *data, unsigned index)
{
    const video_shader_pass_t *pass = pass_of(data, index);
    return pass && pass->mipmap;
}

// The state keeps ownership of the returned preset, so the pointer ends with glsl_deinit.
video_shader_t *glsl_get_current_shader(void *data)
{
    glsl_state *glsl = (glsl_state *)data;
    return glsl ? glsl->shader : nullptr;
}

// Adds its bit to the flags and leaves those already set by others.
void glsl_get_flags(uint32_t *flags)
{
    if (flags)
        *flags |= 1u << VIDEO_CAP_SHADER_GLSL;
}

} // namespace

// Overwrites each parameter line with spaces in place. The length and the line breaks stay the
// same, so line numbers in compile errors still match the file.
void glsl_strip_parameter_pragmas(char *source)
{
    if (!source)
        return;
    for (char *p = std::strstr(source, "#pragma parameter"); p;
         p = std::strstr(p, "#pragma parameter"))
        while (*p && *p != '\n')
            *p++ = ' ';
}

// Has to run before glsl_init, which picks the built-in sources by the profile stored here.
void gl_glsl_set_context_type(bool core_profile, unsigned major, unsigned minor)
{
    context_type = {core_profile, major, minor};
}

// The entries are positional and must follow the field order of shader_backend_t.
const shader_backend_t gl_glsl_backend = {
    glsl_init,
    glsl_init_menu_shaders,
    glsl_deinit,
    glsl_set_params,
    glsl_set_uniform_parameter,
    glsl_compile_program_slot,
    glsl_use,
    glsl_num_shaders,
    glsl_filter_type,
    glsl_wrap_type,
    glsl_shader_scale,
    glsl_set_coords,
    glsl_set_mvp,
    glsl_get_prev_textures,
    glsl_get_feedback_pass,
    glsl_mipmap_input,
    glsl_get_current_shader,
    glsl_get_flags,
    SHADER_TYPE_GLSL,
    "glsl",
};

const shader_backend_t *const shader_backends[] = {&gl_glsl_backend, nullptr};
