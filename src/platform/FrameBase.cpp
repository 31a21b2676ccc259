/*
 * Routes command ids from menus, tool-bar actions and accelerators to the active view, the frame
 * and the application, in that order, and brings the state of the user interface back along the
 * same chain. A QAction carries its id in its data, which the refresh loops read to wrap the
 * action in a short-lived CCmdUI for RouteUpdate. Menus refresh on opening, control bars just
 * before the event loop blocks. DetachCommandTargets ends both routing and refreshing, and nothing
 * here turns them on again.
 */
#include "platform/FrameBase.h"

#include "platform/ApplicationBase.h"
#include "platform/DialogBar.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QMenu>
#include <QShortcut>

namespace {

// Applies a state handler's answer to a menu item or tool-bar button. setChecked emits toggled but
// not triggered, so a refresh never sends the command itself.
class CActionCmdUI : public CCmdUI {
  public:
    CActionCmdUI(int nID, QAction* pAction) : CCmdUI(nID), m_pAction(pAction) {}
    void Enable(bool bOn) override { m_pAction->setEnabled(bOn); }
    void SetCheck(int nCheck) override
    {
        if (m_pAction->isCheckable())
            m_pAction->setChecked(nCheck != 0);
    }

  private:
    QAction* m_pAction;
};

class CControlCmdUI : public CCmdUI {
  public:
    CControlCmdUI(int nID, QWidget* pWnd, CControlPanel* pPanel) : CCmdUI(nID), m_pWnd(pWnd), m_pPanel(pPanel)
    {
    }
    void Enable(bool bOn) override { m_pWnd->setEnabled(bOn); }
    // Shows the state only, as the program's own change: no command is sent.
    void SetCheck(int nCheck) override { m_pPanel->CheckDlgButton(m_nID, nCheck != 0); }

  private:
    QWidget* m_pWnd;
    CControlPanel* m_pPanel;
};

// Records only whether the element would be enabled.
class CProbeCmdUI : public CCmdUI {
  public:
    explicit CProbeCmdUI(int nID) : CCmdUI(nID) {}
    void Enable(bool bOn) override { m_bEnabled = bOn; }
    // Starts true, so a state handler that doesn't call Enable leaves the accelerator working.
    bool m_bEnabled = true;
};

} // namespace

CFrameBase::CFrameBase()
{
    // Needs the application object to exist first: without a dispatcher no connection is made, and
    // the bars are not refreshed on idle.
    if (QAbstractEventDispatcher* pDispatcher = QAbstractEventDispatcher::instance(thread()))
        connect(pDispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] { UpdateControlBars(); });
}

CFrameBase::~CFrameBase() = default;

void CFrameBase::DetachCommandTargets()
{
    m_bDetached = true;
    m_pActiveView = nullptr;
    // Drops every connection from the dispatcher to this frame, so aboutToBlock can no longer
    // reach it during teardown.
    if (QAbstractEventDispatcher* pDispatcher = QAbstractEventDispatcher::instance(thread()))
        disconnect(pDispatcher, nullptr, this, nullptr);
}

CCmdTarget* CFrameBase::RouteCommand(int nID, int nCode)
{
    if (m_bDetached)
        return nullptr;
    // A target that returns false passes the command on; the first to return true ends the search.
    if (m_pActiveView && m_pActiveView->OnCmdMsg(nID, nCode))
        return m_pActiveView;
    if (OnCmdMsg(nID, nCode))
        return this;
    CApplicationBase* pApp = CApplicationBase::GetCurrent();
    if (pApp && pApp->OnCmdMsg(nID, nCode))
        return pApp;
    return nullptr;
}

// Asks only whether a handler is bound and runs none, so it can be used during a refresh.
bool CFrameBase::AnyTargetHandles(int nID)
{
    CApplicationBase* pApp = CApplicationBase::GetCurrent();
    return (m_pActiveView && m_pActiveView->HasCommandHandler(nID)) || HasCommandHandler(nID) ||
           (pApp && pApp->HasCommandHandler(nID));
}

