// The game database: decoding of the MessagePack records, files and cursors, damaged fixtures,
// the query language, and the entry records and lookups.
#include <gtest/gtest.h>

#include <compat/fnmatch.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include <lists/string_list.h>

#include "2_catalogues/database/database_info.h"
#include "2_catalogues/database/vdb.h"
#include "2_catalogues/database/vdb_query.h"
#include "frontend/2_catalogues/database/msgpack_writer.h"
#include "support/allocation_probe.h"

namespace
{

// Fixtures go under the folder named by QV_TEST_HOME, or under /tmp when the variable is unset;
// Database then works in its "database" subfolder.
std::string home()
{
    const char *h = std::getenv("QV_TEST_HOME");
    return h ? h : "/tmp";
}

// Gives each test an empty folder and helpers that turn fixture bytes into files and query results
// into names.
class Database : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = home() + "/database";
        // The folder is wiped before each test, so a file written by an earlier one cannot be
        // opened by mistake. A fatal failure in SetUp makes GoogleTest skip the test body, so no
        // test runs on a stale folder.
        ASSERT_EQ(std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()), 0);
    }

    // Returns the path by value so a call can be nested, as in vdb_open(file(...).c_str(), &db):
    // the temporary string lives until the end of that full expression, which covers the open.
    std::string file(const std::string &name, const std::string &bytes)
    {
        std::string path = dir + "/" + name;
        mp::write(path, bytes);
        return path;
    }

    // Every record the cursor gives for a query (null: none), as vdb values.
    std::vector<std::string> names(const std::string &path, const char *query)
    {
        std::vector<std::string> out;
        database_info_list *list = database_info_list_new(path.c_str(), query);
        // A null list becomes the single name "<null>", which keeps a query that fails to compile
        // apart from one that merely matches nothing and gives an empty vector.
        if (!list)
            return {"<null>"};
        // A record without a name is reported as an empty string rather than passed to std::string
        // as a null pointer.
        for (uint64_t i = 0; i < list->count; i++)
            out.push_back(list->list[i].name ? list->list[i].name : "");
        // This call releases what the list holds, and the list structure is then freed separately.
        // The names were copied into out above, so they outlive both.
        database_info_list_free(list);
        std::free(list);
        return out;
    }

    std::string dir;
};

// Decodes one value from bytes.
int decode(const std::string &bytes, vdb_value *out)
{
    // mkstemp writes the chosen name over the six X characters, so the path must be a writable
    // array and not a pointer to a literal.
    char path[] = "/tmp/qv_vdb_value_XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0)
        return -1;
    // The descriptor only served to reserve a unique name; mp::write opens the file again by its
    // path.
    close(fd);
    mp::write(path, bytes);
    RFILE *f = filestream_open(path, FILESTREAM_ACCESS_READ, FILESTREAM_HINT_NONE);
    // The decoder reads from a file handle, which is why the bytes take a detour through a
    // temporary file. On success the caller owns the value in out and releases it with
    // vdb_value_free.
    int rc = vdb_dom_read(f, out);
    filestream_close(f);
    std::remove(path);
    return rc;
}

TEST(VdbDecode, ScalarsTakeTheirTypes)
{
    struct
    {
        // Built with an explicit length, because encodings such as D1 FF 00 hold zero bytes at
        // which a plain C string would end.
        std::string bytes;
        vdb_type type;
        // One signed field serves every case; the checks below compare it with the union member
        // that the type selects.
        int64_t value;
    } cases[] = {
        {std::string("\xCC\xC8", 2), VDB_TYPE_UINT, 200},
        {std::string("\x7F", 1), VDB_TYPE_INT, 127},
        {std::string("\xFF", 1), VDB_TYPE_INT, -1},
        {std::string("\xD1\xFF\x00", 3), VDB_TYPE_INT, -256},
        {std::string("\xCF\x00\x00\x00\x01\x00\x00\x00\x00", 9), VDB_TYPE_UINT, 0x100000000LL},
        {std::string("\xC3", 1), VDB_TYPE_BOOL, 1},
        {std::string("\xC0", 1), VDB_TYPE_NIL, 0},
    };
    // Type follows the encoding, not the sign of the number. CC C8 is an unsigned 200, while the
    // one-byte 7F is an INT of 127. D1 FF 00 is the 16-bit pattern FF00, which read as signed is
    // 65280 - 65536 = -256.
    for (auto &c : cases)
    {
        vdb_value v;
        ASSERT_EQ(decode(c.bytes, &v), 0);
        EXPECT_EQ(v.type, c.type);
        // Nil has no branch here: it carries no payload, so the type check above is its whole
        // test.
        if (c.type == VDB_TYPE_UINT)
        {
            EXPECT_EQ(v.val.uint_, (uint64_t)c.value);
        }
        else if (c.type == VDB_TYPE_INT)
        {
            EXPECT_EQ(v.val.int_, c.value);
        }
        else if (c.type == VDB_TYPE_BOOL)
        {
            EXPECT_EQ(v.val.boolean, 1);
        }
        vdb_value_free(&v);
    }
}

