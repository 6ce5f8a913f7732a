// The rings the draws stream their vertices through, on Mesa's software GL. Making a fence asks
// the software rasteriser to start on the work it holds, which cuts a frame's draws into several
// passes over the picture: the parts of a ring a frame's writes leave get their fences only after
// the swap, where the work is handed over anyway. A part the ring comes round to before that is
// not written again unfenced: the ring grows, and at its largest the part is fenced and waited for.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "Graphics/OpenGLContext/GLSL/glsl_CombinerProgramImpl.h"
#include "combiner_scene.h"

namespace
{

using namespace scene;

constexpr int kSize = 16;
// Vertices of one streamed draw: 3,000 of 44 bytes each in the ring, about 129 KiB (the ring
// starts at 1 MiB in four parts of 256 KiB, and grows to at most 8 MiB).
constexpr u32 kDrawVertices = 3000;

struct SyncCalls
{
    int fences = 0;
    int flushingWaits = 0;
};
SyncCalls g_sync;
PFNGLFENCESYNCPROC g_fenceSync = nullptr;
PFNGLCLIENTWAITSYNCPROC g_clientWaitSync = nullptr;

GLsync countedFenceSync(GLenum condition, GLbitfield flags)
{
    ++g_sync.fences;
    return g_fenceSync(condition, flags);
}

GLenum countedClientWaitSync(GLsync sync, GLbitfield flags, GLuint64 timeout)
{
    if ((flags & GL_SYNC_FLUSH_COMMANDS_BIT) != 0)
        ++g_sync.flushingWaits;
    return g_clientWaitSync(sync, flags, timeout);
}

class StreamFences : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        backEnd = new gltest::GLBackEnd;
        ASSERT_TRUE(startWithCombiners(*backEnd, kSize)) << backEnd->error();
        g_fenceSync = ptrFenceSync;
        g_clientWaitSync = ptrClientWaitSync;
        ptrFenceSync = countedFenceSync;
        ptrClientWaitSync = countedClientWaitSync;
    }

    static void TearDownTestSuite()
    {
        ptrFenceSync = g_fenceSync;
        ptrClientWaitSync = g_clientWaitSync;
        Combiner_Destroy();
        delete backEnd;
        backEnd = nullptr;
    }

    // The shade combine, its program chosen by drawing one quad; then a new frame.
    void SetUp() override
    {
        setState(0, combineWord(kSame, {8, 8, Z, 4, 7, 7, 7, 4}), nullptr, nullptr);
        draw(true, kSize);
        ASSERT_TRUE(glsl::CombinerProgramImpl::isLinked(CombinerInfo::get().getCurrent()));
        swap();
    }

    // What the renderer does after each swap; the waits on the parts it fences are not counted.
    static void swap()
    {
        gfxContext.fenceLeftDrawData();
        gfxContext.finishWork();
        g_sync = {};
    }

    // One draw of kDrawVertices vertices: degenerate triangles, then (when last) a quad over the
    // whole picture in the given shade.
    static void streamDraw(const RGBA &shade, bool last)
    {
        std::vector<SPVertex> v(kDrawVertices);
        const float quad[6][2] = {{-1, -1}, {1, -1}, {-1, 1}, {-1, 1}, {1, -1}, {1, 1}};
        for (u32 i = 0; i < kDrawVertices; ++i)
        {
            const bool inQuad = last && i >= kDrawVertices - 6;
            SPVertex &p = v[i];
            p.x = inQuad ? quad[i - (kDrawVertices - 6)][0] : 0.0f;
            p.y = inQuad ? quad[i - (kDrawVertices - 6)][1] : 0.0f;
            p.z = 0.0f;
            p.w = 1.0f;
            p.r = p.flat_r = shade.r;
            p.g = p.flat_g = shade.g;
            p.b = p.flat_b = shade.b;
            p.a = p.flat_a = shade.a;
        }
        graphics::Context::DrawTriangleParameters params;
        params.mode = graphics::drawmode::TRIANGLES;
        params.verticesCount = kDrawVertices;
        params.vertices = v.data();
        params.combiner = CombinerInfo::get().getCurrent();
        gfxContext.drawTriangles(params);
    }

    // A draw of one degenerate triangle with edge records and the given count of plane records.
    static void planesDraw(u32 planes)
    {
        SPVertex v[3] = {};
        TriangleEdges edges[3] = {};
        for (SPVertex &p : v)
            p.w = 1.0f;
        std::vector<TrianglePlanes> records(planes);
        graphics::Context::DrawTriangleParameters params;
        params.mode = graphics::drawmode::TRIANGLES;
        params.verticesCount = 3;
        params.vertices = v;
        params.edges = edges;
        params.planes = records.data();
        params.planesCount = planes;
        params.combiner = CombinerInfo::get().getCurrent();
        gfxContext.drawTriangles(params);
    }

    // Every pixel of the picture is the shade (within a step).
    static ::testing::AssertionResult pictureIs(const RGBA &shade)
    {
        const std::vector<uint8_t> pixels = backEnd->egl.read_rgba();
        const float want[4] = {shade.r, shade.g, shade.b, shade.a};
        for (size_t p = 0; p < pixels.size() / 4; ++p)
            for (int c = 0; c < 4; ++c)
                if (std::abs(int(pixels[p * 4 + size_t(c)]) - int(std::lround(want[c] * 255))) > 1)
                    return ::testing::AssertionFailure()
                           << "pixel " << p << " channel " << c << " is "
                           << int(pixels[p * 4 + size_t(c)]);
        return ::testing::AssertionSuccess();
    }

    static gltest::GLBackEnd *backEnd;
};

