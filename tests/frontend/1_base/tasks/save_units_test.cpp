// The save-state container and the save and load tasks against a fake core, stepped on the
// main thread: block layout, what the reader refuses, chunked writes with progress, failures that
// must leave the old file as it was, and the undo buffers.
#include <gtest/gtest.h>

#include <algorithm>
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
#include <queues/message_queue.h>
#include <queues/task_queue.h>

#include "1_base/configuration/configuration.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "1_base/services/osd_msg.h"
#include "1_base/services/paths.h"
#include "3_core/core_impl.h"
#include "5_host/content/task_content.h"
#include "5_host/session/environment.h"
#include "5_host/state/autosave.h"
#include "5_host/state/state_features.h"
#include "5_host/state/task_save.h"

#include "support/app_process.h"
#include "support/hostile_paths.h"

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

// The fake core: its state is `core_state`; serialising copies it, unserialising replaces it.
std::string core_state;
bool serialize_fails;
bool unserialize_fails;
std::vector<std::string> unserialized;

size_t fake_size(void)
{
    return core_state.size();
}

bool fake_serialize(void *data, size_t size)
{
    if (serialize_fails || size < core_state.size())
        return false;
    std::memcpy(data, core_state.data(), core_state.size());
    return true;
}

bool fake_unserialize(const void *data, size_t size)
{
    unserialized.emplace_back((const char *)data, size);
    if (unserialize_fails)
        return false;
    core_state.assign((const char *)data, size);
    return size > 0;
}

std::vector<std::string> messages, log_lines;
void capture(queued_task *, const char *msg, unsigned, unsigned, bool)
{
    messages.push_back(msg);
}

std::string block(const char *tag, const std::string &data)
{
    uint32_t n = (uint32_t)data.size();
    std::string b(tag, 4);
    b.append((const char *)&n, 4);
    b += data;
    b.append((8 - data.size() % 8) % 8, '\0');
    return b;
}

class SaveState : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = home() + "/save_units";
        ASSERT_EQ(std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()), 0);
        frontend_state_t *st = frontend_state_get_ptr();
        st->core.vexa_serialize_size = fake_size;
        st->core.vexa_serialize = fake_serialize;
        st->core.vexa_unserialize = fake_unserialize;
        core_state = "0123456789abc";
        serialize_fails = false;
        unserialize_fails = false;
        unserialized.clear();
        messages.clear();
        settings_t *s = host_settings();
        s->bools.savestate_file_compression = false;
        s->bools.savestate_thumbnail_enable = false;
        s->bools.block_sram_overwrite = false;
        s->ints.state_slot = 3;
        task_queue_set_threaded(false);
        task_queue_init(false, capture);
        content_reset_savestate_backups();
    }

    void TearDown() override
    {
        task_queue_wait(nullptr, nullptr);
        task_queue_shutdown(0, nullptr);
        core_env_get()->save_state_in_background = false;
        frontend_state_t *st = frontend_state_get_ptr();
        st->core.vexa_serialize_size = nullptr;
        st->core.vexa_serialize = nullptr;
        st->core.vexa_unserialize = nullptr;
        content_reset_savestate_backups();
        host_settings()->ints.state_slot = 0;
    }

    void run_tasks()
    {
        task_queue_wait(nullptr, nullptr);
    }

    std::string dir;
};

// 13 bytes of core state: "MEM " with size 13, three bytes of padding, "END " at offset 32.
TEST_F(SaveState, ContainerLayout)
{
    EXPECT_EQ(content_state_container_size(), 40u);
    size_t size = 0;
    uint8_t *c = (uint8_t *)content_serialize_state_alloc(&size);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(size, 40u);
    std::string got((const char *)c, size);
    std::free(c);
    EXPECT_EQ(got, std::string("QVSTATE\x01", 8) + block("MEM ", core_state) + block("END ", ""));

    std::vector<uint8_t> buf(39);
    EXPECT_FALSE(content_serialize_state(buf.data(), buf.size()));
    serialize_fails = true;
    EXPECT_EQ(content_serialize_state_alloc(&size), nullptr);
    serialize_fails = false;
    core_state.clear();
    EXPECT_EQ(content_state_container_size(), 0u);
    EXPECT_EQ(content_serialize_state_alloc(&size), nullptr);
}