// Members land in the reverse of file order; comparing is by position.
TEST(VdbDecode, ContainersAndComparison)
{
    vdb_value m;
    ASSERT_EQ(decode(mp::map({{"name", mp::str("Game")}, {"year", mp::uint(1998)}}), &m), 0);
    ASSERT_EQ(m.type, VDB_TYPE_MAP);
    ASSERT_EQ(m.val.map.len, 2u);
    // "name" was written first and so sits at index 1 of the two members.
    EXPECT_STREQ(m.val.map.items[1].key.val.string.buff, "name");
    // Lookup goes by key, so callers need not know about the reversed order.
    EXPECT_STREQ(vdb_value_map_find(&m, "name")->val.string.buff, "Game");
    vdb_value swapped;
    ASSERT_EQ(decode(mp::map({{"year", mp::uint(1998)}, {"name", mp::str("Game")}}), &swapped), 0);
    // The swapped map holds the same two pairs, but position 0 pairs "year" with "name", so the
    // maps count as different.
    EXPECT_NE(vdb_value_compare(&m, &swapped), 0);
    vdb_value same;
    ASSERT_EQ(decode(mp::map({{"name", mp::str("Game")}, {"year", mp::uint(1998)}}), &same), 0);
    EXPECT_EQ(vdb_value_compare(&m, &same), 0);
    vdb_value e1, e2;
    ASSERT_EQ(decode(mp::map({}), &e1), 0);
    ASSERT_EQ(decode(mp::map({}), &e2), 0);
    // Two maps without members compare equal, so a length of zero must not be taken for a
    // mismatch.
    EXPECT_EQ(vdb_value_compare(&e1, &e2), 0);
    vdb_value arr;
    ASSERT_EQ(decode(mp::array_header(3) + mp::uint(1) + mp::uint(2) + mp::uint(3), &arr), 0);
    ASSERT_EQ(arr.val.array.len, 3u);
    // Arrays are reversed like maps: the 3 written last is at index 0. It is read through int_
    // because mp::uint writes numbers below 128 as a one-byte fixint, which decodes as INT.
    EXPECT_EQ(arr.val.array.items[0].val.int_, 3);
    for (vdb_value *v : {&m, &swapped, &same, &e1, &e2, &arr})
        vdb_value_free(v);
}

