#include "image/files/PngDecoder.h"

#include "image/PagesAhead.h"
#include "image/files/DecodeTarget.h"

#include <QIODevice>

#include <csetjmp>
#include <cstring>
#include <new>

#include <png.h>

// libpng reports a broken stream by calling our error handler, which must not
// return: it jumps back to the call into the library. Only the library's own
// (C) frames lie between, the functions that set the jump keep no object that
// needs its destructor, and what they change after setting it lives in
// CPngRead (not in their locals).

namespace {

// Bytes of picture data asked of the device at a time (the library's default is 8 KB).
constexpr size_t kPictureDataReadBytes = 2048;
// Ancillary chunks the library keeps at most (it keeps none of ours: all are skipped).
constexpr png_uint_32 kChunkCacheMax = 16;

struct CPngRead {
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::jmp_buf jump;
    QIODevice* pDevice = nullptr;
    int32_t nWidth = 0;
    int32_t nHeight = 0;
    bool bInterlaced = false;
    bool bDeep = false; // 16-bit samples
    int nChannels = 0;  // 3 (RGB) or 4 (RGBA)
    CImageBuffer* pImage = nullptr;
    uint8_t* pRow = nullptr; // one row of the library's output, for the widest pass
    int32_t nRowsDone = 0;   // rows of the last pass written into the image
    bool bDeviceFailed = false;
    bool bRowsDone = false; // every pass read
    uint64_t nBytesRead = 0;
    bool bPastHeader = false; // the library asked for more than the signature and IHDR: it took them

