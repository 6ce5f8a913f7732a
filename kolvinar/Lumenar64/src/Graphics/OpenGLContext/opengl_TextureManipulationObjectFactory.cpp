#include "Graphics/OpenGLContext/opengl_TextureManipulationObjectFactory.h"

#include "Graphics/OpenGLContext/ThreadedOpenGl/opengl_Wrapper.h"

namespace opengl
{

namespace
{

class GenTexture : public Create2DTexture
{
public:
    graphics::ObjectHandle createTexture(graphics::Parameter) override
    {
        GLuint name = 0;
        FunctionWrapper::wrGenTextures(1, &name);
        return graphics::ObjectHandle(name);
    }
};

class Init2DTexImage : public Init2DTexture
{
public:
    explicit Init2DTexImage(CachedBindTexture *bind) : m_bind(bind) {}

    void init2DTexture(const graphics::Context::InitTextureParams &p) override
    {
        if (p.msaaLevel != 0)
        {
            m_bind->bind(p.textureUnitIndex, graphics::textureTarget::TEXTURE_2D_MULTISAMPLE,
                         p.handle);
            FunctionWrapper::wrTexImage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE,
                                                     GLsizei(p.msaaLevel), u32(p.internalFormat),
                                                     GLsizei(p.width), GLsizei(p.height), GL_FALSE);
            return;
        }
        m_bind->bind(p.textureUnitIndex, p.target, p.handle);
        FunctionWrapper::wrTexImage2D(u32(p.target), GLint(p.mipMapLevel),
                                      GLint(u32(p.internalFormat)), GLsizei(p.width),
                                      GLsizei(p.height), 0, u32(p.format), u32(p.dataType), p.data);
    }

    void reset(graphics::ObjectHandle) override
    {
        m_bind->reset();
    }

private:
    CachedBindTexture *m_bind;
};

class Init2DTexStorage : public Init2DTexture
{
public:
    explicit Init2DTexStorage(CachedBindTexture *bind) : m_bind(bind) {}

    void init2DTexture(const graphics::Context::InitTextureParams &p) override
    {
        if (p.msaaLevel != 0)
        {
            m_bind->bind(p.textureUnitIndex, graphics::textureTarget::TEXTURE_2D_MULTISAMPLE,
                         p.handle);
            FunctionWrapper::wrTexStorage2DMultisample(
                GL_TEXTURE_2D_MULTISAMPLE, GLsizei(p.msaaLevel), u32(p.internalFormat),
                GLsizei(p.width), GLsizei(p.height), GL_FALSE);
            return;
        }
        m_bind->bind(p.textureUnitIndex, p.target, p.handle);
        if (p.handle != m_handle)
        {
            // Storage for every level at the first level's initialisation; later levels upload.
            m_handle = p.handle;
            FunctionWrapper::wrTexStorage2D(u32(p.target), GLsizei(p.mipMapLevels),
                                            u32(p.internalFormat), GLsizei(p.width),
                                            GLsizei(p.height));
        }
        if (p.data != nullptr)
        {
            FunctionWrapper::wrTexSubImage2D(u32(p.target), GLint(p.mipMapLevel), 0, 0,
                                             GLsizei(p.width), GLsizei(p.height), u32(p.format),
                                             u32(p.dataType), p.data);
        }
    }

    void reset(graphics::ObjectHandle deleted) override
    {
        m_bind->reset();
        if (deleted == m_handle)
            m_handle.reset();
    }

private:
    CachedBindTexture *m_bind;
    graphics::ObjectHandle m_handle;
};

class Update2DTexSubImage : public Update2DTexture
{
public:
    explicit Update2DTexSubImage(CachedBindTexture *bind) : m_bind(bind) {}

    void update2DTexture(const graphics::Context::UpdateTextureDataParams &p) override
    {
        m_bind->bind(p.textureUnitIndex, graphics::textureTarget::TEXTURE_2D, p.handle);
        FunctionWrapper::wrTexSubImage2D(GL_TEXTURE_2D, GLint(p.mipMapLevel), GLint(p.x),
                                         GLint(p.y), GLsizei(p.width), GLsizei(p.height),
                                         u32(p.format), u32(p.dataType), p.data);
    }

private:
    CachedBindTexture *m_bind;
};

class SetTexParameters : public Set2DTextureParameters
{
public:
    SetTexParameters(CachedBindTexture *bind, std::unordered_map<u32, texture_params> *texparams,
                     bool supportMipmapLevel)
        : m_bind(bind), m_texparams(texparams), m_supportMipmapLevel(supportMipmapLevel)
    {
    }

    void setTextureParameters(const graphics::Context::TexParameters &p) override
    {
        const u32 name = u32(p.handle);
        auto it = m_texparams->find(name);
        const texture_params *entry = it != m_texparams->end() ? &it->second : nullptr;
        m_bind->bind(p.textureUnitIndex, p.target, p.handle);
        const u32 target = u32(p.target);

        auto seti =
            [&](const graphics::Parameter &value, GLint texture_params::*field, GLenum pname)
        {
            if (!value.isValid())
                return;
            const GLint v = GLint(s32(value));
            if (entry != nullptr && entry->*field == v)
                return;
            FunctionWrapper::wrTexParameteri(target, pname, v);
            (*m_texparams)[name].*field = v;
        };
        seti(p.magFilter, &texture_params::magFilter, GL_TEXTURE_MAG_FILTER);
        seti(p.minFilter, &texture_params::minFilter, GL_TEXTURE_MIN_FILTER);
        seti(p.wrapS, &texture_params::wrapS, GL_TEXTURE_WRAP_S);
        seti(p.wrapT, &texture_params::wrapT, GL_TEXTURE_WRAP_T);
        if (m_supportMipmapLevel)
            seti(p.maxMipmapLevel, &texture_params::maxMipmapLevel, GL_TEXTURE_MAX_LEVEL);
        if (p.maxAnisotropy.isValid())
        {
            const GLfloat v = f32(p.maxAnisotropy);
            if (entry == nullptr || entry->maxAnisotropy != v)
            {
                FunctionWrapper::wrTexParameterf(target, GL_TEXTURE_MAX_ANISOTROPY_EXT, v);
                (*m_texparams)[name].maxAnisotropy = v;
            }
        }
    }

private:
    CachedBindTexture *m_bind;
    std::unordered_map<u32, texture_params> *m_texparams;
    bool m_supportMipmapLevel;
};

} // namespace

TextureManipulationObjectFactory::TextureManipulationObjectFactory(const GLInfo &glinfo,
                                                                   CachedFunctions &cachedFunctions)
    : m_glInfo(glinfo), m_cachedFunctions(cachedFunctions)
{
}

Create2DTexture *TextureManipulationObjectFactory::getCreate2DTexture() const
{
    return new GenTexture;
}

Init2DTexture *TextureManipulationObjectFactory::getInit2DTexture() const
{
    if (m_glInfo.texStorage)
        return new Init2DTexStorage(m_cachedFunctions.getCachedBindTexture());
    return new Init2DTexImage(m_cachedFunctions.getCachedBindTexture());
}

Update2DTexture *TextureManipulationObjectFactory::getUpdate2DTexture() const
{
    return new Update2DTexSubImage(m_cachedFunctions.getCachedBindTexture());
}

Set2DTextureParameters *TextureManipulationObjectFactory::getSet2DTextureParameters() const
{
    return new SetTexParameters(m_cachedFunctions.getCachedBindTexture(),
                                m_cachedFunctions.getTexParams(), !m_glInfo.isGLES2);
}

} // namespace opengl
