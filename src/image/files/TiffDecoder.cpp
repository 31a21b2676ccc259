#include "image/files/TiffDecoder.h"

#include "image/PagesAhead.h"
#include "image/files/DecodeTarget.h"
#include "image/files/RgbRows.h"

#include <QIODevice>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include <tiffio.h>

namespace {

// The most memory libtiff may take at once for a strip or tile of its own.
constexpr tmsize_t kMaxLibraryAllocation = tmsize_t(1) << 30;
// The largest strip read whole into a buffer of our own; larger ones are read by rows.
constexpr uint64_t kMaxStripBuffer = uint64_t(64) << 20;
// Rows asked of the RGBA reader at a time, at most.
constexpr uint32_t kMaxBandRows = 256;

// Bytes read from the device at a time: libtiff asks for a few kilobytes at
// a time (it reads a large uncompressed strip in pieces).
constexpr size_t kReadAheadBytes = size_t(1) << 20;

// The device as libtiff reads it, through a buffer of the bytes ahead.
struct CTiffDevice {
    QIODevice* pDevice = nullptr;
    bool bDeviceFailed = false;
    std::unique_ptr<char[]> pBuffer;
    qint64 nBufferAt = 0; // the file offset of the buffer's first byte
    size_t nHeld = 0;     // bytes in the buffer
    qint64 nPos = 0;      // where libtiff reads next

    // Reads up to n bytes at nPos into to; the bytes read, short at the end of
    // the file or where the device fails.
    size_t ReadAt(char* to, size_t n)
    {
        if (!pDevice->seek(nPos))
            return 0;
        size_t done = 0;
        while (done < n) {
            const qint64 got = pDevice->read(to + done, qint64(n - done));
            if (got < 0)
                bDeviceFailed = true;
            if (got <= 0)
                break;
            done += size_t(got);
        }
        return done;
    }

    // Fills the buffer from nPos; false at the end of the file or where the device fails.
    bool Fill()
    {
        if (!pBuffer)
            pBuffer.reset(new (std::nothrow) char[kReadAheadBytes]);
        nBufferAt = nPos;
        nHeld = pBuffer ? ReadAt(pBuffer.get(), kReadAheadBytes) : 0;
        return nHeld > 0;
    }