gltest::GLBackEnd *StreamFences::backEnd = nullptr;

const RGBA kFirst = {0.2f, 0.4f, 0.6f, 1.0f};
const RGBA kSecond = {0.8f, 0.1f, 0.5f, 1.0f};

TEST_F(StreamFences, AFrameThatFitsTheRingMakesNoFenceTillTheSwap)
{
    // About 640 KiB: the writes leave two or three parts of the ring behind.
    for (int d = 0; d < 5; ++d)
        streamDraw(kFirst, d == 4);
    EXPECT_EQ(g_sync.fences, 0);
    EXPECT_EQ(g_sync.flushingWaits, 0);
    EXPECT_TRUE(pictureIs(kFirst));
    gfxContext.fenceLeftDrawData();
    EXPECT_GE(g_sync.fences, 2) << "each part left has its fence after the swap";
    EXPECT_LE(g_sync.fences, 3);
    const int fenced = g_sync.fences;
    gfxContext.fenceLeftDrawData();
    EXPECT_EQ(g_sync.fences, fenced) << "a part is fenced once";
    swap();

    // The next frames come round to the fenced parts: they wait for the fences (already
    // signalled), and make none of their own.
    for (int frame = 0; frame < 4; ++frame)
    {
        for (int d = 0; d < 5; ++d)
            streamDraw(frame % 2 == 0 ? kSecond : kFirst, d == 4);
        EXPECT_EQ(g_sync.fences, 0) << "frame " << frame;
        EXPECT_TRUE(pictureIs(frame % 2 == 0 ? kSecond : kFirst)) << "frame " << frame;
        swap();
    }
}

TEST_F(StreamFences, ARingThatComesRoundBeforeTheSwapGrowsThenWaits)
{
    // About 1.5 MiB without a swap: the ring comes round to parts without fences, and grows.
    for (int d = 0; d < 12; ++d)
        streamDraw(kFirst, d == 11);
    EXPECT_EQ(g_sync.fences, 0);
    EXPECT_TRUE(pictureIs(kFirst));

    // It grows to 2, 4 and 8 MiB as each comes round; past that, a part it comes round to is
    // fenced and waited for before it is written again, and the draws still read their own
    // vertices (about 18 MiB in all).
    for (int d = 0; d < 140; ++d)
        streamDraw(kSecond, d == 139);
    EXPECT_GE(g_sync.fences, 1);
    EXPECT_GE(g_sync.flushingWaits, 1);
    EXPECT_TRUE(pictureIs(kSecond));
    swap();
}

// The plane records' ring binds the whole block a draw may read (64 KiB) from each draw's start,
// beyond the few records it writes. Writes that come near a part's end reach into the next part
// with that block, and the ones after still start before it: the ring goes on in its part, and
// makes no fence and waits for none till the writes leave it.
TEST_F(StreamFences, PlaneRecordsNearAPartsEndMakeNoFence)
{
    ASSERT_GT(graphics::Context::EdgePlanes, 10u);
    // Ten records a draw, 640 bytes or more: 6,000 draws pass the ends of the first parts of a
    // 1 MiB ring, and of an 8 MiB one if it grew.
    for (int d = 0; d < 6000; ++d)
        planesDraw(10);
    EXPECT_EQ(g_sync.fences, 0);
    EXPECT_EQ(g_sync.flushingWaits, 0);
    swap();
}

} // namespace
