// The editor's images over random gesture sequences against a plain history
// of full copies: after every step the edit image must be the plain history's
// state and the display what a whole rebuild gives.
#include "MouseFixture.h"

#include "app/MainFrame.h"
#include "compose/ColorRange.h"
#include "compose/RegionCompose.h"
#include "image/PixelRegion.h"
#include "image/display/ImageDisplay.h"
#include "image/files/ImageFiles.h"

#include <QScreen>
#include <QTemporaryDir>

#include <random>

namespace {

// The straightforward history the tiled one replaces: full copies, the same
// slot and cursor rules.
class CPlainHistory {
  public:
    void Reset(const CImageBuffer& image)
    {
        m_slots.clear();
        m_slots.push_back(CImageBuffer::CreateCopy(image));
        m_nCurrent = 0;
    }
    void Push(const CImageBuffer& image)
    {
        m_slots.resize(size_t(m_nCurrent) + 1);
        m_slots.push_back(CImageBuffer::CreateCopy(image));
        if (m_slots.size() > size_t(CMosvelView::kHistoryCapacity) + 1)
            m_slots.erase(m_slots.begin());
        m_nCurrent = int(m_slots.size()) - 1;
    }
    bool Undo() { return m_nCurrent > 0 ? (--m_nCurrent, true) : false; }
    bool Redo() { return m_nCurrent + 1 < int(m_slots.size()) ? (++m_nCurrent, true) : false; }
    const CImageBuffer& Current() const { return *m_slots[size_t(m_nCurrent)]; }

    std::vector<std::unique_ptr<CImageBuffer>> m_slots;
    int m_nCurrent = 0;
};

class ViewTiledHistoryTest : public CMouseTest {
  protected:
    // A random point of the image inside the view (zoom 100, not scrolled).
    QPoint RandomPoint()
    {
        const QRect area = View()->ImageArea();
        const int w = std::min(area.width(), View()->m_pEdit->GetWidth());
        const int h = std::min(area.height(), View()->m_pEdit->GetHeight());
        return {int(m_random() % uint32_t(w)), int(m_random() % uint32_t(h))};
    }

    void RandomComposite(bool bFill)
    {
        SubMode(bFill ? IDC_SUB_FILL : IDC_SUB_WHOLE);
        SetTolerance(QString::number(m_random() % 40));
        Frame()->m_nEdgeSize = std::vector<int>{0, 1, 3, 5}[m_random() % 4];
        const QPoint p = RandomPoint();
        Click(p.x(), p.y());
    }

    // A stroke of a few moves; with bUndo an undo comes in the middle of it.
    void RandomStroke(bool bUndo)
    {
        SubMode(m_random() % 2 ? IDC_SUB_PAINT_EDIT : IDC_SUB_PAINT_WALL);
        Command(std::vector<int>{IDC_BRUSH_8, IDC_BRUSH_24, IDC_BRUSH_32, IDC_BRUSH_64}[m_random() % 4]);
        QPoint p = RandomPoint();
        Press(Qt::LeftButton, p.x(), p.y());
        const int moves = 1 + int(m_random() % 4);
        for (int i = 0; i < moves; ++i) {
            if (bUndo && i == moves / 2) {
                // Undo ends the stroke first, recorded as its release would,
                // and then undoes it; the rest of the drag paints nothing.
                m_plain.Push(*View()->m_pEdit);
                Command(ID_EDIT_UNDO);
                if (m_plain.Undo())
                    ExpectPlainState("undo within a stroke");
            }
            p = RandomPoint();
            Move(p.x(), p.y(), Qt::LeftButton);
        }
        Release(Qt::LeftButton, p.x(), p.y());
    }

    void RandomSelection()
    {
        const bool bRect = m_random() % 2;
        SubMode(bRect ? IDC_SUB_RECT_SELECT : IDC_SUB_FREE_SELECT);
        QPoint p = RandomPoint();
        Press(Qt::LeftButton, p.x(), p.y());
        for (int i = 0; i < 3; ++i) {
            p = RandomPoint();
            Move(p.x(), p.y(), Qt::LeftButton);
        }
        Release(Qt::LeftButton, p.x(), p.y());
    }

