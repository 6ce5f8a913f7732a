#include "Textures.h"


TextureCache::TextureCache() {}
TextureCache& TextureCache::get() { static TextureCache c; return c; }
void TextureCache::init() {}
void TextureCache::destroy() {}
void TextureCache::update(u32) {}
void TextureCache::activateTexture(u32, CachedTexture*) {}
void TextureCache::activateDummy(u32) {}
void TextureCache::activateMSDummy(u32) {}
CachedTexture* TextureCache::addFrameBufferTexture(graphics::Parameter) { return nullptr; }
void TextureCache::removeFrameBufferTexture(CachedTexture*) {}
void getTextureShiftScale(u32, const TextureCache&, f32&, f32&) {}
bool needReplaceTex1ByTex0() { return false; }
