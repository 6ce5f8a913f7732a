// LoadPackagedLibrary, GetProcAddress and FreeLibrary over dlopen, and FormatMessageA.
#include <win32/dylib.h>

#include <dlfcn.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <string>

// Loads shared libraries and looks up their symbols through the dynamic loader, and turns error
// codes into text. A failed load or lookup leaves the loader's explanation in this per-thread
// buffer and sets the last error; a later FormatMessageA on the same thread appends that
// explanation to its fixed message. The handle of the GLES library is remembered under a lock, so
// that lookups in it can fall back to EGL for names it lacks.
static thread_local char win32_dl_detail[512];

static std::mutex gles_lock;
static void *gles_module;

// The null test matters before the GLES library has been loaded, when a null module would
// otherwise equal the null gles_module.
static bool is_gles_module(HMODULE module)
{
    std::lock_guard<std::mutex> guard(gles_lock);
    return module && module == gles_module;
}

// A null detail is kept as an empty string, which makes FormatMessageA leave out the bracketed
// part. Longer text is cut to the buffer.
static void win32_dl_remember(const char *detail)
{
    snprintf(win32_dl_detail, sizeof(win32_dl_detail), "%s", detail ? detail : "");
}

// Strict conversion: an unpaired surrogate fails the whole call, and `out` may then hold the part
// already converted.
static bool win32_utf16_to_utf8(LPCWSTR in, std::string &out)
{
    out.clear();
    for (size_t i = 0; in[i]; i++)
    {
        uint32_t c = in[i];
        if (c >= 0xD800 && c <= 0xDBFF)
        {
            // Reading one unit ahead stays inside the string, because at its end this is the
            // terminator, which fails the range test. The pair D83D DE00 gives 0x10000 + 0xF400 +
            // 0x200 = 0x1F600.
            uint32_t lo = in[i + 1];
            if (lo < 0xDC00 || lo > 0xDFFF)
                return false;
            c = 0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00);
            i++;
        }
        else if (c >= 0xDC00 && c <= 0xDFFF)
            return false;
        if (c < 0x80)
            out += (char)c;
        else if (c < 0x800)
        {
            out += (char)(0xC0 | (c >> 6));
            out += (char)(0x80 | (c & 0x3F));
        }
        else if (c < 0x10000)
        {
            out += (char)(0xE0 | (c >> 12));
            out += (char)(0x80 | ((c >> 6) & 0x3F));
            out += (char)(0x80 | (c & 0x3F));
        }
        else
        {
            out += (char)(0xF0 | (c >> 18));
            out += (char)(0x80 | ((c >> 12) & 0x3F));
            out += (char)(0x80 | ((c >> 6) & 0x3F));
            out += (char)(0x80 | (c & 0x3F));
        }
    }
    return true;
}

// Gives the folder of the running executable with its trailing slash, so a relative name can be
// appended directly. It is worked out once, and the returned pointer stays valid for the life of
// the process.
const char *win32_package_root(void)
{
    static std::once_flag once;
    static char root[PATH_MAX + 2];
    std::call_once(once,
                   []
                   {
                       char exe[PATH_MAX];
                       ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
                       if (n <= 0)
                       {
                           snprintf(root, sizeof(root), "./");
                           return;
                       }
                       // readlink writes no terminator; the size passed above keeps one byte free
                       // for it.
                       exe[n] = '\0';
                       char *slash = strrchr(exe, '/');
                       if (slash)
                           slash[1] = '\0';
                       snprintf(root, sizeof(root), "%s", exe);
                   });
    return root;
}

