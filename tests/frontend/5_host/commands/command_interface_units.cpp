// The command parser and the memory-map lookup with a host of the test's own.
#include "5_host/commands/command_interface.h"

#include <gtest/gtest.h>

#include <log/log.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{

std::vector<std::string> replies;
void capture_reply(cmd_iface_t *, const char *data, size_t len)
{
    replies.emplace_back(data, len);
}

uint8_t ram[16];
uint8_t rom[8] = {1, 2, 3, 4, 5, 6, 7, 8};
vexa_memory_descriptor descs[3];
unsigned desc_count;

const vexa_memory_descriptor *map(unsigned *count)
{
    *count = desc_count;
    return descs;
}

class Parser : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::memset(&iface, 0, sizeof iface);
        iface.reply = capture_reply;
        replies.clear();
        std::memset(ram, 0, sizeof ram);
        std::memset(descs, 0, sizeof descs);
        descs[0].ptr = ram;
        descs[0].start = 0x100;
        descs[0].len = sizeof ram;
        // A descriptor matched through its select mask.
        descs[1].ptr = rom;
        descs[1].start = 0x2000;
        descs[1].select = 0xFFFF7FF8;
        descs[1].len = sizeof rom;
        descs[1].flags = VEXA_MEMDESC_CONST;
        descs[2].start = 0x3000;
        descs[2].len = 4;
        desc_count = 3;
        cmd_iface_host host{};
        host.memory_map = map;
        cmd_iface_set_host(&host);
    }
    cmd_iface_t iface;
};

TEST_F(Parser, HotkeysAndLines)
{
    cmd_iface_parse_text(&iface, "QUIT\n\nPAUSE_TOGGLE\nQUIT \nFRAMEADVANCE\r\n");
    EXPECT_EQ(iface.state[44], 1);
    EXPECT_EQ(iface.state[49], 1);
    EXPECT_EQ(iface.state[50], 0) << "a carriage return stays part of the line";
    EXPECT_TRUE(replies.empty());
    cmd_iface_parse_line(&iface, "MENU_B");
    EXPECT_EQ(iface.state[0], 1);
    EXPECT_TRUE(cmd_iface_command_is_valid("VERSION"));
    EXPECT_TRUE(cmd_iface_command_is_valid("READ_CORE_RAM 0 1"));
    EXPECT_FALSE(cmd_iface_command_is_valid("VERSIONX"));
    EXPECT_FALSE(cmd_iface_command_is_valid("QUIT "));
}

TEST_F(Parser, MemoryCommandsStayInsideTheirRegion)
{
    struct
    {
        const char *line;
        const char *reply;
    } cases[] = {
        {"WRITE_CORE_MEMORY 10e 1 2 3 4 5", "WRITE_CORE_MEMORY 10e 2\n"},
        {"READ_CORE_MEMORY 10e 100", "READ_CORE_MEMORY 10e 01 02\n"},
        {"READ_CORE_MEMORY 2002 3", "READ_CORE_MEMORY 2002 03 04 05\n"},
        {"READ_CORE_MEMORY 2006 9", "READ_CORE_MEMORY 2006 07 08\n"},
        {"WRITE_CORE_MEMORY 2000 9", "WRITE_CORE_MEMORY 2000 -1 descriptor data is readonly\n"},
        {"READ_CORE_MEMORY 3000 1", "READ_CORE_MEMORY 3000 -1 no data for descriptor\n"},
        {"READ_CORE_MEMORY 80000000 4", "READ_CORE_MEMORY 80000000 -1 no descriptor for address\n"},
        {"READ_CORE_RAM 10f 5", "READ_CORE_RAM 10f 02\n"},
        {"READ_CORE_RAM 0 1", "READ_CORE_RAM 0 -1\n"},
        {"WRITE_CORE_MEMORY 100 aa zz bb", "WRITE_CORE_MEMORY 100 1\n"},
    };
    for (const auto &c : cases)
    {
        replies.clear();
        cmd_iface_parse_line(&iface, c.line);
        ASSERT_EQ(replies.size(), 1u) << c.line;
        EXPECT_EQ(replies[0], c.reply) << c.line;
    }
    EXPECT_EQ(ram[0], 0xAA);
    EXPECT_EQ(ram[1], 0x00) << "parsing stops at the first token that is not a number";

    replies.clear();
    cmd_iface_parse_line(&iface, "WRITE_CORE_RAM 100 11 22 ");
    EXPECT_TRUE(replies.empty());
    EXPECT_EQ(ram[0], 0x11);
    EXPECT_EQ(ram[1], 0x22);
    EXPECT_EQ(ram[2], 0x00);
    cmd_iface_parse_line(&iface, "WRITE_CORE_RAM 2000 1");
    EXPECT_EQ(rom[0], 1) << "constant memory is not written";

    desc_count = 0;
    replies.clear();
    cmd_iface_parse_line(&iface, "READ_CORE_MEMORY 80000000 4");
    EXPECT_EQ(replies.at(0), "READ_CORE_MEMORY 80000000 -1 no memory map defined\n");
    cmd_iface_parse_line(&iface, "READ_CORE_RAM 100");
    EXPECT_EQ(replies.size(), 1u) << "only an address: no reply";
}

