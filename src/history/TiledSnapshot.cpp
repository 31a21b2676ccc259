#include "history/TiledSnapshot.h"

#include "history/TileMemory.h"

#include "compose/RowPool.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

static_assert(TileMemory::kBlockBytes == size_t(CTiledSnapshot::kTileWidth) * CTiledSnapshot::kTileHeight *
                                             CImageBuffer::kBytesPerPixel);

namespace {

int32_t TilesAcross(int32_t extent, int32_t tile)
{
    return static_cast<int32_t>((int64_t(extent) + tile - 1) / tile);
}

// Whether rectangles a and b (right and bottom excluded) share a pixel.
bool Meets(const CRect& a, const CRect& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

} // namespace

CTiledSnapshot::CTiledSnapshot(int32_t width, int32_t height)
    : m_nWidth(std::max(width, 0)), m_nHeight(std::max(height, 0)),
      m_nColumns(TilesAcross(m_nWidth, kTileWidth))
{
}

CRect CTiledSnapshot::GetTileRect(size_t i) const
{
    const int32_t column = static_cast<int32_t>(i % static_cast<size_t>(m_nColumns));
    const int32_t row = static_cast<int32_t>(i / static_cast<size_t>(m_nColumns));
    const int32_t left = column * kTileWidth;
    const int32_t top = row * kTileHeight;
    return {left, top, std::min(left + kTileWidth, m_nWidth), std::min(top + kTileHeight, m_nHeight)};
}

size_t CTiledSnapshot::GetTileBytes(size_t i) const
{
    const CRect rc = GetTileRect(i);
    return static_cast<size_t>(rc.right - rc.left) * static_cast<size_t>(rc.bottom - rc.top) *
           CImageBuffer::kBytesPerPixel;
}

CTiledSnapshot::TilePtr CTiledSnapshot::MakeTile(const CImageBuffer& image, size_t i) const
{
    const CRect rc = GetTileRect(i);
    const size_t rowBytes = static_cast<size_t>(rc.right - rc.left) * CImageBuffer::kBytesPerPixel;
    // Full tiles come from the tile memory's chunks, the smaller ones at the
    // right and bottom edges from the heap.
    const size_t tileBytes = GetTileBytes(i);
    std::shared_ptr<uint8_t[]> block;
    if (tileBytes == TileMemory::kBlockBytes) {
        block = TileMemory::Allocate();
    } else {
        uint8_t* heap = new (std::nothrow) uint8_t[tileBytes];
        if (heap)
            block.reset(heap); // may throw: the callers catch it
    }
    if (!block)
        return nullptr;
    uint8_t* bytes = block.get();
    TilePtr tile = std::move(block);
    const size_t offset = static_cast<size_t>(rc.left) * CImageBuffer::kBytesPerPixel;
    for (int32_t y = rc.top; y < rc.bottom; ++y)
        std::memcpy(bytes + static_cast<size_t>(y - rc.top) * rowBytes, image.GetRow(y) + offset, rowBytes);
    return tile;
}

bool CTiledSnapshot::SamePixels(const uint8_t* tile, const CImageBuffer& image, size_t i) const
{
    const CRect rc = GetTileRect(i);
    const size_t rowBytes = static_cast<size_t>(rc.right - rc.left) * CImageBuffer::kBytesPerPixel;
    const size_t offset = static_cast<size_t>(rc.left) * CImageBuffer::kBytesPerPixel;
    for (int32_t y = rc.top; y < rc.bottom; ++y)
        if (std::memcmp(tile + static_cast<size_t>(y - rc.top) * rowBytes, image.GetRow(y) + offset,
                        rowBytes) != 0)
            return false;
    return true;
}

std::unique_ptr<CTiledSnapshot> CTiledSnapshot::Capture(const CImageBuffer& image)
{
    const CTiledSnapshot none(0, 0);
    return CaptureChanges(none, image, CRect{0, 0, image.GetWidth(), image.GetHeight()});
}

std::unique_ptr<CTiledSnapshot> CTiledSnapshot::CaptureChanges(const CTiledSnapshot& base,
                                                               const CImageBuffer& image, const CRect& area)
{
    try {
        std::unique_ptr<CTiledSnapshot> snapshot(new CTiledSnapshot(image.GetWidth(), image.GetHeight()));
        const size_t count = static_cast<size_t>(snapshot->m_nColumns) *
                             static_cast<size_t>(TilesAcross(snapshot->m_nHeight, kTileHeight));
        const bool bShare = base.SameSize(image) && base.m_tiles.size() == count;
        if (bShare)
            snapshot->m_tiles = base.m_tiles;
        else
            snapshot->m_tiles.resize(count);
        // Tiles are compared and copied on both cores: each part touches only
        // its own tiles, and a tile's content does not depend on the split.
        std::atomic<bool> bFailed{false};
        CTiledSnapshot& made = *snapshot;
        CRowPool::RunRows(static_cast<int32_t>(count), int64_t(kTileWidth) * kTileHeight * 8,
                          [&](int32_t begin, int32_t end) {
                              try {
                                  for (auto i = static_cast<size_t>(begin); i < static_cast<size_t>(end);
                                       ++i) {
                                      if (bShare && (!Meets(made.GetTileRect(i), area) ||
                                                     made.SamePixels(base.m_tiles[i].get(), image, i)))
                                          continue;
                                      made.m_tiles[i] = made.MakeTile(image, i);
                                      if (!made.m_tiles[i])
                                          bFailed = true;
                                  }
                              } catch (const std::bad_alloc&) {
                                  bFailed = true;
                              }
                          });
        if (bFailed)
            return nullptr;
        return snapshot;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void CTiledSnapshot::CopyTileTo(CImageBuffer& image, size_t i) const
{
    const CRect rc = GetTileRect(i);
    const size_t rowBytes = static_cast<size_t>(rc.right - rc.left) * CImageBuffer::kBytesPerPixel;
    const size_t offset = static_cast<size_t>(rc.left) * CImageBuffer::kBytesPerPixel;
    const uint8_t* tile = m_tiles[i].get();
    for (int32_t y = rc.top; y < rc.bottom; ++y)
        std::memcpy(image.GetRow(y) + offset, tile + static_cast<size_t>(y - rc.top) * rowBytes, rowBytes);
}

void CTiledSnapshot::CopyTo(CImageBuffer& image) const
{
    if (!SameSize(image))
        return;
    for (size_t i = 0; i < m_tiles.size(); ++i)
        CopyTileTo(image, i);
}

std::unique_ptr<CImageBuffer> CTiledSnapshot::ToImage() const
{
    auto image = CImageBuffer::CreateBlankImage(m_nWidth, m_nHeight);
    if (image)
        CopyTo(*image);
    return image;
}
