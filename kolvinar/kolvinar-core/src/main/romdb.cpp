/*
 * Turns the catalogue's INI text into linked entries and finds them by MD5 or by header checksum.
 * parse_catalogue makes a node for each section, named by its MD5, and parse_property fills it
 * line by line; once all the text is read, resolve_references copies missing properties from the
 * entries that RefMD5 names. All functions share g_romdatabase, which holds one list of all nodes
 * and two tables of buckets over the same nodes. Searches return pointers into those nodes, which
 * stay valid until romdatabase_close or a reload.
 */
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "api/callbacks.h"
#include "device/cart/cart.h"
#include "main/rom.h"
#include "main/util.h"

#include "main/romdb_data.inc"

namespace
{

// One node sits on up to three lists at once. The next_entry list holds every node and is the one
// used to free them; the other two links only serve the searches.
struct romdatabase_search
{
    romdatabase_entry entry;
    romdatabase_search *next_entry;
    romdatabase_search *next_crc;
    romdatabase_search *next_md5;
};

// Plain data throughout, so filling it with zeros gives an empty, closed catalogue.
struct romdatabase
{
    int have_database;
    // Indexed by the top byte of the first checksum: 0x12345678 goes to bucket 0x12.
    romdatabase_search *crc_lists[256];
    // Indexed by the first byte of the digest.
    romdatabase_search *md5_lists[256];
    romdatabase_search *list;
};

romdatabase g_romdatabase;

// Bits of set_flags, recording which properties an entry has of its own. The value alone can't
// tell: a section that says 4 players looks just like one that took the default, yet only the
// latter may inherit another number.
enum
{
    FLAG_GOODNAME = 0x1,
    FLAG_CRC = 0x2,
    FLAG_STATUS = 0x4,
    FLAG_SAVETYPE = 0x8,
    FLAG_PLAYERS = 0x10,
    FLAG_RUMBLE = 0x20,
    FLAG_COUNTEROP = 0x40,
    FLAG_CHEATS = 0x80,
    FLAG_DISABLEEXTRAMEM = 0x100,
    FLAG_TRANSFERPAK = 0x200,
    FLAG_MEMPAK = 0x400,
    FLAG_BIOPAK = 0x800,
    FLAG_SIDMADURATION = 0x1000,
};

// No flag is set for a default, so a referenced entry can still replace it. The save type stays 0,
// which is the index parse_property stores for "Eeprom 4KB".
void set_entry_defaults(romdatabase_entry *e)
{
    std::memset(e, 0, sizeof(*e));
    e->countperop = 2;
    e->players = 4;
    e->rumble = 1;
    e->mempak = 1;
    e->sidmaduration = 0x900;
}

// The comparison is case-sensitive. Anything but the two words gives -1, which tells the caller to
// keep the field as it is.
int yes_no(const char *value)
{
    if (std::strcmp(value, "Yes") == 0)
    {
        return 1;
    }
    if (std::strcmp(value, "No") == 0)
    {
        return 0;
    }
    return -1;
}

// Both limits are allowed values. The result is written only on success, so the caller's variable
// is unchanged after a bad or out-of-range number.
bool ranged_int(const char *value, int lo, int hi, int *out)
{
    int v = 0;
    if (!string_to_int(value, &v) || v < lo || v > hi)
    {
        return false;
    }
    *out = v;
    return true;
}

// Takes the node out of the bucket of its checksum, where it is linked.
void crc_unlink(romdatabase_search *node)
{
    // Without the flag the node has had no valid checksum line and is in no bucket.
    if ((node->entry.set_flags & FLAG_CRC) == 0)
    {
        return;
    }
    // Walks pointers to links rather than nodes, so removing the first node of a bucket works like
    // removing a later one. The old crc1 must still be in the entry here, because it names the
    // bucket.
    romdatabase_search **link = &g_romdatabase.crc_lists[(node->entry.crc1 >> 24) & 0xFF];
    while (*link != nullptr && *link != node)
    {
        link = &(*link)->next_crc;
    }
    if (*link == node)
    {
        *link = node->next_crc;
    }
    node->next_crc = nullptr;
}

// A valid value is stored together with its flag. An invalid one gives a warning with the line
// number, and except for CRC leaves the earlier value in place, so a bad line costs one property
// and not the whole entry.
void parse_property(romdatabase_search *node, const char *name, const char *value, int line)
{
    romdatabase_entry *e = &node->entry;
    int v = 0;
    if (std::strcmp(name, "GoodName") == 0)
    {
        // Frees the name of an earlier GoodName line in the same section; for the first one the
        // pointer is null and free does nothing.
        std::free(e->goodname);
        e->goodname = strdup(value);
        e->set_flags |= FLAG_GOODNAME;
    }
    else if (std::strcmp(name, "CRC") == 0)
    {
        unsigned int c1 = 0, c2 = 0;
        char extra = 0;
        // A second CRC line in one section replaces the first, and a broken one clears it: either
        // way the node leaves the bucket of its old checksum first, so that it never sits in a
        // bucket twice (which would loop).
        crc_unlink(node);
        // The extra %c catches trailing text: "12345678 9ABCDEF0" converts two items and is
        // accepted, while the same text followed by an x converts three and is refused.
        if (std::sscanf(value, "%X %X%c", &c1, &c2, &extra) == 2)
        {
            e->crc1 = c1;
            e->crc2 = c2;
            e->set_flags |= FLAG_CRC;
            romdatabase_search **bucket = &g_romdatabase.crc_lists[(c1 >> 24) & 0xFF];
            node->next_crc = *bucket;
            *bucket = node;
        }
        else
        {
            e->crc1 = e->crc2 = 0;
            DebugMessage(KV64MSG_WARNING, "ROM Database: Invalid CRC on line %i", line);
        }
    }
    else if (std::strcmp(name, "RefMD5") == 0)
    {
        uint8_t md5[16];
        // Parsed into a local array first, so a malformed line doesn't destroy a reference read
        // earlier.
        if (parse_hex(value, md5, 16))
        {
            std::free(e->refmd5);
            e->refmd5 = static_cast<uint8_t *>(std::malloc(16));
            if (e->refmd5 != nullptr)
            {
                std::memcpy(e->refmd5, md5, 16);
            }
        }
        else
        {
            DebugMessage(KV64MSG_WARNING, "ROM Database: Invalid RefMD5 on line %i", line);
        }
    }
    else if (std::strcmp(name, "SaveType") == 0)
    {
        // The position in this table is the number stored as the save type, so its order has to
        // match the save type constants that the rest of the program compares with.
        static const char *const types[] = {"Eeprom 4KB", "Eeprom 16KB",     "SRAM",
                                            "Flash RAM",  "Controller Pack", "None"};
        int found = -1;
        for (int i = 0; i < 6; ++i)
        {
            if (std::strcmp(value, types[i]) == 0)
            {
                found = i;
            }
        }
        if (found >= 0)
        {
            e->savetype = static_cast<unsigned char>(found);
            e->set_flags |= FLAG_SAVETYPE;
        }
        else
        {
            DebugMessage(KV64MSG_WARNING, "ROM Database: Invalid save type on line %i", line);
        }
    }
    else if (std::strcmp(name, "Status") == 0)
    {
        if (ranged_int(value, 0, 5, &v))
        {
            e->status = static_cast<unsigned char>(v);
            e->set_flags |= FLAG_STATUS;
        }
        else
        {
            DebugMessage(KV64MSG_WARNING, "ROM Database: Invalid status on line %i", line);
        }
    }
    else if (std::strcmp(name, "Players") == 0)
    {
        if (ranged_int(value, 0, 7, &v))
        {
            e->players = static_cast<unsigned char>(v);
            e->set_flags |= FLAG_PLAYERS;
        }
        else
        {
            DebugMessage(KV64MSG_WARNING, "ROM Database: Invalid player count on line %i", line);
        }
    }
    else if (std::strcmp(name, "CountPerOp") == 0)
    {
        if (ranged_int(value, 1, 4, &v))
        {
            e->countperop = static_cast<unsigned char>(v);
            e->set_flags |= FLAG_COUNTEROP;
        }
        else
        {
            DebugMessage(KV64MSG_WARNING, "ROM Database: Invalid CountPerOp on line %i", line);
        }
    }
    else if (std::strcmp(name, "SiDmaDuration") == 0)
    {
        if (ranged_int(value, 0, 65536, &v))
        {
            e->sidmaduration = static_cast<uint32_t>(v);
            e->set_flags |= FLAG_SIDMADURATION;
        }
        else
        {
            DebugMessage(KV64MSG_WARNING, "ROM Database: Invalid SiDmaDuration on line %i", line);
        }
    }
    else if (std::strcmp(name, "Rumble") == 0 || std::strcmp(name, "Transferpak") == 0 ||
             std::strcmp(name, "Mempak") == 0 || std::strcmp(name, "Biopak") == 0)
    {
        int yn = yes_no(value);
        unsigned char *field = nullptr;
        uint32_t flag = 0;
        const char *what = nullptr;
        // The names were compared in full above and differ in their first letter, so that letter
        // is enough here; the default case is Biopak.
        switch (name[0])
        {
            case 'R':
                field = &e->rumble;
                flag = FLAG_RUMBLE;
                what = "rumble";
                break;
            case 'T':
                field = &e->transferpak;
                flag = FLAG_TRANSFERPAK;
                what = "transferpak";
                break;
            case 'M':
                field = &e->mempak;
                flag = FLAG_MEMPAK;
                what = "mempak";
                break;
            default:
                field = &e->biopak;
                flag = FLAG_BIOPAK;
                what = "biopak";
                break;
        }
        if (yn >= 0)
        {
            *field = static_cast<unsigned char>(yn);
            e->set_flags |= flag;
        }
        else
        {
            DebugMessage(KV64MSG_WARNING, "ROM Database: Invalid %s string on line %i", what, line);
        }
    }
    else if (std::strcmp(name, "DisableExtraMem") == 0)
    {
        e->disableextramem = static_cast<unsigned char>(std::atoi(value));
        e->set_flags |= FLAG_DISABLEEXTRAMEM;
    }
    else if (std::strncmp(name, "Cheat", 5) == 0)
    {
        if (value[0] != '\0')
        {
            // Values are joined with semicolons in the order of their lines: "A" and then "B"
            // gives "A;B". The old string is freed only after the new one exists, since it is read
            // to build it, and it's kept when memory runs out.
            char *joined =
                e->cheats == nullptr ? strdup(value) : formatstr("%s;%s", e->cheats, value);
            if (joined == nullptr)
            {
                DebugMessage(KV64MSG_WARNING, "ROM Database: Failed to append cheat");
            }
            else
            {
                std::free(e->cheats);
                e->cheats = joined;
            }
        }
        // Set for an empty value too, which lets a section state that it has no cheats and so
        // keeps it from inheriting those of its reference.
        e->set_flags |= FLAG_CHEATS;
    }
    else
    {
        DebugMessage(KV64MSG_WARNING, "ROM Database: Unknown property on line %i", line);
    }
}

romdatabase_search *find_by_md5(const uint8_t *md5)
{
    // New nodes go to the front of their bucket, so if two sections have the same MD5, the later
    // one is found.
    for (romdatabase_search *s = g_romdatabase.md5_lists[md5[0]]; s != nullptr; s = s->next_md5)
    {
        if (std::memcmp(s->entry.md5, md5, 16) == 0)
        {
            return s;
        }
    }
    return nullptr;
}

void inherit(romdatabase_entry *e, const romdatabase_entry *ref)
{
    // Selects what the reference has and the entry lacks. With name, CRC and status in the
    // reference (0x7) and only a name in the entry (0x1), take is 0x6, so CRC and status are
    // copied.
    uint32_t take = ref->set_flags & ~e->set_flags;
    if ((take & FLAG_GOODNAME) && ref->goodname != nullptr)
    {
        // A copy of its own is needed, because romdatabase_close frees the strings of each node
        // separately.
        e->goodname = strdup(ref->goodname);
    }
    if (take & FLAG_CRC)
    {
        e->crc1 = ref->crc1;
        e->crc2 = ref->crc2;
    }
    if (take & FLAG_STATUS)
        e->status = ref->status;
    if (take & FLAG_SAVETYPE)
        e->savetype = ref->savetype;
    if (take & FLAG_PLAYERS)
        e->players = ref->players;
    if (take & FLAG_RUMBLE)
        e->rumble = ref->rumble;
    if (take & FLAG_COUNTEROP)
        e->countperop = ref->countperop;
    if ((take & FLAG_CHEATS) && ref->cheats != nullptr)
    {
        e->cheats = strdup(ref->cheats);
    }
    if (take & FLAG_DISABLEEXTRAMEM)
        e->disableextramem = ref->disableextramem;
    if (take & FLAG_TRANSFERPAK)
        e->transferpak = ref->transferpak;
    if (take & FLAG_MEMPAK)
        e->mempak = ref->mempak;
    if (take & FLAG_BIOPAK)
        e->biopak = ref->biopak;
    if (take & FLAG_SIDMADURATION)
        e->sidmaduration = ref->sidmaduration;
    // Inherited properties now count as the entry's own, so they pass on to entries that refer to
    // this one.
    e->set_flags |= take;
}

// Repeats passes over the list until no entry waits for another. If A refers to B and B to C,
// listed in that order, the first pass skips A and completes B, and the second completes A. A
// cleared refmd5 marks an entry as complete.
void resolve_references(void)
{
    // Larger than any real count, so the first pass can't be taken for one without progress.
    size_t last_skipped = SIZE_MAX;
    for (;;)
    {
        size_t skipped = 0;
        for (romdatabase_search *s = g_romdatabase.list; s != nullptr; s = s->next_entry)
        {
            if (s->entry.refmd5 == nullptr)
            {
                continue;
            }
            romdatabase_search *ref = find_by_md5(s->entry.refmd5);
            if (ref == nullptr)
            {
                DebugMessage(KV64MSG_WARNING, "ROM Database: Error solving RefMD5s");
                continue;
            }
            // The reference still waits for its own, so copying now would miss what it is yet to
            // inherit.
            if (ref->entry.refmd5 != nullptr)
            {
                ++skipped;
                continue;
            }
            inherit(&s->entry, &ref->entry);
            std::free(s->entry.refmd5);
            s->entry.refmd5 = nullptr;
        }
        if (skipped == 0)
        {
            return;
        }
        // An entry that was not skipped in one pass isn't skipped in a later one, so an equal
        // count means nothing moved. Two entries that refer to each other give 2 and 2 again, and
        // the loop ends here instead of running forever.
        if (skipped == last_skipped)
        {
            DebugMessage(KV64MSG_ERROR, "Unable to resolve rom database entries (loop)");
            return;
        }
        last_skipped = skipped;
    }
}

// Clears the record without freeing nodes, so it may only be called when no catalogue is open;
// both callers see to that. The text is the caller's and may go away afterwards, because names,
// cheats and digests are copied into the nodes.
void parse_catalogue(char *text)
{
    std::memset(&g_romdatabase, 0, sizeof(g_romdatabase));
    g_romdatabase.have_database = 1;
    romdatabase_search *current = nullptr;
    // Points at the link to fill next, which appends nodes in text order and needs no special case
    // for the first.
    romdatabase_search **tail = &g_romdatabase.list;
    bool in_bad_section = false;
    int line = 0;
    char *cursor = text;
    while (*cursor != '\0')
    {
        ++line;
        ini_line l = ini_parse_line(&cursor);
        if (l.type == INI_SECTION)
        {
            uint8_t md5[16];
            if (!parse_hex(l.name, md5, 16))
            {
                DebugMessage(KV64MSG_WARNING, "ROM Database: Invalid MD5 on line %i", line);
                // Without this, the properties of the broken section would be written into the
                // entry before it. They are ignored, with warnings, until the next valid section.
                current = nullptr;
                in_bad_section = true;
                continue;
            }
            in_bad_section = false;
            // The zeroed memory gives null links, so the new node already ends the list it is
            // appended to.
            romdatabase_search *node =
                static_cast<romdatabase_search *>(std::calloc(1, sizeof(romdatabase_search)));
            if (node == nullptr)
            {
                current = nullptr;
                continue;
            }
            set_entry_defaults(&node->entry);
            std::memcpy(node->entry.md5, md5, 16);
            *tail = node;
            tail = &node->next_entry;
            node->next_md5 = g_romdatabase.md5_lists[md5[0]];
            g_romdatabase.md5_lists[md5[0]] = node;
            current = node;
        }
        else if (l.type == INI_PROPERTY)
        {
            if (current == nullptr)
            {
                (void)in_bad_section;
                DebugMessage(KV64MSG_WARNING, "ROM Database: Ignoring property on line %i", line);
                continue;
            }
            parse_property(current, l.name, l.value, line);
        }
    }
    // Has to wait for the end of the text, since a RefMD5 may name a section that comes later.
    resolve_references();
}

} // namespace

