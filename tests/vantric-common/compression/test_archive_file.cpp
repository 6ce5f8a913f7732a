/*
 * Checks the archive layer against real zip files written by a python3 script: listing, reading
 * and extracting members, CRC lookup and path splitting. A path such as archive.zip#member names a
 * member, and many calls accept it in place of the plain archive path. Each test builds its own
 * archive in the test folder, then compares results with contents known from the script. The last
 * test patches bytes of good archives to show that damaged structure or data gives a failure
 * instead of partial results.
 */
#include <file/archive_file.h>
#include <lists/string_list.h>
#include <streams/file_stream.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{

std::string home()
{
    const char *h = getenv("QV_TEST_HOME");
    return h ? h : "/tmp";
}

// Runs a short python3 zipfile script that writes the archive at the path given as argv[1].
std::string make_zip(const std::string &name, const std::string &body)
{
    std::string path = home() + "/" + name;
    std::string script = home() + "/mkzip.py";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // python3 reads the script. The body must use z for the open archive and end with a newline,
    // since the closing call follows it.
    std::ofstream(script) << "import sys, zipfile\n"
                          << "z = zipfile.ZipFile(sys.argv[1], 'w')\n"
                          << body << "z.close()\n";
    std::string cmd = "python3 " + script + " " + path;
    EXPECT_EQ(0, system(cmd.c_str()));
    return path;
}

std::string slurp(const std::string &path)
{
    // A file that cannot be opened gives an empty string, so a missing output shows up as a
    // content mismatch.
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

std::vector<std::string> names(string_list *list)
{
    std::vector<std::string> out;
    // A null list gives an empty vector, so a failed listing is reported as a mismatch instead of
    // a crash. The list stays owned by the caller.
    for (size_t i = 0; list && i < list->size; i++)
        out.push_back(list->elems[i].data);
    return out;
}

// sub/ab.bin ends in the same characters as b.bin and comes first, so a match on the tail of a
// name would return the wrong member. The set also covers a folder entry, stored and deflated
// data, and an upper-case extension.
const char *kMixed =
    "z.writestr('dir/', '')\n"
    "z.writestr(zipfile.ZipInfo('sub/ab.bin'), b'wrong one' * 10, zipfile.ZIP_DEFLATED)\n"
    "z.writestr(zipfile.ZipInfo('b.bin'), bytes(range(256)) * 40, zipfile.ZIP_DEFLATED)\n"
    "z.writestr(zipfile.ZipInfo('stored.txt'), b'plain stored text', zipfile.ZIP_STORED)\n"
    "z.writestr('Game.SFC', b'rom' * 1000, zipfile.ZIP_DEFLATED)\n";

} // namespace

TEST(ArchiveFile, ListsWithAndWithoutFilter)
{
    std::string zip = make_zip("mixed.zip", kMixed);
    string_list *all = file_archive_get_file_list(zip.c_str(), nullptr);
    EXPECT_EQ(names(all),
              (std::vector<std::string>{"dir/", "sub/ab.bin", "b.bin", "stored.txt", "Game.SFC"}));
    string_list_free(all);

    // Extensions are separated by '|', may carry a leading dot and match without regard to case;
    // the archive's order is kept.
    string_list *some = file_archive_get_file_list(zip.c_str(), "txt|.sfc");
    EXPECT_EQ(names(some), (std::vector<std::string>{"stored.txt", "Game.SFC"}));
    ASSERT_NE(some, nullptr);
    EXPECT_EQ(some->elems[0].attr.i, PATH_ENTRY_IN_ARCHIVE);
    string_list_free(some);

    EXPECT_EQ(file_archive_get_file_list((home() + "/missing.zip").c_str(), nullptr), nullptr);
    // The backend is chosen by the extension of the archive part before '#', ignoring case. A .zip
    // in a folder name does not count, as the last line shows.
    EXPECT_EQ(file_archive_find_backend("x/a.ZIP#b.bin"), &zip_archive_backend);
    EXPECT_EQ(file_archive_find_backend("x/a.apk"), &zip_archive_backend);
    EXPECT_EQ(file_archive_find_backend("x.zip/a.7z"), nullptr);
}

