#ifndef VANTRIC_LISTS_FILE_LIST_H
#define VANTRIC_LISTS_FILE_LIST_H

#include <stdbool.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C"
{
#endif

    struct file_list_item
    {
        void *userdata;       /* owned */
        void *actiondata;     /* owned; the menu keeps an entry's callbacks here */
        char *path;           /* owned */
        char *label;          /* owned */
        char *alt;            /* owned alternate label */
        size_t directory_ptr; /* list identifier of the menu */
        size_t entry_idx;
        unsigned type;
    };

    struct file_list
    {
        struct file_list_item *list;
        size_t capacity;
        size_t size;
    };

    /* Resizes the array to nitems entries, zeroing new ones; false when nitems is below the
     * capacity, would overflow, or memory is short. */
    bool file_list_reserve(struct file_list *list, size_t nitems);
    bool file_list_append(struct file_list *list, const char *path, const char *label,
                          unsigned type, size_t directory_ptr, size_t entry_idx);
    bool file_list_prepend(struct file_list *list, const char *path, const char *label,
                           unsigned type, size_t directory_ptr, size_t entry_idx);
    /* Removes the last entry and reports its directory pointer (when asked); an empty list is
     * left alone. */
    void file_list_pop(struct file_list *list, size_t *directory_ptr);
    /* Frees path, label and alt of every entry and empties the list; action and user data are
     * left to their owners. */
    void file_list_clear(struct file_list *list);
    /* Frees everything the entries own and the array. */
    void file_list_deinit(struct file_list *list);
    void file_list_set_alt(struct file_list *list, size_t idx, const char *alt);
    /* qsort comparison over struct file_list_item: alternate labels (else paths), ignoring case. */
    int file_list_compare_labels(const void *a, const void *b);
    void file_list_sort_on_alt(struct file_list *list);

#ifdef __cplusplus
}
#endif

#endif