void romdatabase_open_text(const char *text)
{
    // Frees the present catalogue first, so entry pointers obtained earlier are no longer valid
    // after this call.
    romdatabase_close();
    std::string copy(text);
    parse_catalogue(copy.data());
}

void romdatabase_open(void)
{
    // A second call keeps the loaded catalogue, even one that came from romdatabase_open_text, and
    // with it the pointers already handed out.
    if (g_romdatabase.have_database)
    {
        return;
    }
    std::string copy(inifile_text);
    parse_catalogue(copy.data());
}

void romdatabase_close(void)
{
    if (!g_romdatabase.have_database)
    {
        return;
    }
    romdatabase_search *s = g_romdatabase.list;
    while (s != nullptr)
    {
        // Read before the node is freed, as the link is part of the node.
        romdatabase_search *next = s->next_entry;
        std::free(s->entry.goodname);
        std::free(s->entry.refmd5);
        std::free(s->entry.cheats);
        std::free(s);
        s = next;
    }
    // Also empties the buckets, which still point at freed nodes, and marks the catalogue as
    // closed, so that searches find nothing and it can be opened again.
    std::memset(&g_romdatabase, 0, sizeof(g_romdatabase));
}

// The result belongs to the catalogue and must not be freed. Null means either no match or no open
// catalogue, and open_rom treats both as an unknown ROM.
romdatabase_entry *ini_search_by_md5(const uint8_t *md5)
{
    if (!g_romdatabase.have_database)
    {
        return nullptr;
    }
    romdatabase_search *s = find_by_md5(md5);
    return s != nullptr ? &s->entry : nullptr;
}

romdatabase_entry *ini_search_by_crc(uint32_t crc1, uint32_t crc2)
{
    if (!g_romdatabase.have_database)
    {
        return nullptr;
    }
    // Only the bucket chosen by the top byte of crc1 is searched, and within it the node linked
    // last comes first.
    for (romdatabase_search *s = g_romdatabase.crc_lists[(crc1 >> 24) & 0xFF]; s != nullptr;
         s = s->next_crc)
    {
        if (s->entry.crc1 == crc1 || s->entry.crc2 == crc2)
        {
            return &s->entry;
        }
    }
    return nullptr;
}
