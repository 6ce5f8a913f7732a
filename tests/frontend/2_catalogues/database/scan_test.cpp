// The database scan over a small folder (plain files, a cue/bin pair, a gdi, a zip with one
// matching member, a disc image with its boot file) and the manual scan with a DAT file: the
// playlists they write, byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <queues/task_queue.h>

#include "1_base/configuration/configuration.h"
#include "1_base/messages/messages.h"
#include "1_base/services/host_config.h"
#include "2_catalogues/core_info/core_info.h"
#include "2_catalogues/database/manual_content_scan.h"
#include "2_catalogues/database/playlist.h"
#include "2_catalogues/database/task_database.h"
#include "frontend/2_catalogues/database/msgpack_writer.h"
#include "support/app_process.h"

using app_process::read_file;
using app_process::write_file;

namespace
{

// Runs python3 on a script; its standard output.
std::string python(const std::string &dir, const std::string &script)
{
    write_file(dir + "/script.py", script);
    std::string out = dir + "/python.out";
    if (std::system(("python3 '" + dir + "/script.py' > '" + out + "'").c_str()) != 0)
        return "";
    return read_file(out);
}

std::map<std::string, uint32_t> parse_crcs(const std::string &text)
{
    std::map<std::string, uint32_t> out;
    std::istringstream in(text);
    std::string name;
    std::string hex;
    while (in >> name >> hex)
        out[name] = (uint32_t)std::stoul(hex, nullptr, 16);
    return out;
}

struct item
{
    std::string path, label, crc32, db_name;
};

// The JSON a playlist of these entries is written as (DETECT cores, default settings).
std::string playlist_json(const std::vector<item> &items)
{
    std::string out = "{\n  \"version\": \"1.4\",\n  \"default_core_path\": \"\",\n  "
                      "\"default_core_name\": \"\",\n"
                      "  \"label_display_mode\": 0,\n  \"right_thumbnail_mode\": 0,\n  "
                      "\"left_thumbnail_mode\": 0,\n"
                      "  \"sort_mode\": 0,\n  \"items\": [\n";
    for (size_t i = 0; i < items.size(); i++)
    {
        const item &e = items[i];
        out += "    {\n      \"path\": \"" + e.path + "\",\n      \"label\": \"" + e.label +
               "\",\n      \"core_path\": \"DETECT\",\n      \"core_name\": \"DETECT\",\n      "
               "\"crc32\": \"" +
               e.crc32 + "\",\n      \"db_name\": \"" + e.db_name + "\"\n    }" +
               (i + 1 < items.size() ? "," : "") + "\n";
    }
    return out + "  ]\n}\n";
}

std::string crc_text(uint32_t crc)
{
    char buf[32];
    std::snprintf(buf, sizeof(buf), "%08X|crc", crc);
    return buf;
}

class Scans : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = app_process::test_home() + "/scans";
        ASSERT_EQ(std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "/content' '" + dir +
                               "/db' '" + dir + "/playlists'")
                                  .c_str()),
                  0);
        settings_t *s = host_settings();
        saved_without_core = s->bools.scan_without_core_match;
        s->bools.playlist_use_old_format = false;
        s->bools.playlist_compression = false;
        s->bools.playlist_portable_paths = false;
        task_queue_set_threaded(false);
        task_queue_init(false, nullptr);
    }

    void TearDown() override
    {
        task_queue_wait(nullptr, nullptr);
        task_queue_shutdown(0, nullptr);
        host_settings()->bools.scan_without_core_match = saved_without_core;
    }

    std::string dir;
    bool saved_without_core = false;
};

const char *fixture_script = R"(
import os, struct, sys, zipfile, zlib
D = sys.argv[1] if len(sys.argv) > 1 else os.environ['D']
C = D + '/content'
def put(name, data):
    open(C + '/' + name, 'wb').write(data)
    return data
def high(n, seed):
    # Bytes at or above 0x80: nothing in them reads as a disc serial.
    return bytes(0x80 | ((i * seed + 3) & 0x7F) for i in range(n))
