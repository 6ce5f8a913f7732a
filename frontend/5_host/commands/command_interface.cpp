// The command interface over UDP and standard input.
#include "5_host/commands/command_interface.h"
#include "1_base/services/host_msg.h"

#include <features/features_cpu.h>
#include <log/log.h>
#include <net/net_socket.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "4_platform/gfx/shaders/video_shader.h"

namespace
{

// Pairs the exact text of a hotkey command with the bind number that cmd_iface_poll_all() later
// hands to its press callback.
struct hotkey_row
{
    const char *name;
    unsigned bind;
};

// Each bind number indexes the interface's state, pressed and again arrays, so it must stay below
// CMD_IFACE_BINDS. cmd_iface_parse_line() searches this table before the action table and wants
// the whole line to be equal, so a hotkey takes no argument.
const hotkey_row cmd_iface_hotkey_table[] = {
    {"FAST_FORWARD", 36},
    {"FAST_FORWARD_HOLD", 37},
    {"SLOWMOTION", 38},
    {"SLOWMOTION_HOLD", 39},
    {"LOAD_STATE", 40},
    {"SAVE_STATE", 41},
    {"FULLSCREEN_TOGGLE", 42},
    {"CLOSE_CONTENT", 43},
    {"QUIT", 44},
    {"STATE_SLOT_PLUS", 45},
    {"STATE_SLOT_MINUS", 46},
    {"REWIND", 47},
    {"BSV_RECORD_TOGGLE", 48},
    {"PAUSE_TOGGLE", 49},
    {"FRAMEADVANCE", 50},
    {"RESET", 51},
    {"SHADER_NEXT", 52},
    {"SHADER_PREV", 53},
    {"CHEAT_INDEX_PLUS", 54},
    {"CHEAT_INDEX_MINUS", 55},
    {"CHEAT_TOGGLE", 56},
    {"SCREENSHOT", 57},
    {"MUTE", 58},
    {"OSK", 59},
    {"FPS_TOGGLE", 60},
    {"SEND_DEBUG_INFO", 61},
    {"NETPLAY_HOST_TOGGLE", 62},
    {"NETPLAY_GAME_WATCH", 63},
    {"VOLUME_UP", 65},
    {"VOLUME_DOWN", 66},
    {"OVERLAY_NEXT", 67},
    {"DISK_EJECT_TOGGLE", 68},
    {"DISK_NEXT", 69},
    {"DISK_PREV", 70},
    {"GRAB_MOUSE_TOGGLE", 71},
    {"UI_COMPANION_TOGGLE", 73},
    {"GAME_FOCUS_TOGGLE", 72},
    {"MENU_TOGGLE", 74},
    {"RECORDING_TOGGLE", 75},
    {"STREAMING_TOGGLE", 76},
    {"RUNAHEAD_TOGGLE", 77},
    {"MENU_UP", 4},
    {"MENU_DOWN", 5},
    {"MENU_LEFT", 6},
    {"MENU_RIGHT", 7},
    {"MENU_A", 8},
    {"MENU_B", 0},
    {"AI_SERVICE", 78},
};

// A handler gets the text after the command name and one blank, an empty string (not null) when
// there is none. Returning false makes cmd_iface_parse_line() log the command as failed; an answer
// to the sender goes through reply_text() instead.
typedef bool (*action_fn)(cmd_iface_t *iface, const char *arg);

// Declared ahead because the action table below takes the addresses of these handlers before their
// bodies.
bool cmd_iface_set_shader(cmd_iface_t *, const char *);
bool cmd_iface_version(cmd_iface_t *, const char *);
bool cmd_iface_get_status(cmd_iface_t *, const char *);
bool cmd_iface_get_config_param(cmd_iface_t *, const char *);
bool cmd_iface_show_msg(cmd_iface_t *, const char *);
bool cmd_iface_read_core_ram(cmd_iface_t *, const char *);
bool cmd_iface_write_core_ram(cmd_iface_t *, const char *);
bool cmd_iface_read_core_memory(cmd_iface_t *, const char *);
bool cmd_iface_write_core_memory(cmd_iface_t *, const char *);

struct action_row
{
    const char *name;
    action_fn handler;
    // Shown in the list of valid commands only; arguments are not checked against it.
    const char *arg_desc;
};

// No name here is the beginning of another one, and cmd_iface_parse_line() depends on that: it
// gives up at the first row whose name starts the line but is not followed by a blank or the end.
const action_row cmd_iface_action_table[] = {
    {"SET_SHADER", cmd_iface_set_shader, "<shader path>"},
    {"VERSION", cmd_iface_version, "No argument"},
    {"GET_STATUS", cmd_iface_get_status, "No argument"},
    {"GET_CONFIG_PARAM", cmd_iface_get_config_param, "<param name>"},
    {"SHOW_MSG", cmd_iface_show_msg, "No argument"},
    {"READ_CORE_RAM", cmd_iface_read_core_ram, "<address> <number of bytes>"},
    {"WRITE_CORE_RAM", cmd_iface_write_core_ram, "<address> <byte1> <byte2> ..."},
    {"READ_CORE_MEMORY", cmd_iface_read_core_memory, "<address> <number of bytes>"},
    {"WRITE_CORE_MEMORY", cmd_iface_write_core_memory, "<address> <byte1> <byte2> ..."},
};

// One set of hooks shared by all interfaces. Any hook may be null, so every use tests it first and
// falls back to an empty, zero or "unsupported" answer.
cmd_iface_host host_hooks;

// Sends an answer back over the interface the command came from. Without an interface or a reply
// function the text is dropped silently.
void reply_text(cmd_iface_t *iface, const std::string &text)
{
    if (iface && iface->reply)
        iface->reply(iface, text.data(), text.size());
}

// The attribute lets the compiler check the arguments against the format. It sits on a separate
// declaration because GCC does not accept it in this place on a definition.
std::string format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char *fmt, ...)
{
    // Longer results are cut to 511 characters, so long replies are built by appending short
    // pieces, such as one call per byte in the read commands.
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof(buf), fmt, ap);
    va_end(ap);
    return buf;
}

