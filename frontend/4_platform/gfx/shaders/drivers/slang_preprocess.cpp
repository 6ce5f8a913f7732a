#include "4_platform/gfx/shaders/drivers/slang_preprocess.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <compat/strl.h>
#include <file/file_path.h>
#include <log/log.h>
#include <streams/file_stream.h>

#include "4_platform/gfx/shaders/video_shader.h"

namespace
{

// On success the buffer belongs to the caller, which releases it with free().
bool read_from_files(const char *path, char **buf, int64_t *len)
{
    void *data = nullptr;
    if (!filestream_read_file(path, &data, len))
        return false;
    *buf = (char *)data;
    return true;
}

// Set without a lock, so swap it only while no shader is being read.
slang_file_reader_t file_reader = read_from_files;

// Indexed by slang_format_t, so the order must follow the enum. Entry 0 is null because the
// unknown format has no name.
const char *const format_names[] = {
    nullptr,
    "R8_UNORM",
    "R8_UINT",
    "R8_SINT",
    "R8G8_UNORM",
    "R8G8_UINT",
    "R8G8_SINT",
    "R8G8B8A8_UNORM",
    "R8G8B8A8_UINT",
    "R8G8B8A8_SINT",
    "R8G8B8A8_SRGB",
    "A2B10G10R10_UNORM_PACK32",
    "A2B10G10R10_UINT_PACK32",
    "R16_UINT",
    "R16_SINT",
    "R16_SFLOAT",
    "R16G16_UINT",
    "R16G16_SINT",
    "R16G16_SFLOAT",
    "R16G16B16A16_UINT",
    "R16G16B16A16_SINT",
    "R16G16B16A16_SFLOAT",
    "R32_UINT",
    "R32_SINT",
    "R32_SFLOAT",
    "R32G32_UINT",
    "R32G32_SINT",
    "R32G32_SFLOAT",
    "R32G32B32A32_UINT",
    "R32G32B32A32_SINT",
    "R32G32B32A32_SFLOAT",
};
// Catches a format added to only one of the two lists, but not two entries in the wrong order.
static_assert(sizeof(format_names) / sizeof(format_names[0]) == SLANG_FORMAT_MAX);

bool starts_with(const std::string &line, const char *prefix)
{
    // compare() clamps the length to the line, so a line shorter than the prefix, even an empty
    // one, is simply unequal.
    return !line.compare(0, std::strlen(prefix), prefix);
}

std::string line_directive(size_t number, const char *base)
{
    return "#line " + std::to_string(number) + " \"" + base + "\"";
}

const char *skip_blanks(const char *p)
{
    while (*p == ' ' || *p == '\t')
        p++;
    return p;
}

// Appends to the shared list as it goes, so after a failure the list holds a partial source. Each
// nested include calls this again with main_file false and depth one higher.
bool read_file(const char *path, slang_lines_t *lines, bool main_file, unsigned depth)
{
    // The last test turns down a path with no file name, such as one ending in a slash.
    if (!path || !*path || !lines || !*path_basename_noarchive(path))
        return false;
    // The main file has depth 0, so a chain of 32 files passes and the 33rd fails.
    if (depth >= SLANG_MAX_INCLUDE_DEPTH)
    {
        log_error(
            "[slang]: Includes nest deeper than %u files at \"%s\"; an include cycle is likely.\n",
            SLANG_MAX_INCLUDE_DEPTH, path);
        return false;
    }
    char *buf = nullptr;
    int64_t len = 0;
    if (!file_reader(path, &buf, &len))
    {
        log_error("Failed to open shader file: \"%s\".\n", path);
        return false;
    }
    // Copying without carriage returns makes CRLF and LF files give the same lines, and lets the
    // buffer be freed before the returns that follow.
    std::string text;
    text.reserve(len > 0 ? (size_t)len : 0);
    for (int64_t i = 0; i < len; i++)
        if (buf[i] != '\r')
            text += buf[i];
    std::free(buf);
    // An empty file is a failure, for an include as well as for the main file.
    if (len <= 0)
        return false;

    slang_lines_t file;
    size_t start = 0;
    // A final newline yields one more, empty line: "a\nb\n" becomes "a", "b" and "". The list
    // therefore has at least one entry and file[0] is valid below.
    for (;;)
    {
        size_t nl = text.find('\n', start);
        if (nl == std::string::npos)
        {
            file.push_back(text.substr(start));
            break;
        }
        file.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }

    const char *base = path_basename_noarchive(path);
    size_t first = 0;
    if (main_file)
    {
        if (!starts_with(file[0], "#version "))
        {
            log_error("First line of the shader must contain a valid #version string.\n");
            return false;
        }
        // "#version" has to stay the first line of the output. The extension line comes next
        // because the "#line" directives that follow carry a file name, which plain GLSL does not
        // accept.
        lines->push_back(file[0]);
        lines->push_back("#extension GL_GOOGLE_cpp_style_line_directive : require");
        first = 1;
    }
    lines->push_back(line_directive(main_file ? 2 : 1, base));

    for (size_t i = first; i < file.size(); i++)
    {
        const std::string &line = file[i];
        // Matches only at the start of a line and with a space after the word; an indented include
        // is copied through as ordinary text.
        if (starts_with(line, "#include "))
        {
            // For #include "a/b.inc" the quotes are at 9 and 17, so 7 characters are taken from
            // position 10. With a quote missing, inc stays empty and the read fails.
            size_t q1 = line.find('"');
            size_t q2 = q1 == std::string::npos ? q1 : line.find('"', q1 + 1);
            std::string inc = q2 == std::string::npos ? "" : line.substr(q1 + 1, q2 - q1 - 1);
            if (inc.empty() || inc.size() >= SHADER_PATH_MAX)
            {
                log_error("Invalid include statement \"%s\".\n", line.c_str());
                return false;
            }
            char inc_path[SHADER_PATH_MAX];
            if (path_is_absolute(inc.c_str()))
                strlcpy_vexa__(inc_path, inc.c_str(), sizeof(inc_path));
            else
            {
                // A relative include starts from the directory of the file that names it, not from
                // that of the main file.
                strlcpy_vexa__(inc_path, path, sizeof(inc_path));
                path_basedir(inc_path);
                // strlcat reports the length it wanted to write, so a result of at least the
                // buffer size means the path was cut.
                if (strlcat_vexa__(inc_path, inc.c_str(), sizeof(inc_path)) >= sizeof(inc_path) ||
                    !path_resolve_realpath(inc_path, sizeof(inc_path)))
                {
                    log_error("Invalid include statement \"%s\".\n", line.c_str());
                    return false;
                }
            }
            // Absolute and relative includes both pass this check before they are opened; a
            // refusal fails the whole read.
            if (!video_shader_source_may_include(path, inc_path) ||
                !read_file(inc_path, lines, false, depth + 1))
                return false;
            lines->push_back(line_directive(i + 2, base));
        }
        else if (starts_with(line, "#endif") || starts_with(line, "#pragma"))
        {
            // The numbering is restated here because earlier "#line" directives may not have taken
            // effect: those inside a false "#if" are skipped, and slang_build_stage_source blanks
            // those of the other stage.
            lines->push_back(line);
            lines->push_back(line_directive(i + 2, base));
        }
        else
            lines->push_back(line);
    }
    return true;
}

bool parameters_equal(const slang_parameter_t &a, const slang_parameter_t &b)
{
    // The ids are not compared, since the caller has already matched them. Floats must be exactly
    // equal.
    return a.desc == b.desc && a.initial == b.initial && a.minimum == b.minimum &&
           a.maximum == b.maximum && a.step == b.step;
}

} // namespace

