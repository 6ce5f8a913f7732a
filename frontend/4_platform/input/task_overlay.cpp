// The overlay loading task: reads an overlay configuration and the images it names in small
// steps into pages and descriptors, resolves the page-switch targets and hands the result to its
// completion on the main thread.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <file/config_file.h>
#include <file/file_path.h>
#include <formats/image.h>
#include <lists/string_list.h>
#include <queues/task_queue.h>
#include <streams/file_stream.h>

#include "1_base/configuration/input_binds.h"
#include "1_base/services/host_log.h"
#include "4_platform/input/input_overlay.h"

// Where the whole load stands. It goes from LOAD (page headers) to LOADING (images and
// descriptors) to RESOLVE (page-switch targets) to DONE, and a failing step goes to ERROR. A set
// of one page passes from LOADING straight to DONE, because its only page is already resolved at
// the end of the descriptor phase.
enum overlay_loader_state
{
    OVERLAY_STATUS_DEFERRED_LOAD = 1,
    OVERLAY_STATUS_DEFERRED_LOADING = 4,
    OVERLAY_STATUS_DEFERRED_LOADING_RESOLVE = 5,
    OVERLAY_STATUS_DEFERRED_DONE = 6,
    OVERLAY_STATUS_DEFERRED_ERROR = 7
};

// Where a single page stands within the LOADING phase, kept in the page's own step field. The
// images are loaded in one pass over the descriptors and the descriptors are parsed in a second
// one.
enum overlay_image_step
{
    OVERLAY_IMAGE_TRANSFER_NONE = 2,
    OVERLAY_IMAGE_TRANSFER_DESC_IMAGE_ITERATE = 3,
    OVERLAY_IMAGE_TRANSFER_DESC_ITERATE = 4,
    OVERLAY_IMAGE_TRANSFER_DESC_DONE = 5
};

// The state carried from one step to the next. It owns conf, path and the pages until
// loader_result() moves the pages out; loader_free() releases what is left. It is allocated
// zeroed, so positions, flags and the pixel total start at 0 without being set.
struct overlay_loader_t
{
    config_file_t *conf;
    char *path;
    overlay_t *overlays;
    overlay_t *active;
    size_t size;
    // Index of the current page. The header phase runs it to size, then it is reset to 0 for the
    // descriptor phase, so it means something only together with state.
    size_t pos;
    size_t pos_increment;
    // The next page whose targets are to be resolved. It is separate from pos because page 0 is
    // resolved early, while the later pages are still being loaded.
    size_t resolve_pos;
    int state;
    bool enable;
    bool hide_in_menu;
    bool hide_when_gamepad;
    float opacity;
    overlay_layout_desc_t layout;
    // Images are decoded in the byte order the video driver uploads (RGBA or BGRA).
    bool rgba;
    // The pixels of the images loaded so far (bounded by OVERLAY_MAX_PIXELS).
    uint64_t pixels;
};

// What an overlay may hold: a page at most OVERLAY_MAX_DESCS descriptors, an image at most
// OVERLAY_IMAGE_MAX_SIDE pixels a side, and all its images together OVERLAY_MAX_PIXELS pixels
// (128 MiB). A page beyond the first is refused; an image beyond the others is not drawn.
#define OVERLAY_MAX_DESCS 512
// Bounding each side first also keeps the product small: 4096 x 4096 is 16777216 pixels, so width
// times height cannot overflow the 64-bit sum it is added to.
#define OVERLAY_IMAGE_MAX_SIDE 4096u
// 33554432 pixels, which is room for exactly two images of the largest size, or many smaller ones.
#define OVERLAY_MAX_PIXELS (32ull << 20)
// The largest image file read (a regular file only).
#define OVERLAY_IMAGE_MAX_FILE ((int64_t)64 << 20)

// ---- Reading values
// ------------------------------------------------------------------------------

static const char *value_of(const config_file_t *conf, const char *key)
{
    struct config_entry_list *e = config_get_entry(conf, key);
    return e ? e->value : nullptr;
}

// Parses an unsigned count and leaves out untouched on failure. Base 0 accepts prefixes, so "0x10"
// is 16 and "010" is 8, and text after the digits is ignored. Callers must still check the range.
static bool read_count(const config_file_t *conf, const char *key, size_t *out)
{
    const char *v = value_of(conf, key);
    // A leading minus is refused here because strtoull would accept it and wrap: "-1" would become
    // the largest value instead of an error.
    if (!v || !*v || *v == '-')
        return false;
    char *end = nullptr;
    unsigned long long n = std::strtoull(v, &end, 0);
    if (end == v)
        return false;
    *out = (size_t)n;
    return true;
}

