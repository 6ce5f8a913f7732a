/*
 * Checks how core libraries in a folder are matched with their information files, listed,
 * searched, cached and locked. A core's id, cut from its file name, ties the library, its
 * information file and its cache record together, so the id rules are tested first and the list
 * tests build on them. The list tests write small fake libraries, build a list, query it and free
 * it; some then change the folder and build again to see what the cache kept. The cache is also
 * read by Python, apart from the code that wrote it. The lock test works through the shared core
 * list, which it loads and releases itself.
 */
#include "2_catalogues/core_info/core_info.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace
{
std::string fresh_dir(const char *name)
{
    std::filesystem::path p =
        std::filesystem::path(std::getenv("QV_TEST_HOME")) / "coreinfo" / name;
    std::filesystem::remove_all(p);
    std::filesystem::create_directories(p);
    return p.string();
}

void write(const std::string &path, const std::string &text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// Returns what the command printed to standard output. If the command cannot start, the result is
// empty, which makes the callers' comparisons fail.
std::string run(const std::string &cmd)
{
    std::string out;
    FILE *p = popen(cmd.c_str(), "r");
    if (!p)
        return out;
    char buf[512];
    while (std::fgets(buf, sizeof(buf), p))
        out += buf;
    pclose(p);
    return out;
}

// Reads the cache with an independent JSON reader and prints "id display_name experimental".
std::string cache_summary(const std::string &dir)
{
    // Each line ends with the number of firmware entries, 0 when the key is absent. A wrong
    // version stops the script before it prints, so the summary comes back empty.
    return run("python3 -c \"import json,sys\n"
               "d=json.load(open(sys.argv[1]))\n"
               "assert d['version']=='1.0'\n"
               "for i in d['items']: print(i['core_file_id']['str'], i['display_name'], "
               "i['is_experimental'], "
               "len(i.get('firmware',[])))\" " +
               dir + "/core_info.cache");
}
} // namespace

TEST(CoreInfoId, IdsAndHash)
{
    // Folder and extension go first, with a backslash also ending a folder; then the part from the
    // last underscore is cut, unless it is "_vantric". So alpha_vantric_x64 gives alpha_vantric,
    // alpha_beta gives alpha, and _x leaves an empty id.
    struct
    {
        const char *path;
        const char *id;
    } const cases[] = {
        {"/c/alpha_vantric.so", "alpha_vantric"},
        {"alpha_vantric_x64.so", "alpha_vantric"},
        {"C:\\x\\alpha_beta.so", "alpha"},
        {"alpha", "alpha"},
        {"_vantric.so", "_vantric"},
        {"_x.so", ""},
    };
    char id[256];
    for (const auto &c : cases)
    {
        core_info_get_file_id(c.path, id, sizeof(id));
        EXPECT_STREQ(id, c.id) << c.path;
    }
    // The hash multiplies first and then mixes in the byte, wrapping at 32 bits; the other order
    // would give another value for the same text.
    EXPECT_EQ(core_info_hash_string("a"), (2166136261u * 16777619u) ^ 0x61u);
    EXPECT_NE(core_info_hash_string(""), 0u);
}

TEST(CoreInfoFile, ReadsKeysListsFlagsAndBoundedFirmware)
{
    // Covers the odd values: an empty item between two bars is skipped, capital TRUE does not
    // count as true while "1" does, an empty description is read as absent, and the firmware count
    // may be in hex.
    const char text[] =
        "display_name = \"Alpha\"\nsupported_extensions = \"aaa|bbb||ccc\"\n"
        "supports_no_game = \"TRUE\"\nis_experimental = \"1\"\ndescription = \"\"\n"
        "firmware_count = \"0x2\"\nfirmware0_path = \"bios/a.bin\"\nfirmware0_opt = \"true\"\n";
    config_file_t *conf = config_file_new_from_string(text, nullptr);
    core_info_list_t list{};
    core_info_t rec{};
    core_info_read_info_file(&list, &rec, conf);
    // The configuration is freed before the record is examined, so the record's strings must not
    // point into it.
    config_file_free(conf);
    EXPECT_STREQ(rec.display_name, "Alpha");
    ASSERT_NE(rec.supported_extensions_list, nullptr);
    EXPECT_EQ(rec.supported_extensions_list->size, 3u);
    EXPECT_FALSE(rec.supports_no_game);
    EXPECT_TRUE(rec.is_experimental);
    EXPECT_EQ(rec.description, nullptr);
    ASSERT_EQ(rec.firmware_count, 2u);
    EXPECT_STREQ(rec.firmware[0].path, "bios/a.bin");
    EXPECT_TRUE(rec.firmware[0].optional);
    // The count promises two entries but only the first has keys; the second still exists, with a
    // null path.
    EXPECT_EQ(rec.firmware[1].path, nullptr);
    EXPECT_EQ(list.info_count, 1u);
    core_info_free_fields(&rec);

    // A count from a file must not decide the size of the array by itself: four billion is cut to
    // CORE_INFO_MAX_FIRMWARE.
    const char huge[] = "firmware_count = \"4000000000\"\n";
    conf = config_file_new_from_string(huge, nullptr);
    core_info_read_firmware(&rec, conf);
    EXPECT_EQ(rec.firmware_count, (size_t)CORE_INFO_MAX_FIRMWARE);
    core_info_free_fields(&rec);
    config_file_free(conf);
}

TEST(CoreInfoList, BuildLocksQueriesAndCacheRoundTrip)
{
    std::string dir = fresh_dir("list");
    write(dir + "/alpha_vantric.so", "AAAA");
    write(dir + "/alpha_vantric.so.lck", std::string(1, '\0'));
    write(dir + "/beta_vantric.so", "BBBB");
    // This library's id is empty. It is still listed, but it cannot be found by name and gets no
    // cache record.
    write(dir + "/_x.so", "X");
    write(dir + "/readme.txt", "r");
    write(dir + "/alpha_vantric.info",
          "display_name = \"Alpha\"\ncorename = \"alpha\"\nsupported_extensions = "
          "\"a|b\"\nfirmware_count = \"1\"\nfirmware0_path = \"bios/x.bin\"\n");
    write(dir + "/beta_vantric.info", "display_name = \"beta\"\nsupported_extensions = \".b\"\n"
                                      "is_experimental = \"true\"\n");

    core_info_list_t *list =
        core_info_list_new(dir.c_str(), dir.c_str(), CORE_INFO_LIBRARY_EXT, false, true);
    ASSERT_NE(list, nullptr);
    // Three libraries are counted; the lock file and the text file are not cores.
    EXPECT_EQ(list->count, 3u);
    EXPECT_EQ(list->info_count, 2u);
    // The search compares ids, so another folder and the _x64 ending still lead to the alpha
    // record.
    core_info_t *alpha = core_info_find(list, "/elsewhere/alpha_vantric_x64.so");
    ASSERT_NE(alpha, nullptr);
    EXPECT_TRUE(alpha->is_locked);
    EXPECT_STREQ(alpha->core_name, "alpha");
    EXPECT_EQ(core_info_find(list, "_x.so"), nullptr);

    bool missing = false;
    // The return value says that the check could be made; the flag says whether a file is absent.
    // Here bios/x.bin does not exist under the sys folder.
    EXPECT_TRUE(core_info_list_update_missing_firmware(list, alpha->path, (dir + "/sys").c_str(),
                                                       &missing));
    EXPECT_TRUE(missing);

    const core_info_t *supported = nullptr;
    size_t n = 0;
    // Extensions match without regard to case, and a leading dot in the information file is
    // ignored: "B" fits both "a|b" and ".b".
    core_info_list_get_supported_cores(list, "/roms/game.B", &supported, &n);
    ASSERT_EQ(n, 2u);
    EXPECT_STREQ(supported[0].display_name, "Alpha");
    EXPECT_STREQ(supported[1].display_name, "beta");
    // The supported pointer is not freed on its own, and it must not be used once the list is
    // gone.
    core_info_list_free(list);

    EXPECT_EQ(cache_summary(dir), "alpha_vantric Alpha False 1\nbeta_vantric beta True 0\n");

    // The next build takes the records from the cache: the information files are not needed.
    std::filesystem::remove(dir + "/alpha_vantric.info");
    std::filesystem::remove(dir + "/beta_vantric.info");
    list = core_info_list_new(dir.c_str(), dir.c_str(), CORE_INFO_LIBRARY_EXT, false, true);
    ASSERT_NE(list, nullptr);
    EXPECT_STREQ(core_info_find(list, "beta_vantric.so")->display_name, "beta");
    EXPECT_TRUE(core_info_find(list, "beta_vantric.so")->is_experimental);
    core_info_list_free(list);
}

// A core that comes with the program keeps its information file beside it, in the cores folder:
// that file is read when the info folder has none for the core, and the info folder's comes first.
TEST(CoreInfoList, AnInformationFileBesideTheCoreServesWhenTheInfoFolderHasNone)
{
    const std::string cores = fresh_dir("beside_cores"), infos = fresh_dir("beside_infos");
    write(cores + "/shipped_core.so", "S");
    write(cores + "/shipped.info",
          "display_name = \"Shipped\"\nsupported_extensions = \"n64|z64\"\n");
    write(cores + "/both_core.so", "B");
    write(cores + "/both.info", "display_name = \"Beside\"\n");
    write(infos + "/both.info", "display_name = \"From the info folder\"\n");
    // With no information file in either folder, the core is still listed under its file name, but
    // it adds nothing to info_count.
    write(cores + "/bare_core.so", "N");

    core_info_list_t *list =
        core_info_list_new(cores.c_str(), infos.c_str(), CORE_INFO_LIBRARY_EXT, false, false);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->count, 3u);
    EXPECT_EQ(list->info_count, 2u);
    const core_info_t *shipped = core_info_find(list, "shipped_core.so");
    ASSERT_NE(shipped, nullptr);
    EXPECT_STREQ(shipped->display_name, "Shipped");
    const core_info_t *supported = nullptr;
    size_t n = 0;
    core_info_list_get_supported_cores(list, "/roms/game.Z64", &supported, &n);
    // Only the shipped core names z64. The other two declare no extensions, so they are not
    // offered.
    ASSERT_EQ(n, 1u);
    EXPECT_STREQ(supported[0].display_name, "Shipped");
    EXPECT_STREQ(core_info_find(list, "both_core.so")->display_name, "From the info folder");
    EXPECT_STREQ(core_info_find(list, "bare_core.so")->display_name, "bare_core.so");
    core_info_list_free(list);
}

