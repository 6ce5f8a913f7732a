// Content loading without a running frontend: content_init against a fake core (files in
// memory, by path, from zip archives, extracted, copied), the argument vector of a restart, the
// content CRC and the core's extension overrides.
#include <gtest/gtest.h>

#include "support/allocation_probe.h"
#include "support/hostile_paths.h"

#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <log/log.h>
#include <winrt/storage/app_dirs.h>

#include "1_base/configuration/configuration.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "1_base/services/osd_msg.h"
#include "1_base/services/paths.h"
#include "1_base/services/platform_info.h"
#include "3_core/core_impl.h"
#include "3_core/hw_context.h"
#include "5_host/content/task_content.h"
#include "5_host/session/environment.h"
#include "5_host/state/task_save.h"

namespace
{

std::string home()
{
    const char *h = std::getenv("QV_TEST_HOME");
    return h ? h : "/tmp";
}

std::string read_file(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

void write_file(const std::string &path, const std::string &bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

bool exists(const std::string &path)
{
    struct stat sb;
    return stat(path.c_str(), &sb) == 0;
}

// What the fake core saw at load time.
struct loaded_game
{
    bool called = false;
    bool had_info = false;
    std::string path;
    std::string bytes; // the data handed over, or the file read by path
    bool by_path = false;
};
loaded_game seen;

bool fake_load_game(const vexa_game_info *info)
{
    seen = loaded_game();
    seen.called = true;
    if (!info)
        return true;
    seen.had_info = true;
    seen.path = info->path ? info->path : "";
    if (info->data)
        seen.bytes.assign((const char *)info->data, info->size);
    else if (!seen.path.empty())
    {
        seen.by_path = true;
        seen.bytes = read_file(seen.path);
    }
    return true;
}

bool fake_load_fails(const vexa_game_info *)
{
    return false;
}

class ContentInit : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = home() + "/content_units";
        ASSERT_EQ(std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "/cache'").c_str()), 0);
        // The data folder below the test's own home.
        uwp_app_dirs_reload();
        st = frontend_state_get_ptr();
        sys = core_system_get();
        st->core.vexa_load_game = fake_load_game;
        content_state_get_ptr()->patch_blocked = true;
        std::snprintf(sys->valid_extensions, sizeof(sys->valid_extensions), "bin");
        sys->info.valid_extensions = sys->valid_extensions;
        saved_cache = host_settings()->paths.cache_directory;
        seen = loaded_game();
    }

    void TearDown() override
    {
        content_deinit();
        content_file_override_free();
        st->core.vexa_load_game = nullptr;
        content_state_get_ptr()->patch_blocked = false;
        st->path_content[0] = '\0';
        sys->info.need_fullpath = false;
        sys->info.block_extract = false;
        sys->info.valid_extensions = nullptr;
        sys->supports_vfs = false;
        core_env_get()->supports_no_game = false;
        std::snprintf(host_settings()->paths.cache_directory,
                      sizeof(host_settings()->paths.cache_directory), "%s", saved_cache.c_str());
    }

    void set_content(const std::string &path)
    {
        std::snprintf(st->path_content, sizeof(st->path_content), "%s", path.c_str());
    }

    // A zip archive made by python3's zipfile: name -> bytes.
    void make_zip(const std::string &zip,
                  const std::vector<std::pair<std::string, std::string>> &members)
    {
        std::string script = dir + "/mkzip.py";
        std::ostringstream py;
        py << "import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n";
        for (size_t i = 0; i < members.size(); i++)
        {
            write_file(dir + "/member" + std::to_string(i), members[i].second);
            py << "z.write('" << dir << "/member" << i << "', '" << members[i].first << "')\n";
        }
        py << "z.close()\n";
        write_file(script, py.str());
        ASSERT_EQ(std::system(("python3 '" + script + "' '" + zip + "'").c_str()), 0);
    }

    std::string dir, saved_cache;
    frontend_state_t *st = nullptr;
    core_system_t *sys = nullptr;
};

