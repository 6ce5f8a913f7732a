// TMEM loads, texel conversion and the texture cache, seen through what is uploaded.
#include <gtest/gtest.h>

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <vector>

#include "CRC.h"
#include "Config.h"
#include "LumenarHQ/TxUtil.h"
#include "TextureFilterHandler.h"
#include "TextureFormats.h"
#include "Textures.h"
#include "gDP.h"
#include "gSP.h"
#include "renderer_harness.h"
#include "vantric/options.h"

using harness::Renderer;
namespace rdp = harness::rdp;

namespace
{

u8 *tmemBytes()
{
    return reinterpret_cast<u8 *>(TMEM);
}

struct LoadedTexture
{
    u32 format = 0;
    u32 type = 0;
    std::vector<u8> texels;
};

// Loads N64 texel bytes with a block load and draws a copy-mode texture rectangle with them;
// answers what the cache uploaded.
LoadedTexture loadAndDraw(Renderer &r, u32 format, u32 size, u32 width,
                          const std::vector<u8> &bytes, u32 lut = 0)
{
    const u32 address = 0x400000;
    for (u32 i = 0; i < bytes.size(); ++i)
    {
        r.w8(address + i, bytes[i]);
    }
    r.rdpList(0x300000, {rdp::setCImg(G_IM_FMT_RGBA, G_IM_SIZ_16b, 320, 0x100000),
                         rdp::setScissor(0, 0, 320, 240),
                         rdp::setOtherMode(harness::kCopy | (lut << 14), 0)});
    gDPSetTextureImage(format, size, width, address);
    gDPSetTile(format, size, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0);
    gDPLoadBlock(7, 0, 0, width - 1, 0);
    const u32 line = std::max<u32>(1, ((width << size) >> 1) / 8);
    gDPSetTile(format, size, line, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    gDPSetTileSize(0, 0, 0, (width - 1) << 2, 0);
    recording::setCombinerUsesTiles(true, false);
    gDPTextureRectangle(10, 10, 10 + static_cast<f32>(width) - 1, 10, 0, 0, 0, 4.0f, 1.0f, false);
    LoadedTexture out;
    CachedTexture *t = textureCache().current[0];
    if (t == nullptr)
    {
        return out;
    }
    const auto it = recording::log().textures.find(static_cast<u32>(t->name));
    if (it == recording::log().textures.end())
    {
        return out;
    }
    out.format = it->second.internalFormat;
    out.type = it->second.type;
    out.texels = it->second.level0;
    return out;
}

std::vector<u16> halves(const std::vector<u8> &b)
{
    std::vector<u16> v(b.size() / 2);
    std::memcpy(v.data(), b.data(), v.size() * 2);
    return v;
}

} // namespace

TEST(TexelConverters, EdgeValuesOfTheirLayouts)
{
    std::memset(TMEM, 0, sizeof(TMEM));
    u8 *t = tmemBytes();
    t[0] = 0xFE; // 4-bit texels F and E
    EXPECT_EQ(GetIA31_RGBA4444(TMEM, 0, 0, 0), 0xFFFFu);
    EXPECT_EQ(GetIA31_RGBA4444(TMEM, 1, 0, 0), 0xFFF0u);
    t[0] = 0xF8;
    t[1] = 0x01;
    EXPECT_EQ(GetRGBA5551_RGBA8888(TMEM, 0, 0, 0), 0xFF0000FFu) << "R 255, G 0, B 0, A 255";
    // Palette entry 5: intensity 0x80, alpha 0x40, read by 4-, 8- and 16-bit indices alike.
    t[(256 + 5) * 8] = 0x80;
    t[(256 + 5) * 8 + 1] = 0x40;
    t[8] = 0x05;  // 8-bit index 5 at texel 0 of the second qword
    t[16] = 0x05; // 16-bit texel with high byte 5
    t[24] = 0x50; // 4-bit index 5 (even texel), palette bank 0
    EXPECT_EQ(GetCI8IA_RGBA8888(&TMEM[1], 0, 0, 0), 0x40808080u);
    EXPECT_EQ(GetCI16IA_RGBA8888(&TMEM[2], 0, 0, 0), 0x40808080u);
    EXPECT_EQ(GetCI4IA_RGBA8888(&TMEM[3], 0, 0, 0), 0x40808080u);
    // Without a palette a CI4 texel in the 16-bit layout shows only its bank.
    EXPECT_EQ(GetCI4_RGBA4444(&TMEM[3], 0, 0, 2), GetCI4_RGBA4444(&TMEM[3], 1, 0, 2));
    // Odd rows undo the word swap of their qwords.
    t[32 + 4] = 0x77;
    EXPECT_EQ(GetI8_RGBA8888(&TMEM[4], 0, 2, 0), 0x77777777u);
}

TEST(TextureCache, EachFormatAndSizeUploadsItsConvertedTexels)
{
    Renderer r;
    {
        const LoadedTexture t = loadAndDraw(r, G_IM_FMT_RGBA, G_IM_SIZ_16b, 4,
                                            {0xF8, 0x01, 0x07, 0xC1, 0x00, 0x3F, 0xFF, 0xFF});
        EXPECT_EQ(t.format, static_cast<u32>(graphics::internalcolorFormat::RGB5_A1));
        EXPECT_EQ(halves(t.texels), (std::vector<u16>{0xF801, 0x07C1, 0x003F, 0xFFFF}));
    }
    {
        const LoadedTexture t =
            loadAndDraw(r, G_IM_FMT_IA, G_IM_SIZ_8b, 8, {0xF0, 0x0F, 0x8C, 0, 0, 0, 0, 0});
        EXPECT_EQ(t.format, static_cast<u32>(graphics::internalcolorFormat::RGBA4));
        ASSERT_GE(t.texels.size(), 6u);
        EXPECT_EQ(halves(t.texels)[0], 0xFFF0);
        EXPECT_EQ(halves(t.texels)[1], 0x000F);
        EXPECT_EQ(halves(t.texels)[2], 0x888C);
    }
    {
        const LoadedTexture t =
            loadAndDraw(r, G_IM_FMT_I, G_IM_SIZ_8b, 8, {0x12, 0x34, 0, 0, 0, 0, 0, 0});
        EXPECT_EQ(t.format, static_cast<u32>(graphics::internalcolorFormat::RGBA8));
        ASSERT_GE(t.texels.size(), 8u);
        EXPECT_EQ(std::vector<u8>(t.texels.begin(), t.texels.begin() + 8),
                  (std::vector<u8>{0x12, 0x12, 0x12, 0x12, 0x34, 0x34, 0x34, 0x34}));
    }
    {
        // A 32-bit block load counts its texels in fours: eight texels, of which two are checked.
        std::vector<u8> bytes(32, 0);
        const u8 first[8] = {0x11, 0x22, 0x33, 0x44, 0xAA, 0xBB, 0xCC, 0xDD};
        std::memcpy(bytes.data(), first, 8);
        const LoadedTexture t = loadAndDraw(r, G_IM_FMT_RGBA, G_IM_SIZ_32b, 8, bytes);
        EXPECT_EQ(t.format, static_cast<u32>(graphics::internalcolorFormat::RGBA8));
        ASSERT_GE(t.texels.size(), 8u);
        EXPECT_EQ(std::vector<u8>(t.texels.begin(), t.texels.begin() + 8),
                  std::vector<u8>(first, first + 8));
    }
    {
        // A 4-bit colour-indexed texture with an RGBA16 palette of 4 entries.
        const u32 palette = 0x410000;
        const u16 entries[4] = {0x0001, 0xF801, 0x07C1, 0x003F};
        for (u32 i = 0; i < 4; ++i)
        {
            r.w16(palette + i * 2, entries[i]);
        }
        gDPSetTextureImage(G_IM_FMT_RGBA, G_IM_SIZ_16b, 1, palette);
        gDPSetTile(G_IM_FMT_RGBA, G_IM_SIZ_4b, 0, 256, 7, 0, 0, 0, 0, 0, 0, 0);
        gDPLoadTLUT(7, 0, 0, 3 << 2, 0);
        const LoadedTexture t = loadAndDraw(r, G_IM_FMT_CI, G_IM_SIZ_4b, 16,
                                            {0x12, 0x30, 0, 0, 0, 0, 0, 0}, G_TT_RGBA16);
        EXPECT_EQ(t.format, static_cast<u32>(graphics::internalcolorFormat::RGB5_A1));
        ASSERT_GE(t.texels.size(), 8u);
        const std::vector<u16> v = halves(t.texels);
        EXPECT_EQ(v[0], 0xF801);
        EXPECT_EQ(v[1], 0x07C1);
        EXPECT_EQ(v[2], 0x003F);
        EXPECT_EQ(v[3], 0x0001);
    }
}

TEST(TextureCache, KeysFollowSamplingFlagsAndTheCacheEvictsTheOldest)
{
    Renderer r;
    const size_t before = textureCache().cachedCount();
    const std::vector<u8> bytes = {1, 2, 3, 4, 5, 6, 7, 8};
    loadAndDraw(r, G_IM_FMT_RGBA, G_IM_SIZ_16b, 4, bytes);
    const u32 misses = textureCache().misses();
    loadAndDraw(r, G_IM_FMT_RGBA, G_IM_SIZ_16b, 4, bytes);
    EXPECT_EQ(textureCache().misses(), misses) << "the same texture is found again";
    gDP.tiles[0].cmt = 1; // mirror in T: another sampling record
    gDP.changed |= DPCHG_TILE;
    gDPTextureRectangle(10, 10, 13, 10, 0, 0, 0, 4.0f, 1.0f, false);
    EXPECT_EQ(textureCache().cachedCount(), before + 2);

    const u32 savedMax = MaxTxCacheSize;
    MaxTxCacheSize = 3;
    for (u8 i = 0; i < 6; ++i)
    {
        loadAndDraw(r, G_IM_FMT_RGBA, G_IM_SIZ_16b, 4, {i, i, i, i, 9, 9, 9, 9});
    }
    EXPECT_LE(textureCache().cachedCount(), 3u);
    MaxTxCacheSize = savedMax;
}

// A context that hands every texture the same name (0 once it is lost) must not make two
// frame-buffer textures one: removing one would free the record the other still uses.
TEST(TextureCache, FrameBufferTexturesWithTheSameNameStayApart)
{
    Renderer r;
    const u32 names = recording::setNextName(0);
    CachedTexture *first =
        textureCache().addFrameBufferTexture(graphics::textureTarget::TEXTURE_2D);
    recording::setNextName(0);
    CachedTexture *second =
        textureCache().addFrameBufferTexture(graphics::textureTarget::TEXTURE_2D);
    recording::setNextName(names);
    ASSERT_NE(first, second);
    first->width = 64;
    second->width = 320;
    EXPECT_EQ(first->width, 64) << "making the second texture reset the first";
    textureCache().removeFrameBufferTexture(first);
    EXPECT_EQ(second->width, 320);
    second->height = 240; // still its own record: ASan reports a write to a freed one
    textureCache().removeFrameBufferTexture(second);
}

// A hi-res pack named after the game holds a replacement for one background, keyed by the
// checksum of its image in RDRAM: that background is drawn with the pack's texture, any other
// keeps its own texels. Background replacements were never looked up.
TEST(TextureCache, HiresPackReplacesTheBackgroundItHoldsAndNoOther)
{
    namespace fs = std::filesystem;
    const char *home = std::getenv("QV_TEST_HOME");
    const fs::path root = fs::path(home != nullptr ? home : "/tmp") / "hires_background";
    fs::remove_all(root);
    Renderer r("BGPACK");

    // Two 4 x 4 RGBA16 images, all red and all green.
    const u32 inPack = 0x400000, notInPack = 0x410000;
    for (u32 i = 0; i < 16; ++i)
    {
        r.w16(inPack + 2 * i, 0xF801);
        r.w16(notInPack + 2 * i, 0x07C1);
    }
    // The enhancer stopped and the settings back as they were however the test ends.
    struct Restore
    {
        decltype(config.textureFilter) saved = config.textureFilter;
        ~Restore()
        {
            TFH.shutdown();
            config.textureFilter = saved;
            gDP.tiles[0].textureMode = 0;
        }
    } restore;
    config.textureFilter.txHiresEnable = 1;
    config.textureFilter.txSaveCache = 0;
    std::swprintf(config.textureFilter.txPath, PLUGIN_PATH_SIZE, L"%s", (root / "pack").c_str());
    std::swprintf(config.textureFilter.txCachePath, PLUGIN_PATH_SIZE, L"%s",
                  (root / "cache").c_str());
    std::swprintf(config.textureFilter.txDumpPath, PLUGIN_PATH_SIZE, L"%s",
                  (root / "dump").c_str());
    // The pack's key of the image, as a dump of it would be named.
    const u64 key = TxUtil::checksum64(reinterpret_cast<u8 *>(r.rdram.data()) + inPack, 4, 4,
                                       (G_IM_FMT_RGBA << 8) | G_IM_SIZ_16b, 8, nullptr);
    ASSERT_NE(key, 0u);
    std::vector<u32> replacement(8 * 8);
    for (u32 i = 0; i < replacement.size(); ++i)
    {
        replacement[i] = 0xFF000000u | (i * 0x030507u); // opaque, every texel its own
    }
    char name[64];
    std::snprintf(name, sizeof(name), "BGPACK#%08X#0#2_all.png",
                  static_cast<unsigned>(key & 0xFFFFFFFFu));
    const fs::path pack = root / "pack" / "BGPACK";
    fs::create_directories(pack);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = 8;
    image.height = 8;
    image.format = PNG_FORMAT_RGBA;
    ASSERT_TRUE(png_image_write_to_file(&image, (pack / name).c_str(), 0, replacement.data(), 8 * 4,
                                        nullptr));
    ASSERT_NE(TFH.init(), 0u);
    ASSERT_TRUE(TFH.loadStep()) << "the pack's one file is read at the first step";
    EXPECT_FALSE(TFH.loadStep()) << "and nothing is left";

    struct Drawn
    {
        bool hd = false;
        f32 ratioS = 0, ratioT = 0;
        recording::Texture uploaded;
    };
    auto drawBackground = [&](u32 address)
    {
        gSP.bgImage.address = address;
        gSP.bgImage.width = gSP.bgImage.height = 4;
        gSP.bgImage.format = G_IM_FMT_RGBA;
        gSP.bgImage.size = G_IM_SIZ_16b;
        gSP.bgImage.palette = 0;
        gDP.otherMode.textureLUT = G_TT_NONE;
        gDP.tiles[0].textureMode = 2; // the background image
        gSP.textureTile[0] = &gDP.tiles[0];
        textureCache().update(0);
        Drawn d;
        const CachedTexture *t = textureCache().current[0];
        if (t != nullptr)
        {
            d.hd = t->bHDTexture;
            d.ratioS = t->hdRatioS;
            d.ratioT = t->hdRatioT;
            const auto it = recording::log().textures.find(static_cast<u32>(t->name));
            if (it != recording::log().textures.end())
            {
                d.uploaded = it->second;
            }
        }
        return d;
    };

    const Drawn replaced = drawBackground(inPack);
    const Drawn kept = drawBackground(notInPack);

    EXPECT_TRUE(replaced.hd);
    EXPECT_EQ(replaced.uploaded.width, 8u);
    EXPECT_EQ(replaced.uploaded.height, 8u);
    EXPECT_EQ(replaced.uploaded.internalFormat,
              static_cast<u32>(graphics::internalcolorFormat::RGBA8));
    ASSERT_EQ(replaced.uploaded.level0.size(), replacement.size() * 4);
    EXPECT_EQ(
        std::memcmp(replaced.uploaded.level0.data(), replacement.data(), replacement.size() * 4), 0)
        << "the pack's texels";
    EXPECT_FLOAT_EQ(replaced.ratioS, 2.0f);
    EXPECT_FLOAT_EQ(replaced.ratioT, 2.0f);

    EXPECT_FALSE(kept.hd);
    EXPECT_EQ(kept.uploaded.width, 4u);
    EXPECT_EQ(kept.uploaded.height, 4u);
    EXPECT_EQ(halves(kept.uploaded.level0), std::vector<u16>(16, 0x07C1));
}

TEST(TmemLoads, BlockLoadSwapsTheWordsOfOddLines)
{
    Renderer r;
    for (u32 i = 0; i < 32; ++i)
    {
        r.w8(0x420000 + i, static_cast<u8>(i));
    }
    gDPSetTextureImage(G_IM_FMT_RGBA, G_IM_SIZ_16b, 16, 0x420000);
    gDPSetTile(G_IM_FMT_RGBA, G_IM_SIZ_16b, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0);
    gDPLoadBlock(7, 0, 0, 15, 0x800);
    const u8 *t = tmemBytes();
    EXPECT_EQ(t[0], 0);
    EXPECT_EQ(t[8], 12) << "qword 1 has its two words swapped";
    EXPECT_EQ(t[12], 8);
    EXPECT_EQ(t[16], 16) << "qword 2 is not swapped";
    EXPECT_EQ(t[24], 28);
}

TEST(TmemLoads, TileLoadsStopAtTheEndOfRdram)
{
    Renderer r;
    std::memset(TMEM, 0xEE, sizeof(TMEM));
    for (u32 i = 0; i < 16; ++i)
    {
        r.w8(0x7FFFF0 + i, static_cast<u8>(0x80 + i));
    }
    // 64 16-bit texels per row from 16 bytes before the end: the first row is cut where RDRAM ends.
    gDPSetTextureImage(G_IM_FMT_RGBA, G_IM_SIZ_16b, 64, 0x7FFFF0);
    gDPSetTile(G_IM_FMT_RGBA, G_IM_SIZ_16b, 16, 0, 7, 0, 0, 0, 0, 0, 0, 0);
    gDPLoadTile(7, 0, 0, 63 << 2, 3 << 2);
    const u8 *t = tmemBytes();
    EXPECT_EQ(t[0], 0x80);
    EXPECT_EQ(t[14], 0x8E);
    EXPECT_EQ(t[15], 0xEE) << "nothing at or past the last byte is read";
    EXPECT_EQ(t[128], 0xEE) << "the next row starts beyond RDRAM: the load ends";

    // A first row that already lies past the end copies nothing.
    std::memset(TMEM, 0xEE, sizeof(TMEM));
    gDPSetTextureImage(G_IM_FMT_RGBA, G_IM_SIZ_16b, 1024, 0x7F0000);
    gDPLoadTile(7, 0, 100 << 2, 63 << 2, 101 << 2);
    for (u32 i = 0; i < 4096; ++i)
    {
        ASSERT_EQ(t[i], 0xEE) << i;
    }
}

TEST(TmemLoads, PaletteLoadsStayInsideTheirTables)
{
    Renderer r;
    for (u32 i = 0; i < 0x20000; i += 4)
    {
        r.w32(0x430000 + i, 0x9ABCDEF0u + i);
    }
    TFH.m_inited = 1;
    gDPSetTextureImage(G_IM_FMT_RGBA, G_IM_SIZ_16b, 1024, 0x430000);
    gDPSetTile(G_IM_FMT_RGBA, G_IM_SIZ_16b, 0, 511, 7, 0, 0, 0, 0, 0, 0, 0);
    // 1024 x 63 entries from TMEM qword 511 on: far more than the 512-entry table holds.
    gDPLoadTLUT(7, 0, 0, 1023 << 2, 62 << 2);
    TFH.m_inited = 0;
    EXPECT_EQ(gDP.paletteCRC256, CRC_Calculate(0xFFFFFFFFFFFFFFFFull, gDP.paletteCRC16, 128))
        << "the enhancer's palette copy stops at the end of its table";

    // A palette load below TMEM's upper half writes its entries among the texels, each in the
    // four halves of its word (through a 4-bit tile), and leaves the palette as it was.
    const u64 crc = gDP.paletteCRC256;
    gDPSetTextureImage(G_IM_FMT_RGBA, G_IM_SIZ_16b, 1, 0x430000);
    gDPSetTile(G_IM_FMT_RGBA, G_IM_SIZ_4b, 0, 16, 7, 0, 0, 0, 0, 0, 0, 0);
    gDPLoadTLUT(7, 0, 0, 15 << 2, 0);
    EXPECT_EQ(gDP.paletteCRC256, crc);
    EXPECT_EQ(gDP.tiles[7].lrs, 15u);
    const u8 *tmem = reinterpret_cast<const u8 *>(TMEM);
    for (u32 k = 0; k < 16; ++k)
    {
        const u16 entry = r.r16(0x430000 + k * 2);
        for (u32 h = 0; h < 4; ++h)
        {
            const u32 at = (16 + k) * 8 + h * 2;
            ASSERT_EQ((tmem[at] << 8) | tmem[at + 1], entry) << "entry " << k << " half " << h;
        }
    }
}
