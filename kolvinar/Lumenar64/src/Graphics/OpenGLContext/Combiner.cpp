// Combine-mode decoding and the cache of combiner programs.
#include "Combiner.h"

#include <cstring>

#include "Config.h"
#include "Graphics/Context.h"
#include "Graphics/OpenGLContext/GLSL/glsl_CombinerProgramImpl.h"
#include "gDP.h"

namespace
{

// Raw field value to input code.
const s32 saRGBExpanded[16] = {InputCombined, InputTexel0,      InputTexel1, InputPrimitive,
                               InputShade,    InputEnvironment, InputOne,    InputNoise,
                               InputZero,     InputZero,        InputZero,   InputZero,
                               InputZero,     InputZero,        InputZero,   InputZero};
// Selectors 6 and 7 mean something else here than in the table above, so each operand has to be
// looked up in its own table.
const s32 sbRGBExpanded[16] = {InputCombined, InputTexel0,      InputTexel1,    InputPrimitive,
                               InputShade,    InputEnvironment, InputKeyCenter, InputK4,
                               InputZero,     InputZero,        InputZero,      InputZero,
                               InputZero,     InputZero,        InputZero,      InputZero};
const s32 mRGBExpanded[32] = {InputCombined,
                              InputTexel0,
                              InputTexel1,
                              InputPrimitive,
                              InputShade,
                              InputEnvironment,
                              InputKeyScale,
                              InputCombinedAlpha,
                              InputTexel0Alpha,
                              InputTexel1Alpha,
                              InputPrimitiveAlpha,
                              InputShadeAlpha,
                              InputEnvironmentAlpha,
                              InputLodFraction,
                              InputPrimLodFraction,
                              InputK5,
                              InputZero,
                              InputZero,
                              InputZero,
                              InputZero,
                              InputZero,
                              InputZero,
                              InputZero,
                              InputZero,
                              InputZero,
                              InputZero,
                              InputZero,
                              InputZero,
                              InputZero,
                              InputZero,
                              InputZero,
                              InputZero};
const s32 aRGBExpanded[8] = {InputCombined, InputTexel0,      InputTexel1, InputPrimitive,
                             InputShade,    InputEnvironment, InputOne,    InputZero};
// Serves three of the alpha operands: sa, sb and a. Only the multiplier has a table of its own.
const s32 aAExpanded[8] = {
    InputCombined,   InputTexel0Alpha,      InputTexel1Alpha, InputPrimitiveAlpha,
    InputShadeAlpha, InputEnvironmentAlpha, InputOne,         InputZero};
// Selector 0 is the LOD fraction here, not the combined value, so an alpha multiplier can never
// refer to the previous cycle. The helpers below that look for combined inputs rely on this and
// skip alpha.m.
const s32 mAExpanded[8] = {InputLodFraction,     InputTexel0Alpha, InputTexel1Alpha,
                           InputPrimitiveAlpha,  InputShadeAlpha,  InputEnvironmentAlpha,
                           InputPrimLodFraction, InputZero};

// Overwrites the whole slot; -1 marks the parameters that the operation does not use.
// SimplifyCycle passes numOps++ as the index, so the slot is filled and counted in one step.
void setOp(CombinerStage &stage, s32 index, s32 op, s32 param)
{
    stage.op[index].op = op;
    stage.op[index].param1 = param;
    stage.op[index].param2 = -1;
    stage.op[index].param3 = -1;
}

// (sa - sb) * m + a into at most four operations.
void SimplifyCycle(const CombineCycle &cc, CombinerStage &stage)
{
    const s32 a = cc.a == InputZero ? InputZero : cc.a;
    stage.numOps = 1;
    setOp(stage, 0, OpLoad, cc.sa);
    if (cc.sb == InputZero)
    {
        // A zero product leaves only the added term, so the cycle becomes a single load of a.
        if (cc.sa == InputZero || cc.m == InputZero)
        {
            setOp(stage, 0, OpLoad, a);
            return;
        }
        // 1 * m needs no multiplication: with sa one, m shade and a zero, the whole cycle is one
        // load of shade.
        if (cc.sa == InputOne)
            setOp(stage, 0, OpLoad, cc.m);
        else
            setOp(stage, stage.numOps++, OpMul, cc.m);
        if (cc.a != InputZero)
            setOp(stage, stage.numOps++, OpAdd, cc.a);
        return;
    }
    // Equal sa and sb cancel out, which again leaves only a.
    if (cc.sa == cc.sb || cc.m == InputZero)
    {
        setOp(stage, 0, OpLoad, a);
        return;
    }
    setOp(stage, stage.numOps++, OpSub, cc.sb);
    setOp(stage, stage.numOps++, OpMul, cc.m);
    if (cc.a != InputZero)
    {
        setOp(stage, stage.numOps++, OpAdd, cc.a);
        // (sa - sb) * m + sb is a linear interpolation, so the four operations just written are
        // replaced by one in slot 0. With sa texel 0, sb and a the environment and m shade, it
        // becomes OpLerp(texel 0, environment, shade). Slots 1 to 3 keep their old contents, and
        // numOps is what excludes them.
        if (cc.a == cc.sb)
        {
            stage.numOps = 1;
            stage.op[0].op = OpLerp;
            stage.op[0].param1 = cc.sa;
            stage.op[0].param2 = cc.sb;
            stage.op[0].param3 = cc.m;
        }
    }
}

// Compares expanded input codes rather than raw selectors, so two different selectors that both
// stand for zero count as equal.
bool sameCycle(const CombineCycle &x, const CombineCycle &y)
{
    return x.sa == y.sa && x.sb == y.sb && x.m == y.m && x.a == y.a;
}

// Has to see the cycle before combinedAsC changes its multiplier, because the signed codes are not
// tested for here.
bool readsCombined(const CombineCycle &color, const CombineCycle &alpha)
{
    for (s32 p : {color.sa, color.sb, color.m, color.a})
        if (p == InputCombined || p == InputCombinedAlpha)
            return true;
    for (s32 p : {alpha.sa, alpha.sb, alpha.a})
        if (p == InputCombined)
            return true;
    return false;
}

void combinedIsZero(CombineCycle &color, CombineCycle &alpha)
{
    for (s32 *p : {&color.sa, &color.sb, &color.m, &color.a})
        if (*p == InputCombined || *p == InputCombinedAlpha)
            *p = InputZero;
    for (s32 *p : {&alpha.sa, &alpha.sb, &alpha.a})
        if (*p == InputCombined)
            *p = InputZero;
}

// Expects a stage that went through SimplifyCycle, which folds zero products away, so (0 - 0) * m
// + 0 also arrives here as one load of zero.
bool loadsZero(const CombinerStage &stage)
{
    return stage.numOps == 1 && stage.op[0].op == OpLoad && stage.op[0].param1 == InputZero;
}

// The second cycle's C reads the first cycle's result signed from 256 up.
void combinedAsC(CombineCycle &color)
{
    if (color.m == InputCombined)
        color.m = InputCombinedC;
    else if (color.m == InputCombinedAlpha)
        color.m = InputCombinedAlphaC;
}

} // namespace

