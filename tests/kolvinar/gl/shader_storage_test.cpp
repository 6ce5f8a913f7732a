// Shader storage across two runs of this program in one cache folder: the first run builds the
// programs and writes the keys and shaders files; the second loads them without compiling, and
// falls back to the keys (drawing the same pictures and rewriting the file) when the shaders
// file is damaged or belongs to another driver.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdarg>

#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "Graphics/OpenGLContext/GLSL/glsl_CombinerProgramImpl.h"
#include "Graphics/OpenGLContext/GLSL/glsl_ShaderStorageFormat.h"
#include "Graphics/OpenGLContext/opengl_GLFunctions.h"
#include "combiner_scene.h"
#include "glsm/glsmsym.h"

// A writer that replaces a file just after it was opened by name: armed for one path, the first
// open of that path renames the replacement over it once the descriptor exists.
static std::string g_replace_after_open, g_replacement;

static int replace_after_open(int fd, const char *path)
{
    if (fd >= 0 && !g_replace_after_open.empty() && g_replace_after_open == path)
    {
        g_replace_after_open.clear();
        std::rename(g_replacement.c_str(), path);
    }
    return fd;
}

#define QV_OPEN_HOOK(name)                                                                         \
    extern "C" int name(const char *path, int flags, ...)                                          \
    {                                                                                              \
        mode_t mode = 0;                                                                           \
        if (flags & (O_CREAT | O_TMPFILE))                                                         \
        {                                                                                          \
            va_list ap;                                                                            \
            va_start(ap, flags);                                                                   \
            mode = va_arg(ap, mode_t);                                                             \
            va_end(ap);                                                                            \
        }                                                                                          \
        using open_fn = int (*)(const char *, int, ...);                                           \
        static open_fn real = reinterpret_cast<open_fn>(dlsym(RTLD_NEXT, #name));                  \
        return replace_after_open(real(path, flags, mode), path);                                  \
    }
QV_OPEN_HOOK(open)
QV_OPEN_HOOK(open64)

namespace
{

using namespace scene;
namespace fs = std::filesystem;

constexpr int kSize = 8;
const char *const kRomName = "STORAGE TEST";

fs::path cacheFolder()
{
    return fs::path(QV_BINARY_DIR) / "gl_storage_cache";
}

fs::path shadersFolder()
{
    return cacheFolder() / "Kolvinar" / "shaders";
}

std::string readFile(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const fs::path &path, const std::string &data)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data.data(), std::streamsize(data.size()));
}

u32 le32(const std::string &s, size_t at)
{
    u32 v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | u8(s[at + size_t(i)]);
    return v;
}

int g_combinerCompiles = 0;

// Counts the combiner programs whose fragment shader is compiled (special programs have no
// clampedColor).
void GL_APIENTRY countingShaderSource(GLuint shader, GLsizei count, const GLchar *const *string,
                                      const GLint *length)
{
    for (GLsizei i = 0; i < count; ++i)
        if (std::strstr(string[i], "clampedColor") != nullptr)
            ++g_combinerCompiles;
    vglShaderSource(shader, count, string, length);
}

// The rows drawn and kept between the runs.
const Row *const kStoredRows[] = {&kRows[2],  &kRows[5],  &kRows[8], &kRows[15],
                                  &kRows[19], &kRows[21], &kRows[27]};

class ShaderStorage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gltest::systemDirectory() = cacheFolder().string();
        std::strncpy(RSP.romname, kRomName, sizeof(RSP.romname) - 1);
        GBI.setHWLSupported(true);
    }

    void TearDown() override
    {
        stopRun();
    }

    // One run of the renderer: a fresh context, the combiner cache started.
    void startRun()
    {
        gltest::plainConfig();
        config.generalEmulation.enableShadersStorage = 1;
        backEnd.reset(new gltest::GLBackEnd);
        ASSERT_TRUE(backEnd->start(kSize, kSize)) << backEnd->error();
        ASSERT_TRUE(graphics::Context::ShaderProgramBinary) << "Mesa offers program binaries";
        texture[0] = makeTexture(kTex0, 0);
        texture[1] = makeTexture(kTex1, 1);
        g_combinerCompiles = 0;
        ptrShaderSource = countingShaderSource;
        Combiner_Init();
    }

    void stopRun()
    {
        if (!backEnd)
            return;
        Combiner_Destroy();
        ptrShaderSource = vglShaderSource;
        for (auto &t : texture)
            if (t)
            {
                gfxContext.deleteTexture(t->name);
                t.reset();
            }
        TextureCache::get().current[0] = TextureCache::get().current[1] = nullptr;
        backEnd.reset();
    }

    void drawStoredRows()
    {
        for (const Row *row : kStoredRows)
        {
            SCOPED_TRACE(row->name);
            gfxContext.clearColorBuffer(0.0f, 0.0f, 0.0f, 0.0f);
            setState(row->cycleType, combineWord(row->c0, row->c1), texture[0].get(),
                     texture[1].get());
            draw(row->triangles, kSize);
            std::string message;
            EXPECT_TRUE(matchesModel(*row, backEnd->egl.read_rgba(), message)) << message;
        }
    }

    static std::string fileName(const char *extension)
    {
        return glsl::storage::storageFileBaseName(kRomName, true, extension);
    }

    std::unique_ptr<gltest::GLBackEnd> backEnd;
    std::unique_ptr<CachedTexture> texture[2];
};

