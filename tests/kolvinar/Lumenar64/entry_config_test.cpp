// Entry points, settings, per-game flags and paths.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Config.h"
#include "DisplayWindow.h"
#include "PluginAPI.h"
#include "RSP.h"
#include "TextureFilterHandler.h"
#include "api/callbacks.h"
#include "gDP.h"
#include "main/host.h"
#include "renderer_harness.h"
#include "vantric/options.h"
#include "vantric/vantric_glue.h"

// Starts the renderer, or only its host record, and then reads process-wide state: config, RSP,
// TFH and the recording context's log. Options and the frontend's folder reach the renderer
// through environ_cb and the option globals, which are read when the configuration loads, so a
// test sets them before it makes a harness::Renderer or calls Config_LoadConfig. A renderer
// usually lives in a block of its own, so that it is gone before the next one starts. Since the
// globals outlast a test, several tests save what they change and put it back.
extern "C" kv64p_error lum64PluginGetVersion(kv64p_plugin_type *, int *, int *, const char **,
                                             int *);
extern "C" void lum64RomClosed(void);

TEST(RendererEntry, VersionAnswersAndNullPointersAreLeftAlone)
{
    EXPECT_EQ(lum64PluginGetVersion(nullptr, nullptr, nullptr, nullptr, nullptr), KV64ERR_SUCCESS);
    kv64p_plugin_type type;
    // caps starts at -1 because the expected answer is 0: a call that left it alone would
    // otherwise pass.
    int version = 0, api = 0, caps = -1;
    const char *name = nullptr;
    ASSERT_EQ(lum64PluginGetVersion(&type, &version, &api, &name, &caps), KV64ERR_SUCCESS);
    EXPECT_EQ(type, KV64PLUGIN_GFX);
    EXPECT_EQ(version, 0x020000);
    EXPECT_EQ(api, 0x020200);
    EXPECT_STREQ(name, "Lumenar64");
    EXPECT_EQ(caps, 0);
}

TEST(RendererEntry, RomClosedTwiceStopsTheWindowOnce)
{
    {
        harness::Renderer r;
        EXPECT_TRUE(PluginAPI::get().isRomOpen());
        // The log is not reset here, so the closes are judged by the difference from this count.
        const u32 destroys = recording::log().destroys;
        lum64RomClosed();
        EXPECT_FALSE(PluginAPI::get().isRomOpen());
        EXPECT_EQ(recording::log().destroys, destroys + 1);
        lum64RomClosed();
        EXPECT_EQ(recording::log().destroys, destroys + 1) << "a closed renderer does nothing";
    }
}

TEST(RendererEntry, ContextResetRebuildsOnlyARunningRenderersObjects)
{
    harness::Renderer r;
    // The start has already logged textures; without this reset they would pass for the rebuilt
    // ones.
    recording::reset();
    vexaChangeWindow();
    EXPECT_TRUE(drawer().m_dataInited);
    EXPECT_FALSE(recording::log().textures.empty()) << "the drawer's textures are made again";
    lum64RomClosed();
    // Clears the first rebuild's textures, which would otherwise fail the empty check below.
    recording::reset();
    vexaChangeWindow();
    EXPECT_FALSE(drawer().m_dataInited);
    EXPECT_TRUE(recording::log().textures.empty()) << "nothing is built before the renderer starts";
}

TEST(RendererConfig, PerGameFlagsAndDepthClearColourFollowTheRomName)
{
    struct Case
    {
        const char *name;
        // Compared as a whole word, so a flag too many fails as surely as a missing one.
        u32 hacks;
        u32 depthClear;
    };
    // The clear colour does not follow from the flags: two rows carry HACK_HALBREK but only one
    // has 0xFFFDFFFC, and of the two rows without flags one has a colour of its own. Names also
    // match closely: "Quake" gets both Quake flags, "QUAKE II" only the second.
    const Case cases[] = {
        {"GOLDENEYE", HACK_GOLDENEYE, 0xFFFCFFFC},
        {"Quake", HACK_QUAKE | HACK_QUAKE2, 0xFFFCFFFC},
        {"QUAKE II", HACK_QUAKE2, 0xFFFCFFFC},
        {"CONKER BFD", HACK_CONKER | HACK_MICKEY_USA, 0xFFFCFFFC},
        {"Torvin Halbrek Super", HACK_HALBREK, 0xFFFDFFFC},
        {"Resident Evil II", HACK_RESIDENT_EVIL2 | HACK_QB_CLUB_98 | HACK_HALBREK, 0xFFFCFFFC},
        {"Elmo's Number", 0, 0xFFFFFFFF},
        {"SUPER MARIO 64", 0, 0xFFFCFFFC},
    };
    for (const Case &c : cases)
    {
        harness::Renderer r(c.name);
        EXPECT_EQ(config.generalEmulation.hacks, c.hacks) << c.name;
        EXPECT_EQ(DepthClearColor, c.depthClear) << c.name;
    }
}

