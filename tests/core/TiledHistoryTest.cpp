// The tiled history against the plain one it replaces: a list of full copies
// of the image. Random edit sequences must leave the caller's image and every
// snapshot byte-identical to the plain history's after every step, and the
// bytes held must follow the tiles that changed.
#include "history/EditHistory.h"
#include "history/TileMemory.h"

#include "image/RowPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <vector>

namespace {

// The straightforward history: full copies, the same slot and cursor rules.
class CPlainHistory {
  public:
    explicit CPlainHistory(int32_t capacity) : m_slots(size_t(capacity) + 1) {}

    void Reset(const CImageBuffer& image)
    {
        for (auto& slot : m_slots)
            slot.reset();
        m_nCurrent = m_nLast = 0;
        m_slots[0] = CImageBuffer::CreateCopy(image);
    }
    void Push(const CImageBuffer& image)
    {
        const int32_t next = m_nCurrent + 1;
        if (next < int32_t(m_slots.size())) {
            for (size_t i = size_t(next); i < m_slots.size(); ++i)
                m_slots[i].reset();
            m_nCurrent = next;
        } else {
            m_slots[0].reset();
            std::rotate(m_slots.begin(), m_slots.begin() + 1, m_slots.end());
        }
        m_nLast = m_nCurrent;
        m_slots[size_t(m_nCurrent)] = CImageBuffer::CreateCopy(image);
    }
    const CImageBuffer* Undo() { return m_nCurrent < 1 ? nullptr : m_slots[size_t(--m_nCurrent)].get(); }
    const CImageBuffer* Redo()
    {
        return m_nCurrent >= m_nLast ? nullptr : m_slots[size_t(++m_nCurrent)].get();
    }