crcs = {}
crcs['a.bin'] = zlib.crc32(put('a.bin', high(3000, 5)))
crcs['b.bin'] = zlib.crc32(put('b.bin', high(3000, 9)))
disc = put('disc.bin', high(15 * 2352, 11))
open(C + '/disc.cue', 'w').write('FILE "disc.bin" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n'
                                 '  TRACK 02 AUDIO\n    INDEX 00 00:00:10\n    INDEX 01 00:00:12\n')
crcs['disc.cue'] = zlib.crc32(disc[:10 * 2352])
put('track01.raw', high(2352 * 3, 13))
crcs['game.gdi'] = zlib.crc32(put('track02.bin', high(2352 * 4, 17)))
open(C + '/game.gdi', 'w').write('2\n1 0 0 2352 track01.raw 0\n2 600 4 2352 track02.bin 0\n')
m1, m2 = high(1000, 19), high(1000, 23)
z = zipfile.ZipFile(C + '/pack.zip', 'w', zipfile.ZIP_DEFLATED)
z.writestr('m1.bin', m1)
z.writestr('m2.bin', m2)
z.close()
crcs['m2.bin'] = zlib.crc32(m2)
# A raw disc image of 2352-byte sectors: the volume descriptor at sector 16 names the root folder
# at sector 20, which holds SYSTEM.CNF at sector 21.
sectors = [bytearray(2352) for _ in range(22)]
for s in sectors:
    s[0:12] = b'\x00' + b'\xff' * 10 + b'\x00'
    s[12:16] = b'\x00\x02\x00\x02'
root = bytearray(34)
root[2:5] = (20).to_bytes(3, 'little')
sectors[16][24 + 156:24 + 156 + 34] = root
rec = bytearray(46)
rec[0] = 46
rec[2:5] = (21).to_bytes(3, 'little')
rec[32] = 12
rec[33:45] = b'SYSTEM.CNF;1'
sectors[20][24:24 + 46] = rec
cnf = b'BOOT = cdrom:\\SLUS_012.34;1\r\nTCB = 4\r\n'
sectors[21][24:24 + len(cnf)] = cnf
put('game.iso', b''.join(bytes(s) for s in sectors))
put('game.varpo', b'varpo')
for k, v in crcs.items():
    print(k, '%08x' % v)
)";

std::vector<std::string> scan_titles;
void record_title(queued_task *, const char *msg, unsigned, unsigned, bool)
{
    scan_titles.push_back(msg ? msg : "");
}

// With no database in the databases folder, the folder scan made nothing and said "finished":
// it says why and names the scan that works without databases.
TEST_F(Scans, WithoutDatabasesTheScanSaysWhyAndPointsToManualScan)
{
    task_queue_shutdown(0, nullptr);
    task_queue_init(false, record_title);
    scan_titles.clear();
    std::ofstream(dir + "/content/game.bin") << "content";
    ASSERT_TRUE(task_push_dbscan((dir + "/playlists").c_str(), (dir + "/db").c_str(),
                                 (dir + "/content").c_str(), true, false));
    task_queue_wait(nullptr, nullptr);
    task_queue_check();
    ASSERT_FALSE(scan_titles.empty());
    const std::string &last = scan_titles.back();
    EXPECT_NE(last.find("No content databases"), std::string::npos) << last;
    EXPECT_NE(last.find("Manual Scan"), std::string::npos) << last;
    for (const std::string &t : scan_titles)
        EXPECT_EQ(t.find(msg_text_get(MSG_ID_SCANNING_OF_DIRECTORY_FINISHED)), std::string::npos)
            << t;
}

// A content tree of `folders` folders with one file each, and a folder with two links back to the
// top: a walk that follows links without a memory of the folders it read never ends.
void make_looping_tree(const std::string &content, unsigned folders)
{
    std::string cmd = "cd '" + content + "' && mkdir -p loop && ln -s .. loop/a && ln -s .. loop/b";
    for (unsigned i = 0; i < folders; i++)
        cmd += " && mkdir -p f" + std::to_string(i) + " && printf 'game " + std::to_string(i) +
               "' > f" + std::to_string(i) + "/x.bin";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
}