void CFrameBase::RouteUpdate(int nID, CCmdUI* pCmdUI, bool bDisableIfNoHandler)
{
    if (m_bDetached)
        return;
    if (m_pActiveView && m_pActiveView->OnUpdateCmdUI(nID, pCmdUI))
        return;
    if (OnUpdateCmdUI(nID, pCmdUI))
        return;
    CApplicationBase* pApp = CApplicationBase::GetCurrent();
    if (pApp && pApp->OnUpdateCmdUI(nID, pCmdUI))
        return;
    // Reached only when no target has a state handler. With the flag false the element keeps its
    // current state.
    if (bDisableIfNoHandler)
        pCmdUI->Enable(AnyTargetHandles(nID));
}

QAction* CFrameBase::CreateCommandAction(int nID, const QString& text, QObject* pParent)
{
    auto* pAction = new QAction(text, pParent);
    pAction->setData(nID);
    connect(pAction, &QAction::triggered, this, [this, nID] { RouteCommand(nID); });
    return pAction;
}

// Returns 0 for an action without a numeric id, such as a separator or submenu entry; callers skip
// those, so 0 can't serve as a command id.
int CFrameBase::CommandIdOf(const QAction* pAction)
{
    bool bOk = false;
    const int nID = pAction->data().toInt(&bOk);
    return bOk ? nID : 0;
}

// Covers this menu's direct items only; a submenu must be registered separately.
void CFrameBase::RegisterMenu(QMenu* pMenu)
{
    connect(pMenu, &QMenu::aboutToShow, this, [this, pMenu] { UpdateMenu(pMenu); });
}

void CFrameBase::RegisterToolBarAction(QAction* pAction)
{
    // The pointer is stored, not owned, and there is no removal: the action must live until
    // DetachCommandTargets stops the refreshes. The same holds for dialog bars.
    m_toolBarActions.push_back(pAction);
}

void CFrameBase::RegisterDialogBar(CDialogBar* pBar)
{
    m_dialogBars.push_back(pBar);
}

void CFrameBase::AddAccelerator(const QKeySequence& keys, int nID)
{
    // Qt treats a key sequence bound twice in the same window as ambiguous and doesn't emit
    // activated, so each key must be added once.
    auto* pShortcut = new QShortcut(keys, this);
    connect(pShortcut, &QShortcut::activated, this, [this, nID] {
        // A key does nothing while its command is disabled, as the menu item would.
        CProbeCmdUI probe(nID);
        RouteUpdate(nID, &probe, true);
        if (probe.m_bEnabled)
            RouteCommand(nID);
    });
}

void CFrameBase::UpdateMenu(QMenu* pMenu)
{
    for (QAction* pAction : pMenu->actions()) {
        const int nID = CommandIdOf(pAction);
        if (nID == 0 || pAction->isSeparator())
            continue;
        CActionCmdUI ui(nID, pAction);
        RouteUpdate(nID, &ui, true);
    }
}

void CFrameBase::UpdateControlBars()
{
    // A state handler that runs an event loop of its own would bring aboutToBlock back here; the
    // flag stops that nested refresh.
    if (m_bUpdating || m_bDetached)
        return;
    m_bUpdating = true;
    for (QAction* pAction : m_toolBarActions) {
        const int nID = CommandIdOf(pAction);
        if (nID == 0)
            continue;
        CActionCmdUI ui(nID, pAction);
        RouteUpdate(nID, &ui, true);
    }
    for (CDialogBar* pBar : m_dialogBars) {
        // A hidden bar is skipped and catches up at the first idle refresh after it is shown.
        if (pBar->isHidden() || !pBar->GetPanel())
            continue;
        for (const CControlPanel::CControl& control : pBar->GetPanel()->GetControls()) {
            if (control.tmpl.nID == IDC_STATIC)
                continue;
            CControlCmdUI ui(control.tmpl.nID, control.pWnd, pBar->GetPanel());
            // Only push-button kinds are disabled for lack of a command handler; other controls
            // stay as they are unless a state handler changes them.
            RouteUpdate(control.tmpl.nID, &ui, IsPushButtonKind(control.tmpl.eKind));
        }
    }
    m_bUpdating = false;
}

void CFrameBase::ShowControlBar(QWidget* pBar, bool bShow)
{
    pBar->setVisible(bShow);
}
