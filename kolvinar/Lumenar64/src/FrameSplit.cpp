#include "FrameSplit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "FrameBuffer.h"
#include "Graphics/Context.h"
#include "gSP.h"

namespace frame_split
{

namespace
{

// The split's state: on between start and stop with a file named.
struct State
{
    bool on = false;
    std::string path;
    unsigned depth = 0; // requests under way (a frame buffer read inside a display list)
    u64 requests = 0;   // outermost requests timed
    double cpu = 0;     // seconds this thread ran (the renderer and the driver's calls on it)
    double gl = 0;      // seconds it waited (for the driver's rasterising threads)
    double pixels = 0;  // pixels of the triangles drawn
    u64 draws = 0;      // draws of triangles, rectangles and lines
    u64 clears = 0;     // clears and rectangle fills
};
// Made at its first use (no code runs before main).
State &splitState()
{
    static State s;
    return s;
}

double seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// The CPU time this thread has run.
double threadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

} // namespace

void start()
{
    State &state = splitState();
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
    State &state = splitState();
    if (!state.on)
        return;
    if (FILE *f = std::fopen(state.path.c_str(), "a"))
    {
        std::fprintf(f, "renderer %llu %.6f %.6f %.0f %llu %llu\n",
                     (unsigned long long)state.requests, state.cpu, state.gl, state.pixels,
                     (unsigned long long)state.draws, (unsigned long long)state.clears);
        std::fclose(f);
    }
    state = State();
}

bool on()
{
    State &state = splitState();
    return state.on;
}

void countDraw()
{
    State &state = splitState();
    if (state.on)
        ++state.draws;
}

void countClear()
{
    State &state = splitState();
    if (state.on)
        ++state.clears;
}

void countTriangles(const graphics::Context::DrawTriangleParameters &params)
{
    State &state = splitState();
    if (!state.on)
        return;
    ++state.draws;
    if (params.vertices == nullptr)
        return;
    const auto &vp = gSP.viewport;
    // A vertex in the buffer's N64 pixels: screen-space ones as they are, the others projected.
    auto screen = [&](const SPVertex &v, double *x, double *y)
    {
        if ((v.modify & MODIFY_XY) != 0)
        {
            *x = v.x;
            *y = v.y;
            return true;
        }
        if (!(v.w > 0.0f))
            return false;
        *x = v.x / v.w * vp.vscale[0] + vp.vtrans[0];
        *y = vp.vtrans[1] - v.y / v.w * vp.vscale[1];
        return true;
    };
    const u16 *elements = static_cast<const u16 *>(params.elements);
    const u32 count = elements != nullptr ? params.elementsCount : params.verticesCount;
    double area = 0;
    for (u32 i = 0; i + 2 < count; i += 3)
    {
        double x[3], y[3];
        bool visible = true;
        for (u32 k = 0; k < 3 && visible; ++k)
        {
            const u32 at = elements != nullptr ? elements[i + k] : i + k;
            visible = at < params.verticesCount && screen(params.vertices[at], &x[k], &y[k]);
        }
        if (visible)
            area += std::abs((x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0])) / 2;
    }
    const FrameBuffer *buffer = frameBufferList().getDrawBuffer();
    const double scale = buffer != nullptr ? buffer->m_scale : 1.0;
    state.pixels += area * scale * scale;
}

Scope::Scope()
{
    State &state = splitState();
    if (!state.on || state.depth++ != 0 || !gfxContext.ready())
        return;
    m_outer = true;
    m_start = std::chrono::steady_clock::now();
    m_thread = threadSeconds();
}

Scope::~Scope()
{
    State &state = splitState();
    if (!state.on)
        return;
    --state.depth;
    if (!m_outer)
        return;
    gfxContext.finishWork();
    const double wall = seconds(std::chrono::steady_clock::now() - m_start);
    const double cpu = threadSeconds() - m_thread;
    state.cpu += cpu;
    state.gl += std::max(0.0, wall - cpu);
    ++state.requests;
}

} // namespace frame_split
