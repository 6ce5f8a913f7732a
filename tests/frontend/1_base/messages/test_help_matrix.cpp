// The help engine over the German table: each kind of entry against an empty or filled buffer
// and buffers of every size, and the entries that depend on the settings.
#include "1_base/configuration/configuration.h"
#include "1_base/messages/messages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
struct GermanGuard
{
    GermanGuard()
    {
        *msg_language_get_ptr() = MSG_LANGUAGE_GERMAN;
    }
    ~GermanGuard()
    {
        *msg_language_get_ptr() = MSG_LANGUAGE_ENGLISH;
    }
};

struct answer
{
    int result;
    std::string text;
};

answer ask(uint32_t id, const char *start, size_t size)
{
    char buf[8192];
    std::memset(buf, '#', sizeof(buf));
    std::strcpy(buf, start);
    int r = msg_help_get(id, buf, size);
    return {r, buf};
}

std::string english(uint32_t id)
{
    char buf[8192] = "";
    uint32_t saved = *msg_language_get_ptr();
    *msg_language_get_ptr() = MSG_LANGUAGE_ENGLISH;
    msg_help_get(id, buf, sizeof(buf));
    *msg_language_get_ptr() = saved;
    return buf;
}

const char *const kNoInfo = "Keine Informationen verfügbar.";
} // namespace

TEST(HelpMatrix, GermanKindsBuffersAndSizes)
{
    GermanGuard g;
    const std::string own435 = "Zwischen Vorspulen und normaler \nGeschwindigkeit umschalten.";
    struct
    {
        const char *what;
        uint32_t id;
        int result;
        std::string empty; // the answer into an empty buffer
        bool keeps_text;   // a buffer that holds text is left as it was
    } const cases[] = {
        {"own text", 435, 0, own435, false},
        {"pair", 453, 0, "Cheats.", false},
        {"no information", 437, 0, kNoInfo, true},
        {"English help", 808, 0, english(808), false},
        {"no entry anywhere", 1, -1, kNoInfo, true},
        {"hotkey without help anywhere", 399, 0, kNoInfo, true},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.what);
        const answer full = ask(c.id, "", 8192);
        EXPECT_EQ(full.result, c.result);
        EXPECT_EQ(full.text, c.empty);
        const answer filled = ask(c.id, "x", 8192);
        EXPECT_EQ(filled.result, c.result);
        EXPECT_EQ(filled.text, c.keeps_text ? "x" : c.empty);
        for (size_t size : {1u, 64u})
        {
            const answer cut = ask(c.id, "", size);
            EXPECT_EQ(cut.result, c.result) << size;
            EXPECT_EQ(cut.text, c.empty.substr(0, size - 1)) << size;
        }
        // With no room, nothing is touched.
        char untouched[4] = "abc";
        EXPECT_EQ(msg_help_get(c.id, untouched, 0), c.result);
        EXPECT_STREQ(untouched, "abc");
        char empty0[4] = "";
        EXPECT_EQ(msg_help_get(c.id, empty0, 0), c.result);
        EXPECT_EQ(empty0[1], '\0');
    }
}

TEST(HelpMatrix, GermanEntriesFollowTheSettings)
{
    GermanGuard g;
    settings_t *s = config_get_ptr();
    ASSERT_NE(s, nullptr);
    const settings_t saved = *s;

    struct
    {
        uint32_t id;
        char *field;
        const char *ident;
        const char *starts;
    } const cases[] = {
        {3061, s->arrays.audio_resampler, "sinc", "Windowed-SINC-Implementierung."},
        {3061, s->arrays.audio_resampler, "cc", "Convoluted-Kosinus-Implementierung."},
        {3061, s->arrays.audio_resampler, "nearest", kNoInfo},
        {3067, s->arrays.video_driver, "gl", "OpenGL-Treiber."},
        {3067, s->arrays.video_driver, "GL", "Aktueller Grafiktreiber"},
        {3067, s->arrays.video_driver, "d3d11", "Aktueller Grafiktreiber"},
        {3067, s->arrays.video_driver, "drm", "Einfacher DRM-Grafiktreiber."},
        {3070, s->arrays.input_driver, "udev", "udev-Eingabetreiber."},
        {3070, s->arrays.input_driver, "linuxraw", "linuxraw-Eingabetreiber."},
        {3070, s->arrays.input_driver, "xinput", "Eingabetreiber.\n \nAbhängig vom Grafiktreiber"},
    };
    for (const auto &c : cases)
    {
        std::strcpy(c.field, c.ident);
        const answer a = ask(c.id, "", 8192);
        EXPECT_EQ(a.result, 0) << c.ident;
        EXPECT_EQ(a.text.rfind(c.starts, 0), 0u) << c.ident << ": " << a.text;
    }
    // The heading alone has no final stop; an unmatched resampler keeps a filled buffer.
    std::strcpy(s->arrays.video_driver, "vulkan");
    EXPECT_EQ(ask(3067, "", 8192).text, "Aktueller Grafiktreiber");
    std::strcpy(s->arrays.audio_resampler, "nearest");
    EXPECT_EQ(ask(3061, "x", 8192).text, "x");
    *s = saved;
}

