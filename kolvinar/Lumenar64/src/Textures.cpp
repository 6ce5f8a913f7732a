// The texture cache: tile textures keyed by what the tile samples, converted from TMEM and
// uploaded once; background images; the textures other parts create for their own use.
#include "Textures.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "CRC.h"
#include "Combiner.h"
#include "Config.h"
#include "DisplayWindow.h"
#include "FrameBuffer.h"
#include "GBI.h"
#include "Graphics/Context.h"
#include "GuestMemory.h"
#include "PluginAPI.h"
#include "RDP.h"
#include "RSP.h"
#include "RendererHost.h"
#include "TextDrawer.h"
#include "TextureFilterHandler.h"
#include "TextureFormats.h"
#include "gDP.h"
#include "gSP.h"
#include "txfilter.h"

using namespace graphics;

namespace
{

// Seed of each texture key. Later CRC calls chain on the previous result, so their order is part
// of the key.
const u64 kAllOnes = 0xFFFFFFFFFFFFFFFFull;

// The palette type the texels are read by. Copy mode writes a palette entry's 16 bits into the
// colour image as they are, and one cycle reads them as copy mode does: there an IA16 entry is
// read as an RGBA 5551 one.
u32 texelLUT()
{
    // Neither palette mode involved is G_TT_NONE, so a test for "no palette" gives the same answer
    // on the raw mode and on this result.
    const u32 cycle = gDP.otherMode.cycleType;
    return (cycle == G_CYC_COPY || cycle == G_CYC_1CYCLE) && gDP.otherMode.textureLUT == G_TT_IA16
               ? G_TT_RGBA16
               : gDP.otherMode.textureLUT;
}

// The description a texel walk reads (a cached texture, or the working copy of a mip level).
struct WalkParams
{
    // A separate copy lets the mip loop move from tile to tile while the cached texture keeps
    // describing level 0.
    u32 width, height, clampWidth, clampHeight;
    u32 maskS, maskT, clampS, clampT, mirrorS, mirrorT;
    u32 size, format, tMem, palette;
};

WalkParams walkParamsOf(const CachedTexture &t)
{
    return WalkParams{t.width, t.height, t.clampWidth, t.clampHeight, t.maskS,
                      t.maskT, t.clampS, t.clampT,     t.mirrorS,     t.mirrorT,
                      t.size,  t.format, t.tMem,       t.palette};
}

// The index counts 16-bit units and wraps at 2048 of them, the 4096 bytes of TMEM, so a tile
// running past the end continues at the start.
u16 tmemHalf(u32 index)
{
    u16 v;
    std::memcpy(&v, reinterpret_cast<const u8 *>(TMEM) + ((index & 0x7FF) << 1), 2);
    return v;
}

u16 swap16(u16 v)
{
    return static_cast<u16>((v >> 8) | (v << 8));
}

// Converts what the tile addresses in TMEM into width x height host texels (32-bit or 16-bit).
void getTextureDestData(const WalkParams &tex, void *dest, bool is32, GetTexelFunc getTexel,
                        u32 &line)
{
    // Both pointers view the same buffer, and 16-bit texels lie packed at its front. The 32-bit
    // and YUV branches write dst32 without looking at is32, so the caller must have chosen 32-bit
    // texels for them.
    u32 *dst32 = static_cast<u32 *>(dest);
    u16 *dst16 = static_cast<u16 *>(dest);
    u16 maskSMask, clampSClamp, maskTMask, clampTClamp;
    if (tex.maskS != 0)
    {
        // Coordinates are clamped first and masked second. With maskS 5, width 32, mirroring and
        // no clamp, the mask is 31 and the clamp 63. Capping the exponent at 15 keeps the mask
        // within u16.
        maskSMask = static_cast<u16>((1u << std::min<u32>(tex.maskS, 15)) - 1);
        clampSClamp = static_cast<u16>(tex.clampS != 0    ? tex.clampWidth - 1
                                       : tex.mirrorS != 0 ? tex.width * 2 - 1
                                                          : tex.width - 1);
    }
    else
    {
        maskSMask = 0xFFFF;
        clampSClamp = static_cast<u16>((tex.clampS != 0 ? tex.clampWidth : tex.width) - 1);
    }
    if (tex.maskT != 0)
    {
        maskTMask = static_cast<u16>((1u << std::min<u32>(tex.maskT, 15)) - 1);
        clampTClamp = static_cast<u16>(tex.clampT != 0    ? tex.clampHeight - 1
                                       : tex.mirrorT != 0 ? tex.height * 2 - 1
                                                          : tex.height - 1);
    }
    else
    {
        maskTMask = 0xFFFF;
        clampTClamp = static_cast<u16>((tex.clampT != 0 ? tex.clampHeight : tex.height) - 1);
    }

    if (tex.size == G_IM_SIZ_32b)
    {
        u32 c4 = tex.clampWidth * 4;
        if ((c4 & 0xC) != 0)
        {
            c4 = (c4 & ~0xFu) + 16;
        }
        const s32 w = static_cast<s32>((c4 >> 3) & ~1u);
        const s32 pitch = (static_cast<s32>(line) * 2 - w) * 2 + (w != 0 ? 2 * w : 2);
        u32 j = 0;
        for (u32 y = 0; y < tex.height; ++y)
        {
            const u32 r = std::min<u16>(static_cast<u16>(y), clampTClamp) & maskTMask;
            const u32 xorval = (r & 1) != 0 ? 3 : 1;
            for (u32 x = 0; x < tex.width; ++x)
            {
                const u32 c = std::min<u16>(static_cast<u16>(x), clampSClamp) & maskSMask;
                // A 32-bit texel is split over the two halves of TMEM. The index is kept within
                // the lower 1024 halfwords, and setting bit 0x400 finds the partner in the upper
                // half. The XOR swaps neighbouring halfwords on even rows, and on odd rows also
                // the two 32-bit halves of each 64-bit word.
                const u32 h = ((tex.tMem * 4 + r * static_cast<u32>(pitch) + c) ^ xorval) & 0x3FF;
                // Halves of 0x1122 and 0x3344 become 0x44332211, which a little-endian host stores
                // as the bytes 11 22 33 44.
                dst32[j++] = static_cast<u32>(swap16(tmemHalf(h))) |
                             (static_cast<u32>(swap16(tmemHalf(h | 0x400))) << 16);
            }
        }
        return;
    }

    if (tex.format == G_IM_FMT_YUV)
    {
        // line is a reference, so this doubling reaches the caller's variable. _load passes a
        // fresh copy for each level to keep it from adding up.
        line <<= 1;
        const u8 *tmem8 = reinterpret_cast<const u8 *>(TMEM);
        u32 j = 0;
        for (u32 y = 0; y < tex.height; ++y)
        {
            const u32 rowByte = ((tex.tMem + y * line) * 8) & 0xFFF;
            for (u32 p = 0; p < tex.width / 2; ++p)
            {
                // Each 32-bit word holds two texels that share U and V. The word 0x80106020 gives
                // U 0x80, Y0 0x10, V 0x60 and Y1 0x20, so the texels are 0xFF106080 and
                // 0xFF206080.
                u32 word;
                std::memcpy(&word, tmem8 + ((rowByte + 4 * p) & 0xFFC), 4);
                const u32 U = word >> 24, Y0 = (word >> 16) & 0xFF, V = (word >> 8) & 0xFF,
                          Y1 = word & 0xFF;
                dst32[j++] = U | (V << 8) | (Y0 << 16) | 0xFF000000u;
                dst32[j++] = U | (V << 8) | (Y1 << 16) | 0xFF000000u;
            }
            if ((tex.width & 1) != 0)
            {
                // An odd width leaves one texel without a pair. Writing it as zero keeps j at the
                // start of the next row; without it later rows would shift left.
                dst32[j++] = 0;
            }
        }
        return;
    }

    const u32 qmask = gDP.otherMode.textureLUT == G_TT_NONE ? 0x1FF : 0xFF;
    u32 j = 0;
    for (u32 y = 0; y < tex.height; ++y)
    {
        const u32 r = std::min<u16>(static_cast<u16>(y), clampTClamp) & maskTMask;
        u64 *row = &TMEM[(line * r + tex.tMem) & qmask];
        // Parity comes from the clamped and masked row, the one really read, and not from the
        // output row y.
        const u16 odd = static_cast<u16>((r * 2) & 2);
        for (u32 x = 0; x < tex.width; ++x)
        {
            const u16 c = std::min<u16>(static_cast<u16>(x), clampSClamp) & maskSMask;
            const u32 texel = getTexel(row, c, odd, static_cast<u8>(tex.palette));
            if (is32)
            {
                dst32[j++] = texel;
            }
            else
            {
                dst16[j++] = static_cast<u16>(texel);
            }
        }
    }
}

// Points a texture unit at a placeholder without touching current[]. Multisample textures have no
// filter state in OpenGL, so filters are set only for the plain kind.
void setDummySampler(CachedTexture *pTexture, u32 t, bool multisample)
{
    Context::TexParameters params;
    params.handle = pTexture->name;
    if (multisample)
    {
        params.target = textureTarget::TEXTURE_2D_MULTISAMPLE;
        params.textureUnitIndex = textureIndices::MSTex[t];
    }
    else
    {
        params.target = textureTarget::TEXTURE_2D;
        params.textureUnitIndex = textureIndices::Tex[t];
        params.minFilter = textureParameters::FILTER_NEAREST;
        params.magFilter = textureParameters::FILTER_NEAREST;
    }
    gfxContext.setTextureParameters(params);
}

u32 maxCachedTextures()
{
    // The host's options are read anew on each call, so a changed limit applies at the next
    // insertion. A missing callback leaves the zeroed struct as it is, and zero means 8000.
    const renderer_host &host = renderer_host_get();
    renderer_options options{};
    if (host.read_options != nullptr)
    {
        host.read_options(&options);
    }
    return options.maxTxCacheSize != 0 ? options.maxTxCacheSize : 8000;
}

bool isBackgroundSkippedByFilter()
{
    // With the option off, or before a microcode is known, no draw counts as a background and the
    // filter applies to all of them.
    if (config.textureFilter.txFilterIgnoreBG == 0 || GBI.m_pCurrent == nullptr)
    {
        return false;
    }
    const u32 type = GBI.m_pCurrent->type;
    if (type == S2DEX || type == S2DEX_1_03 || type == S2DEX_1_05)
    {
        // The command numbers that count as a background draw differ between the S2DEX versions
        // above and S2DEX2 below.
        return RSP.cmd == 1 || RSP.cmd == 2;
    }
    if (type == S2DEX2)
    {
        return RSP.cmd == 9 || RSP.cmd == 10;
    }
    return false;
}

} // namespace

