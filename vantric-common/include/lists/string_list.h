#ifndef VANTRIC_LISTS_STRING_LIST_H
#define VANTRIC_LISTS_STRING_LIST_H

#include <stdbool.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C"
{
#endif

    /* Kinds of directory-listing entries, kept in attr.i by the directory and archive listers. */
    enum path_entry_kind
    {
        PATH_ENTRY_NONE = 0,       /* a file listed without a filter that is not an archive */
        PATH_ENTRY_FILE = 1,       /* a file whose extension is in the filter */
        PATH_ENTRY_IN_ARCHIVE = 2, /* a member of an archive */
        PATH_ENTRY_ARCHIVE = 3,    /* a zip, apk or 7z archive */
        PATH_ENTRY_DIRECTORY = 4   /* a directory */
    };

    union string_list_elem_attr
    {
        bool b;
        int i;
        void *p;
    };

    struct string_list_elem
    {
        char *data;     /* owned copy of the text */
        void *userdata; /* owned, freed with the list; never set by this module */
        union string_list_elem_attr attr;
    };

    struct string_list
    {
        struct string_list_elem *elems;
        size_t size;
        size_t cap;
    };

    /* New empty list (capacity 32), or null. */
    struct string_list *string_list_new(void);
    /* Sets up an embedded list (capacity 32); false (list zeroed) when memory is short. */
    bool string_list_init(struct string_list *list);
    /* Resizes the element array to cap elements (not below the count), zeroing new slots. */
    bool string_list_capacity(struct string_list *list, size_t cap);
    bool string_list_append(struct string_list *list, const char *elem,
                            union string_list_elem_attr attr);
    /* Appends a copy of at most length bytes of elem. */
    bool string_list_append_n(struct string_list *list, const char *elem, size_t length,
                              union string_list_elem_attr attr);
    /* Frees every element's data and userdata and the array; false for a null list. */
    bool string_list_deinit(struct string_list *list);
    void string_list_free(struct string_list *list);
    void string_list_reset(struct string_list *list);

    /* Appends the elements separated by delim to the text in buffer, bounded by size. */
    void string_list_join_concat(char *buffer, size_t size, const struct string_list *list,
                                 const char *delim);
    /* Tokens of text split on any of the bytes of delim; empty tokens are skipped. */
    struct string_list *string_split(const char *text, const char *delim);
    bool string_split_into(struct string_list *list, const char *text, const char *delim);
    /* Lines of text split on "\n", keeping empty ones. */
    bool string_separate_into(struct string_list *list, char *text);

    /* Index + 1 of the first element equal to elem ignoring case, 0 when there is none. */
    int string_list_find_elem(const struct string_list *list, const char *elem);
    /* True when an element equals elem, or prefix followed by elem, ignoring case. */
    bool string_list_find_elem_prefix(const struct string_list *list, const char *prefix,
                                      const char *elem);
    /* Deep copy of texts and attributes (not userdata); null when memory is short. */
    struct string_list *string_list_clone(const struct string_list *list);

#ifdef __cplusplus
}
#endif

#endif