// A 32-bit hexadecimal address after optional blanks; *end is past it. False for no number, a
// negative one or one wider than 32 bits (never cut to its low bits, which would reach another
// address).
bool parse_address(const char *arg, uint32_t *address, const char **end)
{
    char *stop = nullptr;
    // strtoull reports overflow only through errno and does not clear it on success, so an old
    // ERANGE would otherwise refuse a good address.
    errno = 0;
    // Base 16 takes the digits with or without 0x: "10" and "0x10" both give 16. A minus sign
    // wraps the value, so "-1" becomes 0xFFFFFFFFFFFFFFFF and fails the 32-bit test below.
    unsigned long long v = std::strtoull(arg, &stop, 16);
    if (stop == arg || errno == ERANGE || v > 0xFFFFFFFFull)
        return false;
    *address = (uint32_t)v;
    *end = stop;
    return true;
}

// An address and a byte count ("%x %u"); false when either is missing or the address is not
// one. A count past 32 bits (or a negative one) stays large.
bool parse_address_count(const char *arg, uint32_t *address, unsigned *count)
{
    const char *p = nullptr;
    // A blank must follow the address directly, so "12zz 4" is refused instead of being read as
    // address 0x12.
    if (!parse_address(arg, address, &p) || (*p != ' ' && *p != '\t'))
        return false;
    char *stop = nullptr;
    errno = 0;
    // The count is decimal although the address is hexadecimal: "10 10" means 10 bytes from
    // address 16. An oversized count is kept as 0xFFFFFFFF here, and the callers lower it to
    // CMD_IFACE_MAX_READ.
    unsigned long long n = std::strtoull(p, &stop, 10);
    if (stop == p)
        return false;
    *count = (errno == ERANGE || n > 0xFFFFFFFFull) ? 0xFFFFFFFFu : (unsigned)n;
    return true;
}

// Next hexadecimal token; false at the end or at a token that is not a number.
bool next_hex_byte(const char **cursor, unsigned *value)
{
    const char *p = *cursor;
    while (*p == ' ' || *p == '\t')
        p++;
    // Asking for a hexadecimal digit first keeps strtoul from accepting a sign or from skipping a
    // line end as white space. The cast is needed because isxdigit is undefined for negative char
    // values.
    if (!std::isxdigit((unsigned char)*p))
        return false;
    char *end = nullptr;
    unsigned long v = std::strtoul(p, &end, 16);
    // A token with anything else stuck to its digits, such as "1G", is refused whole, and the
    // caller's cursor stays where it was. A token that is too wide keeps its low eight bits: "1FF"
    // yields 0xFF.
    if (*end && *end != ' ' && *end != '\t' && *end != '\r' && *end != '\n')
        return false;
    *value = (unsigned)(v & 0xFF);
    *cursor = end;
    return true;
}

// The result of applying the preset is the command's result, so a refused path shows up as a
// failed command in the log; nothing is sent back to the sender.
bool cmd_iface_set_shader(cmd_iface_t *, const char *arg)
{
    return video_shader_apply_preset_path_confined(arg);
}

bool cmd_iface_version(cmd_iface_t *iface, const char *)
{
    const char *v = host_hooks.version ? host_hooks.version() : "";
    std::string text = std::string(v).substr(0, 255) + "\n";
    reply_text(iface, text);
    return true;
}

