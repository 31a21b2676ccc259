/*
 * Builds the main window and connects its menus and bars to the view. LoadFrame sets up the
 * window, then OnCreate makes the view, the menu, the tool bar, the status bar and the dialog
 * bars, in that order, and sets the controls' first values. A control's notification goes through
 * the callback given in CreateDialogBar to RouteCommand; those that reach the frame are looked up
 * in s_map, whose handlers store the blend level and edge size for the view to read back.
 * DestroyWindow takes the view down before Qt deletes the widgets.
 */
#include "app/MainFrame.h"

#include "app/AccessibleNames.h"
#include "app/BarTemplates.h"
#include "app/FrameResources.h"
#include "ids/ResourceIds.h"
#include "image/display/ImageDisplay.h"
#include "image/files/ImageFiles.h"
#include "platform/Controls.h"
#include "platform/CrispIcon.h"
#include "view/MosvelView.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QPixmap>
#include <QStatusBar>
#include <QToolBar>

namespace {

using F = CMainFrame;

// OnCmdMsg, OnUpdateCmdUI and HasCommandHandler all work from this table, so a new handler needs a
// row here and nothing else in them. The rows bound to OnModeIgnored have no effect of their own.
constexpr CCommandEntry<F> s_commands[] = {
    {IDC_BLEND_NONE, BN_CLICKED, &F::OnBlendNone},
    {IDC_BLEND_WEAK, BN_CLICKED, &F::OnBlendWeak},
    {IDC_BLEND_MEDIUM, BN_CLICKED, &F::OnBlendMedium}, // the view takes 1015 first
    {IDC_BLEND_STRONG, BN_CLICKED, &F::OnBlendStrong},
    {IDC_EDGE_NONE, BN_CLICKED, &F::OnEdgeNone},
    {IDC_EDGE_WEAK, BN_CLICKED, &F::OnEdgeWeak},
    {IDC_EDGE_MEDIUM, BN_CLICKED, &F::OnEdgeMedium},
    {IDC_EDGE_STRONG, BN_CLICKED, &F::OnEdgeStrong},
    {IDC_MODE_COMPOSE, BN_CLICKED, &F::OnModeIgnored}, // the view takes 1002 and 1003 first
    {IDC_MODE_PAINT, BN_CLICKED, &F::OnModeIgnored},
};

constexpr CCommandMap<F> s_map(s_commands, {});

// The part before the first line break: "既存のファイルを開く\n開く" gives "既存のファイルを開く".
QString StatusText(const char* pszPrompt)
{
    return QString::fromUtf8(pszPrompt).section(QLatin1Char('\n'), 0, 0);
}

// The part after the first line break, "開く" in the same example. A prompt without a line break
// gives an empty string.
QString ToolTipText(const char* pszPrompt)
{
    return QString::fromUtf8(pszPrompt).section(QLatin1Char('\n'), 1, 1);
}

} // namespace

// Makes no child windows: that can fail, and LoadFrame has a result to report it with.
CMainFrame::CMainFrame() = default;

// Bars that OnCreate never reached are still null here, so each one is tested before its panel is
// used.
CMainFrame::~CMainFrame()
{
    // Has to run in this body, while the view still exists; as a child widget it is deleted later,
    // by the base class's destructor.
    DestroyWindow();
    // The bars outlive this part of the frame (Qt deletes them with the
    // widget); controls that report while they are hidden then, such as a
    // combo box closing its list, must find no frame to route to.
    for (CDialogBar* pBar : {m_wndModeBar, m_wndMainBar, m_wndComposeBar, m_wndSizeBar, m_wndRangeBar,
                             m_wndBrushBar, m_wndSelectBar})
        if (CControlPanel* pPanel = pBar ? pBar->GetPanel() : nullptr)
            pPanel->SetCommandSink(nullptr);
}

// After a failure the frame may be half built. What was made is a child of the frame and goes with
// it.
bool CMainFrame::LoadFrame()
{
    if (!PreCreateWindow())
        return false;
    return OnCreate() == 0;
}