TextureCache::TextureCache()
{
    // The CRC code is set up in the singleton's constructor, so it is ready before a key can be
    // computed.
    CRC_Init();
}

TextureCache &TextureCache::get()
{
    static TextureCache cache;
    return cache;
}

// Creates the placeholder textures, so it needs a working graphics context and has to run before
// textures are activated. destroy() is its counterpart.
void TextureCache::init()
{
    // Zero means "not read yet"; _addTexture asks the context for the real value on first use.
    m_curUnpackAlignment = 0;
    u32 dummyTexture[4] = {0, 0, 0, 0};

    const ObjectHandle name = gfxContext.createTexture(textureTarget::TEXTURE_2D);
    // m_pDummy points into m_fbTextures while more textures are added, so that container must not
    // move its elements.
    CachedTexture &dummy = m_fbTextures.emplace_back(name);
    m_pDummy = &dummy;
    dummy.width = dummy.height = dummy.clampWidth = dummy.clampHeight = 2;
    dummy.clampS = dummy.clampT = 1;
    dummy.scaleS = dummy.scaleT = 0.5f;
    dummy.hdRatioS = dummy.hdRatioT = 1.0f;
    dummy.shiftScaleS = dummy.shiftScaleT = 1.0f;
    dummy.textureBytes = 16;
    Context::InitTextureParams params;
    params.handle = name;
    params.textureUnitIndex = textureIndices::Tex[0];
    params.target = textureTarget::TEXTURE_2D;
    params.width = 2;
    params.height = 2;
    params.format = colorFormat::RGBA;
    params.internalFormat = internalcolorFormat::RGBA8;
    params.dataType = datatype::UNSIGNED_BYTE;
    params.data = dummyTexture;
    gfxContext.init2DTexture(params);
    // The placeholder may stand in on either unit, so its sampler state is set for both.
    setDummySampler(m_pDummy, 0, false);
    setDummySampler(m_pDummy, 1, false);

    m_pMSDummy = nullptr;
    if (config.video.multisampling != 0 && Context::Multisampling)
    {
        const ObjectHandle msName = gfxContext.createTexture(textureTarget::TEXTURE_2D_MULTISAMPLE);
        // The multisample placeholder starts as a copy of the plain one and so shares its sizes
        // and scales. Its name must be replaced, or destroy() would delete the first handle twice
        // and leak the second.
        CachedTexture &msDummy = m_fbTextures.emplace_back(dummy);
        msDummy.name = msName;
        msDummy.frameBufferTexture = CachedTexture::fbTextureType::fbMultiSample;
        m_pMSDummy = &msDummy;
        params.handle = msName;
        params.textureUnitIndex = textureIndices::MSTex[0];
        params.target = textureTarget::TEXTURE_2D_MULTISAMPLE;
        params.msaaLevel = config.video.multisampling;
        // Multisample textures cannot be filled from client memory, so the texel pointer is
        // dropped before params is used again.
        params.data = nullptr;
        gfxContext.init2DTexture(params);
        setDummySampler(m_pMSDummy, 0, true);
        setDummySampler(m_pMSDummy, 1, true);
    }
    current[0] = current[1] = nullptr;
}

void TextureCache::destroy()
{
    // current[] points into the lists cleared below, so it goes first. The host textures are
    // deleted while their names can still be read from the entries.
    current[0] = current[1] = nullptr;
    for (CachedTexture &t : m_textures)
    {
        gfxContext.deleteTexture(t.name);
    }
    m_textures.clear();
    m_lruTextureLocations.clear();
    for (CachedTexture &t : m_fbTextures)
    {
        gfxContext.deleteTexture(t.name);
    }
    m_fbTextures.clear();
    // With these null, activateDummy and activateMSDummy do nothing until init() runs again.
    m_pDummy = m_pMSDummy = nullptr;
}

// Empties the tile and background cache only; placeholders and frame buffer textures live on in
// m_fbTextures. The map holds iterators into m_textures, so the two must be cleared together.
void TextureCache::_clear()
{
    current[0] = current[1] = nullptr;
    for (CachedTexture &t : m_textures)
    {
        gfxContext.deleteTexture(t.name);
    }
    m_textures.clear();
    m_lruTextureLocations.clear();
}

// The cache keeps ownership of the returned texture, which is given back through
// removeFrameBufferTexture. These textures have no key and are not subject to the cache limit.
CachedTexture *TextureCache::addFrameBufferTexture(Parameter _target)
{
    const ObjectHandle name = gfxContext.createTexture(_target);
    CachedTexture &t = m_fbTextures.emplace_back(name);
    // Unlike tile textures, which start at 1, these scales start at 0. getTextureShiftScale hands
    // the shift scales out unchanged, so they must be set before such a texture is drawn with.
    t.hdRatioS = t.hdRatioT = 0;
    t.shiftScaleS = t.shiftScaleT = 0;
    return &t;
}