// Only the four spellings below change out. A missing key or other text leaves it as it was, so
// the caller puts the default there first.
static void read_bool(const config_file_t *conf, const char *key, bool *out)
{
    const char *v = value_of(conf, key);
    if (!v)
        return;
    if (!std::strcmp(v, "true") || !std::strcmp(v, "1"))
        *out = true;
    else if (!std::strcmp(v, "false") || !std::strcmp(v, "0"))
        *out = false;
}

// Leaves out untouched when the key is missing or no number can be read, so callers store the
// default before the call. For a descriptor that default is its page's value.
static void read_float(const config_file_t *conf, const char *key, float *out)
{
    const char *v = value_of(conf, key);
    if (!v || !*v)
        return;
    char *end = nullptr;
    float f = std::strtof(v, &end);
    if (end != v)
        *out = f;
}

// Entries of the configuration: no page or descriptor count can exceed it, since each needs a key.
static size_t entry_count(const config_file_t *conf)
{
    size_t n = 0;
    for (const struct config_entry_list *e = conf->entries; e; e = e->next)
        n++;
    return n;
}

// A path of the configuration: "~" and ":" expanded, then resolved against the configuration's
// folder unless absolute.
static void resolve_path(const overlay_loader_t *loader, const char *value, char *out, size_t size)
{
    char expanded[4096];
    fill_pathname_expand_special(expanded, value, sizeof(expanded));
    if (path_is_absolute(expanded))
        std::snprintf(out, size, "%s", expanded);
    else
        fill_pathname_resolve_relative(out, loader->path, expanded, size);
}

// Decodes an image of the overlay when its declared size is within what an overlay may hold; the
// size is read from the file's header before anything is decoded.
static bool load_bounded_image(overlay_loader_t *loader, struct texture_image *img,
                               const char *path)
{
    // The type is taken from the path and an unrecognised one is refused before the file is read.
    enum image_type type = image_texture_get_type(path);
    void *data = nullptr;
    int64_t len = 0;
    enum filestream_status status;
    if (type == IMAGE_TYPE_NONE ||
        !filestream_read_file_limited(path, OVERLAY_IMAGE_MAX_FILE, &data, &len, &status) ||
        len <= 0)
    {
        std::free(data);
        return false;
    }
    uint64_t w = 0, h = 0;
    bool known = image_texture_get_declared_size(type, data, (size_t)len, &w, &h);
    // The order matters: w and h are used only when the size is known, and the sides are checked
    // before they are multiplied. With 30000000 pixels already loaded, a 2048 x 2048 image
    // (4194304) goes over the 33554432 limit and is refused.
    if (!known || w > OVERLAY_IMAGE_MAX_SIDE || h > OVERLAY_IMAGE_MAX_SIDE ||
        loader->pixels + w * h > OVERLAY_MAX_PIXELS)
    {
        if (known)
            log_error("[Overlay]: \"%s\" is %llu x %llu pixels: more than an overlay may hold (%u "
                      "a side, %llu pixels in all); it is not drawn.\n",
                      path, (unsigned long long)w, (unsigned long long)h, OVERLAY_IMAGE_MAX_SIDE,
                      (unsigned long long)OVERLAY_MAX_PIXELS);
        std::free(data);
        return false;
    }
    // Bit positions of red and blue in a 32-bit pixel, with alpha at 24 and green at 8 in both
    // cases. RGBA has red at 0 and blue at 16; ARGB has them the other way round.
    unsigned r_shift = loader->rgba ? 0 : 16;
    unsigned b_shift = loader->rgba ? 16 : 0;
    img->supports_rgba = loader->rgba;
    bool ok = image_texture_load_buffer(type, data, (size_t)len, img, 24, r_shift, 8, b_shift);
    std::free(data);
    if (!ok)
    {
        img->pixels = nullptr;
        img->width = img->height = 0;
        return false;
    }
    // Charged only after a successful decode, so a refused or broken image takes nothing from the
    // budget of those that follow.
    loader->pixels += (uint64_t)img->width * img->height;
    return true;
}

// ---- Page headers
// --------------------------------------------------------------------------------