bool CMainFrame::PreCreateWindow()
{
    // The template's title; the view names its edit image there once it has one.
    setWindowTitle(QString::fromUtf8(kTitle));
    setWindowIcon(QIcon(QStringLiteral(":/window/quorrel.xpm")));
    // The size the window takes when the user restores it, since the next step starts it
    // maximised.
    resize(640, 480);
    setWindowState(windowState() | Qt::WindowMaximized);
    return true;
}

// Returns 0, or -1 as soon as a step fails, which leaves the later members null. The order of the
// bars matters: CreateDialogBar gives each bar a new line after those already on its side.
int CMainFrame::OnCreate()
{
    // The view comes first, inside the frame's own creation.
    m_pView = new CMosvelView(this);
    if (m_pView->OnCreate() != 0)
        return -1;
    setCentralWidget(m_pView);
    SetActiveView(m_pView);
    if (!CreateMenu())
        return -1;

    if (!CreateToolBar())
        return -1;
    if (!CreateStatusBar())
        return -1;
    // Added before the dialog bars so that it gets the first line at the top, with the mode bar
    // and then the main bar below it.
    addToolBar(Qt::TopToolBarArea, m_wndToolBar);

    m_wndModeBar = CreateDialogBar(ModeBarTemplate(), Qt::TopToolBarArea, true);
    m_wndModeBar->GetPanel()->CheckDlgButton(IDC_MODE_COMPOSE, true);

    m_wndMainBar = CreateDialogBar(MainBarTemplate(), Qt::TopToolBarArea, true);
    if (auto* pZoom = dynamic_cast<CComboBoxCtrl*>(m_wndMainBar->GetDlgItem(IDC_ZOOM))) {
        // The entries are bare numbers because the template puts a "%" label beside the combo.
        for (const char* pszZoom :
             {"25", "50", "75", "100", "150", "200", "250", "300", "400", "800", "1000"})
            pZoom->insertItem(pZoom->count(), QString::fromLatin1(pszZoom));
        // Must match one of the entries above.
        pZoom->SelectString(QStringLiteral("100"));
    }

    // Files dropped on the view open as the edit image, on the wall preview as the wall.
    m_pView->AcceptFileDrops(m_wndMainBar->GetDlgItem(IDC_WALL_PREVIEW));

    m_wndComposeBar = CreateDialogBar(ComposeBarTemplate(), Qt::LeftToolBarArea, true);
    m_wndComposeBar->GetPanel()->CheckDlgButton(IDC_SUB_WHOLE, true);

    m_wndRangeBar = CreateDialogBar(RangeBarTemplate(), Qt::BottomToolBarArea, true);
    CControlPanel* pRange = m_wndRangeBar->GetPanel();
    // These two radios agree with m_nBlendLevel and m_nEdgeSize, which both start at 0. Change a
    // radio and its member together.
    pRange->CheckDlgButton(IDC_BLEND_NONE, true);
    pRange->CheckDlgButton(IDC_EDGE_NONE, true);
    for (int nID : {IDC_TOLERANCE_RED, IDC_TOLERANCE_BLUE, IDC_TOLERANCE_GREEN})
        pRange->SetWindowText(nID, QStringLiteral("48"));

    m_wndBrushBar = CreateDialogBar(BrushBarTemplate(), Qt::BottomToolBarArea, false);
    m_wndBrushBar->GetPanel()->CheckDlgButton(IDC_BRUSH_8, true);
    ShowControlBar(m_wndBrushBar, false);
    // This array, the one of buttons and m_bmpBrushButton run in parallel and must keep the same
    // order and length: index 3, for example, is the 64 brush in each.
    const int pictures[] = {IDB_BUTTON_BRUSH_8,  IDB_BUTTON_BRUSH_24,  IDB_BUTTON_BRUSH_32,
                            IDB_BUTTON_BRUSH_64, IDB_BUTTON_BRUSH_128, IDB_BUTTON_BRUSH_256};
    const int buttons[] = {IDC_BRUSH_8,  IDC_BRUSH_24,  IDC_BRUSH_32,
                           IDC_BRUSH_64, IDC_BRUSH_128, IDC_BRUSH_256};
    for (size_t i = 0; i < m_bmpBrushButton.size(); ++i) {
        // When the picture cannot be loaded the image stays null, and the button is left as the
        // template made it.
        if (const std::unique_ptr<CImageBuffer> pPicture = LoadImageResource(pictures[i]))
            m_bmpBrushButton[i] = ToQImage(*pPicture);
        if (!m_bmpBrushButton[i].isNull())
            m_wndBrushBar->GetPanel()->SetButtonPicture(buttons[i], m_bmpBrushButton[i]);
        if (QWidget* pButton = m_wndBrushBar->GetDlgItem(buttons[i]))
            pButton->setAccessibleName(QString::fromUtf8(AccessibleName(buttons[i])));
    }

    m_wndSelectBar = CreateDialogBar(SelectBarTemplate(), Qt::BottomToolBarArea, true);
    ShowControlBar(m_wndSelectBar, false);

    // Shares the left side with the compose bar, which is the one that shows at the start.
    m_wndSizeBar = CreateDialogBar(SizeBarTemplate(), Qt::LeftToolBarArea, true);
    ShowControlBar(m_wndSizeBar, false);
    return 0;
}

