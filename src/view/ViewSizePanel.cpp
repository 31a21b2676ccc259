// The size panel: quick buttons that only edit the numbers in the boxes, and
// "決定", which rescales the edit image and the wall image to them.
#include "view/MosvelView.h"

#include "compose/ScaledDraw.h"
#include "ids/ResourceIds.h"
#include "image/files/ImageFiles.h"
#include "platform/DialogBar.h"
#include "platform/Prompt.h"
#include "platform/WaitCursor.h"
#include "view/TextNumber.h"

#include <limits>
#include <optional>

namespace {

CControlPanel* SizePanel(const CMosvelView& view)
{
    CDialogBar* pSizeBar = view.GetBar(EViewBar::Size);
    return pSizeBar ? pSizeBar->GetPanel() : nullptr;
}

void SetPair(const CMosvelView& view, int nWidthID, int nHeightID, const char* pszWidth,
             const char* pszHeight)
{
    if (CControlPanel* pPanel = SizePanel(view)) {
        pPanel->SetWindowText(nWidthID, QString::fromLatin1(pszWidth));
        pPanel->SetWindowText(nHeightID, QString::fromLatin1(pszHeight));
    }
}

// n / 2, truncated toward zero.
void HalveBox(CControlPanel& panel, int nID)
{
    panel.SetWindowText(nID, QString::number(TextToInt(panel.GetWindowText(nID)) / 2));
}

// n * 2 in 32 bits. A number whose double leaves that range keeps its old
// text rather than wrapping round to a negative or a wrong size.
void DoubleBox(CControlPanel& panel, int nID)
{
    const int64_t nDouble = int64_t(TextToInt(panel.GetWindowText(nID))) * 2;
    if (nDouble >= std::numeric_limits<int32_t>::min() && nDouble <= std::numeric_limits<int32_t>::max())
        panel.SetWindowText(nID, QString::number(nDouble));
}

void HalvePair(const CMosvelView& view, int nWidthID, int nHeightID)
{
    if (CControlPanel* pPanel = SizePanel(view)) {
        HalveBox(*pPanel, nWidthID);
        HalveBox(*pPanel, nHeightID);
    }
}

void DoublePair(const CMosvelView& view, int nWidthID, int nHeightID)
{
    if (CControlPanel* pPanel = SizePanel(view)) {
        DoubleBox(*pPanel, nWidthID);
        DoubleBox(*pPanel, nHeightID);
    }
}

// A new black image of w x h, or null when that size is beyond what the file
// layer would ever decode or the memory is not there.
std::unique_ptr<CImageBuffer> CreateSized(int32_t w, int32_t h)
{
    if (int64_t(w) * h > kMaxImagePixels)
        return nullptr;
    return CImageBuffer::CreateBlankImage(w, h);
}

// The whole of source resampled into the whole of target.
void ScaleWhole(CImageBuffer& target, const CImageBuffer& source)
{
    DrawScaledFrom(target, source, 0, 0, target.GetWidth(), target.GetHeight(), 0, 0, source.GetWidth(),
                   source.GetHeight());
}

} // namespace

void CMosvelView::OnEdit640x480()
{
    SetPair(*this, IDC_EDIT_WIDTH, IDC_EDIT_HEIGHT, "640", "480");
}

void CMosvelView::OnEdit1024x768()
{
    SetPair(*this, IDC_EDIT_WIDTH, IDC_EDIT_HEIGHT, "1024", "768");
}

void CMosvelView::OnWall640x480()
{
    SetPair(*this, IDC_WALL_WIDTH, IDC_WALL_HEIGHT, "640", "480");
}

void CMosvelView::OnWall1024x768()
{
    SetPair(*this, IDC_WALL_WIDTH, IDC_WALL_HEIGHT, "1024", "768");
}

void CMosvelView::OnEditHalf()
{
    HalvePair(*this, IDC_EDIT_WIDTH, IDC_EDIT_HEIGHT);
}

void CMosvelView::OnEditDouble()
{
    DoublePair(*this, IDC_EDIT_WIDTH, IDC_EDIT_HEIGHT);
}

void CMosvelView::OnWallHalf()
{
    HalvePair(*this, IDC_WALL_WIDTH, IDC_WALL_HEIGHT);
}

void CMosvelView::OnWallDouble()
{
    DoublePair(*this, IDC_WALL_WIDTH, IDC_WALL_HEIGHT);
}

// Each pair rescales its own image; a box that holds no positive number leaves
// that image alone. Every new image is made before any old one is let go, so a
// size that cannot be made is refused with every image as it was.
void CMosvelView::OnSizeDecide()
{
    CControlPanel* pPanel = SizePanel(*this);
    if (!pPanel)
        return;
    const int32_t w = TextToInt(pPanel->GetWindowText(IDC_EDIT_WIDTH));
    const int32_t h = TextToInt(pPanel->GetWindowText(IDC_EDIT_HEIGHT));
    const int32_t wWall = TextToInt(pPanel->GetWindowText(IDC_WALL_WIDTH));
    const int32_t hWall = TextToInt(pPanel->GetWindowText(IDC_WALL_HEIGHT));
    const bool bEdit = m_pDisplay && m_pApplied && m_pEdit && w > 0 && h > 0;
    const bool bWall = m_pWall && wWall > 0 && hWall > 0;

    // A large size takes seconds to make and scale.
    std::optional<CWaitCursor> wait(std::in_place);
    std::unique_ptr<CImageBuffer> pEdit, pDisplay, pWall;
    std::shared_ptr<CImageBuffer> pLayer;
    bool bRefused = false;
    if (bEdit) {
        pEdit = CreateSized(w, h);
        pDisplay = pEdit ? CreateSized(w, h) : nullptr;
        pLayer = pDisplay && m_pWallLayer ? CreateWallLayer(w, h) : nullptr;
        bRefused = !pDisplay || (m_pWallLayer && !pLayer);
    }
    if (bWall && !bRefused) {
        pWall = CreateSized(wWall, hWall);
        bRefused = !pWall;
    }
    if (bRefused) {
        wait.reset(); // the message box gets the ordinary cursor
        AfxMessageBox(QStringLiteral("指定されたサイズの画像を作成できません"), MB_OK);
        return;
    }

    if (bEdit) {
        ScaleWhole(*pEdit, *m_pEdit);
        // The display is rebuilt from the edit image below; only a preview in
        // progress is kept, scaled like the rest.
        if (m_bRightPreview)
            ScaleWhole(*pDisplay, *m_pDisplay);
        // A wall layer that is rebuilt from the wall below need not be scaled.
        if (pLayer && !m_pWall)
            ScaleWhole(*pLayer, *m_pWallLayer);
        m_pEdit = std::move(pEdit);
        m_pDisplay = std::move(pDisplay);
        if (pLayer)
            m_pWallLayer = std::move(pLayer);
        // The applied image keeps its size until the next apply.
        RecordEdit(*m_pEdit);
        SetApplied(false);
    }
    if (bWall) {
        ScaleWhole(*pWall, *m_pWall);
        m_pWall = std::move(pWall);
        WallNumbersAreEditColours(); // scaled from the numbers shown
        // No history step: the history holds only the edit image.
        SetApplied(false);
    }
    if (m_pWallLayer && m_pWall)
        RebuildWallLayer();
    LayoutScrollBars(width(), height());
    UpdateDisplay();
    OnPaint();
}
