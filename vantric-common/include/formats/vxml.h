/* A small XML reader: a byte-at-a-time tokenizer that checks the syntax and reports events, and a
 * tree builder on top of it. Text stays UTF-8; character references become UTF-8. */
#ifndef QV_FORMATS_VXML_H
#define QV_FORMATS_VXML_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C"
{
#endif

    enum xml_event
    {
        XML_OK = 0,
        XML_ELEM_START,
        XML_CONTENT,
        XML_ELEM_END,
        XML_ATTR_START,
        XML_ATTR_VALUE,
        XML_ATTR_END,
        XML_PI_START,
        XML_PI_CONTENT,
        XML_PI_END,
        XML_ERR_SYNTAX = -1,
        XML_ERR_STACK = -2,
        XML_ERR_CLOSE = -3,
        XML_ERR_REF = -4
    };

    struct xml_attribute
    {
        char *name;
        char *value;
        struct xml_attribute *next;
    };

    struct xml_node
    {
        char *name;
        char *text;
        struct xml_attribute *attributes;
        struct xml_node *children;
        struct xml_node *next;
    };

    struct xml_document
    {
        struct xml_node *root;
    };

    struct xml_tokenizer
    {
        char *element;
        char data[8];
        char *attribute;
        char *pi_target;
        uint64_t column;
        uint64_t total;
        uint32_t line;
        int state;
        char *stack;
        size_t stack_size;
        size_t stack_length;
        unsigned ref_length;
        unsigned quote;
        int next_state;
        unsigned skip_byte;
        const char *literal;
    };

    /* Sets up a tokenizer over a caller-provided name stack (at least 2 bytes). */
    void xml_tokenizer_init(struct xml_tokenizer *t, char *stack, size_t stack_size);
    int xml_tokenizer_feed(struct xml_tokenizer *t, unsigned char byte);
    int xml_resolve_reference(struct xml_tokenizer *t, int event);
    void xml_put_utf8(char *buffer, uint32_t code_point);

    struct xml_document *xml_document_parse_string(const char *text);
    struct xml_document *xml_document_load_file(const char *path);
    void xml_node_free(struct xml_node *node);
    void xml_document_free(struct xml_document *doc);

    /* Takes the link and text of the first "<a href=\"" anchor of a line; 0 on success, 1 on
     * failure. link and name are 1024-byte buffers. */
    int html_find_anchor(const char *text, char *link, char *name);

#ifdef __cplusplus
}
#endif

#endif
