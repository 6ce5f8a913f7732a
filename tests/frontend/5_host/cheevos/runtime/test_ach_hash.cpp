// Content identification: candidate consoles by extension and size, the buffer and file rules,
// playlists and the arcade file-name rule, checked against an independent MD5.
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "ach_hash.h"

namespace
{

// Writes sample files under a test directory, runs them through the ach_hash functions by path, by
// buffer or by iterator, and compares the identifiers with digests that OpenSSL computes over the
// bytes expected to count. Failures are checked through the messages the hashing code reports,
// which a callback gathers in a list shared by the tests. The fixture clears that list and puts
// the default file and disc readers back before each test, because these hooks are global. Sample
// contents come from a seeded generator, so equal seeds give equal bytes and a digest depends only
// on the size, the seed and the edits a test makes.
std::string md5hex(const void *data, size_t size)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(data, size, digest, &len, EVP_md5(), nullptr);
    char hex[33];
    // Each round writes two digits and a terminator that the next round overwrites. The last one,
    // i = 15, fills positions 30 to 32, which is why the array holds 33 characters.
    for (unsigned i = 0; i < 16; i++)
        snprintf(hex + 2 * i, 3, "%02x", digest[i]);
    return hex;
}
// Digests everything after the first from bytes, which is how the tests express a skipped header.
// The offset must not exceed the size, because the unsigned subtraction would wrap.
std::string md5hex(const std::vector<uint8_t> &v, size_t from = 0)
{
    return md5hex(v.data() + from, v.size() - from);
}
std::string md5hex(const std::string &s)
{
    return md5hex(s.data(), s.size());
}

std::string home()
{
    // Without QV_TEST_HOME the samples go below /tmp. The directory is not created here;
    // write_file does that.
    const char *h = getenv("QV_TEST_HOME");
    return std::string(h ? h : "/tmp") + "/hash";
}

