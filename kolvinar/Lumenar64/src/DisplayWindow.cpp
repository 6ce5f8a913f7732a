#include "DisplayWindow.h"

DisplayWindow& DisplayWindow::get()
{
    static DisplayWindowKolvinar window;
    return window;
}
bool DisplayWindow::start() { return _start(); }
void DisplayWindow::stop() { _stop(); }
void DisplayWindow::swapBuffers() { _swapBuffers(); }
void DisplayWindow::saveScreenshot() {}
void DisplayWindow::saveBufferContent(graphics::ObjectHandle, CachedTexture*) {}
bool DisplayWindow::changeWindow() { return false; }
bool DisplayWindow::resizeWindow() { return false; }
void DisplayWindow::closeWindow() {}
void DisplayWindow::setWindowSize(u32, u32) {}
void DisplayWindow::setCaptureScreen(const char*) {}
void DisplayWindow::readScreen(void**, long*, long*) {}
void DisplayWindow::readScreen2(void*, int*, int*, int) {}
void DisplayWindow::updateScale() {}
void DisplayWindow::_setBufferSize() {}
bool DisplayWindowKolvinar::_start() { return true; }
void DisplayWindowKolvinar::_stop() {}
void DisplayWindowKolvinar::_swapBuffers() {}
bool DisplayWindowKolvinar::_resizeWindow() { return true; }
void DisplayWindowKolvinar::_readScreen(void**, long*, long*) {}
void DisplayWindowKolvinar::_readScreen2(void*, int*, int*, int) {}
