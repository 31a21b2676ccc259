/*
 * Runs the view's life from construction through OnCreate to OnDestroy, and sorts its mouse
 * events. OnCreate loads the settings, background and controls; OnDestroy writes the settings back
 * and releases the images and history. Each mouse event is noted first, then offered to panning,
 * and reaches the button or move handlers only if panning declines it.
 */
#include "view/MosvelView.h"

#include "ids/ResourceIds.h"
#include "image/files/ImageFiles.h"
#include "platform/ModalNotice.h"
#include "settings/SettingsFile.h"
#include "view/ViewRecovery.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>

int CMosvelView::s_nLastZoom = 100;

CMosvelView::CMosvelView(QWidget* pParent) : QWidget(pParent)
{
    m_pHistory = std::make_unique<CEditHistory>(kHistoryCapacity);
    // The handler captures this view, so the destructor unsubscribes before it takes anything
    // down.
    CModalNotice::Subscribe(this, [this] { EndInterruptedGesture(); });
    // The view paints every pixel itself; Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Moves are delivered even while no button is held.
    setMouseTracking(true);
    // A click gives the view the keyboard, so that Space can be held for panning.
    setFocusPolicy(Qt::ClickFocus);
    WatchSpaceKey();
}

CMosvelView::~CMosvelView()
{
    CModalNotice::Unsubscribe(this);
    // A view that never went through OnCreate skips the teardown, so it does not overwrite the
    // stored settings with values it never read.
    if (m_bCreated && !m_bDestroyed)
        OnDestroy();
}

void CMosvelView::SetHost(CViewHost* pHost)
{
    m_pHost = pHost;
    // Passing null detaches the view from its host and switches the idle watch off as well.
    WatchIdle(pHost != nullptr);
    UpdateTitle();
}

QWidget* CMosvelView::DialogOwner() const
{
    return m_pHost ? m_pHost->GetWindow() : nullptr;
}

CDialogBar* CMosvelView::GetBar(EViewBar eBar) const
{
    return m_pHost ? m_pHost->GetBar(eBar) : nullptr;
}

int CMosvelView::OnCreate()
{
    ReadSettings();
    // The grey background, as large as the screen.
    QSize screen(0, 0);
    // Without a primary screen the size stays 0 by 0, and the null check before Fill covers a
    // buffer that could not be made.
    if (const QScreen* pScreen = QGuiApplication::primaryScreen())
        screen = pScreen->size();
    m_pBackBuffer = CImageBuffer::CreateBlankImage(screen.width(), screen.height());
    m_pBrush = LoadImageResource(IDB_BRUSH_8);
    if (m_pBackBuffer)
        m_pBackBuffer->Fill(kBackgroundColour);
    CreateScrollBars();
    CreateZoomKeys();
    // Set last, since the destructor takes this flag as the sign that there is something to tear
    // down.
    m_bCreated = true;
    return 0;
}

void CMosvelView::CreateScrollBars()
{
    m_pHScroll = new CScrollBarCtrl(Qt::Horizontal, IDC_VIEW_SCROLLBAR, this);
    m_pVScroll = new CScrollBarCtrl(Qt::Vertical, IDC_VIEW_SCROLLBAR, this);
    for (CScrollBarCtrl* pBar : {m_pHScroll, m_pVScroll}) {
        pBar->setGeometry(0, 0, 0, 0);
        pBar->SetScrollHandler([this](int nSBCode, int nPos, CScrollBarCtrl* pScrollBar) {
            OnScroll(nSBCode, nPos, pScrollBar);
        });
        pBar->show();
    }
    // During start-up there is no main window yet, so this changes nothing.
    SwitchMode();
}

void CMosvelView::OnDestroy()
{
    // OnDestroy can be called directly and the destructor checks the same flag, so the teardown
    // and the settings write happen once.
    if (m_bDestroyed)
        return;
    m_bDestroyed = true;
    // An orderly end: nothing is left that the journal would have to keep.
    if (m_pRecovery) {
        // The recovery is stopped and released while the images and history still exist; they are
        // reset further down.
        m_pRecovery->Stop();
        m_pRecovery.reset();
    }
    WriteSettings();
    m_pBackBuffer.reset();
    m_pEdit.reset();
    m_pDisplay.reset();
    m_pApplied.reset();
    m_pBrush.reset();
    m_pWallLayer.reset();
    m_pWall.reset();
    m_pHistory.reset();
    m_pFreePoints.reset();
}

void CMosvelView::ReadSettings()
{
    m_bNoConfirmApply = CSettingsFile::ReadNoConfirmApply(CSettingsFile::DefaultPath());
}

void CMosvelView::WriteSettings()
{
    CSettingsFile::WriteNoConfirmApply(CSettingsFile::DefaultPath(), m_bNoConfirmApply);
}

void CMosvelView::mousePressEvent(QMouseEvent* pEvent)
{
    // The position is noted before panning may take the event, so it stays current during a pan
    // too.
    NotePointer(EventClientPoint(pEvent->position()));
    if (PanPress(*pEvent))
        return;
    const QPoint point = EventClientPoint(pEvent->position());
    if (pEvent->button() == Qt::LeftButton)
        OnLButtonDown(point.x(), point.y());
    else if (pEvent->button() == Qt::RightButton)
        OnRButtonDown(point.x(), point.y());
}

void CMosvelView::mouseReleaseEvent(QMouseEvent* pEvent)
{
    NotePointer(EventClientPoint(pEvent->position()));
    // A release that panning takes ends here and does not reach the button-up handlers.
    if (PanRelease(*pEvent))
        return;
    const QPoint point = EventClientPoint(pEvent->position());
    if (pEvent->button() == Qt::LeftButton)
        OnLButtonUp(point.x(), point.y());
    else if (pEvent->button() == Qt::RightButton)
        OnRButtonUp(point.x(), point.y());
}

void CMosvelView::mouseMoveEvent(QMouseEvent* pEvent)
{
    NotePointer(EventClientPoint(pEvent->position()));
    if (PanMove(*pEvent))
        return;
    const QPoint point = EventClientPoint(pEvent->position());
    OnMouseMove(point.x(), point.y());
}
