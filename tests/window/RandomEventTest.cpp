// A few thousand random but plausible events through the real view, with two
// images open: presses, moves and releases of both buttons, every command id,
// radio and zoom changes, undo and redo, apply, open and save with random
// answers. After each event the view's state must hold together. Reproducible:
// the seed is in the test's name of each failure (QUORREL_RANDOM_SEED picks one).
#include "EditingFixture.h"

#include "ids/ResourceIds.h"
#include "platform/Controls.h"

#include <QApplication>
#include <QComboBox>
#include <QTest>

#include <cstdlib>
#include <random>

namespace {

// Every command a menu, key or bar control can send to the view or the frame.
constexpr int kCommands[] = {
    ID_OPEN_WALL_IMAGE,  ID_EDIT_UNDO,          ID_EDIT_REDO,       ID_FILE_OPEN,         ID_FILE_SAVE,
    ID_FILE_SAVE_AS,     ID_EDIT_UNDO_STANDARD, IDC_MODE_COMPOSE,   IDC_MODE_PAINT,       IDC_MODE_SIZE,
    IDC_MODE_COLOR,      IDC_MODE_EFFECT,       IDC_MODE_TEXT,      IDC_SUB_IGNORE_AREA,  IDC_SUB_POSITION,
    IDC_SUB_FREE_SELECT, IDC_SUB_RECT_SELECT,   IDC_SUB_PAINT_EDIT, IDC_SUB_FILL,         IDC_SUB_WHOLE,
    IDC_SUB_PAINT_WALL,  IDC_BLEND_STRONG,      IDC_BLEND_NONE,     IDC_BLEND_WEAK,       IDC_EDGE_NONE,
    IDC_EDGE_WEAK,       IDC_EDGE_MEDIUM,       IDC_EDGE_STRONG,    IDC_OPEN_EDIT_BUTTON, IDC_APPLY_EDIT,
    IDC_SAVE_AS_BUTTON,  IDC_SAVE_BUTTON,       IDC_WALL_BLEND,     IDC_BRUSH_8,          IDC_BRUSH_24,
    IDC_BRUSH_32,        IDC_BRUSH_64,          IDC_BRUSH_128,      IDC_BRUSH_256,        IDC_BRUSH_USER,
    IDC_CLEAR_SELECTION, IDC_EDIT_HALF,         IDC_EDIT_DOUBLE,    IDC_WALL_HALF,        IDC_WALL_DOUBLE,
    IDC_SIZE_DECIDE,
};
constexpr int kAnswers[] = {IDOK, IDCANCEL, IDYES, IDNO};

class RandomEventTest : public CEditingTest {
  protected:
    std::mt19937 m_random;
    std::vector<QString> m_files;

    int Pick(int nCount) { return std::uniform_int_distribution<int>(0, nCount - 1)(m_random); }

    QPoint RandomPoint()
    {
        // Mostly over the images, sometimes beyond the view.
        return QPoint(Pick(View()->width() + 40) - 20, Pick(View()->height() + 40) - 20);
    }

    void Mouse()
    {
        const Qt::MouseButton button = Pick(2) ? Qt::LeftButton : Qt::RightButton;
        const QPoint point = RandomPoint();
        switch (Pick(3)) {
        case 0:
            QTest::mousePress(View(), button, {}, point);
            break;
        case 1: {
            QMouseEvent event(QEvent::MouseMove, QPointF(point), View()->mapToGlobal(QPointF(point)),
                              Qt::NoButton, QApplication::mouseButtons(), Qt::NoModifier);
            QApplication::sendEvent(View(), &event);
            break;
        }
        default:
            QTest::mouseRelease(View(), button, {}, point);
            break;
        }
    }

    void Zoom()
    {
        auto* pZoom = qobject_cast<QComboBox*>(Frame()->m_wndMainBar->GetDlgItem(IDC_ZOOM));
        ASSERT_TRUE(pZoom);
        pZoom->setCurrentIndex(Pick(pZoom->count()));
        Frame()->RouteCommand(IDC_ZOOM, CBN_SELCHANGE);
    }

    void Command()
    {
        // Open and save dialogs choose among the files, a missing one and cancel.
        m_prompt.m_paths.clear();
        const int nChoice = Pick(int(m_files.size()) + 2);
        if (nChoice < int(m_files.size()))
            m_prompt.m_paths.push_back(m_files[size_t(nChoice)]);
        else if (nChoice == int(m_files.size()))
            m_prompt.m_paths.push_back(FilePath(QStringLiteral("missing.png")));
        m_prompt.m_nMessageAnswer = kAnswers[Pick(4)];
        m_prompt.m_onDialog = [this](CDialog&) { return Pick(2) ? IDOK : IDCANCEL; };
        Frame()->RouteCommand(kCommands[Pick(int(std::size(kCommands)))]);
    }

