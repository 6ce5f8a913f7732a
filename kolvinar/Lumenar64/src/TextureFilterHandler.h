// Starts and stops the texture enhancer from the renderer's texture-filter settings.
#pragma once

#include "Types.h"

class TextureFilterHandler
{
public:
    u32 init();
    void shutdown();
    void dumpcache();
    bool optionsChanged() const
    {
        return _getConfigOptions() != m_options;
    }
    u32 _getConfigOptions() const;
    // Reads the next part of a hi-res texture pack, which is read a few milliseconds a frame
    // after the start, with its progress on the frontend's screen and in the log. True at the
    // step that has read its last file: textures made before then are to be made again.
    bool loadStep();

    u32 m_inited = 0;
    u32 m_options = 0;
    bool m_loading = false;
    u32 m_steps = 0;
    double m_loadSeconds = 0;
};

extern TextureFilterHandler TFH;

// The ROM name as the enhancer's ident: path separators and runs of dots replaced.
void textureFilterIdent(const char *romName, wchar_t *ident, u32 maxChars);
