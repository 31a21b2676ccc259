#pragma once

#include "EditingFixture.h"
#include "WindowFixture.h"

#include "ids/ResourceIds.h"
#include "image/ImageBuffer.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <cstring>
#include <vector>

// The edit image of the mouse tests: a smooth gradient, so that a tolerance
// of a few tens covers a band of pixels and every pixel's colour is unique.
inline void FillGradient(CImageBuffer& image)
{
    for (int y = 0; y < image.GetHeight(); ++y) {
        uint8_t* p = image.GetRow(y);
        for (int x = 0; x < image.GetWidth(); ++x, p += 4) {
            p[0] = static_cast<uint8_t>(2 * x);
            p[1] = static_cast<uint8_t>(3 * y);
            p[2] = static_cast<uint8_t>(x + y);
            p[3] = 0;
        }
    }
}

// The wall of the mouse tests: nothing like the gradient, and different at every pixel.
inline void FillWall(CImageBuffer& image)
{
    for (int y = 0; y < image.GetHeight(); ++y) {
        uint8_t* p = image.GetRow(y);
        for (int x = 0; x < image.GetWidth(); ++x, p += 4) {
            p[0] = static_cast<uint8_t>(255 - x);
            p[1] = static_cast<uint8_t>(200 - y);
            p[2] = static_cast<uint8_t>(7 * x + 13 * y);
            p[3] = 0;
        }
    }
}

inline std::vector<uint8_t> Bytes(const CImageBuffer& image)
{
    return std::vector<uint8_t>(image.GetBits(), image.GetBits() + image.GetByteCount());
}

inline bool SamePixel(const CImageBuffer& a, int ax, int ay, const CImageBuffer& b, int bx, int by)
{
    return a.GetRed(ax, ay) == b.GetRed(bx, by) && a.GetGreen(ax, ay) == b.GetGreen(bx, by) &&
           a.GetBlue(ax, ay) == b.GetBlue(bx, by);
}

// The whole editor with a small edit image loaded as opening one leaves it,
// driven by mouse events sent to the view.
class CMouseTest : public CEditorTest {
  protected:
    void SetUp() override
    {
        CEditorTest::SetUp();
        ASSERT_GE(View()->width(), 200);
        ASSERT_GE(View()->height(), 150);
    }

    // Edit, applied and display images of w x h, a black wall layer, the
    // history holding the opened image; zoom 100, scrolled to the origin.
    void LoadEdit(int w, int h)
    {
        CMosvelView& view = *View();
        view.m_pEdit = CImageBuffer::CreateBlankImage(w, h);
        FillGradient(*view.m_pEdit);
        view.m_pApplied = CImageBuffer::CreateCopy(*view.m_pEdit);
        view.m_pDisplay = CImageBuffer::CreateCopy(*view.m_pEdit);
        view.m_pWallLayer = CImageBuffer::CreateBlankImage(w, h);
        view.m_pHistory->Reset(*view.m_pEdit);
        SetZoom(100);
    }

    // A wall image of w x h, placed at the view's wall offset.
    void LoadWall(int w, int h)
    {
        CMosvelView& view = *View();
        view.m_pWall = CImageBuffer::CreateBlankImage(w, h);
        FillWall(*view.m_pWall);
        BuildLayer();
    }

    // The wall layer as it must be for the current wall and offset.
    std::unique_ptr<CImageBuffer> ExpectedLayer() const
    {
        const CMosvelView& view = *View();
        auto layer = CImageBuffer::CreateBlankImage(view.m_pEdit->GetWidth(), view.m_pEdit->GetHeight());
        layer->CopyFrom(*view.m_pWall, 0, 0, view.m_ptWallOffset.x, view.m_ptWallOffset.y,
                        view.m_pWall->GetWidth(), view.m_pWall->GetHeight());
        return layer;
    }

    void BuildLayer()
    {
        auto layer = ExpectedLayer();
        View()->m_pWallLayer->CopyFrom(*layer, 0, 0, 0, 0, layer->GetWidth(), layer->GetHeight());
    }

    void SetZoom(int nZoom)
    {
        View()->m_nZoom = nZoom;
        View()->m_pHScroll->SetScrollPos(0, false);
        View()->m_pVScroll->SetScrollPos(0, false);
        View()->LayoutScrollBars(View()->width(), View()->height());
    }

    void SetTolerances(const QString& red, const QString& green, const QString& blue)
    {
        CControlPanel* pRange = Frame()->m_wndRangeBar->GetPanel();
        pRange->SetWindowText(IDC_TOLERANCE_RED, red);
        pRange->SetWindowText(IDC_TOLERANCE_GREEN, green);
        pRange->SetWindowText(IDC_TOLERANCE_BLUE, blue);
    }
    void SetTolerance(const QString& text) { SetTolerances(text, text, text); }

    // Clicks a control of a bar as a person would.
    void ClickControl(CDialogBar* pBar, int nID)
    {
        QWidget* pControl = pBar->GetDlgItem(nID);
        ASSERT_TRUE(pControl);
        QTest::mouseClick(pControl, Qt::LeftButton);
    }

    // Sends a command as a bar or the menu sends it.
    void Command(int nID) { Frame()->RouteCommand(nID); }

    void SubMode(int nID) { Command(nID); }

    void Press(Qt::MouseButton button, int x, int y) { QTest::mousePress(View(), button, {}, QPoint(x, y)); }
    void Release(Qt::MouseButton button, int x, int y)
    {
        QTest::mouseRelease(View(), button, {}, QPoint(x, y));
    }
    void Click(int x, int y) { QTest::mouseClick(View(), Qt::LeftButton, {}, QPoint(x, y)); }
    // A move with whatever buttons are held (none, or those of a test press).
    void Move(int x, int y, Qt::MouseButtons buttons = Qt::NoButton)
    {
        QMouseEvent event(QEvent::MouseMove, QPointF(x, y), View()->mapToGlobal(QPointF(x, y)), Qt::NoButton,
                          buttons, Qt::NoModifier);
        QApplication::sendEvent(View(), &event);
    }

    int HistorySteps() const { return View()->m_pHistory->GetLast(); }
    bool ApplyEnabled() const { return Frame()->m_wndMainBar->GetDlgItem(IDC_APPLY_EDIT)->isEnabled(); }
    QString Readout() const { return Frame()->m_wndMainBar->GetPanel()->GetWindowText(IDC_COLOR_TEXT); }
};
