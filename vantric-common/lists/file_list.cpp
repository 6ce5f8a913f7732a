#include <lists/file_list.h>

#include <compat/posix_string.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{

char *copy_or_null(const char *text)
{
    return text ? vexa_strdup__(text) : nullptr;
}

bool grow_if_full(struct file_list *list)
{
    if (list->size < list->capacity)
        return true;
    if (list->capacity > (SIZE_MAX - 1) / 2)
        return false;
    return file_list_reserve(list, list->capacity * 2 + 1);
}

void fill_item(struct file_list_item *item, const char *path, const char *label, unsigned type,
               size_t directory_ptr, size_t entry_idx)
{
    memset(item, 0, sizeof(*item));
    item->path = copy_or_null(path);
    item->label = copy_or_null(label);
    item->type = type;
    item->directory_ptr = directory_ptr;
    item->entry_idx = entry_idx;
}

} // namespace

bool file_list_reserve(struct file_list *list, size_t nitems)
{
    if (!list || nitems < list->capacity || nitems > SIZE_MAX / sizeof(struct file_list_item))
        return false;
    if (nitems == list->capacity && list->list)
        return true;
    struct file_list_item *items = (struct file_list_item *)realloc(
        list->list, (nitems ? nitems : 1) * sizeof(struct file_list_item));
    if (!items)
        return false;
    memset(&items[list->capacity], 0, (nitems - list->capacity) * sizeof(*items));
    list->list = items;
    list->capacity = nitems;
    return true;
}

bool file_list_append(struct file_list *list, const char *path, const char *label, unsigned type,
                      size_t directory_ptr, size_t entry_idx)
{
    if (!list || !grow_if_full(list))
        return false;
    fill_item(&list->list[list->size], path, label, type, directory_ptr, entry_idx);
    list->size++;
    return true;
}

bool file_list_prepend(struct file_list *list, const char *path, const char *label, unsigned type,
                       size_t directory_ptr, size_t entry_idx)
{
    if (!list || !grow_if_full(list))
        return false;
    memmove(&list->list[1], &list->list[0], list->size * sizeof(*list->list));
    fill_item(&list->list[0], path, label, type, directory_ptr, entry_idx);
    list->size++;
    return true;
}

void file_list_pop(struct file_list *list, size_t *directory_ptr)
{
    if (!list || !list->size)
        return;
    struct file_list_item *item = &list->list[--list->size];
    free(item->path);
    free(item->label);
    item->path = nullptr;
    item->label = nullptr;
    if (directory_ptr)
        *directory_ptr = item->directory_ptr;
}

void file_list_clear(struct file_list *list)
{
    if (!list)
        return;
    for (size_t i = 0; i < list->size; i++)
    {
        struct file_list_item *item = &list->list[i];
        free(item->path);
        free(item->label);
        free(item->alt);
        item->path = nullptr;
        item->label = nullptr;
        item->alt = nullptr;
    }
    list->size = 0;
}

void file_list_deinit(struct file_list *list)
{
    if (!list)
        return;
    for (size_t i = 0; i < list->size; i++)
    {
        struct file_list_item *item = &list->list[i];
        free(item->path);
        free(item->label);
        free(item->alt);
        free(item->userdata);
        free(item->actiondata);
    }
    free(list->list);
    list->list = nullptr;
    list->size = 0;
    list->capacity = 0;
}

void file_list_set_alt(struct file_list *list, size_t idx, const char *alt)
{
    if (!list || !alt || idx >= list->size)
        return;
    char *copy = vexa_strdup__(alt);
    if (!copy)
        return;
    free(list->list[idx].alt);
    list->list[idx].alt = copy;
}

int file_list_compare_labels(const void *a, const void *b)
{
    const struct file_list_item *x = (const struct file_list_item *)a;
    const struct file_list_item *y = (const struct file_list_item *)b;
    const char *ax = x->alt ? x->alt : x->path;
    const char *ay = y->alt ? y->alt : y->path;
    return vexa_strcasecmp__(ax ? ax : "", ay ? ay : "");
}

void file_list_sort_on_alt(struct file_list *list)
{
    if (list && list->size > 1)
        qsort(list->list, list->size, sizeof(*list->list), file_list_compare_labels);
}