TEST_F(SaveState, ContainerReader)
{
    const std::string head("QVSTATE\x01", 8);
    const std::string mem = block("MEM ", "state!");
    std::string huge = head + "MEM " + std::string("\xff\xff\xff\x7f", 4) + "abcd";
    std::string cut_header = head + mem.substr(0, 5);
    struct
    {
        const char *what;
        std::string bytes;
        bool ok;
        const char *applied;
    } cases[] = {
        {"container", head + mem + block("END ", ""), true, "state!"},
        {"raw core state", "rawstate", true, "rawstate"},
        {"unknown block first", head + block("XTRA", "zz") + mem + block("END ", ""), true,
         "state!"},
        {"achievements block skipped", head + mem + block("ACHV", "progress") + block("END ", ""),
         true, "state!"},
        {"no end block", head + mem, true, "state!"},
        {"version 2", std::string("QVSTATE\x02", 8) + mem + block("END ", ""), false, nullptr},
        {"end first", head + block("END ", "") + mem, false, nullptr},
        {"size past the end", huge, false, nullptr},
        {"block header cut", cut_header, false, nullptr},
        // A bad block after a whole state: the core never takes the state of a file that fails.
        {"size past the end after the state", head + mem + huge.substr(8), false, nullptr},
        {"block header cut after the state", head + mem + mem.substr(0, 5), false, nullptr},
        {"bad block after the state and its progress",
         head + mem + block("ACHV", "progress") + huge.substr(8), false, nullptr},
        {"magic only", std::string("QVSTATE"), false, nullptr},
        {"empty", std::string(), false, nullptr},
    };
    for (auto &c : cases)
    {
        unserialized.clear();
        EXPECT_EQ(content_deserialize_state(c.bytes.data(), c.bytes.size()), c.ok) << c.what;
        if (c.applied)
        {
            ASSERT_EQ(unserialized.size(), 1u) << c.what;
            EXPECT_EQ(unserialized[0], c.applied) << c.what;
        }
        else
            EXPECT_TRUE(unserialized.empty()) << c.what;
    }
}

std::vector<std::string> progress_taken;
unsigned progress_resets;

// The achievements' progress goes with a state the core took, whatever the order of the blocks:
// a file whose progress comes before a state the core refuses leaves the progress as it was.
TEST_F(SaveState, ProgressGoesOnlyWithAStateTheCoreTook)
{
    savestate_achievement_hooks hooks{};
    hooks.progress_deserialize = [](const uint8_t *data, size_t size)
    {
        progress_taken.emplace_back((const char *)data, size);
        return true;
    };
    hooks.progress_reset = [] { progress_resets++; };
    savestate_set_achievement_hooks(&hooks);
    const std::string head("QVSTATE\x01", 8), end = block("END ", "");
    const std::string mem = block("MEM ", "state!"), achv = block("ACHV", "progress");
    const struct
    {
        const char *what;
        std::string bytes;
        bool refused; // the core refuses the state
        bool ok;
        unsigned taken, resets;
    } cases[] = {
        {"progress after the state", head + mem + achv + end, false, true, 1, 0},
        {"progress before the state", head + achv + mem + end, false, true, 1, 0},
        {"no progress", head + mem + end, false, true, 0, 1},
        {"progress after a refused state", head + mem + achv + end, true, false, 0, 0},
        {"progress before a refused state", head + achv + mem + end, true, false, 0, 0},
    };
    for (const auto &c : cases)
    {
        progress_taken.clear();
        progress_resets = 0;
        unserialize_fails = c.refused;
        EXPECT_EQ(content_deserialize_state(c.bytes.data(), c.bytes.size()), c.ok) << c.what;
        EXPECT_EQ(progress_taken.size(), c.taken) << c.what;
        EXPECT_EQ(progress_resets, c.resets) << c.what;
        if (!progress_taken.empty())
            EXPECT_EQ(progress_taken[0], "progress") << c.what;
    }
    unserialize_fails = false;
    savestate_set_achievement_hooks(nullptr);
}

// 10,000 bytes go out in three steps of at most 4096 bytes, with progress 40, 81 and 100.
TEST_F(SaveState, SaveIsWrittenInChunksWithProgress)
{
    std::string path = dir + "/big.state";
    std::string data(10000, '\0');
    for (size_t i = 0; i < data.size(); i++)
        data[i] = (char)(i * 13);
    void *copy = std::malloc(data.size());
    std::memcpy(copy, data.data(), data.size());
    ASSERT_TRUE(task_push_save_state(path.c_str(), copy, data.size(), false));
    run_tasks();
    std::vector<std::string> progress;
    // The queue announces a finished task twice (after its step and before its completion).
    for (const std::string &m : messages)
        if ((m.find("Saving state") != std::string::npos || m.find("slot") != std::string::npos) &&
            (progress.empty() || progress.back() != m))
            progress.push_back(m);
    std::vector<std::string> want = {"40%: Saving state", "81%: Saving state",
                                     "100%: Saved state to slot #3."};
    EXPECT_EQ(progress, want);
    EXPECT_EQ(read_file(path), data);
}

TEST_F(SaveState, AutosaveSlotTitlesAndMute)
{
    host_settings()->ints.state_slot = -1;
    ASSERT_TRUE(content_save_state((dir + "/a.state").c_str(), true, false));
    run_tasks();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back(), "100%: Saved state to slot #-1 (auto).");
    // An automatic save over an existing file writes at once and shows nothing.
    messages.clear();
    ASSERT_TRUE(content_save_state((dir + "/a.state").c_str(), true, true));
    run_tasks();
    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(content_undo_save_has_data());
}

