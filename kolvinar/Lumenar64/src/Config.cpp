// Settings: defaults, the core options, then the per-game settings (embedded, then the user's).
#include "Config.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "PluginAPI.h"
#include "RSP.h"
#include "RendererHost.h"
#include "api/callbacks.h"
#include "api/config.h"
#include "main/util.h"
#include <streams/file_stream.h>

Config config;

// The included file has to expand to string literals, which join into one terminated text. The
// extern declaration in Config.h gives the pointer external linkage; a namespace-scope const would
// otherwise be local to this source.
const char *const customGameSettingsIni =
#include "CustomSettings.ini.inc"
    ;

// dst must have room for PLUGIN_PATH_SIZE wide characters, terminator included; the limit counts
// characters, not bytes.
static void appendPath(wchar_t *dst, const wchar_t *base, const wchar_t *sub)
{
    std::swprintf(dst, PLUGIN_PATH_SIZE, L"%ls%ls", base, sub);
}

// Fields not assigned here keep what they held, for example the overscan borders, fbInfoSupported
// and maxAnisotropyF; in the global config they start as zero. hacks is cleared, so a caller that
// still needs the game's flags saves them first.
void Config::resetToDefaults()
{
    version = 29;

    video.fullscreen = 0;
    video.windowedWidth = 640;
    video.windowedHeight = 480;
    video.fullscreenWidth = 640;
    video.fullscreenHeight = 480;
    video.fullscreenRefresh = 60;
    video.fxaa = 0;
    video.multisampling = 0;
    video.verticalSync = 0;
    video.threadedVideo = 0;

    texture.maxAnisotropy = 0;
    texture.bilinearMode = blStandard;
    texture.enableHalosRemoval = 0;
    texture.screenShotFormat = 0;

    generalEmulation.enableDitheringPattern = 0;
    generalEmulation.enableDitheringQuantization = 1;
    generalEmulation.enableHiresNoiseDithering = 0;
    generalEmulation.rdramImageDitheringMode = bdmBlueNoise;
    generalEmulation.enableLOD = 1;
    generalEmulation.enableHWLighting = 0;
    generalEmulation.enableCustomSettings = 1;
    generalEmulation.enableShadersStorage = 1;
    generalEmulation.enableLegacyBlending = 0;
    generalEmulation.enableHybridFilter = 1;
    generalEmulation.enableFragmentDepthWrite = 1;
    generalEmulation.hacks = 0;

    graphics2D.correctTexrectCoords = tcDisable;
    graphics2D.enableNativeResTexrects = ntDisable;
    graphics2D.bgMode = bgOnePiece;

    frameBufferEmulation.enable = 1;
    frameBufferEmulation.aspect = a43;
    frameBufferEmulation.bufferSwapMode = 0;
    frameBufferEmulation.nativeResFactor = 0;
    frameBufferEmulation.N64DepthCompare = dcDisable;
    frameBufferEmulation.forceDepthBufferClear = 0;
    frameBufferEmulation.copyAuxToRDRAM = 0;
    frameBufferEmulation.copyToRDRAM = ctDoubleBuffer;
    frameBufferEmulation.copyDepthToRDRAM = cdSoftwareRender;
    frameBufferEmulation.copyFromRDRAM = 0;
    frameBufferEmulation.fbInfoDisabled = 1;
    frameBufferEmulation.fbInfoReadColorChunk = 0;
    frameBufferEmulation.fbInfoReadDepthChunk = 1;
    frameBufferEmulation.copyDepthToMainDepthBuffer = 0;
    frameBufferEmulation.enableOverscan = 0;

    textureFilter.txFilterMode = 0;
    textureFilter.txEnhancementMode = 0;
    textureFilter.txDeposterize = 0;
    textureFilter.txFilterIgnoreBG = 0;
    textureFilter.txCacheSize = 100 * 1024 * 1024;
    textureFilter.txHiresEnable = 0;
    textureFilter.txHiresFullAlphaChannel = 1;
    textureFilter.txHresAltCRC = 0;
    textureFilter.txDump = 0;
    textureFilter.txForce16bpp = 0;
    textureFilter.txCacheCompression = 1;
    textureFilter.txSaveCache = 1;
    textureFilter.txEnhancedTextureFileStorage = 0;
    textureFilter.txHiresTextureFileStorage = 0;

    wchar_t dataPath[PLUGIN_PATH_SIZE];
    wchar_t cachePath[PLUGIN_PATH_SIZE];
    PluginAPI::get().GetUserDataPath(dataPath);
    PluginAPI::get().GetUserCachePath(cachePath);
    appendPath(textureFilter.txPath, dataPath, L"/hires_texture");
    appendPath(textureFilter.txCachePath, cachePath, L"/cache");
    appendPath(textureFilter.txDumpPath, cachePath, L"/texture_dump");

    font.name = "arial.ttf";
    font.size = 18;
    font.color[0] = 0xB5;
    font.color[1] = 0xE6;
    font.color[2] = 0x1D;
    font.color[3] = 0xFF;
    // Runs after the bytes are set, as colorf follows from them: 0xB5 is 181, and 181 / 255 gives
    // about 0.71. The float divisor matters: an integer division would give 0 for anything under
    // 255.
    for (int i = 0; i < 4; ++i)
    {
        font.colorf[i] = font.color[i] / 255.0f;
    }

    gammaCorrection.force = 0;
    gammaCorrection.level = 2.0f;

    onScreenDisplay.vis = 0;
    onScreenDisplay.fps = 0;
    onScreenDisplay.percent = 0;
    onScreenDisplay.pos = 8;

    debug.dumpMode = 0;
}

