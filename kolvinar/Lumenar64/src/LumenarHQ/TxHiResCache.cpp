// The hi-res texture cache and the loading of hi-res texture packs.
#include "TxHiResCache.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include <win32/findapi.h>
#include <win32/winuser.h>

#include "TxUtil.h"
#include "main/util.h"
#include "osal/osal_files.h"

using namespace graphics;

namespace
{

// The narrow, lower-cased form of a name as the grammar matches it; false when it needs 260
// bytes or more.
bool lowerNarrow(const wchar_t *name, char (&out)[260])
{
    if (!win32_wide_to_utf8(name, out, sizeof(out)))
        return false;
    // The cast to unsigned char matters for UTF-8 bytes above 0x7F, which could otherwise reach
    // tolower as negative values, where its behaviour is undefined.
    for (char *p = out; *p != '\0'; ++p)
        *p = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    return true;
}

// The first occurrence of needle in name lies at pos.
bool firstAt(const char *name, const char *needle, size_t pos)
{
    // Rejects a name that holds needle earlier as well: in "a.png.png" the first ".png" is at 1,
    // so a test for position 5 fails.
    const char *found = std::strstr(name, needle);
    return found != nullptr && static_cast<size_t>(found - name) == pos;
}

// How a texture is stored: the two single kinds hold it whole in one file, while Pair splits
// colour and alpha over two files that loadFile joins.
enum class Kind
{
    None,
    PngSingle,
    BmpSingle,
    Pair
};

// What parseName reads from a file name. loadFile builds the cache key from the two checksums, and
// fmt and siz steer its treatment of alpha and its choice of texel format.
struct ParsedName
{
    uint32 chksum = 0;
    uint32 fmt = 0;
    uint32 siz = 0;
    uint32 palchksum = 0;
    // Index in the narrow name where the suffix, such as "_rgb.png", begins. Both files of a pair
    // agree on everything before it.
    size_t suffixPos = 0;
    Kind kind = Kind::None;
};

// The grammar of pack file names, on the lower-cased narrow forms of the ident and the name.
bool parseName(const char *ident, const char *name, ParsedName &out)
{
    const size_t len = std::strlen(name);
    // At least four characters are needed, or the extension pointer below would lie before the
    // start of the name.
    if (len < 4 || name[0] == '.')
        return false;
    const char *ext = name + len - 4;
    if (std::strcmp(ext, ".png") != 0 && std::strcmp(ext, ".bmp") != 0 &&
        std::strcmp(ext, ".dds") != 0)
        return false;
    if (!firstAt(name, ext, len - 4))
        return false;
    const size_t identLen = std::strlen(ident);
    if (std::strncmp(name, ident, identLen) != 0)
        return false;
    const char *fields = name + identLen;
    unsigned int a = 0, b = 0, c = 0, d = 0;
    // The four-field form is tried first, since the three-field pattern would match such a name
    // too and lose its palette checksum.
    if (std::sscanf(fields, "#%08X#%01X#%01X#%08X", &a, &b, &c, &d) == 4)
    {
        // The offset counts full-width fields: 9 + 2 + 2 + 9 = 22 characters. With the ident
        // "game", "game#1a2b3c4d#0#2#5e6f7a8b_all.png" has its suffix at 26. A name whose suffix
        // lies elsewhere matches none of the tests below.
        out.suffixPos = identLen + 22;
    }
    else if (std::sscanf(fields, "#%08X#%01X#%01X", &a, &b, &c) == 3)
    {
        // Without a palette checksum the upper half of the cache key is 0.
        d = 0;
        out.suffixPos = identLen + 13;
    }
    else
    {
        return false;
    }
    // Keeps the suffix pointer inside the name when it ends within or right after the fields.
    if (out.suffixPos >= len)
        return false;
    out.chksum = a;
    out.fmt = b;
    out.siz = c;
    out.palchksum = d;
    static const char *const pngSingles[] = {"_all.png", "_allcibyrgba.png", "_cibyrgba.png"};
    static const char *const bmpSingles[] = {"_ci.bmp", "_all.dds", "_allcibyrgba.dds",
                                             "_cibyrgba.dds"};
    const char *suffix = name + out.suffixPos;
    for (const char *s : pngSingles)
        if (std::strcmp(suffix, s) == 0 && firstAt(name, s, out.suffixPos))
            out.kind = Kind::PngSingle;
    for (const char *s : bmpSingles)
        if (std::strcmp(suffix, s) == 0 && firstAt(name, s, out.suffixPos))
            out.kind = Kind::BmpSingle;
    // Only the start of the suffix is tested, as the extension was checked above. A "_rgb.dds"
    // therefore passes as a Pair, but loadFile looks only for .png and .bmp companions and skips
    // it unless one exists.
    if (out.kind == Kind::None &&
        (firstAt(name, "_rgb.", out.suffixPos) || firstAt(name, "_a.", out.suffixPos)))
        out.kind = Kind::Pair;
    return out.kind != Kind::None;
}

// The key state of Escape: down now and pressed since the previous query.
bool escapePressed()
{
    return (static_cast<unsigned short>(GetAsyncKeyState(27)) & 0x8001u) == 0x8001u;
}

} // namespace