// Accepts null. Both units forget the texture before it is erased, so no stale pointer stays in
// current[].
void TextureCache::removeFrameBufferTexture(CachedTexture *_pTexture)
{
    if (_pTexture == nullptr)
    {
        return;
    }
    for (u32 t = 0; t < 2; ++t)
    {
        if (current[t] == _pTexture)
        {
            current[t] = nullptr;
        }
    }
    for (auto it = m_fbTextures.begin(); it != m_fbTextures.end(); ++it)
    {
        if (&*it == _pTexture)
        {
            gfxContext.deleteTexture(it->name);
            m_fbTextures.erase(it);
            return;
        }
    }
}

void TextureCache::_checkCacheSize()
{
    // The limit is never 0, so an empty list returns here and the std::prev below has an element
    // to find.
    if (m_textures.size() < maxCachedTextures())
    {
        return;
    }
    // Entries move to the front when found by key, so the last one is the least recently looked
    // up. One entry goes per insertion: if the limit drops from 8000 to 1000, the cache stops
    // growing but does not shrink to it.
    auto last = std::prev(m_textures.end());
    _removeTexture(last);
}

void TextureCache::_removeTexture(std::list<CachedTexture>::iterator itr)
{
    for (u32 t = 0; t < 2; ++t)
    {
        if (current[t] == &*itr)
        {
            current[t] = nullptr;
        }
    }
    // The key is read from the list node, so the map entry has to go before the node is erased.
    m_lruTextureLocations.erase(itr->crc);
    gfxContext.deleteTexture(itr->name);
    m_textures.erase(itr);
}

// The key must not be in the map already, or the older list node would lose its map entry. The
// caller fills in every other field. The pointer stays valid until the entry is removed, since
// list nodes do not move.
CachedTexture *TextureCache::_addTexture(u64 _crc64)
{
    if (m_curUnpackAlignment == 0)
    {
        m_curUnpackAlignment = gfxContext.getTextureUnpackAlignment();
    }
    // Room is made before the insertion, so the new texture can never be the one evicted.
    _checkCacheSize();
    m_textures.emplace_front(gfxContext.createTexture(textureTarget::TEXTURE_2D));
    auto front = m_textures.begin();
    front->crc = _crc64;
    m_lruTextureLocations[_crc64] = front;
    return &*front;
}

// Works out how many texels to convert (width, height), where sampling clamps (clampWidth,
// clampHeight) and how many TMEM bytes the load filled. It also writes to its inputs: the tile's
// masks are reset, and a matching load tile's sizes are used up.
void TextureCache::_calcTileSizes(u32 _t, TileSizes &_sizes, gDPTile *_pLoadTile)
{
    gDPTile *pTile = _t < 2 ? gSP.textureTile[_t] : &gDP.tiles[_t & 7];
    // Starting from the original masks makes the result independent of earlier changes to masks
    // and maskt. update() relies on this, since both go into the key.
    pTile->masks = pTile->originalMaskS;
    pTile->maskt = pTile->originalMaskT;

    const u32 tmemMask = gDP.otherMode.textureLUT == G_TT_NONE ? 0x1FF : 0xFF;
    // This is a copy, so the corrections below leave gDP.loadInfo as the load recorded it.
    gDPLoadTileInfo info = gDP.loadInfo[pTile->tmem & tmemMask];
    if (_pLoadTile != nullptr && pTile->tmem == _pLoadTile->tmem)
    {
        if (_pLoadTile->loadWidth != 0 && _pLoadTile->masks == 0)
        {
            info.width = _pLoadTile->loadWidth;
        }
        if (_pLoadTile->loadHeight != 0 && _pLoadTile->maskt == 0)
        {
            info.height = _pLoadTile->loadHeight;
            info.bytes = _pLoadTile->loadHeight * (_pLoadTile->line << 3);
            if (_pLoadTile->size == G_IM_SIZ_32b)
            {
                info.bytes <<= 1;
            }
        }
        // Used once: the next call for this TMEM address sees zero and relies on the recorded load
        // info.
        _pLoadTile->loadWidth = _pLoadTile->loadHeight = 0;
    }
    _sizes.bytes = info.bytes;

    // The 10-bit mask keeps the extent within 1 to 1024 even when the lower right lies before the
    // upper left.
    u32 tileWidth = ((pTile->lrs - pTile->uls) & 0x3FF) + 1;
    u32 tileHeight = ((pTile->lrt - pTile->ult) & 0x3FF) + 1;
    if (((pTile->lrs - pTile->uls) & 0x3FF) == 0 && ((pTile->lrt - pTile->ult) & 0x3FF) == 0)
    {
        tileWidth = tileHeight = 1;
        if (gDP.otherMode.cycleType == G_CYC_COPY && _pLoadTile != nullptr)
        {
            // A tile covering a single texel says nothing about its picture, so in copy mode the
            // size comes from the rectangle command. Shifting by 14 also drops two fraction bits.
            // Whole coordinates 63 and 32 give 63 + 1 - 32 = 32. A reversed rectangle gives a
            // negative number, which the clamp lifts to 1.
            const s32 w = static_cast<s32>(((RDP.w0 >> 14) & 0x3FF) + 1) -
                          static_cast<s32>((RDP.w1 >> 14) & 0x3FF);
            const s32 h = static_cast<s32>(((RDP.w0 >> 2) & 0x3FF) + 1) -
                          static_cast<s32>((RDP.w1 >> 2) & 0x3FF);
            tileWidth = static_cast<u32>(std::clamp(w, 1, 1024));
            tileHeight = static_cast<u32>(std::clamp(h, 1, 1024));
        }
    }
    const bool copyMode = gDP.otherMode.cycleType == G_CYC_COPY;
    u32 width, height;
    if (info.loadType == LOADTYPE_TILE)
    {
        u32 lw = std::min<u32>(info.width, info.texWidth);
        if (lw == 0)
        {
            lw = tileWidth;
        }
        // Loads often use a larger texel size than the tile is drawn with. Each size step doubles
        // the texel count: 16 texels loaded as 16-bit are 64 texels of a 4-bit tile, a shift by 2.
        if (info.size > pTile->size)
        {
            lw <<= std::min<u32>(info.size - pTile->size, 3);
        }
        u32 h = info.height != 0 ? info.height : tileHeight;
        if ((config.generalEmulation.hacks & HACK_MARIOKART64) != 0 && (h & 1) != 0)
        {
            // An odd height loses its last row, so 33 becomes 32. A height of 1 becomes 0 here and
            // is lifted back to 1 by the final clamp.
            --h;
        }
        // Copy mode ignores the clamp flags. Otherwise a clamped side clamps at the tile's extent,
        // but the converted width follows that extent only when no mask makes the texture repeat.
        _sizes.clampWidth = (pTile->clamps != 0 && !copyMode) ? tileWidth : lw;
        width = (pTile->clamps != 0 && !copyMode && pTile->masks == 0) ? tileWidth : lw;
        _sizes.clampHeight = (pTile->clampt != 0 && !copyMode) ? tileHeight : h;
        height = (pTile->clampt != 0 && pTile->maskt == 0) ? _sizes.clampHeight : h;
    }
    else
    {
        const u32 tw = pTile->lrs - pTile->uls + 1;
        const u32 th = pTile->lrt - pTile->ult + 1;
        // A block load carries no row width, so the size has to come from the tile. A mask of 5
        // means a period of 32 texels; without a mask the tile's extent is used.
        const u32 mw = pTile->masks != 0 ? (1u << std::min<u32>(pTile->masks, 15)) : tw;
        const u32 mh = pTile->maskt != 0 ? (1u << std::min<u32>(pTile->maskt, 15)) : th;
        const u32 maxTexels =
            ImageFormat::get().tlp(texelLUT(), pTile->size, pTile->format).maxTexels;
        // Masks may describe more texels than TMEM can hold in this format. Masks of 8 and 8 ask
        // for 65536 texels; if that exceeds maxTexels, an unclamped 32 x 32 tile is converted as
        // 32 x 32. The 64-bit product avoids overflow.
        const bool tooMany = static_cast<u64>(mw) * mh > maxTexels;
        u32 lw, h;
        if (pTile->clamps != 0)
        {
            lw = std::min(tw, mw);
            h = pTile->clampt != 0 ? std::min(th, mh) : (tooMany ? tileHeight : mh);
        }
        else if (tooMany)
        {
            lw = tileWidth;
            h = pTile->clampt != 0 ? std::min(th, mh) : tileHeight;
        }
        else
        {
            lw = mw;
            h = pTile->clampt != 0 ? std::min(th, mh) : mh;
        }
        width = lw;
        _sizes.clampWidth = (pTile->clamps != 0 && !copyMode) ? tileWidth : lw;
        height = h;
        _sizes.clampHeight = (pTile->clampt != 0 && !copyMode) ? tileHeight : h;
    }
    // Texture sizes stay within what a tile can address.
    _sizes.width = std::clamp<u32>(width, 1, 1024);
    // The lower bound matters as much as the upper one: the texel walk uses size - 1 as a clamp,
    // and update() divides by the sizes.
    _sizes.height = std::clamp<u32>(height, 1, 1024);
    _sizes.clampWidth = std::clamp<u32>(_sizes.clampWidth, 1, 1024);
    _sizes.clampHeight = std::clamp<u32>(_sizes.clampHeight, 1, 1024);
}

