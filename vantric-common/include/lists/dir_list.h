#ifndef VANTRIC_LISTS_DIR_LIST_H
#define VANTRIC_LISTS_DIR_LIST_H

#include <lists/string_list.h>

#include <stdbool.h>

#ifdef __cplusplus
extern "C"
{
#endif

/* Directory listings are string lists of full paths with a path_entry_kind in attr.i.
 * filter: extensions separated by "|" (with or without their dot), or null for every file.
 * Subfolders are walked at most DIR_LIST_MAX_DEPTH levels deep. */
#define DIR_LIST_MAX_DEPTH 64

    struct string_list *dir_list_new(const char *dir, const char *filter, bool include_dirs,
                                     bool include_hidden, bool include_compressed, bool recursive);
    bool dir_list_append(struct string_list *list, const char *dir, const char *filter,
                         bool include_dirs, bool include_hidden, bool include_compressed,
                         bool recursive);
    /* 0 at the end of the folder, -1 when it cannot be opened or an append fails. */
    int dir_list_read(const char *dir, struct string_list *list, const struct string_list *ext_list,
                      bool include_dirs, bool include_hidden, bool include_compressed,
                      bool recursive);

    /* qsort comparisons over struct string_list_elem. */
    int dir_list_compare_names(const void *a, const void *b);
    int dir_list_compare_dirs_first(const void *a, const void *b);
    void dir_list_sort(struct string_list *list, bool dirs_first);
    void dir_list_free(struct string_list *list);

#ifdef __cplusplus
}
#endif

#endif