// Values outside the format, declared lengths beyond the file and deep nesting end in a clean
// error or are stepped over whole; nothing allocates what a length merely claims.
TEST(VdbDecode, DamagedValues)
{
    // A float and an ext member are skipped with their bytes: the keys after them stay in place.
    std::string with_float =
        mp::map_header(3) + mp::str("a") + std::string("\xCB", 1) + std::string(8, '\x40') +
        mp::str("b") + std::string("\xC7\x03\x05", 3) + "xyz" + mp::str("c") + mp::str("kept");
    vdb_value v;
    ASSERT_EQ(decode(with_float, &v), 0);
    ASSERT_EQ(v.type, VDB_TYPE_MAP);
    // A skipped member keeps its key with a nil value, so the lookup gives a value and not a null
    // pointer. The decoder has to step over 9 bytes for the float (CB and 8 more) and 6 for the
    // ext (C7, length 3, type 5, "xyz"). One byte off, and the text of "c" would be read from the
    // wrong place.
    EXPECT_EQ(vdb_value_map_find(&v, "a")->type, VDB_TYPE_NIL);
    EXPECT_EQ(vdb_value_map_find(&v, "b")->type, VDB_TYPE_NIL);
    ASSERT_NE(vdb_value_map_find(&v, "c"), nullptr);
    EXPECT_STREQ(vdb_value_map_find(&v, "c")->val.string.buff, "kept");
    vdb_value_free(&v);

    struct
    {
        const char *what;
        // Most of these declare far more than they hold: the str32 claims FFFFFFF0 bytes and has
        // three. The last two are complete instead. 200000 nested one-member arrays end in a real
        // value, and 80 pairs come with their full 160 bytes, so they are refused for depth and
        // pair count, not for missing data.
        std::string bytes;
    } cases[] = {
        {"str32 longer than the file", std::string("\xDB\xFF\xFF\xFF\xF0", 5) + "abc"},
        {"bin32 longer than the file", std::string("\xC6\x7F\xFF\xFF\xFF", 5) + "abc"},
        {"map32 with more pairs than bytes", std::string("\xDF\x10\x00\x00\x00", 5) + "\x01\x02"},
        {"array32 with more members than bytes", std::string("\xDD\xFF\xFF\xFF\xFF", 5)},
        {"ext32 longer than the file", std::string("\xC9\x7F\xFF\xFF\xFF\x01", 6)},
        {"cut integer", std::string("\xCE\x01", 2)},
        {"nested deeper than the decoder follows", std::string(200000, '\x91') + "\x01"},
        {"map with more pairs than waiting slots", mp::map_header(80) + std::string(160, '\x01')},
    };
    for (auto &c : cases)
    {
        vdb_value d;
        // The probe reports the largest single allocation made while the lambda runs. The fixture
        // string was built earlier and is passed by reference, so building it is not counted.
        size_t largest =
            allocation_probe::largest_during([&] { EXPECT_LT(decode(c.bytes, &d), 0) << c.what; });
        // Where the probe cannot observe allocations its figure means nothing, and only the error
        // code is checked.
        if (allocation_probe::available())
        {
            // The limit is 1 MiB, far below lengths such as 7FFFFFFF that the fixtures claim, so a
            // buffer sized from a claimed length fails here.
            EXPECT_LT(largest, (size_t)1 << 20) << c.what;
        }
    }
}

TEST_F(Database, OpenRefusesOtherFiles)
{
    // This file is 33 bytes long: a 16-byte header, an 8-byte record, the nil at 24 and 8 bytes of
    // metadata from 25. The damaged variants below rely on these positions.
    std::string good = mp::database({mp::map({{"name", mp::str("A")}})});
    std::string no_zero = good;
    // Byte 7 is the zero that closes the eight-byte magic. A check of the seven letters alone
    // would still accept this file.
    no_zero[7] = 'X';
    // The last byte is the value of "count". C1 is the one byte that MessagePack leaves unused, so
    // the metadata map breaks off inside its only pair.
    std::string bad_meta = good.substr(0, good.size() - 1) + std::string("\xC1");
    std::string meta_past_end = good;
    // Byte 15 is the lowest byte of the big-endian metadata offset. Changing it from 25 to 127
    // points past the end of the 33-byte file.
    meta_past_end[15] = '\x7F';
    vdb_t db;
    EXPECT_EQ(vdb_open(file("good.vdb", good).c_str(), &db), 0);
    EXPECT_EQ(db.count, 1u);
    vdb_close(&db);
    EXPECT_EQ(vdb_open(file("magic.vdb", no_zero).c_str(), &db), -22);
    EXPECT_EQ(vdb_open(file("badmeta.vdb", bad_meta).c_str(), &db), -22);
    EXPECT_EQ(vdb_open(file("text.vdb", "hello, not a database").c_str(), &db), -22);
    // An empty database has its metadata at 17, so keeping 17 bytes leaves a valid header whose
    // offset is exactly the end of the file.
    EXPECT_EQ(vdb_open(file("meta.vdb", mp::database({}).substr(0, 17)).c_str(), &db), -22);
    EXPECT_EQ(vdb_open(file("past.vdb", meta_past_end).c_str(), &db), -22);
    // Only the sign is checked for a missing file, so the exact error code is left open.
    EXPECT_LT(vdb_open((dir + "/missing.vdb").c_str(), &db), 0);
    // A count of another kind is refused, not copied out as that kind over the caller's integer.
    std::string records = good.substr(0, good.size() - mp::map({{"count", mp::uint(1)}}).size());
    // Cutting the 8 bytes of metadata leaves 25, which is the offset the header already holds.
    // Whatever is appended there is therefore read as the metadata, without changing the header.
    for (const std::string &count :
         {mp::str("a count that is text"), mp::bin("\x01\x02"), mp::map({})})
    {
        std::string odd = records + mp::map({{"count", count}});
        EXPECT_EQ(vdb_open(file("odd.vdb", odd).c_str(), &db), -22);
    }
}

