// The shader preset in memory and its file format: reading a preset with its "#reference"
// chain, the parameters the pass sources declare, and writing full and simple presets.
#include "4_platform/gfx/shaders/video_shader.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <strings.h>
#include <vector>

#include <compat/strl.h>
#include <file/config_file.h>
#include <file/file_path.h>
#include <lists/string_list.h>
#include <log/log.h>
#include <streams/file_stream.h>

#include "1_base/configuration/configuration.h"
#include "1_base/services/frontend_driver.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "1_base/services/paths.h"
#include "4_platform/gfx/shaders/drivers/slang_preprocess.h"
#include "4_platform/gfx/video/video_context_driver.h"

namespace
{

// Lets conf_ptr release a config on every early return below; unique_ptr does not call the deleter
// for a null pointer.
struct conf_deleter
{
    void operator()(config_file_t *conf) const
    {
        config_file_free(conf);
    }
};
using conf_ptr = std::unique_ptr<config_file_t, conf_deleter>;

// The result is null when the file cannot be read, so callers test it before use.
conf_ptr read_conf(const char *path)
{
    return conf_ptr(config_file_new_from_path_to_string(path));
}

// The presets the player picked in the menu's file browser (and those the menu wrote from one of
// them), by their real paths: what they name is not confined. The preset being loaded now, or
// run last, is one of them.
std::mutex trusted_lock;
// A function-local static, built on first use. Callers hold trusted_lock for as long as they touch
// the vector.
std::vector<std::string> &trusted_presets(void)
{
    static std::vector<std::string> value;
    return value;
}
// Kept apart from the list so that video_shader_source_may_include can read it without the lock.
// It outlives the load that set it, since sources may be read after the preset itself.
std::atomic<bool> trusted_preset_running{false};
const size_t TRUSTED_PRESETS_MAX = 16;

// With a null buffer realpath allocates the result, which is freed here after copying. A path that
// does not exist gives an empty string, which the callers treat as "cannot be resolved".
std::string real_path(const char *path)
{
    if (!path || !*path)
        return "";
    char *r = realpath(path, nullptr);
    std::string out = r ? r : "";
    std::free(r);
    return out;
}

// The folders whose presets and shader sources may name only files inside them: the shader folder,
// the menu's configuration folder and the configuration file's folder (where presets are saved and
// automatic presets found), by their real paths, each ending in '/'.
std::vector<std::string> confined_roots(void)
{
    // Worked out anew at each call, so a changed folder setting takes effect at the next check.
    std::vector<std::string> roots;
    const settings_t *settings = host_settings();
    char cfg_dir[SHADER_PATH_MAX] = "";
    const char *path_config = frontend_state_get_ptr()->path_config;
    if (*path_config)
    {
        // path_basedir cuts its argument in place, so it works on a copy and the frontend's own
        // path stays whole.
        strlcpy_vexa__(cfg_dir, path_config, sizeof(cfg_dir));
        path_basedir(cfg_dir);
    }
    const char *dirs[] = {settings ? settings->paths.video_shader_dir : "",
                          settings ? settings->paths.menu_config_directory : "", cfg_dir};
    for (const char *dir : dirs)
    {
        std::string r = real_path(dir);
        // An unset or missing folder adds no root. An empty root would otherwise become "/" below
        // and match every absolute path.
        if (r.empty())
            continue;
        // The closing separator makes the prefix test stop at a folder boundary: "/a/shaders/"
        // does not match "/a/shaders2/x.slang".
        if (r.back() != '/')
            r += '/';
        roots.push_back(r);
    }
    return roots;
}

// A plain prefix comparison, so both sides must come from real_path. An empty path, meaning one
// that could not be resolved, is under no root.
bool under_roots(const std::string &real, const std::vector<std::string> &roots)
{
    for (const std::string &root : roots)
        if (!real.empty() && real.compare(0, root.size(), root) == 0)
            return true;
    return false;
}

// The path is resolved before the lock is taken, which keeps file system work outside it.
// Comparing real paths lets a preset match however it was spelled or linked.
bool preset_trusted(const char *path)
{
    std::string r = real_path(path);
    std::lock_guard<std::mutex> g(trusted_lock);
    return !r.empty() && std::find(trusted_presets().begin(), trusted_presets().end(), r) !=
                             trusted_presets().end();
}

// Whether the preset being loaded lets `by` name `named`: refused (and logged) when `by` lies in
// one of the confined folders and `named` does not.
bool named_file_allowed(bool trusted, const char *by, const char *named)
{
    if (trusted)
        return true;
    // The confinement depends on where the naming file lies: one outside these folders is not held
    // to them.
    std::vector<std::string> roots = confined_roots();
    if (!under_roots(real_path(by), roots))
        return true;
    // Links are followed before the comparison, so a link inside a root counts by its target. A
    // named file that does not exist resolves to an empty string and is refused too.
    std::string r = real_path(named);
    if (under_roots(r, roots))
        return true;
    log_error("[Shaders]: Refused \"%s\" named by \"%s\": %s. Only a preset picked in the file "
              "browser may "
              "load files from elsewhere.\n",
              named ? named : "", by ? by : "",
              r.empty() ? "it cannot be found" : "it lies outside the shader folders");
    return false;
}

// The trust of the preset being read (set by video_shader_load_preset for its whole chain).
thread_local bool loading_trusted = false;

// Every separator becomes the platform's own, so that paths compare alike.
void normalize_slashes(char *path)
{
    for (char *p = path; *p; p++)
        if (*p == '/' || *p == '\\')
            *p = '/';
}

// Gives a copy with forward slashes, and an empty string for null. Reference paths are compared as
// text when saving, so both sides must pass through here.
std::string normalized(const char *path)
{
    std::string out = path ? path : "";
    for (char &c : out)
        if (c == '\\')
            c = '/';
    return out;
}

// The order must follow the values of shader_wrap_t: wrap_to_str indexes this table with the enum
// and parse_wrap_mode casts the index back. "repeat" sits at 2, so it reads as value 2. A new mode
// also needs the bound of 4 raised in both functions.
const char *wrap_names[] = {"clamp_to_border", "clamp_to_edge", "repeat", "mirrored_repeat"};

const char *wrap_to_str(shader_wrap_t wrap)
{
    // The cast turns a negative value into a large one, so a single comparison covers both ends of
    // the table.
    return (unsigned)wrap < 4 ? wrap_names[wrap] : "???";
}

// These words must stay the ones parse_scale_type accepts, or a saved preset would fail to load.
const char *scale_type_to_str(shader_scale_type_t type)
{
    switch (type)
    {
        case SHADER_SCALE_SOURCE:
            return "source";
        case SHADER_SCALE_ABSOLUTE:
            return "absolute";
        case SHADER_SCALE_VIEWPORT:
            return "viewport";
    }
    return "?";
}

// The match is exact, including case. An unknown word only costs a warning and does not reject the
// preset.
shader_wrap_t parse_wrap_mode(const char *text)
{
    for (unsigned i = 0; i < 4; i++)
        if (!std::strcmp(text, wrap_names[i]))
            return (shader_wrap_t)i;
    log_warn("[Shaders]:  Invalid wrapping type %s. Valid ones are: clamp_to_border (default), "
             "clamp_to_edge, "
             "repeat and mirrored_repeat. Falling back to default.\n",
             text);
    return SHADER_WRAP_BORDER;
}

// A value that is present and not empty.
const char *nonempty_value(const config_file_t *conf, const char *key)
{
    // The pointer belongs to `conf` and is good only while that config lives.
    config_entry_list *e = config_get_entry(conf, key);
    return e && e->value && *e->value ? e->value : nullptr;
}

// A missing key and a value that is no boolean both read as unspecified. write_full_preset leaves
// the key out for that state, so "not set" survives a save and a reload.
shader_filter_t read_filter(const config_file_t *conf, const char *key)
{
    bool smooth = false;
    if (!config_get_entry(conf, key))
        return SHADER_FILTER_UNSPEC;
    if (!config_get_bool(conf, key, &smooth))
        return SHADER_FILTER_UNSPEC;
    return smooth ? SHADER_FILTER_LINEAR : SHADER_FILTER_NEAREST;
}

shader_wrap_t read_wrap(const config_file_t *conf, const char *key)
{
    const char *v = nonempty_value(conf, key);
    return v ? parse_wrap_mode(v) : SHADER_WRAP_BORDER;
}

// `fmt` must hold exactly one %u: keyf("scale_type_x%u", 3) gives "scale_type_x3". Keys longer
// than 63 characters would be cut.
std::string keyf(const char *fmt, unsigned i)
{
    char key[64];
    std::snprintf(key, sizeof(key), fmt, i);
    return key;
}

bool parse_scale_type(const char *text, shader_scale_type_t *type)
{
    // An absent key arrives as empty text and leaves the caller's default in place. That is how a
    // preset naming only the x type keeps "source" for y.
    if (!*text)
        return true;
    if (!std::strcmp(text, "source"))
        *type = SHADER_SCALE_SOURCE;
    else if (!std::strcmp(text, "viewport"))
        *type = SHADER_SCALE_VIEWPORT;
    else if (!std::strcmp(text, "absolute"))
        *type = SHADER_SCALE_ABSOLUTE;
    else
    {
        log_error("[Shaders]:  Invalid attribute.\n");
        return false;
    }
    return true;
}

// One axis of a pass's scale: "scale%u" first, else the axis's own key.
void read_scale_axis(const config_file_t *conf, unsigned i, const char *axis_fmt,
                     shader_scale_type_t type, unsigned *abs, float *factor)
{
    // The shared key wins even when the axis has its own: with "scale0 = 2" and "scale_y0 = 3",
    // both axes get 2. With neither key, the value set by the caller stays.
    std::string both = keyf("scale%u", i), own = keyf(axis_fmt, i);
    // The type decides which field is filled: a whole number in `abs` for absolute scaling, a
    // float factor for the others. parse_pass must therefore settle the type first.
    if (type == SHADER_SCALE_ABSOLUTE)
    {
        int v = 0;
        if (config_get_int(conf, both.c_str(), &v) || config_get_int(conf, own.c_str(), &v))
            *abs = (unsigned)v;
    }
    else
    {
        float f = 0.0f;
        if (config_get_float(conf, both.c_str(), &f) || config_get_float(conf, own.c_str(), &f))
            *factor = f;
    }
}

// Expects a zeroed pass, as video_shader_read_conf_preset provides, since optional keys that are
// absent leave their fields alone. False rejects the whole preset: a missing source key, a refused
// source file or an unknown scale type.
bool parse_pass(const config_file_t *conf, video_shader_pass_t *pass, unsigned i)
{
    std::string key = keyf("shader%u", i);
    config_entry_list *src = config_get_entry(conf, key.c_str());
    if (!src)
    {
        log_error("[Shaders]:  Couldn't parse shader source (%s).\n", key.c_str());
        return false;
    }
    // The path is made complete before it is checked, because the check has to see the file that
    // would really be opened.
    video_shader_resolve_path(pass->path, sizeof(pass->path), conf->path, src->value);
    if (!named_file_allowed(loading_trusted, conf->path, pass->path))
        return false;

    pass->filter = read_filter(conf, keyf("filter_linear%u", i).c_str());
    pass->wrap = read_wrap(conf, keyf("wrap_mode%u", i).c_str());
    key = keyf("frame_count_mod%u", i);
    // A key with an empty value counts as absent, which leaves the modulus at 0.
    if (nonempty_value(conf, key.c_str()))
    {
        unsigned mod = 0;
        if (config_get_uint(conf, key.c_str(), &mod))
            pass->frame_count_mod = mod;
    }
    config_get_bool(conf, keyf("srgb_framebuffer%u", i).c_str(), &pass->fbo.srgb_fbo);
    config_get_bool(conf, keyf("float_framebuffer%u", i).c_str(), &pass->fbo.fp_fbo);
    config_get_bool(conf, keyf("mipmap_input%u", i).c_str(), &pass->mipmap);
    config_entry_list *alias = config_get_entry(conf, keyf("alias%u", i).c_str());
    // An alias that does not fit is left out altogether; a shortened one would be a different name
    // from the one the shaders use.
    if (alias && std::strlen(alias->value) < sizeof(pass->alias))
        strlcpy_vexa__(pass->alias, alias->value, sizeof(pass->alias));

    char both[64] = "", tx[64] = "", ty[64] = "";
    config_get_array(conf, keyf("scale_type%u", i).c_str(), both, sizeof(both));
    config_get_array(conf, keyf("scale_type_x%u", i).c_str(), tx, sizeof(tx));
    config_get_array(conf, keyf("scale_type_y%u", i).c_str(), ty, sizeof(ty));
    // "scale_type" sets both axes and replaces any per-axis type read above.
    if (*both)
    {
        strlcpy_vexa__(tx, both, sizeof(tx));
        strlcpy_vexa__(ty, both, sizeof(ty));
    }
    // Without any scale type the pass has no scale of its own: `valid` stays false, and a lone
    // "scale0" is not even read.
    if (!*tx && !*ty)
        return true;

    video_shader_fbo_scale_t *fbo = &pass->fbo;
    // Defaults for whatever the preset leaves out. With only "scale_type_x0 = absolute" and
    // "scale_x0 = 320", x becomes 320 absolute while y stays at source times 1.0.
    fbo->valid = true;
    fbo->type_x = fbo->type_y = SHADER_SCALE_SOURCE;
    fbo->scale_x = fbo->scale_y = 1.0f;
    if (!parse_scale_type(tx, &fbo->type_x) || !parse_scale_type(ty, &fbo->type_y))
        return false;
    read_scale_axis(conf, i, "scale_x%u", fbo->type_x, &fbo->abs_x, &fbo->scale_x);
    read_scale_axis(conf, i, "scale_y%u", fbo->type_y, &fbo->abs_y, &fbo->scale_y);
    return true;
}

// Each name in the ';' separated "textures" list is itself the key of that texture's path. A
// preset without the list, or with one of 1024 characters or more, loads without textures; a
// listed name with no path fails the load.
bool parse_textures(const config_file_t *conf, video_shader_t *shader)
{
    config_entry_list *list = config_get_entry(conf, "textures");
    if (!list || std::strlen(list->value) >= 1024)
        return true;
    std::string names = list->value;
    size_t pos = 0;
    // For "LUT1;LUT2", of length 9, the first name ends at 4 and the search resumes at 5; the
    // second ends at 9, which puts `pos` at 10 and stops the loop. Names beyond GFX_MAX_TEXTURES
    // are ignored without a message.
    while (pos <= names.size() && shader->luts < GFX_MAX_TEXTURES)
    {
        size_t end = names.find(';', pos);
        if (end == std::string::npos)
            end = names.size();
        std::string id = names.substr(pos, end - pos);
        pos = end + 1;
        // Skips the gaps left by a doubled or trailing ';'.
        if (id.empty())
            continue;
        const char *path = nonempty_value(conf, id.c_str());
        if (!path)
        {
            log_error("[Shaders]:  Cannot find path to texture \"%s\" ...\n", id.c_str());
            return false;
        }
        video_shader_lut_t *lut = &shader->lut[shader->luts];
        video_shader_resolve_path(lut->path, sizeof(lut->path), conf->path, path);
        if (!named_file_allowed(loading_trusted, conf->path, lut->path))
            return false;
        strlcpy_vexa__(lut->id, id.c_str(), sizeof(lut->id));
        // The keys are built from the whole name, so a long name still finds its own keys.
        lut->filter = read_filter(conf, (id + "_linear").c_str());
        lut->wrap = read_wrap(conf, (id + "_wrap_mode").c_str());
        config_get_bool(conf, (id + "_mipmap").c_str(), &lut->mipmap);
        // Counted only once the entry is complete, so an early return does not leave a half-read
        // texture in the count.
        shader->luts++;
    }
    return true;
}

// The reference a preset names, resolved; empty when it names none.
std::string resolved_reference(const config_file_t *conf)
{
    // Null is accepted because write_simple_preset passes on the result of a read without testing
    // it first.
    if (!conf || !conf->reference_path)
        return "";
    char next[SHADER_PATH_MAX];
    // Relative references start from the folder of the file that holds them, not from the preset
    // the load began with.
    video_shader_resolve_path(next, sizeof(next), conf->path, conf->reference_path);
    return normalized(next);
}

// The first file of a preset's "#reference" chain that references nothing.
conf_ptr get_root_preset_config(const char *path)
{
    // Null comes back when the first file or a referenced one cannot be read, when a reference is
    // refused, or when the chain is too long.
    conf_ptr conf = read_conf(path);
    for (unsigned depth = 0; conf && conf->reference_path; depth++)
    {
        // This also ends a cycle, which would otherwise be followed forever. Exactly
        // SHADER_MAX_REFERENCE_DEPTH references may be followed; one more fails.
        if (depth >= SHADER_MAX_REFERENCE_DEPTH)
        {
            log_error("[Shaders] - Get Root Preset - Exceeded maximum reference depth(%u) without "
                      "finding a full "
                      "preset. This chain of referenced presets is likely cyclical.\n",
                      SHADER_MAX_REFERENCE_DEPTH);
            return nullptr;
        }
        // Copied out before `conf` is replaced, because the replacement frees the config that the
        // path comes from.
        std::string next = resolved_reference(conf.get());
        // Each link is judged by the file that contains it, so a chain may be stopped halfway.
        if (!named_file_allowed(loading_trusted, conf->path, next.c_str()))
            return nullptr;
        conf = read_conf(next.c_str());
        if (!conf)
        {
            log_warn("[Shaders]:  Could not read shader preset in #reference line: %s\n",
                     next.c_str());
            return nullptr;
        }
    }
    return conf;
}

// The values of one referencing file over the record: parameters and texture paths that the
// root defines.
void override_values(const config_file_t *conf, video_shader_t *shader)
{
    // The loop runs over the parameters already known, so a key in the referencing file that
    // matches none of them has no effect.
    for (unsigned i = 0; i < shader->num_parameters; i++)
    {
        float value = 0.0f;
        const char *id = shader->parameters[i].id;
        if (!config_get_float(conf, id, &value))
            continue;
        // The lookup gives the first parameter with this id, so when two passes declare the same
        // id the value lands on the first of them.
        video_shader_parameter_t *p =
            video_shader_find_parameter(shader->parameters, shader->num_parameters, id);
        if (p)
            p->current = value;
    }
    // Only the path of a texture can be replaced here; its filter, wrap mode and mipmap setting
    // stay as the root gave them.
    for (unsigned i = 0; i < shader->luts; i++)
    {
        config_entry_list *e = config_get_entry(conf, shader->lut[i].id);
        if (!e)
            continue;
        char expanded[SHADER_PATH_MAX];
        fill_pathname_expand_special(expanded, e->value, sizeof(expanded));
        char resolved[SHADER_PATH_MAX];
        // A relative path is resolved against the overriding file, so each preset in a chain may
        // name textures relative to itself.
        video_shader_resolve_path(resolved, sizeof(resolved), conf->path, expanded);
        // A texture the override may not name leaves the one the preset below it names.
        if (named_file_allowed(loading_trusted, conf->path, resolved))
            strlcpy_vexa__(shader->lut[i].path, resolved, sizeof(shader->lut[i].path));
    }
}

// Scans the raw source text, without following includes. False means the file could not be read.
bool parse_parameters_of_file(const char *path, unsigned pass, video_shader_t *shader)
{
    void *buf = nullptr;
    int64_t len = 0;
    if (!filestream_read_file(path, &buf, &len))
        return false;
    char *text = (char *)buf;
    char *save = nullptr;
    // strtok_r cuts the buffer in place and steps over empty lines. The count is tested before
    // each line, so the slot taken below is always inside the array.
    for (char *line = strtok_r(text, "\n", &save);
         line && shader->num_parameters < GFX_MAX_PARAMETERS; line = strtok_r(nullptr, "\n", &save))
    {
        if (std::strncmp(line, "#pragma parameter", 17) != 0)
            continue;
        // Parsed straight into the first unused slot. It becomes part of the record only when the
        // count rises, so a line that does not parse leaves nothing behind.
        video_shader_parameter_t *p = &shader->parameters[shader->num_parameters];
        if (!video_shader_parse_parameter_line(line, p))
            continue;
        p->current = p->initial;
        p->pass = (int)pass;
        log_debug("[Shaders]:     Found #pragma parameter %s (%s) %f %f %f %f in pass %d\n",
                  p->desc, p->id, (double)p->initial, (double)p->minimum, (double)p->maximum,
                  (double)p->step, p->pass);
        shader->num_parameters++;
    }
    std::free(buf);
    return true;
}

// Writes a preset that stands on its own, with no reference. Values the reader would assume anyway
// are mostly left out, so the conditions here must agree with the defaults in parse_pass and
// video_shader_read_conf_preset.
bool write_full_preset(const video_shader_t *shader, const char *path)
{
    log_debug("[Shaders]:  Saving FULL PRESET to: %s\n", path);
    conf_ptr conf(config_file_new_alloc());
    if (!conf)
        return false;
    char base[SHADER_PATH_MAX];
    strlcpy_vexa__(base, path, sizeof(base));
    // Links are resolved in the target path before its folder is taken, and the pass paths below
    // are written relative to that folder.
    path_resolve_realpath(base, sizeof(base));
    path_basedir(base);

    config_file_t *c = conf.get();
    config_set_uint(c, "shaders", shader->passes);
    // A negative number means no feedback pass, which the reader also assumes when the key is
    // missing.
    if (shader->feedback_pass >= 0)
        config_set_int(c, "feedback_pass", shader->feedback_pass);
    for (unsigned i = 0; i < shader->passes && i < GFX_MAX_SHADERS; i++)
    {
        const video_shader_pass_t *pass = &shader->pass[i];
        char rel[SHADER_PATH_MAX], out[SHADER_PATH_MAX];
        path_relative_to(rel, pass->path, base, sizeof(rel));
        normalize_slashes(rel);
        fill_pathname_abbreviate_special(out, rel, sizeof(out));
        config_set_string(c, keyf("shader%u", i).c_str(), out);
        // Unspecified is expressed by leaving the key out; writing "false" would read back as
        // nearest.
        if (pass->filter != SHADER_FILTER_UNSPEC)
            config_set_string(c, keyf("filter_linear%u", i).c_str(),
                              pass->filter == SHADER_FILTER_LINEAR ? "true" : "false");
        config_set_string(c, keyf("wrap_mode%u", i).c_str(), wrap_to_str(pass->wrap));
        if (pass->frame_count_mod)
            config_set_uint(c, keyf("frame_count_mod%u", i).c_str(), pass->frame_count_mod);
        config_set_string(c, keyf("mipmap_input%u", i).c_str(), pass->mipmap ? "true" : "false");
        config_set_string(c, keyf("alias%u", i).c_str(), pass->alias);
        config_set_string(c, keyf("float_framebuffer%u", i).c_str(),
                          pass->fbo.fp_fbo ? "true" : "false");
        config_set_string(c, keyf("srgb_framebuffer%u", i).c_str(),
                          pass->fbo.srgb_fbo ? "true" : "false");
        // Writing a scale type makes the reader set `valid`, so a pass without a scale must not
        // get these keys.
        if (pass->fbo.valid)
        {
            const struct
            {
                const char *type_key, *scale_key;
                shader_scale_type_t type;
                unsigned abs;
                float scale;
            } axes[] = {{"scale_type_x%u", "scale_x%u", pass->fbo.type_x, pass->fbo.abs_x,
                         pass->fbo.scale_x},
                        {"scale_type_y%u", "scale_y%u", pass->fbo.type_y, pass->fbo.abs_y,
                         pass->fbo.scale_y}};
            // Each axis gets its own keys, so x and y may differ; the shared "scale" key is not
            // written, because on reading it would override both.
            for (const auto &a : axes)
            {
                config_set_string(c, keyf(a.type_key, i).c_str(), scale_type_to_str(a.type));
                if (a.type == SHADER_SCALE_ABSOLUTE)
                    config_set_uint(c, keyf(a.scale_key, i).c_str(), a.abs);
                else
                    config_set_float(c, keyf(a.scale_key, i).c_str(), a.scale);
            }
        }
    }
    for (unsigned i = 0; i < shader->num_parameters && i < GFX_MAX_PARAMETERS; i++)
    {
        const video_shader_parameter_t *p = &shader->parameters[i];
        // Parameters start with `current` copied from `initial`, so untouched ones compare equal
        // exactly and stay out of the file. They then follow the default declared in the shader
        // source.
        if (p->current != p->initial)
            config_set_float(c, p->id, p->current);
    }
    if (shader->luts)
    {
        // Builds the list parse_textures splits again, such as "LUT1;LUT2"; the loop after it
        // writes one group of keys for each name.
        std::string ids;
        for (unsigned i = 0; i < shader->luts && i < GFX_MAX_TEXTURES; i++)
        {
            if (i)
                ids += ';';
            ids += shader->lut[i].id;
        }
        if (ids.size() > SHADER_PATH_MAX - 1)
            ids.resize(SHADER_PATH_MAX - 1);
        config_set_string(c, "textures", ids.c_str());
        for (unsigned i = 0; i < shader->luts && i < GFX_MAX_TEXTURES; i++)
        {
            const video_shader_lut_t *lut = &shader->lut[i];
            char rel[SHADER_PATH_MAX];
            fill_pathname_relative_or_special(rel, path, lut->path, sizeof(rel));
            normalize_slashes(rel);
            std::string id = lut->id;
            config_set_string(c, id.c_str(), rel);
            if (lut->filter != SHADER_FILTER_UNSPEC)
                config_set_string(c, (id + "_linear").c_str(),
                                  lut->filter == SHADER_FILTER_LINEAR ? "true" : "false");
            config_set_string(c, (id + "_wrap_mode").c_str(), wrap_to_str(lut->wrap));
            config_set_string(c, (id + "_mipmap").c_str(), lut->mipmap ? "true" : "false");
        }
    }
    c->modified = true;
    return config_file_write(c, path, false);
}

// Follows the chain from `reference` as it stands on disk and refuses if any file in it names
// `target`. Saving A with a reference to B, where B names C and C names A, is caught at C. Without
// this test the saved preset could never reach a root.
bool check_reference_chain_for_save(const std::string &target, const std::string &reference)
{
    conf_ptr conf = read_conf(reference.c_str());
    if (!conf)
    {
        log_error("[Shaders]:  Could not read the #reference preset: %s\n", reference.c_str());
        return false;
    }
    for (unsigned depth = 0; conf->reference_path; depth++)
    {
        if (depth >= SHADER_MAX_REFERENCE_DEPTH)
        {
            log_error(
                "[Shaders] - Check Reference Chain for Save - Exceeded maximum reference depth(%u) "
                "without "
                "finding a full preset. This chain of referenced presets is likely cyclical.\n",
                SHADER_MAX_REFERENCE_DEPTH);
            return false;
        }
        std::string next = resolved_reference(conf.get());
        // Compared as text, so both paths must have been normalized; the same file reached through
        // a link counts as different.
        if (next == target)
        {
            const std::string values(46, ' '), heads(42, ' ');
            log_warn("[Shaders]:  Saving preset:\n%s%s\n%sWith a #reference of:\n%s%s\n%sWould "
                     "create a cyclical "
                     "reference in preset:\n%s%s\n%sWhich already references preset:\n%s%s\n\n",
                     values.c_str(), target.c_str(), heads.c_str(), values.c_str(),
                     reference.c_str(), heads.c_str(), values.c_str(), conf->path, heads.c_str(),
                     values.c_str(), next.c_str());
            return false;
        }
        conf = read_conf(next.c_str());
        if (!conf)
        {
            log_warn("[Shaders]:  Could not read shader preset in #reference line: %s\n",
                     next.c_str());
            return false;
        }
    }
    return true;
}

// A simple preset records only parameter and texture changes, so any difference in a pass forces a
// full one. A pass field that the full preset writes but this test omits would be lost silently
// when saving the simple form.
bool passes_equal(const video_shader_pass_t &a, const video_shader_pass_t &b)
{
    return !std::strcmp(a.path, b.path) && a.filter == b.filter && a.wrap == b.wrap &&
           a.frame_count_mod == b.frame_count_mod && a.mipmap == b.mipmap &&
           !std::strcmp(a.alias, b.alias) && a.fbo.type_x == b.fbo.type_x &&
           a.fbo.type_y == b.fbo.type_y && a.fbo.scale_x == b.fbo.scale_x &&
           a.fbo.scale_y == b.fbo.scale_y && a.fbo.fp_fbo == b.fbo.fp_fbo &&
           a.fbo.srgb_fbo == b.fbo.srgb_fbo && a.fbo.valid == b.fbo.valid &&
           a.fbo.abs_x == b.fbo.abs_x && a.fbo.abs_y == b.fbo.abs_y;
}

// Saves only a reference and the values that differ from it. False makes video_shader_write_preset
// fall back to the full form, so the refusals below need not be errors. Most of the work lies in
// choosing a reference that does not lead back to the target.
bool write_simple_preset(const char *path, const video_shader_t *shader)
{
    const std::string target = normalized(path);
    if (!*shader->loaded_preset_path)
    {
        log_warn("[Shaders]: Saving Full Preset because the loaded Shaderdoes not have a path to a "
                 "previously loaded "
                 "preset file on disk.\n");
        return false;
    }
    // The test is on the first 8 characters of the file name, so every preset whose name begins
    // that way is refused as a reference.
    if (!std::strncmp(path_basename_noarchive(shader->loaded_preset_path), "quorvane", 8))
    {
        log_warn("[Shaders]: Saving Full Preset because we can't save a reference to the "
                 "ever-changing quorvane "
                 "preset.\n");
        return false;
    }
    std::string ref = normalized(shader->loaded_preset_path);
    conf_ptr conf = read_conf(ref.c_str());
    if (!conf)
    {
        log_warn("[Shaders]: Saving Full Preset because the initially loaded preset can't be "
                 "loaded. It was likely "
                 "renamed or deleted.\n");
        return false;
    }
    // The loaded preset is a layer over the very file being written. Pointing at the loaded one
    // would close a circle, so the search goes on from the target, whose own reference is taken
    // below.
    if (resolved_reference(conf.get()) == target)
    {
        ref = target;
        conf = read_conf(ref.c_str());
        if (!conf)
        {
            log_warn("[Shaders]: Saving Full Preset because the initially loaded preset can't be "
                     "loaded. It was "
                     "likely renamed or deleted.\n");
            return false;
        }
    }

    char config_dir[SHADER_PATH_MAX] = "";
    fill_pathname_app_special(config_dir, sizeof(config_dir), 2);
    std::string config_prefix = normalized(config_dir);
    // A file cannot reference itself, and presets in this folder are passed over as references
    // too; in both cases the file one step further down the chain is used. Saving over T, which
    // references R, therefore writes a reference to R again.
    if (ref == target ||
        (!config_prefix.empty() && !ref.compare(0, config_prefix.size(), config_prefix)))
    {
        std::string next = resolved_reference(conf.get());
        if (!next.empty() && next == target)
        {
            conf = read_conf(next.c_str());
            // If the read failed, the reference comes back empty and the next test turns it into a
            // full save.
            next = resolved_reference(conf.get());
        }
        // The file is itself a root, so nothing deeper is left to point at.
        if (next.empty())
        {
            log_warn("[Shaders]: Saving Full Preset because we can't save a preset which would "
                     "reference itself.\n");
            return false;
        }
        ref = next;
    }

    if (!check_reference_chain_for_save(target, ref))
    {
        log_warn("[Shaders]: Saving Full Preset because saving a Simple Preset would result in a "
                 "cyclical reference, "
                 "or a preset in the reference chain could not be read.\n");
        return false;
    }

    log_debug("[Shaders]:  Reading Preset to Compare with Current Values: %s\n", target.c_str());
    // Held on the heap, and allocated without throwing so that a lack of memory ends in a plain
    // refusal.
    std::unique_ptr<video_shader_t> referenced(new (std::nothrow) video_shader_t());
    // The reference is loaded with its whole chain, because the comparison needs the values a
    // later load would arrive at before this file's own changes.
    if (!referenced || !video_shader_load_preset(ref.c_str(), referenced.get()))
    {
        log_warn("[Shaders]:  Saving Full Preset because we could not load the preset from the "
                 "#reference line: "
                 "%s.\n",
                 ref.c_str());
        return false;
    }
    // Equal counts come first, so the loop below compares passes that exist in both records.
    if (referenced->passes != shader->passes)
    {
        log_warn("[Shaders]: passes (Number of Passes) Current Value doesn't match Referenced "
                 "Value - Full Preset "
                 "will be Saved instead of Simple Preset\n");
        return false;
    }
    for (unsigned i = 0; i < shader->passes && i < GFX_MAX_SHADERS; i++)
        if (!passes_equal(shader->pass[i], referenced->pass[i]))
            return false;

    conf_ptr out(config_file_new_alloc());
    // The copy of the path belongs to the config from here on and is released with it.
    if (!out || !(out->path = strdup(target.c_str())))
        return false;
    config_file_set_reference_path(out.get(), ref.c_str());
    if (out->reference_path)
        normalize_slashes(out->reference_path);
    out->modified = true;
    // The passes matched above, so index j is taken as the same parameter in both records. The
    // comparison is with the referenced value, not the declared default: if the default is 1.0 and
    // the reference sets 1.5, a current 1.5 is left out while a current 1.0 is written.
    for (unsigned j = 0; j < shader->num_parameters && j < GFX_MAX_PARAMETERS; j++)
        if (shader->parameters[j].current != referenced->parameters[j].current)
            config_set_float(out.get(), shader->parameters[j].id, shader->parameters[j].current);
    for (unsigned k = 0; k < shader->luts && k < GFX_MAX_TEXTURES; k++)
    {
        if (!std::strcmp(shader->lut[k].path, referenced->lut[k].path))
            continue;
        char rel[SHADER_PATH_MAX];
        fill_pathname_relative_or_special(rel, target.c_str(), shader->lut[k].path, sizeof(rel));
        normalize_slashes(rel);
        config_set_string(out.get(), shader->lut[k].id, rel);
    }
    log_debug("[Shaders]:  Saving simple preset to: %s\n", target.c_str());
    return config_file_write(out.get(), target.c_str(), false);
}

} // namespace