// Fills the menu bar from the resource tables and registers the shortcuts.
bool CMainFrame::CreateMenu()
{
    QMenuBar* pMenuBar = menuBar();
    for (const CMenuPopupResource& popup : MainMenuResource()) {
        QMenu* pMenu = pMenuBar->addMenu(QString::fromUtf8(popup.pszText));
        for (const CMenuItemResource& item : popup.items) {
            if (item.nID == 0) {
                pMenu->addSeparator();
                continue;
            }
            QAction* pAction = CreateCommandAction(item.nID, QString::fromUtf8(item.pszText), pMenu);
            // Only the starting state, taken from the table.
            pAction->setEnabled(!item.bInactive);
            if (const char* pszPrompt = PromptString(item.nID))
                pAction->setStatusTip(StatusText(pszPrompt));
            pMenu->addAction(pAction);
        }
        RegisterMenu(pMenu);
    }
    // Shortcuts are registered apart from the menu items, so a command can have several: Ctrl+Y
    // and Ctrl+Shift+Z both give ID_EDIT_REDO. The keys written in a menu text are not read here;
    // keep the two in step by hand.
    for (const CAcceleratorResource& accelerator : Accelerators())
        AddAccelerator(QKeySequence(QString::fromLatin1(accelerator.pszKeys)), accelerator.nID);
    return true;
}

// Cuts one bitmap strip into the button pictures. A strip that does not load makes this fail, and
// with it the whole frame.
bool CMainFrame::CreateToolBar()
{
    const QImage bitmap(QStringLiteral(":/window/toolbar128.xpm"));
    if (bitmap.isNull())
        return false;
    m_wndToolBar = new QToolBar(this);
    m_wndToolBar->setObjectName(QStringLiteral("ToolBar128"));
    m_wndToolBar->setMovable(true);
    m_wndToolBar->setFloatable(true);
    m_wndToolBar->setAllowedAreas(Qt::AllToolBarAreas);
    m_wndToolBar->setIconSize(QSize(kToolBarPictureWidth, kToolBarPictureHeight));
    m_wndToolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // Keeps a right click from passing on to the main window, whose standard Qt menu lets the user
    // hide bars.
    m_wndToolBar->setContextMenuPolicy(Qt::PreventContextMenu);
    // Counts buttons and not table entries, because the strip has no picture for a separator.
    // Undo, entry 4 after one separator, takes picture 3, cut from x = 3 * 16 = 48.
    int nPicture = 0;
    for (int nID : ToolBarButtons()) {
        if (nID == 0) {
            m_wndToolBar->addSeparator();
            continue;
        }
        // Without a prompt string the button has no text, so Qt gives it no tool tip.
        QAction* pAction = CreateCommandAction(nID, QString(), m_wndToolBar);
        pAction->setIcon(CrispIcon(
            bitmap.copy(nPicture * kToolBarPictureWidth, 0, kToolBarPictureWidth, kToolBarPictureHeight)));
        ++nPicture;
        if (const char* pszPrompt = PromptString(nID)) {
            pAction->setText(ToolTipText(pszPrompt));
            pAction->setToolTip(ToolTipText(pszPrompt));
            pAction->setStatusTip(StatusText(pszPrompt));
        }
        m_wndToolBar->addAction(pAction);
        // The button exists only once the action has been added to the bar.
        QWidget* pButton = m_wndToolBar->widgetForAction(pAction);
        if (const char* pszName = AccessibleName(nID); pszName && pButton)
            pButton->setAccessibleName(QString::fromUtf8(pszName));
        RegisterToolBarAction(pAction);
    }
    return true;
}

