// The texture enhancer through its C entry points: texture pack loading and the hi-res cache file,
// texture dumps fed back as a pack, the storage file, damaged cache files and hostile names.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "LumenarHQ/TxDbg.h"
#include "LumenarHQ/TxUtil.h"
#include "osal/osal_files.h"
#include "txfilter.h"

namespace fs = std::filesystem;

namespace
{

constexpr uint32_t kRGBA8 = 0x8058, kRGB8 = 0x8051, kRGBA4 = 0x8056, kRGB5A1 = 0x8057;
constexpr uint16_t kGL_RGBA = 0x1908, kGL_UNSIGNED_BYTE = 0x1401, kGL_5551 = 0x8034;

constexpr int kHiresLoading = 0x00020000;
constexpr int kSaveHires = 0x02000000;
constexpr int kStorageEnhanced = 0x00100000;
constexpr int kSaveEnhanced = 0x01000000;
constexpr int kHires16 = 0x10000000;
constexpr int kDump = static_cast<int>(0x80000000u);
constexpr int kBrz2x = 0x800;

// Texels as bytes R, G, B, A in memory.
uint32_t rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    return r | (g << 8) | (b << 16) | (static_cast<uint32_t>(a) << 24);
}

void writePng(const fs::path &path, int w, int h, const std::vector<uint32_t> &px)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = w;
    image.height = h;
    image.format = PNG_FORMAT_RGBA;
    fs::create_directories(path.parent_path());
    ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, px.data(), w * 4, nullptr))
        << path;
}

bool readPng(const fs::path &path, int &w, int &h, std::vector<uint32_t> &px)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    image.format = PNG_FORMAT_RGBA;
    w = image.width;
    h = image.height;
    px.assign(static_cast<size_t>(w) * h, 0);
    return png_image_finish_read(&image, nullptr, px.data(), w * 4, nullptr) != 0;
}

// An 8-bit palette BMP with a grey palette.
void writeBmp8(const fs::path &path, int w, int h)
{
    const int row = (w + 3) & ~3;
    std::vector<uint8_t> f(54 + 1024 + row * h, 0);
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&f[at], &v, 4); };
    auto put16 = [&](size_t at, uint16_t v) { std::memcpy(&f[at], &v, 2); };
    f[0] = 'B';
    f[1] = 'M';
    put32(2, static_cast<uint32_t>(f.size()));
    put32(10, 54 + 1024);
    put32(14, 40);
    put32(18, w);
    put32(22, h);
    put16(26, 1);
    put16(28, 8);
    for (int i = 0; i < 256; ++i)
        f[54 + i * 4] = f[55 + i * 4] = f[56 + i * 4] = static_cast<uint8_t>(i);
    for (size_t i = 54 + 1024; i < f.size(); ++i)
        f[i] = static_cast<uint8_t>(i);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(f.data()), f.size());
}

std::vector<uint8_t> readFile(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const fs::path &p, const std::vector<uint8_t> &bytes)
{
    std::ofstream(p, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char *>(bytes.data()), bytes.size());
}

std::vector<uint8_t> gunzip(const fs::path &p)
{
    std::vector<uint8_t> out;
    gzFile f = gzopen(p.c_str(), "rb");
    if (f == nullptr)
        return out;
    uint8_t buf[4096];
    int n;
    while ((n = gzread(f, buf, sizeof(buf))) > 0)
        out.insert(out.end(), buf, buf + n);
    gzclose(f);
    return out;
}

void gzipTo(const fs::path &p, const std::vector<uint8_t> &bytes)
{
    gzFile f = gzopen(p.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    if (!bytes.empty())
        gzwrite(f, bytes.data(), static_cast<unsigned>(bytes.size()));
    gzclose(f);
}

template <typename T>
T at(const std::vector<uint8_t> &b, size_t off)
{
    T v{};
    std::memcpy(&v, b.data() + off, sizeof(T));
    return v;
}

std::vector<uint32_t> texels(const LHQTexInfo &info)
{
    const uint32_t *p = reinterpret_cast<const uint32_t *>(info.data);
    return std::vector<uint32_t>(p, p + static_cast<size_t>(info.width) * info.height);
}

std::vector<uint16_t> texels16(const LHQTexInfo &info)
{
    const uint16_t *p = reinterpret_cast<const uint16_t *>(info.data);
    return std::vector<uint16_t>(p, p + static_cast<size_t>(info.width) * info.height);
}

// A fresh root with cache/, dump/ and pack/ below it; the enhancer is shut down at the end.
class Enhancer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char *home = std::getenv("QV_TEST_HOME");
        base = fs::path(home != nullptr ? home : "/tmp") / "enhancer" /
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(base);
        root = base / "root";
        fs::create_directories(root / "cache");
        fs::create_directories(root / "dump");
        fs::create_directories(root / "pack");
    }
    void TearDown() override
    {
        txfilter_shutdown();
    }

    bool init(int options, const std::wstring &ident, int cachesize = 0, int maxside = 1024)
    {
        const std::wstring cache = (root / "cache").wstring(), dump = (root / "dump").wstring(),
                           pack = (root / "pack").wstring();
        return txfilter_init(maxside, maxside, 32, options, cachesize, cache.c_str(), dump.c_str(),
                             pack.c_str(), ident.c_str(), nullptr) != 0;
    }

    fs::path base, root;
};

