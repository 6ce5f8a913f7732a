// The plug-in header compiled as C++, checked against the same layout table as the C
// translation unit, and the interface's numbers checked at run time.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "layout_table.h"

// In C++ the bare tag names the type, so struct is left out here. A wrong row stops the build with
// a message such as "vexa_message size", before the run-time tests get to compare this compiler's
// numbers with those of the C unit.
#define CHECK_SIZE(rec, n) static_assert(sizeof(rec) == (n), #rec " size");
#define CHECK_FIELD(rec, member, off)                                                              \
    static_assert(offsetof(rec, member) == (off), #rec "." #member);
VANTRIC_RECORD_SIZES(CHECK_SIZE)
VANTRIC_RECORD_FIELDS(CHECK_FIELD)

static_assert(sizeof(bool) == 1);
static_assert(sizeof(size_t) == 8);
// The same figure is asserted in the C unit, so the two languages cannot disagree on where the
// older record ends.
static_assert(VEXA_HW_RENDER_CALLBACK_OLD_SIZE == 33);
// 0x1000e is 0x10000 (VEXA_ENVIRONMENT_EXPERIMENTAL) plus 14, and 14 alone is
// VEXA_ENVIRONMENT_SET_HW_RENDER. Code that masked off the 0x10000 bit would therefore confuse the
// two requests.
static_assert(VEXA_ENVIRONMENT_SET_HW_RENDER_OLD == 0x1000e);
static_assert(VEXA_ENVIRONMENT_SET_MEMORY_MAPS == 0x10024);
static_assert(VEXA_ENVIRONMENT_GET_INPUT_BITMASKS == 0x10033);
// This one is built on the other base, VEXA_ENVIRONMENT_FRONTEND_PRIVATE: 0x800000 + 4.
static_assert(VEXA_ENVIRONMENT_POLL_TYPE_OVERRIDE == 0x800004);

// Each declared entry point has the type of its _fn pointer.
#define CHECK_ENTRY_TYPE(name) static_assert(std::is_same_v<decltype(&name), name##_fn>, #name);
// For vexa_init the row compares the type of &vexa_init with vexa_init_fn, the name made by token
// pasting. decltype does not evaluate its operand, so the test needs only the declarations and
// links without a plug-in that defines these functions.
VEXA_ENTRY_POINTS(CHECK_ENTRY_TYPE)

namespace
{

// One row of a run-time number check: the constant as the header defines it beside the literal it
// must equal. Both are held as long long so that enumerators and plain macro constants can share
// one table.
struct Number
{
    const char *name;
    long long value;
    long long expected;
};

// Expands to a braced initializer for Number. The # operator takes its argument before macro
// expansion, so NUM(VEXA_DEVICE_JOYPAD, 1) carries the text "VEXA_DEVICE_JOYPAD" even if that name
// is itself a macro, and a failure shows the constant's name rather than a bare number.
#define NUM(name, expected)                                                                        \
    {                                                                                              \
#name, (long long)(name), (long long)(expected)                                            \
    }

// Walks the whole table with EXPECT_EQ, which records a failure and goes on, so a single run lists
// every constant that differs. The name is streamed in because the failing line is the same for
// all rows.
void expect_numbers(const std::vector<Number> &table)
{
    for (const Number &n : table)
        EXPECT_EQ(n.value, n.expected) << n.name;
}

// Compares three sources row by row: what the C compiler computed, what this compiler computed and
// what the table says. All of them come from the same two table macros, so index i means the same
// record or member in each list.
TEST(VantricHeader, RecordLayoutIsTheSameInCAndCxx)
{
// These repeat the macros of the C unit without struct inside sizeof and offsetof. The text made
// from the record name must stay identical on both sides, since the names are compared as strings.
#define SIZE_ENTRY(rec, n) {#rec, sizeof(rec)},
#define FIELD_ENTRY(rec, member, off) {#rec "." #member, offsetof(rec, member)},
    const std::vector<vantric_layout_entry> cxx_sizes = {VANTRIC_RECORD_SIZES(SIZE_ENTRY)};
    const std::vector<vantric_layout_entry> cxx_offsets = {VANTRIC_RECORD_FIELDS(FIELD_ENTRY)};
    // Expanding the rows to their last argument alone gives the expected numbers in table order:
    // the list starts 32, 20, 16, 40.
    const std::vector<size_t> want_sizes = {
#define SIZE_WANT(rec, n) n,
        VANTRIC_RECORD_SIZES(SIZE_WANT)};
    const std::vector<size_t> want_offsets = {
#define FIELD_WANT(rec, member, off) off,
        VANTRIC_RECORD_FIELDS(FIELD_WANT)};

    size_t nc = 0;
    const vantric_layout_entry *c_sizes = vantric_c_sizes(&nc);
    // A fatal check, unlike the ones in the loop: with lists of different length the loop would
    // index past the end of the shorter one.
    ASSERT_EQ(nc, cxx_sizes.size());
    for (size_t i = 0; i < nc; i++)
    {
        // The two units hold separate string literals, so the text is compared and not the
        // pointers. A mismatch here means that the lists are out of step and the numbers of that
        // row belong to different records.
        EXPECT_STREQ(c_sizes[i].name, cxx_sizes[i].name);
        EXPECT_EQ(c_sizes[i].value, cxx_sizes[i].value) << cxx_sizes[i].name;
        EXPECT_EQ(c_sizes[i].value, want_sizes[i]) << cxx_sizes[i].name;
    }

    // nc is reused: the call overwrites the number of sizes with the number of offsets, and the
    // length check has to be repeated before the second loop.
    const vantric_layout_entry *c_offsets = vantric_c_offsets(&nc);
    ASSERT_EQ(nc, cxx_offsets.size());
    for (size_t i = 0; i < nc; i++)
    {
        EXPECT_STREQ(c_offsets[i].name, cxx_offsets[i].name);
        EXPECT_EQ(c_offsets[i].value, cxx_offsets[i].value) << cxx_offsets[i].name;
        EXPECT_EQ(c_offsets[i].value, want_offsets[i]) << cxx_offsets[i].name;
    }
}

// The width of an enum is left to the compiler, and the interface passes enums across the C and
// C++ boundary, so the two sides are asked separately. Each row is checked twice: C against C++,
// then C++ against a fixed number, which catches the case where both compilers agree on a wrong
// width.
TEST(VantricHeader, ScalarsAndEnumerationsAreTheSameWidthInCAndCxx)
{
    // The text in what is the key that vantric_c_scalar_size looks up, so a new row here also
    // needs a branch in that function; without one it returns 0 and the row fails.
    struct Scalar
    {
        const char *what;
        size_t cxx;
        size_t want;
    };
    // Exists only so that sizeof can reach the values member; its contents are never read.
    vexa_core_option_definition def{};
    // Most rows are byte widths, but the last is an element count. The descriptor row writes its
    // size as 8 * sizeof(uint64_t) = 64, the same 64 bytes that the layout table gives for
    // vexa_memory_descriptor.
    const Scalar table[] = {
        {"bool", sizeof(bool), 1},
        {"size_t", sizeof(size_t), 8},
        {"unsigned", sizeof(unsigned), 4},
        {"vexa_log_level", sizeof(vexa_log_level), 4},
        {"vexa_key", sizeof(vexa_key), 4},
        {"vexa_message_target", sizeof(vexa_message_target), 4},
        {"descriptor", sizeof(vexa_memory_descriptor), 8 * sizeof(uint64_t)},
        {"option_values", sizeof(def.values) / sizeof(def.values[0]), 128},
    };
    for (const Scalar &s : table)
    {
        EXPECT_EQ(vantric_c_scalar_size(s.what), s.cxx) << s.what;
        EXPECT_EQ(s.cxx, s.want) << s.what;
    }
}

// Checks names and order, which the type checks at the top of the file do not cover. The expected
// list is written out by hand on purpose of comparison: one built from VEXA_ENTRY_POINTS would
// change along with it and could not show a moved, renamed or dropped entry.
TEST(VantricHeader, EntryPointsAreListedInBindingOrder)
{
    const char *const want[] = {"vexa_init",
                                "vexa_deinit",
                                "vexa_api_version",
                                "vexa_get_system_info",
                                "vexa_get_system_av_info",
                                "vexa_set_environment",
                                "vexa_set_video_refresh",
                                "vexa_set_audio_sample",
                                "vexa_set_audio_sample_batch",
                                "vexa_set_input_poll",
                                "vexa_set_input_state",
                                "vexa_set_controller_port_device",
                                "vexa_reset",
                                "vexa_run",
                                "vexa_serialize_size",
                                "vexa_serialize",
                                "vexa_unserialize",
                                "vexa_cheat_reset",
                                "vexa_cheat_set",
                                "vexa_load_game",
                                "vexa_load_game_special",
                                "vexa_unload_game",
                                "vexa_get_region",
                                "vexa_get_memory_data",
                                "vexa_get_memory_size"};
#define ENTRY_NAME(name) #name,
    const char *const cxx[] = {VEXA_ENTRY_POINTS(ENTRY_NAME)};
    size_t n = 0;
    const char *const *c = vantric_c_entry_points(&n);
    // Both lengths must be 25 before the loop, which uses n to index the C list, the C++ list and
    // the 25 names written above.
    ASSERT_EQ(n, 25u);
    ASSERT_EQ(sizeof(cxx) / sizeof(cxx[0]), 25u);
    for (size_t i = 0; i < n; i++)
    {
        // The index is streamed so that an inserted or removed entry is easy to find: the first
        // number reported is the place where the order starts to differ.
        EXPECT_STREQ(c[i], want[i]) << i;
        EXPECT_STREQ(cxx[i], want[i]) << i;
    }
    EXPECT_EQ(VEXA_API_VERSION, 1);
}

// The numbers are what the two sides of the interface exchange, so a changed value would break a
// plug-in built against the old one even though everything still compiles. They are not
// contiguous, for instance 3 is followed by 6, so a row's place in the list says nothing about its
// value.
TEST(VantricHeader, EnvironmentRequestNumbers)
{
    expect_numbers({
        NUM(VEXA_ENVIRONMENT_SET_ROTATION, 1),
        NUM(VEXA_ENVIRONMENT_GET_OVERSCAN, 2),
        NUM(VEXA_ENVIRONMENT_GET_CAN_DUPE, 3),
        NUM(VEXA_ENVIRONMENT_SET_MESSAGE, 6),
        NUM(VEXA_ENVIRONMENT_SHUTDOWN, 7),
        NUM(VEXA_ENVIRONMENT_PERFORMANCE_LEVEL, 8),
        NUM(VEXA_ENVIRONMENT_SYSTEM_DIRECTORY, 9),
        NUM(VEXA_ENVIRONMENT_SET_PIXEL_FORMAT, 10),
        NUM(VEXA_ENVIRONMENT_SET_INPUT_DESCRIPTORS, 11),
        NUM(VEXA_ENVIRONMENT_SET_KEYBOARD_CALLBACK, 12),
        NUM(VEXA_ENVIRONMENT_SET_DISK_CONTROL_INTERFACE, 13),
        NUM(VEXA_ENVIRONMENT_SET_HW_RENDER, 14),
        NUM(VEXA_ENVIRONMENT_GET_VARIABLE, 15),
        NUM(VEXA_ENVIRONMENT_SET_VARIABLES, 16),
        NUM(VEXA_ENVIRONMENT_GET_VARIABLE_UPDATE, 17),
        NUM(VEXA_ENVIRONMENT_SET_SUPPORT_NO_GAME, 18),
        NUM(VEXA_ENVIRONMENT_GET_VANTRIC_PATH, 19),
        NUM(VEXA_ENVIRONMENT_SET_FRAME_TIME_CALLBACK, 21),
        NUM(VEXA_ENVIRONMENT_SET_AUDIO_CALLBACK, 22),
        NUM(VEXA_ENVIRONMENT_GET_RUMBLE_INTERFACE, 23),
        NUM(VEXA_ENVIRONMENT_GET_INPUT_DEVICE_CAPABILITIES, 24),
        NUM(VEXA_ENVIRONMENT_GET_LOG_INTERFACE, 27),
        NUM(VEXA_ENVIRONMENT_GET_PERF_INTERFACE, 28),
        NUM(VEXA_ENVIRONMENT_GET_LOCATION_INTERFACE, 29),
        NUM(VEXA_ENVIRONMENT_CORE_ASSETS_DIRECTORY, 30),
        NUM(VEXA_ENVIRONMENT_GET_SAVE_DIRECTORY, 31),
        NUM(VEXA_ENVIRONMENT_SET_SYSTEM_AV_INFO, 32),
        NUM(VEXA_ENVIRONMENT_SET_SUBSYSTEM_INFO, 34),
        NUM(VEXA_ENVIRONMENT_SET_CONTROLLER_INFO, 35),
        NUM(VEXA_ENVIRONMENT_SET_GEOMETRY, 37),
        NUM(VEXA_ENVIRONMENT_GET_USERNAME, 38),
        NUM(VEXA_ENVIRONMENT_GET_LANGUAGE, 39),
        NUM(VEXA_ENVIRONMENT_SET_SERIALIZATION_QUIRKS, 44),
        NUM(VEXA_ENVIRONMENT_GET_CORE_OPTIONS_VERSION, 52),
        NUM(VEXA_ENVIRONMENT_SET_CORE_OPTIONS, 53),
        NUM(VEXA_ENVIRONMENT_SET_CORE_OPTIONS_INTL, 54),
        NUM(VEXA_ENVIRONMENT_SET_CORE_OPTIONS_DISPLAY, 55),
        NUM(VEXA_ENVIRONMENT_GET_PREFERRED_HW_RENDER, 56),
        NUM(VEXA_ENVIRONMENT_GET_DISK_CONTROL_INTERFACE_VERSION, 57),
        NUM(VEXA_ENVIRONMENT_SET_DISK_CONTROL_EXT_INTERFACE, 58),
        NUM(VEXA_ENVIRONMENT_GET_MESSAGE_INTERFACE_VERSION, 59),
        NUM(VEXA_ENVIRONMENT_SET_MESSAGE_EXT, 60),
        NUM(VEXA_ENVIRONMENT_GET_INPUT_MAX_USERS, 61),
        NUM(VEXA_ENVIRONMENT_SET_AUDIO_BUFFER_STATUS_CALLBACK, 62),
        NUM(VEXA_ENVIRONMENT_SET_MINIMUM_AUDIO_LATENCY, 63),
        NUM(VEXA_ENVIRONMENT_SET_FASTFORWARDING_OVERRIDE, 64),
        NUM(VEXA_ENVIRONMENT_SET_CONTENT_INFO_OVERRIDE, 65),
        NUM(VEXA_ENVIRONMENT_GET_GAME_INFO_EXT, 66),
        NUM(VEXA_ENVIRONMENT_EXPERIMENTAL, 0x10000),
        NUM(VEXA_ENVIRONMENT_SET_HW_RENDER_OLD, 0x1000e),
        NUM(VEXA_ENVIRONMENT_GET_SENSOR_INTERFACE, 0x10019),
        NUM(VEXA_ENVIRONMENT_GET_CAMERA_INTERFACE, 0x1001a),
        NUM(VEXA_ENVIRONMENT_SET_MEMORY_MAPS, 0x10024),
        NUM(VEXA_ENVIRONMENT_GET_CURRENT_SOFTWARE_FRAMEBUFFER, 0x10028),
        NUM(VEXA_ENVIRONMENT_GET_HW_RENDER_INTERFACE, 0x10029),
        NUM(VEXA_ENVIRONMENT_SET_SUPPORT_ACHIEVEMENTS, 0x1002a),
        NUM(VEXA_ENVIRONMENT_SET_HW_RENDER_CONTEXT_NEGOTIATION_INTERFACE, 0x1002b),
        NUM(VEXA_ENVIRONMENT_SET_HW_SHARED_CONTEXT, 0x1002c),
        NUM(VEXA_ENVIRONMENT_GET_VFS_INTERFACE, 0x1002d),
        NUM(VEXA_ENVIRONMENT_GET_LED_INTERFACE, 0x1002e),
        NUM(VEXA_ENVIRONMENT_GET_AUDIO_VIDEO_ENABLE, 0x1002f),
        NUM(VEXA_ENVIRONMENT_GET_MIDI_INTERFACE, 0x10030),
        NUM(VEXA_ENVIRONMENT_GET_FASTFORWARDING, 0x10031),
        NUM(VEXA_ENVIRONMENT_GET_TARGET_REFRESH_RATE, 0x10032),
        NUM(VEXA_ENVIRONMENT_GET_INPUT_BITMASKS, 0x10033),
        NUM(VEXA_ENVIRONMENT_FRONTEND_PRIVATE, 0x800000),
        NUM(VEXA_ENVIRONMENT_SET_SAVE_STATE_IN_BACKGROUND, 0x800002),
        NUM(VEXA_ENVIRONMENT_GET_CLEAR_ALL_THREAD_WAITS_CB, 0x800003),
        NUM(VEXA_ENVIRONMENT_POLL_TYPE_OVERRIDE, 0x800004),
    });
}

// Several of these values depend on each other. VEXA_DEVICE_SUBCLASS(VEXA_DEVICE_JOYPAD, 0) is
// 0x101: masking with VEXA_DEVICE_MASK (0xff) gives back 1, the joypad, while the 1 in the next
// byte keeps subclass 0 apart from the plain device. VEXA_DEVICE_ID_JOYPAD_MASK is 256, clear of
// the button ids 0 to 15. VEXA_LANGUAGE_LAST equals the Finnish entry, 23, so it is the last
// language itself and not one past it.
TEST(VantricHeader, EnumerationValues)
{
    expect_numbers({
        NUM(VEXA_PIXEL_FORMAT_0RGB1555, 0),
        NUM(VEXA_PIXEL_FORMAT_XRGB8888, 1),
        NUM(VEXA_PIXEL_FORMAT_RGB565, 2),
        NUM(VEXA_PIXEL_FORMAT_UNKNOWN, 0x7fffffff),
        NUM(VEXA_LOG_DEBUG, 0),
        NUM(VEXA_LOG_INFO, 1),
        NUM(VEXA_LOG_WARN, 2),
        NUM(VEXA_LOG_ERROR, 3),
        NUM(VEXA_HW_CONTEXT_NONE, 0),
        NUM(VEXA_HW_CONTEXT_OPENGL, 1),
        NUM(VEXA_HW_CONTEXT_OPENGLES2, 2),
        NUM(VEXA_HW_CONTEXT_OPENGL_CORE, 3),
        NUM(VEXA_HW_CONTEXT_OPENGLES3, 4),
        NUM(VEXA_HW_CONTEXT_OPENGLES_VERSION, 5),
        NUM(VEXA_HW_CONTEXT_VULKAN, 6),
        NUM(VEXA_HW_CONTEXT_DIRECT3D, 7),
        NUM(VEXA_RUMBLE_STRONG, 0),
        NUM(VEXA_RUMBLE_WEAK, 1),
        NUM(VEXA_DEVICE_NONE, 0),
        NUM(VEXA_DEVICE_JOYPAD, 1),
        NUM(VEXA_DEVICE_MOUSE, 2),
        NUM(VEXA_DEVICE_KEYBOARD, 3),
        NUM(VEXA_DEVICE_LIGHTGUN, 4),
        NUM(VEXA_DEVICE_ANALOG, 5),
        NUM(VEXA_DEVICE_POINTER, 6),
        NUM(VEXA_DEVICE_MASK, 0xff),
        NUM(VEXA_DEVICE_SUBCLASS(VEXA_DEVICE_JOYPAD, 0), 0x101),
        NUM(VEXA_DEVICE_ID_JOYPAD_B, 0),
        NUM(VEXA_DEVICE_ID_JOYPAD_Y, 1),
        NUM(VEXA_DEVICE_ID_JOYPAD_SELECT, 2),
        NUM(VEXA_DEVICE_ID_JOYPAD_START, 3),
        NUM(VEXA_DEVICE_ID_JOYPAD_UP, 4),
        NUM(VEXA_DEVICE_ID_JOYPAD_DOWN, 5),
        NUM(VEXA_DEVICE_ID_JOYPAD_LEFT, 6),
        NUM(VEXA_DEVICE_ID_JOYPAD_RIGHT, 7),
        NUM(VEXA_DEVICE_ID_JOYPAD_A, 8),
        NUM(VEXA_DEVICE_ID_JOYPAD_X, 9),
        NUM(VEXA_DEVICE_ID_JOYPAD_L, 10),
        NUM(VEXA_DEVICE_ID_JOYPAD_R, 11),
        NUM(VEXA_DEVICE_ID_JOYPAD_L2, 12),
        NUM(VEXA_DEVICE_ID_JOYPAD_R2, 13),
        NUM(VEXA_DEVICE_ID_JOYPAD_L3, 14),
        NUM(VEXA_DEVICE_ID_JOYPAD_R3, 15),
        NUM(VEXA_DEVICE_ID_JOYPAD_MASK, 256),
        NUM(VEXA_DEVICE_INDEX_ANALOG_LEFT, 0),
        NUM(VEXA_DEVICE_INDEX_ANALOG_RIGHT, 1),
        NUM(VEXA_DEVICE_INDEX_ANALOG_BUTTON, 2),
        NUM(VEXA_DEVICE_ID_ANALOG_X, 0),
        NUM(VEXA_DEVICE_ID_ANALOG_Y, 1),
        NUM(VEXA_DEVICE_ID_MOUSE_LEFT, 2),
        NUM(VEXA_DEVICE_ID_MOUSE_BUTTON_5, 10),
        NUM(VEXA_MEMORY_SAVE_RAM, 0),
        NUM(VEXA_MEMORY_RTC, 1),
        NUM(VEXA_MEMORY_SYSTEM_RAM, 2),
        NUM(VEXA_MEMORY_SUBSYSTEM_FIRST, 0x100),
        NUM(VEXA_REGION_NTSC, 0),
        NUM(VEXA_REGION_PAL, 1),
        NUM(VEXA_MEMDESC_CONST, 0x1),
        NUM(VEXA_MEMDESC_BIGENDIAN, 0x2),
        NUM(VEXA_MEMDESC_SYSTEM_RAM, 0x4),
        NUM(VEXA_MEMDESC_ALIGN_2, 0x10000),
        NUM(VEXA_MEMDESC_ALIGN_4, 0x20000),
        NUM(VEXA_MEMDESC_ALIGN_8, 0x30000),
        NUM(VEXA_MEMDESC_MINSIZE_2, 0x1000000),
        NUM(VEXA_MEMDESC_MINSIZE_4, 0x2000000),
        NUM(VEXA_MEMDESC_MINSIZE_8, 0x3000000),
        NUM(VEXA_MESSAGE_TARGET_ALL, 0),
        NUM(VEXA_MESSAGE_TARGET_OSD, 1),
        NUM(VEXA_MESSAGE_TARGET_LOG, 2),
        NUM(VEXA_MESSAGE_TYPE_NOTIFICATION, 0),
        NUM(VEXA_MESSAGE_TYPE_NOTIFICATION_ALT, 1),
        NUM(VEXA_MESSAGE_TYPE_STATUS, 2),
        NUM(VEXA_MESSAGE_TYPE_PROGRESS, 3),
        NUM(VEXA_AV_ENABLE_VIDEO, 1),
        NUM(VEXA_AV_ENABLE_AUDIO, 2),
        NUM(VEXA_AV_ENABLE_FAST_SAVESTATES, 4),
        NUM(VEXA_AV_ENABLE_HARD_DISABLE_AUDIO, 8),
        NUM(VEXA_VFS_INTERFACE_VERSION, 3),
        NUM(VEXA_VFS_FILE_ACCESS_READ, 1),
        NUM(VEXA_VFS_FILE_ACCESS_WRITE, 2),
        NUM(VEXA_VFS_FILE_ACCESS_HINT_NONE, 0),
        NUM(VEXA_VFS_SEEK_POSITION_START, 0),
        NUM(VEXA_VFS_SEEK_POSITION_CURRENT, 1),
        NUM(VEXA_VFS_SEEK_POSITION_END, 2),
        NUM(VEXA_VFS_STAT_IS_VALID, 1),
        NUM(VEXA_VFS_STAT_IS_DIRECTORY, 2),
        NUM(VEXA_SIMD_SSE, 1),
        NUM(VEXA_SIMD_AVX, 1 << 4),
        NUM(VEXA_SIMD_SSE42, 1 << 11),
        NUM(VEXA_SIMD_AVX2, 1 << 12),
        NUM(VEXA_SIMD_POPCNT, 1 << 18),
        NUM(VEXA_SIMD_CMOV, 1 << 20),
        NUM(VEXA_SIMD_ASIMD, 1 << 21),
        NUM(VEXA_LANGUAGE_ENGLISH, 0),
        NUM(VEXA_LANGUAGE_JAPANESE, 1),
        NUM(VEXA_LANGUAGE_PORTUGUESE_BRAZIL, 7),
        NUM(VEXA_LANGUAGE_ESPERANTO, 13),
        NUM(VEXA_LANGUAGE_SLOVAK, 19),
        NUM(VEXA_LANGUAGE_ASTURIAN, 22),
        NUM(VEXA_LANGUAGE_LAST, 23),
        NUM(VEXA_LANGUAGE_FINNISH, 23),
    });
}

// Codes up to 127 follow ASCII, for example 48 for the digit 0 and 97 for the letter a; the keypad
// starts at 256. Runs are checked at their ends: F1 at 282 and F15 at 296 are 14 apart, which
// leaves exactly one code for each key between them. Unlike the last language, VEXAK_LAST (324)
// lies one above the highest key listed, 323.
TEST(VantricHeader, KeyCodes)
{
    expect_numbers({
        NUM(VEXAK_UNKNOWN, 0),      NUM(VEXAK_BACKSPACE, 8),
        NUM(VEXAK_TAB, 9),          NUM(VEXAK_CLEAR, 12),
        NUM(VEXAK_RETURN, 13),      NUM(VEXAK_PAUSE, 19),
        NUM(VEXAK_ESCAPE, 27),      NUM(VEXAK_SPACE, 32),
        NUM(VEXAK_EXCLAIM, 33),     NUM(VEXAK_0, 48),
        NUM(VEXAK_9, 57),           NUM(VEXAK_AT, 64),
        NUM(VEXAK_LEFTBRACKET, 91), NUM(VEXAK_BACKQUOTE, 96),
        NUM(VEXAK_a, 97),           NUM(VEXAK_z, 122),
        NUM(VEXAK_DELETE, 127),     NUM(VEXAK_KP0, 256),
        NUM(VEXAK_KP9, 265),        NUM(VEXAK_KP_PERIOD, 266),
        NUM(VEXAK_KP_DIVIDE, 267),  NUM(VEXAK_KP_MULTIPLY, 268),
        NUM(VEXAK_KP_MINUS, 269),   NUM(VEXAK_KP_PLUS, 270),
        NUM(VEXAK_KP_ENTER, 271),   NUM(VEXAK_KP_EQUALS, 272),
        NUM(VEXAK_UP, 273),         NUM(VEXAK_DOWN, 274),
        NUM(VEXAK_RIGHT, 275),      NUM(VEXAK_LEFT, 276),
        NUM(VEXAK_INSERT, 277),     NUM(VEXAK_HOME, 278),
        NUM(VEXAK_END, 279),        NUM(VEXAK_PAGEUP, 280),
        NUM(VEXAK_PAGEDOWN, 281),   NUM(VEXAK_F1, 282),
        NUM(VEXAK_F15, 296),        NUM(VEXAK_NUMLOCK, 300),
        NUM(VEXAK_CAPSLOCK, 301),   NUM(VEXAK_SCROLLOCK, 302),
        NUM(VEXAK_RSHIFT, 303),     NUM(VEXAK_LSHIFT, 304),
        NUM(VEXAK_RCTRL, 305),      NUM(VEXAK_LCTRL, 306),
        NUM(VEXAK_RALT, 307),       NUM(VEXAK_LALT, 308),
        NUM(VEXAK_RMETA, 309),      NUM(VEXAK_LMETA, 310),
        NUM(VEXAK_LSUPER, 311),     NUM(VEXAK_RSUPER, 312),
        NUM(VEXAK_MODE, 313),       NUM(VEXAK_COMPOSE, 314),
        NUM(VEXAK_HELP, 315),       NUM(VEXAK_PRINT, 316),
        NUM(VEXAK_SYSREQ, 317),     NUM(VEXAK_BREAK, 318),
        NUM(VEXAK_MENU, 319),       NUM(VEXAK_POWER, 320),
        NUM(VEXAK_EURO, 321),       NUM(VEXAK_UNDO, 322),
        NUM(VEXAK_OEM_102, 323),    NUM(VEXAK_LAST, 324),
    });
}

// The marker is a pointer value used as a flag, never an address to read from. It has to differ
// from null, so that a frame callback can tell the two apart.
TEST(VantricHeader, HardwareFrameMarkerHasEveryBitSet)
{
    const void *marker = VEXA_HW_FRAME_BUFFER_VALID;
    // Converted to an integer so that the bits themselves are compared; with 64-bit pointers the
    // expected value is 0xffffffffffffffff.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(marker), ~uintptr_t{0});
    EXPECT_NE(marker, nullptr);
}

} // namespace
