// The set of combiner inputs a program reads (bit i: input code i).
#pragma once

#include "Combiner.h"
#include "Types.h"

namespace glsl
{

class CombinerInputs
{
public:
    CombinerInputs() = default;
    explicit CombinerInputs(int inputs) : m_inputs(inputs) {}
    explicit operator int() const
    {
        return m_inputs;
    }

    // Any t other than 0 means tile 1. Reading only a texel's alpha counts as using the tile,
    // because the whole texel must be fetched.
    bool usesTile(u32 t) const
    {
        return t == 0 ? has(InputTexel0) || has(InputTexel0Alpha)
                      : has(InputTexel1) || has(InputTexel1Alpha);
    }
    bool usesTexture() const
    {
        return usesTile(0) || usesTile(1);
    }
    bool usesLOD() const
    {
        return has(InputLodFraction);
    }
    bool usesNoise() const
    {
        return has(InputNoise);
    }
    bool usesShade() const
    {
        return has(InputShade) || has(InputShadeAlpha);
    }
    // Leaves shade alpha out: the builder lights only programs that read the shade's colour.
    bool usesShadeColor() const
    {
        return has(InputShade);
    }
    bool usesHwLighting() const
    {
        return has(InputHwLight);
    }

    // The mask keeps the shift below 32, so code 33 would set bit 1. has() does not mask and needs
    // codes from 0 to 31.
    void addInput(int input)
    {
        m_inputs |= 1 << (input & 31);
    }
    CombinerInputs &operator+=(const CombinerInputs &other)
    {
        m_inputs |= other.m_inputs;
        return *this;
    }

private:
    bool has(int input) const
    {
        return (m_inputs & (1 << input)) != 0;
    }
    int m_inputs = 0;
};

} // namespace glsl