TEST(RendererConfig, TrailingSpacesOfTheRomNameAreDropped)
{
    harness::Renderer r("GOLDENEYE");
    EXPECT_STREQ(RSP.romname, "GOLDENEYE");
}

TEST(RendererConfig, EmbeddedGameSettingsApplyOnlyToTheirSection)
{
    {
        // The section is found by a changed name: "Paper Mario" is upper-cased and its space
        // written as %20.
        harness::Renderer r("Paper Mario");
        EXPECT_EQ(config.frameBufferEmulation.copyToRDRAM, 1u) << "PAPER%20MARIO sets copyToRDRAM";
    }
    {
        // Sections with lower-case letters never match an upper-cased ROM name.
        harness::Renderer r("BioHazard II");
        EXPECT_EQ(config.frameBufferEmulation.copyFromRDRAM, 0u);
    }
    {
        harness::Renderer r("CAL SPEED");
        EXPECT_EQ(config.frameBufferEmulation.bufferSwapMode, 1u)
            << "applied after the load forced 0";
    }
    {
        EnableN64DepthCompare = 0;
        harness::Renderer r("TWINE");
        EXPECT_EQ(config.frameBufferEmulation.N64DepthCompare, 0u)
            << "ignored while the option is off";
    }
}

namespace
{
// Global because the environment callback is a plain function pointer and cannot capture a
// SystemFolder. The pointer handed out is this string's own buffer, so the string must not change
// while a renderer may use it.
std::string g_systemFolder;

const char *testSystemFolder()
{
    return g_systemFolder.c_str();
}

// All static, since the debug callback is a plain function and its context pointer goes unused.
// The lines stay from test to test until somebody clears them.
struct RendererLog
{
    static std::vector<std::string> &lines()
    {
        static std::vector<std::string> l;
        return l;
    }
    static void callback(void *, int, const char *message)
    {
        lines().push_back(message);
    }
    // Counts lines that contain the text, not occurrences: a line holding it twice adds 1.
    static size_t count(const std::string &text)
    {
        size_t n = 0;
        for (const std::string &l : lines())
        {
            n += l.find(text) != std::string::npos;
        }
        return n;
    }
};

// The glue's machine host, with the frontend's system folder a folder of the test's own.
struct SystemFolder
{
    // Initialised before the constructor's body runs, so it holds the callback that was there
    // before the replacement.
    vexa_environment_t savedEnvironment = environ_cb;
    std::string kolvinar;
    SystemFolder()
    {
        // mkdtemp writes the final name over the X's, so this must be a writable array and not a
        // string literal.
        char pattern[] = "/tmp/lum64-system-XXXXXX";
        g_systemFolder = mkdtemp(pattern);
        kolvinar = g_systemFolder + "/Kolvinar";
        mkdir(kolvinar.c_str(), 0700);
        environ_cb = [](unsigned cmd, void *data)
        {
            if (cmd != VEXA_ENVIRONMENT_SYSTEM_DIRECTORY)
            {
                return false;
            }
            *static_cast<const char **>(data) = testSystemFolder();
            return true;
        };
        machine_set_host(kolvinar_glue_host());
        SetDebugCallback(RendererLog::callback, nullptr);
        RendererLog::lines().clear();
    }
    // Only the environment callback gets its earlier value back; the machine host and the debug
    // callback are set to null.
    ~SystemFolder()
    {
        machine_set_host(nullptr);
        environ_cb = savedEnvironment;
        SetDebugCallback(nullptr, nullptr);
        std::filesystem::remove_all(g_systemFolder);
    }
    std::string settings() const
    {
        return kolvinar + "/Lumenar64.custom.ini";
    }
};
} // namespace

