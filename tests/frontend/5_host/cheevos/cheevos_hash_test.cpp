// Disc identification through the frontend's CD-image hooks, on ISO images made by xorriso and
// on hand-built images, including damaged ones that must end with an error.
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "5_host/cheevos/cheevos_hash_hooks.h"
#include "ach_hash.h"
#include "support/hostile_paths.h"

namespace
{

std::string md5hex(const std::vector<uint8_t> &v)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(v.data(), v.size(), digest, &len, EVP_md5(), nullptr);
    char hex[33];
    for (unsigned i = 0; i < 16; i++)
        snprintf(hex + 2 * i, 3, "%02x", digest[i]);
    return hex;
}

std::string home()
{
    const char *h = getenv("QV_TEST_HOME");
    return std::string(h ? h : "/tmp") + "/discs";
}

std::vector<uint8_t> pattern(size_t size, uint32_t seed)
{
    std::vector<uint8_t> v(size);
    for (size_t i = 0; i < size; i++)
    {
        seed = seed * 1103515245u + 12345u;
        v[i] = (uint8_t)(seed >> 16);
    }
    return v;
}

void write_file(const std::string &path, const std::vector<uint8_t> &bytes)
{
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

std::vector<uint8_t> read_file(const std::string &path)
{
    std::vector<uint8_t> v;
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        return v;
    uint8_t buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), f)) > 0)
        v.insert(v.end(), buf, buf + n);
    fclose(f);
    return v;
}

std::vector<uint8_t> bytes_of(const std::string &s)
{
    return std::vector<uint8_t>(s.begin(), s.end());
}

struct IsoFile
{
    std::string name;
    std::vector<uint8_t> bytes;
};

// An ISO 9660 image holding the files, made by xorriso; returns its path.
std::string make_iso(const std::string &name, const std::vector<IsoFile> &files)
{
    std::string tree = home() + "/" + name + ".tree";
    std::string iso = home() + "/" + name + ".iso";
    EXPECT_EQ(system(("rm -rf '" + tree + "' && mkdir -p '" + tree + "'").c_str()), 0);
    for (const IsoFile &f : files)
        write_file(tree + "/" + f.name, f.bytes);
    std::string cmd =
        "xorriso -as mkisofs -quiet -V TESTDISC -o '" + iso + "' '" + tree + "' >/dev/null 2>&1";
    EXPECT_EQ(system(cmd.c_str()), 0);
    return iso;
}

size_t find_bytes(const std::vector<uint8_t> &hay, const std::vector<uint8_t> &needle)
{
    auto it = std::search(hay.begin(), hay.end(), needle.begin(), needle.begin() + 64);
    EXPECT_NE(it, hay.end());
    return (size_t)(it - hay.begin());
}

std::vector<std::string> g_errors;
void collect_error(const char *m)
{
    g_errors.push_back(m);
}
bool logged(const std::string &m)
{
    for (auto &e : g_errors)
        if (e == m)
            return true;
    return false;
}

struct DiscHash : ::testing::Test
{
    static void SetUpTestSuite()
    {
        ASSERT_EQ(system(("mkdir -p '" + home() + "'").c_str()), 0);
    }
    void SetUp() override
    {
        cheevos_hash_install_hooks(false);
        g_errors.clear();
        ach_hash_init_error_message_callback(collect_error);
    }
    void TearDown() override
    {
        ach_hash_init_error_message_callback(nullptr);
    }
};

std::vector<uint8_t> ps_exe(size_t size, uint32_t text_size, uint32_t seed)
{
    std::vector<uint8_t> exe = pattern(size, seed);
    memcpy(exe.data(), "PS-X EXE", 8);
    for (int i = 0; i < 4; i++)
        exe[28 + i] = (uint8_t)(text_size >> (8 * i));
    return exe;
}

std::vector<uint8_t> cat(const std::string &text, const std::vector<uint8_t> &bytes, size_t from,
                         size_t to)
{
    std::vector<uint8_t> v(text.begin(), text.end());
    v.insert(v.end(), bytes.begin() + from, bytes.begin() + to);
    return v;
}

TEST_F(DiscHash, PlayStationBootExecutableFromSystemCnf)
{
    std::vector<uint8_t> exe = ps_exe(8192, 4096, 1);
    std::string iso =
        make_iso("ps1", {{"SYSTEM.CNF", bytes_of("BOOT = cdrom:\\SLUS_000.01;1\r\nTCB = 4\r\n")},
                         {"SLUS_000.01", exe}});
    char hash[33];
    ASSERT_EQ(ach_hash_generate_from_file(hash, 12, iso.c_str()), 1);
    // The path text, then the header's text size plus one sector of the executable.
    EXPECT_EQ(hash, md5hex(cat("SLUS_000.01", exe, 0, 4096 + 2048)));
}