TEST_F(ContentInit, PlainFileIsReadIntoMemoryAndItsCrcDeferred)
{
    write_file(dir + "/game.bin", "abcdef");
    set_content(dir + "/game.bin");
    ASSERT_TRUE(content_init());
    EXPECT_EQ(seen.bytes, "abcdef");
    EXPECT_FALSE(seen.by_path);
    content_state_t *cs = content_state_get_ptr();
    EXPECT_TRUE(cs->pending_crc);
    EXPECT_EQ(cs->crc, 0u);
    // Computed once at the first request: a changed file does not change it again.
    EXPECT_EQ(content_get_crc(), 0x4B8E39EFu);
    write_file(dir + "/game.bin", "other");
    EXPECT_EQ(content_get_crc(), 0x4B8E39EFu);
    EXPECT_FALSE(cs->pending_crc);
}

TEST_F(ContentInit, ZipArchiveHandsOverItsFirstValidMemberWithItsCrc)
{
    make_zip(dir + "/game.zip", {{"b.bin", "second"}, {"a.bin", "first!"}, {"notes.txt", "no"}});
    set_content(dir + "/game.zip");
    ASSERT_TRUE(content_init());
    EXPECT_EQ(seen.bytes, "first!");
    EXPECT_EQ(seen.path, dir + "/game.zip#a.bin");
    // The CRC of a member read into memory is known at once.
    content_state_t *cs = content_state_get_ptr();
    EXPECT_FALSE(cs->pending_crc);
    EXPECT_EQ(cs->crc, 0x6BF64A6Au);
    const vexa_game_info_ext *ext = content_game_info_ext();
    ASSERT_NE(ext, nullptr);
    EXPECT_STREQ(ext->archive_path, (dir + "/game.zip").c_str());
    EXPECT_STREQ(ext->archive_file, "a.bin");
    EXPECT_STREQ(ext->dir, dir.c_str());
    EXPECT_STREQ(ext->name, "game");
    EXPECT_STREQ(ext->ext, "bin");
    EXPECT_TRUE(ext->file_in_archive);
}

// A core that reads files itself gets the member extracted into a private folder of the load; a
// file of the user with the member's name is neither overwritten nor deleted.
TEST_F(ContentInit, ExtractedMemberLivesInAPrivateFolderUntilUnload)
{
    make_zip(dir + "/game.zip", {{"a.bin", "from the archive"}, {"b.bin", "not this one"}});
    write_file(dir + "/cache/a.bin", "the user's own file");
    std::snprintf(host_settings()->paths.cache_directory,
                  sizeof(host_settings()->paths.cache_directory), "%s", (dir + "/cache").c_str());
    sys->info.need_fullpath = true;
    sys->supports_vfs = true;
    set_content(dir + "/game.zip");
    ASSERT_TRUE(content_init());
    EXPECT_TRUE(seen.by_path);
    EXPECT_EQ(seen.bytes, "from the archive");
    std::string extracted = seen.path;
    EXPECT_EQ(extracted.compare(0, dir.size() + 7, dir + "/cache/"), 0) << extracted;
    EXPECT_NE(extracted, dir + "/cache/a.bin");
    EXPECT_TRUE(exists(extracted));
    std::string folder = extracted.substr(0, extracted.rfind('/'));

    content_deinit();
    EXPECT_FALSE(exists(extracted));
    EXPECT_FALSE(exists(folder));
    EXPECT_EQ(read_file(dir + "/cache/a.bin"), "the user's own file");
}

// A core without file-system support gets a copy where it can read, also in a private folder.
TEST_F(ContentInit, CoreWithoutFileSystemGetsACopyThatGoesAtUnload)
{
    std::string outside = dir + "/outside";
    ASSERT_EQ(std::system(("mkdir -p '" + outside + "'").c_str()), 0);
    // Below /tmp the content lies outside the home and program folders.
    char tmpl[] = "/tmp/qv_content_copy_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string content = std::string(tmpl) + "/game.bin";
    write_file(content, "copied bytes");
    sys->info.need_fullpath = true;
    sys->supports_vfs = false;
    set_content(content);
    ASSERT_TRUE(content_init());
    EXPECT_EQ(seen.bytes, "copied bytes");
    EXPECT_NE(seen.path, content);
    std::string copy = seen.path;
    EXPECT_TRUE(exists(copy));
    EXPECT_EQ(copy.compare(0, std::strlen(uwp_dir_data), uwp_dir_data), 0) << copy;
    // The CRC is that of the copy, computed on demand.
    EXPECT_EQ(content_get_crc(), 0x7659DFC2u);
    content_deinit();
    EXPECT_FALSE(exists(copy));
    EXPECT_TRUE(exists(content));
    std::system((std::string("rm -rf '") + tmpl + "'").c_str());

    // A failed load after a copy says that the copy did not help.
    st->core.vexa_load_game = fake_load_fails;
    char tmpl2[] = "/tmp/qv_content_copy_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl2), nullptr);
    std::string content2 = std::string(tmpl2) + "/game.bin";
    write_file(content2, "x");
    set_content(content2);
    EXPECT_FALSE(content_init());
    EXPECT_FALSE(content_is_inited());
    EXPECT_EQ(content_game_info_ext(), nullptr);
    std::system((std::string("rm -rf '") + tmpl2 + "'").c_str());
}

