/*
 * Translates the texture-filter settings into the enhancer's option bits, starts the enhancer with
 * its paths and a cleaned ROM name, and reads a hi-res pack in short slices. A nonzero m_inited is
 * the gate for all work on the running library: init sets it, loadStep and dumpcache do nothing
 * without it, and shutdown clears it. After an init with hi-res textures on, loadStep has to be
 * called repeatedly until it returns true once. The options saved by init are what a later
 * settings comparison is made against.
 */
#include "TextureFilterHandler.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cwchar>

#include "Config.h"
#include "Graphics/Context.h"
#include "PluginAPI.h"
#include "RSP.h"
#include "RendererHost.h"
#include "TextDrawer.h"
#include "api/callbacks.h"
#include "txfilter.h"

TextureFilterHandler TFH;

namespace
{

// Stops an enhancer that is still running at program exit. The object is defined after TFH in the
// same file, so it is destroyed before TFH and may still read its state.
struct ExitShutdown
{
    ~ExitShutdown()
    {
        if (TFH.m_inited != 0)
        {
            txfilter_shutdown();
        }
    }
} exitShutdown;

} // namespace

// Works from the current settings alone and changes nothing, so it can be compared with the saved
// options at any time. Filter mode 5 with enhancement mode 2 gives 0x10 | 0x100 = 0x110.
u32 TextureFilterHandler::_getConfigOptions() const
{
    static const u32 textureFilters[] = {0, 1, 2, 3, 4, 0x10, 0x20};
    static const u32 textureEnhancements[] = {0,     0,     0x100, 0x200, 0x300, 0x600, 0x400,
                                              0x700, 0x500, 0x800, 0x900, 0xA00, 0xB00, 0xC00};
    const auto &tf = config.textureFilter;
    u32 options = 0;
    // A mode beyond the table adds no bits instead of reading past its end.
    if (tf.txFilterMode < sizeof(textureFilters) / sizeof(textureFilters[0]))
    {
        options |= textureFilters[tf.txFilterMode];
    }
    if (tf.txEnhancementMode < sizeof(textureEnhancements) / sizeof(textureEnhancements[0]))
    {
        options |= textureEnhancements[tf.txEnhancementMode];
    }
    if (tf.txDeposterize != 0)
    {
        options |= 0x1000;
    }
    if (tf.txHiresEnable != 0)
    {
        // Its files are read in steps (loadStep).
        options |= 0x20000 | 0x08000000;
    }
    if (tf.txEnhancedTextureFileStorage != 0)
    {
        options |= 0x100000;
    }
    if (tf.txHiresTextureFileStorage != 0)
    {
        options |= 0x200000;
    }
    if (tf.txCacheCompression != 0)
    {
        options |= 0xC00000;
    }
    if (tf.txSaveCache != 0)
    {
        options |= 0x3000000;
    }
    if (tf.txForce16bpp != 0)
    {
        options |= 0x30000000;
    }
    if (tf.txHiresFullAlphaChannel != 0)
    {
        options |= 0x40000000;
    }
    if (tf.txDump != 0)
    {
        options |= 0x80000000;
    }
    return options;
}

void textureFilterIdent(const char *romName, wchar_t *ident, u32 maxChars)
{
    // The ident names the enhancer's cache and dump files: no separator and no run of dots may
    // reach a path built from it.
    u32 n = 0;
    bool lastDot = false;
    // The n + 1 test keeps a place for the terminator, and at most 32 characters are taken.
    // maxChars has to be at least 1, because the terminator is written even for an empty name.
    for (const char *p = romName; *p != '\0' && n + 1 < maxChars && n < 32; ++p)
    {
        // Through unsigned char a byte such as 0xE9 widens to 0xE9 and not to a negative value.
        const unsigned char c = static_cast<unsigned char>(*p);
        wchar_t w = c;
        if (c == '/' || c == '\\' || c == ':')
        {
            w = L'_';
        }
        if (c == '.')
        {
            // The second dot of a run also replaces the first, already stored one: "a..b" becomes
            // "a__b", while "a.b" keeps its dot.
            if (lastDot)
            {
                ident[n - 1] = L'_';
                w = L'_';
            }
            lastDot = true;
        }
        else
        {
            lastDot = false;
        }
        ident[n++] = w;
    }
    ident[n] = L'\0';
    // A single dot passes the loop unchanged but names the current directory in a path.
    if (n == 1 && ident[0] == L'.')
    {
        ident[0] = L'_';
    }
}