    ~CPngRead()
    {
        if (png)
            png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    }
};

[[noreturn]] void JumpBack(png_structp png, png_const_charp)
{
    std::longjmp(static_cast<CPngRead*>(png_get_error_ptr(png))->jump, 1);
}

// Warnings (an ancillary chunk's checksum, a palette index past the palette,
// which the library gives as black) are not shown.
void IgnoreWarning(png_structp, png_const_charp) {}

void ReadFromDevice(png_structp png, png_bytep pData, size_t nBytes)
{
    auto* pRead = static_cast<CPngRead*>(png_get_io_ptr(png));
    constexpr uint64_t kHeaderBytes = 8 + 25;
    if (pRead->nBytesRead >= kHeaderBytes)
        pRead->bPastHeader = true;
    size_t done = 0;
    while (done < nBytes) {
        const qint64 n = pRead->pDevice->read(reinterpret_cast<char*>(pData) + done, qint64(nBytes - done));
        if (n < 0)
            pRead->bDeviceFailed = true;
        if (n <= 0)
            png_error(png, "the file ends early");
        done += size_t(n);
    }
    pRead->nBytesRead += nBytes;
}

// Reads up to the picture data and sets the transforms; false for a broken
// stream. The side limit lets through every shape within the pixel limit.
bool ReadHeader(CPngRead& s)
{
    if (setjmp(s.jump))
        return false;
    png_set_read_fn(s.png, &s, ReadFromDevice);
    png_set_user_limits(s.png, png_uint_32(kMaxImagePixels), png_uint_32(kMaxImagePixels));
    png_set_chunk_malloc_max(s.png, kPngChunkBytesMax);
    png_set_chunk_cache_max(s.png, kChunkCacheMax);
    // Picture data is read this much at a time: a cut file loses at most this
    // much of what it holds.
    png_set_compression_buffer_size(s.png, kPictureDataReadBytes);
    // Every chunk but IHDR, PLTE, tRNS, IDAT and IEND is skipped without being kept.
    png_set_keep_unknown_chunks(s.png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_read_info(s.png, s.info);
    const png_uint_32 width = png_get_image_width(s.png, s.info);
    const png_uint_32 height = png_get_image_height(s.png, s.info);
    if (width == 0 || height == 0 || width > png_uint_32(kMaxImagePixels) ||
        height > png_uint_32(kMaxImagePixels))
        return false;
    s.nWidth = static_cast<int32_t>(width);
    s.nHeight = static_cast<int32_t>(height);
    s.bInterlaced = png_get_interlace_type(s.png, s.info) != PNG_INTERLACE_NONE;
    // Palettes to colours, small grey samples to 8 bits, tRNS to an alpha
    // channel, grey to three channels; 16-bit samples stay (rounded here).
    // The passes of an interlaced file come one after the other, each row
    // only the pass's pixels, which we put in their places.
    png_set_expand(s.png);
    png_set_gray_to_rgb(s.png);
    png_read_update_info(s.png, s.info);
    const int depth = png_get_bit_depth(s.png, s.info);
    s.nChannels = png_get_channels(s.png, s.info);
    if ((depth != 8 && depth != 16) || (s.nChannels != 3 && s.nChannels != 4))
        return false;
    s.bDeep = depth == 16;
    return png_get_rowbytes(s.png, s.info) == size_t(s.nWidth) * size_t(s.nChannels) * size_t(depth / 8);
}

// count pixels of the library's output into ours, every step pixels.
void PlacePixels(const CPngRead& s, const uint8_t* from, uint8_t* to, int32_t count, int32_t step)
{
    const size_t stride = size_t(step) * 4;
    if (!s.bDeep && s.nChannels == 3) {
        for (int32_t i = 0; i < count; ++i, from += 3, to += stride) {
            to[0] = from[2];
            to[1] = from[1];
            to[2] = from[0];
            to[3] = 0;
        }
    } else if (!s.bDeep) {
        for (int32_t i = 0; i < count; ++i, from += 4, to += stride) {
            const uint32_t a = from[3];
            to[0] = static_cast<uint8_t>((from[2] * a + 127) / 255);
            to[1] = static_cast<uint8_t>((from[1] * a + 127) / 255);
            to[2] = static_cast<uint8_t>((from[0] * a + 127) / 255);
            to[3] = 0;
        }
    } else if (s.nChannels == 3) {
        for (int32_t i = 0; i < count; ++i, from += 6, to += stride) {
            to[0] = static_cast<uint8_t>((((uint32_t(from[4]) << 8) | from[5]) + 128) / 257);
            to[1] = static_cast<uint8_t>((((uint32_t(from[2]) << 8) | from[3]) + 128) / 257);
            to[2] = static_cast<uint8_t>((((uint32_t(from[0]) << 8) | from[1]) + 128) / 257);
            to[3] = 0;
        }
    } else {
        constexpr uint64_t kDeep = 65535u * 257u; // 16-bit colour times 16-bit alpha -> 8 bits
        for (int32_t i = 0; i < count; ++i, from += 8, to += stride) {
            const uint64_t a = (uint32_t(from[6]) << 8) | from[7];
            const uint64_t r = (uint32_t(from[0]) << 8) | from[1];
            const uint64_t g = (uint32_t(from[2]) << 8) | from[3];
            const uint64_t b = (uint32_t(from[4]) << 8) | from[5];
            to[0] = static_cast<uint8_t>((b * a + kDeep / 2) / kDeep);
            to[1] = static_cast<uint8_t>((g * a + kDeep / 2) / kDeep);
            to[2] = static_cast<uint8_t>((r * a + kDeep / 2) / kDeep);
            to[3] = 0;
        }
    }
}

// Reads every pass into the image and then to the end of the file; false
// where the stream breaks first.
bool ReadPixels(CPngRead& s)
{
    if (setjmp(s.jump))
        return false;
    const int passes = s.bInterlaced ? PNG_INTERLACE_ADAM7_PASSES : 1;
    for (int pass = 0; pass < passes; ++pass) {
        const png_uint_32 width = png_uint_32(s.nWidth);
        const png_uint_32 height = png_uint_32(s.nHeight);
        const png_uint_32 columns = s.bInterlaced ? PNG_PASS_COLS(width, pass) : width;
        const png_uint_32 rows = s.bInterlaced ? PNG_PASS_ROWS(height, pass) : height;
        if (columns == 0 || rows == 0)
            continue; // the library skips an empty pass
        const int32_t x0 = s.bInterlaced ? int32_t(PNG_PASS_START_COL(pass)) : 0;
        const int32_t dx = s.bInterlaced ? int32_t(PNG_PASS_COL_OFFSET(pass)) : 1;
        const int32_t y0 = s.bInterlaced ? int32_t(PNG_PASS_START_ROW(pass)) : 0;
        const int32_t dy = s.bInterlaced ? int32_t(PNG_PASS_ROW_OFFSET(pass)) : 1;
        s.nRowsDone = 0;
        for (png_uint_32 r = 0; r < rows; ++r) {
            png_read_row(s.png, s.pRow, nullptr);
            const int32_t y = y0 + int32_t(r) * dy;
            PlacePixels(s, s.pRow, s.pImage->GetRow(y) + size_t(x0) * 4, int32_t(columns), dx);
            s.nRowsDone = int32_t(r) + 1;
        }
    }
    s.bRowsDone = true;
    // The checksums of the last picture data and what follows up to the end.
    png_read_end(s.png, nullptr);
    return true;
}

std::unique_ptr<CImageBuffer> Fail(ELoadError reason, ELoadError* error)
{
    if (error)
        *error = reason;
    return CImageBuffer::CreateEmptyImage();
}

} // namespace

bool HasPngSignature(const char* pData, size_t nBytes)
{
    return nBytes >= 8 && std::memcmp(pData, "\x89PNG\r\n\x1a\n", 8) == 0;
}

std::unique_ptr<CImageBuffer> DecodePng(QIODevice& device, ELoadError* error, CDecodeDamage* damage)
{
    CPngRead s;
    s.pDevice = &device;
    s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &s, JumpBack, IgnoreWarning);
    if (!s.png)
        return Fail(ELoadError::OutOfMemory, error);
    s.info = png_create_info_struct(s.png);
    if (!s.info)
        return Fail(ELoadError::OutOfMemory, error);
    // What breaks after a header libpng took is damage.
    if (!ReadHeader(s))
        return Fail(s.bDeviceFailed ? ELoadError::NotReadable
                    : s.bPastHeader ? ELoadError::Damaged
                                    : ELoadError::NotAnImage,
                    error);
    if (int64_t(s.nWidth) * s.nHeight > kMaxImagePixels)
        return Fail(ELoadError::TooLarge, error);
    const size_t rowBytes = png_get_rowbytes(s.png, s.info);
    const std::unique_ptr<uint8_t[]> pRow(new (std::nothrow) uint8_t[rowBytes]);
    std::unique_ptr<CImageBuffer> image = CreateDecodeTarget(s.nWidth, s.nHeight);
    if (!pRow || !image)
        return Fail(ELoadError::OutOfMemory, error);
    s.pRow = pRow.get();
    s.pImage = image.get();
    bool bRead = false;
    {
        // Another core makes the pages ready ahead of the rows, top row first.
        CPagesAhead ahead(*image, CPagesAhead::EOrder::FromTopRow);
        bRead = ReadPixels(s);
    }
    if (!bRead) {
        if (s.bDeviceFailed)
            return Fail(ELoadError::NotReadable, error);
        const int32_t rows = s.bRowsDone ? s.nHeight : s.bInterlaced ? 0 : s.nRowsDone;
        if (rows == 0)
            return Fail(ELoadError::Damaged, error);
        for (int32_t y = rows; y < s.nHeight; ++y)
            std::memset(image->GetRow(y), 0, image->GetRowBytes());
        damage->nRowsRead = rows;
        damage->nRows = s.nHeight;
    }
    if (error)
        *error = ELoadError::None;
    return image;
}
