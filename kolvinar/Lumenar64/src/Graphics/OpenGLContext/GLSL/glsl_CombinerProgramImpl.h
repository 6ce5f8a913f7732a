// One linked combiner program with its uniform groups.
#pragma once

#include <memory>
#include <vector>

#include "Graphics/CombinerProgram.h"
#include "Graphics/ObjectHandle.h"
#include "Graphics/OpenGLContext/GLSL/glsl_CombinerInputs.h"

namespace opengl
{
class CachedUseProgram;
}

namespace glsl
{

class UniformGroup
{
public:
    virtual ~UniformGroup() = default;
    virtual void update(bool force) = 0;
};

typedef std::vector<std::unique_ptr<UniformGroup>> UniformGroups;

class CombinerProgramImpl : public graphics::CombinerProgram
{
public:
    // `linked` is false for a program whose shaders did not compile or link: it is never saved
    // and the back end does not draw with it.
    CombinerProgramImpl(const CombinerKey &key, u32 program, opengl::CachedUseProgram *useProgram,
                        const CombinerInputs &inputs, UniformGroups &&uniforms, bool linked = true);
    ~CombinerProgramImpl() override;

    void activate() override;
    void update(bool force) override;
    const CombinerKey &getKey() const override
    {
        return m_key;
    }
    bool usesTexture() const override
    {
        return m_inputs.usesTexture();
    }
    bool usesTile(u32 t) const override
    {
        return m_inputs.usesTile(t);
    }
    bool usesShade() const override
    {
        return m_inputs.usesShade();
    }
    bool usesLOD() const override
    {
        return m_inputs.usesLOD();
    }
    bool usesHwLighting() const override
    {
        return m_inputs.usesHwLighting();
    }
    bool getBinaryForm(std::vector<char> &buffer) override;

    u32 getProgram() const
    {
        return u32(m_program);
    }
    const CombinerInputs &getInputs() const
    {
        return m_inputs;
    }
    // False only for a combiner program that did not link; special programs count as linked.
    static bool isLinked(const graphics::CombinerProgram *program);

private:
    bool m_bNeedUpdate = true;
    CombinerKey m_key;
    graphics::ObjectHandle m_program;
    opengl::CachedUseProgram *m_useProgram;
    CombinerInputs m_inputs;
    UniformGroups m_uniforms;
    bool m_linked;
};

} // namespace glsl
