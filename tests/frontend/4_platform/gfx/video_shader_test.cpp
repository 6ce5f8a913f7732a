// Preset files: the keys of a pass and of lookup textures, "#reference" chains with their
// overrides and limits, parameters from the pass sources, writing full and simple presets, and
// the watch over a loaded preset's files.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <log/log.h>

#include "1_base/configuration/configuration.h"
#include "1_base/services/frontend_driver.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "4_platform/app_host/path_watch.h"
#include "4_platform/gfx/shaders/drivers/slang_preprocess.h"
#include "4_platform/gfx/shaders/video_shader.h"

namespace
{

// Collects the log text that capture() receives. SetUp empties it before each test. Some tests
// clear it again before a load, because text left by an earlier load would satisfy a search for
// the same message.
std::string logged;
void capture(const char *text)
{
    logged += text;
}

// Gives each test its own temporary folder, a pass source with two parameters and one shader
// object. Tests load into that object again and again, so checks after a second load also show
// that nothing from the first was carried over.
class PresetFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp replaces the trailing X characters in place, so the template has to be a
        // writable array and not a pointer to a literal.
        char tmpl[] = "/tmp/qv_presets_XXXXXX";
        dir = mkdtemp(tmpl);
        shader.reset(new video_shader_t());
        logged.clear();
        verbosity_enable();
        log_set_level(0);
        log_set_debugger_output(capture);
        // The gamma line stops after its maximum and so has no step, while bright gives one as a
        // sixth field. The parameter tests rely on this difference and on the initial values 2.2
        // and 1.0.
        write("pass.glsl", "#pragma parameter gamma \"Gamma\" 2.2 1.0 3.0\n"
                           "#pragma parameter bright \"Brightness\" 1.0 0.0 2.0 0.05\n"
                           "void main() {}\n");
    }
    void TearDown() override
    {
        log_set_debugger_output(nullptr);
        std::system(("rm -rf '" + dir + "'").c_str());
    }
    // Replaces the file if it exists. The stream is a temporary that closes at the end of its
    // statement, so the text is on disk before the path is returned. A subfolder in the name must
    // already exist, since opening a stream creates no folders.
    std::string write(const std::string &name, const std::string &text)
    {
        std::string path = dir + "/" + name;
        std::ofstream(path) << text;
        return path;
    }
    std::string read(const std::string &path)
    {
        std::ifstream in(path);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // Every call overwrites the same p.glslp, so relative names in the text resolve against the
    // test's folder.
    bool load(const std::string &text)
    {
        return video_shader_load_preset(write("p.glslp", text).c_str(), shader.get());
    }
    // Gives -1000 for an id that is not there. That lies outside the ranges of both declared
    // parameters, so a missing one fails the comparison instead of dereferencing null.
    float param(const char *id)
    {
        video_shader_parameter_t *p =
            video_shader_find_parameter(shader->parameters, shader->num_parameters, id);
        return p ? p->current : -1000.0f;
    }

    std::string dir;
    std::unique_ptr<video_shader_t> shader;
};