// With content loaded the answer has the form "GET_STATUS PAUSED system,name,crc32=1a2b", the
// checksum being in hexadecimal without leading zeros. A missing hook leaves its field empty, or 0
// for the checksum.
bool cmd_iface_get_status(cmd_iface_t *iface, const char *)
{
    if (!host_hooks.content_loaded || !host_hooks.content_loaded())
    {
        reply_text(iface, "GET_STATUS CONTENTLESS");
        return true;
    }
    uint32_t crc = host_hooks.content_crc ? host_hooks.content_crc() : 0;
    const char *system = host_hooks.system_id ? host_hooks.system_id() : "";
    const char *base = host_hooks.content_basename ? host_hooks.content_basename() : "";
    bool paused = host_hooks.paused && host_hooks.paused();
    char reply[4096];
    std::snprintf(reply, sizeof(reply), "GET_STATUS %s %s,%s,crc32=%x\n",
                  paused ? "PAUSED" : "PLAYING", system ? system : "", base ? base : "", crc);
    reply_text(iface, reply);
    return true;
}

// An unknown parameter is still a successful command: the sender reads "unsupported" in place of
// the value.
bool cmd_iface_get_config_param(cmd_iface_t *iface, const char *arg)
{
    const char *value = host_hooks.config_param ? host_hooks.config_param(arg) : nullptr;
    char reply[8192];
    std::snprintf(reply, sizeof(reply), "GET_CONFIG_PARAM %s %s\n", arg,
                  value ? value : "unsupported");
    reply_text(iface, reply);
    return true;
}

bool cmd_iface_show_msg(cmd_iface_t *, const char *arg)
{
    if (host_hooks.show_msg)
        host_hooks.show_msg(arg);
    return true;
}

// Answers with the address and then the bytes, for example "READ_CORE_MEMORY 100 0A FF". When the
// lookup fails, its " -1 ..." message takes the place of the bytes, so the sender gets an answer
// either way.
bool cmd_iface_read_core_memory(cmd_iface_t *iface, const char *arg)
{
    uint32_t address = 0;
    unsigned count = 0;
    if (!parse_address_count(arg, &address, &count))
        return false;
    if (count > CMD_IFACE_MAX_READ)
        count = CMD_IFACE_MAX_READ;
    std::string reply = format("READ_CORE_MEMORY %x", address);
    char err[128];
    uint32_t avail = 0;
    const uint8_t *data = cmd_iface_memdesc_lookup(address, &avail, false, err, sizeof(err));
    if (!data)
    {
        reply += err;
    }
    else
    {
        // avail ends with the descriptor that holds the address, so a read is shortened there and
        // does not run on into the next descriptor.
        unsigned n = count < avail ? count : avail;
        for (unsigned i = 0; i < n; i++)
            reply += format(" %02X", data[i]);
        reply += "\n";
    }
    reply_text(iface, reply);
    return true;
}

// The byte at a core address in the achievements address space, or in the memory map when the
// host gives no such space.
uint8_t *ram_lookup(uint32_t address, size_t *avail, bool for_write)
{
    *avail = 0;
    // When the host supplies this hook its answer is final: a null from it is not followed by a
    // search of the memory map.
    if (host_hooks.ram_pointer)
        return host_hooks.ram_pointer(address, avail, for_write);
    char err[128];
    uint32_t n = 0;
    uint8_t *data = cmd_iface_memdesc_lookup(address, &n, for_write, err, sizeof(err));
    *avail = n;
    return data;
}

// Differs from READ_CORE_MEMORY in going through ram_lookup(), and in answering a failed lookup
// with a bare -1 and no reason.
bool cmd_iface_read_core_ram(cmd_iface_t *iface, const char *arg)
{
    uint32_t address = 0;
    unsigned count = 0;
    if (!parse_address_count(arg, &address, &count))
        return true;
    if (count > CMD_IFACE_MAX_READ)
        count = CMD_IFACE_MAX_READ;
    std::string reply = format("READ_CORE_RAM %x", address);
    size_t avail = 0;
    const uint8_t *data = ram_lookup(address, &avail, false);
    if (!data)
    {
        reply += " -1\n";
    }
    else
    {
        size_t n = count < avail ? count : avail;
        for (size_t i = 0; i < n; i++)
            reply += format(" %.2X", data[i]);
        reply += "\n";
    }
    reply_text(iface, reply);
    return true;
}

// Stores bytes until the room or the readable tokens run out, and returns how many were stored.
// With avail 2 and " AA BB CC" it writes AA and BB and returns 2; with " AA x BB" it stops after
// AA and returns 1.
unsigned write_bytes(uint8_t *data, size_t avail, const char *cursor)
{
    unsigned written = 0;
    unsigned value = 0;
    while (written < avail && next_hex_byte(&cursor, &value))
        data[written++] = (uint8_t)value;
    return written;
}

// Skips the address token; null when it is not an address.
const char *after_address(const char *arg, uint32_t *address)
{
    const char *end = nullptr;
    return parse_address(arg, address, &end) ? end : nullptr;
}

