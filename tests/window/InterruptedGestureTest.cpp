// Gestures the mouse is taken away from: a modal prompt, another window or an
// open in the middle of a drag ends the drag as its release would at the last
// point reached (brush strokes, selections, wall positioning), or drops it
// (the right-button preview); no later move paints or previews.
#include "GestureState.h"
#include "MouseFixture.h"

#include "ids/ResourceIds.h"
#include "image/files/ImageFiles.h"
#include "platform/ModalNotice.h"

#include <QTemporaryDir>

#include <functional>
#include <optional>

namespace {

// One sub-mode's drag: the button, the press and the moves (client points).
struct CGesture {
    int nSubMode;
    int nCommand;
    Qt::MouseButton button;
    QPoint press;
    std::vector<QPoint> moves;
};

const CGesture s_gestures[] = {
    {0, IDC_SUB_WHOLE, Qt::RightButton, {70, 20}, {{80, 25}, {86, 31}}},
    {1, IDC_SUB_FILL, Qt::RightButton, {70, 20}, {{62, 25}, {58, 31}}},
    {2, IDC_SUB_PAINT_EDIT, Qt::LeftButton, {30, 30}, {{36, 33}, {45, 41}}},
    {3, IDC_SUB_PAINT_WALL, Qt::LeftButton, {30, 30}, {{36, 33}, {45, 41}}},
    {4, IDC_SUB_RECT_SELECT, Qt::LeftButton, {30, 30}, {{36, 33}, {45, 41}}},
    {5, IDC_SUB_FREE_SELECT, Qt::LeftButton, {30, 30}, {{36, 33}, {45, 41}}},
    {6, IDC_SUB_POSITION, Qt::LeftButton, {30, 30}, {{36, 33}, {45, 41}}},
};

class InterruptedGestureTest : public CMouseTest {
  protected:
    // A fresh edit image and wall, no selection, the wall at the origin.
    void Start(const CGesture& gesture)
    {
        LoadEdit(100, 80);
        CMosvelView& view = *View();
        view.m_ptWallOffset = CPoint{0, 0};
        view.m_nRectSelection = 0;
        view.m_nFreeSelection = 0;
        view.m_pFreePoints.reset();
        view.m_nFreePoints = 0;
        LoadWall(100, 80);
        // Paint the applied image over an edit image that differs from it, so
        // that every brush stamp shows.
        if (gesture.nSubMode == 2) {
            view.m_pEdit->Fill(0xFFFFFF);
            view.m_pHistory->Reset(*view.m_pEdit);
        }
        SetTolerance(QStringLiteral("30"));
        SubMode(gesture.nCommand);
        view.UpdateDisplay();
    }

    CGestureState State() const { return GestureState(*View()); }

    void PressAndMove(const CGesture& gesture)
    {
        Press(gesture.button, gesture.press.x(), gesture.press.y());
        for (QPoint pt : gesture.moves)
            Move(pt.x(), pt.y(), gesture.button);
    }

    // What a gesture ended by the mouse being taken away must leave: for a
    // left drag the state of the same drag released at its last point, for the
    // right-button preview the state before the press (nothing committed, the
    // preview gone).
    CGestureState Expected(const CGesture& gesture)
    {
        Start(gesture);
        if (gesture.button == Qt::RightButton)
            return State();
        PressAndMove(gesture);
        Release(gesture.button, gesture.moves.back().x(), gesture.moves.back().y());
        return State();
    }

    // After the interruption: the release comes late somewhere else, then the
    // pointer hovers and even drags with the button held: nothing changes.
    void ExpectLaterMovesChangeNothing(const CGesture& gesture)
    {
        const CGestureState after = State();
        Release(gesture.button, 90, 70);
        for (QPoint pt : {QPoint(20, 60), QPoint(75, 15), QPoint(50, 50)})
            Move(pt.x(), pt.y());
        Move(60, 40, gesture.button);
        Move(25, 20, gesture.button);
        EXPECT_TRUE(State() == after) << "a later move painted or previewed";
    }

    QString WriteImage(const QString& name, int w, int h, uint32_t nColour)
    {
        auto image = CImageBuffer::CreateBlankImage(w, h);
        image->Fill(nColour);
        const QString path = m_folder.filePath(name);
        EXPECT_EQ(SaveToFile(*image, path.toStdString(), "image/png", 80), ESaveError::None);
        return path;
    }

    void ActivateFrame()
    {
        Frame()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Frame()));
        ASSERT_TRUE(View()->isActiveWindow());
    }

    QTemporaryDir m_folder;
    CFilePrompt m_prompt;
};