// A core that saves in the background is serialised by the task; when that fails the file keeps
// its old bytes and the failure is reported.
TEST_F(SaveState, FailedBackgroundSerialisationLeavesTheOldFile)
{
    std::string path = dir + "/slot.state";
    write_file(path, "the old state");
    core_env_get()->save_state_in_background = true;
    serialize_fails = true;
    ASSERT_TRUE(content_save_state(path.c_str(), true, false));
    run_tasks();
    EXPECT_EQ(read_file(path), "the old state");
    bool reported = false;
    for (const std::string &m : messages)
        reported |= m.find("Task failed") != std::string::npos;
    EXPECT_TRUE(reported);
    // Nothing is left behind beside the file.
    EXPECT_EQ(std::system(("ls '" + dir + "' | grep -q tmp").c_str()) == 0, false);

    serialize_fails = false;
    ASSERT_TRUE(content_save_state(path.c_str(), true, false));
    run_tasks();
    EXPECT_EQ(read_file(path).substr(0, 7), "QVSTATE");
}

// A state slot that is a link is saved through it (the link stays); one that is a FIFO with a
// silent writer, or a read-only file, is left as it is and the log says why.
TEST_F(SaveState, SavesGoThroughLinksAndLeaveWhatIsNoRegularFile)
{
    ASSERT_EQ(std::system(("mkdir -p '" + dir + "/real'").c_str()), 0);
    std::string link = dir + "/link.state";
    write_file(dir + "/real/slot.state", "the old state");
    ASSERT_EQ(symlink("real/slot.state", link.c_str()), 0);
    ASSERT_TRUE(content_save_state(link.c_str(), true, false));
    run_tasks();
    struct stat st;
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(read_file(dir + "/real/slot.state").substr(0, 7), "QVSTATE");

    hostile::paths made;
    const std::string fifo = dir + "/fifo.state", ro = dir + "/ro.state";
    ASSERT_TRUE(made.make(hostile::FIFO_SILENT_WRITER, fifo));
    write_file(ro, "read-only state");
    ASSERT_EQ(chmod(ro.c_str(), 0444), 0);
    bool verbose = verbosity_is_enabled();
    verbosity_enable();
    log_lines.clear();
    log_set_debugger_output([](const char *text) { log_lines.emplace_back(text); });
    for (const std::string &path : {fifo, ro})
    {
        SCOPED_TRACE(path);
        ASSERT_TRUE(content_save_state(path.c_str(), true, false));
        run_tasks();
    }
    log_set_debugger_output(nullptr);
    if (!verbose)
        verbosity_disable();
    ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(read_file(ro), "read-only state");
    size_t said = 0;
    for (const std::string &l : log_lines)
        said += l.find("\"" + fifo + "\" is not a regular file; it is left as it is") !=
                    std::string::npos ||
                l.find("\"" + ro + "\" is read-only; it is left as it is") != std::string::npos;
    EXPECT_EQ(said, 2u);
    EXPECT_NE(std::system(("ls '" + dir + "' | grep -q tmp").c_str()), 0)
        << "no temporary file is left";
}

TEST_F(SaveState, CancelledSaveFailsWithThePath)
{
    std::string path = dir + "/c.state";
    void *copy = std::calloc(1, 9000);
    ASSERT_TRUE(task_push_save_state(path.c_str(), copy, 9000, false));
    task_queue_reset();
    run_tasks();
    struct stat sb;
    EXPECT_NE(stat(path.c_str(), &sb), 0);
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back(), "Task failed: Saving state");
}

// Truncated and empty files are refused; the core keeps its state and the undo buffer holds the
// state from before the attempt.
TEST_F(SaveState, TruncatedAndEmptyStatesAreRefused)
{
    size_t size = 0;
    uint8_t *good = (uint8_t *)content_serialize_state_alloc(&size);
    ASSERT_NE(good, nullptr);
    std::string whole((const char *)good, size);
    std::free(good);
    write_file(dir + "/cut.state", whole.substr(0, 20));
    write_file(dir + "/empty.state", "");
    for (const char *name : {"/cut.state", "/empty.state"})
    {
        core_state = "current state";
        unserialized.clear();
        ASSERT_TRUE(content_load_state((dir + name).c_str(), false));
        run_tasks();
        EXPECT_EQ(core_state, "current state") << name;
    }
    core_state = "current state";
    ASSERT_TRUE(content_load_state((dir + "/missing.state").c_str(), false));
    run_tasks();
    EXPECT_EQ(core_state, "current state");
}