TEST_F(PresetFiles, ScaleKeysOfAPass)
{
    // The plain key covers both axes, and the _x and _y keys cover one, leaving the other at
    // source size times 1.0. Absolute sizes land in abs_x and abs_y and leave the factors at 1.0.
    // In the third row scale0 = 0x40 gives 64 on both axes, and the 99 of scale_y0 is ignored
    // because the plain key wins.
    const struct
    {
        const char *keys;
        // These are separate results: ok is whether the load succeeds, valid is the flag stored in
        // the pass. A preset without a scale type loads but leaves valid false, while a type in
        // the wrong letter case fails the load.
        bool ok, valid;
        shader_scale_type_t tx, ty;
        float sx, sy;
        unsigned ax, ay;
    } cases[] = {
        {"scale_type0 = viewport\nscale0 = 2.5\n", true, true, SHADER_SCALE_VIEWPORT,
         SHADER_SCALE_VIEWPORT, 2.5f, 2.5f, 0, 0},
        {"scale_type_x0 = absolute\nscale_x0 = 320\n", true, true, SHADER_SCALE_ABSOLUTE,
         SHADER_SCALE_SOURCE, 1.0f, 1.0f, 320, 0},
        {"scale_type0 = absolute\nscale0 = 0x40\nscale_y0 = 99\n", true, true,
         SHADER_SCALE_ABSOLUTE, SHADER_SCALE_ABSOLUTE, 1.0f, 1.0f, 64, 64},
        {"scale_type_y0 = source\nscale_y0 = 3\n", true, true, SHADER_SCALE_SOURCE,
         SHADER_SCALE_SOURCE, 1.0f, 3.0f, 0, 0},
        // No scale type: the driver chooses the size, whatever "scale" says.
        {"scale0 = 4.0\n", true, false, SHADER_SCALE_SOURCE, SHADER_SCALE_SOURCE, 0.0f, 0.0f, 0, 0},
        {"scale_type0 = Viewport\n", false, false, SHADER_SCALE_SOURCE, SHADER_SCALE_SOURCE, 0, 0,
         0, 0},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.keys);
        ASSERT_EQ(load(std::string("shaders = 1\nshader0 = pass.glsl\n") + c.keys), c.ok);
        // In a row that must not load, the remaining values are only fillers, and the pass is not
        // looked at.
        if (!c.ok)
            continue;
        const video_shader_fbo_scale_t &f = shader->pass[0].fbo;
        EXPECT_EQ(f.valid, c.valid);
        EXPECT_EQ(f.type_x, c.tx);
        EXPECT_EQ(f.type_y, c.ty);
        EXPECT_FLOAT_EQ(f.scale_x, c.sx);
        EXPECT_FLOAT_EQ(f.scale_y, c.sy);
        EXPECT_EQ(f.abs_x, c.ax);
        EXPECT_EQ(f.abs_y, c.ay);
    }
}

TEST_F(PresetFiles, PassKeysAndTheirValueRules)
{
    // The two lengths sit on either side of the limit: 63 characters are kept whole, and 64 leave
    // the alias empty instead of cutting it short.
    const std::string alias63(63, 'a'), alias64(64, 'b');
    ASSERT_TRUE(load(
        "shaders = 100\nfeedback_pass = 1\n"
        "shader0 = pass.glsl\nfilter_linear0 = yes\nmipmap_input0 = TRUE\nwrap_mode0 = repeat\n"
        "alias0 = " +
        alias63 +
        "\n"
        "shader1 = sub/../pass.glsl\nfilter_linear1 = false\nmipmap_input1 = 1\nalias1 = " +
        alias64 +
        "\nwrap_mode1 = sideways\nframe_count_mod1 = 010\nfloat_framebuffer1 = true\n"
        "shader2 = pass.glsl\nfilter_linear2 = true\nframe_count_mod2 = 99999999999\n"
        "wrap_mode2 = \"\"\n" +
        []
        {
            // The count of 100 is cut to 64, so passes 3 to 63 need a source too. Without these
            // lines the load would fail on the first missing shader key.
            std::string rest;
            for (int i = 3; i < 64; i++)
                rest += "shader" + std::to_string(i) + " = pass.glsl\n";
            return rest;
        }()))
        << logged;
    EXPECT_EQ(shader->passes, 64u); // a "shaders" value above 64 reads 64 passes
    EXPECT_EQ(shader->feedback_pass, 1);
    const video_shader_pass_t *p = shader->pass;
    // The value "yes" is not taken as a boolean, so the filter stays unspecified, and "TRUE" in
    // capitals does not switch mipmaps on. Pass 1 shows that "1" does, and "true" and "false" work
    // in lower case.
    EXPECT_EQ(p[0].filter, SHADER_FILTER_UNSPEC);
    EXPECT_FALSE(p[0].mipmap);
    EXPECT_EQ(p[0].wrap, SHADER_WRAP_REPEAT);
    EXPECT_EQ(std::string(p[0].alias), alias63);
    EXPECT_EQ(p[1].filter, SHADER_FILTER_NEAREST);
    EXPECT_TRUE(p[1].mipmap);
    EXPECT_STREQ(p[1].alias, "");
    // An unknown wrap name does not fail the load. It falls back to the border mode and leaves a
    // message in the log.
    EXPECT_EQ(p[1].wrap, SHADER_WRAP_BORDER);
    EXPECT_NE(logged.find("Invalid wrapping type sideways"), std::string::npos);
    EXPECT_EQ(p[1].frame_count_mod, 8u); // a leading zero reads octal
    EXPECT_TRUE(p[1].fbo.fp_fbo);
    EXPECT_EQ(p[2].filter, SHADER_FILTER_LINEAR);
    EXPECT_EQ(p[2].frame_count_mod, 0u); // out of range counts as absent
    // Pass paths are resolved against the preset's folder.
    EXPECT_EQ(std::string(p[1].path), dir + "/pass.glsl");
    EXPECT_EQ(std::string(shader->path), dir + "/p.glslp");

    // The three ways to fail are a count of zero, no count at all, and a count of 2 with only
    // shader0 given. The message checked after the loop belongs to the last one.
    for (const char *bad : {"shaders = 0\nshader0 = pass.glsl\n", "shader0 = pass.glsl\n",
                            "shaders = 2\nshader0 = "
                            "pass.glsl\n"})
        EXPECT_FALSE(load(bad)) << bad;
    EXPECT_NE(logged.find("[Shaders]:  Couldn't parse shader source (shader1)."),
              std::string::npos);
}

