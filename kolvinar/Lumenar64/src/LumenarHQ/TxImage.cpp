// Texture image files.
#include "TxImage.h"

#include <csetjmp>
#include <cstdlib>
#include <cstring>

using namespace graphics;

// Leaves the stream just past the eight signature bytes. On 0 nothing is left to free, so the
// caller can return at once; on 1 the caller owns both structures and must destroy them on each
// way out.
boolean TxImage::getPNGInfo(FILE *fp, png_structp *png_ptr, png_infop *info_ptr)
{
    // The signature and the library's structures; the caller sets the error return point
    // before anything else is read, so that an error at any later step comes back to it.
    if (fp == nullptr)
        return 0;
    unsigned char sig[8];
    if (std::fread(sig, 1, 8, fp) != 8 || png_sig_cmp(sig, 0, 8) != 0)
        return 0;
    *png_ptr = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (*png_ptr == nullptr)
        return 0;
    *info_ptr = png_create_info_struct(*png_ptr);
    if (*info_ptr == nullptr)
    {
        // The read structure already exists here, and the caller frees nothing after a 0.
        png_destroy_read_struct(png_ptr, nullptr, nullptr);
        return 0;
    }
    // Set before the header is read, so a file that declares a side above 16384 ends in the
    // library's error path. Two sides of 16384 still pass, though they need 2^30 bytes, which is
    // why readPNG checks the total as well.
    png_set_user_limits(*png_ptr, kMaxSide, kMaxSide);
    return 1;
}

// Each accepted colour type is turned into four bytes per texel by transformations that must be
// set before the first row is read. The size and format are filled in only after the last row is
// decoded, so a null image never comes with a size.
uint8 *TxImage::readPNG(FILE *fp, int *width, int *height, ColorFormat *format)
{
    *width = 0;
    *height = 0;
    *format = internalcolorFormat::NOCOLOR;
    png_structp png_ptr = nullptr;
    png_infop info_ptr = nullptr;
    if (fp == nullptr || !getPNGInfo(fp, &png_ptr, &info_ptr))
        return nullptr;
    // Volatile because it changes after setjmp: otherwise its value after a longjmp would be
    // indeterminate and the free below could get a wrong address.
    uint8 *volatile image = nullptr;
    // Library errors from here on land in this branch. If the error came before the allocation,
    // image is still null, which free accepts.
    if (setjmp(png_jmpbuf(png_ptr)))
    {
        std::free(image);
        png_destroy_read_struct(&png_ptr, &info_ptr, nullptr);
        return nullptr;
    }
    png_init_io(png_ptr, fp);
    // getPNGInfo has already consumed the signature; without this call the library would look for
    // it again and fail.
    png_set_sig_bytes(png_ptr, 8);
    png_read_info(png_ptr, info_ptr);

    png_uint_32 o_width = 0, o_height = 0;
    int bit_depth = 0, color_type = 0, interlace_type = 0, compression_type = 0, filter_type = 0;
    png_get_IHDR(png_ptr, info_ptr, &o_width, &o_height, &bit_depth, &color_type, &interlace_type,
                 &compression_type, &filter_type);
    bool isRGB = color_type == PNG_COLOR_TYPE_RGB || color_type == PNG_COLOR_TYPE_RGB_ALPHA;
    // 16-bit channels lose their low byte: 0xABCD becomes 0xAB.
    if (bit_depth > 8)
        png_set_strip_16(png_ptr);
    if (color_type == PNG_COLOR_TYPE_PALETTE)
    {
        png_set_palette_to_rgb(png_ptr);
        // color_type keeps the file's value, so this flag is what tells the alpha choice below
        // that the rows will be RGB.
        isRGB = true;
    }
    // Small grey samples are scaled as they are widened, so a 1-bit 1 becomes 255, not 1.
    if (color_type == PNG_COLOR_TYPE_GRAY && bit_depth < 8)
        png_set_expand_gray_1_2_4_to_8(png_ptr);
    if (color_type == PNG_COLOR_TYPE_GRAY || color_type == PNG_COLOR_TYPE_GRAY_ALPHA)
    {
        png_set_gray_to_rgb(png_ptr);
        isRGB = true;
    }
    // The fourth byte comes from the file's transparency chunk where there is one, else from an
    // opaque filler after each RGB triple. The library leaves rows that already carry alpha as
    // they are.
    if (png_get_valid(png_ptr, info_ptr, PNG_INFO_tRNS))
    {
        png_set_tRNS_to_alpha(png_ptr);
    }
    else if (isRGB)
    {
        png_set_filler(png_ptr, 0xFF, PNG_FILLER_AFTER);
    }
    else if (color_type != PNG_COLOR_TYPE_RGB_ALPHA)
    {
        png_destroy_read_struct(&png_ptr, &info_ptr, nullptr);
        return nullptr;
    }
    // An interlaced file needs several passes over the same rows, any other just one. The call has
    // to come before png_read_update_info.
    const int num_pas = png_set_interlace_handling(png_ptr);
    // Makes the row size below count the transformations: an RGB file 100 texels wide goes from
    // 300 to 400 bytes a row.
    png_read_update_info(png_ptr, info_ptr);
    const size_t row_bytes = png_get_rowbytes(png_ptr, info_ptr);
    const int64_t total = static_cast<int64_t>(row_bytes) * o_height;
    // Proves that the rows really are four bytes per texel before memory is sized from them. The
    // product is taken in 64 bits; 8192 x 8192 texels give exactly 2^28 bytes and still pass.
    if (row_bytes != static_cast<size_t>(o_width) * 4 || o_height == 0 || total > kMaxBytes)
    {
        png_destroy_read_struct(&png_ptr, &info_ptr, nullptr);
        return nullptr;
    }
    image = static_cast<uint8 *>(std::malloc(static_cast<size_t>(total)));
    if (image == nullptr)
    {
        png_destroy_read_struct(&png_ptr, &info_ptr, nullptr);
        return nullptr;
    }
    for (int pass = 0; pass < num_pas; ++pass)
    {
        for (png_uint_32 y = 0; y < o_height; ++y)
        {
            // Later passes fill in texels between those of earlier ones, so each pass must be
            // given the same row of the same buffer.
            png_bytep row = image + static_cast<size_t>(y) * row_bytes;
            png_read_rows(png_ptr, &row, nullptr, 1);
        }
    }
    // An error in the chunks after the texels still jumps back to the setjmp branch and discards
    // the finished image.
    png_read_end(png_ptr, info_ptr);
    png_destroy_read_struct(&png_ptr, &info_ptr, nullptr);
    *width = static_cast<int>(row_bytes / 4);
    *height = static_cast<int>(o_height);
    *format = internalcolorFormat::RGBA8;
    return image;
}

