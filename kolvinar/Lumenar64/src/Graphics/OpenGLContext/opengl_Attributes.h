// The fixed vertex attribute locations shared by the drawers and every program.
#pragma once

namespace opengl
{

namespace triangleAttrib
{
constexpr unsigned position = 0;
constexpr unsigned color = 1;
constexpr unsigned texcoord = 2;
constexpr unsigned numlights = 3;
constexpr unsigned modify = 4;
// The three integer vectors of an RDP triangle's edge record (TriangleEdges).
constexpr unsigned edgeX = 8;
constexpr unsigned edgeSlope = 9;
constexpr unsigned edgeY = 10;
// Its shade planes: the start values, DcDx, DcDe and DcDy.
constexpr unsigned edgeShade = 11;
constexpr unsigned edgeShadeDx = 12;
constexpr unsigned edgeShadeDe = 13;
constexpr unsigned edgeShadeDy = 14;
} // namespace triangleAttrib

namespace rectAttrib
{
constexpr unsigned position = 5;
constexpr unsigned texcoord0 = 6;
constexpr unsigned texcoord1 = 7;
} // namespace rectAttrib

// The uniform block binding of the triangle programs' plane records (TrianglePlanes).
constexpr unsigned kPlanesBinding = 0;

} // namespace opengl