// Tries the cache file first, if the options ask for one, and reads the pack only when that gave
// nothing. Unless loading goes in steps, the whole pack is read before the constructor returns,
// with progress reported through the callback.
TxHiResCache::TxHiResCache(int maxwidth, int maxheight, int maxbpp, int options,
                           const wchar_t *cachePath, const wchar_t *texPackPath,
                           const wchar_t *ident, dispInfoFuncExt callback)
    : TxCache(static_cast<uint32>(options) & 0xFFAFFFFFu, 0, cachePath, ident, callback),
      _maxwidth(maxwidth), _maxheight(maxheight), _maxbpp(maxbpp), _txImage(new TxImage),
      _txQuantize(new TxQuantize), _txReSample(new TxReSample)
{
    if (texPackPath != nullptr)
        _texPackPath = texPackPath;
    // Without an ident there is neither a cache file name nor a pack folder to look in, and
    // without a cache path nothing is loaded either, even if a pack path was given.
    if (_cachePath.empty() || _ident.empty())
    {
        setOptions(getOptions() & 0xFDDFFFFFu);
        return;
    }
    // Success marks the cache as already dumped, which both skips the pack below and keeps dump()
    // from writing the same file again.
    if ((getOptions() & (SAVE_HIRES_CACHE | STORAGE_FILE_HIRES_CACHE)) != 0)
        _cacheDumped = TxCache::load(!_HiResTexPackPathExists());
    if (!_cacheDumped)
    {
        const bool saves = (getOptions() & (SAVE_HIRES_CACHE | STORAGE_FILE_HIRES_CACHE)) != 0;
        if ((static_cast<uint32>(options) & HIRES_LOAD_IN_STEPS) != 0)
        {
            // The files are read by loadStep; the cache file is saved once they all are.
            _saveWhenRead = startLoad(false) == resOk && saves;
        }
        else if (load(false) && saves)
        {
            _cacheDumped = save();
        }
    }
}

TxHiResCache::~TxHiResCache() = default;

tx_wstring TxHiResCache::_getFileName() const
{
    // The extension keeps the two storage forms in separate files. Colons are replaced because
    // Windows file names cannot contain them: "A:B" gives "A-B_HIRESTEXTURES.htc".
    tx_wstring name = _ident + L"_HIRESTEXTURES." +
                      ((getOptions() & STORAGE_FILE_HIRES_CACHE) != 0 ? L"hts" : L"htc");
    for (wchar_t &c : name)
        if (c == L':')
            c = L'-';
    return name;
}

int TxHiResCache::_getConfig() const
{
    return static_cast<int>(getOptions() & 0x54AF0000u);
}

