// Text over the output. No glyph atlas is built, so nothing is drawn.
#pragma once

#include <memory>

#include "Graphics/ShaderProgram.h"
#include "Types.h"

struct CachedTexture;

struct Atlas
{
    CachedTexture *m_pTexture = nullptr;
    int w = 0, h = 0;
    struct
    {
        f32 ax, ay, bw, bh, bl, bt, tx, ty;
    } c[128];
};

class TextDrawer
{
public:
    void init();
    void destroy();
    void getTextSize(const char *text, float &w, float &h) const;
    void setTextColor(float *rgba);
    void drawText(const char *text, float x, float y) const;

private:
    std::unique_ptr<Atlas> m_atlas;
    std::unique_ptr<graphics::TextDrawerShaderProgram> m_program;
};

void displayLoadProgress(const wchar_t *format, ...);
