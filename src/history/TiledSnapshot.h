#pragma once

#include "image/Geometry.h"
#include "image/ImageBuffer.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

// One state of the edit image, stored as a grid of tiles. A tile's pixels are
// never changed while a snapshot holds it, so snapshots share every tile they
// have in common: a snapshot taken after a small edit costs only the tiles the
// edit changed.
class CTiledSnapshot {
  public:
    static constexpr int32_t kTileWidth = 256;
    static constexpr int32_t kTileHeight = 64;

    // All of image in fresh tiles; null when memory is short.
    static std::unique_ptr<CTiledSnapshot> Capture(const CImageBuffer& image);
    // pImage itself as a snapshot, nothing copied: each tile points into the
    // image's rows and holds the image, which goes with the last such tile.
    // pImage must never be written again. Null when pImage is null or memory
    // is short (only the tile table is allocated).
    static std::unique_ptr<CTiledSnapshot> Wrap(std::shared_ptr<const CImageBuffer> pImage);
    // image as a snapshot that shares base's tiles wherever image holds the same
    // pixels. Only the tiles meeting area are compared: image must equal base
    // everywhere else. A base of another size shares nothing. Null when memory is short.
    //
    // dropped (null entries allowed) are snapshots the caller destroys as soon
    // as this succeeds: the new tiles are written into the memory of the tiles
    // only they hold, which saves taking fresh memory (on large images the
    // system's zeroing of fresh pages costs more than the copy). Those tiles
    // are taken from them on success; on failure they are left untouched.
    static std::unique_ptr<CTiledSnapshot>
    CaptureChanges(const CTiledSnapshot& base, const CImageBuffer& image, const CRect& area,
                   std::span<const std::unique_ptr<CTiledSnapshot>> dropped = {});

    // A snapshot put together from tiles given one by one (a journal read
    // back): own holds, per tile, null to take base's tile (base of the same
    // size) or a block of GetTileBytes(i) bytes, its rows one after another.
    // Null when the sizes do not agree or memory is short.
    static std::unique_ptr<CTiledSnapshot> Assemble(int32_t width, int32_t height, const CTiledSnapshot* base,
                                                    std::vector<std::shared_ptr<uint8_t[]>> own);

    // A number no other snapshot of this run has: tells snapshots apart where
    // an address may be reused.
    uint64_t GetSerial() const { return m_nSerial; }
    // Tile i's pixels, held for as long as the pointer is: the history never
    // writes a tile that anyone else still holds.
    std::shared_ptr<const uint8_t[]> ShareTile(size_t i) const { return m_tiles[i]; }

    int32_t GetWidth() const { return m_nWidth; }
    int32_t GetHeight() const { return m_nHeight; }
    bool SameSize(const CImageBuffer& image) const
    {
        return image.GetWidth() == m_nWidth && image.GetHeight() == m_nHeight;
    }
    bool SameSize(const CTiledSnapshot& other) const
    {
        return other.m_nWidth == m_nWidth && other.m_nHeight == m_nHeight;
    }

    size_t GetTileCount() const { return m_tiles.size(); }
    // Pixels of tile i, right and bottom excluded.
    CRect GetTileRect(size_t i) const;
    // Whether tile i is the very tile of other (same size assumed).
    bool SharesTile(const CTiledSnapshot& other, size_t i) const { return m_tiles[i] == other.m_tiles[i]; }
    // The bounds of the tiles not shared with other (empty when none; all of
    // this snapshot when other has another size).
    CRect ChangedBounds(const CTiledSnapshot& other) const;
    // First byte of tile i's top row, and the bytes from one of its rows to the
    // next one down: its row bytes, or negative for a tile in a wrapped image
    // (whose rows are stored bottom-up).
    const uint8_t* GetTileBits(size_t i) const { return m_tiles[i].get(); }
    ptrdiff_t GetTileRowStep(size_t i) const;
    // Bytes of tile i's pixels.
    size_t GetTileBytes(size_t i) const;

    // Writes tile i (or every tile) into image, which has the snapshot's size.
    void CopyTileTo(CImageBuffer& image, size_t i) const;
    void CopyTo(CImageBuffer& image) const;
    // A new image holding the snapshot; null when memory is short.
    std::unique_ptr<CImageBuffer> ToImage() const;

    // Bytes of the tile table (the pixels are counted by whoever knows which are shared).
    size_t GetTableBytes() const
    {
        return sizeof(*this) + m_tiles.capacity() * sizeof(m_tiles[0]) + m_inImage.capacity();
    }

  private:
    // Written only while no snapshot but the one being made holds it.
    using TilePtr = std::shared_ptr<uint8_t[]>;

    CTiledSnapshot(int32_t width, int32_t height);
    size_t GetRowBytes(int32_t column) const;
    // Whether tile i's rows lie inside a wrapped image (of this snapshot's
    // size): not a block of memory of its own, so never written into,
    // whoever else holds it.
    bool InImage(size_t i) const { return !m_inImage.empty() && m_inImage[i] != 0; }
    // Clears changed[i] for every tile of this snapshot's size whose pixels in
    // image equal base's tile (base has the same size); only tiles meeting area
    // are compared, the others are taken as equal.
    void FindChanges(const CTiledSnapshot& base, const CImageBuffer& image, const CRect& area,
                     std::vector<uint8_t>& changed) const;
    // Gives every changed tile memory: that of tiles only dropped holds, or
    // fresh. False, with dropped untouched, when memory is short.
    bool TakeMemory(const std::vector<uint8_t>& changed,
                    std::span<const std::unique_ptr<CTiledSnapshot>> dropped);
    // Copies image's pixels into the changed tiles.
    void CopyChanges(const CImageBuffer& image, const std::vector<uint8_t>& changed);

    int32_t m_nWidth = 0;
    int32_t m_nHeight = 0;
    int32_t m_nColumns = 0;       // tiles per row of tiles
    int32_t m_nRows = 0;          // rows of tiles
    std::vector<TilePtr> m_tiles; // top rows of the tiles, row of tiles by row of tiles, top first
    std::vector<uint8_t> m_inImage; // per tile, InImage; empty while no tile is
    uint64_t m_nSerial;
};
