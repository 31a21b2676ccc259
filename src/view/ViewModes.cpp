// The mode radios, the panels each mode and sub-mode shows, and the zoom box.
#include "view/MosvelView.h"

#include "app/MainFrame.h"
#include "ids/ResourceIds.h"
#include "platform/Prompt.h"
#include "platform/WaitCursor.h"

#include <QComboBox>
#include <QLayout>

#include <initializer_list>

namespace {

// The leading decimal digits of text, as the usual conversion reads them; -1 without any.
int LeadingNumber(const QString& text)
{
    int nValue = 0;
    int nDigits = 0;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9') || nValue > 100000)
            break;
        nValue = nValue * 10 + (c.unicode() - '0');
        ++nDigits;
    }
    return nDigits > 0 ? nValue : -1;
}

// Shows pWanted (none when null) and hides the other bars. A bar that stays
// shown is not hidden on the way: that would lay out and draw the window again.
void ShowOnlyBar(CMainFrame& frame, std::initializer_list<CDialogBar*> bars, CDialogBar* pWanted)
{
    for (CDialogBar* pBar : bars) {
        if (pBar != pWanted)
            frame.ShowControlBar(pBar, false);
    }
    if (pWanted)
        frame.ShowControlBar(pWanted, true);
}

// Brings the frame's layout up to date at once, so that the view has its new
// size before the scroll bars are laid out (Qt would otherwise wait for the
// event loop).
void RecalcLayout(CMainFrame* pFrame)
{
    if (QLayout* pLayout = pFrame->layout())
        pLayout->activate();
}

} // namespace

void CMosvelView::OnModeCompose()
{
    m_nMode = 0;
    SwitchMode();
}

void CMosvelView::OnModePaint()
{
    m_nMode = 1;
    SwitchMode();
}

void CMosvelView::OnModeSize()
{
    m_nMode = 2;
    SwitchMode();
}

void CMosvelView::OnModeEffect()
{
    m_nMode = 3;
    SwitchMode();
}

void CMosvelView::OnModeText()
{
    m_nMode = 4;
    SwitchMode();
}

void CMosvelView::OnModeColor()
{
    m_nMode = 5;
    SwitchMode();
}

void CMosvelView::RestorePreviousMode()
{
    m_nMode = m_nPrevMode;
    CMainFrame* pFrame = GetMainFrame();
    if (!pFrame)
        return;
    CControlPanel* pModeBar = pFrame->m_wndModeBar->GetPanel();
    pModeBar->CheckDlgButton(IDC_MODE_COMPOSE, false);
    pModeBar->CheckDlgButton(IDC_MODE_SIZE, false);
    if (m_nPrevMode == 0)
        pModeBar->CheckDlgButton(IDC_MODE_COMPOSE, true);
    else if (m_nPrevMode == 2)
        pModeBar->CheckDlgButton(IDC_MODE_SIZE, true);
}

void CMosvelView::SwitchMode()
{
    CMainFrame* pFrame = GetMainFrame();
    if (!pFrame)
        return;

    // Leaving a mode with an edit pending: apply it first, or stay.
    if (m_nMode != m_nPrevMode && !m_bApplied) {
        const int nAnswer =
            CPrompt::Get().MessageBox(this, QStringLiteral("変更を適用します。よろしいですか？"),
                                      QStringLiteral("確認ダイアログ"), MB_OKCANCEL);
        // Cancelling the apply confirmation cancels the switch as well, so
        // that the composition never works on an applied image of another
        // size than the edit image.
        if (nAnswer == IDOK && ApplyEdit()) {
            // Applying has reset the history to the edit image already.
            m_bCanUndo = m_pHistory->CanUndo();
            m_bCanRedo = m_pHistory->CanRedo();
        } else {
            RestorePreviousMode();
        }
    }
    m_nPrevMode = m_nMode;

    CDialogBar* pModeBar = nullptr;
    if (m_nMode == 0) {
        pModeBar = pFrame->m_wndComposeBar;
    } else if (m_nMode == 2) {
        CControlPanel* pSizeBar = pFrame->m_wndSizeBar->GetPanel();
        if (m_pApplied) {
            pSizeBar->SetWindowText(IDC_EDIT_WIDTH, QString::number(m_pApplied->GetWidth()));
            pSizeBar->SetWindowText(IDC_EDIT_HEIGHT, QString::number(m_pApplied->GetHeight()));
        }
        if (m_pWall) {
            pSizeBar->SetWindowText(IDC_WALL_WIDTH, QString::number(m_pWall->GetWidth()));
            pSizeBar->SetWindowText(IDC_WALL_HEIGHT, QString::number(m_pWall->GetHeight()));
        }
        pModeBar = pFrame->m_wndSizeBar;
    }
    ShowOnlyBar(*pFrame, {pFrame->m_wndComposeBar, pFrame->m_wndSizeBar}, pModeBar);
    // The hidden modes 1, 3, 4 and 5 have no panel.
    UpdateComposePanel();
}

void CMosvelView::UpdateComposePanel()
{
    CMainFrame* pFrame = GetMainFrame();
    if (!pFrame)
        return;
    CDialogBar* pSubModeBar = nullptr;
    if (m_nMode == 0) {
        switch (m_nComposeMode) {
        case 0:
        case 1:
            pSubModeBar = pFrame->m_wndRangeBar;
            break;
        case 2:
        case 3:
            pSubModeBar = pFrame->m_wndBrushBar;
            break;
        case 4:
        case 5:
            pSubModeBar = pFrame->m_wndSelectBar;
            break;
        default:
            break; // position adjustment and the ignore region have no bottom bar
        }
    }
    ShowOnlyBar(*pFrame, {pFrame->m_wndRangeBar, pFrame->m_wndBrushBar, pFrame->m_wndSelectBar}, pSubModeBar);
    RecalcLayout(pFrame);
    LayoutScrollBars(width(), height());
    TakeZoomScroll();
    UpdateDisplay();
    OnPaint();
}

void CMosvelView::OnSelchangeZoom()
{
    CMainFrame* pFrame = GetMainFrame();
    if (!pFrame)
        return;
    auto* pZoom = qobject_cast<QComboBox*>(pFrame->m_wndMainBar->GetDlgItem(IDC_ZOOM));
    if (!pZoom)
        return;
    // Only an entry of the list sets the zoom; with none selected it stays.
    const int nIndex = pZoom->currentIndex();
    if (nIndex < 0)
        return;
    const int nZoom = LeadingNumber(pZoom->itemText(nIndex));
    if (nZoom <= 0)
        return;
    m_nZoom = nZoom;
    if (m_nZoom == s_nLastZoom)
        return;
    CWaitCursor wait;
    s_nLastZoom = m_nZoom;
    SwitchMode();
}

void CMosvelView::OnZoomNotification()
{
    // Typing into the zoom field, closing its list and ending a selection change nothing.
}