static bool load_page_header(overlay_loader_t *loader, size_t index)
{
    // Fills one zeroed page from its "overlayN_" keys. The descriptors are only allocated here and
    // parsed later, when the page's base image and its default modifiers are known. A false return
    // makes the whole load fail; what was already allocated stays in the page and is released with
    // the loader.
    overlay_t *page = &loader->overlays[index];
    const config_file_t *conf = loader->conf;
    char key[128];
    std::snprintf(key, sizeof(key), "overlay%zu_descs", index);
    size_t count = 0;
    if (!read_count(conf, key, &count))
    {
        log_error("[Overlay]: Failed to read number of descs from config key: %s.\n", key);
        return false;
    }
    // Each descriptor needs a key of its own, so a count beyond the file's entries can never be
    // filled; it is refused like one that cannot be allocated.
    if (count > entry_count(conf) || count >= SIZE_MAX / sizeof(overlay_desc_t))
    {
        log_error("[Overlay]: Failed to allocate descs.\n");
        return false;
    }
    // Checked after the comparison with the number of entries, so this message appears for a count
    // the file could fill but that is above the fixed limit, for example 600 descriptors in a file
    // with 2000 entries.
    if (count > OVERLAY_MAX_DESCS)
    {
        log_error("[Overlay]: %s is %zu: more than the %d descriptors a page may hold; the overlay "
                  "is not loaded.\n",
                  key, count, OVERLAY_MAX_DESCS);
        return false;
    }
    // A page without descriptors is valid: descs stays null and size 0, so the loops over the
    // descriptors do nothing.
    page->descs = count ? (overlay_desc_t *)std::calloc(count, sizeof(overlay_desc_t)) : nullptr;
    if (count && !page->descs)
    {
        log_error("[Overlay]: Failed to allocate descs.\n");
        return false;
    }
    page->size = count;
    // One slot for the page's base image and one for each descriptor. The extra slot also means a
    // page with no descriptors still gets a real array, so null here means that the allocation
    // failed.
    page->load_images =
        (struct texture_image *)std::calloc(count + 1, sizeof(struct texture_image));
    if (!page->load_images)
    {
        log_error("[Overlay]: Failed to allocate load_images.\n");
        return false;
    }

    std::snprintf(key, sizeof(key), "overlay%zu_full_screen", index);
    read_bool(conf, key, &page->full_screen);
    std::snprintf(key, sizeof(key), "overlay%zu_normalized", index);
    read_bool(conf, key, &page->normalized);
    // The default is stored before the key is read, since a missing key leaves the value alone.
    // Descriptors start from this value and may replace it with their own.
    page->alpha_mod = 1.0f;
    std::snprintf(key, sizeof(key), "overlay%zu_alpha_mod", index);
    read_float(conf, key, &page->alpha_mod);
    page->range_mod = 1.0f;
    std::snprintf(key, sizeof(key), "overlay%zu_range_mod", index);
    read_float(conf, key, &page->range_mod);

    std::snprintf(key, sizeof(key), "overlay%zu_overlay", index);
    const char *image = value_of(conf, key);
    if (image && *image)
    {
        char path[4096];
        resolve_path(loader, image, path, sizeof(path));
        struct texture_image img
        {
        };
        // A base image that cannot be loaded fails the whole overlay, unlike a descriptor's
        // picture, which is merely left out. Descriptors in pixel coordinates need the size of
        // this image.
        if (!load_bounded_image(loader, &img, path))
        {
            log_error("[Overlay]: Failed to load image: %s.\n", path);
            return false;
        }
        // The slot and page->image are copies of the same structure and share one pixel buffer.
        // The base image takes slot 0, so descriptor images begin at 1 on a page that has one and
        // at 0 on a page that has none.
        page->load_images[0] = img;
        page->load_images_size = 1;
        page->image = img;
    }

    std::snprintf(key, sizeof(key), "overlay%zu_name", index);
    const char *name = value_of(conf, key);
    if (name)
        std::snprintf(page->name, sizeof(page->name), "%.63s", name);

    std::snprintf(key, sizeof(key), "overlay%zu_aspect_ratio", index);
    page->aspect_ratio = 0.0f;
    read_float(conf, key, &page->aspect_ratio);
    // Written as a negated comparison so that NaN is replaced too, along with zero and negative
    // values. The fallback looks at the page name, which must therefore be read first:
    // "portrait-main" gets 9:16 (0.5625) and "main" gets 16:9.
    if (!(page->aspect_ratio > 0.0f))
        page->aspect_ratio = std::strstr(page->name, "portrait") ? 0.5625f : 1.7777778f;

    // The whole area is the default. A rect text that is missing or has 256 characters or more
    // keeps it, while a shorter one with fewer than four values fails the page.
    page->x = page->y = 0.0f;
    page->w = page->h = 1.0f;
    std::snprintf(key, sizeof(key), "overlay%zu_rect", index);
    const char *rect = value_of(conf, key);
    if (rect && std::strlen(rect) < 256)
    {
        struct string_list *tokens = string_split(rect, ", ");
        if (!tokens || tokens->size < 4)
        {
            log_error("[Overlay]: Failed to split rect \"%s\" into at least four tokens.\n", rect);
            string_list_free(tokens);
            return false;
        }
        page->x = std::strtof(tokens->elems[0].data, nullptr);
        page->y = std::strtof(tokens->elems[1].data, nullptr);
        page->w = std::strtof(tokens->elems[2].data, nullptr);
        page->h = std::strtof(tokens->elems[3].data, nullptr);
        string_list_free(tokens);
    }
    page->block_scale = false;
    // Computed after the rectangle is final. A rect of 0, 0.5, 1, 0.5 has its centre at 0.5, 0.75.
    page->center_x = page->x + 0.5f * page->w;
    page->center_y = page->y + 0.5f * page->h;
    std::snprintf(key, sizeof(key), "overlay%zu_block_x_separation", index);
    read_bool(conf, key, &page->block_x_separation);
    std::snprintf(key, sizeof(key), "overlay%zu_block_y_separation", index);
    read_bool(conf, key, &page->block_y_separation);
    page->step = OVERLAY_IMAGE_TRANSFER_NONE;
    return true;
}