// The scan looks for its databases before it walks anything: without one it ends at its first step
// with its message, however large the folder (a whole disk picked by mistake).
TEST_F(Scans, WithoutDatabasesTheScanEndsBeforeWalkingTheFolder)
{
    task_queue_shutdown(0, nullptr);
    task_queue_init(false, record_title);
    scan_titles.clear();
    make_looping_tree(dir + "/content", 3);
    ASSERT_TRUE(task_push_dbscan((dir + "/playlists").c_str(), (dir + "/db").c_str(),
                                 (dir + "/content").c_str(), true, false));
    task_queue_check();
    ASSERT_FALSE(scan_titles.empty());
    EXPECT_NE(scan_titles.back().find("No content databases"), std::string::npos)
        << scan_titles.back();
    EXPECT_FALSE(task_queue_find([](queued_task *, void *) { return true; }, nullptr))
        << "the scan is still queued";
}

// A large folder is walked a few folders a step (the menu runs between them, and a quit or cancel
// ends the scan between two), each folder once even where links lead back into it, and its files
// are matched as a recursive listing gives them.
TEST_F(Scans, ALargeFolderIsWalkedInStepsAndEachFolderOnce)
{
    task_queue_shutdown(0, nullptr);
    task_queue_init(false, record_title);
    scan_titles.clear();
    const unsigned folders = 150;
    make_looping_tree(dir + "/content", folders);
    const uint32_t crc_of_game_7 = 0xAA086704; // CRC-32 of "game 7"
    mp::write(
        dir + "/db/Sys A.vdb",
        mp::database({mp::map({{"name", mp::str("Seven")}, {"crc", mp::crc(crc_of_game_7)}})}));
    host_settings()->bools.scan_without_core_match = true;
    ASSERT_TRUE(task_push_dbscan((dir + "/playlists").c_str(), (dir + "/db").c_str(),
                                 (dir + "/content").c_str(), true, false));
    unsigned steps = 0;
    while (task_queue_find([](queued_task *, void *) { return true; }, nullptr) && steps < 100000)
    {
        task_queue_check();
        steps++;
    }
    unsigned walking = 0;
    for (const std::string &t : scan_titles)
        walking += t.find(msg_text_get(MSG_ID_PREPARING_FOR_CONTENT_SCAN)) != std::string::npos;
    EXPECT_GE(walking, 1 + folders / 32) << "the walk took one step";
    // Every file once: the last file's progress counts them all, none through the links.
    unsigned matched = 0, total = 0;
    for (const std::string &t : scan_titles)
        std::sscanf(t.c_str(), "%*d%%: %u/%u:", &matched, &total);
    EXPECT_EQ(total, folders);
    EXPECT_EQ(matched, folders - 1) << "the last file's progress";
    const std::string playlist = read_file(dir + "/playlists/Sys A.vpl");
    EXPECT_NE(playlist.find("/content/f7/x.bin"), std::string::npos) << playlist;
    EXPECT_EQ(playlist.find("loop"), std::string::npos) << playlist;
}