// Run 1: an empty cache folder; the programs are built and both files written. Another instance
// storing the same files holds temporary files beside them (folders under the plain "<file>.tmp"
// names stand in for them): this run writes through names of its own and leaves none behind.
TEST_F(ShaderStorage, FirstRunWritesBothFiles)
{
    fs::remove_all(cacheFolder());
    startRun();
    fs::create_directories(shadersFolder());
    const fs::path others[] = {shadersFolder() / (fileName("keys") + ".tmp"),
                               shadersFolder() / (fileName("shaders") + ".tmp")};
    for (const auto &other : others)
        fs::create_directory(other);
    EXPECT_EQ(CombinerInfo::get().getShadersLoaded(), 0u);
    drawStoredRows();
    std::vector<CombinerKey> keys;
    for (const auto &entry : CombinerInfo::get().getCombiners())
        keys.push_back(entry.first);
    ASSERT_GE(keys.size(), 2u + std::size(kStoredRows) - 1);
    // The rows sample their textures at the nearest texel: the textured ones' keys say so.
    EXPECT_TRUE(std::any_of(keys.begin(), keys.end(),
                            [](const CombinerKey &key) { return key.isPointSampledKey(); }));
    // Their one- and two-cycle programs have the draws' modes compiled in.
    EXPECT_TRUE(std::any_of(keys.begin(), keys.end(),
                            [](const CombinerKey &key) { return key.hasDrawModes(); }));
    const std::string renderer = reinterpret_cast<const char *>(glGetString(GL_RENDERER));
    const std::string version = reinterpret_cast<const char *>(glGetString(GL_VERSION));
    stopRun();

    // The keys file, line by line.
    std::string expected = "0x00000009\n0x00000001\n";
    char line[48];
    std::snprintf(line, sizeof(line), "0x%08zx\n", keys.size());
    expected += line;
    for (const CombinerKey &key : keys)
    {
        std::snprintf(line, sizeof(line), "0x%016" PRIx64 " 0x%016" PRIx64 "\n", key.getMux(),
                      key.getOptions());
        expected += line;
    }
    EXPECT_EQ(readFile(shadersFolder() / fileName("keys")), expected);

    // The shaders file: header, then one record per program in key order.
    const std::string shaders = readFile(shadersFolder() / fileName("shaders"));
    ASSERT_GE(shaders.size(), 20u);
    EXPECT_EQ(le32(shaders, 0), glsl::storage::kShadersFormatVersion);
    EXPECT_EQ(le32(shaders, 4), graphics::CombinerProgram::getShaderCombinerOptionsBits());
    const u32 r = le32(shaders, 8);
    ASSERT_EQ(shaders.substr(12, r), renderer);
    const u32 v = le32(shaders, 12 + r);
    ASSERT_EQ(shaders.substr(16 + r, v), version);
    ASSERT_EQ(le32(shaders, 16 + r + v), keys.size());
    size_t at = 20 + r + v;
    for (const CombinerKey &key : keys)
    {
        ASSERT_LE(at + 28, shaders.size());
        const u64 stored = u64(le32(shaders, at)) | (u64(le32(shaders, at + 4)) << 32);
        EXPECT_EQ(stored, key.getMux());
        EXPECT_EQ(u64(le32(shaders, at + 8)) | (u64(le32(shaders, at + 12)) << 32),
                  key.getOptions());
        const u32 length = le32(shaders, at + 24);
        EXPECT_GT(length, 0u);
        at += 28 + length;
    }
    EXPECT_EQ(at, shaders.size());
    for (const auto &e : fs::directory_iterator(shadersFolder()))
        EXPECT_TRUE(e.path() == shadersFolder() / fileName("keys") ||
                    e.path() == shadersFolder() / fileName("shaders") || e.path() == others[0] ||
                    e.path() == others[1])
            << "left behind: " << e.path();
    for (const auto &other : others)
        fs::remove(other);
    fs::copy_file(shadersFolder() / fileName("shaders"), cacheFolder() / "pristine.shaders",
                  fs::copy_options::overwrite_existing);
}