// The pack of the round trip: 32-bit PNGs with cut-out and translucent alpha, a pair, mixed-case
// names in sub-folders, an 8-bit _rgb.bmp and a DDS.
struct PackTexture
{
    uint64_t key;
    std::vector<uint32_t> pixels; // after loading, for a 32-bit target
};

std::vector<PackTexture> writePack(const fs::path &dir)
{
    std::vector<PackTexture> out;
    const uint32_t R = rgba(255, 0, 0, 255), B = rgba(0, 0, 255, 255), W = rgba(255, 255, 255, 255);
    // Translucent, kept as it is (32-bit texels of an RGBA/32-bit N64 texture).
    std::vector<uint32_t> translucent = {R, rgba(0, 255, 0, 128), B, rgba(10, 20, 30, 40)};
    writePng(dir / "Game#11110001#0#3_all.png", 2, 2, translucent);
    out.push_back({0x11110001, translucent});
    // 16-bit RGBA: alpha becomes 1 bit and the colour of a hole the mean of its opaque neighbours.
    writePng(dir / "sub" / "Game#11110002#0#2_all.png", 2, 2, {R, rgba(0, 0, 0, 128), B, B});
    out.push_back({0x11110002, {R, rgba(85, 0, 170, 0), B, B}});
    // Mixed-case name in a deeper folder.
    std::vector<uint32_t> opaque = {W, R, B, R, W, B};
    writePng(dir / "sub" / "Deeper" / "GAME#ABCDEF01#0#3_ALL.PNG", 3, 2, opaque);
    out.push_back({0xABCDEF01, opaque});
    // A pair with a 3-field name: alpha from the red channel of the _a image.
    writePng(dir / "Game#11110003#0#3_rgb.png", 2, 2, {R, R, B, B});
    writePng(dir / "Game#11110003#0#3_A.png", 2, 2,
             {rgba(255, 0, 0, 255), rgba(128, 0, 0, 255), rgba(7, 0, 0, 255), rgba(0, 9, 9, 255)});
    out.push_back({0x11110003, {R, rgba(255, 0, 0, 128), rgba(0, 0, 255, 7), rgba(0, 0, 255, 0)}});
    // A 4-field name with a palette checksum.
    std::vector<uint32_t> ci = {W, W, R, R};
    writePng(dir / "Game#11110004#2#1#CAFEF00D_ciByRGBA.png", 2, 2, ci);
    out.push_back({0xCAFEF00D11110004ull, ci});
    // Skipped: an 8-bit colour image of a pair and a DDS.
    writeBmp8(dir / "Game#11110005#0#3_rgb.bmp", 4, 4);
    std::vector<uint8_t> dds(128, 0);
    std::memcpy(dds.data(), "DDS ", 4);
    writeFile(dir / "Game#11110006#0#3_all.dds", dds);
    return out;
}

TEST_F(Enhancer, PackLoadsThenTheCacheFileAnswersTheSamePixels)
{
    const auto textures = writePack(root / "pack" / "Game");
    const int options = kHiresLoading | kSaveHires;
    ASSERT_TRUE(init(options, L"Game"));
    for (const auto &t : textures)
    {
        SCOPED_TRACE(t.key);
        LHQTexInfo info{};
        ASSERT_TRUE(txfilter_hirestex(0, t.key, nullptr, &info));
        EXPECT_EQ(info.format, kRGBA8);
        EXPECT_EQ(info.texture_format, kGL_RGBA);
        EXPECT_EQ(info.pixel_type, kGL_UNSIGNED_BYTE);
        EXPECT_EQ(info.is_hires_tex, 1);
        EXPECT_EQ(texels(info), t.pixels);
    }
    LHQTexInfo none{};
    EXPECT_FALSE(txfilter_hirestex(0, 0x11110005, nullptr, &none))
        << "8-bit colour image of a pair";
    EXPECT_FALSE(txfilter_hirestex(0, 0x11110006, nullptr, &none)) << "DDS";
    EXPECT_FALSE(txfilter_hirestex(0, 0x99999999, nullptr, &none));
    EXPECT_TRUE(txfilter_dumpcache());

    // The cache file, read on its own: the word, then the records in ascending key order.
    const fs::path file = root / "cache" / "Game_HIRESTEXTURES.htc";
    const auto bytes = gunzip(file);
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(at<uint32_t>(bytes, 0), static_cast<uint32_t>(options) & 0x54AF0000u);
    std::map<uint64_t, std::vector<uint32_t>> records;
    uint64_t previous = 0;
    size_t off = 4;
    while (off < bytes.size())
    {
        ASSERT_LE(off + 29, bytes.size());
        const uint64_t key = at<uint64_t>(bytes, off);
        EXPECT_GT(key, previous);
        previous = key;
        const int w = at<int32_t>(bytes, off + 8), h = at<int32_t>(bytes, off + 12);
        EXPECT_EQ(at<uint32_t>(bytes, off + 16), kRGBA8);
        EXPECT_EQ(at<uint16_t>(bytes, off + 20), kGL_RGBA);
        EXPECT_EQ(at<uint16_t>(bytes, off + 22), kGL_UNSIGNED_BYTE);
        EXPECT_EQ(bytes[off + 24], 1);
        const uint32_t size = at<uint32_t>(bytes, off + 25);
        ASSERT_EQ(size, static_cast<uint32_t>(w * h * 4));
        ASSERT_LE(off + 29 + size, bytes.size());
        std::vector<uint32_t> px(w * h);
        std::memcpy(px.data(), bytes.data() + off + 29, size);
        records[key] = px;
        off += 29 + size;
    }
    EXPECT_EQ(off, bytes.size());
    ASSERT_EQ(records.size(), textures.size());
    for (const auto &t : textures)
        EXPECT_EQ(records[t.key], t.pixels);

    // With the pack gone, a new enhancer answers from the file alone.
    txfilter_shutdown();
    fs::remove_all(root / "pack" / "Game");
    ASSERT_TRUE(init(options, L"Game"));
    for (const auto &t : textures)
    {
        LHQTexInfo info{};
        ASSERT_TRUE(txfilter_hirestex(0, t.key, nullptr, &info)) << t.key;
        EXPECT_EQ(texels(info), t.pixels);
    }
}

