// The name of a graphics object (texture, framebuffer, renderbuffer, buffer or program); 0 is none.
#pragma once

#include "Types.h"

namespace graphics
{

class ObjectHandle
{
public:
    ObjectHandle() : m_name(0) {}
    explicit ObjectHandle(u32 name) : m_name(name) {}

    explicit operator u32() const
    {
        return m_name;
    }

    bool operator==(const ObjectHandle &other) const
    {
        return m_name == other.m_name;
    }
    bool operator!=(const ObjectHandle &other) const
    {
        return m_name != other.m_name;
    }
    bool operator<(const ObjectHandle &other) const
    {
        return m_name < other.m_name;
    }

    bool isNotNull() const
    {
        return m_name != 0;
    }
    void reset()
    {
        m_name = 0;
    }

    // Always 0.
    static const ObjectHandle null;
    // The frontend's framebuffer: the renderer stores it here before it starts the context.
    static ObjectHandle defaultFramebuffer;

private:
    u32 m_name;
};

} // namespace graphics