boolean TxHiResCache::_HiResTexPackPathExists() const
{
    const tx_wstring dir_path = _texPackPath + L"/" + _ident;
    return osal_path_existsW(dir_path.c_str()) ? 1 : 0;
}

// A successful save sets _cacheDumped, so repeated calls write nothing more until startLoad clears
// it. An aborted read is held back like an unfinished one.
void TxHiResCache::dump()
{
    // A pack not read whole yet (the game closed during its steps) is not saved: the cache file
    // would stand for the whole pack at the next start.
    if ((getOptions() & (SAVE_HIRES_CACHE | STORAGE_FILE_HIRES_CACHE)) != 0 && !_cacheDumped &&
        !_abortLoad && !loading() && !empty())
        _cacheDumped = save();
}

// Reads the whole pack in one call. _saveWhenRead is cleared first so that loadStep does not save;
// that is left to the caller. The answer is false when the listing does not succeed or a file ends
// the load with resError.
bool TxHiResCache::load(boolean replace)
{
    _saveWhenRead = false;
    const LoadResult listed = startLoad(replace);
    if (listed != resOk)
        return false;
    while (loadStep(SIZE_MAX))
    {
    }
    return !_loadFailed;
}

// Lists the pack and queues its files without reading an image; loadStep does the reading. With
// replace 0 the cache is emptied first and the first file for a key wins; otherwise the textures
// stay and are overwritten key by key.
TxHiResCache::LoadResult TxHiResCache::startLoad(boolean replace)
{
    _folders.clear();
    _pending.clear();
    _next = 0;
    _replace = replace;
    _loadFailed = false;
    // Leaving here keeps both the cached textures and _cacheDumped as they were.
    if (_texPackPath.empty() || _ident.empty())
        return resNotFound;
    // The pack is read anew: what the cache file holds no longer matches it.
    _cacheDumped = false;
    if (!replace)
        clear();
    // The clearing above has already happened, so with pack loading switched off a call with
    // replace 0 still empties the cache.
    if ((getOptions() & HIRES_PACK_FIELD) != HIRES_PACK_LOADING)
        return resNotFound;
    _walkPath.clear();
    const LoadResult result = listFolder(_texPackPath + L"/" + _ident);
    if (result == resError)
    {
        if (_callback != nullptr)
            _callback(L"Texture pack load failed. Clear hiresolution texture cache.\n");
        clear();
    }
    // A partly built queue is dropped, so a later loadStep has nothing to read and answers false.
    if (result != resOk)
    {
        _folders.clear();
        _pending.clear();
    }
    return result;
}

// Walks the pack depth first. Each folder's entries go into _folders, and each file is queued as a
// pair of folder index and entry index. Any result but resOk from a sub-folder ends the whole
// listing.
TxHiResCache::LoadResult TxHiResCache::listFolder(const tx_wstring &dir_path)
{
    const std::string narrowDir = osal_to_utf8(dir_path.c_str());
    struct stat dirStat;
    if (!osal_path_existsW(dir_path.c_str()) || ::stat(narrowDir.c_str(), &dirStat) != 0)
        return resNotFound;
    // Device and inode identify a folder whatever path led to it, so a link back to a parent is
    // passed over instead of being followed forever. Only the folders above the current one are
    // compared: one reached by two separate branches is listed twice.
    const std::pair<dev_t, ino_t> id(dirStat.st_dev, dirStat.st_ino);
    if (std::find(_walkPath.begin(), _walkPath.end(), id) != _walkPath.end())
        return resOk;

    // The folder's entries, each with its lower-cased narrow form for matching; a name that
    // has none is not used.
    Folder folder;
    folder.path = dir_path;
    void *search = osal_search_dir_open(dir_path.c_str());
    if (search == nullptr)
        return resError;
    while (const wchar_t *name = osal_search_dir_read_next(search))
    {
        char lower[260];
        // Skipping names with a leading dot also drops "." and "..", which would otherwise be
        // walked as sub-folders.
        if (name[0] == L'.' || !lowerNarrow(name, lower))
            continue;
        folder.entries.emplace_back(lower, name);
    }
    osal_search_dir_close(search);
    const uint32 index = static_cast<uint32>(_folders.size());
    // Taken now because the move below leaves folder without its entries.
    const size_t count = folder.entries.size();
    _folders.push_back(std::move(folder));

    // Files in walk order, a sub-folder's files where the folder stands (the folder list may
    // grow meanwhile: entries are reached by index).
    _walkPath.push_back(id);
    LoadResult result = resOk;
    for (size_t i = 0; i < count; ++i)
    {
        const tx_wstring texturefilename = dir_path + L"/" + _folders[index].entries[i].second;
        const std::string narrowPath = osal_to_utf8(texturefilename.c_str());
        struct stat st;
        // An entry that cannot be examined, such as a link to nothing, is skipped without ending
        // the listing.
        if (::stat(narrowPath.c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode))
        {
            result = listFolder(texturefilename);
            if (result != resOk)
                break;
            continue;
        }
        _pending.emplace_back(index, static_cast<uint32>(i));
    }
    // Reached after a break too, so _walkPath holds just the folders above the caller's again.
    _walkPath.pop_back();
    return result;
}

