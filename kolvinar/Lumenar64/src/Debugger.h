// The frame debugger is present only as an interface: every operation does nothing.
#pragma once

#include "Graphics/Context.h"

class Debugger
{
public:
    void checkDebugState() {}
    void addTriangles(const graphics::Context::DrawTriangleParameters &) {}
    void addRects(const graphics::Context::DrawRectParameters &) {}
    void draw() {}
    bool isDebugMode() const
    {
        return false;
    }
};

extern Debugger g_debugger;
