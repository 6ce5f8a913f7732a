// The RDP colour combiner as the renderer emulates it: the decoded combine mode (operations per
// stage) and the cache of combiner programs, CombinerInfo.
#pragma once

#include <map>
#include <memory>

#include "CombinerKey.h"
#include "DrawingState.h"
#include "Graphics/CombinerProgram.h"
#include "Graphics/ShaderProgram.h"
#include "Types.h"

// Combiner input codes: every decoded operand is one of them.
enum
{
    InputCombined = 0,
    InputTexel0 = 1,
    InputTexel1 = 2,
    InputPrimitive = 3,
    InputShade = 4,
    InputEnvironment = 5,
    InputKeyCenter = 6,
    InputKeyScale = 7,
    InputCombinedAlpha = 8,
    InputTexel0Alpha = 9,
    InputTexel1Alpha = 10,
    InputPrimitiveAlpha = 11,
    InputShadeAlpha = 12,
    InputEnvironmentAlpha = 13,
    InputLodFraction = 14,
    InputPrimLodFraction = 15,
    InputNoise = 16,
    InputK4 = 17,
    InputK5 = 18,
    InputOne = 19,
    InputZero = 20,
    InputHalf = 21,
    // Not an operand: the program applies hardware lighting.
    InputHwLight = 22,
    // The first cycle's colour and alpha as the second cycle's C, which reads them signed from
    // 256 up (A, B and D from 384 up).
    InputCombinedC = 23,
    InputCombinedAlphaC = 24,
};

// Operation codes, applied left to right to a running value.
enum
{
    OpLoad = 0,
    OpSub = 1,
    OpMul = 2,
    OpAdd = 3,
    OpLerp = 4,
};

// One cycle's (sa - sb) * m + a before simplification.
struct CombineCycle
{
    s32 sa, sb, m, a;
};

struct CombinerOp
{
    s32 op = OpLoad;
    s32 param1 = -1;
    s32 param2 = -1;
    s32 param3 = -1;
};

struct CombinerStage
{
    s32 numOps = 0;
    CombinerOp op[6];
};

struct Combiner
{
    s32 numStages = 0;
    CombinerStage stage[2];
};

// Decodes a key into colour and alpha combiners (both simplified). Exposed for the program
// builder's tests; Combiner_Compile uses it.
void Combiner_Decode(const CombinerKey &key, Combiner &color, Combiner &alpha);
// Decodes the key and builds its program through the graphics context.
graphics::CombinerProgram *Combiner_Compile(CombinerKey key);

// The copy and fill mode combine words.
constexpr u64 kCopyModeMux = 0x00FFFFFFFFFCF279ull;
constexpr u64 kFillModeMux = 0x00FFFFFFFFFE793Cull;

class CombinerInfo
{
public:
    static CombinerInfo &get();

    void init();
    void destroy();

    // Selects (building on a miss) the program for the current RDP state.
    void update();
    void setCombine(u64 mux);
    // Uploads the current program's changed uniforms.
    void updateParameters();
    void setPolygonMode(DrawingState drawingState);
    void setDepthFogCombiner();

    // The copy programs are compiled at their first use: most games need few of them, and none
    // before their first picture. Each leaves no program current; the caller activates it.
    enum class Special
    {
        DepthFog,
        UpscaleCopy,
        ColorAndDepthUpscaleCopy,
        DownscaleCopy,
        ColorAndDepthDownscaleCopy,
        Count
    };
    graphics::ShaderProgram *getTexrectUpscaleCopyProgram()
    {
        return _special(Special::UpscaleCopy);
    }
    graphics::ShaderProgram *getTexrectColorAndDepthUpscaleCopyProgram()
    {
        return _special(Special::ColorAndDepthUpscaleCopy);
    }
    graphics::ShaderProgram *getTexrectDownscaleCopyProgram()
    {
        return _special(Special::DownscaleCopy);
    }
    graphics::ShaderProgram *getTexrectColorAndDepthDownscaleCopyProgram()
    {
        return _special(Special::ColorAndDepthDownscaleCopy);
    }
    // Whether the depth fog program or the copy program of the given kind was made (for tests).
    bool isSpecialMade(Special which) const
    {
        return m_special[size_t(which)].made;
    }

    // The program the renderer draws with. A program whose shaders failed to compile or link is
    // current like any other, but is never stored or saved, and the back end skips its draws.
    graphics::CombinerProgram *getCurrent() const
    {
        return m_pCurrent;
    }
    bool isChanged() const
    {
        return m_bChanged;
    }
    bool isRectMode() const
    {
        return m_rectMode;
    }
    bool isShaderCacheSupported() const;

    // The programs built or loaded (not owned by the caller).
    const graphics::Combiners &getCombiners() const
    {
        return m_combiners;
    }
    u32 getShadersLoaded() const
    {
        return m_shadersLoaded;
    }

    graphics::CombinerProgram *m_pCurrent = nullptr;

private:
    // Makes the program of the key current, building it the first time.
    void _setKey(const CombinerKey &key);
    CombinerInfo() = default;
    ~CombinerInfo();
    void _saveShadersStorage();
    bool _loadShadersStorage();
    void _deletePrograms();

    bool m_bChanged = false;
    bool m_rectMode = true;
    u32 m_shadersLoaded = 0;
    graphics::Combiners m_combiners;
    // Programs that did not link, kept so that their keys are not rebuilt at every draw.
    graphics::Combiners m_failedCombiners;
    // A special program, made at the first call (null where the context has none of its kind).
    graphics::ShaderProgram *_special(Special which)
    {
        SpecialProgram &special = m_special[size_t(which)];
        if (!special.made)
        {
            special.made = true;
            special.program.reset(_makeSpecial(which));
        }
        return special.program.get();
    }
    graphics::ShaderProgram *_makeSpecial(Special which);
    void _destroySpecials()
    {
        for (SpecialProgram &special : m_special)
        {
            special.program.reset();
            special.made = false;
        }
    }

    struct SpecialProgram
    {
        std::unique_ptr<graphics::ShaderProgram> program;
        bool made = false;
    };
    SpecialProgram m_special[size_t(Special::Count)];
};

void Combiner_Init();
void Combiner_Destroy();