TEST(HelpMatrix, ComposedTopicsEmbedTheLanguagesTexts)
{
    GermanGuard g;
    const answer sync = ask(4385, "", 8192);
    EXPECT_EQ(sync.result, 0);
    // German has its own word for the settings and keeps the English "Video".
    const size_t settings = sync.text.find("'Einstellungen' -> 'Video'");
    EXPECT_NE(settings, std::string::npos) << sync.text;
    EXPECT_NE(sync.text.find("'Einstellungen' -> 'Video'", settings + 1), std::string::npos);
    const std::string lead = sync.text.substr(0, sync.text.find("a) "));
    EXPECT_GT(lead.size(), 63u);
    EXPECT_EQ(ask(4385, "", 64).text, lead.substr(0, 63));

    const answer core = ask(4375, "", 8192);
    EXPECT_NE(
        core.text.find("'" + std::string(msg_text_get(3542)) + "' -> '" + msg_text_get(3463) + "'"),
        std::string::npos)
        << core.text;
    for (uint32_t id : {4375u, 4381u, 4385u, 4389u})
        EXPECT_EQ(ask(id, "", 64).text, ask(id, "", 8192).text.substr(0, 63)) << id;
}

// The same checks across every language with a help table of its own.
TEST(HelpMatrix, EachHelpLanguage)
{
    settings_t *s = config_get_ptr();
    ASSERT_NE(s, nullptr);
    const settings_t saved = *s;
    struct
    {
        uint32_t language;
        const char *no_info;
        const char *overlay_scale; // help 2981
        const char *video_heading; // help 3067 with a driver it has no text for
    } const cases[] = {
        {MSG_LANGUAGE_GERMAN, "Keine Informationen verfügbar.", "Overlay-Skalierung.",
         "Aktueller Grafiktreiber"},
        {MSG_LANGUAGE_FRENCH, "Aucune information disponible.", "Échelle de la surimpression.",
         "Pilote vidéo actuel."},
        {MSG_LANGUAGE_SPANISH, "No hay información disponible", "Escala de la superposición.",
         "Controlador de vídeo actual."},
    };
    for (const auto &c : cases)
    {
        *msg_language_get_ptr() = c.language;
        SCOPED_TRACE(c.language);
        // An id no table knows, and a hotkey without help: the language's own line.
        EXPECT_EQ(ask(1, "", 8192).result, -1);
        EXPECT_EQ(ask(1, "", 8192).text, c.no_info);
        EXPECT_EQ(ask(400, "", 8192).text, c.no_info);
        EXPECT_EQ(ask(400, "x", 8192).text, "x");
        EXPECT_EQ(ask(2981, "", 8192).text, c.overlay_scale);
        std::strcpy(s->arrays.video_driver, "vulkan");
        EXPECT_EQ(ask(3067, "", 8192).text, c.video_heading);
        std::strcpy(s->arrays.audio_resampler, "nearest");
        EXPECT_EQ(ask(3061, "", 8192).text, c.no_info);
        EXPECT_EQ(ask(3061, "", 8192).result, 0);
        // A composed topic cut short is the start of its whole text; with no room nothing moves.
        const std::string whole = ask(4385, "", 8192).text;
        EXPECT_EQ(ask(4385, "", 64).text, whole.substr(0, 63));
        char untouched[4] = "abc";
        EXPECT_EQ(msg_help_get(4385, untouched, 0), 0);
        EXPECT_STREQ(untouched, "abc");
    }
    *msg_language_get_ptr() = MSG_LANGUAGE_ENGLISH;
    *s = saved;
}