// An archive is supported by the cores that take one of its members ("Load Archive" on a zip
// holding a game found no core for it); a member named in the path is what counts then.
TEST(CoreInfoList, AnArchiveIsSupportedByTheCoresThatTakeOneOfItsMembers)
{
    const std::string cores = fresh_dir("archive_cores"), infos = fresh_dir("archive_infos");
    write(cores + "/n64_core.so", "N");
    write(cores + "/n64.info", "display_name = \"N64\"\nsupported_extensions = \"n64|z64\"\n");
    write(cores + "/zipper_core.so", "Z");
    write(cores + "/zipper.info", "display_name = \"Zipper\"\nsupported_extensions = \"zip\"\n");
    write(cores + "/other_core.so", "O");
    write(cores + "/other.info", "display_name = \"Other\"\nsupported_extensions = \"bin\"\n");
    const std::string zip = infos + "/game.zip";
    // The echo runs only if Python succeeds, so "made" proves that the archive was written and
    // closed.
    ASSERT_EQ(run("python3 -c \"import zipfile; z = zipfile.ZipFile('" + zip +
                  "', 'w'); z.writestr('notes.txt', 'x'); z.writestr('Game.Z64', 'rom'); "
                  "z.close()\" && echo made"),
              "made\n");

    core_info_list_t *list =
        core_info_list_new(cores.c_str(), infos.c_str(), CORE_INFO_LIBRARY_EXT, false, false);
    ASSERT_NE(list, nullptr);
    const core_info_t *supported = nullptr;
    size_t n = 0;
    core_info_list_get_supported_cores(list, zip.c_str(), &supported, &n);
    // N64 comes in through the member Game.Z64, Zipper through the zip extension of the archive
    // itself.
    ASSERT_EQ(n, 2u);
    EXPECT_STREQ(supported[0].display_name, "N64");
    EXPECT_STREQ(supported[1].display_name, "Zipper");
    // Once a member is named, the archive's own extension no longer counts, so even Zipper is left
    // out.
    core_info_list_get_supported_cores(list, (zip + "#notes.txt").c_str(), &supported, &n);
    EXPECT_EQ(n, 0u);
    core_info_list_get_supported_cores(list, (zip + "#Game.Z64").c_str(), &supported, &n);
    ASSERT_EQ(n, 1u);
    EXPECT_STREQ(supported[0].display_name, "N64");
    core_info_list_free(list);
}