// ---- Descriptors
// ---------------------------------------------------------------------------------

static void load_desc_image(overlay_loader_t *loader, size_t page_index, size_t desc_index)
{
    // Loads the optional picture of one descriptor. It returns nothing because no outcome here
    // stops the load: without a picture the image stays zeroed and the descriptor is still parsed
    // in the second pass.
    overlay_t *page = &loader->overlays[page_index];
    overlay_desc_t *desc = &page->descs[desc_index];
    char key[128];
    std::snprintf(key, sizeof(key), "overlay%zu_desc%zu_overlay", page_index, desc_index);
    const char *value = value_of(loader->conf, key);
    if (!value || !*value)
        return;
    char path[4096];
    resolve_path(loader, value, path, sizeof(path));
    if (!path_is_absolute(value))
        path_resolve_realpath(path, sizeof(path));
    struct texture_image img
    {
    };
    if (!load_bounded_image(loader, &img, path))
    {
        // The descriptor still works, only without its picture; the log says which one.
        log_warn("[Overlay]: Failed to load image: %s.\n", path);
        return;
    }
    // Keeps the append below inside the size + 1 slots allocated with the header. The pixels are
    // freed here because nothing else refers to them yet.
    if (page->load_images_size >= page->size + 1)
    {
        std::free(img.pixels);
        return;
    }
    desc->image = img;
    // Remembers which slot of load_images holds this picture, so it must be taken before the size
    // is increased on the next line. Descriptors without a picture use no slot, so the index can
    // be lower than the descriptor's own number.
    desc->image_index = page->load_images_size;
    page->load_images[page->load_images_size++] = img;
}

// Turns the first token of a descriptor into its type and into what it presses: an analog stick, a
// key name after "vexak_", or binds joined by "|". Several binds set several bits of one mask. It
// fails only when the list of binds cannot be split.
static bool parse_what(overlay_loader_t *loader, size_t page_index, size_t desc_index,
                       overlay_desc_t *desc, const char *what)
{
    if (!std::strcmp(what, "analog_left"))
        desc->type = OVERLAY_TYPE_ANALOG_LEFT;
    else if (!std::strcmp(what, "analog_right"))
        desc->type = OVERLAY_TYPE_ANALOG_RIGHT;
    else if (!std::strncmp(what, "vexak_", 6))
    {
        desc->type = OVERLAY_TYPE_KEYBOARD;
        desc->key = input_config_key_from_name(what + 6);
    }
    else
    {
        desc->type = OVERLAY_TYPE_BUTTONS;
        struct string_list *names = string_split(what, "|");
        if (!names)
            return false;
        for (size_t i = 0; i < names->size; i++)
        {
            const char *name = names->elems[i].data;
            // "nul" sets no bit, so a descriptor can exist just for its picture or area.
            if (!std::strcmp(name, "nul"))
                continue;
            int id = input_bind_desc_find(name);
            if (id < 0)
                log_warn("[Overlay]: Unknown bind \"%s\" in %s: it presses nothing.\n", name, what);
            // An unknown name does not fail the load; it is mapped to a reserved bit. Bit 79 lies
            // in word 2 (79 >> 5) at position 15 (79 & 31), so the mask is not empty even though
            // the name matched no bind.
            unsigned bit = id >= 0 ? (unsigned)id : OVERLAY_UNKNOWN_BIND;
            desc->button_mask[bit >> 5] |= 1u << (bit & 31);
        }
        string_list_free(names);
        // A target is read only for a descriptor that switches pages. Elsewhere next_index_name
        // stays empty, which resolve_page() takes as the following page.
        if ((desc->button_mask[INPUT_BIND_OVERLAY_NEXT >> 5] >> (INPUT_BIND_OVERLAY_NEXT & 31)) &
            1u)
        {
            char key[128];
            std::snprintf(key, sizeof(key), "overlay%zu_desc%zu_next_target", page_index,
                          desc_index);
            const char *target = value_of(loader->conf, key);
            if (target)
                std::snprintf(desc->next_index_name, sizeof(desc->next_index_name), "%.63s",
                              target);
        }
    }
    return true;
}

