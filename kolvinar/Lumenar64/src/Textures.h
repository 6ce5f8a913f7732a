// The texture cache: tile textures found again by their content, background images, and the
// textures other parts create for their own use.
#pragma once

#include <cstddef>

#include <list>
#include <unordered_map>
#include <vector>

#include "Graphics/ObjectHandle.h"
#include "Graphics/Parameter.h"
#include "Types.h"

// Pairs a list that owns the texture records with a map from a 64-bit key to positions in that
// list, so a record can be found quickly and still stay at one address while others come and go.
// Textures made for frame buffers sit in a second list that has no key map, and they are added
// with a target and removed by pointer. Callers reach the one shared cache through textureCache(),
// and the current array holds the pointers to the textures in use.
struct gDPTile;

// A record cannot be made without its graphics name. The HD ratios and shift scales start at 1, so
// multiplying by them changes nothing until they are set, while scaleS and scaleT start at 0 and
// must be filled in before use.
struct CachedTexture
{
    CachedTexture(graphics::ObjectHandle _name) : name(_name) {}

    graphics::ObjectHandle name;
    u64 crc = 0;
    f32 offsetS = 0, offsetT = 0;
    u8 maskS = 0, maskT = 0;
    u8 clampS = 0, clampT = 0;
    u8 mirrorS = 0, mirrorT = 0;
    u16 line = 0;
    u16 size = 0;
    u16 format = 0;
    u32 tMem = 0;
    u32 palette = 0;
    u16 width = 0, height = 0;
    u16 clampWidth = 0, clampHeight = 0;
    f32 scaleS = 0, scaleT = 0;
    f32 hdRatioS = 1, hdRatioT = 1;
    f32 shiftScaleS = 1, shiftScaleT = 1;
    u32 textureBytes = 0;
    u32 address = 0;
    u8 max_level = 0;
    enum class fbTextureType
    {
        fbNone = 0,
        fbOneSample = 1,
        fbMultiSample = 2
    } frameBufferTexture = fbTextureType::fbNone;
    bool bHDTexture = false;
};

class TextureCache
{
public:
    static TextureCache &get();

    void init();
    void destroy();
    // Drops every texture made so far: each is made again at its next use.
    void remake()
    {
        _clear();
    }
    void update(u32 _t);
    void activateTexture(u32 _t, CachedTexture *_pTexture);
    void activateDummy(u32 _t);
    void activateMSDummy(u32 _t);
    CachedTexture *addFrameBufferTexture(graphics::Parameter _target);
    void removeFrameBufferTexture(CachedTexture *_pTexture);

    // Counts the keyed list alone: textures made through addFrameBufferTexture are held in
    // m_fbTextures and do not show up here.
    size_t cachedCount() const
    {
        return m_textures.size();
    }
    u32 hits() const
    {
        return m_hits;
    }
    u32 misses() const
    {
        return m_misses;
    }

    // These pointers own nothing and may be null. Erasing a list node leaves a pointer to it
    // dangling, so code that removes textures has to keep these two in mind.
    CachedTexture *current[2] = {nullptr, nullptr};

private:
    TextureCache();
    // A copied map would still hold iterators into the first cache's list, so copying is ruled
    // out.
    TextureCache(const TextureCache &) = delete;

    struct TileSizes
    {
        u32 clampWidth = 0, width = 0, clampHeight = 0, height = 0, bytes = 0;
    };
    void _calcTileSizes(u32 _t, TileSizes &_sizes, gDPTile *_pLoadTile);
    void _checkCacheSize();
    CachedTexture *_addTexture(u64 _crc64);
    void _removeTexture(std::list<CachedTexture>::iterator itr);
    void _load(u32 _tile, CachedTexture *_pTexture);
    bool _loadHiresTexture(u32 _tile, CachedTexture *_pTexture, u64 &_ricecrc);
    bool _loadHiresImage(u32 _unit, CachedTexture *_pTexture, u32 _address, u32 _width, u32 _height,
                         u32 _bpl, u64 &_ricecrc);
    void _loadBackground(CachedTexture *pTexture);
    bool _loadHiresBackground(CachedTexture *_pTexture, u64 &_ricecrc);
    void _loadDepthTexture(CachedTexture *_pTexture, u16 *_pDest);
    void _updateBackground();
    void _clear();
    void _uploadLevel(u32 _t, CachedTexture *_pTexture, u32 level, u32 levels, u32 width,
                      u32 height, graphics::InternalColorFormatParam internalFormat,
                      graphics::DatatypeParam type, const void *data);

    typedef std::list<CachedTexture> Textures;
    // List iterators stay valid when other nodes are added, moved or erased, which is what lets
    // the map store them. A node and its map entry must go together, or the next lookup follows a
    // dead iterator.
    typedef std::unordered_map<u64, Textures::iterator> Texture_Locations;
    // One node per texture made, so that two textures given the same name (a context that
    // hands out 0 after it is lost) stay apart and removing one never frees the other.
    typedef std::list<CachedTexture> FBTextures;
    Textures m_textures;
    Texture_Locations m_lruTextureLocations;
    FBTextures m_fbTextures;
    CachedTexture *m_pDummy = nullptr;
    CachedTexture *m_pMSDummy = nullptr;
    u32 m_hits = 0, m_misses = 0;
    s32 m_curUnpackAlignment = 0;
    bool m_toggleDumpTex = false;
};

void getTextureShiftScale(u32 tile, const TextureCache &cache, f32 &shiftScaleS, f32 &shiftScaleT);
bool needReplaceTex1ByTex0();

inline TextureCache &textureCache()
{
    return TextureCache::get();
}
