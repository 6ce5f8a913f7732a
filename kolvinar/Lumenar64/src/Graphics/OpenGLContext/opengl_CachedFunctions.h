// The cache of GL state through which every state change of the back end passes: a setter makes
// its GL call only when the value differs from the one it last set.
#pragma once

#include <unordered_map>

#include "Graphics/ObjectHandle.h"
#include "Graphics/OpenGLContext/opengl_GLInfo.h"
#include "Graphics/Parameter.h"

namespace opengl
{

template <typename T>
class Cached1
{
public:
    bool update(T value)
    {
        if (value == m_cached)
            return false;
        m_cached = value;
        return true;
    }
    void reset()
    {
        m_cached = T();
    }

protected:
    T m_cached = T();
};

template <typename T1, typename T2>
class Cached2
{
public:
    bool update(T1 p1, T2 p2)
    {
        if (p1 == m_p1 && p2 == m_p2)
            return false;
        m_p1 = p1;
        m_p2 = p2;
        return true;
    }
    void reset()
    {
        m_p1 = T1();
        m_p2 = T2();
    }

protected:
    T1 m_p1 = T1();
    T2 m_p2 = T2();
};

class Cached4
{
public:
    bool update(graphics::Parameter p1, graphics::Parameter p2, graphics::Parameter p3,
                graphics::Parameter p4)
    {
        if (p1 == m_p1 && p2 == m_p2 && p3 == m_p3 && p4 == m_p4)
            return false;
        m_p1 = p1;
        m_p2 = p2;
        m_p3 = p3;
        m_p4 = p4;
        return true;
    }
    void reset()
    {
        m_p1.reset();
        m_p2.reset();
        m_p3.reset();
        m_p4.reset();
    }
    // The four integers last set; false when they are not known (reset since).
    bool get(s32 &v1, s32 &v2, s32 &v3, s32 &v4) const
    {
        if (!m_p1.isValid() || !m_p2.isValid() || !m_p3.isValid() || !m_p4.isValid())
            return false;
        v1 = s32(m_p1);
        v2 = s32(m_p2);
        v3 = s32(m_p3);
        v4 = s32(m_p4);
        return true;
    }

protected:
    graphics::Parameter m_p1, m_p2, m_p3, m_p4;
};

class CachedEnable : public Cached1<graphics::Parameter>
{
public:
    CachedEnable() = default;
    explicit CachedEnable(graphics::Parameter parameter) : m_parameter(parameter) {}
    void enable(bool enable);
    u32 get() const
    {
        return u32(m_cached);
    }

private:
    graphics::Parameter m_parameter;
};

class CachedBindTexture : public Cached2<graphics::Parameter, graphics::ObjectHandle>
{
public:
    void bind(graphics::Parameter tmu, graphics::Parameter target, graphics::ObjectHandle name);
};

class CachedBindFramebuffer : public Cached2<graphics::Parameter, graphics::ObjectHandle>
{
public:
    void bind(graphics::Parameter target, graphics::ObjectHandle name);
};

class CachedBindRenderbuffer : public Cached2<graphics::Parameter, graphics::ObjectHandle>
{
public:
    void bind(graphics::Parameter target, graphics::ObjectHandle name);
};

class CachedBindBuffer : public Cached2<graphics::Parameter, graphics::ObjectHandle>
{
public:
    void bind(graphics::Parameter target, graphics::ObjectHandle name);
};

class CachedCullFace : public Cached1<graphics::Parameter>
{
public:
    void setCullFace(graphics::Parameter mode);
};

class CachedDepthMask : public Cached1<graphics::Parameter>
{
public:
    void setDepthMask(bool enable);
    u32 get() const
    {
        return u32(m_cached);
    }
};

class CachedDepthCompare : public Cached1<graphics::Parameter>
{
public:
    void setDepthCompare(graphics::Parameter mode);
};

class CachedViewport : public Cached4
{
public:
    void setViewport(s32 x, s32 y, s32 width, s32 height);
};

class CachedScissor : public Cached4
{
public:
    void setScissor(s32 x, s32 y, s32 width, s32 height);
};

// The colour's factors and the alpha's: the two-factor form sets both pairs.
class CachedBlending : public Cached4
{
public:
    void setBlending(graphics::Parameter sfactor, graphics::Parameter dfactor);
    void setBlending(graphics::Parameter sfactor, graphics::Parameter dfactor,
                     graphics::Parameter sfactorAlpha, graphics::Parameter dfactorAlpha);
};

class CachedBlendColor : public Cached4
{
public:
    void setBlendColor(f32 red, f32 green, f32 blue, f32 alpha);
};

class CachedClearColor : public Cached4
{
public:
    void setClearColor(f32 red, f32 green, f32 blue, f32 alpha);
};

class CachedVertexAttribArray
{
public:
    static constexpr u32 MaxAttribIndex = 8;
    void enableVertexAttribArray(u32 index, bool enable);
    void reset();

private:
    graphics::Parameter m_attribs[MaxAttribIndex];
};

class CachedUseProgram : public Cached1<graphics::ObjectHandle>
{
public:
    void useProgram(graphics::ObjectHandle program);
};

class CachedTextureUnpackAlignment : public Cached1<int>
{
public:
    CachedTextureUnpackAlignment()
    {
        m_cached = -1;
    }
    void setTextureUnpackAlignment(s32 param);
    // The alignment last set, or GL's initial 4 when none was.
    s32 alignment() const
    {
        return m_cached > 0 ? m_cached : 4;
    }
};

struct texture_params
{
    GLint magFilter = 0;
    GLint minFilter = 0;
    GLint wrapS = 0;
    GLint wrapT = 0;
    GLint maxMipmapLevel = 0;
    GLfloat maxAnisotropy = 0.0f;
};

class CachedFunctions
{
public:
    explicit CachedFunctions(const GLInfo &glinfo);