void slang_set_file_reader(slang_file_reader_t reader)
{
    file_reader = reader ? reader : read_from_files;
}

bool slang_read_shader_file(const char *path, slang_lines_t *lines, bool main_file)
{
    return read_file(path, lines, main_file, 0);
}

slang_format_t slang_format_from_name(const char *name)
{
    if (!name)
        return SLANG_FORMAT_UNKNOWN;
    // Starts at 1 because entry 0 is a null pointer, which strcmp must not be given. The match is
    // exact, so a trailing blank in the name makes it unknown.
    for (unsigned i = 1; i < SLANG_FORMAT_MAX; i++)
        if (!std::strcmp(name, format_names[i]))
            return (slang_format_t)i;
    return SLANG_FORMAT_UNKNOWN;
}

const char *slang_format_name(slang_format_t format)
{
    return (unsigned)format > 0 && format < SLANG_FORMAT_MAX ? format_names[format] : "UNKNOWN";
}

bool slang_parse_pragmas(const slang_lines_t &lines, slang_meta_t *meta)
{
    for (const std::string &line : lines)
    {
        if (!starts_with(line, "#pragma"))
            continue;
        if (starts_with(line, "#pragma name "))
        {
            if (!meta->name.empty())
            {
                log_error("[slang]: Trying to declare multiple names for file.\n");
                return false;
            }
            meta->name = skip_blanks(line.c_str() + 13);
        }
        else if (starts_with(line, "#pragma parameter "))
        {
            char id[64] = "", desc[64] = "";
            float v[4] = {};
            // The widths leave room for the terminator in the 64-byte arrays. A longer id or
            // description stops the scan early, and so does an empty "" description, because the
            // bracket conversion needs at least one character; n then falls short of 5.
            int n = std::sscanf(line.c_str(), "#pragma parameter %63s \"%63[^\"]\" %f %f %f %f", id,
                                desc, &v[0], &v[1], &v[2], &v[3]);
            if (n < 5)
            {
                log_error("[slang]: Invalid #pragma parameter line: \"%s\".\n", line.c_str());
                return false;
            }
            // The step is optional and defaults to a tenth of the range: minimum 0 and maximum 2
            // give 0.2.
            if (n == 5)
                v[3] = (v[2] - v[1]) * 0.1f;
            slang_parameter_t p{id, desc, v[0], v[1], v[2], v[3]};
            bool dup = false;
            // An identical repeat is dropped, so a file of parameters may be included more than
            // once.
            for (const slang_parameter_t &q : meta->parameters)
            {
                if (q.id != p.id)
                    continue;
                if (!parameters_equal(p, q))
                {
                    log_error("[slang]: Duplicate parameters found for \"%s\", but arguments do "
                              "not match.\n",
                              id);
                    return false;
                }
                dup = true;
            }
            if (!dup)
                meta->parameters.push_back(p);
        }
        else if (starts_with(line, "#pragma format "))
        {
            if (meta->rt_format != SLANG_FORMAT_UNKNOWN)
            {
                log_error("[slang]: Trying to declare format multiple times for file.\n");
                return false;
            }
            const char *name = skip_blanks(line.c_str() + 15);
            meta->rt_format = slang_format_from_name(name);
            if (meta->rt_format == SLANG_FORMAT_UNKNOWN)
            {
                log_error("[slang]: Failed to find format \"%s\".\n", name);
                return false;
            }
        }
    }
    return true;
}

