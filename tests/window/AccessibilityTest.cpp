// The controls through the accessibility interface, as screen readers and
// test tools use them: toggling a radio button or the blend check box puts in
// effect what it shows, exactly as a click does; picture buttons have names.
#include "MouseFixture.h"

#include "ids/ResourceIds.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QToolButton>

#include <functional>
#include <map>
#include <tuple>

namespace {

// What the bars show and what is in effect.
struct CControlState {
    std::map<int, bool> checks; // every check mark of the bars, by bar and id
    int nEdgeSize, nBlendLevel, nMode, nComposeMode;
    bool bWallBlend;
    int nBrushWidth;
    std::vector<bool> shownBars;

    bool operator==(const CControlState&) const = default;
};

class AccessibilityTest : public CMouseTest {
  protected:
    std::vector<CDialogBar*> Bars() const
    {
        CMainFrame* pFrame = Frame();
        return {pFrame->m_wndModeBar,  pFrame->m_wndMainBar,   pFrame->m_wndComposeBar, pFrame->m_wndRangeBar,
                pFrame->m_wndBrushBar, pFrame->m_wndSelectBar, pFrame->m_wndSizeBar};
    }

    CControlState State() const
    {
        CControlState state{};
        int nBar = 0;
        for (CDialogBar* pBar : Bars()) {
            for (const CControlPanel::CControl& control : pBar->GetPanel()->GetControls())
                if (auto* pButton = qobject_cast<QAbstractButton*>(control.pWnd);
                    pButton && pButton->isCheckable())
                    state.checks[nBar * 10000 + control.tmpl.nID] = pButton->isChecked();
            state.shownBars.push_back(!pBar->isHidden());
            ++nBar;
        }
        state.nEdgeSize = Frame()->m_nEdgeSize;
        state.nBlendLevel = Frame()->m_nBlendLevel;
        state.nMode = View()->m_nMode;
        state.nComposeMode = View()->m_nComposeMode;
        state.bWallBlend = View()->m_bWallBlend;
        state.nBrushWidth = View()->m_pBrush ? View()->m_pBrush->GetWidth() : 0;
        return state;
    }

    static QAccessibleInterface* Accessible(QWidget* pWidget)
    {
        QAccessibleInterface* pInterface = QAccessible::queryAccessibleInterface(pWidget);
        EXPECT_NE(pInterface, nullptr);
        return pInterface;
    }

    // Runs an action of the control's accessible interface, as a screen reader does.
    static void DoAction(QWidget* pWidget, const QString& action)
    {
        QAccessibleInterface* pInterface = Accessible(pWidget);
        ASSERT_NE(pInterface, nullptr);
        QAccessibleActionInterface* pActions = pInterface->actionInterface();
        ASSERT_NE(pActions, nullptr);
        ASSERT_TRUE(pActions->actionNames().contains(action)) << action.toStdString();
        pActions->doAction(action);
    }

    // Starts the editor afresh, with an edit image and a wall.
    void Restart()
    {
        StopEditor();
        StartEditor();
        LoadEdit(100, 80);
        LoadWall(100, 80);
        View()->SetApplied(true);
    }
};

TEST_F(AccessibilityTest, TogglingAControlAnyWayGivesTheStateOfClickingIt)
{
    struct CCase {
        CDialogBar* CMainFrame::*pBar;
        int nID;
        int nTimes; // operations in a row
    };
    const CCase cases[] = {
        {&CMainFrame::m_wndRangeBar, IDC_EDGE_WEAK, 1},
        {&CMainFrame::m_wndRangeBar, IDC_EDGE_MEDIUM, 1},
        {&CMainFrame::m_wndRangeBar, IDC_EDGE_STRONG, 1},
        {&CMainFrame::m_wndRangeBar, IDC_EDGE_NONE, 1}, // the radio already checked
        {&CMainFrame::m_wndComposeBar, IDC_SUB_FILL, 1},
        {&CMainFrame::m_wndComposeBar, IDC_SUB_PAINT_WALL, 1},
        {&CMainFrame::m_wndComposeBar, IDC_SUB_FREE_SELECT, 1},
        {&CMainFrame::m_wndComposeBar, IDC_SUB_POSITION, 1},
        {&CMainFrame::m_wndComposeBar, IDC_SUB_WHOLE, 1},
        {&CMainFrame::m_wndMainBar, IDC_WALL_BLEND, 1},
        {&CMainFrame::m_wndMainBar, IDC_WALL_BLEND, 2},
        {&CMainFrame::m_wndMainBar, IDC_WALL_BLEND, 3},
        {&CMainFrame::m_wndModeBar, IDC_MODE_SIZE, 1},
    };
    using CWay = std::pair<const char*, std::function<void(QAbstractButton*)>>;
    const CWay ways[] = {
        {"toggle action",
         [](QAbstractButton* p) { DoAction(p, QAccessibleActionInterface::toggleAction()); }},
        {"setChecked from outside", [](QAbstractButton* p) { p->setChecked(!p->isChecked()); }},
        {"press action",
         [](QAbstractButton* p) {
             // The press action clicks after a short animation.
             bool bClicked = false;
             const auto connection = QObject::connect(p, &QAbstractButton::clicked, [&] { bClicked = true; });
             QAccessibleInterface* pInterface = Accessible(p);
             ASSERT_NE(pInterface, nullptr);
             pInterface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
             EXPECT_TRUE(QTest::qWaitFor([&] { return bClicked; }));
             QObject::disconnect(connection);
         }},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "control " << c.nID << " times " << c.nTimes);
        Restart();
        for (int i = 0; i < c.nTimes; ++i)
            ClickControl(Frame()->*c.pBar, c.nID);
        const CControlState clicked = State();
        for (const auto& [pszWay, operate] : ways) {
            SCOPED_TRACE(pszWay);
            Restart();
            auto* pButton = qobject_cast<QAbstractButton*>((Frame()->*c.pBar)->GetDlgItem(c.nID));
            ASSERT_NE(pButton, nullptr);
            for (int i = 0; i < c.nTimes; ++i)
                operate(pButton);
            EXPECT_TRUE(State() == clicked) << "what is shown is what is in effect";
        }
    }
}

