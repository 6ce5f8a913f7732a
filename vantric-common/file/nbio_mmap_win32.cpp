// Whole-file access through a memory mapping: the file is mapped when it is opened, so reads
// and writes are complete at once.
#include <file/nbio.h>

#include <encodings/utf.h>
#include <win32/fileapi.h>
#include <win32/mmap.h>

#include <cstdint>
#include <cstdlib>

// The view is null while the length is 0 or when mapping failed, so a handle can exist without
// data.
struct nbio_mmap_win32_t
{
    HANDLE file;
    void *view;
    uint64_t length;
    bool writable;
};

static void nbio_mmap_map(nbio_mmap_win32_t *h)
{
    h->view = nullptr;
    // Windows refuses to map an empty file, so it simply keeps a null view.
    if (!h->length)
        return;
    HANDLE mapping = CreateFileMappingFromApp(
        h->file, nullptr, h->writable ? PAGE_READWRITE : PAGE_READONLY, h->length, nullptr);
    if (!mapping)
        return;
    h->view = MapViewOfFileFromApp(mapping, h->writable ? FILE_MAP_ALL_ACCESS : FILE_MAP_READ, 0,
                                   (SIZE_T)h->length);
    // The view keeps the mapping object alive, so its handle is not needed any longer.
    CloseHandle(mapping);
}

static void *nbio_mmap_open(const char *path, unsigned mode)
{
    // Both tables are indexed by the mode and must stay in step with each other and with the limit
    // of 4 below.
    static const DWORD access[] = {GENERIC_READ, GENERIC_READ | GENERIC_WRITE,
                                   GENERIC_READ | GENERIC_WRITE, GENERIC_READ,
                                   GENERIC_READ | GENERIC_WRITE};
    static const DWORD disposition[] = {OPEN_EXISTING, CREATE_ALWAYS, OPEN_ALWAYS, OPEN_EXISTING,
                                        CREATE_ALWAYS};
    if (!path || mode > 4)
        return nullptr;
    wchar_t *wide = utf8_to_utf16_string_alloc(path);
    if (!wide)
        return nullptr;
    HANDLE file =
        CreateFile2(wide, access[mode], FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    disposition[mode], nullptr);
    free(wide);
    if (file == INVALID_HANDLE_VALUE)
        return nullptr;
    nbio_mmap_win32_t *h = (nbio_mmap_win32_t *)calloc(1, sizeof(nbio_mmap_win32_t));
    if (!h)
    {
        CloseHandle(file);
        return nullptr;
    }
    h->file = file;
    h->writable = (access[mode] & GENERIC_WRITE) != 0;
    LARGE_INTEGER size;
    if (GetFileSizeEx(file, &size) && size.QuadPart > 0)
        h->length = (uint64_t)size.QuadPart;
    // A failed mapping does not fail the open; it shows later as null from nbio_mmap_get_data.
    nbio_mmap_map(h);
    return h;
}

static void nbio_mmap_nothing(void *) {}

// Mapped data needs no waiting, so callers' polling loops end on the first call.
static bool nbio_mmap_poll(void *)
{
    return true;
}

static void *nbio_mmap_get_data(void *handle, size_t *len)
{
    nbio_mmap_win32_t *h = (nbio_mmap_win32_t *)handle;
    if (!h)
        return nullptr;
    if (len)
        *len = (size_t)h->length;
    return h->view;
}

// Grows a writable file; smaller sizes are ignored. The view is replaced, so pointers fetched
// earlier must be fetched again.
static void nbio_mmap_resize(void *handle, size_t len)
{
    nbio_mmap_win32_t *h = (nbio_mmap_win32_t *)handle;
    if (!h || len < h->length || !h->writable)
        return;
    LARGE_INTEGER at;
    at.QuadPart = (LONGLONG)len;
    // The file is extended before the old view is dropped, so a failure here leaves the handle
    // usable at its old length.
    if (!SetFilePointerEx(h->file, at, nullptr, FILE_BEGIN) || !SetEndOfFile(h->file))
        return;
    if (h->view)
        UnmapViewOfFile(h->view);
    h->length = len;
    nbio_mmap_map(h);
}

static void nbio_mmap_close(void *handle)
{
    nbio_mmap_win32_t *h = (nbio_mmap_win32_t *)handle;
    if (!h)
        return;
    CloseHandle(h->file);
    if (h->view)
        UnmapViewOfFile(h->view);
    free(h);
}

const struct nbio_backend nbio_mmap_win32 = {
    nbio_mmap_open,     nbio_mmap_nothing, nbio_mmap_nothing, nbio_mmap_poll,    nbio_mmap_resize,
    nbio_mmap_get_data, nbio_mmap_nothing, nbio_mmap_close,   "nbio_mmap_win32",
};

// The backend that callers such as image_texture_load reach through this pointer.
const struct nbio_backend *const nbio_intf = &nbio_mmap_win32;
