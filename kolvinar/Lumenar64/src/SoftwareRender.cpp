#include "SoftwareRender.h"

f32 renderTriangles(const SPVertex*, const u16*, u32)
{
    return 0;
}