void Combiner_Decode(const CombinerKey &key, Combiner &color, Combiner &alpha)
{
    color = Combiner();
    alpha = Combiner();
    const u32 cycleType = key.getCycleType();
    // This count stays only when the two cycles differ in the path at the end; the other paths set
    // their own.
    color.numStages = alpha.numStages = s32(cycleType + 1);
    const gDPCombine &combine = key.getCombine();

    // The raw fields index the tables directly, so each must stay below the size of its table: 32
    // for mRGB, 16 for saRGB and sbRGB, 8 for the rest.
    CombineCycle cc0 = {saRGBExpanded[combine.saRGB0], sbRGBExpanded[combine.sbRGB0],
                        mRGBExpanded[combine.mRGB0], aRGBExpanded[combine.aRGB0]};
    CombineCycle ac0 = {aAExpanded[combine.saA0], aAExpanded[combine.sbA0], mAExpanded[combine.mA0],
                        aAExpanded[combine.aA0]};
    CombineCycle cc1 = {saRGBExpanded[combine.saRGB1], sbRGBExpanded[combine.sbRGB1],
                        mRGBExpanded[combine.mRGB1], aRGBExpanded[combine.aRGB1]};
    CombineCycle ac1 = {aAExpanded[combine.saA1], aAExpanded[combine.sbA1], mAExpanded[combine.mA1],
                        aAExpanded[combine.aA1]};

    if (cycleType == 0)
    {
        // One cycle runs the second cycle's combine. Its combined input is still the first
        // cycle's result, the first cycle's fields (programs write both cycles alike in one-cycle
        // mode, so that it is the combine's own result), whose own combined input reads 0.
        color.numStages = alpha.numStages = 1;
        // Stage 0 is spent on the first cycle only if the second one reads it; otherwise the
        // second cycle's combine takes stage 0 itself.
        if (readsCombined(cc1, ac1))
        {
            combinedIsZero(cc0, ac0);
            SimplifyCycle(cc0, color.stage[0]);
            SimplifyCycle(ac0, alpha.stage[0]);
            // Both colour and alpha must be zero to drop the first cycle, since the colour combine
            // can read the combined alpha too and both combiners share one stage count. When it is
            // dropped, the loads of zero in stage 0 are overwritten below.
            if (!loadsZero(color.stage[0]) || !loadsZero(alpha.stage[0]))
            {
                combinedAsC(cc1);
                SimplifyCycle(cc1, color.stage[1]);
                SimplifyCycle(ac1, alpha.stage[1]);
                color.numStages = alpha.numStages = 2;
                return;
            }
        }
        // A first cycle of 0 is the second's combined input as 0.
        combinedIsZero(cc1, ac1);
        SimplifyCycle(cc1, color.stage[0]);
        SimplifyCycle(ac1, alpha.stage[0]);
        return;
    }

    SimplifyCycle(cc0, color.stage[0]);
    SimplifyCycle(ac0, alpha.stage[0]);
    if (sameCycle(cc0, cc1) && sameCycle(ac0, ac1))
    {
        color.numStages = alpha.numStages = 1;
    }
    else
    {
        // Must follow the sameCycle test: it rewrites the multiplier code of cc1, which would then
        // no longer compare equal to that of cc0.
        combinedAsC(cc1);
        SimplifyCycle(cc1, color.stage[1]);
        SimplifyCycle(ac1, alpha.stage[1]);
    }
}

