/*
 * Allocates 32-bit images, copies and shares their pixels, and draws on them by blending and
 * inverting. Images with pixels come from one private routine, which returns null unless header
 * and pixels are both present. Coordinates count from the top while rows lie bottom-up in memory;
 * GetRow does that conversion without checking, so its callers bound the row first. Drawing
 * changes the three colour bytes and leaves byte 3 alone, whereas copying carries it along.
 * Rectangles and polygons are drawn as inverted lines, and lines pixel by pixel.
 */
#include "image/ImageBuffer.h"

#include "image/RowPool.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace {

// Every image that holds pixels stays below this many bytes, so that byte
// offsets fit comfortably in size_t and ptrdiff_t on every platform we build for.
constexpr uint64_t kMaxImageBytes = uint64_t(1) << 40;

int32_t ClampToInt32(int64_t v)
{
    return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

}  // namespace

std::unique_ptr<CImageBuffer> CImageBuffer::CreateBlankImage(int32_t width, int32_t height)
{
    // The pixels start black, byte 3 included.
    return CreateUnfilled(width, height, EPixels::Zeroed);
}

std::unique_ptr<CImageBuffer> CImageBuffer::CreateUnfilled(int32_t width, int32_t height, EPixels pixels)
{
    if (width < 1 || height < 1)
        return nullptr;
    // Cannot wrap: two factors below 2^31 and a factor of 4 stay below 2^64, so the limit check
    // sees the true size.
    const uint64_t bytes = uint64_t(width) * uint64_t(height) * kBytesPerPixel;
    if (bytes > kMaxImageBytes)
        return nullptr;
    std::unique_ptr<CImageBuffer> image(new (std::nothrow) CImageBuffer());
    if (!image)
        return nullptr;
    // Value-initialised, so the header fields not set below and the colour entry are zero.
    image->m_pBitmapInfo.reset(new (std::nothrow) CBitmapInfo{});
    switch (pixels) {
    case EPixels::Unfilled:
        image->m_pBits = AllocatePixelMemory(static_cast<size_t>(bytes));
        break;
    case EPixels::Zeroed:
        image->m_pBits = AllocateZeroedPixelMemory(static_cast<size_t>(bytes));
        break;
    case EPixels::Shareable:
        image->m_pBits = AllocateShareablePixelMemory(static_cast<size_t>(bytes));
        break;
    }
    // Both allocations are checked together; on failure the unique_ptr frees whichever part was
    // obtained.
    if (!image->m_pBitmapInfo || !image->m_pBits)
        return nullptr;
    CBitmapInfoHeader& header = image->m_pBitmapInfo->bmiHeader;
    header.biSize = 40;
    header.biWidth = width;
    // A positive height is what marks the rows of a device-independent bitmap as bottom-up.
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = 32;
    header.biCompression = 0;
    image->m_nWidth = width;
    image->m_nHeight = height;
    return image;
}

std::unique_ptr<CImageBuffer> CImageBuffer::CreateEmptyImage()
{
    return std::unique_ptr<CImageBuffer>(new (std::nothrow) CImageBuffer());
}

std::unique_ptr<CImageBuffer> CImageBuffer::CreateCopy(const CImageBuffer& src)
{
    // An empty source needs its own branch, because CreateUnfilled refuses a size of zero and
    // would make it look like a failed allocation.
    if (src.IsEmpty())
        return CreateEmptyImage();
    // Every byte is copied over, so the new pixels need no clearing first.
    auto copy = CreateUnfilled(src.GetWidth(), src.GetHeight());
    // One block copy is enough: equal sizes and no row padding give both images the same layout.
    if (copy)
        std::memcpy(copy->m_pBits.get(), src.m_pBits.get(), src.GetByteCount());
    return copy;
}

std::unique_ptr<CImageBuffer> CImageBuffer::CreateShareableImage(int32_t width, int32_t height)
{
    return CreateUnfilled(width, height, EPixels::Shareable);
}

std::vector<std::unique_ptr<CImageBuffer>> CImageBuffer::CreateSharingCopies(CImageBuffer& image,
                                                                             size_t count)
{
    std::vector<std::unique_ptr<CImageBuffer>> copies;
    try {
        // With the room reserved up front, adding the copies below never has to reallocate the
        // list.
        copies.reserve(count);
    } catch (const std::bad_alloc&) {
        return {};
    }
    if (image.IsEmpty()) {
        for (size_t i = 0; i < count; ++i)
            if (!copies.emplace_back(CreateEmptyImage()))
                return {};
        return copies;
    }
    // The copies' headers first, their pixels from the shared pages.
    std::vector<PixelMemoryPtr> memory(count);
    // Each copy gets ordinary pixel memory first. If sharing is then refused, the fallback has
    // somewhere to copy to and needs no further allocation.
    for (size_t i = 0; i < count; ++i) {
        auto copy = CreateUnfilled(image.m_nWidth, image.m_nHeight);
        if (!copy)
            return {};
        copies.push_back(std::move(copy));
    }
    if (SharePixelMemory(image.m_pBits, image.GetByteCount(), memory.data(), count)) {
        // The shared pages take the place of the memory allocated above.
        for (size_t i = 0; i < count; ++i)
            copies[i]->m_pBits = std::move(memory[i]);
        return copies;
    }
    for (auto& copy : copies)
        std::memcpy(copy->m_pBits.get(), image.m_pBits.get(), image.GetByteCount());
    return copies;
}

