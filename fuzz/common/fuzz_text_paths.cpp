// Feeds arbitrary bytes to the text, encoding and path functions with destination buffers of
// every small size, so that the sanitizers see any write past a buffer or read past a text.
// Input: one byte of sizes, then two texts separated by the first NUL byte.
#include <compat/fnmatch.h>
#include <encodings/utf.h>
#include <file/file_path.h>
#include <lists/string_list.h>
#include <string/stdstring.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{

/* A heap buffer of exactly `size` bytes, so that an overrun is caught by the sanitizer. */
struct Buffer
{
    // Zero is raised to one, so there is room for a terminator. The 'X' fill holds no NUL, so a
    // fresh buffer counts as terminated only after the tested function has written one.
    explicit Buffer(size_t n) : bytes(n ? n : 1, 'X') {}
    char *data()
    {
        return bytes.data();
    }
    size_t size() const
    {
        return bytes.size();
    }
    bool terminated() const
    {
        return memchr(bytes.data(), '\0', bytes.size()) != nullptr;
    }
    std::vector<char> bytes;
};

void check_terminated(const Buffer &b)
{
    if (!b.terminated())
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 8192)
        return 0;
    // One byte sets both values, and their bits overlap: the low five give a size of 1 to 32, the
    // high five a width of 0 to 31. With 0x4B the size is 12 and the width 9.
    size_t small = 1 + (data[0] & 0x1F);
    int width = data[0] >> 3;
    std::string all((const char *)data + 1, size - 1);
    size_t nul = all.find('\0');
    // With no NUL the first text takes everything and the second is empty. The second is cut at
    // its own first NUL, so size() and c_str() agree for both: "ab", NUL, "cd", NUL, "e" gives
    // "ab" and "cd".
    std::string a = all.substr(0, nul);
    std::string b = nul == std::string::npos ? std::string() : all.substr(nul + 1);
    b = b.substr(0, b.find('\0'));

    {
        Buffer out(small);
        word_wrap(out.data(), out.size(), a.c_str(), width, 100, data[0] & 3);
        check_terminated(out);
        Buffer wide(small);
        word_wrap_wide(wide.data(), wide.size(), a.c_str(), width, 50 + (data[0] & 0xF) * 20,
                       data[0] & 3);
        check_terminated(wide);
        // With room for the whole text and its terminator, wrapping must keep the length: it may
        // replace bytes but not add or drop any.
        Buffer big(a.size() + 1);
        word_wrap(big.data(), big.size(), a.c_str(), width, 100, 0);
        if (strlen(big.data()) != a.size())
            abort();
    }

    {
        Buffer out(small);
        utf8cpy(out.data(), out.size(), a.c_str(), (size_t)width);
        check_terminated(out);
        wchar_t *w = utf8_to_utf16_string_alloc(a.c_str());
        char *back = utf16_to_utf8_string_alloc(w);
        free(back);
        free(w);
        free(local_to_utf8_string_alloc(a.c_str()));
        // An odd last byte is dropped, and the extra zero unit ends the text for
        // utf16_to_char_string, which gets no source length. Five bytes give two units and the
        // zero. Copying with memcpy avoids reading the char data through a pointer of another type
        // and alignment.
        std::vector<uint16_t> units(a.size() / 2 + 1, 0);
        memcpy(units.data(), a.data(), a.size() / 2 * 2);
        size_t produced = 0;
        // The null destination makes this the sizing pass; its count sizes the block that the
        // second call fills. The added byte keeps the block from being empty when nothing is
        // produced.
        utf16_conv_utf8(nullptr, &produced, units.data(), a.size() / 2);
        std::vector<uint8_t> conv(produced + 1);
        utf16_conv_utf8(conv.data(), &produced, units.data(), a.size() / 2);
        Buffer chars(small);
        utf16_to_char_string(units.data(), chars.data(), chars.size());
        const char *cursor = a.c_str();
        const char *end = a.c_str() + a.size();
        // utf8_walk is not told where the text ends, so the loop relies on each call moving the
        // cursor forward.
        while (cursor < end)
            utf8_walk(&cursor);
    }

    compat_fnmatch(a.c_str(), b.c_str());
    // An empty second text becomes a null pattern here, but a "|" delimiter for the split below,
    // which therefore never gets an empty one.
    char *replaced = string_replace_substring(a.c_str(), b.empty() ? nullptr : b.c_str(), "<>");
    free(replaced);
    struct string_list *split = string_split(a.c_str(), b.empty() ? "|" : b.c_str());
    string_list_free(split);

    {
        // The results are dropped: these calls are here for the reads they make of the text.
        path_get_archive_delim(a.c_str());
        path_basename(a.c_str());
        path_get_extension(a.c_str());
        path_is_compressed_file(a.c_str());
        path_is_absolute(a.c_str());

        Buffer out(small);
        fill_pathname(out.data(), a.c_str(), b.c_str(), out.size());
        check_terminated(out);
        fill_pathname_join(out.data(), a.c_str(), b.c_str(), out.size());
        check_terminated(out);
        fill_pathname_join_delim(out.data(), a.c_str(), b.c_str(), '_', out.size());
        check_terminated(out);
        fill_pathname_base(out.data(), a.c_str(), out.size());
        check_terminated(out);
        fill_short_pathname_representation(out.data(), a.c_str(), out.size());
        check_terminated(out);
        fill_pathname_parent_dir_name(out.data(), a.c_str(), out.size());
        path_relative_to(out.data(), a.c_str(), b.c_str(), out.size());
        check_terminated(out);
        fill_pathname_expand_special(out.data(), a.c_str(), out.size());
        check_terminated(out);
        fill_pathname_abbreviate_special(out.data(), a.c_str(), out.size());
        check_terminated(out);
        // The limit on the input still allows 8191 bytes of text, so these two calls have a length
        // check of their own.
        if (a.size() < PATH_MAX_LENGTH && b.size() < PATH_MAX_LENGTH)
        {
            fill_pathname_relative_or_special(out.data(), b.c_str(), a.c_str(), out.size());
            check_terminated(out);
            fill_pathname_resolve_relative(out.data(), b.c_str(), a.c_str(), out.size());
            check_terminated(out);
        }

        // One spare byte is for the terminator, the other for a slash that fill_pathname_slash may
        // append. The functions below edit the text in place, so it is copied afresh before each
        // one.
        Buffer inplace(a.size() + 2);
        memcpy(inplace.data(), a.c_str(), a.size() + 1);
        path_basedir_wrapper(inplace.data());
        memcpy(inplace.data(), a.c_str(), a.size() + 1);
        path_parent_dir(inplace.data());
        memcpy(inplace.data(), a.c_str(), a.size() + 1);
        fill_pathname_slash(inplace.data(), inplace.size());
        check_terminated(inplace);
        memcpy(inplace.data(), a.c_str(), a.size() + 1);
        path_resolve_realpath(inplace.data(), inplace.size());
        check_terminated(inplace);
        memcpy(inplace.data(), a.c_str(), a.size() + 1);
        string_trim_whitespace(inplace.data());
    }
    return 0;
}
