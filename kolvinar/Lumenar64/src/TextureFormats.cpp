#include "TextureFormats.h"

ImageFormat& ImageFormat::get() { static ImageFormat f; return f; }
ImageFormat::ImageFormat() {}