TEST_F(PresetFiles, LookupTextures)
{
    // The name itself fits in the id, but with a suffix it grows: 60 + 10 characters for
    // _wrap_mode, 60 + 7 for _mipmap and _linear. A key buffer of 64 bytes would cut these and
    // lose the settings.
    const std::string name(60, 'n'); // its own keys run past 63 characters
    ASSERT_TRUE(load("shaders = 1\nshader0 = pass.glsl\ntextures = \"first;;" + name +
                     "\"\nfirst = img/a.png\nfirst_linear = true\n" + name + " = /abs/b.png\n" +
                     name + "_wrap_mode = mirrored_repeat\n" + name + "_mipmap = true\n" + name +
                     "_linear = false\n"))
        << logged;
    // The list has an empty entry between its two semicolons. It is skipped, so two textures are
    // counted and not three.
    ASSERT_EQ(shader->luts, 2u);
    EXPECT_STREQ(shader->lut[0].id, "first");
    // A relative texture path is joined to the preset's folder, while the absolute one below stays
    // as written. None of these images exist, so loading a preset records the paths without
    // needing the files.
    EXPECT_EQ(std::string(shader->lut[0].path), dir + "/img/a.png");
    EXPECT_EQ(shader->lut[0].filter, SHADER_FILTER_LINEAR);
    EXPECT_EQ(shader->lut[0].wrap, SHADER_WRAP_BORDER);
    EXPECT_EQ(std::string(shader->lut[1].id), name);
    EXPECT_STREQ(shader->lut[1].path, "/abs/b.png");
    EXPECT_EQ(shader->lut[1].wrap, SHADER_WRAP_MIRRORED_REPEAT);
    EXPECT_TRUE(shader->lut[1].mipmap);
    EXPECT_EQ(shader->lut[1].filter, SHADER_FILTER_NEAREST);

    // A name without its own path key, or with an empty one, fails the load.
    EXPECT_FALSE(
        load("shaders = 1\nshader0 = pass.glsl\ntextures = first;second\nfirst = a.png\n"));
    EXPECT_NE(logged.find("Cannot find path to texture \"second\""), std::string::npos);
    EXPECT_FALSE(load("shaders = 1\nshader0 = pass.glsl\ntextures = first\nfirst = \"\"\n"));
    // A list of 1024 characters or more is no list.
    EXPECT_TRUE(
        load("shaders = 1\nshader0 = pass.glsl\ntextures = " + std::string(1024, 'x') + "\n"));
    // The shader object held two textures after the first load of this test, so the zero also
    // shows that the old count is gone.
    EXPECT_EQ(shader->luts, 0u);
}

