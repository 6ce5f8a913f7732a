// The palette, depth-lookup and noise textures the combiner programs sample.
#pragma once

#include <vector>

#include "Types.h"

struct CachedTexture;

class PaletteTexture
{
public:
    void init();
    void destroy();
    void update();

private:
    CachedTexture *m_pTexture = nullptr;
    u8 *m_pbuf = nullptr;
    u64 m_paletteCRC256 = 0;
};

// The depth look-up table, made when a program that samples it is first used (the depth fog
// program and the programs of games with the N64 depth hack): other games never need it.
class ZlutTexture
{
public:
    void init();
    void destroy();
    // Makes the texture on the first call after init(); it then stays bound to its unit.
    void update();
    bool isMade() const
    {
        return m_pTexture != nullptr;
    }

private:
    void _create();

    CachedTexture *m_pTexture = nullptr;
};

#define NOISE_TEX_NUM 30
#define NOISE_TEX_WIDTH 640
#define NOISE_TEX_HEIGHT 580

class NoiseTexture
{
public:
    void init();
    void destroy();
    void update();
    u32 current() const
    {
        return m_currTex;
    }
    bool hasData() const
    {
        return !m_texData[0].empty();
    }
    const std::vector<u8> &data(u32 i) const
    {
        return m_texData[i];
    }

private:
    void _create();
    void _fillTextureData();

    CachedTexture *m_pTexture[NOISE_TEX_NUM] = {};
    u32 m_DList = 0;
    u32 m_currTex = 0, m_prevTex = 0;
    std::vector<u8> m_texData[NOISE_TEX_NUM];
};

extern PaletteTexture g_paletteTexture;
extern ZlutTexture g_zlutTexture;
extern NoiseTexture g_noiseTexture;

u32 irand();
void srand_noise(u32 seed);
