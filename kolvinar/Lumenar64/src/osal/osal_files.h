// Wide-path file helpers of the renderer, over stat and mkdir (paths in UTF-8 on disk).
#pragma once

#include <string>

#ifdef __cplusplus
extern "C" {
#endif

// Non-zero when the path names a directory.
int osal_is_directory(const wchar_t* path);
// Creates the directory and every missing parent ('/' separated): 0 on success, 2 when a
// directory cannot be created.
int osal_mkdirp(const wchar_t* path);
// Non-zero when the path exists.
int osal_path_existsW(const wchar_t* path);

#ifdef __cplusplus
}

// UTF-8 from wide text (each wchar_t one code point); invalid code points become U+FFFD.
std::string osal_to_utf8(const wchar_t* text);
// Wide text from UTF-8; malformed sequences become U+FFFD.
std::wstring osal_from_utf8(const std::string& text);
#endif