static bool load_desc(overlay_loader_t *loader, size_t page_index, size_t desc_index)
{
    // Parses "what, x, y, hitbox, range_x, range_y" and the optional keys of one descriptor. Any
    // false return ends the load of the whole overlay.
    overlay_t *page = &loader->overlays[page_index];
    overlay_desc_t *desc = &page->descs[desc_index];
    const config_file_t *conf = loader->conf;
    char key[128];
    bool normalized = page->normalized;
    std::snprintf(key, sizeof(key), "overlay%zu_desc%zu_normalized", page_index, desc_index);
    read_bool(conf, key, &normalized);
    // Pixel coordinates are divided by the size of the base image further down, so without an
    // image there is no scale and the division would be by zero.
    if (!normalized && (!page->image.width || !page->image.height))
    {
        log_error("[Overlay]: Base overlay is not set and not using normalized coordinates.\n");
        return false;
    }
    std::snprintf(key, sizeof(key), "overlay%zu_desc%zu", page_index, desc_index);
    const char *value = value_of(conf, key);
    if (!value || std::strlen(value) >= 256)
    {
        log_error("[Overlay]: Didn't find key: %s.\n", key);
        return false;
    }
    struct string_list *tokens = string_split(value, ", ");
    if (!tokens)
    {
        log_error("[Overlay]: Failed to split overlay desc.\n");
        return false;
    }
    bool ok = false;
    // Runs once; it is a block that break can leave, so every failure after the split still
    // reaches the single string_list_free() below.
    do
    {
        if (tokens->size < 6)
        {
            log_error("[Overlay]: Overlay desc is invalid. Requires at least 6 tokens.\n");
            break;
        }
        if (!parse_what(loader, page_index, desc_index, desc, tokens->elems[0].data))
            break;
        // Brings both coordinate styles to fractions of the page. On a base image 1920 pixels
        // wide, x = 960 becomes 0.5; a normalized 0.5 is multiplied by 1 and stays as it is.
        float sx = normalized ? 1.0f : 1.0f / (float)page->image.width;
        float sy = normalized ? 1.0f : 1.0f / (float)page->image.height;
        desc->x = std::strtof(tokens->elems[1].data, nullptr) * sx;
        desc->y = std::strtof(tokens->elems[2].data, nullptr) * sy;
        desc->x_shift = desc->x;
        desc->y_shift = desc->y;
        const char *box = tokens->elems[3].data;
        if (!std::strcmp(box, "radial"))
            desc->hitbox = OVERLAY_HITBOX_RADIAL;
        else if (!std::strcmp(box, "rect"))
            desc->hitbox = OVERLAY_HITBOX_RECT;
        else
        {
            log_error("[Overlay]: Hitbox type (%s) is invalid. Use \"radial\" or \"rect\".\n", box);
            break;
        }
        // A stick accepts only a radial hitbox, so the type must already have been set by
        // parse_what() when this is reached. The saturation key is read for sticks alone.
        if (desc->type == OVERLAY_TYPE_ANALOG_LEFT || desc->type == OVERLAY_TYPE_ANALOG_RIGHT)
        {
            if (desc->hitbox != OVERLAY_HITBOX_RADIAL)
            {
                log_error("[Overlay]: Analog hitbox type must be \"radial\".\n");
                break;
            }
            desc->analog_saturate_pct = 1.0f;
            std::snprintf(key, sizeof(key), "overlay%zu_desc%zu_saturate_pct", page_index,
                          desc_index);
            read_float(conf, key, &desc->analog_saturate_pct);
        }
        desc->range_x = std::strtof(tokens->elems[4].data, nullptr) * sx;
        desc->range_y = std::strtof(tokens->elems[5].data, nullptr) * sy;
        // The ranges are half sizes, so the rectangle runs from centre minus range over twice the
        // range: x = 0.5 with range_x = 0.1 gives mod_x = 0.4 and mod_w = 0.2.
        desc->mod_x = desc->x - desc->range_x;
        desc->mod_y = desc->y - desc->range_y;
        desc->mod_w = 2.0f * desc->range_x;
        desc->mod_h = 2.0f * desc->range_y;
        desc->alpha_mod = page->alpha_mod;
        std::snprintf(key, sizeof(key), "overlay%zu_desc%zu_alpha_mod", page_index, desc_index);
        read_float(conf, key, &desc->alpha_mod);
        desc->range_mod = page->range_mod;
        std::snprintf(key, sizeof(key), "overlay%zu_desc%zu_range_mod", page_index, desc_index);
        read_float(conf, key, &desc->range_mod);
        std::snprintf(key, sizeof(key), "overlay%zu_desc%zu_movable", page_index, desc_index);
        read_bool(conf, key, &desc->movable);
        desc->delta_x = desc->delta_y = 0.0f;
        desc->range_x_mod = desc->range_x;
        desc->range_y_mod = desc->range_y;
        ok = true;
    } while (false);
    string_list_free(tokens);
    return ok;
}

