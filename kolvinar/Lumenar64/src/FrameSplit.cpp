#include "FrameSplit.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "Graphics/Context.h"

namespace frame_split
{

namespace
{

// The split's state: on between start and stop with a file named.
struct State
{
    bool on = false;
    std::string path;
    unsigned depth = 0;  // requests under way (a frame buffer read inside a display list)
    u64 requests = 0;    // outermost requests timed
    double cpu = 0;      // seconds of the renderer's own work
    double gl = 0;       // seconds waited for the driver's work
    u64 pixels = 0;      // pixels the draws wrote
};
State state;

double seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

} // namespace

void start()
{
    const char *path = std::getenv("KOLVINAR_FRAME_SPLIT");
    state = State();
    if (path != nullptr && *path != '\0')
    {
        state.on = true;
        state.path = path;
    }
}

void stop()
{
    if (!state.on)
        return;
    if (FILE *f = std::fopen(state.path.c_str(), "a"))
    {
        std::fprintf(f, "renderer %llu %.6f %.6f %llu\n", (unsigned long long)state.requests,
                     state.cpu, state.gl, (unsigned long long)state.pixels);
        std::fclose(f);
    }
    state = State();
}

Scope::Scope()
{
    if (!state.on || state.depth++ != 0 || !gfxContext.ready())
        return;
    m_outer = true;
    gfxContext.beginWorkMeasure();
    m_start = std::chrono::steady_clock::now();
}

Scope::~Scope()
{
    if (!state.on)
        return;
    --state.depth;
    if (!m_outer)
        return;
    const auto work = std::chrono::steady_clock::now();
    state.pixels += gfxContext.endWorkMeasure();
    const auto done = std::chrono::steady_clock::now();
    state.cpu += seconds(work - m_start);
    state.gl += seconds(done - work);
    ++state.requests;
}

} // namespace frame_split
