// Last-error values, errno translation and the handle dispatch shared by every kernel object.
#include <win32/base.h>

#include <errno.h>

// Keeps one last-error value per thread and gives kernel objects their common header. An object's
// creator fills the header with win32_object_init; later calls turn a handle back into an object
// through win32_object_from_handle, which checks the magic and the kind, and CloseHandle then ends
// it through the stored close function.
static thread_local DWORD win32_last_error = ERROR_SUCCESS;

DWORD GetLastError(void)
{
    return win32_last_error;
}

void SetLastError(DWORD code)
{
    win32_last_error = code;
}

// Errno values without a case of their own become ERROR_INVALID_FUNCTION. Callers that need
// another meaning, such as VirtualProtect for ENOMEM, choose it before calling this.
DWORD win32_error_from_errno(int err)
{
    switch (err)
    {
        case 0:
            return ERROR_SUCCESS;
        case ENOENT:
            return ERROR_FILE_NOT_FOUND;
        case ENOTDIR:
            return ERROR_PATH_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EISDIR:
            return ERROR_ACCESS_DENIED;
        case EROFS:
            return ERROR_WRITE_PROTECT;
        case EBADF:
            return ERROR_INVALID_HANDLE;
        case ENOMEM:
            return ERROR_NOT_ENOUGH_MEMORY;
        case EEXIST:
            return ERROR_ALREADY_EXISTS;
        case EINVAL:
            return ERROR_INVALID_PARAMETER;
        case EMFILE:
        case ENFILE:
            return ERROR_TOO_MANY_OPEN_FILES;
        case ENOSPC:
            return ERROR_DISK_FULL;
        case ENAMETOOLONG:
            return ERROR_FILENAME_EXCED_RANGE;
        case ENOTEMPTY:
            return ERROR_DIR_NOT_EMPTY;
        case EPIPE:
            return ERROR_BROKEN_PIPE;
        case EBUSY:
            return ERROR_BUSY;
        case ETIMEDOUT:
            return ERROR_TIMEOUT;
        case ENOSYS:
        case EOPNOTSUPP:
            return ERROR_NOT_SUPPORTED;
        default:
            return ERROR_INVALID_FUNCTION;
    }
}

// A null wait_fn marks a kind that cannot be waited on; WaitForSingleObject then answers
// WAIT_FAILED.
void win32_object_init(win32_object *obj, uint32_t kind, win32_object_close_t close_fn,
                       win32_object_wait_t wait_fn)
{
    obj->magic = WIN32_OBJECT_MAGIC;
    obj->kind = kind;
    obj->close = close_fn;
    obj->wait = wait_fn;
}

// Returns null on a mismatch without setting the last error, so each caller reports it.
win32_object *win32_object_from_handle(HANDLE h, uint32_t kind)
{
    // Both sentinel values must go before the magic is read, because neither points to an object.
    if (!h || h == INVALID_HANDLE_VALUE)
        return nullptr;
    win32_object *obj = static_cast<win32_object *>(h);
    if (obj->magic != WIN32_OBJECT_MAGIC)
        return nullptr;
    // WIN32_OBJECT_NONE accepts every kind, which lets CloseHandle and WaitForSingleObject serve
    // them all.
    if (kind != WIN32_OBJECT_NONE && obj->kind != kind)
        return nullptr;
    return obj;
}

BOOL CloseHandle(HANDLE h)
{
    win32_object *obj = win32_object_from_handle(h, WIN32_OBJECT_NONE);
    if (!obj || !obj->close)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // A closed object must not be mistaken for a live one through a stale handle.
    win32_object_close_t close_fn = obj->close;
    obj->magic = 0;
    return close_fn(obj);
}