// ---- Resolving targets
// ---------------------------------------------------------------------------

static bool resolve_page(overlay_loader_t *loader, size_t index)
{
    // Turns the target names of one page into page indices. It searches the names of all pages, so
    // it may run only after every header has been read, which is the case once the LOADING phase
    // has begun.
    overlay_t *page = &loader->overlays[index];
    for (size_t d = 0; d < page->size; d++)
    {
        overlay_desc_t *desc = &page->descs[d];
        if (!desc->next_index_name[0])
        {
            // Without a name the target is the page that follows, and the last one wraps to the
            // first: with three pages, page 2 leads to page 0. The size is never 0, because
            // loader_new() refuses an empty set.
            desc->next_index = (unsigned)((index + 1) % loader->size);
            continue;
        }
        size_t target = loader->size;
        // The first page with the name wins if several share it. Both the page name and the target
        // were cut to 63 characters when read, so longer names can still match.
        for (size_t p = 0; p < loader->size; p++)
            if (!std::strcmp(loader->overlays[p].name, desc->next_index_name))
            {
                target = p;
                break;
            }
        if (target == loader->size)
        {
            log_error("[Overlay]: Couldn't find overlay called: \"%s\".\n", desc->next_index_name);
            log_error("[Overlay]: Failed to resolve next targets.\n");
            return false;
        }
        desc->next_index = (unsigned)target;
    }
    if (index == 0)
        loader->active = &loader->overlays[0];
    return true;
}

static void resolve_step(overlay_loader_t *loader)
{
    // Resolves one page per call and sets DONE as soon as the last one is finished. A name that
    // matches no page fails the whole load instead of leaving a button with a wrong target.
    if (loader->resolve_pos >= loader->size)
    {
        loader->state = OVERLAY_STATUS_DEFERRED_DONE;
        return;
    }
    if (!resolve_page(loader, loader->resolve_pos))
    {
        loader->state = OVERLAY_STATUS_DEFERRED_ERROR;
        return;
    }
    loader->resolve_pos++;
    if (loader->resolve_pos >= loader->size)
        loader->state = OVERLAY_STATUS_DEFERRED_DONE;
}

// ---- The steps
// -----------------------------------------------------------------------------------

static void descs_step(overlay_loader_t *loader)
{
    // One step of the LOADING phase. Each call does a single batch for the current page, so a
    // large page is spread over several iterations of the task.
    if (loader->pos >= loader->size)
    {
        loader->state = OVERLAY_STATUS_DEFERRED_LOADING_RESOLVE;
        return;
    }
    overlay_t *page = &loader->overlays[loader->pos];
    switch (page->step)
    {
        case OVERLAY_IMAGE_TRANSFER_NONE:
            // About half the page per batch: 20 descriptors give batches of 10, so two for the
            // images and two for parsing, while 5 give batches of 2 and three rounds each. A page
            // with fewer than two uses 8, since half of that would be 0 and make no progress.
            page->pos_increment = page->size >= 2 ? page->size / 2 : 8;
            page->pos = 0;
            page->step = OVERLAY_IMAGE_TRANSFER_DESC_IMAGE_ITERATE;
            break;
        case OVERLAY_IMAGE_TRANSFER_DESC_IMAGE_ITERATE:
            for (size_t n = 0; n < page->pos_increment && page->pos < page->size; n++, page->pos++)
                load_desc_image(loader, loader->pos, page->pos);
            if (page->pos >= page->size)
            {
                // The position is rewound because the second pass goes over the same descriptors
                // again from the first.
                page->pos = 0;
                page->step = OVERLAY_IMAGE_TRANSFER_DESC_ITERATE;
            }
            break;
        case OVERLAY_IMAGE_TRANSFER_DESC_ITERATE:
            for (size_t n = 0; n < page->pos_increment && page->pos < page->size; n++, page->pos++)
                if (!load_desc(loader, loader->pos, page->pos))
                {
                    log_error("[Overlay]: Failed to load overlay descs for overlay #%u.\n",
                              (unsigned)loader->pos);
                    loader->state = OVERLAY_STATUS_DEFERRED_ERROR;
                    return;
                }
            if (page->pos >= page->size)
                page->step = OVERLAY_IMAGE_TRANSFER_DESC_DONE;
            break;
        case OVERLAY_IMAGE_TRANSFER_DESC_DONE:
        default:
            // The first page is resolved as soon as it is loaded, which also sets loader->active.
            // The RESOLVE phase then carries on from page 1, because resolve_pos has already
            // moved.
            if (loader->pos == 0)
                resolve_step(loader);
            loader->pos++;
            // The state is tested first because resolve_step() may have just set DONE, for a
            // single page, or ERROR. Neither may be overwritten with RESOLVE.
            if (loader->state == OVERLAY_STATUS_DEFERRED_LOADING && loader->pos >= loader->size)
                loader->state = OVERLAY_STATUS_DEFERRED_LOADING_RESOLVE;
            break;
    }
}

