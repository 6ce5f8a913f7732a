// A piece of GLSL text; most are fixed when the builder is made, a few are composed per program.
#pragma once

#include <sstream>
#include <string>

namespace glsl
{

class ShaderPart
{
public:
    virtual ~ShaderPart() = default;
    virtual void write(std::stringstream &shader) const
    {
        shader << m_part;
    }
    const std::string &text() const
    {
        return m_part;
    }

protected:
    std::string m_part;
};

} // namespace glsl