// A file far larger than any state of the core (a sparse one, or a compressed one that claims to
// inflate that far) is refused before it is read, and a FIFO does not hold the load; the core keeps
// its state. Saving over such a slot writes the new state.
TEST_F(SaveState, OversizedFilesAndFifosAreRefusedWithoutReading)
{
    const std::string sparse = dir + "/sparse.state", claims = dir + "/claims.state",
                      fifo = dir + "/fifo.state";
    ASSERT_EQ(std::system(("truncate -s 256M '" + sparse + "'").c_str()), 0);
    // "#VZIPv" header: version 1, 128 KiB chunks, 1 GiB inflated, over 2 MiB of (sparse) payload.
    std::string header("#VZIPv\x01#", 8);
    const uint32_t words[3] = {131072u, 1u << 30, 0u};
    header.append((const char *)words, sizeof(words));
    write_file(claims, header);
    ASSERT_EQ(std::system(("truncate -s 2M '" + claims + "'").c_str()), 0);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // A FIFO that the test holds open as a writer that never writes, a link to /dev/zero and a
    // folder: each is refused at once as no regular file.
    hostile::paths made;
    const std::string held = dir + "/held.state", zero = dir + "/zero.state",
                      folder = dir + "/folder.state";
    ASSERT_TRUE(made.make(hostile::FIFO_SILENT_WRITER, held));
    ASSERT_TRUE(made.make(hostile::LINK_TO_DEV_ZERO, zero));
    ASSERT_TRUE(made.make(hostile::FOLDER, folder));
    bool verbose = verbosity_is_enabled();
    verbosity_enable();
    log_set_debugger_output([](const char *text) { log_lines.emplace_back(text); });
    struct
    {
        const std::string &path;
        bool too_large;
    } cases[] = {{sparse, true}, {claims, true}, {fifo, false},
                 {held, false},  {zero, false},  {folder, false}};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.path);
        core_state = "current state";
        unserialized.clear();
        log_lines.clear();
        ASSERT_TRUE(content_load_state(c.path.c_str(), false));
        run_tasks();
        EXPECT_EQ(core_state, "current state");
        EXPECT_TRUE(unserialized.empty());
        bool said = false, failed = false, not_regular = false;
        for (const std::string &line : log_lines)
        {
            failed |=
                line.find("Failed to load state from \"" + c.path + "\"") != std::string::npos;
            said |= line.find("larger than a state can be") != std::string::npos;
            not_regular |= line.find("is not a regular file") != std::string::npos;
        }
        EXPECT_TRUE(failed);
        EXPECT_EQ(said, c.too_large);
        EXPECT_EQ(not_regular,
                  c.path == fifo || c.path == held || c.path == zero || c.path == folder);
    }
    log_set_debugger_output(nullptr);
    if (!verbose)
        verbosity_disable();
    core_state = "the new state";
    ASSERT_TRUE(content_save_state(sparse.c_str(), true, false));
    run_tasks();
    struct stat st;
    ASSERT_EQ(stat(sparse.c_str(), &st), 0);
    EXPECT_LT(st.st_size, 1024);
    EXPECT_NE(read_file(sparse).find("the new state"), std::string::npos);
}

// "Loaded state" is shown only for a state the core took: not for a whole file whose state the
// core refuses (one of another game, a damaged one), nor for a cut file.
TEST_F(SaveState, LoadIsAnnouncedOnlyWhenTheCoreTakesTheState)
{
    std::string path = dir + "/m.state";
    core_state = "saved........";
    ASSERT_TRUE(content_save_state(path.c_str(), true, false));
    run_tasks();
    write_file(dir + "/m_cut.state", read_file(path).substr(0, 20));
    struct
    {
        const char *file;
        bool core_refuses;
        bool announced;
    } cases[] = {
        {"/m.state", false, true}, {"/m.state", true, false}, {"/m_cut.state", false, false}};
    for (const auto &c : cases)
    {
        core_state = "running......";
        unserialize_fails = c.core_refuses;
        messages.clear();
        ASSERT_TRUE(content_load_state((dir + c.file).c_str(), false));
        run_tasks();
        bool announced = false, failed = false;
        for (const std::string &m : messages)
        {
            announced |= m.find("Loaded state") != std::string::npos;
            failed |= m == "Task failed: Loading state";
        }
        EXPECT_EQ(announced, c.announced) << c.file << " refused " << c.core_refuses;
        // A refused state ends its task as failed, so that its box on screen goes.
        EXPECT_EQ(failed, !c.announced) << c.file << " refused " << c.core_refuses;
        EXPECT_EQ(core_state, c.announced ? "saved........" : "running......") << c.file;
        if (c.announced)
        {
            EXPECT_EQ(messages.back(), "100%: Loaded state from slot #3.");
        }
    }
}

TEST_F(SaveState, UndoSaveWritesTheOverwrittenFileBack)
{
    std::string path = dir + "/u.state";
    core_state = "first save...";
    ASSERT_TRUE(content_save_state(path.c_str(), true, false));
    run_tasks();
    std::string first = read_file(path);
    core_state = "second save..";
    ASSERT_TRUE(content_save_state(path.c_str(), true, false));
    run_tasks();
    ASSERT_TRUE(content_undo_save_has_data());
    EXPECT_EQ(std::string(content_undo_save_path()), path);
    EXPECT_NE(read_file(path), first);

    messages.clear();
    size_t len = 0;
    void *data = content_undo_save_take(&len);
    ASSERT_TRUE(task_push_undo_save_state(path.c_str(), data, len));
    run_tasks();
    EXPECT_EQ(read_file(path), first);
    EXPECT_FALSE(content_undo_save_has_data());
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back(), "100%: Restored old save state.");
}

// Two undo-loads in a row come back to the state that was loaded.
TEST_F(SaveState, UndoLoadTwiceReturnsToTheLoadedState)
{
    std::string path = dir + "/l.state";
    core_state = "saved........";
    ASSERT_TRUE(content_save_state(path.c_str(), true, false));
    run_tasks();
    core_state = "running......";
    ASSERT_TRUE(content_load_state(path.c_str(), false));
    run_tasks();
    EXPECT_EQ(core_state, "saved........");
    EXPECT_TRUE(content_undo_load_state());
    EXPECT_EQ(core_state, "running......");
    EXPECT_TRUE(content_undo_load_state());
    EXPECT_EQ(core_state, "saved........");
}