// The program is heap-allocated and passes to the caller; _setKey files it in one of the two
// tables, and _deletePrograms frees it from there.
graphics::CombinerProgram *Combiner_Compile(CombinerKey key)
{
    Combiner color, alpha;
    Combiner_Decode(key, color, alpha);
    return gfxContext.createCombinerProgram(color, alpha, key);
}

// ---- the program cache ----

CombinerInfo &CombinerInfo::get()
{
    static CombinerInfo info;
    return info;
}

CombinerInfo::~CombinerInfo()
{
    // The GL context is gone at process exit: the objects are released without GL calls of
    // their own being useful, so only the special programs and the map records go.
    m_pCurrent = nullptr;
}

bool CombinerInfo::isShaderCacheSupported() const
{
    return config.generalEmulation.enableShadersStorage != 0 &&
           graphics::Context::ShaderProgramBinary;
}

// Frees linked and failed programs alike. m_pCurrent may point to one of them, so init and destroy
// clear it before they call this.
void CombinerInfo::_deletePrograms()
{
    for (auto &entry : m_combiners)
        delete entry.second;
    m_combiners.clear();
    for (auto &entry : m_failedCombiners)
        delete entry.second;
    m_failedCombiners.clear();
}

void CombinerInfo::init()
{
    gfxContext.resetCombinerProgramBuilder();
    m_pCurrent = nullptr;
    m_shadersLoaded = 0;

    // A failed load may have left some entries in the table. They are dropped, so that the test
    // below finds it empty and builds the basic programs.
    if (config.generalEmulation.enableShadersStorage != 0 && !_loadShadersStorage())
        _deletePrograms();

    // Without stored programs, the copy and fill programs are built up front. This leaves
    // cycleType at 3, which Combiner_Init resets afterwards.
    if (m_combiners.empty())
    {
        m_rectMode = true;
        gDP.otherMode.cycleType = 2;
        setCombine(kCopyModeMux);
        gDP.otherMode.cycleType = 3;
        setCombine(kFillModeMux);
    }

    _destroySpecials();
}

graphics::ShaderProgram *CombinerInfo::_makeSpecial(Special which)
{
    switch (which)
    {
        case Special::DepthFog:
            return gfxContext.createDepthFogShader();
        case Special::UpscaleCopy:
            return gfxContext.createTexrectUpscaleCopyShader();
        case Special::ColorAndDepthUpscaleCopy:
            return gfxContext.createTexrectColorAndDepthUpscaleCopyShader();
        case Special::DownscaleCopy:
            return gfxContext.createTexrectDownscaleCopyShader();
        case Special::ColorAndDepthDownscaleCopy:
            return gfxContext.createTexrectColorAndDepthDownscaleCopyShader();
        // Count is only the number of special programs, so it yields null, which users of a
        // special program have to check for.
        case Special::Count:
            break;
    }
    return nullptr;
}

