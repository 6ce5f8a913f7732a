#include "TextDrawer.h"

void TextDrawer::init() {}
void TextDrawer::destroy() {}
void TextDrawer::getTextSize(const char*, float& w, float& h) const { w = h = 0; }
void TextDrawer::setTextColor(float*) {}
void TextDrawer::drawText(const char*, float, float) const {}
void displayLoadProgress(const wchar_t*, ...) {}
