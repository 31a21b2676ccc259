/*
 * Exercises CEditHistory as a row of snapshot slots with a cursor. Reset stores a base image, Push
 * adds a state after the cursor, and Undo and Redo move the cursor and return the snapshot it
 * lands on. Test images carry a number in their red byte, so the whole history can be compared as
 * a list of numbers, with -1 for an empty slot. The tests cover discarded redo states, the sliding
 * window of a full history, capacity limits and reused buffers.
 */
#include "history/EditHistory.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

namespace {

// Image number n: red byte n, and a size that varies with n, as after resizes.
std::unique_ptr<CImageBuffer> Numbered(int n)
{
    auto image = CImageBuffer::CreateBlankImage(1 + n % 3, 1 + n % 2);
    image->Fill(uint32_t(n) << 16);
    return image;
}

// Number of a snapshot, or -1 for none.
int NumberOf(const CTiledSnapshot* snapshot)
{
    // Pixel (0, 0) exists in the smallest test image, 1 x 1, and a red value cannot be negative,
    // so -1 is free to mean no snapshot.
    return snapshot ? snapshot->ToImage()->GetRed(0, 0) : -1;
}

// Numbers held in slots 0 .. last, as seen through the history.
std::vector<int> Slots(const CEditHistory& history)
{
    std::vector<int> numbers;
    for (int32_t i = 0; i < history.GetSlots(); ++i)
        numbers.push_back(NumberOf(history.GetSnapshot(i)));
    return numbers;
}

// A history reset with image 0 and pushed images 1 .. pushes.
CEditHistory Recorded(int pushes, int32_t capacity = 15)
{
    CEditHistory history(capacity);
    EXPECT_TRUE(history.Reset(*Numbered(0)));
    for (int n = 1; n <= pushes; ++n)
        EXPECT_TRUE(history.Push(*Numbered(n)));
    return history;
}

} // namespace

TEST(EditHistory, BeforeTheFirstResetNothingIsRecorded)
{
    CEditHistory history(15);
    EXPECT_EQ(history.GetSlots(), 16);
    EXPECT_EQ(history.GetCurrent(), -1);
    EXPECT_EQ(history.GetLast(), -1);
    EXPECT_FALSE(history.CanUndo());
    EXPECT_FALSE(history.CanRedo());
    EXPECT_EQ(history.Undo(), nullptr);
    EXPECT_EQ(history.Redo(), nullptr);
    // Without a base state there is nothing to build on, so Push refuses and the cursor stays at
    // -1.
    EXPECT_FALSE(history.Push(*Numbered(1)));
    EXPECT_EQ(history.GetCurrent(), -1);
    EXPECT_EQ(history.GetSnapshot(0), nullptr);
}

TEST(EditHistory, ResetKeepsAnIndependentCopyAsTheOnlySnapshot)
{
    CEditHistory history = Recorded(4);
    auto image = Numbered(7);
    // Byte 3 of the first stored pixel lies outside the colour that NumberOf reads; setting it
    // lets the memcmp below prove that the snapshot keeps it as well.
    image->GetBits()[3] = 0x42;
    ASSERT_TRUE(history.Reset(*image));
    EXPECT_EQ(history.GetCurrent(), 0);
    EXPECT_EQ(history.GetLast(), 0);
    EXPECT_FALSE(history.CanUndo());
    EXPECT_FALSE(history.CanRedo());
    EXPECT_EQ(history.Undo(), nullptr);
    EXPECT_EQ(history.Redo(), nullptr);
    EXPECT_EQ(history.GetCurrent(), 0);
    std::vector<int> expected(16, -1);
    expected[0] = 7;
    EXPECT_EQ(Slots(history), expected);

    // Byte for byte, and independent of the caller's image.
    const CTiledSnapshot* kept = history.GetSnapshot(0);
    const auto keptImage = kept->ToImage();
    ASSERT_EQ(keptImage->GetByteCount(), image->GetByteCount());
    EXPECT_EQ(std::memcmp(keptImage->GetBits(), image->GetBits(), image->GetByteCount()), 0);
    image->Fill(0x990000);
    EXPECT_EQ(NumberOf(kept), 7);
}

TEST(EditHistory, PushAfterUndoDiscardsTheRedoStates)
{
    CEditHistory history = Recorded(3);
    EXPECT_EQ(history.GetCurrent(), 3);
    EXPECT_EQ(history.GetLast(), 3);
    EXPECT_TRUE(history.CanUndo());
    EXPECT_FALSE(history.CanRedo());

    EXPECT_EQ(NumberOf(history.Undo()), 2); // the second push, slot 2
    EXPECT_EQ(history.GetCurrent(), 2);
    EXPECT_TRUE(history.CanRedo());

    // Takes the slot after the cursor: with the cursor at 2, image 9 replaces image 3 in slot 3.
    ASSERT_TRUE(history.Push(*Numbered(9)));
    EXPECT_EQ(history.GetCurrent(), 3);
    EXPECT_EQ(history.GetLast(), 3);
    EXPECT_FALSE(history.CanRedo());
    EXPECT_EQ(history.Redo(), nullptr);
    std::vector<int> expected(16, -1);
    expected[0] = 0;
    expected[1] = 1;
    expected[2] = 2;
    expected[3] = 9;
    EXPECT_EQ(Slots(history), expected);

    // Deeper: undo twice, push, and everything above goes.
    EXPECT_EQ(NumberOf(history.Undo()), 2);
    EXPECT_EQ(NumberOf(history.Undo()), 1);
    ASSERT_TRUE(history.Push(*Numbered(5)));
    expected[2] = 5;
    // Slot 3 lies above the new last state and must read as empty, not merely be out of reach of
    // Redo.
    expected[3] = -1;
    EXPECT_EQ(Slots(history), expected);
    EXPECT_EQ(history.GetLast(), 2);
}