TEST_F(DiscHash, PlayStationWithoutSystemCnfUsesPsxExe)
{
    std::vector<uint8_t> exe = ps_exe(4096, 1000, 2);
    std::string iso = make_iso("psx", {{"PSX.EXE", exe}});
    char hash[33];
    ASSERT_EQ(ach_hash_generate_from_file(hash, 12, iso.c_str()), 1);
    EXPECT_EQ(hash, md5hex(cat("PSX.EXE", exe, 0, 1000 + 2048)));
}

// The iterator tries console 21 first for an .iso; its executable is shorter than a sector, so
// the digest runs from the executable's first sector to the end of the track.
TEST_F(DiscHash, ShortBootExecutableRunsToTheEndOfTheTrack)
{
    std::vector<uint8_t> elf = pattern(100, 3);
    memcpy(elf.data(),
           "\x7f"
           "ELF",
           4);
    std::string iso =
        make_iso("ps2", {{"SYSTEM.CNF", bytes_of("BOOT2 = cdrom0:\\SLPS_250.01;1\nVER = 1.00\n")},
                         {"SLPS_250.01", elf}});
    std::vector<uint8_t> image = read_file(iso);
    size_t at = find_bytes(image, elf);
    ASSERT_EQ(at % 2048, 0u);
    ach_hash_iterator_t it;
    ach_hash_iterator_init(&it, iso.c_str(), nullptr, 0);
    char hash[33];
    ASSERT_EQ(ach_hash_iterate(hash, &it), 1);
    EXPECT_EQ(it.next, 1); // console 21
    EXPECT_EQ(hash, md5hex(cat("SLPS_250.01", image, at, image.size())));
    ach_hash_destroy_iterator(&it);
}

// Root directory records whose last one runs past the sector end the search: no read beyond
// the sector, and the rule fails with its message.
TEST_F(DiscHash, DirectoryRecordsPastTheSectorEndTheSearch)
{
    std::string iso = make_iso("bad_dir", {{"PSX.EXE", ps_exe(4096, 1000, 4)}});
    std::vector<uint8_t> image = read_file(iso);
    uint32_t root =
        image[16 * 2048 + 158] | (image[16 * 2048 + 159] << 8) | (image[16 * 2048 + 160] << 16);
    uint8_t *dir = &image[(size_t)root * 2048];
    memset(dir, 0, 2048);
    for (int i = 0; i < 10; i++)
        dir[i * 201] = 201;              // ten records of 201 bytes
    dir[2010] = 100;                     // the eleventh would end past the sector,
    memcpy(dir + 2010 + 33, "SYSTE", 5); // its name running into the end
    write_file(iso, image);
    char hash[33] = "unchanged";
    EXPECT_EQ(ach_hash_generate_from_file(hash, 12, iso.c_str()), 0);
    EXPECT_TRUE(logged("Could not locate primary executable"));
    EXPECT_STREQ(hash, "unchanged");
}

// A hand-built image of 2048-byte sectors (20 sectors, so the reader takes it for a cooked image).
std::vector<uint8_t> blank_image()
{
    return std::vector<uint8_t>(20 * 2048, 0);
}

TEST_F(DiscHash, SegaCdIsKnownByItsHeaderAfterOtherDiscRulesFail)
{
    std::vector<uint8_t> image = blank_image();
    std::vector<uint8_t> header = pattern(512, 5);
    memcpy(header.data(), "SEGADISCSYSTEM  ", 16);
    memcpy(image.data(), header.data(), header.size());
    std::string path = home() + "/sega.iso";
    write_file(path, image);
    ach_hash_iterator_t it;
    ach_hash_iterator_init(&it, path.c_str(), nullptr, 0);
    char hash[33];
    ASSERT_EQ(ach_hash_iterate(hash, &it), 1);
    EXPECT_EQ(it.next, 3); // 21 and 43 failed, 9 matched
    EXPECT_EQ(hash, md5hex(header));
    EXPECT_TRUE(logged("Not a 3DO CD"));
    ach_hash_destroy_iterator(&it);
}

void put_be(uint8_t *p, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; i++)
        p[i] = (uint8_t)(v >> (8 * (bytes - 1 - i)));
}