// Addresses are 32 bits: a longer one is malformed, never cut to its low bits (which read and wrote
// the memory at those), and a count past 32 bits is a large count, not its low bits.
TEST_F(Parser, NumbersBeyondThirtyTwoBitsAreNotCut)
{
    struct
    {
        const char *line;
        const char *reply; // nullptr: no reply
    } cases[] = {
        {"READ_CORE_MEMORY 100000100 4", nullptr},
        {"READ_CORE_RAM 100000100 4", nullptr},
        {"READ_CORE_MEMORY ffffffff00000100 4", nullptr},
        {"WRITE_CORE_MEMORY 100000100 aa", "WRITE_CORE_MEMORY 0 -1 no descriptor for address\n"},
        {"READ_CORE_MEMORY 100 4294967298",
         "READ_CORE_MEMORY 100 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n"},
        {"READ_CORE_MEMORY 100 99999999999999999999999",
         "READ_CORE_MEMORY 100 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n"},
        {"READ_CORE_MEMORY ffffffff 1", "READ_CORE_MEMORY ffffffff -1 no descriptor for address\n"},
    };
    for (const auto &c : cases)
    {
        replies.clear();
        cmd_iface_parse_line(&iface, c.line);
        if (c.reply)
        {
            ASSERT_EQ(replies.size(), 1u) << c.line;
            EXPECT_EQ(replies[0], c.reply) << c.line;
        }
        else
            EXPECT_TRUE(replies.empty()) << c.line << " -> " << (replies.empty() ? "" : replies[0]);
    }
    cmd_iface_parse_line(&iface, "WRITE_CORE_RAM 100000100 bb");
    cmd_iface_parse_line(&iface, "WRITE_CORE_RAM 10000000000000100 cc");
    for (uint8_t b : ram)
        EXPECT_EQ(b, 0) << "an address past 32 bits wrote the memory at its low bits";
}

// With an address space of the host's own, the RAM commands use it (bounded by what it gives)
// and tell the host before any write.
uint8_t space[4] = {0x10, 0x20, 0x30, 0x40};
std::vector<std::string> writes;
uint8_t *space_pointer(uint32_t address, size_t *avail, bool for_write)
{
    if (address < 0x500 || address >= 0x504 || (for_write && address == 0x503))
        return nullptr;
    *avail = 0x504 - address;
    return space + (address - 0x500);
}
void note_write(const char *command)
{
    writes.emplace_back(command);
}