void CombinerInfo::destroy()
{
    _destroySpecials();
    m_pCurrent = nullptr;
    // Saving reads m_combiners, so it has to come before the programs are deleted.
    if (config.generalEmulation.enableShadersStorage != 0)
        _saveShadersStorage();
    m_shadersLoaded = 0;
    _deletePrograms();
}

void CombinerInfo::_saveShadersStorage()
{
    // Writes only if programs were added since the load: with 40 loaded and 40 held nothing is
    // written, with 41 the whole table is.
    if (m_combiners.size() > m_shadersLoaded)
        gfxContext.saveShadersStorage(m_combiners);
}

bool CombinerInfo::_loadShadersStorage()
{
    if (!gfxContext.loadShadersStorage(m_combiners))
        return false;
    m_shadersLoaded = u32(m_combiners.size());
    return true;
}

void CombinerInfo::setCombine(u64 mux)
{
    _setKey(CombinerKey(mux, true));
}

// Makes the program for the key current, trying the cheapest source first: the current program,
// the linked ones, the failed ones, and only then a compile. Failed programs are kept so that the
// same combine is not compiled again each time it is set. m_bChanged tells whether the last call
// switched programs.
void CombinerInfo::_setKey(const CombinerKey &key)
{
    if (m_pCurrent != nullptr && m_pCurrent->getKey() == key)
    {
        m_bChanged = false;
        return;
    }
    auto it = m_combiners.find(key);
    if (it != m_combiners.end())
    {
        m_pCurrent = it->second;
        m_bChanged = true;
        return;
    }
    auto failed = m_failedCombiners.find(key);
    if (failed != m_failedCombiners.end())
    {
        m_pCurrent = failed->second;
        m_bChanged = true;
        return;
    }
    graphics::CombinerProgram *program = Combiner_Compile(key);
    program->update(true);
    // A program that did not link is never stored for saving; its draws are skipped.
    graphics::Combiners &table =
        glsl::CombinerProgramImpl::isLinked(program) ? m_combiners : m_failedCombiners;
    // Filing goes by the program's own key. The lookups above missed the requested key, so an
    // entry can exist here only if the two keys differ; it is deleted because the assignment below
    // would lose its pointer.
    auto previous = table.find(program->getKey());
    if (previous != table.end() && previous->second != program)
        delete previous->second;
    table[program->getKey()] = program;
    m_pCurrent = program;
    m_bChanged = true;
}

// Selects the program for the current mode. Copy and fill modes use their fixed combines whatever
// gDP.combine holds.
void CombinerInfo::update()
{
    const u32 cycleType = gDP.otherMode.cycleType;
    u64 mux = gDP.combine.mux;
    if (cycleType == 2)
        mux = kCopyModeMux;
    else if (cycleType == 3)
        mux = kFillModeMux;
    setCombine(mux);
    gDP.changed &= ~0x40u;
}

void CombinerInfo::updateParameters()
{
    if (m_pCurrent == nullptr)
        return;
    // The draw binds its textures once its program is chosen, and they may not be what the key
    // took its program's constants for (a frame buffer's texture, another tile put in place of
    // tile 0): then the program of the key that holds the draw's state serves.
    const CombinerKey &key = m_pCurrent->getKey();
    if (key.hasFixedState())
    {
        // Held by value because _setKey replaces the current program, whose key the reference
        // above belongs to.
        const CombinerKey fixed = key.drawFixed();
        if (fixed != key)
            _setKey(fixed);
    }
    // Goes through m_pCurrent again, after the possible switch, so the values reach the program
    // that draws.
    m_pCurrent->update(false);
}

void CombinerInfo::setPolygonMode(DrawingState drawingState)
{
    m_rectMode = drawingState == DrawingState::Rect || drawingState == DrawingState::TexRect;
}

void CombinerInfo::setDepthFogCombiner()
{
    // Bypasses _setKey and the tables: the special program becomes current directly and m_bChanged
    // keeps its value. If there is no such program, the current combiner stays.
    if (graphics::ShaderProgram *program = _special(Special::DepthFog))
    {
        program->activate();
        m_pCurrent = program;
    }
}

void Combiner_Init()
{
    CombinerInfo::get().init();
    // Must come after init, which can leave the cycle type at the fill mode.
    gDP.otherMode.cycleType = 0;
}

void Combiner_Destroy()
{
    CombinerInfo::get().destroy();
}
