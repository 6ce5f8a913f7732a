// The two shader storage files: the keys file (text) and the shaders file (binary records).
// Pure functions, without GL, so that the parsers can be tested and fuzzed on their own.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "Types.h"

namespace glsl
{
namespace storage
{

// The binary records are the programs as this build generates them: raise the version whenever
// the generated GLSL changes, so that programs stored by an older build are made again.
// 0x2F: triangle programs take the edge records of RDP triangles and decide their coverage.
// 0x30: the combiner sums in the RDP's 9 bits, its 1.0 and products over 256.
// 0x31: fill triangles in 8-bit images take a byte of the fill word by column; in two cycles the
// alpha compare takes the second cycle's alpha.
// 0x32: texture coordinates shifted left wrap at their 16 bits.
// 0x33: pixels written to a 16-bit colour image take its five bits a channel, dithered as the
// other mode's colour dither says.
// 0x34: the edge walk divides by a power-of-two sample count with a shift.
// 0x35: the alpha compare takes the alpha the alpha dither moved.
// 0x36: anti-aliased draws that do not blend write the pixel's coverage into the alpha.
// 0x37: RDP triangles in 1- and 2-cycle modes take their primitive colour from their records.
// 0x38: edge records carry the shade planes, and shaded triangles step them at each pixel.
// 0x39: the triangle programs compute their colours, shade and texels as highp.
// 0x3A: anti-aliased triangles' programs count each pixel's coverage (a key kind of their own).
// 0x3B: anti-aliased triangles that blend in clamp mode write the pixel's whole coverage.
// 0x3C: the planes' sample steps are divided without an integer division.
// 0x3D: anti-aliased triangles whose blend the alpha's factors cannot keep read the colour buffer's
// pixel, blend and write the memory's coverage (a key kind of their own).
// 0x3E: the edge walk and the planes divide by the sample count in one way for every count, and
// triangles take their shade from the record's planes by the corner rule, from the vertices by
// the reach rule.
// 0x3F: a record's key carries the key's options (point-sampled draws' programs leave the texture
// filter out).
// 0x40: a one- or two-cycle draw's blender, 16-bit dither and alpha compare, and whether its tile 0
// mirrors or wraps shifted coordinates, are compiled into its program (the key's options carry
// them).
// 0x41: a one- or two-cycle draw without anti-aliasing has no coverage write in its program.
// 0x42: triangle programs with edge records take the shade without the perspective divide alone.
// 0x43: triangle programs with edge records drawn at 1, 2, 4 or 8 samples a pixel step the
// samples by shifts and masks of the count (the key's options carry it).
// 0x44: the vertex shader takes the shade planes' terms that are the record's own.
// 0x45: a one-cycle combine that reads the combined input takes the first cycle's result.
// 0x46: the YUV conversion's products are taken in high precision; copy-mode rectangles of palette
// entries into an 8-bit colour image write the entries' bytes (an option bit of their keys, which
// older keys files do not hold: their keys build the programs they built before); the texture
// engine clamps each coordinate once, as the RDP compares it with the tile's bounds;
// level-of-detail programs of point-sampled draws take each level's nearest texel, and those whose
// filter converts tile 0's texel convert it.
// 0x47: every triangle program takes the shade linearly across the screen (as the shade times w
// over w).
// 0x48: a record's key carries 64 bits of options: a program takes the draw's cvg_x_alpha, filter
// and tile 0's texture kind and addressing as constants.
constexpr u32 kShadersFormatVersion = 0x48;
// 5: each key's line holds the combine word and the key's options.
// 6: the options carry a draw's blender, 16-bit dither, alpha compare and tile 0's addressing.
// 7: the options carry whether a draw writes its coverage.
// 8: the options carry a triangle's power-of-two samples a pixel.
// 9: the options are 64 bits: they carry the draw's state a program takes as constants.
constexpr u32 kKeysFormatVersion = 9;
constexpr u64 kRomNameSeed = 0xC70F6907ull;

u64 MurmurHash64A(const void *key, size_t length, u64 seed);
// "Lumenar64.<hash>.<GLES|OpenGL>.<extension>" for a ROM name.
std::string storageFileBaseName(const char *romName, bool gles, const char *extension);

// A program's stored identity (CombinerKey): the combine word with its mode bits, and the options.
struct StoredKey
{
    u64 mux = 0;
    u64 options = 0;
    bool operator==(const StoredKey &other) const
    {
        return mux == other.mux && options == other.options;
    }
    bool operator<(const StoredKey &other) const
    {
        return mux != other.mux ? mux < other.mux : options < other.options;
    }
};

struct KeysFile
{
    u32 version = 0;
    u32 hwlSupported = 0;
    std::vector<StoredKey> keys;
};

// The file's text: version, hardware-lighting flag, count, then the keys in ascending order, a
// line each: the combine word and the options, in hexadecimal, a space between.
std::string formatKeysFile(bool hwlSupported, std::vector<StoredKey> keys);
// False when the version line cannot be read or names another version; otherwise the keys up
// to the count, or up to the first line that is not a key.
bool parseKeysFile(const std::string &text, KeysFile &out);

struct ShadersHeader
{
    u32 formatVersion = 0;
    u32 optionsBits = 0;
    std::string renderer;
    std::string version;
    u32 count = 0;
};

// In the file: the key's word and options, the inputs, the binary's format and length, the binary.
struct ShaderRecord
{
    StoredKey key;
    s32 inputs = 0;
    u32 binaryFormat = 0;
    const char *binary = nullptr;
    u32 length = 0;
};

// Writes the header of a shaders file (without the record count).
std::string formatShadersHeader(u32 optionsBits, const std::string &renderer,
                                const std::string &version);

class ShadersFileReader
{
public:
    ShadersFileReader(const char *data, size_t size) : m_data(data), m_size(size) {}
    // The header; false when the file ends within it.
    bool readHeader(ShadersHeader &header);
    // The next record; false when it cannot be read in full or its length is negative.
    bool readRecord(ShaderRecord &record);
    bool atEnd() const
    {
        return m_pos == m_size;
    }

private:
    bool readU32(u32 &value);
    bool readBytes(size_t count, const char *&where);

    const char *m_data;
    size_t m_size;
    size_t m_pos = 0;
};

} // namespace storage
} // namespace glsl