    void RightDrag()
    {
        SubMode(IDC_SUB_WHOLE);
        SetTolerance(QString::number(m_random() % 30));
        Frame()->m_nEdgeSize = std::vector<int>{0, 1, 3, 5}[m_random() % 4];
        const QPoint p = RandomPoint(), q = RandomPoint();
        Press(Qt::RightButton, p.x(), p.y());
        Move(q.x(), q.y(), Qt::RightButton);
        Release(Qt::RightButton, q.x(), q.y());
    }

    // The size panel's decide with the edit image halved or doubled.
    void Resize()
    {
        const CImageBuffer& edit = *View()->m_pEdit;
        const bool bHalve = edit.GetWidth() > 300;
        const int w = bHalve ? edit.GetWidth() / 2 : edit.GetWidth() * 2;
        const int h = bHalve ? edit.GetHeight() / 2 : edit.GetHeight() * 2;
        CControlPanel* pSize = Frame()->m_wndSizeBar->GetPanel();
        pSize->SetWindowText(IDC_EDIT_WIDTH, QString::number(w));
        pSize->SetWindowText(IDC_EDIT_HEIGHT, QString::number(h));
        pSize->SetWindowText(IDC_WALL_WIDTH, QStringLiteral("0"));
        pSize->SetWindowText(IDC_WALL_HEIGHT, QStringLiteral("0"));
        View()->OnSizeDecide();
    }

    void ExpectPlainState(const char* what)
    {
        CMosvelView& view = *View();
        ASSERT_TRUE(SamePixels(*view.m_pEdit, m_plain.Current())) << what;
        ASSERT_EQ(view.m_pHistory->GetCurrent(), m_plain.m_nCurrent) << what;
        ASSERT_EQ(view.m_pHistory->GetLast(), int(m_plain.m_slots.size()) - 1) << what;
        for (size_t i = 0; i < m_plain.m_slots.size(); ++i)
            ASSERT_TRUE(SamePixels(*view.m_pHistory->GetSnapshot(int(i))->ToImage(), *m_plain.m_slots[i]))
                << what << ", slot " << i;
        // The display rebuilt in part must be what a whole rebuild gives.
        const auto pShown = CImageBuffer::CreateCopy(*view.m_pDisplay);
        view.UpdateDisplay();
        ASSERT_TRUE(SamePixels(*view.m_pDisplay, *pShown)) << what;
        for (const CImageBuffer* pImage : {view.m_pDisplay.get(), view.m_pWallLayer.get()}) {
            ASSERT_EQ(pImage->GetWidth(), view.m_pEdit->GetWidth()) << what;
            ASSERT_EQ(pImage->GetHeight(), view.m_pEdit->GetHeight()) << what;
        }
        ASSERT_TRUE(SamePixels(*view.m_pWallLayer, *ExpectedLayer())) << what;
    }

    // Undo and Redo paint only what they rewrite, at once: what the window
    // shows then (its backing store, before any later paint) must be what
    // drawing the whole view gives. The screen is brought up to date first
    // (the fixture draws the display without painting).
    void UndoOrRedoAndExpectScreen(int nCommand)
    {
        QCoreApplication::processEvents();
        View()->repaint();
        Command(nCommand);
        CMosvelView& view = *View();
        const QRect area = view.ImageArea();
        const QPoint origin = view.mapTo(view.window(), area.topLeft());
        const QImage shown =
            view.screen()
                ->grabWindow(view.window()->winId(), origin.x(), origin.y(), area.width(), area.height())
                .toImage()
                .convertToFormat(QImage::Format_RGB32);
        const QImage whole = view.grab(area).toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(shown.size(), whole.size());
        ASSERT_TRUE(shown == whole) << (nCommand == ID_EDIT_UNDO ? "undo" : "redo")
                                    << " left the screen stale";
    }