TEST(EditHistory, UndoAndRedoWalkTheCursorStates)
{
    CEditHistory history = Recorded(3);
    EXPECT_EQ(NumberOf(history.Undo()), 2);
    EXPECT_EQ(NumberOf(history.Redo()), 3); // the one current before the undo
    EXPECT_EQ(history.GetCurrent(), 3);

    EXPECT_EQ(NumberOf(history.Undo()), 2);
    EXPECT_EQ(NumberOf(history.Undo()), 1);
    EXPECT_EQ(NumberOf(history.Undo()), 0);
    EXPECT_FALSE(history.CanUndo());
    EXPECT_TRUE(history.CanRedo());
    // At either end the call returns null and leaves the cursor where it is, so a surplus Undo
    // does not swallow the next Redo.
    EXPECT_EQ(history.Undo(), nullptr);
    EXPECT_EQ(history.GetCurrent(), 0);
    EXPECT_EQ(NumberOf(history.Redo()), 1);
    EXPECT_EQ(NumberOf(history.Redo()), 2);
    EXPECT_EQ(NumberOf(history.Redo()), 3);
    EXPECT_EQ(history.Redo(), nullptr);
    EXPECT_EQ(history.GetCurrent(), 3);
}

TEST(EditHistory, AFullHistoryDropsItsOldestSnapshot)
{
    CEditHistory history = Recorded(15);
    std::vector<int> all;
    for (int n = 0; n <= 15; ++n)
        all.push_back(n);
    EXPECT_EQ(Slots(history), all);

    // 16th push: the base state goes, the newest 16 stay, still 15 undos.
    ASSERT_TRUE(history.Push(*Numbered(16)));
    EXPECT_EQ(history.GetCurrent(), 15);
    EXPECT_EQ(history.GetLast(), 15);
    for (int n = 0; n <= 15; ++n)
        all[size_t(n)] = n + 1;
    EXPECT_EQ(Slots(history), all);
    int undos = 0;
    const CTiledSnapshot* oldest = nullptr;
    // The loop ends on the null that Undo returns at slot 0, so oldest keeps the last snapshot
    // that was reached.
    while (const CTiledSnapshot* snapshot = history.Undo()) {
        oldest = snapshot;
        ++undos;
    }
    EXPECT_EQ(undos, 15);
    EXPECT_EQ(NumberOf(oldest), 1); // the first push's state

    // Many more pushes keep sliding the window.
    CEditHistory busy = Recorded(40);
    for (int n = 0; n <= 15; ++n)
        all[size_t(n)] = 25 + n;
    EXPECT_EQ(Slots(busy), all);
}

TEST(EditHistory, SnapshotsKeepTheirOwnSizes)
{
    CEditHistory history = Recorded(5);
    for (int n = 5; n >= 0; --n) {
        // The newest state is already current and no Undo would return it, so it is read from its
        // slot. From there each Undo steps down one number, to 0.
        const CTiledSnapshot* snapshot = n == 5 ? history.GetSnapshot(5) : history.Undo();
        ASSERT_NE(snapshot, nullptr);
        EXPECT_EQ(snapshot->GetWidth(), 1 + n % 3);
        EXPECT_EQ(snapshot->GetHeight(), 1 + n % 2);
        EXPECT_EQ(NumberOf(snapshot), n);
    }
}

TEST(EditHistory, CapacityIsClampedToASaneRange)
{
    // No room for edits: a push replaces the only snapshot and never allows undo.
    for (int32_t capacity : {0, -1, INT32_MIN}) {
        CEditHistory history = Recorded(3, capacity);
        EXPECT_EQ(history.GetSlots(), 1);
        // With one slot, images 1, 2 and 3 replace the base in turn and 3 is left.
        EXPECT_EQ(Slots(history), std::vector<int>{3});
        EXPECT_FALSE(history.CanUndo());
    }
    CEditHistory huge(INT32_MAX);
    EXPECT_EQ(huge.GetSlots(), CEditHistory::kMaxCapacity + 1);
    ASSERT_TRUE(huge.Reset(*Numbered(0)));
    ASSERT_TRUE(huge.Push(*Numbered(1)));
    EXPECT_EQ(NumberOf(huge.Undo()), 0);
    EXPECT_EQ(huge.GetSnapshot(-1), nullptr);
    EXPECT_EQ(huge.GetSnapshot(INT32_MAX), nullptr);
}

TEST(EditHistory, RecycledSnapshotsHoldTheirNewContents)
{
    // Same-size images, so every drop can lend its buffer to the next copy.
    auto image = CImageBuffer::CreateBlankImage(3, 2);
    CEditHistory history(2);
    image->Fill(0x010000);
    ASSERT_TRUE(history.Reset(*image));
    // Capacity 2 means three slots, full after image 3. Images 4, 5 and 6 then push out 1, 2 and
    // 3, and a recycled buffer that kept old pixels would show one of those numbers.
    for (uint32_t n = 2; n <= 6; ++n) {
        image->Fill(n << 16);
        ASSERT_TRUE(history.Push(*image));
    }
    EXPECT_EQ(Slots(history), (std::vector<int>{4, 5, 6}));
    EXPECT_EQ(NumberOf(history.Undo()), 5);
    image->Fill(0x090000);
    ASSERT_TRUE(history.Push(*image));  // reuses the undone state's buffer
    EXPECT_EQ(Slots(history), (std::vector<int>{4, 5, 9}));
    image->Fill(0x070000);
    // Reset starts from a full history here, so a recycled buffer must take image 7 while the
    // other two slots become empty.
    ASSERT_TRUE(history.Reset(*image));
    EXPECT_EQ(Slots(history), (std::vector<int>{7, -1, -1}));
}