TEST(CoreInfoList, CacheNoticesAReplacedLibraryAndDropsRemovedCores)
{
    std::string dir = fresh_dir("updated");
    write(dir + "/alpha_vantric.so", "AAAA");
    write(dir + "/gone_vantric.so", "G");
    write(dir + "/alpha_vantric.info", "display_name = \"Alpha 1\"\n");
    // The list is dropped at once; what passes to the next build is the cache file it leaves in
    // the folder.
    core_info_list_free(
        core_info_list_new(dir.c_str(), dir.c_str(), CORE_INFO_LIBRARY_EXT, false, true));

    // The new text is 24 bytes against 4, so the libraries differ in size even if both were
    // written within the same clock tick.
    write(dir + "/alpha_vantric.so", "AAAAAAAA (a newer build)");
    write(dir + "/alpha_vantric.info", "display_name = \"Alpha 2\"\n");
    std::filesystem::remove(dir + "/gone_vantric.so");
    core_info_list_t *list =
        core_info_list_new(dir.c_str(), dir.c_str(), CORE_INFO_LIBRARY_EXT, false, true);
    ASSERT_NE(list, nullptr);
    EXPECT_STREQ(core_info_find(list, "alpha_vantric.so")->display_name, "Alpha 2");
    core_info_list_free(list);
    // The record of the removed core must leave the cache file as well, not just the list in
    // memory.
    EXPECT_EQ(cache_summary(dir), "alpha_vantric Alpha 2 False 0\n");
}

