// What the graphics drawer drew last; the combiner is told it before every draw.
#pragma once

enum class DrawingState
{
    Non = 0,
    Line = 1,
    Triangle = 2,
    ScreenSpaceTriangle = 3,
    Rect = 4,
    TexRect = 5
};
