// Parses arbitrary bytes as an XML document and walks the tree it gives.
#include <formats/vxml.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

// Visits siblings in a loop and children by recursion, taking the length of each string so that
// all their bytes are read. The entry point walks the parsed tree, frees it, then searches the
// same text for an HTML anchor.
static size_t walk(const xml_node *n, int depth)
{
    size_t count = 0;
    for (; n; n = n->next)
    {
        // Nesting deeper than 4096 levels counts as a failure of the parser.
        if (!n->name || depth > 4096)
            abort();
        count += 1 + strlen(n->name) + (n->text ? strlen(n->text) : 0);
        for (const xml_attribute *a = n->attributes; a; a = a->next)
            count += strlen(a->name) + (a->value ? strlen(a->value) : 0);
        count += walk(n->children, depth + 1);
    }
    return count;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string text(reinterpret_cast<const char *>(data), size);
    xml_document *doc = xml_document_parse_string(text.c_str());
    if (doc)
        walk(doc->root, 0);
    xml_document_free(doc);
    char link[1024], name[1024];
    html_find_anchor(text.c_str(), link, name);
    return 0;
}