TEST_F(Enhancer, SixteenBitTargetsFollowTheAlpha)
{
    const fs::path dir = root / "pack" / "Game";
    const uint32_t W = rgba(255, 255, 255, 255);
    writePng(dir / "Game#22220001#0#2_all.png", 2, 2, {W, rgba(0, 0, 0, 16), W, W}); // cut-out
    writePng(dir / "Game#22220002#0#3_all.png", 2, 2,
             {W, rgba(255, 255, 255, 136), W, W});                   // translucent
    writePng(dir / "Game#22220003#0#3_all.png", 2, 2, {W, W, W, W}); // opaque
    writePng(dir / "Game#22220004#4#1_all.png", 2, 2, {W, W, W, W}); // opaque intensity
    ASSERT_TRUE(init(kHiresLoading | kHires16, L"Game"));
    struct Case
    {
        uint64_t key;
        uint32_t format;
        uint16_t pixelType;
        std::vector<uint16_t> texels;
    } cases[] = {
        {0x22220001, kRGB5A1, kGL_5551, {0xFFFF, 0xFFFE, 0xFFFF, 0xFFFF}},
        {0x22220002, kRGBA4, 0x8033, {0xFFFF, 0xFFF8, 0xFFFF, 0xFFFF}},
        {0x22220003, kRGB8, 0x8363, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}},
        {0x22220004, kRGBA4, 0x8033, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.key);
        LHQTexInfo info{};
        ASSERT_TRUE(txfilter_hirestex(0, c.key, nullptr, &info));
        EXPECT_EQ(info.format, c.format);
        EXPECT_EQ(info.pixel_type, c.pixelType);
        EXPECT_EQ(texels16(info), c.texels);
    }
}

TEST_F(Enhancer, DumpedTextureComesBackThroughThePack)
{
    const int options = kDump | kHiresLoading;
    fs::create_directories(root / "pack" / "Game");
    ASSERT_TRUE(init(options, L"Game"));
    // A 2x2 RGBA 16-bit texture (5-5-5-1, red in the top bits) in rows of 3 texels.
    const uint16_t src[6] = {0xF801, 0x07C1, 0x0000, 0x003F, 0x8421, 0x0000};
    const uint64_t key = 0x00000000DEADBEEFull;
    ASSERT_TRUE(txfilter_dmptx(reinterpret_cast<uint8_t *>(const_cast<uint16_t *>(src)), 2, 2, 3,
                               static_cast<uint16_t>(kRGB5A1), (0 << 8) | 2, key));
    const fs::path dumped = root / "dump" / "Game" / "LumenarHQ" / "Game#DEADBEEF#0#2_all.png";
    int w = 0, h = 0;
    std::vector<uint32_t> px;
    ASSERT_TRUE(readPng(dumped, w, h, px)) << dumped;
    ASSERT_EQ(w, 2);
    ASSERT_EQ(h, 2);
    auto five = [](uint32_t v) { return static_cast<uint8_t>((v << 3) | (v >> 2)); };
    const std::vector<uint32_t> expected = {rgba(255, 0, 0, 255), rgba(0, 255, 0, 255),
                                            rgba(0, 0, 255, 255),
                                            rgba(five(16), five(16), five(16), 255)};
    EXPECT_EQ(px, expected);
    for (const auto &e : fs::directory_iterator(dumped.parent_path()))
        EXPECT_EQ(e.path(), dumped) << "no temporary file stays";

    fs::copy_file(dumped, root / "pack" / "Game" / dumped.filename());
    ASSERT_TRUE(txfilter_reloadhirestex());
    LHQTexInfo info{};
    ASSERT_TRUE(txfilter_hirestex(0, key, nullptr, &info));
    EXPECT_EQ(texels(info), expected);

    // A dump folder that cannot be made: false, and nothing written.
    txfilter_shutdown();
    fs::remove_all(root / "dump");
    writeFile(root / "dump", {1});
    ASSERT_TRUE(init(options, L"Game"));
    EXPECT_FALSE(txfilter_dmptx(reinterpret_cast<uint8_t *>(const_cast<uint16_t *>(src)), 2, 2, 3,
                                static_cast<uint16_t>(kRGB5A1), 2, key));
    EXPECT_TRUE(fs::is_regular_file(root / "dump"));
}

