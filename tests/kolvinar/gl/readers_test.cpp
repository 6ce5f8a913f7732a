// Colour-buffer readers on Mesa: a known picture comes back byte for byte through the
// synchronous and asynchronous variants; an asynchronous ring gives no data before a read into
// the buffer it returns has been made.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Graphics/OpenGLContext/opengl_CachedFunctions.h"
#include "Graphics/OpenGLContext/opengl_ColorBufferReaders.h"
#include "gl_fixture.h"

namespace
{

// Uploads a small RGBA picture to a texture, attaches that texture to a framebuffer and reads it
// back through three reader variants. The fixture prepares the GL objects, and readers() then
// builds the variants around one shared CachedTexture. Because they also share the texture's
// contents, a picture uploaded for one reader is still there for the next. Each read is paired
// with a cleanUp() before the next read on that reader.
constexpr u32 kWidth = 12, kHeight = 6;

std::vector<u8> pattern(u8 salt)
{
    std::vector<u8> texels(kWidth * kHeight * 4);
    for (u32 y = 0; y < kHeight; ++y)
        for (u32 x = 0; x < kWidth; ++x)
        {
            // Texel (2, 1) starts at byte (12 + 2) * 4 = 56 and holds 32, 32, 3, 255 with salt 0,
            // or 39, 32, 10, 255 with salt 7. The largest red value here is 11 * 16 + 7 = 183, so
            // nothing wraps.
            u8 *t = &texels[(y * kWidth + x) * 4];
            t[0] = u8(x * 16 + salt);
            t[1] = u8(y * 32);
            t[2] = u8(x + y + salt);
            t[3] = 255;
        }
    return texels;
}

// GoogleTest builds a new fixture for each test, so every test starts with pattern(0) in the
// texture.
class Readers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gltest::plainConfig();
        config.frameBufferEmulation.copyToRDRAM = Config::ctDoubleBuffer;
        ASSERT_TRUE(backEnd.start(16, 16)) << backEnd.error();
        glinfo.init();
        cache = std::make_unique<opengl::CachedFunctions>(glinfo);
        name = gfxContext.createTexture(graphics::textureTarget::TEXTURE_2D);
        texture = std::make_unique<CachedTexture>(name);
        // The readers are given only this description, so it has to agree with the storage that
        // upload() creates: 12 by 6 texels, 288 bytes.
        texture->width = u16(kWidth);
        texture->height = u16(kHeight);
        texture->textureBytes = kWidth * kHeight * 4;
        // The first upload allocates the storage, which must exist before it is attached below or
        // updated later.
        upload(pattern(0), true);
        fbo = gfxContext.createFramebuffer();
        graphics::Context::FrameBufferRenderTarget target;
        target.bufferHandle = fbo;
        target.bufferTarget = graphics::bufferTarget::FRAMEBUFFER;
        target.attachment = graphics::bufferAttachment::COLOR_ATTACHMENT0;
        target.textureTarget = graphics::textureTarget::TEXTURE_2D;
        target.textureHandle = name;
        gfxContext.addFrameBufferRenderTarget(target);
        // readPixels() takes no framebuffer argument; the pixels come from the one bound for
        // reading.
        gfxContext.bindFramebuffer(graphics::bufferTarget::READ_FRAMEBUFFER, fbo);
    }

    void TearDown() override
    {
        // The GL names and the cache go while the context still exists; stopping the back end
        // comes last.
        gfxContext.deleteFramebuffer(fbo);
        gfxContext.deleteTexture(name);
        cache.reset();
        backEnd.stop();
    }

    void upload(const std::vector<u8> &texels, bool first = false)
    {
        if (first)
        {
            graphics::Context::InitTextureParams p;
            p.handle = name;
            p.textureUnitIndex = graphics::TextureUnitParam(0);
            p.target = graphics::textureTarget::TEXTURE_2D;
            p.width = kWidth;
            p.height = kHeight;
            p.format = graphics::colorFormat::RGBA;
            p.internalFormat = graphics::internalcolorFormat::RGBA8;
            p.dataType = graphics::datatype::UNSIGNED_BYTE;
            p.data = texels.data();
            gfxContext.init2DTexture(p);
            return;
        }
        graphics::Context::UpdateTextureDataParams p;
        p.handle = name;
        p.textureUnitIndex = graphics::TextureUnitParam(0);
        p.width = kWidth;
        p.height = kHeight;
        p.format = graphics::colorFormat::RGBA;
        p.dataType = graphics::datatype::UNSIGNED_BYTE;
        p.data = texels.data();
        gfxContext.update2DTexture(p);
    }

    // The first `rows` rows of `width` pixels of a picture.
    static std::vector<u8> cut(const std::vector<u8> &texels, u32 width, u32 rows)
    {
        std::vector<u8> out;
        // For width 5 and 3 rows, row 1 is bytes 48 to 67 of the source, and the result is 60
        // bytes with no gaps. A width above kWidth would run into the next row.
        for (u32 y = 0; y < rows; ++y)
            out.insert(out.end(), texels.begin() + y * kWidth * 4,
                       texels.begin() + (y * kWidth + width) * 4);
        return out;
    }

    // The order matters: the tests label the variants by position, and the asynchronous one stops
    // at index 2.
    std::vector<std::unique_ptr<graphics::ColorBufferReader>> readers()
    {
        std::vector<std::unique_ptr<graphics::ColorBufferReader>> all;
        all.emplace_back(new opengl::ColorBufferReaderWithBufferStorage(
            texture.get(), cache->getCachedBindBuffer()));
        all.emplace_back(new opengl::ColorBufferReaderWithPixelBuffer(
            texture.get(), cache->getCachedBindBuffer()));
        all.emplace_back(new opengl::ColorBufferReaderWithReadPixels(texture.get()));
        return all;
    }

    gltest::GLBackEnd backEnd;
    opengl::GLInfo glinfo;
    std::unique_ptr<opengl::CachedFunctions> cache;
    graphics::ObjectHandle name, fbo;
    std::unique_ptr<CachedTexture> texture;
};

