/* The Vantric core plug-in interface.
 *
 * The only boundary between the frontend and a core library. A core exports the 25 vexa_*
 * entry points declared at the end of this file; the frontend hands it the callbacks typed
 * below. Everything that crosses the boundary is plain data with natural alignment: strings
 * are UTF-8 and NUL-terminated, bool is one byte, size_t is 64-bit and unsigned is 32-bit.
 *
 * This header is plain C and compiles as C11 and as C++. */
#ifndef VANTRIC_H__
#define VANTRIC_H__

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
/* C linkage keeps the exported symbols unmangled, so a frontend that looks an entry point up by
   its plain name finds it even when the core is written in C++. Overloading is therefore
   impossible for the functions declared inside. */
extern "C"
{
#endif

#ifndef VEXA_API
#if defined(_WIN32)
/* Chosen only when VEXA_API is still undefined, so a build can define its own VEXA_API before
   including this header, for example as empty when the entry points are linked statically. */
#define VEXA_API __declspec(dllexport)
#else
/* Default visibility keeps the entry points in the dynamic symbol table even when the library is
   compiled with -fvisibility=hidden. Without it a run-time symbol lookup in such a build would
   find none of them. */
#define VEXA_API __attribute__((visibility("default")))
#endif
#endif

/* The answer of vexa_api_version. */
#define VEXA_API_VERSION 1

/* ------------------------------------------------------------------------------------------
 * Devices and input ids
 * ------------------------------------------------------------------------------------------ */

/* The device type lives in the low 8 bits of a device number; a core may declare subclasses
 * of a base type with VEXA_DEVICE_SUBCLASS. */
#define VEXA_DEVICE_TYPE_SHIFT 8
/* With a shift of 8 this is 0x100 - 1 = 0xff. ANDing a device number with it drops the subclass
   part and leaves the base type. */
#define VEXA_DEVICE_MASK ((1u << VEXA_DEVICE_TYPE_SHIFT) - 1u)
/* One is added to the id so that subclass 0 still differs from the plain base type.
   VEXA_DEVICE_SUBCLASS(VEXA_DEVICE_JOYPAD, 0) is (1 << 8) | 1 = 0x101 and id 1 gives 0x201; both
   give 1, the joypad, after masking with VEXA_DEVICE_MASK. Comparing an unmasked device number
   with a base type misses every subclass. */
#define VEXA_DEVICE_SUBCLASS(base, id) ((((id) + 1u) << VEXA_DEVICE_TYPE_SHIFT) | (base))

/* The base types also serve as bit numbers in the answer to
   VEXA_ENVIRONMENT_GET_INPUT_DEVICE_CAPABILITIES. Joypad and analog together are (1 << 1) | (1 <<
   5) = 34. They have to stay below 256 to fit under VEXA_DEVICE_MASK. */
#define VEXA_DEVICE_NONE 0
#define VEXA_DEVICE_JOYPAD 1
#define VEXA_DEVICE_MOUSE 2
#define VEXA_DEVICE_KEYBOARD 3
#define VEXA_DEVICE_LIGHTGUN 4
#define VEXA_DEVICE_ANALOG 5
#define VEXA_DEVICE_POINTER 6

/* The button ids double as bit numbers in the answer for VEXA_DEVICE_ID_JOYPAD_MASK: B and A held
   together give (1 << 0) | (1 << 8) = 0x101. The state callback answers int16_t, so R3 in bit 15
   makes the value negative; convert it to uint16_t before widening or shifting, or the sign bit
   spreads upwards. */
#define VEXA_DEVICE_ID_JOYPAD_B 0
#define VEXA_DEVICE_ID_JOYPAD_Y 1
#define VEXA_DEVICE_ID_JOYPAD_SELECT 2
#define VEXA_DEVICE_ID_JOYPAD_START 3
#define VEXA_DEVICE_ID_JOYPAD_UP 4
#define VEXA_DEVICE_ID_JOYPAD_DOWN 5
#define VEXA_DEVICE_ID_JOYPAD_LEFT 6
#define VEXA_DEVICE_ID_JOYPAD_RIGHT 7
#define VEXA_DEVICE_ID_JOYPAD_A 8
#define VEXA_DEVICE_ID_JOYPAD_X 9
#define VEXA_DEVICE_ID_JOYPAD_L 10
#define VEXA_DEVICE_ID_JOYPAD_R 11
#define VEXA_DEVICE_ID_JOYPAD_L2 12
#define VEXA_DEVICE_ID_JOYPAD_R2 13
#define VEXA_DEVICE_ID_JOYPAD_L3 14
#define VEXA_DEVICE_ID_JOYPAD_R3 15
/* All 16 buttons as bits 0-15 of one answer (after VEXA_ENVIRONMENT_GET_INPUT_BITMASKS). */
#define VEXA_DEVICE_ID_JOYPAD_MASK 256

/* Analog: index selects the stick, id the axis; values are -0x8000 to 0x7fff. Index
 * VEXA_DEVICE_INDEX_ANALOG_BUTTON reads the joypad ids 0-15 as analog buttons. */
#define VEXA_DEVICE_INDEX_ANALOG_LEFT 0
/* Index and id together name one analog value: the vertical axis of the right stick is index 1
   with id 1, and the horizontal axis of the left stick is index 0 with id 0. */
#define VEXA_DEVICE_INDEX_ANALOG_RIGHT 1
/* With this index the id is no longer an axis but a joypad button, so id 1 means Y the button here
   and the Y axis under the two stick indexes. */
#define VEXA_DEVICE_INDEX_ANALOG_BUTTON 2
#define VEXA_DEVICE_ID_ANALOG_X 0
#define VEXA_DEVICE_ID_ANALOG_Y 1

/* An id has a meaning only together with its device: 0 is the horizontal axis here, button B on a
   joypad and the X coordinate on a pointer. The axes and the buttons of the mouse share one number
   range, and both come back through the same int16_t answer. */
#define VEXA_DEVICE_ID_MOUSE_X 0
#define VEXA_DEVICE_ID_MOUSE_Y 1
#define VEXA_DEVICE_ID_MOUSE_LEFT 2
#define VEXA_DEVICE_ID_MOUSE_RIGHT 3
#define VEXA_DEVICE_ID_MOUSE_WHEELUP 4
#define VEXA_DEVICE_ID_MOUSE_WHEELDOWN 5
#define VEXA_DEVICE_ID_MOUSE_MIDDLE 6
#define VEXA_DEVICE_ID_MOUSE_HORIZ_WHEELUP 7
#define VEXA_DEVICE_ID_MOUSE_HORIZ_WHEELDOWN 8
#define VEXA_DEVICE_ID_MOUSE_BUTTON_4 9
#define VEXA_DEVICE_ID_MOUSE_BUTTON_5 10

/* The light-gun numbers are not in the order of this list, so a table indexed by id has to be
   filled by name and needs 17 entries, since RELOAD at 16 is the highest. */
#define VEXA_DEVICE_ID_LIGHTGUN_SCREEN_X 13
#define VEXA_DEVICE_ID_LIGHTGUN_SCREEN_Y 14
#define VEXA_DEVICE_ID_LIGHTGUN_IS_OFFSCREEN 15
#define VEXA_DEVICE_ID_LIGHTGUN_TRIGGER 2
#define VEXA_DEVICE_ID_LIGHTGUN_RELOAD 16
#define VEXA_DEVICE_ID_LIGHTGUN_AUX_A 3
#define VEXA_DEVICE_ID_LIGHTGUN_AUX_B 4
#define VEXA_DEVICE_ID_LIGHTGUN_START 6
#define VEXA_DEVICE_ID_LIGHTGUN_SELECT 7
#define VEXA_DEVICE_ID_LIGHTGUN_AUX_C 8
#define VEXA_DEVICE_ID_LIGHTGUN_DPAD_UP 9
#define VEXA_DEVICE_ID_LIGHTGUN_DPAD_DOWN 10
#define VEXA_DEVICE_ID_LIGHTGUN_DPAD_LEFT 11
#define VEXA_DEVICE_ID_LIGHTGUN_DPAD_RIGHT 12
/* Older relative light-gun ids. */
#define VEXA_DEVICE_ID_LIGHTGUN_X 0
/* This group reuses numbers of the group above: CURSOR and AUX_A are both 3, TURBO and AUX_B are
   both 4. A query with one of these ids cannot be told from the other, and a switch that names
   both constants of a pair does not compile because of the duplicate case. */
#define VEXA_DEVICE_ID_LIGHTGUN_Y 1
#define VEXA_DEVICE_ID_LIGHTGUN_CURSOR 3
#define VEXA_DEVICE_ID_LIGHTGUN_TURBO 4
#define VEXA_DEVICE_ID_LIGHTGUN_PAUSE 5

#define VEXA_DEVICE_ID_POINTER_X 0
#define VEXA_DEVICE_ID_POINTER_Y 1
#define VEXA_DEVICE_ID_POINTER_PRESSED 2
#define VEXA_DEVICE_ID_POINTER_COUNT 3

    /* ------------------------------------------------------------------------------------------
     * Memory ids and regions
     * ------------------------------------------------------------------------------------------ */

#define VEXA_MEMORY_MASK 0xff
/* The ids from VEXA_MEMORY_SUBSYSTEM_FIRST up lie outside VEXA_MEMORY_MASK, so masking one of them
   loses information: 0x100 & 0xff is 0, the same number as the save RAM. Test for the subsystem
   range before masking. */
#define VEXA_MEMORY_SAVE_RAM 0
#define VEXA_MEMORY_RTC 1
#define VEXA_MEMORY_SYSTEM_RAM 2
#define VEXA_MEMORY_VIDEO_RAM 3
/* Memories of subsystem content are numbered from here. */
#define VEXA_MEMORY_SUBSYSTEM_FIRST 0x100

/* Plain numbers that fit the unsigned answer of vexa_get_region; there is no value for an unknown
   region. */
#define VEXA_REGION_NTSC 0
#define VEXA_REGION_PAL 1

    /* ------------------------------------------------------------------------------------------
     * Enumerations
     * ------------------------------------------------------------------------------------------ */

    enum vexa_language
    {
        /* The numbers cross the boundary as an unsigned through VEXA_ENVIRONMENT_GET_LANGUAGE, so
           an existing value must keep its number; renumbering would make a core that is already
           built pick the wrong language. */
        VEXA_LANGUAGE_ENGLISH = 0,
        VEXA_LANGUAGE_JAPANESE = 1,
        VEXA_LANGUAGE_FRENCH = 2,
        VEXA_LANGUAGE_SPANISH = 3,
        VEXA_LANGUAGE_GERMAN = 4,
        VEXA_LANGUAGE_ITALIAN = 5,
        VEXA_LANGUAGE_DUTCH = 6,
        VEXA_LANGUAGE_PORTUGUESE_BRAZIL = 7,
        VEXA_LANGUAGE_PORTUGUESE_PORTUGAL = 8,
        VEXA_LANGUAGE_RUSSIAN = 9,
        VEXA_LANGUAGE_KOREAN = 10,
        VEXA_LANGUAGE_CHINESE_TRADITIONAL = 11,
        VEXA_LANGUAGE_CHINESE_SIMPLIFIED = 12,
        VEXA_LANGUAGE_ESPERANTO = 13,
        VEXA_LANGUAGE_POLISH = 14,
        VEXA_LANGUAGE_VIETNAMESE = 15,
        VEXA_LANGUAGE_ARABIC = 16,
        VEXA_LANGUAGE_GREEK = 17,
        VEXA_LANGUAGE_TURKISH = 18,
        VEXA_LANGUAGE_SLOVAK = 19,
        VEXA_LANGUAGE_PERSIAN = 20,
        VEXA_LANGUAGE_HEBREW = 21,
        VEXA_LANGUAGE_ASTURIAN = 22,
        /* A table with VEXA_LANGUAGE_LAST entries covers the indexes 0 to 22. The value 23 is also
           a real language, so code that indexes such a table with the frontend's answer needs a
           range check first. LAST and FINNISH cannot both be case labels of one switch. */
        VEXA_LANGUAGE_LAST = 23,
        /* The frontend's own language setting goes one further; a core may receive it. */
        VEXA_LANGUAGE_FINNISH = 23,

        /* No language has this value. It forces the enumeration to a type of at least 32 bits,
           even where a compiler may choose a smaller one for small enumerators, so the size agrees
           on both sides of the boundary. The other large last values below have the same effect. */
        VEXA_LANGUAGE_DUMMY = 0x7fffffff
    };

    /* The format decides how many bytes a pixel takes, and the pitch of the video callback is in
       bytes. A 320 pixel row needs at least 640 bytes in the two 16-bit formats and 1280 bytes in
       XRGB8888, and the pitch may be larger than that. */
    enum vexa_pixel_format
    {
        /* In force until a core sets another format. */
        VEXA_PIXEL_FORMAT_0RGB1555 = 0,
        VEXA_PIXEL_FORMAT_XRGB8888 = 1,
        VEXA_PIXEL_FORMAT_RGB565 = 2,

        /* Doubles as the value that widens the enumeration and as a marker that is distinct from
           every real format. Zero could not serve as the marker, because 0 is the valid default
           format. */
        VEXA_PIXEL_FORMAT_UNKNOWN = 0x7fffffff
    };

    /* The levels rise with severity, so a threshold is a simple comparison: with VEXA_LOG_WARN as
       the minimum, level >= 2 lets warnings and errors through. The same type is used by the log
       callback and by vexa_message_ext. */
    enum vexa_log_level
    {
        VEXA_LOG_DEBUG = 0,
        VEXA_LOG_INFO = 1,
        VEXA_LOG_WARN = 2,
        VEXA_LOG_ERROR = 3,

        VEXA_LOG_DUMMY = 0x7fffffff
    };

    enum vexa_hw_context_type
    {
        /* Being 0, this is what a zero-filled vexa_hw_render_callback carries, so a core that
           wants a context has to set context_type explicitly. */
        VEXA_HW_CONTEXT_NONE = 0,
        VEXA_HW_CONTEXT_OPENGL = 1,
        VEXA_HW_CONTEXT_OPENGLES2 = 2,
        VEXA_HW_CONTEXT_OPENGL_CORE = 3,
        VEXA_HW_CONTEXT_OPENGLES3 = 4,
        VEXA_HW_CONTEXT_OPENGLES_VERSION = 5,
        VEXA_HW_CONTEXT_VULKAN = 6,
        VEXA_HW_CONTEXT_DIRECT3D = 7,

        VEXA_HW_CONTEXT_DUMMY = 0x7fffffff
    };

    /* An effect is a single choice and not a bit set. vexa_set_rumble_state_t takes one effect
       with one strength, so driving both takes two calls, and changing one says nothing about the
       other. */
    enum vexa_rumble_effect
    {
        VEXA_RUMBLE_STRONG = 0,
        VEXA_RUMBLE_WEAK = 1,

        VEXA_RUMBLE_DUMMY = 0x7fffffff
    };

    /* Enabling and disabling are separate actions rather than an action with a flag, so the caller
       has to remember which sensors it enabled and send the matching disable action. */
    enum vexa_sensor_action
    {
        VEXA_SENSOR_ACCELEROMETER_ENABLE = 0,
        VEXA_SENSOR_ACCELEROMETER_DISABLE = 1,

        VEXA_SENSOR_DUMMY = 0x7fffffff
    };

/* Ids for vexa_sensor_get_input_t, which answers one axis for each call; a full reading of the
   accelerometer takes three calls. */
#define VEXA_SENSOR_ACCELEROMETER_X 0
#define VEXA_SENSOR_ACCELEROMETER_Y 1
#define VEXA_SENSOR_ACCELEROMETER_Z 2

    /* These values are bit numbers and not masks when they go into vexa_camera_callback.caps: a
       texture is 1 << 0 = 1, a raw framebuffer is 1 << 1 = 2, and both are 3. Storing
       VEXA_CAMERA_BUFFER_OPENGL_TEXTURE itself would store 0, which reads as no camera wanted. */
    enum vexa_camera_buffer
    {
        VEXA_CAMERA_BUFFER_OPENGL_TEXTURE = 0,
        VEXA_CAMERA_BUFFER_RAW_FRAMEBUFFER = 1,

        VEXA_CAMERA_BUFFER_DUMMY = 0x7fffffff
    };

    /* The target is one choice and not a mask. ALL is 0, so a zero-filled vexa_message_ext
       addresses both the screen and the log. */
    enum vexa_message_target
    {
        VEXA_MESSAGE_TARGET_ALL = 0,
        VEXA_MESSAGE_TARGET_OSD = 1,
        VEXA_MESSAGE_TARGET_LOG = 2
    };

    /* With VEXA_MESSAGE_TYPE_NOTIFICATION at 0, a zero-filled vexa_message_ext is a plain
       notification; the progress member belongs with the last type. */
    enum vexa_message_type
    {
        VEXA_MESSAGE_TYPE_NOTIFICATION = 0,
        VEXA_MESSAGE_TYPE_NOTIFICATION_ALT = 1,
        VEXA_MESSAGE_TYPE_STATUS = 2,
        VEXA_MESSAGE_TYPE_PROGRESS = 3
    };

/* Flags of a memory descriptor. */
#define VEXA_MEMDESC_CONST (1u << 0) /* read-only */
/* The low flags are independent bits, while the ALIGN and MINSIZE groups below are two-bit numbers
   packed into the same word. */
#define VEXA_MEMDESC_BIGENDIAN (1u << 1)
#define VEXA_MEMDESC_SYSTEM_RAM (1u << 2)
/* Bits 16 and 17 hold one number n that stands for 1 << n bytes: 1 is 2, 2 is 4 and 3 is 8.
   ALIGN_8 equals ALIGN_2 | ALIGN_4, so testing a single bit would mistake 8 for 2 or 4. Read the
   field as (flags >> 16) & 3; 0 means that no alignment is given. */
#define VEXA_MEMDESC_ALIGN_2 (1u << 16)
#define VEXA_MEMDESC_ALIGN_4 (2u << 16)
#define VEXA_MEMDESC_ALIGN_8 (3u << 16)
/* The same encoding in bits 24 and 25, read as (flags >> 24) & 3. The two fields do not overlap:
   MINSIZE_4 | ALIGN_2 is 0x02010000. */
#define VEXA_MEMDESC_MINSIZE_2 (1u << 24)
#define VEXA_MEMDESC_MINSIZE_4 (2u << 24)
#define VEXA_MEMDESC_MINSIZE_8 (3u << 24)

/* Bits of the answer to VEXA_ENVIRONMENT_GET_AUDIO_VIDEO_ENABLE. */
#define VEXA_AV_ENABLE_VIDEO (1 << 0)
/* The answer is an int that combines these bits: video and audio both enabled is 3. The hard
   disable of audio is a bit of its own (8) and not the absence of this one, so a core has to test
   the two separately. */
#define VEXA_AV_ENABLE_AUDIO (1 << 1)
#define VEXA_AV_ENABLE_FAST_SAVESTATES (1 << 2)
#define VEXA_AV_ENABLE_HARD_DISABLE_AUDIO (1 << 3)

/* Bits of VEXA_ENVIRONMENT_SET_SERIALIZATION_QUIRKS. */
#define VEXA_SERIALIZATION_QUIRK_INCOMPLETE (1ull << 0)
/* The constants are unsigned 64-bit like the word the request carries, so inverting one with ~
   clears just that bit and keeps the upper half. Several quirks may be set together:
   MUST_INITIALIZE with SINGLE_SESSION is 2 + 16 = 18. */
#define VEXA_SERIALIZATION_QUIRK_MUST_INITIALIZE (1ull << 1)
#define VEXA_SERIALIZATION_QUIRK_CORE_VARIABLE_SIZE (1ull << 2)
#define VEXA_SERIALIZATION_QUIRK_FRONT_VARIABLE_SIZE (1ull << 3)
#define VEXA_SERIALIZATION_QUIRK_SINGLE_SESSION (1ull << 4)
#define VEXA_SERIALIZATION_QUIRK_ENDIAN_DEPENDENT (1ull << 5)
#define VEXA_SERIALIZATION_QUIRK_PLATFORM_DEPENDENT (1ull << 6)

/* Processor feature bits answered by vexa_perf_callback.get_cpu_features. */
#define VEXA_SIMD_SSE (1ull << 0)
/* The bit order is no ranking and mixes processor families: SSE3 is bit 6, while the older MMX is
   bit 8. Test each needed bit by itself and never compare the whole word by size. */
#define VEXA_SIMD_SSE2 (1ull << 1)
#define VEXA_SIMD_VMX (1ull << 2)
#define VEXA_SIMD_VMX128 (1ull << 3)
#define VEXA_SIMD_AVX (1ull << 4)
#define VEXA_SIMD_NEON (1ull << 5)
#define VEXA_SIMD_SSE3 (1ull << 6)
#define VEXA_SIMD_SSSE3 (1ull << 7)
#define VEXA_SIMD_MMX (1ull << 8)
#define VEXA_SIMD_MMXEXT (1ull << 9)
#define VEXA_SIMD_SSE4 (1ull << 10)
#define VEXA_SIMD_SSE42 (1ull << 11)
#define VEXA_SIMD_AVX2 (1ull << 12)
#define VEXA_SIMD_VFPU (1ull << 13)
#define VEXA_SIMD_PS (1ull << 14)
#define VEXA_SIMD_AES (1ull << 15)
#define VEXA_SIMD_VFPV3 (1ull << 16)
#define VEXA_SIMD_VFPV4 (1ull << 17)
#define VEXA_SIMD_POPCNT (1ull << 18)
#define VEXA_SIMD_MOVBE (1ull << 19)
#define VEXA_SIMD_CMOV (1ull << 20)
#define VEXA_SIMD_ASIMD (1ull << 21)

/* Frame pointer of the video callback meaning "the frame is in the hardware framebuffer".
 * Never dereferenced. */
#define VEXA_HW_FRAME_BUFFER_VALID ((void *)-1)

    /* ------------------------------------------------------------------------------------------
     * Keyboard
     * ------------------------------------------------------------------------------------------ */

    enum vexa_key
    {
        /* FIRST and UNKNOWN share the value 0, so a loop from VEXAK_FIRST also visits the unknown
           key. */
        VEXAK_UNKNOWN = 0,
        VEXAK_FIRST = 0,
        /* The codes up to 127 are the ASCII codes of the unshifted character or control key:
           backspace is 8, tab 9, return 13 and space 32. The list has gaps, so not every number
           below VEXAK_LAST has a name. */
        VEXAK_BACKSPACE = 8,
        VEXAK_TAB = 9,
        VEXAK_CLEAR = 12,
        VEXAK_RETURN = 13,
        VEXAK_PAUSE = 19,
        VEXAK_ESCAPE = 27,
        VEXAK_SPACE = 32,
        VEXAK_EXCLAIM = 33,
        VEXAK_QUOTEDBL = 34,
        VEXAK_HASH = 35,
        VEXAK_DOLLAR = 36,
        /* There is no constant for 37, the percent sign, so the punctuation codes cannot be
           treated as one unbroken run. */
        VEXAK_AMPERSAND = 38,
        VEXAK_QUOTE = 39,
        VEXAK_LEFTPAREN = 40,
        VEXAK_RIGHTPAREN = 41,
        VEXAK_ASTERISK = 42,
        VEXAK_PLUS = 43,
        VEXAK_COMMA = 44,
        VEXAK_MINUS = 45,
        VEXAK_PERIOD = 46,
        VEXAK_SLASH = 47,
        /* The digits are consecutive, so digit n is VEXAK_0 + n: 7 is 48 + 7 = 55. */
        VEXAK_0 = 48,
        VEXAK_1 = 49,
        VEXAK_2 = 50,
        VEXAK_3 = 51,
        VEXAK_4 = 52,
        VEXAK_5 = 53,
        VEXAK_6 = 54,
        VEXAK_7 = 55,
        VEXAK_8 = 56,
        VEXAK_9 = 57,
        VEXAK_COLON = 58,
        VEXAK_SEMICOLON = 59,
        VEXAK_LESS = 60,
        VEXAK_EQUALS = 61,
        VEXAK_GREATER = 62,
        VEXAK_QUESTION = 63,
        VEXAK_AT = 64,
        /* The codes 65 to 90, the ASCII capitals, have no constants. A letter key has its
           lowercase code whatever the shift state is, and shift arrives in the modifier argument
           of the keyboard callback. */
        VEXAK_LEFTBRACKET = 91,
        VEXAK_BACKSLASH = 92,
        VEXAK_RIGHTBRACKET = 93,
        VEXAK_CARET = 94,
        VEXAK_UNDERSCORE = 95,
        VEXAK_BACKQUOTE = 96,
        /* The letters are consecutive, so a lowercase character c maps to VEXAK_a + (c - 'a'): z
           is 97 + 25 = 122. A capital has to be lowered first, since 'A' is 65 and has no key. */
        VEXAK_a = 97,
        VEXAK_b = 98,
        VEXAK_c = 99,
        VEXAK_d = 100,
        VEXAK_e = 101,
        VEXAK_f = 102,
        VEXAK_g = 103,
        VEXAK_h = 104,
        VEXAK_i = 105,
        VEXAK_j = 106,
        VEXAK_k = 107,
        VEXAK_l = 108,
        VEXAK_m = 109,
        VEXAK_n = 110,
        VEXAK_o = 111,
        VEXAK_p = 112,
        VEXAK_q = 113,
        VEXAK_r = 114,
        VEXAK_s = 115,
        VEXAK_t = 116,
        VEXAK_u = 117,
        VEXAK_v = 118,
        VEXAK_w = 119,
        VEXAK_x = 120,
        VEXAK_y = 121,
        VEXAK_z = 122,
        VEXAK_DELETE = 127,

        /* Keys without a character of their own here start at 256, above every byte value, so they
           cannot collide with the ASCII part. Keypad digit n is VEXAK_KP0 + n, which keeps it
           distinct from the digit in the main row: 5 is 53 there and 261 here. */
        VEXAK_KP0 = 256,
        VEXAK_KP1 = 257,
        VEXAK_KP2 = 258,
        VEXAK_KP3 = 259,
        VEXAK_KP4 = 260,
        VEXAK_KP5 = 261,
        VEXAK_KP6 = 262,
        VEXAK_KP7 = 263,
        VEXAK_KP8 = 264,
        VEXAK_KP9 = 265,
        VEXAK_KP_PERIOD = 266,
        VEXAK_KP_DIVIDE = 267,
        VEXAK_KP_MULTIPLY = 268,
        VEXAK_KP_MINUS = 269,
        VEXAK_KP_PLUS = 270,
        VEXAK_KP_ENTER = 271,
        VEXAK_KP_EQUALS = 272,

        /* The order is up, down, right, left, which differs from the joypad's up, down, left,
           right. Mapping one to the other by adding an offset swaps left and right. */
        VEXAK_UP = 273,
        VEXAK_DOWN = 274,
        VEXAK_RIGHT = 275,
        VEXAK_LEFT = 276,
        VEXAK_INSERT = 277,
        VEXAK_HOME = 278,
        VEXAK_END = 279,
        VEXAK_PAGEUP = 280,
        VEXAK_PAGEDOWN = 281,

        /* Function key n is VEXAK_F1 + n - 1: F12 is 282 + 11 = 293. The run ends at F15 = 296,
           and 297 to 299 have no name. */
        VEXAK_F1 = 282,
        VEXAK_F2 = 283,
        VEXAK_F3 = 284,
        VEXAK_F4 = 285,
        VEXAK_F5 = 286,
        VEXAK_F6 = 287,
        VEXAK_F7 = 288,
        VEXAK_F8 = 289,
        VEXAK_F9 = 290,
        VEXAK_F10 = 291,
        VEXAK_F11 = 292,
        VEXAK_F12 = 293,
        VEXAK_F13 = 294,
        VEXAK_F14 = 295,
        VEXAK_F15 = 296,

        VEXAK_NUMLOCK = 300,
        VEXAK_CAPSLOCK = 301,
        VEXAK_SCROLLOCK = 302,
        /* In the shift, control, alt and meta pairs the right key comes first. */
        VEXAK_RSHIFT = 303,
        VEXAK_LSHIFT = 304,
        VEXAK_RCTRL = 305,
        VEXAK_LCTRL = 306,
        VEXAK_RALT = 307,
        VEXAK_LALT = 308,
        VEXAK_RMETA = 309,
        VEXAK_LMETA = 310,
        /* Here the left key comes before the right one, the reverse of the four pairs above, so
           code that derives the side of a modifier from odd and even numbers goes wrong without a
           special case. */
        VEXAK_LSUPER = 311,
        VEXAK_RSUPER = 312,
        VEXAK_MODE = 313,
        VEXAK_COMPOSE = 314,

        VEXAK_HELP = 315,
        VEXAK_PRINT = 316,
        VEXAK_SYSREQ = 317,
        VEXAK_BREAK = 318,
        VEXAK_MENU = 319,
        VEXAK_POWER = 320,
        VEXAK_EURO = 321,
        VEXAK_UNDO = 322,
        /* The highest real key code. A key added after it has to raise VEXAK_LAST as well, which
           changes the size of every table dimensioned by that constant. */
        VEXAK_OEM_102 = 323,

        /* One past the last key code: tables indexed by key code have this many entries. */
        VEXAK_LAST = 324,

        /* Not a key and far outside any table indexed by key code. A code received from elsewhere
           needs a comparison with VEXAK_LAST before it is used as an index. */
        VEXAK_DUMMY = 0x7fffffff
    };

    /* Key modifier bits of the keyboard callback. */
    enum vexa_mod
    {
        /* Modifiers combine by OR: shift with control is 0x01 | 0x02 = 0x03, and NONE is simply
           the absence of all bits. The real bits fit the uint16_t argument of
           vexa_keyboard_event_t. */
        VEXAKMOD_NONE = 0x0000,
        VEXAKMOD_SHIFT = 0x01,
        VEXAKMOD_CTRL = 0x02,
        VEXAKMOD_ALT = 0x04,
        VEXAKMOD_META = 0x08,
        VEXAKMOD_NUMLOCK = 0x10,
        VEXAKMOD_CAPSLOCK = 0x20,
        VEXAKMOD_SCROLLOCK = 0x40,

        /* This value only widens the enumeration. It does not fit the 16-bit modifier argument, so
           it must not be passed as a modifier set. */
        VEXAKMOD_DUMMY = 0x7fffffff
    };

/* ------------------------------------------------------------------------------------------
 * Environment requests
 * ------------------------------------------------------------------------------------------ */

/* Requests with this bit carry records that may still change. */
#define VEXA_ENVIRONMENT_EXPERIMENTAL 0x10000
/* Requests from this number up are private to this frontend. */
#define VEXA_ENVIRONMENT_FRONTEND_PRIVATE 0x800000

/* The number selects the type behind the void pointer of vexa_environment_t, as noted beside each
   request. The compiler cannot check that pairing: a wrong pointer type compiles and makes the
   other side read or write the wrong bytes. The numbers are part of the binary interface, and gaps
   such as 4 and 5 are not to be closed. */
#define VEXA_ENVIRONMENT_SET_ROTATION 1           /* const unsigned *: quarter turns 0-3 */
#define VEXA_ENVIRONMENT_GET_OVERSCAN 2           /* bool * out */
#define VEXA_ENVIRONMENT_GET_CAN_DUPE 3           /* bool * out */
/* The record of this request counts its display time in video frames, while the one of
   VEXA_ENVIRONMENT_SET_MESSAGE_EXT counts milliseconds, so a duration cannot be carried over
   unchanged. */
#define VEXA_ENVIRONMENT_SET_MESSAGE 6            /* const struct vexa_message * */
#define VEXA_ENVIRONMENT_SHUTDOWN 7               /* no data */
#define VEXA_ENVIRONMENT_PERFORMANCE_LEVEL 8      /* const unsigned * */
#define VEXA_ENVIRONMENT_SYSTEM_DIRECTORY 9       /* const char ** out */
/* The data is a pointer to the enumeration, not the value itself; its fixed width of at least 32
   bits matters because the frontend reads it through that pointer. */
#define VEXA_ENVIRONMENT_SET_PIXEL_FORMAT 10      /* const enum vexa_pixel_format * */
#define VEXA_ENVIRONMENT_SET_INPUT_DESCRIPTORS 11 /* const struct vexa_input_descriptor * */
#define VEXA_ENVIRONMENT_SET_KEYBOARD_CALLBACK 12 /* const struct vexa_keyboard_callback * */
#define VEXA_ENVIRONMENT_SET_DISK_CONTROL_INTERFACE                                                \
    13                                              /* const struct vexa_disk_control_callback * */
/* The pointer is not const because the record travels both ways: the core fills its wishes and its
   context callbacks, and the frontend fills get_current_framebuffer and get_proc_address in the
   same record. The core has to read those two after the call. */
#define VEXA_ENVIRONMENT_SET_HW_RENDER 14           /* struct vexa_hw_render_callback * */
/* The core sets key before the call and reads value after it. The core must not free or change the
   text it gets. */
#define VEXA_ENVIRONMENT_GET_VARIABLE 15            /* struct vexa_variable *: value out */
#define VEXA_ENVIRONMENT_SET_VARIABLES 16           /* const struct vexa_variable * */
#define VEXA_ENVIRONMENT_GET_VARIABLE_UPDATE 17     /* bool * out */
#define VEXA_ENVIRONMENT_SET_SUPPORT_NO_GAME 18     /* const bool * */
#define VEXA_ENVIRONMENT_GET_VANTRIC_PATH 19        /* const char ** out */
#define VEXA_ENVIRONMENT_SET_FRAME_TIME_CALLBACK 21 /* const struct vexa_frame_time_callback * */
#define VEXA_ENVIRONMENT_SET_AUDIO_CALLBACK 22      /* const struct vexa_audio_callback * */
#define VEXA_ENVIRONMENT_GET_RUMBLE_INTERFACE 23    /* struct vexa_rumble_interface * out */
/* Test the answer with a 64-bit shift: analog is present when caps & (1ull << VEXA_DEVICE_ANALOG)
   is not 0, that is bit 5 or 32. */
#define VEXA_ENVIRONMENT_GET_INPUT_DEVICE_CAPABILITIES 24 /* uint64_t * out: bit n = device n */
#define VEXA_ENVIRONMENT_GET_LOG_INTERFACE 27             /* struct vexa_log_callback * out */
#define VEXA_ENVIRONMENT_GET_PERF_INTERFACE 28            /* struct vexa_perf_callback * out */
/* The core has to fill the members marked as its own in vexa_location_callback before asking,
   since the frontend takes them from the same record into which it writes its operations. */
#define VEXA_ENVIRONMENT_GET_LOCATION_INTERFACE 29   /* struct vexa_location_callback * in/out */
#define VEXA_ENVIRONMENT_CORE_ASSETS_DIRECTORY 30    /* const char ** out */
#define VEXA_ENVIRONMENT_GET_SAVE_DIRECTORY 31       /* const char ** out */
/* Carries geometry and timing together, so it is the request that can change the frame rate or the
   sample rate. VEXA_ENVIRONMENT_SET_GEOMETRY carries the geometry alone. */
#define VEXA_ENVIRONMENT_SET_SYSTEM_AV_INFO 32       /* const struct vexa_system_av_info * */
#define VEXA_ENVIRONMENT_SET_SUBSYSTEM_INFO 34       /* const struct vexa_subsystem_info * */
#define VEXA_ENVIRONMENT_SET_CONTROLLER_INFO 35      /* const struct vexa_controller_info * */
/* Takes only the geometry part of vexa_system_av_info; passing the address of a whole
   vexa_system_av_info happens to point at the same bytes, because geometry is its first member. */
#define VEXA_ENVIRONMENT_SET_GEOMETRY 37             /* const struct vexa_game_geometry * */
#define VEXA_ENVIRONMENT_GET_USERNAME 38             /* const char ** out */
#define VEXA_ENVIRONMENT_GET_LANGUAGE 39             /* unsigned * out (enum vexa_language) */
#define VEXA_ENVIRONMENT_SET_SERIALIZATION_QUIRKS 44 /* uint64_t * */
#define VEXA_ENVIRONMENT_GET_CORE_OPTIONS_VERSION 52 /* unsigned * out */
/* Takes a bare array without a count, so the entry with the null key at its end is required;
   without it the reader runs past the array. */
#define VEXA_ENVIRONMENT_SET_CORE_OPTIONS 53      /* const struct vexa_core_option_definition * */
#define VEXA_ENVIRONMENT_SET_CORE_OPTIONS_INTL 54 /* const struct vexa_core_options_intl * */
#define VEXA_ENVIRONMENT_SET_CORE_OPTIONS_DISPLAY 55 /* const struct vexa_core_option_display * */
#define VEXA_ENVIRONMENT_GET_PREFERRED_HW_RENDER                                                   \
    56 /* unsigned * out (enum vexa_hw_context_type)                                               \
        */
#define VEXA_ENVIRONMENT_GET_DISK_CONTROL_INTERFACE_VERSION 57 /* unsigned * out */
/* A request of its own rather than a longer record under number 13. The data carries no size, so
   the number is what tells the frontend how many operations it may read. */
#define VEXA_ENVIRONMENT_SET_DISK_CONTROL_EXT_INTERFACE                                            \
    58 /* const struct vexa_disk_control_ext_callback * */
#define VEXA_ENVIRONMENT_GET_MESSAGE_INTERFACE_VERSION 59 /* unsigned * out */
#define VEXA_ENVIRONMENT_SET_MESSAGE_EXT 60               /* const struct vexa_message_ext * */
#define VEXA_ENVIRONMENT_GET_INPUT_MAX_USERS 61           /* unsigned * out */
/* Null data is a valid argument here, unlike a record whose callback member is null; the reader
   has to check the pointer before it looks at the callback. */
#define VEXA_ENVIRONMENT_SET_AUDIO_BUFFER_STATUS_CALLBACK                                          \
    62 /* const struct vexa_audio_buffer_status_callback * or null */
#define VEXA_ENVIRONMENT_SET_MINIMUM_AUDIO_LATENCY 63 /* const unsigned *: milliseconds */
#define VEXA_ENVIRONMENT_SET_FASTFORWARDING_OVERRIDE                                               \
    64 /* const struct vexa_fastforwarding_override * */
#define VEXA_ENVIRONMENT_SET_CONTENT_INFO_OVERRIDE                                                 \
    65                                        /* const struct vexa_system_content_info_override * */
/* The data is the address of a pointer that the frontend sets, so the core supplies only a pointer
   variable and the records stay in the frontend's memory. */
#define VEXA_ENVIRONMENT_GET_GAME_INFO_EXT 66 /* const struct vexa_game_info_ext ** out */

/* SET_HW_RENDER with the older record, which ends after `depth`. */
#define VEXA_ENVIRONMENT_SET_HW_RENDER_OLD                                                         \
    (VEXA_ENVIRONMENT_SET_HW_RENDER | VEXA_ENVIRONMENT_EXPERIMENTAL)
/* The number is 25 | 0x10000 = 0x10019. The parentheses are needed: without them cmd == 25 |
   0x10000 would parse as (cmd == 25) | 0x10000, which is true for every cmd. Masking the
   experimental bit away is only correct where no plain request has the same low number. */
#define VEXA_ENVIRONMENT_GET_SENSOR_INTERFACE                                                      \
    (25 | VEXA_ENVIRONMENT_EXPERIMENTAL) /* struct vexa_sensor_interface * out */
#define VEXA_ENVIRONMENT_GET_CAMERA_INTERFACE                                                      \
    (26 | VEXA_ENVIRONMENT_EXPERIMENTAL) /* struct vexa_camera_callback * in/out */
#define VEXA_ENVIRONMENT_SET_MEMORY_MAPS                                                           \
    (36 | VEXA_ENVIRONMENT_EXPERIMENTAL) /* const struct vexa_memory_map * */
#define VEXA_ENVIRONMENT_GET_CURRENT_SOFTWARE_FRAMEBUFFER                                          \
    (40 | VEXA_ENVIRONMENT_EXPERIMENTAL) /* struct vexa_framebuffer * */
/* The answer points at a common head, and its interface_type tells which API-specific record
   follows. Check the type and the version before casting the pointer to the longer record. */
#define VEXA_ENVIRONMENT_GET_HW_RENDER_INTERFACE                                                   \
    (41 | VEXA_ENVIRONMENT_EXPERIMENTAL) /* const struct vexa_hw_render_interface ** out */
#define VEXA_ENVIRONMENT_SET_SUPPORT_ACHIEVEMENTS                                                  \
    (42 | VEXA_ENVIRONMENT_EXPERIMENTAL) /* const bool * */
#define VEXA_ENVIRONMENT_SET_HW_RENDER_CONTEXT_NEGOTIATION_INTERFACE                               \
    (43 | VEXA_ENVIRONMENT_EXPERIMENTAL) /* const struct                                           \
                                            vexa_hw_render_context_negotiation_interface * */
#define VEXA_ENVIRONMENT_SET_HW_SHARED_CONTEXT (44 | VEXA_ENVIRONMENT_EXPERIMENTAL) /* no data */
/* The caller writes required_interface_version before the call and reads the version actually
   given, together with the table, after it. */
#define VEXA_ENVIRONMENT_GET_VFS_INTERFACE                                                         \
    (45 | VEXA_ENVIRONMENT_EXPERIMENTAL) /* struct vexa_vfs_interface_info * in/out */
#define VEXA_ENVIRONMENT_GET_LED_INTERFACE                                                         \
    (46 | VEXA_ENVIRONMENT_EXPERIMENTAL) /* struct vexa_led_interface * out */
#define VEXA_ENVIRONMENT_GET_AUDIO_VIDEO_ENABLE                                                    \
    (47 | VEXA_ENVIRONMENT_EXPERIMENTAL) /* int * out (VEXA_AV_ENABLE_*) */
#define VEXA_ENVIRONMENT_GET_MIDI_INTERFACE                                                        \
    (48 | VEXA_ENVIRONMENT_EXPERIMENTAL) /* struct vexa_midi_interface * out */
#define VEXA_ENVIRONMENT_GET_FASTFORWARDING (49 | VEXA_ENVIRONMENT_EXPERIMENTAL) /* bool * out */
#define VEXA_ENVIRONMENT_GET_TARGET_REFRESH_RATE                                                   \
    (50 | VEXA_ENVIRONMENT_EXPERIMENTAL)                                         /* float * out */
/* As no data is passed, the bool result of the environment callback is the whole answer. On true
   the core may ask for VEXA_DEVICE_ID_JOYPAD_MASK instead of making 16 separate queries. */
#define VEXA_ENVIRONMENT_GET_INPUT_BITMASKS (51 | VEXA_ENVIRONMENT_EXPERIMENTAL) /* no data */

/* The number is 2 | 0x800000 = 0x800002, so it does not clash with VEXA_ENVIRONMENT_GET_OVERSCAN,
   which is plain 2. */
#define VEXA_ENVIRONMENT_SET_SAVE_STATE_IN_BACKGROUND                                              \
    (2 | VEXA_ENVIRONMENT_FRONTEND_PRIVATE) /* const bool * */
#define VEXA_ENVIRONMENT_GET_CLEAR_ALL_THREAD_WAITS_CB                                             \
    (3 | VEXA_ENVIRONMENT_FRONTEND_PRIVATE) /* vexa_clear_thread_waits_cb_t * out */
/* The poll type is shifted up by one to leave 0 free for no override: poll type 2 is sent as 3,
   and the receiver subtracts 1 only after it has checked for 0. */
#define VEXA_ENVIRONMENT_POLL_TYPE_OVERRIDE                                                        \
    (4 | VEXA_ENVIRONMENT_FRONTEND_PRIVATE) /* const unsigned *: 0 none, else poll type + 1 */
/* The parts of the save RAM that a save file of exactly a part's size holds on its own (as other
 * programs keep one save memory of a game in a file of that memory's size); asked after each
 * load of a game, before the frontend fills the save RAM from its file. */
#define VEXA_ENVIRONMENT_SET_SAVE_RAM_PARTS                                                        \
    (5 | VEXA_ENVIRONMENT_FRONTEND_PRIVATE) /* const struct vexa_save_ram_parts * */

    /* ------------------------------------------------------------------------------------------
     * Basic types and callbacks handed to the core
     * ------------------------------------------------------------------------------------------ */

    typedef int64_t vexa_time_t; /* microseconds */
    /* Ticks are a separate type because they need not be microseconds; a tick count and a
       vexa_time_t must not be added or compared without a conversion. */
    typedef uint64_t vexa_perf_tick_t;

    /* Declared ahead because vexa_replace_image_index_t names the struct in a parameter list
       before its definition. In C a tag that first appears there is local to that prototype, and
       the callback type would then take a different, incompatible struct. */
    struct vexa_game_info;

    /* The single channel for all requests: cmd picks the meaning and type of data, and the result
       tells whether the request was honoured. An out value should be read only after a true
       result. */
    typedef bool (*vexa_environment_t)(unsigned cmd, void *data);
    /* data null: repeat the previous frame; VEXA_HW_FRAME_BUFFER_VALID: the frame is in the
     * hardware framebuffer. pitch is in bytes. */
    typedef void (*vexa_video_refresh_t)(const void *data, unsigned width, unsigned height,
                                         size_t pitch);
    /* Passes one stereo frame for each call, while the batch form below counts frames and not
       samples: 512 frames are 1024 int16_t values or 2048 bytes. */
    typedef void (*vexa_audio_sample_t)(int16_t left, int16_t right);
    /* Interleaved stereo; answers the number of frames taken. */
    typedef size_t (*vexa_audio_sample_batch_t)(const int16_t *data, size_t frames);
    typedef void (*vexa_input_poll_t)(void);
    /* Everything comes back in one int16_t: a button state, an axis value or the joypad bit mask,
       depending on the device and id asked for. */
    typedef int16_t (*vexa_input_state_t)(unsigned port, unsigned device, unsigned index,
                                          unsigned id);

    /* A printf-style variable argument list without type checking by a format attribute, so each
       argument has to match its conversion: a size_t needs %zu, and an int64_t needs PRId64. */
    typedef void (*vexa_log_printf_t)(enum vexa_log_level level, const char *fmt, ...);
    /* The strength covers the whole range of uint16_t, 0 to 65535; half strength is about 32768. */
    typedef bool (*vexa_set_rumble_state_t)(unsigned port, enum vexa_rumble_effect effect,
                                            uint16_t strength);

    typedef void (*vexa_hw_context_reset_t)(void);
    typedef uintptr_t (*vexa_hw_get_current_framebuffer_t)(void);
    /* A generic function pointer type. The caller converts the result to the real signature before
       calling it, which C allows between function pointer types, whereas a void pointer for code
       is not covered by the C standard. Calling it through this type is valid only for functions
       without arguments and result. */
    typedef void (*vexa_proc_address_t)(void);
    typedef vexa_proc_address_t (*vexa_hw_get_proc_address_t)(const char *sym);

    /* Performance interface. */
    typedef vexa_time_t (*vexa_perf_get_time_usec_t)(void);
    typedef uint64_t (*vexa_get_cpu_features_t)(void);
    typedef vexa_perf_tick_t (*vexa_perf_get_counter_t)(void);
    /* Declared ahead for the same reason as vexa_game_info: the three counter operations below
       name the struct before it is defined. */
    struct vexa_perf_counter;
    typedef void (*vexa_perf_register_t)(struct vexa_perf_counter *counter);
    typedef void (*vexa_perf_start_t)(struct vexa_perf_counter *counter);
    typedef void (*vexa_perf_stop_t)(struct vexa_perf_counter *counter);
    typedef void (*vexa_perf_log_t)(void);

    /* Sensors, LEDs, MIDI. */
    typedef bool (*vexa_set_sensor_state_t)(unsigned port, enum vexa_sensor_action action,
                                            unsigned rate);
    typedef float (*vexa_sensor_get_input_t)(unsigned port, unsigned id);
    typedef void (*vexa_set_led_state_t)(int led, int state);
    typedef bool (*vexa_midi_input_enabled_t)(void);
    typedef bool (*vexa_midi_output_enabled_t)(void);
    /* The byte goes out through the pointer and the result tells whether there was one, so every
       byte value including 0 is valid data. */
    typedef bool (*vexa_midi_read_t)(uint8_t *byte);
    typedef bool (*vexa_midi_write_t)(uint8_t byte, uint32_t delta_time);
    typedef bool (*vexa_midi_flush_t)(void);

    /* Location. */
    typedef bool (*vexa_location_start_t)(void);
    typedef void (*vexa_location_stop_t)(void);
    /* All four values are written through pointers; the result has to be checked before they are
       used. */
    typedef bool (*vexa_location_get_position_t)(double *lat, double *lon, double *horiz_accuracy,
                                                 double *vert_accuracy);
    typedef void (*vexa_location_set_interval_t)(unsigned interval_ms, unsigned interval_distance);
    typedef void (*vexa_location_lifetime_status_t)(void);

    /* Camera. */
    typedef bool (*vexa_camera_start_t)(void);
    typedef void (*vexa_camera_stop_t)(void);
    typedef void (*vexa_camera_lifetime_status_t)(void);
    typedef void (*vexa_camera_frame_raw_framebuffer_t)(const uint32_t *buffer, unsigned width,
                                                        unsigned height, size_t pitch);
    typedef void (*vexa_camera_frame_opengl_texture_t)(unsigned texture_id, unsigned texture_target,
                                                       const float *affine);

    /* Keyboard: down, key code (enum vexa_key), character, modifiers (enum vexa_mod bits). */
    typedef void (*vexa_keyboard_event_t)(bool down, unsigned keycode, uint32_t character,
                                          uint16_t key_modifiers);

    /* Frame time and audio callbacks of the core. */
    typedef void (*vexa_frame_time_callback_t)(vexa_time_t usec);
    typedef void (*vexa_audio_callback_t)(void);
    typedef void (*vexa_audio_set_state_callback_t)(bool enabled);
    /* A callback that the core supplies and the frontend calls; it passes plain values, so nothing
       has to be kept or released by either side. */
    typedef void (*vexa_audio_buffer_status_callback_t)(bool active, unsigned occupancy,
                                                        bool underrun_likely);

    /* Disk control. */
    typedef bool (*vexa_set_eject_state_t)(bool ejected);
    typedef bool (*vexa_get_eject_state_t)(void);
    typedef unsigned (*vexa_get_image_index_t)(void);
    typedef bool (*vexa_set_image_index_t)(unsigned index);
    typedef unsigned (*vexa_get_num_images_t)(void);
    /* Takes the same record as vexa_load_game, so the new content is described by path, data and
       size just like the first one. */
    typedef bool (*vexa_replace_image_index_t)(unsigned index, const struct vexa_game_info *info);
    typedef bool (*vexa_add_image_index_t)(void);
    typedef bool (*vexa_set_initial_image_t)(unsigned index, const char *path);
    /* The caller owns the buffer, and len is its capacity, which has to include the terminating
       NUL. Use the text only after a true result. */
    typedef bool (*vexa_get_image_path_t)(unsigned index, char *path, size_t len);
    typedef bool (*vexa_get_image_label_t)(unsigned index, char *label, size_t len);

    /* The callback answered to VEXA_ENVIRONMENT_GET_CLEAR_ALL_THREAD_WAITS_CB. */
    typedef bool (*vexa_clear_thread_waits_cb_t)(bool enable, void *data);

    /* ------------------------------------------------------------------------------------------
     * Records of the core's description
     * ------------------------------------------------------------------------------------------ */

    struct vexa_system_info
    {
        /* The record holds only pointers, so the texts have to outlive the call that fills it;
           string literals in the core meet that as long as the core stays loaded. */
        const char *library_name;
        const char *library_version;
        const char *valid_extensions; /* '|'-separated, without dots */
        /* Two one-byte bools after three pointers sit at offsets 24 and 25, and alignment pads the
           record to 32 bytes. A new bool would fit in that padding, but a core built earlier would
           not set it. */
        bool need_fullpath;           /* the core wants a path, not the data */
        bool block_extract;           /* archives must not be extracted for it */
    };

    struct vexa_game_geometry
    {
        /* The base size describes the usual picture, and the max size is the bound for buffers
           made once for all frames, so a base size should not exceed the max size. */
        unsigned base_width;
        unsigned base_height;
        unsigned max_width;
        unsigned max_height;
        /* A zero-filled record falls back to the computed ratio: 320 by 240 then gives 1.333. Set
           it explicitly when the pixels are not square. */
        float aspect_ratio; /* 0 or less: width / height */
    };

    struct vexa_system_timing
    {
        /* Both rates are doubles because real machines seldom run at whole numbers. Their quotient
           is the audio due for one video frame: 48000 / 60 is 800 stereo frames. */
        double fps;
        double sample_rate;
    };

    struct vexa_system_av_info
    {
        /* The geometry takes 20 bytes, and the doubles in timing need 8-byte alignment, so timing
           starts at offset 24 and the whole record has 40 bytes. */
        struct vexa_game_geometry geometry;
        struct vexa_system_timing timing;
    };

    struct vexa_game_info
    {
        /* A core that sets need_fullpath works from path; the others take the content from data
           and size. Code that accepts both has to check data for null before it reads size bytes
           from it. */
        const char *path;
        const void *data;
        size_t size;
        const char *meta;
    };

    /* Extended content information answered to VEXA_ENVIRONMENT_GET_GAME_INFO_EXT, one per
     * content file. */
    struct vexa_game_info_ext
    {
        /* The names of the content are already split into parts, so a core need not parse path
           text. file_in_archive tells whether the archive members or full_path describe where the
           content lies. */
        const char *full_path;
        const char *archive_path;
        const char *archive_file;
        const char *dir;
        const char *name;
        const char *ext;
        const char *meta;
        const void *data;
        uint64_t size;
        bool file_in_archive;
        /* Tells whether data stays valid beyond the loading of the game; when it is false, a core
           that needs the content later has to make its own copy. */
        bool persistent_data;
    };

    /* Per-extension overrides; an array ends with a null extensions pointer. */
    struct vexa_system_content_info_override
    {
        /* The entry with the null pointer is the end marker, so an empty text does not end the
           array. Each entry can cover several extensions at once, as "bin|img" does. */
        const char *extensions; /* '|'-separated */
        bool need_fullpath;
        bool persistent_data;
    };

    /* ------------------------------------------------------------------------------------------
     * Core options and input description
     * ------------------------------------------------------------------------------------------ */

    /* SET_VARIABLES: value is "description; value1|value2|..."; arrays end with a null key.
     * GET_VARIABLE: the frontend answers value with a text it owns. */
    struct vexa_variable
    {
        /* As an example, the value "Speed; slow|normal|fast" splits at the first semicolon into
           the description and at the bars into three choices, which is why neither character can
           be part of those texts without changing the split. */
        const char *key;
        const char *value;
    };

/* Part of the binary layout and not just a limit: it dimensions the array inside
   vexa_core_option_definition, so changing it moves default_value and the start of every following
   array element. */
#define VEXA_NUM_CORE_OPTION_VALUES_MAX 128

    struct vexa_core_option_value
    {
        /* The stored and compared text is value; label is only for display, and a reader shows
           value when label is null. */
        const char *value;
        const char *label; /* may be null */
    };

    /* Arrays end with a null key; values end with a null value unless all 128 are used. */
    struct vexa_core_option_definition
    {
        const char *key;
        const char *desc;
        const char *info;
        /* Embedded in the record: 128 entries of 16 bytes take 2048 bytes, so default_value lies
           at offset 2072 and one definition has 2080 bytes. A full array has no end marker, so a
           loop has to check the index against the maximum before it looks for the null value. */
        struct vexa_core_option_value values[VEXA_NUM_CORE_OPTION_VALUES_MAX];
        /* Refers to a choice by its text and not by its index, so it has to match one of the
           values exactly. */
        const char *default_value;
    };

    struct vexa_core_options_intl
    {
        /* Both pointers lead to arrays that end with a null key. The local one supplements this
           one, so a reader needs us as the fallback when local is null or lacks a key. */
        struct vexa_core_option_definition *us;
        struct vexa_core_option_definition *local; /* may be null */
    };

    struct vexa_core_option_display
    {
        /* Matches an option by key, and only its visibility is carried here; the value of the
           option is not part of the record. */
        const char *key;
        bool visible;
    };

    /* Arrays end with a null description. */
    struct vexa_input_descriptor
    {
        /* The first four members are the arguments of vexa_input_state_t in the same order, so a
           descriptor labels exactly one query. As an example, port 0, device 1, index 0, id 8
           labels button A of the first joypad. */
        unsigned port;
        unsigned device;
        unsigned index;
        unsigned id;
        const char *description;
    };

    struct vexa_controller_description
    {
        const char *desc;
        /* May be a base type or a number made with VEXA_DEVICE_SUBCLASS; it is the kind of number
           that vexa_set_controller_port_device takes. */
        unsigned id; /* device type */
    };

    /* One per port; the array ends with a null types pointer. */
    struct vexa_controller_info
    {
        /* Two ways of counting meet here: this list is counted by num_types, while the outer array
           of ports runs until types is null. A port's number is its position in the outer array,
           so a port cannot be left out in the middle. */
        const struct vexa_controller_description *types;
        unsigned num_types;
    };

    struct vexa_subsystem_memory_info
    {
        const char *extension;
        /* The number to pass to vexa_get_memory_data and vexa_get_memory_size. It starts at 0x100,
           so it cannot be confused with the ordinary memory ids 0 to 3. */
        unsigned type; /* memory id, VEXA_MEMORY_SUBSYSTEM_FIRST and up */
    };

    struct vexa_subsystem_rom_info
    {
        const char *desc;
        const char *valid_extensions;
        bool need_fullpath;
        bool block_extract;
        /* Tells whether the slot must be filled. need_fullpath and block_extract apply to this
           slot alone here, while vexa_system_info holds them for ordinary content. */
        bool required;
        const struct vexa_subsystem_memory_info *memory;
        unsigned num_memory;
    };

    /* Arrays end with a null ident. */
    struct vexa_subsystem_info
    {
        const char *desc;
        /* The text that identifies the subsystem and, when null, ends the array; desc is the
           readable counterpart. The slots in roms are counted by num_roms and need no end marker. */
        const char *ident;
        const struct vexa_subsystem_rom_info *roms;
        unsigned num_roms;
        unsigned id; /* game type for vexa_load_game_special */
    };

    /* ------------------------------------------------------------------------------------------
     * Service records: the frontend fills the operations, the core calls them
     * ------------------------------------------------------------------------------------------ */

    struct vexa_log_callback
    {
        /* Wrapped in a record so that the request passes a pointer to data, into which the
           frontend writes the function pointer. A core that gets false has no logger and must not
           call this member. */
        vexa_log_printf_t log;
    };

    struct vexa_perf_counter
    {
        const char *ident;
        /* The value at the latest start; each stop can add the difference to total. Started at
           1000 and stopped at 1400, a counter gains 400 ticks. As there is one start member,
           nested or parallel use of the same counter overwrites it. */
        vexa_perf_tick_t start;
        vexa_perf_tick_t total;
        /* The average cost is total / call_cnt, which needs a check for 0 on a counter that never
           ran. */
        vexa_perf_tick_t call_cnt;
        bool registered;
    };

    struct vexa_perf_callback
    {
        vexa_perf_get_time_usec_t get_time_usec;
        vexa_get_cpu_features_t get_cpu_features;
        vexa_perf_get_counter_t get_perf_counter;
        /* perf_log takes no counter, so what it can report has to come from earlier registrations.
           The counter is passed by pointer and should therefore live as long as the core, for
           example in static storage. */
        vexa_perf_register_t perf_register;
        vexa_perf_start_t perf_start;
        vexa_perf_stop_t perf_stop;
        vexa_perf_log_t perf_log;
    };

    struct vexa_rumble_interface
    {
        vexa_set_rumble_state_t set_rumble_state;
    };

    struct vexa_sensor_interface
    {
        /* A reading makes sense only after the matching enable action for the same port has
           answered true. */
        vexa_set_sensor_state_t set_sensor_state;
        vexa_sensor_get_input_t get_sensor_input;
    };

    struct vexa_led_interface
    {
        vexa_set_led_state_t set_led_state;
    };

    struct vexa_midi_interface
    {
        /* Input and output are asked about separately, as a device may offer only one of them;
           read belongs to the first, write and flush to the second. */
        vexa_midi_input_enabled_t input_enabled;
        vexa_midi_output_enabled_t output_enabled;
        vexa_midi_read_t read;
        vexa_midi_write_t write;
        vexa_midi_flush_t flush;
    };

    struct vexa_location_callback
    {
        vexa_location_start_t start;                   /* frontend */
        vexa_location_stop_t stop;                     /* frontend */
        vexa_location_get_position_t get_position;     /* frontend */
        vexa_location_set_interval_t set_interval;     /* frontend */
        /* Filled by the core before the request, in contrast to the four operations above, which
           are valid only after the request has succeeded. */
        vexa_location_lifetime_status_t initialized;   /* core */
        vexa_location_lifetime_status_t deinitialized; /* core */
    };

    struct vexa_camera_callback
    {
        uint64_t caps; /* bits of enum vexa_camera_buffer; nonzero: the core wants a camera */
        /* The wanted picture size, set by the core along with caps and its callbacks before the
           request. */
        unsigned width;
        unsigned height;
        vexa_camera_start_t start;                                 /* frontend */
        vexa_camera_stop_t stop;                                   /* frontend */
        /* The frontend delivers a frame through the callback that fits the buffer kind, so each
           kind named in caps needs its callback set. */
        vexa_camera_frame_raw_framebuffer_t frame_raw_framebuffer; /* core */
        vexa_camera_frame_opengl_texture_t frame_opengl_texture;   /* core */
        vexa_camera_lifetime_status_t initialized;                 /* core */
        vexa_camera_lifetime_status_t deinitialized;               /* core */
    };

    struct vexa_keyboard_callback
    {
        vexa_keyboard_event_t callback;
    };

    struct vexa_frame_time_callback
    {
        vexa_frame_time_callback_t callback;
        /* In microseconds, like every vexa_time_t: 60 frames per second make 1000000 / 60, about
           16667. */
        vexa_time_t reference; /* the nominal frame time */
    };

    struct vexa_audio_callback
    {
        vexa_audio_callback_t callback;
        /* Tells the core when audio is switched on or off, so a core that produces sound from
           callback can stop and resume its own work. */
        vexa_audio_set_state_callback_t set_state;
    };

    struct vexa_audio_buffer_status_callback
    {
        vexa_audio_buffer_status_callback_t callback;
    };

    struct vexa_disk_control_callback
    {
        /* The tray state comes as an argument, true for open and false for closed, so one
           operation covers both directions and get_eject_state reads the state back. */
        vexa_set_eject_state_t set_eject_state;
        vexa_get_eject_state_t get_eject_state;
        vexa_get_image_index_t get_image_index;
        vexa_set_image_index_t set_image_index;
        vexa_get_num_images_t get_num_images;
        /* add_image_index takes no content, so a new disk needs two steps: with 2 images, adding
           creates index 2, and this operation then gives index 2 its content. */
        vexa_replace_image_index_t replace_image_index;
        vexa_add_image_index_t add_image_index;
    };

    /* The record of VEXA_ENVIRONMENT_SET_DISK_CONTROL_EXT_INTERFACE: the seven operations above
     * followed by three more. */
    struct vexa_disk_control_ext_callback
    {
        /* The first seven members repeat vexa_disk_control_callback in type and order, so both
           records agree on the offsets 0 to 55. A change to one has to be made in the other as
           well. */
        vexa_set_eject_state_t set_eject_state;
        vexa_get_eject_state_t get_eject_state;
        vexa_get_image_index_t get_image_index;
        vexa_set_image_index_t set_image_index;
        vexa_get_num_images_t get_num_images;
        vexa_replace_image_index_t replace_image_index;
        vexa_add_image_index_t add_image_index;
        /* Carries a path along with the index, so the core can check that the image at that index
           is still the expected one before it starts with it. */
        vexa_set_initial_image_t set_initial_image;
        vexa_get_image_path_t get_image_path;
        /* Together with get_image_path this reads text into a buffer of the caller, so the core
           hands out no pointer to its own image list. */
        vexa_get_image_label_t get_image_label;
    };

    struct vexa_hw_render_callback
    {
        enum vexa_hw_context_type context_type;
        /* Called when a context has come into being; objects from an earlier context are gone by
           then and have to be created again, not merely bound. */
        vexa_hw_context_reset_t context_reset;                     /* core */
        vexa_hw_get_current_framebuffer_t get_current_framebuffer; /* frontend */
        vexa_hw_get_proc_address_t get_proc_address;               /* frontend */
        /* With a 4-byte enumeration, padding and three 8-byte pointers in front, this member lies
           at offset 32, so the older record has 33 meaningful bytes. Code that handles the older
           request must not read past it and has to supply its own values for all members below.
           Nothing may be inserted above this member. */
        bool depth;
        /* The older record (VEXA_ENVIRONMENT_SET_HW_RENDER_OLD) ends here. */
        bool stencil;
        bool bottom_left_origin;
        /* The two version members select the API version within the chosen context_type, for
           example 3 and 3 for OpenGL 3.3. */
        unsigned version_major;
        unsigned version_minor;
        bool cache_context;
        /* The counterpart of context_reset with the same function type; it is the last chance to
           release objects while the old context still exists. */
        vexa_hw_context_reset_t context_destroy; /* core */
        bool debug_context;
    };

/* Bytes of the older hardware-render record: everything up to and including `depth`. */
#define VEXA_HW_RENDER_CALLBACK_OLD_SIZE                                                           \
    (offsetof(struct vexa_hw_render_callback, depth) + sizeof(bool))

    enum vexa_hw_render_interface_type
    {
        /* Vulkan has the value 0, so a zero-filled head looks like a valid Vulkan interface; the
           version member has to be checked as well. */
        VEXA_HW_RENDER_INTERFACE_VULKAN = 0,
        VEXA_HW_RENDER_INTERFACE_D3D9 = 1,
        VEXA_HW_RENDER_INTERFACE_D3D10 = 2,
        VEXA_HW_RENDER_INTERFACE_D3D11 = 3,
        VEXA_HW_RENDER_INTERFACE_D3D12 = 4,
        VEXA_HW_RENDER_INTERFACE_GSKIT_PS2 = 5,

        VEXA_HW_RENDER_INTERFACE_DUMMY = 0x7fffffff
    };

    /* Head of every API-specific render interface answered to
     * VEXA_ENVIRONMENT_GET_HW_RENDER_INTERFACE. */
    struct vexa_hw_render_interface
    {
        /* Has to remain the first member of every API-specific record, as the cast from this head
           to the longer record relies on the same offsets. */
        enum vexa_hw_render_interface_type interface_type;
        unsigned interface_version;
    };

    enum vexa_hw_render_context_negotiation_interface_type
    {
        /* Numbered separately from vexa_hw_render_interface_type; the two happen to agree on 0 for
           Vulkan, but the types are not interchangeable. */
        VEXA_HW_RENDER_CONTEXT_NEGOTIATION_INTERFACE_VULKAN = 0,

        VEXA_HW_RENDER_CONTEXT_NEGOTIATION_INTERFACE_DUMMY = 0x7fffffff
    };

    /* Head of the record kept from VEXA_ENVIRONMENT_SET_HW_RENDER_CONTEXT_NEGOTIATION_INTERFACE. */
    struct vexa_hw_render_context_negotiation_interface
    {
        /* The reader decides from these two members how the longer record behind the head is laid
           out, so the core has to fill both before the request. */
        enum vexa_hw_render_context_negotiation_interface_type interface_type;
        unsigned interface_version;
    };

/* Software framebuffer request of VEXA_ENVIRONMENT_GET_CURRENT_SOFTWARE_FRAMEBUFFER. */
#define VEXA_MEMORY_ACCESS_WRITE (1 << 0)
/* A core that only draws asks for write access; one that blends with what it drew needs both bits,
   1 | 2 = 3. */
#define VEXA_MEMORY_ACCESS_READ (1 << 1)
/* Has the same number as VEXA_MEMORY_ACCESS_WRITE but belongs to memory_flags, not access_flags;
   mixing up the two members goes unnoticed by the compiler. */
#define VEXA_MEMORY_TYPE_CACHED (1 << 0)

    struct vexa_framebuffer
    {
        /* Row y starts at data + y * pitch in bytes. The core must use the pitch and the format
           answered here: a 320 pixel row of 16-bit pixels has 640 bytes, but the pitch may be
           1024. To show the frame, the same data and pitch go to the video callback. */
        void *data;                    /* out */
        unsigned width;                /* in */
        unsigned height;               /* in */
        size_t pitch;                  /* out */
        enum vexa_pixel_format format; /* out */
        unsigned access_flags;         /* in: VEXA_MEMORY_ACCESS_* */
        unsigned memory_flags;         /* out: VEXA_MEMORY_TYPE_* */
    };

    /* One region of the core's address space (eight 64-bit words). */
    struct vexa_memory_descriptor
    {
        /* With 64-bit pointers and size_t the eight members have no padding, and one descriptor
           takes 64 bytes. The alignment and minimum size fields have to be extracted by shifting,
           as they are not single flags. */
        uint64_t flags; /* VEXA_MEMDESC_* */
        void *ptr;
        /* Counted from ptr, so several descriptors can share one base pointer and differ only in
           this member. */
        size_t offset;
        size_t start;
        size_t select;
        size_t disconnect;
        size_t len;
        const char *addrspace; /* may be null */
    };

    struct vexa_memory_map
    {
        /* Counted by num_descriptors, so a descriptor with a null ptr does not end the list. */
        const struct vexa_memory_descriptor *descriptors;
        unsigned num_descriptors;
    };

    /* One part of the save RAM (VEXA_MEMORY_SAVE_RAM): a save file of size bytes fills it from
     * offset, and leaves the rest of the memory as the core set it. */
    struct vexa_save_ram_part
    {
        /* With parts {0, 32768} and {32768, 16}, a file of 32768 bytes fills the first part and
           one of 16 bytes fills bytes 32768 to 32783. The file size alone picks the part, so the
           sizes of the parts should differ. offset + size has to stay within the answer of
           vexa_get_memory_size. */
        size_t offset;
        size_t size;
        const char *name; /* what the part holds, for messages ("SRAM") */
    };

    struct vexa_save_ram_parts
    {
        /* The names and the array are reached by pointer, so they have to stay valid for as long
           as the frontend may use them; static constant data does. */
        const struct vexa_save_ram_part *parts;
        unsigned num_parts;
    };

    struct vexa_message
    {
        const char *msg;
        /* The real time depends on the frame rate: 180 frames last 3 seconds at 60 frames per
           second and 3.6 seconds at 50. */
        unsigned frames; /* display time in video frames */
    };

    struct vexa_message_ext
    {
        const char *msg;
        /* Independent of the frame rate, unlike the frames member of vexa_message: 3 seconds are
           3000 here. */
        unsigned duration; /* milliseconds */
        unsigned priority; /* higher wins */
        enum vexa_log_level level;
        enum vexa_message_target target;
        enum vexa_message_type type;
        /* Has to be signed for the -1; the range -128 to 127 holds 0 to 100 as well. A zero-filled
           record means 0 percent and not indeterminate. */
        int8_t progress; /* percent, -1 indeterminate */
    };

    struct vexa_fastforwarding_override
    {
        /* A zero-filled record has the ratio 0, which is not below 0; to keep the frontend's
           ratio, a negative value such as -1 has to be stored. */
        float ratio; /* below 0: the frontend's own ratio applies */
        bool fastforward;
        bool notification;
        /* Separate from fastforward, so a core can block the user's toggle in either state. */
        bool inhibit_toggle;
    };

    /* ------------------------------------------------------------------------------------------
     * Virtual file system, interface version 3
     * ------------------------------------------------------------------------------------------ */

#define VEXA_VFS_INTERFACE_VERSION 3

    /* Both handles are opaque to the core. */
    struct vexa_vfs_file_handle;
    /* The two handle types are never completed here, so a core can hold them only by pointer;
       sizeof, copying or member access does not compile. As they are distinct types, passing a
       directory handle to a file operation is caught by the compiler. */
    struct vexa_vfs_dir_handle;

#define VEXA_VFS_FILE_ACCESS_READ (1 << 0)  /* the file must exist */
#define VEXA_VFS_FILE_ACCESS_WRITE (1 << 1) /* created or truncated */
/* The OR of both bits, 1 | 2 = 3. Test for read or write access with &, since ==
   VEXA_VFS_FILE_ACCESS_WRITE is false for this combined mode. */
#define VEXA_VFS_FILE_ACCESS_READ_WRITE (VEXA_VFS_FILE_ACCESS_READ | VEXA_VFS_FILE_ACCESS_WRITE)
/* A modifier added to a mode with write access, as in 2 | 4 = 6, and not an access mode of its
   own, since it grants neither reading nor writing. */
#define VEXA_VFS_FILE_ACCESS_UPDATE_EXISTING (1 << 2)

#define VEXA_VFS_FILE_ACCESS_HINT_NONE 0

/* These match the usual values of SEEK_SET, SEEK_CUR and SEEK_END, but the C standard does not fix
   those numbers, so portable code translates between the two sets. */
#define VEXA_VFS_SEEK_POSITION_START 0
#define VEXA_VFS_SEEK_POSITION_CURRENT 1
#define VEXA_VFS_SEEK_POSITION_END 2

/* A directory answers 1 | 2 = 3, a plain file 1. In an answer of 0 the valid bit is clear, so the
   size output is not to be used. */
#define VEXA_VFS_STAT_IS_VALID (1 << 0)
#define VEXA_VFS_STAT_IS_DIRECTORY (1 << 1)

    typedef const char *(*vexa_vfs_get_path_t)(struct vexa_vfs_file_handle *stream);
    /* The handle obtained here is released with the close operation of the same table and not with
       free, as only the frontend knows what is behind it. */
    typedef struct vexa_vfs_file_handle *(*vexa_vfs_open_t)(const char *path, unsigned mode,
                                                            unsigned hints);
    typedef int (*vexa_vfs_close_t)(struct vexa_vfs_file_handle *stream);
    typedef int64_t (*vexa_vfs_size_t)(struct vexa_vfs_file_handle *stream);
    typedef int64_t (*vexa_vfs_tell_t)(struct vexa_vfs_file_handle *stream);
    /* The offset is signed: -16 from VEXA_VFS_SEEK_POSITION_END addresses the last 16 bytes of a
       file. */
    typedef int64_t (*vexa_vfs_seek_t)(struct vexa_vfs_file_handle *stream, int64_t offset,
                                       int seek_position);
    /* The length is unsigned, but the answer is signed, which leaves negative values for errors.
       Fewer bytes than asked for can come back, so compare the answer with len before using the
       whole buffer. */
    typedef int64_t (*vexa_vfs_read_t)(struct vexa_vfs_file_handle *stream, void *s, uint64_t len);
    typedef int64_t (*vexa_vfs_write_t)(struct vexa_vfs_file_handle *stream, const void *s,
                                        uint64_t len);
    typedef int (*vexa_vfs_flush_t)(struct vexa_vfs_file_handle *stream);
    typedef int (*vexa_vfs_remove_t)(const char *path);
    typedef int (*vexa_vfs_rename_t)(const char *old_path, const char *new_path);
    typedef int64_t (*vexa_vfs_truncate_t)(struct vexa_vfs_file_handle *stream, int64_t length);
    /* The result holds the VEXA_VFS_STAT_* bits, and the size goes out separately. An int32_t ends
       at 2147483647, so the size of larger files has to come from the 64-bit size operation on an
       open handle. */
    typedef int (*vexa_vfs_stat_t)(const char *path, int32_t *size);
    typedef int (*vexa_vfs_mkdir_t)(const char *dir);
    typedef struct vexa_vfs_dir_handle *(*vexa_vfs_opendir_t)(const char *dir, bool include_hidden);
    /* Moves to the next entry and answers false when there is none, so it is called before the
       first entry is looked at: while (readdir(d)) { dirent_get_name(d); }. */
    typedef bool (*vexa_vfs_readdir_t)(struct vexa_vfs_dir_handle *dirstream);
    /* Describes the entry reached by the last successful readdir. Copy the name if it is needed
       after the next step or after closedir. */
    typedef const char *(*vexa_vfs_dirent_get_name_t)(struct vexa_vfs_dir_handle *dirstream);
    typedef bool (*vexa_vfs_dirent_is_dir_t)(struct vexa_vfs_dir_handle *dirstream);
    typedef int (*vexa_vfs_closedir_t)(struct vexa_vfs_dir_handle *dirstream);

    struct vexa_vfs_interface
    {
        /* The 19 operations are found by position, so the table is 152 bytes long with 64-bit
           pointers. New operations belong at the end together with a higher interface version;
           inserting or reordering makes a core that is already built call the wrong function. */
        vexa_vfs_get_path_t get_path;
        vexa_vfs_open_t open;
        vexa_vfs_close_t close;
        vexa_vfs_size_t size;
        vexa_vfs_tell_t tell;
        vexa_vfs_seek_t seek;
        vexa_vfs_read_t read;
        vexa_vfs_write_t write;
        vexa_vfs_flush_t flush;
        /* The operations without a handle, such as this one, rename, stat and mkdir, work on paths
           and need no open stream. */
        vexa_vfs_remove_t remove;
        vexa_vfs_rename_t rename;
        vexa_vfs_truncate_t truncate;
        vexa_vfs_stat_t stat;
        vexa_vfs_mkdir_t mkdir;
        vexa_vfs_opendir_t opendir;
        vexa_vfs_readdir_t readdir;
        vexa_vfs_dirent_get_name_t dirent_get_name;
        vexa_vfs_dirent_is_dir_t dirent_is_dir;
        vexa_vfs_closedir_t closedir;
    };

    struct vexa_vfs_interface_info
    {
        uint32_t required_interface_version; /* in; the frontend writes the version it gives */
        /* Points at a table of the frontend, which the core reads and does not free. Use it only
           after the request has answered true and the version above has been checked. */
        struct vexa_vfs_interface *iface;    /* out */
    };

    /* ------------------------------------------------------------------------------------------
     * Typedef names, so that C code may write the record names without `struct`/`enum`
     * ------------------------------------------------------------------------------------------ */

    typedef enum vexa_language vexa_language;
    /* C keeps tags apart from ordinary names, so the same word can serve as both. In C++ the name
       is usable already, and repeating it as a typedef is permitted. */
    typedef enum vexa_pixel_format vexa_pixel_format;
    typedef enum vexa_log_level vexa_log_level;
    typedef enum vexa_hw_context_type vexa_hw_context_type;
    typedef enum vexa_rumble_effect vexa_rumble_effect;
    typedef enum vexa_sensor_action vexa_sensor_action;
    typedef enum vexa_key vexa_key;
    typedef enum vexa_mod vexa_mod;
    typedef enum vexa_message_target vexa_message_target;
    typedef enum vexa_message_type vexa_message_type;
    typedef struct vexa_system_info vexa_system_info;
    typedef struct vexa_game_geometry vexa_game_geometry;
    typedef struct vexa_system_timing vexa_system_timing;
    typedef struct vexa_system_av_info vexa_system_av_info;
    typedef struct vexa_game_info vexa_game_info;
    typedef struct vexa_game_info_ext vexa_game_info_ext;
    typedef struct vexa_system_content_info_override vexa_system_content_info_override;
    typedef struct vexa_variable vexa_variable;
    typedef struct vexa_core_option_value vexa_core_option_value;
    typedef struct vexa_core_option_definition vexa_core_option_definition;
    typedef struct vexa_core_options_intl vexa_core_options_intl;
    typedef struct vexa_core_option_display vexa_core_option_display;
    typedef struct vexa_input_descriptor vexa_input_descriptor;
    typedef struct vexa_controller_description vexa_controller_description;
    typedef struct vexa_controller_info vexa_controller_info;
    typedef struct vexa_subsystem_memory_info vexa_subsystem_memory_info;
    typedef struct vexa_subsystem_rom_info vexa_subsystem_rom_info;
    typedef struct vexa_subsystem_info vexa_subsystem_info;
    typedef struct vexa_log_callback vexa_log_callback;
    typedef struct vexa_perf_counter vexa_perf_counter;
    typedef struct vexa_perf_callback vexa_perf_callback;
    typedef struct vexa_rumble_interface vexa_rumble_interface;
    typedef struct vexa_sensor_interface vexa_sensor_interface;
    typedef struct vexa_led_interface vexa_led_interface;
    typedef struct vexa_midi_interface vexa_midi_interface;
    typedef struct vexa_location_callback vexa_location_callback;
    typedef struct vexa_camera_callback vexa_camera_callback;
    typedef struct vexa_keyboard_callback vexa_keyboard_callback;
    typedef struct vexa_frame_time_callback vexa_frame_time_callback;
    typedef struct vexa_audio_callback vexa_audio_callback;
    typedef struct vexa_audio_buffer_status_callback vexa_audio_buffer_status_callback;
    typedef struct vexa_disk_control_callback vexa_disk_control_callback;
    typedef struct vexa_disk_control_ext_callback vexa_disk_control_ext_callback;
    typedef struct vexa_hw_render_callback vexa_hw_render_callback;
    typedef struct vexa_hw_render_interface vexa_hw_render_interface;
    typedef struct vexa_hw_render_context_negotiation_interface
        vexa_hw_render_context_negotiation_interface;
    typedef struct vexa_framebuffer vexa_framebuffer;
    typedef struct vexa_memory_descriptor vexa_memory_descriptor;
    typedef struct vexa_memory_map vexa_memory_map;
    typedef struct vexa_save_ram_part vexa_save_ram_part;
    typedef struct vexa_save_ram_parts vexa_save_ram_parts;
    typedef struct vexa_message vexa_message;
    typedef struct vexa_message_ext vexa_message_ext;
    typedef struct vexa_fastforwarding_override vexa_fastforwarding_override;
    /* Names an incomplete type, so only pointers to it can be declared; the typedef does not make
       the handle any less opaque. */
    typedef struct vexa_vfs_file_handle vexa_vfs_file_handle;
    typedef struct vexa_vfs_dir_handle vexa_vfs_dir_handle;
    typedef struct vexa_vfs_interface vexa_vfs_interface;
    typedef struct vexa_vfs_interface_info vexa_vfs_interface_info;

    /* ------------------------------------------------------------------------------------------
     * Entry points a core exports, in the order the frontend binds them
     * ------------------------------------------------------------------------------------------ */

    VEXA_API void vexa_init(void);
    VEXA_API void vexa_deinit(void);
    /* Compared with VEXA_API_VERSION before any record is exchanged, since the layouts above are
       only agreed on for the same version. It takes no pointers, so it is callable whatever the
       version is. */
    VEXA_API unsigned vexa_api_version(void);
    /* Fills a record that the caller owns; the caller does not free the texts inside it. */
    VEXA_API void vexa_get_system_info(struct vexa_system_info *info);
    VEXA_API void vexa_get_system_av_info(struct vexa_system_av_info *info);
    /* The channel for all VEXA_ENVIRONMENT_* requests; a core cannot make any of them before it
       has this callback, so it should check for null where the order of calls is uncertain. */
    VEXA_API void vexa_set_environment(vexa_environment_t cb);
    VEXA_API void vexa_set_video_refresh(vexa_video_refresh_t cb);
    VEXA_API void vexa_set_audio_sample(vexa_audio_sample_t cb);
    VEXA_API void vexa_set_audio_sample_batch(vexa_audio_sample_batch_t cb);
    VEXA_API void vexa_set_input_poll(vexa_input_poll_t cb);
    VEXA_API void vexa_set_input_state(vexa_input_state_t cb);
    /* The device may carry a subclass in its upper bits: 0x101 is a joypad of subclass 0. A core
       that knows only base types masks it with VEXA_DEVICE_MASK. */
    VEXA_API void vexa_set_controller_port_device(unsigned in_port, unsigned device);
    VEXA_API void vexa_reset(void);
    VEXA_API void vexa_run(void);
    /* Gives the buffer size for vexa_serialize: the caller asks, allocates that many bytes and
       passes the same size along. Under VEXA_SERIALIZATION_QUIRK_CORE_VARIABLE_SIZE an earlier
       answer should not be reused. */
    VEXA_API size_t vexa_serialize_size(void);
    VEXA_API bool vexa_serialize(void *data, size_t size);
    /* Takes const data, so the state in the buffer survives and can be loaded again. The result
       has to be checked, since a state of the wrong size or kind can be refused. */
    VEXA_API bool vexa_unserialize(const void *data, size_t size);
    VEXA_API void vexa_cheat_reset(void);
    VEXA_API void vexa_cheat_set(unsigned index, bool enabled, const char *codeLine);
    VEXA_API bool vexa_load_game(const struct vexa_game_info *game);
    /* info points at num_info consecutive records, one for each content file, and game_type is the
       id of a vexa_subsystem_info. */
    VEXA_API bool vexa_load_game_special(unsigned game_type, const struct vexa_game_info *info,
                                         size_t num_info);
    VEXA_API void vexa_unload_game(void);
    VEXA_API unsigned vexa_get_region(void);
    /* Used as a pair with vexa_get_memory_size for the same id. The memory belongs to the core and
       is read and written in place, so the pointer must not be freed or used after the game is
       unloaded. A memory that does not exist is recognised by a null pointer or a size of 0. */
    VEXA_API void *vexa_get_memory_data(unsigned id);
    VEXA_API size_t vexa_get_memory_size(unsigned id);

/* The 25 entry points in binding order: X(name) for each. */
#define VEXA_ENTRY_POINTS(X)                                                                       \
    X(vexa_init)                                                                                   \
    X(vexa_deinit)                                                                                 \
    X(vexa_api_version)                                                                            \
    X(vexa_get_system_info)                                                                        \
    X(vexa_get_system_av_info)                                                                     \
    X(vexa_set_environment)                                                                        \
    X(vexa_set_video_refresh)                                                                      \
    X(vexa_set_audio_sample)                                                                       \
    X(vexa_set_audio_sample_batch)                                                                 \
    X(vexa_set_input_poll)                                                                         \
    X(vexa_set_input_state)                                                                        \
    X(vexa_set_controller_port_device)                                                             \
    X(vexa_reset)                                                                                  \
    X(vexa_run)                                                                                    \
    X(vexa_serialize_size)                                                                         \
    X(vexa_serialize)                                                                              \
    X(vexa_unserialize)                                                                            \
    X(vexa_cheat_reset)                                                                            \
    X(vexa_cheat_set)                                                                              \
    X(vexa_load_game)                                                                              \
    X(vexa_load_game_special)                                                                      \
    X(vexa_unload_game)                                                                            \
    X(vexa_get_region)                                                                             \
    X(vexa_get_memory_data)                                                                        \
    X(vexa_get_memory_size)

    /* The same entry points as function pointer types (name##_fn), for a frontend that binds them
     * at run time. */
    typedef void (*vexa_init_fn)(void);
    /* The suffix lets the list above generate code: with #define X(name) name##_fn name; the list
       expands to members such as vexa_deinit_fn vexa_deinit;, and #name gives the symbol to look
       up. A new entry point therefore needs a declaration, a line in the list and a type here, all
       with matching names. */
    typedef void (*vexa_deinit_fn)(void);
    typedef unsigned (*vexa_api_version_fn)(void);
    typedef void (*vexa_get_system_info_fn)(struct vexa_system_info *info);
    /* Each type repeats the signature of its declaration by hand. A mismatch is not noticed when a
       looked-up address is converted to the type, and the call would then pass wrong arguments, so
       both have to be changed together. */
    typedef void (*vexa_get_system_av_info_fn)(struct vexa_system_av_info *info);
    typedef void (*vexa_set_environment_fn)(vexa_environment_t cb);
    typedef void (*vexa_set_video_refresh_fn)(vexa_video_refresh_t cb);
    typedef void (*vexa_set_audio_sample_fn)(vexa_audio_sample_t cb);
    typedef void (*vexa_set_audio_sample_batch_fn)(vexa_audio_sample_batch_t cb);
    typedef void (*vexa_set_input_poll_fn)(vexa_input_poll_t cb);
    typedef void (*vexa_set_input_state_fn)(vexa_input_state_t cb);
    typedef void (*vexa_set_controller_port_device_fn)(unsigned in_port, unsigned device);
    typedef void (*vexa_reset_fn)(void);
    typedef void (*vexa_run_fn)(void);
    typedef size_t (*vexa_serialize_size_fn)(void);
    typedef bool (*vexa_serialize_fn)(void *data, size_t size);
    typedef bool (*vexa_unserialize_fn)(const void *data, size_t size);
    typedef void (*vexa_cheat_reset_fn)(void);
    typedef void (*vexa_cheat_set_fn)(unsigned index, bool enabled, const char *codeLine);
    typedef bool (*vexa_load_game_fn)(const struct vexa_game_info *game);
    /* As in the declaration, num_info is a size_t, while game_type is a 32-bit unsigned; the types
       have to match exactly for a call through the pointer to be defined. */
    typedef bool (*vexa_load_game_special_fn)(unsigned game_type, const struct vexa_game_info *info,
                                              size_t num_info);
    typedef void (*vexa_unload_game_fn)(void);
    typedef unsigned (*vexa_get_region_fn)(void);
    typedef void *(*vexa_get_memory_data_fn)(unsigned id);
    typedef size_t (*vexa_get_memory_size_fn)(unsigned id);

#ifdef __cplusplus
}
#endif

#endif /* VANTRIC_H__ */
