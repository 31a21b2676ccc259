// Undo and redo in the view: recording, restoring snapshots into the working
// images, the wall layer rebuilt, and the command states.
#include "EditingFixture.h"

namespace {

using ViewHistoryTest = CEditingTest;

TEST_F(ViewHistoryTest, UndoAndRedoRoundTripTheEditImage)
{
    LoadEditDirect(40, 30);
    CMosvelView& view = *View();
    const auto pOriginal = CImageBuffer::CreateCopy(*view.m_pEdit);
    MakeEdit(3, 4, 0xAA);
    MakeEdit(5, 6, 0xBB);
    const auto pEdited = CImageBuffer::CreateCopy(*view.m_pEdit);
    EXPECT_TRUE(view.m_bCanUndo);
    EXPECT_FALSE(view.m_bCanRedo);

    view.OnEditUndo();
    view.OnEditUndo();
    EXPECT_TRUE(SamePixels(*view.m_pEdit, *pOriginal));
    EXPECT_TRUE(SamePixels(*view.m_pDisplay, *pOriginal));
    EXPECT_FALSE(view.m_bCanUndo);
    EXPECT_TRUE(view.m_bCanRedo);

    view.OnEditRedo();
    view.OnEditRedo();
    EXPECT_TRUE(SamePixels(*view.m_pEdit, *pEdited));
    EXPECT_TRUE(view.m_bCanUndo);
    EXPECT_FALSE(view.m_bCanRedo);

    // Nothing more to redo: only the states are refreshed.
    view.OnEditRedo();
    EXPECT_TRUE(SamePixels(*view.m_pEdit, *pEdited));
    EXPECT_FALSE(view.m_bCanRedo);
}

TEST_F(ViewHistoryTest, AFurtherEditAfterUndoEndsRedo)
{
    LoadEditDirect(10, 10);
    CMosvelView& view = *View();
    MakeEdit(1, 1, 0xE1);
    view.OnEditUndo();
    EXPECT_TRUE(view.m_bCanRedo);
    MakeEdit(2, 2, 0xE2);
    EXPECT_TRUE(view.m_bCanUndo);
    EXPECT_FALSE(view.m_bCanRedo);
    view.OnEditRedo();
    EXPECT_EQ(view.m_pEdit->GetBlue(2, 2), 0xE2);
    EXPECT_EQ(view.m_pEdit->GetBlue(1, 1), 1) << "the undone edit stays undone";
}

TEST_F(ViewHistoryTest, SnapshotOfAnotherSizeResizesAllThreeWorkingImagesButNotTheApplied)
{
    LoadEditDirect(20, 10);
    CMosvelView& view = *View();
    // A resize recorded as an edit.
    auto pBig = CImageBuffer::CreateBlankImage(33, 17);
    FillPattern(*pBig);
    view.m_pEdit = CImageBuffer::CreateCopy(*pBig);
    view.m_pDisplay = CImageBuffer::CreateBlankImage(33, 17);
    view.m_pWallLayer = CImageBuffer::CreateBlankImage(33, 17);
    view.RecordEdit(*view.m_pEdit);

    view.OnEditUndo();
    for (const CImageBuffer* pImage : {view.m_pEdit.get(), view.m_pDisplay.get(), view.m_pWallLayer.get()}) {
        EXPECT_EQ(pImage->GetWidth(), 20);
        EXPECT_EQ(pImage->GetHeight(), 10);
    }
    EXPECT_EQ(view.m_pApplied->GetWidth(), 20);
    view.OnEditRedo();
    for (const CImageBuffer* pImage : {view.m_pEdit.get(), view.m_pDisplay.get(), view.m_pWallLayer.get()}) {
        EXPECT_EQ(pImage->GetWidth(), 33);
        EXPECT_EQ(pImage->GetHeight(), 17);
    }
    EXPECT_TRUE(SamePixels(*view.m_pEdit, *pBig));
    EXPECT_EQ(view.m_pApplied->GetWidth(), 20) << "the applied image keeps its size";
}

// Wall pixel (x + 5, y + 7) under layer pixel (x, y), black beyond the wall.
void ExpectLayerAtOffset57(const CMosvelView& view)
{
    const CImageBuffer& layer = *view.m_pWallLayer;
    for (int y = 0; y < layer.GetHeight(); ++y)
        for (int x = 0; x < layer.GetWidth(); ++x) {
            const bool bCovered = x + 5 < 18 && y + 7 < 15;
            EXPECT_EQ(layer.GetBlue(x, y), bCovered ? (x + 5) : 0) << x << ',' << y;
            EXPECT_EQ(layer.GetGreen(x, y), bCovered ? (y + 7) : 0) << x << ',' << y;
        }
}

// Records a resize of the edit image to w x h, as the size panel does.
void RecordResize(CMosvelView& view, int w, int h)
{
    view.m_pEdit = CImageBuffer::CreateBlankImage(w, h);
    FillPattern(*view.m_pEdit);
    view.m_pDisplay = CImageBuffer::CreateBlankImage(w, h);
    view.m_pWallLayer = CImageBuffer::CreateBlankImage(w, h);
    if (view.m_pWall)
        view.RebuildWallLayer();
    view.RecordEdit(*view.m_pEdit);
}

TEST_F(ViewHistoryTest, RestoringRebuildsTheWallLayerAtTheCurrentOffset)
{
    LoadEditDirect(16, 12);
    CMosvelView& view = *View();
    MakeEdit(0, 0, 9);

    // Without a wall the layer comes back black at the earlier size.
    RecordResize(view, 20, 20);
    view.OnEditUndo();
    ASSERT_EQ(view.m_pWallLayer->GetWidth(), 16);
    EXPECT_EQ(view.m_pWallLayer->GetRed(3, 3), 0);
    EXPECT_EQ(view.m_pWallLayer->GetBlue(15, 11), 0);

    // With one, the layer is made anew from the wall at the current offset.
    view.m_pWall = CImageBuffer::CreateBlankImage(18, 15);
    FillPattern(*view.m_pWall);
    view.m_ptWallOffset = {5, 7};
    view.RebuildWallLayer();
    view.OnEditRedo();
    ASSERT_EQ(view.m_pWallLayer->GetWidth(), 20);
    ExpectLayerAtOffset57(view);
    view.OnEditUndo();
    ASSERT_EQ(view.m_pWallLayer->GetWidth(), 16);
    ExpectLayerAtOffset57(view);
    // A step of the same size keeps the layer, which is already the wall at the offset.
    view.OnEditUndo();
    EXPECT_EQ(view.m_pEdit->GetBlue(0, 0), 0);
    ExpectLayerAtOffset57(view);
    EXPECT_EQ(view.m_ptWallOffset.x, 5);
    EXPECT_EQ(view.m_ptWallOffset.y, 7);
}

TEST_F(ViewHistoryTest, MenuAndToolBarFollowTheStates)
{
    LoadEditDirect(8, 8);
    MakeEdit(1, 1, 0xEE);
    Frame()->UpdateControlBars();
    EXPECT_TRUE(Frame()->FindToolBarAction(ID_EDIT_UNDO)->isEnabled());
    EXPECT_FALSE(Frame()->FindToolBarAction(ID_EDIT_REDO)->isEnabled());
    // The tool-bar button runs the handler.
    Frame()->FindToolBarAction(ID_EDIT_UNDO)->trigger();
    Frame()->UpdateControlBars();
    EXPECT_FALSE(Frame()->FindToolBarAction(ID_EDIT_UNDO)->isEnabled());
    EXPECT_TRUE(Frame()->FindToolBarAction(ID_EDIT_REDO)->isEnabled());
    EXPECT_EQ(View()->m_pEdit->GetBlue(1, 1), 1);
}

} // namespace
