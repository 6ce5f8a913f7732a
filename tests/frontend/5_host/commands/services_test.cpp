// The achievements state, netplay control, the message widgets and overlays, each in-process.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include <queues/message_queue.h>
#include <queues/task_queue.h>

#include "1_base/configuration/configuration.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "1_base/services/osd_msg.h"
#include "3_core/core_impl.h"
#include "4_platform/gfx/widgets/gfx_widgets.h"
#include "4_platform/input/input_overlay.h"
#include "5_host/cheevos/cheevos.h"
#include "5_host/netplay/netplay.h"

namespace
{

// The expected column is enable && hardcore && !paused; the two all-clear and single-setting
// groups differ by one input from a row that could wrongly pass.
TEST(Cheevos, HardcoreNeedsBothSettingsAndNoPause)
{
    settings_t *s = host_settings();
    cheevos_state_t *cs = cheevos_state_get();
    struct
    {
        bool enable, hardcore, paused, active;
    } cases[] = {
        {false, false, false, false}, {true, false, false, false}, {false, true, false, false},
        {true, true, false, true},    {true, true, true, false},
    };
    for (const auto &c : cases)
    {
        s->bools.cheevos_enable = c.enable;
        s->bools.cheevos_hardcore_mode_enable = c.hardcore;
        cs->hardcore_paused = c.paused;
        // The three inputs stream as digits, so a failure that prints 111 names the paused row.
        EXPECT_EQ(cheevos_hardcore_active(), c.active) << c.enable << c.hardcore << c.paused;
    }
    // The toggle pauses and resumes; unloading the game resumes for the next one.
    cs->hardcore_paused = false;
    // The last row of the table left both settings on, so from here the pause flag alone decides
    // the answer.
    cheevos_toggle_hardcore(cs);
    EXPECT_FALSE(cheevos_hardcore_active());
    cheevos_toggle_hardcore(cs);
    EXPECT_TRUE(cheevos_hardcore_active());
    // Pausing once more before the unload makes the following true depend on the unload having
    // cleared the flag.
    cheevos_toggle_hardcore(cs);
    cheevos_unload();
    EXPECT_TRUE(cheevos_hardcore_active());
    // The settings object is shared by the tests in this process, so hardcore mode is switched off
    // again.
    s->bools.cheevos_enable = s->bools.cheevos_hardcore_mode_enable = false;
}

// With 64 bytes, address 63 is the last that resolves and 64 the first that is refused.
uint8_t fake_ram[64];
// Answers for system RAM alone, so a lookup that asked for any other memory id would get null here
// and a zero size below.
void *fake_memory_data(unsigned id)
{
    return id == VEXA_MEMORY_SYSTEM_RAM ? fake_ram : nullptr;
}
size_t fake_memory_size(unsigned id)
{
    return id == VEXA_MEMORY_SYSTEM_RAM ? sizeof(fake_ram) : 0;
}

TEST(Cheevos, AddressesResolveThroughTheMemoryMapOrSystemRam)
{
    static uint8_t low[0x100], high[0x40];
    vexa_memory_descriptor descs[2] = {};
    descs[0].ptr = low;
    descs[0].start = 0x1000;
    descs[0].len = sizeof(low);
    descs[1].ptr = high;
    // The offset is added on top of the distance from start: 0x8004 gives 0x10 + 4, hence high +
    // 0x14. Offset 0x10 plus length 0x30 ends exactly at the 0x40 bytes of the array.
    descs[1].offset = 0x10;
    descs[1].start = 0x8000;
    descs[1].select = 0xF000;
    descs[1].len = 0x30;
    core_system_t *sys = core_system_get();
    sys->memory_map.descriptors = descs;
    sys->memory_map.num_descriptors = 2;
    size_t avail = 0;
    EXPECT_EQ(cheevos_address_to_pointer(0x1000, &avail), low);
    EXPECT_EQ(avail, sizeof(low));
    // avail counts the bytes from the address to the end of its region, itself included: 0x100 -
    // 0xFF = 1.
    EXPECT_EQ(cheevos_address_to_pointer(0x10FF, &avail), low + 0xFF);
    EXPECT_EQ(avail, 1u);
    EXPECT_EQ(cheevos_address_to_pointer(0x1100), nullptr);
    EXPECT_EQ(cheevos_address_to_pointer(0x8004, &avail), high + 0x14);
    EXPECT_EQ(avail, 0x2Cu);
    // 0x8030 still agrees with start in the bits of select 0xF000, but it lies 0x30 past start,
    // which equals len. The miss must also reset avail, which held 0x2C from the lookup before.
    EXPECT_EQ(cheevos_address_to_pointer(0x8030, &avail), nullptr);
    EXPECT_EQ(avail, 0u);
    EXPECT_EQ(cheevos_address_to_pointer(0x0FFF), nullptr);
    // descs is a local array, so the shared system state must not keep pointing at it after the
    // test. An empty map is also what brings the system RAM lookup into play below.
    sys->memory_map.descriptors = nullptr;
    sys->memory_map.num_descriptors = 0;

    // Without a map: the core's system RAM, bounded by its size.
    frontend_state_t *st = frontend_state_get_ptr();
    st->core.vexa_get_memory_data = fake_memory_data;
    st->core.vexa_get_memory_size = fake_memory_size;
    EXPECT_EQ(cheevos_address_to_pointer(63, &avail), fake_ram + 63);
    EXPECT_EQ(avail, 1u);
    EXPECT_EQ(cheevos_address_to_pointer(64), nullptr);
    // Takes the fakes out of the shared core table and covers a core without memory callbacks,
    // where even address 0 resolves to null.
    st->core.vexa_get_memory_data = nullptr;
    st->core.vexa_get_memory_size = nullptr;
    EXPECT_EQ(cheevos_address_to_pointer(0), nullptr);
}

TEST(Netplay, ControlWithoutAnInstance)
{
    frontend_state_t *st = frontend_state_get_ptr();
    netplay_state_get_ptr()->netplay_enabled = false;
    EXPECT_FALSE(netplay_ctl(NETPLAY_CTL_IS_ENABLED, nullptr));
    EXPECT_TRUE(netplay_ctl(NETPLAY_CTL_PRE_FRAME, nullptr));
    EXPECT_FALSE(netplay_ctl(NETPLAY_CTL_IS_CONNECTED, nullptr));
    EXPECT_FALSE(netplay_ctl(NETPLAY_CTL_IS_DATA_INITED, nullptr));
    EXPECT_TRUE(netplay_ctl(NETPLAY_CTL_DESYNC_POP, nullptr));

    // Enabling records the request and the role only; no instance is needed for the queries to
    // report them.
    EXPECT_TRUE(netplay_ctl(NETPLAY_CTL_ENABLE_SERVER, nullptr));
    EXPECT_TRUE(netplay_ctl(NETPLAY_CTL_IS_ENABLED, nullptr));
    EXPECT_TRUE(netplay_ctl(NETPLAY_CTL_IS_SERVER, nullptr));
    EXPECT_TRUE(netplay_state_get_ptr()->netplay_enabled);
    EXPECT_TRUE(netplay_ctl(NETPLAY_CTL_ENABLE_CLIENT, nullptr));
    EXPECT_FALSE(netplay_ctl(NETPLAY_CTL_IS_SERVER, nullptr));
    EXPECT_TRUE(netplay_ctl(NETPLAY_CTL_DISABLE, nullptr));
    EXPECT_FALSE(netplay_ctl(NETPLAY_CTL_IS_ENABLED, nullptr));

    // A nested call answers true and does nothing.
    netplay_state_get_ptr()->in_netplay = true;
    // Netplay was disabled just above, so true can only come from the nesting flag and not from
    // the real state.
    EXPECT_TRUE(netplay_ctl(NETPLAY_CTL_IS_ENABLED, nullptr));
    EXPECT_TRUE(netplay_ctl(NETPLAY_CTL_ENABLE_SERVER, nullptr));
    // The field is read directly because netplay_ctl would answer true whatever it holds.
    EXPECT_FALSE(netplay_state_get_ptr()->netplay_enabled);
    EXPECT_FALSE(netplay_guard_enter());
    // The flag was raised by hand, not by a successful enter, so it is lowered by hand too.
    netplay_state_get_ptr()->in_netplay = false;
    EXPECT_TRUE(netplay_guard_enter());
    EXPECT_TRUE(netplay_is_reentered());
    // A successful enter needs its leave; with the guard still held, later netplay_ctl calls would
    // answer true without acting.
    netplay_guard_leave();
    EXPECT_FALSE(netplay_is_reentered());
}

TEST(Netplay, InitFailsWithoutASessionProtocolAndDeinitDisarms)
{
    frontend_state_t *st = frontend_state_get_ptr();
    netplay_state_get_ptr()->netplay_enabled = false;
    EXPECT_FALSE(netplay_init(host_settings(), nullptr, 0));
    netplay_ctl(NETPLAY_CTL_ENABLE_CLIENT, nullptr);
    EXPECT_FALSE(netplay_init(host_settings(), "127.0.0.1", 55435));
    EXPECT_EQ(netplay_get(), nullptr);
    // Deinit is called with no instance present and still has to drop the client request made
    // above.
    netplay_deinit(st);
    EXPECT_FALSE(netplay_state_get_ptr()->netplay_enabled);
    EXPECT_FALSE(netplay_ctl(NETPLAY_CTL_IS_SERVER, nullptr));
}

TEST(Netplay, ConnectAddressNeedsHostAndPort)
{
    unsigned port = 0;
    EXPECT_TRUE(netplay_set_connect_address("example.host", 1234));
    ASSERT_NE(netplay_connect_address(&port), nullptr);
    EXPECT_STREQ(netplay_connect_address(&port), "example.host");
    EXPECT_EQ(port, 1234u);
    // A refused address also forgets the one stored before it, so the next query returns null
    // instead of the old host.
    EXPECT_FALSE(netplay_set_connect_address("example.host", 0));
    EXPECT_EQ(netplay_connect_address(&port), nullptr);
    // An overlong host is cut to NETPLAY_HOST_MAX characters and still accepted.
    EXPECT_TRUE(netplay_set_connect_address(std::string(600, 'h').c_str(), 1));
    EXPECT_EQ(std::strlen(netplay_connect_address(nullptr)), (size_t)NETPLAY_HOST_MAX);
    EXPECT_FALSE(netplay_set_connect_address("", 1));
    EXPECT_FALSE(netplay_set_connect_address(nullptr, 1));
    // The cut host stored above is gone as well: refused calls leave no address behind.
    EXPECT_EQ(netplay_connect_address(nullptr), nullptr);
}

// The callbacks are plain function pointers without a user argument, so they report through
// globals. The exact counts expected below rely on these starting at zero.
int frames_seen;
size_t batch_frames;
int16_t state_asked;
void count_frame(const void *, unsigned, unsigned, size_t)
{
    frames_seen++;
}
// Returning half makes the result differ from the input: 4 frames in, 2 out shows that the hook
// passes on the callback's answer and not its own argument.
size_t take_half(const int16_t *, size_t frames)
{
    batch_frames += frames;
    return frames / 2;
}
// Packs port and id into one number, so swapped or lost arguments show: port 2 and id 5 give 2 *
// 100 + 5 = 205.
int16_t answer_state(unsigned port, unsigned, unsigned, unsigned id)
{
    state_asked = (int16_t)(port * 100 + id);
    return state_asked;
}

TEST(Netplay, HooksForwardToTheFrontendCallbacks)
{
    frontend_state_t *st = frontend_state_get_ptr();
    core_callbacks saved = st->core_cb;
    // Clearing the whole table also leaves the single-sample callback null, which the last hook
    // call depends on.
    st->core_cb = {};
    st->core_cb.frame = count_frame;
    st->core_cb.sample_batch = take_half;
    st->core_cb.state = answer_state;
    netplay_video_refresh_hook(nullptr, 1, 1, 1);
    EXPECT_EQ(frames_seen, 1);
    int16_t buf[8] = {};
    EXPECT_EQ(netplay_audio_sample_batch_hook(buf, 4), 2u);
    EXPECT_EQ(batch_frames, 4u);
    EXPECT_EQ(netplay_input_state_hook(2, VEXA_DEVICE_JOYPAD, 0, 5), 205);
    netplay_audio_sample_hook(1, 1); // no sample callback: nothing to call
    st->core_cb = saved;
}

// Builds an overlay on the heap with full-size pages centred on the display. calloc leaves the
// remaining fields zero, so a page has no descs until a test adds them. count must be at least 1,
// since the first page becomes the active one.
input_overlay_t *make_overlay(const char *const *names, size_t count)
{
    input_overlay_t *ol = (input_overlay_t *)std::calloc(1, sizeof(*ol));
    ol->overlays = (overlay_t *)std::calloc(count, sizeof(overlay_t));
    ol->size = count;
    for (size_t i = 0; i < count; i++)
    {
        overlay_t *p = &ol->overlays[i];
        std::snprintf(p->name, sizeof(p->name), "%s", names[i]);
        p->w = p->h = 1.0f;
        p->center_x = p->center_y = 0.5f;
    }
    ol->active = &ol->overlays[0];
    // With one page the next page is the page itself, index 0; with more it is index 1.
    ol->next_index = count > 1 ? 1 : 0;
    ol->alive = true;
    return ol;
}

TEST(Overlay, InitLeavesNoneWhenNothingCanBeLoaded)
{
    settings_t *s = host_settings();
    frontend_state_t *st = frontend_state_get_ptr();
    const char *names[] = {"a"};
    // An overlay is installed first, so that null after the init shows the old one was removed and
    // not merely that none was loaded.
    input_overlay_set_ptr(make_overlay(names, 1));
    s->bools.input_overlay_enable = true;
    s->paths.input_overlay[0] = '\0';
    input_overlay_init(st);
    EXPECT_EQ(input_overlay_get_ptr(), nullptr);
    std::snprintf(s->paths.input_overlay, sizeof(s->paths.input_overlay), "/nowhere/pad.cfg");
    input_overlay_init(st);
    EXPECT_EQ(input_overlay_get_ptr(), nullptr);
    s->paths.input_overlay[0] = '\0';
}

TEST(Overlay, LayoutAutoScaleAndManualScale)
{
    frontend_state_t *st = frontend_state_get_ptr();
    // 640 x 480 is wider than high, so the landscape fields of the layout apply in the manual
    // part.
    st->video_width = 640;
    st->video_height = 480;
    const char *names[] = {"page"};
    input_overlay_t *ol = make_overlay(names, 1);
    ol->overlays[0].aspect_ratio = 16.0f / 9.0f;
    overlay_desc_t desc{};
    desc.x = 0.25f;
    desc.y = 0.25f;
    desc.range_x = desc.range_y = 0.1f;
    ol->overlays[0].descs = (overlay_desc_t *)std::calloc(1, sizeof(desc));
    ol->overlays[0].descs[0] = desc;
    ol->overlays[0].size = 1;
    overlay_layout_desc_t lay{};
    lay.auto_scale = true;
    input_overlay_set_layout(ol, &lay);
    // A 16:9 page on a 4:3 display: y scale 0.75 and y separation 1/6.
    EXPECT_NEAR(ol->overlays[0].mod_h, 0.75f, 1e-6);
    EXPECT_NEAR(ol->overlays[0].mod_w, 1.0f, 1e-6);
    // The scale 0.75 is (4/3) / (16/9), and the separation is half of what the scaling frees: (1 /
    // 0.75 - 1) / 2 = 1/6. The desc sits above the middle, so it moves up by that much.
    EXPECT_NEAR(ol->overlays[0].descs[0].y_shift, 0.25f - 1.0f / 6.0f, 1e-6);
    // The range is a half-height, so the full height is 2 x 0.1 x 0.75 = 0.15.
    EXPECT_NEAR(ol->overlays[0].descs[0].mod_h, 0.15f, 1e-6);

    // Resetting the layout turns auto_scale off, so the manual values below take effect.
    lay = {};
    lay.scale_landscape = 0.5f;
    lay.aspect_adjust_landscape = 1.0f;
    lay.x_offset_landscape = 0.1f;
    lay.y_offset_landscape = 0.2f;
    input_overlay_set_layout(ol, &lay);
    EXPECT_NEAR(ol->overlays[0].mod_w, 1.0f, 1e-6); // (1 + 1) x 0.5
    // The aspect adjustment widens the page only; its height takes the plain scale, 1 x 0.5.
    EXPECT_NEAR(ol->overlays[0].mod_h, 0.5f, 1e-6);
    EXPECT_NEAR(ol->overlays[0].mod_x, 0.1f, 1e-6);
    // Half the height left free, (1 - 0.5) / 2 = 0.25, centres the page, and a positive y offset
    // then moves it up. The width fills the display, so mod_x above is the bare offset.
    EXPECT_NEAR(ol->overlays[0].mod_y, 0.25f - 0.2f, 1e-6);
    // This overlay was never installed with input_overlay_set_ptr, so the test frees it itself.
    input_overlay_free(ol);
}

} // namespace
