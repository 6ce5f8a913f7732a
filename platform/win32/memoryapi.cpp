// VirtualProtect over mprotect; code views over a memfd mapped twice.
#include <win32/memoryapi.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace
{

// Changes page protection and builds pairs of views over the same memory, one executable and one
// writable. VirtualProtect widens its range to whole pages, looks up the old protection in the
// process's map and then calls mprotect. The two create calls share create_code_views, which puts
// a read-execute mapping of a memfd at the given address and returns a second, writable mapping of
// it elsewhere. ReleaseCodeViews drops the writable view and puts ordinary private memory back at
// the address.
uintptr_t page_size()
{
    static const uintptr_t size = (uintptr_t)sysconf(_SC_PAGESIZE);
    return size;
}

// The match is on the whole value, so a constant combined with other flags gives -1, which
// VirtualProtect reports as an invalid parameter.
int posix_protection(DWORD protect)
{
    switch (protect)
    {
        case PAGE_READONLY:
            return PROT_READ;
        case PAGE_READWRITE:
            return PROT_READ | PROT_WRITE;
        case PAGE_EXECUTE_READ:
            return PROT_READ | PROT_EXEC;
        case PAGE_EXECUTE_READWRITE:
            return PROT_READ | PROT_WRITE | PROT_EXEC;
        default:
            return -1;
    }
}

// Protection of the mapping that holds address, from the process's own map; 0 when none does.
DWORD current_protection(uintptr_t address)
{
    FILE *maps = fopen("/proc/self/maps", "r");
    if (maps == nullptr)
    {
        return 0;
    }
    char line[512];
    DWORD result = 0;
    while (fgets(line, sizeof(line), maps))
    {
        unsigned long begin = 0, end = 0;
        char perms[5] = {0};
        // The end of a mapping is exclusive: for "1000-3000 r-xp" the address 0x2fff matches and
        // 0x3000 does not. The four permission characters and their terminator fill perms exactly.
        if (sscanf(line, "%lx-%lx %4s", &begin, &end, perms) != 3 || address < begin ||
            address >= end)
        {
            continue;
        }
        const bool r = perms[0] == 'r', w = perms[1] == 'w', x = perms[2] == 'x';
        if (x)
        {
            result = w ? PAGE_EXECUTE_READWRITE : PAGE_EXECUTE_READ;
        }
        else if (r)
        {
            result = w ? PAGE_READWRITE : PAGE_READONLY;
        }
        else
        {
            result = 0x01u; // PAGE_NOACCESS
        }
        break;
    }
    fclose(maps);
    return result;
}

} // namespace

BOOL VirtualProtect(LPVOID address, SIZE_T size, DWORD new_protect, LPDWORD old_protect)
{
    const int prot = posix_protection(new_protect);
    if (prot < 0 || size == 0)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (old_protect == nullptr)
    {
        SetLastError(ERROR_NOACCESS);
        return FALSE;
    }
    // The masks need a page size that is a power of two. With 4096-byte pages, address 0x1ff8 and
    // size 0x10 give first 0x1000 and last 0x3000, so a range of 16 bytes that crosses a boundary
    // changes two pages.
    const uintptr_t first = (uintptr_t)address & ~(page_size() - 1);
    const uintptr_t last = ((uintptr_t)address + size + page_size() - 1) & ~(page_size() - 1);
    // This must be read before mprotect, or it would show the new protection. It describes the
    // first page only, even when the range spans mappings that differ.
    const DWORD previous = current_protection(first);
    if (mprotect((void *)first, last - first, prot) != 0)
    {
        // mprotect gives ENOMEM when part of the range is not mapped, so it is reported as a bad
        // address and not as a shortage of memory.
        SetLastError(errno == ENOMEM ? ERROR_INVALID_ADDRESS : win32_error_from_errno(errno));
        return FALSE;
    }
    *old_protect = previous;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

static BOOL create_code_views(LPVOID address, SIZE_T size, LPVOID *writable, bool keep_contents)
{
    // One mask checks both values: address 0x5000 and size 0x1800 combine to 0x5800, whose low
    // bits 0x800 are not zero, so the call is refused.
    if (writable == nullptr || size == 0 || ((uintptr_t)address | size) & (page_size() - 1))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const int fd = memfd_create("code", MFD_CLOEXEC);
    if (fd < 0)
    {
        SetLastError(win32_error_from_errno(errno));
        return FALSE;
    }
    // A new memfd has length zero, and touching a mapping past the end of its object raises
    // SIGBUS, so the size is set before any access.
    if (ftruncate(fd, (off_t)size) != 0)
    {
        // close may overwrite errno, so the cause is saved first.
        const int err = errno;
        close(fd);
        SetLastError(win32_error_from_errno(err));
        return FALSE;
    }
    void *rw = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (rw == MAP_FAILED)
    {
        const int err = errno;
        close(fd);
        SetLastError(win32_error_from_errno(err));
        return FALSE;
    }
    // The range's contents move into the object before it replaces the range's pages. The
    // object reads as zeros where nothing is written, so pages of zeros are not copied (and the
    // object allocates no memory for them).
    const size_t page = page_size();
    // Without keep_contents the old range is never read; with it, every page of the range must be
    // readable.
    for (size_t off = 0; keep_contents && off < size; off += page)
    {
        const uint64_t *words = (const uint64_t *)((const char *)address + off);
        size_t k = 0;
        while (k < page / 8 && words[k] == 0)
        {
            ++k;
        }
        if (k < page / 8)
        {
            memcpy((char *)rw + off, words, page);
        }
    }
    // MAP_FIXED discards whatever was mapped here, which is why the copy comes first. Both views
    // are MAP_SHARED on one object, so bytes written through rw appear at address.
    void *rx = mmap(address, size, PROT_READ | PROT_EXEC, MAP_SHARED | MAP_FIXED, fd, 0);
    const int err = errno;
    // The mappings keep the object alive, so the descriptor is not needed after this.
    close(fd);
    if (rx == MAP_FAILED)
    {
        munmap(rw, size);
        SetLastError(win32_error_from_errno(err));
        return FALSE;
    }
    *writable = rw;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL CreateCodeViews(LPVOID address, SIZE_T size, LPVOID *writable)
{
    return create_code_views(address, size, writable, true);
}

BOOL CreateEmptyCodeViews(LPVOID address, SIZE_T size, LPVOID *writable)
{
    return create_code_views(address, size, writable, false);
}

BOOL ReleaseCodeViews(LPVOID address, SIZE_T size, LPVOID writable)
{
    if (writable != nullptr)
    {
        munmap(writable, size);
    }
    // The code is not carried over: the range comes back as zeros, readable and writable but not
    // executable. Nothing may still be running in it.
    void *back =
        mmap(address, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    if (back == MAP_FAILED)
    {
        SetLastError(win32_error_from_errno(errno));
        return FALSE;
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}