// Takes the extension with or without its dot and in any case: ".SLANGP" and "slangp" are the
// same. `is_preset` may be null; otherwise it is cleared first, so it is false for an unknown
// extension.
unsigned video_shader_parse_type(const char *ext, bool *is_preset)
{
    if (is_preset)
        *is_preset = false;
    if (!ext || !*ext)
        return SHADER_TYPE_NONE;
    if (ext[0] == '.' && ext[1])
        ext++;
    unsigned type = SHADER_TYPE_NONE;
    bool preset = false;
    if (!strcasecmp(ext, "cgp") || !strcasecmp(ext, "cg"))
        type = SHADER_TYPE_CG, preset = !strcasecmp(ext, "cgp");
    else if (!strcasecmp(ext, "glslp") || !strcasecmp(ext, "glsl"))
        type = SHADER_TYPE_GLSL, preset = !strcasecmp(ext, "glslp");
    else if (!strcasecmp(ext, "slangp") || !strcasecmp(ext, "slang"))
        type = SHADER_TYPE_SLANG, preset = !strcasecmp(ext, "slangp");
    if (is_preset)
        *is_preset = preset;
    return type;
}

// Returns a pointer into `path`, not a copy. Only the base name is searched, so a dot in a folder
// name does not count: "/v1.2/crt.v3.slangp" gives "slangp" and "/v1.2/readme" gives an empty
// string.
const char *video_shader_path_extension(const char *path)
{
    if (!path)
        return "";
    const char *dot = std::strrchr(path_basename_noarchive(path), '.');
    return dot ? dot + 1 : "";
}

