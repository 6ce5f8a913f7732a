// The texture enhancer's front.
#include "TxFilter.h"

#include <cstdio>
#include <cwchar>
#include <vector>

#include <win32/wchar_crt.h>
#include <zlib.h>

#include "TextureFilters.h"
#include "TextureFilters_xbrz.h"
#include "TxUtil.h"
#include "osal/osal_files.h"

using namespace graphics;

TxFilter *txFilter = nullptr;

namespace
{

// The enhanced-cache key of a texture the caller gave no checksum for: the CRC-32 of its bytes,
// and in the upper half the CRC-32 of its width, height and format, so that equal bytes in
// another shape are another texture.
uint64 shapeKey(uint8 *src, int width, int height, ColorFormat format)
{
    // A zero checksum is passed on as key 0 rather than mixed with the shape, since the storage
    // takes a zero checksum as no key.
    const uint32 bytes = TxUtil::checksumTx(src, width, height, format);
    if (bytes == 0)
        return 0;
    uint32 shape[3] = {static_cast<uint32>(width), static_cast<uint32>(height),
                       static_cast<uint32>(format)};
    const uint32 high = static_cast<uint32>(
        crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef *>(shape), sizeof(shape)));
    // For example, a byte checksum of 0x12345678 and a shape checksum of 0x9ABCDEF0 give the key
    // 0x9ABCDEF012345678.
    return static_cast<uint64>(bytes) | (static_cast<uint64>(high) << 32);
}

} // namespace

// Settles the options first, then the scratch buffers, then the caches. The order matters: the
// caches are built from the reduced options, and a storage file picks up its scratch buffers from
// TxMemBuf in its constructor. With a null path nothing is set up.
TxFilter::TxFilter(int maxwidth, int maxheight, int maxbpp, int options, int cachesize,
                   const wchar_t *texCachePath, const wchar_t *texDumpPath,
                   const wchar_t *texPackPath, const wchar_t *ident, dispInfoFuncExt callback)
{
    if (texCachePath == nullptr || texDumpPath == nullptr || texPackPath == nullptr)
        return;
    _options = options;
    // A pass the filter dispatcher does not build is not asked for: the texture stays as it is
    // in that respect, and the cache files are tagged with what was really done.
    const uint32 passes = static_cast<uint32>(_options);
    if (!filter_8888_builds(passes & ENHANCEMENT_FIELD))
        _options &= ~static_cast<int>(ENHANCEMENT_FIELD);
    if (!filter_8888_builds(passes & TEXTURE_FILTER_FIELD))
        _options &= ~static_cast<int>(TEXTURE_FILTER_FIELD);
    if (!filter_8888_builds(passes & DEPOSTERIZE_PASS))
        _options &= ~static_cast<int>(DEPOSTERIZE_PASS);
    if (static_cast<uint32>(_options) != passes && callback != nullptr)
        callback(L"Texture enhancement or filter not available; it is left out.\n");
    _txImage.reset(new TxImage);
    _txQuantize.reset(new TxQuantize);
    _numcore = static_cast<int>(TxUtil::getNumberofProcessors());
    _maxwidth = maxwidth > TX_MAX_SIDE ? TX_MAX_SIDE : maxwidth;
    _maxheight = maxheight > TX_MAX_SIDE ? TX_MAX_SIDE : maxheight;
    _maxbpp = maxbpp;
    _cacheSize = cachesize;
    _dumpPath = texDumpPath;
    // The ident "DEFAULT" is treated like none at all: _ident is not set from it, and dmptx writes
    // nothing while _ident is empty.
    if (ident != nullptr && std::wcscmp(ident, L"DEFAULT") != 0)
        _ident = txPathSafeIdent(ident);

    TxMemBuf *buf = TxMemBuf::getInstance();
    // Each buffer must hold the largest allowed texture at 4 bytes per pixel; 1024 x 1024 needs
    // 4194304 bytes. The widening to 64 bits comes before the multiplication, so the product can't
    // overflow an int.
    const uint64 needed =
        static_cast<uint64>(_maxwidth > 0 ? _maxwidth : 0) * (_maxheight > 0 ? _maxheight : 0) * 4;
    if (buf->init(_maxwidth, _maxheight) && buf->size_of(0) >= needed && buf->size_of(1) >= needed)
    {
        _tex1 = buf->get(0);
        _tex2 = buf->get(1);
    }
    try
    {
        _txTexCache.reset(
            new TxTexCache(_options, _cacheSize, texCachePath, _ident.c_str(), callback));
        _txHiResCache.reset(new TxHiResCache(_maxwidth, _maxheight, _maxbpp, _options, texCachePath,
                                             texPackPath, _ident.c_str(), callback));
    }
    catch (...)
    {
        // The destructor doesn't run when a constructor throws, so the shared buffers have to be
        // released here.
        clear();
        throw;
    }
    // An empty pack is no reason to drop the option while it is still loading in steps; loadStep
    // decides again at the end.
    if (_txHiResCache->empty() && !_txHiResCache->loading())
        _options &= ~static_cast<int>(HIRES_PACK_FIELD);
    // Without both scratch buffers the caches exist, but filter and dmptx return 0.
    if (_tex1 != nullptr && _tex2 != nullptr)
        _initialized = 1;
}

