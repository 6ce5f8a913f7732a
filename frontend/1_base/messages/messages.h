// The message catalogue: every text of the frontend by message identifier, in the current
// language with English behind every language, label keys and help texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

enum msg_id : uint32_t
{
#define MSG_TEXT(id, name, text) MSG_ID_##name = id,
#define MSG_LABEL(id, name, key) MSG_ID_KEY_##name = id,
#define MSG_ENTRY(id, name, key, sublabel, text)                                                   \
    MSG_ID_KEY_##name = id, MSG_ID_SUBLABEL_##name = (id) + 1, MSG_ID_TEXT_##name = (id) + 2,
#include "1_base/messages/msg_table.def"
#undef MSG_TEXT
#undef MSG_LABEL
#undef MSG_ENTRY
    MSG_ID_KEY_INPUT_HOTKEY_BINDS_FIRST = 399,
    MSG_ID_KEY_INPUT_HOTKEY_BINDS_LAST = 478,
    MSG_ID_LAST = 5000
};

// Language values, numbered as the core interface's languages, plus Finnish.
enum msg_language
{
    MSG_LANGUAGE_ENGLISH = 0,
    MSG_LANGUAGE_JAPANESE,
    MSG_LANGUAGE_FRENCH,
    MSG_LANGUAGE_SPANISH,
    MSG_LANGUAGE_GERMAN,
    MSG_LANGUAGE_ITALIAN,
    MSG_LANGUAGE_DUTCH,
    MSG_LANGUAGE_PORTUGUESE_BRAZIL,
    MSG_LANGUAGE_PORTUGUESE_PORTUGAL,
    MSG_LANGUAGE_RUSSIAN,
    MSG_LANGUAGE_KOREAN,
    MSG_LANGUAGE_CHINESE_TRADITIONAL,
    MSG_LANGUAGE_CHINESE_SIMPLIFIED,
    MSG_LANGUAGE_ESPERANTO,
    MSG_LANGUAGE_POLISH,
    MSG_LANGUAGE_VIETNAMESE,
    MSG_LANGUAGE_ARABIC,
    MSG_LANGUAGE_GREEK,
    MSG_LANGUAGE_TURKISH,
    MSG_LANGUAGE_SLOVAK,
    MSG_LANGUAGE_PERSIAN,
    MSG_LANGUAGE_HEBREW,
    MSG_LANGUAGE_ASTURIAN,
    MSG_LANGUAGE_FINNISH,
    MSG_LANGUAGE_LAST
};

// Text of an identifier in the current language, English where the language has none;
// "null" when no table knows it. Never null.
const char *msg_text_get(uint32_t id);
// Help text into buf (at most size-1 bytes, terminated): 0 when a table knows the
// identifier, -1 otherwise (an empty buffer then receives the fallback text).
int msg_help_get(uint32_t id, char *buf, size_t size);
uint32_t *msg_language_get_ptr(void);
// The notice that the menus' assets are missing, naming the folder they go in; without a folder,
// the notice that names none.
std::string msg_missing_assets(const char *folder);
// Identifier of the display name of a language value.
uint32_t msg_language_name_id(uint32_t language);

// The label key of an identifier, or "null". Every key is constant text.
const char *msg_label_key_get(uint32_t id);
const char *msg_text_en(uint32_t id);
int msg_help_en(uint32_t id, char *buf, size_t size);

// The answer of one language's own tables, without the English behind them: "null" (text) and
// -1 (help) where that language has nothing for the identifier.
const char *msg_text_lang(uint32_t language, uint32_t id);
int msg_help_lang(uint32_t language, uint32_t id, char *buf, size_t size);

// The driver names that some help texts depend on (the audio resampler, video and input driver in
// use). The catalogue sits below the settings, so the settings register where to read them; with
// no source registered those texts take their general form.
struct msg_help_drivers
{
    const char *audio_resampler;
    const char *video_driver;
    const char *input_driver;
};
typedef msg_help_drivers (*msg_help_drivers_fn)(void);
void msg_help_set_drivers_source(msg_help_drivers_fn source);

// Tables planted in place of a language's own (tests); null restores the language's own.
typedef const char *(*msg_text_fn)(uint32_t id);
typedef int (*msg_help_fn)(uint32_t id, char *buf, size_t size);
void msg_register_language(uint32_t language, msg_text_fn text, msg_help_fn help);

// File-type codes from the djb2 hash of a word.
uint32_t msg_hash_djb2(const char *word);
uint32_t file_type_from_hash(uint32_t hash);

enum file_type_code
{
    FILE_TYPE_NONE = 0,
    FILE_TYPE_PLAIN = 1,
    FILE_TYPE_DIRECTORY = 2,
    FILE_TYPE_CORE = 6,
    FILE_TYPE_CFILE = 20,
    FILE_TYPE_IMAGE = 21,
    FILE_TYPE_VDB = 30,
    FILE_TYPE_CURSOR = 33,
    FILE_TYPE_ON = 34,
    FILE_TYPE_OFF = 35,
    FILE_TYPE_MOVIE = 40,
    FILE_TYPE_MUSIC = 41,
    FILE_TYPE_SHADER_SLANG = 42,
    FILE_TYPE_SHADER_GLSL = 43,
    FILE_TYPE_SHADER_HLSL = 44,
    FILE_TYPE_SHADER_CG = 45,
    FILE_TYPE_SHADER_PRESET_GLSLP = 46,
    FILE_TYPE_SHADER_PRESET_HLSLP = 47,
    FILE_TYPE_SHADER_PRESET_CGP = 48,
    FILE_TYPE_SHADER_PRESET_SLANGP = 49,
    FILE_TYPE_MORE = 51,
    FILE_TYPE_COMPRESSED = 52,
    FILE_TYPE_SHA1 = 53,
    FILE_TYPE_MD5 = 54,
    FILE_TYPE_CRC = 55,
    FILE_TYPE_IMAGE_JPEG = 86,
    FILE_TYPE_IMAGE_PNG = 87,
    FILE_TYPE_IMAGE_TGA = 88,
    FILE_TYPE_IMAGE_BMP = 89,
    FILE_TYPE_CUE = 93,
    FILE_TYPE_GDI = 94,
    FILE_TYPE_ISO = 95,
    FILE_TYPE_VARPO = 96,
    FILE_TYPE_CHD = 97
};