TEST_F(ContentInit, ArchivesStayWholeForCoresThatTakeThem)
{
    make_zip(dir + "/game.zip", {{"a.bin", "member"}});
    sys->info.block_extract = true;
    sys->info.need_fullpath = true;
    sys->supports_vfs = true;
    set_content(dir + "/game.zip");
    ASSERT_TRUE(content_init());
    EXPECT_EQ(seen.path, dir + "/game.zip");
    EXPECT_TRUE(seen.by_path);
}

TEST_F(ContentInit, ContentlessStartNeedsTheSetting)
{
    core_env_get()->supports_no_game = true;
    host_settings()->bools.core_set_supports_no_game_enable = true;
    ASSERT_TRUE(content_init());
    EXPECT_TRUE(seen.called);
    EXPECT_FALSE(seen.had_info);

    seen = loaded_game();
    host_settings()->bools.core_set_supports_no_game_enable = false;
    EXPECT_FALSE(content_init());
    EXPECT_FALSE(seen.called);
    host_settings()->bools.core_set_supports_no_game_enable = true;
}

TEST_F(ContentInit, UnreadableFileFailsTheLoad)
{
    content_state_t *cst = content_state_get_ptr();
    set_content(dir + "/missing.bin");
    EXPECT_FALSE(content_init());
    EXPECT_FALSE(seen.called);
    EXPECT_EQ(cst->crc, 0u);
    EXPECT_FALSE(cst->pending_crc);
}

// Content that is no regular file (a FIFO whose writer never writes, a link to /dev/zero, a
// folder) is refused at once, read into memory or handed over by path, and the log says the path
// is not a regular file besides "Failed to load content".
TEST_F(ContentInit, NonRegularContentIsRefusedAndSaidSo)
{
    static std::string logged;
    const bool was_verbose = verbosity_is_enabled();
    verbosity_enable();
    log_set_debugger_output([](const char *text) { logged += text; });
    hostile::paths made;
    for (hostile::kind k :
         {hostile::FIFO_SILENT_WRITER, hostile::LINK_TO_DEV_ZERO, hostile::FOLDER})
    {
        for (bool by_path : {false, true})
        {
            SCOPED_TRACE(std::string(hostile::name(k)) + (by_path ? ", by path" : ", into memory"));
            std::string path = dir + "/game.bin";
            ASSERT_TRUE(made.make(k, path));
            logged.clear();
            sys->info.need_fullpath = by_path;
            set_content(path);
            EXPECT_FALSE(content_init());
            EXPECT_FALSE(seen.called);
            EXPECT_NE(logged.find("Failed to load content"), std::string::npos) << logged;
            EXPECT_NE(logged.find("\"" + path + "\" is not a regular file"), std::string::npos)
                << logged;
            content_deinit();
            std::system(("rm -rf '" + path + "'").c_str());
        }
    }
    log_set_debugger_output(nullptr);
    if (!was_verbose)
        verbosity_disable();
}

namespace
{
std::vector<std::string> notices;
void notice_capture(const void *, const char *msg, unsigned, bool)
{
    notices.emplace_back(msg);
}
bool fake_load_says_why(const vexa_game_info *)
{
    core_log_printf(VEXA_LOG_WARN, "fake: this ROM has no header\n");
    core_log_printf(VEXA_LOG_ERROR, "fake: failed to load ROM: the file is empty\n");
    core_log_printf(VEXA_LOG_ERROR, "fake: failed to load ROM\n");
    return false;
}
} // namespace

