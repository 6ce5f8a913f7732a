// A 32-bit graphics API value and its typed forms. The all-ones pattern means "not set".
#pragma once

#include <cstring>

#include "Types.h"

namespace graphics
{

class Parameter
{
public:
    Parameter() : m_iparameter(0xFFFFFFFFu) {}
    Parameter(u32 value) : m_iparameter(value) {}
    Parameter(s32 value) : m_iparameter(static_cast<u32>(value)) {}
    Parameter(f32 value) : m_fparameter(value) {}

    operator u32() const
    {
        return m_iparameter;
    }
    operator s32() const
    {
        return static_cast<s32>(m_iparameter);
    }
    operator f32() const
    {
        return m_fparameter;
    }

    bool isValid() const
    {
        return m_iparameter != 0xFFFFFFFFu;
    }
    void reset()
    {
        m_iparameter = 0xFFFFFFFFu;
    }

    bool operator==(const Parameter &other) const
    {
        return m_iparameter == other.m_iparameter;
    }
    bool operator!=(const Parameter &other) const
    {
        return m_iparameter != other.m_iparameter;
    }

private:
    union
    {
        u32 m_iparameter;
        f32 m_fparameter;
    };
};

#define GRAPHICS_TYPED_PARAMETER(Name)                                                             \
    class Name : public Parameter                                                                  \
    {                                                                                              \
    public:                                                                                        \
        Name() {}                                                                                  \
        Name(u32 value) : Parameter(value) {}                                                      \
    }

GRAPHICS_TYPED_PARAMETER(ImageUnitParam);
GRAPHICS_TYPED_PARAMETER(TextureUnitParam);
GRAPHICS_TYPED_PARAMETER(ColorFormatParam);
GRAPHICS_TYPED_PARAMETER(InternalColorFormatParam);
GRAPHICS_TYPED_PARAMETER(DatatypeParam);
GRAPHICS_TYPED_PARAMETER(TextureTargetParam);
GRAPHICS_TYPED_PARAMETER(BufferTargetParam);
GRAPHICS_TYPED_PARAMETER(TextureParam);
GRAPHICS_TYPED_PARAMETER(BufferAttachmentParam);
GRAPHICS_TYPED_PARAMETER(EnableParam);
GRAPHICS_TYPED_PARAMETER(ImageAccessModeParam);
GRAPHICS_TYPED_PARAMETER(CullModeParam);
GRAPHICS_TYPED_PARAMETER(CompareParam);
GRAPHICS_TYPED_PARAMETER(BlendParam);
GRAPHICS_TYPED_PARAMETER(DrawModeParam);
GRAPHICS_TYPED_PARAMETER(BlitMaskParam);

#undef GRAPHICS_TYPED_PARAMETER

} // namespace graphics