const char *video_shader_type_to_str(unsigned type)
{
    // Indexed by shader type, so the order must follow the SHADER_TYPE values and the bound of 6
    // must grow with the table.
    static const char *names[] = {"none", "Cg", "HLSL", "GLSL", "Slang", "Metal"};
    return type < 6 ? names[type] : "???";
}

// HLSL shares the Cg preset extension. Types without a preset format give null, which callers must
// handle.
const char *video_shader_preset_extension(unsigned type)
{
    switch (type)
    {
        case SHADER_TYPE_CG:
        case SHADER_TYPE_HLSL:
            return ".cgp";
        case SHADER_TYPE_GLSL:
            return ".glslp";
        case SHADER_TYPE_SLANG:
            return ".slangp";
        default:
            return nullptr;
    }
}

// Joins the extensions the video driver can use with '|', the form shader_dir_list_try hands to
// dir_list_new. With GLSL and Slang available the result is "glslp|glsl|slangp|slang". True only
// means the text was built; it is empty when the driver reports none of the three.
bool video_shader_dir_extensions(char *exts, size_t size)
{
    if (!exts || !size)
        return false;
    exts[0] = '\0';
    struct string_list *str = string_list_new();
    if (!str)
        return false;
    // string_list_append needs an attribute for each element; nothing here uses it, so one zeroed
    // value serves for all.
    union string_list_elem_attr attr;
    attr.i = 0;
    if (video_driver_test_flag(VIDEO_CAP_SHADER_CG))
    {
        string_list_append(str, "cgp", attr);
        string_list_append(str, "cg", attr);
    }
    if (video_driver_test_flag(VIDEO_CAP_SHADER_GLSL))
    {
        string_list_append(str, "glslp", attr);
        string_list_append(str, "glsl", attr);
    }
    if (video_driver_test_flag(VIDEO_CAP_SHADER_SLANG))
    {
        string_list_append(str, "slangp", attr);
        string_list_append(str, "slang", attr);
    }
    string_list_join_concat(exts, size, str, "|");
    string_list_free(str);
    return true;
}