TEST_F(PresetFiles, ParametersComeFromThePassSources)
{
    // The slots follow pass order: 0 and 1 are gamma and bright of pass 0, 2 and 3 the same for
    // pass 1. The preset's 1.5 therefore reaches slot 1, and slot 3 keeps the 1.0 from the source.
    ASSERT_TRUE(load("shaders = 2\nshader0 = pass.glsl\nshader1 = pass.glsl\nbright = 1.5\n"));
    // Both passes declare both: every copy gets a slot, the first copy takes the value.
    ASSERT_EQ(shader->num_parameters, 4u);
    const video_shader_parameter_t &gamma = shader->parameters[0];
    EXPECT_STREQ(gamma.id, "gamma");
    EXPECT_STREQ(gamma.desc, "Gamma");
    EXPECT_FLOAT_EQ(gamma.step, 0.2f); // five fields: a tenth of the range
    EXPECT_FLOAT_EQ(gamma.current, 2.2f);
    EXPECT_EQ(shader->parameters[2].pass, 1);
    EXPECT_FLOAT_EQ(shader->parameters[1].current, 1.5f);
    EXPECT_FLOAT_EQ(shader->parameters[3].current, 1.0f);
}

TEST_F(PresetFiles, ReferenceChainsOverrideTowardsTheGivenFile)
{
    // Only this last file of the chain names passes. The nearer files change values on top of it,
    // and "newkey" in b.glslp, which matches nothing here, must not stop the load.
    write("c.glslp", "shaders = 1\nshader0 = pass.glsl\ntextures = lut\nlut = c.png\n");
    write("b.glslp",
          "#reference \"c.glslp\"\ngamma = 1.5\nbright = 0.5\nlut = b.png\nnewkey = 3\n");
    std::string a = write("a.glslp", "#reference \"b.glslp\"\ngamma = 2.5\n");
    ASSERT_TRUE(video_shader_load_preset(a.c_str(), shader.get())) << logged;
    EXPECT_EQ(shader->passes, 1u);
    EXPECT_FLOAT_EQ(param("gamma"), 2.5f);  // set in A and B: A wins
    EXPECT_FLOAT_EQ(param("bright"), 0.5f); // set in B only
    EXPECT_EQ(std::string(shader->lut[0].path), dir + "/b.png");
    // The two paths differ for a chain: path is the file at its end, which holds the passes, and
    // loaded_preset_path is the file the caller gave.
    EXPECT_EQ(std::string(shader->path), dir + "/c.glslp");
    EXPECT_EQ(std::string(shader->loaded_preset_path), a);

    // 17 steps, and a loop, end at the depth limit.
    for (int i = 0; i < 17; i++)
        write("r" + std::to_string(i) + ".glslp",
              "#reference \"r" + std::to_string(i + 1) + ".glslp\"\n");
    // The chain ends in a good preset, so the failure from r0 can only come from its length.
    // Starting at r1 saves one step and loads.
    write("r17.glslp", "shaders = 1\nshader0 = pass.glsl\n");
    logged.clear();
    EXPECT_FALSE(video_shader_load_preset((dir + "/r0.glslp").c_str(), shader.get()));
    EXPECT_NE(logged.find("Exceeded maximum reference depth(16)"), std::string::npos);
    EXPECT_TRUE(video_shader_load_preset((dir + "/r1.glslp").c_str(), shader.get())); // 16 steps
    write("x.glslp", "#reference \"y.glslp\"\n");
    write("y.glslp", "#reference \"x.glslp\"\n");
    logged.clear();
    EXPECT_FALSE(video_shader_load_preset((dir + "/x.glslp").c_str(), shader.get()));
    EXPECT_NE(logged.find("likely cyclical"), std::string::npos);
    // A missing file in the chain fails the load.
    write("m.glslp", "#reference \"gone.glslp\"\n");
    EXPECT_FALSE(video_shader_load_preset((dir + "/m.glslp").c_str(), shader.get()));
}

