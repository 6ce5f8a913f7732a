// The layer's UTF-8 codec for wide text (one code point a wchar_t).
#include <win32/findapi.h>

#include <cstring>

namespace
{

// The code point at text[i]; a UTF-16 surrogate pair is joined and i moves past it.
uint32_t next_code_point(const wchar_t *text, size_t &i)
{
    uint32_t cp = static_cast<uint32_t>(text[i]);
    // The caller stops at the terminator, so text[i] is not zero here and text[i + 1] is at worst
    // the terminator.
    const uint32_t next = static_cast<uint32_t>(text[i + 1]);
    if (cp >= 0xD800 && cp < 0xDC00 && next >= 0xDC00 && next < 0xE000)
    {
        ++i;
        // 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra step of i makes the
        // caller's own ++i land after the pair.
        return 0x10000 + ((cp - 0xD800) << 10) + (next - 0xDC00);
    }
    if ((cp >= 0xD800 && cp < 0xE000) || cp > 0x10FFFF)
        return 0xFFFD;
    return cp;
}

} // namespace

// All or nothing: on failure a usable out holds an empty string, never a partial text. size is in
// bytes and includes the terminator.
BOOL win32_wide_to_utf8(const wchar_t *text, char *out, size_t size)
{
    if (out == nullptr || size == 0)
        return FALSE;
    out[0] = '\0';
    if (text == nullptr)
        return FALSE;
    size_t pos = 0;
    for (size_t i = 0; text[i] != L'\0'; ++i)
    {
        const uint32_t cp = next_code_point(text, i);
        unsigned char bytes[4];
        size_t n;
        if (cp < 0x80)
        {
            bytes[0] = static_cast<unsigned char>(cp);
            n = 1;
        }
        else if (cp < 0x800)
        {
            // U+00E9 becomes 0xC3 0xA9: the top bits, 3, go in the lead byte and the low six,
            // 0x29, in the next.
            bytes[0] = static_cast<unsigned char>(0xC0 | (cp >> 6));
            bytes[1] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
            n = 2;
        }
        else if (cp < 0x10000)
        {
            bytes[0] = static_cast<unsigned char>(0xE0 | (cp >> 12));
            bytes[1] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
            bytes[2] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
            n = 3;
        }
        else
        {
            bytes[0] = static_cast<unsigned char>(0xF0 | (cp >> 18));
            bytes[1] = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
            bytes[2] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
            bytes[3] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
            n = 4;
        }
        // Equality fails too, because the terminator needs a byte: a three-byte character fits a
        // size of 4 but not of 3.
        if (pos + n >= size)
        {
            out[0] = '\0';
            return FALSE;
        }
        std::memcpy(out + pos, bytes, n);
        pos += n;
    }
    out[pos] = '\0';
    return TRUE;
}

// The reverse direction, with the same all-or-nothing result. count is in wchar_t, terminator
// included. Malformed input does not fail the call; it becomes U+FFFD.
BOOL win32_utf8_to_wide(const char *text, wchar_t *out, size_t count)
{
    if (out == nullptr || count == 0)
        return FALSE;
    out[0] = L'\0';
    if (text == nullptr)
        return FALSE;
    const unsigned char *s = reinterpret_cast<const unsigned char *>(text);
    size_t pos = 0;
    size_t i = 0;
    while (s[i] != 0)
    {
        const unsigned char lead = s[i];
        uint32_t cp;
        size_t extra;
        // The smallest value that needs this sequence length; a lower result is overlong, as with
        // 0xC0 0x80, which decodes to 0.
        uint32_t least;
        if (lead < 0x80)
        {
            cp = lead;
            extra = 0;
            least = 0;
        }
        else if ((lead & 0xE0) == 0xC0)
        {
            cp = lead & 0x1Fu;
            extra = 1;
            least = 0x80;
        }
        else if ((lead & 0xF0) == 0xE0)
        {
            cp = lead & 0x0Fu;
            extra = 2;
            least = 0x800;
        }
        else if ((lead & 0xF8) == 0xF0)
        {
            cp = lead & 0x07u;
            extra = 3;
            least = 0x10000;
        }
        else
        {
            // A continuation byte with no lead, or 0xF8 and above, is replaced on its own.
            cp = 0xFFFD;
            extra = 0;
            least = 0;
        }
        size_t used = 1;
        for (size_t k = 1; k <= extra; ++k)
        {
            // The terminator is not a continuation byte either, so a sequence cut off by the end
            // of the text stops here and nothing past it is read.
            if ((s[i + k] & 0xC0) != 0x80)
            {
                cp = 0xFFFD;
                break;
            }
            cp = (cp << 6) | (s[i + k] & 0x3Fu);
            used = k + 1;
        }
        // Overlong forms, surrogates and values past U+10FFFF are not code points.
        if (used == extra + 1 && extra > 0 &&
            (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)))
            cp = 0xFFFD;
        if (used != extra + 1)
            cp = 0xFFFD;
        // Only the accepted bytes are skipped, so the byte that broke a sequence is decoded
        // afresh: 0xE2 0x82 0x41 gives one U+FFFD and then 'A'.
        i += used;
        if (pos + 1 >= count)
        {
            out[0] = L'\0';
            return FALSE;
        }
        out[pos++] = static_cast<wchar_t>(cp);
    }
    out[pos] = L'\0';
    return TRUE;
}
