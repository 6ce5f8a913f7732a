#include "messages/messages.h"

#include "configuration/configuration.h"

#include <cstdio>
#include <cstring>

namespace
{
struct help_row
{
    uint32_t id;
    const char *text;
};

constexpr help_row g_help[] = {
#define MSG_HELP(id, text) {id, text},
#include "messages/msg_help.def"
#undef MSG_HELP
};

struct help_index
{
    const char *texts[MSG_ID_LAST] = {};
    constexpr help_index()
    {
        for (const help_row &r : g_help)
            texts[r.id] = r.text;
    }
};
constexpr help_index g_help_index;

void put(char *buf, size_t size, const char *text)
{
    if (size == 0)
        return;
    size_t n = std::strlen(text);
    if (n > size - 1)
        n = size - 1;
    std::memcpy(buf, text, n);
    buf[n] = '\0';
}

void fallback(char *buf, size_t size)
{
    if (size && buf[0] == '\0')
        put(buf, size, msg_text_get(MSG_ID_NO_INFORMATION_AVAILABLE));
}
} // namespace

int msg_help_en(uint32_t id, char *buf, size_t size)
{
    const settings_t *s = config_get_ptr();
    if (id - 399u <= 79u)
    {
        if (g_help_index.texts[id])
            put(buf, size, g_help_index.texts[id]);
        else
            fallback(buf, size);
        return 0;
    }
    switch (id)
    {
    case 3061:
        if (s && !std::strcmp(s->arrays.audio_resampler, msg_text_get(3086)))
            put(buf, size, "Windowed SINC implementation.");
        else if (s && !std::strcmp(s->arrays.audio_resampler, msg_text_get(3087)))
            put(buf, size, "Convoluted Cosine implementation.");
        else
            fallback(buf, size);
        return 0;
    case 3067:
    {
        static const struct
        {
            const char *driver;
            const char *text;
        } drivers[] = {
            {"gl", "OpenGL Driver.\n \nThis driver allows cores drawing through GL to be used in \naddition to "
                   "software-rendered core implementations.\n \nPerformance for software-rendered and GL cores "
                   "depends \non your graphics card's underlying GL driver."},
            {"sdl2", "SDL 2 Driver.\n \nThis is an SDL 2 software-rendered video driver.\n \nPerformance for "
                     "software-rendered core implementations \ndepends on your platform's SDL implementation."},
            {"sdl1", "SDL 1.2 Driver.\n \nThis is an SDL 1.2 software-rendered video driver.\n \nPerformance is "
                     "considered to be suboptimal. Consider using it only as a last resort."},
            {"d3d", "Direct3D Driver.\n \nPerformance for software-rendered cores depends on \nyour graphics "
                    "card's underlying D3D driver."},
            {"exynos", "Exynos-G2D Driver.\n \nThis is a low-level Exynos video driver. Uses the G2D block \nin "
                       "Samsung Exynos SoCs for blit operations.\n \nPerformance for software-rendered cores should "
                       "be \noptimal."},
            {"drm", "Plain DRM Video Driver.\n \nThis is a low-level video driver using libdrm for hardware "
                    "\nscaling using GPU overlays."},
            {"sunxi", "Sunxi-G2D Driver.\n \nThis is a low-level Sunxi video driver. Uses the G2D block in "
                      "\nAllwinner SoCs."},
        };
        put(buf, size, "Current Video driver.");
        if (s)
            for (const auto &d : drivers)
                if (!std::strcmp(s->arrays.video_driver, d.driver))
                    put(buf, size, d.text);
        return 0;
    }
    case 3070:
        if (s && !std::strcmp(s->arrays.input_driver, msg_text_get(822)))
            put(buf, size, "udev Input driver.\n \nIt uses the recent evdev joypad API \nfor joystick support. It "
                           "supports \nhotplugging and force feedback.\n \nThe driver reads evdev events for "
                           "keyboard \nsupport. It also supports keyboard callback, \nmice and touchpads.");
        else if (s && !std::strcmp(s->arrays.input_driver, msg_text_get(821)))
            put(buf, size, "linuxraw Input driver.\n \nThis driver requires an active TTY. Keyboard \nevents are "
                           "read directly from the TTY which \nmakes it simpler, but not as flexible as udev.");
        else
            put(buf, size, "Input driver.\n \nDepending on video driver, it might \nforce a different input driver.");
        return 0;
    case 4375:
        if (size)
            std::snprintf(buf, size,
                          "Quorvane does nothing on its own. \n \nTo make it do things, you need to \nload a "
                          "program into it. \n\nWe call such a program 'Vantric core', \nor 'core' in short. \n \nTo "
                          "load a core, select one from\n'Load Core'.\n \nYou can obtain cores in several ways: \n* "
                          "Download them by going to\n'%s' -> '%s'.\n* Manually move them over to\n'%s'.",
                          msg_text_get(3542), msg_text_get(3463), msg_text_get(3798));
        return 0;
    case 4381:
        if (size)
            std::snprintf(buf, size,
                          "You can change the virtual gamepad overlay\nby going to '%s' -> '%s'.\n \nFrom there you "
                          "can change the overlay,\nchange the size and opacity of the buttons, etc.\n \nNOTE: By "
                          "default, virtual gamepad overlays are\nhidden when in the menu.\nIf you'd like to change "
                          "this behavior,\nyou can set '%s' to false.",
                          msg_text_get(3548), msg_text_get(3882), msg_text_get(1054));
        return 0;
    case 4385:
    {
        put(buf, size, "Quorvane relies on synchronizing audio and video against the display's refresh rate. \n \n"
                       "If you experience crackling audio or video tearing, usually it means that you need to "
                       "calibrate the settings. Some choices below:\n \n");
        char part[501];
        std::snprintf(part, sizeof(part),
                      "a) Go to '%s' -> '%s', and enable 'Threaded Video'. Refresh rate will not matter in this "
                      "mode, framerate will be higher, but video might be less smooth. \nb) Go to '%s' -> '%s', and "
                      "look at '%s'. Let it run for 2048 frames, then press 'OK'.",
                      msg_text_get(3548), msg_text_get(3828), msg_text_get(3548), msg_text_get(3828),
                      msg_text_get(1306));
        size_t used = size ? std::strlen(buf) : 0;
        if (size > used + 1)
            put(buf + used, size - used, part);
        return 0;
    }
    case 4389:
        if (size)
            std::snprintf(buf, size,
                          "To scan for content, go to '%s' and \nselect either '%s' or '%s'.\n \nFiles will be "
                          "compared to database entries.\nIf there is a match, it will add an entry\nto a playlist.\n "
                          "\nYou can then easily access this content by\ngoing to '%s' -> '%s'\ninstead of having to "
                          "go through the\nfilebrowser every time.\n \nNOTE: Content for some cores might still not "
                          "be\nscannable.",
                          msg_text_get(2285), msg_text_get(2270), msg_text_get(2273), msg_text_get(2349),
                          msg_text_get(3315));
        return 0;
    default:
        break;
    }
    if (id < MSG_ID_LAST && g_help_index.texts[id])
    {
        put(buf, size, g_help_index.texts[id]);
        return 0;
    }
    fallback(buf, size);
    return -1;
}