    int32_t m_nCurrent = -1;
    int32_t m_nLast = -1;
    std::vector<std::unique_ptr<CImageBuffer>> m_slots;
};

bool SamePixels(const CImageBuffer& a, const CImageBuffer& b)
{
    return a.GetWidth() == b.GetWidth() && a.GetHeight() == b.GetHeight() &&
           std::memcmp(a.GetBits(), b.GetBits(), a.GetByteCount()) == 0;
}

std::unique_ptr<CImageBuffer> Noise(int32_t w, int32_t h, std::mt19937& random)
{
    auto image = CImageBuffer::CreateBlankImage(w, h);
    for (size_t i = 0; i < image->GetByteCount(); ++i)
        image->GetBits()[i] = static_cast<uint8_t>(random());
    return image;
}

// Random pixels inside rc (clipped); rc then is all the caller says changed.
void Scribble(CImageBuffer& image, const CRect& rc, std::mt19937& random)
{
    for (int32_t y = std::max(rc.top, 0); y < std::min(rc.bottom, image.GetHeight()); ++y)
        for (int32_t x = std::max(rc.left, 0); x < std::min(rc.right, image.GetWidth()); ++x)
            if (random() % 3 == 0)
                image.GetRow(y)[x * 4 + random() % 4] = static_cast<uint8_t>(random());
}

CRect RandomRect(const CImageBuffer& image, std::mt19937& random)
{
    const int32_t x = int32_t(random() % uint32_t(image.GetWidth() + 40)) - 20;
    const int32_t y = int32_t(random() % uint32_t(image.GetHeight() + 40)) - 20;
    return {x, y, x + 1 + int32_t(random() % 90), y + 1 + int32_t(random() % 90)};
}

CRect Union(const CRect& a, const CRect& b)
{
    if (a.left >= a.right || a.top >= a.bottom)
        return b;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

// The caller's side, as the view uses the history: the working image, and the
// part of it changed since it last matched a snapshot.
struct CCaller {
    std::unique_ptr<CImageBuffer> m_pImage;
    CRect m_rcUnrecorded;

    void Restore(CEditHistory& history, const CTiledSnapshot& snapshot)
    {
        CRect rewritten;
        if (snapshot.SameSize(*m_pImage)) {
            ASSERT_TRUE(history.RestoreInto(*m_pImage, m_rcUnrecorded, false, rewritten));
        } else {
            m_pImage = CImageBuffer::CreateBlankImage(snapshot.GetWidth(), snapshot.GetHeight());
            ASSERT_TRUE(history.RestoreInto(*m_pImage, {}, true, rewritten));
        }
        m_rcUnrecorded = {};
    }
};

bool SameTilePixels(const CTiledSnapshot& a, const CTiledSnapshot& b, size_t i)
{
    const CRect rc = a.GetTileRect(i);
    const size_t rowBytes = size_t(rc.right - rc.left) * 4;
    for (int32_t y = 0; y < rc.bottom - rc.top; ++y)
        if (std::memcmp(a.GetTileBits(i) + y * a.GetTileRowStep(i),
                        b.GetTileBits(i) + y * b.GetTileRowStep(i), rowBytes) != 0)
            return false;
    return true;
}

// Snapshots share a tile exactly where it did not change from one to the next:
// neighbours of one size share tile i when its pixels are equal, and a tile's
// memory is held only at one index by a run of neighbouring snapshots.
void ExpectExactSharing(const CEditHistory& tiled)
{
    std::map<const uint8_t*, std::pair<size_t, int32_t>> holders; // memory -> index, last slot
    for (int32_t slot = 0; slot <= tiled.GetLast(); ++slot) {
        const CTiledSnapshot* pSnapshot = tiled.GetSnapshot(slot);
        const CTiledSnapshot* pPrevious = slot > 0 ? tiled.GetSnapshot(slot - 1) : nullptr;
        ASSERT_NE(pSnapshot, nullptr);
        for (size_t i = 0; i < pSnapshot->GetTileCount(); ++i) {
            if (pPrevious && pPrevious->SameSize(*pSnapshot)) {
                ASSERT_EQ(pSnapshot->SharesTile(*pPrevious, i), SameTilePixels(*pSnapshot, *pPrevious, i))
                    << "slot " << slot << " tile " << i;
            }
            const auto [it, bNew] = holders.insert({pSnapshot->GetTileBits(i), {i, slot}});
            if (!bNew) {
                ASSERT_EQ(it->second.first, i) << "slot " << slot;
                ASSERT_EQ(it->second.second, slot - 1) << "slot " << slot << " tile " << i;
                it->second.second = slot;
            }
        }
    }
}

void ExpectSameHistories(const CEditHistory& tiled, const CPlainHistory& plain)
{
    ASSERT_EQ(tiled.GetCurrent(), plain.m_nCurrent);
    ASSERT_EQ(tiled.GetLast(), plain.m_nLast);
    for (int32_t i = 0; i < tiled.GetSlots(); ++i) {
        const CTiledSnapshot* pTiled = tiled.GetSnapshot(i);
        const CImageBuffer* pPlain = plain.m_slots[size_t(i)].get();
        ASSERT_EQ(pTiled == nullptr, pPlain == nullptr) << "slot " << i;
        if (pTiled) {
            ASSERT_TRUE(SamePixels(*pTiled->ToImage(), *pPlain)) << "slot " << i;
        }
    }
}

// Images a history was reset onto without a copy, watched without holding
// them (a hold would change the tiles' use count): while one lives, its
// pixels are those it was given.
class CWrappedImages {
  public:
    bool ResetOnto(CEditHistory& history, const CImageBuffer& image)
    {
        std::shared_ptr<const CImageBuffer> pImage = CImageBuffer::CreateCopy(image);
        m_watched.push_back({pImage, CImageBuffer::CreateCopy(image)});
        return history.Reset(std::move(pImage));
    }
    void ExpectUnchanged()
    {
        std::erase_if(m_watched, [](const CWatched& w) { return w.pImage.expired(); });
        for (const CWatched& watched : m_watched)
            if (const auto pImage = watched.pImage.lock()) {
                ASSERT_TRUE(SamePixels(*pImage, *watched.pPixels)) << "a wrapped image was written";
            }
    }

  private:
    struct CWatched {
        std::weak_ptr<const CImageBuffer> pImage;
        std::unique_ptr<CImageBuffer> pPixels;
    };
    std::vector<CWatched> m_watched;
};

} // namespace

TEST(TiledHistory, RandomEditSequencesMatchThePlainHistoryAfterEveryStep)
{
    // Small images too are compared and copied on both cores.
    struct CParallelSmallJobs {
        CParallelSmallJobs() { CRowPool::SetMinParallelWork(0); }
        ~CParallelSmallJobs() { CRowPool::SetMinParallelWork(-1); }
    } parallel;
    // Sizes that leave partial tiles on the right and at the bottom, and a resize
    // to another size now and then.
    const CPoint sizes[] = {{600, 150}, {257, 65}, {40, 30}};
    // Each sequence also runs with the base state kept without a copy: the
    // first reset, and every other one after, keep an image of their own.
    for (const bool bWrap : {false, true})
        for (uint32_t seed = 1; seed <= 6; ++seed) {
            std::mt19937 random(seed);
            CEditHistory tiled(seed % 2 ? 15 : 4);
            CPlainHistory plain(seed % 2 ? 15 : 4);
            CWrappedImages wrapped;
            CCaller caller{Noise(sizes[0].x, sizes[0].y, random), {}};
            ASSERT_TRUE(bWrap ? wrapped.ResetOnto(tiled, *caller.m_pImage) : tiled.Reset(*caller.m_pImage));
            plain.Reset(*caller.m_pImage);
            for (int step = 0; step < 160; ++step) {
                CImageBuffer& image = *caller.m_pImage;
                const uint32_t kind = random() % 20;
                if (kind < 6) {
                    // A stroke: changes within a rectangle, recorded with it.
                    const CRect rc = RandomRect(image, random);
                    Scribble(image, rc, random);
                    ASSERT_TRUE(tiled.Push(image, Union(rc, caller.m_rcUnrecorded)));
                    caller.m_rcUnrecorded = {};
                    plain.Push(image);
                } else if (kind < 8) {
                    // A whole composite: changes anywhere, every tile compared.
                    Scribble(image, {0, 0, image.GetWidth(), image.GetHeight()}, random);
                    ASSERT_TRUE(tiled.Push(image));
                    caller.m_rcUnrecorded = {};
                    plain.Push(image);
                } else if (kind < 9) {
                    // An edit that changed nothing.
                    ASSERT_TRUE(tiled.Push(image, Union(RandomRect(image, random), caller.m_rcUnrecorded)));
                    caller.m_rcUnrecorded = {};
                    plain.Push(image);
                } else if (kind < 10) {
                    // A resize: a new image of another size.
                    const CPoint size = sizes[random() % 3];
                    caller.m_pImage = Noise(size.x, size.y, random);
                    ASSERT_TRUE(tiled.Push(*caller.m_pImage));
                    caller.m_rcUnrecorded = {};
                    plain.Push(*caller.m_pImage);
                } else if (kind < 11) {
                    // Part of a stroke, not yet recorded (an undo may come first).
                    const CRect rc = RandomRect(image, random);
                    Scribble(image, rc, random);
                    caller.m_rcUnrecorded = Union(caller.m_rcUnrecorded, rc);
                    continue; // the image is ahead of every snapshot until recorded
                } else if (kind < 19) {
                    // Undo, or redo.
                    const bool bUndo = kind < 15;
                    const CImageBuffer* pExpected = bUndo ? plain.Undo() : plain.Redo();
                    const CTiledSnapshot* pSnapshot = bUndo ? tiled.Undo() : tiled.Redo();
                    ASSERT_EQ(pSnapshot == nullptr, pExpected == nullptr);
                    if (pSnapshot)
                        caller.Restore(tiled, *pSnapshot);
                    if (pExpected) {
                        ASSERT_TRUE(SamePixels(*caller.m_pImage, *pExpected))
                            << "seed " << seed << " step " << step;
                    }
                } else {
                    // Apply: the image becomes the only state.
                    ASSERT_TRUE(bWrap && random() % 2 ? wrapped.ResetOnto(tiled, image) : tiled.Reset(image));
                    caller.m_rcUnrecorded = {};
                    plain.Reset(image);
                }
                ExpectSameHistories(tiled, plain);
                ExpectExactSharing(tiled);
                wrapped.ExpectUnchanged();
                if (::testing::Test::HasFatalFailure())
                    FAIL() << (bWrap ? "wrapped, " : "") << "seed " << seed << " step " << step;
            }
        }
}

TEST(TiledHistory, RestoreWritesOnlyTheTilesThatDiffer)
{
    std::mt19937 random(7);
    auto image = Noise(1000, 300, random);
    CEditHistory history(15);
    ASSERT_TRUE(history.Reset(*image));
    const CRect stroke{300, 100, 340, 110}; // within one tile row, across two tile columns
    Scribble(*image, stroke, random);
    ASSERT_TRUE(history.Push(*image, stroke));
    const auto pEdited = CImageBuffer::CreateCopy(*image);

    ASSERT_NE(history.Undo(), nullptr);
    CRect rewritten;
    ASSERT_TRUE(history.RestoreInto(*image, {}, false, rewritten));
    EXPECT_EQ(rewritten.left, 256);
    EXPECT_EQ(rewritten.top, 64);
    EXPECT_EQ(rewritten.right, 512);
    EXPECT_EQ(rewritten.bottom, 128);
    // Pixels elsewhere are not written: a mark outside those tiles stays,
    // unless the caller says it changed them.
    image->GetRow(0)[0] ^= 0xFF;
    const uint8_t marked = image->GetRow(0)[0];
    ASSERT_NE(history.Redo(), nullptr);
    ASSERT_TRUE(history.RestoreInto(*image, {}, false, rewritten));
    EXPECT_EQ(image->GetRow(0)[0], marked);
    image->GetRow(0)[0] ^= 0xFF;
    EXPECT_TRUE(SamePixels(*image, *pEdited));
    ASSERT_NE(history.Undo(), nullptr);
    image->GetRow(0)[0] ^= 0xFF;
    ASSERT_TRUE(history.RestoreInto(*image, {0, 0, 1, 1}, false, rewritten));
    EXPECT_EQ(rewritten.left, 0);
    EXPECT_EQ(rewritten.top, 0);
    EXPECT_TRUE(SamePixels(*image, *history.GetSnapshot(0)->ToImage()));

    // A caller image of another size is refused.
    auto other = CImageBuffer::CreateBlankImage(10, 10);
    EXPECT_FALSE(history.RestoreInto(*other, {}, true, rewritten));
}

// A push says where it found the image changed since the snapshot it held:
// the bounds of the new tiles, nothing, or all of another size.
TEST(TiledHistory, APushGivesTheBoundsOfTheTilesItChanged)
{
    std::mt19937 random(8);
    auto image = Noise(1000, 300, random);
    CEditHistory history(15);
    ASSERT_TRUE(history.Reset(*image));
    Scribble(*image, CRect{300, 100, 340, 110}, random);
    image->GetRow(250)[900 * 4] ^= 1;
    ASSERT_TRUE(history.Push(*image, CRect{0, 0, 1000, 300}));
    CRect change = history.GetLastChange();
    EXPECT_EQ(change.left, 256);
    EXPECT_EQ(change.top, 64);
    EXPECT_EQ(change.right, 1000);
    EXPECT_EQ(change.bottom, 256);
    ASSERT_TRUE(history.Push(*image));
    change = history.GetLastChange();
    EXPECT_TRUE(change.left >= change.right || change.top >= change.bottom);
    auto other = Noise(40, 30, random);
    ASSERT_TRUE(history.Push(*other));
    change = history.GetLastChange();
    EXPECT_EQ(change.right - change.left, 40);
    EXPECT_EQ(change.bottom - change.top, 30);
}

TEST(TiledHistory, BytesHeldFollowTheChangedTiles)
{
    std::mt19937 random(3);
    const int32_t w = 1000, h = 300; // 4 x 5 tiles, the last column and row partial
    auto image = Noise(w, h, random);
    CEditHistory history(15);
    ASSERT_TRUE(history.Reset(*image));
    const size_t imageBytes = image->GetByteCount();
    const size_t base = history.GetByteCount();
    EXPECT_GE(base, imageBytes);
    EXPECT_LT(base, imageBytes + imageBytes / 20);

    const size_t tileBytes = size_t(CTiledSnapshot::kTileWidth) * CTiledSnapshot::kTileHeight * 4;
    const size_t tableBytes = history.GetSnapshot(0)->GetTableBytes();
    // A change inside one tile costs that tile and a table.
    image->GetRow(70)[300 * 4] ^= 1;
    ASSERT_TRUE(history.Push(*image, {300, 70, 301, 71}));
    EXPECT_EQ(history.GetByteCount(), base + tileBytes + tableBytes);
    // A push that changed nothing costs a table only, also with every tile compared.
    ASSERT_TRUE(history.Push(*image));
    EXPECT_EQ(history.GetByteCount(), base + tileBytes + 2 * tableBytes);
    // A partial tile in the corner costs its own size: 232 x 44 pixels.
    image->GetRow(h - 1)[(w - 1) * 4] ^= 1;
    ASSERT_TRUE(history.Push(*image));
    EXPECT_EQ(history.GetByteCount(), base + tileBytes + size_t(232) * 44 * 4 + 3 * tableBytes);

    // Undone states that a push discards give their tiles back.
    ASSERT_NE(history.Undo(), nullptr);
    ASSERT_NE(history.Undo(), nullptr);
    ASSERT_NE(history.Undo(), nullptr);
    CRect rewritten;
    ASSERT_TRUE(history.RestoreInto(*image, {}, false, rewritten));
    ASSERT_TRUE(history.Push(*image));
    EXPECT_EQ(history.GetByteCount(), base + tableBytes);

    // Fifteen whole changes and the history is full: sixteen images' worth.
    for (int n = 0; n < 15; ++n) {
        Scribble(*image, {0, 0, w, h}, random);
        ASSERT_TRUE(history.Push(*image));
    }
    EXPECT_GE(history.GetByteCount(), 16 * imageBytes);
    EXPECT_LT(history.GetByteCount(), 16 * (imageBytes + tableBytes) + 4096);
}

TEST(TiledHistory, AFullHistoryWritesNewTilesIntoTheMemoryOfTheDroppedOnes)
{
    std::mt19937 random(11);
    const int32_t w = 1024, h = 256; // full tiles only: their memory is counted by the tile memory
    auto image = Noise(w, h, random);
    CEditHistory history(3);
    ASSERT_TRUE(history.Reset(*image));
    for (int n = 0; n < 3; ++n) {
        Scribble(*image, {0, 0, w, h}, random);
        ASSERT_TRUE(history.Push(*image));
    }
    const size_t held = TileMemory::GetHeldBytes();
    const size_t bytes = history.GetByteCount();
    for (int n = 0; n < 5; ++n) {
        // Every tile changes and the oldest snapshot, which shares none, goes.
        Scribble(*image, {0, 0, w, h}, random);
        ASSERT_TRUE(history.Push(*image));
        EXPECT_EQ(TileMemory::GetHeldBytes(), held);
        EXPECT_EQ(history.GetByteCount(), bytes);
        EXPECT_TRUE(SamePixels(*history.GetSnapshot(3)->ToImage(), *image));
    }
    // Undone states that a push drops give their memory to it as well.
    ASSERT_NE(history.Undo(), nullptr);
    CRect rewritten;
    ASSERT_TRUE(history.RestoreInto(*image, {}, false, rewritten));
    Scribble(*image, {0, 0, w, h}, random);
    ASSERT_TRUE(history.Push(*image));
    EXPECT_EQ(TileMemory::GetHeldBytes(), held);
    EXPECT_TRUE(SamePixels(*history.GetSnapshot(3)->ToImage(), *image));
}

TEST(TiledHistory, AWrappedImageIsKeptWithoutACopyAndGoesWithItsLastTile)
{
    std::mt19937 random(5);
    const int32_t w = 512, h = 128; // 2 x 2 full tiles
    std::shared_ptr<const CImageBuffer> pImage = Noise(w, h, random);
    const std::weak_ptr<const CImageBuffer> pWatched = pImage;
    const auto pPixels = CImageBuffer::CreateCopy(*pImage);
    auto image = CImageBuffer::CreateCopy(*pImage); // the caller's edit image
    CEditHistory copied(1);
    ASSERT_TRUE(copied.Reset(*image));

    CEditHistory history(1); // the base state and one edit
    ASSERT_TRUE(history.Reset(pImage));
    // Every row of every tile is the image's own.
    const CTiledSnapshot& base = *history.GetSnapshot(0);
    for (size_t i = 0; i < base.GetTileCount(); ++i) {
        const CRect rc = base.GetTileRect(i);
        for (int32_t y = rc.top; y < rc.bottom; ++y)
            ASSERT_EQ(base.GetTileBits(i) + (y - rc.top) * base.GetTileRowStep(i),
                      pImage->GetRow(y) + rc.left * 4)
                << "tile " << i << " row " << y;
    }
    // The image counts as the tiles' pixels; the table adds a mark per tile.
    EXPECT_EQ(history.GetByteCount(), copied.GetByteCount() + base.GetTileCount());
    pImage.reset();
    EXPECT_FALSE(pWatched.expired());

    auto expectImageUnchanged = [&] {
        if (const auto pKept = pWatched.lock()) {
            EXPECT_TRUE(SamePixels(*pKept, *pPixels)) << "the wrapped image was written";
        }
    };
    auto changeTiles = [&](std::initializer_list<CPoint> tiles) {
        for (const CPoint& tile : tiles)
            image->GetRow(tile.y * 64 + 10)[(tile.x * 256 + 10) * 4] ^= 0xFF;
        return history.Push(*image);
    };
    // The edit leaves the bottom right tile as it was: it stays shared with
    // the image, also once the full history drops the base state.
    ASSERT_TRUE(changeTiles({{0, 0}, {1, 0}, {0, 1}}));
    ASSERT_TRUE(history.GetSnapshot(1)->SharesTile(base, 3));
    const auto pFirstEdit = CImageBuffer::CreateCopy(*image);
    ASSERT_TRUE(changeTiles({{0, 0}, {1, 0}, {0, 1}, {1, 1}}));
    EXPECT_TRUE(SamePixels(*history.GetSnapshot(0)->ToImage(), *pFirstEdit));
    EXPECT_FALSE(pWatched.expired());
    expectImageUnchanged();
    // The next push drops the last snapshot holding a tile of the image. That
    // tile's memory is the image's, never spare memory for the new tiles: the
    // image goes, untouched.
    const auto pSecondEdit = CImageBuffer::CreateCopy(*image);
    ASSERT_TRUE(changeTiles({{0, 0}, {1, 0}, {0, 1}, {1, 1}}));
    expectImageUnchanged();
    EXPECT_TRUE(pWatched.expired());
    EXPECT_TRUE(SamePixels(*history.GetSnapshot(0)->ToImage(), *pSecondEdit));
    EXPECT_TRUE(SamePixels(*history.GetSnapshot(1)->ToImage(), *image));
    ASSERT_NE(history.Undo(), nullptr);
    CRect rewritten;
    ASSERT_TRUE(history.RestoreInto(*image, {}, false, rewritten));
    EXPECT_TRUE(SamePixels(*image, *pSecondEdit));

    // A copying reset keeps the tiles it finds equal, here those of a wrapped
    // image, and drops the image once no tile is equal; a null image is refused.
    pImage = CImageBuffer::CreateCopy(*image);
    const std::weak_ptr<const CImageBuffer> pNext = pImage;
    ASSERT_TRUE(history.Reset(std::move(pImage)));
    ASSERT_TRUE(history.Reset(*image));
    EXPECT_FALSE(pNext.expired());
    ASSERT_TRUE(changeTiles({{0, 0}, {1, 0}, {0, 1}, {1, 1}}));
    ASSERT_TRUE(history.Reset(*image));
    EXPECT_TRUE(pNext.expired());
    EXPECT_FALSE(history.Reset(std::shared_ptr<const CImageBuffer>()));
    EXPECT_EQ(history.GetLast(), 0);
}

TEST(TileMemory, BlocksAreDistinctAndTheirChunksGoBackWhenFree)
{
    const size_t before = TileMemory::GetHeldBytes();
    std::vector<std::shared_ptr<uint8_t[]>> blocks;
    for (int i = 0; i < 200; ++i) {
        blocks.push_back(TileMemory::Allocate());
        ASSERT_NE(blocks.back(), nullptr);
        std::memset(blocks.back().get(), i, TileMemory::kBlockBytes);
    }
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(blocks[size_t(i)][TileMemory::kBlockBytes - 1], uint8_t(i)) << "blocks overlap";
    EXPECT_GE(TileMemory::GetHeldBytes(), before + 200 * TileMemory::kBlockBytes);
    // Freed blocks are used again; once all are free the chunks go.
    blocks.erase(blocks.begin() + 50, blocks.begin() + 100);
    const size_t held = TileMemory::GetHeldBytes();
    for (int i = 0; i < 50; ++i)
        blocks.push_back(TileMemory::Allocate());
    EXPECT_EQ(TileMemory::GetHeldBytes(), held);
    blocks.clear();
    EXPECT_EQ(TileMemory::GetHeldBytes(), before);
}