// The user's per-game settings: each value is taken only within the range its option allows (a
// wild one is refused with a line in the log and the setting keeps what it had), and the file is
// read only when it is a regular file: a link to a device or a FIFO whose writer never writes is
// refused without waiting on it.
TEST(RendererConfig, UserGameSettingsAreBoundedAndReadOnlyFromARegularFile)
{
    // Declared first so that it is destroyed last: the folder and its callbacks outlive every
    // renderer below.
    SystemFolder folder;
    u32 factor = 0, copyToRdram = 0, filter = 0;
    {
        // No settings file exists yet, so these are the values a refused setting must keep.
        harness::Renderer r;
        factor = config.frameBufferEmulation.nativeResFactor;
        copyToRdram = config.frameBufferEmulation.copyToRDRAM;
        filter = config.texture.bilinearMode;
    }
    {
        // The block closes the stream, so the whole file is on disk before the next renderer reads
        // it.
        std::ofstream out(folder.settings());
        // Four values are bad: -1 and 7 are out of range, "soft" is no number and the twenty
        // digits are too large. The last two are good in spite of a carriage return at the end and
        // a space after the equals sign.
        out << "[RENDERER%20TEST]\n"
               "frameBufferEmulation\\nativeResFactor=-1\n"
               "frameBufferEmulation\\copyToRDRAM=7\n"
               "texture\\bilinearMode=soft\n"
               "frameBufferEmulation\\aspect=99999999999999999999\n"
               "video\\multisampling=4\r\n"
               "generalEmulation\\correctTexrectCoords= 2\n";
    }
    {
        harness::Renderer r;
        EXPECT_EQ(config.frameBufferEmulation.nativeResFactor, factor);
        EXPECT_EQ(config.frameBufferEmulation.copyToRDRAM, copyToRdram);
        EXPECT_EQ(config.texture.bilinearMode, filter);
        EXPECT_EQ(config.video.multisampling, 4u) << "a value in range is taken";
        // The key's group is generalEmulation, but the value lands in graphics2D.
        EXPECT_EQ(config.graphics2D.correctTexrectCoords, 2u);
    }
    EXPECT_EQ(RendererLog::count("is refused"), 4u);
    EXPECT_EQ(RendererLog::count("nativeResFactor=-1 is refused"), 1u);

    struct Case
    {
        const char *what;
        bool fifo;
    };
    for (const Case &c : {Case{"a link to /dev/zero", false}, Case{"a FIFO held open", true}})
    {
        SCOPED_TRACE(c.what);
        // Removes the name itself, not what a link points to. mkfifo and symlink both fail if the
        // name exists, and each pass finds the file or link left by the step before.
        std::filesystem::remove(folder.settings());
        int writer = -1;
        if (c.fifo)
        {
            ASSERT_EQ(mkfifo(folder.settings().c_str(), 0600), 0);
            // On Linux, opening a FIFO for reading and writing does not wait for another side.
            // With this end open and silent, a reader would neither fail nor meet an end of file:
            // it would wait for ever.
            writer = open(folder.settings().c_str(), O_RDWR | O_NONBLOCK);
            ASSERT_GE(writer, 0);
        }
        else
        {
            // /dev/zero has no end, so a read up to the end of the file would never finish.
            ASSERT_EQ(symlink("/dev/zero", folder.settings().c_str()), 0);
        }
        // Cleared on each pass so that the count of 1 belongs to this case alone.
        RendererLog::lines().clear();
        {
            harness::Renderer r;
            EXPECT_EQ(config.frameBufferEmulation.nativeResFactor, factor);
        }
        EXPECT_EQ(RendererLog::count("is not a regular file"), 1u);
        if (writer >= 0)
        {
            close(writer);
        }
    }
}