// A load that fails puts one notice on screen: what failed, then why as the log says it (the
// failure's own detail, else the first error the core logged while it refused the content, not one
// from before), whatever the log's verbosity. The command line's start says the same.
TEST_F(ContentInit, AFailedLoadSaysWhyOnScreen)
{
    const bool was_verbose = verbosity_is_enabled();
    verbosity_disable();
    osd_msg_set_widgets_push(notice_capture);
    st->widgets_active = true;
    write_file(dir + "/game.bin", "abcdef");
    mkdir((dir + "/folder.bin").c_str(), 0700);
    struct
    {
        const char *content;
        bool (*load)(const vexa_game_info *);
        std::string notice;
    } cases[] = {
        {"game.bin", fake_load_says_why,
         "Failed to load content: fake: failed to load ROM: the file is empty"},
        {"game.bin", fake_load_fails, "Failed to load content"},
        {"folder.bin", fake_load_game,
         "Failed to load content: \"" + dir +
             "/folder.bin\" is not a regular file; it is not loaded."},
        {"missing.bin", fake_load_game, "Could not read content file \"" + dir + "/missing.bin\""},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.notice);
        // An error the core logged before the load is no reason for its failure.
        core_log_printf(VEXA_LOG_ERROR, "fake: an error before the load\n");
        st->core.vexa_load_game = c.load;
        set_content(dir + "/" + c.content);
        notices.clear();
        EXPECT_FALSE(content_init());
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0], c.notice);
        EXPECT_EQ(std::string(content_last_error()), c.notice);
        content_deinit();
    }
    st->widgets_active = false;
    osd_msg_set_widgets_push(nullptr);
    if (was_verbose)
        verbosity_enable();
}

// A member whose bytes no longer match the CRC its directory gives (one bit flipped in a stored
// member) is refused, read into memory or extracted for a core that reads files itself, and the
// log says which member and why: the core never gets damaged data.
TEST_F(ContentInit, DamagedArchiveMemberIsRefusedWithItsReason)
{
    const std::string zip = dir + "/damaged.zip";
    std::string script = dir + "/stored.py";
    write_file(script, "import sys, zipfile\n"
                       "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_STORED)\n"
                       "z.writestr('a.bin', b'GOODBYTES' * 8)\n"
                       "z.close()\n");
    ASSERT_EQ(std::system(("python3 '" + script + "' '" + zip + "'").c_str()), 0);
    std::string bytes = read_file(zip);
    size_t at = bytes.find("GOODBYTES");
    ASSERT_NE(at, std::string::npos);
    bytes[at + 4] ^= 1;
    write_file(zip, bytes);
    std::snprintf(host_settings()->paths.cache_directory,
                  sizeof(host_settings()->paths.cache_directory), "%s", (dir + "/cache").c_str());

    static std::string logged;
    const bool was_verbose = verbosity_is_enabled();
    verbosity_enable();
    log_set_debugger_output([](const char *text) { logged += text; });
    for (bool by_path : {false, true})
    {
        SCOPED_TRACE(by_path ? "extracted for the core" : "read into memory");
        logged.clear();
        sys->info.need_fullpath = by_path;
        sys->supports_vfs = by_path;
        set_content(zip);
        EXPECT_FALSE(content_init());
        EXPECT_FALSE(seen.called) << "the core was handed " << seen.bytes;
        EXPECT_NE(logged.find("a.bin"), std::string::npos) << logged;
        EXPECT_NE(logged.find("CRC"), std::string::npos) << logged;
        content_deinit();
    }
    log_set_debugger_output(nullptr);
    if (!was_verbose)
        verbosity_disable();
}

