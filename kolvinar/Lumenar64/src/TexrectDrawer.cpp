#include "TexrectDrawer.h"

TexrectDrawer::TexrectDrawer() {}
void TexrectDrawer::init() {}
void TexrectDrawer::destroy() {}
bool TexrectDrawer::addRect() { return false; }
void TexrectDrawer::addBackgroundRect() {}
bool TexrectDrawer::draw() { return false; }
bool TexrectDrawer::canContinue() const { return false; }
