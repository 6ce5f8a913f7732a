// The GL back end on Mesa (llvmpipe, headless):
//  - one frame of a recorded mix of 600 draws with 60 program switches at 640x480: time per
//    frame (glFinish included), draws, program switches, GL calls and uniform uploads per frame,
//    and state calls per draw once the caches are warm;
//  - the shader storage's warm start with 300 stored programs: CombinerInfo::init from the
//    stored binaries against building and compiling the programs from the keys, with the
//    driver's own shader cache off.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Graphics/OpenGLContext/GLSL/glsl_ShaderStorageFormat.h"
#include "Graphics/OpenGLContext/opengl_GLFunctions.h"
#include "bench_target.h"
#include "combiner_scene.h"

namespace
{

using namespace scene;
using Clock = std::chrono::steady_clock;

// ---- counting every entry of the GL table ----

enum TableIndex
{
// Expanded once per entry of the function table, so the enumerators follow the table's order and
// kTableEntries comes out as the number of entries.
#define OPENGL_INDEX(type, name) idx##name,
    OPENGL_FUNCTION_TABLE(OPENGL_INDEX)
#undef OPENGL_INDEX
        kTableEntries
};
// Indexed by TableIndex and cleared by takeCounts. The counters are plain integers, so the figures
// rely on GL calls coming from one thread.
unsigned long g_calls[kTableEntries];

// The index N makes a separate type for each table entry. Entries with the same signature would
// otherwise share one `original`, and their calls would be forwarded to whichever function was
// installed last.
template <int N, typename F>
struct Counter;
template <int N, typename R, typename... A>
struct Counter<N, R (*)(A...)>
{
    static inline R (*original)(A...) = nullptr;
    static R call(A... args)
    {
        ++g_calls[N];
        return original(args...);
    }
    // Puts `call` in the place of a table pointer and keeps the real function in `original`. A
    // null entry stays null, so that a test for an absent function still works. An entry already
    // replaced is left alone: installing twice would make `original` point to `call`, which would
    // then call itself without end.
    static void install(R (*&ptr)(A...))
    {
        if (ptr == nullptr || ptr == &call)
            return;
        original = ptr;
        ptr = &call;
    }
};

// The table has to be loaded before this runs, since null entries are skipped. The counters stay
// installed for the rest of the process; the warm start is unaffected because its phases run in
// processes of their own.
void installCounters()
{
#define OPENGL_COUNT(type, name) Counter<idx##name, type>::install(ptr##name);
    OPENGL_FUNCTION_TABLE(OPENGL_COUNT)
#undef OPENGL_COUNT
}

// The last three are subsets of `total`, not additions to it.
struct Counts
{
    unsigned long total = 0, draws = 0, uniforms = 0, programs = 0;
};

// Reads and clears in one step, so each call answers what has happened since the one before.
// Calling it and dropping the result starts a new measurement.
Counts takeCounts()
{
    Counts c;
    for (int i = 0; i < kTableEntries; ++i)
        c.total += g_calls[i];
    // A draw or uniform upload made through an entry point missing from these sums still counts in
    // `total`, and so ends up among benchFrame's state calls.
    c.draws =
        g_calls[idxDrawArrays] + g_calls[idxDrawElements] + g_calls[idxDrawRangeElementsBaseVertex];
    c.uniforms = g_calls[idxUniform1i] + g_calls[idxUniform1f] + g_calls[idxUniform2f] +
                 g_calls[idxUniform2i] + g_calls[idxUniform4i] + g_calls[idxUniform4f] +
                 g_calls[idxUniform3fv] + g_calls[idxUniform4fv];
    c.programs = g_calls[idxUseProgram];
    std::memset(g_calls, 0, sizeof(g_calls));
    return c;
}

// ---- the recorded mix ----

std::vector<u64> programWords(size_t count, bool twoCycle)
{
    // The first-cycle choices give 4 * 2 * 4 * 3 = 96 combinations, and the four second cycles
    // make 384. A request for 300 takes three full sets of 96 and 12 of the fourth. With twoCycle
    // false c1 is not used, so the words repeat after 96; the 60 of the frame benchmark stay below
    // that. A count above 384 yields just 384 words.
    std::vector<u64> words;
    const int sa[] = {1, 3, 4, 5}, sb[] = {8, 3}, m[] = {4, 5, 3, 11}, a[] = {7, 3, 4};
    const Fields second[] = {{0, 8, 4, 7, 0, 7, 4, 7},
                             {0, 5, 3, 5, 0, 7, 3, 7},
                             {0, 8, 5, 4, 0, 7, 5, 4},
                             {1, 8, 0, 7, 1, 7, 0, 7}};
    for (const Fields &c1 : second)
        for (int i0 : sa)
            for (int i1 : sb)
                for (int i2 : m)
                    for (int i3 : a)
                    {
                        const Fields c0 = {i0, i1, i2, i3, 1, 7, 4, 7};
                        words.push_back(twoCycle ? combineWord(c0, c1) : combineWord(kSame, c0));
                        if (words.size() == count)
                            return words;
                    }
    return words;
}

constexpr int kWidth = 640, kHeight = 480;
constexpr int kDraws = 600, kSwitches = 60;

// Draws one frame and answers its time in milliseconds. `words` needs at least kSwitches entries.
// With perDrawColours the primitive colour steps through 0.0 to 0.9 from draw to draw; without it,
// it holds still for the ten draws of a program, which separates the cost of uploading it from the
// rest.
double drawFrame(const std::vector<u64> &words, CachedTexture *t0, CachedTexture *t1,
                 bool perDrawColours)
{
    const auto start = Clock::now();
    CombinerInfo &info = CombinerInfo::get();
    info.setPolygonMode(DrawingState::TexRect);
    gfxContext.setViewport(0, 0, kWidth, kHeight);
    gfxContext.setScissor(0, 0, kWidth, kHeight);
    gfxContext.enable(graphics::enable::DEPTH_TEST, false);
    for (int d = 0; d < kDraws; ++d)
    {
        // 600 / 60 gives runs of ten draws: draws 0 to 9 use word 0 and draw 599 uses word 59.
        // kDraws must stay a multiple of kSwitches. With 61 switches the run would be 9 draws long
        // and draw 599 would ask for word 66, past the end.
        const int program = d / (kDraws / kSwitches);
        setState(0, words[size_t(program)], t0, t1);
        // The primitive colour moves from draw to draw, or only with the program.
        gDP.primColor.r = float((perDrawColours ? d : program) % 10) / 10.0f;
        // Blending flips with each program, so it changes every ten draws, while the blend
        // function is requested with the same values at every draw.
        gfxContext.enable(graphics::enable::BLEND, (program & 1) != 0);
        gfxContext.setBlending(graphics::blend::SRC_ALPHA, graphics::blend::ONE_MINUS_SRC_ALPHA);
        info.update();
        info.updateParameters();
        // Lays the draws out as 30 columns by 20 rows over the whole -1 to 1 range. Draw 599 is
        // column 29, row 19: it starts at x = 0.933, y = 0.9 and ends at 1, 1. The division d / 30
        // is an integer one on purpose, as it picks the row.
        const float x = -1.0f + 2.0f * float(d % 30) / 30.0f,
                    y = -1.0f + 2.0f * float(d / 30) / 20.0f;
        const float w = 2.0f / 30.0f, h = 2.0f / 20.0f;
        RectVertex v[4] = {{x, y, 0, 1, 0.5f, 0.5f, 0.5f, 0.5f},
                           {x + w, y, 0, 1, 1.5f, 0.5f, 1.5f, 0.5f},
                           {x, y + h, 0, 1, 0.5f, 1.5f, 0.5f, 1.5f},
                           {x + w, y + h, 0, 1, 1.5f, 1.5f, 1.5f, 1.5f}};
        graphics::Context::DrawRectParameters p;
        p.mode = graphics::drawmode::TRIANGLE_STRIP;
        p.verticesCount = 4;
        p.vertices = v;
        p.combiner = info.getCurrent();
        gfxContext.drawRects(p);
    }
    // Waits for the rendering itself; without it the clock could stop while work was still queued.
    glFinish();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void benchFrame()
{
    gltest::plainConfig();
    gltest::GLBackEnd backEnd;
    if (!backEnd.start(kWidth, kHeight))
    {
        std::printf("no GL context: %s\n", backEnd.error());
        // These labels must stay equal to the ones built from `mix` below, so that a result has
        // the same name whether or not it was measured.
        for (const char *mix : {"colour changes at every draw", "colour changes with the program"})
        {
            bench::not_measured("bench_gl", std::string("back-end frame of 600 draws, ") + mix,
                                "no GL context", "ms", bench::Better::Lower, 8);
            bench::not_measured("bench_gl", std::string("state calls per draw, ") + mix,
                                "no GL context", "", bench::Better::Lower, 2);
        }
        return;
    }
    Combiner_Init();
    auto t0 = makeTexture(kTex0, 0), t1 = makeTexture(kTex1, 1);
    const std::vector<u64> words = programWords(kSwitches, false);
    // Installed after the context is up and the combiners are initialised.
    installCounters();
    for (bool perDraw : {true, false})
    {
        drawFrame(words, t0.get(), t1.get(), perDraw); // builds the programs
        // A second frame with the programs already built lets the caches settle, and takeCounts
        // then throws away the calls of both warm-up frames.
        drawFrame(words, t0.get(), t1.get(), perDraw);
        takeCounts();
        const int frames = 20;
        double total = 0.0;
        Counts sum;
        for (int f = 0; f < frames; ++f)
        {
            total += drawFrame(words, t0.get(), t1.get(), perDraw);
            const Counts c = takeCounts();
            sum.total += c.total;
            sum.draws += c.draws;
            sum.uniforms += c.uniforms;
            sum.programs += c.programs;
        }
        const double ms = total / frames;
        const double perFrame = double(sum.total) / frames;
        const double draws = double(sum.draws) / frames;
        const double uniforms = double(sum.uniforms) / frames;
        // Everything that is neither a draw nor a uniform upload, program switches included. With
        // 1500 calls, 600 draws and 300 uploads a frame it is (1500 - 600 - 300) / 600 = 1.0, of
        // which 60 switches make up 0.1.
        const double stateCalls = (perFrame - draws - uniforms) / draws;
        std::printf("back-end frame (640x480, %d draws, %d programs, colour changes %s): %.2f ms "
                    "per frame\n",
                    kDraws, kSwitches, perDraw ? "at every draw" : "with the program", ms);
        std::printf(
            "  per frame: %.0f draws, %.0f program switches, %.0f GL calls, %.0f uniform uploads; "
            "state calls per draw: %.2f\n",
            draws, double(sum.programs) / frames, perFrame, uniforms, stateCalls);
        const std::string mix =
            perDraw ? "colour changes at every draw" : "colour changes with the program";
        bench::target("bench_gl", "back-end frame of 600 draws, " + mix, ms, "ms",
                      bench::Better::Lower, 8);
        bench::target("bench_gl", "state calls per draw, " + mix, stateCalls, "",
                      bench::Better::Lower, 2);
    }
    // The programs and textures are deleted while the context still exists, so stop comes last.
    // The cache's current entries are cleared because t0 and t1 end with this function.
    Combiner_Destroy();
    gfxContext.deleteTexture(t0->name);
    gfxContext.deleteTexture(t1->name);
    TextureCache::get().current[0] = TextureCache::get().current[1] = nullptr;
    backEnd.stop();
}

double timeInit()
{
    const auto start = Clock::now();
    Combiner_Init();
    glFinish();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

namespace fs = std::filesystem;

// The parent and its phase processes work out the same path, which is how one phase finds what
// another stored.
fs::path warmFolder()
{
    return fs::path(QV_BINARY_DIR) / "bench_gl_cache";
}

// One phase of the warm start, in a process of its own whose driver cache folder is new and
// empty, so that the driver's cache serves none of it. Prints the phase's figure.
int warmPhase(const std::string &phase)
{
    // The directory and the name decide where the storage lives; benchWarmStart builds the file's
    // path from the same name, so the two must change together.
    gltest::systemDirectory() = warmFolder().string();
    std::strncpy(RSP.romname, "BENCH STORAGE", sizeof(RSP.romname) - 1);
    gltest::plainConfig();
    config.generalEmulation.enableShadersStorage = 1;
    gltest::GLBackEnd backEnd;
    // Leaves without printing. The parent then reads an empty answer, which it takes as zero
    // stored programs.
    if (!backEnd.start(64, 64) || !graphics::Context::ShaderProgramBinary)
        return 1;
    CombinerInfo &info = CombinerInfo::get();
    if (phase == "make")
    {
        Combiner_Init();
        info.setPolygonMode(DrawingState::TexRect);
        for (u64 word : programWords(300, true))
        {
            setState(1, word, nullptr, nullptr);
            info.update();
        }
        // The number is the phase's whole output and becomes `stored` in the parent.
        std::printf("%zu\n", info.getCombiners().size());
    }
    else
    {
        const double ms = timeInit();
        // The parent parses this with "%lf %u", so the order and the separating space matter.
        std::printf("%.3f %u\n", ms, info.getShadersLoaded());
    }
    Combiner_Destroy();
    backEnd.stop();
    return 0;
}

// Runs this same executable again through the shell and answers what it printed. The exit status
// is not looked at: a failed start or a silent phase gives an empty string. `n` keeps the driver
// cache folders of the phases apart.
std::string runPhase(const char *self, const char *phase, int n)
{
    const fs::path cache = warmFolder() / ("driver-cache-" + std::to_string(n));
    fs::remove_all(cache);
    fs::create_directories(cache);
    const std::string command =
        "MESA_SHADER_CACHE_DIR='" + cache.string() + "' '" + self + "' --warm-phase " + phase;
    std::string out;
    if (FILE *p = popen(command.c_str(), "r"))
    {
        char buffer[128];
        while (std::fgets(buffer, sizeof(buffer), p) != nullptr)
            out += buffer;
        pclose(p);
    }
    return out;
}

void benchWarmStart(const char *self)
{
    fs::remove_all(warmFolder());
    fs::create_directories(warmFolder());
    // strtoul turns an empty answer into 0, which leads to the "not measured" branch.
    const size_t stored = std::strtoul(runPhase(self, "make", 0).c_str(), nullptr, 10);
    const fs::path shaders = warmFolder() / "Kolvinar" / "shaders" /
                             glsl::storage::storageFileBaseName("BENCH STORAGE", true, "shaders");
    const fs::path keep = warmFolder() / "kept.shaders";
    if (stored == 0 || !fs::exists(shaders))
    {
        std::printf("shader storage warm start: no stored programs (the driver offers no program "
                    "binaries)\n");
        bench::not_measured("bench_gl", "shader storage warm start from binaries, 300 programs",
                            "no stored programs", "ms", bench::Better::Lower, 100);
        bench::not_measured("bench_gl", "shader storage warm start, binaries against keys",
                            "no stored programs", "x faster", bench::Better::Higher, 10);
        return;
    }
    // With the binaries set aside, the first init has to build from the keys. The copy is put back
    // before the second init, overwriting any file the first one may have written.
    fs::copy_file(shaders, keep, fs::copy_options::overwrite_existing);
    fs::remove(shaders);
    // The zeros remain if a phase prints nothing that can be parsed; the loaded counts then differ
    // from `stored` and the message below reports it.
    double fromKeys = 0, fromBinaries = 0;
    unsigned keysLoaded = 0, binariesLoaded = 0;
    std::sscanf(runPhase(self, "init", 1).c_str(), "%lf %u", &fromKeys, &keysLoaded);
    fs::copy_file(keep, shaders, fs::copy_options::overwrite_existing);
    std::sscanf(runPhase(self, "init", 2).c_str(), "%lf %u", &fromBinaries, &binariesLoaded);
    std::printf("shader storage warm start (%zu programs, empty driver cache): CombinerInfo::init "
                "from binaries "
                "%.1f ms, from keys %.1f ms\n",
                stored, fromBinaries, fromKeys);
    if (keysLoaded != stored || binariesLoaded != stored)
        std::printf("  loaded %u and %u of the %zu programs\n", keysLoaded, binariesLoaded, stored);
    bench::target("bench_gl", "shader storage warm start from binaries, 300 programs", fromBinaries,
                  "ms", bench::Better::Lower, 100);
    // For example, 3000 ms from keys against 100 ms from binaries is 30 times faster. A zero time
    // gives 0.0 instead of a division by zero.
    bench::target("bench_gl", "shader storage warm start, binaries against keys",
                  fromBinaries > 0 ? fromKeys / fromBinaries : 0.0, "x faster",
                  bench::Better::Higher, 10);
}

} // namespace

int main(int argc, char **argv)
{
    // Comes before any folder is cleared, because a phase process depends on the files its parent
    // keeps there.
    if (argc == 3 && std::strcmp(argv[1], "--warm-phase") == 0)
        return warmPhase(argv[2]);
    setvbuf(stdout, nullptr, _IONBF, 0);
    // The frame's shaders are new to the driver too.
    const fs::path cache = warmFolder() / "driver-cache-frame";
    fs::remove_all(cache);
    fs::create_directories(cache);
    // Set before the first context is created, so that the driver sees it when it starts.
    setenv("MESA_SHADER_CACHE_DIR", cache.c_str(), 1);
    benchFrame();
    // Runs after benchFrame since it deletes the whole warm folder, the frame's driver cache
    // included. The link is resolved here because inside the shell started by popen /proc/self
    // would mean another process.
    benchWarmStart(fs::read_symlink("/proc/self/exe").c_str());
    return 0;
}