TEST_F(Scans, DatabaseScanFillsAPlaylistPerDatabase)
{
    setenv("D", dir.c_str(), 1);
    std::map<std::string, uint32_t> crc = parse_crcs(python(dir, fixture_script));
    ASSERT_EQ(crc.size(), 5u);
    // Sys A knows the plain file and the cue sheet's data track; Sys B the gdi's track and the
    // zip member; Sys C the disc image by its serial.
    mp::write(dir + "/db/Sys A.vdb",
              mp::database(
                  {mp::map({{"name", mp::str("Game A")}, {"crc", mp::crc(crc["a.bin"])}}),
                   mp::map({{"name", mp::str("Other")}, {"crc", mp::crc(0x12345678)}}),
                   mp::map({{"name", mp::str("Disc Game")}, {"crc", mp::crc(crc["disc.cue"])}})}));
    mp::write(
        dir + "/db/Sys B.vdb",
        mp::database({mp::map({{"name", mp::str("GDI Game")}, {"crc", mp::crc(crc["game.gdi"])}}),
                      mp::map({{"name", mp::str("Zip Game")}, {"crc", mp::crc(crc["m2.bin"])}})}));
    mp::write(dir + "/db/Sys C.vdb", mp::database({mp::map({{"name", mp::str("Iso Game")},
                                                            {"serial", mp::bin("SLUS-01234")}})}));
    host_settings()->bools.scan_without_core_match = true;

    ASSERT_TRUE(task_push_dbscan((dir + "/playlists").c_str(), (dir + "/db").c_str(),
                                 (dir + "/content").c_str(), true, false));
    task_queue_wait(nullptr, nullptr);

    std::string c = dir + "/content/";
    // The files the sheets name are not scanned on their own; sheets come first, so the plain
    // file lands above the sheet, and zip members come after every other file.
    EXPECT_EQ(
        read_file(dir + "/playlists/Sys A.vpl"),
        playlist_json({{c + "a.bin", "Game A", crc_text(crc["a.bin"]), "Sys A.vpl"},
                       {c + "disc.cue", "Disc Game", crc_text(crc["disc.cue"]), "Sys A.vpl"}}));
    EXPECT_EQ(
        read_file(dir + "/playlists/Sys B.vpl"),
        playlist_json({{c + "pack.zip#m2.bin", "Zip Game", crc_text(crc["m2.bin"]), "Sys B.vpl"},
                       {c + "game.gdi", "GDI Game", crc_text(crc["game.gdi"]), "Sys B.vpl"}}));
    EXPECT_EQ(read_file(dir + "/playlists/Sys C.vpl"),
              playlist_json({{c + "game.iso", "Iso Game", "00000000|crc", "Sys C.vpl"}}));
    EXPECT_EQ(read_file(dir + "/playlists/Varpo.vpl"),
              playlist_json({{c + "game.varpo", "game", "DETECT", "Varpo.vpl"}}));

    // A second scan adds nothing twice.
    ASSERT_TRUE(task_push_dbscan((dir + "/playlists").c_str(), (dir + "/db").c_str(),
                                 (dir + "/content").c_str(), true, false));
    task_queue_wait(nullptr, nullptr);
    EXPECT_EQ(
        read_file(dir + "/playlists/Sys A.vpl"),
        playlist_json({{c + "a.bin", "Game A", crc_text(crc["a.bin"]), "Sys A.vpl"},
                       {c + "disc.cue", "Disc Game", crc_text(crc["disc.cue"]), "Sys A.vpl"}}));
}

// A folder named like a database is scanned against that database only.
TEST_F(Scans, FolderNamedAfterADatabaseUsesOnlyThatOne)
{
    std::string content = dir + "/content/sys b";
    ASSERT_EQ(std::system(("mkdir -p '" + content + "'").c_str()), 0);
    write_file(content + "/x.bin", "some content");
    uint32_t crc = 0x431F313F; // CRC-32 of "some content"
    mp::write(dir + "/db/Sys A.vdb",
              mp::database({mp::map({{"name", mp::str("In A")}, {"crc", mp::crc(crc)}})}));
    mp::write(dir + "/db/Sys B.vdb",
              mp::database({mp::map({{"name", mp::str("In B")}, {"crc", mp::crc(crc)}})}));
    host_settings()->bools.scan_without_core_match = true;
    ASSERT_TRUE(task_push_dbscan((dir + "/playlists").c_str(), (dir + "/db").c_str(),
                                 content.c_str(), true, false));
    task_queue_wait(nullptr, nullptr);
    EXPECT_EQ(read_file(dir + "/playlists/Sys A.vpl"), "");
    EXPECT_NE(read_file(dir + "/playlists/Sys B.vpl").find("\"label\": \"In B\""),
              std::string::npos);
}