// The message pane takes the spare width on the left. Permanent widgets line up on the right in
// the order they are added, so the view's panes come before the indicators.
bool CMainFrame::CreateStatusBar()
{
    m_wndStatusBar = new QStatusBar(this);
    setStatusBar(m_wndStatusBar);
    m_pMessagePane = new QLabel(QString::fromUtf8(IdleMessage()), m_wndStatusBar);
    m_wndStatusBar->addWidget(m_pMessagePane, 1);
    // Wide enough for the longest texts the view shows there.
    const char* const widest[] = {"許容値 赤 0000 緑 0000 青 0000", "00000 × 00000", "0000%"};
    for (size_t i = 0; i < m_viewPanes.size(); ++i) {
        auto* pPane = new QLabel(m_wndStatusBar);
        pPane->setAlignment(Qt::AlignCenter);
        // A fixed minimum from the widest sample, plus 8 pixels, keeps the panes from shifting as
        // their texts change.
        pPane->setMinimumWidth(pPane->fontMetrics().horizontalAdvance(QString::fromUtf8(widest[i])) + 8);
        m_wndStatusBar->addPermanentWidget(pPane);
        m_viewPanes[i] = pPane;
    }
    const char* const indicators[] = {"CAP", "NUM", "SCRL"};
    for (size_t i = 0; i < m_indicators.size(); ++i) {
        auto* pPane = new QLabel(QString::fromLatin1(indicators[i]), m_wndStatusBar);
        pPane->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        pPane->setAlignment(Qt::AlignCenter);
        pPane->setMinimumWidth(pPane->sizeHint().width() + 8);
        // Qt offers no portable way to read the lock keys, so the panes stay greyed.
        pPane->setEnabled(false);
        m_wndStatusBar->addPermanentWidget(pPane);
        m_indicators[i] = pPane;
    }
    return true;
}

// Makes a bar as a child of the frame, fills it from the template and docks it on the given side.
// The command callback holds a plain pointer to the frame, which is why the destructor clears the
// panels' sinks.
CDialogBar* CMainFrame::CreateDialogBar(const CDialogTemplate& dialogTemplate, Qt::ToolBarArea eArea,
                                        bool bVisible)
{
    auto* pBar = new CDialogBar();
    pBar->setParent(this);
    pBar->Create(dialogTemplate, CDialogUnits(font()), eArea,
                 [this](int nID, int nCode) { RouteCommand(nID, nCode); });
    // Each bar of one side takes its own line, in creation order.
    for (QToolBar* pOther : findChildren<QToolBar*>(Qt::FindDirectChildrenOnly))
        if (pOther != pBar && toolBarArea(pOther) == eArea) {
            // The break has to come before addToolBar, so that the new bar starts the new line.
            // One is enough, hence the end of the loop.
            addToolBarBreak(eArea);
            break;
        }
    addToolBar(eArea, pBar);
    // An explicit hide makes Qt leave the bar hidden when the frame itself is shown.
    pBar->setVisible(bVisible);
    RegisterDialogBar(pBar);
    return pBar;
}

// Commands are detached before the view goes down. m_pView keeps its value afterwards, so
// closeEvent asks IsDestroyed besides testing for null.
void CMainFrame::DestroyWindow()
{
    DetachCommandTargets();
    if (m_pView)
        m_pView->OnDestroy();
}

// SaveModified is asked only of a view that is still alive; without one the window closes at once.
void CMainFrame::closeEvent(QCloseEvent* pEvent)
{
    // Unsaved changes of the edit image are offered for saving first; the
    // window stays when the user cancels or the save fails.
    if (m_pView && !m_pView->IsDestroyed() && !m_pView->SaveModified()) {
        pEvent->ignore();
        return;
    }
    pEvent->accept();
}

