// A scene drawn as a game built with the console's SDK draws it (stack/sdk_scene.h: a camera from
// the SDK's matrices, closed objects wound counter-clockwise seen from outside and drawn with
// back-face culling and the depth buffer, a textured ground, lighting, fog, a two-cycle mip-mapped
// texture and a 2D sprite over it), run through the whole stack: quorvane_app, kolvinar_core and
// its GL renderer, headless. The checks are what must hold whatever the details of the picture.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "stack/sdk_scene.h"
#include "support/egl_headless.h"
#include "support/stack_shot.h"
#include "support/testroms.h"

namespace fs = std::filesystem;

namespace
{

using stack_shot::Picture;

// The runs: the scene as the game draws it on each CPU engine, and the same frame with culling
// off, and with the objects drawn without the depth compare.
struct Variant
{
    const char *name;
    const char *rom;
    sdk_scene::Options options;
    const char *engine;
};
const Variant kVariants[] = {
    {"pure_interpreter", "scene.z64", {}, "pure_interpreter"},
    {"cached_interpreter", "scene.z64", {}, "cached_interpreter"},
    {"dynamic_recompiler", "scene.z64", {}, "dynamic_recompiler"},
    {"unculled", "unculled.z64", {false, true}, "cached_interpreter"},
    {"without_depth_compare", "without_depth_compare.z64", {true, false}, "cached_interpreter"},
};

// The pictures of the runs by name, or why there are none.
struct Pictures
{
    std::string skip, error;
    std::map<std::string, Picture> shots;
    fs::path dir;
};

Pictures &pictures()
{
    static Pictures p = []
    {
        Pictures out;
        {
            qvtest::EglHeadless egl;
            if (!egl.create(16, 16))
            {
                out.skip = std::string("no headless GLES 3 context: ") + egl.error();
                return out;
            }
        }
        out.dir = fs::path(app_process::test_home()) / "sdk_scene";
        fs::remove_all(out.dir);
        fs::create_directories(out.dir);
        std::vector<std::unique_ptr<stack_shot::Run>> runs;
        for (const Variant &v : kVariants)
        {
            const fs::path rom = out.dir / v.rom;
            if (!fs::exists(rom))
            {
                sdk_rom::Program program = sdk_scene::program(v.options);
                if (sdk_rom::build(testsupport::testroms_dir(), out.dir, v.rom, "SDK SCENE",
                                   program, &out.error)
                        .empty())
                {
                    return out;
                }
            }
            runs.push_back(std::make_unique<stack_shot::Run>(
                rom, out.dir / v.name, std::string("kolvinar-cpucore = \"") + v.engine + "\"\n",
                60));
        }
        for (size_t i = 0; i < runs.size(); ++i)
        {
            const std::string why = runs[i]->finish(&out.shots[kVariants[i].name]);
            if (!why.empty() && out.error.empty())
            {
                out.error = std::string(kVariants[i].name) + ": " + why;
            }
        }
        return out;
    }();
    return p;
}

class SdkScene : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!pictures().skip.empty())
        {
            GTEST_SKIP() << pictures().skip;
        }
        ASSERT_EQ(pictures().error, "");
    }

    static const Picture &shot(const char *name)
    {
        return pictures().shots.at(name);
    }
    static std::string where(const char *name)
    {
        return (pictures().dir / name / "shot.png").string();
    }
};

std::string hex(uint32_t v)
{
    char t[16];
    std::snprintf(t, sizeof(t), "%06X", v);
    return t;
}

// The pixels where two pictures differ, and the first of them.
std::string difference(const Picture &a, const Picture &b)
{
    size_t n = 0;
    std::string first;
    for (unsigned y = 0; y < a.height; ++y)
    {
        for (unsigned x = 0; x < a.width; ++x)
        {
            if (a.at(x, y) != b.at(x, y) && n++ == 0)
            {
                first = " the first at (" + std::to_string(x) + ", " + std::to_string(y) +
                        "): " + hex(a.at(x, y)) + " against " + hex(b.at(x, y));
            }
        }
    }
    return n == 0 ? "" : std::to_string(n) + " pixels differ," + first;
}

// A 16-bit colour as the screen shows it.
uint32_t shown(uint32_t c)
{
    auto five = [](uint32_t v) { return (v << 3) | (v >> 2); };
    return five((c >> 11) & 31) << 16 | five((c >> 6) & 31) << 8 | five((c >> 1) & 31);
}

