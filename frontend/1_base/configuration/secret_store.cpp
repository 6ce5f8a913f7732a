#include "1_base/configuration/secret_store.h"

#include "1_base/configuration/config_paths.h"
#include <file/file_path.h>
#include <streams/file_stream.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
constexpr size_t KEY_LEN = 32;
constexpr size_t IV_LEN = 12;
constexpr size_t TAG_LEN = 16;
std::string &g_key_path(void)
{
    static std::string value;
    return value;
}

std::string default_key_path()
{
    return config_data_dir() + "/secret.key";
}

bool read_exact(int fd, unsigned char *buf, size_t len)
{
    size_t got = 0;
    while (got < len)
    {
        ssize_t r = ::read(fd, buf + got, len - got);
        if (r <= 0)
            return false;
        got += static_cast<size_t>(r);
    }
    return true;
}

// Loads the key, creating the key file when `create` and it does not exist yet.
bool load_key(unsigned char key[KEY_LEN], bool create)
{
    std::string path = g_key_path().empty() ? default_key_path() : g_key_path();
    // Opened without blocking and read only as a regular file (a FIFO put there would hold it).
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0)
    {
        struct stat st;
        bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && read_exact(fd, key, KEY_LEN);
        ::close(fd);
        return ok;
    }
    if (!create)
        return false;
    size_t slash = path.find_last_of('/');
    if (slash != std::string::npos)
        path_mkdir(path.substr(0, slash).c_str());
    if (RAND_bytes(key, KEY_LEN) != 1)
        return false;
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
    {
        // Another writer may have created it meanwhile: use theirs.
        return load_key(key, false);
    }
    bool ok = ::write(fd, key, KEY_LEN) == static_cast<ssize_t>(KEY_LEN) && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok)
        ::unlink(path.c_str());
    return ok;
}

std::string b64_encode(const std::vector<unsigned char> &in)
{
    std::string out(4 * ((in.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char *>(out.data()), in.data(),
                            static_cast<int>(in.size()));
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return out;
}

bool b64_decode(const char *in, std::vector<unsigned char> *out)
{
    size_t len = std::strlen(in);
    if (len == 0 || len % 4 != 0)
        return false;
    out->assign(3 * len / 4, 0);
    int n = EVP_DecodeBlock(out->data(), reinterpret_cast<const unsigned char *>(in),
                            static_cast<int>(len));
    if (n < 0)
        return false;
    size_t pad = 0;
    if (in[len - 1] == '=')
        pad++;
    if (len > 1 && in[len - 2] == '=')
        pad++;
    out->resize(static_cast<size_t>(n) - pad);
    return true;
}
} // namespace

void secret_store_set_key_path(const char *path)
{
    g_key_path() = path ? path : "";
}

bool secret_store_is_protected(const char *stored)
{
    return stored &&
           std::strncmp(stored, SECRET_STORE_PREFIX, sizeof(SECRET_STORE_PREFIX) - 1) == 0;
}

bool secret_store_protect(const char *plain, std::string *out)
{
    out->clear();
    if (!plain || !*plain)
        return true;
    unsigned char key[KEY_LEN];
    if (!load_key(key, true))
        return false;
    size_t len = std::strlen(plain);
    std::vector<unsigned char> blob(IV_LEN + len + TAG_LEN);
    bool ok = RAND_bytes(blob.data(), IV_LEN) == 1;
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    int outl = 0, fin = 0;
    ok = ok && ctx && EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
         EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, IV_LEN, nullptr) == 1 &&
         EVP_EncryptInit_ex(ctx, nullptr, nullptr, key, blob.data()) == 1 &&
         EVP_EncryptUpdate(ctx, blob.data() + IV_LEN, &outl,
                           reinterpret_cast<const unsigned char *>(plain),
                           static_cast<int>(len)) == 1 &&
         EVP_EncryptFinal_ex(ctx, blob.data() + IV_LEN + outl, &fin) == 1 &&
         EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, TAG_LEN, blob.data() + IV_LEN + len) == 1;
    EVP_CIPHER_CTX_free(ctx);
    OPENSSL_cleanse(key, sizeof(key));
    if (!ok)
        return false;
    *out = SECRET_STORE_PREFIX + b64_encode(blob);
    return true;
}

bool secret_store_unprotect(const char *stored, std::string *out)
{
    out->clear();
    if (!stored)
        return true;
    if (!secret_store_is_protected(stored))
    {
        *out = stored;
        return true;
    }
    std::vector<unsigned char> blob;
    if (!b64_decode(stored + sizeof(SECRET_STORE_PREFIX) - 1, &blob) ||
        blob.size() < IV_LEN + TAG_LEN)
        return false;
    unsigned char key[KEY_LEN];
    if (!load_key(key, false))
        return false;
    size_t len = blob.size() - IV_LEN - TAG_LEN;
    std::string plain(len, '\0');
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    int outl = 0, fin = 0;
    bool ok =
        ctx && EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, IV_LEN, nullptr) == 1 &&
        EVP_DecryptInit_ex(ctx, nullptr, nullptr, key, blob.data()) == 1 &&
        EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char *>(plain.data()), &outl,
                          blob.data() + IV_LEN, static_cast<int>(len)) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, TAG_LEN, blob.data() + IV_LEN + len) == 1 &&
        EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char *>(plain.data()) + outl, &fin) == 1;
    EVP_CIPHER_CTX_free(ctx);
    OPENSSL_cleanse(key, sizeof(key));
    if (!ok)
    {
        OPENSSL_cleanse(plain.data(), plain.size());
        return false;
    }
    *out = std::move(plain);
    return true;
}