bool cmd_iface_write_core_ram(cmd_iface_t *, const char *arg)
{
    uint32_t address = 0;
    const char *rest = after_address(arg, &address);
    if (!rest)
        return false;
    size_t avail = 0;
    uint8_t *data = ram_lookup(address, &avail, true);
    if (!data)
        return false;
    if (host_hooks.memory_written)
        host_hooks.memory_written("WRITE_CORE_RAM");
    write_bytes(data, avail, rest);
    return true;
}

// The sender always gets an answer: the number of bytes stored, which may be smaller than the
// number sent, or -1 with a reason. The command therefore counts as done even when nothing was
// written.
bool cmd_iface_write_core_memory(cmd_iface_t *iface, const char *arg)
{
    uint32_t address = 0;
    const char *rest = after_address(arg, &address);
    std::string reply = format("WRITE_CORE_MEMORY %x", rest ? address : 0);
    // Filled in advance for an argument whose address cannot be parsed, since the lookup, which
    // would otherwise write the reason, is then not called.
    char err[128] = " -1 no descriptor for address\n";
    uint32_t avail = 0;
    uint8_t *data =
        rest ? cmd_iface_memdesc_lookup(address, &avail, true, err, sizeof(err)) : nullptr;
    if (!data)
        reply += err;
    else
    {
        reply += format(" %u\n", write_bytes(data, avail, rest));
        if (host_hooks.memory_written)
            host_hooks.memory_written("WRITE_CORE_MEMORY");
    }
    reply_text(iface, reply.substr(0, 127));
    return true;
}

// Warnings about text from the command port (unrecognized or failed commands). Anybody who can
// send to the port chooses that text, so a warning quotes only an escaped prefix of it, a warning
// that only repeats the one before is counted instead of written, and past the first few warnings
// of a stretch only every power-of-two-th is written, with how many went unwritten. A quiet minute
// ends the stretch.
struct noisy_warnings
{
    std::string last;   // the text of the last warning written
    uint64_t repeats;   // warnings of that same text since, not written
    uint64_t count;     // warnings in this stretch
    uint64_t unwritten; // of them, not written (repeats included)
    int64_t last_usec;  // when the last one came
};

// One record for all interfaces, so commands from standard input and from the network count
// towards the same stretch and the same limits.
noisy_warnings &command_warnings(void)
{
    static noisy_warnings value;
    return value;
}

// With 16 written freely, the next numbers that may be written are the 32nd, 64th, 128th warning
// and so on.
const uint64_t NOISY_WRITTEN_FREELY = 16;
const int64_t NOISY_QUIET_USEC = 60 * 1000000LL;

// Tells how often the last written text came again and starts that count anew. The unwritten total
// is left alone, because it covers the whole stretch.
void noisy_flush(noisy_warnings *w)
{
    if (w->repeats)
        log_warn("[Command]: The last warning came %llu more time(s).\n",
                 (unsigned long long)w->repeats);
    w->repeats = 0;
}

// Ends a stretch: what went unwritten is told.
void noisy_end(noisy_warnings *w)
{
    noisy_flush(w);
    if (w->unwritten)
        log_warn("[Command]: %llu warning(s) about commands received were not written.\n",
                 (unsigned long long)w->unwritten);
    *w = noisy_warnings{};
}

// Decides whether a warning is written, counted as a repeat or only counted as unwritten. The
// order matters: the old stretch is closed before this warning is counted, and repeats are told
// before a new text replaces the one they refer to.
void noisy_warn(noisy_warnings *w, const std::string &text, bool error = false)
{
    int64_t now = cpu_features_get_time_usec();
    // The quiet time is noticed only when the next warning arrives. Without one, the closing
    // summary waits for cmd_iface_warnings_end().
    if (w->count && now - w->last_usec > NOISY_QUIET_USEC)
        noisy_end(w);
    w->last_usec = now;
    w->count++;
    // A power of two has a single bit set, so count & (count - 1) is zero: 32 & 31 gives 0, while
    // 33 & 32 gives 32.
    bool milestone = w->count > NOISY_WRITTEN_FREELY && (w->count & (w->count - 1)) == 0;
    // A repeat is not written again even at a milestone; there only the number of repeats
    // collected so far is told.
    if (text == w->last)
    {
        w->repeats++;
        w->unwritten++;
        if (milestone)
            noisy_flush(w);
        return;
    }
    if (w->count > NOISY_WRITTEN_FREELY && !milestone)
    {
        w->unwritten++;
        return;
    }
    noisy_flush(w);
    // The text is passed to the log as an argument of "%s" and not as the format, so a percent
    // sign in it stays plain text.
    void (*write)(const char *, ...) = error ? log_error : log_warn;
    if (w->count > NOISY_WRITTEN_FREELY)
        write("%s (%llu warnings about commands so far, %llu of them not written)\n", text.c_str(),
              (unsigned long long)w->count, (unsigned long long)w->unwritten);
    else
        write("%s\n", text.c_str());
    w->last = text;
}