    // The view's state holds together.
    void ExpectConsistent(const std::string& where)
    {
        SCOPED_TRACE(where);
        const CMosvelView& view = *View();
        const bool bEdit = view.m_pEdit != nullptr;
        ASSERT_EQ(view.m_pApplied != nullptr, bEdit);
        ASSERT_EQ(view.m_pDisplay != nullptr, bEdit);
        ASSERT_EQ(view.m_pWallLayer != nullptr, bEdit);
        if (bEdit) {
            ASSERT_FALSE(view.m_pEdit->IsEmpty());
            ASSERT_EQ(view.m_pDisplay->GetWidth(), view.m_pEdit->GetWidth());
            ASSERT_EQ(view.m_pDisplay->GetHeight(), view.m_pEdit->GetHeight());
            ASSERT_EQ(view.m_pWallLayer->GetWidth(), view.m_pEdit->GetWidth());
            ASSERT_EQ(view.m_pWallLayer->GetHeight(), view.m_pEdit->GetHeight());
        }
        if (view.m_pWall) {
            ASSERT_FALSE(view.m_pWall->IsEmpty());
        }
        if (bEdit) {
            // Whether it is the wall itself or pixels of its own, the layer is
            // the wall at the offset, black where the wall does not reach.
            auto pPlain = CImageBuffer::CreateBlankImage(view.m_pEdit->GetWidth(), view.m_pEdit->GetHeight());
            ASSERT_TRUE(pPlain);
            if (view.m_pWall)
                pPlain->CopyFrom(*view.m_pWall, 0, 0, view.m_ptWallOffset.x, view.m_ptWallOffset.y,
                                 view.m_pWall->GetWidth(), view.m_pWall->GetHeight());
            ASSERT_TRUE(SamePixels(*view.m_pWallLayer, *pPlain));
        }
        const CEditHistory& history = *view.m_pHistory;
        ASSERT_GE(history.GetCurrent(), 0);
        ASSERT_LE(history.GetCurrent(), history.GetLast());
        ASSERT_LT(history.GetLast(), 16);
        ASSERT_EQ(view.m_bCanUndo, history.CanUndo());
        ASSERT_EQ(view.m_bCanRedo, history.CanRedo());
        ASSERT_EQ(Frame()->m_wndMainBar->GetDlgItem(IDC_APPLY_EDIT)->isEnabled(), !view.m_bApplied);
        ASSERT_GE(view.m_nRectSelection, 0);
        ASSERT_LE(view.m_nRectSelection, 2);
        ASSERT_GE(view.m_nFreeSelection, 0);
        ASSERT_LE(view.m_nFreeSelection, 2);
        ASSERT_EQ(view.m_pFreePoints ? int(view.m_pFreePoints->size()) : 0, view.m_nFreePoints);
        auto* pZoom = qobject_cast<QComboBox*>(Frame()->m_wndMainBar->GetDlgItem(IDC_ZOOM));
        bool bListed = false;
        const QString zoom = QString::number(view.m_nZoom);
        for (int i = 0; i < pZoom->count(); ++i) {
            const QString item = pZoom->itemText(i);
            bListed = bListed ||
                      (item.startsWith(zoom) && (item.size() == zoom.size() || !item[zoom.size()].isDigit()));
        }
        ASSERT_TRUE(bListed) << view.m_nZoom;
    }
};

TEST_F(RandomEventTest, TheViewHoldsTogetherThroughRandomEvents)
{
    std::vector<unsigned> seeds = {1, 2, 3};
    if (const char* seed = std::getenv("QUORREL_RANDOM_SEED"))
        seeds = {unsigned(std::strtoul(seed, nullptr, 10))};
    m_files = {WritePattern(QStringLiteral("edit.png"), 48, 36),
               WritePattern(QStringLiteral("wall.bmp"), 30, 50, 7),
               WritePattern(QStringLiteral("other.gif"), 20, 12, 3),
               // A wall of the edit image's size, which the layer can be at offset 0.
               WritePattern(QStringLiteral("same.png"), 48, 36, 5), FilePath(QStringLiteral("saved.png"))};
    constexpr int kEvents = 1000;
    for (unsigned seed : seeds) {
        m_random.seed(seed);
        OpenEdit(m_files[0]);
        OpenWall(m_files[seed % 2 ? 1 : 3]);
        for (int i = 0; i < kEvents; ++i) {
            const int nKind = Pick(10);
            if (nKind < 6)
                Mouse();
            else if (nKind == 6)
                Zoom();
            else
                Command();
            ExpectConsistent("seed " + std::to_string(seed) + ", event " + std::to_string(i));
            if (HasFatalFailure())
                return;
        }
        // Let go of any button still held before the next seed.
        QTest::mouseRelease(View(), Qt::LeftButton, {}, QPoint(1, 1));
        QTest::mouseRelease(View(), Qt::RightButton, {}, QPoint(1, 1));
    }
}

} // namespace
