#include "history/TiledSnapshot.h"

#include "history/TileMemory.h"

#include "image/RowPool.h"
#include "image/StreamCopy.h"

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

} // namespace

CTiledSnapshot::CTiledSnapshot(int32_t width, int32_t height)
    : m_nWidth(std::max(width, 0)), m_nHeight(std::max(height, 0)),
      m_nColumns(TilesAcross(m_nWidth, kTileWidth)), m_nRows(TilesAcross(m_nHeight, kTileHeight))
{
    static std::atomic<uint64_t> s_nNextSerial{1};
    m_nSerial = s_nNextSerial.fetch_add(1, std::memory_order_relaxed);
}

std::unique_ptr<CTiledSnapshot> CTiledSnapshot::Assemble(int32_t width, int32_t height,
                                                         const CTiledSnapshot* base,
                                                         std::vector<std::shared_ptr<uint8_t[]>> own)
{
    if (width <= 0 || height <= 0 || int64_t(width) * height > (int64_t(1) << 31))
        return nullptr;
    try {
        std::unique_ptr<CTiledSnapshot> snapshot(new CTiledSnapshot(width, height));
        CTiledSnapshot& made = *snapshot;
        const size_t count = static_cast<size_t>(made.m_nColumns) * static_cast<size_t>(made.m_nRows);
        if (own.size() != count || (base && (!base->SameSize(made) || base->m_tiles.size() != count)))
            return nullptr;
        made.m_tiles.resize(count);
        for (size_t i = 0; i < count; ++i) {
            if (own[i]) {
                made.m_tiles[i] = std::move(own[i]);
            } else if (base) {
                made.m_tiles[i] = base->m_tiles[i];
                if (base->InImage(i)) {
                    made.m_inImage.resize(count);
                    made.m_inImage[i] = 1;
                }
            } else {
                return nullptr;
            }
        }
        return snapshot;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

CRect CTiledSnapshot::GetTileRect(size_t i) const
{
    const int32_t column = static_cast<int32_t>(i % static_cast<size_t>(m_nColumns));
    const int32_t row = static_cast<int32_t>(i / static_cast<size_t>(m_nColumns));
    const int32_t left = column * kTileWidth;
    const int32_t top = row * kTileHeight;
    return {left, top, std::min(left + kTileWidth, m_nWidth), std::min(top + kTileHeight, m_nHeight)};
}

CRect CTiledSnapshot::ChangedBounds(const CTiledSnapshot& other) const
{
    if (!SameSize(other))
        return {0, 0, m_nWidth, m_nHeight};
    CRect bounds{};
    for (size_t i = 0; i < m_tiles.size(); ++i)
        if (!SharesTile(other, i))
            bounds = UnionRect(bounds, GetTileRect(i));
    return bounds;
}

size_t CTiledSnapshot::GetTileBytes(size_t i) const
{
    const CRect rc = GetTileRect(i);
    return static_cast<size_t>(rc.right - rc.left) * static_cast<size_t>(rc.bottom - rc.top) *
           CImageBuffer::kBytesPerPixel;
}

size_t CTiledSnapshot::GetRowBytes(int32_t column) const
{
    const int32_t left = column * kTileWidth;
    return static_cast<size_t>(std::min(left + kTileWidth, m_nWidth) - left) * CImageBuffer::kBytesPerPixel;
}

ptrdiff_t CTiledSnapshot::GetTileRowStep(size_t i) const
{
    // A wrapped image has the snapshot's size; its rows are stored bottom-up.
    // A tile of its own has its rows one after another.
    if (InImage(i))
        return -static_cast<ptrdiff_t>(m_nWidth) * CImageBuffer::kBytesPerPixel;
    return static_cast<ptrdiff_t>(GetRowBytes(static_cast<int32_t>(i % static_cast<size_t>(m_nColumns))));
}

void CTiledSnapshot::FindChanges(const CTiledSnapshot& base, const CImageBuffer& image, const CRect& area,
                                 std::vector<uint8_t>& changed) const
{
    std::fill(changed.begin(), changed.end(), uint8_t(0));
    const int32_t left = std::max(area.left, 0), right = std::min(area.right, m_nWidth);
    const int32_t top = std::max(area.top, 0), bottom = std::min(area.bottom, m_nHeight);
    if (left >= right || top >= bottom)
        return;
    const int32_t firstColumn = left / kTileWidth, endColumn = (right - 1) / kTileWidth + 1;
    const int32_t firstRow = top / kTileHeight, endRow = (bottom - 1) / kTileHeight + 1;
    // Rows of tiles are shared between the cores; each tile is compared until
    // its first differing row.
    CRowPool::RunRows(
        endRow - firstRow, int64_t(m_nWidth) * kTileHeight * 8, [&](int32_t begin, int32_t end) {
            for (int32_t row = firstRow + begin; row < firstRow + end; ++row) {
                const int32_t rowTop = row * kTileHeight;
                const int32_t rowBottom = std::min(rowTop + kTileHeight, m_nHeight);
                for (int32_t column = firstColumn; column < endColumn; ++column) {
                    const size_t i = static_cast<size_t>(row) * static_cast<size_t>(m_nColumns) +
                                     static_cast<size_t>(column);
                    const size_t rowBytes = GetRowBytes(column);
                    const size_t offset =
                        static_cast<size_t>(column) * kTileWidth * CImageBuffer::kBytesPerPixel;
                    const uint8_t* bits = base.m_tiles[i].get();
                    const ptrdiff_t step = base.GetTileRowStep(i);
                    for (int32_t y = rowTop; y < rowBottom; ++y) {
                        const uint8_t* tileRow = bits + (y - rowTop) * step;
                        if (std::memcmp(tileRow, image.GetRow(y) + offset, rowBytes) != 0) {
                            changed[i] = 1;
                            break;
                        }
                    }
                }
            }
        });
}

namespace {

// Tiles of one byte count that only the dropped snapshots hold.
struct CSpareTiles {
    size_t nBytes = 0;
    std::vector<std::shared_ptr<uint8_t[]>*> vecTiles;
    size_t nPromised = 0; // how many are already promised to a new tile
};

CSpareTiles* FindSpares(std::vector<CSpareTiles>& spares, size_t bytes)
{
    for (CSpareTiles& kind : spares)
        if (kind.nBytes == bytes)
            return &kind;
    return nullptr;
}

// A fresh tile of bytes; null when memory is short. Full tiles come from the
// tile memory's chunks, the smaller ones at the right and bottom edges from
// the heap.
std::shared_ptr<uint8_t[]> FreshTile(size_t bytes)
{
    if (bytes == TileMemory::kBlockBytes)
        return TileMemory::Allocate();
    std::shared_ptr<uint8_t[]> tile;
    if (uint8_t* heap = new (std::nothrow) uint8_t[bytes])
        tile.reset(heap); // may throw: the callers catch it
    return tile;
}

} // namespace

bool CTiledSnapshot::TakeMemory(const std::vector<uint8_t>& changed,
                                std::span<const std::unique_ptr<CTiledSnapshot>> dropped)
{
    // A tile whose only holder is a dropped snapshot goes with it: the tiles
    // this snapshot shares are held here too, so they are never among them.
    std::vector<CSpareTiles> spares;
    for (const auto& pDropped : dropped) {
        if (!pDropped)
            continue;
        for (size_t i = 0; i < pDropped->m_tiles.size(); ++i) {
            TilePtr& tile = pDropped->m_tiles[i];
            // The tiles of a wrapped image all hold it through one count, which
            // says nothing of whether another snapshot holds this tile; their
            // rows are not a block of their own anyway.
            if (!tile || pDropped->InImage(i) || tile.use_count() != 1)
                continue;
            const size_t bytes = pDropped->GetTileBytes(i);
            CSpareTiles* pKind = FindSpares(spares, bytes);
            if (!pKind) {
                spares.push_back({bytes, {}, 0});
                pKind = &spares.back();
            }
            pKind->vecTiles.push_back(&tile);
        }
    }
    // Fresh memory first, for the tiles no spare fits: a failure here leaves
    // the dropped snapshots whole.
    for (size_t i = 0; i < m_tiles.size(); ++i) {
        if (!changed[i])
            continue;
        const size_t bytes = GetTileBytes(i);
        CSpareTiles* pKind = FindSpares(spares, bytes);
        if (pKind && pKind->nPromised < pKind->vecTiles.size()) {
            ++pKind->nPromised;
            continue;
        }
        m_tiles[i] = FreshTile(bytes);
        if (!m_tiles[i])
            return false;
    }
    // Nothing fails from here on.
    for (size_t i = 0; i < m_tiles.size(); ++i) {
        if (!changed[i] || m_tiles[i])
            continue;
        CSpareTiles* pKind = FindSpares(spares, GetTileBytes(i));
        m_tiles[i] = std::move(*pKind->vecTiles[--pKind->nPromised]);
    }
    return true;
}

void CTiledSnapshot::CopyChanges(const CImageBuffer& image, const std::vector<uint8_t>& changed)
{
    // A tile at a time: its memory is written as one stream, around the cache,
    // since a snapshot is read again only by an undo.
    CRowPool::RunRows(m_nRows, int64_t(m_nWidth) * kTileHeight * 8, [&](int32_t begin, int32_t end) {
        for (int32_t row = begin; row < end; ++row) {
            const int32_t rowTop = row * kTileHeight;
            const int32_t rowBottom = std::min(rowTop + kTileHeight, m_nHeight);
            for (int32_t column = 0; column < m_nColumns; ++column) {
                const size_t i =
                    static_cast<size_t>(row) * static_cast<size_t>(m_nColumns) + static_cast<size_t>(column);
                if (!changed[i])
                    continue;
                const size_t rowBytes = GetRowBytes(column);
                const size_t offset = static_cast<size_t>(column) * kTileWidth * CImageBuffer::kBytesPerPixel;
                // A changed tile is a block of its own: its rows follow one another.
                uint8_t* tile = m_tiles[i].get();
                for (int32_t y = rowTop; y < rowBottom; ++y, tile += rowBytes)
                    StreamCopy::Copy(tile, image.GetRow(y) + offset, rowBytes);
            }
        }
        StreamCopy::Finish();
    });
}

std::unique_ptr<CTiledSnapshot> CTiledSnapshot::Capture(const CImageBuffer& image)
{
    const CTiledSnapshot none(0, 0);
    return CaptureChanges(none, image, CRect{0, 0, image.GetWidth(), image.GetHeight()});
}

std::unique_ptr<CTiledSnapshot> CTiledSnapshot::Wrap(std::shared_ptr<const CImageBuffer> pImage)
{
    if (!pImage)
        return nullptr;
    try {
        std::unique_ptr<CTiledSnapshot> snapshot(new CTiledSnapshot(pImage->GetWidth(), pImage->GetHeight()));
        CTiledSnapshot& made = *snapshot;
        made.m_tiles.resize(static_cast<size_t>(made.m_nColumns) * static_cast<size_t>(made.m_nRows));
        made.m_inImage.assign(made.m_tiles.size(), 1);
        for (size_t i = 0; i < made.m_tiles.size(); ++i) {
            const CRect rc = made.GetTileRect(i);
            // Never written through: only the tiles of a snapshot being made
            // are written, into fresh or spare memory, never into an image.
            uint8_t* bits = const_cast<uint8_t*>(pImage->GetRow(rc.top)) +
                            static_cast<size_t>(rc.left) * CImageBuffer::kBytesPerPixel;
            made.m_tiles[i] = TilePtr(pImage, bits);
        }
        return snapshot;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

std::unique_ptr<CTiledSnapshot>
CTiledSnapshot::CaptureChanges(const CTiledSnapshot& base, const CImageBuffer& image, const CRect& area,
                               std::span<const std::unique_ptr<CTiledSnapshot>> dropped)
{
    try {
        std::unique_ptr<CTiledSnapshot> snapshot(new CTiledSnapshot(image.GetWidth(), image.GetHeight()));
        CTiledSnapshot& made = *snapshot;
        const size_t count = static_cast<size_t>(made.m_nColumns) * static_cast<size_t>(made.m_nRows);
        made.m_tiles.resize(count);
        std::vector<uint8_t> changed(count, 1);
        if (base.SameSize(image) && base.m_tiles.size() == count) {
            made.FindChanges(base, image, area, changed);
            for (size_t i = 0; i < count; ++i) {
                if (changed[i])
                    continue;
                made.m_tiles[i] = base.m_tiles[i];
                if (base.InImage(i)) {
                    made.m_inImage.resize(count);
                    made.m_inImage[i] = 1;
                }
            }
        }
        if (!made.TakeMemory(changed, dropped))
            return nullptr;
        made.CopyChanges(image, changed);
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
    const uint8_t* bits = m_tiles[i].get();
    const ptrdiff_t step = GetTileRowStep(i);
    for (int32_t y = rc.top; y < rc.bottom; ++y)
        std::memcpy(image.GetRow(y) + offset, bits + (y - rc.top) * step, rowBytes);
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
