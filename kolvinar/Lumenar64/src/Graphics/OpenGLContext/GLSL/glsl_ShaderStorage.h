// Keeps the combiner programs between runs: a keys file per game and GL flavour, and a file of
// program binaries used while the driver and the option bits are unchanged.
#pragma once

#include <string>

#include "Graphics/CombinerProgram.h"
#include "Graphics/OpenGLContext/GLSL/glsl_ShaderStorageFormat.h"
#include "Graphics/OpenGLContext/opengl_GLInfo.h"

namespace opengl
{
class CachedUseProgram;
}

namespace glsl
{

class ShaderStorage
{
public:
    ShaderStorage(const opengl::GLInfo &glinfo, opengl::CachedUseProgram *useProgram);

    bool saveShadersStorage(const graphics::Combiners &combiners) const;
    // Adds programs to the map; what was there stays.
    bool loadShadersStorage(graphics::Combiners &combiners);

    // The path of the keys ("keys") or shaders ("shaders") file of the running game.
    std::string getStorageFileName(const char *extension) const;

private:
    bool _saveCombinerKeys(const graphics::Combiners &combiners) const;
    bool _loadFromCombinerKeys(graphics::Combiners &combiners);
    bool _loadFromShaders(graphics::Combiners &combiners);

    const u32 m_formatVersion = storage::kShadersFormatVersion;
    const u32 m_keysFormatVersion = storage::kKeysFormatVersion;
    const opengl::GLInfo &m_glinfo;
    opengl::CachedUseProgram *m_useProgram;
};

} // namespace glsl