void TextureCache::_uploadLevel(u32 _t, CachedTexture *_pTexture, u32 level, u32 levels, u32 width,
                                u32 height, InternalColorFormatParam internalFormat,
                                DatatypeParam type, const void *data)
{
    // Types other than bytes and floats are the packed 16-bit ones here.
    const bool is16 = type != datatype::UNSIGNED_BYTE && type != datatype::FLOAT;
    // A row of 5 packed texels takes 10 bytes, but an unpack alignment of 4 makes OpenGL step 12
    // bytes per row and skew the picture. The alignment is lowered to 2 for this upload and put
    // back afterwards, because other uploads share the setting.
    const bool realign = is16 && (width & 1) != 0 && m_curUnpackAlignment > 1;
    if (realign)
    {
        gfxContext.setTextureUnpackAlignment(2);
    }
    Context::InitTextureParams params;
    params.handle = _pTexture->name;
    params.textureUnitIndex = textureIndices::Tex[_t & 1];
    params.target = textureTarget::TEXTURE_2D;
    params.mipMapLevel = level;
    params.mipMapLevels = levels;
    params.width = width;
    params.height = height;
    params.internalFormat = InternalColorFormatParam(
        gfxContext.convertInternalTextureFormat(static_cast<u32>(internalFormat)));
    params.format = type == datatype::FLOAT ? colorFormat::RED : colorFormat::RGBA;
    params.dataType = type;
    params.data = data;
    gfxContext.init2DTexture(params);
    if (realign)
    {
        gfxContext.setTextureUnpackAlignment(m_curUnpackAlignment);
    }
}

// Uploads 16-bit texels as a one-channel float texture when a game draws with its depth buffer as
// the colour image. It applies only while fragment depth writes are enabled.
void TextureCache::_loadDepthTexture(CachedTexture *_pTexture, u16 *_pDest)
{
    if (config.generalEmulation.enableFragmentDepthWrite == 0)
    {
        return;
    }
    const u32 count = static_cast<u32>(_pTexture->width) * _pTexture->height;
    std::vector<f32> depth(count);
    for (u32 i = 0; i < count; ++i)
    {
        // Maps 0 to 65535 onto 0.0 to 1.0, so 0x8000 becomes just over 0.5.
        depth[i] = _pDest[i] / 65535.0f;
    }
    Context::InitTextureParams params;
    params.handle = _pTexture->name;
    params.textureUnitIndex = textureIndices::Tex[0];
    params.target = textureTarget::TEXTURE_2D;
    params.width = _pTexture->width;
    params.height = _pTexture->height;
    params.internalFormat = internalcolorFormat::R16F;
    params.format = colorFormat::RED;
    params.dataType = datatype::FLOAT;
    params.data = depth.data();
    gfxContext.init2DTexture(params);
}

// Finds where the tile's texels came from in RDRAM, since packs are keyed by the source image and
// not by TMEM. A false result sends _load on to the normal conversion.
bool TextureCache::_loadHiresTexture(u32 _tile, CachedTexture *_pTexture, u64 &_ricecrc)
{
    const gDPLoadTileInfo &info = gDP.loadInfo[_pTexture->tMem & 0x1FF];
    // Without a recorded source address there is no image to compute a checksum from.
    if (info.texAddress == 0)
    {
        return false;
    }
    u32 width, height, bpl;
    u32 address;
    if (info.loadType == LOADTYPE_TILE)
    {
        bpl = (info.texWidth << info.size) >> 1;
        // The left edge is turned into bytes and rounded up: texel 5 of a 4-bit image starts at
        // byte (5 + 1) >> 1 = 3, texel 10 of a 16-bit one at byte 20. Rows above the tile are then
        // skipped.
        address = info.texAddress + (((info.uls << info.size) + 1) >> 1) + bpl * info.ult;
        // Width and height repeat the widening and odd-height steps of _calcTileSizes. Change them
        // together, as the checksum depends on the size.
        width = std::min<u32>(info.texWidth, info.width);
        if (info.size > _pTexture->size)
        {
            width <<= std::min<u32>(info.size - _pTexture->size, 3);
        }
        height = info.height;
        if ((config.generalEmulation.hacks & HACK_MARIOKART64) != 0 && (height & 1) != 0)
        {
            --height;
        }
    }
    else
    {
        address = info.texAddress;
        width = _pTexture->width;
        height = _pTexture->height;
        bpl = _pTexture->size == G_IM_SIZ_32b ? _pTexture->line * 16u : _pTexture->line * 8u;
    }
    return _loadHiresImage(_tile & 1, _pTexture, address, width, height, bpl, _ricecrc);
}