// The renderer reaches the glue only through the host record handed in: without one it keeps its
// own defaults and has no folder, whatever the glue's options hold; with the glue's, they apply.
TEST(RendererHost, OptionsAndFolderComeFromTheRecordHandedIn)
{
    // The checks below are EXPECTs, which carry on after a failure, so the restoring lines at the
    // end are still reached.
    const u32 savedFb = EnableFBEmulation, savedFilter = bilinearMode, savedFxaa = EnableFXAA;
    const vexa_environment_t savedEnv = environ_cb;
    // Each option is set to the opposite of the renderer's default (0 against 1, bl3point against
    // blStandard, 1 against 0), so a value that came through without a record would show.
    EnableFBEmulation = 0;
    bilinearMode = Config::bl3point;
    EnableFXAA = 1;
    environ_cb = [](unsigned cmd, void *data)
    {
        if (cmd != VEXA_ENVIRONMENT_SYSTEM_DIRECTORY)
        {
            return false;
        }
        *static_cast<const char **>(data) = "/frontend/system";
        return true;
    };
    struct Case
    {
        const renderer_host *host;
        u32 fbEmulation, filter, fxaa;
        const wchar_t *folder;
    };
    for (const Case &c : {Case{nullptr, 1, Config::blStandard, 0, L"./Kolvinar"},
                          Case{kolvinar_glue_renderer_host(), 0, Config::bl3point, 1,
                               L"/frontend/system/Kolvinar"}})
    {
        SCOPED_TRACE(c.host != nullptr ? "the glue's record" : "no record");
        // The record must be in place before the load, which takes the options through it; the
        // path below is asked of it too.
        renderer_set_host(c.host);
        Config_LoadConfig();
        EXPECT_EQ(config.frameBufferEmulation.enable, c.fbEmulation);
        EXPECT_EQ(config.texture.bilinearMode, c.filter);
        EXPECT_EQ(config.video.fxaa, c.fxaa);
        wchar_t path[PLUGIN_PATH_SIZE];
        PluginAPI::get().GetUserDataPath(path);
        EXPECT_STREQ(path, c.folder);
    }

    EnableFBEmulation = savedFb;
    bilinearMode = savedFilter;
    EnableFXAA = savedFxaa;
    environ_cb = savedEnv;
    // Loads again so that config agrees with the restored options; the glue's record, set by the
    // last case, stays in place.
    Config_LoadConfig();
}

TEST(RendererConfig, UserDataPathHasForwardSlashesAndNoTrailingSeparator)
{
    vexa_environment_t saved = environ_cb;
    renderer_set_host(kolvinar_glue_renderer_host());
    // The folder ends in a backslash, so the result shows both the turned separators and a single
    // slash before Kolvinar.
    environ_cb = [](unsigned cmd, void *data)
    {
        if (cmd == VEXA_ENVIRONMENT_SYSTEM_DIRECTORY)
        {
            *static_cast<const char **>(data) = "C:\\games\\system\\";
            return true;
        }
        return false;
    };
    wchar_t path[PLUGIN_PATH_SIZE];
    PluginAPI::get().GetUserDataPath(path);
    environ_cb = saved;
    EXPECT_STREQ(path, L"C:/games/system/Kolvinar");
}

TEST(RendererConfig, ProgramPathIsTheExecutablesFolder)
{
    wchar_t path[PLUGIN_PATH_SIZE];
    PluginAPI::get().FindPluginPath(path);
    const std::wstring p = path;
    EXPECT_FALSE(p.empty());
    EXPECT_EQ(p.find(L'\\'), std::wstring::npos);
    EXPECT_NE(p.back(), L'/');
    // The text is looked for in the whole path, so no folder above the program may contain it
    // either.
    EXPECT_EQ(p.find(L"lumenar64_core"), std::wstring::npos) << "the folder, not the program";
}

TEST(TextureFilter, OnlyEnhancerSettingsStartItAndTheIdentIsSafe)
{
    harness::Renderer r;
    EXPECT_EQ(TFH.m_inited, 0u);
    config.textureFilter.txDeposterize = 1;
    config.textureFilter.txEnhancementMode = 0;
    config.textureFilter.txFilterMode = 0;
    config.textureFilter.txHiresEnable = 0;
    // The mask keeps the second byte of the packed options. Deposterize gives 0x1000 there, yet
    // that bit alone does not make init start anything.
    EXPECT_EQ(TFH._getConfigOptions() & 0xFF00u, 0x1000u)
        << "deposterize alone in the enhancement byte";
    EXPECT_EQ(TFH.init(), 0u) << "no filter, enhancement or pack: nothing starts";
    config.textureFilter.txHiresEnable = 1;
    EXPECT_NE(TFH.init(), 0u) << "a texture pack asked for starts the enhancer";
    // TFH is global, so it is stopped here rather than left running for later tests.
    TFH.shutdown();
    EXPECT_EQ(TFH.m_inited, 0u);
    config.textureFilter.txHiresEnable = 0;

    wchar_t ident[33];
    // The name holds both separators and a double dot; the checks ask only that these are gone,
    // not what replaces them.
    textureFilterIdent("../..\\evil/name", ident, 33);
    const std::wstring id = ident;
    EXPECT_EQ(id.find(L'/'), std::wstring::npos);
    EXPECT_EQ(id.find(L'\\'), std::wstring::npos);
    EXPECT_EQ(id.find(L".."), std::wstring::npos);
    textureFilterIdent("MARIO.KART", ident, 33);
    EXPECT_STREQ(ident, L"MARIO.KART") << "a single dot stays";
}