std::string slang_build_stage_source(const slang_lines_t &lines, const char *stage)
{
    std::string out;
    if (lines.empty())
        return out;
    std::string expected = std::string("#pragma stage ") + (stage ? stage : "");
    if (expected.size() > 127)
        expected.resize(127);
    out += lines[0];
    out += '\n';
    bool active = true;
    for (size_t i = 1; i < lines.size(); i++)
    {
        const std::string &line = lines[i];
        // The whole line must match, so a trailing blank after the stage name turns the stage off.
        if (starts_with(line, "#pragma stage "))
            active = line == expected;
        else if (!starts_with(line, "#pragma name ") && !starts_with(line, "#pragma format ") &&
                 active)
            out += line;
        // Added for skipped lines too, which keeps the line count equal to the list's.
        out += '\n';
    }
    return out;
}

bool slang_merge_parameters(const slang_meta_t &meta, video_shader_t *shader)
{
    // Restoring this count is enough to undo a merge: entries already in the table are not
    // altered, and those written past the count no longer belong to it.
    const unsigned before = shader->num_parameters;
    for (const slang_parameter_t &p : meta.parameters)
    {
        video_shader_parameter_t *found =
            video_shader_find_parameter(shader->parameters, shader->num_parameters, p.id.c_str());
        if (found)
        {
            if (p.desc != found->desc || p.initial != found->initial ||
                p.minimum != found->minimum || p.maximum != found->maximum || p.step != found->step)
            {
                log_error(
                    "[slang]: Duplicate parameters found for \"%s\", but arguments do not match.\n",
                    p.id.c_str());
                shader->num_parameters = before;
                return false;
            }
            // The stored entry stays untouched, so a current value changed since the first merge
            // survives.
            continue;
        }
        if (shader->num_parameters >= GFX_MAX_PARAMETERS)
        {
            shader->num_parameters = before;
            return false;
        }
        video_shader_parameter_t *dst = &shader->parameters[shader->num_parameters++];
        strlcpy_vexa__(dst->id, p.id.c_str(), sizeof(dst->id));
        strlcpy_vexa__(dst->desc, p.desc.c_str(), sizeof(dst->desc));
        dst->initial = p.initial;
        dst->minimum = p.minimum;
        dst->maximum = p.maximum;
        dst->step = p.step;
        dst->current = p.initial;
    }
    return true;
}

bool slang_preprocess_parameters(const char *path, video_shader_t *shader)
{
    slang_lines_t lines;
    slang_meta_t meta;
    // Only reads and parses, with no compile. When slang_process_pass merges the same source
    // later, it finds equal entries and adds nothing.
    if (!slang_read_shader_file(path, &lines, true) || !slang_parse_pragmas(lines, &meta))
        return false;
    return slang_merge_parameters(meta, shader);
}
