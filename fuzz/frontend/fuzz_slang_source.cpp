// The slang reader, its pragmas and the stage split over a set of files held in memory. The
// input is split at every NUL byte: the first piece is "/fuzz/main.slang", the next ones are
// "/fuzz/1.h", "/fuzz/2.h" ... which the pieces may include, also in cycles.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "4_platform/gfx/shaders/drivers/slang_preprocess.h"
#include "4_platform/gfx/shaders/video_shader.h"

namespace
{

std::map<std::string, std::string> files;

bool read_from_memory(const char *path, char **buf, int64_t *len)
{
    auto it = files.find(path);
    if (it == files.end())
        return false;
    *buf = (char *)std::malloc(it->second.size() + 1);
    if (!*buf)
        return false;
    std::memcpy(*buf, it->second.data(), it->second.size());
    (*buf)[it->second.size()] = '\0';
    *len = (int64_t)it->second.size();
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static video_shader_t *shader = new video_shader_t();
    files.clear();
    std::string all(reinterpret_cast<const char *>(data), size);
    size_t start = 0;
    for (unsigned n = 0; start <= all.size() && n < 16; n++)
    {
        size_t end = all.find('\0', start);
        if (end == std::string::npos)
            end = all.size();
        files[n ? "/fuzz/" + std::to_string(n) + ".h" : "/fuzz/main.slang"] =
            all.substr(start, end - start);
        start = end + 1;
    }
    slang_set_file_reader(read_from_memory);
    slang_lines_t lines;
    if (slang_read_shader_file("/fuzz/main.slang", &lines, true))
    {
        std::string vertex = slang_build_stage_source(lines, "vertex");
        std::string fragment = slang_build_stage_source(lines, "fragment");
        // The stage texts keep the line count of the list.
        size_t vlines = 0, flines = 0;
        for (char c : vertex)
            vlines += c == '\n';
        for (char c : fragment)
            flines += c == '\n';
        if (vlines != lines.size() || flines != lines.size())
            __builtin_trap();
        slang_meta_t meta;
        if (slang_parse_pragmas(lines, &meta))
        {
            shader->num_parameters = 0;
            slang_merge_parameters(meta, shader);
            if (shader->num_parameters > GFX_MAX_PARAMETERS)
                __builtin_trap();
        }
    }
    slang_set_file_reader(nullptr);
    return 0;
}