// Looks only at the items directly in the top-level menus, which is as deep as CreateMenu builds
// them. Null when no item has the id.
QAction* CMainFrame::FindMenuAction(int nID) const
{
    for (QAction* pMenuAction : menuBar()->actions())
        if (QMenu* pMenu = pMenuAction->menu())
            for (QAction* pAction : pMenu->actions())
                if (CommandIdOf(pAction) == nID)
                    return pAction;
    return nullptr;
}

// Needs the tool bar, so call it only after LoadFrame has succeeded.
QAction* CMainFrame::FindToolBarAction(int nID) const
{
    for (QAction* pAction : m_wndToolBar->actions())
        if (CommandIdOf(pAction) == nID)
            return pAction;
    return nullptr;
}

bool CMainFrame::OnCmdMsg(int nID, int nCode)
{
    return s_map.Dispatch(this, nID, nCode);
}

bool CMainFrame::OnUpdateCmdUI(int nID, CCmdUI* pCmdUI)
{
    return s_map.Update(this, nID, pCmdUI);
}

// Asks about BN_CLICKED alone, the one notification that s_commands uses.
bool CMainFrame::HasCommandHandler(int nID) const
{
    return s_map.Binds(nID, BN_CLICKED);
}

// The blend handlers only store a level from 0 to 3; the view fetches it through GetBlendLevel.
void CMainFrame::OnBlendNone()
{
    m_nBlendLevel = 0;
}

void CMainFrame::OnBlendWeak()
{
    m_nBlendLevel = 1;
}

void CMainFrame::OnBlendMedium()
{
    m_nBlendLevel = 2;
}

void CMainFrame::OnBlendStrong()
{
    m_nBlendLevel = 3;
}

void CMainFrame::OnEdgeNone()
{
    m_nEdgeSize = 0;
}

void CMainFrame::OnEdgeWeak()
{
    m_nEdgeSize = 1;
}

// The edge values are sizes and not a running index: none, weak, medium and strong give 0, 1, 3
// and 5.
void CMainFrame::OnEdgeMedium()
{
    m_nEdgeSize = 3;
}

void CMainFrame::OnEdgeStrong()
{
    m_nEdgeSize = 5;
}

// Bound to the compose and paint mode buttons, so that a click the view leaves has a handler here
// that changes nothing.
void CMainFrame::OnModeIgnored() {}

// Null for a bar that has not been created yet. The switch has no default, which lets compilers
// warn when a new EViewBar value lacks a case.
CDialogBar* CMainFrame::GetBar(EViewBar eBar) const
{
    switch (eBar) {
    case EViewBar::Mode:
        return m_wndModeBar;
    case EViewBar::Main:
        return m_wndMainBar;
    case EViewBar::Compose:
        return m_wndComposeBar;
    case EViewBar::Size:
        return m_wndSizeBar;
    case EViewBar::Range:
        return m_wndRangeBar;
    case EViewBar::Brush:
        return m_wndBrushBar;
    case EViewBar::Select:
        return m_wndSelectBar;
    }
    return nullptr;
}

void CMainFrame::ShowBar(CDialogBar* pBar, bool bShow)
{
    ShowControlBar(pBar, bShow);
}

// Lays the window out at once, so sizes read after the call already reflect bars just shown or
// hidden.
void CMainFrame::RecalcLayout()
{
    // Qt would otherwise wait for the event loop.
    if (QLayout* pLayout = layout())
        pLayout->activate();
}

// An empty title brings back the program's own.
void CMainFrame::ShowTitle(const QString& title)
{
    setWindowTitle(title.isEmpty() ? QString::fromUtf8(kTitle) : title);
}

void CMainFrame::ShowStatus(const QString& pointer, const QString& size, const QString& zoom)
{
    // In the order of m_viewPanes, which is also the order of the width samples in
    // CreateStatusBar.
    const QString* const texts[] = {&pointer, &size, &zoom};
    for (size_t i = 0; i < m_viewPanes.size(); ++i)
        if (m_viewPanes[i] && m_viewPanes[i]->text() != *texts[i])
            m_viewPanes[i]->setText(*texts[i]);
}

void CMainFrame::ShowNotice(const QString& text)
{
    // Without a timeout the message stays until it is cleared or another one replaces it, and it
    // covers the message pane meanwhile.
    m_wndStatusBar->showMessage(text);
}