TEST_F(Parser, RamCommandsUseTheHostAddressSpace)
{
    cmd_iface_host host{};
    host.memory_map = map;
    host.ram_pointer = space_pointer;
    host.memory_written = note_write;
    cmd_iface_set_host(&host);
    writes.clear();

    cmd_iface_parse_line(&iface, "READ_CORE_RAM 502 9");
    cmd_iface_parse_line(&iface, "READ_CORE_RAM 100 1");
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[0], "READ_CORE_RAM 502 30 40\n");
    EXPECT_EQ(replies[1], "READ_CORE_RAM 100 -1\n") << "the memory map is not consulted";

    cmd_iface_parse_line(&iface, "WRITE_CORE_RAM 501 aa bb cc dd");
    EXPECT_EQ(space[1], 0xAA);
    EXPECT_EQ(space[3], 0xCC);
    cmd_iface_parse_line(&iface, "WRITE_CORE_RAM 503 1");
    EXPECT_EQ(space[3], 0xCC) << "refused for writing";
    cmd_iface_parse_line(&iface, "WRITE_CORE_MEMORY 100 7");
    EXPECT_EQ(ram[0], 7);
    EXPECT_EQ(writes, (std::vector<std::string>{"WRITE_CORE_RAM", "WRITE_CORE_MEMORY"}));
}

} // namespace

namespace
{
// What each poll of a scripted interface reads: the hotkey lines of that poll.
std::vector<std::vector<const char *>> script;
size_t script_at;
void scripted_poll(cmd_iface_t *iface)
{
    if (script_at < script.size())
        for (const char *line : script[script_at])
            cmd_iface_parse_line(iface, line);
    script_at++;
}
std::vector<std::pair<size_t, unsigned>> presses; // (poll, bind)
size_t poll_now;
void record_press(unsigned bind)
{
    presses.emplace_back(poll_now, bind);
}
} // namespace

// Every command is a press of its own: a hotkey asked for in polls that follow each other, or
// twice in one poll, is released in between (two frame advances in a row once ran one frame, the
// second taken as the first one held down, and two rewinds read in one poll rewound one frame),
// and none is lost. The hotkeys of one poll act together: a state load sent with a frame advance
// that must wait for its release waits with it (it once acted on a poll without the advance,
// where a paused game takes no state key, and was lost).
TEST(CommandPresses, CommandsInPollsInARowArePressesWithReleasesBetween)
{
    const struct
    {
        const char *what;
        std::vector<std::vector<const char *>> script;
        std::vector<std::pair<size_t, unsigned>> presses;
    } cases[] = {
        {"frame advances in a row",
         {{"FRAMEADVANCE", "PAUSE_TOGGLE"},
          {"FRAMEADVANCE"},
          {"FRAMEADVANCE"},
          {},
          {},
          {},
          {},
          {"PAUSE_TOGGLE"}},
         {{0, 49u}, {0, 50u}, {2, 50u}, {4, 50u}, {7, 49u}}},
        {"a state load with the next frame advance",
         {{"FRAMEADVANCE"}, {"FRAMEADVANCE", "LOAD_STATE"}, {}},
         {{0, 50u}, {2, 40u}, {2, 50u}}},
        {"rewinds asked for twice in one poll, then once more",
         {{"REWIND", "REWIND"}, {"REWIND"}, {}, {}, {}},
         {{0, 47u}, {2, 47u}, {4, 47u}}},
    };
    for (const auto &c : cases)
    {
        cmd_iface_t iface{};
        iface.poll = scripted_poll;
        void *handles[3] = {&iface, nullptr, nullptr};
        script = c.script;
        script_at = 0;
        presses.clear();
        for (poll_now = 0; poll_now < script.size(); poll_now++)
            cmd_iface_poll_all(handles, record_press);
        EXPECT_EQ(presses, c.presses) << c.what;
    }
}