// A pack reloaded in game is saved again, so the next start finds the reloaded textures in the
// cache file.
TEST_F(Enhancer, ReloadedPackIsSavedAgain)
{
    const fs::path dir = root / "pack" / "Game";
    const std::vector<uint32_t> first(4, rgba(1, 2, 3, 255)), second(4, rgba(4, 5, 6, 255));
    writePng(dir / "Game#33330001#0#3_all.png", 2, 2, first);
    ASSERT_TRUE(init(kHiresLoading | kSaveHires, L"Game"));
    writePng(dir / "Game#33330002#0#3_all.png", 2, 2, second);
    ASSERT_TRUE(txfilter_reloadhirestex());
    EXPECT_TRUE(txfilter_dumpcache());
    txfilter_shutdown();

    fs::remove_all(dir);
    ASSERT_TRUE(init(kHiresLoading | kSaveHires, L"Game"));
    LHQTexInfo info{};
    ASSERT_TRUE(txfilter_hirestex(0, 0x33330002, nullptr, &info));
    EXPECT_EQ(texels(info), second);
    ASSERT_TRUE(txfilter_hirestex(0, 0x33330001, nullptr, &info));
    EXPECT_EQ(texels(info), first);
}

// Another writer of the same cache file (a second instance, or a save of this one still under
// way) holds a temporary file beside it; folders stand in for them under the names of a fixed
// temporary scheme. This save goes through a name of its own and leaves nothing behind.
TEST_F(Enhancer, CacheIsSavedBesideAnotherWritersTemporaryFile)
{
    writePng(root / "pack" / "Game" / "Game#44440001#0#3_all.png", 2, 2,
             std::vector<uint32_t>(4, rgba(7, 8, 9, 255)));
    const fs::path file = root / "cache" / "Game_HIRESTEXTURES.htc";
    const std::string others[] = {file.string() + ".tmp",
                                  file.string() + ".tmp" + std::to_string(getpid())};
    for (const auto &other : others)
        fs::create_directory(other);
    ASSERT_TRUE(init(kHiresLoading | kSaveHires, L"Game"));
    ASSERT_TRUE(txfilter_dumpcache());
    EXPECT_TRUE(fs::is_regular_file(file));
    for (const auto &e : fs::directory_iterator(root / "cache"))
    {
        const std::string name = e.path().string();
        EXPECT_TRUE(name == file.string() || name == others[0] || name == others[1])
            << "left behind: " << name;
    }
}

// Without a checksum from the caller, the enhanced cache tells equal bytes in another shape
// apart; a missing folder fails the set-up, and later calls answer nothing.
TEST_F(Enhancer, CacheKeysAndSetUpFailures)
{
    ASSERT_TRUE(init(0, L"Game", 1 << 20));
    std::vector<uint32_t> bytes(8);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = rgba(static_cast<uint8_t>(i * 30), 9, 9, 255);
    struct Shape
    {
        int w, h;
    } shapes[] = {{4, 2}, {2, 4}, {8, 1}, {4, 2}};
    for (const auto &s : shapes)
    {
        SCOPED_TRACE(testing::Message() << s.w << "x" << s.h);
        LHQTexInfo info{};
        ASSERT_TRUE(
            txfilter_filter(reinterpret_cast<uint8_t *>(bytes.data()), s.w, s.h, kRGBA8, 0, &info));
        EXPECT_EQ(info.width, s.w);
        EXPECT_EQ(info.height, s.h);
        EXPECT_EQ(texels(info), bytes);
    }
    txfilter_shutdown();

    const std::wstring dir = root.wstring();
    EXPECT_FALSE(
        txfilter_init(64, 64, 32, 0, 1 << 20, dir.c_str(), nullptr, dir.c_str(), L"Game", nullptr));
    LHQTexInfo info{};
    EXPECT_FALSE(
        txfilter_filter(reinterpret_cast<uint8_t *>(bytes.data()), 4, 2, kRGBA8, 0, &info));
    EXPECT_FALSE(txfilter_hirestex(0, 1, nullptr, &info));
    EXPECT_FALSE(txfilter_dumpcache());
}