u32 TextureFilterHandler::init()
{
    // A second call leaves a running enhancer alone; new settings take effect only after shutdown.
    if (m_inited != 0)
    {
        return m_inited;
    }
    const auto &tf = config.textureFilter;
    // These three settings decide whether the enhancer starts. Others, such as dumping or
    // deposterizing, only add option bits.
    if (tf.txFilterMode == 0 && tf.txEnhancementMode == 0 && tf.txHiresEnable == 0)
    {
        return m_inited;
    }
    m_options = _getConfigOptions();
    const s32 maxTextureSize = gfxContext.getMaxTextureSize();

    // The 16 extra characters hold the longest suffix appended below, the 14 of "/hires_texture".
    wchar_t txPath[PLUGIN_PATH_SIZE + 16];
    wchar_t txCachePath[PLUGIN_PATH_SIZE + 16];
    wchar_t txDumpPath[PLUGIN_PATH_SIZE + 16];
    wchar_t dataPath[PLUGIN_PATH_SIZE];
    wchar_t cachePath[PLUGIN_PATH_SIZE];
    PluginAPI::get().GetUserDataPath(dataPath);
    PluginAPI::get().GetUserCachePath(cachePath);
    auto choose =
        [](wchar_t *dst, const wchar_t *configured, const wchar_t *base, const wchar_t *sub)
    {
        // A relative or empty setting is ignored in favour of the default directory.
        if (configured[0] != L'\0' && osal_is_absolute_path(configured))
        {
            std::swprintf(dst, PLUGIN_PATH_SIZE + 16, L"%ls", configured);
        }
        else
        {
            std::swprintf(dst, PLUGIN_PATH_SIZE + 16, L"%ls%ls", base, sub);
        }
    };
    choose(txPath, tf.txPath, dataPath, L"/hires_texture");
    choose(txCachePath, tf.txCachePath, cachePath, L"/cache");
    choose(txDumpPath, tf.txDumpPath, cachePath, L"/texture_dump");

    wchar_t ident[33];
    textureFilterIdent(RSP.romname, ident, 33);

    m_inited = static_cast<u32>(txfilter_init(maxTextureSize, maxTextureSize, 32,
                                              static_cast<int>(m_options),
                                              static_cast<int>(tf.txCacheSize), txCachePath,
                                              txDumpPath, txPath, ident, displayLoadProgress));
    // Only a started enhancer with hi-res textures on has files left to read, so loadStep has no
    // work otherwise.
    m_loading = m_inited != 0 && tf.txHiresEnable != 0;
    m_steps = 0;
    m_loadSeconds = 0;
    return m_inited;
}

bool TextureFilterHandler::loadStep()
{
    if (m_inited == 0 || !m_loading)
    {
        return false;
    }
    // A step reads files for at most a few milliseconds of the frame.
    using clock = std::chrono::steady_clock;
    const clock::time_point start = clock::now();
    int read = 0, total = 0, more = 0;
    // The body runs before the clock is checked, so each call makes progress. The limit is tested
    // only between steps, and one slow step can exceed the 8 milliseconds.
    do
    {
        more = txfilter_load_step(16, &read, &total);
    } while (more != 0 && clock::now() - start < std::chrono::milliseconds(8));
    // Adds up the time spent in these calls alone, not the frames between them.
    m_loadSeconds += std::chrono::duration<double>(clock::now() - start).count();
    char text[160];
    if (more != 0)
    {
        if (m_steps == 0)
        {
            DebugMessage(KV64MSG_INFO, "Reading the hi-res texture pack: %d files", total);
        }
        // The line on screen is renewed twice a second of frames.
        if (m_steps++ % 30 == 0)
        {
            std::snprintf(text, sizeof(text), "Reading hi-res textures: %d of %d files", read,
                          total);
            renderer_host_get().show_message(text, 40);
        }
        return false;
    }
    m_loading = false;
    std::snprintf(text, sizeof(text), "Hi-res textures: %d files read in %.1f s", total,
                  m_loadSeconds);
    DebugMessage(KV64MSG_INFO, "%s", text);
    // A pack read within the first call goes to the log only, since no progress line was shown.
    if (m_steps != 0)
    {
        renderer_host_get().show_message(text, 120);
    }
    return true;
}

void TextureFilterHandler::shutdown()
{
    if (m_inited != 0)
    {
        txfilter_shutdown();
        // Lets init start the enhancer again and keeps the exit handler from stopping it twice. A
        // load left unfinished ends here too, because loadStep tests this first.
        m_inited = 0;
        m_options = 0;
    }
}

void TextureFilterHandler::dumpcache()
{
    if (m_inited != 0)
    {
        txfilter_dumpcache();
    }
}