// Content larger than any core takes in memory is refused before it is read or inflated: a plain
// file by its size on disk, an archive member by the size its directory declares (a zip bomb).
// A core that asks for the path still gets a large file.
TEST_F(ContentInit, ContentBeyondTheMemoryLimitIsRefusedBeforeReading)
{
    const std::string big = dir + "/big.bin";
    write_file(big, "x");
    ASSERT_EQ(truncate(big.c_str(), (off_t)CONTENT_MAX_IN_MEMORY_SIZE + 1), 0);

    // A member of 1 MiB of random bytes whose directory and local header claim more than the limit
    // (a claim that deflate's own ratio allows).
    std::string random_bytes(1 << 20, '\0');
    uint32_t seed = 7;
    for (char &c : random_bytes)
    {
        seed = seed * 1103515245u + 12345u;
        c = (char)(seed >> 16);
    }
    const std::string bomb = dir + "/bomb.zip";
    make_zip(bomb, {{"a.bin", random_bytes}});
    std::string zip = read_file(bomb);
    const uint32_t claimed = (uint32_t)CONTENT_MAX_IN_MEMORY_SIZE + 1;
    size_t central = zip.find("PK\x01\x02");
    ASSERT_NE(central, std::string::npos);
    std::memcpy(&zip[central + 24], &claimed, 4);
    std::memcpy(&zip[22], &claimed, 4);
    write_file(bomb, zip);

    for (const std::string &path : {big, bomb})
    {
        SCOPED_TRACE(path);
        set_content(path);
        bool ok = true;
        size_t largest = allocation_probe::largest_during([&] { ok = content_init(); });
        EXPECT_FALSE(ok);
        EXPECT_FALSE(seen.called);
        if (allocation_probe::available())
        {
            EXPECT_LT(largest, 64u << 20) << "the content was read before its size was checked";
        }
        content_deinit();
    }

    sys->info.need_fullpath = true;
    st->core.vexa_load_game = [](const vexa_game_info *info)
    {
        seen = loaded_game();
        seen.called = true;
        seen.path = info && info->path ? info->path : "";
        return info != nullptr && info->data == nullptr;
    };
    set_content(big);
    EXPECT_TRUE(content_init());
    EXPECT_EQ(seen.path, big);
}

// The first override of an extension wins, matched ignoring case.
TEST_F(ContentInit, OverridesByExtension)
{
    write_file(dir + "/game.bin", "data");
    set_content(dir + "/game.bin");
    vexa_system_content_info_override overrides[] = {
        {"BIN|zip", true, false}, {"bin", false, true}, {nullptr, false, false}};
    sys->supports_vfs = true;
    ASSERT_TRUE(content_file_override_set(overrides));
    EXPECT_EQ(content_state_get_ptr()->override_count, 2u);
    ASSERT_TRUE(content_init());
    EXPECT_TRUE(seen.by_path);
    EXPECT_EQ(seen.path, dir + "/game.bin");
    EXPECT_FALSE(content_file_override_set(nullptr));
}

TEST(ContentRequests, ArgumentVectorOfARestart)
{
    struct
    {
        content_environment_params env;
        std::vector<std::string> want;
    } cases[] = {
        {{nullptr, "/s", nullptr, "/c.cfg", "/core.so", false, false, true},
         {"quorvane", "--menu", "-s", "/s", "-c", "/c.cfg", "-L", "/core.so"}},
        {{"/g.bin", "/s", "/st", nullptr, nullptr, true, false, true},
         {"quorvane", "/g.bin", "-s", "/s", "-S", "/st", "-v"}},
        {{"", nullptr, nullptr, nullptr, nullptr, false, false, true}, {"quorvane", "--menu"}},
    };
    for (auto &c : cases)
    {
        char *argv[32];
        int n = content_load_build_argv(&c.env, argv);
        std::vector<std::string> got(argv, argv + n);
        EXPECT_EQ(got, c.want);
        for (int i = 0; i < n; i++)
            std::free(argv[i]);
    }
}

TEST(ContentRequests, SubsystemByName)
{
    content_state_t *cst = content_state_get_ptr();
    static const vexa_subsystem_rom_info roms[] = {{"Base", "bin", false, false, true, nullptr, 0}};
    static vexa_subsystem_info subsystems[] = {{"First", "one", roms, 1, 3},
                                               {"Second", "two", roms, 1, 4}};
    core_system_t *sys = core_system_get();
    sys->subsystems = subsystems;
    sys->num_subsystems = 2;
    EXPECT_TRUE(content_set_subsystem_by_name("two"));
    EXPECT_EQ(cst->subsystem_id, 1);
    EXPECT_STREQ(cst->subsystem_ident, "two");
    EXPECT_EQ(cst->subsystem_content_count, 1);
    // Idents are compared exactly; an unknown one changes nothing.
    EXPECT_FALSE(content_set_subsystem_by_name("Two"));
    EXPECT_FALSE(content_set_subsystem_by_name(nullptr));
    EXPECT_EQ(cst->subsystem_id, 1);
    sys->subsystems = nullptr;
    sys->num_subsystems = 0;
}

} // namespace