// An enhanced texture through the storage file: a fresh file, the record and index layout after
// a save, then a run that adds after the save and never saves again.
TEST_F(Enhancer, StorageFileLayoutAndUnfinishedRun)
{
    const int options = kStorageEnhanced | kSaveEnhanced | kBrz2x;
    const fs::path file = root / "cache" / "Game_MEMORYCACHE.hts";
    // A file that is not a storage file is cleared to a fresh one.
    writeFile(file, {'j', 'u', 'n', 'k'});
    ASSERT_TRUE(init(options, L"Game", 1 << 20, 256));
    const std::vector<uint8_t> fresh = {0xFF, 0xFF, 0xFF, 0xFF, 0x0C, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(readFile(file), fresh);

    std::vector<uint32_t> tex(16);
    for (size_t i = 0; i < tex.size(); ++i)
        tex[i] = rgba(static_cast<uint8_t>(i * 16), 0, static_cast<uint8_t>(255 - i * 16), 255);
    LHQTexInfo first{};
    ASSERT_TRUE(
        txfilter_filter(reinterpret_cast<uint8_t *>(tex.data()), 4, 4, kRGBA8, 0x1234, &first));
    ASSERT_EQ(first.width, 8);
    const auto upscaled = texels(first);
    ASSERT_TRUE(txfilter_dumpcache());

    const auto bytes = readFile(file);
    const size_t recordSize = 21 + 8 * 8 * 4;
    ASSERT_EQ(bytes.size(), 12 + recordSize + 4 + 16);
    EXPECT_EQ(at<int32_t>(bytes, 0), options & 0x20500FFF);
    EXPECT_EQ(at<int64_t>(bytes, 4), static_cast<int64_t>(12 + recordSize));
    EXPECT_EQ(at<int32_t>(bytes, 12), 8);
    EXPECT_EQ(at<int32_t>(bytes, 16), 8);
    EXPECT_EQ(at<uint32_t>(bytes, 20), kRGBA8);
    EXPECT_EQ(at<uint32_t>(bytes, 29), 8u * 8 * 4);
    EXPECT_EQ(std::memcmp(bytes.data() + 33, upscaled.data(), 8 * 8 * 4), 0);
    EXPECT_EQ(at<int32_t>(bytes, 12 + recordSize), 1);
    EXPECT_EQ(at<uint64_t>(bytes, 16 + recordSize), 0x1234u);
    EXPECT_EQ(at<int64_t>(bytes, 24 + recordSize), 12);

    // The next run finds the saved texture.
    txfilter_shutdown();
    ASSERT_TRUE(init(options, L"Game", 1 << 20, 256));
    LHQTexInfo again{};
    ASSERT_TRUE(txfilter_hirestex(0x1234, 0, nullptr, &again));
    EXPECT_EQ(texels(again), upscaled);
    txfilter_shutdown();

    // A run that saves, adds once more and ends without saving leaves a file that the next run
    // refuses and starts afresh.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        bool ok = init(options, L"Game", 1 << 20, 256);
        LHQTexInfo info{};
        std::vector<uint32_t> other(tex.rbegin(), tex.rend());
        ok = ok && txfilter_filter(reinterpret_cast<uint8_t *>(other.data()), 4, 4, kRGBA8, 0x5678,
                                   &info);
        _exit(ok ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(at<int64_t>(readFile(file), 4), -1) << "marked unfinished";
    ASSERT_TRUE(init(options, L"Game", 1 << 20, 256));
    LHQTexInfo info{};
    EXPECT_FALSE(txfilter_hirestex(0x1234, 0, nullptr, &info));
    EXPECT_FALSE(txfilter_hirestex(0x5678, 0, nullptr, &info));
    EXPECT_EQ(readFile(file), fresh);
}

// Cut and altered cache files: each is refused as a whole, without a read past any buffer.
TEST_F(Enhancer, DamagedCacheFilesAreRefused)
{
    writePack(root / "pack" / "Game");
    const int options = kHiresLoading | kSaveHires;
    ASSERT_TRUE(init(options, L"Game"));
    txfilter_shutdown();
    fs::remove_all(root / "pack" / "Game");
    const fs::path htc = root / "cache" / "Game_HIRESTEXTURES.htc";
    const auto good = gunzip(htc);
    ASSERT_GT(good.size(), 40u);
    auto with = [&](size_t off, uint32_t v)
    {
        auto b = good;
        std::memcpy(b.data() + off, &v, 4);
        return b;
    };
    const uint64_t firstKey = at<uint64_t>(good, 4);
    struct Case
    {
        const char *what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"word only", std::vector<uint8_t>(good.begin(), good.begin() + 4)},
        {"cut in a record header", std::vector<uint8_t>(good.begin(), good.begin() + 20)},
        {"cut in the data", std::vector<uint8_t>(good.begin(), good.end() - 3)},
        {"zero width", with(12, 0)},
        {"huge width", with(12, 0x7FFFFFFF)},
        {"negative height", with(16, 0xFFFFFFFF)},
        {"unknown format", with(20, 0x1234)},
        {"negative size", with(29, 0x80000000u)},
        {"size past the data", with(29, 0x00FFFFFF)},
        {"size short of the texture", with(29, 4)},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.what);
        gzipTo(htc, c.bytes);
        ASSERT_TRUE(init(options, L"Game"));
        LHQTexInfo info{};
        EXPECT_FALSE(txfilter_hirestex(0, firstKey, nullptr, &info));
        txfilter_shutdown();
    }
    // Garbage that is not gzip at all, and the storage file's damaged forms.
    writeFile(htc, {'n', 'o', 't', ' ', 'g', 'z', 'i', 'p', 0,  1,  2, 3,
                    4,   5,   6,   7,   8,   9,   10,  11,  12, 13, 14});
    ASSERT_TRUE(init(options, L"Game"));
    txfilter_shutdown();

    const int storage = kStorageEnhanced | kSaveEnhanced | kBrz2x;
    const fs::path hts = root / "cache" / "Game_MEMORYCACHE.hts";
    ASSERT_TRUE(init(storage, L"Game", 1 << 20, 256));
    std::vector<uint32_t> tex(16, rgba(1, 2, 3, 255));
    tex[5] = rgba(200, 100, 0, 255);
    LHQTexInfo info{};
    ASSERT_TRUE(
        txfilter_filter(reinterpret_cast<uint8_t *>(tex.data()), 4, 4, kRGBA8, 0x42, &info));
    ASSERT_TRUE(txfilter_dumpcache());
    txfilter_shutdown();
    const auto saved = readFile(hts);
    auto put = [&](size_t off, const void *v, size_t n)
    {
        auto b = saved;
        std::memcpy(b.data() + off, v, n);
        return b;
    };
    const int64_t past = static_cast<int64_t>(saved.size()), negative = -5, bigCount = 0x10000000;
    const size_t indexPos = static_cast<size_t>(at<int64_t>(saved, 4));
    const int32_t hugeWidth = 1 << 20;
    const uint32_t hugeSize = 0x7FFFFFF0;
    Case storageCases[] = {
        {"short header", std::vector<uint8_t>(saved.begin(), saved.begin() + 7)},
        {"index past the end", put(4, &past, 8)},
        {"negative index", put(4, &negative, 8)},
        {"count past the end", put(indexPos, &bigCount, 4)},
        {"record offset past the records", put(indexPos + 12, &past, 8)},
        {"cut index", std::vector<uint8_t>(saved.begin(), saved.end() - 5)},
        {"huge width", put(12, &hugeWidth, 4)},
        {"huge size", put(29, &hugeSize, 4)},
    };
    for (const auto &c : storageCases)
    {
        SCOPED_TRACE(c.what);
        writeFile(hts, c.bytes);
        ASSERT_TRUE(init(storage, L"Game", 1 << 20, 256));
        LHQTexInfo got{};
        EXPECT_FALSE(txfilter_hirestex(0x42, 0, nullptr, &got));
        txfilter_shutdown();
    }
}

