// The menu's icon pictures, drawn white on transparent (the menus tint them), by file name.
#ifndef QV_TOOLS_ASSETS_ICONS_H
#define QV_TOOLS_ASSETS_ICONS_H

#include <string>
#include <vector>

#include "raster.h"

namespace assets
{

// Draws the icon of that file name onto c; false when no picture is known for the name.
bool draw_icon(const std::string &file, canvas &c, const glyph_face &bold);

// The icon sets each menu reads, from the drivers' own table (6_menu/drivers/menu_icon_files.h).
extern const std::vector<std::string> vev_icons; // the vev theme's png directory
extern const std::vector<std::string>
    zuviv_icons; // zuviv's icons (read from the vev theme) and its png directory
extern const std::vector<std::string> ziva_icons;   // the ziva asset directory
extern const std::vector<std::string> sidebar_tabs; // zuviv's png/sidebar, without ".png"
extern const std::vector<std::string> widget_icons; // the widgets' extra icons in the vev theme

} // namespace assets

#endif