    std::mt19937 m_random;
    CPlainHistory m_plain;
};

TEST_F(ViewTiledHistoryTest, RandomGesturesLeaveTheImagesOfThePlainHistory)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (uint32_t seed = 1; seed <= 4; ++seed) {
        SCOPED_TRACE(seed);
        m_random.seed(seed);
        // Several tiles across and down, partial ones at the right and bottom.
        // The last seed opens its edit image from a file, large enough that
        // the applied image, the display and the history's first state share
        // the decoded pages.
        if (seed < 4) {
            LoadEdit(600, 420);
        } else {
            auto pPicture = CImageBuffer::CreateBlankImage(810, 700);
            FillGradient(*pPicture);
            const std::string path = folder.filePath(QStringLiteral("opened.bmp")).toStdString();
            ASSERT_EQ(SaveToFile(*pPicture, path, "image/bmp", 100), ESaveError::None);
            ASSERT_TRUE(View()->OpenEditImageFile(QString::fromStdString(path)));
            ASSERT_TRUE(SamePixels(*View()->m_pEdit, *pPicture));
        }
        LoadWall(500, 460);
        View()->m_ptWallOffset = {-30, 20};
        BuildLayer();
        View()->m_bWallBlend = seed == 2;
        View()->UpdateDisplay();
        m_plain.Reset(*View()->m_pEdit);
        for (int step = 0; step < 60; ++step) {
            SCOPED_TRACE(step);
            CMosvelView& view = *View();
            // Colour composites need the applied image at the edit image's size.
            const bool bComposes = view.m_pApplied->GetWidth() == view.m_pEdit->GetWidth() &&
                                   view.m_pApplied->GetHeight() == view.m_pEdit->GetHeight();
            const uint32_t kind = m_random() % 16;
            bool bRecords = true;
            if (kind < 2) {
                RandomComposite(false);
                bRecords = bComposes;
            } else if (kind < 3) {
                RandomComposite(true);
                bRecords = bComposes;
            } else if (kind < 6) {
                RandomStroke(kind == 5);
                bRecords = kind != 5; // a stroke with an undo in it was recorded at the undo
            } else if (kind < 7) {
                RandomSelection();
                bRecords = false;
            } else if (kind < 8) {
                Command(IDC_CLEAR_SELECTION);
                bRecords = false;
            } else if (kind < 9) {
                RightDrag();
                bRecords = bComposes;
            } else if (kind < 10) {
                Resize();
            } else if (kind < 13) {
                UndoOrRedoAndExpectScreen(ID_EDIT_UNDO);
                m_plain.Undo();
                bRecords = false;
            } else {
                UndoOrRedoAndExpectScreen(ID_EDIT_REDO);
                m_plain.Redo();
                bRecords = false;
            }
            if (bRecords)
                m_plain.Push(*view.m_pEdit);
            ExpectPlainState("after the step");
            if (HasFatalFailure())
                return;
        }
    }
}