// A sender that keeps the socket full cannot hold one poll: the datagrams beyond the per-poll
// bound stay queued for the next frame.
TEST(UdpInterface, OnePollReadsABoundedNumberOfDatagrams)
{
    int port = 0;
    cmd_iface_t *iface = nullptr;
    for (int p = 47000; p < 47100 && !iface; p++)
    {
        iface = cmd_iface_udp_new((uint16_t)p, nullptr);
        port = p;
    }
    ASSERT_NE(iface, nullptr);
    iface->reply = capture_reply; // each VERSION answers once
    const unsigned total = CMD_IFACE_MAX_DATAGRAMS + 10;
    const std::string cmd = "VERSION;127.0.0.1;" + std::to_string(port);
    for (unsigned i = 0; i < total; i++)
        ASSERT_TRUE(network_cmd_send(cmd.c_str()));
    std::vector<size_t> per_poll;
    for (int i = 0; i < 3; i++)
    {
        replies.clear();
        iface->poll(iface);
        per_poll.push_back(replies.size());
    }
    EXPECT_EQ(per_poll, (std::vector<size_t>{CMD_IFACE_MAX_DATAGRAMS, 10, 0}));
    iface->destroy(iface);
}

// Standard input is read by lines: a line with a NUL byte in it is dropped, and the lines after
// it run at once, whether they came in the same read or a later one.
TEST(StdinInterface, ALineWithANulByteIsDroppedAndTheNextLinesRun)
{
    using namespace std::string_literals;
    const struct
    {
        const char *what;
        std::vector<std::string> reads;
        size_t answers;
    } cases[] = {
        {"a NUL inside a line", {"VERSION\nVER\0SION\nVERSION\nVERSION\n"s}, 3},
        {"a NUL starting a line", {"\0VERSION\nVERSION\n"s}, 1},
        {"a NUL in a line cut across reads", {"VERSION\nVE\0"s, "RSION\nVERSION\n"s}, 2},
        {"a lone NUL line among others", {"\0\nVERSION\n\0\n\0\nVERSION\n"s}, 2},
    };
    int saved = dup(STDIN_FILENO);
    ASSERT_GE(saved, 0);
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.what);
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        ASSERT_EQ(dup2(fds[0], STDIN_FILENO), STDIN_FILENO);
        close(fds[0]);
        cmd_iface_t *iface = cmd_iface_stdin_new();
        ASSERT_NE(iface, nullptr);
        iface->reply = capture_reply;
        replies.clear();
        for (const std::string &r : c.reads)
        {
            ASSERT_EQ(write(fds[1], r.data(), r.size()), (ssize_t)r.size());
            iface->poll(iface);
        }
        EXPECT_EQ(replies.size(), c.answers);
        iface->destroy(iface);
        close(fds[1]);
    }
    dup2(saved, STDIN_FILENO);
    close(saved);
}

// A UDP socket on 127.0.0.1 at that port with address reuse on, as another local program (another
// user's too) can make it; -1 when the bind fails.
int reusing_socket(uint16_t port)
{
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, (sockaddr *)&a, sizeof(a)) != 0)
    {
        close(fd);
        return -1;
    }
    return fd;
}

// The command port cannot be shared: a program that binds it with address reuse while the
// interface runs is refused, and a port already taken that way refuses the interface.
TEST(UdpInterface, TheCommandPortIsNotShared)
{
    cmd_iface_t *iface = nullptr;
    uint16_t port = 0;
    for (uint16_t p = 47200; p < 47300 && !iface; p++)
        if ((iface = cmd_iface_udp_new(p, nullptr)) != nullptr)
            port = p;
    ASSERT_NE(iface, nullptr);
    int taker = reusing_socket(port);
    EXPECT_LT(taker, 0) << "another socket shares the running interface's port";
    if (taker >= 0)
        close(taker);
    iface->destroy(iface);

    int first = -1;
    for (uint16_t p = 47300; p < 47400 && first < 0; p++)
        if ((first = reusing_socket(p)) >= 0)
            port = p;
    ASSERT_GE(first, 0);
    iface = cmd_iface_udp_new(port, nullptr);
    EXPECT_EQ(iface, nullptr) << "the interface started on a port another socket holds";
    if (iface)
        iface->destroy(iface);
    close(first);
}