bool CImageBuffer::IsShareable() const
{
    return m_pBits && IsShareablePixelMemory(m_pBits.get());
}

bool CImageBuffer::PrefaultSharedPages(size_t offset, size_t bytes)
{
    // The leading :: is needed to reach the free function, since this method's own name hides it.
    return m_pBits && ::PrefaultSharedPages(m_pBits.get(), offset, bytes);
}

CImageBuffer::~CImageBuffer() = default;

// byteIndex is 0 for blue, 1 for green and 2 for red, and is not checked. In an empty image every
// coordinate counts as outside, so the null pixel pointer is never read.
int CImageBuffer::ReadChannel(int32_t x, int32_t y, int byteIndex) const
{
    if (x > m_nWidth - 1 || y > m_nHeight - 1 || x < 0 || y < 0)
        return -1;
    return GetRow(y)[static_cast<size_t>(x) * kBytesPerPixel + byteIndex];
}

int CImageBuffer::GetRed(int32_t x, int32_t y) const { return ReadChannel(x, y, 2); }
int CImageBuffer::GetGreen(int32_t x, int32_t y) const { return ReadChannel(x, y, 1); }
int CImageBuffer::GetBlue(int32_t x, int32_t y) const { return ReadChannel(x, y, 0); }

// Blackens the colours only; byte 3 keeps its value, unlike in a newly created blank image.
void CImageBuffer::Clear() { Fill(0); }

void CImageBuffer::Fill(uint32_t colour)
{
    // For 0x00FF8000 this gives blue 0, green 128 and red 255.
    const uint8_t blue = colour & 0xFF;
    const uint8_t green = (colour >> 8) & 0xFF;
    const uint8_t red = (colour >> 16) & 0xFF;
    uint8_t* p = m_pBits.get();
    uint8_t* const end = p + GetByteCount();
    for (; p != end; p += kBytesPerPixel) {
        p[0] = blue;
        p[1] = green;
        p[2] = red;
    }
}

void CImageBuffer::CopyDifferingFrom(const CImageBuffer& src)
{
    CopyDifferingRowsFrom(src, 0, m_nHeight);
}

void CImageBuffer::CopyDifferingRowsFrom(const CImageBuffer& src, int32_t top, int32_t bottom)
{
    // Images of different sizes are left alone without any report, so the caller must make sure
    // that the sizes match.
    if (src.m_nWidth != m_nWidth || src.m_nHeight != m_nHeight || !m_pBits || &src == this)
        return;
    top = std::max(top, 0);
    bottom = std::min(bottom, m_nHeight);
    if (top >= bottom)
        return;
    // Pixel memory starts on a page boundary wherever it is large enough to share pages.
    constexpr size_t kPage = kSharedPageBytes;
    const size_t bytes = GetByteCount();
    // The rows' bytes (rows are stored bottom-up), widened to whole pages.
    const size_t rowsFirst = size_t(GetRow(bottom - 1) - m_pBits.get());
    // Row top is stored highest of the range, so the end of its bytes is the end of the whole
    // stretch.
    const size_t rowsEnd = size_t(GetRow(top) - m_pBits.get()) + GetRowBytes();
    const size_t firstPage = rowsFirst / kPage;
    const size_t start = firstPage * kPage;
    // The last page is cut at the end of the pixels. If pages were 4096 bytes, row 0 of a 1000 x
    // 1000 image would occupy bytes 3996000 to 4000000; start would be 3993600 and length 6400,
    // which makes two pages, the second one partial.
    const size_t length = std::min(bytes, (rowsEnd + kPage - 1) / kPage * kPage) - start;
    const uint8_t* from = src.m_pBits.get() + start;
    uint8_t* to = m_pBits.get() + start;
    // Pages that neither image has written since they were shared hold the
    // same bytes: not even read (reading costs the system's page mapping).
    std::vector<uint8_t> unwritten;
    // When this returns false, the list is not consulted and every page is compared.
    const bool bKnown = FindUnwrittenSharedPages(to, from, length, unwritten);
    // The cores share the pages; each compares and writes only its own.
    const size_t pages = (length + kPage - 1) / kPage;
    // The page count is capped to fit 32 bits; a range ending at the cap runs on to the real
    // count, so no page is dropped.
    CRowPool::RunRows(static_cast<int32_t>(std::min<size_t>(pages, INT32_MAX)), int64_t(kPage) * 2,
                      [&](int32_t begin, int32_t end) {
                          const size_t last = end == INT32_MAX ? pages : size_t(end);
                          for (size_t page = size_t(begin); page < last; ++page) {
                              if (bKnown && unwritten[page])
                                  continue;
                              const size_t at = page * kPage;
                              const size_t n = std::min(kPage, length - at);
                              // Compared before writing, because even writing identical bytes
                              // would give a shared page its own memory.
                              if (std::memcmp(to + at, from + at, n) != 0)
                                  std::memcpy(to + at, from + at, n);
                          }
                      });
}

