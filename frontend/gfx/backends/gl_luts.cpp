// Lookup textures of a GLSL preset, loaded for the GLSL back end.
#include <GLES3/gl3.h>

#include <cstdlib>

#include <formats/image.h>
#include <log/log.h>

#include "gfx/drivers_shader/shader_glsl.h"

static GLenum lut_wrap(shader_wrap_t wrap)
{
    switch (wrap)
    {
    case SHADER_WRAP_REPEAT:
        return GL_REPEAT;
    case SHADER_WRAP_MIRRORED_REPEAT:
        return GL_MIRRORED_REPEAT;
    default:
        // GLES has no border colour: clamp to border reads the edge.
        return GL_CLAMP_TO_EDGE;
    }
}

// Fills textures_lut in the order of shader->lut, so a lookup texture and its GL name share an
// index; the array must have room for count names. A null shader, or one without lookup textures,
// succeeds without a GL call. The first image that cannot be loaded ends the loop with false.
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
        img.supports_rgba = true; // GLES takes R, G, B, A bytes
        if (!image_texture_load(&img, lut->path))
        {
            log_error("[GL]: Failed to load texture image from: \"%s\"\n", lut->path);
            glBindTexture(GL_TEXTURE_2D, 0);
            return false;
        }
        log_info("[GL]: Loaded texture image from: \"%s\" ...\n", lut->path);
        bool nearest = lut->filter == SHADER_FILTER_NEAREST;
        GLenum mag = nearest ? GL_NEAREST : GL_LINEAR;
        // Only the minification filter may name mipmap modes; GL rejects them for magnification. A
        // linear lookup with mipmaps gets GL_LINEAR for mag and GL_LINEAR_MIPMAP_LINEAR for min.
        GLenum min = lut->mipmap ? (nearest ? GL_NEAREST_MIPMAP_NEAREST : GL_LINEAR_MIPMAP_LINEAR) : mag;
        glBindTexture(GL_TEXTURE_2D, textures_lut[i]);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, (GLint)lut_wrap(lut->wrap));
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, (GLint)lut_wrap(lut->wrap));
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, (GLint)mag);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, (GLint)min);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, (GLsizei)img.width, (GLsizei)img.height, 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, img.pixels);
        // The smaller levels are computed from level 0, so the upload has to come first. Without
        // them a mipmap minification filter would leave the texture incomplete.
        if (lut->mipmap)
            glGenerateMipmap(GL_TEXTURE_2D);
        // glTexImage2D has taken its own copy of the pixels when it returns.
        std::free(img.pixels);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    return true;
}
