/* Rich presence scripts: lookups, formatters and conditional display lines with macros. */
#include "ach_runtime.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <string>
#include <vector>

// Turns a script into linked structures inside one caller-supplied buffer, then renders a line of
// text from memory values. The same parser runs without a buffer in ach_richpresence_size to learn
// the bytes needed, and with one in ach_parse_richpresence to build. Each run first gathers
// lookups and formats and finds the display block, then parses the display lines, so a macro may
// name a lookup defined further down. Later, ach_richpresence_update must come before
// ach_richpresence_get, because it refreshes the memrefs and variables that rendering reads. Parse
// errors travel as a negative parse->offset.
const char *ach_richpresence_next_line(const char *line, const char **content_end,
                                       ach_parse_state_t *parse)
{
    const char *p = line;
    const char *end = nullptr;
    while (*p && *p != '\n')
    {
        // The first "//" without a backslash before it starts a comment. Testing p == line first
        // keeps p[-1] from reading ahead of the line.
        if (!end && p[0] == '/' && p[1] == '/' && (p == line || p[-1] != '\\'))
        {
            end = p;
            // Blanks before a comment are dropped with it, so "1=One  // note" yields "1=One".
            // Without a comment, trailing blanks stay part of the line.
            while (end > line && (end[-1] == ' ' || end[-1] == '\t'))
                end--;
        }
        p++;
    }
    if (!end)
    {
        // With no comment the content runs to the line's end, less one '\r' so that scripts with
        // CRLF endings read the same.
        end = p;
        if (end > line && end[-1] == '\r')
            end--;
    }
    *content_end = end;
    if (parse)
        parse->lines_read++;
    // On the last line this is the terminating zero itself, which ends the callers' loops over
    // *line.
    return *p == '\n' ? p + 1 : p;
}

static int ach_starts_with(const char *line, const char *end, const char *prefix)
{
    size_t n = strlen(prefix);
    return (size_t)(end - line) >= n && memcmp(line, prefix, n) == 0;
}

/* ---- lookups ---- */

/* The items of one lookup while its lines are read, keyed by their first value. The ranges are
 * disjoint, so each insert is a search of the ordered map (O(log n)); the tree the display walks is
 * built from it in one pass once the last line is read. */
struct ach_lookup_range
{
    uint32_t last;
    const char *label;
};
typedef std::map<uint32_t, ach_lookup_range> ach_lookup_ranges;

// Expects first <= last. With 10-20 stored, 15-30 is refused: the range found is 10-20, and its
// end 20 is not below 15.
static int ach_lookup_insert(ach_lookup_ranges &ranges, uint32_t first, uint32_t last,
                             const char *label)
{
    /* The range that starts last at or before `last` is the only one that can overlap. */
    auto after = ranges.upper_bound(last);
    if (after != ranges.begin())
    {
        auto before = std::prev(after);
        // Bounds are inclusive, so sharing a single value already counts as an overlap.
        if (before->second.last >= first)
            return ACH_DUPLICATED_VALUE;
        /* Values of one line that run on from each other share one item. */
        if (before->second.label == label && before->second.last != 0xFFFFFFFFu &&
            before->second.last + 1 == first)
        {
            // For "1-3,4=x" the stored 1-3 simply becomes 1-4, since its key does not change.
            before->second.last = last;
            return ACH_OK;
        }
    }
    // Joins the range that follows: for "5,4=x" the 4 meets the stored 5 and they become 4-5. The
    // test against 0xFFFFFFFF keeps last + 1 from wrapping to 0.
    if (after != ranges.end() && after->second.label == label && last != 0xFFFFFFFFu &&
        last + 1 == after->first)
    {
        // The start is the map key and cannot be edited, so the end is copied out before the old
        // entry is erased and a new one goes in under the lower start.
        ach_lookup_range merged = {after->second.last, label};
        ranges.erase(after);
        ranges.emplace(first, merged);
        return ACH_OK;
    }
    ranges.emplace_hint(after, first, ach_lookup_range{last, label});
    return ACH_OK;
}