    // Reads n bytes from nPos into to, past the buffer; the bytes read.
    tmsize_t ReadDirect(char* to, size_t n)
    {
        const size_t done = ReadAt(to, n);
        nPos += qint64(done);
        return tmsize_t(done);
    }
};

tmsize_t ReadProc(thandle_t handle, void* pData, tmsize_t nBytes)
{
    auto* p = static_cast<CTiffDevice*>(handle);
    auto* to = static_cast<char*>(pData);
    tmsize_t done = 0;
    while (done < nBytes) {
        if (p->nPos < p->nBufferAt || p->nPos >= p->nBufferAt + qint64(p->nHeld)) {
            // A large piece (of an uncompressed strip) goes straight to libtiff, not through the buffer.
            if (size_t(nBytes - done) >= kReadAheadBytes)
                return done + p->ReadDirect(to + done, size_t(nBytes - done));
            if (!p->Fill())
                break;
        }
        const size_t from = size_t(p->nPos - p->nBufferAt);
        const size_t n = std::min(p->nHeld - from, size_t(nBytes - done));
        std::memcpy(to + done, p->pBuffer.get() + from, n);
        done += tmsize_t(n);
        p->nPos += qint64(n);
    }
    return done;
}

tmsize_t WriteProc(thandle_t, void*, tmsize_t)
{
    return 0;
}

toff_t SeekProc(thandle_t handle, toff_t offset, int whence)
{
    auto* p = static_cast<CTiffDevice*>(handle);
    qint64 base = 0;
    if (whence == SEEK_CUR)
        base = p->nPos;
    else if (whence == SEEK_END)
        base = p->pDevice->size();
    if (base < 0 || offset > toff_t(INT64_MAX) || qint64(offset) > INT64_MAX - base)
        return toff_t(-1);
    p->nPos = base + qint64(offset);
    return toff_t(p->nPos);
}

int CloseProc(thandle_t)
{
    return 0;
}

toff_t SizeProc(thandle_t handle)
{
    const qint64 size = static_cast<CTiffDevice*>(handle)->pDevice->size();
    return size < 0 ? 0 : toff_t(size);
}

int MapProc(thandle_t, void**, toff_t*)
{
    return 0;
}

void UnmapProc(thandle_t, void*, toff_t) {}

// Messages are not shown (the decode's result says what went wrong).
int Quiet(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;
}

struct CTiffCloser {
    void operator()(TIFF* tif) const { TIFFClose(tif); }
};
struct COptionsFree {
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

std::unique_ptr<CImageBuffer> Fail(ELoadError reason, ELoadError* error)
{
    if (error)
        *error = reason;
    return CImageBuffer::CreateEmptyImage();
}

// How a picture of grey or RGB samples of 8 or 16 bits is stored, one pixel
// after the other in strips, which we read ourselves a row at a time.
struct CDeepLayout {
    int nBits = 0;    // 8 or 16
    int nSamples = 0; // 1 (grey), 2 (grey, alpha), 3 (RGB), 4 (RGB, alpha)
    bool bColour = false;
    bool bAlpha = false;      // a sample of transparency
    bool bAssociated = false; // colour already mixed with it
};

bool DeepLayout(TIFF* tif, CDeepLayout& layout)
{
    uint16_t bits = 0, samples = 0, photometric = 0, planar = PLANARCONFIG_CONTIG, format = SAMPLEFORMAT_UINT;
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric))
        return false;
    if ((bits != 8 && bits != 16) || planar != PLANARCONFIG_CONTIG || format != SAMPLEFORMAT_UINT ||
        TIFFIsTiled(tif))
        return false;
    layout.nBits = bits;
    layout.bColour = photometric == PHOTOMETRIC_RGB;
    if (!layout.bColour && photometric != PHOTOMETRIC_MINISBLACK)
        return false;
    const int colours = layout.bColour ? 3 : 1;
    if (samples != colours && samples != colours + 1)
        return false;
    layout.nSamples = samples;
    if (samples == colours + 1) {
        uint16_t count = 0;
        uint16_t* kinds = nullptr;
        if (TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &count, &kinds) && count == 1) {
            layout.bAlpha = kinds[0] == EXTRASAMPLE_ASSOCALPHA || kinds[0] == EXTRASAMPLE_UNASSALPHA;
            layout.bAssociated = kinds[0] == EXTRASAMPLE_ASSOCALPHA;
        }
    }
    return true;
}

// One row of 8-bit samples into ours; transparency mixed as libtiff's RGBA reader mixes it.
void Row8(const CDeepLayout& layout, const uint8_t* from, uint8_t* to, int32_t width)
{
    const int n = layout.nSamples;
    if (!layout.bAlpha || layout.bAssociated) {
        if (layout.bColour && n == 3) {
            RgbRowToOurs(from, to, width);
        } else if (layout.bColour) {
            for (int32_t x = 0; x < width; ++x, from += n, to += 4) {
                to[0] = from[2];
                to[1] = from[1];
                to[2] = from[0];
                to[3] = 0;
            }
        } else {
            for (int32_t x = 0; x < width; ++x, from += n, to += 4) {
                to[0] = to[1] = to[2] = from[0];
                to[3] = 0;
            }
        }
        return;
    }
    for (int32_t x = 0; x < width; ++x, from += n, to += 4) {
        const uint32_t a = from[n - 1];
        const uint32_t r = from[0];
        const uint32_t g = layout.bColour ? from[1] : r;
        const uint32_t b = layout.bColour ? from[2] : r;
        to[0] = uint8_t((b * a + 127) / 255);
        to[1] = uint8_t((g * a + 127) / 255);
        to[2] = uint8_t((r * a + 127) / 255);
        to[3] = 0;
    }
}

// One row of 16-bit samples (in the machine's order, as libtiff gives them) into ours.
void DeepRow(const CDeepLayout& layout, const uint16_t* from, uint8_t* to, int32_t width)
{
    constexpr uint64_t kDeep = 65535u * 257u;
    for (int32_t x = 0; x < width; ++x, from += layout.nSamples, to += 4) {
        const uint64_t r = from[0];
        const uint64_t g = layout.bColour ? from[1] : r;
        const uint64_t b = layout.bColour ? from[2] : r;
        if (layout.bAlpha && !layout.bAssociated) {
            const uint64_t a = from[layout.nSamples - 1];
            to[0] = uint8_t((b * a + kDeep / 2) / kDeep);
            to[1] = uint8_t((g * a + kDeep / 2) / kDeep);
            to[2] = uint8_t((r * a + kDeep / 2) / kDeep);
        } else {
            to[0] = uint8_t((b + 128) / 257);
            to[1] = uint8_t((g + 128) / 257);
            to[2] = uint8_t((r + 128) / 257);
        }
        to[3] = 0;
    }
}

