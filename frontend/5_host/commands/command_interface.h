// The command interface: plain-text commands over UDP (and the stdin slot), the hotkey and action
// tables, and the sender that hands one command to another running instance.
#ifndef QV_COMMAND_INTERFACE_H
#define QV_COMMAND_INTERFACE_H

#include <cstddef>
#include <cstdint>
#include <string>

#include <vantric.h>

#define CMD_IFACE_BINDS 79
#define CMD_IFACE_DEFAULT_ADDRESS "127.0.0.1"
// Largest byte count of one read command: keeps the reply one allocatable datagram.
#define CMD_IFACE_MAX_READ 4096u
// Datagrams read in one poll; the rest wait for the next frame, so a sender that never stops
// cannot hold the run loop.
#define CMD_IFACE_MAX_DATAGRAMS 64u

struct cmd_iface_t
{
    void (*poll)(cmd_iface_t *iface);
    void (*reply)(cmd_iface_t *iface, const char *data, size_t len);
    void (*destroy)(cmd_iface_t *iface);
    void *data;
    // Hotkey requests of the current poll, counted for each bind (up to 255).
    uint8_t state[CMD_IFACE_BINDS];
    // Hotkeys pressed in the last poll, and how many more presses of each are waiting: a command
    // is a press for one poll, so a command for a hotkey pressed in the poll before waits until
    // it has been released for a poll (it would be taken as the same press held down).
    uint8_t pressed[CMD_IFACE_BINDS];
    uint8_t again[CMD_IFACE_BINDS];
};

// What the handlers read of the running frontend; filled by the host, replaceable in tests.
struct cmd_iface_host
{
    const char *(*version)(void);
    bool (*content_loaded)(void);
    bool (*paused)(void);
    // CRC of the content, computing it when still pending.
    uint32_t (*content_crc)(void);
    const char *(*system_id)(void);
    const char *(*content_basename)(void);
    // Value text of a configuration parameter, or null when unsupported.
    const char *(*config_param)(const char *name);
    void (*show_msg)(const char *msg);
    const vexa_memory_descriptor *(*memory_map)(unsigned *count);
    // The achievements address space: a pointer to the byte at a core address and how many bytes
    // follow it in the same region; null when no region holds it (or, for writing, when the
    // region is constant). Without it the memory map is used.
    uint8_t *(*ram_pointer)(uint32_t address, size_t *avail, bool for_write);
    // A command is about to write core memory: hardcore mode ends here.
    void (*memory_written)(const char *command);
};

void cmd_iface_set_host(const cmd_iface_host *host);

cmd_iface_t *cmd_iface_udp_new(uint16_t port, const char *bind_address);
cmd_iface_t *cmd_iface_stdin_new(void);
void cmd_iface_parse_text(cmd_iface_t *iface, const char *text);
void cmd_iface_parse_line(cmd_iface_t *iface, const char *line);
// Received text as a warning quotes it: its first CMD_IFACE_QUOTE_MAX bytes, every byte outside
// printable ASCII (and '"', '\\') as \xNN, and the whole length when it was cut.
#define CMD_IFACE_QUOTE_MAX 64u
std::string cmd_iface_quote(const char *text);
// Warnings about received commands are written in stretches: the first few whole, then only every
// power-of-two-th, and a warning that repeats the last one is counted; a quiet minute or this call
// ends the stretch, telling how many went unwritten.
void cmd_iface_warnings_end(void);
bool cmd_iface_command_is_valid(const char *text);

// Address lookup in the core's memory map; null with an error text in the reply tail.
uint8_t *cmd_iface_memdesc_lookup(uint32_t address, uint32_t *avail, bool for_write, char *reply,
                                  size_t reply_size);

// Sends "COMMAND[;HOST[;PORT]]" to a running instance.
bool network_cmd_send(const char *cmd_text);

// The frontend's interfaces (slot 0 stdin, slot 1 network).
// The network interface binds to bind_address (the loopback address when null or empty).
void cmd_iface_init(void **handles, bool stdin_enable, bool network_enable, uint16_t port,
                    const char *bind_address);
void cmd_iface_deinit(void **handles);
// Clears the state bytes, polls every interface, and presses the binds that arrived.
void cmd_iface_poll_all(void **handles, void (*press)(unsigned bind_id));

// Creates the interfaces the settings ask for, with the running frontend as their host.
void cmd_iface_frontend_init(void);

#endif