// Works on the half-open span [lo, hi) of items sorted by value; an empty span gives a null child.
// With five items, index 2 becomes the root, 0-1 go left and 3-4 go right.
static ach_richpresence_lookup_item_t *
ach_build_balanced(std::vector<ach_richpresence_lookup_item_t *> &items, size_t lo, size_t hi)
{
    if (lo >= hi)
        return nullptr;
    size_t mid = lo + (hi - lo) / 2;
    ach_richpresence_lookup_item_t *root = items[mid];
    root->left = ach_build_balanced(items, lo, mid);
    root->right = ach_build_balanced(items, mid + 1, hi);
    return root;
}

/* The lookup's tree from its ranges in order: the middle item at the root, so a value is found in
 * log2(n) steps. */
static void ach_lookup_build(ach_richpresence_lookup_t *lookup, const ach_lookup_ranges &ranges,
                             ach_parse_state_t *parse)
{
    std::vector<ach_richpresence_lookup_item_t *> items;
    items.reserve(ranges.size());
    for (const auto &r : ranges)
    {
        ach_richpresence_lookup_item_t *item = (ach_richpresence_lookup_item_t *)ach_alloc(
            parse, sizeof(ach_richpresence_lookup_item_t), 8);
        if (!item)
            return;
        item->first = r.first;
        item->last = r.second.last;
        item->label = r.second.label;
        items.push_back(item);
    }
    lookup->root = ach_build_balanced(items, 0, items.size());
}

// Reads decimal, or hex after a lowercase "0x", and moves *p only on success. A sign or a bare
// "0x" has no digits and is an error.
static int ach_parse_lookup_number(const char **p, const char *end, uint32_t *out)
{
    const char *s = *p;
    uint64_t value = 0;
    int digits = 0;
    if (end - s >= 2 && s[0] == '0' && s[1] == 'x')
    {
        s += 2;
        for (; s < end; s++, digits++)
        {
            int d = (*s >= '0' && *s <= '9')   ? *s - '0'
                    : (*s >= 'a' && *s <= 'f') ? *s - 'a' + 10
                    : (*s >= 'A' && *s <= 'F') ? *s - 'A' + 10
                                               : -1;
            if (d < 0)
                break;
            value = (value << 4) | (uint64_t)d;
            // Clamping at each digit keeps the 64-bit value from overflowing however long the
            // number is; anything above 32 bits ends up as 0xFFFFFFFF.
            if (value > 0xFFFFFFFFu)
                value = 0xFFFFFFFFu;
        }
    }
    else
    {
        for (; s < end && *s >= '0' && *s <= '9'; s++, digits++)
        {
            value = value * 10 + (uint64_t)(*s - '0');
            // For example 4294967296 passes 429496729, reaches 4294967296 with its last digit and
            // is cut to 0xFFFFFFFF.
            if (value > 0xFFFFFFFFu)
                value = 0xFFFFFFFFu;
        }
    }
    if (!digits)
        return ACH_INVALID_CONST_OPERAND;
    *out = (uint32_t)value;
    *p = s;
    return ACH_OK;
}