TEST(ArchiveFile, ReadsMembersByWholePathStoredAndDeflated)
{
    std::string zip = make_zip("read.zip", kMixed);
    void *buf = nullptr;
    // b.bin is matched by its whole path, not inside sub/ab.bin which comes first.
    int64_t n = file_archive_compressed_read((zip + "#b.bin").c_str(), &buf, nullptr);
    // The member is the 256 byte values repeated 40 times, so byte i equals i modulo 256, which
    // the cast below computes.
    ASSERT_EQ(n, 256 * 40);
    for (int i = 0; i < 256 * 40; i++)
        ASSERT_EQ(((uint8_t *)buf)[i], (uint8_t)i);
    free(buf);

    n = file_archive_compressed_read((zip + "#stored.txt").c_str(), &buf, nullptr);
    ASSERT_EQ(n, 17);
    EXPECT_EQ(std::string((char *)buf, 17), "plain stored text");
    free(buf);

    // The member name must match in full, folder and letter case included; these two miss on one
    // of them each.
    EXPECT_EQ(file_archive_compressed_read((zip + "#ab.bin").c_str(), &buf, nullptr), -1);
    EXPECT_EQ(file_archive_compressed_read((zip + "#B.BIN").c_str(), &buf, nullptr), -1);

    std::string out = home() + "/member.out";
    // With an output path the data goes to that file and success is 0, not the byte count returned
    // for a buffer read.
    EXPECT_EQ(file_archive_compressed_read((zip + "#Game.SFC").c_str(), nullptr, out.c_str()), 0);
    std::string rom;
    for (int i = 0; i < 1000; i++)
        rom += "rom";
    EXPECT_EQ(slurp(out), rom);
}

TEST(ArchiveFile, CrcLookupAndSplitPath)
{
    std::string zip = make_zip("crc.zip", "z.writestr('a.txt', b'hello')\n"
                                          "z.writestr('b.txt', b'world')\n");
    // Without a member part the first member's CRC is returned, here that of "hello". An absent
    // member gives 0.
    EXPECT_EQ(file_archive_get_file_crc32(zip.c_str()), 0x3610a686u);
    EXPECT_EQ(file_archive_get_file_crc32((zip + "#b.txt").c_str()), 0x3a771143u);
    EXPECT_EQ(file_archive_get_file_crc32((zip + "#c.txt").c_str()), 0u);
    // The widely used check value for CRC-32 over the digits 1 to 9, starting from 0.
    EXPECT_EQ(zip_crc32_update(0, (const uint8_t *)"123456789", 9), 0xCBF43926u);

    string_list *parts = file_archive_split_path("/x/y.zip#z.bin");
    EXPECT_EQ(names(parts), (std::vector<std::string>{"/x/y.zip", "z.bin"}));
    string_list_free(parts);
    // An empty member name after '#' is dropped, so callers can tell the two forms apart by the
    // size of the list.
    parts = file_archive_split_path("/x/y.zip#");
    EXPECT_EQ(names(parts), (std::vector<std::string>{"/x/y.zip"}));
    string_list_free(parts);
}

TEST(ArchiveFile, ExtractFirstUsesTheBaseNameOnly)
{
    // The first name climbs out of the target folder on purpose; dropping its directory part keeps
    // the output inside dir.
    std::string zip = make_zip("extract.zip", "z.writestr('../../evil/x.bin', b'payload')\n"
                                              "z.writestr('Y.bin', b'second')\n");
    std::string dir = home() + "/extract_to";
    // The result is ignored, since the folder may remain from an earlier run.
    mkdir(dir.c_str(), 0755);
    char out[4096] = {};
    ASSERT_TRUE(file_archive_extract_first(zip.c_str(), "bin", dir.c_str(), out, sizeof(out)));
    EXPECT_EQ(std::string(out), dir + "/x.bin");
    EXPECT_EQ(slurp(dir + "/x.bin"), "payload");

    // A member part overrides "first". Unlike the buffer read, this lookup ignores case, while the
    // file on disk keeps the archive's own spelling.
    ASSERT_TRUE(
        file_archive_extract_first((zip + "#y.bin").c_str(), "bin", dir.c_str(), out, sizeof(out)));
    EXPECT_EQ(slurp(dir + "/Y.bin"), "second");
    EXPECT_FALSE(file_archive_extract_first(zip.c_str(), "txt", dir.c_str(), out, sizeof(out)));
}