// The right-drag preview computes the whole composite only where the view
// shows it: every pixel shown must be the whole composite's, at every zoom and
// scroll position, for every edge size, with and without selections.
TEST_F(ViewTiledHistoryTest, PreviewShowsTheWholeCompositeWhereverTheViewLooks)
{
    enum class ESelection { None, Rect, Free };
    LoadEdit(700, 500);
    LoadWall(650, 520);
    View()->m_ptWallOffset = {25, -10};
    BuildLayer();
    SubMode(IDC_SUB_WHOLE);
    SetTolerance(QStringLiteral("30"));
    const std::vector<CPoint> star{{10, 10}, {690, 60}, {40, 490}, {350, 0}, {600, 450}};
    CMosvelView& view = *View();
    for (int zoom : {25, 50, 75, 100, 150, 200, 400}) {
        // The origin, odd positions and the farthest (scroll positions are clamped to their range).
        for (QPoint scroll : {QPoint(0, 0), QPoint(37, 23), QPoint(1 << 20, 1 << 20)}) {
            for (int edge = 0; edge <= 5; ++edge) {
                for (ESelection selection : {ESelection::None, ESelection::Rect, ESelection::Free}) {
                    SCOPED_TRACE(testing::Message()
                                 << "zoom " << zoom << " scroll " << scroll.x() << ',' << scroll.y()
                                 << " edge " << edge << " selection " << int(selection));
                    SetZoom(zoom);
                    view.m_pHScroll->SetScrollPos(scroll.x(), false);
                    view.m_pVScroll->SetScrollPos(scroll.y(), false);
                    Frame()->m_nEdgeSize = edge;
                    Frame()->m_nBlendLevel = edge % 3 == 2 ? 2 : 0;
                    view.m_nRectSelection = selection == ESelection::Rect ? 2 : 0;
                    view.m_rcSelection = {30, 40, 640, 380};
                    view.m_nFreeSelection = selection == ESelection::Free ? 2 : 0;
                    view.m_pFreePoints = std::make_unique<std::vector<CPoint>>(star);
                    view.m_nFreePoints = int(star.size());

                    Press(Qt::RightButton, 20, 15);
                    Move(29, 40, Qt::RightButton);
                    ASSERT_TRUE(view.m_bRightPreview);

                    // The whole composite, with the outline the display draws over it.
                    const CPoint seed = view.m_ptDrag;
                    const int t = 30 + view.ClientToImage(29, 40).x - seed.x;
                    const CImageBuffer& a = *view.m_pApplied;
                    const int r = a.GetRed(seed.x, seed.y), g = a.GetGreen(seed.x, seed.y),
                              b = a.GetBlue(seed.x, seed.y);
                    const int blend = Frame()->m_nBlendLevel;
                    auto expected = CImageBuffer::CreateCopy(*view.m_pEdit);
                    const CPixelRegion region =
                        CPixelRegion::FromPolygon(star.data(), int(star.size()), 700, 500);
                    if (selection == ESelection::None)
                        ComposeColorRange(*expected, a, *view.m_pWallLayer, r, g, b, t, t, t, blend, edge);
                    else if (selection == ESelection::Rect)
                        ComposeColorRangeInRect(*expected, a, *view.m_pWallLayer, r, g, b, t, t, t, blend,
                                                edge, view.m_rcSelection);
                    else
                        ComposeColorRangeInRegion(*expected, a, *view.m_pWallLayer, r, g, b, t, t, t, blend,
                                                  edge, region);
                    auto outlined = CImageBuffer::CreateCopy(*expected);
                    if (selection == ESelection::Rect)
                        outlined->InvertRect(30, 40, 610, 340);
                    else if (selection == ESelection::Free)
                        outlined->InvertPolygon(star.data(), int(star.size()));

                    const QRect area = view.ImageArea();
                    const int hPos = view.m_pHScroll->GetScrollPos(), vPos = view.m_pVScroll->GetScrollPos();
                    int shown = 0;
                    for (int y = 0; y < area.height(); ++y) {
                        const int iy = ViewToImage(y, vPos, zoom);
                        for (int x = 0; x < area.width(); ++x) {
                            const int ix = ViewToImage(x, hPos, zoom);
                            if (ix >= 700 || iy >= 500)
                                continue;
                            ++shown;
                            ASSERT_TRUE(SamePixel(*view.m_pDisplay, ix, iy, *outlined, ix, iy))
                                << "image pixel " << ix << ',' << iy;
                        }
                    }
                    ASSERT_GT(shown, 0);

                    // The release composes the whole image, as before.
                    Release(Qt::RightButton, 29, 40);
                    ASSERT_TRUE(SamePixels(*view.m_pEdit, *expected));
                    Command(ID_EDIT_UNDO);
                }
            }
        }
    }
}

} // namespace