// A pixel of the ground: neither the sky nor the VI's black, and greener than it is red or blue
// (the ground's texels are greens; fog greys them only a little at the objects' distances).
bool ground(uint32_t p)
{
    const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    return p != shown(sdk_scene::kSky) && g > r && g > b;
}

} // namespace

// Culling the back faces removes only what the depth test hides anyway: the picture with culling
// off is the same to the pixel.
TEST_F(SdkScene, CullingChangesNothingTheDepthTestShows)
{
    EXPECT_EQ(difference(shot("cached_interpreter"), shot("unculled")), "")
        << where("cached_interpreter") << " against " << where("unculled");
}

// A closed object drawn with back-face culling alone, without the depth compare, shows only its
// outside: the same picture as the depth test alone gives (culling off).
TEST_F(SdkScene, ClosedObjectsNeverShowTheirInside)
{
    EXPECT_EQ(difference(shot("unculled"), shot("without_depth_compare")), "")
        << where("unculled") << " against " << where("without_depth_compare");
}

// The ground shows around the base of every object: in front of it and on both sides, beyond the
// corners of the object however it is turned.
TEST_F(SdkScene, TheGroundLiesUnderEveryObject)
{
    const Picture &p = shot("cached_interpreter");
    for (const sdk_scene::Placed &o : sdk_scene::objects())
    {
        const double d = o.half * std::sqrt(2.0) + 16;
        for (const auto &[x, z] :
             {std::pair{o.x - d, o.z}, std::pair{o.x + d, o.z}, std::pair{o.x, o.z + d}})
        {
            const auto s = sdk_scene::screen({x, 0, z});
            const unsigned px = unsigned(std::lround(s[0])), py = unsigned(std::lround(s[1]));
            ASSERT_LT(px, p.width);
            ASSERT_LT(py, p.height);
            EXPECT_TRUE(ground(p.at(px, py)))
                << "ground point (" << x << ", " << z << ") at (" << px << ", " << py << ") shows "
                << hex(p.at(px, py)) << " in " << where("cached_interpreter");
        }
    }
}

// The CPU turns the lit cube with the FPU; every engine gets the same picture.
TEST_F(SdkScene, TheThreeCpuEnginesShowTheSamePicture)
{
    for (const char *engine : {"pure_interpreter", "dynamic_recompiler"})
    {
        EXPECT_EQ(difference(shot("cached_interpreter"), shot(engine)), "")
            << where("cached_interpreter") << " against " << where(engine);
    }
}

// The clear colour shows only above the ground's far edge, where nothing but the sky lies, and
// the sky is there.
TEST_F(SdkScene, OnlyTheSkyShowsTheClearColour)
{
    const Picture &p = shot("cached_interpreter");
    const double horizon = sdk_scene::screen({0, 0, sdk_scene::kGroundFar})[1];
    const uint32_t sky = shown(sdk_scene::kSky);
    size_t below = 0, above = 0;
    std::string first;
    for (unsigned y = 0; y < p.height; ++y)
    {
        for (unsigned x = 0; x < p.width; ++x)
        {
            if (p.at(x, y) != sky)
            {
                continue;
            }
            if (y > horizon + 1)
            {
                if (below++ == 0)
                {
                    first = "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
                }
            }
            else
            {
                ++above;
            }
        }
    }
    EXPECT_EQ(below, 0u) << "pixels of the clear colour below the horizon (row " << horizon
                         << "), the first at " << first << " in " << where("cached_interpreter");
    EXPECT_GT(above, size_t(p.width * (horizon - 10)) / 2) << "the sky is missing";
}

// The overlay's sprite lies over the scene: its opaque texels show as they are, its transparent
// ones show the ground under it.
TEST_F(SdkScene, TheOverlayShowsItsTexelsOverTheScene)
{
    const Picture &p = shot("cached_interpreter");
    size_t wrong = 0;
    std::string first;
    for (uint32_t y = 0; y < sdk_scene::kSpriteSize; ++y)
    {
        for (uint32_t x = 0; x < sdk_scene::kSpriteSize; ++x)
        {
            const uint16_t t = sdk_scene::sprite_texel(x, y);
            const uint32_t got = p.at(sdk_scene::kSpriteX + x, sdk_scene::kSpriteY + y);
            if ((t != 0 ? got != shown(t) : !ground(got)) && wrong++ == 0)
            {
                first = "texel (" + std::to_string(x) + ", " + std::to_string(y) + ") shows " +
                        hex(got);
            }
        }
    }
    EXPECT_EQ(wrong, 0u) << first << " in " << where("cached_interpreter");
}