// A load the core refuses leaves the undo buffer as the last load that happened made it.
TEST_F(SaveState, RefusedLoadKeepsTheUndoOfTheEarlierLoad)
{
    std::string path = dir + "/u.state";
    core_state = "saved........";
    ASSERT_TRUE(content_save_state(path.c_str(), true, false));
    run_tasks();
    write_file(dir + "/u_cut.state", read_file(path).substr(0, 20));
    core_state = "before load..";
    ASSERT_TRUE(content_load_state(path.c_str(), false));
    run_tasks();
    ASSERT_EQ(core_state, "saved........");
    core_state = "played on....";
    ASSERT_TRUE(content_load_state((dir + "/u_cut.state").c_str(), false));
    run_tasks();
    ASSERT_EQ(core_state, "played on....");
    EXPECT_TRUE(content_undo_load_state());
    EXPECT_EQ(core_state, "before load..");
}

TEST_F(SaveState, SaveInProgressIsSeenUntilTheTaskEnds)
{
    void *copy = std::calloc(1, 5000);
    ASSERT_TRUE(task_push_save_state((dir + "/p.state").c_str(), copy, 5000, false));
    EXPECT_TRUE(task_save_state_in_progress());
    // A second save waits for its turn while the first is queued (it used to be refused): the
    // wait for the saves sees both through.
    EXPECT_TRUE(task_push_save_state((dir + "/q.state").c_str(), std::calloc(1, 10), 10, false));
    EXPECT_TRUE(task_save_state_in_progress());
    EXPECT_TRUE(task_save_state_wait());
    EXPECT_FALSE(task_save_state_in_progress());
    EXPECT_EQ(read_file(dir + "/q.state").size(), 10u);
}

} // namespace

namespace
{

// The fake core's save RAM: 16 bytes.
uint8_t fake_sram[16];
size_t fake_memory_size(unsigned id)
{
    return id == VEXA_MEMORY_SAVE_RAM ? sizeof(fake_sram) : 0;
}
void *fake_memory_data(unsigned id)
{
    return id == VEXA_MEMORY_SAVE_RAM ? fake_sram : nullptr;
}

class SaveRam : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = home() + "/save_ram_units";
        ASSERT_EQ(std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "/real'").c_str()), 0);
        frontend_state_t *st = frontend_state_get_ptr();
        st->core.vexa_get_memory_size = fake_memory_size;
        st->core.vexa_get_memory_data = fake_memory_data;
        std::snprintf(st->globals.name_savefile, sizeof(st->globals.name_savefile), "%s/game.srm",
                      dir.c_str());
        save_file_list_fill(st);
        std::memset(fake_sram, 0, sizeof(fake_sram));
        bool verbose = verbosity_is_enabled();
        was_verbose = verbose;
        verbosity_enable();
        log_lines.clear();
        log_set_debugger_output([](const char *text) { log_lines.emplace_back(text); });
    }

    void TearDown() override
    {
        log_set_debugger_output(nullptr);
        if (!was_verbose)
            verbosity_disable();
        save_file_list_free();
        frontend_state_t *st = frontend_state_get_ptr();
        st->core.vexa_get_memory_size = nullptr;
        st->core.vexa_get_memory_data = nullptr;
        st->globals.name_savefile[0] = '\0';
    }

    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        DIR *d = opendir(dir.c_str());
        while (struct dirent *e = readdir(d))
            if (e->d_name[0] != '.')
                out.emplace_back(e->d_name);
        closedir(d);
        std::sort(out.begin(), out.end());
        return out;
    }

    bool logged(const std::string &text) const
    {
        for (const std::string &l : log_lines)
            if (l.find(text) != std::string::npos)
                return true;
        return false;
    }

    std::string dir;
    bool was_verbose = false;
};

} // namespace

// A save file larger than the core's memory loads in part; the whole file is kept aside before the
// save written back (of the core's size) replaces it, and the log says where.
TEST_F(SaveRam, LargerFileIsKeptWholeBeforeItIsRewritten)
{
    std::string path = dir + "/game.srm";
    std::string big;
    for (int i = 0; i < 40; i++)
        big += (char)('a' + i % 26);
    write_file(path, big);
    ASSERT_TRUE(content_load_ram_file(0));
    EXPECT_EQ(std::string((const char *)fake_sram, 16), big.substr(0, 16));
    EXPECT_TRUE(logged("was kept as"));
    fake_sram[0] = 'Z';
    ASSERT_TRUE(content_save_ram_file(0, false));
    EXPECT_EQ(read_file(path), "Z" + big.substr(1, 15));
    std::vector<std::string> files = names();
    ASSERT_EQ(files.size(), 3u); // game.srm, its copy aside, real/
    std::string aside;
    for (const std::string &f : files)
        if (f != "game.srm" && f != "real")
            aside = f;
    ASSERT_EQ(aside.compare(0, 9, "game.srm."), 0) << aside;
    EXPECT_EQ(aside.substr(aside.size() - 4), ".bad");
    EXPECT_EQ(read_file(dir + "/" + aside), big);

    // A file of the core's size is not copied.
    log_lines.clear();
    ASSERT_TRUE(content_load_ram_file(0));
    EXPECT_FALSE(logged("was kept as"));
    EXPECT_EQ(names().size(), 3u);
}

