#include "VI.h"

VIInfo VI;

void VI_UpdateSize()
{

}

void VI_UpdateScreen()
{

}

u16 VI_GetMaxBufferHeight(u16)
{
    return 0;
}