// Uncompressed 8-bit strips, each read whole straight into one buffer (by
// rows, libtiff would copy every row out of its own); the rows read, or -1
// where the strips are not of that kind or too large for the buffer. A strip
// the file does not hold in full ends the rows at its first, as reading it by
// rows does.
int32_t ReadUncompressedStrips(TIFF* tif, const CDeepLayout& layout, tmsize_t rowBytes, CImageBuffer& image,
                               bool* pbNoMemory)
{
    uint16_t compression = COMPRESSION_NONE;
    uint32_t stripRows = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &stripRows);
    const int32_t height = image.GetHeight();
    if (compression != COMPRESSION_NONE || layout.nBits != 8 || stripRows == 0)
        return -1;
    const uint32_t rows = std::min(stripRows, uint32_t(height));
    if (uint64_t(rows) * uint64_t(rowBytes) > kMaxStripBuffer)
        return -1;
    std::unique_ptr<uint8_t[]> strip(new (std::nothrow) uint8_t[size_t(rows) * size_t(rowBytes)]);
    if (!strip) {
        *pbNoMemory = true;
        return 0;
    }
    int32_t y = 0;
    for (uint32_t index = 0; y < height; ++index) {
        const int32_t count = int32_t(std::min<uint32_t>(rows, uint32_t(height - y)));
        const tmsize_t want = tmsize_t(count) * rowBytes;
        if (TIFFReadEncodedStrip(tif, index, strip.get(), want) != want)
            return y;
        for (int32_t r = 0; r < count; ++r)
            Row8(layout, strip.get() + size_t(r) * size_t(rowBytes), image.GetRow(y + r), image.GetWidth());
        y += count;
    }
    return y;
}

// Rows of samples, top first; the rows read.
int32_t ReadDeep(TIFF* tif, const CDeepLayout& layout, CImageBuffer& image, bool* pbNoMemory)
{
    const tmsize_t bytes = TIFFScanlineSize(tif);
    if (bytes < tmsize_t(image.GetWidth()) * layout.nSamples * (layout.nBits / 8))
        return 0;
    const int32_t stripped = ReadUncompressedStrips(tif, layout, bytes, image, pbNoMemory);
    if (stripped >= 0)
        return stripped;
    std::unique_ptr<uint16_t[]> row(new (std::nothrow) uint16_t[size_t(bytes) / 2 + 1]);
    if (!row) {
        *pbNoMemory = true;
        return 0;
    }
    for (int32_t y = 0; y < image.GetHeight(); ++y) {
        if (TIFFReadScanline(tif, row.get(), uint32_t(y), 0) < 0)
            return y;
        if (layout.nBits == 8)
            Row8(layout, reinterpret_cast<const uint8_t*>(row.get()), image.GetRow(y), image.GetWidth());
        else
            DeepRow(layout, row.get(), image.GetRow(y), image.GetWidth());
    }
    return image.GetHeight();
}