/* Reads the item lines after "Lookup:" and returns where reading goes on. */
static const char *ach_parse_lookup_items(ach_richpresence_lookup_t *lookup, const char *line,
                                          ach_parse_state_t *parse)
{
    ach_lookup_ranges ranges;
    while (*line)
    {
        const char *end;
        const char *next = ach_richpresence_next_line(line, &end, parse);
        // The shortest item, such as "1=", has two characters, so anything shorter ends the lookup
        // and is consumed. A line that starts with "//" also has no content but is skipped, so
        // comments may stand between items.
        if (end - line < 2)
        {
            if (next - line >= 2 && line[0] == '/' && line[1] == '/')
            {
                line = next;
                continue;
            }
            line = next;
            break;
        }
        // The first '=' splits the line, so a label may contain further ones.
        const char *eq = (const char *)memchr(line, '=', (size_t)(end - line));
        if (!eq)
        {
            parse->offset = ACH_MISSING_VALUE;
            return line;
        }
        const char *label = ach_alloc_str(parse, eq + 1, (size_t)(end - eq - 1));
        if (!label)
            return line;
        // "*=" sets the label for values in no range. It takes no part in the overlap check, and a
        // later such line replaces it.
        if (line[0] == '*' && eq == line + 1)
        {
            lookup->default_label = label;
            line = next;
            continue;
        }
        const char *p = line;
        // Takes one value or range per turn, so "1,4-6=x" gives 1-1 and 4-6 with the same label
        // pointer. Spaces may follow a value or range but not come before one.
        for (;;)
        {
            uint32_t first, last;
            int ret = ach_parse_lookup_number(&p, eq, &first);
            if (ret < 0)
            {
                parse->offset = ret;
                return line;
            }
            last = first;
            if (p < eq && *p == '-')
            {
                p++;
                ret = ach_parse_lookup_number(&p, eq, &last);
                if (ret < 0)
                {
                    parse->offset = ret;
                    return line;
                }
            }
            while (p < eq && *p == ' ')
                p++;
            // A range written backwards is accepted: "9-5" is stored as 5-9, which the insert
            // needs.
            if (first > last)
            {
                uint32_t t = first;
                first = last;
                last = t;
            }
            ret = ach_lookup_insert(ranges, first, last, label);
            if (ret < 0)
            {
                parse->offset = ret;
                return line;
            }
            // Ending only right after a value means a comma just before the '=' is an error,
            // because the next turn finds no digits.
            if (p == eq)
                break;
            if (*p != ',')
            {
                parse->offset = ACH_INVALID_CONST_OPERAND;
                return line;
            }
            p++;
        }
        line = next;
    }
    ach_lookup_build(lookup, ranges, parse);
    return line;
}

/* ---- macros and display text ---- */

static ach_value_t *ach_richpresence_named_value(const char *text, size_t length,
                                                 ach_parse_state_t *parse)
{
    // Macros with identical parameter text share one variable, so it is stored and evaluated once.
    // The length test keeps a name from matching a longer one that starts alike.
    for (ach_value_t *v = parse->variables ? *parse->variables : nullptr; v; v = v->next)
        if (strlen(v->name) == length && memcmp(v->name, text, length) == 0)
            return v;
    const char *name = ach_alloc_str(parse, text, length);
    ach_value_t *value = (ach_value_t *)ach_alloc(parse, sizeof(ach_value_t), 8);
    if (!name || !value)
        return nullptr;
    // The parser reads up to a terminating zero, while the parameter is cut from the middle of a
    // line, so it gets a terminated copy.
    std::string param(text, length);
    const char *cursor = param.c_str();
    ach_value_t **variables = parse->variables;
    uint32_t measured_target = parse->measured_target;
    // The list is detached while the value is parsed, and measured_target is put back afterwards,
    // so the parse of one macro leaves neither changed. Both are restored before any error return.
    parse->variables = nullptr;
    ach_value_parse_any(value, &cursor, parse);
    parse->variables = variables;
    parse->measured_target = measured_target;
    if (parse->offset < 0)
        return nullptr;
    // Text left after a complete value makes the whole parameter invalid.
    if (*cursor != '\0')
    {
        parse->offset = ACH_INVALID_OPERATOR;
        return nullptr;
    }
    value->name = name;
    if (variables)
    {
        // Appended at the tail, so variables are evaluated in the order in which the script first
        // uses them.
        ach_value_t **link = variables;
        while (*link)
            link = &(*link)->next;
        *link = value;
    }
    return value;
}