TEST_F(Database, CursorWalksRecordsAndStaysAtTheEnd)
{
    std::string path =
        file("c.vdb", mp::database({mp::map({{"name", mp::str("A")}, {"year", mp::uint(1990)}}),
                                    mp::map({{"name", mp::str("B")}, {"year", mp::uint(2001)}}),
                                    mp::map({{"name", mp::str("C")}, {"year", mp::uint(1995)}})}));
    vdb_t db;
    vdb_cursor_t cursor;
    // The lower bound belongs to the range: A with 1990 is given, C with 1995 too, and B with 2001
    // is passed over inside the cursor.
    ASSERT_EQ(database_cursor_open(&db, &cursor, path.c_str(), "{'year':between(1990,1999)}"), 0);
    vdb_value v;
    std::vector<std::string> got;
    while (vdb_cursor_read_item(&cursor, &v) == 0)
    {
        // The text is copied into got before the value that owns it is freed.
        got.push_back(vdb_value_map_find(&v, "name")->val.string.buff);
        vdb_value_free(&v);
    }
    EXPECT_EQ(got, (std::vector<std::string>{"A", "C"}));
    // Read twice after the end, because a cursor that moved on or started over would show it only
    // on the later call.
    EXPECT_EQ(vdb_cursor_read_item(&cursor, &v), -1);
    EXPECT_EQ(vdb_cursor_read_item(&cursor, &v), -1);
    database_cursor_close(&db, &cursor);
    // Without a query every record comes back, in file order.
    EXPECT_EQ(names(path, nullptr), (std::vector<std::string>{"A", "B", "C"}));
}

// Records that run to the end of the file without their terminator end there.
TEST_F(Database, MissingTerminatorEndsAtTheEndOfTheFile)
{
    std::string path =
        file("nt.vdb",
             mp::database({mp::map({{"name", mp::str("A")}}), mp::map({{"name", mp::str("B")}})},
                          false));
    vdb_t db;
    vdb_cursor_t cursor;
    ASSERT_EQ(database_cursor_open(&db, &cursor, path.c_str(), nullptr), 0);
    vdb_value v;
    int records = 0;
    // The limit of ten turns a cursor that fails to stop into a wrong count instead of an endless
    // loop.
    while (records < 10 && vdb_cursor_read_item(&cursor, &v) == 0)
    {
        records++;
        vdb_value_free(&v);
    }
    // The two records, then the metadata map that follows them, then the end.
    EXPECT_EQ(records, 3);
    EXPECT_EQ(vdb_cursor_read_item(&cursor, &v), -1);
    database_cursor_close(&db, &cursor);
}

TEST_F(Database, Queries)
{
    // The records differ on purpose in the kind of their fields: "serial" is binary in the first
    // and text in the second, and "releaseyear" is text in the third. The fourth record is an
    // array, which not even the empty query "{}" matches.
    std::string path =
        file("q.vdb", mp::database({mp::map({{"name", mp::str("Soccer Pro")},
                                             {"developer", mp::str("Acme|Soccer Works")},
                                             {"serial", mp::bin("SLUS")},
                                             {"releaseyear", mp::uint(1998)},
                                             {"crc", mp::crc(0x1A2B3C4D)},
                                             {"analog", mp::boolean(true)}}),
                                    mp::map({{"name", mp::str("Racer")},
                                             {"serial", mp::str("534C5553")},
                                             {"releaseyear", mp::sint(1995)},
                                             {"crc", mp::crc(0x00000000)}}),
                                    mp::map({{"name", mp::str("Puzzle")},
                                             {"releaseyear", mp::str("1998")},
                                             {"x", mp::uint(3)}}),
                                    mp::array_header(1) + mp::uint(7)}));
    struct
    {
        // Keys may be bare or in either kind of quotes, and a trailing comma is allowed. In the
        // results above b(...) acts as between, and b(1998, 1998) shows that both bounds are
        // included.
        const char *query;
        // Values match only within their kind. b'534C5553' is the hex form of the bytes "SLUS" and
        // finds the binary serial, while the quoted '534C5553' finds the record storing those
        // digits as text. A missing key compares as nil, so {'nothing': nil} gives three records
        // and {'name': nil} gives none.
        std::vector<std::string> want;
    } cases[] = {
        {"{}", {"Soccer Pro", "Racer", "Puzzle"}},
        {"{'releaseyear':1998}", {"Soccer Pro"}},
        {"{releaseyear: between(1990, 1999)}", {"Soccer Pro", "Racer"}},
        {"{'serial': b'534C5553'}", {"Soccer Pro"}},
        {"{'serial': '534C5553'}", {"Racer"}},
        {"{crc:or(b'1A2B3C4D',b'00000000')}", {"Soccer Pro", "Racer"}},
        {"{'developer':glob('*Soccer*')}", {"Soccer Pro"}},
        {"{name: 'Racer', }", {"Racer"}},
        {"{\"name\": and(glob('S*'), glob('*o'))}", {"Soccer Pro"}},
        {"{'x': {'y': 1}}", {"Soccer Pro", "Racer", "Puzzle"}},
        {"{'name': nil}", {}},
        {"{'nothing': nil}", {"Soccer Pro", "Racer", "Puzzle"}},
        {"{releaseyear: b(1998, 1998)}", {"Soccer Pro"}},
    };
    for (auto &c : cases)
        EXPECT_EQ(names(path, c.query), c.want) << c.query;

    // A query that does not compile gives no list at all.
    EXPECT_EQ(names(path, "{name 5}"), (std::vector<std::string>{"<null>"}));
}