// Every other kind through libtiff's RGBA reader, a band of rows at a time,
// top first; the rows read, or -1 for a kind it does not read.
int32_t ReadRgba(TIFF* tif, CImageBuffer& image, bool* pbNoMemory)
{
    char message[1024] = {};
    if (!TIFFRGBAImageOK(tif, message))
        return -1;
    TIFFRGBAImage reader{};
    if (!TIFFRGBAImageBegin(&reader, tif, 1, message))
        return -1;
    // Rows as stored: an orientation tag is not applied (as for every format).
    reader.req_orientation = reader.orientation;
    const int32_t width = image.GetWidth();
    const int32_t height = image.GetHeight();
    uint32_t band = 16;
    if (TIFFIsTiled(tif)) {
        uint32_t tileRows = 0;
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileRows);
        band = std::max<uint32_t>(tileRows, 1);
    } else {
        uint32_t stripRows = 0;
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &stripRows);
        band = std::clamp<uint32_t>(stripRows, 1, uint32_t(height));
    }
    band = std::min(band, kMaxBandRows);
    std::unique_ptr<uint32_t[]> raster(new (std::nothrow) uint32_t[size_t(width) * band]);
    if (!raster) {
        TIFFRGBAImageEnd(&reader);
        *pbNoMemory = true;
        return 0;
    }
    int32_t done = 0;
    while (done < height) {
        const uint32_t rows = std::min<uint32_t>(band, uint32_t(height - done));
        reader.row_offset = done;
        reader.col_offset = 0;
        if (!TIFFRGBAImageGet(&reader, raster.get(), uint32_t(width), rows))
            break;
        for (uint32_t r = 0; r < rows; ++r) {
            const uint32_t* from = raster.get() + size_t(r) * width;
            uint8_t* to = image.GetRow(done + int32_t(r));
            // Transparency comes mixed in already (libtiff's colour times alpha, rounded).
            for (int32_t x = 0; x < width; ++x, to += 4) {
                to[0] = uint8_t(TIFFGetB(from[x]));
                to[1] = uint8_t(TIFFGetG(from[x]));
                to[2] = uint8_t(TIFFGetR(from[x]));
                to[3] = 0;
            }
        }
        done += int32_t(rows);
    }
    TIFFRGBAImageEnd(&reader);
    return done;
}

} // namespace

bool HasTiffSignature(const char* pData, size_t nBytes)
{
    if (nBytes < 4)
        return false;
    return std::memcmp(pData, "II*\0", 4) == 0 || std::memcmp(pData, "MM\0*", 4) == 0 ||
           std::memcmp(pData, "II+\0", 4) == 0 || std::memcmp(pData, "MM\0+", 4) == 0;
}

std::unique_ptr<CImageBuffer> DecodeTiff(QIODevice& device, ELoadError* error, CDecodeDamage* damage)
{
    CTiffDevice handle;
    handle.pDevice = &device;
    const std::unique_ptr<TIFFOpenOptions, COptionsFree> options(TIFFOpenOptionsAlloc());
    if (!options)
        return Fail(ELoadError::OutOfMemory, error);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), kMaxLibraryAllocation);
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), Quiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), Quiet, nullptr);
    // "m": read through our procedures, never a mapping of the file.
    const std::unique_ptr<TIFF, CTiffCloser> tif(TIFFClientOpenExt("", "rm", &handle, ReadProc, WriteProc,
                                                                   SeekProc, CloseProc, SizeProc, MapProc,
                                                                   UnmapProc, options.get()));
    if (!tif)
        return Fail(handle.bDeviceFailed ? ELoadError::NotReadable : ELoadError::Damaged, error);
    uint32_t width = 0, height = 0;
    if (!TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width) ||
        !TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height) || width == 0 || height == 0)
        return Fail(ELoadError::NotAnImage, error);
    if (uint64_t(width) * height > uint64_t(kMaxImagePixels))
        return Fail(ELoadError::TooLarge, error);
    std::unique_ptr<CImageBuffer> image = CreateDecodeTarget(int32_t(width), int32_t(height));
    if (!image)
        return Fail(ELoadError::OutOfMemory, error);
    bool bNoMemory = false;
    CDeepLayout layout;
    int32_t rows = 0;
    {
        // Another core makes the pages ready ahead of the rows, top row first.
        CPagesAhead ahead(*image, CPagesAhead::EOrder::FromTopRow);
        rows = DeepLayout(tif.get(), layout) ? ReadDeep(tif.get(), layout, *image, &bNoMemory)
                                             : ReadRgba(tif.get(), *image, &bNoMemory);
    }
    if (bNoMemory)
        return Fail(ELoadError::OutOfMemory, error);
    if (handle.bDeviceFailed)
        return Fail(ELoadError::NotReadable, error);
    if (rows < 0)
        return Fail(ELoadError::NotAnImage, error);
    if (rows == 0)
        return Fail(ELoadError::Damaged, error);
    if (rows < int32_t(height)) {
        for (int32_t y = rows; y < int32_t(height); ++y)
            std::memset(image->GetRow(y), 0, image->GetRowBytes());
        damage->nRowsRead = rows;
        damage->nRows = int32_t(height);
    }
    if (error)
        *error = ELoadError::None;
    return image;
}
