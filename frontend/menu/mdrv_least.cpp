// Least forms of menu-core services the menu drivers need before the display layer lands.
// Each keeps what it is given or answers "none".
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <formats/image.h>
#include <queues/task_queue.h>

#include "menu/menu_driver.h"
#include "quorvane/frontend_state.h"

static struct
{
    unsigned fb_width;
    unsigned fb_height;
    size_t fb_pitch;
    unsigned header_height;
    bool redraw_pending;
    bool ticker_active;
} g_display;

void display_set_framebuffer_dims(unsigned width, unsigned height, size_t pitch)
{
    g_display.fb_width = width;
    g_display.fb_height = height;
    g_display.fb_pitch = pitch;
}

void display_get_framebuffer_dims(unsigned *width, unsigned *height, size_t *pitch)
{
    if (width)
        *width = g_display.fb_width;
    if (height)
        *height = g_display.fb_height;
    if (pitch)
        *pitch = g_display.fb_pitch;
}

void display_set_header_height(unsigned height)
{
    g_display.header_height = height;
}

unsigned display_get_header_height(void)
{
    return g_display.header_height;
}

bool display_get_redraw_pending(void)
{
    return g_display.redraw_pending;
}

void display_set_redraw_pending(bool on)
{
    g_display.redraw_pending = on;
}

bool display_get_ticker_active(void)
{
    return g_display.ticker_active;
}

void display_set_ticker_active(bool on)
{
    g_display.ticker_active = on;
}