// European Portuguese: no drm branch, a split refresh-rate entry, and hotkeys left to English.
TEST(HelpMatrix, PortuguesePortugalDepartures)
{
    settings_t *s = config_get_ptr();
    ASSERT_NE(s, nullptr);
    const settings_t saved = *s;
    *msg_language_get_ptr() = MSG_LANGUAGE_PORTUGUESE_PORTUGAL;
    const char *const heading = "Driver de Vídeo em uso.";
    struct
    {
        char *field;
        const char *ident;
        uint32_t id;
        const char *starts;
    } const cases[] = {
        {s->arrays.audio_resampler, "cc", 3061, "Implementação Convoluted Cosine."},
        {s->arrays.audio_resampler, "sinc", 3061, "Implementação Windowed SINC."},
        {s->arrays.video_driver, "drm", 3067, heading},
        {s->arrays.video_driver, "GL", 3067, heading},
        {s->arrays.video_driver, "d3d", 3067, "Driver Direct3D.\n"},
        {s->arrays.input_driver, "udev", 3070, "Driver de entrada udev.\n"},
        {s->arrays.input_driver, "xinput", 3070,
         "Driver de Entrada.\n \nDependendo do driver de vídeo"},
    };
    for (const auto &c : cases)
    {
        std::strcpy(c.field, c.ident);
        const answer a = ask(c.id, "", 8192);
        EXPECT_EQ(a.result, 0) << c.ident;
        EXPECT_EQ(a.text.rfind(c.starts, 0), 0u) << c.ident << ": " << a.text;
        if (std::strcmp(c.starts, heading) == 0)
            EXPECT_EQ(a.text, heading) << c.ident;
    }
    std::strcpy(s->arrays.audio_resampler, "cc");
    const answer tiny = ask(3061, "", 1);
    EXPECT_EQ(tiny.result, 0);
    EXPECT_EQ(tiny.text, "");

    // The two halves of the refresh-rate entry, whole and cut across the seam.
    EXPECT_EQ(ask(1304, "", 8192).text, "A taxa de atualização do ecrã medida até agora.");
    EXPECT_EQ(ask(1304, "", 35).text, "A taxa de atualização do ecrã m");

    // Hotkey ids and composed topics fall through to English, which keeps a filled buffer.
    EXPECT_EQ(ask(438, "", 8192).text, english(438));
    EXPECT_EQ(ask(2396, "", 8192).text,
              "Continue a pressionar para manter o modo de câmera lenta.");
    const answer hotkey = ask(400, "", 8192);
    EXPECT_EQ(hotkey.result, 0);
    EXPECT_EQ(hotkey.text, "Não há informação disponível.");
    EXPECT_EQ(ask(400, "x", 8192).text, "x");
    EXPECT_NE(ask(1, "", 8192).result, 0);
    EXPECT_EQ(ask(1, "", 8192).text, "Não há informação disponível.");
    const answer core = ask(4375, "", 8192);
    EXPECT_NE(core.text.find("'Atualizações e transferências' -> 'Transferência de núcleos'"),
              std::string::npos)
        << core.text;
    *msg_language_get_ptr() = MSG_LANGUAGE_ENGLISH;
    *s = saved;
}

// Italian: the drivers without a text of their own keep the heading, and the sync topic embeds
// the Italian settings names around the English "Video".
TEST(HelpMatrix, ItalianRunTimeEntries)
{
    settings_t *s = config_get_ptr();
    ASSERT_NE(s, nullptr);
    const settings_t saved = *s;
    *msg_language_get_ptr() = MSG_LANGUAGE_ITALIAN;
    std::strcpy(s->arrays.video_driver, "drm");
    EXPECT_EQ(ask(3067, "", 8192).text, "Driver video attuale.");
    std::strcpy(s->arrays.video_driver, "GL");
    EXPECT_EQ(ask(3067, "", 8192).text, "Driver video attuale.");
    std::strcpy(s->arrays.video_driver, "gl");
    EXPECT_EQ(ask(3067, "", 8192).text.rfind("Driver OpenGL.\n", 0), 0u);
    std::strcpy(s->arrays.audio_resampler, "cc");
    EXPECT_EQ(ask(3061, "", 8192).text, "Implementazione coseno complesso.");
    std::strcpy(s->arrays.input_driver, "udev");
    const std::string udev = ask(3070, "", 8192).text;
    EXPECT_EQ(ask(3070, "", 20).text, udev.substr(0, 19));
    std::strcpy(s->arrays.input_driver, "xinput");
    EXPECT_EQ(ask(3070, "", 8192).text, "Driver input.\n \nDipende dal driver video, potrebbe "
                                        "\nforzare un differente driver input.");

    EXPECT_EQ(ask(435, "", 8192).text, english(435));
    EXPECT_EQ(ask(808, "", 8192).text, english(808));
    EXPECT_EQ(ask(0, "x", 8192).text, "x");
    EXPECT_NE(ask(0, "x", 8192).result, 0);

    const std::string sync = ask(4385, "", 8192).text;
    EXPECT_NE(sync.find("'Impostazioni' -> 'Video'"), std::string::npos) << sync;
    EXPECT_NE(sync.find("'Framerate dello Schermo Stimato'"), std::string::npos) << sync;
    const std::string lead = sync.substr(0, sync.find("a) "));
    ASSERT_GT(lead.size(), 199u);
    EXPECT_EQ(ask(4385, "", 200).text, lead.substr(0, 199));
    *msg_language_get_ptr() = MSG_LANGUAGE_ENGLISH;
    *s = saved;
}