TEST(VdbQuery, CompileErrors)
{
    std::string long_args = "or(";
    // Writes 51 arguments, with a comma before each but the first, so the text is well formed and
    // only the number of arguments is at fault.
    for (int i = 0; i < 51; i++)
        long_args += i ? ",1" : "1";
    long_args += ")";
    std::string many_pairs = "{";
    // The 26 pairs hold 52 keys and values, and they are refused with the same message as a call
    // with too many arguments.
    for (int i = 0; i < 26; i++)
        many_pairs += "k" + std::to_string(i) + ":1,";
    many_pairs += "}";
    std::string deep;
    // Each level is three characters long, so the expected offset 99 means that the compiler gives
    // up after 33 levels, long before the text ends.
    for (int i = 0; i < 1000; i++)
        deep += "or(";
    struct
    {
        std::string text;
        // Most messages start with the zero-based offset at which compiling stopped: in "{name 5}"
        // the 5 is at index 6. At an unexpected end the offset is the length of the text, 13 for
        // "{a:'unclosed}". The messages about too many arguments carry no offset.
        const char *error;
    } cases[] = {
        {"{name 5}", "6::Expected ':' found '5'"},
        {"foo(1)", "4::Unknown function 'foo'"},
        {"or(-1)", "3::Expected ')' found '-'"},
        {"", "0::Unexpected EOF"},
        {"   ", "3::Unexpected EOF"},
        {"{'a':1", "6::Unexpected EOF"},
        {"{5:1}", "1::Expected string"},
        {"{} x", "3::Expected EOF found 'x'"},
        {"5", "0::Expected EOF found '5'"},
        {"{a:'unclosed}", "13::Unexpected EOF"},
        {"{a:b'123'}", "5::Expected string"},
        {"{a:99999999999999999999}", "3::Expected number"},
        {long_args, "Too many arguments in function call."},
        {many_pairs, "Too many arguments in function call."},
        {deep, "99::Expression nested too deeply"},
    };
    for (auto &c : cases)
    {
        const char *error = nullptr;
        vdb_query *q = vdb_query_compile(c.text.data(), c.text.size(), &error);
        EXPECT_EQ(q, nullptr) << c.text;
        // The query is expected to be null here, so this also exercises freeing a null query.
        vdb_query_free(q);
        EXPECT_STREQ(error ? error : "", c.error) << c.text;
    }
    // Starts out non-null, so the check below proves that a successful compile clears the pointer
    // instead of leaving it alone.
    const char *error = "set";
    vdb_query *ok = vdb_query_compile("is_true()", 9, &error);
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(error, nullptr);
    // Both values are zeroed, so f stays false and only t needs its payload set.
    vdb_value t{}, f{};
    t.type = f.type = VDB_TYPE_BOOL;
    t.val.boolean = 1;
    EXPECT_TRUE(vdb_query_match(ok, &t));
    EXPECT_FALSE(vdb_query_match(ok, &f));
    vdb_query_free(ok);
}