// The format argument is ignored: src is taken as RGBA8 whatever the caller passes. The file stays
// open and belongs to the caller.
boolean TxImage::writePNG(uint8 *src, FILE *fp, int width, int height, int rowStride, ColorFormat)
{
    // A stride above width * 4 is allowed; the bytes past the last texel of a row are not written.
    if (src == nullptr || fp == nullptr || width <= 0 || height <= 0 || rowStride < width * 4)
        return 0;
    png_structp png_ptr = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png_ptr == nullptr)
        return 0;
    png_infop info_ptr = png_create_info_struct(png_ptr);
    if (info_ptr == nullptr)
    {
        png_destroy_write_struct(&png_ptr, nullptr);
        return 0;
    }
    // A failure midway lands here; what has already gone to fp stays in it.
    if (setjmp(png_jmpbuf(png_ptr)))
    {
        png_destroy_write_struct(&png_ptr, &info_ptr);
        return 0;
    }
    png_init_io(png_ptr, fp);
    png_color_8 sig_bit;
    sig_bit.red = 8;
    sig_bit.green = 8;
    sig_bit.blue = 8;
    sig_bit.alpha = 8;
    sig_bit.gray = 0;
    png_set_sBIT(png_ptr, info_ptr, &sig_bit);
    png_set_IHDR(png_ptr, info_ptr, static_cast<png_uint_32>(width),
                 static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png_ptr, info_ptr);
    for (int y = 0; y < height; ++y)
        png_write_row(png_ptr, src + static_cast<size_t>(y) * static_cast<size_t>(rowStride));
    png_write_end(png_ptr, info_ptr);
    png_destroy_write_struct(&png_ptr, &info_ptr);
    return 1;
}

// fp must not be null; readBMP checks that first. The file header is judged before the second
// read, so a file of another kind is refused after 14 bytes.
boolean TxImage::getBMPInfo(FILE *fp, tagBITMAPFILEHEADER *f, tagBITMAPINFOHEADER *i)
{
    // The packed headers are read as bytes: their fields are not aligned.
    static_assert(sizeof(tagBITMAPFILEHEADER) == 14 && sizeof(tagBITMAPINFOHEADER) == 40,
                  "packed headers");
    unsigned char fileHeader[14];
    unsigned char infoHeader[40];
    if (std::fread(fileHeader, 1, sizeof(fileHeader), fp) != sizeof(fileHeader))
        return 0;
    std::memcpy(f, fileHeader, sizeof(fileHeader));
    // The file's first two bytes are 42 4D, "BM", read as a little-endian number.
    if (f->bfType != 0x4D42)
        return 0;
    if (std::fread(infoHeader, 1, sizeof(infoHeader), fp) != sizeof(infoHeader))
        return 0;
    std::memcpy(i, infoHeader, sizeof(infoHeader));
    // Info headers of another length are refused, as only the 40-byte layout matches the
    // structure.
    return i->biSize == 40 ? 1 : 0;
}