static void headers_step(overlay_loader_t *loader)
{
    // Reads a batch of headers. On failure pos stays at the page that failed. The descriptor phase
    // starts only once all headers are in, so page names and base images are complete by then.
    for (size_t n = 0; n < loader->pos_increment && loader->pos < loader->size; n++, loader->pos++)
        if (!load_page_header(loader, loader->pos))
        {
            loader->state = OVERLAY_STATUS_DEFERRED_ERROR;
            return;
        }
    if (loader->pos >= loader->size)
    {
        loader->state = OVERLAY_STATUS_DEFERRED_LOADING;
        loader->pos = 0;
    }
}

// One iteration of the loader; true while there is more to do.
static bool loader_step(overlay_loader_t *loader)
{
    switch (loader->state)
    {
        case OVERLAY_STATUS_DEFERRED_LOAD:
            headers_step(loader);
            break;
        case OVERLAY_STATUS_DEFERRED_LOADING:
            descs_step(loader);
            break;
        case OVERLAY_STATUS_DEFERRED_LOADING_RESOLVE:
            resolve_step(loader);
            break;
        default:
            return false;
    }
    // False means finished either way; the caller must look at state to tell success from failure.
    // Another call after that lands in the default case and changes nothing.
    return loader->state != OVERLAY_STATUS_DEFERRED_DONE &&
           loader->state != OVERLAY_STATUS_DEFERRED_ERROR;
}

static void loader_free(overlay_loader_t *loader, bool free_pages)
{
    if (!loader)
        return;
    // After loader_result() has taken the pages, overlays is null and size 0, so passing true does
    // not touch the pages that were handed out.
    if (free_pages)
        input_overlay_free_overlays(loader->overlays, loader->size);
    if (loader->conf)
        config_file_free(loader->conf);
    std::free(loader->path);
    std::free(loader);
}

// Builds a loader for a read configuration: false when the page count is missing or impossible.
static overlay_loader_t *loader_new(const char *path, config_file_t *conf)
{
    size_t count = 0;
    // A page needs at least one entry, so a count above the number of entries is impossible and is
    // refused before it decides the size of an allocation.
    if (!read_count(conf, "overlays", &count) || count == 0 || count > entry_count(conf))
        return nullptr;
    overlay_loader_t *loader = (overlay_loader_t *)std::calloc(1, sizeof(*loader));
    if (!loader)
        return nullptr;
    loader->overlays = (overlay_t *)std::calloc(count, sizeof(overlay_t));
    loader->path = strdup(path ? path : "");
    // On this and the other failures conf is left alone. The loader takes it over only on success,
    // so a caller that gets null still has to free it.
    if (!loader->overlays || !loader->path)
    {
        std::free(loader->overlays);
        std::free(loader->path);
        std::free(loader);
        return nullptr;
    }
    loader->conf = conf;
    loader->size = count;
    // Headers are read in about four batches: 10 pages give batches of 2 and five steps, and three
    // pages or fewer are done in one.
    loader->pos_increment = count > 3 ? count / 4 : 4;
    loader->state = OVERLAY_STATUS_DEFERRED_LOAD;
    const input_overlay_video_hooks *video = input_overlay_video_hooks_get();
    // Asked once for the whole set, so all its images are decoded in the same byte order. Without
    // the hook they are ARGB.
    loader->rgba = video->rgba && video->rgba();
    return loader;
}

