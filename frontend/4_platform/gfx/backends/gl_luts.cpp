// Lookup textures of a GLSL preset, loaded by the GL driver for the GLSL back end.
#include "4_platform/gfx/backends/gl_common.h"

#include <cstdlib>

#include <formats/image.h>
#include <log/log.h>

#include "4_platform/gfx/shaders/drivers/shader_glsl.h"

// Decodes each lookup image of a preset, uploads it into its own GL texture and frees the pixels
// straight after. A null shader or one without lookups counts as success, while the first image
// that fails to load ends the loop with false.
bool gl_load_luts(const video_shader_t *shader, unsigned *textures_lut)
{
    unsigned count = shader ? shader->luts : 0;
    if (count > GFX_MAX_TEXTURES)
        count = GFX_MAX_TEXTURES;
    if (!count)
        return true;
    glGenTextures((GLsizei)count, textures_lut);
    for (unsigned i = 0; i < count; i++)
    {
        const video_shader_lut_t *lut = &shader->lut[i];
        texture_image img{};
        img.supports_rgba = video_state_get_ptr()->use_rgba;
        if (!image_texture_load(&img, lut->path))
        {
            log_error("[GL]: Failed to load texture image from: \"%s\"\n", lut->path);
            glBindTexture(GL_TEXTURE_2D, 0);
            return false;
        }
        log_info("[GL]: Loaded texture image from: \"%s\" ...\n", lut->path);
        // Bit 1 asks for mipmaps and bit 0 for nearest filtering, so a mipmapped nearest lookup
        // gives 2 + 1 = 3.
        unsigned filter =
            (lut->mipmap ? 2u : 0u) + (lut->filter == SHADER_FILTER_NEAREST ? 1u : 0u);
        gl_load_texture_image(nullptr, textures_lut[i], lut->wrap, filter, 4, img.width, img.height,
                              img.pixels, 4);
        std::free(img.pixels);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    return true;
}