// A parameter that is nothing but a memory reference is served by a memref directly, without a
// variable. Sizes from ACH_MEMSIZE_LOW to ACH_MEMSIZE_BITCOUNT and full expressions go through a
// named value, whose embedded memref is returned, so rendering reads both kinds alike.
static const ach_memref_t *ach_richpresence_macro_value(const char *text, size_t length,
                                                        ach_parse_state_t *parse)
{
    std::string param(text, length);
    const char *cursor = param.c_str();
    uint8_t size;
    uint32_t address;
    if (ach_parse_memref(&cursor, &size, &address) == ACH_OK && *cursor == '\0' &&
        !(size >= ACH_MEMSIZE_LOW && size <= ACH_MEMSIZE_BITCOUNT))
        return ach_memref_alloc(parse, address, size, 0);
    ach_value_t *value = ach_richpresence_named_value(text, length, parse);
    return value ? &value->value : nullptr;
}

static ach_richpresence_display_part_t *ach_new_part(ach_parse_state_t *parse, uint16_t type)
{
    ach_richpresence_display_part_t *part = (ach_richpresence_display_part_t *)ach_alloc(
        parse, sizeof(ach_richpresence_display_part_t), 8);
    if (part)
        part->display_type = type;
    return part;
}

// Builds the parts of one line in order: "Score @Points(0xH10)" becomes the literal "Score " and a
// macro part, if a lookup or format called Points exists. An empty line is an error.
static ach_richpresence_display_part_t *ach_parse_display_text(const char *text, const char *end,
                                                               ach_richpresence_t *rp,
                                                               ach_parse_state_t *parse)
{
    if (text == end)
    {
        parse->offset = ACH_MISSING_DISPLAY_STRING;
        return nullptr;
    }
    ach_richpresence_display_part_t *first = nullptr;
    ach_richpresence_display_part_t **next = &first;
    const char *p = text;
    while (p < end)
    {
        std::string literal;
        const char *q = p;
        while (q < end && *q != '@')
        {
            // A backslash makes the next character literal, so "\@" shows an '@' without starting
            // a macro. One at the very end of the text is kept as it is.
            if (*q == '\\' && q + 1 < end)
                q++;
            literal.push_back(*q);
            q++;
        }
        if (!literal.empty())
        {
            ach_richpresence_display_part_t *part = ach_new_part(parse, ACH_DISPLAY_LITERAL);
            if (!part)
                return nullptr;
            part->text = ach_alloc_str(parse, literal.data(), literal.size());
            if (!part->text)
                return nullptr;
            *next = part;
            next = &part->next;
        }
        p = q;
        if (p >= end)
            break;
        /* p is at an '@' */
        const char *paren = (const char *)memchr(p + 1, '(', (size_t)(end - p - 1));
        // Without any '(' in the rest of the line an '@' cannot be a macro, and the parse fails; a
        // plain '@' has to be escaped.
        if (!paren)
        {
            parse->offset = ACH_MISSING_VALUE;
            return nullptr;
        }
        if (paren == p + 1)
        {
            /* "@(" : the '@' is dropped, the text goes on from the '(' */
            p++;
            q = p;
            std::string rest;
            rest.push_back(*q++);
            while (q < end && *q != '@')
            {
                if (*q == '\\' && q + 1 < end)
                    q++;
                rest.push_back(*q);
                q++;
            }
            ach_richpresence_display_part_t *part = ach_new_part(parse, ACH_DISPLAY_LITERAL);
            if (!part)
                return nullptr;
            part->text = ach_alloc_str(parse, rest.data(), rest.size());
            if (!part->text)
                return nullptr;
            *next = part;
            next = &part->next;
            p = q;
            continue;
        }
        // The first ')' closes the macro, so a parameter cannot contain one.
        const char *close = (const char *)memchr(paren + 1, ')', (size_t)(end - paren - 1));
        ach_richpresence_lookup_t *lookup = rp->first_lookup;
        size_t name_len = (size_t)(paren - p - 1);
        while (lookup &&
               !(strlen(lookup->name) == name_len && memcmp(lookup->name, p + 1, name_len) == 0))
            lookup = lookup->next;
        ach_richpresence_display_part_t *part;
        if (lookup && close)
        {
            // The lookup's format becomes the part's type, so number formats and the ACH_DISPLAY
            // values share one range of numbers and must not collide.
            part = ach_new_part(parse, lookup->format);
            if (!part)
                return nullptr;
            part->lookup = lookup;
            part->value =
                ach_richpresence_macro_value(paren + 1, (size_t)(close - paren - 1), parse);
            if (!part->value)
            {
                // A memref that cannot be allocated may come back null with no error recorded, so
                // one is set here for callers that test only the offset.
                if (parse->offset >= 0)
                    parse->offset = ACH_OUT_OF_MEMORY;
                return nullptr;
            }
            p = close + 1;
        }
        else if (lookup)
        {
            part = ach_new_part(parse, ACH_DISPLAY_LITERAL);
            if (!part)
                return nullptr;
            // A known macro without its ')' is shown as written, from the '@' to the end of the
            // line.
            part->text = ach_alloc_str(parse, p, (size_t)(end - p));
            p = end;
        }
        else
        {
            // An unknown macro is kept up to its ')' or to the end of the line, so "@Foo(1) x"
            // stores "Foo(1)" and the " x" is read as literal text next.
            const char *stop = close ? close + 1 : end;
            part = ach_new_part(parse, ACH_DISPLAY_UNKNOWN_MACRO);
            if (!part)
                return nullptr;
            part->text = ach_alloc_str(parse, p + 1, (size_t)(stop - p - 1));
            p = stop;
        }
        if (parse->offset < 0)
            return nullptr;
        *next = part;
        next = &part->next;
    }
    return first;
}

