#include "1_base/messages/messages.h"
#include "1_base/messages/msg_lang.h"

#include "compat/strl.h"

#include <array>
#include <cstdio>
#include <cstring>

namespace
{
struct msg_tables
{
    std::array<const char *, MSG_ID_LAST> keys{};
    std::array<const char *, MSG_ID_LAST> texts{};
};

constexpr msg_tables build_tables()
{
    msg_tables t{};
#define MSG_TEXT(id, name, text) t.texts[id] = text;
#define MSG_LABEL(id, name, key) t.keys[id] = key;
#define MSG_ENTRY(id, name, key, sublabel, text)                                                   \
    t.keys[id] = key;                                                                              \
    t.texts[(id) + 1] = sublabel;                                                                  \
    t.texts[(id) + 2] = text;
#include "1_base/messages/msg_table.def"
#undef MSG_TEXT
#undef MSG_LABEL
#undef MSG_ENTRY
#define MSG_EXTRA(id, text)                                                                        \
    if (!t.texts[id])                                                                              \
        t.texts[id] = text;
#include "1_base/messages/menu_cbs_tables.def"
    return t;
}

constexpr msg_tables g_tables = build_tables();

uint32_t g_language = MSG_LANGUAGE_ENGLISH;

// Languages in value order; a language without a table of its own yet shows English.
constexpr msg_language_desc g_descs[MSG_LANGUAGE_LAST] = {
    {"en", true, nullptr, nullptr},
    {"ja", true, &g_msg_text_ja, &g_msg_help_ja},
    {"fr", true, &g_msg_text_fr, &g_msg_help_fr},
    {"es", true, &g_msg_text_es, &g_msg_help_es},
    {"de", true, &g_msg_text_de, &g_msg_help_de},
    {"it", false, &g_msg_text_it, &g_msg_help_it},
    {"nl", false, &g_msg_text_nl, nullptr},
    {"pt_br", true, &g_msg_text_pt_br, &g_msg_help_pt_br},
    {"pt_pt", false, &g_msg_text_pt_pt, &g_msg_help_pt_pt},
    {"ru", true, &g_msg_text_ru, nullptr},
    {"ko", true, &g_msg_text_ko, &g_msg_help_ko},
    {"zh_tw", false, &g_msg_text_zh_tw, &g_msg_help_zh_tw},
    {"zh_cn", false, &g_msg_text_zh_cn, &g_msg_help_zh_cn},
    {"eo", true, nullptr, nullptr},
    {"pl", false, &g_msg_text_pl, nullptr},
    {"vi", false, &g_msg_text_vi, &g_msg_help_vi},
    {"ar", true, &g_msg_text_ar, &g_msg_help_ar},
    {"el", true, &g_msg_text_el, &g_msg_help_el},
    {"tr", true, &g_msg_text_tr, &g_msg_help_tr},
    {"sk", false, &g_msg_text_sk, nullptr},
    {"fa", false, &g_msg_text_fa, nullptr},
    {"he", false, &g_msg_text_he, nullptr},
    {"ast", false, &g_msg_text_ast, nullptr},
    {"fi", true, &g_msg_text_fi, nullptr},
};

// Tables planted through msg_register_language take the place of a language's own.
struct language_row
{
    msg_text_fn text;
    msg_help_fn help;
};
language_row g_languages[MSG_LANGUAGE_LAST];

constexpr uint32_t g_language_names[MSG_LANGUAGE_LAST] = {
    4291, 4292, 4293, 4294, 4295, 4296, 4297, 4298, 4299, 4300, 4301, 4302,
    4303, 4304, 4305, 4306, 4307, 4308, 4309, 4346, 4343, 4329, 4310, 4324};

// The keys of the 80 hotkey binds, constant so that a caller may keep any of them.
struct hotkey_keys
{
    char keys[80][24] = {};
    constexpr hotkey_keys()
    {
        constexpr char stem[] = "input_hotkey_binds_";
        for (unsigned i = 0; i < 80; i++)
        {
            unsigned n = 0;
            for (; stem[n]; n++)
                keys[i][n] = stem[n];
            if (i >= 10)
                keys[i][n++] = static_cast<char>('0' + i / 10);
            keys[i][n++] = static_cast<char>('0' + i % 10);
            keys[i][n] = '\0';
        }
    }
};
constexpr hotkey_keys g_hotkey_keys;

bool is_null_text(const char *t)
{
    return !t || std::strcmp(t, "null") == 0;
}
} // namespace

