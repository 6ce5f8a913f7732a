#include "gDP.h"

LLETriangle* LLETriangle::get()
{
    static LLETriangle t;
    return &t;
}
LLETriangle::LLETriangle() : m_textureTileOrg{nullptr, nullptr}, m_textureScaleOrg{1, 1}, m_flushed(true), m_tile(0) {}
void LLETriangle::start(u32) {}
void LLETriangle::flush(u32) {}
void LLETriangle::draw(bool, bool, bool, const u32*) {}
void LLETriangle::_restore() {}

void gDPFillRectangle(s32, s32, s32, s32)
{

}

void gDPTextureRectangle(f32, f32, f32, f32, s32, s16, s16, f32, f32, bool)
{

}

void gDPTriFill(u32, u32)
{

}

void gDPTriFillZ(u32, u32)
{

}

void gDPTriTxtr(u32, u32)
{

}

void gDPTriTxtrZ(u32, u32)
{

}

void gDPTriShade(u32, u32)
{

}

void gDPTriShadeZ(u32, u32)
{

}

void gDPTriShadeTxtr(u32, u32)
{

}

void gDPTriShadeTxtrZ(u32, u32)
{

}