// The parts of the fake core's 16 bytes of save RAM that it names, as the N64 core does for its
// block: an EEPROM of 2 or 4 bytes at the start, an SRAM of 6 bytes at 8.
void declare_parts(bool any)
{
    static const vexa_save_ram_part parts[] = {{0, 2, "EEPROM"}, {0, 4, "EEPROM"}, {8, 6, "SRAM"}};
    vexa_save_ram_parts list = {parts, any ? 3u : 0u};
    ASSERT_TRUE(core_environment_callback(VEXA_ENVIRONMENT_SET_SAVE_RAM_PARTS, &list));
}

// The files in dir but game.srm and real/.
std::vector<std::string> kept_aside(const std::vector<std::string> &names)
{
    std::vector<std::string> out;
    for (const std::string &n : names)
        if (n != "game.srm" && n != "real")
            out.push_back(n);
    return out;
}

// A save file shorter than the core's save RAM: one of the size of a part the core names (a save
// of that memory alone, as other programs keep it) goes into that part and is written back in
// that form, the part alone, with the game's changes; a file of any other size is loaded at the
// start and kept whole aside before the save of the core's size replaces it, as a longer one is.
TEST_F(SaveRam, ShortFilesGoToThePartOfTheirSizeOrAreKeptAside)
{
    const std::string path = dir + "/game.srm";
    const struct
    {
        size_t size;
        bool parts_named;
        size_t loaded_at; // where the file's bytes land
        size_t written;   // the size of the file after the save
        bool kept;        // the file was kept aside whole first
    } cases[] = {
        {6, true, 8, 6, false},   {2, true, 0, 2, false},  {4, true, 0, 4, false},
        {5, true, 0, 16, true},   {1, true, 0, 16, true},  {6, false, 0, 16, true},
        {16, true, 0, 16, false}, {20, true, 0, 16, true},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.size << " bytes, parts named: " << c.parts_named);
        ASSERT_EQ(std::system(("rm -f '" + dir + "'/game.srm*").c_str()), 0);
        declare_parts(c.parts_named);
        std::string file;
        for (size_t i = 0; i < c.size; i++)
            file += (char)('A' + i);
        write_file(path, file);
        std::memset(fake_sram, 'c', sizeof(fake_sram)); // the core's erased memory
        ASSERT_TRUE(content_load_ram_file(0));
        std::string memory((const char *)fake_sram, sizeof(fake_sram));
        std::string want(sizeof(fake_sram), 'c');
        want.replace(c.loaded_at, std::min(c.size, want.size()), file.substr(0, 16));
        EXPECT_EQ(memory, want);

        // The game changes the first byte of what it loaded.
        fake_sram[c.loaded_at] = 'z';
        ASSERT_TRUE(content_save_ram_file(0, false));
        std::string now = read_file(path);
        ASSERT_EQ(now.size(), c.written);
        EXPECT_EQ(now, c.written == sizeof(fake_sram)
                           ? std::string((const char *)fake_sram, sizeof(fake_sram))
                           : "z" + file.substr(1));
        std::vector<std::string> aside = kept_aside(names());
        ASSERT_EQ(aside.size(), c.kept ? 1u : 0u);
        if (c.kept)
        {
            EXPECT_EQ(read_file(dir + "/" + aside[0]), file);
        }
    }
    declare_parts(false);
}

// A game that writes to save memory beside the part its file was loaded into (a controller pak
// beside its SRAM): the whole save RAM is written from then on, the file in its own form kept
// aside first, and the log says so; nothing is lost either way.
TEST_F(SaveRam, AWriteBesideThePartMakesTheWholeSaveRamBeWritten)
{
    const std::string path = dir + "/game.srm";
    declare_parts(true);
    write_file(path, "SRAM!!");
    std::memset(fake_sram, 'c', sizeof(fake_sram));
    ASSERT_TRUE(content_load_ram_file(0));
    ASSERT_TRUE(content_save_ram_file(0, false));
    EXPECT_EQ(read_file(path), "SRAM!!") << "nothing beside the part changed";
    fake_sram[2] = 'p';
    fake_sram[9] = 'x';
    log_lines.clear();
    ASSERT_TRUE(content_save_ram_file(0, false));
    EXPECT_EQ(read_file(path), std::string((const char *)fake_sram, sizeof(fake_sram)));
    EXPECT_TRUE(logged("wrote to save memory beside the SRAM"));
    std::vector<std::string> aside = kept_aside(names());
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(read_file(dir + "/" + aside[0]), "SRAM!!");
    // The next save writes the whole memory again, keeping nothing more.
    ASSERT_TRUE(content_save_ram_file(0, false));
    EXPECT_EQ(read_file(path).size(), sizeof(fake_sram));
    EXPECT_EQ(kept_aside(names()).size(), 1u);
    declare_parts(false);
}

