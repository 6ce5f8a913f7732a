// The "#pragma parameter" line scan of GLSL sources, and the blanking of those lines before a
// source goes to the GL compiler.
#include <cstdint>
#include <cstring>
#include <string>

#include "4_platform/gfx/shaders/drivers/shader_glsl.h"
#include "4_platform/gfx/shaders/video_shader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string text(reinterpret_cast<const char *>(data), size);
    size_t start = 0;
    while (start <= text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        video_shader_parameter_t p{};
        if (video_shader_parse_parameter_line(line.c_str(), &p) &&
            (std::strlen(p.id) >= sizeof(p.id) || std::strlen(p.desc) >= sizeof(p.desc)))
            __builtin_trap();
        start = end + 1;
    }
    std::string source = text;
    glsl_strip_parameter_pragmas(&source[0]);
    // Blanking keeps every byte count and every line break.
    if (source.size() != text.size())
        __builtin_trap();
    for (size_t i = 0; i < text.size(); i++)
        if ((text[i] == '\n') != (source[i] == '\n'))
            __builtin_trap();
    if (source.find("#pragma parameter") != std::string::npos &&
        std::strlen(source.c_str()) == source.size())
        __builtin_trap();
    return 0;
}