// Allocated with calloc and released with free, so it must stay plain data without constructors or
// destructors. addr holds the sender of the latest datagram, and addr_len is 0 until one has
// arrived.
struct udp_data
{
    int fd;
    sockaddr_storage addr;
    socklen_t addr_len;
};

// Runs the waiting datagrams, at most CMD_IFACE_MAX_DATAGRAMS in one call, so that a flood of them
// cannot hold up the frame. What is left over stays in the socket for the next poll.
void cmd_iface_udp_poll(cmd_iface_t *iface)
{
    udp_data *d = (udp_data *)iface->data;
    if (d->fd < 0)
        return;
    pollfd pfd = {d->fd, POLLIN, 0};
    if (::poll(&pfd, 1, 0) <= 0)
        return;
    for (unsigned count = 0; count < CMD_IFACE_MAX_DATAGRAMS; count++)
    {
        char buf[1024];
        d->addr_len = sizeof(d->addr);
        // One byte is kept back for the terminator, so a datagram longer than 1023 bytes is cut.
        // The sender's address is stored before the text is parsed, which makes replies sent
        // during parsing go to the sender of this very datagram.
        ssize_t n = recvfrom(d->fd, buf, sizeof(buf) - 1, 0, (sockaddr *)&d->addr, &d->addr_len);
        if (n <= 0)
            break;
        buf[n] = '\0';
        cmd_iface_parse_text(iface, buf);
    }
}

void cmd_iface_udp_reply(cmd_iface_t *iface, const char *data, size_t len)
{
    udp_data *d = (udp_data *)iface->data;
    if (d->fd >= 0 && d->addr_len > 0)
        sendto(d->fd, data, len, MSG_NOSIGNAL, (sockaddr *)&d->addr, d->addr_len);
}

// Frees the interface itself as well as its data, so the caller must drop its handle afterwards,
// as cmd_iface_deinit() does.
void cmd_iface_udp_destroy(cmd_iface_t *iface)
{
    udp_data *d = (udp_data *)iface->data;
    if (d && d->fd >= 0)
        close(d->fd);
    std::free(d);
    std::free(iface);
}

// What standard input has delivered of a line not yet ended.
struct stdin_data
{
    bool closed;   // end of input: nothing more is read
    bool skipping; // inside a line too long for the buffer, dropped up to its end
    size_t used;
    char buf[4096];
};

// Reads what is waiting on standard input without blocking the frame, and runs each complete line.
void cmd_iface_stdin_poll(cmd_iface_t *iface)
{
    stdin_data *d = (stdin_data *)iface->data;
    for (unsigned reads = 0; !d->closed && reads < CMD_IFACE_MAX_DATAGRAMS; reads++)
    {
        pollfd pfd = {STDIN_FILENO, POLLIN, 0};
        if (::poll(&pfd, 1, 0) <= 0)
            return;
        // Standard input is not an open descriptor. Marking it closed saves asking again at every
        // poll.
        if (pfd.revents & POLLNVAL)
        {
            d->closed = true;
            return;
        }
        ssize_t n = read(STDIN_FILENO, d->buf + d->used, sizeof(d->buf) - 1 - d->used);
        if (n <= 0)
        {
            // A zero result is the end of input and final. EINTR and EAGAIN are passing
            // conditions, so the next poll tries again; other errors close the input for good.
            if (n == 0 || (errno != EINTR && errno != EAGAIN))
                d->closed = true;
            return;
        }
        d->used += (size_t)n;
        // Lines are found by their ends, not as C strings: a NUL byte inside one cannot hide the
        // lines after it.
        size_t at = 0;
        // Still inside a line that was too long: everything up to its end is thrown away, and
        // normal parsing resumes at the byte after the line end.
        if (d->skipping)
        {
            const char *nl = (const char *)std::memchr(d->buf, '\n', d->used);
            if (!nl)
            {
                d->used = 0;
                continue;
            }
            d->skipping = false;
            at = (size_t)(nl - d->buf) + 1;
        }
        // Runs each complete line in place. With "MUTE\nQUI" buffered, MUTE is run, at becomes 5,
        // and the three bytes "QUI" are kept for the next read to complete.
        for (char *nl; (nl = (char *)std::memchr(d->buf + at, '\n', d->used - at)) != nullptr;)
        {
            size_t len = (size_t)(nl - (d->buf + at));
            if (std::memchr(d->buf + at, '\0', len))
                log_warn("[Command]: A line with a NUL byte on standard input was dropped.\n");
            else
            {
                *nl = '\0';
                cmd_iface_parse_text(iface, d->buf + at);
            }
            at += len + 1;
        }
        size_t rest = d->used - at;
        // Only a full buffer without any line end leaves this much over. It has to be emptied
        // here, since the next read would otherwise have no room and its zero result would pass
        // for the end of input.
        if (rest == sizeof(d->buf) - 1)
        {
            log_warn("[Command]: A line of more than %u bytes on standard input was dropped.\n",
                     (unsigned)(sizeof(d->buf) - 1));
            d->skipping = true;
            rest = 0;
        }
        // The unfinished line moves to the front of the buffer. Source and target may overlap,
        // hence memmove and not memcpy.
        std::memmove(d->buf, d->buf + at, rest);
        d->used = rest;
    }
}