// A save file at the end of a folder path so long that a name beside it, which is longer than the
// temporary name of a write, does not fit the system's path limit: the file itself can be
// written, but neither a link nor a copy of it can be kept aside. The path is
// <dir>/d.../e.../game.srm, `length` bytes in all.
std::string save_path_of_length(const std::string &dir, size_t length)
{
    std::string folder = dir + "/deep";
    EXPECT_EQ(mkdir(folder.c_str(), 0700), 0);
    while (length - folder.size() > 250)
    {
        folder += "/" + std::string(200, 'd');
        EXPECT_EQ(mkdir(folder.c_str(), 0700), 0);
    }
    folder += "/" + std::string(length - folder.size() - 10, 'e');
    EXPECT_EQ(mkdir(folder.c_str(), 0700), 0);
    return folder + "/game.srm";
}

size_t lines_with(const std::vector<std::string> &lines, const std::string &text)
{
    return (size_t)std::count_if(lines.begin(), lines.end(),
                                 [&](const std::string &l)
                                 { return l.find(text) != std::string::npos; });
}

// A save file whose copy could not be kept aside where the save RAM written back would replace
// it (shorter than the core's save RAM and of no part's size, longer than it, or a part's save
// the game wrote beside) is not written over for the rest of the run: the autosave leaves it (a
// failure logged once at most), the save at close fails and leaves the memory in a recovery file,
// and the log and the screen say once that it is not written over. The next load of the path
// decides anew.
TEST_F(SaveRam, FileThatCouldNotBeKeptAsideIsNotWrittenOver)
{
    // The temporary name of a write adds ".<pid>.<n>.tmp" to the path, a name aside
    // ".<date>-<time>.<pid>.<n>.bad": with the counters below a million, the first fits the
    // path limit (4095 bytes) and the second does not.
    const size_t pid_digits = std::to_string(getpid()).size();
    const std::string path = save_path_of_length(dir, 4083 - pid_digits);
    ASSERT_EQ(path.size(), 4083 - pid_digits);
    const std::string folder = path.substr(0, path.size() - 9);
    frontend_state_t *st = frontend_state_get_ptr();
    std::snprintf(st->globals.name_savefile, sizeof(st->globals.name_savefile), "%s", path.c_str());
    save_file_list_fill(st);
    // The recovery files go to the configuration folder.
    const std::string config_home = dir + "/xdg";
    struct config_home_guard
    {
        const char *old = std::getenv("XDG_CONFIG_HOME");
        std::string saved = old ? old : "";
        ~config_home_guard()
        {
            if (old)
                setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
            else
                unsetenv("XDG_CONFIG_HOME");
            declare_parts(false);
            osd_msg_queue_deinit();
        }
    } guard;
    setenv("XDG_CONFIG_HOME", config_home.c_str(), 1);
    const struct
    {
        const char *name;
        size_t size;
        size_t changed;        // the byte of save RAM the game changes
        bool held_by_autosave; // the autosave's write finds the file cannot be kept
    } cases[] = {
        {"shorter, of no part's size", 5, 0, false},
        {"longer than the save RAM", 20, 0, false},
        {"a part's save, written beside the part", 6, 2, true},
    };
    declare_parts(true);
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(std::system(("rm -rf '" + config_home + "'").c_str()), 0);
        std::string file;
        for (size_t i = 0; i < c.size; i++)
            file += (char)('A' + i);
        write_file(path, file);
        std::memset(fake_sram, 'c', sizeof(fake_sram));
        log_lines.clear();
        osd_msg_queue_init();
        ASSERT_TRUE(content_load_ram_file(0));

        // The game runs with the autosave on and changes its save RAM.
        unsigned long writes = autosave_write_count(), failures = autosave_failure_count();
        ASSERT_TRUE(autosave_init_interval(1));
        autosave_lock();
        fake_sram[c.changed] = 'z';
        autosave_unlock();
        unsigned long passes = autosave_pass_count();
        EXPECT_TRUE(app_process::wait_until([&] { return autosave_pass_count() >= passes + 5; }));
        autosave_deinit();
        EXPECT_EQ(read_file(path), file);
        EXPECT_EQ(autosave_write_count(), writes);
        EXPECT_EQ(autosave_failure_count() - failures, c.held_by_autosave ? 1u : 0u);
        EXPECT_EQ(lines_with(log_lines, "[Autosave]: Failed"), c.held_by_autosave ? 1u : 0u);
        // On screen (each message shown replaces those before it).
        const char *shown = message_queue_pull(osd_msg_queue_get());
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(std::string(shown),
                  "\"" + path + "\" could not be kept aside; it is not written over.");

        // The save at close.
        EXPECT_FALSE(content_save_ram_file(0, false));
        EXPECT_EQ(read_file(path), file);
        EXPECT_EQ(lines_with(log_lines, "could not be kept aside; it is not written over"), 1u);
        DIR *d = opendir((config_home + "/quorvane").c_str());
        ASSERT_NE(d, nullptr);
        std::string recovery;
        while (struct dirent *e = readdir(d))
            if (std::strncmp(e->d_name, "Quorvane-recovery-", 18) == 0)
                recovery = e->d_name;
        closedir(d);
        ASSERT_FALSE(recovery.empty());
        EXPECT_EQ(read_file(config_home + "/quorvane/" + recovery),
                  std::string((const char *)fake_sram, sizeof(fake_sram)));
        // Nothing else was left beside the file.
        d = opendir(folder.c_str());
        ASSERT_NE(d, nullptr);
        std::vector<std::string> beside;
        while (struct dirent *e = readdir(d))
            if (e->d_name[0] != '.')
                beside.emplace_back(e->d_name);
        closedir(d);
        EXPECT_EQ(beside, std::vector<std::string>{"game.srm"});
    }

    // A save of the core's size at the same path needs no copy: the next load ends the hold, and
    // the file is written.
    write_file(path, std::string(sizeof(fake_sram), 'o'));
    ASSERT_TRUE(content_load_ram_file(0));
    fake_sram[0] = 'w';
    EXPECT_TRUE(content_save_ram_file(0, false));
    EXPECT_EQ(read_file(path), std::string((const char *)fake_sram, sizeof(fake_sram)));
}