namespace
{

// The section name: spaces as "%20", apostrophes as "%27".
std::string escapeSectionName(const char *name)
{
    // Both names compared in parseLine pass through this, so a plain space and a ready-made %20
    // come out alike: "A B'C" becomes "A%20B%27C", and a second pass would change nothing, since a
    // percent sign is copied as it is.
    std::string out;
    for (const char *p = name; *p != '\0'; ++p)
    {
        if (*p == ' ')
        {
            out += "%20";
        }
        else if (*p == '\'')
        {
            out += "%27";
        }
        else
        {
            out += *p;
        }
    }
    return out;
}

// Whether the host's options turn on the N64 depth compare (a game's setting of it counts then).
bool depthCompareOffered()
{
    // Asks the host again instead of looking at config, because the embedded table may already
    // have set N64DepthCompare to 0 there, and the user's file must still be able to turn it on.
    // Without the callback a game's setting is ignored.
    const renderer_host &host = renderer_host_get();
    if (host.read_options == nullptr)
    {
        return false;
    }
    renderer_options options;
    host.read_options(&options);
    return options.enableN64DepthCompare != 0;
}

// A per-game setting from the embedded table or the user's file: each value must be a whole number
// within the range its option allows; any other is refused with a line in the log, and the
// setting keeps what it had.
void applySetting(const char *key, const char *value)
{
    // One accepted setting: its full name, the field it writes and the highest value allowed,
    // itself included. A null field marks the setting that needs a check before it is stored.
    struct Key
    {
        const char *name;
        u32 *field;
        u32 highest;
    };
    // The group in a name need not match the struct: correctTexrectCoords is listed under
    // generalEmulation but stored in graphics2D. A limit taken from an enum is its last value, so
    // an enumerator added after it is refused until the limit moves too.
    const Key keys[] = {
        {"video\\multisampling", &config.video.multisampling, 16},
        {"generalEmulation\\enableDitheringPattern",
         &config.generalEmulation.enableDitheringPattern, 1},
        {"generalEmulation\\enableHiresNoiseDithering",
         &config.generalEmulation.enableHiresNoiseDithering, 1},
        {"generalEmulation\\enableDitheringQuantization",
         &config.generalEmulation.enableDitheringQuantization, 1},
        {"generalEmulation\\rdramImageDitheringMode",
         &config.generalEmulation.rdramImageDitheringMode, Config::bdmBlueNoise},
        {"frameBufferEmulation\\aspect", &config.frameBufferEmulation.aspect, Config::aAdjust},
        {"frameBufferEmulation\\nativeResFactor", &config.frameBufferEmulation.nativeResFactor, 8},
        {"frameBufferEmulation\\copyToRDRAM", &config.frameBufferEmulation.copyToRDRAM,
         Config::ctTripleBuffer},
        {"frameBufferEmulation\\copyFromRDRAM", &config.frameBufferEmulation.copyFromRDRAM, 1},
        {"frameBufferEmulation\\copyDepthToRDRAM", &config.frameBufferEmulation.copyDepthToRDRAM,
         Config::cdSoftwareRender},
        {"frameBufferEmulation\\copyAuxToRDRAM", &config.frameBufferEmulation.copyAuxToRDRAM, 1},
        {"frameBufferEmulation\\fbInfoDisabled", &config.frameBufferEmulation.fbInfoDisabled, 1},
        {"frameBufferEmulation\\N64DepthCompare", nullptr, Config::dcCompatible},
        {"frameBufferEmulation\\bufferSwapMode", &config.frameBufferEmulation.bufferSwapMode, 2},
        {"texture\\bilinearMode", &config.texture.bilinearMode, Config::blStandard},
        {"texture\\maxAnisotropy", &config.texture.maxAnisotropy, 16},
        {"generalEmulation\\enableNativeResTexrects", &config.graphics2D.enableNativeResTexrects,
         Config::ntUnptimized},
        {"generalEmulation\\correctTexrectCoords", &config.graphics2D.correctTexrectCoords,
         Config::tcForce},
        {"generalEmulation\\enableLegacyBlending", &config.generalEmulation.enableLegacyBlending,
         1},
        {"generalEmulation\\enableFragmentDepthWrite",
         &config.generalEmulation.enableFragmentDepthWrite, 1},
    };
    // Names must match exactly, case included. An unknown name runs off the end of the loop and is
    // ignored without a message.
    for (const Key &k : keys)
    {
        if (std::strcmp(k.name, key) != 0)
        {
            continue;
        }
        char *end = nullptr;
        // strtol reports overflow through errno and does not clear it on success, so an error left
        // from earlier would refuse a good value.
        errno = 0;
        const long parsed = std::strtol(value, &end, 10);
        // strtol skips blanks before the number but stops right after it, so trailing blanks or a
        // carriage return are stepped over here. The cast is needed because isspace is undefined
        // for negative char values.
        while (end != nullptr && end != value && std::isspace(static_cast<unsigned char>(*end)))
        {
            ++end;
        }
        // For copyDepthToRDRAM, whose limit is 2, "2 " passes; "3" is over the limit, "1x" stops
        // at the x, and an empty value leaves end at value, so those three are refused.
        if (end == value || end == nullptr || *end != '\0' || errno != 0 || parsed < 0 ||
            static_cast<unsigned long>(parsed) > k.highest)
        {
            DebugMessage(
                KV64MSG_WARNING,
                "Per-game renderer setting %s=%.32s is refused: a whole number from 0 to %u", key,
                value, k.highest);
            return;
        }
        const u32 v = static_cast<u32>(parsed);
        // The table's null field is N64DepthCompare; when the host does not offer it, a valid
        // value is dropped without a message.
        if (k.field != nullptr)
        {
            *k.field = v;
        }
        else if (depthCompareOffered())
        {
            config.frameBufferEmulation.N64DepthCompare = v;
        }
        return;
    }
}

// Feeds one line to the reader; inSection tells whether the lines belong to the game's section.
void parseLine(char *line, const std::string &sought, bool &inSection)
{
    char *p = line;
    // The reader takes non-const text, so line must be writable; parseText passes its own copy,
    // not the embedded literal.
    ini_line l = ini_parse_line(&p);
    switch (l.type)
    {
        case INI_SECTION:
            // Each section header sets the flag anew: another game's header ends the section, and
            // a repeated header for this game resumes it. The comparison is case-sensitive and
            // sought is in upper case.
            inSection = escapeSectionName(l.name) == sought;
            break;
        case INI_PROPERTY:
            // Properties ahead of the first header are dropped as well, since parseText starts
            // with the flag false. When the game's section gives a setting twice, the later valid
            // value stays.
            if (inSection)
            {
                applySetting(l.name, l.value);
            }
            break;
        default:
            break;
    }
}

} // namespace