// A 3DO volume: header in sector 0, the root directory in block 1, LaunchMe from block 3.
std::vector<uint8_t> three_do_image(uint32_t next_block, bool with_entry,
                                    const std::vector<uint8_t> &file)
{
    std::vector<uint8_t> image = blank_image();
    static const uint8_t marker[7] = {0x01, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x01};
    memcpy(image.data(), marker, 7);
    memcpy(image.data() + 40, "TESTVOLUME", 10);
    put_be(image.data() + 77, 2048, 3);
    put_be(image.data() + 101, 1, 3);
    uint8_t *dir = &image[2048];
    put_be(dir + 2, next_block, 2);
    put_be(dir + 18, 20, 2);
    put_be(dir + 13, with_entry ? 20 + 72 + 72 : 20, 3);
    if (with_entry)
    {
        uint8_t *other = dir + 20; // a file of another name first
        other[3] = 2;
        memcpy(other + 32, "LaunchMeNot", 11);
        uint8_t *entry = dir + 20 + 72;
        entry[3] = 2;
        memcpy(entry + 32, "launchme", 8);
        put_be(entry + 13, 2048, 3);
        put_be(entry + 17, (uint32_t)file.size(), 3);
        put_be(entry + 69, 3, 3);
        memcpy(&image[3 * 2048], file.data(), file.size());
    }
    return image;
}

TEST_F(DiscHash, ThreeDoLaunchMe)
{
    std::vector<uint8_t> file = pattern(3000, 6);
    std::vector<uint8_t> image = three_do_image(0xFFFF, true, file);
    std::string path = home() + "/3do.iso";
    write_file(path, image);
    char hash[33];
    ASSERT_EQ(ach_hash_generate_from_file(hash, 43, path.c_str()), 1);
    std::vector<uint8_t> want(image.begin(), image.begin() + 132);
    want.insert(want.end(), file.begin(), file.end());
    EXPECT_EQ(hash, md5hex(want));

    // A directory whose next-block link points back at itself ends with an error.
    write_file(path, three_do_image(0, false, file));
    EXPECT_EQ(ach_hash_generate_from_file(hash, 43, path.c_str()), 0);
    EXPECT_TRUE(logged("Could not find LaunchMe"));
}

TEST_F(DiscHash, MissingImageAndWrongDiscsFail)
{
    char hash[33] = "unchanged";
    std::string missing = home() + "/missing.iso";
    for (uint32_t console : {9u, 12u, 21u, 43u})
    {
        g_errors.clear();
        EXPECT_EQ(ach_hash_generate_from_file(hash, console, missing.c_str()), 0) << console;
        EXPECT_TRUE(logged("Could not open track")) << console;
    }
    std::string blank = home() + "/blank.iso";
    write_file(blank, blank_image());
    EXPECT_EQ(ach_hash_generate_from_file(hash, 9, blank.c_str()), 0);
    EXPECT_TRUE(logged("Not a Sega CD"));
    EXPECT_EQ(ach_hash_generate_from_file(hash, 40, blank.c_str()),
              0); // a raw image has no track 3
    EXPECT_TRUE(logged("Could not open track"));
    EXPECT_STREQ(hash, "unchanged");
}

// Content whose data is no regular file (a FIFO whose writer never writes, a link to /dev/zero, a
// folder), named directly or as the FILE of a cue sheet, or a cue sheet that is such a path: the
// hash fails at once with an error, for disc and for cartridge consoles.
TEST_F(DiscHash, NonRegularDataFailsWithoutBlocking)
{
    char hash[33] = "unchanged";
    hostile::paths made;
    for (hostile::kind k :
         {hostile::FIFO_SILENT_WRITER, hostile::LINK_TO_DEV_ZERO, hostile::FOLDER})
    {
        SCOPED_TRACE(hostile::name(k));
        std::string data = home() + "/hostile.bin", cue = home() + "/hostile.cue",
                    sheet = home() + "/sheet.cue";
        ASSERT_TRUE(made.make(k, data));
        write_file(
            cue,
            bytes_of(
                "FILE \"hostile.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"));
        ASSERT_TRUE(made.make(k, sheet));
        for (const std::string &path : {cue, sheet, data})
        {
            for (uint32_t console : {12u, 2u})
            { // PlayStation (a disc), Nintendo 64 (a file)
                if (console == 2 && path == cue)
                    continue; // a file console hashes the (regular) cue sheet itself
                g_errors.clear();
                EXPECT_EQ(ach_hash_generate_from_file(hash, console, path.c_str()), 0)
                    << path << " " << console;
                EXPECT_FALSE(g_errors.empty()) << path << " " << console;
            }
        }
        EXPECT_EQ(system(("rm -rf '" + data + "' '" + sheet + "'").c_str()), 0);
    }
    EXPECT_STREQ(hash, "unchanged");
}

} // namespace