void cmd_iface_stdin_reply(cmd_iface_t *, const char *data, size_t len)
{
    std::fwrite(data, 1, len, stdout);
    std::fflush(stdout);
}

void cmd_iface_stdin_destroy(cmd_iface_t *iface)
{
    std::free(iface->data);
    std::free(iface);
}

} // namespace

// The hooks are copied, so the caller's record need not outlive the call. Null takes all hooks
// away.
void cmd_iface_set_host(const cmd_iface_host *host)
{
    host_hooks = host ? *host : cmd_iface_host{};
}

// Returns a pointer to the byte and, in avail, how many bytes follow up to the descriptor's end,
// itself included. On failure it returns null with avail 0 and writes the reason to reply, which
// may be null; on success reply is left untouched.
uint8_t *cmd_iface_memdesc_lookup(uint32_t address, uint32_t *avail, bool for_write, char *reply,
                                  size_t reply_size)
{
    unsigned count = 0;
    const vexa_memory_descriptor *desc =
        host_hooks.memory_map ? host_hooks.memory_map(&count) : nullptr;
    const char *error = nullptr;
    *avail = 0;
    if (!desc || count == 0)
    {
        error = " -1 no memory map defined\n";
    }
    else
    {
        const vexa_memory_descriptor *match = nullptr;
        // The first matching descriptor wins, even if it then proves to have no data or to be
        // read-only; later ones are not tried. Their order in the map therefore matters.
        for (unsigned i = 0; i < count && !match; i++)
        {
            const vexa_memory_descriptor *d = &desc[i];
            // Without select bits the descriptor is a plain range. With them, the selected address
            // bits must equal those of start as well: start 0x20000, select 0xF0000 and len
            // 0x10000 match address 0x21234.
            if (d->select == 0)
            {
                if (address >= d->start && address - d->start < d->len)
                    match = d;
            }
            else if (((d->start ^ address) & d->select) == 0 && address - d->start < d->len)
            {
                match = d;
            }
        }
        if (!match)
            error = " -1 no descriptor for address\n";
        else if (!match->ptr)
            error = " -1 no data for descriptor\n";
        else if (for_write && (match->flags & VEXA_MEMDESC_CONST))
            error = " -1 descriptor data is readonly\n";
        else
        {
            // For start 0x20000, len 0x10000 and address 0x21234, into is 0x1234 and 0xEDCC bytes
            // are left. The descriptor's own offset is added to the pointer only and does not
            // shorten what is left.
            size_t into = (size_t)address - match->start;
            size_t left = match->len - into;
            *avail = left > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)left;
            return (uint8_t *)match->ptr + match->offset + into;
        }
    }
    if (reply && reply_size)
        std::snprintf(reply, reply_size, "%s", error);
    return nullptr;
}

namespace
{

// Presses of a hotkey beyond the 255 that may wait are not done: said, never dropped unseen.
void warn_presses_dropped(unsigned bind, unsigned count)
{
    const char *name = "?";
    for (const hotkey_row &row : cmd_iface_hotkey_table)
        if (row.bind == bind)
            name = row.name;
    noisy_warn(&command_warnings(), std::string("255 presses of ") + name + " wait already: " +
                                        std::to_string(count) + " more not done.");
}

} // namespace

// Expects one line without its line end. A hotkey is only counted here and pressed later by
// cmd_iface_poll_all(), whereas an action runs at once, so an action in a datagram takes effect
// before the hotkeys listed ahead of it.
void cmd_iface_parse_line(cmd_iface_t *iface, const char *line)
{
    for (const hotkey_row &row : cmd_iface_hotkey_table)
    {
        if (std::strcmp(line, row.name) == 0)
        {
            // Each request is a press of its own, also when several come in one poll.
            if (iface->state[row.bind] < 255)
                iface->state[row.bind]++;
            else
                warn_presses_dropped(row.bind, 1);
            return;
        }
    }
    for (const action_row &row : cmd_iface_action_table)
    {
        size_t len = std::strlen(row.name);
        if (std::strncmp(line, row.name, len) != 0)
            continue;
        // The name is merely the beginning of a longer word, such as "VERSIONS", which is reported
        // below as unrecognized.
        if (line[len] != ' ' && line[len] != '\0')
            break;
        const char *arg = line[len] ? line + len + 1 : line + len;
        // The text is quoted because it comes from the sender: line ends and control bytes in it
        // could otherwise forge lines in the log.
        if (!row.handler(iface, arg))
            noisy_warn(&command_warnings(), "Command \"" + cmd_iface_quote(arg) + "\" failed.",
                       true);
        return;
    }
    noisy_warn(&command_warnings(),
               std::string("Unrecognized command \"") + cmd_iface_quote(line) + "\" received.");
}

