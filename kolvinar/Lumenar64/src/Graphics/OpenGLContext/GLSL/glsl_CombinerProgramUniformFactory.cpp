// The uniform value cells, the uniform groups that carry renderer state into combiner programs,
// and the factory that gives each program its groups.
#include "Graphics/OpenGLContext/GLSL/glsl_CombinerProgramUniformFactory.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "Config.h"
#include "DisplayWindow.h"
#include "FrameBuffer.h"
#include "GBI.h"
#include "Graphics/Context.h"
#include "Graphics/OpenGLContext/GLSL/glsl_EdgeCoverage.h"
#include "Graphics/OpenGLContext/ThreadedOpenGl/opengl_Wrapper.h"
#include "PaletteTexture.h"
#include "RSP.h"
#include "Textures.h"
#include "gDP.h"
#include "gSP.h"

namespace glsl
{

namespace
{

using opengl::FunctionWrapper;

// Starting contents of the cells below, chosen so that a first unforced set still sees a
// difference and uploads. A group must not rely on sending exactly these values unforced, because
// the comparison would then skip the upload.
constexpr int kIntSentinel = -999;
constexpr float kFloatSentinel = -9999.9f;

// GL gives -1 for a name that is not an active uniform of the linked program, including one the
// shader compiler dropped as unused. The cells then do nothing, so a group may look up names that
// only some programs declare.
GLint location(u32 program, const char *name)
{
    return FunctionWrapper::wrGetUniformLocation(program, name);
}

// One int or sampler uniform with the value last sent to it. GL keeps uniform values per program
// and each cell belongs to a group of one program, so the copy stays right across program switches
// as long as nothing else writes that uniform.
struct iUniform
{
    GLint loc = -1;
    int val = kIntSentinel;
    // Uploads when the location exists and the value is new or force is set. The glUniform calls
    // write to the current program, so the owner must be bound first, as
    // CombinerProgramImpl::update does. With val at 2, set(2, false) sends nothing and set(2,
    // true) sends 2 again.
    void set(int value, bool force)
    {
        if (loc < 0 || (!force && value == val))
            return;
        val = value;
        FunctionWrapper::wrUniform1i(loc, value);
    }
};

// The float comparison is exact, with no tolerance, so the smallest change is sent. A NaN never
// equals itself and would be sent on each call.
struct fUniform
{
    GLint loc = -1;
    float val = kFloatSentinel;
    void set(float value, bool force)
    {
        if (loc < 0 || (!force && value == val))
            return;
        val = value;
        FunctionWrapper::wrUniform1f(loc, value);
    }
};

// The pair goes up in one call, so a change in either component resends both.
struct fv2Uniform
{
    GLint loc = -1;
    float val1 = kFloatSentinel, val2 = kFloatSentinel;
    void set(float v1, float v2, bool force)
    {
        if (loc < 0 || (!force && v1 == val1 && v2 == val2))
            return;
        val1 = v1;
        val2 = v2;
        FunctionWrapper::wrUniform2f(loc, v1, v2);
    }
};

// Serves pairs with one entry per texture tile, such as uFbMonochrome: x belongs to tile 0 and y
// to tile 1.
struct iv2Uniform
{
    GLint loc = -1;
    int val1 = kIntSentinel, val2 = kIntSentinel;
    void set(int v1, int v2, bool force)
    {
        if (loc < 0 || (!force && v1 == val1 && v2 == val2))
            return;
        val1 = v1;
        val2 = v2;
        FunctionWrapper::wrUniform2i(loc, v1, v2);
    }
};

// Carries the four selectors of a blender cycle or the four factors of uConvertParams; a change in
// one resends all four.
struct i4Uniform
{
    GLint loc = -1;
    int val0 = kIntSentinel, val1 = kIntSentinel, val2 = kIntSentinel, val3 = kIntSentinel;
    void set(int v0, int v1, int v2, int v3, bool force)
    {
        if (loc < 0 || (!force && v0 == val0 && v1 == val1 && v2 == val2 && v3 == val3))
            return;
        val0 = v0;
        val1 = v1;
        val2 = v2;
        val3 = v3;
        FunctionWrapper::wrUniform4i(loc, v0, v1, v2, v3);
    }
};

// The pointer passed to set must lead to three consecutive floats. They are compared as bytes, so
// 0.0 and -0.0 count as different and a NaN with the same bits counts as unchanged, unlike in
// fUniform.
struct fv3Uniform
{
    GLint loc = -1;
    float val[3] = {kFloatSentinel, kFloatSentinel, kFloatSentinel};
    void set(const float *value, bool force)
    {
        if (loc < 0 || (!force && std::memcmp(val, value, sizeof(val)) == 0))
            return;
        std::memcpy(val, value, sizeof(val));
        FunctionWrapper::wrUniform3fv(loc, 1, value);
    }
};

// The pointer passed to set must lead to four consecutive floats. UColors passes the address of a
// colour's r, which relies on the other three components following it directly in memory.
struct fv4Uniform
{
    GLint loc = -1;
    float val[4] = {kFloatSentinel, kFloatSentinel, kFloatSentinel, kFloatSentinel};
    void set(const float *value, bool force)
    {
        if (loc < 0 || (!force && std::memcmp(val, value, sizeof(val)) == 0))
            return;
        std::memcpy(val, value, sizeof(val));
        FunctionWrapper::wrUniform4fv(loc, 1, value);
    }
};

// Fills in a cell's location. It reads a variable called program at the place of use, so a group's
// constructor must give its parameter that name. Cell and GLSL name are separate arguments and may
// differ, as they do in UTextureEngine.
#define LOCATE(cell, name) cell.loc = location(program, name)

// ---- renderer-state groups ----

class UNoiseTex : public UniformGroup
{
public:
    explicit UNoiseTex(u32 program)
    {
        LOCATE(uTexNoise, "uTexNoise");
    }
    // A sampler uniform holds the index of a texture unit, not a texture name, so the value is
    // constant and later unforced calls send nothing. The noise texture's contents are refreshed
    // by UDitherMode.
    void update(bool force) override
    {
        uTexNoise.set(int(u32(graphics::textureIndices::NoiseTex)), force);
    }

private:
    iUniform uTexNoise;
};

class UDepthTex : public UniformGroup
{
public:
    explicit UDepthTex(u32 program)
    {
        LOCATE(uDepthTex, "uDepthTex");
    }
    void update(bool force) override
    {
        uDepthTex.set(int(u32(graphics::textureIndices::DepthTex)), force);
    }

private:
    iUniform uDepthTex;
};

class UZLutTexture : public UniformGroup
{
public:
    explicit UZLutTexture(u32 program)
    {
        LOCATE(uZlutImage, "uZlutImage");
    }
    void update(bool force) override
    {
        // The lookup texture is given its chance to refresh on each update of a program with this
        // group, even when the unit index below needs no upload.
        g_zlutTexture.update();
        uZlutImage.set(int(u32(graphics::textureIndices::ZLUTTex)), force);
    }

private:
    iUniform uZlutImage;
};

class UDepthScale : public UniformGroup
{
public:
    explicit UDepthScale(u32 program)
    {
        LOCATE(uDepthScale, "uDepthScale");
    }
    void update(bool force) override
    {
        // Under LLE the pair does not come from the gSP viewport. Taken as scale and offset, 0.5
        // and 0.5 map a depth of -1 to 1 onto 0 to 1: -1 * 0.5 + 0.5 = 0 and 1 * 0.5 + 0.5 = 1.
        if (RSP.LLE)
            uDepthScale.set(0.5f, 0.5f, force);
        else
            uDepthScale.set(gSP.viewport.vscale[2], gSP.viewport.vtrans[2], force);
    }

private:
    fv2Uniform uDepthScale;
};

class UClipRatio : public UniformGroup
{
public:
    explicit UClipRatio(u32 program)
    {
        LOCATE(uClipRatio, "uClipRatio");
    }
    void update(bool force) override
    {
        uClipRatio.set(float(gSP.clipRatio), force);
    }

private:
    fUniform uClipRatio;
};

class UClampMode : public UniformGroup
{
public:
    explicit UClampMode(u32 program)
    {
        LOCATE(uClampMode, "uClampMode");
    }
    void update(bool force) override
    {
        // Stays -1 if the context reports a mode the switch does not list. A new clamp mode needs
        // its own case here and the same number in the shader.
        int mode = -1;
        switch (gfxContext.getClampMode())
        {
            case graphics::ClampMode::ClippingEnabled:
                mode = 0;
                break;
            case graphics::ClampMode::NoNearPlaneClipping:
                mode = 1;
                break;
            case graphics::ClampMode::NoClipping:
                mode = 2;
                break;
        }
        uClampMode.set(mode, force);
    }

private:
    iUniform uClampMode;
};

class UPolygonOffset : public UniformGroup
{
public:
    explicit UPolygonOffset(u32 program)
    {
        LOCATE(uPolygonOffset, "uPolygonOffset");
    }
    void update(bool force) override
    {
        // The comparison with 1 makes any other answer from isEnabled count as off. The shader
        // then gets an offset of 0 instead of 0.003.
        const bool on = gfxContext.isEnabled(graphics::enable::POLYGON_OFFSET_FILL) == 1;
        uPolygonOffset.set(on ? 0.003f : 0.0f, force);
    }

private:
    fUniform uPolygonOffset;
};

class UScreenScale : public UniformGroup
{
public:
    explicit UScreenScale(u32 program)
    {
        LOCATE(uScreenScale, "uScreenScale");
    }
    // Picks the first of three sources that applies: 1 while the texrect drawer holds something,
    // the current frame buffer's scale, and the window's scale if no buffer is current. The drawer
    // is asked first, so its case wins even when there is a current buffer.
    void update(bool force) override
    {
        DisplayWindow &wnd = DisplayWindow::get();
        if (!wnd.getDrawer().isTexrectDrawerEmpty())
        {
            uScreenScale.set(1.0f, 1.0f, force);
            return;
        }
        FrameBuffer *buffer = FrameBufferList::get().getCurrent();
        // A frame buffer has one scale for both axes, while the window has separate ones for x and
        // y.
        if (buffer != nullptr)
            uScreenScale.set(buffer->m_scale, buffer->m_scale, force);
        else
            uScreenScale.set(wnd.getScaleX(), wnd.getScaleY(), force);
    }

private:
    fv2Uniform uScreenScale;
};

class UScreenCoordsScale : public UniformGroup
{
public:
    explicit UScreenCoordsScale(u32 program)
    {
        LOCATE(uScreenCoordsScale, "uScreenCoordsScale");
    }
    void update(bool force) override
    {
        f32 scaleX = 0.0f, scaleY = 0.0f;
        calcCoordsScales(FrameBufferList::get().getCurrent(), scaleX, scaleY);
        // GL's normalised coordinates run from -1 to 1, a span of 2, hence the factor 2; the minus
        // turns rows counted downwards into GL's upward y. If scaleX were 1/320, a step of 160
        // pixels would become 160 * 2 / 320 = 1, half the screen.
        uScreenCoordsScale.set(2.0f * scaleX, -2.0f * scaleY, force);
    }

private:
    fv2Uniform uScreenCoordsScale;
};

class URenderTarget : public UniformGroup
{
public:
    explicit URenderTarget(u32 program)
    {
        LOCATE(uRenderTarget, "uRenderTarget");
    }
    void update(bool force) override
    {
        // 0 is an ordinary colour target, 1 a colour image that is also the depth image, and 2 the
        // same with depth compare on. An ordinary target gives 0 even with depth compare on.
        int target = 0;
        if (isCurrentColorImageDepthImage())
            target = isDepthCompareEnabled() ? 2 : 1;
        uRenderTarget.set(target, force);
    }

private:
    iUniform uRenderTarget;
};

// The smaller counterpart of UDepthInfo, used when N64DepthCompare is off. A program gets just one
// of the two: both hold cells for uDepthSource and uPrimDepth, and two cached copies of one
// uniform could come to disagree.
class UDepthSource : public UniformGroup
{
public:
    explicit UDepthSource(u32 program)
    {
        LOCATE(uDepthSource, "uDepthSource");
        LOCATE(uPrimDepth, "uPrimDepth");
    }
    void update(bool force) override
    {
        uDepthSource.set(int(gDP.otherMode.depthSource), force);
        // With another depth source uPrimDepth keeps its earlier value. On the return to source 1
        // the cell compares against that value, so a change made in between is still sent.
        if (gDP.otherMode.depthSource == 1)
            uPrimDepth.set(gDP.primDepth.z, force);
    }

private:
    iUniform uDepthSource;
    fUniform uPrimDepth;
};

class UDepthInfo : public UniformGroup
{
public:
    explicit UDepthInfo(u32 program)
    {
        LOCATE(uEnableDepth, "uEnableDepth");
        LOCATE(uEnableDepthCompare, "uEnableDepthCompare");
        LOCATE(uEnableDepthUpdate, "uEnableDepthUpdate");
        LOCATE(uDepthMode, "uDepthMode");
        LOCATE(uDepthSource, "uDepthSource");
        LOCATE(uPrimDepth, "uPrimDepth");
        LOCATE(uDeltaZ, "uDeltaZ");
    }
    void update(bool force) override
    {
        FrameBuffer *buffer = FrameBufferList::get().getCurrent();
        // Without a current buffer that has a depth buffer nothing is sent, not even when forced,
        // and the uniforms keep their last values. The cells keep theirs as well, so the next
        // update with a depth buffer still finds what has changed.
        if (buffer == nullptr || buffer->m_pDepthBuffer == nullptr)
            return;
        // Depth applies only in cycle types 0 and 1, and needs either bit 0 of the geometry mode
        // or the primitive as depth source. A copy draw (cycle type 2) with depthSource 1
        // therefore sends uEnableDepth 0.
        const bool depthEnabled = ((gSP.geometryMode & 1) != 0 || gDP.otherMode.depthSource == 1) &&
                                  gDP.otherMode.cycleType < 2;
        uEnableDepth.set(depthEnabled ? 1 : 0, force);
        // With depth off, compare and update are sent as 0 rather than left alone, so the shader
        // does not see otherMode bits that do not apply to this draw.
        if (depthEnabled)
        {
            uEnableDepthCompare.set(int(gDP.otherMode.depthCompare), force);
            uEnableDepthUpdate.set(int(gDP.otherMode.depthUpdate), force);
        }
        else
        {
            uEnableDepthCompare.set(0, force);
            uEnableDepthUpdate.set(0, force);
        }
        uDepthMode.set(int(gDP.otherMode.depthMode), force);
        uDepthSource.set(int(gDP.otherMode.depthSource), force);
        if (gDP.otherMode.depthSource == 1)
        {
            uDeltaZ.set(gDP.primDepth.deltaZ, force);
            uPrimDepth.set(gDP.primDepth.z, force);
        }
    }

private:
    iUniform uEnableDepth, uEnableDepthCompare, uEnableDepthUpdate, uDepthMode, uDepthSource;
    fUniform uPrimDepth, uDeltaZ;
};

// Decides whether the program tests alpha and against which value. uAlphaTestValue and
// uAlphaCvgSel are not refreshed where the test is switched off, so they describe the current draw
// only while uEnableAlphaTest is 1.
class UAlphaTestInfo : public UniformGroup
{
public:
    explicit UAlphaTestInfo(u32 program)
    {
        LOCATE(uEnableAlphaTest, "uEnableAlphaTest");
        LOCATE(uAlphaCvgSel, "uAlphaCvgSel");
        LOCATE(uCvgXAlpha, "uCvgXAlpha");
        LOCATE(uAlphaTestValue, "uAlphaTestValue");
        LOCATE(uCoverageWrite, "uCoverageWrite");
        LOCATE(uCvgDest, "uCvgDest");
    }
    void update(bool force) override
    {
        const u32 cycleType = gDP.otherMode.cycleType;
        // Bit 0 turns the compare on, so alphaCompare values 1 and 3 both count. For 3,
        // UDitherMode also has the noise texture refreshed.
        const bool compare = (gDP.otherMode.alphaCompare & 1) != 0;
        if (cycleType == 3)
        {
            uEnableAlphaTest.set(0, force);
        }
        else if (cycleType == 2)
        {
            if (compare)
            {
                // A 16-bit texel's alpha bit, or into an 8-bit colour image a palette entry's
                // byte against the blend colour's alpha (half a step below it, so that a byte
                // equal to it passes whatever the floats' rounding).
                const bool entryBytes =
                    gDP.colorImage.size == G_IM_SIZ_8b && gDP.otherMode.textureLUT != G_TT_NONE;
                // A blend alpha of 128/255 gives (128 - 0.5) / 255 = 0.5, so entry byte 128
                // (0.502) lies above the threshold and 127 (0.498) below it. A blend alpha of 0
                // gives a negative threshold, which even a zero byte exceeds.
                const f32 threshold = (std::round(gDP.blendColor.a * 255.0f) - 0.5f) / 255.0f;
                uEnableAlphaTest.set(1, force);
                uAlphaCvgSel.set(0, force);
                // Outside the palette case 0.5 separates the two values a one-bit alpha can have,
                // 0 and 1.
                uAlphaTestValue.set(entryBytes ? threshold : 0.5f, force);
            }
            else
            {
                uEnableAlphaTest.set(0, force);
            }
        }
        else if (compare)
        {
            // Draws of one or two cycles compare with the blend colour's alpha as it is, without
            // the half step used for palette entries, and are the only ones to pass on
            // alphaCvgSel.
            uEnableAlphaTest.set(1, force);
            uAlphaTestValue.set(gDP.blendColor.a, force);
            uAlphaCvgSel.set(int(gDP.otherMode.alphaCvgSel), force);
        }
        else
        {
            uEnableAlphaTest.set(0, force);
        }
        // The coverage settings are sent for each cycle type, whether or not the alpha test is on.
        uCvgXAlpha.set(int(gDP.otherMode.cvgXAlpha), force);
        uCoverageWrite.set(int(gDPCoverageWrite()), force);
        // Bit 2: the draw blends (clamp then adds the pixel's whole coverage to the memory's).
        uCvgDest.set(int(gDP.otherMode.cvgDest) | (gDPDrawBlends() ? 4 : 0), force);
    }

private:
    iUniform uEnableAlphaTest, uAlphaCvgSel, uCvgXAlpha, uCoverageWrite, uCvgDest;
    fUniform uAlphaTestValue;
};

class UDitherMode : public UniformGroup
{
public:
    // usesNoise tells that the combiner itself reads noise. It is kept because update combines it
    // with the dither state of the draw, which can change after the program is built.
    UDitherMode(u32 program, bool usesNoise) : m_usesNoise(usesNoise)
    {
        LOCATE(uAlphaCompareMode, "uAlphaCompareMode");
        LOCATE(uAlphaDitherMode, "uAlphaDitherMode");
        LOCATE(uColorDitherMode, "uColorDitherMode");
        LOCATE(uDither16, "uDither16");
    }
    void update(bool force) override
    {
        const u32 cycleType = gDP.otherMode.cycleType;
        // Copy and fill draws send 0 for all three modes, whatever otherMode holds, so dither bits
        // left over from an earlier draw have no effect on them.
        if (cycleType >= 2)
        {
            uAlphaCompareMode.set(0, force);
            uAlphaDitherMode.set(0, force);
            uColorDitherMode.set(0, force);
        }
        else
        {
            uAlphaCompareMode.set(int(gDP.otherMode.alphaCompare), force);
            uAlphaDitherMode.set(int(gDP.otherMode.alphaDither), force);
            uColorDitherMode.set(int(gDP.otherMode.colorDither), force);
        }
        // With the quantization option, a 16-bit colour image takes the RDP's five bits a channel
        // where the program's colour is the pixel's (the blending reads no memory); a colour image
        // that is the depth image keeps its depth encoding.
        uDither16.set(gDPDither16(), force);
        // The noise texture is refreshed only if the draw may read it. With colorDither 2 a
        // one-cycle draw needs it, while a copy draw with the same setting does not, unless the
        // combiner uses noise.
        const bool noiseNeeded =
            m_usesNoise ||
            (cycleType < 2 && (gDP.otherMode.colorDither == 2 || gDP.otherMode.alphaDither == 2 ||
                               gDP.otherMode.alphaCompare == 3));
        if (noiseNeeded)
            g_noiseTexture.update();
    }

private:
    iUniform uAlphaCompareMode, uAlphaDitherMode, uColorDitherMode, uDither16;
    bool m_usesNoise;
};

class UFog : public UniformGroup
{
public:
    explicit UFog(u32 program)
    {
        LOCATE(uFogUsage, "uFogUsage");
        LOCATE(uFogScale, "uFogScale");
    }
    void update(bool force) override
    {
        // Under LLE the fog usage is always 0, and the scale is not sent at all.
        if (RSP.LLE)
        {
            uFogUsage.set(0, force);
            return;
        }
        int usage = (gSP.geometryMode & kGeometryModeFog) != 0 ? 1 : 0;
        // For this microcode type bit 0x2000 matters too: fog with the bit gives 2, fog without it
        // 1, and the bit without fog 0. Other types, and the case of no current microcode, give
        // only 0 or 1.
        if (GBI.m_pCurrent != nullptr && GBI.m_pCurrent->type == 22)
        {
            const bool fog = (gSP.geometryMode & kGeometryModeFog) != 0;
            const bool bit13 = (gSP.geometryMode & 0x2000) != 0;
            usage = fog ? (bit13 ? 2 : 1) : 0;
        }
        uFogUsage.set(usage, force);
        uFogScale.set(gSP.fog.multiplierf, gSP.fog.offsetf, force);
    }

private:
    iUniform uFogUsage;
    fv2Uniform uFogScale;
};

class UBlendMode1Cycle : public UniformGroup
{
public:
    explicit UBlendMode1Cycle(u32 program)
    {
        LOCATE(uBlendMux1, "uBlendMux1");
        LOCATE(uForceBlendCycle1, "uForceBlendCycle1");
    }
    void update(bool force) override
    {
        // gDPProgramBlender takes an array of two cycles, so both entries must exist even though a
        // one-cycle program uses only the first.
        gDPBlenderCycle cycles[2];
        gDPProgramBlender(cycles);
        const gDPBlenderCycle &c = cycles[0];
        // p, a, m and b become the components x, y, z and w, and the shader has to read them in
        // that order.
        uBlendMux1.set(int(c.p), int(c.a), int(c.m), int(c.b), force);
        uForceBlendCycle1.set(c.blends ? 1 : 0, force);
    }

private:
    i4Uniform uBlendMux1;
    iUniform uForceBlendCycle1;
};

// Takes the place of UBlendMode1Cycle in two-cycle programs and never joins it, as both hold cells
// for uBlendMux1 and uForceBlendCycle1.
class UBlendMode2Cycle : public UniformGroup
{
public:
    explicit UBlendMode2Cycle(u32 program)
    {
        LOCATE(uBlendMux1, "uBlendMux1");
        LOCATE(uBlendMux2, "uBlendMux2");
        LOCATE(uForceBlendCycle1, "uForceBlendCycle1");
        LOCATE(uForceBlendCycle2, "uForceBlendCycle2");
    }
    void update(bool force) override
    {
        gDPBlenderCycle cycles[2];
        // One call supplies both cycles, so the two selector sets sent below describe the same
        // blender state.
        gDPProgramBlender(cycles);
        const gDPBlenderCycle &c1 = cycles[0], &c2 = cycles[1];
        uBlendMux1.set(int(c1.p), int(c1.a), int(c1.m), int(c1.b), force);
        uBlendMux2.set(int(c2.p), int(c2.a), int(c2.m), int(c2.b), force);
        uForceBlendCycle1.set(c1.blends ? 1 : 0, force);
        uForceBlendCycle2.set(c2.blends ? 1 : 0, force);
    }

private:
    i4Uniform uBlendMux1, uBlendMux2;
    iUniform uForceBlendCycle1, uForceBlendCycle2;
};

// Goes into each program regardless of which colours its combiner reads. A colour that is not
// active in the program has location -1 and costs no GL call.
class UColors : public UniformGroup
{
public:
    explicit UColors(u32 program)
    {
        LOCATE(uFogColor, "uFogColor");
        LOCATE(uCenterColor, "uCenterColor");
        LOCATE(uScaleColor, "uScaleColor");
        LOCATE(uBlendColor, "uBlendColor");
        LOCATE(uEnvColor, "uEnvColor");
        LOCATE(uPrimColor, "uPrimColor");
        LOCATE(uPrimLod, "uPrimLod");
        LOCATE(uK4, "uK4");
        LOCATE(uK5, "uK5");
    }
    void update(bool force) override
    {
        uFogColor.set(&gDP.fogColor.r, force);
        uCenterColor.set(&gDP.key.center.r, force);
        uScaleColor.set(&gDP.key.scale.r, force);
        uBlendColor.set(&gDP.blendColor.r, force);
        uEnvColor.set(&gDP.envColor.r, force);
        uPrimColor.set(&gDP.primColor.r, force);
        uPrimLod.set(gDP.primColor.l, force);
        // k4 and k5 are brought to the scale on which colours run from 0 to 1: a k4 of 51 goes out
        // as 51 / 255 = 0.2.
        const float inv255 = 1.0f / 255.0f;
        uK4.set(float(gDP.convert.k4) * inv255, force);
        uK5.set(float(gDP.convert.k5) * inv255, force);
    }

private:
    fv4Uniform uFogColor, uCenterColor, uScaleColor, uBlendColor, uEnvColor, uPrimColor;
    fUniform uPrimLod, uK4, uK5;
};

class URectColor : public UniformGroup
{
public:
    explicit URectColor(u32 program)
    {
        LOCATE(uRectColor, "uRectColor");
    }
    void update(bool force) override
    {
        uRectColor.set(&gDP.rectColor.r, force);
    }

private:
    fv4Uniform uRectColor;
};

class ULights : public UniformGroup
{
public:
    explicit ULights(u32 program)
    {
        // Large enough for the longest name: 17 fixed characters of uLightDirection[], at most ten
        // digits and the terminator make 28.
        char name[32];
        // Each array element has its own location and cell, so one changed light is sent without
        // resending the others.
        for (u32 i = 0; i < CombinerProgramUniformFactory::kLightSlots; ++i)
        {
            std::snprintf(name, sizeof(name), "uLightDirection[%u]", i);
            LOCATE(uLightDirection[i], name);
            std::snprintf(name, sizeof(name), "uLightColor[%u]", i);
            LOCATE(uLightColor[i], name);
        }
    }
    void update(bool force) override
    {
        // Slots 0 to numLights - 1 are the lights, slot numLights the ambient colour.
        const u32 last =
            std::min<u32>(gSP.numLights, CombinerProgramUniformFactory::kLightSlots - 1);
        // The bound is inclusive because the ambient slot follows the lights: numLights 2 sends
        // slots 0, 1 and 2. The minimum above keeps the index inside the arrays, and slots past
        // last keep what an earlier update sent.
        for (u32 i = 0; i <= last; ++i)
        {
            uLightDirection[i].set(gSP.lights.xyz[i], force);
            uLightColor[i].set(gSP.lights.rgb[i], force);
        }
    }

private:
    fv3Uniform uLightDirection[CombinerProgramUniformFactory::kLightSlots];
    fv3Uniform uLightColor[CombinerProgramUniformFactory::kLightSlots];
};

// ---- texture groups ----

class UTextures : public UniformGroup
{
public:
    explicit UTextures(u32 program)
    {
        LOCATE(uTex0, "uTex0");
        LOCATE(uTex1, "uTex1");
    }
    void update(bool force) override
    {
        // Tile 0 is sampled from texture unit 0 and tile 1 from unit 1, so the textures must be
        // bound to these units before drawing.
        uTex0.set(0, force);
        uTex1.set(1, force);
    }

private:
    iUniform uTex0, uTex1;
};

// The multisample samplers take their unit indices from textureIndices. Whether a tile's texture
// really is multisampled is decided per draw by uMSTexEnabled in UFrameBufferInfo.
class UMSAATextures : public UniformGroup
{
public:
    explicit UMSAATextures(u32 program)
    {
        LOCATE(uMSTex0, "uMSTex0");
        LOCATE(uMSTex1, "uMSTex1");
        LOCATE(uMSAASamples, "uMSAASamples");
    }
    void update(bool force) override
    {
        uMSTex0.set(int(u32(graphics::textureIndices::MSTex[0])), force);
        uMSTex1.set(int(u32(graphics::textureIndices::MSTex[1])), force);
        uMSAASamples.set(int(config.video.multisampling), force);
    }

private:
    iUniform uMSTex0, uMSTex1, uMSAASamples;
};

// Reads through its argument, so callers test for null first.
bool isFbTexture(const CachedTexture *texture)
{
    return texture->frameBufferTexture != CachedTexture::fbTextureType::fbNone;
}

class UFrameBufferInfo : public UniformGroup
{
public:
    explicit UFrameBufferInfo(u32 program)
    {
        LOCATE(uFbMonochrome, "uFbMonochrome");
        LOCATE(uFbFixedAlpha, "uFbFixedAlpha");
        LOCATE(uMSTexEnabled, "uMSTexEnabled");
    }
    void update(bool force) override
    {
        TextureCache &cache = TextureCache::get();
        // Everything starts at 0, so an ordinary or missing texture clears the flags an earlier
        // draw sent instead of keeping them.
        int mono0 = 0, mono1 = 0, alpha0 = 0, alpha1 = 0, ms0 = 0, ms1 = 0;
        const CachedTexture *tex0 = cache.current[0];
        if (tex0 != nullptr && isFbTexture(tex0))
        {
            // The texture's own size is looked at first; the tile's size and format matter only
            // when it is not 1. The fixed alpha flag is set when the draw does not read the image
            // (imageRead 0).
            if (tex0->size == 1)
            {
                mono0 = 1;
                alpha0 = gDP.otherMode.imageRead == 0 ? 1 : 0;
            }
            else if (const gDPTile *tile = gSP.textureTile[0])
            {
                if (tile->size == 2)
                {
                    // For a tile of size 2 only format 3 gives the value 2; other formats leave
                    // the texture's colours alone with 0.
                    mono0 = tile->format == 3 ? 2 : 0;
                }
                else if (tile->size == 1 && (config.generalEmulation.hacks & 0x100000) != 0 &&
                         tex0->size == 2 && tile->format == 2)
                {
                    // The value 3 is set for both tiles from tile 0 alone. The block for texture 1
                    // must come later: it replaces mono1 with 1 or 2 where its own conditions
                    // hold, and otherwise lets this 3 stand.
                    mono0 = 3;
                    mono1 = 3;
                }
            }
            ms0 = tex0->frameBufferTexture == CachedTexture::fbTextureType::fbMultiSample ? 1 : 0;
        }
        const CachedTexture *tex1 = cache.current[1];
        if (tex1 != nullptr && isFbTexture(tex1))
        {
            ms1 = tex1->frameBufferTexture == CachedTexture::fbTextureType::fbMultiSample ? 1 : 0;
            if (tex1->size == 1)
            {
                mono1 = 1;
                alpha1 = gDP.otherMode.imageRead == 0 ? 1 : 0;
            }
            else
            {
                alpha1 = 0;
                const gDPTile *tile = gSP.textureTile[1];
                if (tile != nullptr && tile->size == 2 && tile->format == 3)
                    mono1 = 2;
            }
        }
        uFbMonochrome.set(mono0, mono1, force);
        uFbFixedAlpha.set(alpha0, alpha1, force);
        uMSTexEnabled.set(ms0, ms1, force);
        // Clears bit 0x400 in the shared change flags now that these values have been sent, and
        // leaves the other bits for whoever handles them.
        gDP.changed &= ~0x400u;
    }

private:
    iv2Uniform uFbMonochrome, uFbFixedAlpha, uMSTexEnabled;
};

// The primitive's level count less one: a triangle's own, none for a rectangle (the RDP's
// rectangles have no level count: their LOD is that of a texture of one level).
class UMipmap1 : public UniformGroup
{
public:
    UMipmap1(u32 program, bool rect) : m_rect(rect)
    {
        LOCATE(uMinLod, "uMinLod");
        LOCATE(uMaxTile, "uMaxTile");
    }
    void update(bool force) override
    {
        uMinLod.set(gDP.primColor.m, force);
        // With gSP.texture.level at 3 a triangle sends 3 and a rectangle sends 0.
        uMaxTile.set(m_rect ? 0 : int(gSP.texture.level), force);
    }

private:
    fUniform uMinLod;
    iUniform uMaxTile;
    bool m_rect;
};

// Kept apart from UMipmap1 because it is added only when the enableLOD setting is on, while
// UMipmap1 goes into each textured program that uses LOD.
class UMipmap2 : public UniformGroup
{
public:
    explicit UMipmap2(u32 program)
    {
        LOCATE(uEnableLod, "uEnableLod");
        LOCATE(uTextureDetail, "uTextureDetail");
    }
    void update(bool force) override
    {
        uEnableLod.set(int(gDP.otherMode.textureLOD), force);
        uTextureDetail.set(int(gDP.otherMode.textureDetail), force);
    }

private:
    iUniform uEnableLod, uTextureDetail;
};

class UTextureFetchMode : public UniformGroup
{
public:
    explicit UTextureFetchMode(u32 program)
    {
        LOCATE(uTextureFilterMode, "uTextureFilterMode");
        LOCATE(uTextureFormat, "uTextureFormat");
        LOCATE(uTextureConvert, "uTextureConvert");
        LOCATE(uConvertParams, "uConvertParams");
    }
    void update(bool force) override
    {
        uTextureFilterMode.set(int(gDP.otherMode.textureFilter), force);
        // A tile pointer can be null, in which case format 0 is sent for that tile.
        const int format0 = gSP.textureTile[0] != nullptr ? int(gSP.textureTile[0]->format) : 0;
        const int format1 = gSP.textureTile[1] != nullptr ? int(gSP.textureTile[1]->format) : 0;
        uTextureFormat.set(format0, format1, force);
        uTextureConvert.set(int(gDP.otherMode.convert_one), force);
        // The conversion factors are needed as soon as one of the two bi_lerp bits is 0, meaning
        // that a cycle converts its texel instead of filtering it. With both bits at 1 the earlier
        // factors simply stay in place.
        if (!(gDP.otherMode.bi_lerp0 && gDP.otherMode.bi_lerp1))
            uConvertParams.set(gDP.convert.k0, gDP.convert.k1, gDP.convert.k2, gDP.convert.k3,
                               force);
    }

private:
    iUniform uTextureFilterMode;
    iv2Uniform uTextureFormat;
    iUniform uTextureConvert;
    i4Uniform uConvertParams;
};

// The vertex shader of textured triangles reads the filter mode also in programs that have no
// UTextureFetchMode (level of detail, copy and fill): copies never filter.
class UTextureFilterMode : public UniformGroup
{
public:
    UTextureFilterMode(u32 program, bool copy) : m_copy(copy)
    {
        LOCATE(uTextureFilterMode, "uTextureFilterMode");
    }
    void update(bool force) override
    {
        // In programs of one or two cycles this is the same value that UTextureFetchMode sends, so
        // the two groups agree in a program that has both.
        uTextureFilterMode.set(m_copy ? 0 : int(gDP.otherMode.textureFilter), force);
    }

private:
    iUniform uTextureFilterMode;
    bool m_copy;
};

class UTexturePersp : public UniformGroup
{
public:
    explicit UTexturePersp(u32 program)
    {
        LOCATE(uTexturePersp, "uTexturePersp");
    }
    void update(bool force) override
    {
        const MicrocodeInfo *ucode = GBI.m_pCurrent;
        // Without LLE, a microcode whose texturePersp flag is off gets perspective correction
        // switched on whatever otherMode says. In the remaining cases, including no current
        // microcode, the otherMode bit decides.
        const bool forcePersp = !RSP.LLE && ucode != nullptr && !ucode->texturePersp;
        uTexturePersp.set(forcePersp ? 1 : int(gDP.otherMode.texturePersp), force);
    }

private:
    iUniform uTexturePersp;
};

// Only added on GLES2, whose shading language has no textureSize function, so the size has to come
// in as a uniform.
class UTextureSize : public UniformGroup
{
public:
    UTextureSize(u32 program, bool useT0, bool useT1) : m_useT0(useT0), m_useT1(useT1)
    {
        LOCATE(uTextureSize[0], "uTextureSize[0]");
        LOCATE(uTextureSize[1], "uTextureSize[1]");
    }
    void update(bool force) override
    {
        TextureCache &cache = TextureCache::get();
        // A tile that the program does not use, or that has no texture at the moment, keeps the
        // size sent before.
        if (m_useT0 && cache.current[0] != nullptr)
            uTextureSize[0].set(float(cache.current[0]->width), float(cache.current[0]->height),
                                force);
        if (m_useT1 && cache.current[1] != nullptr)
            uTextureSize[1].set(float(cache.current[1]->width), float(cache.current[1]->height),
                                force);
    }

private:
    fv2Uniform uTextureSize[2];
    bool m_useT0, m_useT1;
};

// Offsets and scales for the texture coordinates of triangles; rectangle programs do not get this
// group. Besides sending values, update may clear a tile's frame buffer address.
class UTextureParams : public UniformGroup
{
public:
    UTextureParams(u32 program, bool useT0, bool useT1) : m_useTile{useT0, useT1}
    {
        LOCATE(uTexOffset[0], "uTexOffset[0]");
        LOCATE(uTexOffset[1], "uTexOffset[1]");
        LOCATE(uCacheShiftScale[0], "uCacheShiftScale[0]");
        LOCATE(uCacheShiftScale[1], "uCacheShiftScale[1]");
        LOCATE(uCacheScale[0], "uCacheScale[0]");
        LOCATE(uCacheScale[1], "uCacheScale[1]");
        LOCATE(uCacheOffset[0], "uCacheOffset[0]");
        LOCATE(uCacheOffset[1], "uCacheOffset[1]");
        LOCATE(uTexScale, "uTexScale");
        LOCATE(uCacheFrameBuffer, "uCacheFrameBuffer");
    }
    void update(bool force) override
    {
        TextureCache &cache = TextureCache::get();
        // An unused tile or one without a texture reports 0 here, while its other uniforms keep
        // their earlier values.
        int fb[2] = {0, 0};
        for (u32 t = 0; t < 2; ++t)
        {
            if (!m_useTile[t])
                continue;
            gDPTile *tile = gSP.textureTile[t];
            if (tile != nullptr)
            {
                // These two texture modes take no tile origin, so the offset is sent as 0 and does
                // not linger from an earlier tile.
                if (tile->textureMode == 2 || tile->textureMode == 4)
                {
                    uTexOffset[t].set(0.0f, 0.0f, force);
                }
                else
                {
                    float s = tile->fuls;
                    float tt = tile->fult;
                    if (tile->frameBufferAddress != 0)
                    {
                        if (FrameBufferList::get().getBuffer(tile->frameBufferAddress) != nullptr)
                        {
                            // Where the tile repeats (mask set, clamp off) the origin is reduced
                            // to its place within one repeat: masks 5 and uls 40 give 31 & 40 = 8.
                            // This starts from the whole texels in uls, so the fraction in fuls is
                            // dropped.
                            if (tile->masks != 0 && tile->clamps == 0)
                                s = float(((1u << tile->masks) - 1) & tile->uls);
                            if (tile->maskt != 0 && tile->clampt == 0)
                                tt = float(((1u << tile->maskt) - 1) & tile->ult);
                        }
                        else
                        {
                            // No buffer is found at this address any more, so the link is cut.
                            // This writes to the shared gSP tile: later updates skip the lookup
                            // and use the plain origin, as this one does.
                            tile->frameBufferAddress = 0;
                        }
                    }
                    uTexOffset[t].set(s, tt, force);
                }
            }
            CachedTexture *texture = cache.current[t];
            if (texture != nullptr)
            {
                // 1 is the neutral scale. getTextureShiftScale receives both variables to fill in
                // for this tile.
                f32 shiftScaleS = 1.0f, shiftScaleT = 1.0f;
                getTextureShiftScale(t, cache, shiftScaleS, shiftScaleT);
                uCacheShiftScale[t].set(shiftScaleS, shiftScaleT, force);
                uCacheScale[t].set(texture->hdRatioS, texture->hdRatioT, force);
                uCacheOffset[t].set(texture->offsetS, texture->offsetT, force);
                // The enum's number itself goes to the shader, so renumbering fbTextureType would
                // change what the shader sees.
                fb[t] = int(texture->frameBufferTexture);
            }
        }
        uCacheFrameBuffer.set(fb[0], fb[1], force);
        uTexScale.set(gSP.texture.scales, gSP.texture.scalet, force);
    }

private:
    bool m_useTile[2];
    fv2Uniform uTexOffset[2], uCacheShiftScale[2], uCacheScale[2], uCacheOffset[2];
    fv2Uniform uTexScale;
    iv2Uniform uCacheFrameBuffer;
};

// Sends the wrap, mirror and clamp limits of both tiles, so that tile addressing can be worked out
// in the shader. In each pair x is for S and y for T.
class UTextureEngine : public UniformGroup
{
public:
    UTextureEngine(u32 program, bool useT0, bool useT1) : m_useTile{useT0, useT1}
    {
        LOCATE(uTexWrap[0], "uTexWrap0");
        LOCATE(uTexWrap[1], "uTexWrap1");
        LOCATE(uTexClamp[0], "uTexClamp0");
        LOCATE(uTexClamp[1], "uTexClamp1");
        LOCATE(uTexWrapEn[0], "uTexWrapEn0");
        LOCATE(uTexWrapEn[1], "uTexWrapEn1");
        LOCATE(uTexClampEn[0], "uTexClampEn0");
        LOCATE(uTexClampEn[1], "uTexClampEn1");
        LOCATE(uTexClampAt[0], "uTexClampAt0");
        LOCATE(uTexClampAt[1], "uTexClampAt1");
        LOCATE(uTexMirrorEn[0], "uTexMirrorEn0");
        LOCATE(uTexMirrorEn[1], "uTexMirrorEn1");
        LOCATE(uTexSize[0], "uTexSize0");
        LOCATE(uTexSize[1], "uTexSize1");
        LOCATE(uTexRange[0], "uTexRange0");
        LOCATE(uTexRange[1], "uTexRange1");
        LOCATE(uTexOrigin[0], "uTexOrigin0");
        LOCATE(uTexOrigin[1], "uTexOrigin1");
    }
    void update(bool force) override
    {
        // Starts as zeros, and both slots are uploaded after the loop. A tile that the loop skips
        // thus sends zeros, with wrap, clamp and mirror off, and does not inherit the limits of an
        // earlier draw.
        struct Values
        {
            float wrap[2] = {0, 0}, clamp[2] = {0, 0}, clampAt[2] = {0, 0}, wrapEn[2] = {0, 0},
                  clampEn[2] = {0, 0}, mirrorEn[2] = {0, 0}, size[2] = {0, 0}, range[2] = {0, 0},
                  origin[2] = {0, 0};
        } v[2];
        const bool copy = gDP.otherMode.cycleType == 2;
        // When texture 0 stands in for texture 1, slot 1 takes both tile and texture from index 0,
        // so that limits and image belong together. m_useTile[1] still decides whether slot 1 is
        // filled.
        const u32 u = needReplaceTex1ByTex0() ? 0 : 1;
        TextureCache &cache = TextureCache::get();
        const gDPTile *tiles[2] = {gSP.textureTile[0], gSP.textureTile[u]};
        const CachedTexture *textures[2] = {cache.current[0], cache.current[u]};
        for (u32 k = 0; k < 2; ++k)
        {
            const gDPTile *tile = tiles[k];
            const CachedTexture *texture = textures[k];
            if (!m_useTile[k] || tile == nullptr || texture == nullptr)
                continue;
            Values &out = v[k];
            // The ratios turn N64 texels into texels of the cached image: a width of 32 with
            // hdRatioS 4 gives 128.
            out.size[0] = float(texture->width) * texture->hdRatioS;
            out.size[1] = float(texture->height) * texture->hdRatioT;
            if (isFbTexture(texture) || tile->textureMode != 0)
            {
                // Frame buffer textures and tiles with a non-zero texture mode are clamped to the
                // whole image: a width of 320 stops at 319. The wrap and mirror enables stay 0,
                // and clamping is on even for copy draws.
                out.wrap[0] = out.wrap[1] = 1.0f;
                out.clamp[0] = out.clampAt[0] = float(texture->width) - 1.0f;
                out.clamp[1] = out.clampAt[1] = float(texture->height) - 1.0f;
                out.clampEn[0] = out.clampEn[1] = 1.0f;
            }
            else
            {
                // The mask is an exponent: masks 5 means a repeat of 32 texels, or 64 with a ratio
                // of 2. A mask of 0 gives one texel here, but wrapEn is then 0.
                out.wrap[0] = std::ldexp(1.0f, int(tile->masks)) * texture->hdRatioS;
                out.wrap[1] = std::ldexp(1.0f, int(tile->maskt)) * texture->hdRatioT;
                // A clamped coordinate stops at texel SH - SL of whole texels (in 10 bits, so that
                // SH below SL gives 1024 less the difference) once the coordinate has reached SH:
                // the tile's fractions in quarters move the coordinates, not the last texel.
                const auto last = [](u32 lo, u32 hi, f32 ratio)
                { return ratio * static_cast<f32>(((hi - lo) & 0x3FF) + 1) - 1.0f; };
                // With uls 0, lrs 31 and a ratio of 2 this gives 2 * (31 + 1) - 1 = 63, the last
                // texel of the enlarged image. Scaling 31 directly would stop at 62 and lose a
                // column.
                out.clamp[0] = last(tile->uls, tile->lrs, texture->hdRatioS);
                out.clamp[1] = last(tile->ult, tile->lrt, texture->hdRatioT);
                // Unlike the last texel above, the point where clamping sets in keeps the
                // fractions: fuls 0.25 and flrs 31 give 30.75 at ratio 1.
                out.clampAt[0] = texture->hdRatioS * (tile->flrs - tile->fuls);
                out.clampAt[1] = texture->hdRatioT * (tile->flrt - tile->fult);
                out.wrapEn[0] = tile->masks != 0 ? 1.0f : 0.0f;
                out.wrapEn[1] = tile->maskt != 0 ? 1.0f : 0.0f;
                // Mirroring flips alternate repeats, so without a mask there is nothing to mirror
                // and the tile's mirror bit is ignored.
                out.mirrorEn[0] = tile->masks != 0 ? float(tile->mirrors) : 0.0f;
                out.mirrorEn[1] = tile->maskt != 0 ? float(tile->mirrort) : 0.0f;
                // A shift left (11 to 15) can take a coordinate past its 16 bits (10.5): it
                // wraps into the 2048 texels around 0 before the tile's origin is taken off.
                if (tile->shifts > 10)
                {
                    // 16 bits with 5 of fraction span 65536 / 32 = 2048 texels, scaled here to the
                    // cached image. For shifts up to 10, range and origin stay 0.
                    out.range[0] = 2048.0f * texture->hdRatioS;
                    out.origin[0] = tile->fuls * texture->hdRatioS;
                }
                if (tile->shiftt > 10)
                {
                    out.range[1] = 2048.0f * texture->hdRatioT;
                    out.origin[1] = tile->fult * texture->hdRatioT;
                }
                // Without a mask the tile cannot repeat, so it is clamped even if its clamp bit is
                // off; with a mask the bit decides. Copy draws skip this step and leave clampEn at
                // 0.
                if (!copy)
                {
                    out.clampEn[0] = tile->masks != 0 ? float(tile->clamps) : 1.0f;
                    out.clampEn[1] = tile->maskt != 0 ? float(tile->clampt) : 1.0f;
                }
            }
        }
        uTexWrap[0].set(v[0].wrap[0], v[0].wrap[1], force);
        uTexWrap[1].set(v[1].wrap[0], v[1].wrap[1], force);
        uTexClamp[0].set(v[0].clamp[0], v[0].clamp[1], force);
        uTexClamp[1].set(v[1].clamp[0], v[1].clamp[1], force);
        uTexWrapEn[0].set(v[0].wrapEn[0], v[0].wrapEn[1], force);
        uTexWrapEn[1].set(v[1].wrapEn[0], v[1].wrapEn[1], force);
        uTexClampEn[0].set(v[0].clampEn[0], v[0].clampEn[1], force);
        uTexClampEn[1].set(v[1].clampEn[0], v[1].clampEn[1], force);
        uTexClampAt[0].set(v[0].clampAt[0], v[0].clampAt[1], force);
        uTexClampAt[1].set(v[1].clampAt[0], v[1].clampAt[1], force);
        uTexMirrorEn[0].set(v[0].mirrorEn[0], v[0].mirrorEn[1], force);
        uTexMirrorEn[1].set(v[1].mirrorEn[0], v[1].mirrorEn[1], force);
        uTexSize[0].set(v[0].size[0], v[0].size[1], force);
        uTexSize[1].set(v[1].size[0], v[1].size[1], force);
        uTexRange[0].set(v[0].range[0], v[0].range[1], force);
        uTexRange[1].set(v[1].range[0], v[1].range[1], force);
        uTexOrigin[0].set(v[0].origin[0], v[0].origin[1], force);
        uTexOrigin[1].set(v[1].origin[0], v[1].origin[1], force);
    }

private:
    bool m_useTile[2];
    fv2Uniform uTexWrap[2], uTexClamp[2], uTexClampAt[2], uTexWrapEn[2], uTexClampEn[2],
        uTexMirrorEn[2], uTexSize[2], uTexRange[2], uTexOrigin[2];
};

} // namespace

// Picks the groups from what the combiner reads, from the key, and from the settings and GL
// features. A group looks up its locations when constructed, so the program must be linked by
// then. CombinerProgramImpl::update later walks the list in the order built here. The settings
// tested here are read once per program, so changing them calls for building the programs again.
void CombinerProgramUniformFactory::buildUniforms(u32 program, const CombinerInputs &inputs,
                                                  const CombinerKey &key,
                                                  UniformGroups &uniforms) const
{
    // The list takes ownership of the raw pointer at once, so groups are passed straight from new
    // and never deleted here.
    auto add = [&uniforms](UniformGroup *group) { uniforms.emplace_back(group); };
    const bool texture = inputs.usesTexture();
    const bool lod = inputs.usesLOD();
    const bool legacy = key.isLegacyBlenderKey();
    const u32 cycleType = key.getCycleType();
    const bool useT0 = inputs.usesTile(0);
    const bool useT1 = inputs.usesTile(1);

    add(new UNoiseTex(program));
    if (!m_glInfo.isGLES2)
    {
        add(new UDepthTex(program));
        add(new UDepthScale(program));
    }
    if (texture)
    {
        add(new UTextures(program));
        // The multisample samplers are added only when multisampling is on, but UFrameBufferInfo
        // below goes into each textured program.
        if (config.video.multisampling != 0)
            add(new UMSAATextures(program));
        add(new UFrameBufferInfo(program));
        if (lod)
        {
            add(new UMipmap1(program, key.isRectKey()));
            if (config.generalEmulation.enableLOD != 0)
                add(new UMipmap2(program));
            // Such a draw of one or two cycles whose filter converts tile 0's texel.
            if (cycleType <= 1 && (key.getBilerp() & 2) == 0)
                add(new UTextureFetchMode(program));
        }
        else if (cycleType <= 1)
        {
            add(new UTextureFetchMode(program));
        }
        // Rectangles do not need the filter mode in their vertex shader. Triangles of one or two
        // cycles without LOD already get it from UTextureFetchMode, which leaves LOD, copy and
        // fill programs.
        if (!key.isRectKey() && (lod || cycleType > 1))
            add(new UTextureFilterMode(program, cycleType > 1));
        add(new UTexturePersp(program));
        if (m_glInfo.isGLES2)
            add(new UTextureSize(program, useT0, useT1));
        if (!key.isRectKey())
            add(new UTextureParams(program, useT0, useT1));
        add(new UTextureEngine(program, useT0, useT1));
    }
    add(new UFog(program));
    // Cycle types 0 and 1 each get the blender group of matching length. Copy and fill programs
    // get none, nor do legacy blender keys.
    if (!legacy && cycleType == 0)
        add(new UBlendMode1Cycle(program));
    if (!legacy && cycleType == 1)
        add(new UBlendMode2Cycle(program));
    add(new UDitherMode(program, inputs.usesNoise()));
    add(new UScreenScale(program));
    add(new UAlphaTestInfo(program));
    // The lookup texture needs both the hack bit and fragment depth writes; either one alone does
    // not add it.
    if ((config.generalEmulation.hacks & 0x80000) != 0 &&
        config.generalEmulation.enableFragmentDepthWrite != 0)
        add(new UZLutTexture(program));
    if (config.frameBufferEmulation.N64DepthCompare != 0)
        add(new UDepthInfo(program));
    else
        add(new UDepthSource(program));
    // Either setting is enough. With both off, the program is not told whether its colour image is
    // the depth image.
    if (config.generalEmulation.enableFragmentDepthWrite != 0 ||
        config.frameBufferEmulation.N64DepthCompare != 0)
        add(new URenderTarget(program));
    if (m_glInfo.isGLESX && m_glInfo.noPerspective)
    {
        add(new UClampMode(program));
        add(new UPolygonOffset(program));
    }
    add(new UClipRatio(program));
    add(new UScreenCoordsScale(program));
    add(new UColors(program));
    // Rectangles get their fill colour and never the edge group; other programs get the edge group
    // where the GL flavour supports edge coverage.
    if (key.isRectKey())
        add(new URectColor(program));
    else if (hasEdgeCoverage(m_glInfo))
        add(createEdgeScreenUniform(program));
    // Light slots are looked up and sent only for programs whose inputs ask for hardware lighting,
    // which spares the others two lookups per slot.
    if (inputs.usesHwLighting())
        add(new ULights(program));
}

} // namespace glsl