// The pack's key of the N64 image at address, and its replacement from the packs uploaded as the
// texture's only level when there is one.
bool TextureCache::_loadHiresImage(u32 _unit, CachedTexture *_pTexture, u32 _address, u32 _width,
                                   u32 _height, u32 _bpl, u64 &_ricecrc)
{
    // The checksum reads RDRAM directly, so the whole image has to fit before it is computed.
    if (!guest::rdramFits(_address, static_cast<u64>(_bpl) * _height))
    {
        return false;
    }
    const u8 *palette = nullptr;
    if (_pTexture->size < G_IM_SIZ_16b &&
        (gDP.otherMode.textureLUT != G_TT_NONE || _pTexture->format == G_IM_FMT_CI))
    {
        palette = reinterpret_cast<const u8 *>(gDP.TexFilterPalette);
        if (_pTexture->size == G_IM_SIZ_4b)
        {
            // Each 4-bit palette has 16 entries of 2 bytes, so palette 3 starts at byte 96. The
            // alternative checksum doubles the step, to byte 192.
            palette += (_pTexture->palette << (config.textureFilter.txHresAltCRC != 0 ? 5 : 4)) * 2;
        }
    }
    // Set even if no replacement is found, because _load passes the value on to the texture dump.
    _ricecrc =
        txfilter_checksum(RDRAM + _address, static_cast<int>(_width), static_cast<int>(_height),
                          static_cast<int>((_pTexture->format << 8) | _pTexture->size),
                          static_cast<int>(_bpl), palette);
    VAZTexInfo ghqTexInfo{};
    if (!txfilter_hirestex(_pTexture->crc, _ricecrc, nullptr, &ghqTexInfo) ||
        ghqTexInfo.data == nullptr || ghqTexInfo.width == 0 || ghqTexInfo.height == 0)
    {
        return false;
    }
    Context::InitTextureParams params;
    params.handle = _pTexture->name;
    params.textureUnitIndex = textureIndices::Tex[_unit];
    params.target = textureTarget::TEXTURE_2D;
    params.width = static_cast<u32>(ghqTexInfo.width);
    params.height = static_cast<u32>(ghqTexInfo.height);
    params.internalFormat =
        InternalColorFormatParam(gfxContext.convertInternalTextureFormat(ghqTexInfo.format));
    params.format = ColorFormatParam(ghqTexInfo.texture_format);
    params.dataType = DatatypeParam(ghqTexInfo.pixel_type);
    params.data = ghqTexInfo.data;
    gfxContext.init2DTexture(params);
    const u32 f = ghqTexInfo.format;
    const u32 bpp = (f == static_cast<u32>(internalcolorFormat::RGB8) ||
                     f == static_cast<u32>(internalcolorFormat::RGBA4) ||
                     f == static_cast<u32>(internalcolorFormat::RGB5_A1))
                        ? 2
                        : 4;
    _pTexture->textureBytes = static_cast<u32>(ghqTexInfo.width) * ghqTexInfo.height * bpp;
    _pTexture->bHDTexture = true;
    // The division is done in whole numbers before the cast, so 160 over a width of 64 gives 2.0.
    // The lower bound of 1 guards against dividing by zero.
    _pTexture->hdRatioS =
        static_cast<f32>(static_cast<u32>(ghqTexInfo.width) / std::max<u32>(_pTexture->width, 1));
    _pTexture->hdRatioT =
        static_cast<f32>(static_cast<u32>(ghqTexInfo.height) / std::max<u32>(_pTexture->height, 1));
    return true;
}

// Fills a new cache entry from the best source: a pack replacement, otherwise TMEM converted level
// by level and possibly enhanced by the filter. The entry's sizes, format, line and tMem must be
// set beforehand.
void TextureCache::_load(u32 _tile, CachedTexture *_pTexture)
{
    u64 ricecrc = 0;
    if (config.textureFilter.txHiresEnable != 0 && TFH.m_inited != 0 &&
        _loadHiresTexture(_tile, _pTexture, ricecrc))
    {
        return;
    }

    const TextureLoadParameters &tlp =
        ImageFormat::get().tlp(texelLUT(), _pTexture->size, _pTexture->format);
    // 32-bit tiles and YUV tiles are always walked into 32-bit texels.
    const bool is32 =
        tlp.autoIs32 || _pTexture->size == G_IM_SIZ_32b || _pTexture->format == G_IM_FMT_YUV;
    // Converter, internal format and type are picked with the same flag. Mixing the two sets would
    // make the upload read texels of the wrong width.
    GetTexelFunc getTexel = is32 ? tlp.Get32 : tlp.Get16;
    const InternalColorFormatParam internalFormat =
        is32 ? tlp.glInternalFormat32 : tlp.glInternalFormat16;
    const DatatypeParam type = is32 ? tlp.glType32 : tlp.glType16;
    const u32 bpt = is32 ? 4 : 2;
    _pTexture->textureBytes = static_cast<u32>(_pTexture->width) * _pTexture->height * bpt;

    _pTexture->max_level = 0;
    if (config.generalEmulation.enableLOD != 0 && gSP.texture.level > 1 && _tile > 0)
    {
        const u32 maxDim = std::max<u32>(_pTexture->width, _pTexture->height);
        u32 e = 0;
        // The top level is limited by the game's level count, by the longer side and by 7. A 32 x
        // 16 texture with level 4 stops at 3; with level 8 it stops at 5, because 64 is larger
        // than 32.
        while (e + 1 <= gSP.texture.level - 1 && (1u << (e + 1)) <= maxDim && e < 7)
        {
            ++e;
        }
        _pTexture->max_level = static_cast<u8>(e);
    }

    WalkParams work = walkParamsOf(*_pTexture);
    u32 line = _pTexture->line;
    std::vector<u32> buffer;
    for (u32 level = 0; level <= _pTexture->max_level; ++level)
    {
        // Sized at 32 bits per texel for either kind, so 16-bit conversions use only the first
        // half.
        buffer.assign(static_cast<size_t>(work.width) * work.height, 0);
        u32 levelLine = line;
        getTextureDestData(work, buffer.data(), is32, getTexel, levelLine);

        // With this hack, drawing into the depth buffer means the texels are depth values. Only
        // 16-bit texels are taken this way; 32-bit ones go on as colours.
        if ((config.generalEmulation.hacks & HACK_QB_CLUB_98) != 0 &&
            gDP.colorImage.address == gDP.depthImageAddress)
        {
            if (!is32)
            {
                _loadDepthTexture(_pTexture, reinterpret_cast<u16 *>(buffer.data()));
                return;
            }
        }

        if (m_toggleDumpTex && config.textureFilter.txHiresEnable != 0 &&
            config.textureFilter.txDump != 0)
        {
            txfilter_dmptx(reinterpret_cast<u8 *>(buffer.data()), static_cast<int>(work.width),
                           static_cast<int>(work.height), static_cast<int>(work.width),
                           static_cast<u16>(static_cast<u32>(internalFormat)),
                           static_cast<u16>((_pTexture->format << 8) | _pTexture->size), ricecrc);
        }

        // Textures with mip levels are left out, because a successful filter uploads a single
        // image and returns, which would leave the remaining levels undefined.
        if ((config.textureFilter.txFilterMode != 0 ||
             config.textureFilter.txEnhancementMode != 0) &&
            _pTexture->max_level == 0 && TFH.m_inited != 0 && !isBackgroundSkippedByFilter())
        {
            VAZTexInfo ghqTexInfo{};
            if (txfilter_filter(reinterpret_cast<u8 *>(buffer.data()), static_cast<int>(work.width),
                                static_cast<int>(work.height),
                                static_cast<u16>(static_cast<u32>(internalFormat)), _pTexture->crc,
                                &ghqTexInfo) &&
                ghqTexInfo.data != nullptr)
            {
                Context::InitTextureParams params;
                params.handle = _pTexture->name;
                params.textureUnitIndex = textureIndices::Tex[_tile & 1];
                params.target = textureTarget::TEXTURE_2D;
                params.width = static_cast<u32>(ghqTexInfo.width);
                params.height = static_cast<u32>(ghqTexInfo.height);
                params.internalFormat = InternalColorFormatParam(
                    gfxContext.convertInternalTextureFormat(ghqTexInfo.format));
                params.format = ColorFormatParam(ghqTexInfo.texture_format);
                params.dataType = DatatypeParam(ghqTexInfo.pixel_type);
                params.data = ghqTexInfo.data;
                gfxContext.init2DTexture(params);
                _pTexture->bHDTexture = true;
                _pTexture->hdRatioS = static_cast<f32>(static_cast<u32>(ghqTexInfo.width) /
                                                       std::max<u32>(_pTexture->width, 1));
                _pTexture->hdRatioT = static_cast<f32>(static_cast<u32>(ghqTexInfo.height) /
                                                       std::max<u32>(_pTexture->height, 1));
                return;
            }
        }

        _uploadLevel(_tile, _pTexture, level, _pTexture->max_level + 1u, work.width, work.height,
                     internalFormat, type, buffer.data());

        if (level < _pTexture->max_level)
        {
            // Levels 1, 2, 3 come from the tiles 2, 3, 4 places after the base tile, wrapping
            // after tile 7. Size and format stay those of the first tile, so all levels share one
            // host format.
            const u32 nextTile = (gSP.texture.tile + level + 2) & 7;
            const gDPTile &mipTile = gDP.tiles[nextTile];
            line = mipTile.line;
            work.tMem = mipTile.tmem;
            work.palette = mipTile.palette;
            work.maskS = mipTile.masks;
            work.maskT = mipTile.maskt;
            TileSizes sizes;
            _calcTileSizes(nextTile, sizes, nullptr);
            work.clampWidth = sizes.clampWidth;
            work.clampHeight = sizes.clampHeight;
            // Each level is half the one before and at least 1, as OpenGL requires of a complete
            // mip chain: 32 x 16, 16 x 8, down to 1 x 1.
            if (work.width > 1)
            {
                work.width >>= 1;
            }
            if (work.height > 1)
            {
                work.height >>= 1;
            }
            _pTexture->textureBytes += work.width * work.height * bpt;
        }
    }
}

