// A small MessagePack writer for building game database fixtures in tests.
#ifndef QV_TEST_MSGPACK_WRITER_H
#define QV_TEST_MSGPACK_WRITER_H

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace mp
{

// Appends the low bytes of v, most significant first, as MessagePack wants: be(out, 0x1234, 2)
// adds 12 34. Higher bytes are dropped, so the caller picks a width that fits.
inline void be(std::string &out, uint64_t v, int bytes)
{
    for (int i = bytes - 1; i >= 0; i--)
        out.push_back((char)(v >> (8 * i)));
}

inline std::string nil()
{
    return std::string(1, '\xC0');
}

inline std::string boolean(bool v)
{
    return std::string(1, v ? '\xC3' : '\xC2');
}

// The smallest form of an unsigned number (positive fixint, uint 8, 16, 32, 64).
inline std::string uint(uint64_t v)
{
    std::string out;
    // The limits follow the format: 127 is the single byte 7F, 200 becomes CC C8, and 1998 becomes
    // CD 07 CE.
    if (v < 128)
        out.push_back((char)v);
    else if (v <= 0xFF)
        out.push_back('\xCC'), be(out, v, 1);
    else if (v <= 0xFFFF)
        out.push_back('\xCD'), be(out, v, 2);
    else if (v <= 0xFFFFFFFFu)
        out.push_back('\xCE'), be(out, v, 4);
    else
        out.push_back('\xCF'), be(out, v, 8);
    return out;
}

inline std::string sint(int64_t v)
{
    std::string out;
    // Numbers from zero up get the unsigned form, so sint(1995) and uint(1995) give the same
    // bytes.
    if (v >= 0)
        return uint((uint64_t)v);
    // From -32 to -1 the number is its own byte: -1 is FF. Then -256 becomes D1 FF 00, and
    // anything below -32768 goes straight to the 64-bit form.
    if (v >= -32)
        out.push_back((char)(int8_t)v);
    else if (v >= -128)
        out.push_back('\xD0'), be(out, (uint64_t)v, 1);
    else if (v >= -32768)
        out.push_back('\xD1'), be(out, (uint64_t)v, 2);
    else
        out.push_back('\xD3'), be(out, (uint64_t)v, 8);
    return out;
}

inline std::string str(const std::string &s)
{
    std::string out;
    // Up to 31 bytes the length shares the byte with the tag, so "name" starts with A4.
    if (s.size() < 32)
        out.push_back((char)(0xA0 | s.size()));
    else if (s.size() <= 0xFF)
        out.push_back('\xD9'), be(out, s.size(), 1);
    else if (s.size() <= 0xFFFF)
        out.push_back('\xDA'), be(out, s.size(), 2);
    else
        out.push_back('\xDB'), be(out, s.size(), 4);
    return out + s;
}

inline std::string bin(const std::string &b)
{
    std::string out;
    // Binary has no form with the length inside the tag: a four-byte CRC becomes C4 04 and its
    // bytes.
    if (b.size() <= 0xFF)
        out.push_back('\xC4'), be(out, b.size(), 1);
    else if (b.size() <= 0xFFFF)
        out.push_back('\xC5'), be(out, b.size(), 2);
    else
        out.push_back('\xC6'), be(out, b.size(), 4);
    return out + b;
}

inline std::string map_header(size_t pairs)
{
    std::string out;
    // Two pairs give the single byte 82. The header promises a count, and the caller must append
    // that many keys and values.
    if (pairs < 16)
        out.push_back((char)(0x80 | pairs));
    else if (pairs <= 0xFFFF)
        out.push_back('\xDE'), be(out, pairs, 2);
    else
        out.push_back('\xDF'), be(out, pairs, 4);
    return out;
}

inline std::string array_header(size_t n)
{
    std::string out;
    if (n < 16)
        out.push_back((char)(0x90 | n));
    else if (n <= 0xFFFF)
        out.push_back('\xDC'), be(out, n, 2);
    else
        out.push_back('\xDD'), be(out, n, 4);
    return out;
}

// A map of string keys to encoded values, in the order given.
inline std::string map(const std::vector<std::pair<std::string, std::string>> &pairs)
{
    std::string out = map_header(pairs.size());
    for (const auto &p : pairs)
        out += str(p.first) + p.second;
    return out;
}

// The four bytes of a CRC-32, most significant first.
inline std::string crc(uint32_t v)
{
    std::string out;
    be(out, v, 4);
    return bin(out);
}

// A whole database file: magic, metadata offset, records, the nil terminator (unless left out)
// and the metadata map.
inline std::string database(const std::vector<std::string> &records, bool terminator = true)
{
    std::string body;
    for (const std::string &r : records)
        body += r;
    if (terminator)
        body += nil();
    // The length 8 keeps the closing zero, which the constructor without a length would drop.
    std::string out("QUORVDB\0", 8);
    // The offset counts from the start of the file, so the 16 header bytes are added. An empty
    // database has just the nil as its body, which puts the metadata at 17.
    be(out, 16 + body.size(), 8);
    out += body;
    out += map({{"count", uint(records.size())}});
    return out;
}

inline void write(const std::string &path, const std::string &bytes)
{
    // The stream is a temporary that is closed at the end of the statement, so the file is
    // complete when the function returns.
    std::ofstream(path, std::ios::binary) << bytes;
}

} // namespace mp

#endif
