// The mode radios, the panels each mode and sub-mode shows, and the zoom box.
#include "view/MosvelView.h"

#include "ids/ResourceIds.h"
#include "platform/DialogBar.h"
#include "platform/Prompt.h"
#include "platform/WaitCursor.h"
#include "view/ViewStates.h"

#include <QComboBox>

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
void ShowOnlyBar(CViewHost& host, std::initializer_list<EViewBar> bars, CDialogBar* pWanted)
{
    for (EViewBar eBar : bars) {
        CDialogBar* pBar = host.GetBar(eBar);
        if (pBar != pWanted)
            host.ShowBar(pBar, false);
    }
    if (pWanted)
        host.ShowBar(pWanted, true);
}

} // namespace

void CMosvelView::OnModeCompose()
{
    m_nMode = kModeCompose;
    SwitchMode();
}

void CMosvelView::OnModePaint()
{
    m_nMode = kModePaint;
    SwitchMode();
}

void CMosvelView::OnModeSize()
{
    m_nMode = kModeSize;
    SwitchMode();
}

void CMosvelView::OnModeEffect()
{
    m_nMode = kModeEffect;
    SwitchMode();
}

void CMosvelView::OnModeText()
{
    m_nMode = kModeText;
    SwitchMode();
}

void CMosvelView::OnModeColor()
{
    m_nMode = kModeColor;
    SwitchMode();
}

void CMosvelView::RestorePreviousMode()
{
    m_nMode = m_nPrevMode;
    if (!m_pHost)
        return;
    CControlPanel* pModeBar = m_pHost->GetBar(EViewBar::Mode)->GetPanel();
    pModeBar->CheckDlgButton(IDC_MODE_COMPOSE, false);
    pModeBar->CheckDlgButton(IDC_MODE_SIZE, false);
    if (m_nPrevMode == kModeCompose)
        pModeBar->CheckDlgButton(IDC_MODE_COMPOSE, true);
    else if (m_nPrevMode == kModeSize)
        pModeBar->CheckDlgButton(IDC_MODE_SIZE, true);
}

void CMosvelView::SwitchMode()
{
    if (!m_pHost)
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
    if (m_nMode == kModeCompose) {
        pModeBar = m_pHost->GetBar(EViewBar::Compose);
    } else if (m_nMode == kModeSize) {
        CControlPanel* pSizeBar = m_pHost->GetBar(EViewBar::Size)->GetPanel();
        if (m_pApplied) {
            pSizeBar->SetWindowText(IDC_EDIT_WIDTH, QString::number(m_pApplied->GetWidth()));
            pSizeBar->SetWindowText(IDC_EDIT_HEIGHT, QString::number(m_pApplied->GetHeight()));
        }
        if (m_pWall) {
            pSizeBar->SetWindowText(IDC_WALL_WIDTH, QString::number(m_pWall->GetWidth()));
            pSizeBar->SetWindowText(IDC_WALL_HEIGHT, QString::number(m_pWall->GetHeight()));
        }
        pModeBar = m_pHost->GetBar(EViewBar::Size);
    }
    ShowOnlyBar(*m_pHost, {EViewBar::Compose, EViewBar::Size}, pModeBar);
    // The hidden modes have no panel.
    UpdateComposePanel();
}

void CMosvelView::UpdateComposePanel()
{
    if (!m_pHost)
        return;
    CDialogBar* pSubModeBar = nullptr;
    if (m_nMode == kModeCompose) {
        switch (m_nComposeMode) {
        case kSubWhole:
        case kSubFill:
            pSubModeBar = m_pHost->GetBar(EViewBar::Range);
            break;
        case kSubPaintEdit:
        case kSubPaintWall:
            pSubModeBar = m_pHost->GetBar(EViewBar::Brush);
            break;
        case kSubRectSelect:
        case kSubFreeSelect:
            pSubModeBar = m_pHost->GetBar(EViewBar::Select);
            break;
        default:
            break; // position adjustment and the ignore region have no bottom bar
        }
    }
    ShowOnlyBar(*m_pHost, {EViewBar::Range, EViewBar::Brush, EViewBar::Select}, pSubModeBar);
    m_pHost->RecalcLayout();
    LayoutScrollBars(width(), height());
    TakeZoomScroll();
    UpdateDisplay();
    OnPaint();
}

void CMosvelView::OnSelchangeZoom()
{
    if (!m_pHost)
        return;
    auto* pZoom = qobject_cast<QComboBox*>(m_pHost->GetBar(EViewBar::Main)->GetDlgItem(IDC_ZOOM));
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
