// File mappings and views over mmap. A mapping object remembers the descriptor (duplicated, so
// that it outlives the file handle as on Windows), its size and protection; views are tracked
// with their lengths so that UnmapViewOfFile can release them.
#include <win32/mmap.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

namespace
{
// Makes file mappings as handle-based objects and maps views from them. CreateFileMappingFromApp
// settles the size and write permission once, and MapViewOfFileFromApp checks each view against
// them. Views are recorded by base address in one table shared by the process and guarded by
// views_lock, from which UnmapViewOfFile takes the length that munmap needs.
struct mapping_object
{
    win32_object header;
    int fd;
    uint64_t size;
    bool writable;
};

std::mutex views_lock;
// The table is built on first use, so it does not depend on the order in which static objects are
// constructed.
std::unordered_map<const void *, size_t> &views()
{
    static std::unordered_map<const void *, size_t> map;
    return map;
}

// Views outlive this call: a mapped region keeps its own hold on the file after the descriptor is
// closed.
BOOL mapping_close(win32_object *obj)
{
    mapping_object *m = reinterpret_cast<mapping_object *>(obj);
    close(m->fd);
    m->header.magic = 0;
    free(m);
    return TRUE;
}
} // namespace

HANDLE CreateFileMappingFromApp(HANDLE file, LPSECURITY_ATTRIBUTES, ULONG page_protection,
                                ULONGLONG maximum_size, LPCWSTR)
{
    int fd = win32_file_descriptor(file);
    if (fd < 0)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    struct stat st;
    if (fstat(fd, &st) != 0)
    {
        SetLastError(win32_error_from_errno(errno));
        return nullptr;
    }
    uint64_t size = maximum_size ? maximum_size : (uint64_t)st.st_size;
    if (size == 0)
    {
        SetLastError(ERROR_FILE_INVALID);
        return nullptr;
    }
    bool writable = page_protection == PAGE_READWRITE;
    // The file is only ever grown: 100 bytes with a maximum of 4096 become 4096, while a file of
    // 8192 bytes keeps its length.
    if (writable && size > (uint64_t)st.st_size && ftruncate(fd, (off_t)size) != 0)
    {
        SetLastError(win32_error_from_errno(errno));
        return nullptr;
    }
    mapping_object *m = (mapping_object *)calloc(1, sizeof(mapping_object));
    int dup_fd = m ? dup(fd) : -1;
    // If calloc failed, dup was not tried, so no descriptor is left open; if dup failed, m is
    // released here.
    if (!m || dup_fd < 0)
    {
        free(m);
        SetLastError(win32_error_from_errno(errno ? errno : ENOMEM));
        return nullptr;
    }
    win32_object_init(&m->header, WIN32_OBJECT_FILE_MAPPING, mapping_close, nullptr);
    m->fd = dup_fd;
    m->size = size;
    m->writable = writable;
    SetLastError(0);
    return m;
}

LPVOID MapViewOfFileFromApp(HANDLE mapping, ULONG desired_access, ULONGLONG offset,
                            SIZE_T bytes_to_map)
{
    mapping_object *m = reinterpret_cast<mapping_object *>(
        win32_object_from_handle(mapping, WIN32_OBJECT_FILE_MAPPING));
    if (!m || offset > m->size)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // Zero means the rest of the mapping: size 10000 at offset 4096 gives 5904 bytes.
    uint64_t len = bytes_to_map ? bytes_to_map : m->size - offset;
    bool want_write = (desired_access & FILE_MAP_WRITE) != 0;
    // An offset equal to the size passes the earlier check and is refused here, since its length
    // comes out as zero.
    if (len == 0 || offset + len > m->size || (want_write && !m->writable))
    {
        SetLastError(5u); /* ERROR_ACCESS_DENIED */
        return nullptr;
    }
    int prot = PROT_READ | (want_write ? PROT_WRITE : 0);
    // mmap wants an offset on a page boundary; another one fails with EINVAL and is reported as an
    // invalid parameter.
    void *p = mmap(nullptr, (size_t)len, prot, MAP_SHARED, m->fd, (off_t)offset);
    if (p == MAP_FAILED)
    {
        SetLastError(win32_error_from_errno(errno));
        return nullptr;
    }
    std::lock_guard<std::mutex> guard(views_lock);
    views()[p] = (size_t)len;
    return p;
}

BOOL UnmapViewOfFile(LPCVOID base)
{
    size_t len;
    {
        std::lock_guard<std::mutex> guard(views_lock);
        auto it = views().find(base);
        if (it == views().end())
        {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        len = it->second;
        // The entry goes before munmap. Once the range is free, another thread may be given the
        // same address, and a later erase would remove that thread's new entry.
        views().erase(it);
    }
    return munmap(const_cast<void *>(base), len) == 0;
}