TEST_F(InterruptedGestureTest, APromptOrAnotherWindowEndsTheGestureOfEverySubMode)
{
    QWidget other;
    other.resize(50, 50);
    other.show();
    struct CInterruption {
        const char* pszName;
        std::function<void()> interrupt;
    };
    const CInterruption interruptions[] = {
        {"message box", [] { AfxMessageBox(QStringLiteral("?"), MB_OKCANCEL); }},
        {"cancelled open dialog (Ctrl+O)",
         [this] { QTest::keyClick(Frame(), Qt::Key_O, Qt::ControlModifier); }},
        {"about box", [this] { Command(ID_APP_ABOUT); }},
        {"another window active",
         [&other] {
             other.activateWindow();
             ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
         }},
    };
    for (const CGesture& gesture : s_gestures) {
        for (const CInterruption& interruption : interruptions) {
            SCOPED_TRACE(testing::Message()
                         << "sub-mode " << gesture.nSubMode << ", " << interruption.pszName);
            ActivateFrame();
            const CGestureState expected = Expected(gesture);
            Start(gesture);
            PressAndMove(gesture);
            ASSERT_TRUE(View()->m_bDragging || View()->m_bRightPreview);
            const size_t nPrompts =
                m_prompt.m_messages.size() + m_prompt.m_fileDialogs.size() + size_t(m_prompt.m_nDialogs);
            interruption.interrupt();
            if (!other.isActiveWindow()) {
                EXPECT_EQ(m_prompt.m_messages.size() + m_prompt.m_fileDialogs.size() +
                              size_t(m_prompt.m_nDialogs),
                          nPrompts + 1)
                    << "the prompt ran";
            }
            EXPECT_TRUE(State() == expected);
            if (gesture.button == Qt::RightButton) {
                EXPECT_EQ(Bytes(*View()->m_pDisplay), Bytes(*View()->m_pEdit)) << "the preview is gone";
            }
            ExpectLaterMovesChangeNothing(gesture);
        }
    }
}

// The trial of the fault: a wall stroke, Ctrl+O opening another image while
// the button is held, the release, then plain hovering.
TEST_F(InterruptedGestureTest, HoveringAfterAnOpenDuringAStrokePaintsNothing)
{
    const CGesture& stroke = s_gestures[3];
    ActivateFrame();
    Start(stroke);
    PressAndMove(stroke);
    const QString path = WriteImage(QStringLiteral("other.png"), 120, 90, 0x336699);
    m_prompt.m_paths.push_back(path);
    m_prompt.m_nMessageAnswer = IDNO; // the stroke is not to be saved
    QTest::keyClick(Frame(), Qt::Key_O, Qt::ControlModifier);
    // The stroke ended before the question about unsaved changes, which knew of it.
    EXPECT_EQ(m_prompt.Texts(), QStringList{QStringLiteral("編集画像は保存されていません。保存しますか？")});
    ASSERT_EQ(View()->m_pEdit->GetWidth(), 120);
    const auto opened = Bytes(*View()->m_pEdit);
    EXPECT_FALSE(View()->m_bDragging);
    EXPECT_EQ(HistorySteps(), 0);

    Release(Qt::LeftButton, 60, 60);
    for (QPoint pt : {QPoint(10, 10), QPoint(50, 40), QPoint(100, 80), QPoint(20, 70)})
        Move(pt.x(), pt.y());
    EXPECT_EQ(Bytes(*View()->m_pEdit), opened);
    EXPECT_EQ(HistorySteps(), 0);
}

// Closing the window in the middle of a stroke on an image without other
// changes: the stroke ends first, so the question about unsaved changes is asked.
TEST_F(InterruptedGestureTest, TheQuestionBeforeClosingKnowsOfAStrokeInProgress)
{
    const CGesture& stroke = s_gestures[3];
    Start(stroke);
    View()->m_bEditModified = false;
    PressAndMove(stroke);
    m_prompt.m_nMessageAnswer = IDCANCEL;
    EXPECT_FALSE(Frame()->close());
    EXPECT_EQ(m_prompt.Texts(), QStringList{QStringLiteral("編集画像は保存されていません。保存しますか？")});
    EXPECT_FALSE(View()->m_bDragging);
    EXPECT_EQ(HistorySteps(), 1);
}