void CImageBuffer::CopyFrom(const CImageBuffer& src, int32_t dstX, int32_t dstY, int32_t srcX, int32_t srcY,
                            int32_t srcRight, int32_t srcBottom)
{
    // 64-bit throughout: the clipping steps may move start points far beyond 32 bits' reach.
    int64_t w = int64_t(srcRight) - srcX;
    int64_t h = int64_t(srcBottom) - srcY;
    int64_t dx = dstX, dy = dstY, sx = srcX, sy = srcY;
    if (dx < 0) {
        sx -= dx;
        dx = 0;
    }
    if (dy < 0) {
        sy -= dy;
        dy = 0;
    }
    if (sx < 0) {
        dx -= sx;
        sx = 0;
    }
    if (sy < 0) {
        dy -= sy;
        sy = 0;
    }
    w = std::min({w, int64_t(m_nWidth) - dx, int64_t(src.m_nWidth) - sx});
    h = std::min({h, int64_t(m_nHeight) - dy, int64_t(src.m_nHeight) - sy});
    // A start at or beyond an edge, or a reversed source range, ends up as a size of zero or less.
    // Past this check the row numbers fit 32 bits again.
    if (w <= 0 || h <= 0)
        return;
    const size_t rowBytes = static_cast<size_t>(w) * kBytesPerPixel;
    for (int64_t i = 0; i < h; ++i) {
        const uint8_t* from = src.GetRow(static_cast<int32_t>(sy + i)) + sx * kBytesPerPixel;
        uint8_t* to = GetRow(static_cast<int32_t>(dy + i)) + dx * kBytesPerPixel;
        // memmove rather than memcpy, since src may be this image and the two stretches of a row
        // may overlap.
        std::memmove(to, from, rowBytes);
    }
}

void CImageBuffer::BlendFrom(const CImageBuffer& src, int32_t dstX, int32_t dstY, int32_t srcX, int32_t srcY,
                             int32_t width, int32_t height, int32_t opacity)
{
    int64_t w = width, h = height;
    int64_t dx = dstX, dy = dstY, sx = srcX, sy = srcY;
    // Moving one start to the edge moves the other by the same amount and shortens the size. With
    // dx -5, sx -10 and w 20, this step gives dx 0, sx -5, w 15, and the sx step below gives dx 5,
    // sx 0, w 10.
    if (dx < 0) {
        sx -= dx;
        w += dx;
        dx = 0;
    }
    if (dy < 0) {
        sy -= dy;
        h += dy;
        dy = 0;
    }
    if (sx < 0) {
        dx -= sx;
        w += sx;
        sx = 0;
    }
    if (sy < 0) {
        dy -= sy;
        h += sy;
        sy = 0;
    }
    w = std::min({w, int64_t(m_nWidth) - dx, int64_t(src.m_nWidth) - sx});
    h = std::min({h, int64_t(m_nHeight) - dy, int64_t(src.m_nHeight) - sy});
    if (w <= 0 || h <= 0)
        return;
    const uint32_t a = static_cast<uint32_t>(std::clamp(opacity, 0, 255));
    // The weights add up to 255, so the mix always fits a byte: opacity 255 gives the source
    // exactly and 0 keeps the destination.
    const uint32_t b = 255 - a;
    for (int64_t i = 0; i < h; ++i) {
        const uint8_t* s = src.GetRow(static_cast<int32_t>(sy + i)) + sx * kBytesPerPixel;
        uint8_t* d = GetRow(static_cast<int32_t>(dy + i)) + dx * kBytesPerPixel;
        for (int64_t j = 0; j < w; ++j, s += kBytesPerPixel, d += kBytesPerPixel) {
            // Division rounds down: at opacity 128, source 200 over 100 gives (25600 + 12700) /
            // 255 = 150.
            d[0] = static_cast<uint8_t>((a * s[0] + b * d[0]) / 255);
            d[1] = static_cast<uint8_t>((a * s[1] + b * d[1]) / 255);
            d[2] = static_cast<uint8_t>((a * s[2] + b * d[2]) / 255);
        }
    }
}

