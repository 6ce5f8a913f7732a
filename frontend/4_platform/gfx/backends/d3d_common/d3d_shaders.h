// Program texts both Direct3D drivers compile.
#pragma once

// The sprite program: one point per rectangle (position and size in 0..1 from the top left, four
// corner colours, a scaling), expanded into a strip by GSMain; PSMain samples the texture times the
// colour, PSMainA8 takes only the alpha of an alpha-only texture (the font atlas).
extern const char d3d_sprite_hlsl[];
