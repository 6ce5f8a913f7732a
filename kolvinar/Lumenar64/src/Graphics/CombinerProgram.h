// A linked combiner program and the renderer's table of them.
#pragma once

#include <map>
#include <vector>

#include "CombinerKey.h"
#include "Types.h"

namespace graphics
{

class CombinerProgram
{
public:
    virtual ~CombinerProgram() {}
    // Make this program the current GL program.
    virtual void activate() = 0;
    // Make it current and upload the uniforms that changed (all of them when forced).
    virtual void update(bool force) = 0;
    virtual const CombinerKey &getKey() const = 0;
    virtual bool usesTexture() const = 0;
    virtual bool usesTile(u32 t) const = 0;
    virtual bool usesShade() const = 0;
    virtual bool usesLOD() const = 0;
    virtual bool usesHwLighting() const = 0;
    // One shader storage record; false (buffer untouched) when the driver gives no binary.
    virtual bool getBinaryForm(std::vector<char> &buffer) = 0;

    // The renderer settings that change generated shader text, one bit each.
    static u32 getShaderCombinerOptionsBits();
};

typedef std::map<CombinerKey, CombinerProgram *> Combiners;

} // namespace graphics