// Without a core for the database the file is skipped, unless the setting says otherwise.
TEST_F(Scans, DatabasesWithoutACoreAreSkipped)
{
    write_file(dir + "/content/x.bin", "some content");
    mp::write(dir + "/db/Sys A.vdb",
              mp::database({mp::map({{"name", mp::str("In A")}, {"crc", mp::crc(0x431F313F)}})}));
    host_settings()->bools.scan_without_core_match = false;
    ASSERT_TRUE(task_push_dbscan((dir + "/playlists").c_str(), (dir + "/db").c_str(),
                                 (dir + "/content/x.bin").c_str(), false, false));
    task_queue_wait(nullptr, nullptr);
    EXPECT_EQ(read_file(dir + "/playlists/Sys A.vpl"), "");
}

TEST_F(Scans, ManualScanWithDatFilterAndM3uCleanup)
{
    std::string fixtures = std::string(QV_SOURCE_DIR) + "/tests/fixtures/manual_scan";
    std::string arcade = dir + "/content/Arcade";
    ASSERT_EQ(std::system(("mkdir -p '" + arcade + "'").c_str()), 0);
    for (const char *name :
         {"sf2.zip", "pacman.zip", "neogeo.zip", "unknown.zip", "disc1.cue", "disc2.cue"})
        write_file(arcade + "/" + name, std::string("content of ") + name);
    write_file(arcade + "/game.m3u", "disc1.cue\ndisc2.cue\n");

    manual_content_scan_reset();
    ASSERT_TRUE(manual_content_scan_set_content_dir(arcade.c_str()));
    ASSERT_TRUE(
        manual_content_scan_set_system_name(MANUAL_CONTENT_SCAN_SYSTEM_NAME_CONTENT_DIR, nullptr));
    manual_content_scan_settings *s = manual_content_scan_get_ptr();
    std::snprintf(s->file_exts_custom, sizeof(s->file_exts_custom), " .ZIP m3u cue ");
    manual_content_scan_scrub_file_exts();
    EXPECT_STREQ(s->file_exts_custom, "zip m3u cue");
    std::snprintf(s->dat_file_path, sizeof(s->dat_file_path), "%s/arcade.dat", fixtures.c_str());
    s->filter_dat_content = true;

    playlist_config_t config;
    std::memset(&config, 0, sizeof(config));
    config.capacity = PLAYLIST_CAPACITY_UNLIMITED;
    ASSERT_TRUE(task_push_manual_content_scan(&config, (dir + "/playlists").c_str()));
    // A second scan of the same playlist cannot be queued while the first is.
    EXPECT_FALSE(task_push_manual_content_scan(&config, (dir + "/playlists").c_str()));
    task_queue_wait(nullptr, nullptr);

    std::string golden = read_file(fixtures + "/Arcade.vpl");
    ASSERT_FALSE(golden.empty());
    for (size_t at; (at = golden.find("@DIR@")) != std::string::npos;)
        golden.replace(at, 5, arcade);
    EXPECT_EQ(read_file(dir + "/playlists/Arcade.vpl"), golden);

    // An invalid setting queues nothing.
    std::snprintf(s->dat_file_path, sizeof(s->dat_file_path), "%s/missing.dat", fixtures.c_str());
    EXPECT_FALSE(task_push_manual_content_scan(&config, (dir + "/playlists").c_str()));
    manual_content_scan_reset();
}

