// The parts of the triangle programs that draw an RDP triangle from the few primitives bounding
// it: each vertex carries the triangle's edge record (TriangleEdges), and the fragment shader
// keeps the pixels that the RDP's edge walk covers, by its own integer rules.
#pragma once

#include <string>

#include "Graphics/OpenGLContext/GLSL/glsl_CombinerProgramImpl.h"
#include "Graphics/OpenGLContext/opengl_GLInfo.h"

namespace glsl
{

// Whether the triangle programs of this GL carry edge records (they need integer attributes).
bool hasEdgeCoverage(const opengl::GLInfo &glinfo);

// The vertex shader's inputs and flat outputs of the record, and their copy inside main.
std::string edgeVertexDeclarations();
std::string edgeVertexCopy();

// The rule a program draws a triangle's pixels by: the corner sample's (one and two cycles), that
// of every pixel a quarter line reaches (fill and copy), or in anti-aliased draws that of any
// coverage, the program counting the pixel's coverage into edgeCvg.
enum class EdgeRule
{
    Corner,
    Reach,
    Counted
};

// The fragment shader's flat inputs, the uniforms and edgeCoverage(): it discards a pixel the
// triangle does not cover by the rule given and answers whether the pixel takes the second fill
// pixel.
// With planes (the plane records a draw may hand over, 0 for none) the program also reads the
// draw's plane records: edgeReadPlanes() sets edgeStwz and edgeDepth, and EDGE_DEPTH(z) is the
// depth the program writes in place of the primitives' z.
// shift: the program serves draws of 1 << shift samples a pixel (CombinerKey::sampleShift), and
// steps its samples by shifts and masks; -1 for a program that divides by the uniform's count.
std::string edgeFragmentFunctions(EdgeRule rule, u32 planes, int shift = -1);
// The first statement of main, and the lines after shadeColor is set that take it as the rule's
// programs do: from the record's shade planes by the corner rule, and by the reach rule the fill
// pixel of odd columns or the vertices' shade kept within 0-1 (the planes are interpolated
// unclamped).
std::string edgeCoverageCall(u32 planes);
std::string edgeShadeColor(EdgeRule rule);
// The lines after that which make the combiner read the primitive colour of a record that holds
// one (PrimInRecord) in place of the uniform.
std::string edgePrimColor();
// For textured programs: edgeTexCoords() (with the texture uniforms it reads), which takes the
// texture coordinates of a record with texture planes from edgeStwz, and the lines of main (after
// the shade) that make the texture engine read them in place of the primitives' coordinates.
// filtered: the program may filter (a point-sampled draw's never moves a cached frame buffer's
// coordinates by the filter's half texel); declareFilterMode: the program has not declared
// uTextureFilterMode before.
std::string edgeTextureFunctions(bool filtered, bool declareFilterMode);
std::string edgeTexCoordsCall();
// The lines that take texCoord (texels of the tile, after its scale) to the two tiles' places in
// their cached textures: out + "0" and out + "1" (the vertex shader's outputs, edgeTexCoords' own).
std::string cacheTexCoordsText(const std::string &out, bool filtered);

// uEdgeSamples: the samples a pixel of the draw buffer, 0 for a draw without edge records; and
// uEdgeScreen: the window position of the buffer's origin and the samples a window pixel along x
// and y, as the screen-space viewport of the draw buffer gives them.
UniformGroup *createEdgeScreenUniform(u32 program);

} // namespace glsl
