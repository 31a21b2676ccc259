#pragma once

#include "platform/CmdTarget.h"

#include <QMainWindow>

#include <vector>

class CDialogBar;
class QAction;
class QMenu;

// The main window's part of the command machinery. Commands from menus, the
// tool bar, accelerators and dialog-bar controls are offered to the active
// view, then to the frame, then to the application; the first that binds the
// id handles it. Command states (enabled, checked) are refreshed from the same
// chain when a menu opens and, for the tool bar and the visible dialog bars,
// whenever the event loop is about to wait.
class CFrameBase : public QMainWindow, public CCmdTarget {
  public:
    CFrameBase();
    ~CFrameBase() override;

    void SetActiveView(CCmdTarget* pView) { m_pActiveView = pView; }
    CCmdTarget* GetActiveView() const { return m_pActiveView; }

    // Returns the target that handled the command, or null.
    CCmdTarget* RouteCommand(int nID, int nCode = BN_CLICKED);
    // Runs the state handler of id along the chain. Without one, and when
    // bDisableIfNoHandler, the element is enabled exactly if some target binds the command.
    void RouteUpdate(int nID, CCmdUI* pCmdUI, bool bDisableIfNoHandler);
    bool AnyTargetHandles(int nID);

    // An action that sends nID when triggered.
    QAction* CreateCommandAction(int nID, const QString& text, QObject* pParent);
    static int CommandIdOf(const QAction* pAction);
    // Refreshes the menu's items whenever it is about to open.
    void RegisterMenu(QMenu* pMenu);
    void RegisterToolBarAction(QAction* pAction);
    void RegisterDialogBar(CDialogBar* pBar);
    // A key that sends nID while the command is enabled.
    void AddAccelerator(const QKeySequence& keys, int nID);

    void UpdateMenu(QMenu* pMenu);
    // The tool bar's buttons and every shown dialog bar's controls.
    void UpdateControlBars();

    void ShowControlBar(QWidget* pBar, bool bShow);

    // No tool-bar list on a right click: the bars are the program's, not the user's.
    QMenu* createPopupMenu() override { return nullptr; }

  protected:
    // Stops routing and state updates; called before the frame's parts go away.
    void DetachCommandTargets();

  private:
    CCmdTarget* m_pActiveView = nullptr;
    std::vector<QAction*> m_toolBarActions;
    std::vector<CDialogBar*> m_dialogBars;
    bool m_bUpdating = false;
    bool m_bDetached = false;
};