TxFilter::~TxFilter()
{
    clear();
}

// The caches go first because a storage file keeps pointers into the buffers that shutdown
// releases. _txQuantize doubles as the sign that the constructor got past its path check, so an
// object that never set up the buffers doesn't shut them down, nor does a second call.
void TxFilter::clear()
{
    _txHiResCache.reset();
    _txTexCache.reset();
    if (_txQuantize != nullptr)
        TxMemBuf::getInstance()->shutdown();
    _tex1 = _tex2 = nullptr;
    _initialized = 0;
    _txImage.reset();
    _txQuantize.reset();
}

// Looks the texture up in the cache, and otherwise converts it to RGBA8, upscales, filters and
// reduces it to 16 bits, as far as the options ask. image, format, width and height follow the
// current result through these steps. The returned data may be src itself or a scratch buffer, so
// it must be used before either is overwritten.
boolean TxFilter::filter(uint8 *src, int srcwidth, int srcheight, ColorFormat srcformat,
                         uint64 g64crc, LHQTexInfo *info)
{
    // The limit is on the area, not on each side: with a maximum of 1024 x 1024, a 2048 x 512
    // texture passes. The 64-bit product keeps large sides from overflowing.
    if (!_initialized || src == nullptr || info == nullptr || srcwidth <= 0 || srcheight <= 0 ||
        static_cast<int64_t>(srcwidth) * srcheight > static_cast<int64_t>(_maxwidth) * _maxheight)
        return 0;
    const bool reduce16 = _maxbpp < 32 || (_options & ENHANCED_16BIT) != 0;
    uint32 enhancement = static_cast<uint32>(_options) & ENHANCEMENT_FIELD;
    uint32 postFilter = static_cast<uint32>(_options) & TEXTURE_FILTER_FIELD;
    const uint32 deposterize = static_cast<uint32>(_options) & DEPOSTERIZE_PASS;
    // Values that name no upscaler or filter would hand out scratch memory that no pass wrote.
    if (enhancement > BRZ6X_ENHANCEMENT)
        enhancement = NO_ENHANCEMENT;
    if (!filter_8888_builds(postFilter))
        postFilter = NO_FILTER;

    uint64 key = 0;
    if (_cacheSize != 0)
    {
        if (g64crc == 0)
        {
            key = shapeKey(src, srcwidth, srcheight, srcformat);
            if (_txTexCache->get(key, info))
                return 1;
        }
        else
        {
            key = g64crc;
            // A checksum with a nonzero upper half is not looked up here, though the result is
            // still stored under it; hirestex can look up the same key in the texture cache.
            if ((g64crc >> 32) == 0 && _txTexCache->get(key, info))
                return 1;
        }
    }

    uint8 *image = src;
    ColorFormat format = srcformat;
    int width = srcwidth;
    int height = srcheight;
    const bool small = srcwidth <= 3 || srcheight <= 3;
    const bool nothingToDo = enhancement == NO_ENHANCEMENT && postFilter == NO_FILTER;
    // Textures with a side of 3 or less pass through unchanged. So do those with no enhancement or
    // filter, unless they are RGBA8 and must be reduced to 16 bits. An RGBA4 texture without
    // filters is thus handed back as it came.
    if (!small && !(nothingToDo && (srcformat != internalcolorFormat::RGBA8 || !reduce16)))
    {
        if (!nothingToDo)
        {
            if (srcformat != internalcolorFormat::RGBA8)
            {
                // The filters work on 32-bit pixels, so any other format is widened into _tex1
                // first.
                if (!_txQuantize->quantize(src, _tex1, srcwidth, srcheight, srcformat,
                                           internalcolorFormat::RGBA8, 1))
                    return 0;
                image = _tex1;
                format = internalcolorFormat::RGBA8;
            }
            int scale = 1;
            if (enhancement != NO_ENHANCEMENT)
            {
                int first = 2;
                uint32 fallback = 0;
                if (enhancement == HQ4X_ENHANCEMENT)
                {
                    first = 4;
                    fallback = HQ2X_ENHANCEMENT;
                }
                else if (enhancement >= BRZ3X_ENHANCEMENT)
                {
                    xbrz::init();
                    // The factor follows from the distance to BRZ2X_ENHANCEMENT in steps of 0x100:
                    // one step above it gives 1 + 2 = 3.
                    first = static_cast<int>((enhancement - BRZ2X_ENHANCEMENT) >> 8) + 2;
                    fallback = BRZ2X_ENHANCEMENT;
                }
                // Dividing the limit instead of multiplying the size avoids overflow. With a limit
                // of 1024 x 1024 and a 300 x 200 texture, HQ4X fails because 1024 / 4 = 256 is
                // below 300; the HQ2X fallback fits, as 512 is enough, and gives 600 x 400.
                auto fits = [&](int s)
                { return _maxwidth / s >= width && _maxheight / s >= height; };
                if (fits(first))
                {
                    scale = first;
                }
                else if (fallback != 0 && filter_8888_builds(fallback) && fits(2))
                {
                    scale = 2;
                    enhancement = fallback;
                }
                else
                {
                    // Not even a fallback fits, so the size stays as it is; a post filter still
                    // runs.
                    enhancement = NO_ENHANCEMENT;
                }
            }
            if (enhancement != NO_ENHANCEMENT)
            {
                uint8 *dest = destinationFor(image);
                filter_8888(reinterpret_cast<uint32 *>(image), static_cast<uint32>(width),
                            static_cast<uint32>(height), reinterpret_cast<uint32 *>(dest),
                            deposterize | enhancement | postFilter, 0);
                image = dest;
                // The size is updated before the post filter, which has to work on the enlarged
                // image.
                width *= scale;
                height *= scale;
            }
            if (postFilter != NO_FILTER)
            {
                uint8 *dest = destinationFor(image);
                filter_8888(reinterpret_cast<uint32 *>(image), static_cast<uint32>(width),
                            static_cast<uint32>(height), reinterpret_cast<uint32 *>(dest),
                            deposterize | postFilter, 0);
                image = dest;
            }
        }
        if (reduce16)
        {
            // A source in a smaller format returns to that format, while RGBA8 becomes RGBA4.
            const ColorFormat target = srcformat != internalcolorFormat::RGBA8
                                           ? srcformat
                                           : ColorFormat(internalcolorFormat::RGBA4);
            uint8 *dest = destinationFor(image);
            // The image is RGBA8 on every way here: the filter branch has converted it, and
            // without that branch only RGBA8 sources get this far.
            if (!_txQuantize->quantize(image, dest, width, height, internalcolorFormat::RGBA8,
                                       target, 1))
                return 0;
            image = dest;
            format = target;
        }
    }
    info->data = image;
    info->width = width;
    info->height = height;
    info->is_hires_tex = 0;
    setTextureFormat(format, info);
    if (_cacheSize != 0)
        _txTexCache->add(key, info);
    return 1;
}