TEST_F(PresetFiles, FullPresetReadsBackEqual)
{
    ASSERT_TRUE(load(
        "shaders = 2\nfeedback_pass = 0\nshader0 = pass.glsl\nfilter_linear0 = true\n"
        "wrap_mode0 = repeat\nframe_count_mod0 = 3\nmipmap_input0 = true\nalias0 = first\n"
        "scale_type_x0 = absolute\nscale_x0 = 320\nscale_type_y0 = viewport\nscale_y0 = 0.5\n"
        "shader1 = pass.glsl\nsrgb_framebuffer1 = true\n"
        "textures = lut\nlut = img/l.png\nlut_mipmap = true\nlut_linear = false\ngamma = 1.25\n"));
    std::string out = dir + "/saved/full.glslp";
    // The output goes into a subfolder so that the written pass path has to be made relative to
    // the new file, which gives "../pass.glsl". The test creates the folder before writing.
    mkdir((dir + "/saved").c_str(), 0755);
    // The last argument chooses the form: false writes every pass out, true asks for a preset that
    // refers to another one.
    ASSERT_TRUE(video_shader_write_preset(out.c_str(), dir.c_str(), shader.get(), false));
    std::string text = read(out);
    EXPECT_EQ(text.find("#reference"), std::string::npos);
    EXPECT_NE(text.find("shader0 = \"../pass.glsl\""), std::string::npos) << text;
    EXPECT_EQ(text.find("bright"), std::string::npos); // at its initial value
    // The value 1.25 is written with six decimals and in quotes. It appears because it differs
    // from the initial 2.2 in the pass source.
    EXPECT_NE(text.find("gamma = \"1.250000\""), std::string::npos);

    // Reading back into a second object keeps the first one as the yardstick for the comparisons.
    std::unique_ptr<video_shader_t> back(new video_shader_t());
    ASSERT_TRUE(video_shader_load_preset(out.c_str(), back.get()));
    EXPECT_EQ(back->passes, shader->passes);
    EXPECT_EQ(back->feedback_pass, 0);
    for (unsigned i = 0; i < 2; i++)
    {
        const video_shader_pass_t &a = shader->pass[i], &b = back->pass[i];
        EXPECT_STREQ(a.path, b.path);
        EXPECT_EQ(a.filter, b.filter);
        EXPECT_EQ(a.wrap, b.wrap);
        EXPECT_EQ(a.frame_count_mod, b.frame_count_mod);
        EXPECT_EQ(a.mipmap, b.mipmap);
        EXPECT_STREQ(a.alias, b.alias);
        // Compares the whole scale block byte by byte, so flags such as fp_fbo and any field added
        // later are covered as well. Pass 0 has mixed scale types, and pass 1 has none but sets
        // the sRGB key.
        EXPECT_EQ(0, std::memcmp(&a.fbo, &b.fbo, sizeof(a.fbo))) << "pass " << i;
    }
    EXPECT_STREQ(back->lut[0].path, shader->lut[0].path);
    EXPECT_EQ(back->lut[0].filter, SHADER_FILTER_NEAREST);
    EXPECT_TRUE(back->lut[0].mipmap);
    EXPECT_FLOAT_EQ(back->parameters[0].current, 1.25f);
}