// The enhancer reads only regular files: a pack member and each cache file as a FIFO held open
// by a writer that never writes (or a link to a device) are passed over, and the start goes on
// with the rest of the pack.
TEST_F(Enhancer, FilesThatAreNoRegularFilesAreNotWaitedOn)
{
    const fs::path pack = root / "pack" / "Game";
    writePng(pack / "Game#44440001#0#3_all.png", 2, 2,
             std::vector<uint32_t>(4, rgba(1, 2, 3, 255)));
    const int storage = kStorageEnhanced | kSaveEnhanced | kBrz2x;
    struct Case
    {
        const char *what;
        fs::path path;
        int options;
        bool link;
    } cases[] = {
        // (The storage file holds the pack's textures itself: without it none are kept.)
        {"a pack member", pack / "Game#44440002#0#3_all.png", kHiresLoading, false},
        {"the hi-res cache file", root / "cache" / "Game_HIRESTEXTURES.htc",
         kHiresLoading | kSaveHires, false},
        {"the hi-res storage file", root / "cache" / "Game_HIRESTEXTURES.hts",
         kHiresLoading | kSaveHires | 0x00200000, false},
        {"the enhanced-texture cache file", root / "cache" / "Game_MEMORYCACHE.htc",
         kSaveEnhanced | kBrz2x, false},
        {"the enhanced-texture storage file", root / "cache" / "Game_MEMORYCACHE.hts", storage,
         false},
        {"a pack member linked to /dev/zero", pack / "Game#44440003#0#3_all.png", kHiresLoading,
         true},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.what);
        int writer = -1;
        if (c.link)
        {
            fs::create_symlink("/dev/zero", c.path);
        }
        else
        {
            ASSERT_EQ(mkfifo(c.path.c_str(), 0600), 0);
            writer = open(c.path.c_str(), O_RDWR | O_NONBLOCK);
            ASSERT_GE(writer, 0);
        }
        ASSERT_TRUE(init(c.options, L"Game", 1 << 20, 256));
        if ((c.options & kHiresLoading) != 0 && (c.options & 0x00200000) == 0)
        {
            LHQTexInfo info{};
            EXPECT_TRUE(txfilter_hirestex(0, 0x44440001, nullptr, &info)) << "the rest loads";
        }
        txfilter_shutdown();
        if (writer >= 0)
        {
            close(writer);
        }
        fs::remove(c.path);
    }
}

// A pack read in steps: the start lists it and reads none of its files; each step reads the
// files it is given, in the walk's order, and the last one saves the cache file. What the steps
// have read is found meanwhile; a pack closed before its last step leaves no cache file.
TEST_F(Enhancer, APackReadInStepsIsReadWholeByItsSteps)
{
    const fs::path pack = root / "pack" / "Game";
    constexpr int kFiles = 25;
    for (int i = 0; i < kFiles; ++i)
    {
        char name[64];
        std::snprintf(name, sizeof(name), "Game#%08X#0#3_all.png", 0x55550000 + i);
        writePng(pack / (i % 2 == 0 ? "" : "sub") / name, 2, 2,
                 std::vector<uint32_t>(4, rgba(uint8_t(i), 2, 3, 255)));
    }
    constexpr int kInSteps = 0x08000000;
    const fs::path htc = root / "cache" / "Game_HIRESTEXTURES.htc";
    // Closed during its steps: no cache file stands for the part read.
    ASSERT_TRUE(init(kHiresLoading | kSaveHires | kInSteps, L"Game"));
    int read = -1, total = -1, steps = 0;
    EXPECT_EQ(txfilter_load_step(10, &read, &total), 1);
    txfilter_shutdown();
    EXPECT_FALSE(fs::exists(htc));

    ASSERT_TRUE(init(kHiresLoading | kSaveHires | kInSteps, L"Game"));
    auto found = [&]
    {
        int n = 0;
        for (int i = 0; i < kFiles; ++i)
        {
            LHQTexInfo info{};
            n += txfilter_hirestex(0, 0x55550000 + i, nullptr, &info) ? 1 : 0;
        }
        return n;
    };
    EXPECT_EQ(found(), 0) << "the start reads no file";
    while (txfilter_load_step(10, &read, &total) != 0)
    {
        ++steps;
        EXPECT_EQ(read, 10 * steps);
        EXPECT_EQ(found(), read);
        EXPECT_FALSE(fs::exists(htc)) << "saved before the pack was read whole";
        ASSERT_LT(steps, kFiles);
    }
    EXPECT_EQ(steps, 2);
    EXPECT_EQ(read, kFiles);
    EXPECT_EQ(total, kFiles);
    EXPECT_EQ(found(), kFiles);
    EXPECT_TRUE(fs::exists(htc));
    EXPECT_EQ(txfilter_load_step(10, &read, &total), 0) << "nothing is left";
}