// M3U lists that name each other, or themselves, stay in the playlist; only their disk images
// leave it.
TEST_F(Scans, ManualScanKeepsM3uListsThatNameLists)
{
    std::string folder = dir + "/content/Discs";
    ASSERT_EQ(std::system(("mkdir -p '" + folder + "'").c_str()), 0);
    for (const char *name : {"d1.cue", "d2.cue", "d3.cue"})
        write_file(folder + "/" + name, std::string("content of ") + name);
    write_file(folder + "/a.m3u", "b.m3u\nd1.cue\n");
    write_file(folder + "/b.m3u", "# names a back\na.m3u\nd2.cue\n");
    write_file(folder + "/self.m3u", "self.m3u\nd3.cue\n");
    manual_content_scan_reset();
    ASSERT_TRUE(manual_content_scan_set_content_dir(folder.c_str()));
    ASSERT_TRUE(
        manual_content_scan_set_system_name(MANUAL_CONTENT_SCAN_SYSTEM_NAME_CONTENT_DIR, nullptr));
    manual_content_scan_settings *s = manual_content_scan_get_ptr();
    std::snprintf(s->file_exts_custom, sizeof(s->file_exts_custom), "m3u|cue");
    playlist_config_t config;
    std::memset(&config, 0, sizeof(config));
    config.capacity = PLAYLIST_CAPACITY_UNLIMITED;
    ASSERT_TRUE(task_push_manual_content_scan(&config, (dir + "/playlists").c_str()));
    task_queue_wait(nullptr, nullptr);
    std::string playlist = read_file(dir + "/playlists/Discs.vpl");
    for (const char *name : {"a.m3u", "b.m3u", "self.m3u"})
        EXPECT_NE(playlist.find(folder + "/" + name + "\""), std::string::npos) << name << "\n"
                                                                                << playlist;
    for (const char *name : {"d1.cue", "d2.cue", "d3.cue"})
        EXPECT_EQ(playlist.find(name), std::string::npos) << name << "\n" << playlist;
    manual_content_scan_reset();
}

} // namespace

namespace
{
// With "Scan Inside Archives" each archive holding a wanted file becomes one entry for its first
// member by name; an archive that cannot be read is left out and the scan goes on.
TEST_F(Scans, ManualScanLooksInsideArchives)
{
    std::string folder = dir + "/content/N64";
    ASSERT_EQ(std::system(("mkdir -p '" + folder + "'").c_str()), 0);
    python(dir, "import zipfile\n"
                "z = zipfile.ZipFile('" +
                    folder +
                    "/two.zip', 'w')\n"
                    "z.writestr('b.z64', b'B' * 64)\nz.writestr('a.z64', b'A' * 64)\nz.close()\n"
                    "z = zipfile.ZipFile('" +
                    folder +
                    "/one.zip', 'w')\nz.writestr('c.txt', b'C')\n"
                    "z.writestr('c.z64', b'C' * 64)\nz.close()\n"
                    "z = zipfile.ZipFile('" +
                    folder +
                    "/text.zip', 'w')\nz.writestr('notes.txt', b'x')\nz.close()\n"
                    "open('" +
                    folder + "/broken.zip', 'wb').write(b'PK\\x03\\x04' + b'\\0' * 40)\n");
    manual_content_scan_reset();
    ASSERT_TRUE(manual_content_scan_set_content_dir(folder.c_str()));
    ASSERT_TRUE(
        manual_content_scan_set_system_name(MANUAL_CONTENT_SCAN_SYSTEM_NAME_CONTENT_DIR, nullptr));
    manual_content_scan_settings *s = manual_content_scan_get_ptr();
    std::snprintf(s->file_exts_custom, sizeof(s->file_exts_custom), "z64|n64");
    s->search_archives = true;
    playlist_config_t config;
    std::memset(&config, 0, sizeof(config));
    config.capacity = PLAYLIST_CAPACITY_UNLIMITED;
    ASSERT_TRUE(task_push_manual_content_scan(&config, (dir + "/playlists").c_str()));
    task_queue_wait(nullptr, nullptr);
    std::string got = read_file(dir + "/playlists/N64.vpl");
    std::vector<std::string> paths;
    for (size_t at = 0; (at = got.find("\"path\": \"", at)) != std::string::npos;)
    {
        at += 9;
        paths.push_back(got.substr(at, got.find('"', at) - at));
    }
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths,
              (std::vector<std::string>{folder + "/one.zip#c.z64", folder + "/two.zip#a.z64"}))
        << got;
    manual_content_scan_reset();
}
} // namespace