TEST_F(PresetFiles, SimplePresetsNameWhatTheyBuildOn)
{
    write("c.glslp", "shaders = 1\nshader0 = pass.glsl\n");
    write("b.glslp", "#reference \"c.glslp\"\ngamma = 1.5\n");
    std::string a = write("a.glslp", "#reference \"b.glslp\"\n");
    ASSERT_TRUE(video_shader_load_preset(a.c_str(), shader.get()));
    // Changed in memory only, so no file holds this value yet. The written preset has to carry it
    // along with the gamma of 1.5 that came from b.glslp.
    shader->parameters[1].current = 1.75f; // bright

    // Over the file the loaded preset references: the new file names that file's reference.
    std::string b = dir + "/b.glslp";
    // The loaded a.glslp refers to b.glslp, the very file being written. A reference to b.glslp
    // would make it point at itself, so c.glslp is named, and the gamma that the old b.glslp
    // supplied must be written out again.
    ASSERT_TRUE(video_shader_write_preset(b.c_str(), dir.c_str(), shader.get(), true));
    std::string text = read(b);
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // reference opens the file.
    EXPECT_EQ(text.rfind("#reference \"c.glslp\"", 0), 0u) << text;
    EXPECT_EQ(text.find("shader0"), std::string::npos);
    std::unique_ptr<video_shader_t> back(new video_shader_t());
    ASSERT_TRUE(video_shader_load_preset(b.c_str(), back.get()));
    EXPECT_EQ(back->passes, shader->passes);
    EXPECT_STREQ(back->pass[0].path, shader->pass[0].path);
    ASSERT_EQ(back->num_parameters, shader->num_parameters);
    for (unsigned i = 0; i < shader->num_parameters; i++)
        EXPECT_FLOAT_EQ(back->parameters[i].current, shader->parameters[i].current)
            << shader->parameters[i].id;

    // Over a full preset that references nothing: a full preset.
    ASSERT_TRUE(video_shader_load_preset(b.c_str(), shader.get()));
    std::string c = dir + "/c.glslp";
    // The loaded b.glslp refers to c.glslp, which is now the target and has no reference of its
    // own to pass on. The writer logs this and writes the passes themselves.
    ASSERT_TRUE(video_shader_write_preset(c.c_str(), dir.c_str(), shader.get(), true));
    EXPECT_EQ(read(c).find("#reference"), std::string::npos);
    EXPECT_NE(logged.find("would reference itself"), std::string::npos);

    // A changed pass count: a full preset.
    ASSERT_TRUE(video_shader_load_preset(a.c_str(), shader.get()));
    // The chain still describes one pass, and a reference with changed values cannot add a second.
    // The writer notices the difference between 2 and 1 and writes a full preset.
    shader->passes = 2;
    shader->pass[1] = shader->pass[0];
    std::string d = dir + "/d.glslp";
    logged.clear();
    ASSERT_TRUE(video_shader_write_preset(d.c_str(), dir.c_str(), shader.get(), true));
    EXPECT_NE(read(d).find("shaders = \"2\""), std::string::npos);
    EXPECT_NE(logged.find("doesn't match Referenced Value"), std::string::npos);
}

TEST_F(PresetFiles, TypesAndPaths)
{
    EXPECT_STREQ(video_shader_type_to_str(SHADER_TYPE_SLANG), "Slang");
    // A number that is no known type gives a printable text, whereas a type without a preset
    // format gives null from the extension function below, so callers have to test for that.
    EXPECT_STREQ(video_shader_type_to_str(9), "???");
    EXPECT_STREQ(video_shader_preset_extension(SHADER_TYPE_HLSL), ".cgp");
    EXPECT_EQ(video_shader_preset_extension(SHADER_TYPE_METAL), nullptr);
    // The base is the preset's own path, whose file name is dropped: "/presets/p.glslp" with
    // "../x.glsl" gives "/x.glsl". Backslashes become slashes, and a leading slash, a double
    // backslash or a drive letter each mark the path as absolute, so the base is not used.
    const struct
    {
        const char *value, *expect;
    } cases[] = {
        {"a/b.glsl", "/presets/a/b.glsl"}, {"../x.glsl", "/x.glsl"},
        {"/abs/y.glsl", "/abs/y.glsl"},    {"\\\\share\\z.glsl", "//share/z.glsl"},
        {"c:\\w.glsl", "c:/w.glsl"},
    };
    for (const auto &c : cases)
    {
        char out[SHADER_PATH_MAX];
        video_shader_resolve_path(out, sizeof(out), "/presets/p.glslp", c.value);
        EXPECT_STREQ(out, c.expect) << c.value;
    }
}

} // namespace