// Undo and Redo replace the images as an open does (Ctrl+Z can come while
// the button is held): the gesture ends first, so a stroke in progress is the
// step undone and a preview does not stay over a display rebuilt without it.
TEST_F(InterruptedGestureTest, UndoDuringAGestureEndsItFirst)
{
    for (const CGesture& gesture : s_gestures) {
        SCOPED_TRACE(gesture.nSubMode);
        Start(gesture);
        // One earlier step, which the undo must not take away when a stroke is in progress.
        SubMode(IDC_SUB_WHOLE);
        Click(80, 70);
        SubMode(gesture.nCommand);
        const auto afterClick = Bytes(*View()->m_pEdit);
        const int nSteps = HistorySteps();
        PressAndMove(gesture);
        Command(ID_EDIT_UNDO);
        EXPECT_FALSE(View()->m_bDragging || View()->m_bRightPreview);
        const bool bStroke = gesture.nSubMode == 2 || gesture.nSubMode == 3;
        if (bStroke) {
            EXPECT_EQ(Bytes(*View()->m_pEdit), afterClick) << "the stroke was the step undone";
            Command(ID_EDIT_REDO);
            EXPECT_EQ(HistorySteps(), nSteps + 1);
            EXPECT_NE(Bytes(*View()->m_pEdit), afterClick) << "and comes back with Redo";
        } else {
            EXPECT_EQ(View()->m_pHistory->GetCurrent(), nSteps - 1);
        }
        if (gesture.button == Qt::RightButton) {
            EXPECT_EQ(Bytes(*View()->m_pDisplay), Bytes(*View()->m_pEdit)) << "no preview left over";
        }
        ExpectLaterMovesChangeNothing(gesture);
    }
}

// An open reached without any prompt (as dropping a file does) ends the
// gesture before the images are replaced.
TEST_F(InterruptedGestureTest, AnOpenEndsTheGestureBeforeReplacingTheImages)
{
    const QString wallPath = WriteImage(QStringLiteral("wall.png"), 100, 80, 0x10E070);
    const QString editPath = WriteImage(QStringLiteral("edit.png"), 90, 70, 0x808080);
    for (const CGesture& gesture : s_gestures) {
        SCOPED_TRACE(gesture.nSubMode);
        // A new wall keeps the edit image: what the gesture made of it stays,
        // ended as its release would have ended it (or dropped, for the preview).
        const CGestureState expected = Expected(gesture);
        Start(gesture);
        PressAndMove(gesture);
        ASSERT_TRUE(View()->OpenWallImageFile(wallPath));
        CGestureState state = State();
        EXPECT_EQ(state.edit, expected.edit);
        EXPECT_EQ(state.nHistorySteps, expected.nHistorySteps);
        EXPECT_EQ(state.nRectSelection, expected.nRectSelection);
        EXPECT_EQ(state.rect, expected.rect);
        EXPECT_EQ(state.nFreeSelection, expected.nFreeSelection);
        EXPECT_EQ(state.points, expected.points);
        EXPECT_FALSE(state.bDragging || state.bRightPreview);
        ExpectLaterMovesChangeNothing(gesture);

        // A new edit image: the gesture is over and the new image is left alone.
        Start(gesture);
        PressAndMove(gesture);
        ASSERT_TRUE(View()->OpenEditImageFile(editPath));
        state = State();
        EXPECT_FALSE(state.bDragging || state.bRightPreview);
        EXPECT_EQ(state.nHistorySteps, 0);
        if (gesture.nSubMode != 6) {
            EXPECT_EQ(state.display, state.edit) << "no preview shows";
        }
        ExpectLaterMovesChangeNothing(gesture);
    }
}

// A move that arrives without the gesture's button (its release went to
// another program) ends the gesture at the last point before the move is seen.
TEST_F(InterruptedGestureTest, AMoveWithoutTheButtonEndsTheGesture)
{
    for (const CGesture& gesture : s_gestures) {
        SCOPED_TRACE(gesture.nSubMode);
        const CGestureState expected = Expected(gesture);
        Start(gesture);
        PressAndMove(gesture);
        Move(55, 45);
        EXPECT_TRUE(State() == expected);
        ExpectLaterMovesChangeNothing(gesture);
    }
}

TEST(ModalNotice, RunsEachLivingSubscriberOnceAndNotForAPromptOfItsOwn)
{
    int nFirst = 0, nSecond = 0;
    auto pFirst = std::make_unique<QObject>();
    QObject second;
    CModalNotice::Subscribe(pFirst.get(), [&] {
        ++nFirst;
        CModalNotice::Announce(); // a prompt raised while letting go
    });
    CModalNotice::Subscribe(&second, [&] { ++nSecond; });
    CModalNotice::Announce();
    EXPECT_EQ(nFirst, 1);
    EXPECT_EQ(nSecond, 1);
    pFirst.reset();
    CModalNotice::Announce();
    EXPECT_EQ(nFirst, 1);
    EXPECT_EQ(nSecond, 2);
    CModalNotice::Unsubscribe(&second);
    CModalNotice::Announce();
    EXPECT_EQ(nSecond, 2);
}

} // namespace