// The answer comes from the video driver's capability flags at the time of the call, so it may
// change when the driver does.
bool video_shader_is_supported(unsigned type)
{
    switch (type)
    {
        case SHADER_TYPE_CG:
            return video_driver_test_flag(VIDEO_CAP_SHADER_CG);
        case SHADER_TYPE_HLSL:
            return video_driver_test_flag(VIDEO_CAP_SHADER_HLSL);
        case SHADER_TYPE_GLSL:
            return video_driver_test_flag(VIDEO_CAP_SHADER_GLSL);
        case SHADER_TYPE_SLANG:
            return video_driver_test_flag(VIDEO_CAP_SHADER_SLANG);
        default:
            return false;
    }
}

bool video_shader_any_supported(void)
{
    // Walks the capability values as a range, so a shader capability is noticed only if its value
    // lies between these two.
    for (unsigned bit = VIDEO_CAP_SHADER_GLSL; bit <= VIDEO_CAP_SHADER_SLANG; bit++)
        if (video_driver_test_flag(bit))
            return true;
    return false;
}

void video_shader_resolve_path(char *out, size_t size, const char *preset_path, const char *value)
{
    if (!out || !size)
        return;
    // Cleared first, so a null value gives an empty path rather than old text.
    out[0] = '\0';
    if (!value)
        return;
    char expanded[SHADER_PATH_MAX];
    fill_pathname_expand_special(expanded, value, sizeof(expanded));
    // Absolute means a leading '/', a leading double backslash, or a drive such as "C:/" or "C:\".
    // The tests run left to right and stop at the terminator, so a text of one or two characters
    // is not read past its end.
    bool absolute =
        expanded[0] == '/' || (expanded[0] == '\\' && expanded[1] == '\\') ||
        (expanded[0] && expanded[1] == ':' && (expanded[2] == '/' || expanded[2] == '\\'));
    if (absolute)
        strlcpy_vexa__(out, expanded, size);
    else
        fill_pathname_resolve_relative(out, preset_path ? preset_path : "", value, size);
    // Done last so that both branches give the same separators, which the text comparisons of
    // paths rely on.
    normalize_slashes(out);
}

