// The database scan and playlist files.
//
// Scan: 3,000 files of 16 KiB in nested folders, one third of them in a 2,000-record database,
// scanned on the threaded task queue; files per second, and how the time splits between the
// checksums, the database lookups and the playlist writes (each measured on its own over the
// same work).
//
// Playlists: 10,000 entries written and read as JSON, compressed JSON and the legacy form.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <zlib.h>

#include <queues/task_queue.h>

#include "bench_target.h"

#include "1_base/configuration/configuration.h"
#include "1_base/services/host_config.h"
#include "2_catalogues/database/database_info.h"
#include "2_catalogues/database/playlist.h"
#include "2_catalogues/database/task_database.h"
#include "2_catalogues/database/task_database_cue.h"
#include "5_host/runloop/host_wire.h"
#include "frontend/2_catalogues/database/msgpack_writer.h"

using clock_type = std::chrono::steady_clock;

namespace
{

double seconds_since(clock_type::time_point start)
{
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

// An unset or empty TMPDIR falls back to /tmp. The process id keeps simultaneous runs apart, which
// matters because main deletes this whole folder.
std::string base_dir()
{
    const char *tmp = std::getenv("TMPDIR");
    return std::string(tmp && *tmp ? tmp : "/tmp") + "/bench_content." + std::to_string(getpid());
}

// A file that cannot be opened ends the program, since the figures would mean nothing without it.
void write_file(const std::string &path, const std::string &bytes)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        std::exit(1);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// files and crcs run in parallel: crcs[i] is the checksum of files[i]. The files whose index is a
// multiple of 3 are the ones in the database.
struct scan_fixture
{
    std::string root, content, db_dir, playlists;
    std::vector<std::string> files;
    std::vector<uint32_t> crcs;
};

scan_fixture make_scan_fixture(const std::string &base)
{
    scan_fixture f;
    f.root = base + "/scan";
    f.content = f.root + "/content";
    f.db_dir = f.root + "/db";
    f.playlists = f.root + "/playlists";
    std::system(("mkdir -p '" + f.db_dir + "' '" + f.playlists + "'").c_str());
    uint32_t seed = 12345;
    std::vector<std::string> records;
    for (int i = 0; i < 3000; i++)
    {
        // Three levels of folders, ten entries each.
        char folder[256];
        // File 1234 goes to d4/e1/f1: 1234 / 300 = 4, 41 % 10 = 1 and 411 % 10 = 1. Three
        // consecutive files share a folder, so it is created only for the first of them.
        std::snprintf(folder, sizeof(folder), "%s/d%d/e%d/f%d", f.content.c_str(), i / 300,
                      (i / 30) % 10, (i / 3) % 10);
        if (i % 3 == 0)
            std::system(("mkdir -p '" + std::string(folder) + "'").c_str());
        std::string data(16384, '\0');
        // The top bit is set in every byte, so the data holds no zero and no ASCII text. The seed
        // runs on from file to file, which gives each its own content.
        for (char &c : data)
        {
            seed = seed * 1103515245u + 12345u;
            c = (char)(0x80 | (seed >> 24));
        }
        char name[300];
        std::snprintf(name, sizeof(name), "%s/game%04d.bin", folder, i);
        write_file(name, data);
        uint32_t crc =
            (uint32_t)crc32(crc32(0L, Z_NULL, 0), (const Bytef *)data.data(), (uInt)data.size());
        f.files.push_back(name);
        f.crcs.push_back(crc);
        // Puts 1,000 of the 3,000 files in the database, the number of matches bench_scan insists
        // on.
        if (i % 3 == 0)
            records.push_back(
                mp::map({{"name", mp::str("Game " + std::to_string(i))}, {"crc", mp::crc(crc)}}));
    }
    // Fill to 2,000 records with games that are not on disk.
    for (int i = (int)records.size(); i < 2000; i++)
        records.push_back(mp::map({{"name", mp::str("Absent " + std::to_string(i))},
                                   {"crc", mp::crc(0x10000000u + (uint32_t)i)}}));
    // The scan names its playlist after the database: bench_scan looks for the matches in "Bench
    // System.vpl".
    mp::write(f.db_dir + "/Bench System.vdb", mp::database(records));
    return f;
}

// Holds the wait's condition true, so that the wait ends when the queue has run empty and not
// before.
bool queue_busy(void *)
{
    return true;
}

// Times a whole scan, then repeats its three kinds of work one at a time to show where the time
// goes. The scan's own playlist supplies the match count, which sets the number of playlist writes
// and is checked at the end.
void bench_scan(const std::string &base)
{
    scan_fixture f = make_scan_fixture(base);
    settings_t *s = host_settings();
    s->bools.scan_without_core_match = true;
    // Plain uncompressed JSON, the same form that the zeroed playlist config below asks for when
    // it reads the result.
    s->bools.playlist_use_old_format = false;
    s->bools.playlist_compression = false;

    task_queue_set_threaded(true);
    task_queue_init(true, nullptr);
    // The clock starts before the task is queued, so the setup done by the push counts as part of
    // the scan.
    clock_type::time_point start = clock_type::now();
    if (!task_push_dbscan(f.playlists.c_str(), f.db_dir.c_str(), f.content.c_str(), true, false))
    {
        std::printf("scan could not be queued\n");
        std::exit(1);
    }
    task_queue_wait(queue_busy, nullptr);
    double scan = seconds_since(start);
    task_queue_deinit();

    playlist_config_t config{};
    config.capacity = PLAYLIST_CAPACITY_UNLIMITED;
    playlist_config_set_path(&config, (f.playlists + "/Bench System.vpl").c_str());
    playlist_t *pl = playlist_init(&config);
    // Counted from the file the scan wrote, so a match that did not reach the disk is not counted.
    size_t matched = playlist_size(pl);
    playlist_free(pl);

    // The parts, each on its own: every file's CRC, every lookup the scan makes (one per file in
    // the database), and a playlist write per match.
    start = clock_type::now();
    for (const std::string &file : f.files)
    {
        uint32_t crc = 0;
        file_range_crc32(file.c_str(), 0, DISC_WHOLE_FILE, &crc);
    }
    double checksums = seconds_since(start);
    start = clock_type::now();
    for (size_t i = 0; i < f.files.size(); i++)
    {
        // The query for a checksum of 0x1234ABCD reads {crc:or(b"1234ABCD",b"00000000")}, with
        // zero as the second alternative.
        char query[64];
        std::snprintf(query, sizeof(query), "{crc:or(b\"%08X\",b\"%08X\")}", (unsigned)f.crcs[i],
                      0u);
        // The database is queried afresh for each file, so the cost of opening it is part of every
        // lookup.
        database_info_list *list =
            database_info_list_new((f.db_dir + "/Bench System.vdb").c_str(), query);
        // Releasing a list takes two steps: its contents first, then the structure itself.
        database_info_list_free(list);
        std::free(list);
    }
    double lookups = seconds_since(start);
    std::string scratch = f.root + "/scratch.vpl";
    playlist_config_set_path(&config, scratch.c_str());
    start = clock_type::now();
    for (size_t i = 0; i < matched; i++)
    {
        // Each match loads the playlist, adds one entry and writes it all back, so the work grows
        // with the list: 1,000 matches write 500,500 entries in total.
        playlist_t *p = playlist_init(&config);
        playlist_entry e{};
        // Index i * 3 picks the files that are in the database. The paths differ, so each push
        // brings a new entry.
        e.path = (char *)f.files[i * 3].c_str();
        e.label = (char *)"Game";
        e.core_path = (char *)"DETECT";
        e.core_name = (char *)"DETECT";
        playlist_push(p, &e);
        playlist_write_file(p);
        playlist_free(p);
    }
    double writes = seconds_since(start);
    // The shares are taken of this sum and not of the scan's time, since the parts are run one
    // after another here while the scan is threaded.
    double parts = checksums + lookups + writes;

    std::printf("database scan: %zu files, %zu matched, %.2f s, %.0f files/s\n", f.files.size(),
                matched, scan, (double)f.files.size() / scan);
    bench::target("bench_content", "database scan of 3,000 files", (double)f.files.size() / scan,
                  "files/s", bench::Better::Higher, 500);
    std::printf("  time split, measured apart: checksums %.2f s (%.0f%%), lookups %.2f s (%.0f%%), "
                "playlist writes %.2f s (%.0f%%)\n",
                checksums, 100.0 * checksums / parts, lookups, 100.0 * lookups / parts, writes,
                100.0 * writes / parts);
    if (matched != 1000)
    {
        std::printf("  expected 1000 matches\n");
        std::exit(1);
    }
}

// For each form, a plain JSON file is loaded, written out in that form and read back. The same
// path is used throughout, so the timed write replaces the prepared file.
void bench_playlists(const std::string &base)
{
    struct form
    {
        const char *name;
        bool old_format, compress;
        double target_ms;
    } forms[] = {{"JSON", false, false, 50},
                 {"compressed JSON", false, true, 100},
                 {"legacy", true, false, 100}};
    for (const form &fm : forms)
    {
        // The two flags become digits in the name: bench_00.vpl, bench_01.vpl and bench_10.vpl.
        std::string path =
            base + "/bench_" + std::to_string(fm.old_format) + std::to_string(fm.compress) + ".vpl";
        playlist_config_t config{};
        config.capacity = PLAYLIST_CAPACITY_UNLIMITED;
        config.old_format = fm.old_format;
        config.compress = fm.compress;
        playlist_config_set_path(&config, path.c_str());
        // The entries as a scan leaves them (pushing 10,000 one by one would measure the push).
        std::string json = "{\"items\": [";
        for (int i = 0; i < 10000; i++)
        {
            char item[512];
            // The multiplication wraps at 32 bits, and because the factor is odd, all 10,000
            // checksums differ: entry 1 gets 9E3779B1.
            std::snprintf(
                item, sizeof(item),
                "%s{\"path\": \"/games/system/folder%02d/Game Number %05d (Europe).zip#game.bin\", "
                "\"label\": \"Game Number %05d (Europe)\", \"core_path\": \"DETECT\", "
                "\"core_name\": "
                "\"DETECT\", \"crc32\": \"%08X|crc\", \"db_name\": \"System.vpl\"}",
                i ? "," : "", i % 100, i, i, (unsigned)i * 2654435761u);
            json += item;
        }
        json += "]}";
        write_file(path, json);
        // The prepared file is plain JSON whatever form is under test, so it has to be loaded with
        // both format flags off.
        playlist_config_t plain = config;
        plain.old_format = false;
        plain.compress = false;
        playlist_t *pl = playlist_init(&plain);
        // From here on the list takes the form under test. It is marked as modified because
        // nothing was changed since loading, yet it has to be written.
        pl->config = config;
        pl->modified = true;
        clock_type::time_point start = clock_type::now();
        playlist_write_file(pl);
        double write_ms = seconds_since(start) * 1000.0;
        playlist_free(pl);
        start = clock_type::now();
        // Reads back what was just written, with the matching config; this load is the whole of
        // the read time.
        pl = playlist_init(&config);
        double read_ms = seconds_since(start) * 1000.0;
        size_t n = playlist_size(pl);
        playlist_free(pl);
        std::printf("playlist of %zu entries, %s: write %.1f ms, read %.1f ms\n", n, fm.name,
                    write_ms, read_ms);
        bench::target("bench_content",
                      std::string("playlist of 10,000 entries, ") + fm.name + ", write", write_ms,
                      "ms", bench::Better::Lower, fm.target_ms);
        bench::target("bench_content",
                      std::string("playlist of 10,000 entries, ") + fm.name + ", read", read_ms,
                      "ms", bench::Better::Lower, fm.target_ms);
        // A count other than 10,000 means entries were lost on the way, so the program ends with a
        // failure.
        if (n != 10000)
            std::exit(1);
    }
}

} // namespace

int main()
{
    host_wire();
    std::string base = base_dir();
    // Starts from an empty folder, even if an earlier process with the same id left one behind.
    std::system(("rm -rf '" + base + "' && mkdir -p '" + base + "'").c_str());
    bench_playlists(base);
    bench_scan(base);
    std::system(("rm -rf '" + base + "'").c_str());
    return 0;
}
