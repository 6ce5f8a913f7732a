// The named parameter values of the graphics facade, set to the OpenGL enumerants when the
// library is loaded.
#include <GLES3/gl32.h>

#include <GLES2/gl2ext.h>

#include "Graphics/ObjectHandle.h"
#include "Graphics/Parameters.h"

namespace graphics
{

const ObjectHandle ObjectHandle::null(0);
ObjectHandle ObjectHandle::defaultFramebuffer(0);

namespace colorFormat
{
ColorFormatParam RED_GREEN_BLUE(GL_RGB);
ColorFormatParam RGBA(GL_RGBA);
ColorFormatParam RG(GL_RG);
ColorFormatParam RED(GL_RED);
ColorFormatParam DEPTH(GL_DEPTH_COMPONENT);
ColorFormatParam LUMINANCE(GL_LUMINANCE);
} // namespace colorFormat

namespace internalcolorFormat
{
InternalColorFormatParam NOCOLOR(0);
InternalColorFormatParam RGB8(GL_RGB8);
InternalColorFormatParam RGBA8(GL_RGBA8);
InternalColorFormatParam RGBA4(GL_RGBA4);
InternalColorFormatParam RGB5_A1(GL_RGB5_A1);
InternalColorFormatParam RG(GL_RG8);
InternalColorFormatParam R16F(GL_R16F);
InternalColorFormatParam DEPTH(GL_DEPTH_COMPONENT24);
InternalColorFormatParam RG32F(GL_RG32F);
InternalColorFormatParam LUMINANCE(GL_LUMINANCE);
InternalColorFormatParam COLOR_INDEX8(0x80E5);
} // namespace internalcolorFormat

namespace datatype
{
DatatypeParam UNSIGNED_BYTE(GL_UNSIGNED_BYTE);
DatatypeParam UNSIGNED_SHORT(GL_UNSIGNED_SHORT);
DatatypeParam UNSIGNED_INT(GL_UNSIGNED_INT);
DatatypeParam FLOAT(GL_FLOAT);
DatatypeParam UNSIGNED_SHORT_5_6_5(GL_UNSIGNED_SHORT_5_6_5);
DatatypeParam UNSIGNED_SHORT_5_5_5_1(GL_UNSIGNED_SHORT_5_5_5_1);
DatatypeParam UNSIGNED_SHORT_4_4_4_4(GL_UNSIGNED_SHORT_4_4_4_4);
} // namespace datatype

namespace textureTarget
{
TextureTargetParam TEXTURE_2D(GL_TEXTURE_2D);
TextureTargetParam TEXTURE_2D_MULTISAMPLE(GL_TEXTURE_2D_MULTISAMPLE);
TextureTargetParam RENDERBUFFER(GL_RENDERBUFFER);
TextureTargetParam TEXTURE_EXTERNAL(GL_TEXTURE_EXTERNAL_OES);
} // namespace textureTarget

namespace bufferTarget
{
BufferTargetParam FRAMEBUFFER(GL_FRAMEBUFFER);
BufferTargetParam DRAW_FRAMEBUFFER(GL_DRAW_FRAMEBUFFER);
BufferTargetParam READ_FRAMEBUFFER(GL_READ_FRAMEBUFFER);
} // namespace bufferTarget

namespace bufferAttachment
{
BufferAttachmentParam COLOR_ATTACHMENT0(GL_COLOR_ATTACHMENT0);
BufferAttachmentParam COLOR_ATTACHMENT1(GL_COLOR_ATTACHMENT1);
BufferAttachmentParam COLOR_ATTACHMENT2(GL_COLOR_ATTACHMENT2);
BufferAttachmentParam DEPTH_ATTACHMENT(GL_DEPTH_ATTACHMENT);
} // namespace bufferAttachment

namespace enable
{
EnableParam BLEND(GL_BLEND);
EnableParam CULL_FACE(GL_CULL_FACE);
EnableParam DEPTH_TEST(GL_DEPTH_TEST);
EnableParam DEPTH_CLAMP(0x864F);
EnableParam CLIP_DISTANCE0(0x3000);
EnableParam DITHER(GL_DITHER);
EnableParam POLYGON_OFFSET_FILL(GL_POLYGON_OFFSET_FILL);
EnableParam SCISSOR_TEST(GL_SCISSOR_TEST);
} // namespace enable

namespace textureIndices
{
TextureUnitParam Tex[2] = {TextureUnitParam(0), TextureUnitParam(1)};
TextureUnitParam NoiseTex(2);
TextureUnitParam DepthTex(3);
TextureUnitParam ZLUTTex(4);
TextureUnitParam PaletteTex(5);
TextureUnitParam MSTex[2] = {TextureUnitParam(6), TextureUnitParam(7)};
} // namespace textureIndices

namespace textureImageUnits
{
ImageUnitParam DepthZ(2);
ImageUnitParam DepthDeltaZ(3);
} // namespace textureImageUnits

namespace textureImageAccessMode
{
ImageAccessModeParam READ_ONLY(GL_READ_ONLY);
ImageAccessModeParam WRITE_ONLY(GL_WRITE_ONLY);
ImageAccessModeParam READ_WRITE(GL_READ_WRITE);
} // namespace textureImageAccessMode

namespace textureParameters
{
TextureParam FILTER_NEAREST(GL_NEAREST);
TextureParam FILTER_LINEAR(GL_LINEAR);
TextureParam FILTER_NEAREST_MIPMAP_NEAREST(GL_NEAREST_MIPMAP_NEAREST);
TextureParam FILTER_LINEAR_MIPMAP_NEAREST(GL_LINEAR_MIPMAP_NEAREST);
TextureParam WRAP_CLAMP_TO_EDGE(GL_CLAMP_TO_EDGE);
TextureParam WRAP_REPEAT(GL_REPEAT);
TextureParam WRAP_MIRRORED_REPEAT(GL_MIRRORED_REPEAT);
} // namespace textureParameters

namespace cullMode
{
CullModeParam FRONT(GL_FRONT);
CullModeParam BACK(GL_BACK);
CullModeParam FRONT_AND_BACK(GL_FRONT_AND_BACK);
} // namespace cullMode

namespace compare
{
CompareParam LEQUAL(GL_LEQUAL);
CompareParam LESS(GL_LESS);
CompareParam ALWAYS(GL_ALWAYS);
} // namespace compare

namespace blend
{
BlendParam ZERO(GL_ZERO);
BlendParam ONE(GL_ONE);
BlendParam SRC_ALPHA(GL_SRC_ALPHA);
BlendParam DST_ALPHA(GL_DST_ALPHA);
BlendParam ONE_MINUS_SRC_ALPHA(GL_ONE_MINUS_SRC_ALPHA);
BlendParam CONSTANT_ALPHA(GL_CONSTANT_ALPHA);
BlendParam ONE_MINUS_CONSTANT_ALPHA(GL_ONE_MINUS_CONSTANT_ALPHA);
} // namespace blend

namespace drawmode
{
DrawModeParam TRIANGLES(GL_TRIANGLES);
DrawModeParam TRIANGLE_STRIP(GL_TRIANGLE_STRIP);
DrawModeParam LINES(GL_LINES);
} // namespace drawmode

namespace blitMask
{
BlitMaskParam COLOR_BUFFER(GL_COLOR_BUFFER_BIT);
BlitMaskParam DEPTH_BUFFER(GL_DEPTH_BUFFER_BIT);
BlitMaskParam STENCIL_BUFFER(GL_STENCIL_BUFFER_BIT);
} // namespace blitMask

} // namespace graphics