TEST_F(AccessibilityTest, TheStatesSeenInTheTrialStayInStep)
{
    // Toggling 弱 and then 中 through the interface: one radio checked, and
    // the edge size is the checked one's.
    CControlPanel* pRange = Frame()->m_wndRangeBar->GetPanel();
    DoAction(pRange->GetDlgItem(IDC_EDGE_WEAK), QAccessibleActionInterface::toggleAction());
    DoAction(pRange->GetDlgItem(IDC_EDGE_MEDIUM), QAccessibleActionInterface::toggleAction());
    EXPECT_FALSE(pRange->IsDlgButtonChecked(IDC_EDGE_NONE));
    EXPECT_FALSE(pRange->IsDlgButtonChecked(IDC_EDGE_WEAK));
    EXPECT_TRUE(pRange->IsDlgButtonChecked(IDC_EDGE_MEDIUM));
    EXPECT_EQ(Frame()->m_nEdgeSize, 3);

    // The blend box and the blend flag stay in step whichever way it changes.
    QWidget* pBlend = Frame()->m_wndMainBar->GetDlgItem(IDC_WALL_BLEND);
    DoAction(pBlend, QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(View()->m_bWallBlend);
    ClickControl(Frame()->m_wndMainBar, IDC_WALL_BLEND);
    EXPECT_FALSE(View()->m_bWallBlend);
    EXPECT_FALSE(qobject_cast<QAbstractButton*>(pBlend)->isChecked());
    DoAction(pBlend, QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(View()->m_bWallBlend);
    EXPECT_TRUE(qobject_cast<QAbstractButton*>(pBlend)->isChecked());
    // The interface reports the check mark it shows.
    EXPECT_TRUE(Accessible(pBlend)->state().checked);

    // The program's own check marks send no command: leaving a mode that is
    // refused puts the mode radio back without switching.
    Frame()->m_wndModeBar->GetPanel()->CheckDlgButton(IDC_MODE_SIZE, true);
    Frame()->m_wndModeBar->GetPanel()->CheckDlgButton(IDC_MODE_SIZE, false);
    EXPECT_EQ(View()->m_nMode, 0);
}

TEST_F(AccessibilityTest, PictureButtonsHaveNames)
{
    const std::pair<int, const char*> brushes[] = {
        {IDC_BRUSH_8, "8×8"},    {IDC_BRUSH_24, "24×24"},    {IDC_BRUSH_32, "32×32"},
        {IDC_BRUSH_64, "64×64"}, {IDC_BRUSH_128, "128×128"}, {IDC_BRUSH_256, "256×256"},
    };
    for (const auto& [nID, pszName] : brushes) {
        QAccessibleInterface* pInterface = Accessible(Frame()->m_wndBrushBar->GetDlgItem(nID));
        ASSERT_NE(pInterface, nullptr);
        EXPECT_EQ(pInterface->text(QAccessible::Name), QString::fromUtf8(pszName)) << nID;
    }
    EXPECT_EQ(Accessible(Frame()->m_wndBrushBar->GetDlgItem(IDC_BRUSH_USER))->text(QAccessible::Name),
              QStringLiteral("ユーザー"));

    const std::pair<int, const char*> toolButtons[] = {
        {ID_FILE_OPEN, "開く"}, {ID_EDIT_UNDO, "元に戻す"}, {ID_EDIT_REDO, "やり直し"}};
    for (const auto& [nID, pszName] : toolButtons) {
        QWidget* pButton = Frame()->m_wndToolBar->widgetForAction(Frame()->FindToolBarAction(nID));
        ASSERT_NE(pButton, nullptr) << nID;
        QAccessibleInterface* pInterface = Accessible(pButton);
        ASSERT_NE(pInterface, nullptr);
        EXPECT_EQ(pInterface->text(QAccessible::Name), QString::fromUtf8(pszName)) << nID;
    }
    // Undo and Redo still have no tool tip.
    for (int nID : {ID_EDIT_UNDO, ID_EDIT_REDO})
        EXPECT_TRUE(Frame()->FindToolBarAction(nID)->toolTip().isEmpty()) << nID;
}

} // namespace
