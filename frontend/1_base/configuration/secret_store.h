// Secret settings (passwords, tokens, stream keys) stored protected for the user: an
// authenticated cipher keyed by a per-user key file (mode 0600) in the data folder.
#pragma once

#include <string>

#define SECRET_STORE_PREFIX "qvsecret1:"

// Protects a value for storage. An empty value stays empty. False when no key is available.
bool secret_store_protect(const char *plain, std::string *out);
// Reverses secret_store_protect. A value without the prefix is a clear value and is copied as it
// stands. False (and `out` empty) when a protected value cannot be read back.
bool secret_store_unprotect(const char *stored, std::string *out);
bool secret_store_is_protected(const char *stored);
// The key file's location; empty means the data folder's default.
void secret_store_set_key_path(const char *path);
