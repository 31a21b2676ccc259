/*
 * Pulls a GIF through giflib from a QIODevice and paints its first frame, turned from palette
 * indices into four-byte pixels, into a decode target. DecodeGif walks the records up to the first
 * image descriptor, sizes the target, decodes the frame row by row and then fills what the frame
 * left uncovered. ReadFromDevice notes in CGifDevice why reading stopped, and the failure paths
 * turn those flags into the error reported. Later frames are not read.
 */
#include "image/files/GifDecoder.h"

#include "image/files/DecodeTarget.h"

#include <QIODevice>

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

#include <gif_lib.h>

namespace {

struct CGifDevice {
    QIODevice* pDevice = nullptr;
    bool bDeviceFailed = false;
    bool bEnded = false; // the file ended before giflib had what it asked for
};

// giflib takes a short count as a read failure, so partial reads are gathered until nBytes have
// come. A negative result sets both flags, which is why bDeviceFailed has to be tested before
// bEnded.
int ReadFromDevice(GifFileType* gif, GifByteType* pData, int nBytes)
{
    auto* p = static_cast<CGifDevice*>(gif->UserData);
    int done = 0;
    while (done < nBytes) {
        const qint64 n = p->pDevice->read(reinterpret_cast<char*>(pData) + done, qint64(nBytes - done));
        if (n < 0)
            p->bDeviceFailed = true;
        if (n <= 0) {
            p->bEnded = true;
            break;
        }
        done += int(n);
    }
    return done;
}

struct CGifCloser {
    void operator()(GifFileType* gif) const
    {
        int ignored = 0;
        DGifCloseFile(gif, &ignored);
    }
};

std::unique_ptr<CImageBuffer> Fail(ELoadError reason, ELoadError* error)
{
    if (error)
        *error = reason;
    return CImageBuffer::CreateEmptyImage();
}

// Colour map entries as our pixels (blue, green, red, 0); black past the map.
std::array<uint32_t, 256> PixelsOf(const ColorMapObject* map, int transparent)
{
    // Starts all zero, so an index past the map gives black and a one-byte index stays inside the
    // array. Red 0x11, green 0x22, blue 0x33 becomes 0x00112233.
    std::array<uint32_t, 256> pixels{};
    if (map && map->Colors)
        for (int i = 0; i < std::min(map->ColorCount, 256); ++i) {
            const GifColorType& c = map->Colors[i];
            pixels[size_t(i)] = uint32_t(c.Blue) | uint32_t(c.Green) << 8 | uint32_t(c.Red) << 16;
        }
    if (transparent >= 0 && transparent < 256)
        pixels[size_t(transparent)] = 0;
    return pixels;
}

// The rows of an interlaced frame in the order they are stored.
int InterlacedRow(int stored, int height)
{
    // Each pass takes the rows from its start at its step, and stored is reduced by the rows of
    // the passes before it. With height 10 the passes hold 2, 1, 2 and 5 rows: 0 8, 4, 2 6, 1 3 5
    // 7 9. Stored row 4 becomes 4 - 2 - 1 = 1 in the third pass, so it is row 2 + 1 * 4 = 6.
    const int starts[4] = {0, 4, 2, 1};
    const int steps[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
        const int rows = height > starts[pass] ? (height - starts[pass] + steps[pass] - 1) / steps[pass] : 0;
        if (stored < rows)
            return starts[pass] + stored * steps[pass];
        stored -= rows;
    }
    return -1;
}

} // namespace

bool HasGifSignature(const char* pData, size_t nBytes)
{
    return nBytes >= 6 && (std::memcmp(pData, "GIF87a", 6) == 0 || std::memcmp(pData, "GIF89a", 6) == 0);
}