TEST_F(Database, EntriesFromRecords)
{
    // Four raw bytes with a zero among them. The entry shows them as uppercase hex, "01AB00FF", so
    // the conversion must go by length and not stop at the zero.
    std::string sha1 = std::string("\x01\xAB\x00\xFF", 4);
    std::string path = file("e.vdb", mp::database({mp::map({{"name", mp::str("Game")},
                                                            {"developer", mp::str("A|B|C")},
                                                            {"crc", mp::crc(0x00000100)},
                                                            {"sha1", mp::bin(sha1)},
                                                            {"md5", mp::bin("")},
                                                            {"serial", mp::bin("SLUS-01234")},
                                                            {"releaseyear", mp::uint(1998)},
                                                            {"users", mp::uint(0x100000004ULL)},
                                                            {"genre", mp::str("")}})}));
    database_info_list *list = database_info_list_new(path.c_str(), nullptr);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count, 1u);
    // A reference into the list, so it must not be used once the list has been released below.
    const database_info_entry &e = list->list[0];
    EXPECT_STREQ(e.name, "Game");
    ASSERT_NE(e.developer, nullptr);
    // The developer text is split at each '|', so "A|B|C" gives three elements.
    ASSERT_EQ(e.developer->size, 3u);
    EXPECT_STREQ(e.developer->elems[2].data, "C");
    // The bytes 00 00 01 00 are read most significant first, which gives 256; the opposite order
    // would give 65536.
    EXPECT_EQ(e.crc32, 256u);
    EXPECT_STREQ(e.sha1, "01AB00FF");
    // Empty values differ by kind: empty binary gives an empty string, whereas the empty text of
    // "genre" below gives a null pointer.
    EXPECT_STREQ(e.md5, "");
    EXPECT_STREQ(e.serial, "SLUS-01234");
    EXPECT_EQ(e.releaseyear, 1998u);
    // The stored 100000004 (hex) does not fit the field; 4 is its low 32 bits.
    EXPECT_EQ(e.users, 4u);
    EXPECT_EQ(e.genre, nullptr);
    // A number missing from the record is not the same for each field: "analog" reads as all ones,
    // "size" as 0.
    EXPECT_EQ(e.analog, 0xFFFFFFFFu);
    EXPECT_EQ(e.size, 0u);
    database_info_list_free(list);
    std::free(list);

    // A query that matches nothing gives an empty list, not none.
    list = database_info_list_new(path.c_str(), "{'name':'Other'}");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->count, 0u);
    std::free(list);
}

TEST(DatabaseQueryText, BuiltPerTypeWithTheValueKeptInsideItsText)
{
    struct
    {
        unsigned type;
        const char *value;
        // An empty string marks a refused value. The builder picks the quote that the value lacks:
        // It's Game goes in double quotes and Bad"Name in single ones, while a value with both is
        // refused. Inside a glob, star, question mark and backslash get a backslash. For the year,
        // "1998}" is refused because its brace would close the map early.
        const char *want;
    } cases[] = {
        {17, "1998", "{'releaseyear':1998}"},
        {3, "Acme", "{'developer':glob('*Acme*')}"},
        {1, "It's Game", "{'name':\"It's Game\"}"},
        {6, "M", "{'esrb_rating':\"M\"}"},
        {9, "M", "{'esrb_rating':\"M\"}"},
        {1, "Bad\"Name", "{'name':'Bad\"Name'}"},
        {3, "O'Brien", "{'developer':glob(\"*O'Brien*\")}"},
        {3, "A*B?[c]\\", "{'developer':glob('*A\\*B\\?\\[c]\\\\*')}"},
        {1, "Both'\"", ""},
        {17, "1998}", ""},
        {17, "", ""},
        {19, "x", ""},
    };
    for (auto &c : cases)
    {
        char buf[DATABASE_QUERY_MAX];
        int rc = database_info_build_query(buf, c.type, c.value);
        // Checked for refused values too, where the buffer must hold an empty string and not a
        // half-built query.
        EXPECT_STREQ(buf, c.want) << c.type << " " << c.value;
        EXPECT_EQ(rc, *c.want ? 0 : -1) << c.type << " " << c.value;
        if (*c.want)
        {
            const char *error = nullptr;
            // Each accepted text is also compiled, so the builder and the query language cannot
            // drift apart unnoticed.
            vdb_query *q = vdb_query_compile(buf, std::strlen(buf), &error);
            EXPECT_NE(q, nullptr) << buf << ": " << (error ? error : "");
            vdb_query_free(q);
        }
    }
}

TEST(DatabaseQueryText, AnEscapedGlobMatchesTheValueLiterally)
{
    // The pattern the developer query carries for "A*B": a star in the value is no wildcard.
    EXPECT_EQ(compat_fnmatch("*A\\*B*", "Studio A*B Ltd"), 0);
    // Without the backslash the pattern would be *A*B*, and that matches "AxxB".
    EXPECT_NE(compat_fnmatch("*A\\*B*", "Studio AxxB Ltd"), 0);
    EXPECT_NE(compat_fnmatch("*\\?*", "no question"), 0);
}

} // namespace
