#pragma once

#include "platform/DialogBar.h"
#include "platform/FrameBase.h"
#include "view/ViewHost.h"

#include <QImage>

#include <array>

class CMosvelDoc;
class CMosvelView;
class QLabel;
class QStatusBar;
class QToolBar;

// The program's single top-level window: menu, accelerators, tool bar, status
// bar and the seven dialog bars that hold every control. It keeps the edge
// size and blend level chosen with the range bar's radios, and is the view's
// host: the view reaches the bars only through it.
class CMainFrame : public CFrameBase, public CViewHost {
  public:
    static constexpr const char* kTitle = "Quorrel - 0.2.7α";

    CMainFrame();
    ~CMainFrame() override;

    // Creates the window with its view and bars; false when that fails.
    bool LoadFrame();
    // Destroys the view (which writes the settings) before the frame goes.
    void DestroyWindow();

    CMosvelView* GetView() const { return m_pView; }

    bool OnCmdMsg(int nID, int nCode) override;
    bool OnUpdateCmdUI(int nID, CCmdUI* pCmdUI) override;
    bool HasCommandHandler(int nID) const override;

    void OnBlendNone();
    void OnBlendWeak();
    void OnBlendMedium();
    void OnBlendStrong();
    void OnEdgeNone();
    void OnEdgeWeak();
    void OnEdgeMedium();
    void OnEdgeStrong();
    void OnModeIgnored();

    // The view's host.
    CDialogBar* GetBar(EViewBar eBar) const override;
    void ShowBar(CDialogBar* pBar, bool bShow) override;
    void RecalcLayout() override;
    int GetEdgeSize() const override { return m_nEdgeSize; }
    int GetBlendLevel() const override { return m_nBlendLevel; }
    QWidget* GetWindow() override { return this; }
    void ShowTitle(const QString& title) override;
    void ShowStatus(const QString& pointer, const QString& size, const QString& zoom) override;
    void ShowNotice(const QString& text) override;

    // The status bar's message pane (shows the idle text or a prompt) and indicators.
    QLabel* GetMessagePane() const { return m_pMessagePane; }
    const std::array<QLabel*, 3>& GetIndicators() const { return m_indicators; }
    // The panes of the pointer's pixel, the image's size and the zoom, before the indicators.
    const std::array<QLabel*, 3>& GetViewPanes() const { return m_viewPanes; }
    QAction* FindMenuAction(int nID) const;
    QAction* FindToolBarAction(int nID) const;

    // ---- Members (in declaration order) ----
    QStatusBar* m_wndStatusBar = nullptr;
    QToolBar* m_wndToolBar = nullptr;
    CDialogBar* m_wndModeBar = nullptr;
    CDialogBar* m_wndMainBar = nullptr;
    CDialogBar* m_wndComposeBar = nullptr;
    CDialogBar* m_wndSizeBar = nullptr;
    CDialogBar* m_wndRangeBar = nullptr;
    CDialogBar* m_wndBrushBar = nullptr;
    CDialogBar* m_wndSelectBar = nullptr;
    int m_nBlendLevel = 0;
    int m_nEdgeSize = 0;
    std::array<QImage, 6> m_bmpBrushButton;

  protected:
    void closeEvent(QCloseEvent* pEvent) override;

  private:
    bool PreCreateWindow();
    int OnCreate();
    bool CreateMenu();
    bool CreateToolBar();
    bool CreateStatusBar();
    CDialogBar* CreateDialogBar(const CDialogTemplate& dialogTemplate, Qt::ToolBarArea eArea, bool bVisible);

    CMosvelView* m_pView = nullptr;
    QLabel* m_pMessagePane = nullptr;
    std::array<QLabel*, 3> m_indicators{};
    std::array<QLabel*, 3> m_viewPanes{};
};
