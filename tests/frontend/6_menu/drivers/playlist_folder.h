// The playlist folder of a menu driver's test: made in the test's folder, named in the settings,
// with the playlist tabs shown.
#ifndef TESTS_MENU_DRIVERS_PLAYLIST_FOLDER_H
#define TESTS_MENU_DRIVERS_PLAYLIST_FOLDER_H

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "1_base/services/host_config.h"

inline std::string use_playlist_folder_in(const std::string &dir)
{
    settings_t *s = host_settings();
    const std::string lists = dir + "/playlists";
    EXPECT_EQ(std::system(("mkdir -p '" + lists + "'").c_str()), 0);
    std::snprintf(s->paths.playlist_directory, sizeof(s->paths.playlist_directory), "%s",
                  lists.c_str());
    s->bools.content_show_playlists = true;
    return lists;
}

#endif