const msg_language_desc *msg_language_desc_get(uint32_t language)
{
    if (language == MSG_LANGUAGE_ENGLISH || language == MSG_LANGUAGE_ESPERANTO ||
        language >= MSG_LANGUAGE_LAST)
        return nullptr;
    return &g_descs[language];
}

const char *msg_label_key_get(uint32_t id)
{
    if (id - 399u <= 79u)
        return g_hotkey_keys.keys[id - 399u];
    if (id >= MSG_ID_LAST || !g_tables.keys[id])
        return "null";
    return g_tables.keys[id];
}

const char *msg_text_en(uint32_t id)
{
    const char *key = msg_label_key_get(id);
    if (std::strcmp(key, "null") != 0)
        return key;
    if (id >= MSG_ID_LAST || !g_tables.texts[id])
        return "null";
    return g_tables.texts[id];
}

uint32_t *msg_language_get_ptr(void)
{
    return &g_language;
}

uint32_t msg_language_name_id(uint32_t language)
{
    return language < MSG_LANGUAGE_LAST ? g_language_names[language] : g_language_names[0];
}

void msg_register_language(uint32_t language, msg_text_fn text, msg_help_fn help)
{
    if (language > 0 && language < MSG_LANGUAGE_LAST && language != MSG_LANGUAGE_ESPERANTO)
        g_languages[language] = {text, help};
}

const char *msg_text_lang(uint32_t language, uint32_t id)
{
    const msg_language_desc *d = msg_language_desc_get(language);
    if (!d || !d->texts)
        return "null";
    if (d->keys_first)
    {
        const char *key = msg_label_key_get(id);
        if (std::strcmp(key, "null") != 0)
            return key;
    }
    if (id >= MSG_TABLE_IDS || !d->texts->texts[id])
        return "null";
    return d->texts->texts[id];
}

int msg_help_lang(uint32_t language, uint32_t id, char *buf, size_t size)
{
    const msg_language_desc *d = msg_language_desc_get(language);
    if (!d || !d->help)
        return -1;
    return msg_help_run(*d->help, id, buf, size);
}

const char *msg_text_get(uint32_t id)
{
    uint32_t lang = g_language;
    if (lang == MSG_LANGUAGE_ESPERANTO)
    {
        if (id == 3578)
            return "ToggleCheevosHardcore";
        if (id == 4629)
            return "Forigi ludliston";
    }
    else if (lang > 0 && lang < MSG_LANGUAGE_LAST)
    {
        const char *t =
            g_languages[lang].text ? g_languages[lang].text(id) : msg_text_lang(lang, id);
        if (!is_null_text(t))
            return t;
    }
    return msg_text_en(id);
}

std::string msg_missing_assets(const char *folder)
{
    if (!folder || !*folder)
        return msg_text_get(MSG_ID_WARNING_MISSING_ASSETS_USE_THE);
    const char *format = msg_text_get(MSG_ID_MISSING_ASSETS_IN_FOLDER);
    int n = std::snprintf(nullptr, 0, format, folder);
    if (n <= 0)
        return msg_text_get(MSG_ID_WARNING_MISSING_ASSETS_USE_THE);
    std::string out((size_t)n + 1, '\0');
    std::snprintf(out.data(), out.size(), format, folder);
    out.resize((size_t)n);
    return out;
}