/* ---- the script ---- */

void ach_richpresence_parse(ach_richpresence_t *self, const char *script, ach_parse_state_t *parse)
{
    self->first_display = nullptr;
    self->first_lookup = nullptr;
    if (!*script)
    {
        parse->lines_read = 1;
        parse->offset = ACH_MISSING_DISPLAY_STRING;
        return;
    }
    ach_richpresence_lookup_t **next_lookup = &self->first_lookup;
    const char *display_start = nullptr;
    const char *line = script;
    while (*line)
    {
        const char *end;
        const char *next = ach_richpresence_next_line(line, &end, parse);
        if (ach_starts_with(line, end, "Lookup:") || ach_starts_with(line, end, "Format:"))
        {
            // Both prefixes have seven characters, so the name starts at the same place and the
            // first letter tells them apart.
            const int is_lookup = line[0] == 'L';
            ach_richpresence_lookup_t *lookup =
                (ach_richpresence_lookup_t *)ach_alloc(parse, sizeof(ach_richpresence_lookup_t), 8);
            if (!lookup)
                return;
            lookup->name = ach_alloc_str(parse, line + 7, (size_t)(end - line - 7));
            // Gives the label a valid pointer even when the lookup has no '*' line to replace it.
            lookup->default_label = ach_alloc_str(parse, "", 0);
            if (parse->offset < 0)
                return;
            *next_lookup = lookup;
            next_lookup = &lookup->next;
            if (is_lookup)
            {
                lookup->format = ACH_DISPLAY_LOOKUP;
                line = ach_parse_lookup_items(lookup, next, parse);
                if (parse->offset < 0)
                    return;
            }
            else
            {
                // Holds unless the next line is a FormatType= line; that next line is consumed
                // either way.
                lookup->format = ACH_FORMAT_VALUE;
                line = next;
                if (*line)
                {
                    const char *tend;
                    next = ach_richpresence_next_line(line, &tend, parse);
                    // The format is looked up only when building, since it does not change how
                    // many bytes are needed.
                    if (parse->buffer && ach_starts_with(line, tend, "FormatType="))
                    {
                        const char *name = line + 11;
                        size_t len = (size_t)(tend - name);
                        if (len > 63)
                            len = 63;
                        std::string format(name, len);
                        lookup->format = (uint16_t)ach_parse_format(format.c_str());
                    }
                    line = next;
                }
            }
            continue;
        }
        if (ach_starts_with(line, end, "Display:"))
        {
            // Another "Display:" further down overwrites this, so the last block is the one used.
            display_start = next;
            /* the '?' lines, then the default line */
            line = display_start;
            // The block is stepped over here so that display text beginning with "Lookup:" or
            // "Format:" is not taken for a header. Reading goes on after the default line.
            while (*line)
            {
                const char *dend;
                const char *dnext = ach_richpresence_next_line(line, &dend, parse);
                const int conditional = *line == '?';
                line = dnext;
                if (!conditional)
                    break;
            }
            continue;
        }
        line = next;
    }
    if (!display_start)
    {
        parse->offset = ACH_MISSING_DISPLAY_STRING;
        return;
    }

    ach_richpresence_display_t **next_display = &self->first_display;
    line = display_start;
    // The second test lets the body run once when nothing follows "Display:", so the missing text
    // is reported as an error.
    while (*line || line == display_start)
    {
        const char *end;
        // A null parse state keeps these lines, already counted in the first pass, from being
        // counted again.
        const char *next = ach_richpresence_next_line(line, &end, nullptr);
        ach_richpresence_display_t *display;
        if (*line == '?')
        {
            const char *second = (const char *)memchr(
                line + 1, '?', (size_t)(end - line - 1 > 0 ? end - line - 1 : 0));
            // A '?' line without a second '?' has no condition and is left out without an error.
            if (!second)
            {
                line = next;
                continue;
            }
            display = (ach_richpresence_display_t *)ach_alloc(
                parse, sizeof(ach_richpresence_display_t), 8);
            if (!display)
                return;
            std::string condition(line + 1, (size_t)(second - line - 1));
            const char *cursor = condition.c_str();
            ach_trigger_parse(&display->trigger, &cursor, parse);
            if (parse->offset < 0)
                return;
            if (*cursor != '\0')
            {
                parse->offset = ACH_INVALID_OPERATOR;
                return;
            }
            // The condition's memrefs are kept in the shared list of the parse state, which
            // ach_richpresence_update refreshes once for all lines.
            display->trigger.memrefs = nullptr;
            display->display = ach_parse_display_text(second + 1, end, self, parse);
            if (parse->offset < 0)
                return;
            *next_display = display;
            next_display = &display->next;
            line = next;
            continue;
        }
        display =
            (ach_richpresence_display_t *)ach_alloc(parse, sizeof(ach_richpresence_display_t), 8);
        if (!display)
            return;
        // The first line without a '?' is the default and ends the parse, so it is the last entry
        // in the list. ach_richpresence_get depends on that.
        display->display = ach_parse_display_text(line, end, self, parse);
        if (parse->offset < 0)
            return;
        *next_display = display;
        return;
    }
    parse->offset = ACH_MISSING_DISPLAY_STRING; /* no default line */
}

