// Label sanitisers.
#include "5_host/content/label_sanitize.h"

#include <cstring>

namespace
{

// Removes bracketed groups from a label by copying it through a local buffer and skipping from an
// opening character to the next closing one. The modes differ in the two test functions they pass
// to label_sanitize. The modes that keep something refuse to open a group at a known tag, so its
// text and its closing bracket are copied like ordinary characters. Spaces around a removed group
// stay.
const char *const region_tags[] = {
    "(Australia)",   "(Brazil)",    "(Canada)",     "(China)",         "(France)",
    "(Germany)",     "(Hong Kong)", "(Italy)",      "(Japan)",         "(Korea)",
    "(Netherlands)", "(Spain)",     "(Sweden)",     "(USA)",           "(World)",
    "(Europe)",      "(Asia)",      "(Japan, USA)", "(Japan, Europe)", "(USA, Europe)"};
// These are left unclosed on purpose of matching by prefix: "(Disc" covers "(Disc 1)" and "(Disc
// 2)", whereas a region tag has to match up to its closing parenthesis.
const char *const disc_tags[] = {"(CD", "(Disc", "(Disk"};

const size_t region_count = sizeof(region_tags) / sizeof(region_tags[0]);
const size_t disc_count = sizeof(disc_tags) / sizeof(disc_tags[0]);

bool open_paren(const char *t)
{
    return *t == '(';
}
bool close_paren(const char *t)
{
    return *t == ')';
}
bool open_bracket(const char *t)
{
    return *t == '[';
}
bool close_bracket(const char *t)
{
    return *t == ']';
}
bool open_any(const char *t)
{
    return *t == '(' || *t == '[';
}
bool close_any(const char *t)
{
    return *t == ')' || *t == ']';
}
bool open_not_region(const char *t)
{
    return open_any(t) && !label_tag_matches(t, region_tags, region_count);
}
bool open_not_disc(const char *t)
{
    return open_any(t) && !label_tag_matches(t, disc_tags, disc_count);
}
bool open_neither(const char *t)
{
    return open_any(t) && !label_tag_matches(t, region_tags, region_count) &&
           !label_tag_matches(t, disc_tags, disc_count);
}

char upper(char c)
{
    return c >= 'a' && c <= 'z' ? (char)(c - 'a' + 'A') : c;
}

} // namespace

bool label_tag_matches(const char *text, const char *const *tags, size_t count)
{
    // Text and tag are both cut to 31 characters and upper-cased, so "(usa)" matches "(USA)". The
    // comparison covers the tag's length, so whatever follows the tag in the label does not
    // matter.
    char head[32];
    size_t n = 0;
    for (; n < 31 && text[n]; n++)
        head[n] = upper(text[n]);
    head[n] = '\0';
    for (size_t i = 0; i < count; i++)
    {
        char tag[32];
        size_t m = 0;
        for (; m < 31 && tags[i][m]; m++)
            tag[m] = upper(tags[i][m]);
        tag[m] = '\0';
        if (std::strncmp(head, tag, m) == 0)
            return true;
    }
    return false;
}

void label_sanitize(char *label, label_test_t opening, label_test_t closing)
{
    if (!label)
        return;
    char out[LABEL_SANITIZE_MAX];
    size_t n = 0;
    bool copying = true;
    // Groups do not nest: the first closing character ends the skipping. A group that is never
    // closed drops the rest of the label.
    for (size_t i = 0; label[i] && i < LABEL_SANITIZE_MAX; i++)
    {
        const char *at = label + i;
        if (copying)
        {
            if (opening(at))
                copying = false;
            else if (n < LABEL_SANITIZE_MAX - 1)
                out[n++] = *at;
        }
        else if (closing(at))
            copying = true;
    }
    out[n] = '\0';
    // At most 4095 characters are kept, which leaves room for the terminator. The result is never
    // longer than the label, so it fits back in place.
    std::memcpy(label, out, n + 1);
}

void label_remove_parens(char *label)
{
    label_sanitize(label, open_paren, close_paren);
}

void label_remove_brackets(char *label)
{
    label_sanitize(label, open_bracket, close_bracket);
}

void label_remove_parens_and_brackets(char *label)
{
    label_sanitize(label, open_any, close_any);
}

void label_keep_region(char *label)
{
    label_sanitize(label, open_not_region, close_any);
}

void label_keep_disc(char *label)
{
    // "Game (USA) (Disc 1)" becomes "Game  (Disc 1)": the region is skipped, and the spaces on
    // both sides of it remain.
    label_sanitize(label, open_not_disc, close_any);
}

void label_keep_region_and_disc(char *label)
{
    label_sanitize(label, open_neither, close_any);
}

label_sanitizer_t label_sanitizer_for_mode(int mode)
{
    switch (mode)
    {
        case 1:
            return label_remove_parens;
        case 2:
            return label_remove_brackets;
        case 3:
            return label_remove_parens_and_brackets;
        case 4:
            return label_keep_region;
        case 5:
            return label_keep_disc;
        case 6:
            return label_keep_region_and_disc;
        default:
            return nullptr;
    }
}
