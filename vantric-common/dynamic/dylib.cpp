// Library loading over the package loader, with one shared text for the last error.
#include <dynamic/dylib.h>

#include <encodings/utf.h>
#include <win32/dylib.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

char dylib_error_text[DYLIB_ERROR_SIZE];

static bool dylib_is_separator(char c)
{
    return c == '/' || c == '\\';
}

static bool dylib_path_is_absolute(const char *path)
{
    if (!path || !path[0])
        return false;
    if (dylib_is_separator(path[0]))
        return true;
    return ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))
           && path[1] == ':' && dylib_is_separator(path[2]);
}

// The part of path behind the application directory, or null when path lies outside it.
static const char *dylib_package_relative(const char *path)
{
    const char *root = win32_package_root();
    size_t len = strlen(root);
    while (len > 0 && dylib_is_separator(root[len - 1]))
        len--;
    if (len == 0 || strncmp(path, root, len) != 0 || !dylib_is_separator(path[len]))
        return nullptr;
    const char *rest = path + len;
    while (dylib_is_separator(*rest))
        rest++;
    return *rest ? rest : nullptr;
}

void dylib_error(void)
{
    DWORD code = GetLastError();
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             code, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), dylib_error_text,
                             DYLIB_ERROR_SIZE - 1, nullptr);
    if (n == 0)
        snprintf(dylib_error_text, sizeof(dylib_error_text), "unknown error %lu",
                 (unsigned long)code);
}

dylib_t dylib_load(const char *path)
{
    if (!path)
        path = "";
    if (!dylib_path_is_absolute(path))
        fprintf(stderr, "[WARN] Relative path in dylib_load! This is likely an attempt to load a "
                        "system library that will fail\n");

    const char *rel = dylib_package_relative(path);
    wchar_t *wide = utf8_to_utf16_string_alloc(rel ? rel : path);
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
