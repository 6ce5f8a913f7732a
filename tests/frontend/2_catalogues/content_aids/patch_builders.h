// Builders of small IPS, BPS and UPS patches for the tests, with self-checking footers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>
#include <zlib.h>

namespace patchtest
{
using bytes = std::vector<uint8_t>;

inline uint32_t crc(const bytes &b, size_t n)
{
    return static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0), b.data(), static_cast<uInt>(n)));
}

inline void le32(bytes *b, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        b->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

inline void varint(bytes *b, uint64_t v)
{
    for (;;)
    {
        uint8_t x = v & 0x7F;
        v >>= 7;
        if (v == 0)
        {
            b->push_back(0x80 | x);
            return;
        }
        b->push_back(x);
        v--;
    }
}

struct ips_record
{
    uint32_t offset;
    bytes data;        // empty for a run record
    uint16_t run = 0;  // run length
    uint8_t value = 0; // run value
};

inline bytes ips(const std::vector<ips_record> &records, int truncate = -1)
{
    bytes b = {'P', 'A', 'T', 'C', 'H'};
    for (const auto &r : records)
    {
        b.push_back(r.offset >> 16);
        b.push_back(r.offset >> 8);
        b.push_back(r.offset);
        uint16_t n = r.data.empty() ? 0 : static_cast<uint16_t>(r.data.size());
        b.push_back(n >> 8);
        b.push_back(n);
        if (n)
            b.insert(b.end(), r.data.begin(), r.data.end());
        else
        {
            b.push_back(r.run >> 8);
            b.push_back(r.run);
            b.push_back(r.value);
        }
    }
    b.insert(b.end(), {'E', 'O', 'F'});
    if (truncate >= 0)
    {
        b.push_back(truncate >> 16);
        b.push_back(truncate >> 8);
        b.push_back(truncate);
    }
    return b;
}

// A BPS patch that builds `target` from `source` with one target-read action per byte run
// that differs and source-read actions elsewhere.
inline bytes bps(const bytes &source, const bytes &target)
{
    bytes b = {'B', 'P', 'S', '1'};
    varint(&b, source.size());
    varint(&b, target.size());
    varint(&b, 0);
    size_t i = 0;
    while (i < target.size())
    {
        bool same = i < source.size() && source[i] == target[i];
        size_t j = i;
        while (j < target.size() && (j < source.size() && source[j] == target[j]) == same)
            j++;
        varint(&b, ((j - i - 1) << 2) | (same ? 0 : 1));
        if (!same)
            b.insert(b.end(), target.begin() + i, target.begin() + j);
        i = j;
    }
    le32(&b, crc(source, source.size()));
    le32(&b, crc(target, target.size()));
    le32(&b, crc(b, b.size()));
    return b;
}

// A UPS patch between `in` and `out`: one hunk per differing byte.
inline bytes ups(const bytes &in, const bytes &out)
{
    bytes b = {'U', 'P', 'S', '1'};
    varint(&b, in.size());
    varint(&b, out.size());
    size_t n = in.size() > out.size() ? in.size() : out.size(), pos = 0;
    auto diff = [&](size_t i)
    { return static_cast<uint8_t>((i < in.size() ? in[i] : 0) ^ (i < out.size() ? out[i] : 0)); };
    for (size_t i = 0; i < n;)
    {
        if (!diff(i))
        {
            i++;
            continue;
        }
        size_t j = i;
        while (j < n && diff(j))
            j++;
        varint(&b, i - pos);
        for (size_t k = i; k < j; k++)
            b.push_back(diff(k));
        b.push_back(0); // ends the hunk at position j, an unchanged byte
        pos = j + 1;
        i = j + 1;
    }
    le32(&b, crc(in, in.size()));
    le32(&b, crc(out, out.size()));
    le32(&b, crc(b, b.size()));
    return b;
}
} // namespace patchtest