// Rows are stored bottom first and come out top first. For 4- and 8-bit files the reported width
// includes the row padding, so it can exceed the width in the header.
uint8 *TxImage::readBMP(FILE *fp, int *width, int *height, ColorFormat *format)
{
    *width = 0;
    *height = 0;
    *format = internalcolorFormat::NOCOLOR;
    tagBITMAPFILEHEADER fhdr;
    tagBITMAPINFOHEADER ihdr;
    if (fp == nullptr || !getBMPInfo(fp, &fhdr, &ihdr))
        return nullptr;
    const int bits = ihdr.biBitCount;
    // A negative height, which marks a file stored top row first, is refused here, as is any
    // compressed file.
    if ((bits != 4 && bits != 8 && bits != 24 && bits != 32) || ihdr.biCompression != 0 ||
        ihdr.biWidth <= 0 || ihdr.biHeight <= 0 || ihdr.biWidth > kMaxSide ||
        ihdr.biHeight > kMaxSide)
        return nullptr;
    const int64_t bmpWidth = ihdr.biWidth;
    const int64_t bmpHeight = ihdr.biHeight;
    // Stored rows are rounded up to a multiple of four bytes: 5 texels at 24 bits are 120 bits, so
    // (120 + 31) / 32 = 4 words, or 16 bytes.
    const int64_t row_bytes = ((bmpWidth * bits + 31) / 32) * 4;
    int64_t outRow;
    int64_t outWidth;
    switch (bits)
    {
        case 32:
            outRow = row_bytes;
            outWidth = bmpWidth;
            break;
        case 24:
            outRow = bmpWidth * 4;
            outWidth = bmpWidth;
            break;
        // Padding bytes count as texels: a width of 10 gives rows of 12 bytes and a reported width
        // of 12.
        case 8:
            outRow = row_bytes;
            outWidth = row_bytes;
            break;
        // Each stored byte becomes two texels: a width of 10 takes 8 bytes a row and is reported
        // as 16.
        default:
            outRow = row_bytes * 2;
            outWidth = row_bytes * 2;
            break;
    }
    if (outRow * bmpHeight > kMaxBytes)
        return nullptr;
    uint8 *image = static_cast<uint8 *>(std::malloc(static_cast<size_t>(outRow * bmpHeight)));
    uint8 *rowbuf = static_cast<uint8 *>(std::malloc(static_cast<size_t>(row_bytes)));
    // Either allocation may have failed alone, so both are freed.
    if (image == nullptr || rowbuf == nullptr)
    {
        std::free(image);
        std::free(rowbuf);
        return nullptr;
    }
    for (int64_t k = 0; k < bmpHeight; ++k)
    {
        // Output row k is the k-th from the end of the file: with 3 rows of 16 bytes starting at
        // 54, k = 0 reads at 54 + 2 * 16 = 86.
        const int64_t offset =
            static_cast<int64_t>(fhdr.bfOffBits) + (bmpHeight - 1 - k) * row_bytes;
        // A file that ends before one of its rows is refused: no image holds bytes never read.
        if (fseeko(fp, static_cast<off_t>(offset), SEEK_SET) != 0 ||
            std::fread(rowbuf, 1, static_cast<size_t>(row_bytes), fp) !=
                static_cast<size_t>(row_bytes))
        {
            std::free(image);
            std::free(rowbuf);
            return nullptr;
        }
        uint8 *out = image + k * outRow;
        if (bits == 32)
        {
            for (int64_t x = 0; x < bmpWidth; ++x)
            {
                // Stored texels run blue, green, red, alpha; red and blue change places.
                out[x * 4 + 0] = rowbuf[x * 4 + 2];
                out[x * 4 + 1] = rowbuf[x * 4 + 1];
                out[x * 4 + 2] = rowbuf[x * 4 + 0];
                out[x * 4 + 3] = rowbuf[x * 4 + 3];
            }
            // The stored padding of a row (none at 32 bits) stays as stored.
        }
        else if (bits == 24)
        {
            for (int64_t x = 0; x < bmpWidth; ++x)
            {
                out[x * 4 + 0] = rowbuf[x * 3 + 2];
                out[x * 4 + 1] = rowbuf[x * 3 + 1];
                out[x * 4 + 2] = rowbuf[x * 3 + 0];
                out[x * 4 + 3] = 0xFF;
            }
        }
        else if (bits == 8)
        {
            std::memcpy(out, rowbuf, static_cast<size_t>(row_bytes));
        }
        else
        {
            for (int64_t x = 0; x < row_bytes; ++x)
            {
                // The high four bits are the left texel: 0x3A gives 3, then 10.
                out[x * 2] = rowbuf[x] >> 4;
                out[x * 2 + 1] = rowbuf[x] & 0x0F;
            }
        }
    }
    std::free(rowbuf);
    *width = static_cast<int>(outWidth);
    *height = static_cast<int>(bmpHeight);
    *format = bits >= 24 ? internalcolorFormat::RGBA8 : internalcolorFormat::COLOR_INDEX8;
    return image;
}

// Reads the header and checks its first four bytes, nothing more; a 1 says nothing about the size
// or pixel format fields.
boolean TxImage::getDDSInfo(FILE *fp, tagDDSFILEHEADER *d)
{
    unsigned char header[sizeof(tagDDSFILEHEADER)];
    if (fp == nullptr || std::fread(header, 1, sizeof(header), fp) != sizeof(header))
        return 0;
    std::memcpy(d, header, sizeof(header));
    // The bytes 44 44 53 20, "DDS ", as a little-endian number.
    return d->dwMagic == 0x20534444 ? 1 : 0;
}
