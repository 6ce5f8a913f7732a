// The edge-record parts of the triangle programs and their screen mapping uniform.
#include "Graphics/OpenGLContext/GLSL/glsl_EdgeCoverage.h"

#include "DisplayWindow.h"
#include "FrameBuffer.h"
#include "Graphics/OpenGLContext/ThreadedOpenGl/opengl_Wrapper.h"
#include "Graphics/OpenGLContext/opengl_Attributes.h"
#include "GraphicsDrawer.h"

namespace glsl
{

namespace
{

// The record's vectors, as the attributes aName and the flat varyings vName.
const char *const kRecordVectors[] = {"EdgeX",       "EdgeSlope",   "EdgeY",      "EdgeShade",
                                      "EdgeShadeDx", "EdgeShadeDe", "EdgeShadeDy"};

} // namespace

bool hasEdgeCoverage(const opengl::GLInfo &glinfo)
{
    return !glinfo.isGLES2;
}

namespace
{

// A plane's terms that are its record's own, as edgePlaneAt takes them: the three quarters of
// DxDe - DxDy, their low 9 bits cleared (0 where the major edge's x was taken on the first quarter
// line), and the step of the edge fraction's 256ths (DxDx's, its low bit cleared).
std::string planeTermFunctions()
{
    return "highp ivec4 edgeLineTerm(highp int flags, highp ivec4 de, highp ivec4 dy)\n{\n"
           "  highp ivec4 diff = (de >> 9) - (dy >> 9);\n"
           "  return (flags & " +
           std::to_string(graphics::triangleEdges::MajorOnFirstQuarter) +
           ") != 0 ? ivec4(0) : (diff << 8) + (diff << 7);\n}\n"
           "highp ivec4 edgeFracStep(highp ivec4 dx)\n{\n  return (dx >> 8) & ~1;\n}\n";
}

} // namespace

std::string edgeVertexDeclarations()
{
    std::string s;
    for (const char *name : kRecordVectors)
        s += std::string("IN highp ivec4 a") + name + ";\nflat OUT highp ivec4 v" + name + ";\n";
    return s + "flat OUT highp ivec4 vEdgeShadeLine;\nflat OUT highp ivec4 vEdgeShadeFrac;\n" +
           planeTermFunctions();
}

std::string edgeVertexCopy()
{
    std::string s;
    for (const char *name : kRecordVectors)
        s += std::string("  v") + name + " = a" + name + ";\n";
    // The shade planes' terms that are the record's own, taken once a vertex where the
    // rasteriser would take them at every pixel.
    return s + "  vEdgeShadeLine = edgeLineTerm(aEdgeX.w, aEdgeShadeDe, aEdgeShadeDy);\n"
               "  vEdgeShadeFrac = edgeFracStep(aEdgeShadeDx);\n";
}

// The record (see TriangleEdges): vEdgeX holds XH, XM, XL and the flags (bits 0-1 the rule: 1 the
// corner sample, 2 every pixel a quarter line reaches; bit 2 H is the left edge; bit 3 odd columns
// take the second fill pixel; bits 4-7 the samples n a pixel along each axis; bit 8 column x takes
// byte x & 3 of the fill word), vEdgeSlope the three slopes and the second fill pixel or the fill
// word, vEdgeY the walk's first quarter line, YM, and the first and end quarter lines drawn. An
// edge is walked as x + (k - y0) * slope in 16.16 pixels at quarter line k and taken to an eighth
// of a pixel, its lowest bit set where the edge lies past the eighth (the corner rule compares
// the samples with the edges' exact x so); at n samples a pixel the k of sample row J is 4 J / n.
// The products need more than 32 bits: x and the slope are split at bit 13, where the eighths
// start, and the parts summed (the renderer keeps each part's range within 31 bits).
namespace
{

// A plane's value at the pixel's sample in 16.16, as the RDP steps its planes (the shade's in
// levels, s, t, w and z likewise): on line y the major edge's x is taken on the quarter line the
// flags say (its 8.8 pixel fraction and whole column, from the split sums of the walk), the
// line's value is the start value plus DxDe a line, its low 9 bits cleared, plus three quarters
// of DxDe - DxDy where the x was taken on the last quarter line, less the fraction times DxDx in
// 256ths (its low bit cleared), its low 10 bits cleared; each pixel from the edge's column adds
// DxDx. At n samples a pixel, sample (i, j) of a pixel adds i / n DxDx and j / n DxDy. The
// arithmetic wraps at 32 bits as the 9 bits of a shade's integer part that count do not.
// The declaration of n, the samples a pixel: the uniform's, or a constant where the program is
// built for 1 << shift.
std::string samplesDeclaration(int shift)
{
    return shift < 0 ? "  highp int n = uEdgeSamples;\n"
                     : "  const highp int n = " + std::to_string(1 << shift) + ";\n";
}

std::string edgePlaneFunction(int shift)
{
    // One path for every sample count the uniform holds: at 1 the sample's fraction is 0 and adds
    // nothing. (A software rasteriser runs both sides of a branch, even one on a uniform.) Built
    // for 1 << shift samples, the sample's fraction is its low bits and the division a shift; at
    // one sample there is no fraction.
    const std::string first = std::to_string(graphics::triangleEdges::MajorOnFirstQuarter);
    const std::string sub =
        shift < 0 ? "  highp ivec2 f = edgeSample - p * n;\n"
                    "  return v + edgeFloorDiv4(f.x * dx + f.y * dy, n);\n}\n"
        : shift == 0
            ? "  return v;\n}\n"
            : "  highp ivec2 f = edgeSample & " + std::to_string((1 << shift) - 1) +
                  ";\n  return v + ((f.x * dx + f.y * dy) >> " + std::to_string(shift) + ");\n}\n";
    // edgePlaneAt takes the record's own terms (planeTermFunctions), which the vertex shader
    // gives for the shade planes (vEdgeShadeLine, vEdgeShadeFrac).
    return planeTermFunctions() +
           "highp ivec4 edgePlaneAt(highp ivec4 start, highp ivec4 dx, highp ivec4 de, highp "
           "ivec4 dy, highp ivec4 diff, highp ivec4 fracStep)\n{\n" +
           samplesDeclaration(shift) +
           "  highp ivec2 p = edgeFloorDiv2(edgeSample, n);\n"
           "  highp int flags = vEdgeX.w;\n"
           "  bool first = (flags & " +
           first +
           ") != 0;\n"
           "  highp int m = 4 * p.y + (first ? 0 : 3) - vEdgeY.x;\n"
           "  highp int b = (vEdgeX.x & 8191) + m * (vEdgeSlope.x & 8191);\n"
           "  highp int c = (vEdgeX.x >> 13) + m * (vEdgeSlope.x >> 13) + (b >> 13);\n"
           "  highp int xfrac = ((c & 7) << 5) | ((b & 8191) >> 8);\n"
           "  highp ivec4 line = start + (p.y - (vEdgeY.x >> 2)) * de;\n"
           "  highp ivec4 v = (((line & ~0x1FF) + diff - xfrac * fracStep) & ~0x3FF) +\n"
           "                  (p.x - (c >> 3)) * dx;\n" +
           sub +
           "highp ivec4 edgeShadeAt()\n{\n"
           "  return edgePlaneAt(vEdgeShade, vEdgeShadeDx, vEdgeShadeDe, vEdgeShadeDy, "
           "vEdgeShadeLine,\n"
           "                     vEdgeShadeFrac);\n}\n";
}

// The draw's plane records (TrianglePlanes, four vectors each) and what the program takes from
// them: edgeStwz, the record's s, t, w and z at the pixel's sample, and edgeDepth, the depth of
// a record with depth planes (else -1): the 18 bits of z from bit 13 (0 where z is negative), in
// the units of the primitives' z (the 16.16 value times 65537 / 2^47).
std::string edgePlanesFunctions(u32 planes)
{
    using namespace graphics::triangleEdges;
    const std::string count = std::to_string(planes * 4);
    return "layout(std140) uniform EdgePlanes\n{\n  highp ivec4 uEdgePlanes[" + count +
           "];\n};\n"
           "highp ivec4 edgeStwz;\nhighp float edgeDepth = -1.0;\n"
           "#define EDGE_DEPTH(z) (edgeDepth >= 0.0 ? edgeDepth : (z))\n"
           "void edgeReadPlanes()\n{\n"
           "  highp int flags = vEdgeX.w;\n"
           "  highp int i = min(4 * ((flags >> " +
           std::to_string(PlanesShift) + ") & 65535), " + count +
           " - 4);\n"
           "  highp ivec4 dx = uEdgePlanes[i + 1], de = uEdgePlanes[i + 2], dy = uEdgePlanes[i + "
           "3];\n"
           "  edgeStwz = edgePlaneAt(uEdgePlanes[i], dx, de, dy, edgeLineTerm(flags, de, dy), "
           "edgeFracStep(dx));\n"
           "  if ((flags & " +
           std::to_string(DepthPlanes) +
           ") != 0)\n"
           "    edgeDepth = float(max(edgeStwz.w, 0) >> 13) * (65537.0 / 17179869184.0);\n}\n";
}

} // namespace

std::string edgeTextureFunctions(bool filtered, bool declareFilterMode)
{
    // floor(a / b) for b from 1 to 32767 and |a| up to 2^30, without an integer division: a float
    // quotient (within 2^7 of the true one), a second from the remainder, and the last step.
    // The s and t of a perspective record are its 10.5 values times 2^15 over w's 15 bits (w's
    // integer part, at least 1), within 16 bits; the texel coordinate goes on as the vertex
    // shader takes the primitives' (the tile's shift, origin and the cache's place).
    std::string s =
        "uniform highp vec2 uTexScale;\nuniform highp vec2 uTexOffset[2];\n"
        "uniform highp vec2 uCacheScale[2];\nuniform highp vec2 uCacheOffset[2];\n" +
        std::string(filtered && declareFilterMode ? "uniform lowp int uTextureFilterMode;\n" : "") +
        "uniform highp vec2 uCacheShiftScale[2];\nuniform lowp ivec2 uCacheFrameBuffer;\n"
        "highp int edgeDivide(highp int a, highp int b)\n{\n"
        "  highp int q = int(floor(float(a) / float(b)));\n"
        "  q += int(floor(float(a - q * b) / float(b)));\n"
        "  highp int r = a - q * b;\n"
        "  return q + (r >= b ? 1 : 0) - (r < 0 ? 1 : 0);\n}\n"
        "void edgeTexCoords(inout highp vec2 tc0, inout highp vec2 tc1)\n{\n"
        "  highp ivec2 st = edgeStwz.xy >> 16;\n"
        "  if ((vEdgeX.w & " +
        std::to_string(graphics::triangleEdges::PerspectivePlanes) +
        ") != 0) {\n"
        "    highp int w = max(edgeStwz.z >> 16, 1);\n"
        "    st = clamp(ivec2(edgeDivide(st.x * 32768, w), edgeDivide(st.y * 32768, w)), "
        "-32768, 32767);\n"
        "  }\n"
        "  highp vec2 texCoord = vec2(st) * (1.0 / 32.0) * uTexScale;\n";
    return s + cacheTexCoordsText("tc", filtered) + "}\n";
}

std::string cacheTexCoordsText(const std::string &out, bool filtered)
{
    std::string s;
    for (int i = 0; i < 2; ++i)
    {
        const std::string n = std::to_string(i);
        s += "  highp vec2 cacheTc" + n + " = texCoord * uCacheShiftScale[" + n +
             "] - uTexOffset[" + n + "] + uCacheOffset[" + n + "];\n";
        if (filtered)
            s += "  if (uTextureFilterMode != 0 && uCacheFrameBuffer[" + n + "] != 0) cacheTc" + n +
                 " -= vec2(0.5);\n";
        s += "  " + out + n + " = cacheTc" + n + " * uCacheScale[" + n + "];\n";
    }
    return s;
}

std::string edgeTexCoordsCall()
{
    return "  highp vec2 edgeTc0 = vTexCoord0, edgeTc1 = vTexCoord1;\n"
           "  if (uEdgeSamples != 0 && (vEdgeX.w & " +
           std::to_string(graphics::triangleEdges::TexturePlanes) +
           ") != 0) edgeTexCoords(edgeTc0, edgeTc1);\n"
           "#define vTexCoord0 edgeTc0\n#define vTexCoord1 edgeTc1\n";
}

namespace
{

// floor(a / n) for the samples a pixel n as edgeFloorDiv (of an int, its quotient bounded),
// edgeFloorDiv2 (of a sample's coordinates) and, where n is the uniform's, edgeFloorDiv4 (of four
// numbers of any size), and edgeEighths, the walk of an edge at n samples a pixel. shift: the
// program is built for 1 << shift samples, else (-1) n is the uniform's.
std::string sampleDivisionFunctions(int shift)
{
    if (shift < 0)
        return
            // floor(a / n) for n from 1 to 8 without an integer division, which a software
            // rasteriser does lane by lane, and without a branch on n, whose both sides it would
            // run: (a + 1/2) / n lies at least 1 / 2n from a whole number, and its product with the
            // float reciprocal of n is within 2^-23 of it relatively, so its floor is exact while
            // |a| < 2^21 (at a power of two, while |a| < 2^23). Past that the quotient is more than
            // 2^18 eighths, off any screen, and only its side counts; it is bounded so that its
            // product with n fits.
            "highp int edgeFloorDiv(highp int a, highp int n)\n{\n"
            "  highp float q = floor((float(a) + 0.5) * (1.0 / float(n)));\n"
            "  return int(clamp(q, -134217728.0, 134217728.0));\n}\n"
            // The same of a sample's two coordinates.
            "highp ivec2 edgeFloorDiv2(highp ivec2 a, highp int n)\n{\n"
            "  return ivec2(floor((vec2(a) + 0.5) * (1.0 / float(n))));\n}\n"
            // The same of each of four numbers of any size: a = 4096 h + l with l in 0-4095 and h
            // within 2^19, h = q n + r with r in 0 .. n - 1, so floor(a / n) is 4096 q plus
            // floor((4096 r + l) / n), both quotients taken as above. (An integer division of a
            // vector is done lane by lane.)
            "highp ivec4 edgeFloorDiv4(highp ivec4 a, highp int n)\n{\n"
            "  highp float inv = 1.0 / float(n);\n"
            "  highp ivec4 h = a >> 12;\n"
            "  highp ivec4 q = ivec4(floor((vec4(h) + 0.5) * inv));\n"
            "  highp ivec4 t = ((h - q * n) << 12) | (a & 4095);\n"
            "  return (q << 12) + ivec4(floor((vec4(t) + 0.5) * inv));\n}\n"
            // floor((x * n + m * d) / (8192 n)): the eighths of x + m * d / n, the lowest bit set
            // where a remainder is left (the RDP's sticky bit: an edge past a sample's eighth by
            // any fraction lies past the sample).
            "highp int edgeEighths(highp int x, highp int d, highp int m, highp int n)\n{\n"
            "  highp int a = (x >> 13) * n + m * (d >> 13);\n"
            "  highp int b = (x & 8191) * n + m * (d & 8191);\n"
            "  highp int c = a + (b >> 13);\n"
            "  highp int e = edgeFloorDiv(c, n);\n"
            "  return e | ((b & 8191) != 0 || c != e * n ? 1 : 0);\n}\n";
    // At a power of two floor(a / n) is a >> shift for every a, as the quotients above give it
    // for a sample's coordinates and the planes' steps (which edgePlaneAt shifts itself).
    // edgeFloorDiv keeps its bound and the sticky bit its test against e * n; its quotient differs
    // from the one above only where |a| >= 2^23, where both are at least 2^20 eighths from 0 on
    // the same side, past the corner test's limits.
    const std::string k = std::to_string(shift);
    return "highp int edgeFloorDiv(highp int a, highp int n)\n{\n"
           "  return clamp(a >> " +
           k +
           ", -134217728, 134217728);\n}\n"
           "highp ivec2 edgeFloorDiv2(highp ivec2 a, highp int n)\n{\n  return a >> " +
           k +
           ";\n}\n"
           "highp int edgeEighths(highp int x, highp int d, highp int m, highp int n)\n{\n"
           "  highp int a = ((x >> 13) << " +
           k +
           ") + m * (d >> 13);\n"
           "  highp int b = ((x & 8191) << " +
           k +
           ") + m * (d & 8191);\n"
           "  highp int c = a + (b >> 13);\n"
           "  highp int e = edgeFloorDiv(c, n);\n"
           "  return e | ((b & 8191) != 0 || c != (e << " +
           k + ") ? 1 : 0);\n}\n";
}

// The corner rule's test of sample s at n samples a pixel: on the sample row's quarter line, at
// or right of the left edge and left of the right one, each taken up to the next sample column.
const char *const kCornerTest =
    "  highp int k = 4 * s.y;\n"
    "  if (k < vEdgeY.z * n || k >= vEdgeY.w * n) discard;\n"
    // One walk of the major edge and one of the minor edge's half that holds the row: both
    // halves of a select are computed, so the half is chosen first.
    "  bool upper = k < vEdgeY.y * n;\n"
    "  highp int major = edgeEighths(vEdgeX.x, vEdgeSlope.x, k - n * vEdgeY.x, n);\n"
    "  highp int minor = edgeEighths(upper ? vEdgeX.y : vEdgeX.z, upper ? vEdgeSlope.y "
    ": vEdgeSlope.z,\n"
    "                                k - n * (upper ? vEdgeY.x : vEdgeY.y), n);\n"
    "  left = leftMajor ? major : minor;\n"
    "  right = leftMajor ? minor : major;\n"
    "  highp int limit = 4096 * n;\n"
    "  if (s.x < clamp((left * n + 7) >> 3, -limit, limit) || s.x >= clamp((right * n + "
    "7) >> 3, -limit, limit))\n"
    "    discard;\n";

// The coverage of N64 pixel p, 0-8, as the RDP counts it: on each of the pixel's four quarter
// lines within the triangle, two samples, at eighths 0 and 4 of the pixel on the first and third
// quarter lines and at 2 and 6 on the others, each covered at or right of the left edge and left
// of the right one (the edges in eighths with the sticky bit, which makes the compare exact for
// samples on even eighths). The four quarter lines are the four lanes of each vector; the minor
// edge's two halves are both walked and the line's own taken.
const char *const kCoverageCount =
    "highp ivec4 edgeEighths4(highp int x, highp int d, highp ivec4 m)\n{\n"
    "  highp ivec4 b = ivec4(x & 8191) + m * (d & 8191);\n"
    "  highp ivec4 c = ivec4(x >> 13) + m * (d >> 13) + (b >> 13);\n"
    "  return c | ivec4(notEqual(b & 8191, ivec4(0)));\n}\n"
    "highp int edgeCoverageCount(highp ivec2 p, bool leftMajor)\n{\n"
    "  highp ivec4 k = ivec4(4 * p.y) + ivec4(0, 1, 2, 3);\n"
    "  highp ivec4 major = edgeEighths4(vEdgeX.x, vEdgeSlope.x, k - vEdgeY.x);\n"
    "  highp ivec4 upperM = edgeEighths4(vEdgeX.y, vEdgeSlope.y, k - vEdgeY.x);\n"
    "  highp ivec4 lowerL = edgeEighths4(vEdgeX.z, vEdgeSlope.z, k - vEdgeY.y);\n"
    "  highp ivec4 minor = lowerL + ivec4(lessThan(k, ivec4(vEdgeY.y))) * (upperM - lowerL);\n"
    "  highp ivec4 left = leftMajor ? major : minor;\n"
    "  highp ivec4 right = leftMajor ? minor : major;\n"
    "  highp ivec4 live = ivec4(greaterThanEqual(k, ivec4(vEdgeY.z))) * ivec4(lessThan(k, "
    "ivec4(vEdgeY.w)));\n"
    "  highp ivec4 s0 = ivec4(8 * p.x) + ivec4(0, 2, 0, 2);\n"
    "  highp ivec4 s1 = s0 + 4;\n"
    "  highp ivec4 c = live * (ivec4(greaterThanEqual(s0, left)) * ivec4(lessThan(s0, right)) +\n"
    "                          ivec4(greaterThanEqual(s1, left)) * ivec4(lessThan(s1, right)));\n"
    "  return c.x + c.y + c.z + c.w;\n}\n";

} // namespace

std::string edgeFragmentFunctions(EdgeRule rule, u32 planes, int shift)
{
    const bool reachRule = rule == EdgeRule::Reach;
    const bool counted = rule == EdgeRule::Counted;
    // The branches on uniforms (whether the draw has records, the samples a pixel) are taken by
    // the whole draw; the program's cycle type gives the rule.
    std::string s =
        "flat IN highp ivec4 vEdgeX;\nflat IN highp ivec4 vEdgeSlope;\nflat IN highp ivec4 "
        "vEdgeY;\n"
        "flat IN highp ivec4 vEdgeShade;\nflat IN highp ivec4 vEdgeShadeDx;\nflat IN highp ivec4 "
        "vEdgeShadeDe;\nflat IN highp ivec4 vEdgeShadeDy;\n"
        "flat IN highp ivec4 vEdgeShadeLine;\nflat IN highp ivec4 vEdgeShadeFrac;\n"
        "uniform highp vec4 uEdgeScreen;\nuniform highp int uEdgeSamples;\n"
        // The sample the pixel takes, in samples of the draw buffer (set by edgeCoverage).
        "highp ivec2 edgeSample;\n" +
        sampleDivisionFunctions(shift) +
        "highp int edgeEighths1(highp int x, highp int d, highp int m)\n{\n"
        "  return (x >> 13) + m * (d >> 13) + (((x & 8191) + m * (d & 8191)) >> 13);\n}\n" +
        edgePlaneFunction(shift) + (planes != 0 ? edgePlanesFunctions(planes) : std::string()) +
        (counted ? kCoverageCount : "") +
        // edgeCvg: the pixel's coverage (1-8) where the program counts it, else 8.
        (counted ? "uniform lowp int uCvgDest;\nhighp int edgeCvg;\n" : "") +
        "highp int edgeCoverage()\n{\n" + (counted ? "  edgeCvg = 8;\n" : "") +
        "  if (uEdgeSamples == 0) return -1;\n"
        "  highp int flags = vEdgeX.w;\n"
        "  highp ivec2 s = ivec2(floor((gl_FragCoord.xy - uEdgeScreen.xy) * uEdgeScreen.zw));\n"
        "  edgeSample = s;\n"
        "  if ((flags & 3) == 0) return -1;\n" +
        samplesDeclaration(shift) +
        "  bool leftMajor = (flags & 4) != 0;\n"
        "  highp int left, right;\n";
    if (counted)
        // A pixel with any coverage is drawn. At n samples a pixel each screen pixel keeps the
        // corner rule at its own sample, and takes the coverage of the N64 pixel it lies in (at
        // least 1).
        return s + "  highp ivec2 p = s;\n  if (n > 1) {\n" + kCornerTest +
               "    p = edgeFloorDiv2(s, n);\n  }\n"
               "  edgeCvg = edgeCoverageCount(p, leftMajor);\n"
               "  if (edgeCvg == 0) {\n    if (n == 1) discard;\n    edgeCvg = 1;\n  }\n"
               "  return -1;\n}\n";
    if (!reachRule)
        // The sample at the corner.
        return s + kCornerTest + "  return -1;\n}\n";
    // Every pixel from the left edge's to the right edge's that one of the line's quarter lines
    // reaches, on the line's quarter lines within the triangle.
    return s + "  highp ivec2 p = edgeFloorDiv2(s, n);\n"
               "  highp int lo = 32768, hi = -32768;\n"
               "  for (int q = 0; q < 4; ++q) {\n"
               "    highp int k = 4 * p.y + q;\n"
               "    if (k < vEdgeY.z || k >= vEdgeY.w) continue;\n"
               "    highp int major = edgeEighths1(vEdgeX.x, vEdgeSlope.x, k - vEdgeY.x);\n"
               "    bool upper = k < vEdgeY.y;\n"
               "    highp int minor = edgeEighths1(upper ? vEdgeX.y : vEdgeX.z, upper ? "
               "vEdgeSlope.y : vEdgeSlope.z,\n"
               "                                   k - (upper ? vEdgeY.x : vEdgeY.y));\n"
               "    left = leftMajor ? major : minor;\n"
               "    right = leftMajor ? minor : major;\n"
               "    if (left > right) continue;\n"
               "    lo = min(lo, left);\n"
               "    hi = max(hi, right);\n"
               "  }\n"
               "  if (lo > hi || p.x < clamp(lo >> 3, -4096, 4096) || p.x >= clamp((hi >> 3) + 1, "
               "-4096, 4096)) discard;\n"
               "  return p.x;\n"
               "}\n";
}

std::string edgeCoverageCall(u32 planes)
{
    if (planes == 0)
        return "  highp int edgeColumn = edgeCoverage();\n";
    using namespace graphics::triangleEdges;
    return "  highp int edgeColumn = edgeCoverage();\n"
           "  if (uEdgeSamples != 0 && (vEdgeX.w & " +
           std::to_string(TexturePlanes | DepthPlanes) + ") != 0) edgeReadPlanes();\n";
}

// A record with PrimInRecord holds the primitive colour its triangle was drawn with in its last
// slope word, red in the top byte; the combiner's reads of uPrimColor after this take that
// colour, as the uniform holds it (the same product of the byte and 1/255), and the uniform's
// for vertices without such a record.
std::string edgePrimColor()
{
    return "  highp vec4 recordPrimColor = uPrimColor;\n"
           "  if (uEdgeSamples != 0 && (vEdgeX.w & 512) != 0)\n"
           "    recordPrimColor = vec4((ivec4(vEdgeSlope.w) >> ivec4(24, 16, 8, 0)) & 255) * "
           "0.0039215689;\n"
           "#define uPrimColor recordPrimColor\n";
}

// The shade's integer part as a 9-bit number: 256 to 383 saturate, 384 to 511 give 0. By the
// corner rule (with or without the coverage count) the shade is taken as the RDP steps it from the
// record's shade planes; a record of a triangle without shade has zero planes, as its vertices
// carry a zero shade, so the programs take the planes of every record (a software rasteriser
// would compute the vertices' shade too where the program chose between them). In fill and copy
// modes (the reach rule) records carry no planes: the shade is the vertices' (of an interpolated
// shade, a 512th of a level more keeps a value on a level from falling below it), and in fill
// mode edgeColumn, the pixel's column, picks its fill pixel.
std::string edgeShadeColor(EdgeRule rule)
{
    const std::string integerPart =
        "      shadeColor = min(level, 255.0) * (1.0 - step(384.0, level)) / 255.0;\n";
    if (rule != EdgeRule::Reach)
        return "  if (uEdgeSamples != 0 && vEdgeX.w != 0) {\n"
               "      highp vec4 level = vec4((edgeShadeAt() >> 16) & 511);\n" +
               integerPart + "  }\n";
    return "  if (uEdgeSamples != 0 && vEdgeX.w != 0) {\n"
           "    highp int fp = vEdgeSlope.w;\n"
           "    highp int flags = vEdgeX.w;\n"
           "    if (edgeColumn >= 0 && (flags & 256) != 0)\n"
           "      shadeColor = vec4(float((fp >> (24 - 8 * (edgeColumn & 3))) & 255) / 255.0);\n"
           "    else if (edgeColumn >= 0 && (flags & 8) != 0 && (edgeColumn & 1) != 0)\n"
           "      shadeColor = vec4(float((fp >> 11) & 31), float((fp >> 6) & 31), "
           "float((fp >> 1) & 31),\n"
           "                        float(fp & 1) * 31.0) / 31.0;\n"
           "    else {\n"
           "      highp vec4 level = mod(floor(vec4(shadeColor) * 255.0 + 1.0 / 512.0), 512.0);\n" +
           integerPart + "    }\n  }\n";
}

namespace
{

class UEdgeScreen : public UniformGroup
{
public:
    explicit UEdgeScreen(u32 program)
    {
        const GLuint block = opengl::FunctionWrapper::wrGetUniformBlockIndex(program, "EdgePlanes");
        if (block != GL_INVALID_INDEX)
            opengl::FunctionWrapper::wrUniformBlockBinding(program, block, opengl::kPlanesBinding);
        m_loc = opengl::FunctionWrapper::wrGetUniformLocation(program, "uEdgeScreen");
        m_samplesLoc = opengl::FunctionWrapper::wrGetUniformLocation(program, "uEdgeSamples");
    }
    void update(bool force) override
    {
        const GraphicsDrawer &drawer = DisplayWindow::get().getDrawer();
        const int samples =
            drawer.hasDrawEdges()
                ? int(GraphicsDrawer::edgeSamples(frameBufferList().getDrawBuffer()))
                : 0;
        if (m_samplesLoc >= 0 && (force || samples != m_samples))
        {
            m_samples = samples;
            opengl::FunctionWrapper::wrUniform1i(m_samplesLoc, samples);
        }
        if (m_loc < 0 || samples == 0)
            return;
        f32 v[4];
        drawer.getEdgeScreen(v);
        if (!force && v[0] == m_val[0] && v[1] == m_val[1] && v[2] == m_val[2] && v[3] == m_val[3])
            return;
        for (u32 i = 0; i < 4; ++i)
            m_val[i] = v[i];
        opengl::FunctionWrapper::wrUniform4f(m_loc, v[0], v[1], v[2], v[3]);
    }

private:
    GLint m_loc = -1, m_samplesLoc = -1;
    int m_samples = -1;
    f32 m_val[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
};

} // namespace

UniformGroup *createEdgeScreenUniform(u32 program)
{
    return new UEdgeScreen(program);
}

} // namespace glsl
