// The lobby's announce form, its reply, and the room list.
#include "5_host/netplay/netplay_lobby.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <formats/json_reader.h>
#include <log/log.h>
#include <net/net_http.h>

namespace
{

// Writes the form that announces a room, reads a relay's address out of the lobby's reply, and
// turns the lobby's JSON room list into netplay_room entries. The JSON reader calls the on_*
// handlers in text order, and they share one room_parser that tracks where in the document they
// are and which room and field the next value belongs to. Finished rooms sit in this one static
// vector, which every parse empties first and which the accessors at the end read, hand over or
// release.
std::vector<netplay_room> &room_list(void)
{
    static std::vector<netplay_room> value;
    return value;
}

std::string encoded(const char *text)
{
    // Stays null if the encoder yields nothing, which then counts as empty text. The buffer is the
    // caller's to free, hence the copy into a string.
    char *enc = nullptr;
    http_urlencode_alloc(&enc, text ? text : "");
    std::string out = enc ? enc : "";
    std::free(enc);
    return out;
}

// A host name or a numeric IPv4 or IPv6 address: letters, digits, '.', '-', ':'.
bool plausible_host(const std::string &host)
{
    if (host.empty() || host.size() > 255)
        return false;
    // The unsigned type matters: std::isalnum is undefined for the negative values a plain char
    // can hold.
    for (unsigned char c : host)
        if (!std::isalnum(c) && c != '.' && c != '-' && c != ':')
            return false;
    return true;
}

// The place in the document. For [{"fields":{"port":1}}] the states run START, ARRAY at the
// bracket, OBJECT at the first brace, AFTER_FIELDS at the key, FIELDS at the second brace, and
// back to ARRAY when that brace closes.
enum parse_state
{
    PARSE_START,
    PARSE_ARRAY,
    PARSE_OBJECT,
    PARSE_AFTER_FIELDS,
    PARSE_FIELDS
};

// The field the next value goes to. FIELD_NONE also stands for a key that is not in room_keys, so
// its value is dropped.
enum room_field
{
    FIELD_NONE,
    FIELD_PORT,
    FIELD_MITM_PORT,
    FIELD_GAME_CRC,
    FIELD_HOST_METHOD,
    FIELD_COUNTRY,
    FIELD_VERSION,
    FIELD_NICKNAME,
    FIELD_SUBSYSTEM,
    FIELD_CORE_NAME,
    FIELD_FRONTEND,
    FIELD_CORE_VERSION,
    FIELD_GAME_NAME,
    FIELD_ADDRESS,
    FIELD_MITM_ADDRESS,
    FIELD_HAS_PASSWORD,
    FIELD_HAS_SPECTATE_PASSWORD,
    FIELD_FIXED
};

const struct
{
    const char *key;
    room_field field;
} room_keys[] = {
    {"port", FIELD_PORT},
    {"mitm_port", FIELD_MITM_PORT},
    {"game_crc", FIELD_GAME_CRC},
    {"host_method", FIELD_HOST_METHOD},
    {"country", FIELD_COUNTRY},
    {"quorvane_version", FIELD_VERSION},
    {"username", FIELD_NICKNAME},
    {"subsystem_name", FIELD_SUBSYSTEM},
    {"core_name", FIELD_CORE_NAME},
    {"frontend", FIELD_FRONTEND},
    {"core_version", FIELD_CORE_VERSION},
    {"game_name", FIELD_GAME_NAME},
    {"ip", FIELD_ADDRESS},
    {"mitm_ip", FIELD_MITM_ADDRESS},
    {"has_password", FIELD_HAS_PASSWORD},
    {"has_spectate_password", FIELD_HAS_SPECTATE_PASSWORD},
    {"fixed", FIELD_FIXED},
};

struct room_parser
{
    parse_state state;
    room_field field;
    // Objects opened inside a "fields" object; their values belong to no room field.
    unsigned nesting;
    // The text was not valid JSON: no room of it is kept.
    bool failed;
    // The room being read, or null for one past the list's limit (its fields are skipped).
    netplay_room *room;
    // Rooms the list held beyond the limit.
    size_t skipped;
};

// Cuts text to size - 1 bytes and terminates it, since the reader passes a length with its text.
// The size must be at least 1, or size - 1 wraps around.
void copy_bounded(char *dst, size_t size, const char *text, size_t len)
{
    if (len >= size)
        len = size - 1;
    std::memcpy(dst, text, len);
    dst[len] = '\0';
}

// The room's text for a field, and the most bytes it keeps.
std::string *text_field(netplay_room *room, room_field field, size_t *max)
{
    *max = 255;
    // The comma expressions lower *max before the pointer is returned; the other text fields keep
    // 255. Null tells on_string that the field does not hold plain text.
    switch (field)
    {
        case FIELD_COUNTRY:
            return *max = 2, &room->country;
        case FIELD_VERSION:
            return *max = 32, &room->version;
        case FIELD_NICKNAME:
            return *max = 32, &room->nickname;
        case FIELD_SUBSYSTEM:
            return &room->subsystem_name;
        case FIELD_CORE_NAME:
            return &room->core_name;
        case FIELD_FRONTEND:
            return &room->frontend;
        case FIELD_CORE_VERSION:
            return &room->core_version;
        case FIELD_GAME_NAME:
            return &room->game_name;
        case FIELD_ADDRESS:
            return &room->address;
        case FIELD_MITM_ADDRESS:
            return &room->mitm_address;
        default:
            return nullptr;
    }
}

// True only directly inside the "fields" object of a room that is being kept; values in deeper
// objects or in skipped rooms fail this test.
bool in_room(const room_parser *p)
{
    return p->state == PARSE_FIELDS && p->nesting == 0 && p->room;
}

bool on_member(void *ctx, const char *text, size_t len)
{
    room_parser *p = (room_parser *)ctx;
    if (p->state == PARSE_OBJECT && len == 6 && std::memcmp(text, "fields", 6) == 0)
        p->state = PARSE_AFTER_FIELDS;
    else if (in_room(p))
    {
        // Cleared before the search, so that an unknown key cannot leave its value to the field
        // named before it.
        p->field = FIELD_NONE;
        for (const auto &k : room_keys)
            if (std::strlen(k.key) == len && std::memcmp(k.key, text, len) == 0)
                p->field = k.field;
    }
    return true;
}

// Called by the handlers of every value except an object. Without the step back, the next object
// to open would be taken for the room's fields.
void not_an_object(room_parser *p)
{
    // "fields" holding anything but an object describes no room.
    if (p->state == PARSE_AFTER_FIELDS)
        p->state = PARSE_OBJECT;
}

bool on_string(void *ctx, const char *text, size_t len)
{
    room_parser *p = (room_parser *)ctx;
    not_an_object(p);
    if (!in_room(p))
        return true;
    netplay_room *room = p->room;
    size_t max = 0;
    // Keeps at most max bytes and stops early at a zero byte: a country given as "USA" is stored
    // as "US".
    if (std::string *dst = text_field(room, p->field, &max))
        dst->assign(text, strnlen(text, len < max ? len : max));
    else if (p->field == FIELD_GAME_CRC)
    {
        // The checksum arrives as hexadecimal text, so "0000ABCD" becomes 0xABCD. Text that does
        // not start with a hex number gives 0.
        char hex[16];
        copy_bounded(hex, sizeof(hex), text, len);
        room->game_crc = (uint32_t)std::strtoul(hex, nullptr, 16);
    }
    p->field = FIELD_NONE;
    return true;
}

bool on_number(void *ctx, const char *text, size_t len)
{
    room_parser *p = (room_parser *)ctx;
    not_an_object(p);
    if (!in_room(p))
        return true;
    char num[32];
    copy_bounded(num, sizeof(num), text, len);
    // Conversion stops at the first character that is not a digit, so 12.7 is read as 12 and 1e3
    // as 1.
    int32_t value = (int32_t)std::strtol(num, nullptr, 10);
    netplay_room *room = p->room;
    if (p->field == FIELD_PORT)
        room->port = value;
    else if (p->field == FIELD_MITM_PORT)
        room->mitm_port = value;
    else if (p->field == FIELD_HOST_METHOD)
        room->host_method = value;
    p->field = FIELD_NONE;
    return true;
}

bool on_bool(void *ctx, bool value)
{
    room_parser *p = (room_parser *)ctx;
    not_an_object(p);
    if (!in_room(p))
        return true;
    netplay_room *room = p->room;
    if (p->field == FIELD_HAS_PASSWORD)
        room->has_password = value;
    else if (p->field == FIELD_HAS_SPECTATE_PASSWORD)
        room->has_spectate_password = value;
    else if (p->field == FIELD_FIXED)
        room->fixed = value;
    p->field = FIELD_NONE;
    return true;
}

// A null leaves the room's field at the value it already had.
bool on_null(void *ctx)
{
    room_parser *p = (room_parser *)ctx;
    not_an_object(p);
    p->field = FIELD_NONE;
    return true;
}

// The meaning of an opening brace depends on the state: a list entry, a room's fields, or an
// object nested in them. In the other states it changes nothing but the pending field.
bool on_object_start(void *ctx)
{
    room_parser *p = (room_parser *)ctx;
    switch (p->state)
    {
        case PARSE_ARRAY:
            p->state = PARSE_OBJECT;
            break;
        case PARSE_AFTER_FIELDS:
        {
            std::vector<netplay_room> &rooms = room_list();
            if (rooms.size() < NETPLAY_ROOMS_MAX)
            {
                rooms.emplace_back();
                // This pointer lasts through the whole parse only because netplay_rooms_parse
                // reserved the full limit beforehand; a reallocation would leave it dangling.
                p->room = &rooms.back();
            }
            else
            {
                p->room = nullptr;
                p->skipped++;
            }
            p->state = PARSE_FIELDS;
            p->nesting = 0;
            break;
        }
        case PARSE_FIELDS:
            p->nesting++;
            break;
        default:
            break;
    }
    p->field = FIELD_NONE;
    return true;
}

// Closing the fields returns straight to PARSE_ARRAY, so the end of the enclosing list entry finds
// nothing to do. With {"fields":{"a":{}}} the nesting goes 0, 1, 0, and only the next closing
// brace ends the room.
bool on_object_end(void *ctx)
{
    room_parser *p = (room_parser *)ctx;
    if (p->state == PARSE_FIELDS)
    {
        if (p->nesting > 0)
            p->nesting--;
        else
            p->state = PARSE_ARRAY;
    }
    return true;
}

bool on_array_start(void *ctx)
{
    room_parser *p = (room_parser *)ctx;
    not_an_object(p);
    // The first array to open is taken as the room list, even one inside a top-level object. Later
    // arrays find another state and do not restart the list.
    if (p->state == PARSE_START)
        p->state = PARSE_ARRAY;
    return true;
}

bool on_array_end(void *ctx)
{
    (void)ctx;
    return true;
}

void on_error(void *ctx, int line, int column, const char *message)
{
    ((room_parser *)ctx)->failed = true;
    log_error("[netplay] Error: Invalid JSON at line %d, column %d - %s.\n", line, column,
              message ? message : "");
}

} // namespace

