// Texture operations, each done by an object chosen once per context start.
#pragma once

#include <unordered_map>

#include "Graphics/Context.h"
#include "Graphics/OpenGLContext/opengl_CachedFunctions.h"
#include "Graphics/OpenGLContext/opengl_GLInfo.h"

namespace opengl
{

class Create2DTexture
{
public:
    virtual ~Create2DTexture() {}
    virtual graphics::ObjectHandle createTexture(graphics::Parameter target) = 0;
};

class Init2DTexture
{
public:
    virtual ~Init2DTexture() {}
    virtual void init2DTexture(const graphics::Context::InitTextureParams &params) = 0;
    // Told that a texture was deleted.
    virtual void reset(graphics::ObjectHandle deleted) = 0;
};

class Update2DTexture
{
public:
    virtual ~Update2DTexture() {}
    virtual void update2DTexture(const graphics::Context::UpdateTextureDataParams &params) = 0;
};

class Set2DTextureParameters
{
public:
    virtual ~Set2DTextureParameters() {}
    virtual void setTextureParameters(const graphics::Context::TexParameters &parameters) = 0;
};

class TextureManipulationObjectFactory
{
public:
    TextureManipulationObjectFactory(const GLInfo &glinfo, CachedFunctions &cachedFunctions);

    Create2DTexture *getCreate2DTexture() const;
    Init2DTexture *getInit2DTexture() const;
    Update2DTexture *getUpdate2DTexture() const;
    Set2DTextureParameters *getSet2DTextureParameters() const;

private:
    const GLInfo &m_glInfo;
    CachedFunctions &m_cachedFunctions;
};

} // namespace opengl
