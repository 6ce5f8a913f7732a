// The fixed special programs: depth fog, texture-rectangle drawing, frame-buffer copies,
// post-processing and text.
#pragma once

#include "Graphics/CombinerProgram.h"

namespace graphics
{

class ShaderProgram : public CombinerProgram
{
public:
    void activate() override = 0;
    void update(bool) override {}
    const CombinerKey &getKey() const override
    {
        return CombinerKey::getEmpty();
    }
    bool usesTexture() const override
    {
        return true;
    }
    bool usesTile(u32 t) const override
    {
        return t == 0;
    }
    bool usesShade() const override
    {
        return false;
    }
    bool usesLOD() const override
    {
        return false;
    }
    bool usesHwLighting() const override
    {
        return false;
    }
    bool getBinaryForm(std::vector<char> &) override
    {
        return false;
    }
};

class TexrectDrawerShaderProgram : public ShaderProgram
{
public:
    virtual void setTextureSize(u32 width, u32 height) = 0;
    virtual void setEnableAlphaTest(int enable) = 0;
};

class TextDrawerShaderProgram : public ShaderProgram
{
public:
    virtual void setTextColor(float *rgba) = 0;
};

} // namespace graphics