TEST(ArchiveFile, RefusesBrokenArchives)
{
    // The end record is followed by a 100-byte comment, so the reader has to search backwards for
    // it. This intact archive must open, which makes the damaged copies below meaningful.
    std::string zip = make_zip("comment.zip", "z.comment = b'c' * 100\n"
                                              "z.writestr('a.txt', b'hello')\n");
    string_list *list = file_archive_get_file_list(zip.c_str(), nullptr);
    EXPECT_NE(list, nullptr);
    string_list_free(list);
    std::string bytes = slurp(zip);

    // One byte after the comment: the end record no longer ends the file.
    std::string longer = home() + "/longer.zip";
    ASSERT_TRUE(
        filestream_write_file(longer.c_str(), (bytes + "x").data(), (int64_t)bytes.size() + 1));
    EXPECT_EQ(file_archive_get_file_list(longer.c_str(), nullptr), nullptr);

    std::string tiny = home() + "/tiny.zip";
    // The signature alone, without the rest of the 22-byte end record.
    ASSERT_TRUE(filestream_write_file(tiny.c_str(), "PK\x05\x06", 4));
    EXPECT_EQ(file_archive_get_file_list(tiny.c_str(), nullptr), nullptr);

    // A flipped byte in the member data fails its CRC instead of returning garbage.
    std::string stored =
        make_zip("stored.zip", "z.writestr(zipfile.ZipInfo('s.bin'), b'ABCDEFGHIJ' * 5)\n");
    std::string sb = slurp(stored);
    size_t at = sb.find("ABCDEFGHIJ");
    ASSERT_NE(at, std::string::npos);
    // The member is stored uncompressed, so its text is visible in the archive; the flip turns the
    // D into an E and leaves the recorded CRC as it was.
    sb[at + 3] ^= 1;
    ASSERT_TRUE(filestream_write_file(stored.c_str(), sb.data(), (int64_t)sb.size()));
    void *buf = nullptr;
    EXPECT_EQ(file_archive_compressed_read((stored + "#s.bin").c_str(), &buf, nullptr), -1);
    // Nothing is handed over on failure, so the caller has no buffer to free.
    EXPECT_EQ(buf, nullptr);

    // A directory that claims more bytes than the file has.
    std::string big = bytes;
    size_t eocd = big.rfind("PK\x05\x06");
    ASSERT_NE(eocd, std::string::npos);
    // Offset 12 in the end record is the little-endian size of the central directory. Setting its
    // two low bytes claims 65535 bytes in a file of a few hundred.
    big[eocd + 12] = '\xff';
    big[eocd + 13] = '\xff';
    std::string forged = home() + "/forged.zip";
    ASSERT_TRUE(filestream_write_file(forged.c_str(), big.data(), (int64_t)big.size()));
    EXPECT_EQ(file_archive_get_file_list(forged.c_str(), nullptr), nullptr);

    // A member name running past the end of the directory ends the walk with failure.
    std::string run = bytes;
    size_t cd = run.find("PK\x01\x02");
    ASSERT_NE(cd, std::string::npos);
    // Offset 28 in a directory entry is the little-endian name length: 0x0f00 makes it 3840
    // characters, more than the whole archive holds.
    run[cd + 28] = '\x00';
    run[cd + 29] = '\x0f';
    ASSERT_TRUE(filestream_write_file(forged.c_str(), run.data(), (int64_t)run.size()));
    EXPECT_EQ(file_archive_get_file_list(forged.c_str(), nullptr), nullptr);
}