// Binds a texture with the sampler state for the current draw and makes it current on its unit. It
// also runs for a texture that is already current, because filters, wrapping and anisotropy can
// change between draws.
void TextureCache::activateTexture(u32 _t, CachedTexture *_pTexture)
{
    if (_pTexture == nullptr)
    {
        activateDummy(_t);
        return;
    }
    Context::TexParameters params;
    params.handle = _pTexture->name;
    if (config.video.multisampling != 0 &&
        _pTexture->frameBufferTexture == CachedTexture::fbTextureType::fbMultiSample)
    {
        params.target = textureTarget::TEXTURE_2D_MULTISAMPLE;
        params.textureUnitIndex = textureIndices::MSTex[_t & 1];
    }
    else
    {
        params.target = textureTarget::TEXTURE_2D;
        params.textureUnitIndex = textureIndices::Tex[_t & 1];
        CombinerProgram *pCurrent = CombinerInfo::get().getCurrent();
        const bool bUseLOD = pCurrent != nullptr && pCurrent->usesLOD();
        // Mip levels and linear filtering are switched on here only when the combiner program uses
        // LOD; otherwise the sampler stays on level 0 with nearest filtering.
        if (bUseLOD)
        {
            params.maxMipmapLevel = Parameter(static_cast<s32>(_pTexture->max_level));
            const bool bilinear =
                gDP.otherMode.textureFilter != G_TF_POINT && config.texture.bilinearMode != 0;
            if (bilinear)
            {
                // A mipmap filter is chosen only if the texture has further levels. It reads one
                // level at a time and does not blend two.
                params.minFilter = _pTexture->max_level > 0
                                       ? textureParameters::FILTER_LINEAR_MIPMAP_NEAREST
                                       : textureParameters::FILTER_LINEAR;
                params.magFilter = textureParameters::FILTER_LINEAR;
            }
            else
            {
                params.minFilter = _pTexture->max_level > 0
                                       ? textureParameters::FILTER_NEAREST_MIPMAP_NEAREST
                                       : textureParameters::FILTER_NEAREST;
                params.magFilter = textureParameters::FILTER_NEAREST;
            }
        }
        else
        {
            params.maxMipmapLevel = Parameter(0);
            params.minFilter = textureParameters::FILTER_NEAREST;
            params.magFilter = textureParameters::FILTER_NEAREST;
        }
        // Clamping wins over mirroring when a tile sets both.
        params.wrapS = _pTexture->clampS != 0    ? textureParameters::WRAP_CLAMP_TO_EDGE
                       : _pTexture->mirrorS != 0 ? textureParameters::WRAP_MIRRORED_REPEAT
                                                 : textureParameters::WRAP_REPEAT;
        params.wrapT = _pTexture->clampT != 0    ? textureParameters::WRAP_CLAMP_TO_EDGE
                       : _pTexture->mirrorT != 0 ? textureParameters::WRAP_MIRRORED_REPEAT
                                                 : textureParameters::WRAP_REPEAT;
        const DrawingState state = DisplayWindow::get().getDrawer().getDrawingState();
        // Anisotropic filtering is limited to triangles; rectangles and other draws leave it
        // unset.
        if (config.texture.maxAnisotropyF > 0.0f &&
            (state == DrawingState::Triangle || state == DrawingState::ScreenSpaceTriangle))
        {
            params.maxAnisotropy = Parameter(config.texture.maxAnisotropyF);
        }
    }
    gfxContext.setTextureParameters(params);
    current[_t & 1] = _pTexture;
}

// current[] is left alone, so it may still name the texture used before. Without a placeholder, as
// before init(), the call does nothing.
void TextureCache::activateDummy(u32 _t)
{
    if (m_pDummy == nullptr)
    {
        return;
    }
    setDummySampler(m_pDummy, _t & 1, false);
}

// The multisample placeholder exists only if multisampling is configured and supported, so this
// often has nothing to do.
void TextureCache::activateMSDummy(u32 _t)
{
    if (m_pMSDummy == nullptr)
    {
        return;
    }
    setDummySampler(m_pMSDummy, _t & 1, true);
}

// Keys a background by its RDRAM bytes, palette and shape, then reuses or converts it. Backgrounds
// do not pass through TMEM and always go to unit 0.
void TextureCache::_updateBackground()
{
    const u32 address = gSP.bgImage.address;
    const u32 width = gSP.bgImage.width, height = gSP.bgImage.height;
    // The size is computed in 64 bits and cut to what RDRAM still holds from this address. A 320 x
    // 240 image of 16-bit texels takes (76800 << 2) >> 1 = 153600 bytes.
    const u32 bytes =
        static_cast<u32>(std::min<u64>((static_cast<u64>(width) * height << gSP.bgImage.size) >> 1,
                                       guest::rdramClip(address, 0xFFFFFFFFu)));
    u64 crc = CRC_Calculate(kAllOnes, RDRAM + (address & RDRAMSize), bytes);
    if (gDP.otherMode.textureLUT != G_TT_NONE || gSP.bgImage.format == G_IM_FMT_CI)
    {
        if (gSP.bgImage.size == G_IM_SIZ_4b)
        {
            crc = CRC_Calculate(crc, &gDP.paletteCRC16[gSP.bgImage.palette & 15], 8);
        }
        else if (gSP.bgImage.size == G_IM_SIZ_8b)
        {
            crc = CRC_Calculate(crc, &gDP.paletteCRC256, 8);
        }
    }
    // The same bytes can be shown with another shape or format, so both are part of the key.
    const u32 params[4] = {width, height, gSP.bgImage.format, gSP.bgImage.size};
    crc = CRC_Calculate(crc, params, sizeof(params));

    if (current[0] != nullptr && current[0]->crc == crc)
    {
        activateTexture(0, current[0]);
        return;
    }
    auto it = m_lruTextureLocations.find(crc);
    if (it != m_lruTextureLocations.end())
    {
        // Splicing moves the node to the front without invalidating the iterator kept in the map.
        m_textures.splice(m_textures.begin(), m_textures, it->second);
        CachedTexture &tex = *it->second;
        // The clamp flags are not in a background's key, so a cached entry takes them from the
        // present draw.
        tex.clampS = gSP.bgImage.clampS;
        tex.clampT = gSP.bgImage.clampT;
        activateTexture(0, &tex);
        ++m_hits;
        return;
    }
    ++m_misses;
    CachedTexture *pTexture = _addTexture(crc);
    pTexture->address = address;
    pTexture->format = static_cast<u16>(gSP.bgImage.format);
    pTexture->size = static_cast<u16>(gSP.bgImage.size);
    // The lower bound prevents a division by zero in the scales below, and the upper one fits the
    // 16-bit fields.
    pTexture->width = static_cast<u16>(std::clamp<u32>(width, 1, 4096));
    pTexture->height = static_cast<u16>(std::clamp<u32>(height, 1, 4096));
    pTexture->clampWidth = pTexture->width;
    pTexture->clampHeight = pTexture->height;
    pTexture->palette = gSP.bgImage.palette;
    pTexture->maskS = pTexture->maskT = 0;
    pTexture->mirrorS = pTexture->mirrorT = 0;
    pTexture->clampS = gSP.bgImage.clampS;
    pTexture->clampT = gSP.bgImage.clampT;
    pTexture->line = 0;
    pTexture->tMem = 0;
    pTexture->offsetS = pTexture->offsetT = 0;
    pTexture->hdRatioS = pTexture->hdRatioT = 1;
    pTexture->shiftScaleS = pTexture->shiftScaleT = 1;
    pTexture->scaleS = 1.0f / pTexture->width;
    pTexture->scaleT = 1.0f / pTexture->height;
    pTexture->frameBufferTexture = CachedTexture::fbTextureType::fbNone;
    _loadBackground(pTexture);
    activateTexture(0, pTexture);
    current[0] = pTexture;
}