int msg_help_get(uint32_t id, char *buf, size_t size)
{
    uint32_t lang = g_language;
    if (lang == MSG_LANGUAGE_DUTCH)
    {
        if (id == 2097)
        {
            strlcpy_vexa__(buf, "Welkom bij Quorvane\n", size);
            return 0;
        }
        strlcpy_vexa__(buf, "Geen informatie beschikbaar.", size);
    }
    else if (lang == MSG_LANGUAGE_ESPERANTO)
    {
        if (size && buf[0] == '\0')
            strlcpy_vexa__(buf, msg_text_get(MSG_ID_NO_INFORMATION_AVAILABLE), size);
    }
    else if (lang > 0 && lang < MSG_LANGUAGE_LAST)
    {
        int r = g_languages[lang].help ? g_languages[lang].help(id, buf, size)
                                       : msg_help_lang(lang, id, buf, size);
        if (r == 0)
            return 0;
    }
    return msg_help_en(id, buf, size);
}

uint32_t msg_hash_djb2(const char *word)
{
    uint32_t h = 5381;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(word); *p; p++)
        h = h * 33u + *p;
    return h;
}

namespace
{
constexpr uint32_t djb2(const char *w)
{
    uint32_t h = 5381;
    while (*w)
        h = h * 33u + static_cast<unsigned char>(*w++);
    return h;
}
} // namespace

uint32_t file_type_from_hash(uint32_t hash)
{
    switch (hash)
    {
        case djb2("(FILE)"):
            return FILE_TYPE_PLAIN;
        case djb2("(DIR)"):
            return FILE_TYPE_DIRECTORY;
        case djb2("(CORE)"):
            return FILE_TYPE_CORE;
        case djb2("(CFILE)"):
            return FILE_TYPE_CFILE;
        case djb2("(IMAGE)"):
            return FILE_TYPE_IMAGE;
        case djb2("(VDB)"):
            return FILE_TYPE_VDB;
        case djb2("(CURSOR)"):
            return FILE_TYPE_CURSOR;
        case djb2("ON"):
            return FILE_TYPE_ON;
        case djb2("OFF"):
            return FILE_TYPE_OFF;
        case djb2("(MOVIE)"):
            return FILE_TYPE_MOVIE;
        case djb2("(MUSIC)"):
            return FILE_TYPE_MUSIC;
        case djb2("slang"):
            return FILE_TYPE_SHADER_SLANG;
        case djb2("glsl"):
            return FILE_TYPE_SHADER_GLSL;
        case djb2("hlsl"):
            return FILE_TYPE_SHADER_HLSL;
        case djb2("cg"):
            return FILE_TYPE_SHADER_CG;
        case djb2("glslp"):
            return FILE_TYPE_SHADER_PRESET_GLSLP;
        case djb2("hlslp"):
            return FILE_TYPE_SHADER_PRESET_HLSLP;
        case djb2("cgp"):
            return FILE_TYPE_SHADER_PRESET_CGP;
        case djb2("slangp"):
            return FILE_TYPE_SHADER_PRESET_SLANGP;
        case djb2("..."):
            return FILE_TYPE_MORE;
        case djb2("zip"):
        case djb2("ZIP"):
        case djb2("7z"):
        case djb2("7Z"):
        case djb2("apk"):
        case djb2("(COMP)"):
            return FILE_TYPE_COMPRESSED;
        case djb2("sha1"):
            return FILE_TYPE_SHA1;
        case djb2("md5"):
            return FILE_TYPE_MD5;
        case djb2("crc"):
            return FILE_TYPE_CRC;
        case djb2("jpg"):
        case djb2("JPG"):
        case djb2("jpeg"):
        case djb2("JPEG"):
            return FILE_TYPE_IMAGE_JPEG;
        case djb2("png"):
        case djb2("PNG"):
            return FILE_TYPE_IMAGE_PNG;
        case djb2("tga"):
            return FILE_TYPE_IMAGE_TGA;
        case djb2("bmp"):
            return FILE_TYPE_IMAGE_BMP;
        case djb2("cue"):
        case djb2("CUE"):
            return FILE_TYPE_CUE;
        case djb2("gdi"):
        case djb2("GDI"):
            return FILE_TYPE_GDI;
        case djb2("iso"):
        case djb2("ISO"):
            return FILE_TYPE_ISO;
        case djb2("varpo"):
            return FILE_TYPE_VARPO;
        case djb2("chd"):
            return FILE_TYPE_CHD;
        default:
            return FILE_TYPE_NONE;
    }
}