std::unique_ptr<CImageBuffer> DecodeGif(QIODevice& device, ELoadError* error, CDecodeDamage* damage)
{
    CGifDevice handle;
    handle.pDevice = &device;
    int openError = 0;
    const std::unique_ptr<GifFileType, CGifCloser> gif(DGifOpen(&handle, ReadFromDevice, &openError));
    if (!gif) {
        if (handle.bDeviceFailed)
            return Fail(ELoadError::NotReadable, error);
        // A file that ends before giflib has its header is Damaged, even an empty one; NotAnImage
        // is left for bytes that were read but refused.
        return Fail(openError == D_GIF_ERR_NOT_ENOUGH_MEM ? ELoadError::OutOfMemory
                    : handle.bEnded                       ? ELoadError::Damaged
                                                          : ELoadError::NotAnImage,
                    error);
    }
    const auto failed = [&](ELoadError otherwise) {
        if (handle.bDeviceFailed)
            return Fail(ELoadError::NotReadable, error);
        return Fail(handle.bEnded ? ELoadError::Damaged : otherwise, error);
    };
    // Up to the first frame; its transparent colour from the control block before it.
    int transparent = -1;
    for (;;) {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif.get(), &record) == GIF_ERROR)
            return failed(ELoadError::NotAnImage);
        if (record == TERMINATE_RECORD_TYPE)
            return Fail(ELoadError::NotAnImage, error);
        if (record == IMAGE_DESC_RECORD_TYPE)
            break;
        if (record != EXTENSION_RECORD_TYPE)
            return failed(ELoadError::NotAnImage);
        int code = 0;
        GifByteType* block = nullptr;
        if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR)
            return failed(ELoadError::NotAnImage);
        // block[0] is the length of the data after it. If several control blocks precede the
        // frame, the last one parsed wins, and one without a transparent colour sets -1 again.
        if (code == GRAPHICS_EXT_FUNC_CODE && block) {
            GraphicsControlBlock control{};
            if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK)
                transparent = control.TransparentColor;
        }
        // The extension's sub-blocks must be read to their end, or the next record type would be
        // taken from the middle of them.
        while (block)
            if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR)
                return failed(ELoadError::NotAnImage);
    }
    if (DGifGetImageDesc(gif.get()) == GIF_ERROR)
        return failed(ELoadError::NotAnImage);
    const GifImageDesc& frame = gif->Image;
    if (frame.Width <= 0 || frame.Height <= 0)
        return Fail(ELoadError::NotAnImage, error);
    int64_t width = gif->SWidth;
    int64_t height = gif->SHeight;
    if (width <= 0 || height <= 0) {
        width = int64_t(frame.Left) + frame.Width;
        height = int64_t(frame.Top) + frame.Height;
    }
    // The product is taken in 64 bits: 65535 x 65535 is already 4294836225.
    if (width * height > kMaxImagePixels)
        return Fail(ELoadError::TooLarge, error);
    std::unique_ptr<CImageBuffer> image = CreateDecodeTarget(int32_t(width), int32_t(height));
    const std::unique_ptr<GifPixelType[]> line(new (std::nothrow) GifPixelType[size_t(frame.Width)]);
    if (!image || !line)
        return Fail(ELoadError::OutOfMemory, error);

    const std::array<uint32_t, 256> screen = PixelsOf(gif->SColorMap, -1);
    const uint32_t background =
        transparent >= 0 || !gif->SColorMap ? 0 : screen[size_t(gif->SBackGroundColor & 0xFF)];
    const std::array<uint32_t, 256> colours =
        PixelsOf(frame.ColorMap ? frame.ColorMap : gif->SColorMap, transparent);
    // The frame's rows first, clipped to the screen, so that a file that
    // breaks at once has cost no memory for the rest.
    const int32_t left = std::min<int32_t>(frame.Left, int32_t(width));
    // With width 100, a frame at Left 80 and 50 wide gets left 80 and shown 20; at Left 120 it
    // gets left 100 and shown 0, so nothing is copied.
    const int32_t shown = std::clamp<int32_t>(int32_t(width) - frame.Left, 0, frame.Width);
    int32_t read = 0;
    for (; read < frame.Height; ++read) {
        if (DGifGetLine(gif.get(), line.get(), frame.Width) == GIF_ERROR)
            break;
        const int y = frame.Top + (frame.Interlace ? InterlacedRow(read, frame.Height) : read);
        // A row off the screen is still decoded and counted in read, because the compressed rows
        // can only be read in sequence.
        if (y < 0 || y >= height)
            continue;
        uint8_t* to = image->GetRow(y) + size_t(left) * 4;
        for (int32_t x = 0; x < shown; ++x, to += 4)
            std::memcpy(to, &colours[line[size_t(x)]], 4);
    }
    if (handle.bDeviceFailed)
        return Fail(ELoadError::NotReadable, error);
    if (read == 0)
        return Fail(ELoadError::Damaged, error);
    // The screen's background where the frame leaves it.
    const auto fill = [&](int32_t y, int32_t from, int32_t to) {
        uint8_t* row = image->GetRow(y);
        for (int32_t x = from; x < to; ++x)
            std::memcpy(row + size_t(x) * 4, &background, 4);
    };
    // Black background is written too: a target may hold a test's fill value, so no pixel can be
    // left as it was allocated.
    for (int32_t y = 0; y < int32_t(height); ++y) {
        if (y < frame.Top || y >= int64_t(frame.Top) + frame.Height) {
            fill(y, 0, int32_t(width));
        } else {
            fill(y, 0, left);
            fill(y, left + shown, int32_t(width));
        }
    }
    if (read < frame.Height) {
        // The frame's rows that did not come, black.
        for (int32_t r = read; r < frame.Height; ++r) {
            // Missing rows go through the same mapping as decoded ones, since those of an
            // interlaced frame lie scattered between rows already painted.
            const int y = frame.Top + (frame.Interlace ? InterlacedRow(r, frame.Height) : r);
            if (y >= 0 && y < height)
                std::memset(image->GetRow(y) + size_t(left) * 4, 0, size_t(shown) * 4);
        }
        // Only frame rows on the screen can be missing; background rows count as read. With height
        // 100, Top 20, a frame 90 high and 30 rows read, frameRows is 80 and readRows 30, so
        // nRowsRead is 100 - 80 + 30 = 50.
        const int32_t frameRows = int32_t(std::clamp<int64_t>(height - frame.Top, 0, frame.Height));
        const int32_t readRows =
            int32_t(std::clamp<int64_t>(std::min<int64_t>(read, height - frame.Top), 0, read));
        damage->nRows = int32_t(height);
        damage->nRowsRead = int32_t(height) - frameRows + readRows;
    }
    if (error)
        *error = ELoadError::None;
    return image;
}