bool TextureCache::_loadHiresBackground(CachedTexture *_pTexture, u64 &_ricecrc)
{
    // The whole image as it lies in RDRAM, rows packed.
    const u32 bpl = std::max<u32>((static_cast<u32>(_pTexture->width) << _pTexture->size) >> 1, 1);
    return _loadHiresImage(0, _pTexture, _pTexture->address, _pTexture->width, _pTexture->height,
                           bpl, _ricecrc);
}

void TextureCache::_loadBackground(CachedTexture *pTexture)
{
    u64 ricecrc = 0;
    if (TFH.m_inited != 0 && _loadHiresBackground(pTexture, ricecrc))
    {
        return;
    }
    // Colour-indexed backgrounds use table row 2 and others row 0, whatever palette mode is set.
    const u32 lut = pTexture->format == G_IM_FMT_CI ? 2 : 0;
    const TextureLoadParameters &tlp =
        ImageFormat::get().tlp(lut, pTexture->size, pTexture->format);
    const bool is32 = tlp.autoIs32 || pTexture->size == G_IM_SIZ_32b;
    GetTexelFunc getTexel = is32 ? tlp.Get32 : tlp.Get16;
    const InternalColorFormatParam internalFormat =
        is32 ? tlp.glInternalFormat32 : tlp.glInternalFormat16;
    const DatatypeParam type = is32 ? tlp.glType32 : tlp.glType16;
    const u32 bpt = is32 ? 4 : 2;
    const u32 width = pTexture->width, height = pTexture->height;
    const u32 bpl = std::max<u32>((width << pTexture->size) >> 1, 1);
    pTexture->textureBytes = width * height * bpt;

    // The image in N64 byte order, with room for a converter reading a texel past the end.
    std::vector<u8> image(static_cast<size_t>(bpl) * height + 16, 0);
    // Only the bytes RDRAM really holds are copied; the rest of the image stays zero.
    const u32 n = guest::rdramClip(pTexture->address, bpl * height);
    UnswapCopyWrap(RDRAM, pTexture->address, image.data(), 0, 0xFFFFFFFFu, n);
    std::vector<u32> dest(static_cast<size_t>(width) * height, 0);
    u16 *dest16 = reinterpret_cast<u16 *>(dest.data());
    for (u32 y = 0; y < height; ++y)
    {
        u64 *row = reinterpret_cast<u64 *>(image.data() +
                                           static_cast<size_t>(std::min(y, height - 1)) * bpl);
        for (u32 x = 0; x < width; ++x)
        {
            // The row argument is always 0, because rows in RDRAM are not word-swapped on odd
            // lines as they are in TMEM.
            const u32 texel = getTexel(row, static_cast<u16>(std::min(x, width - 1)), 0,
                                       static_cast<u8>(pTexture->palette));
            if (is32)
            {
                dest[static_cast<size_t>(y) * width + x] = texel;
            }
            else
            {
                dest16[static_cast<size_t>(y) * width + x] = static_cast<u16>(texel);
            }
        }
    }
    if ((config.generalEmulation.hacks & HACK_QB_CLUB_98) != 0 &&
        gDP.colorImage.address == gDP.depthImageAddress && !is32)
    {
        _loadDepthTexture(pTexture, dest16);
        return;
    }
    _uploadLevel(0, pTexture, 0, 1, width, height, internalFormat, type, dest.data());
}

