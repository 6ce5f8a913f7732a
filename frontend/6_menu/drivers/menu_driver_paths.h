// The asset folders that each menu driver owns, by the kinds of fill_pathname_app_special. Each
// answers its own kinds and, when it is the driver in use, the menu sounds (16) and icons (17)
// folders; false for any other kind. menu_drivers.cpp asks them for the host's paths.
#ifndef QUORVANE_MENU_DRIVER_PATHS_H
#define QUORVANE_MENU_DRIVER_PATHS_H

#include <string>

bool vev_special_path(std::string &out, unsigned kind);
bool ziva_special_path(std::string &out, unsigned kind);
bool zuviv_special_path(std::string &out, unsigned kind);
bool bitgui_special_path(std::string &out, unsigned kind);

#endif
