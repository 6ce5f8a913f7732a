// Library loading over the package loader, with one shared text for the last error.
#include <dynamic/dylib.h>

#include <encodings/utf.h>
#include <file/file_path.h>
#include <log/log.h>
#include <win32/dylib.h>

#include <stdio.h>
#include <stdlib.h>

// Holds the text of the last failure, and is empty after a successful load or lookup. It is
// shared, so copy it before the next call.
char dylib_error_text[DYLIB_ERROR_SIZE];

void dylib_error(void)
{
    // Fetched first, since FormatMessageA can replace the last error. Inserts are ignored because
    // no arguments are supplied for them.
    DWORD code = GetLastError();
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             code, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), dylib_error_text,
                             DYLIB_ERROR_SIZE, nullptr);
    if (n == 0)
        snprintf(dylib_error_text, sizeof(dylib_error_text), "unknown error %lu",
                 (unsigned long)code);
}

dylib_t dylib_load(const char *path)
{
    if (!path)
        path = "";
    if (!path_is_absolute(path))
        log_warn("Relative path in dylib_load! This is likely an attempt to load a system "
                 "library that will fail\n");

    // A library inside the install folder is named relative to the package root.
    char abbreviated[PATH_MAX_LENGTH];
    // Paths inside the package come back as a colon, a slash and the rest: ":\cores\a.dll" is
    // loaded as "cores\a.dll". Other paths are passed on unchanged. The buffer must outlive name,
    // which may point into it.
    fill_pathname_abbreviate_special(abbreviated, path, sizeof(abbreviated));
    const char *name = path;
    if (abbreviated[0] == ':' && path_char_is_slash(abbreviated[1]))
        name = abbreviated + 2;

    wchar_t *wide = utf8_to_utf16_string_alloc(name);
    HMODULE lib = LoadPackagedLibrary(wide, 0);
    free(wide);
    if (!lib)
    {
        dylib_error();
        return nullptr;
    }
    dylib_error_text[0] = '\0';
    return lib;
}

// Returns null when the symbol is not found, with the reason left in dylib_error_text.
function_t dylib_proc(dylib_t lib, const char *proc)
{
    FARPROC sym = GetProcAddress(static_cast<HMODULE>(lib), proc);
    if (!sym)
    {
        dylib_error();
        return nullptr;
    }
    dylib_error_text[0] = '\0';
    return reinterpret_cast<function_t>(sym);
}

void dylib_close(dylib_t lib)
{
    if (!FreeLibrary(static_cast<HMODULE>(lib)))
        dylib_error();
    dylib_error_text[0] = '\0';
}