// Fills `param` only when the whole line is acceptable; on false it is left untouched, which
// parse_parameters_of_file relies on when it passes an unused slot.
bool video_shader_parse_parameter_line(const char *line, video_shader_parameter_t *param)
{
    char id[64] = "", desc[64] = "";
    float initial = 0, minimum = 0, maximum = 0, step = 0;
    // The widths of 63 leave room for the terminator in the 64-byte buffers. An empty description,
    // or one longer than 63 characters, stops the match early, and the line is then refused for
    // having too few values.
    int n = std::sscanf(line, "#pragma parameter %63s \"%63[^\"]\" %f %f %f %f", id, desc, &initial,
                        &minimum, &maximum, &step);
    if (n < 5)
        return false;
    // The step may be left out and is then a tenth of the range: limits of 1.0 and 3.0 give 0.2.
    if (n == 5)
        step = 0.1f * (maximum - minimum);
    strlcpy_vexa__(param->id, id, sizeof(param->id));
    strlcpy_vexa__(param->desc, desc, sizeof(param->desc));
    param->initial = initial;
    param->minimum = minimum;
    param->maximum = maximum;
    param->step = step;
    return true;
}

// Returns the first match as a pointer into the caller's array, so writing through it changes the
// record. Ids are compared with case.
video_shader_parameter_t *video_shader_find_parameter(video_shader_parameter_t *params,
                                                      unsigned count, const char *id)
{
    if (!params || !id)
        return nullptr;
    for (unsigned i = 0; i < count && i < GFX_MAX_PARAMETERS; i++)
        if (!std::strcmp(params[i].id, id))
            return &params[i];
    return nullptr;
}