TEST_F(Readers, SynchronousReadsGiveThePicture)
{
    const std::vector<u8> expected = pattern(0);
    const char *names[] = {"persistent buffers", "pixel buffers", "read pixels"};
    int i = 0;
    for (auto &reader : readers())
    {
        SCOPED_TRACE(names[i++]);
        const u8 *data = reader->readPixels(0, 0, kWidth, kHeight, 3, true);
        // A null result must end the test here, since the next line reads through the pointer.
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(std::vector<u8>(data, data + expected.size()), expected);
        reader->cleanUp();
        // A narrower request packs only its columns.
        data = reader->readPixels(0, 0, 5, 3, 2, true);
        ASSERT_NE(data, nullptr);
        // With rows still 12 pixels apart, byte 20 would be red of texel (5, 0), 80, instead of
        // red of texel (0, 1), 0.
        EXPECT_EQ(std::vector<u8>(data, data + 5 * 3 * 4), cut(expected, 5, 3));
        reader->cleanUp();
    }
}

TEST_F(Readers, AsynchronousReadsGiveTheEarlierReadAndNothingBeforeIt)
{
    const std::vector<u8> first = pattern(0), second = pattern(7);
    int i = 0;
    for (auto &reader : readers())
    {
        if (i++ == 2)
            break; // the read-pixels variant has no ring
        SCOPED_TRACE(i == 1 ? "persistent buffers" : "pixel buffers");
        // The previous reader's pass left the second picture in the shared texture.
        upload(first);
        EXPECT_EQ(reader->readPixels(0, 0, kWidth, kHeight, 3, false), nullptr)
            << "no read has finished yet";
        reader->cleanUp();
        upload(second);
        // This call starts a read of the second picture but returns the one begun by the call
        // before, so the first picture is expected although the texture has changed.
        const u8 *data = reader->readPixels(0, 0, kWidth, kHeight, 3, false);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(std::vector<u8>(data, data + first.size()), first)
            << "two buffers: the read before";
        reader->cleanUp();
        // Nothing is uploaded in between: this returns what the second call read.
        data = reader->readPixels(0, 0, kWidth, kHeight, 3, false);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(std::vector<u8>(data, data + second.size()), second);
        reader->cleanUp();
    }
}

TEST_F(Readers, RequestsBeyondTheTextureAreClipped)
{
    for (auto &reader : readers())
    {
        // Asks for 36 by 24 pixels. The 288 bytes match only if rows are packed at the clipped
        // width of 12, with row 1 at byte 48.
        const u8 *data = reader->readPixels(0, 0, kWidth * 3, kHeight * 4, 3, true);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(std::vector<u8>(data, data + kWidth * kHeight * 4), pattern(0));
        reader->cleanUp();
    }
}

} // namespace