// A ROM name with path characters stays inside the roots; a folder link loop in the pack ends;
// an image too large to read and a BMP with short rows are skipped.
TEST_F(Enhancer, HostileNamesLinksAndImages)
{
    const std::wstring ident = L"../x\\y";
    const std::string safe = "_._x_y";
    const fs::path dir = root / "pack" / safe;
    writePng(dir / (safe + "#33330001#0#3_all.png"), 2, 2,
             {rgba(1, 2, 3, 255), 0, 0, rgba(4, 5, 6, 255)});
    fs::create_directories(dir / "loop");
    fs::create_directory_symlink("..", dir / "loop" / "up");
    // A PNG header that claims 100000 x 100000 pixels.
    {
        std::vector<uint8_t> png = readFile(dir / (safe + "#33330001#0#3_all.png"));
        const uint8_t big[8] = {0x00, 0x01, 0x86, 0xA0, 0x00, 0x01, 0x86, 0xA0};
        std::memcpy(png.data() + 16, big, 8);
        const uLong crc = crc32(crc32(0, nullptr, 0), png.data() + 12, 17);
        const uint8_t crcBytes[4] = {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8),
                                     uint8_t(crc)};
        std::memcpy(png.data() + 29, crcBytes, 4);
        writeFile(dir / (safe + "#33330002#0#3_all.png"), png);
    }
    // A 24-bit BMP whose pixel rows stop early.
    {
        writeBmp8(dir / (safe + "#33330003#0#3_ci.bmp"), 8, 8);
        auto bmp = readFile(dir / (safe + "#33330003#0#3_ci.bmp"));
        bmp.resize(54 + 1024 + 10);
        writeFile(dir / (safe + "#33330003#0#3_ci.bmp"), bmp);
    }
    ASSERT_TRUE(init(kHiresLoading | kSaveHires | kDump, ident));
    LHQTexInfo info{};
    ASSERT_TRUE(txfilter_hirestex(0, 0x33330001, nullptr, &info));
    EXPECT_EQ(info.width, 2);
    EXPECT_FALSE(txfilter_hirestex(0, 0x33330002, nullptr, &info));
    EXPECT_FALSE(txfilter_hirestex(0, 0x33330003, nullptr, &info));
    std::vector<uint32_t> tex(4, rgba(9, 9, 9, 255));
    EXPECT_TRUE(txfilter_dmptx(reinterpret_cast<uint8_t *>(tex.data()), 2, 2, 2,
                               static_cast<uint16_t>(kRGBA8), 3, 7));
    EXPECT_TRUE(txfilter_dumpcache());
    txfilter_shutdown();

    EXPECT_TRUE(fs::exists(root / "cache" / (safe + "_HIRESTEXTURES.htc")));
    EXPECT_TRUE(fs::exists(root / "dump" / safe / "LumenarHQ" / (safe + "#00000007#0#3_all.png")));
    for (const auto &e : fs::directory_iterator(base))
        EXPECT_EQ(e.path(), root) << "written outside the root";
    for (const auto &e : fs::directory_iterator(root))
    {
        const std::string n = e.path().filename().string();
        EXPECT_TRUE(n == "cache" || n == "dump" || n == "pack") << n;
    }
}

// Unknown values and an hq4x request that only fits as hq2x: the texture keeps its size, and an
// unknown pass leaves it as it is; every built pass reaches the dispatcher.
TEST_F(Enhancer, PassesReachTheDispatcherAndUnknownOnesLeaveTheTexture)
{
    std::vector<uint32_t> tex(16);
    for (size_t i = 0; i < tex.size(); ++i)
        tex[i] = rgba(static_cast<uint8_t>(i * 15), static_cast<uint8_t>(i % 3 * 100), 7, 255);
    struct Case
    {
        const char *what;
        int options;
        int maxside;
        int width;
        bool unchanged;
    } cases[] = {
        {"interpolating 2x", 0x100, 64, 8, false},
        {"hq2x", 0x300, 64, 8, false},
        {"smoothing", 0x01, 64, 4, false},
        {"sharpening", 0x20, 64, 4, false},
        {"unknown enhancement", 0xE00, 64, 4, true},
        {"unknown filter", 0x07, 64, 4, true},
        {"hq4x that fits only as hq2x", 0x500, 12, 8, false},
        {"hq4x", 0x500, 64, 16, false},
        {"xBRZ 3x", 0x900, 64, 12, false},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(init(c.options, L"Game", 0, c.maxside));
        std::vector<uint32_t> copy = tex;
        LHQTexInfo info{};
        ASSERT_TRUE(
            txfilter_filter(reinterpret_cast<uint8_t *>(copy.data()), 4, 4, kRGBA8, 0, &info));
        EXPECT_EQ(info.width, c.width);
        EXPECT_EQ(info.height, c.width);
        EXPECT_EQ(info.format, kRGBA8);
        if (c.unchanged)
            EXPECT_EQ(texels(info), tex);
        else if (c.width == 4)
            EXPECT_NE(texels(info), tex);
        else
            EXPECT_EQ(reinterpret_cast<const uint32_t *>(info.data)[0], tex[0])
                << "a corner keeps its colour";
        txfilter_shutdown();
    }
}