// Reads up to maxFiles queued files and answers true while some remain: with 5 files and a
// maxFiles of 2 the answers are true, true, false. A file counts even if it yields no texture. The
// call that empties the queue also saves the cache if that is due.
bool TxHiResCache::loadStep(size_t maxFiles)
{
    size_t done = 0;
    while (_next < _pending.size() && done < maxFiles)
    {
        if (escapePressed())
        {
            _abortLoad = true;
            if (_callback != nullptr)
                _callback(L"Aborted loading hiresolution texture!\n");
        }
        // Moving to the end of the queue makes this and later calls answer false. Textures read so
        // far stay in use, but the save below is skipped.
        if (_abortLoad)
        {
            _next = _pending.size();
            break;
        }
        const std::pair<uint32, uint32> file = _pending[_next++];
        ++done;
        const Folder &folder = _folders[file.first];
        if (loadFile(folder.path, folder.entries[file.second].second, folder.entries, _replace) ==
            resError)
        {
            if (_callback != nullptr)
                _callback(L"Texture pack load failed. Clear hiresolution texture cache.\n");
            // resError stands for a failed allocation or add, not for an unusable image, so the
            // load is given up as a whole: nothing stays cached and the remaining files are
            // dropped.
            clear();
            _next = _pending.size();
            _saveWhenRead = false;
            _loadFailed = true;
            break;
        }
    }
    if (_next < _pending.size())
        return true;
    if (_saveWhenRead)
    {
        // Cleared before saving, so further calls on the finished queue do not write the file
        // again.
        _saveWhenRead = false;
        if (!_abortLoad && !empty())
            _cacheDumped = save();
    }
    return false;
}

// Answers null when the file cannot be opened, with both sizes 0 and the format NOCOLOR. The
// caller owns the image and releases it with std::free.
uint8 *TxHiResCache::readImage(const tx_wstring &dir_path, const tx_wstring &name, bool png,
                               int *width, int *height, ColorFormat *format)
{
    *width = *height = 0;
    *format = internalcolorFormat::NOCOLOR;
    const std::string path = osal_to_utf8((dir_path + L"/" + name).c_str());
    // A pack member that is no regular file (a FIFO, a device) is passed over.
    FILE *fp = fopen_regular(path.c_str());
    if (fp == nullptr)
        return nullptr;
    uint8 *image = png ? _txImage->readPNG(fp, width, height, format)
                       : _txImage->readBMP(fp, width, height, format);
    std::fclose(fp);
    return image;
}