// Rebuilds the parameter list from the pass sources, so earlier current values are lost and must
// be loaded afterwards. The result is true even when no source could be read.
bool video_shader_resolve_parameters(video_shader_t *shader)
{
    log_debug("[Shaders]:  Finding Parameters in Shader Passes (#pragma parameter)\n");
    shader->num_parameters = 0;
    for (unsigned i = 0; i < shader->passes && i < GFX_MAX_SHADERS; i++)
    {
        const char *path = shader->pass[i].path;
        // A pass whose source is missing only contributes no parameters; it does not fail the load
        // here.
        if (!*path || !path_is_valid(path))
            continue;
        // Slang sources go through the preprocessor first. When that fails, the plain line scan
        // below is tried on the same file.
        if (!std::strcmp(video_shader_path_extension(path), "slang") &&
            slang_preprocess_parameters(path, shader))
            continue;
        parse_parameters_of_file(path, i, shader);
        if (shader->num_parameters >= GFX_MAX_PARAMETERS)
            break;
    }
    return true;
}

// Parameters the config does not mention keep their value, and finding none at all still counts as
// success. Only a null config fails.
bool video_shader_load_parameter_values(config_file_t *conf, video_shader_t *shader)
{
    if (!conf)
    {
        log_error("[Shaders]: Load Parameter Values - Config is Null.\n");
        return false;
    }
    bool first = true;
    for (unsigned i = 0; i < shader->num_parameters && i < GFX_MAX_PARAMETERS; i++)
    {
        float value = 0.0f;
        const char *id = shader->parameters[i].id;
        if (!config_get_float(conf, id, &value))
            continue;
        if (first)
            log_debug("[Shaders]:    Loading base parameter values\n");
        first = false;
        // The result needs no null test: the id comes from this same array within the same bounds,
        // so the search meets at least that entry.
        video_shader_find_parameter(shader->parameters, shader->num_parameters, id)->current =
            value;
        log_debug("[Shaders]:      Load parameter value:   %s = %f.\n", id, (double)value);
    }
    return true;
}