// Tries the texture pack under the full checksum, then under its low 32 bits alone, and last the
// texture cache under g64crc. An entry of colour indices found under the short checksum is turned
// into colours with the caller's palette.
boolean TxFilter::hirestex(uint64 g64crc, uint64 r_crc64, uint16 *palette, LHQTexInfo *info)
{
    if (info == nullptr)
        return 0;
    if ((_options & HIRES_PACK_FIELD) != 0 && r_crc64 != 0 && _txHiResCache != nullptr)
    {
        const uint32 ci8 = static_cast<uint32>(internalcolorFormat::COLOR_INDEX8);
        // Colour indices are handed out only as colours, through the caller's palette.
        auto usable = [&](const LHQTexInfo &found) { return found.format != ci8; };
        if (_txHiResCache->get(r_crc64, info) && usable(*info))
            return 1;
        // The short lookup fills a local record, so that colour indices which can't be converted
        // are not handed to the caller as a result.
        LHQTexInfo found{};
        if (_txHiResCache->get(r_crc64 & 0xFFFFFFFFull, &found))
        {
            if (usable(found))
            {
                *info = found;
                return 1;
            }
            if (palette != nullptr && _initialized)
            {
                uint8 *dest = destinationFor(found.data);
                _txQuantize->P8_16BPP(reinterpret_cast<uint32 *>(found.data),
                                      reinterpret_cast<uint32 *>(dest), found.width, found.height,
                                      reinterpret_cast<uint32 *>(palette));
                *info = found;
                info->data = dest;
                info->is_hires_tex = 1;
                setTextureFormat(internalcolorFormat::RGB5_A1, info);
                // Stored under the full checksum, the converted texture is found by the first
                // lookup next time, without another palette conversion.
                _txHiResCache->add(r_crc64, info, 0);
                return 1;
            }
        }
    }
    if (_cacheSize != 0 && g64crc != 0 && _txTexCache != nullptr)
        return _txTexCache->get(g64crc, info) ? 1 : 0;
    return 0;
}

