// A graphics context, combiner cache and GL wrapper for the renderer that draw nothing and record
// what the renderer asked of them. Linked in place of the GL back end (kolvinar_recording).
#pragma once

#include <map>
#include <vector>

#include "DrawingState.h"
#include "Graphics/Context.h"
#include "GraphicsDrawer.h"
#include "Types.h"
#include "gSP.h"

namespace recording
{

struct TriangleDraw
{
    u32 mode = 0;
    u32 elementsType = 0;
    bool flatColors = false;
    std::vector<SPVertex> vertices;
    std::vector<u16> elements;
    std::vector<TriangleEdges> edges;   // one a vertex when the draw had edge records
    std::vector<TrianglePlanes> planes; // the plane records the edge records index
};

struct RectDraw
{
    u32 mode = 0;
    bool texrect = false;
    std::vector<RectVertex> vertices;
    u32 minFilter = 0, magFilter = 0; // of the last texture parameters set before the draw
};

struct CombinerUpdate
{
    u64 mux = 0;
    u64 otherMode = 0;
    DrawingState state = DrawingState::Non;
};

struct Texture
{
    u32 target = 0;
    u32 width = 0, height = 0;
    u32 levels = 0;
    u32 internalFormat = 0, format = 0, type = 0;
    std::vector<u8> level0;
};

struct Log
{
    std::vector<TriangleDraw> triangles;
    std::vector<RectDraw> rects;
    std::vector<CombinerUpdate> combinerUpdates;
    std::map<u32, bool> enabled;
    u32 blendSrc = 0, blendDst = 0, blendSrcAlpha = 0, blendDstAlpha = 0;
    f32 blendColor[4] = {};
    u32 depthCompare = 0;
    bool depthWrite = false;
    u32 cullMode = 0;
    s32 viewport[4] = {};
    s32 scissor[4] = {};
    u32 colorClears = 0, depthClears = 0;
    // The filters of the last texture parameters set (GL enum values).
    u32 minFilter = 0, magFilter = 0;
    u32 swaps = 0;
    u32 inits = 0, destroys = 0;
    std::map<u32, Texture> textures;
    u32 boundDrawFramebuffer = 0;
    u32 boundReadFramebuffer = 0;

    bool isEnabled(const graphics::EnableParam &p) const;
};

Log &log();
void reset();

// What the combiner program made current by CombinerInfo::update samples: tiles 0 and 1.
void setCombinerUsesTiles(bool tile0, bool tile1);

// Pixels the colour-buffer reader returns (RGBA bytes, row after row), and the floats the depth
// read buffer returns; an empty vector makes the read answer nothing.
void setColorReadback(std::vector<u8> rgba);
void setDepthReadback(std::vector<f32> depths);

// The name the next created GL object gets (names count up from it); a lost context hands out
// the same name again and again. Answers the name it replaces.
u32 setNextName(u32 name);

} // namespace recording