// Turns one pack file into a cache entry: parse the name, read the image, adjust its alpha, reduce
// and convert it, then add it. resOk means only that the load may go on, as skipped files give it
// too; resError ends the load. From reading to adding, image owns the texels, so every exit in
// between has to free it.
TxHiResCache::LoadResult
TxHiResCache::loadFile(const tx_wstring &dir_path, const tx_wstring &name,
                       const std::vector<std::pair<std::string, tx_wstring>> &entries,
                       boolean replace)
{
    char ident[260];
    char lower[260];
    if (!lowerNarrow(_ident.c_str(), ident) || !lowerNarrow(name.c_str(), lower))
        return resOk;
    ParsedName parsed;
    if (!parseName(ident, lower, parsed) || parsed.chksum == 0)
        return resOk;
    // With palchksum 5E6F7A8B and chksum 1A2B3C4D the key is 0x5E6F7A8B1A2B3C4D.
    const uint64 chksum64 = (static_cast<uint64>(parsed.palchksum) << 32) | parsed.chksum;
    // This also skips the second file of a pair: whichever is queued first loads both. With
    // replace set, the pair is read once for each of its files.
    if (!replace && isCached(chksum64))
        return resOk;

    int width = 0, height = 0;
    ColorFormat format = internalcolorFormat::NOCOLOR;
    uint8 *image = nullptr;
    tx_wstring shownName = name;
    if (parsed.kind == Kind::PngSingle || parsed.kind == Kind::BmpSingle)
    {
        image = readImage(dir_path, name, std::strstr(lower, ".png") != nullptr, &width, &height,
                          &format);
    }
    else
    {
        // A pair: the companions are the folder's entries whose names differ only in the
        // suffix, matched without regard to case and opened by their own spelling.
        const std::string stem(lower, parsed.suffixPos);
        auto companion = [&](const char *suffix) -> const tx_wstring *
        {
            const std::string wanted = stem + suffix;
            for (const auto &e : entries)
                if (e.first == wanted)
                    return &e.second;
            return nullptr;
        };
        const tx_wstring *rgbPng = companion("_rgb.png");
        const tx_wstring *rgbBmp = companion("_rgb.bmp");
        // Alpha without a colour image is of no use, so the file is passed over.
        if (rgbPng == nullptr && rgbBmp == nullptr)
            return resOk;
        int aWidth = 0, aHeight = 0;
        ColorFormat aFormat = internalcolorFormat::NOCOLOR;
        uint8 *alpha = nullptr;
        if (const tx_wstring *aPng = companion("_a.png"))
            alpha = readImage(dir_path, *aPng, true, &aWidth, &aHeight, &aFormat);
        // The BMP is opened only when the PNG is absent or could not be read; the colour image
        // below follows the same order.
        if (alpha == nullptr)
        {
            if (const tx_wstring *aBmp = companion("_a.bmp"))
                alpha = readImage(dir_path, *aBmp, false, &aWidth, &aHeight, &aFormat);
        }
        if (rgbPng != nullptr)
        {
            image = readImage(dir_path, *rgbPng, true, &width, &height, &format);
            shownName = *rgbPng;
        }
        if (image == nullptr && rgbBmp != nullptr)
        {
            image = readImage(dir_path, *rgbBmp, false, &width, &height, &format);
            shownName = *rgbBmp;
        }
        // The colour image of a pair is always 32-bit: alpha is written into its texels.
        if (image == nullptr || format != internalcolorFormat::RGBA8)
        {
            // Either pointer may be null here, which std::free accepts.
            std::free(image);
            std::free(alpha);
            return resOk;
        }
        const size_t texels = static_cast<size_t>(width) * height;
        if (alpha == nullptr)
        {
            // Without an alpha file the texture is made fully opaque, whatever alpha the colour
            // image carried.
            for (size_t i = 0; i < texels; ++i)
                image[i * 4 + 3] = 0xFF;
        }
        else
        {
            if (aWidth != width || aHeight != height || aFormat != internalcolorFormat::RGBA8)
            {
                std::free(image);
                std::free(alpha);
                return resOk;
            }
            // Alpha comes from the first byte of each texel in the alpha image, not from that
            // image's own alpha: bytes 80 80 80 FF give 0x80.
            for (size_t i = 0; i < texels; ++i)
                image[i * 4 + 3] = alpha[i * 4];
            std::free(alpha);
        }
    }
    if (image == nullptr)
        return resOk;

    const size_t texels = static_cast<size_t>(width) * static_cast<size_t>(height);
    if (format == internalcolorFormat::RGBA8)
    {
        // Images of fewer than four texels are dropped: 1x3 is skipped, 2x2 is kept.
        if (texels <= 3)
        {
            std::free(image);
            return resOk;
        }
        // Alpha is the fourth byte of a texel, so the shifts below find it in the top bits only on
        // a little-endian machine.
        uint32 *px = reinterpret_cast<uint32 *>(image);
        if ((getOptions() & HIRES_FULL_ALPHA) == 0 &&
            (parsed.fmt == 2 || (parsed.fmt == 0 && parsed.siz == 2)))
        {
            // Alpha becomes all or nothing here: only 0xFF stays opaque, and even 0xFE turns to 0.
            // The colour bits remain, so 0x80112233 becomes 0x00112233.
            for (size_t i = 0; i < texels; ++i)
                if ((px[i] >> 24) != 0xFF)
                    px[i] &= 0x00FFFFFFu;
            // Gives transparent texels the mean colour of their opaque neighbours, so filtering
            // across a cutout edge blends similar colours. Working in place is sound because a
            // filled texel keeps alpha 0 and is never counted as an opaque neighbour, so the
            // result does not depend on the order.
            for (int y = 0; y < height; ++y)
            {
                for (int x = 0; x < width; ++x)
                {
                    uint32 &t = px[static_cast<size_t>(y) * width + x];
                    if ((t >> 24) != 0)
                        continue;
                    uint32 sum[3] = {0, 0, 0};
                    uint32 count = 0;
                    for (int dy = -1; dy <= 1; ++dy)
                    {
                        for (int dx = -1; dx <= 1; ++dx)
                        {
                            const int nx = x + dx, ny = y + dy;
                            if ((dx == 0 && dy == 0) || nx < 0 || ny < 0 || nx >= width ||
                                ny >= height)
                                continue;
                            const uint32 n = px[static_cast<size_t>(ny) * width + nx];
                            if ((n >> 24) != 0xFF)
                                continue;
                            sum[0] += n & 0xFF;
                            sum[1] += (n >> 8) & 0xFF;
                            sum[2] += (n >> 16) & 0xFF;
                            ++count;
                        }
                    }
                    // Without an opaque neighbour the texel keeps its colour, and the division by
                    // zero is avoided. Reds of 10, 20 and 30 give 60 / 3 = 20; the top byte stays
                    // 0.
                    if (count != 0)
                        t = (sum[0] / count) | ((sum[1] / count) << 8) | ((sum[2] / count) << 16);
                }
            }
        }
        bool translucent = false;
        bool cutout = false;
        for (size_t i = 0; i < texels; ++i)
        {
            // Alpha 254 counts as opaque along with 255. One image can be both translucent and
            // cutout, and the format choice below then follows translucent.
            const uint32 a = px[i] >> 24;
            if (a >= 1 && a <= 253)
                translucent = true;
            else if (a == 0)
                cutout = true;
        }
        const bool opaque = !translucent && !cutout;
        const bool target16 = _maxbpp < 32 || (getOptions() & HIRES_16BIT) != 0;
        // An opaque image with fmt 4 gets its brightness as alpha: 0xFF1E140A has the channels 10,
        // 20 and 30, mean 20, and becomes 0x141E140A. The opaque flags are not taken anew, which
        // is why the format choice below tests fmt 4 again to keep this alpha.
        if (opaque && parsed.fmt == 4)
        {
            for (size_t i = 0; i < texels; ++i)
            {
                const uint32 sum = (px[i] & 0xFF) + ((px[i] >> 8) & 0xFF) + ((px[i] >> 16) & 0xFF);
                px[i] = (px[i] & 0x00FFFFFFu) | ((sum / 3) << 24);
            }
        }
        ColorFormat destformat = internalcolorFormat::RGBA8;
        if (target16)
        {
            if (translucent)
                destformat = internalcolorFormat::RGBA4;
            else if (cutout)
                destformat = internalcolorFormat::RGB5_A1;
            else
                destformat =
                    parsed.fmt == 4 ? internalcolorFormat::RGBA4 : internalcolorFormat::RGB8;
        }
        if (width > _maxwidth || height > _maxheight)
        {
            // The larger ratio is rounded up so that both sides fit: 3000x1500 against limits of
            // 1024x1024 gives 2.93, hence 3, where a factor of 2 would leave the width at 1500.
            const double ratio = std::max(static_cast<double>(width) / _maxwidth,
                                          static_cast<double>(height) / _maxheight);
            const int reduce = static_cast<int>(std::ceil(ratio));
            // minify takes the address of image and may exchange the buffer, so px must not be
            // used from here on.
            if (!_txReSample->minify(&image, &width, &height, reduce))
            {
                std::free(image);
                return resOk;
            }
        }
        if (destformat != internalcolorFormat::RGBA8)
        {
            const int bytes = TxUtil::sizeofTx(width, height, destformat);
            // At least one byte is requested because malloc(0) may return null, which would be
            // taken for a lack of memory.
            uint8 *converted =
                static_cast<uint8 *>(std::malloc(bytes > 0 ? static_cast<size_t>(bytes) : 1));
            if (converted == nullptr)
            {
                std::free(image);
                return resError;
            }
            // If the conversion fails, the RGBA8 image and its format are kept, and the texture is
            // added unconverted.
            if (_txQuantize->quantize(image, converted, width, height, internalcolorFormat::RGBA8,
                                      destformat, 0))
            {
                std::free(image);
                image = converted;
                format = destformat;
            }
            else
            {
                std::free(converted);
            }
        }
    }
    else if (format == internalcolorFormat::COLOR_INDEX8)
    {
        // Indexed images are neither reduced nor converted; one above the size limits is dropped
        // by the check below.
        if (texels <= 3)
        {
            std::free(image);
            return resOk;
        }
    }
    else
    {
        std::free(image);
        return resOk;
    }

    if (parsed.chksum == 0 || width == 0 || height == 0 || format == internalcolorFormat::NOCOLOR ||
        width > _maxwidth || height > _maxheight)
    {
        std::free(image);
        return resOk;
    }
    // info only lends the texels to add: the buffer is freed right after the call, whether it
    // succeeded or not.
    LHQTexInfo info{};
    info.data = image;
    info.width = width;
    info.height = height;
    info.is_hires_tex = 1;
    setTextureFormat(format, &info);
    if (replace)
        del(chksum64);
    const bool added = add(chksum64, &info, 0);
    std::free(image);
    if (!added)
        return resError;
    // Progress for each thousandth texture: a report may cost a whole frame's drawing.
    if (_callback != nullptr && size() % 1000 == 1)
    {
        // The condition holds at 1, 1001, 2001 and so on, so the first texture is reported at
        // once.
        char shown[260];
        wchar_t wide[260];
        if (!lowerNarrow(shownName.c_str(), shown) || !win32_utf8_to_wide(shown, wide, 260))
            wide[0] = L'\0';
        // The size is cut to whole kilobytes before the division: 1572864 bytes give 1536, shown
        // as 1.50. A name that could not be converted is shown empty.
        _callback(L"[%d] total mem:%.2fmb - %ls\n", static_cast<int>(size()),
                  static_cast<double>(static_cast<float>(totalSize() >> 10) * (1.0f / 1024.0f)),
                  wide);
    }
    return resOk;
}