static overlay_task_data_t *loader_result(overlay_loader_t *loader)
{
    // Moves the pages into the structure for the completion. If the allocation fails the loader
    // still owns them, and loader_free() releases them.
    overlay_task_data_t *data = (overlay_task_data_t *)std::calloc(1, sizeof(*data));
    if (!data)
        return nullptr;
    data->overlays = loader->overlays;
    data->active = loader->active ? loader->active : loader->overlays;
    data->size = loader->size;
    data->opacity = loader->opacity;
    data->enable = loader->enable;
    data->hide_in_menu = loader->hide_in_menu;
    data->hide_when_gamepad_connected = loader->hide_when_gamepad;
    data->layout = loader->layout;
    // The pages now belong to the result. Clearing both fields is what keeps the following
    // loader_free() from releasing them a second time.
    loader->overlays = nullptr;
    loader->size = 0;
    return data;
}

overlay_task_data_t *input_overlay_load_config_now(const char *path, const config_file_t *conf)
{
    if (!conf)
        return nullptr;
    // The loader owns its configuration; this works on a copy of the one given.
    config_file_t *copy = config_file_new_alloc();
    if (!copy)
        return nullptr;
    for (const struct config_entry_list *e = conf->entries; e; e = e->next)
        if (e->key && e->value)
            config_set_string(copy, e->key, e->value);
    overlay_loader_t *loader = loader_new(path, copy);
    if (!loader)
    {
        config_file_free(copy);
        return nullptr;
    }
    // Runs the same steps as the task, one after another without giving way. Opacity, enable and
    // layout are not set on this path, so they are zero in the result.
    while (loader_step(loader))
        ;
    overlay_task_data_t *data = nullptr;
    if (loader->state == OVERLAY_STATUS_DEFERRED_DONE)
        data = loader_result(loader);
    // Runs after success and failure alike. It frees the copied configuration, and the pages too
    // unless loader_result() has taken them.
    loader_free(loader, true);
    return data;
}

// ---- The task
// ------------------------------------------------------------------------------------

static void overlay_task_handler(queued_task *task)
{
    overlay_loader_t *loader = (overlay_loader_t *)task->state;
    // Only marks the task as finished; the loader and its partly loaded pages are released by
    // overlay_task_cleanup().
    if (task_get_cancelled(task))
    {
        task_set_finished(task, true);
        return;
    }
    // Returning without finishing the task lets the queue call it again, so each call does one
    // step and other tasks can run in between.
    if (loader_step(loader))
        return;
    if (loader->state == OVERLAY_STATUS_DEFERRED_DONE)
        task_set_data(task, loader_result(loader));
    else
    {
        task_set_error(task, strdup("overlay load failed"));
        task_set_cancelled(task, true);
    }
    task_set_finished(task, true);
}

static void overlay_task_cleanup(queued_task *task)
{
    // Frees the loader for a finished, failed or cancelled task. Pages already handed over are no
    // longer in it. The state is then cleared, and find_overlay_task() tests for that null.
    loader_free((overlay_loader_t *)task->state, true);
    task->state = nullptr;
}

static bool find_overlay_task(queued_task *task, void *user)
{
    const overlay_loader_t *loader = (const overlay_loader_t *)task->state;
    // The handler is compared first because the state of another kind of task is not an
    // overlay_loader_t; only after a match may its path be read.
    return task->handler == overlay_task_handler && loader && loader->path &&
           std::strcmp(loader->path, (const char *)user) == 0;
}

bool task_push_overlay_load(const char *path, overlay_loaded_t cb, bool hide_in_menu,
                            bool hide_when_gamepad, bool enable, float opacity,
                            const overlay_layout_desc_t *layout)
{
    if (!path || !*path || !layout)
        return false;
    // The path is the identity of a load, so asking again while the same file is still loading
    // starts nothing and returns false. A different path may load at the same time.
    if (task_queue_find(find_overlay_task, (void *)path))
        return false;
    // A file that cannot be read or names no pages fails here, before any task runs.
    config_file_t *conf = config_file_new_from_path_to_string(path);
    overlay_loader_t *loader = conf ? loader_new(path, conf) : nullptr;
    if (!loader)
    {
        config_file_free(conf);
        input_overlay_load_failed(path);
        return false;
    }
    loader->enable = enable;
    loader->hide_in_menu = hide_in_menu;
    loader->hide_when_gamepad = hide_when_gamepad;
    loader->opacity = opacity;
    // The layout is copied by value, so the caller's structure need not outlive this call.
    loader->layout = *layout;
    queued_task *task = task_init();
    if (!task)
    {
        // From here on the loader owns conf, so freeing the loader releases the configuration as
        // well; conf must not be freed separately.
        loader_free(loader, true);
        return false;
    }
    task->handler = overlay_task_handler;
    task->state = loader;
    task->callback = cb;
    task->cleanup = overlay_task_cleanup;
    if (!task_queue_push(task))
    {
        // A task that was not queued will not have its cleanup run, so both the loader and the
        // task are released here.
        loader_free(loader, true);
        std::free(task);
        return false;
    }
    return true;
}