bool netplay_announce_form(char *out, size_t size, const netplay_announce_info *info)
{
    // A game started through a subsystem is announced with checksum 00000000 and the subsystem's
    // name; any other sends its content checksum and "N/A" as the subsystem.
    bool subsystem = info->subsystem && *info->subsystem;
    const char *game = info->game_name && *info->game_name ? info->game_name : "N/A";
    // The temporary strings from encoded() live until the end of this whole statement, which keeps
    // their c_str() pointers valid during the call.
    int n = std::snprintf(
        out, size,
        "username=%s&core_name=%s&core_version=%s&game_name=%s&game_crc=%08X&port=%d&mitm_server=%s"
        "&has_password=%d&has_spectate_password=%d&force_mitm=%d&quorvane_version=%s&frontend=%s"
        "&subsystem_name=%s",
        encoded(info->nick).c_str(), encoded(info->core_name).c_str(),
        encoded(info->core_version).c_str(), encoded(game).c_str(),
        subsystem ? 0u : info->content_crc, (int)info->port, encoded(info->mitm_server).c_str(),
        info->has_password ? 1 : 0, info->has_spectate_password ? 1 : 0, info->force_mitm ? 1 : 0,
        encoded(info->version).c_str(), encoded(info->frontend).c_str(),
        encoded(subsystem ? info->subsystem : "N/A").c_str());
    // snprintf returns the length the full form needs without its terminator, so n equal to size
    // already means it was cut. On false, out must not be sent.
    return n >= 0 && (size_t)n < size;
}

