#include "gDP.h"


void gDPSetTile(u32, u32, u32, u32, u32, u32, u32, u32, u32, u32, u32, u32)
{

}

void gDPSetTileSize(u32, u32, u32, u32, u32)
{

}

void gDPLoadTile(u32, u32, u32, u32, u32)
{

}

void gDPLoadTile32b(u32, u32, u32, u32)
{

}

void gDPLoadBlock(u32, u32, u32, u32, u32)
{

}

void gDPLoadBlock32(u32, u32, u32)
{

}

void gDPLoadTLUT(u32, u32, u32, u32, u32)
{

}

bool CheckForFrameBufferTexture(u32, u32, u32)
{
    return false;
}