// With "video_shader_watch_files" on, the preset's files (and the presets that lead to it by
// reference) are handed to the platform driver's watch, replacing the earlier watch.
static void watch_preset_files(const video_shader_t *shader,
                               const std::vector<std::string> &presets)
{
    settings_t *settings = host_settings();
    const frontend_driver_t *drv = frontend_state_get_ptr()->frontend_driver;
    if (!settings || !settings->bools.video_shader_watch_files || !drv ||
        !drv->watch_path_for_changes)
        return;
    // These pointers borrow from `presets` and `shader`, which must both stay unchanged until the
    // driver call returns.
    std::vector<const char *> paths;
    for (const std::string &p : presets)
        paths.push_back(p.c_str());
    for (unsigned i = 0; i < shader->passes; i++)
        if (*shader->pass[i].path)
            paths.push_back(shader->pass[i].path);
    // Modified, written and closed, moved, deleted.
    drv->watch_path_for_changes(paths.data(), (unsigned)paths.size(), 15);
}

// Fills the record from one config without following its reference. The order matters: the passes
// give the sources, the sources declare the parameters, and only then can values be matched to
// them. On false the record may be partly filled and should not be used.
bool video_shader_read_conf_preset(config_file_t *conf, video_shader_t *shader)
{
    if (!conf || !shader)
        return false;
    // Every optional field starts from zero here; parse_pass and parse_textures write only what
    // the config provides.
    std::memset(shader, 0, sizeof(*shader));
    unsigned passes = 0;
    if (!config_get_uint(conf, "shaders", &passes) || passes == 0)
        return false;
    int feedback = -1;
    if (!config_get_int(conf, "feedback_pass", &feedback))
        feedback = -1;
    shader->feedback_pass = feedback;
    // Passes beyond GFX_MAX_SHADERS are dropped without failing the preset.
    shader->passes = passes > GFX_MAX_SHADERS ? GFX_MAX_SHADERS : passes;
    strlcpy_vexa__(shader->path, conf->path ? conf->path : "", sizeof(shader->path));
    strlcpy_vexa__(shader->loaded_preset_path, shader->path, sizeof(shader->loaded_preset_path));
    for (unsigned i = 0; i < shader->passes; i++)
        if (!parse_pass(conf, &shader->pass[i], i))
            return false;
    watch_preset_files(shader, {conf->path ? conf->path : ""});
    if (!parse_textures(conf, shader))
        return false;
    video_shader_resolve_parameters(shader);
    return video_shader_load_parameter_values(conf, shader);
}