// Reads "key=value" lines and returns true only for a complete, valid relay that this host asked
// for. The address and port are written only in that case. If a key is repeated, its last line
// counts.
bool netplay_announce_reply_relay(const char *reply, size_t len, bool relay_requested,
                                  char *address, size_t address_size, unsigned *port)
{
    if (!reply || len == 0)
        return false;
    std::string text(reply, strnlen(reply, len));
    std::string ip;
    // -1 means no port line was seen. A port that is not a plain number becomes 0 instead, so
    // "mitm_port=12x" is reported as invalid rather than passed over as absent.
    long mitm_port = -1;
    bool have_ip = false;
    size_t pos = 0;
    // Bounded by the reply's length: every pass consumes one line.
    while (pos <= text.size())
    {
        // The last line may lack a newline. For "a=b\n" (4 bytes) the first pass ends at 3, the
        // second reads an empty line at 4, and pos becomes 5, which ends the loop.
        size_t eol = text.find('\n', pos);
        if (eol == std::string::npos)
            eol = text.size();
        std::string line = text.substr(pos, eol - pos);
        pos = eol + 1;
        size_t eq = line.find('=');
        // Only lines with exactly one '=' are read.
        if (eq == std::string::npos || line.find('=', eq + 1) != std::string::npos)
            continue;
        std::string key = line.substr(0, eq);
        std::string value = line.substr(eq + 1);
        if (key == "mitm_ip")
        {
            ip = value;
            have_ip = true;
        }
        else if (key == "mitm_port")
        {
            char *end = nullptr;
            long v = std::strtol(value.c_str(), &end, 10);
            mitm_port = (!value.empty() && end && *end == '\0') ? v : 0;
        }
    }
    if (!have_ip || mitm_port < 0)
        return false;
    if (!relay_requested)
    {
        log_warn("[Lobby] The lobby named a relay server this host did not ask for; ignored.\n");
        return false;
    }
    // The >= leaves room for the terminator, which the copy below includes.
    if (!plausible_host(ip) || mitm_port < 1 || mitm_port > 65535 || ip.size() >= address_size)
    {
        log_error("[Lobby] The lobby named an invalid relay server; ignored.\n");
        return false;
    }
    std::memcpy(address, ip.c_str(), ip.size() + 1);
    *port = (unsigned)mitm_port;
    return true;
}