// Entry point for each draw: picks the texture for one unit, from a frame buffer, a background or
// TMEM. Unit 0 should be updated before unit 1, which may take over its texture.
void TextureCache::update(u32 _t)
{
    _t &= 1;
    if (config.textureFilter.txHiresEnable != 0 && config.textureFilter.txDump != 0)
    {
        if (isKeyPressed(27, 0x0001))
        {
            if (txfilter_reloadhirestex())
            {
                // Cached textures still show the old pack, so they are dropped and looked up again
                // as they are used.
                _clear();
            }
        }
        else if (isKeyPressed(23, 0x0001))
        {
            m_toggleDumpTex = !m_toggleDumpTex;
            displayLoadProgress(m_toggleDumpTex ? L"Texture dump - ON\n" : L"Texture dump - OFF\n");
            // Textures are dumped only while being converted. Emptying the cache makes those
            // already loaded pass through the conversion, and so the dump, again.
            if (m_toggleDumpTex)
            {
                _clear();
            }
            // The pause keeps a key that is still held from switching the dump back on the very
            // next call.
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
    }

    gDPTile *pTile = gSP.textureTile[_t];
    if (pTile == nullptr)
    {
        activateDummy(_t);
        return;
    }
    switch (pTile->textureMode)
    {
        case 3:
            FrameBuffer_ActivateBufferTexture(_t, pTile->frameBufferAddress);
            return;
        case 4:
            FrameBuffer_ActivateBufferTextureBG(_t, pTile->frameBufferAddress);
            return;
        case 2:
            _updateBackground();
            return;
        default:
            break;
    }

    if (_t == 1 && needReplaceTex1ByTex0())
    {
        // If unit 0 has no texture either, control falls through and unit 1 is loaded from its own
        // tile.
        current[1] = current[0];
        if (current[1] != nullptr)
        {
            activateTexture(1, current[1]);
            return;
        }
    }

    // Drawing straight from tile 7 after a block load would use a tile that describes the transfer
    // and not the picture. If unit 1's tile starts at the same TMEM address, its description is
    // used for both.
    if (_t == 0 && gSP.texture.tile == 7 && gDP.loadTile == gSP.textureTile[0] &&
        gDP.loadTile->loadType == LOADTYPE_BLOCK && gSP.textureTile[1] != nullptr &&
        gSP.textureTile[0]->tmem == gSP.textureTile[1]->tmem)
    {
        gSP.textureTile[0] = gSP.textureTile[1];
        pTile = gSP.textureTile[0];
    }

    TileSizes sizes;
    // Has to come before the key is built, because it resets the masks that go into the record.
    _calcTileSizes(_t, sizes, gDP.loadTile);

    // The key: TMEM bytes (limited to TMEM), palette, level and the sampling record.
    u64 crc;
    u8 *tmem8 = reinterpret_cast<u8 *>(TMEM);
    u32 bytes = sizes.bytes != 0 ? sizes.bytes : sizes.height * pTile->line * 8;
    if (pTile->size == G_IM_SIZ_32b)
    {
        // Half the bytes lie in each half of TMEM. A full 4096-byte tile at tmem 0 hashes bytes 0
        // to 2047 and then 2048 to 4095.
        const u32 start0 = (pTile->tmem & 0xFF) * 8;
        const u32 start1 = ((pTile->tmem + 256) & 0x1FF) * 8;
        const u32 half = bytes / 2;
        crc = CRC_Calculate(kAllOnes, tmem8 + start0, std::min(half, 4096 - start0));
        crc = CRC_Calculate(crc, tmem8 + start1, std::min(half, 4096 - start1));
    }
    else
    {
        const u32 start =
            (gDP.otherMode.textureLUT == G_TT_NONE ? (pTile->tmem & 0x1FF) : (pTile->tmem & 0xFF)) *
            8;
        // The length is cut at the end of TMEM: a tile at word 256 starts at byte 2048 and hashes
        // at most 2048 bytes.
        crc = CRC_Calculate(kAllOnes, tmem8 + start, std::min(bytes, 4096 - start));
    }
    if (gDP.otherMode.textureLUT != G_TT_NONE || pTile->format == G_IM_FMT_CI)
    {
        // The palettes have CRCs of their own, so 8 bytes stand for the entries. A 4-bit tile
        // includes only its own palette and is not reconverted when another one changes.
        if (pTile->size == G_IM_SIZ_4b)
        {
            crc = CRC_Calculate(crc, &gDP.paletteCRC16[pTile->palette & 15], 8);
        }
        else if (pTile->size == G_IM_SIZ_8b)
        {
            crc = CRC_Calculate(crc, &gDP.paletteCRC256, 8);
        }
    }
    if (config.generalEmulation.enableLOD != 0 && gSP.texture.level > 1 && _t == 1)
    {
        // Only unit 1 loads mip levels, so only its key depends on how many there are.
        crc = CRC_Calculate(crc, &gSP.texture.level, 4);
    }
    struct
    {
        // The fields fill 8 bytes without padding, so the hash reads no undefined bytes. A new
        // field must keep it that way.
        u16 width, height;
        u32 flags;
    } record;
    record.width = static_cast<u16>(sizes.width);
    record.height = static_cast<u16>(sizes.height);
    // Each property has its own bits. Masks of 5 and 5, both sides clamped, size 2, format 0 and
    // no palette give 0x55 + 0xC00 + 0x2000 = 0x2C55. Including texelLUT() separates textures
    // whose palette entries are read differently.
    record.flags = (pTile->masks & 0xF) | ((pTile->maskt & 0xF) << 4) | (pTile->mirrors << 8) |
                   (pTile->mirrort << 9) | (pTile->clamps << 10) | (pTile->clampt << 11) |
                   ((pTile->size & 3) << 12) | ((pTile->format & 7) << 14) | (texelLUT() << 17);
    crc = CRC_Calculate(crc, &record, sizeof(record));

    if (current[_t] != nullptr && current[_t]->crc == crc)
    {
        activateTexture(_t, current[_t]);
        return;
    }
    auto it = m_lruTextureLocations.find(crc);
    if (it != m_lruTextureLocations.end())
    {
        CachedTexture &tex = *it->second;
        // An entry with this key but another size cannot be reused. It is removed before a new one
        // is added, since the map holds one entry per key.
        if (tex.width == sizes.width && tex.height == sizes.height)
        {
            m_textures.splice(m_textures.begin(), m_textures, it->second);
            activateTexture(_t, &tex);
            ++m_hits;
            return;
        }
        _removeTexture(it->second);
    }

    ++m_misses;
    CachedTexture *pTexture = _addTexture(crc);
    pTexture->address = gDP.loadInfo[pTile->tmem & 0x1FF].texAddress;
    pTexture->format = static_cast<u16>(pTile->format);
    pTexture->size = static_cast<u16>(pTile->size);
    pTexture->width = static_cast<u16>(sizes.width);
    pTexture->height = static_cast<u16>(sizes.height);
    pTexture->clampWidth = static_cast<u16>(sizes.clampWidth);
    pTexture->clampHeight = static_cast<u16>(sizes.clampHeight);
    pTexture->palette = pTile->palette;
    pTexture->maskS = static_cast<u8>(pTile->masks);
    pTexture->maskT = static_cast<u8>(pTile->maskt);
    pTexture->mirrorS = static_cast<u8>(pTile->mirrors);
    pTexture->mirrorT = static_cast<u8>(pTile->mirrort);
    pTexture->clampS = static_cast<u8>(pTile->clamps);
    pTexture->clampT = static_cast<u8>(pTile->clampt);
    pTexture->line = static_cast<u16>(pTile->line);
    pTexture->tMem = pTile->tmem;
    pTexture->frameBufferTexture = CachedTexture::fbTextureType::fbNone;
    // Rounds up to a power of two, so 48 becomes 64. A masked side is scaled by this period
    // instead of by its exact width.
    auto pow2 = [](u32 v)
    {
        u32 p = 1;
        while (p < v)
        {
            p <<= 1;
        }
        return p;
    };
    pTexture->scaleS =
        1.0f / (pTexture->maskS != 0 ? static_cast<f32>(pow2(pTexture->width)) : pTexture->width);
    pTexture->scaleT =
        1.0f / (pTexture->maskT != 0 ? static_cast<f32>(pow2(pTexture->height)) : pTexture->height);
    pTexture->offsetS = pTexture->offsetT = 0;
    // These defaults must precede _load, which overwrites the HD ratios when a replacement or
    // filtered image is used.
    pTexture->hdRatioS = pTexture->hdRatioT = 1;
    pTexture->shiftScaleS = pTexture->shiftScaleT = 1;
    _load(_t, pTexture);
    activateTexture(_t, pTexture);
    current[_t] = pTexture;
}

// Adjusts scales the caller has already set: a side with shift 0 keeps its value, and shifts 1 to
// 10 divide the value passed in. A null tile changes nothing.
void getTextureShiftScale(u32 t, const TextureCache &cache, f32 &shiftScaleS, f32 &shiftScaleT)
{
    t &= 1;
    if (gSP.textureTile[t] != nullptr && gSP.textureTile[t]->textureMode != 0)
    {
        // Frame buffer and background textures carry their own shift scales, so the tile's shifts
        // are not applied to them.
        if (cache.current[t] != nullptr)
        {
            shiftScaleS = cache.current[t]->shiftScaleS;
            shiftScaleT = cache.current[t]->shiftScaleT;
        }
        return;
    }
    CombinerProgram *pCurrent = CombinerInfo::get().getCurrent();
    // With LOD mode on but a single level, and a program that ignores LOD, unit 1 follows the
    // shifts of unit 0's tile.
    if (gDP.otherMode.textureLOD == 1 && gSP.texture.level == 0 && pCurrent != nullptr &&
        !pCurrent->usesLOD())
    {
        t = 0;
    }
    const gDPTile *pTile = gSP.textureTile[t];
    if (pTile == nullptr)
    {
        return;
    }
    auto apply = [](u32 shift, f32 &scale)
    {
        // Shifts above 10 enlarge: 11 gives 1 << 5 = 32 and 15 gives 2, replacing the old scale.
        // Smaller ones shrink, so 3 divides it by 8.
        if (shift > 10)
        {
            scale = static_cast<f32>(1 << (16 - std::min<u32>(shift, 16)));
        }
        else if (shift > 0)
        {
            scale /= static_cast<f32>(1 << shift);
        }
    };
    apply(pTile->shifts, shiftScaleS);
    apply(pTile->shiftt, shiftScaleT);
}

// True when LOD mode is on but the texture has just one level and no detail mode, in which case
// update() lets unit 1 share unit 0's texture.
bool needReplaceTex1ByTex0()
{
    return gSP.texture.level == 0 && gDP.otherMode.textureLOD == 1 &&
           gDP.otherMode.textureDetail == 0;
}