// A save file that is a link: the write goes to the link's target, the link stays. A read-only
// save, or a link to a device, is left as it is, with a line in the log.
TEST_F(SaveRam, LinksAreWrittenThroughAndReadOnlyFilesKept)
{
    std::string path = dir + "/game.srm", target = dir + "/real/game.srm";
    write_file(target, std::string(16, 'o'));
    ASSERT_EQ(symlink("real/game.srm", path.c_str()), 0);
    ASSERT_TRUE(content_load_ram_file(0));
    EXPECT_EQ(fake_sram[3], 'o');
    std::memset(fake_sram, 'n', sizeof(fake_sram));
    for (bool compress : {false, true})
    {
        SCOPED_TRACE(compress);
        ASSERT_TRUE(content_save_ram_file(0, compress));
        struct stat st;
        ASSERT_EQ(lstat(path.c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        ASSERT_TRUE(content_load_ram_file(0));
        EXPECT_EQ(fake_sram[15], 'n');
        EXPECT_EQ(names(), (std::vector<std::string>{"game.srm", "real"}));
    }

    ASSERT_EQ(unlink(path.c_str()), 0);
    write_file(path, std::string(16, 'r'));
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    EXPECT_FALSE(content_write_file(path.c_str(), fake_sram, sizeof(fake_sram), false));
    EXPECT_TRUE(logged("is read-only; it is left as it is"));
    EXPECT_EQ(read_file(path), std::string(16, 'r'));
    ASSERT_EQ(unlink(path.c_str()), 0);
    ASSERT_EQ(symlink("/dev/null", path.c_str()), 0);
    EXPECT_FALSE(content_write_file(path.c_str(), fake_sram, sizeof(fake_sram), false));
    EXPECT_TRUE(logged("is not a regular file; it is left as it is"));
    struct stat st;
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

// A save file the user puts in place while the game runs (renamed over it, or written anew) is
// kept aside before the game's save RAM replaces it; one that only this program wrote is not.
TEST_F(SaveRam, FileChangedOnDiskIsKeptAsideBeforeItIsWritten)
{
    std::string path = dir + "/game.srm";
    const struct
    {
        const char *name;
        bool before_load; // the file is there when the game starts
        bool rename;      // the user's file is renamed over the save (else written in place)
    } cases[] = {{"renamed over a loaded save", true, true},
                 {"written over a loaded save", true, false},
                 {"put where there was no save", false, true}};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(std::system(("rm -f '" + dir + "'/game.srm*").c_str()), 0);
        if (c.before_load)
            write_file(path, std::string(sizeof(fake_sram), 'o'));
        content_load_ram_file(0);
        std::memset(fake_sram, 'g', sizeof(fake_sram));
        // A save of the game's own is no change of the user's.
        ASSERT_TRUE(content_save_ram_file(0, false));
        EXPECT_EQ(names(), (std::vector<std::string>{"game.srm", "real"}));

        std::string users(sizeof(fake_sram), 'u');
        if (c.rename)
        {
            write_file(dir + "/real/new.srm", users);
            ASSERT_EQ(rename((dir + "/real/new.srm").c_str(), path.c_str()), 0);
        }
        else
            write_file(path, users + "longer");
        log_lines.clear();
        ASSERT_TRUE(content_save_ram_file(0, false));
        EXPECT_EQ(read_file(path), std::string(sizeof(fake_sram), 'g'));
        std::vector<std::string> now = names();
        ASSERT_EQ(now.size(), 3u);
        EXPECT_EQ(read_file(dir + "/" + now[1]), c.rename ? users : users + "longer");
        EXPECT_TRUE(logged("changed on disk since it was loaded; it was kept as"));

        // The next save finds only its own file: nothing more is kept.
        log_lines.clear();
        ASSERT_TRUE(content_save_ram_file(0, false));
        EXPECT_EQ(names().size(), 3u);
        EXPECT_FALSE(logged("kept as"));
    }
}