void netplay_rooms_free(void)
{
    // Swapping with an empty temporary gives the storage back; clear() would keep the capacity
    // reserved for the full limit.
    std::vector<netplay_room>().swap(room_list());
}

// Whether the last text given to netplay_rooms_parse was not valid JSON.
static bool rooms_parse_failed;

// Replaces the previous list, even when the new text turns out to be unusable. Null is parsed as
// empty text.
void netplay_rooms_parse(const char *text)
{
    netplay_rooms_free();
    room_parser parser = {PARSE_START, FIELD_NONE, 0, false, nullptr, 0};
    try
    {
        // The room being read is the vector's last: no growth past the limit moves it.
        room_list().reserve(NETPLAY_ROOMS_MAX);
        json_parse_string(text ? text : "", &parser, 0, on_member, on_string, on_number,
                          on_object_start, on_object_end, on_array_start, on_array_end, on_bool,
                          on_null, on_error);
    }
    catch (const std::bad_alloc &)
    {
        // Drops the rooms read before memory ran out, so that a partial list is not taken for the
        // whole one.
        netplay_rooms_free();
        parser.failed = true;
        log_error("[netplay] The lobby's room list could not be held in memory.\n");
    }
    // Skipped rooms are counted only once the list is full, so the total is the limit plus this
    // count.
    if (parser.skipped)
        log_warn("[netplay] The lobby listed %zu rooms; only the first %d are shown.\n",
                 (size_t)NETPLAY_ROOMS_MAX + parser.skipped, NETPLAY_ROOMS_MAX);
    rooms_parse_failed = parser.failed;
}

bool netplay_rooms_parse_failed(void)
{
    return rooms_parse_failed;
}

// Refers to the live list: the next parse, take or free changes it and invalidates references to
// its rooms.
const std::vector<netplay_room> &netplay_rooms(void)
{
    return room_list();
}

// Hands the rooms to the caller without copying them and leaves the shared list empty, so
// netplay_rooms_count then gives 0. The result of netplay_rooms_parse_failed is not touched.
std::vector<netplay_room> netplay_rooms_take(void)
{
    std::vector<netplay_room> rooms;
    rooms.swap(room_list());
    return rooms;
}

size_t netplay_rooms_count(void)
{
    return room_list().size();
}