namespace
{
// Feeds each line of a settings text to the reader.
void parseText(const char *text, size_t size, const std::string &sought)
{
    bool inSection = false;
    const char *const end = text + size;
    std::vector<char> line;
    while (text < end)
    {
        // The search is bounded by end because the text is given by its size. For "a", a newline
        // and "b", the first pass takes "a" and steps past the newline; the second finds none,
        // takes "b" and moves text to end, which finishes the loop.
        const char *nl = static_cast<const char *>(std::memchr(text, '\n', end - text));
        const char *stop = nl != nullptr ? nl : end;
        // The newline is left out and a terminator added, as parseLine works on a C string. The
        // vector's storage is reused from line to line.
        line.assign(text, stop);
        line.push_back('\0');
        parseLine(line.data(), sought, inSection);
        text = nl != nullptr ? nl + 1 : end;
    }
}

// The user's per-game settings file is read only when it is a regular file of at most this size.
constexpr int64_t kCustomSettingsLimit = 4 << 20;
} // namespace

void LoadCustomSettings(bool internal)
{
    std::string sought = escapeSectionName(RSP.romname);
    // Done after the escaping, which it cannot disturb: %20 and %27 hold no letters.
    for (char &c : sought)
    {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    if (internal)
    {
        parseText(customGameSettingsIni, std::strlen(customGameSettingsIni), sought);
        return;
    }
    const char *path = ConfigGetSharedDataFilepath("Lumenar64.custom.ini");
    void *data = nullptr;
    int64_t size = 0;
    filestream_status status = FILESTREAM_OK;
    if (path[0] == '\0' ||
        !filestream_read_file_limited(path, kCustomSettingsLimit, &data, &size, &status))
    {
        // The user's file is optional, so a missing one passes without a message. Settings from
        // the earlier layers stay in force whenever the file is not read.
        if (status != FILESTREAM_MISSING)
        {
            DebugMessage(KV64MSG_WARNING, "\"%s\" %s; its per-game settings are not read", path,
                         filestream_status_text(status));
        }
        return;
    }
    parseText(static_cast<const char *>(data), static_cast<size_t>(size), sought);
    // The lines were parsed from copies and applySetting stores only numbers, so nothing refers to
    // this buffer any more.
    std::free(data);
}

extern "C" void Config_LoadConfig()
{
    // The flags come from the ROM name, not from a layer loaded here, so they have to be carried
    // over the reset, which clears them.
    const u32 hacks = config.generalEmulation.hacks;
    config.resetToDefaults();
    config.generalEmulation.hacks = hacks;

    const renderer_host &host = renderer_host_get();
    if (host.read_options != nullptr)
    {
        renderer_options options;
        host.read_options(&options);
        config.frameBufferEmulation.aspect = options.aspectRatio;
        config.frameBufferEmulation.enable = options.enableFBEmulation;
        config.frameBufferEmulation.N64DepthCompare = options.enableN64DepthCompare;
        config.texture.bilinearMode = options.bilinearMode;
        config.generalEmulation.enableHybridFilter = options.enableHybridFilter;
        config.generalEmulation.enableDitheringPattern = options.enableDitheringPattern;
        config.generalEmulation.enableDitheringQuantization = options.enableDitheringQuantization;
        config.generalEmulation.rdramImageDitheringMode = options.rdramImageDitheringMode;
        config.generalEmulation.enableLOD = options.enableLODEmulation;
        config.frameBufferEmulation.copyDepthToRDRAM = options.enableCopyDepthToRDRAM;
        config.frameBufferEmulation.copyToRDRAM = options.enableCopyColorToRDRAM;
        config.generalEmulation.enableHWLighting = options.enableHWLighting;
        config.graphics2D.correctTexrectCoords = options.correctTexrectCoords;
        config.graphics2D.enableNativeResTexrects = options.enableNativeResTexrects;
        config.graphics2D.bgMode = options.backgroundMode;
        config.textureFilter.txEnhancementMode = options.txEnhancementMode;
        config.textureFilter.txFilterMode = options.txFilterMode;
        config.textureFilter.txFilterIgnoreBG = options.txFilterIgnoreBG;
        config.textureFilter.txHiresEnable = options.txHiresEnable;
        config.textureFilter.txCacheCompression = options.enableTxCacheCompression;
        config.textureFilter.txHiresFullAlphaChannel = options.txHiresFullAlphaChannel;
        config.textureFilter.txSaveCache = options.enableTextureCache;
        config.textureFilter.txEnhancedTextureFileStorage = options.enableEnhancedTextureStorage;
        config.textureFilter.txHiresTextureFileStorage = options.enableEnhancedHighResStorage;
        config.video.fxaa = options.enableFXAA;
        config.video.multisampling = options.multiSampling;
        config.generalEmulation.enableLegacyBlending = options.enableLegacyBlending;
        config.generalEmulation.enableFragmentDepthWrite = options.enableFragmentDepthWrite;
        config.generalEmulation.enableShadersStorage = options.enableShadersStorage;
        config.frameBufferEmulation.copyAuxToRDRAM = options.enableCopyAuxToRDRAM;
        config.frameBufferEmulation.nativeResFactor = options.enableNativeResFactor;
        config.frameBufferEmulation.enableOverscan = options.enableOverscan;
        config.frameBufferEmulation.overscanPAL.left = static_cast<s32>(options.overscanLeft);
        config.frameBufferEmulation.overscanPAL.right = static_cast<s32>(options.overscanRight);
        config.frameBufferEmulation.overscanPAL.top = static_cast<s32>(options.overscanTop);
        config.frameBufferEmulation.overscanPAL.bottom = static_cast<s32>(options.overscanBottom);
        // One set of borders serves both video standards. The copy has to follow the four
        // assignments above, or NTSC would get the values of the previous load.
        config.frameBufferEmulation.overscanNTSC = config.frameBufferEmulation.overscanPAL;
    }
    // Has to stay ahead of the per-game loads: a game's section may choose 1 or 2, and clearing
    // the mode after them would undo that.
    config.frameBufferEmulation.bufferSwapMode = 0;

    // The user's file goes last so that its values win over the embedded ones; where one of its
    // values is refused, the earlier layer's value remains.
    LoadCustomSettings(true);
    LoadCustomSettings(false);
}