// Folder trees: absolute and relative paths (a relative one starts at the current folder, its
// first part of any length), trailing '/', paths that exist, and a component that cannot be made.
TEST_F(Enhancer, FolderTreesAreCreated)
{
    writeFile(base / "file", {1});
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof(previous)), nullptr);
    ASSERT_EQ(chdir(base.c_str()), 0);
    struct Case
    {
        std::wstring path;
        int result;
        const char *made; // relative to base, or nullptr
    } cases[] = {
        {(base / "abs" / "b" / "c").wstring(), 0, "abs/b/c"},
        {(base / "slash" / "d").wstring() + L"/", 0, "slash/d"},
        {(base / "abs" / "b").wstring(), 0, "abs/b"},
        {L"newdir", 0, "newdir"},
        {L"relative/deeper/still", 0, "relative/deeper/still"},
        {L"x/y", 0, "x/y"},
        {(base / "file").wstring(), 0, nullptr},
        {(base / "file" / "sub").wstring(), 2, nullptr},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(osal_to_utf8(c.path.c_str()));
        EXPECT_EQ(osal_mkdirp(c.path.c_str()), c.result);
        if (c.made != nullptr)
        {
            EXPECT_TRUE(fs::is_directory(base / c.made));
        }
    }
    EXPECT_EQ(osal_mkdirp(nullptr), 1);
    ASSERT_EQ(chdir(previous), 0);
}

TEST(TextureHashes, KnownTextures)
{
    const uint8_t abcd[4] = {'a', 'b', 'c', 'd'};
    uint8_t sixteen[16];
    for (int i = 0; i < 16; ++i)
        sixteen[i] = static_cast<uint8_t>(i);
    const uint8_t rows[3] = {7, 8, 9};
    struct Case
    {
        const char *what;
        const uint8_t *src;
        int width, height, size, rowStride;
        uint32_t crc;
    } cases[] = {
        {"abcd", abcd, 4, 1, 1, 4, 0xC8C6C4C2},
        {"2x2 32-bit", sixteen, 2, 2, 3, 8, 0x6B46E407},
        {"three 1-texel rows", rows, 1, 3, 1, 1, 3},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(
            TxUtil::checksum(const_cast<uint8_t *>(c.src), c.width, c.height, c.size, c.rowStride),
            c.crc);
        EXPECT_EQ(TxUtil::checksum64(const_cast<uint8_t *>(c.src), c.width, c.height, c.size,
                                     c.rowStride, nullptr),
                  c.crc);
    }
    uint8_t ci[8] = {0, 1, 2, 3, 3, 2, 1, 0};
    uint16_t palette[256] = {0x1111, 0x2222, 0x3333, 0x4444};
    EXPECT_EQ(TxUtil::checksum64(ci, 4, 2, 1, 4, reinterpret_cast<uint8_t *>(palette)),
              0x8887559660422416ull);
    uint8_t digits[] = "123456789";
    EXPECT_EQ(TxUtil::checksumTx(digits, 9, 1, graphics::internalcolorFormat::COLOR_INDEX8),
              0xCBF43926u);

    // The entry point, with the renderer's (format << 8) | size: the same keys.
    const std::wstring tmp = L"/tmp";
    ASSERT_TRUE(
        txfilter_init(64, 64, 32, kDump, 0, tmp.c_str(), tmp.c_str(), tmp.c_str(), L"K", nullptr));
    EXPECT_EQ(txfilter_checksum(ci, 4, 2, (2 << 8) | 1, 4, reinterpret_cast<uint8_t *>(palette)),
              0x8887559660422416ull);
    EXPECT_EQ(txfilter_checksum(sixteen, 2, 2, (0 << 8) | 3, 8, nullptr), 0x6B46E407u);
    txfilter_shutdown();
}

} // namespace

// The debug log writes "lumenarhq.dbg" in the current folder, anew for each log: each line
// is its level, a tab and the formatted wide text; lines above level 80 are left out.
TEST(EnhancerDebugLog, WritesTheLinesUpToItsLevelIntoTheCurrentFolder)
{
    const char *home = std::getenv("QV_TEST_HOME");
    const std::filesystem::path dir =
        std::filesystem::path(home ? home : "/tmp") / "txdbg" / std::to_string(getpid());
    std::filesystem::create_directories(dir);
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    {
        std::ofstream(dir / "lumenarhq.dbg") << "an older run's log\n";
        TxDbg log;
        log.output(80, L"texture %ls at %d\n", L"abc", 5);
        log.output(81, L"too detailed\n");
        log.output(0, L"%x\n", 0xBEEFu);
        std::ifstream in(dir / "lumenarhq.dbg");
        std::string text((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(text, "80:\ttexture abc at 5\n0:\tbeef\n") << "flushed at each line";
    }
    std::filesystem::current_path(before);
    std::filesystem::remove_all(dir);
}
