#pragma once

#include "image/BitmapInfo.h"
#include "image/Geometry.h"
#include "image/PixelMemory.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// The one raster image type. 32-bit pixels, bytes blue, green, red and one
// byte without meaning, rows stored bottom-up without padding: pixel (x, y)
// (origin top-left, y downwards) starts at byte ((height - 1 - y) * width + x) * 4.
//
// Images live on the heap and are never copied or assigned: a copy is a blank
// image of the same size plus a whole-image CopyFrom (CreateCopy does both).
// The empty image (width and height 0, no pixels) stands for a failed decode.
class CImageBuffer {
public:
    static constexpr int kBytesPerPixel = 4;

    // All-black image; null when the size is not positive or cannot be allocated.
    static std::unique_ptr<CImageBuffer> CreateBlankImage(int32_t width, int32_t height);
    // The empty image: width 0, height 0, no header, no pixels.
    static std::unique_ptr<CImageBuffer> CreateEmptyImage();
    // Blank image of src's size with all of src copied in; null if it cannot be allocated.
    static std::unique_ptr<CImageBuffer> CreateCopy(const CImageBuffer& src);
    // All-black image whose pixels, once written, copies can share (CreateSharingCopies).
    static std::unique_ptr<CImageBuffer> CreateShareableImage(int32_t width, int32_t height);
    // count copies of image. When image was made by CreateShareableImage and
    // has not been shared before, image and the copies share its pages: a page
    // is copied only when one of them first writes it, so a copy costs neither
    // time nor memory until then. Otherwise ordinary copies. Empty, with image
    // unchanged, when memory is short.
    static std::vector<std::unique_ptr<CImageBuffer>> CreateSharingCopies(CImageBuffer& image, size_t count);

    virtual ~CImageBuffer();
    CImageBuffer(const CImageBuffer&) = delete;
    CImageBuffer& operator=(const CImageBuffer&) = delete;

    int32_t GetWidth() const { return m_nWidth; }
    int32_t GetHeight() const { return m_nHeight; }
    bool IsEmpty() const { return m_nHeight == 0; }

    // Channel value 0..255 at (x, y), or -1 outside the image.
    int GetRed(int32_t x, int32_t y) const;
    int GetGreen(int32_t x, int32_t y) const;
    int GetBlue(int32_t x, int32_t y) const;

    void Clear();
    // colour is 0x00RRGGBB; byte 3 of every pixel is left as it was.
    void Fill(uint32_t colour);
    // Copies whole pixels of [srcX, srcRight) x [srcY, srcBottom) of src to (dstX, dstY), clipped.
    void CopyFrom(const CImageBuffer& src, int32_t dstX, int32_t dstY, int32_t srcX, int32_t srcY,
                  int32_t srcRight, int32_t srcBottom);
    // Copies all of src, which has this image's size, writing only the pages
    // of memory where the two differ: pages this image shares with a copy
    // (CreateSharingCopies) stay shared where the pixels are the same.
    void CopyDifferingFrom(const CImageBuffer& src);
    // The same for rows [top, bottom) only (and the rest of the pages they
    // lie on): where src is known to equal this image outside them.
    void CopyDifferingRowsFrom(const CImageBuffer& src, int32_t top, int32_t bottom);
    // Mixes a rectangle of src in at opacity 0..255 (values outside are clamped), clipped.
    void BlendFrom(const CImageBuffer& src, int32_t dstX, int32_t dstY, int32_t srcX, int32_t srcY,
                   int32_t width, int32_t height, int32_t opacity);

    // Inverting outlines: drawing the same outline twice restores the image.
    void InvertPixel(int32_t x, int32_t y);
    void InvertLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
    void InvertRect(int32_t x, int32_t y, int32_t w, int32_t h);
    void InvertPolygon(const CPoint* points, int32_t count);

    // Raw access for the engine, the file layer and drawing.
    uint8_t* GetBits() { return m_pBits.get(); }
    const uint8_t* GetBits() const { return m_pBits.get(); }
    size_t GetByteCount() const { return static_cast<size_t>(m_nWidth) * static_cast<size_t>(m_nHeight) * kBytesPerPixel; }
    size_t GetRowBytes() const { return static_cast<size_t>(m_nWidth) * kBytesPerPixel; }
    // First byte of image row y (0 = top row), which is stored row height - 1 - y.
    uint8_t* GetRow(int32_t y) { return m_pBits.get() + static_cast<size_t>(m_nHeight - 1 - y) * GetRowBytes(); }
    const uint8_t* GetRow(int32_t y) const { return m_pBits.get() + static_cast<size_t>(m_nHeight - 1 - y) * GetRowBytes(); }
    const CBitmapInfo* GetBitmapInfo() const { return m_pBitmapInfo.get(); }
    // Whether CreateSharingCopies would share this image's pages.
    bool IsShareable() const;
    // Gives the pages of bytes [offset, offset + bytes) of a shareable image
    // or a sharing copy memory of their own now, as writing them would,
    // without changing a byte; true when the range is done. False where the
    // image is neither (nothing to do) or the system cannot.
    bool PrefaultSharedPages(size_t offset, size_t bytes);

  private:
    CImageBuffer() = default;
    enum class EPixels { Unfilled, Zeroed, Shareable };
    // A w x h image whose pixels are not yet written, zero unless Unfilled; null as CreateBlankImage.
    static std::unique_ptr<CImageBuffer> CreateUnfilled(int32_t width, int32_t height,
                                                        EPixels pixels = EPixels::Unfilled);
    int ReadChannel(int32_t x, int32_t y, int byteIndex) const;

    int32_t m_nWidth = 0;
    int32_t m_nHeight = 0;
    std::unique_ptr<CBitmapInfo> m_pBitmapInfo;
    PixelMemoryPtr m_pBits;
};