    CachedEnable *getCachedEnable(graphics::Parameter parameter);
    CachedBindTexture *getCachedBindTexture()
    {
        return &m_bindTexture;
    }
    CachedBindFramebuffer *getCachedBindFramebuffer()
    {
        return &m_bindFramebuffer;
    }
    CachedBindRenderbuffer *getCachedBindRenderbuffer()
    {
        return &m_bindRenderbuffer;
    }
    CachedBindBuffer *getCachedBindBuffer()
    {
        return &m_bindBuffer;
    }
    CachedCullFace *getCachedCullFace()
    {
        return &m_cullFace;
    }
    CachedDepthMask *getCachedDepthMask()
    {
        return &m_depthMask;
    }
    CachedDepthCompare *getCachedDepthCompare()
    {
        return &m_depthCompare;
    }
    CachedViewport *getCachedViewport()
    {
        return &m_viewport;
    }
    CachedScissor *getCachedScissor()
    {
        return &m_scissor;
    }
    CachedBlending *getCachedBlending()
    {
        return &m_blending;
    }
    CachedBlendColor *getCachedBlendColor()
    {
        return &m_blendColor;
    }
    CachedClearColor *getCachedClearColor()
    {
        return &m_clearColor;
    }
    CachedVertexAttribArray *getCachedVertexAttribArray()
    {
        return &m_attribArray;
    }
    CachedUseProgram *getCachedUseProgram()
    {
        return &m_useProgram;
    }
    CachedTextureUnpackAlignment *getCachedTextureUnpackAlignment()
    {
        return &m_unpackAlignment;
    }
    std::unordered_map<u32, texture_params> *getTexParams()
    {
        return &m_texparams;
    }

private:
    std::unordered_map<u32, texture_params> m_texparams;
    std::unordered_map<u32, CachedEnable> m_enables;
    CachedBindTexture m_bindTexture;
    CachedBindFramebuffer m_bindFramebuffer;
    CachedBindRenderbuffer m_bindRenderbuffer;
    CachedBindBuffer m_bindBuffer;
    CachedCullFace m_cullFace;
    CachedDepthMask m_depthMask;
    CachedDepthCompare m_depthCompare;
    CachedViewport m_viewport;
    CachedScissor m_scissor;
    CachedBlending m_blending;
    CachedBlendColor m_blendColor;
    CachedClearColor m_clearColor;
    CachedVertexAttribArray m_attribArray;
    CachedUseProgram m_useProgram;
    CachedTextureUnpackAlignment m_unpackAlignment;
};

} // namespace opengl
