// Software depth rendering into the game's depth buffer in RDRAM.
#pragma once

#include "Types.h"

struct SPVertex;

f32 renderTriangles(const SPVertex *_pVertices, const u16 *_pElements, u32 _numElements);