// Run 2: the stored programs load without a compile and draw the same pictures.
TEST_F(ShaderStorage, SecondRunLoadsWithoutCompiling)
{
    const fs::path file = shadersFolder() / fileName("shaders");
    ASSERT_TRUE(fs::exists(file)) << "the first run wrote the file";
    const std::string keysText = readFile(shadersFolder() / fileName("keys"));
    const size_t keys = size_t(std::count(keysText.begin(), keysText.end(), '\n')) - 3;
    startRun();
    EXPECT_EQ(g_combinerCompiles, 0);
    EXPECT_EQ(CombinerInfo::get().getShadersLoaded(), keys);
    drawStoredRows();
    EXPECT_EQ(g_combinerCompiles, 0);
    stopRun();
}

// The shaders file read is the one opened: a file put in its place just after the open (here a
// damaged one) is never what is loaded, so the stored programs load without a compile.
TEST_F(ShaderStorage, TheShadersFileReadIsTheOneOpened)
{
    const fs::path file = shadersFolder() / fileName("shaders");
    const std::string pristine = readFile(cacheFolder() / "pristine.shaders");
    ASSERT_FALSE(pristine.empty()) << "the first run kept a copy of its file";
    writeFile(file, pristine);
    const fs::path damaged = shadersFolder() / "damaged.shaders";
    writeFile(damaged, pristine.substr(0, 12));
    g_replacement = damaged.string();
    g_replace_after_open = file.string();
    startRun();
    const bool replaced = g_replace_after_open.empty();
    g_replace_after_open.clear();
    EXPECT_TRUE(replaced) << "the file was not opened by its name";
    EXPECT_EQ(g_combinerCompiles, 0) << "the programs came from the file put in its place";
    drawStoredRows();
    stopRun();
    writeFile(file, pristine);
    fs::remove(damaged);
}

// Damaged or foreign shaders files: the programs come from the keys, draw correctly, and the
// file is written again so that the next run loads it.
TEST_F(ShaderStorage, DamagedFilesFallBackToTheKeysAndAreRewritten)
{
    const fs::path file = shadersFolder() / fileName("shaders");
    const std::string pristine = readFile(cacheFolder() / "pristine.shaders");
    ASSERT_FALSE(pristine.empty()) << "the first run kept a copy of its file";
    const u32 r = le32(pristine, 8);
    const u32 v = le32(pristine, 12 + r);
    const size_t records = 20 + r + v;
    const u32 count = le32(pristine, 16 + r + v);

    struct Damage
    {
        const char *name;
        std::string data;
    };
    std::string flipped = pristine;
    flipped[records + 28 + le32(pristine, records + 24) / 2] ^= 0x5A;
    std::string truncated = pristine.substr(0, pristine.size() - 10);
    // A stored version that is only the beginning of the running driver's.
    const std::string version = pristine.substr(16 + r, v);
    const std::string shorter = version.substr(0, version.size() - 3);
    std::string prefix = pristine.substr(0, 12 + r);
    for (int i = 0; i < 4; ++i)
        prefix += char((shorter.size() >> (8 * i)) & 0xFF);
    prefix += shorter + pristine.substr(16 + r + v);
    // Programs an older build generated (the version before this build's programs changed).
    std::string older = pristine;
    older[0] = char(0x2D);
    const Damage damages[] = {{"flipped binary byte", flipped},
                              {"truncated record", truncated},
                              {"changed GL_VERSION", prefix},
                              {"older build's programs", older}};

    for (const Damage &damage : damages)
    {
        SCOPED_TRACE(damage.name);
        writeFile(file, damage.data);
        startRun();
        EXPECT_EQ(g_combinerCompiles, int(count)) << "every program is built again from the keys";
        EXPECT_EQ(CombinerInfo::get().getShadersLoaded(), count);
        drawStoredRows();
        stopRun();
        const std::string rewritten = readFile(file);
        ASSERT_GE(rewritten.size(), records);
        EXPECT_EQ(rewritten.substr(0, records), pristine.substr(0, records))
            << "the header names this driver again";
        EXPECT_EQ(le32(rewritten, 16 + r + v), count);
        EXPECT_NE(rewritten, damage.data);
    }
    // And the rewritten file loads.
    startRun();
    EXPECT_EQ(g_combinerCompiles, 0);
    stopRun();
}

} // namespace
