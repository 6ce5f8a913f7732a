// Logiqx DAT reader.
#include "2_catalogues/database/logiqx_dat.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

#include <compat/strl.h>
#include <file/file_path.h>
#include <formats/vxml.h>
#include <string/stdstring.h>
#include <winrt/storage/vfs_uwp.h>

// Owns the parsed XML tree. first points at the root's first child inside doc, so it is never
// freed by itself, and no node may be used after logiqx_dat_close.
struct logiqx_dat
{
    xml_document *doc;
    xml_node *first;
};

namespace
{

// The returned text belongs to the document and must not be freed. Null means the node has no
// attribute of that name.
const char *attribute(const xml_node *node, const char *name)
{
    for (const xml_attribute *a = node->attributes; a; a = a->next)
        if (a->name && std::strcmp(a->name, name) == 0)
            return a->value;
    return nullptr;
}

bool is_space(char c)
{
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

} // namespace

// Checks the name and the file's stat, not its content. size may be null and is written only on
// success.
bool logiqx_dat_path_is_valid(const char *path, uint64_t *size)
{
    if (string_is_empty(path))
        return false;
    const char *base = path_basename_noarchive(path);
    // The dot is sought in the base name, so a folder called sets.dat does not make the file
    // sets.dat\readme pass.
    const char *dot = std::strrchr(base, '.');
    if (!dot || (strcasecmp(dot + 1, "dat") != 0 && strcasecmp(dot + 1, "xml") != 0))
        return false;
    int32_t file_size = 0;
    int flags = vfs_uwp_stat(path, &file_size);
    if (!(flags & VFS_UWP_STAT_VALID) || (flags & VFS_UWP_STAT_DIRECTORY) || file_size <= 0)
        return false;
    if (size)
        *size = (uint64_t)file_size;
    return true;
}

// Returns null unless the root is one of three known names and has children, so first is never
// null in an opened DAT. The caller releases the result with logiqx_dat_close.
logiqx_dat *logiqx_dat_open(const char *path)
{
    if (!logiqx_dat_path_is_valid(path, nullptr))
        return nullptr;
    xml_document *doc = xml_document_load_file(path);
    if (!doc)
        return nullptr;
    xml_node *root = doc->root;
    if (!root || !root->name ||
        (std::strcmp(root->name, "datafile") != 0 && std::strcmp(root->name, "mame") != 0 &&
         std::strcmp(root->name, "softwarelist") != 0) ||
        !root->children)
    {
        xml_document_free(doc);
        return nullptr;
    }
    logiqx_dat *dat = (logiqx_dat *)std::calloc(1, sizeof(*dat));
    if (!dat)
    {
        xml_document_free(doc);
        return nullptr;
    }
    dat->doc = doc;
    dat->first = root->children;
    return dat;
}

void logiqx_dat_close(logiqx_dat *dat)
{
    if (!dat)
        return;
    xml_document_free(dat->doc);
    std::free(dat);
}

bool logiqx_dat_is_entry_node(const xml_node *node)
{
    return node && node->name &&
           (std::strcmp(node->name, "game") == 0 || std::strcmp(node->name, "machine") == 0 ||
            std::strcmp(node->name, "software") == 0);
}

// Leaves out untouched when the text is empty or blank, so callers clear it first. Otherwise it
// trims both ends and decodes five entities: " Cat &amp; Dog " becomes "Cat & Dog". Input beyond
// 4095 bytes is cut before the trimming.
void logiqx_dat_clean_text(const char *text, char *out, size_t out_size)
{
    if (string_is_empty(text) || !out || out_size == 0)
        return;
    char buf[4096];
    strlcpy_vexa__(buf, text, sizeof(buf));
    size_t n = std::strlen(buf);
    while (n && is_space(buf[n - 1]))
        buf[--n] = '\0';
    const char *start = buf;
    while (*start && is_space(*start))
        start++;
    static const struct
    {
        const char *pattern;
        const char *replacement;
    } entities[] = {
        {"&amp;", "&"}, {"&apos;", "'"}, {"&gt;", ">"}, {"&lt;", "<"}, {"&quot;", "\""}};
    // Every pass replaces the heap string with a new one and frees the old. A failed allocation
    // leaves current null, which the next pass or the test after the loop catches.
    char *current = strdup(start);
    for (const auto &e : entities)
    {
        if (!current)
            return;
        char *next = string_replace_substring(current, e.pattern, e.replacement);
        std::free(current);
        current = next;
    }
    if (current && *current)
        strlcpy_vexa__(out, current, out_size);
    std::free(current);
}

// Resets every field first, so nothing from an earlier use of the record survives. Missing tags
// leave empty strings.
bool logiqx_dat_read_entry(const xml_node *node, logiqx_dat_entry *entry)
{
    if (!logiqx_dat_is_entry_node(node) || !entry)
        return false;
    entry->name[0] = entry->description[0] = entry->year[0] = entry->manufacturer[0] = '\0';
    entry->is_bios = false;
    entry->is_runnable = true;
    const char *name = attribute(node, "name");
    if (!string_is_empty(name))
        strlcpy_vexa__(entry->name, name, sizeof(entry->name));
    const char *isbios = attribute(node, "isbios");
    if (!string_is_empty(isbios))
        entry->is_bios = std::strcmp(isbios, "yes") == 0;
    // Without a runnable attribute the answer is the opposite of is_bios, so isbios has to be read
    // first. A node with just isbios="yes" ends up not runnable.
    const char *runnable = attribute(node, "runnable");
    if (!string_is_empty(runnable))
        entry->is_runnable = std::strcmp(runnable, "yes") == 0;
    else
        entry->is_runnable = !entry->is_bios;
    bool have_description = false, have_year = false, have_manufacturer = false;
    // Stops once all three tags were met. Until then a repeated tag overwrites the earlier one.
    for (const xml_node *c = node->children;
         c && !(have_description && have_year && have_manufacturer); c = c->next)
    {
        if (!c->name)
            continue;
        if (std::strcmp(c->name, "description") == 0)
        {
            entry->description[0] = '\0';
            logiqx_dat_clean_text(c->text, entry->description, sizeof(entry->description));
            have_description = true;
        }
        else if (std::strcmp(c->name, "year") == 0)
        {
            entry->year[0] = '\0';
            logiqx_dat_clean_text(c->text, entry->year, sizeof(entry->year));
            have_year = true;
        }
        else if (std::strcmp(c->name, "manufacturer") == 0)
        {
            entry->manufacturer[0] = '\0';
            logiqx_dat_clean_text(c->text, entry->manufacturer, sizeof(entry->manufacturer));
            have_manufacturer = true;
        }
    }
    return true;
}

// A linear, case-sensitive walk over the root's children; the first match wins. entry is not
// written when nothing matches.
bool logiqx_dat_search(logiqx_dat *dat, const char *name, logiqx_dat_entry *entry)
{
    if (!dat || string_is_empty(name) || !entry)
        return false;
    for (const xml_node *n = dat->first; n; n = n->next)
    {
        if (!logiqx_dat_is_entry_node(n))
            continue;
        const char *entry_name = attribute(n, "name");
        if (!string_is_empty(entry_name) && std::strcmp(entry_name, name) == 0)
            return logiqx_dat_read_entry(n, entry);
    }
    return false;
}