// The checksum is worked out only when dumping or a texture pack needs it. The 0 returned
// otherwise makes hirestex skip the pack.
uint64 TxFilter::checksum64(uint8 *src, int width, int height, int size, int rowStride,
                            uint8 *palette)
{
    if ((static_cast<uint32>(_options) & (DUMP_TEXTURES | HIRES_PACK_FIELD)) != 0)
        return TxUtil::checksum64(src, width, height, size, rowStride, palette);
    return 0;
}

// Sets the pack option again after a successful load, even if the constructor or an earlier
// failure had cleared it.
boolean TxFilter::reloadhirestex()
{
    if (_txHiResCache == nullptr)
        return 0;
    if (!_txHiResCache->load(0) || _txHiResCache->empty())
    {
        _options &= ~static_cast<int>(HIRES_PACK_FIELD);
        return 0;
    }
    _options |= static_cast<int>(HIRES_PACK_FIELD);
    return 1;
}

// Returns true while files are left to read. The counts are left untouched when there is no pack
// cache.
bool TxFilter::loadStep(size_t maxFiles, size_t *read, size_t *total)
{
    if (_txHiResCache == nullptr)
        return false;
    const bool more = _txHiResCache->loadStep(maxFiles);
    *read = _txHiResCache->filesRead();
    *total = _txHiResCache->filesTotal();
    // Only a finished load that found nothing turns the pack off; until then an empty cache may
    // still fill up.
    if (!more && _txHiResCache->empty())
        _options &= ~static_cast<int>(HIRES_PACK_FIELD);
    return more;
}