void CImageBuffer::InvertPixel(int32_t x, int32_t y)
{
    if (x > m_nWidth - 1 || y > m_nHeight - 1 || x < 0 || y < 0)
        return;
    uint8_t* p = GetRow(y) + static_cast<size_t>(x) * kBytesPerPixel;
    // Complementing is its own inverse, which is why a second drawing restores the pixel.
    p[0] = static_cast<uint8_t>(~p[0]);
    p[1] = static_cast<uint8_t>(~p[1]);
    p[2] = static_cast<uint8_t>(~p[2]);
}

void CImageBuffer::InvertLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    // Pixel k of n = max(|dx|, |dy|) lies at major + s*k along the longer axis and
    // minor + s*floor(k * minorLength / majorLength) along the shorter one: the
    // integer stepping whose error term starts at 0. Only the k whose major
    // coordinate falls inside the image are visited, so far-off lines cost nothing.
    const int64_t dx = int64_t(x1) - x0, dy = int64_t(y1) - y0;
    const int64_t sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
    const int64_t a = dx < 0 ? -dx : dx, b = dy < 0 ? -dy : dy;
    // A line of exactly 45 degrees counts as x-major.
    const bool xMajor = a >= b;
    const int64_t n = xMajor ? a : b;
    // The end point is never drawn, so a line whose ends coincide draws nothing.
    if (n == 0)
        return;
    const int64_t start = xMajor ? x0 : y0;
    const int64_t step = xMajor ? sx : sy;
    const int64_t limit = xMajor ? m_nWidth : m_nHeight;
    // k range with 0 <= start + step*k < limit, intersected with [0, n).
    int64_t kFirst, kLast;
    // Solves the range for k in each direction. Going down from start 12 with limit 10, k runs
    // from 3 (coordinate 9) to 12 (coordinate 0).
    if (step > 0) {
        kFirst = -start;
        kLast = limit - 1 - start;
    } else {
        kFirst = start - (limit - 1);
        kLast = start;
    }
    kFirst = std::max<int64_t>(kFirst, 0);
    kLast = std::min<int64_t>(kLast, n - 1);
    const int64_t minorLength = xMajor ? b : a;
    for (int64_t k = kFirst; k <= kLast; ++k) {
        // Both factors can reach almost 2^32, so their product may exceed 64 signed bits. From (0,
        // 0) to (4, 2) the minor steps are 0, 0, 1, 1, which draws (0, 0), (1, 0), (2, 1) and (3,
        // 1).
        const int64_t minorStep = static_cast<int64_t>((__int128(k) * minorLength) / n);
        const int64_t px = xMajor ? x0 + sx * k : x0 + sx * minorStep;
        const int64_t py = xMajor ? y0 + sy * minorStep : y0 + sy * k;
        // Only the major coordinate was bounded by the k range; the minor one may still be
        // outside, and must be checked before it is narrowed to 32 bits.
        if (px >= 0 && py >= 0 && px < m_nWidth && py < m_nHeight)
            InvertPixel(static_cast<int32_t>(px), static_cast<int32_t>(py));
    }
}

void CImageBuffer::InvertRect(int32_t x, int32_t y, int32_t w, int32_t h)
{
    // Corners far outside 32 bits are pulled back to the 32-bit range; they lie outside any image.
    const int32_t right = ClampToInt32(int64_t(x) + w);
    const int32_t bottom = ClampToInt32(int64_t(y) + h);
    const int32_t xPlus1 = ClampToInt32(int64_t(x) + 1);
    const int32_t bottomPlus1 = ClampToInt32(int64_t(y) + h + 1);
    // The four lines are staggered because each omits its end point: for positive w and h every
    // corner is inverted exactly once, where a second time would undo it. The outline includes
    // column x + w and row y + h, so w 3 and h 2 give 2 + 2 + 3 + 3 = 10 pixels around a 4 x 3
    // block.
    InvertLine(xPlus1, y, right, y);
    InvertLine(x, y, x, bottom);
    InvertLine(x, bottom, right, bottom);
    InvertLine(right, y, right, bottomPlus1);
}

void CImageBuffer::InvertPolygon(const CPoint* points, int32_t count)
{
    if (!points || count < 1)
        return;
    for (int32_t i = 0; i + 1 < count; ++i)
        InvertLine(points[i].x, points[i].y, points[i + 1].x, points[i + 1].y);
    // Closes the outline. Each edge leaves its end point to the next edge, so two neighbouring
    // edges do not cancel their common corner. A single point draws nothing.
    InvertLine(points[count - 1].x, points[count - 1].y, points[0].x, points[0].y);
}