// Returns the bytes needed, or a negative error code. The allocations must match those of
// ach_parse_richpresence step by step, or the buffer made from this number would not fit.
int ach_richpresence_size(const char *script)
{
    ach_parse_state_t parse;
    ach_memref_t *memrefs = nullptr;
    ach_value_t *values = nullptr;
    ach_init_parse_state(&parse, nullptr, 0);
    ach_init_parse_state_memrefs(&parse, &memrefs);
    parse.variables = &values;
    ach_richpresence_t *self =
        (ach_richpresence_t *)ach_alloc(&parse, sizeof(ach_richpresence_t), 8);
    if (self)
        ach_richpresence_parse(self, script, &parse);
    ach_destroy_parse_state(&parse);
    return parse.offset;
}

// The structure is allocated first because the memref and variable list heads live inside it. All
// links point into the buffer, so it must outlive the result and cannot be moved. On an error the
// result is null even if parts were built.
ach_richpresence_t *ach_parse_richpresence(void *buffer, uint32_t capacity, const char *script)
{
    ach_parse_state_t parse;
    ach_init_parse_state(&parse, buffer, capacity);
    ach_richpresence_t *self =
        (ach_richpresence_t *)ach_alloc(&parse, sizeof(ach_richpresence_t), 8);
    if (self)
    {
        ach_init_parse_state_memrefs(&parse, &self->memrefs);
        parse.variables = &self->variables;
        ach_richpresence_parse(self, script, &parse);
    }
    ach_destroy_parse_state(&parse);
    return parse.offset >= 0 ? self : nullptr;
}

