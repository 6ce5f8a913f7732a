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

    u32 m_inited = 0;
    u32 m_options = 0;
};

extern TextureFilterHandler TFH;

// The ROM name as the enhancer's ident: path separators and runs of dots replaced.
void textureFilterIdent(const char *romName, wchar_t *ident, u32 maxChars);