// Names are relative to the executable's folder unless they start with a slash. The added root
// contains a slash, so dlopen opens that very path instead of searching the system's library
// folders.
HMODULE LoadPackagedLibrary(LPCWSTR file_name, DWORD reserved)
{
    std::string path;
    if (!file_name || reserved != 0 || !file_name[0])
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (!win32_utf16_to_utf8(file_name, path))
    {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return nullptr;
    }
    for (char &ch : path)
    {
        if (ch == '\\')
            ch = '/';
    }
    // The platform's GLES library is the system's OpenGL ES library here.
    bool gles = strcasecmp(path.c_str(), "libGLESv2.dll") == 0;
    if (gles)
        path = "libGLESv2.so.2";
    else if (path[0] != '/')
        path = std::string(win32_package_root()) + path;

    // RTLD_NOW makes unresolved symbols fail here, where they can be reported, rather than at a
    // first call later.
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
    {
        win32_dl_remember(dlerror());
        struct stat st;
        // A file that exists but did not load is reported as a bad image, which also covers one
        // whose own dependencies are missing.
        SetLastError(stat(path.c_str(), &st) == 0 ? ERROR_BAD_EXE_FORMAT : ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    if (gles)
    {
        std::lock_guard<std::mutex> guard(gles_lock);
        gles_module = handle;
    }
    return handle;
}

// Entry points of the GLES library that it does not export (extensions) come from EGL.
static FARPROC egl_proc_address(LPCSTR name)
{
    // Opened on the first call and kept open, so the function pointers it hands out stay valid. A
    // failed open is remembered too and not tried again.
    static void *egl = dlopen("libEGL.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!egl)
        return nullptr;
    typedef void (*(*get_proc_t)(const char *))(void);
    void *sym = dlsym(egl, "eglGetProcAddress");
    if (!sym)
        return nullptr;
    get_proc_t get_proc;
    // The bytes are copied because C++ does not guarantee a cast from an object pointer to a
    // function pointer.
    memcpy(&get_proc, &sym, sizeof(get_proc));
    return (FARPROC)get_proc(name);
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name)
{
    if (!module || !name)
    {
        SetLastError(module ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // Clears any older loader error, so that the text read after a failure does not come from an
    // earlier call.
    dlerror();
    void *sym = dlsym(module, name);
    if (!sym && is_gles_module(module))
    {
        FARPROC ext = egl_proc_address(name);
        if (ext)
            return ext;
    }
    if (!sym)
    {
        win32_dl_remember(dlerror());
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    FARPROC proc;
    memcpy(&proc, &sym, sizeof(proc));
    return proc;
}

BOOL FreeLibrary(HMODULE module)
{
    if (!module || dlclose(module) != 0)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

// Returns static text, or null for a code without a message here, which FormatMessageA reports as
// a missing message.
static const char *win32_system_message(DWORD code)
{
    switch (code)
    {
        case ERROR_SUCCESS:
            return "The operation completed successfully.";
        case ERROR_INVALID_FUNCTION:
            return "Incorrect function.";
        case ERROR_FILE_NOT_FOUND:
            return "The system cannot find the file specified.";
        case ERROR_PATH_NOT_FOUND:
            return "The system cannot find the path specified.";
        case ERROR_ACCESS_DENIED:
            return "Access is denied.";
        case ERROR_INVALID_HANDLE:
            return "The handle is invalid.";
        case ERROR_NOT_ENOUGH_MEMORY:
            return "Not enough memory resources are available to process this command.";
        case ERROR_INVALID_PARAMETER:
            return "The parameter is incorrect.";
        case ERROR_MOD_NOT_FOUND:
            return "The specified module could not be found.";
        case ERROR_PROC_NOT_FOUND:
            return "The specified procedure could not be found.";
        case ERROR_BAD_EXE_FORMAT:
            return "The file is not a valid application.";
        case ERROR_NOT_SUPPORTED:
            return "The request is not supported.";
        case ERROR_NO_UNICODE_TRANSLATION:
            return "No mapping for the Unicode character exists in the target multi-byte code "
                   "page.";
        default:
            return nullptr;
    }
}

DWORD FormatMessageA(DWORD flags, LPCVOID source, DWORD message_id, DWORD language_id, LPSTR buffer,
                     DWORD size, va_list *arguments)
{
    (void)source;
    (void)language_id;
    (void)arguments;
    // Only system messages written into the caller's own buffer are supported; insertion arguments
    // and the language are ignored.
    if (!(flags & FORMAT_MESSAGE_FROM_SYSTEM) || (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) ||
        !buffer || size == 0)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const char *text = win32_system_message(message_id);
    if (!text)
    {
        SetLastError(ERROR_MR_MID_NOT_FOUND);
        return 0;
    }
    int n;
    bool from_loader = message_id == ERROR_MOD_NOT_FOUND || message_id == ERROR_BAD_EXE_FORMAT ||
                       message_id == ERROR_PROC_NOT_FOUND;
    n = snprintf(buffer, size, "%s", text);
    if (n < 0)
        return 0;
    // snprintf returns the full length without the terminator, so n equal to size already means
    // the text was cut.
    if ((DWORD)n >= size)
    {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // The loader's own explanation follows, cut to what still fits.
    if (from_loader && win32_dl_detail[0])
    {
        int extra = snprintf(buffer + n, size - n, " (%s)", win32_dl_detail);
        // `extra` is the uncut length, so the result is limited to what the buffer holds. With
        // size 64, a 40-character message and a 50-character detail, extra is 53 and 93 is reduced
        // to 63.
        if (extra > 0)
            n = (DWORD)(n + extra) >= size ? (int)size - 1 : n + extra;
    }
    return (DWORD)n;
}
