// The shader preset reader over one configuration text: pass keys, scale keys, lookup textures
// and parameter values.
#include <cstdint>
#include <memory>
#include <new>
#include <string>

#include <file/config_file.h>

#include "4_platform/gfx/shaders/video_shader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static video_shader_t *shader = new video_shader_t();
    std::string text(reinterpret_cast<const char *>(data), size);
    config_file_t *conf =
        config_file_new_from_string(text.c_str(), "/nonexistent/fuzz/preset.glslp");
    if (!conf)
        return 0;
    if (video_shader_read_conf_preset(conf, shader))
    {
        // A record that was read is whole: its counts stay inside its tables.
        if (shader->passes > GFX_MAX_SHADERS || shader->luts > GFX_MAX_TEXTURES ||
            shader->num_parameters > GFX_MAX_PARAMETERS)
            __builtin_trap();
        video_shader_load_parameter_values(conf, shader);
    }
    config_file_free(conf);
    return 0;
}
