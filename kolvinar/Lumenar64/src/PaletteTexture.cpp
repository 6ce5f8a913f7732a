#include "PaletteTexture.h"

PaletteTexture g_paletteTexture;
ZlutTexture g_zlutTexture;
NoiseTexture g_noiseTexture;
void PaletteTexture::init() {}
void PaletteTexture::destroy() {}
void PaletteTexture::update() {}
void ZlutTexture::init() {}
void ZlutTexture::destroy() {}
void NoiseTexture::init() {}
void NoiseTexture::destroy() {}
void NoiseTexture::update() {}
static u32 iseed = 1;
u32 irand()
{
    iseed = iseed * 214013 + 2531011;
    return (iseed >> 16) & 0x7FFF;
}
void srand_noise(u32 seed) { iseed = seed; }