// Loads the root of the reference chain in full, then lays each referencing file over it. `path`
// in the record stays that of the root, while loaded_preset_path becomes the file asked for.
bool video_shader_load_preset(const char *path, video_shader_t *shader)
{
    if (!path || !*path || !shader)
        return false;
    // Restores the earlier value on every return, so the trust given to this load does not carry
    // over to later work on the same thread. The member is initialised before the assignment
    // below, which is why the object comes first.
    struct trust_scope
    {
        bool saved = loading_trusted;
        ~trust_scope()
        {
            loading_trusted = saved;
        }
    } scope;
    // Judged once, by the file that was asked for; the files it references inherit the answer for
    // the whole load.
    loading_trusted = preset_trusted(path);
    trusted_preset_running.store(loading_trusted);
    conf_ptr root = get_root_preset_config(path);
    if (!root || !video_shader_read_conf_preset(root.get(), shader))
        return false;
    // A different path means at least one reference was followed; a preset that is its own root is
    // already complete.
    if (std::strcmp(root->path, path) != 0)
    {
        // Every file between the given one and the root, nearest the given file first.
        std::vector<conf_ptr> chain;
        conf_ptr conf = read_conf(path);
        while (conf && conf->reference_path)
        {
            // Must precede the move below, which leaves `conf` empty until the next read fills it.
            std::string next = resolved_reference(conf.get());
            if (chain.size() < SHADER_MAX_REFERENCE_DEPTH)
                chain.push_back(std::move(conf));
            conf = read_conf(next.c_str());
            if (!conf)
                return false;
            if (chain.size() >= SHADER_MAX_REFERENCE_DEPTH)
                break;
        }
        if (!conf)
            return false;
        // Walked backwards so that the file asked for is applied last. If A references B and B
        // references the root, the order is B, then A, and A wins where both set a value.
        for (auto it = chain.rbegin(); it != chain.rend(); ++it)
            override_values(it->get(), shader);
        std::vector<std::string> presets{root->path};
        for (const conf_ptr &c : chain)
            if (c->path)
                presets.push_back(c->path);
        // Replaces the watch set while reading the root, which knew only the root preset, with one
        // that covers the whole chain.
        watch_preset_files(shader, presets);
    }
    // Overwrites the root's path stored while reading, because saving a simple preset starts from
    // the file that was really loaded.
    strlcpy_vexa__(shader->loaded_preset_path, path, sizeof(shader->loaded_preset_path));
    return true;
}

bool video_shader_write_preset(const char *path, const char *shader_dir,
                               const video_shader_t *shader, bool reference)
{
    (void)shader_dir;
    if (!path || !*path || !shader)
        return false;
    if (reference)
    {
        // The simple form is an attempt only; the caller gets a full preset instead of a failure
        // when no reference can be used.
        if (write_simple_preset(path, shader))
            return true;
        log_warn(
            "[Shaders]:  Failed writing Simple Preset to %s - Full Preset Will be Saved instead.\n",
            path);
    }
    return write_full_preset(shader, path);
}

void video_shader_trust_preset(const char *path)
{
    // The file must already exist, since a path that cannot be resolved is ignored. A preset being
    // written can therefore be added only after it is saved.
    std::string r = real_path(path);
    if (r.empty())
        return;
    std::lock_guard<std::mutex> g(trusted_lock);
    // A preset already listed moves to the end, so the front is the one picked longest ago and is
    // the one dropped at 16 entries. The list does not grow in the first case, so nothing else has
    // to go.
    auto it = std::find(trusted_presets().begin(), trusted_presets().end(), r);
    if (it != trusted_presets().end())
        trusted_presets().erase(it);
    else if (trusted_presets().size() >= TRUSTED_PRESETS_MAX)
        trusted_presets().erase(trusted_presets().begin());
    trusted_presets().push_back(r);
}

bool video_shader_preset_is_trusted(const char *path)
{
    return preset_trusted(path);
}

void video_shader_forget_trusted_presets(void)
{
    std::lock_guard<std::mutex> g(trusted_lock);
    trusted_presets().clear();
    // Cleared along with the list, because otherwise sources read later would still count as
    // belonging to a picked preset.
    trusted_preset_running.store(false);
}

void video_shader_note_running_preset(const char *path)
{
    trusted_preset_running.store(preset_trusted(path));
}

bool video_shader_source_may_include(const char *source, const char *included)
{
    // Two moments are covered: loading_trusted holds while this thread reads a preset, and the
    // running flag holds for sources read after the load or on another thread.
    return named_file_allowed(loading_trusted || trusted_preset_running.load(), source, included);
}

void video_shader_single_pass(video_shader_t *shader, const char *path)
{
    std::memset(shader, 0, sizeof(*shader));
    // Zero would name the first pass as feedback, so "none" has to be set after the clearing.
    shader->feedback_pass = -1;
    shader->passes = 1;
    strlcpy_vexa__(shader->pass[0].path, path ? path : "", sizeof(shader->pass[0].path));
    // There is no preset file here, so the shader source itself stands in as the loaded path. A
    // null path leaves both texts empty.
    strlcpy_vexa__(shader->loaded_preset_path, path ? path : "",
                   sizeof(shader->loaded_preset_path));
}
