/*
 * Formats and parses the two storage files in memory, and names them by a hash of the ROM name.
 * The keys file is text with hexadecimal numbers; the shaders file is a header, a record count and
 * binary records, with numbers stored low byte first. Writer and reader must agree field by field,
 * so a change to one side needs the same change on the other and a new format version.
 */
#include "Graphics/OpenGLContext/GLSL/glsl_ShaderStorageFormat.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace glsl
{
namespace storage
{

// Builds each 8-byte block from its bytes, low byte first, so the hash, and with it the file name,
// is the same on hosts of either byte order, and key needs no alignment. A length of 20 gives two
// blocks and a rest of 4 bytes.
u64 MurmurHash64A(const void *key, size_t length, u64 seed)
{
    const u64 m = 0xC6A4A7935BD1E995ull;
    const int r = 47;
    u64 h = seed ^ (u64(length) * m);
    const unsigned char *data = static_cast<const unsigned char *>(key);
    const size_t blocks = length / 8;
    for (size_t i = 0; i < blocks; ++i)
    {
        u64 k = 0;
        for (int b = 7; b >= 0; --b)
            k = (k << 8) | data[i * 8 + size_t(b)];
        k *= m;
        k ^= k >> r;
        k *= m;
        h ^= k;
        h *= m;
    }
    const size_t rest = length & 7;
    if (rest != 0)
    {
        u64 t = 0;
        for (size_t b = rest; b > 0; --b)
            t = (t << 8) | data[blocks * 8 + b - 1];
        h ^= t;
        h *= m;
    }
    h ^= h >> r;
    h *= m;
    h ^= h >> r;
    return h;
}

std::string storageFileBaseName(const char *romName, bool gles, const char *extension)
{
    // At most 20 bytes are looked at, so a name that fills all 20 needs no terminator. A null name
    // hashes as an empty one.
    const size_t length = romName != nullptr ? strnlen(romName, 20) : 0;
    const u64 hash = MurmurHash64A(romName != nullptr ? romName : "", length, kRomNameSeed);
    char buffer[64];
    // Just the low 32 bits of the hash go in, without leading zeros. With the extension "shaders"
    // the name takes at most 33 characters of the 64.
    std::snprintf(buffer, sizeof(buffer), "Lumenar64.%x.%s.%s", unsigned(hash & 0xFFFFFFFFu),
                  gles ? "GLES" : "OpenGL", extension);
    return buffer;
}

std::string formatKeysFile(bool hwlSupported, std::vector<StoredKey> keys)
{
    // keys is a copy, so the caller's order is left alone; sorted, the same set of keys gives the
    // same text whatever order it came in.
    std::sort(keys.begin(), keys.end());
    std::string out;
    char line[48];
    std::snprintf(line, sizeof(line), "0x%08x\n", kKeysFormatVersion);
    out += line;
    std::snprintf(line, sizeof(line), "0x%08x\n", hwlSupported ? 1u : 0u);
    out += line;
    std::snprintf(line, sizeof(line), "0x%08zx\n", keys.size());
    out += line;
    for (const StoredKey &key : keys)
    {
        std::snprintf(line, sizeof(line), "0x%016" PRIx64 " 0x%016" PRIx64 "\n", key.mux,
                      key.options);
        out += line;
    }
    return out;
}

namespace
{

// The next line, without its line end and trailing blanks; false at the end of the text.
bool readLine(const std::string &text, size_t &pos, std::string &line)
{
    if (pos >= text.size())
        return false;
    size_t end = text.find('\n', pos);
    if (end == std::string::npos)
        end = text.size();
    line = text.substr(pos, end - pos);
    // For a last line without a line end, pos lands one past the size, which the test on entry
    // takes as the end: the text "ab" leaves pos at 3.
    pos = end + 1;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
        line.pop_back();
    return true;
}

// One hexadecimal number of up to 16 digits ("0x" optional), the whole of the text.
bool parseHex(const std::string &line, u64 &value)
{
    size_t start = 0;
    if (line.size() >= 2 && line[0] == '0' && (line[1] == 'x' || line[1] == 'X'))
        start = 2;
    // Refuses an empty text and a bare "0x". Sixteen digits of 4 bits fill a u64 exactly, so the
    // shift below loses none; "0x1F" gives 1, then 1 * 16 + 15 = 31.
    if (start == line.size() || line.size() - start > 16)
        return false;
    u64 v = 0;
    for (size_t i = start; i < line.size(); ++i)
    {
        const char c = line[i];
        u64 digit;
        if (c >= '0' && c <= '9')
            digit = u64(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = u64(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = u64(c - 'A' + 10);
        else
            return false;
        v = (v << 4) | digit;
    }
    value = v;
    return true;
}

// One hexadecimal number on its own line.
bool readHexLine(const std::string &text, size_t &pos, u64 &value)
{
    std::string line;
    return readLine(text, pos, line) && parseHex(line, value);
}

// A key's line: the combine word, one space, the options.
bool readKeyLine(const std::string &text, size_t &pos, StoredKey &key)
{
    std::string line;
    if (!readLine(text, pos, line))
        return false;
    const size_t space = line.find(' ');
    u64 mux = 0, options = 0;
    if (space == std::string::npos || !parseHex(line.substr(0, space), mux) ||
        !parseHex(line.substr(space + 1), options))
        return false;
    key.mux = mux;
    key.options = options;
    return true;
}

} // namespace

bool parseKeysFile(const std::string &text, KeysFile &out)
{
    size_t pos = 0;
    u64 value = 0;
    if (!readHexLine(text, pos, value) || value != kKeysFormatVersion)
        return false;
    out.version = u32(value);
    if (!readHexLine(text, pos, value))
        return false;
    out.hwlSupported = value != 0 ? 1 : 0;
    if (!readHexLine(text, pos, value))
        return false;
    // The count only limits the loop and reserves no memory, so a file cut short, or one with too
    // high a count, still yields the keys that can be read.
    const u64 count = value;
    out.keys.clear();
    for (u64 i = 0; i < count; ++i)
    {
        StoredKey key;
        if (!readKeyLine(text, pos, key))
            break;
        out.keys.push_back(key);
    }
    return true;
}

std::string formatShadersHeader(u32 optionsBits, const std::string &renderer,
                                const std::string &version)
{
    std::string out;
    auto put32 = [&out](u32 v)
    {
        for (int i = 0; i < 4; ++i)
            out += char((v >> (8 * i)) & 0xFF);
    };
    put32(kShadersFormatVersion);
    put32(optionsBits);
    put32(u32(renderer.size()));
    out += renderer;
    put32(u32(version.size()));
    out += version;
    return out;
}

bool ShadersFileReader::readU32(u32 &value)
{
    // m_pos never passes m_size, so the subtraction cannot wrap. readBytes tests the same way,
    // where a sum of m_pos and a large count could overflow.
    if (m_size - m_pos < 4)
        return false;
    const unsigned char *p = reinterpret_cast<const unsigned char *>(m_data + m_pos);
    value = u32(p[0]) | (u32(p[1]) << 8) | (u32(p[2]) << 16) | (u32(p[3]) << 24);
    m_pos += 4;
    return true;
}

bool ShadersFileReader::readBytes(size_t count, const char *&where)
{
    if (m_size - m_pos < count)
        return false;
    where = m_data + m_pos;
    // The caller gets a pointer into the reader's data, not a copy, so it is good only as long as
    // that data is.
    m_pos += count;
    return true;
}

bool ShadersFileReader::readHeader(ShadersHeader &header)
{
    u32 length = 0;
    const char *text = nullptr;
    if (!readU32(header.formatVersion) || !readU32(header.optionsBits))
        return false;
    if (!readU32(length) || !readBytes(length, text))
        return false;
    header.renderer.assign(text, length);
    if (!readU32(length) || !readBytes(length, text))
        return false;
    header.version.assign(text, length);
    return readU32(header.count);
}

bool ShadersFileReader::readRecord(ShaderRecord &record)
{
    // Seven 32-bit numbers, 28 bytes, come before the binary; the two 64-bit words are stored low
    // half first.
    u32 low = 0, high = 0, optionsLow = 0, optionsHigh = 0, inputs = 0, length = 0;
    if (!readU32(low) || !readU32(high) || !readU32(optionsLow) || !readU32(optionsHigh) ||
        !readU32(inputs) || !readU32(record.binaryFormat) || !readU32(length))
        return false;
    // The loader passes the length to the GL as a signed GLint, so one above 0x7FFFFFFF is refused
    // here.
    if (s32(length) < 0)
        return false;
    const char *binary = nullptr;
    if (!readBytes(length, binary))
        return false;
    record.key.mux = u64(low) | (u64(high) << 32);
    record.key.options = u64(optionsLow) | (u64(optionsHigh) << 32);
    record.inputs = s32(inputs);
    record.binary = binary;
    record.length = length;
    return true;
}

} // namespace storage
} // namespace glsl