namespace
{
// The paths of a playlist's entries, sorted.
std::vector<std::string> entry_paths(const std::string &playlist)
{
    std::vector<std::string> paths;
    for (size_t at = 0; (at = playlist.find("\"path\": \"", at)) != std::string::npos;)
    {
        at += 9;
        paths.push_back(playlist.substr(at, playlist.find('"', at) - at));
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

// Without a chosen core or typed extensions the scan takes what the installed cores open (those
// of the chosen database first), not every file of the folder; only with no core at all is every
// file taken.
TEST_F(Scans, ManualScanWithoutCoreOrExtensionsTakesWhatInstalledCoresOpen)
{
    std::string folder = dir + "/content/Mixed";
    std::string cores = dir + "/cores";
    ASSERT_EQ(std::system(("mkdir -p '" + folder + "' '" + cores + "/empty' && touch '" + cores +
                           "/n64_vantric.so' '" + cores + "/snes_vantric.so'")
                              .c_str()),
              0);
    write_file(cores + "/n64_vantric.info",
               "supported_extensions = \"n64|z64\"\ndatabase = \"Nintendo - Nintendo 64\"\n");
    write_file(cores + "/snes_vantric.info",
               "supported_extensions = \"sfc\"\ndatabase = \"Nintendo - Super Nintendo "
               "Entertainment System\"\n");
    for (const char *name : {"a.z64", "B.N64", "c.sfc", "pack.zip", "notes.txt", "cover.png"})
        write_file(folder + "/" + name, std::string("content of ") + name);

    std::string f = folder + "/";
    struct
    {
        const char *cores_dir;
        int system_type;
        const char *database;
        std::vector<std::string> wanted;
    } cases[] = {
        {"",
         MANUAL_CONTENT_SCAN_SYSTEM_NAME_CONTENT_DIR,
         nullptr,
         {f + "B.N64", f + "a.z64", f + "c.sfc", f + "pack.zip"}},
        {"",
         MANUAL_CONTENT_SCAN_SYSTEM_NAME_DATABASE,
         "Nintendo - Nintendo 64",
         {f + "B.N64", f + "a.z64", f + "pack.zip"}},
        // A database no installed core serves: every core's extensions.
        {"",
         MANUAL_CONTENT_SCAN_SYSTEM_NAME_DATABASE,
         "Sega - Mega Drive",
         {f + "B.N64", f + "a.z64", f + "c.sfc", f + "pack.zip"}},
        {"/empty",
         MANUAL_CONTENT_SCAN_SYSTEM_NAME_CONTENT_DIR,
         nullptr,
         {f + "B.N64", f + "a.z64", f + "c.sfc", f + "cover.png", f + "notes.txt", f + "pack.zip"}},
    };
    playlist_config_t config;
    std::memset(&config, 0, sizeof(config));
    config.capacity = PLAYLIST_CAPACITY_UNLIMITED;
    for (const auto &c : cases)
    {
        SCOPED_TRACE(std::string(c.cores_dir) + " " +
                     (c.database ? c.database : "<Content Directory>"));
        std::string from = cores + c.cores_dir;
        ASSERT_TRUE(core_info_init_list(from.c_str(), from.c_str(), "so", false, false));
        manual_content_scan_reset();
        ASSERT_TRUE(manual_content_scan_set_content_dir(folder.c_str()));
        ASSERT_TRUE(manual_content_scan_set_system_name(c.system_type, c.database));
        manual_content_scan_get_ptr()->overwrite_playlist = true;
        ASSERT_TRUE(task_push_manual_content_scan(&config, (dir + "/playlists").c_str()));
        task_queue_wait(nullptr, nullptr);
        std::string name = c.database ? c.database : "Mixed";
        EXPECT_EQ(entry_paths(read_file(dir + "/playlists/" + name + ".vpl")), c.wanted);
        core_info_deinit_list();
    }
    manual_content_scan_reset();
}
} // namespace
