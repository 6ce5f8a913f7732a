// Rich labels: the text a few entries show in place of their label.
#include <cstdio>
#include <cstring>

#include <compat/strl.h>

#include "1_base/messages/messages.h"
#include "2_catalogues/content_aids/cheat_manager.h"
#include "6_menu/callbacks/menu_cbs_families.h"

namespace
{
// Writes the text an entry shows in place of its label. The binder picks the writer by the
// record's label message id, starting from one that leaves the buffer alone. The callbacks answer
// 0 whether or not they wrote something.
int label_nothing(file_list *, unsigned, unsigned, const char *, const char *, char *, size_t)
{
    return 0;
}

void put(char *s, size_t len, const char *text)
{
    menu_cbs_put(s, len, text);
}

int entry_label_playlist(file_list *, unsigned, unsigned, const char *, const char *path, char *s,
                         size_t len)
{
    // A path without a file name leaves s as it was.
    menu_cbs_playlist_name(path, s, len);
    return 0;
}

// The text is looked up at each call, so it follows a change of language.
template <uint32_t Id>
int entry_label_text(file_list *, unsigned, unsigned, const char *, const char *, char *s,
                     size_t len)
{
    put(s, len, msg_text_get(Id));
    return 0;
}

int entry_label_cheat_browse_address(file_list *, unsigned, unsigned, const char *, const char *,
                                     char *s, size_t len)
{
    if (!s || !len)
        return 0;
    const cheat_manager_t *cm = cheat_manager_get();
    // The checked format asks for the same argument as the English text, so the one value passed
    // here fits. Without a cheat manager the address is shown as 0.
    std::snprintf(s, len, menu_cbs_format_text(2779), cm ? cm->browse_address : 0u);
    return 0;
}
} // namespace

int menu_entry_bind_label(menu_entry_callbacks_t *cbs)
{
    if (!cbs)
        return -1;
    cbs->cb_label = label_nothing;
    switch (cbs->label_msg_id)
    {
        case 678:
        case 3917:
            cbs->cb_label = entry_label_playlist;
            break;
        case 2423:
            cbs->cb_label = entry_label_text<2423>;
            break;
        case 2424:
            cbs->cb_label = entry_label_text<2424>;
            break;
        case 2425:
            cbs->cb_label = entry_label_text<2425>;
            break;
        case 2426:
            cbs->cb_label = entry_label_text<2426>;
            break;
        case 2777:
            cbs->cb_label = entry_label_cheat_browse_address;
            break;
        case 3217:
            // This entry shows the text of another id, unlike the four fixed texts above.
            cbs->cb_label = entry_label_text<3219>;
            break;
        default:
            break;
    }
    // The answer is -1 for every id, so it does not tell whether a writer was bound.
    return -1;
}