namespace
{

// Changes to a watched file are seen however they are made; other files of its folder are not.
TEST_F(PresetFiles, WatchSeesChangesToItsFilesOnly)
{
    std::string a = write("a.glsl", "1"), b = write("b.glsl", "1");
    write("other.txt", "1");
    const char *paths[] = {a.c_str(), b.c_str()};
    ASSERT_TRUE(path_watch_set(paths, 2, 15));
    // What was written before the watch began does not count as a change.
    EXPECT_FALSE(path_watch_poll());

    // The changes run in order and build on each other: a.glsl must exist to be deleted, and must
    // be gone to be created again.
    struct Case
    {
        const char *what;
        std::function<void()> change;
        bool seen;
    } cases[] = {
        {"rewritten", [&] { write("a.glsl", "2"); }, true},
        {"another file of the folder", [&] { write("other.txt", "2"); }, false},
        {"replaced by a rename, as editors save",
         [&]
         {
             // The rename puts a different file under the watched name, so following only the old
             // file would not be enough. The new content arrives through a name that is not
             // watched itself.
             write("b.tmp", "3");
             std::rename((dir + "/b.tmp").c_str(), b.c_str());
         },
         true},
        {"deleted", [&] { std::remove(a.c_str()); }, true},
        {"created again", [&] { write("a.glsl", "4"); }, true},
    };
    for (const Case &c : cases)
    {
        c.change();
        // The poll comes straight after the change with no wait between them, and it also uses the
        // change up, so the next poll is quiet.
        EXPECT_EQ(path_watch_poll(), c.seen) << c.what;
        EXPECT_FALSE(path_watch_poll()) << c.what << ": a change is reported once";
    }

    // An empty list ends the watch; a folder that does not exist gives none.
    EXPECT_FALSE(path_watch_set(paths, 0, 15));
    // This file was on the list until the call above, so the silent poll that follows shows that
    // the old watch has really ended.
    write("a.glsl", "5");
    EXPECT_FALSE(path_watch_poll());
    std::string missing = dir + "/gone/x.glsl";
    const char *none[] = {missing.c_str()};
    EXPECT_FALSE(path_watch_set(none, 1, 15));
    path_watch_cancel();
}

// With the setting on, loading a preset watches it, the presets it refers to and its passes
// through the platform driver; a change to a pass is then reported.
TEST_F(PresetFiles, LoadedPresetIsWatchedWhenTheSettingIsOn)
{
    // The platform driver and the settings are shared by the whole program. The test puts in the
    // driver it needs and hands the old one back at the end.
    frontend_state_t *st = frontend_state_get_ptr();
    const frontend_driver_t *saved = st->frontend_driver;
    st->frontend_driver = frontend_driver_get();
    settings_t *settings = host_settings();
    write("base.glslp", "shaders = 1\nshader0 = pass.glsl\n");
    std::string top = write("top.glslp", "#reference \"base.glslp\"\ngamma = 2.5\n");

    settings->bools.video_shader_watch_files = false;
    ASSERT_TRUE(video_shader_load_preset(top.c_str(), shader.get())) << logged;
    // This also removes the parameter lines from the pass. The later load still succeeds, although
    // top.glslp sets a gamma that no pass declares any more.
    write("pass.glsl", "void main() {}\n");
    EXPECT_FALSE(video_shader_watch_poll()) << "nothing is watched with the setting off";

    settings->bools.video_shader_watch_files = true;
    ASSERT_TRUE(video_shader_load_preset(top.c_str(), shader.get())) << logged;
    EXPECT_FALSE(video_shader_watch_poll());
    // One file of each kind is tried: the pass, the referenced preset and the preset that was
    // given.
    for (const char *name : {"pass.glsl", "base.glslp", "top.glslp"})
    {
        std::string text = read(dir + "/" + name);
        // The same text is written back, so it is the write that is reported and not a difference
        // in content.
        write(name, text);
        EXPECT_TRUE(video_shader_watch_poll()) << name;
    }
    settings->bools.video_shader_watch_files = false;
    path_watch_cancel();
    st->frontend_driver = saved;
}

// A preset in the shader folder names only files inside the shader folders, however it names them
// (an absolute path, "..", a reference, a texture, a link that points out, a preset in the chain),
// unless the player picked it in the file browser; a preset elsewhere is not confined.
TEST_F(PresetFiles, PresetsInTheShaderFoldersLoadNothingFromElsewhere)
{
    settings_t *settings = host_settings();
    char saved_dir[sizeof(settings->paths.video_shader_dir)];
    // The whole arrays are copied, so the settings return byte for byte at the end of the test.
    std::memcpy(saved_dir, settings->paths.video_shader_dir, sizeof(saved_dir));
    char saved_menu[sizeof(settings->paths.menu_config_directory)];
    std::memcpy(saved_menu, settings->paths.menu_config_directory, sizeof(saved_menu));
    mkdir((dir + "/shaders").c_str(), 0755);
    mkdir((dir + "/outside").c_str(), 0755);
    std::snprintf(settings->paths.video_shader_dir, sizeof(settings->paths.video_shader_dir),
                  "%s/shaders", dir.c_str());
    settings->paths.menu_config_directory[0] = '\0';
    frontend_state_t *fs = frontend_state_get_ptr();
    std::string saved_config = fs->path_config;
    fs->path_config[0] = '\0';
    const std::string out = dir + "/outside";
    // The files outside really exist, so a refused load cannot be explained by a missing file.
    write("outside/evil.glsl", "void main() {}\n");
    write("outside/evil.png", "png");
    write("outside/ref.glslp", "shaders = 1\nshader0 = evil.glsl\n");
    write("shaders/good.glsl", "void main() {}\n");
    write("shaders/inner.glslp", "shaders = 1\nshader0 = " + out + "/evil.glsl\n");
    // The link's name lies inside the shader folder and only its target lies outside, so comparing
    // the path as text would let it through. The target has to be resolved first.
    ASSERT_EQ(symlink((out + "/evil.glsl").c_str(), (dir + "/shaders/link.glsl").c_str()), 0);
    const struct
    {
        const char *what;
        std::string text;
        bool loads;
    } cases[] = {
        {"passes inside", "shaders = 1\nshader0 = good.glsl\n", true},
        {"an absolute pass outside", "shaders = 1\nshader0 = " + out + "/evil.glsl\n", false},
        {"a pass up and out", "shaders = 1\nshader0 = ../outside/evil.glsl\n", false},
        {"a link that points out", "shaders = 1\nshader0 = link.glsl\n", false},
        {"a reference outside", "#reference \"../outside/ref.glslp\"\n", false},
        {"a texture outside",
         "shaders = 1\nshader0 = good.glsl\ntextures = lut\nlut = " + out + "/evil.png\n", false},
        {"a preset inside that names a pass outside", "#reference \"inner.glslp\"\n", false},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each case uses the same p.glslp, and a refused case ends by trusting that path. Without
        // this call the next case would load whatever it names.
        video_shader_forget_trusted_presets();
        std::string path = write("shaders/p.glslp", c.text);
        logged.clear();
        EXPECT_EQ(video_shader_load_preset(path.c_str(), shader.get()), c.loads) << logged;
        if (!c.loads)
        {
            // A load can fail for many reasons, so the message is checked to make sure that the
            // location was the cause.
            EXPECT_NE(logged.find("lies outside the shader folders"), std::string::npos) << logged;
            // Picked in the file browser, the same preset loads what it names.
            video_shader_trust_preset(path.c_str());
            // For the case that goes through inner.glslp, only the top preset was picked, and its
            // trust has to reach the presets it refers to.
            EXPECT_TRUE(video_shader_load_preset(path.c_str(), shader.get())) << logged;
        }
    }
    // A preset outside the folders (reached only by a path the player gave) is not confined.
    video_shader_forget_trusted_presets();
    std::string free_preset =
        write("outside/free.glslp", "shaders = 1\nshader0 = ../shaders/good.glsl\n"
                                    "textures = lut\nlut = evil.png\n");
    EXPECT_TRUE(video_shader_load_preset(free_preset.c_str(), shader.get())) << logged;

    // A shader source inside includes only files inside.
    write("outside/inc.h", "float x;\n");
    write("shaders/ok.h", "float y;\n");
    const struct
    {
        const char *include;
        bool reads;
    } includes[] = {{"ok.h", true}, {"../outside/inc.h", false}};
    for (const auto &inc : includes)
    {
        SCOPED_TRACE(inc.include);
        // The same source file is rewritten with one include each time. Both headers exist, so the
        // refusal of the second comes from where it lies, and it makes the whole read return
        // false.
        std::string src = write("shaders/s.slang", std::string("#version 450\n#include \"") +
                                                       inc.include + "\"\nvoid main() {}\n");
        video_shader_note_running_preset(nullptr);
        slang_lines_t lines;
        EXPECT_EQ(slang_read_shader_file(src.c_str(), &lines, true), inc.reads);
    }
    std::memcpy(settings->paths.video_shader_dir, saved_dir, sizeof(saved_dir));
    std::memcpy(settings->paths.menu_config_directory, saved_menu, sizeof(saved_menu));
    // Unlike the two settings, this path was saved as text, so it is written back with a bound on
    // the size of the array.
    std::snprintf(fs->path_config, sizeof(fs->path_config), "%s", saved_config.c_str());
}

} // namespace