TEST(CoreInfoCache, InvalidFileIsRebuiltMarkerForcesRefreshAndFailedWriteReports)
{
    std::string dir = fresh_dir("cache");
    write(dir + "/alpha_vantric.so", "A");
    write(dir + "/alpha_vantric.info", "display_name = \"Alpha\"\n");
    // An empty cache file is not valid JSON, so the build must read the information files and
    // write the cache anew.
    write(dir + "/core_info.cache", "");
    core_info_list_free(
        core_info_list_new(dir.c_str(), dir.c_str(), CORE_INFO_LIBRARY_EXT, false, true));
    EXPECT_EQ(cache_summary(dir), "alpha_vantric Alpha False 0\n");

    // The library stays the same here and only its information file changes, so the marker is what
    // makes the build read that file again. The build then removes the marker, or later builds
    // would refresh too.
    ASSERT_TRUE(core_info_cache_force_refresh(dir.c_str()));
    write(dir + "/alpha_vantric.info", "display_name = \"Alpha again\"\n");
    core_info_list_free(
        core_info_list_new(dir.c_str(), dir.c_str(), CORE_INFO_LIBRARY_EXT, false, true));
    EXPECT_FALSE(std::filesystem::exists(dir + "/core_info.refresh"));
    EXPECT_EQ(cache_summary(dir), "alpha_vantric Alpha again False 0\n");

    core_info_cache_list_t *cache = core_info_cache_read(dir.c_str());
    ASSERT_NE(cache, nullptr);
    cache->items[0].is_installed = true;
    // The target folder does not exist, so the write must return false. The cache still belongs to
    // the caller and is freed below.
    EXPECT_FALSE(core_info_cache_write(cache, (dir + "/no/such/dir").c_str()));
    core_info_cache_list_free(cache);
}

TEST(CoreInfoLock, LockFileCreatedAndRemoved)
{
    std::string dir = fresh_dir("lock");
    write(dir + "/alpha_vantric.so", "A");
    ASSERT_TRUE(core_info_init_list("", dir.c_str(), CORE_INFO_LIBRARY_EXT, false, false));
    std::string core = dir + "/alpha_vantric.so";
    ASSERT_TRUE(core_info_set_core_lock(core.c_str(), true));
    // The lock file holds one byte; its presence beside the core is what marks the core as locked.
    EXPECT_EQ(std::filesystem::file_size(core + ".lck"), 1u);
    EXPECT_TRUE(core_info_get_core_lock(core.c_str(), true));
    ASSERT_TRUE(core_info_set_core_lock(core.c_str(), false));
    EXPECT_FALSE(std::filesystem::exists(core + ".lck"));
    // Unlocking a core that has no lock file counts as success, so callers need not check the
    // state first.
    EXPECT_TRUE(core_info_set_core_lock(core.c_str(), false));
    core_info_deinit_list();
}