// The name may contain subdirectories, which are created on demand. The checks are EXPECT and not
// ASSERT because ASSERT can only be used in functions returning void, so the path is returned even
// after a failure.
std::string write_file(const std::string &name, const std::vector<uint8_t> &bytes)
{
    std::string path = home() + "/" + name;
    std::string dir = path.substr(0, path.rfind('/'));
    EXPECT_EQ(system(("mkdir -p '" + dir + "'").c_str()), 0);
    FILE *f = fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    if (f)
    {
        // An empty vector may have a null data pointer, so nothing is written and the file is left
        // with length zero, which sparse_file builds on.
        if (!bytes.empty())
            fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
    return path;
}
std::string write_text(const std::string &name, const std::string &text)
{
    return write_file(name, std::vector<uint8_t>(text.begin(), text.end()));
}
// A file of the given size without writing its bytes (reads as zeros).
std::string sparse_file(const std::string &name, off_t size)
{
    std::string path = write_file(name, {});
    // Growing the empty file leaves a hole, so the 32 MiB sample costs hardly any disk space or
    // time.
    EXPECT_EQ(truncate(path.c_str(), size), 0);
    return path;
}

// A repeatable byte sequence from a linear congruential generator. A shorter pattern with the same
// seed is a prefix of a longer one.
std::vector<uint8_t> pattern(size_t size, uint32_t seed)
{
    std::vector<uint8_t> v(size);
    for (size_t i = 0; i < size; i++)
    {
        seed = seed * 1103515245u + 12345u;
        // Takes bits 16 to 23 of the state, since the lowest bits of such a generator repeat after
        // very few steps. The state itself wraps at 32 bits, which is well defined for an unsigned
        // type.
        v[i] = (uint8_t)(seed >> 16);
    }
    return v;
}

// Global because the callback receives only the message and no user pointer through which it could
// reach the fixture.
std::vector<std::string> g_errors;
void collect_error(const char *m)
{
    g_errors.push_back(m);
}
// Compares whole messages, so the numbers inside them, such as the console, are checked too.
bool logged(const std::string &m)
{
    for (auto &e : g_errors)
        if (e == m)
            return true;
    return false;
}

struct HashTest : ::testing::Test
{
    // An ASSERT that fails halfway can leave a test with its own reader still installed, so the
    // defaults are set before each test and not only after one.
    void SetUp() override
    {
        g_errors.clear();
        ach_hash_init_custom_filereader(nullptr);
        ach_hash_init_custom_cdreader(nullptr);
        ach_hash_init_error_message_callback(collect_error);
    }
    void TearDown() override
    {
        ach_hash_init_error_message_callback(nullptr);
    }
};

// Returns the consoles an iterator would try, in order, without hashing anything. A null buffer
// means that only the path is given. If kept is passed, it receives the path the iterator holds
// after setup, or an empty string if it holds none.
std::vector<int> candidates(const std::string &path, const std::vector<uint8_t> *buffer = nullptr,
                            std::string *kept = nullptr)
{
    ach_hash_iterator_t it;
    ach_hash_iterator_init(&it, path.c_str(), buffer ? buffer->data() : nullptr,
                           buffer ? buffer->size() : 0);
    std::vector<int> out;
    // A zero entry ends the list early; a completely filled array ends with the loop itself.
    for (uint8_t c : it.consoles)
    {
        if (!c)
            break;
        out.push_back(c);
    }
    if (kept)
        *kept = it.path ? it.path : "";
    ach_hash_destroy_iterator(&it);
    return out;
}

TEST_F(HashTest, CandidatesByExtensionAndSize)
{
    std::vector<uint8_t> small(1000);
    // One byte more than 32 MiB (33554432). By path this size yields five candidates with the disc
    // consoles first, while the same name with a 1000-byte buffer yields console 1 alone, so a
    // loaded buffer's size counts and not the file's.
    std::string big_bin = sparse_file("big.bin", 33554433);
    // 140 KiB puts console 38 ahead of 29. The 720 KiB image, the 1000-byte one and the loaded
    // buffer put 29 first.
    std::string dsk_apple = sparse_file("a.dsk", 143360);
    std::string dsk_msx = sparse_file("b.dsk", 737280);
    std::string dsk_other = sparse_file("c.dsk", 1000);
    struct Case
    {
        std::string path;
        const std::vector<uint8_t> *buffer;
        std::vector<int> consoles;
    };
    // Vector comparison includes the order, which matters because the iterator tries the
    // candidates in turn. The upper-case names show that the extension's case is ignored, and
    // /x.dir/file that a dot in a directory name does not start an extension.
    const Case cases[] = {
        {"/x/game.n64", &small, {2}},
        {"/x/game.z64", &small, {2}},
        {"/x/game.V64", &small, {2}},
        {"/x/GAME.SFC", &small, {3}},
        {"/x/disc.cue", &small, {12, 21, 8, 43, 49, 9}},
        {"/x/disc.ISO", nullptr, {21, 43, 9}},
        {"/x/set.zip", &small, {27}},
        {"/x/noextension", &small, {4}},
        {"/x.dir/file", &small, {4}},
        {big_bin, nullptr, {43, 12, 21, 9, 1}},
        {big_bin, &small, {1}},
        {dsk_apple, nullptr, {38, 29}},
        {dsk_msx, nullptr, {29, 38}},
        {dsk_other, nullptr, {29, 38}},
        {"/x/d.dsk", &small, {29, 38}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(candidates(c.path, c.buffer), c.consoles) << c.path;

    std::string kept;
    candidates("/x/disc.cue", &small, &kept);
    EXPECT_EQ(kept, "/x/disc.cue"); // disc formats keep the path even with the content loaded
    // For a cartridge format the loaded bytes are enough and the path is dropped; without a buffer
    // the path is the only way to the content and stays.
    candidates("/x/game.n64", &small, &kept);
    EXPECT_EQ(kept, "");
    candidates("/x/game.n64", nullptr, &kept);
    EXPECT_EQ(kept, "/x/game.n64");
}

TEST_F(HashTest, PlaylistsNameTheContentAndNeverLoop)
{
    write_text("pl/disc.cue", "FILE \"disc.bin\" BINARY\n");
    // The comment line, the blank line and the line holding only a carriage return are skipped.
    // The first entry is then disc.cue with its trailing blanks and carriage return removed;
    // other.cue is not looked at.
    std::string m3u = write_text("pl/games.m3u", "#EXTM3U\n   \n\r\ndisc.cue  \r\nother.cue\n");
    std::string kept;
    std::vector<uint8_t> small(10);
    EXPECT_EQ(candidates(m3u, &small, &kept), (std::vector<int>{12, 21, 8, 43, 49, 9}));
    // The entry is resolved against the playlist's own directory, not the working directory.
    EXPECT_EQ(kept, home() + "/pl/disc.cue");

    // The only entry leads back to the playlist itself. The expected answer is no candidates,
    // where following it blindly would never end.
    std::string self = write_text("pl/self.m3u", "self.m3u\n");
    EXPECT_TRUE(candidates(self, nullptr, &kept).empty());
    std::string empty = write_text("pl/empty.m3u", "# nothing\n\n");
    EXPECT_TRUE(candidates(empty).empty());
    char hash[33] = "x";
    EXPECT_EQ(ach_hash_generate_from_file(hash, 29, self.c_str()), 0);
    EXPECT_TRUE(logged("Failed to get first item from playlist"));
    EXPECT_EQ(ach_hash_generate_from_file(hash, 29, m3u.c_str()), 1); // whole file of disc.cue
    EXPECT_EQ(hash, md5hex(std::string("FILE \"disc.bin\" BINARY\n")));
}

TEST_F(HashTest, BufferRulesSkipKnownHeaders)
{
    // 16 header bytes plus 40 KiB. nes_plain has the same size and seed but lacks the signature,
    // and it is digested whole, so for console 7 the signature decides and not the size.
    std::vector<uint8_t> nes = pattern(40976, 1);
    memcpy(nes.data(), "NES\x1a", 4);
    std::vector<uint8_t> nes_plain = pattern(40976, 1);
    // No signature is written here: the 512 bytes beyond a round 1 MiB are what mark the header.
    // The pce sample works the same way with 128 KiB plus 512.
    std::vector<uint8_t> snes_headed = pattern((1u << 20) + 512, 2);
    std::vector<uint8_t> snes = pattern(1u << 20, 2);
    std::vector<uint8_t> lynx = pattern(4096, 3);
    // Length 5 includes the zero byte after the letters.
    memcpy(lynx.data(), "LYNX\0", 5);
    std::vector<uint8_t> a7800 = pattern(4096, 4);
    // This signature starts at offset 1, so the first byte keeps its pattern value.
    memcpy(a7800.data() + 1, "ATARI7800", 9);
    std::vector<uint8_t> pce = pattern(131072 + 512, 5);
    std::vector<uint8_t> n64 = pattern(4096, 6);
    struct Case
    {
        uint32_t console;
        const std::vector<uint8_t> *bytes;
        size_t skip;
    };
    // The last row gives the console 7 image to console 1 and expects nothing to be skipped: a
    // header rule applies only for its own console.
    const Case cases[] = {
        {7, &nes, 16},  {7, &nes_plain, 0}, {3, &snes_headed, 512},
        {3, &snes, 0},  {13, &lynx, 64},    {51, &a7800, 128},
        {8, &pce, 512}, {2, &n64, 0},       {1, &nes, 0},
    };
    for (const Case &c : cases)
    {
        char hash[33] = "";
        ASSERT_EQ(ach_hash_buffer(hash, c.console, c.bytes->data(), c.bytes->size()), 1)
            << c.console;
        EXPECT_EQ(hash, md5hex(*c.bytes, c.skip)) << c.console;
    }
    char hash[33] = "unchanged";
    // A rejected buffer leaves the caller's text untouched, unlike the iterator, which empties it
    // when it runs out of candidates.
    EXPECT_EQ(ach_hash_buffer(hash, 12, n64.data(), n64.size()), 0);
    EXPECT_STREQ(hash, "unchanged");
    EXPECT_TRUE(logged("Unsupported console for buffer hash: 12"));
}

// A loaded content is hashed by the buffer rules only: disc consoles are skipped with their
// message and the first console that hashes buffers wins.
TEST_F(HashTest, IteratorOverABufferSkipsDiscConsoles)
{
    std::vector<uint8_t> bytes = pattern(5000, 7);
    ach_hash_iterator_t it;
    // The path does not exist, so a success can only come from the bytes in memory. Its extension
    // gives the candidates 12, 21, 8, 43, 49 and 9.
    ach_hash_iterator_init(&it, "/nowhere/disc.cue", bytes.data(), bytes.size());
    char hash[33];
    // The iterator remembers its position between calls: this one passes 12 and 21, succeeds with
    // 8, and the next goes on from 43.
    ASSERT_EQ(ach_hash_iterate(hash, &it), 1);
    EXPECT_EQ(hash, md5hex(bytes));
    EXPECT_TRUE(logged("Unsupported console for buffer hash: 12"));
    EXPECT_TRUE(logged("Unsupported console for buffer hash: 21"));
    // Then 43, 49 and 9 do not hash buffers either: the iterator ends with the identifier emptied.
    EXPECT_EQ(ach_hash_iterate(hash, &it), 0);
    EXPECT_STREQ(hash, "");
    ach_hash_destroy_iterator(&it);
}

TEST_F(HashTest, FileRules)
{
    // 200000 bytes are three full pieces and a rest of 3392, so both the loop and its short last
    // read are exercised.
    std::vector<uint8_t> rom = pattern(200000, 8); // several 64 KiB pieces
    std::string n64 = write_file("files/game.n64", rom);
    std::vector<uint8_t> nes = pattern(40976, 9);
    memcpy(nes.data(), "NES\x1a", 4);
    std::string nes_path = write_file("files/game.nes", nes);
    char hash[33];

    ach_hash_iterator_t it;
    ach_hash_iterator_init(&it, n64.c_str(), nullptr, 0);
    ASSERT_EQ(ach_hash_iterate(hash, &it), 1);
    EXPECT_EQ(hash, md5hex(rom));
    ach_hash_destroy_iterator(&it);

    ASSERT_EQ(ach_hash_generate_from_file(hash, 7, nes_path.c_str()), 1);
    // The 16-byte header is skipped when reading from a file just as it is from memory.
    EXPECT_EQ(hash, md5hex(nes, 16));

    strcpy(hash, "unchanged");
    EXPECT_EQ(ach_hash_generate_from_file(hash, 2, (home() + "/files/missing.n64").c_str()), 0);
    EXPECT_TRUE(logged("Could not open file"));
    // The file exists this time, so the failure comes from the console number alone.
    EXPECT_EQ(ach_hash_generate_from_file(hash, 99, n64.c_str()), 0);
    EXPECT_TRUE(logged("Unsupported console for file hash: 99"));
    EXPECT_STREQ(hash, "unchanged");
}

// A reader that hands out odd-sized pieces, as a stream may: units must stay whole anyway.
size_t short_read(void *h, void *buffer, size_t count)
{
    // 4099 is 4 * 1024 + 3, so a full read ends inside a two-byte or four-byte unit and the
    // leftover bytes must be carried into the next read.
    return fread(buffer, 1, count < 4099 ? count : 4099, (FILE *)h);
}

// One cartridge image in its three byte orders has one identifier: that of its big-endian form,
// from its file (in 64 KiB pieces, or in short reads) and from memory alike.
TEST_F(HashTest, N64ImagesInAnyByteOrderShareOneIdentifier)
{
    std::vector<uint8_t> z64 = pattern(200000, 64);
    const uint8_t magic[4] = {0x80, 0x37, 0x12, 0x40};
    memcpy(z64.data(), magic, 4);
    std::vector<uint8_t> v64 = z64, n64 = z64;
    // The first word 80 37 12 40 becomes 37 80 40 12 here and 40 12 37 80 in the loop below. The
    // size is a multiple of four, so neither loop runs past the end.
    for (size_t i = 0; i < z64.size(); i += 2)
        std::swap(v64[i], v64[i + 1]);
    for (size_t i = 0; i < z64.size(); i += 4)
        for (size_t j = 0; j < 4; j++)
            n64[i + j] = z64[i + 3 - j];
    // Checks the samples themselves, so that a mistake in the swapping is not taken for a hashing
    // error.
    ASSERT_EQ(v64[0], 0x37);
    ASSERT_EQ(n64[0], 0x40);
    const std::string want = md5hex(z64);

    struct Form
    {
        const char *name;
        const std::vector<uint8_t> *bytes;
    };
    const Form forms[] = {
        {"order/game.z64", &z64}, {"order/game.v64", &v64}, {"order/game.n64", &n64}};
    ach_filereader_t chopped = {
        [](const char *path) -> void * { return fopen(path, "rb"); },
        [](void *h, int64_t offset, int origin) { fseeko((FILE *)h, offset, origin); },
        [](void *h) -> int64_t { return ftello((FILE *)h); },
        short_read,
        [](void *h) { fclose((FILE *)h); },
    };
    for (const Form &f : forms)
    {
        std::string path = write_file(f.name, *f.bytes);
        char hash[33] = "";
        for (const ach_filereader_t *reader :
             {(const ach_filereader_t *)nullptr, (const ach_filereader_t *)&chopped})
        {
            // A null pointer selects the default reader. The iterator is set up afresh for each
            // reader because the previous one has already used up its candidate.
            ach_hash_init_custom_filereader(reader);
            ach_hash_iterator_t it;
            ach_hash_iterator_init(&it, path.c_str(), nullptr, 0);
            ASSERT_EQ(ach_hash_iterate(hash, &it), 1) << f.name;
            EXPECT_EQ(hash, want) << f.name << (reader ? " short reads" : "");
            ach_hash_destroy_iterator(&it);
        }
        // The second pass left the short reader installed; it refers to a local object, so the
        // default is put back within the test.
        ach_hash_init_custom_filereader(nullptr);
        ASSERT_EQ(ach_hash_buffer(hash, 2, f.bytes->data(), f.bytes->size()), 1);
        EXPECT_EQ(hash, want) << f.name << " in memory";
    }
    // Only the first word decides: other N64 content (a disk image) is digested as it is.
    std::vector<uint8_t> disk = pattern(8192, 65);
    // The three accepted forms begin with 0x80, 0x37 or 0x40, so 0x12 matches none of them.
    disk[0] = 0x12;
    char hash[33];
    ASSERT_EQ(ach_hash_buffer(hash, 2, disk.data(), disk.size()), 1);
    EXPECT_EQ(hash, md5hex(disk));
}

TEST_F(HashTest, ArcadeSetsAreKnownByTheirFileName)
{
    struct Case
    {
        std::string path;
        std::string text;
    };
    // None of these paths is created, so the identifier must come from the name alone. The
    // extension is dropped, a recognised parent directory is put in front with an underscore, and
    // any other parent such as roms is left out. A backslash separates directories too.
    const Case cases[] = {
        {"/roms/nes/game.zip", "nes_game"},
        {"/roms/roms/game.zip", "game"},
        {"/roms/NES/game.zip", "game"}, // directory names compare with their case
        {"C:\\sets\\megadriv\\sonic.7z", "megadriv_sonic"},
        {"game.zip", "game"},
    };
    for (const Case &c : cases)
    {
        char hash[33];
        ASSERT_EQ(ach_hash_generate_from_file(hash, 27, c.path.c_str()), 1) << c.path;
        EXPECT_EQ(hash, md5hex(c.text)) << c.path;
    }
}

TEST_F(HashTest, DualProcessorCartridge)
{
    // Header with the two code blocks and the icon; the icon lies past the end of the file and
    // is padded with zeros.
    std::vector<uint8_t> rom = pattern(0x3000, 10);
    // Stores a value in little-endian order, lowest byte first. It changes rom in place, so the
    // calls have to come before the file is written.
    auto put32 = [&](size_t at, uint32_t v)
    {
        for (int i = 0; i < 4; i++)
            rom[at + i] = (uint8_t)(v >> (8 * i));
    };
    // Offset and size of the first code block at 32 and 44, of the second at 48 and 60, and the
    // icon's offset at 104.
    put32(32, 0x400);
    put32(44, 0x800);
    put32(48, 0xC00);
    put32(60, 0x300);
    put32(104, 0x2E00);
    std::string path = write_file("files/cart.nds", rom);
    // The digest covers the first 352 header bytes, then the blocks at 0x400 to 0xC00 and 0xC00 to
    // 0xF00, then the icon, in this order.
    std::vector<uint8_t> want(rom.begin(), rom.begin() + 352);
    want.insert(want.end(), rom.begin() + 0x400, rom.begin() + 0xC00);
    want.insert(want.end(), rom.begin() + 0xC00, rom.begin() + 0xF00);
    // Only 0x3000 - 0x2E00 = 512 icon bytes exist in the file; the other 2048 of the 2560 are
    // zeros.
    std::vector<uint8_t> icon(rom.begin() + 0x2E00, rom.end());
    icon.resize(2560, 0);
    want.insert(want.end(), icon.begin(), icon.end());
    char hash[33];
    ASSERT_EQ(ach_hash_generate_from_file(hash, 18, path.c_str()), 1);
    EXPECT_EQ(hash, md5hex(want));

    // 12 MiB and 5 MiB add up to 17 MiB. The file is still 0x3000 bytes long, yet the size message
    // is expected, so the sum is checked from the header before a missing block could matter.
    put32(44, 12u << 20);
    put32(60, 5u << 20);
    path = write_file("files/huge.nds", rom);
    EXPECT_EQ(ach_hash_generate_from_file(hash, 18, path.c_str()), 0);
    EXPECT_TRUE(logged("arm9 code size (12582912) + arm7 code size (5242880) exceeds 16MB"));
    // 100 bytes cannot hold the 352-byte header.
    path = write_file("files/short.nds", std::vector<uint8_t>(100));
    EXPECT_EQ(ach_hash_generate_from_file(hash, 18, path.c_str()), 0);
    EXPECT_TRUE(logged("Failed to read header"));
}

} // namespace