void TxFilter::dumpcache()
{
    if (_txTexCache != nullptr)
        _txTexCache->dump();
    if (_txHiResCache != nullptr)
        _txHiResCache->dump();
}

boolean TxFilter::dmptx(uint8 *src, int width, int height, int rowStridePixel, ColorFormat gfmt,
                        uint16 n64fmt, uint64 r_crc64)
{
    // _options is signed, so it is negative exactly when its top bit is set; textures are dumped
    // only then.
    if (!_initialized || _options >= 0 || src == nullptr || width <= 0 || height <= 0 ||
        rowStridePixel < width)
        return 0;
    if (gfmt != internalcolorFormat::RGBA8)
    {
        if (static_cast<int64_t>(rowStridePixel) * height >
            static_cast<int64_t>(_maxwidth) * _maxheight)
            return 0;
        // Whole rows are converted, padding included, so rowStridePixel still describes the copy
        // in _tex1 when the PNG is written.
        if (!_txQuantize->quantize(src, _tex1, rowStridePixel, height, gfmt,
                                   internalcolorFormat::RGBA8, 1))
            return 0;
        src = _tex1;
    }
    if (_dumpPath.empty() || _ident.empty())
        return 0;
    const tx_wstring dir = _dumpPath + L"/" + _ident + L"/LumenarHQ";
    if (!osal_path_existsW(dir.c_str()) && osal_mkdirp(dir.c_str()) != 0)
        return 0;
    // The longest fixed part, with the slash, both checksum halves and the _ciByRGBA.png ending,
    // takes 36 characters, so 128 beyond the ident is ample.
    std::vector<wchar_t> name(_ident.size() + 128);
    // The high byte of n64fmt picks the name's form. With r_crc64 0x1122334455667788 and ident
    // GAME, 0x0201 gives GAME#55667788#2#1#11223344_ciByRGBA.png, while 0x0003 gives
    // GAME#55667788#0#3_all.png, without the upper half.
    if ((n64fmt >> 8) == 2)
        std::swprintf(name.data(), name.size(), L"/%ls#%08X#%01X#%01X#%08X_ciByRGBA.png",
                      _ident.c_str(), static_cast<uint32>(r_crc64 & 0xFFFFFFFF), 2u,
                      static_cast<uint32>(n64fmt & 0xF), static_cast<uint32>(r_crc64 >> 32));
    else
        std::swprintf(name.data(), name.size(), L"/%ls#%08X#%01X#%01X_all.png", _ident.c_str(),
                      static_cast<uint32>(r_crc64 & 0xFFFFFFFF), static_cast<uint32>(n64fmt >> 8),
                      static_cast<uint32>(n64fmt & 0xF));
    tx_wstring fileName(name.data());
    if (fileName.size() > 255)
        fileName.resize(255);
    const std::string path = osal_to_utf8((dir + fileName).c_str());
    // The picture is written under a temporary name and renamed only when complete, so a failed
    // dump leaves no partial PNG under the final name.
    const std::string temporary = txTemporaryPath(path);
    FILE *fp = std::fopen(temporary.c_str(), "wb");
    if (fp == nullptr)
        return 0;
    // The row pitch is in bytes: a stride of 64 pixels gives 256, even if only 48 of them are
    // written.
    bool ok = _txImage->writePNG(src, fp, width, height, rowStridePixel * 4,
                                 internalcolorFormat::RGBA8) != 0;
    // Buffered data may reach the disk only now, so a failed close counts as a failed write and
    // prevents the rename.
    if (std::fclose(fp) != 0)
        ok = false;
    if (ok && std::rename(temporary.c_str(), path.c_str()) != 0)
        ok = false;
    if (!ok)
        std::remove(temporary.c_str());
    return ok ? 1 : 0;
}