// Memrefs are read before the variables computed from them. Conditions with hit counts are tested
// on each call so that their hits add up; the others wait until text is asked for.
void ach_richpresence_update(ach_richpresence_t *self, ach_peek_t peek, void *ud)
{
    ach_update_memref_values(self->memrefs, peek, ud);
    for (ach_value_t *v = self->variables; v; v = v->next)
        ach_value_evaluate(v, peek, ud);
    for (ach_richpresence_display_t *d = self->first_display; d; d = d->next)
        if (d->trigger.has_required_hits)
        {
            // Set back to active first, so that this test decides the state rather than an earlier
            // trigger.
            d->trigger.state = ACH_TRIGGER_STATE_ACTIVE;
            ach_trigger_test(&d->trigger, peek, ud);
        }
}

// With items 1-3 and 5-9 the root is 5-9: the value 7 matches at once, while 4 goes left, then
// right of 1-3, and ends at the default label.
static const char *ach_lookup_label(const ach_richpresence_lookup_t *lookup, uint32_t value)
{
    const ach_richpresence_lookup_item_t *n = lookup->root;
    while (n)
    {
        if (value < n->first)
            n = n->left;
        else if (value > n->last)
            n = n->right;
        else
            return n->label;
    }
    return lookup->default_label;
}

// Returns the sum of the part lengths as reported, which can reach or exceed size when the text
// was cut.
int ach_richpresence_render(const ach_richpresence_display_part_t *part, char *buffer, size_t size)
{
    int total = 0;
    char *at = buffer;
    size_t left = size;
    if (left)
        *at = '\0';
    for (; part; part = part->next)
    {
        int n;
        switch (part->display_type)
        {
            case ACH_DISPLAY_LITERAL:
                n = snprintf(at, left, "%s", part->text);
                break;
            case ACH_DISPLAY_LOOKUP:
                n = snprintf(at, left, "%s", ach_lookup_label(part->lookup, part->value->value));
                break;
            case ACH_DISPLAY_UNKNOWN_MACRO:
                n = snprintf(at, left, "[Unknown macro]%s", part->text);
                break;
            default:
                n = ach_format_value(at, (int)left, (int32_t)part->value->value,
                                     part->display_type);
                break;
        }
        if (n < 0)
            continue;
        total += n;
        // After a cut one byte stays left and at rests on the terminator, so later parts are still
        // counted but write no text. With size 8, "Score: " leaves 1, and a literal "1234" then
        // writes only the zero and brings the total to 11.
        size_t used = (size_t)n < left ? (size_t)n : (left ? left - 1 : 0);
        at += used;
        left -= used;
    }
    return total;
}

int ach_richpresence_get(ach_richpresence_display_t *first, char *buffer, size_t size,
                         ach_peek_t peek, void *ud)
{
    if (size > ACH_RICHPRESENCE_BUFFER_SIZE)
        size = ACH_RICHPRESENCE_BUFFER_SIZE;
    if (!first)
    {
        if (size)
            buffer[0] = '\0';
        return 0;
    }
    ach_richpresence_display_t *chosen = nullptr;
    ach_richpresence_display_t *d = first;
    // Stops before the last entry, which is the default. The first triggered line in script order
    // wins, but the ones after it are still tested.
    for (; d->next; d = d->next)
    {
        // Conditions with hit counts were already tested by the update; testing them again here
        // would count hits twice.
        if (!d->trigger.has_required_hits)
        {
            d->trigger.state = ACH_TRIGGER_STATE_ACTIVE;
            ach_trigger_test(&d->trigger, peek, ud);
        }
        if (!chosen && d->trigger.state == ACH_TRIGGER_STATE_TRIGGERED)
            chosen = d;
    }
    if (!chosen)
        chosen = d;
    return ach_richpresence_render(chosen->display, buffer, size);
}