namespace
{

// What the log receives while a test runs.
std::string log_lines;
void capture_log(const char *text)
{
    log_lines += text;
}

struct log_capture
{
    bool was_verbose;
    log_capture() : was_verbose(verbosity_is_enabled())
    {
        verbosity_enable();
        cmd_iface_warnings_end();
        log_lines.clear();
        log_set_debugger_output(capture_log);
    }
    ~log_capture()
    {
        log_set_debugger_output(nullptr);
        if (!was_verbose)
            verbosity_disable();
    }
};

size_t lines_of(const std::string &text)
{
    size_t n = 0;
    for (char c : text)
        n += c == '\n';
    return n;
}

TEST(CommandWarnings, ReceivedTextIsQuotedEscapedAndCut)
{
    const struct
    {
        std::string text;
        std::string quoted;
    } cases[] = {
        {"HELLO", "HELLO"},
        {"a\"b\\c", "a\\x22b\\x5cc"},
        {std::string("\x1b[2J\x7f\xff", 6), "\\x1b[2J\\x7f\\xff"},
        {std::string(64, 'x'), std::string(64, 'x')},
        {std::string(1000, 'y'), std::string(64, 'y') + "... (1000 bytes)"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(cmd_iface_quote(c.text.c_str()), c.quoted);
}

// A flood of junk on the command port leaves a log of a few dozen lines, each quoting at most a
// bounded prefix, and the log still tells how many warnings it left out.
TEST(CommandWarnings, AFloodOfJunkCommandsKeepsTheLogSmall)
{
    cmd_iface_t iface{};
    iface.reply = capture_reply;
    const struct
    {
        const char *what;
        bool same_text;
    } cases[] = {{"every datagram different", false}, {"the same datagram again and again", true}};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.what);
        log_capture capture;
        const unsigned total = 100000;
        std::string junk(1000, 'j');
        std::snprintf(&junk[0], 12, "J%010u", 0u);
        junk[11] = 'j';
        for (unsigned i = 0; i < total; i++)
        {
            if (!c.same_text)
            {
                std::snprintf(&junk[0], 12, "J%010u", i);
                junk[11] = 'j';
            }
            cmd_iface_parse_line(&iface, junk.c_str());
        }
        cmd_iface_warnings_end();
        // Without the bound: 100,000 lines of over a kilobyte.
        EXPECT_LT(lines_of(log_lines), 60u);
        EXPECT_LT(log_lines.size(), 16u * 1024u);
        EXPECT_NE(log_lines.find("Unrecognized command \"J0000000000jjj"), std::string::npos);
        EXPECT_NE(log_lines.find("... (1000 bytes)\" received."), std::string::npos);
        if (c.same_text)
        {
            EXPECT_NE(log_lines.find("The last warning came "), std::string::npos);
        }
        // Everything left out is counted in the closing summary.
        size_t at = log_lines.find(" warning(s) about commands received were not written");
        ASSERT_NE(at, std::string::npos);
        unsigned long long unwritten =
            std::strtoull(log_lines.c_str() + log_lines.rfind(": ", at) + 2, nullptr, 10);
        size_t quoted = 0;
        for (size_t p = log_lines.find("Unrecognized command \""); p != std::string::npos;
             p = log_lines.find("Unrecognized command \"", p + 1))
            quoted++;
        EXPECT_EQ(unwritten + quoted, total) << log_lines;
    }
}

// A few mistyped commands are each written whole, as before.
TEST(CommandWarnings, OccasionalUnknownCommandsAreEachWritten)
{
    cmd_iface_t iface{};
    log_capture capture;
    for (const char *line : {"QUITT", "PAUSE", "QUITT", "VERSIONN"})
        cmd_iface_parse_line(&iface, line);
    EXPECT_EQ(lines_of(log_lines), 4u);
    EXPECT_NE(log_lines.find("Unrecognized command \"VERSIONN\" received."), std::string::npos);
}

} // namespace