// Keeps printable ASCII and writes other bytes, quotes and backslashes as \x and two hexadecimal
// digits, so a quote becomes \x22. The limit applies to source bytes, and the result can be about
// four times as long; a cut text ends with its full length.
std::string cmd_iface_quote(const char *text)
{
    static const char hex[] = "0123456789abcdef";
    std::string out;
    size_t len = std::strlen(text);
    size_t shown = len < CMD_IFACE_QUOTE_MAX ? len : CMD_IFACE_QUOTE_MAX;
    for (size_t i = 0; i < shown; i++)
    {
        unsigned char c = (unsigned char)text[i];
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\')
            out += (char)c;
        else
        {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    if (shown < len)
        out += "... (" + std::to_string(len) + " bytes)";
    return out;
}

// Runs each line of a text, skipping empty ones. The last line needs no line end, unlike on
// standard input, because a datagram is complete in itself.
void cmd_iface_parse_text(cmd_iface_t *iface, const char *text)
{
    const char *p = text;
    while (*p)
    {
        const char *nl = std::strchr(p, '\n');
        size_t len = nl ? (size_t)(nl - p) : std::strlen(p);
        if (len)
        {
            std::string line(p, len);
            cmd_iface_parse_line(iface, line.c_str());
        }
        if (!nl)
            break;
        p = nl + 1;
    }
}

// Matches names in the same way as cmd_iface_parse_line() but runs nothing. For an unknown command
// it also logs the list of valid ones.
bool cmd_iface_command_is_valid(const char *text)
{
    for (const hotkey_row &row : cmd_iface_hotkey_table)
        if (std::strcmp(text, row.name) == 0)
            return true;
    for (const action_row &row : cmd_iface_action_table)
    {
        size_t len = std::strlen(row.name);
        if (std::strncmp(text, row.name, len) == 0 && (text[len] == ' ' || text[len] == '\0'))
            return true;
    }
    log_error("Command \"%s\" is not recognized by the program.\n", text);
    log_error("\tValid commands:\n");
    for (const hotkey_row &row : cmd_iface_hotkey_table)
        log_error("\t\t%s\n", row.name);
    for (const action_row &row : cmd_iface_action_table)
        log_error("\t\t%s %s\n", row.name, row.arg_desc);
    return false;
}

cmd_iface_t *cmd_iface_udp_new(uint16_t port, const char *bind_address)
{
    cmd_iface_t *iface = (cmd_iface_t *)std::calloc(1, sizeof(*iface));
    udp_data *d = (udp_data *)std::calloc(1, sizeof(*d));
    addrinfo *res = nullptr;
    if (!iface || !d || !network_init())
    {
        std::free(iface);
        std::free(d);
        return nullptr;
    }
    // calloc left 0 here, which is standard input's descriptor; the cleanup below closes any
    // descriptor that is not negative.
    d->fd = -1;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    // Only a numeric address is accepted, so no name lookup can delay the start. A host name makes
    // the call fail.
    hints.ai_flags = AI_NUMERICHOST;
    char port_buf[16];
    std::snprintf(port_buf, sizeof(port_buf), "%hu", port);
    const char *address = bind_address && *bind_address ? bind_address : CMD_IFACE_DEFAULT_ADDRESS;
    int rc = getaddrinfo(address, port_buf, &hints, &res);
    log_info("%s %hu.\n", host_msg(97, "Bringing up command interface on port"), port);
    bool ok = rc == 0 && res;
    if (ok)
    {
        d->fd = socket(res->ai_family, res->ai_socktype, res->ai_protocol);
        // cmd_iface_udp_poll() reads until nothing is left, and on a blocking socket its last
        // recvfrom would stall the frame.
        ok = d->fd >= 0 && socket_set_nonblock(d->fd, true);
        // No address reuse: another program bound to the port (another user's included) would
        // share it and receive the commands. A port already taken refuses the interface.
        if (ok && bind(d->fd, res->ai_addr, res->ai_addrlen) != 0)
        {
            // Saved first, because the logging call may change errno before it is compared.
            int err = errno;
            log_error("%s\n", "Failed to bind socket.");
            if (err == EADDRINUSE)
                log_error("[Command]: Port %hu on %s is already in use; the network command "
                          "interface is not "
                          "started.\n",
                          port, address);
            ok = false;
        }
    }
    if (res)
        freeaddrinfo(res);
    if (!ok)
    {
        if (d->fd >= 0)
            close(d->fd);
        std::free(d);
        std::free(iface);
        return nullptr;
    }
    iface->data = d;
    iface->poll = cmd_iface_udp_poll;
    iface->reply = cmd_iface_udp_reply;
    iface->destroy = cmd_iface_udp_destroy;
    return iface;
}

cmd_iface_t *cmd_iface_stdin_new(void)
{
    cmd_iface_t *iface = (cmd_iface_t *)std::calloc(1, sizeof(*iface));
    void *buf = std::calloc(1, sizeof(stdin_data));
    if (!iface || !buf)
    {
        std::free(iface);
        std::free(buf);
        return nullptr;
    }
    iface->data = buf;
    iface->poll = cmd_iface_stdin_poll;
    iface->reply = cmd_iface_stdin_reply;
    iface->destroy = cmd_iface_stdin_destroy;
    return iface;
}

// Closes whatever is open and then opens the interfaces asked for, so it also serves to apply
// changed settings. The three handles must be null or live interfaces on entry. One interface
// failing leaves its slot null and does not stop the other.
void cmd_iface_init(void **handles, bool stdin_enable, bool network_enable, uint16_t port,
                    const char *bind_address)
{
    cmd_iface_deinit(handles);
    if (stdin_enable)
    {
        handles[0] = cmd_iface_stdin_new();
        if (!handles[0])
            log_error("Failed to initialize the stdin command interface.\n");
    }
    if (network_enable)
    {
        handles[1] = cmd_iface_udp_new(port, bind_address);
        if (!handles[1])
            log_error("Failed to initialize the network command interface.\n");
    }
}

void cmd_iface_warnings_end(void)
{
    noisy_end(&command_warnings());
}

// Clearing each handle after its destroy makes a second call harmless and lets cmd_iface_init()
// call this first.
void cmd_iface_deinit(void **handles)
{
    cmd_iface_warnings_end();
    for (int i = 0; i < 3; i++)
    {
        cmd_iface_t *iface = (cmd_iface_t *)handles[i];
        if (iface)
            iface->destroy(iface);
        handles[i] = nullptr;
    }
}

// Turns counted requests into single presses with a released poll between them. Two FRAMEADVANCE
// lines in one datagram give: first poll pressed with one waiting, second poll released, third
// poll pressed with none waiting, fourth poll released.
void cmd_iface_poll_all(void **handles, void (*press)(unsigned bind_id))
{
    for (int i = 0; i < 3; i++)
    {
        cmd_iface_t *iface = (cmd_iface_t *)handles[i];
        if (!iface)
            continue;
        // state counts the requests of this poll alone; pressed and again carry over from the poll
        // before.
        std::memset(iface->state, 0, sizeof(iface->state));
        iface->poll(iface);
        // A hotkey asked for in two polls in a row, or more than once in one poll, is pressed
        // once a poll with a released poll between; the others asked for with a press that waits
        // wait for its poll too, so that the commands of one datagram (a frame advance and a
        // state load) still act on the same frame.
        bool wait = false;
        // One hotkey that was pressed last time and is wanted again holds back all presses of this
        // poll, not just its own.
        for (unsigned b = 0; b < CMD_IFACE_BINDS && !wait; b++)
            wait = iface->pressed[b] && (iface->again[b] || iface->state[b]);
        for (unsigned b = 0; b < CMD_IFACE_BINDS; b++)
        {
            // At most 255 presses of one hotkey wait.
            const unsigned total = (unsigned)iface->again[b] + iface->state[b];
            if (total > 255u)
                warn_presses_dropped(b, total - 255u);
            const unsigned asked = std::min(255u, total);
            if (asked && wait)
            {
                iface->pressed[b] = 0;
                iface->again[b] = (uint8_t)asked;
            }
            else
            {
                // One request is used up by this press and the others stay in again. A hotkey
                // nobody asked for is released here.
                iface->pressed[b] = asked ? 1 : 0;
                iface->again[b] = (uint8_t)(asked ? asked - 1 : 0);
            }
            if (iface->pressed[b] && press)
                press(b);
        }
    }
}

bool network_cmd_send(const char *cmd_text)
{
    std::vector<std::string> fields;
    std::string text = cmd_text ? cmd_text : "";
    size_t pos = 0;
    while (pos <= text.size())
    {
        size_t semi = text.find(';', pos);
        std::string field =
            text.substr(pos, semi == std::string::npos ? std::string::npos : semi - pos);
        if (!field.empty())
            fields.push_back(field);
        if (semi == std::string::npos)
            break;
        pos = semi + 1;
    }
    if (!network_init() || fields.empty())
        return false;
    std::string host = fields.size() > 1 ? fields[1] : "127.0.0.1";
    uint16_t port = 55355;
    if (fields.size() > 2)
        port = (uint16_t)std::strtoul(fields[2].c_str(), nullptr, 0);
    log_info("%s: \"%s\" to %s:%hu\n", "Sending command", fields[0].c_str(), host.c_str(), port);
    if (!cmd_iface_command_is_valid(fields[0].c_str()))
        return false;
    return udp_send_packet(host.c_str(), port, fields[0].c_str());
}
