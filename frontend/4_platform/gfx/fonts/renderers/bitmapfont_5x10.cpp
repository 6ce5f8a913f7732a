// The built-in 5 x 10 pixel font. The printable ASCII glyphs are drawn as 5 x 9 shapes (one value
// per column, bit 0 at the top) on rows 1 to 9 of their 10-row cell: capitals and the x-height
// stand on row 7, the baseline, and the descenders of g, j, p, q and y take rows 8 and 9 below it
// (the line's two descender rows). The letters of Latin-1 and Latin Extended-A and -B are built
// from their base letter and a mark: a lowercase letter keeps its shape and takes the mark on rows
// 1 and 2 (where the dot of i sits), a capital gives up its second row to take the mark on rows 0
// and 1, and the marks below (cedilla, ogonek, comma, dot) take the descender rows. The table is
// packed at start into the stored form: BITMAP_FONT_5X10_GLYPHS glyphs of 7 bytes, pixel (x, y) at
// bit y * 5 + x.
#include "4_platform/gfx/fonts/font_backend.h"

#include <array>

namespace
{

constexpr uint16_t ascii_columns[95][5] = {
    {0x00, 0x00, 0x00, 0x00, 0x00},      // ' '
    {0x00, 0x00, 0x5F, 0x00, 0x00},      // '!'
    {0x00, 0x07, 0x00, 0x07, 0x00},      // '"'
    {0x14, 0x7F, 0x14, 0x7F, 0x14},      // '#'
    {0x24, 0x2A, 0x7F, 0x2A, 0x12},      // '$'
    {0x23, 0x13, 0x08, 0x64, 0x62},      // '%'
    {0x36, 0x49, 0x55, 0x22, 0x50},      // '&'
    {0x00, 0x05, 0x03, 0x00, 0x00},      // '\''
    {0x00, 0x1C, 0x22, 0x41, 0x00},      // '('
    {0x00, 0x41, 0x22, 0x1C, 0x00},      // ')'
    {0x08, 0x2A, 0x1C, 0x2A, 0x08},      // '*'
    {0x08, 0x08, 0x3E, 0x08, 0x08},      // '+'
    {0x00, 0x50, 0x30, 0x00, 0x00},      // ','
    {0x08, 0x08, 0x08, 0x08, 0x08},      // '-'
    {0x00, 0x60, 0x60, 0x00, 0x00},      // '.'
    {0x20, 0x10, 0x08, 0x04, 0x02},      // '/'
    {0x3E, 0x51, 0x49, 0x45, 0x3E},      // '0'
    {0x00, 0x42, 0x7F, 0x40, 0x00},      // '1'
    {0x42, 0x61, 0x51, 0x49, 0x46},      // '2'
    {0x21, 0x41, 0x45, 0x4B, 0x31},      // '3'
    {0x18, 0x14, 0x12, 0x7F, 0x10},      // '4'
    {0x27, 0x45, 0x45, 0x45, 0x39},      // '5'
    {0x3C, 0x4A, 0x49, 0x49, 0x30},      // '6'
    {0x01, 0x71, 0x09, 0x05, 0x03},      // '7'
    {0x36, 0x49, 0x49, 0x49, 0x36},      // '8'
    {0x06, 0x49, 0x49, 0x29, 0x1E},      // '9'
    {0x00, 0x36, 0x36, 0x00, 0x00},      // ':'
    {0x00, 0x56, 0x36, 0x00, 0x00},      // ';'
    {0x08, 0x14, 0x22, 0x41, 0x00},      // '<'
    {0x14, 0x14, 0x14, 0x14, 0x14},      // '='
    {0x00, 0x41, 0x22, 0x14, 0x08},      // '>'
    {0x02, 0x01, 0x51, 0x09, 0x06},      // '?'
    {0x32, 0x49, 0x79, 0x41, 0x3E},      // '@'
    {0x7E, 0x11, 0x11, 0x11, 0x7E},      // 'A'
    {0x7F, 0x49, 0x49, 0x49, 0x36},      // 'B'
    {0x3E, 0x41, 0x41, 0x41, 0x22},      // 'C'
    {0x7F, 0x41, 0x41, 0x22, 0x1C},      // 'D'
    {0x7F, 0x49, 0x49, 0x49, 0x41},      // 'E'
    {0x7F, 0x09, 0x09, 0x09, 0x01},      // 'F'
    {0x3E, 0x41, 0x49, 0x49, 0x7A},      // 'G'
    {0x7F, 0x08, 0x08, 0x08, 0x7F},      // 'H'
    {0x00, 0x41, 0x7F, 0x41, 0x00},      // 'I'
    {0x20, 0x40, 0x41, 0x3F, 0x01},      // 'J'
    {0x7F, 0x08, 0x14, 0x22, 0x41},      // 'K'
    {0x7F, 0x40, 0x40, 0x40, 0x40},      // 'L'
    {0x7F, 0x02, 0x0C, 0x02, 0x7F},      // 'M'
    {0x7F, 0x04, 0x08, 0x10, 0x7F},      // 'N'
    {0x3E, 0x41, 0x41, 0x41, 0x3E},      // 'O'
    {0x7F, 0x09, 0x09, 0x09, 0x06},      // 'P'
    {0x3E, 0x41, 0x51, 0x21, 0x5E},      // 'Q'
    {0x7F, 0x09, 0x19, 0x29, 0x46},      // 'R'
    {0x46, 0x49, 0x49, 0x49, 0x31},      // 'S'
    {0x01, 0x01, 0x7F, 0x01, 0x01},      // 'T'
    {0x3F, 0x40, 0x40, 0x40, 0x3F},      // 'U'
    {0x1F, 0x20, 0x40, 0x20, 0x1F},      // 'V'
    {0x3F, 0x40, 0x38, 0x40, 0x3F},      // 'W'
    {0x63, 0x14, 0x08, 0x14, 0x63},      // 'X'
    {0x07, 0x08, 0x70, 0x08, 0x07},      // 'Y'
    {0x61, 0x51, 0x49, 0x45, 0x43},      // 'Z'
    {0x00, 0x7F, 0x41, 0x41, 0x00},      // '['
    {0x02, 0x04, 0x08, 0x10, 0x20},      // '\\'
    {0x00, 0x41, 0x41, 0x7F, 0x00},      // ']'
    {0x04, 0x02, 0x01, 0x02, 0x04},      // '^'
    {0x40, 0x40, 0x40, 0x40, 0x40},      // '_'
    {0x00, 0x01, 0x02, 0x04, 0x00},      // '`'
    {0x20, 0x54, 0x54, 0x54, 0x78},      // 'a'
    {0x7F, 0x48, 0x44, 0x44, 0x38},      // 'b'
    {0x38, 0x44, 0x44, 0x44, 0x20},      // 'c'
    {0x38, 0x44, 0x44, 0x48, 0x7F},      // 'd'
    {0x38, 0x54, 0x54, 0x54, 0x18},      // 'e'
    {0x08, 0x7E, 0x09, 0x01, 0x02},      // 'f'
    {0x038, 0x144, 0x144, 0x144, 0x0FC}, // 'g'
    {0x7F, 0x08, 0x04, 0x04, 0x78},      // 'h'
    {0x00, 0x44, 0x7D, 0x40, 0x00},      // 'i'
    {0x080, 0x100, 0x104, 0x0FD, 0x000}, // 'j'
    {0x7F, 0x10, 0x28, 0x44, 0x00},      // 'k'
    {0x00, 0x41, 0x7F, 0x40, 0x00},      // 'l'
    {0x7C, 0x04, 0x18, 0x04, 0x78},      // 'm'
    {0x7C, 0x08, 0x04, 0x04, 0x78},      // 'n'
    {0x38, 0x44, 0x44, 0x44, 0x38},      // 'o'
    {0x1FC, 0x044, 0x044, 0x044, 0x038}, // 'p'
    {0x038, 0x044, 0x044, 0x044, 0x1FC}, // 'q'
    {0x7C, 0x08, 0x04, 0x04, 0x08},      // 'r'
    {0x48, 0x54, 0x54, 0x54, 0x20},      // 's'
    {0x04, 0x3F, 0x44, 0x40, 0x20},      // 't'
    {0x3C, 0x40, 0x40, 0x20, 0x7C},      // 'u'
    {0x1C, 0x20, 0x40, 0x20, 0x1C},      // 'v'
    {0x3C, 0x40, 0x30, 0x40, 0x3C},      // 'w'
    {0x44, 0x28, 0x10, 0x28, 0x44},      // 'x'
    {0x03C, 0x140, 0x140, 0x140, 0x0FC}, // 'y'
    {0x44, 0x64, 0x54, 0x4C, 0x44},      // 'z'
    {0x00, 0x08, 0x36, 0x41, 0x00},      // '{'
    {0x00, 0x00, 0x7F, 0x00, 0x00},      // '|'
    {0x00, 0x41, 0x36, 0x08, 0x00},      // '}'
    {0x08, 0x04, 0x08, 0x10, 0x08},      // '~'
};

// Marks above a letter, two rows each: per column, bit 0 the upper row and bit 1 the lower one.
enum mark_above : uint8_t
{
    MARK_NONE,
    MARK_GRAVE,
    MARK_ACUTE,
    MARK_CIRC,
    MARK_TILDE,
    MARK_MACRON,
    MARK_BREVE,
    MARK_DOT,
    MARK_DIAER,
    MARK_RING,
    MARK_DACUTE,
    MARK_CARON,
    MARK_HORN,
    MARK_COUNT
};

constexpr uint8_t mark_shapes[MARK_COUNT][5] = {
    {0, 0, 0, 0, 0}, // none
    {0, 1, 2, 0, 0}, // grave
    {0, 0, 2, 1, 0}, // acute
    {0, 2, 1, 2, 0}, // circumflex
    {2, 1, 2, 1, 0}, // tilde
    {0, 1, 1, 1, 0}, // macron
    {1, 2, 2, 2, 1}, // breve
    {0, 0, 1, 0, 0}, // dot above
    {0, 1, 0, 1, 0}, // diaeresis
    {0, 3, 1, 3, 0}, // ring
    {0, 2, 1, 2, 1}, // double acute
    {0, 1, 2, 1, 0}, // caron
    {0, 0, 0, 0, 0}, // horn: drawn on the letter's right side
};

// Marks below the baseline, on the descender rows: bit 0 row 8, bit 1 row 9.
enum mark_below : uint8_t
{
    BELOW_NONE,
    BELOW_CEDILLA,
    BELOW_OGONEK,
    BELOW_DOTBELOW,
    BELOW_COMMA,
    BELOW_COUNT
};

constexpr uint8_t below_shapes[BELOW_COUNT][5] = {
    {0, 0, 0, 0, 0}, // none
    {0, 2, 1, 0, 0}, // cedilla
    {0, 0, 0, 1, 2}, // ogonek
    {0, 0, 2, 0, 0}, // dot below
    {0, 2, 1, 0, 0}, // comma below
};

struct composed_letter
{
    uint16_t code;
    char base;
    mark_above above;
    mark_below below;
};

constexpr composed_letter composed_letters[] = {
    {0x00C0, 'A', MARK_GRAVE, BELOW_NONE},    // À
    {0x00C1, 'A', MARK_ACUTE, BELOW_NONE},    // Á
    {0x00C2, 'A', MARK_CIRC, BELOW_NONE},     // Â
    {0x00C3, 'A', MARK_TILDE, BELOW_NONE},    // Ã
    {0x00C4, 'A', MARK_DIAER, BELOW_NONE},    // Ä
    {0x00C5, 'A', MARK_RING, BELOW_NONE},     // Å
    {0x00C7, 'C', MARK_NONE, BELOW_CEDILLA},  // Ç
    {0x00C8, 'E', MARK_GRAVE, BELOW_NONE},    // È
    {0x00C9, 'E', MARK_ACUTE, BELOW_NONE},    // É
    {0x00CA, 'E', MARK_CIRC, BELOW_NONE},     // Ê
    {0x00CB, 'E', MARK_DIAER, BELOW_NONE},    // Ë
    {0x00CC, 'I', MARK_GRAVE, BELOW_NONE},    // Ì
    {0x00CD, 'I', MARK_ACUTE, BELOW_NONE},    // Í
    {0x00CE, 'I', MARK_CIRC, BELOW_NONE},     // Î
    {0x00CF, 'I', MARK_DIAER, BELOW_NONE},    // Ï
    {0x00D1, 'N', MARK_TILDE, BELOW_NONE},    // Ñ
    {0x00D2, 'O', MARK_GRAVE, BELOW_NONE},    // Ò
    {0x00D3, 'O', MARK_ACUTE, BELOW_NONE},    // Ó
    {0x00D4, 'O', MARK_CIRC, BELOW_NONE},     // Ô
    {0x00D5, 'O', MARK_TILDE, BELOW_NONE},    // Õ
    {0x00D6, 'O', MARK_DIAER, BELOW_NONE},    // Ö
    {0x00D9, 'U', MARK_GRAVE, BELOW_NONE},    // Ù
    {0x00DA, 'U', MARK_ACUTE, BELOW_NONE},    // Ú
    {0x00DB, 'U', MARK_CIRC, BELOW_NONE},     // Û
    {0x00DC, 'U', MARK_DIAER, BELOW_NONE},    // Ü
    {0x00DD, 'Y', MARK_ACUTE, BELOW_NONE},    // Ý
    {0x00E0, 'a', MARK_GRAVE, BELOW_NONE},    // à
    {0x00E1, 'a', MARK_ACUTE, BELOW_NONE},    // á
    {0x00E2, 'a', MARK_CIRC, BELOW_NONE},     // â
    {0x00E3, 'a', MARK_TILDE, BELOW_NONE},    // ã
    {0x00E4, 'a', MARK_DIAER, BELOW_NONE},    // ä
    {0x00E5, 'a', MARK_RING, BELOW_NONE},     // å
    {0x00E7, 'c', MARK_NONE, BELOW_CEDILLA},  // ç
    {0x00E8, 'e', MARK_GRAVE, BELOW_NONE},    // è
    {0x00E9, 'e', MARK_ACUTE, BELOW_NONE},    // é
    {0x00EA, 'e', MARK_CIRC, BELOW_NONE},     // ê
    {0x00EB, 'e', MARK_DIAER, BELOW_NONE},    // ë
    {0x00EC, 'i', MARK_GRAVE, BELOW_NONE},    // ì
    {0x00ED, 'i', MARK_ACUTE, BELOW_NONE},    // í
    {0x00EE, 'i', MARK_CIRC, BELOW_NONE},     // î
    {0x00EF, 'i', MARK_DIAER, BELOW_NONE},    // ï
    {0x00F1, 'n', MARK_TILDE, BELOW_NONE},    // ñ
    {0x00F2, 'o', MARK_GRAVE, BELOW_NONE},    // ò
    {0x00F3, 'o', MARK_ACUTE, BELOW_NONE},    // ó
    {0x00F4, 'o', MARK_CIRC, BELOW_NONE},     // ô
    {0x00F5, 'o', MARK_TILDE, BELOW_NONE},    // õ
    {0x00F6, 'o', MARK_DIAER, BELOW_NONE},    // ö
    {0x00F9, 'u', MARK_GRAVE, BELOW_NONE},    // ù
    {0x00FA, 'u', MARK_ACUTE, BELOW_NONE},    // ú
    {0x00FB, 'u', MARK_CIRC, BELOW_NONE},     // û
    {0x00FC, 'u', MARK_DIAER, BELOW_NONE},    // ü
    {0x00FD, 'y', MARK_ACUTE, BELOW_NONE},    // ý
    {0x00FF, 'y', MARK_DIAER, BELOW_NONE},    // ÿ
    {0x0100, 'A', MARK_MACRON, BELOW_NONE},   // Ā
    {0x0101, 'a', MARK_MACRON, BELOW_NONE},   // ā
    {0x0102, 'A', MARK_BREVE, BELOW_NONE},    // Ă
    {0x0103, 'a', MARK_BREVE, BELOW_NONE},    // ă
    {0x0104, 'A', MARK_NONE, BELOW_OGONEK},   // Ą
    {0x0105, 'a', MARK_NONE, BELOW_OGONEK},   // ą
    {0x0106, 'C', MARK_ACUTE, BELOW_NONE},    // Ć
    {0x0107, 'c', MARK_ACUTE, BELOW_NONE},    // ć
    {0x0108, 'C', MARK_CIRC, BELOW_NONE},     // Ĉ
    {0x0109, 'c', MARK_CIRC, BELOW_NONE},     // ĉ
    {0x010A, 'C', MARK_DOT, BELOW_NONE},      // Ċ
    {0x010B, 'c', MARK_DOT, BELOW_NONE},      // ċ
    {0x010C, 'C', MARK_CARON, BELOW_NONE},    // Č
    {0x010D, 'c', MARK_CARON, BELOW_NONE},    // č
    {0x010E, 'D', MARK_CARON, BELOW_NONE},    // Ď
    {0x010F, 'd', MARK_CARON, BELOW_NONE},    // ď
    {0x0112, 'E', MARK_MACRON, BELOW_NONE},   // Ē
    {0x0113, 'e', MARK_MACRON, BELOW_NONE},   // ē
    {0x0114, 'E', MARK_BREVE, BELOW_NONE},    // Ĕ
    {0x0115, 'e', MARK_BREVE, BELOW_NONE},    // ĕ
    {0x0116, 'E', MARK_DOT, BELOW_NONE},      // Ė
    {0x0117, 'e', MARK_DOT, BELOW_NONE},      // ė
    {0x0118, 'E', MARK_NONE, BELOW_OGONEK},   // Ę
    {0x0119, 'e', MARK_NONE, BELOW_OGONEK},   // ę
    {0x011A, 'E', MARK_CARON, BELOW_NONE},    // Ě
    {0x011B, 'e', MARK_CARON, BELOW_NONE},    // ě
    {0x011C, 'G', MARK_CIRC, BELOW_NONE},     // Ĝ
    {0x011D, 'g', MARK_CIRC, BELOW_NONE},     // ĝ
    {0x011E, 'G', MARK_BREVE, BELOW_NONE},    // Ğ
    {0x011F, 'g', MARK_BREVE, BELOW_NONE},    // ğ
    {0x0120, 'G', MARK_DOT, BELOW_NONE},      // Ġ
    {0x0121, 'g', MARK_DOT, BELOW_NONE},      // ġ
    {0x0122, 'G', MARK_NONE, BELOW_CEDILLA},  // Ģ
    {0x0123, 'g', MARK_NONE, BELOW_CEDILLA},  // ģ
    {0x0124, 'H', MARK_CIRC, BELOW_NONE},     // Ĥ
    {0x0125, 'h', MARK_CIRC, BELOW_NONE},     // ĥ
    {0x0128, 'I', MARK_TILDE, BELOW_NONE},    // Ĩ
    {0x0129, 'i', MARK_TILDE, BELOW_NONE},    // ĩ
    {0x012A, 'I', MARK_MACRON, BELOW_NONE},   // Ī
    {0x012B, 'i', MARK_MACRON, BELOW_NONE},   // ī
    {0x012C, 'I', MARK_BREVE, BELOW_NONE},    // Ĭ
    {0x012D, 'i', MARK_BREVE, BELOW_NONE},    // ĭ
    {0x012E, 'I', MARK_NONE, BELOW_OGONEK},   // Į
    {0x012F, 'i', MARK_NONE, BELOW_OGONEK},   // į
    {0x0130, 'I', MARK_DOT, BELOW_NONE},      // İ
    {0x0134, 'J', MARK_CIRC, BELOW_NONE},     // Ĵ
    {0x0135, 'j', MARK_CIRC, BELOW_NONE},     // ĵ
    {0x0136, 'K', MARK_NONE, BELOW_CEDILLA},  // Ķ
    {0x0137, 'k', MARK_NONE, BELOW_CEDILLA},  // ķ
    {0x0139, 'L', MARK_ACUTE, BELOW_NONE},    // Ĺ
    {0x013A, 'l', MARK_ACUTE, BELOW_NONE},    // ĺ
    {0x013B, 'L', MARK_NONE, BELOW_CEDILLA},  // Ļ
    {0x013C, 'l', MARK_NONE, BELOW_CEDILLA},  // ļ
    {0x013D, 'L', MARK_CARON, BELOW_NONE},    // Ľ
    {0x013E, 'l', MARK_CARON, BELOW_NONE},    // ľ
    {0x0143, 'N', MARK_ACUTE, BELOW_NONE},    // Ń
    {0x0144, 'n', MARK_ACUTE, BELOW_NONE},    // ń
    {0x0145, 'N', MARK_NONE, BELOW_CEDILLA},  // Ņ
    {0x0146, 'n', MARK_NONE, BELOW_CEDILLA},  // ņ
    {0x0147, 'N', MARK_CARON, BELOW_NONE},    // Ň
    {0x0148, 'n', MARK_CARON, BELOW_NONE},    // ň
    {0x014C, 'O', MARK_MACRON, BELOW_NONE},   // Ō
    {0x014D, 'o', MARK_MACRON, BELOW_NONE},   // ō
    {0x014E, 'O', MARK_BREVE, BELOW_NONE},    // Ŏ
    {0x014F, 'o', MARK_BREVE, BELOW_NONE},    // ŏ
    {0x0150, 'O', MARK_DACUTE, BELOW_NONE},   // Ő
    {0x0151, 'o', MARK_DACUTE, BELOW_NONE},   // ő
    {0x0154, 'R', MARK_ACUTE, BELOW_NONE},    // Ŕ
    {0x0155, 'r', MARK_ACUTE, BELOW_NONE},    // ŕ
    {0x0156, 'R', MARK_NONE, BELOW_CEDILLA},  // Ŗ
    {0x0157, 'r', MARK_NONE, BELOW_CEDILLA},  // ŗ
    {0x0158, 'R', MARK_CARON, BELOW_NONE},    // Ř
    {0x0159, 'r', MARK_CARON, BELOW_NONE},    // ř
    {0x015A, 'S', MARK_ACUTE, BELOW_NONE},    // Ś
    {0x015B, 's', MARK_ACUTE, BELOW_NONE},    // ś
    {0x015C, 'S', MARK_CIRC, BELOW_NONE},     // Ŝ
    {0x015D, 's', MARK_CIRC, BELOW_NONE},     // ŝ
    {0x015E, 'S', MARK_NONE, BELOW_CEDILLA},  // Ş
    {0x015F, 's', MARK_NONE, BELOW_CEDILLA},  // ş
    {0x0160, 'S', MARK_CARON, BELOW_NONE},    // Š
    {0x0161, 's', MARK_CARON, BELOW_NONE},    // š
    {0x0162, 'T', MARK_NONE, BELOW_CEDILLA},  // Ţ
    {0x0163, 't', MARK_NONE, BELOW_CEDILLA},  // ţ
    {0x0164, 'T', MARK_CARON, BELOW_NONE},    // Ť
    {0x0165, 't', MARK_CARON, BELOW_NONE},    // ť
    {0x0168, 'U', MARK_TILDE, BELOW_NONE},    // Ũ
    {0x0169, 'u', MARK_TILDE, BELOW_NONE},    // ũ
    {0x016A, 'U', MARK_MACRON, BELOW_NONE},   // Ū
    {0x016B, 'u', MARK_MACRON, BELOW_NONE},   // ū
    {0x016C, 'U', MARK_BREVE, BELOW_NONE},    // Ŭ
    {0x016D, 'u', MARK_BREVE, BELOW_NONE},    // ŭ
    {0x016E, 'U', MARK_RING, BELOW_NONE},     // Ů
    {0x016F, 'u', MARK_RING, BELOW_NONE},     // ů
    {0x0170, 'U', MARK_DACUTE, BELOW_NONE},   // Ű
    {0x0171, 'u', MARK_DACUTE, BELOW_NONE},   // ű
    {0x0172, 'U', MARK_NONE, BELOW_OGONEK},   // Ų
    {0x0173, 'u', MARK_NONE, BELOW_OGONEK},   // ų
    {0x0174, 'W', MARK_CIRC, BELOW_NONE},     // Ŵ
    {0x0175, 'w', MARK_CIRC, BELOW_NONE},     // ŵ
    {0x0176, 'Y', MARK_CIRC, BELOW_NONE},     // Ŷ
    {0x0177, 'y', MARK_CIRC, BELOW_NONE},     // ŷ
    {0x0178, 'Y', MARK_DIAER, BELOW_NONE},    // Ÿ
    {0x0179, 'Z', MARK_ACUTE, BELOW_NONE},    // Ź
    {0x017A, 'z', MARK_ACUTE, BELOW_NONE},    // ź
    {0x017B, 'Z', MARK_DOT, BELOW_NONE},      // Ż
    {0x017C, 'z', MARK_DOT, BELOW_NONE},      // ż
    {0x017D, 'Z', MARK_CARON, BELOW_NONE},    // Ž
    {0x017E, 'z', MARK_CARON, BELOW_NONE},    // ž
    {0x01A0, 'O', MARK_HORN, BELOW_NONE},     // Ơ
    {0x01A1, 'o', MARK_HORN, BELOW_NONE},     // ơ
    {0x01AF, 'U', MARK_HORN, BELOW_NONE},     // Ư
    {0x01B0, 'u', MARK_HORN, BELOW_NONE},     // ư
    {0x01CD, 'A', MARK_CARON, BELOW_NONE},    // Ǎ
    {0x01CE, 'a', MARK_CARON, BELOW_NONE},    // ǎ
    {0x01CF, 'I', MARK_CARON, BELOW_NONE},    // Ǐ
    {0x01D0, 'i', MARK_CARON, BELOW_NONE},    // ǐ
    {0x01D1, 'O', MARK_CARON, BELOW_NONE},    // Ǒ
    {0x01D2, 'o', MARK_CARON, BELOW_NONE},    // ǒ
    {0x01D3, 'U', MARK_CARON, BELOW_NONE},    // Ǔ
    {0x01D4, 'u', MARK_CARON, BELOW_NONE},    // ǔ
    {0x01E6, 'G', MARK_CARON, BELOW_NONE},    // Ǧ
    {0x01E7, 'g', MARK_CARON, BELOW_NONE},    // ǧ
    {0x01E8, 'K', MARK_CARON, BELOW_NONE},    // Ǩ
    {0x01E9, 'k', MARK_CARON, BELOW_NONE},    // ǩ
    {0x01EA, 'O', MARK_NONE, BELOW_OGONEK},   // Ǫ
    {0x01EB, 'o', MARK_NONE, BELOW_OGONEK},   // ǫ
    {0x01EC, 'O', MARK_MACRON, BELOW_OGONEK}, // Ǭ
    {0x01ED, 'o', MARK_MACRON, BELOW_OGONEK}, // ǭ
    {0x01F0, 'j', MARK_CARON, BELOW_NONE},    // ǰ
    {0x01F4, 'G', MARK_ACUTE, BELOW_NONE},    // Ǵ
    {0x01F5, 'g', MARK_ACUTE, BELOW_NONE},    // ǵ
    {0x01F8, 'N', MARK_GRAVE, BELOW_NONE},    // Ǹ
    {0x01F9, 'n', MARK_GRAVE, BELOW_NONE},    // ǹ
    {0x0218, 'S', MARK_NONE, BELOW_COMMA},    // Ș
    {0x0219, 's', MARK_NONE, BELOW_COMMA},    // ș
    {0x021A, 'T', MARK_NONE, BELOW_COMMA},    // Ț
    {0x021B, 't', MARK_NONE, BELOW_COMMA},    // ț
    {0x021E, 'H', MARK_CARON, BELOW_NONE},    // Ȟ
    {0x021F, 'h', MARK_CARON, BELOW_NONE},    // ȟ
    {0x0226, 'A', MARK_DOT, BELOW_NONE},      // Ȧ
    {0x0227, 'a', MARK_DOT, BELOW_NONE},      // ȧ
    {0x0228, 'E', MARK_NONE, BELOW_CEDILLA},  // Ȩ
    {0x0229, 'e', MARK_NONE, BELOW_CEDILLA},  // ȩ
    {0x022E, 'O', MARK_DOT, BELOW_NONE},      // Ȯ
    {0x022F, 'o', MARK_DOT, BELOW_NONE},      // ȯ
    {0x0232, 'Y', MARK_MACRON, BELOW_NONE},   // Ȳ
    {0x0233, 'y', MARK_MACRON, BELOW_NONE},   // ȳ
};

// Letters and signs that are no base letter with a mark, as the ASCII table's columns.
struct drawn_glyph
{
    uint16_t code;
    uint16_t columns[5];
};

constexpr drawn_glyph drawn_glyphs[] = {
    {0x00A1, {0x000, 0x000, 0x1F4, 0x000, 0x000}}, // inverted exclamation mark
    {0x00A2, {0x018, 0x024, 0x07E, 0x024, 0x000}}, // cent
    {0x00A3, {0x048, 0x07E, 0x049, 0x041, 0x042}}, // pound
    {0x00A5, {0x015, 0x016, 0x07C, 0x016, 0x015}}, // yen
    {0x00A7, {0x000, 0x04A, 0x055, 0x029, 0x000}}, // section
    {0x00A8, {0x000, 0x001, 0x000, 0x001, 0x000}}, // diaeresis
    {0x00A9, {0x03E, 0x041, 0x05D, 0x055, 0x03E}}, // copyright
    {0x00AA, {0x000, 0x01A, 0x015, 0x01E, 0x000}}, // feminine ordinal
    {0x00AB, {0x008, 0x014, 0x02A, 0x014, 0x022}}, // left guillemet
    {0x00AC, {0x008, 0x008, 0x008, 0x008, 0x018}}, // not
    {0x00AD, {0x008, 0x008, 0x008, 0x008, 0x000}}, // soft hyphen
    {0x00AE, {0x03E, 0x041, 0x05D, 0x04B, 0x03E}}, // registered
    {0x00AF, {0x001, 0x001, 0x001, 0x001, 0x001}}, // macron
    {0x00B0, {0x000, 0x006, 0x009, 0x009, 0x006}}, // degree
    {0x00B1, {0x044, 0x044, 0x05F, 0x044, 0x044}}, // plus-minus
    {0x00B2, {0x000, 0x019, 0x015, 0x012, 0x000}}, // superscript two
    {0x00B3, {0x000, 0x011, 0x015, 0x00A, 0x000}}, // superscript three
    {0x00B4, {0x000, 0x000, 0x002, 0x001, 0x000}}, // acute
    {0x00B5, {0x1FC, 0x040, 0x040, 0x020, 0x07C}}, // micro
    {0x00B6, {0x006, 0x009, 0x07F, 0x001, 0x07F}}, // pilcrow
    {0x00B7, {0x000, 0x000, 0x008, 0x000, 0x000}}, // middle dot
    {0x00B8, {0x000, 0x100, 0x080, 0x000, 0x000}}, // cedilla
    {0x00B9, {0x000, 0x012, 0x01F, 0x010, 0x000}}, // superscript one
    {0x00BA, {0x000, 0x012, 0x015, 0x012, 0x000}}, // masculine ordinal
    {0x00BB, {0x022, 0x014, 0x02A, 0x014, 0x008}}, // right guillemet
    {0x00BC, {0x017, 0x008, 0x034, 0x02A, 0x071}}, // one quarter
    {0x00BD, {0x017, 0x008, 0x004, 0x06A, 0x059}}, // one half
    {0x00BE, {0x015, 0x01F, 0x034, 0x02A, 0x071}}, // three quarters
    {0x00BF, {0x030, 0x048, 0x045, 0x040, 0x020}}, // inverted question mark
    {0x00C6, {0x07E, 0x009, 0x07F, 0x049, 0x041}}, // AE
    {0x00D0, {0x008, 0x07F, 0x049, 0x041, 0x03E}}, // eth
    {0x00D7, {0x022, 0x014, 0x008, 0x014, 0x022}}, // multiplication
    {0x00D8, {0x07E, 0x051, 0x049, 0x045, 0x03F}}, // O with stroke
    {0x00DE, {0x07F, 0x014, 0x014, 0x014, 0x008}}, // thorn
    {0x00DF, {0x07E, 0x041, 0x045, 0x04A, 0x030}}, // sharp s
    {0x00E6, {0x020, 0x054, 0x078, 0x054, 0x058}}, // ae
    {0x00F0, {0x038, 0x045, 0x045, 0x04A, 0x03D}}, // eth
    {0x00F7, {0x008, 0x008, 0x02A, 0x008, 0x008}}, // division
    {0x00F8, {0x078, 0x064, 0x054, 0x04C, 0x03C}}, // o with stroke
    {0x00FE, {0x1FF, 0x044, 0x044, 0x044, 0x038}}, // thorn
    {0x010F, {0x038, 0x044, 0x044, 0x07F, 0x003}}, // d with caron
    {0x0110, {0x008, 0x07F, 0x049, 0x041, 0x03E}}, // D with stroke
    {0x0111, {0x038, 0x044, 0x046, 0x04A, 0x07F}}, // d with stroke
    {0x0131, {0x000, 0x044, 0x07C, 0x040, 0x000}}, // dotless i
    {0x013E, {0x000, 0x041, 0x07F, 0x040, 0x003}}, // l with caron
    {0x0141, {0x008, 0x07F, 0x044, 0x040, 0x040}}, // L with stroke
    {0x0142, {0x000, 0x051, 0x07F, 0x044, 0x000}}, // l with stroke
    {0x0152, {0x03E, 0x041, 0x07F, 0x049, 0x041}}, // OE
    {0x0153, {0x038, 0x044, 0x078, 0x054, 0x058}}, // oe
    {0x0165, {0x004, 0x03F, 0x044, 0x043, 0x020}}, // t with caron
};

// The Vietnamese letters of Latin Extended Additional, whose vowel mark and tone mark do not fit
// one cell together, are drawn as the letter with their vowel mark alone (ê for ế, ơ for ở), or
// the one tone mark the table has (à for ằ's base a with grave), else as their base letter.
struct folded_letter
{
    uint16_t code;
    uint16_t drawn_as;
};

constexpr folded_letter folded_letters[] = {
    {0x1EA0, 0x0041}, // Ạ -> A
    {0x1EA1, 0x0061}, // ạ -> a
    {0x1EA2, 0x0041}, // Ả -> A
    {0x1EA3, 0x0061}, // ả -> a
    {0x1EA4, 0x00C2}, // Ấ -> Â
    {0x1EA5, 0x00E2}, // ấ -> â
    {0x1EA6, 0x00C2}, // Ầ -> Â
    {0x1EA7, 0x00E2}, // ầ -> â
    {0x1EA8, 0x00C2}, // Ẩ -> Â
    {0x1EA9, 0x00E2}, // ẩ -> â
    {0x1EAA, 0x00C2}, // Ẫ -> Â
    {0x1EAB, 0x00E2}, // ẫ -> â
    {0x1EAC, 0x00C2}, // Ậ -> Â
    {0x1EAD, 0x00E2}, // ậ -> â
    {0x1EAE, 0x0102}, // Ắ -> Ă
    {0x1EAF, 0x0103}, // ắ -> ă
    {0x1EB0, 0x0102}, // Ằ -> Ă
    {0x1EB1, 0x0103}, // ằ -> ă
    {0x1EB2, 0x0102}, // Ẳ -> Ă
    {0x1EB3, 0x0103}, // ẳ -> ă
    {0x1EB4, 0x0102}, // Ẵ -> Ă
    {0x1EB5, 0x0103}, // ẵ -> ă
    {0x1EB6, 0x0102}, // Ặ -> Ă
    {0x1EB7, 0x0103}, // ặ -> ă
    {0x1EB8, 0x0045}, // Ẹ -> E
    {0x1EB9, 0x0065}, // ẹ -> e
    {0x1EBA, 0x0045}, // Ẻ -> E
    {0x1EBB, 0x0065}, // ẻ -> e
    {0x1EBC, 0x0045}, // Ẽ -> E
    {0x1EBD, 0x0065}, // ẽ -> e
    {0x1EBE, 0x00CA}, // Ế -> Ê
    {0x1EBF, 0x00EA}, // ế -> ê
    {0x1EC0, 0x00CA}, // Ề -> Ê
    {0x1EC1, 0x00EA}, // ề -> ê
    {0x1EC2, 0x00CA}, // Ể -> Ê
    {0x1EC3, 0x00EA}, // ể -> ê
    {0x1EC4, 0x00CA}, // Ễ -> Ê
    {0x1EC5, 0x00EA}, // ễ -> ê
    {0x1EC6, 0x00CA}, // Ệ -> Ê
    {0x1EC7, 0x00EA}, // ệ -> ê
    {0x1EC8, 0x0049}, // Ỉ -> I
    {0x1EC9, 0x0069}, // ỉ -> i
    {0x1ECA, 0x0049}, // Ị -> I
    {0x1ECB, 0x0069}, // ị -> i
    {0x1ECC, 0x004F}, // Ọ -> O
    {0x1ECD, 0x006F}, // ọ -> o
    {0x1ECE, 0x004F}, // Ỏ -> O
    {0x1ECF, 0x006F}, // ỏ -> o
    {0x1ED0, 0x00D4}, // Ố -> Ô
    {0x1ED1, 0x00F4}, // ố -> ô
    {0x1ED2, 0x00D4}, // Ồ -> Ô
    {0x1ED3, 0x00F4}, // ồ -> ô
    {0x1ED4, 0x00D4}, // Ổ -> Ô
    {0x1ED5, 0x00F4}, // ổ -> ô
    {0x1ED6, 0x00D4}, // Ỗ -> Ô
    {0x1ED7, 0x00F4}, // ỗ -> ô
    {0x1ED8, 0x00D4}, // Ộ -> Ô
    {0x1ED9, 0x00F4}, // ộ -> ô
    {0x1EDA, 0x01A0}, // Ớ -> Ơ
    {0x1EDB, 0x01A1}, // ớ -> ơ
    {0x1EDC, 0x01A0}, // Ờ -> Ơ
    {0x1EDD, 0x01A1}, // ờ -> ơ
    {0x1EDE, 0x01A0}, // Ở -> Ơ
    {0x1EDF, 0x01A1}, // ở -> ơ
    {0x1EE0, 0x01A0}, // Ỡ -> Ơ
    {0x1EE1, 0x01A1}, // ỡ -> ơ
    {0x1EE2, 0x01A0}, // Ợ -> Ơ
    {0x1EE3, 0x01A1}, // ợ -> ơ
    {0x1EE4, 0x0055}, // Ụ -> U
    {0x1EE5, 0x0075}, // ụ -> u
    {0x1EE6, 0x0055}, // Ủ -> U
    {0x1EE7, 0x0075}, // ủ -> u
    {0x1EE8, 0x01AF}, // Ứ -> Ư
    {0x1EE9, 0x01B0}, // ứ -> ư
    {0x1EEA, 0x01AF}, // Ừ -> Ư
    {0x1EEB, 0x01B0}, // ừ -> ư
    {0x1EEC, 0x01AF}, // Ử -> Ư
    {0x1EED, 0x01B0}, // ử -> ư
    {0x1EEE, 0x01AF}, // Ữ -> Ư
    {0x1EEF, 0x01B0}, // ữ -> ư
    {0x1EF0, 0x01AF}, // Ự -> Ư
    {0x1EF1, 0x01B0}, // ự -> ư
    {0x1EF2, 0x0059}, // Ỳ -> Y
    {0x1EF3, 0x0079}, // ỳ -> y
    {0x1EF4, 0x0059}, // Ỵ -> Y
    {0x1EF5, 0x0079}, // ỵ -> y
    {0x1EF6, 0x0059}, // Ỷ -> Y
    {0x1EF7, 0x0079}, // ỷ -> y
    {0x1EF8, 0x0059}, // Ỹ -> Y
    {0x1EF9, 0x0079}, // ỹ -> y
};

// A cell's columns, bit r for row r of the 10 rows.
using cell = std::array<uint16_t, 5>;

constexpr cell ascii_cell(char c)
{
    cell out{};
    if ((unsigned char)c >= 0x20 && (unsigned char)c < 0x7F)
        for (unsigned x = 0; x < 5; x++)
            out[x] = (uint16_t)(ascii_columns[(unsigned char)c - 0x20][x] << 1);
    return out;
}

constexpr cell compose(const composed_letter &l)
{
    bool capital = l.base >= 'A' && l.base <= 'Z';
    cell out = ascii_cell(l.base);
    // The dots of i and j give way to the mark.
    if (l.base == 'i')
        out[2] &= (uint16_t)~0x2u;
    else if (l.base == 'j')
        out[3] &= (uint16_t)~0x2u;
    for (unsigned x = 0; x < 5; x++)
    {
        uint16_t col = out[x];
        if (l.above == MARK_HORN)
            col |= x == 4 ? (capital ? 0x003 : 0x00C) : 0;
        else if (l.above != MARK_NONE)
        {
            if (capital)
            {
                // Rows 1 and 3 to 9 stay; row 1 moves down onto row 2, which gives its place.
                col = (uint16_t)((col & ~0x007u) | ((col & 0x002u) << 1));
                col |= mark_shapes[l.above][x];
            }
            else
                col |= (uint16_t)(mark_shapes[l.above][x] << 1);
        }
        col |= (uint16_t)(below_shapes[l.below][x] << 8);
        out[x] = col;
    }
    return out;
}

constexpr void put_cell(std::array<uint8_t, BITMAP_FONT_5X10_GLYPHS * 7> &out, unsigned code,
                        const cell &c)
{
    for (unsigned x = 0; x < 5; x++)
        for (unsigned row = 0; row < 10; row++)
            if ((c[x] >> row) & 1u)
            {
                unsigned bit = row * 5 + x;
                out[code * 7 + bit / 8] |= (uint8_t)(1u << (bit % 8));
            }
}

constexpr std::array<uint8_t, BITMAP_FONT_5X10_GLYPHS * 7> pack_font()
{
    std::array<uint8_t, BITMAP_FONT_5X10_GLYPHS * 7> out{};
    for (unsigned c = 0x20; c < 0x7F; c++)
        put_cell(out, c, ascii_cell((char)c));
    for (const composed_letter &l : composed_letters)
        put_cell(out, l.code, compose(l));
    for (const drawn_glyph &g : drawn_glyphs)
    {
        cell c{};
        for (unsigned x = 0; x < 5; x++)
            c[x] = (uint16_t)(g.columns[x] << 1);
        put_cell(out, g.code, c);
        // The code page positions of the ligatures, which callers that map to one byte use.
        if (g.code == 0x152 || g.code == 0x153)
            put_cell(out, g.code == 0x152 ? 140 : 156, c);
    }
    return out;
}

constexpr std::array<uint8_t, BITMAP_FONT_5X10_GLYPHS * 7> packed = pack_font();

// Small letters of Latin Extended-B whose capitals lie apart from them (the pairs that alternate
// are cased by their ranges below), ordered by the small letter.
constexpr uint16_t extended_b_capitals[][2] = {
    {0x0180, 0x0243}, {0x0183, 0x0182}, {0x0185, 0x0184}, {0x0188, 0x0187}, {0x018C, 0x018B},
    {0x0192, 0x0191}, {0x0195, 0x01F6}, {0x0199, 0x0198}, {0x019A, 0x023D}, {0x019E, 0x0220},
    {0x01A1, 0x01A0}, {0x01A3, 0x01A2}, {0x01A5, 0x01A4}, {0x01A8, 0x01A7}, {0x01AD, 0x01AC},
    {0x01B0, 0x01AF}, {0x01B4, 0x01B3}, {0x01B6, 0x01B5}, {0x01B9, 0x01B8}, {0x01BD, 0x01BC},
    {0x01BF, 0x01F7}, {0x01C5, 0x01C4}, {0x01C6, 0x01C4}, {0x01C8, 0x01C7}, {0x01C9, 0x01C7},
    {0x01CB, 0x01CA}, {0x01CC, 0x01CA}, {0x01DD, 0x018E}, {0x01F2, 0x01F1}, {0x01F3, 0x01F1},
    {0x01F5, 0x01F4}, {0x023C, 0x023B}, {0x0242, 0x0241},
};

// Runs of capital and small letter pairs, each capital followed by its small letter: the capitals
// on the even code points, or on the odd ones.
struct cased_run
{
    uint16_t first, last;
    bool capital_even;
};
constexpr cased_run cased_runs[] = {
    {0x0100, 0x0137, true},  {0x0139, 0x0148, false}, {0x014A, 0x0177, true},
    {0x0179, 0x017E, false}, {0x01CD, 0x01DC, false}, {0x01DE, 0x01EF, true},
    {0x01F8, 0x021F, true},  {0x0222, 0x0233, true},  {0x0246, 0x024F, true},
};

// The Unicode capital of a small letter below U+0250, or the code point itself.
constexpr uint32_t latin_capital(uint32_t c)
{
    if (c >= 'a' && c <= 'z')
        return c - 0x20;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
        return c - 0x20;
    if (c == 0xFF)
        return 0x178;
    if (c == 0x131)
        return 'I';
    if (c == 0x17F)
        return 'S';
    for (const cased_run &r : cased_runs)
        if (c >= r.first && c <= r.last)
            return ((c & 1u) == 0) == r.capital_even ? c : c - 1; // the small letter follows
    for (const auto &pair : extended_b_capitals)
        if (pair[0] == c)
            return pair[1];
    return c;
}

bool holds_glyph(uint32_t code)
{
    if (code >= BITMAP_FONT_5X10_GLYPHS)
        return false;
    for (unsigned i = 0; i < 7; i++)
        if (packed[code * 7 + i])
            return true;
    return false;
}

} // namespace

const uint8_t *bitmap_font_5x10(void)
{
    return packed.data();
}

uint32_t bitmap_font_5x10_fold(uint32_t code)
{
    if (code < folded_letters[0].code ||
        code > folded_letters[sizeof(folded_letters) / sizeof(folded_letters[0]) - 1].code)
        return code;
    for (const folded_letter &f : folded_letters)
        if (f.code == code)
            return f.drawn_as;
    return code;
}

uint32_t bitmap_font_5x10_upper(uint32_t code)
{
    const uint32_t capital = code < BITMAP_FONT_5X10_GLYPHS ? latin_capital(code) : code;
    return capital != code && holds_glyph(capital) ? capital : code;
}
